// Calling the runtime's built-ins by name from a benchmark, as compiled code calls them: the ratio
// benchmarks that time a built-in against a plain reference share these. Main thread only; the
// built-ins must be registered first.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "os/OS_Paths.h"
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

// A fresh game of the benchmark's own under the temporary folder: "<program>_<pid>/game" holds
// the game file's place and the save area "<saveName>" lies under "<program>_<pid>/data". Answers
// the folder (the caller removes it).
inline std::filesystem::path Bench_GameFolder(const char* program, const char* saveName) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / (std::string(program) + "_" + std::to_string(getpid()));
  fs::create_directories(root / "game");
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  SetGameFilePath((root / "game" / "game.win").c_str());
  SetSaveAreaGameInfo(saveName, 0);
  return root;
}
