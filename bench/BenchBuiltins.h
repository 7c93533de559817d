// Calling the runtime's built-ins by name from a benchmark, as compiled code calls them: the ratio
// benchmarks that time a built-in against a plain reference share these. Main thread only; the
// built-ins must be registered first.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "variable/ScriptValue.h"

// The implementation registered under `name`; ends the benchmark with status 2 when there is none.
inline BuiltinFunction Bench_Builtin(const char* name) {
  int32_t number = -1;
  if (!FindFunctionIndex(name, &number)) {
    std::fprintf(stderr, "no built-in %s\n", name);
    std::exit(2);
  }
  return g_VM.functions[number].func;
}

// Calls the built-in `name` with no instances and these arguments; answers its real result.
inline double Bench_CallBuiltin(const char* name, std::vector<ScriptValue> args) {
  ScriptValue result{};
  Bench_Builtin(name)(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
  return result.real;
}
