// The file-digest benchmark: md5_file of a 64 MB file in the save area against MD5 of the same
// bytes already in memory (MD5HexString, the same digest code), in the same run, as a ratio of the
// medians of several runs made in turn. Both digests must agree. Exits non-zero when the ratio is
// above 1.2 or they disagree. Run by BENCH=digest bash scripts/bench.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "function/Function_Tuvo.h"
#include "os/OS_Paths.h"
#include "run/Run_Hooks.h"
#include "support/MD5.h"
#include "variable/ScriptValue.h"

#include "BenchBuiltins.h"
#include "BenchRatio.h"

namespace {

constexpr size_t kBytes = 64u * 1024 * 1024;

std::string MakeBytes() {
  std::string bytes(kBytes, '\0');
  uint32_t seed = 2101988;
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

std::string DigestThroughBuiltin(const char* name) {
  static const BuiltinFunction md5File = Bench_Builtin("md5_file");
  ScriptValue arg{};
  arg.str = const_cast<char*>(name);
  arg.kind = VALUE_STRING;
  ScriptValue result{};
  md5File(&result, nullptr, nullptr, 1, &arg);
  std::string hex = result.str != nullptr ? result.str : "";
  ReleaseValue(&result);
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 9);
  if (runs < 0) return 2;
  namespace fs = std::filesystem;
  const fs::path root = Bench_GameFolder("digest_bench", "DigestBench");
  fs::current_path(root / "game");
  RegisterTuvoFunctions();

  const std::string bytes = MakeBytes();
  const std::string path = (root / "data" / "runner" / "DigestBench" / "blob.bin").string();
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;

  std::string ourHex, referenceHex;
  const auto [ours, reference] = Bench_MedianMs(
      runs, [&] { ourHex = DigestThroughBuiltin("blob.bin"); },
      [&] { referenceHex = MD5HexString(bytes.data(), bytes.size()); });
  const bool agree = !ourHex.empty() && ourHex == referenceHex;
  const bool ok = Bench_Report(8, "md5_file", ours, reference, 1.2, agree);
  std::printf("(medians of %d runs each, %zu bytes, digest %s)\n", runs, bytes.size(), ourHex.c_str());
  fs::current_path(root.parent_path());
  fs::remove_all(root);
  return ok ? 0 : 1;
}
