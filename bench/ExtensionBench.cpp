// The extension-call benchmark: one million calls from script code of an extension function of
// two reals (fixture_add of the fixture library, in a package prepared as a game's would be)
// against one million calls of a built-in of two reals (power), in the same run, as a ratio of
// the medians of several runs made in turn on the virtual machine. Both loops sum what the calls
// answer, which must be the known totals. Exits non-zero when the ratio is above 2 or a sum is
// wrong. Run by BENCH=extensions bash scripts/bench.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchBuiltins.h"
#include "BenchRatio.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Extension_Main.h"
#include "code/VM_State.h"
#include "extension/Extension_Class.h"
#include "extension/Extension_Main.h"
#include "extension/Support_DLL.h"
#include "function/Function_Math.h"
#include "os/OS_Paths.h"
#include "room/Instance_Variables.h"
#include "run/Run_Hooks.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"

namespace {

constexpr const char* kExtensionLoop =
    "var s, i; s = 0; for (i = 0; i < 1000000; i += 1) { s += native_add(i, 1); } return s;";
constexpr const char* kBuiltinLoop =
    "var s, i; s = 0; for (i = 0; i < 1000000; i += 1) { s += power(i, 1); } return s;";
constexpr double kExtensionSum = 500000500000.0;
constexpr double kBuiltinSum = 499999500000.0;

// The fixture library as the game folder's native.so, in a package of one library file.
bool PreparePackage(const std::filesystem::path& game) {
  std::filesystem::copy_file(EXTENSION_FIXTURE, game / "native.so");
  auto* package = new CExtensionPackage();
  package->m_name = "native";
  package->m_folderName = "native";
  package->SetFileCount(1);
  CExtensionFile* file = package->m_files[0];
  file->m_kind = kExtensionFileLibrary;
  file->m_fileName = "native.so";
  file->SetFunctionCount(1);
  CExtensionFunction* add = file->m_functions[0];
  add->m_name = "native_add";
  add->m_externalName = "fixture_add";
  add->m_convention = kExtensionConventionC;
  add->m_argumentCount = 2;
  Extension_AddPackage(package);
  return Extension_Prepare() && Extension_GetArgumentCount(0) == 2;
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 9);
  if (runs < 0) return 2;
  namespace fs = std::filesystem;
  const fs::path root = Bench_GameFolder("extension_bench", "ExtensionBench");
  SetWorkingDirectory(((root / "game").string() + "/").c_str());
  RegisterMathFunctions();
  InitBuiltinVariables();
  if (!PreparePackage(root / "game")) {
    std::fprintf(stderr, "the fixture package did not prepare\n");
    return 2;
  }

  CCode extensionLoop(kExtensionLoop, false), builtinLoop(kBuiltinLoop, false);
  if (!extensionLoop.Compile("extension_loop") || !builtinLoop.Compile("builtin_loop")) {
    std::fprintf(stderr, "the loops did not compile: %s\n", Code_GetLastError() ? Code_GetLastError() : "");
    return 2;
  }
  CInstance self(0, 0, 100001, -1, false);
  double extensionSum = 0, builtinSum = 0;
  auto run = [&self](CCode* code, double* sum) {
    ScriptValue result{};
    *sum = Code_Execute(&self, &self, code, &result) && result.Kind() == VALUE_REAL ? result.real : -1;
    ReleaseValue(&result);
  };
  const auto [ours, reference] = Bench_MedianMs(
      runs, [&] { run(&extensionLoop, &extensionSum); }, [&] { run(&builtinLoop, &builtinSum); });
  const bool agree = extensionSum == kExtensionSum && builtinSum == kBuiltinSum;
  const bool pass = Bench_Report(28, "extension call vs built-in", ours, reference, 2.0, agree);
  DLL_FreeAll();
  fs::remove_all(root);
  return pass ? 0 : 1;
}
