// The file benchmark: a 16 MB text file of CR LF lines read line by line through a text handle
// (file_text_open_read, then file_text_read_string and file_text_readln until file_text_eof,
// then file_text_close), against a plain C getline loop over the same file, in the same run, as
// a ratio of the medians of several runs made in turn. Both sides count the bytes they got, which
// must be the file's. Exits non-zero when the ratio is above 3 or the sides disagree. Run by
// BENCH=files bash scripts/bench.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_File.h"
#include "os/OS_Paths.h"
#include "run/Run_Hooks.h"
#include "variable/ScriptValue.h"

#include "BenchBuiltins.h"
#include "BenchRatio.h"

namespace {

constexpr size_t kBytes = 16u * 1024 * 1024;

// Lines of 10 to 110 characters, each ended by CR LF, up to about kBytes.
std::string MakeText() {
  std::string text;
  text.reserve(kBytes + 128);
  uint32_t seed = 12345;
  while (text.size() < kBytes) {
    seed = seed * 1103515245u + 12345u;
    const size_t length = 10 + (seed >> 16) % 101;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + (i * 7 + seed) % 26));
    text += "\r\n";
  }
  return text;
}

// Reads the file through a text handle; answers the bytes the reads gave.
size_t ReadThroughHandle(const char* name) {
  static const BuiltinFunction open = Bench_Builtin("file_text_open_read"), eof = Bench_Builtin("file_text_eof"),
                               readString = Bench_Builtin("file_text_read_string"), readln = Bench_Builtin("file_text_readln"),
                               close = Bench_Builtin("file_text_close");
  ScriptValue args[1];
  args[0].str = const_cast<char*>(name);
  args[0].kind = VALUE_STRING;
  ScriptValue handle{};
  open(&handle, nullptr, nullptr, 1, args);
  ScriptValue h = RealValue(handle.real);
  size_t bytes = 0;
  for (;;) {
    ScriptValue atEnd{};
    eof(&atEnd, nullptr, nullptr, 1, &h);
    if (atEnd.real != 0) break;
    for (BuiltinFunction read : {readString, readln}) {
      ScriptValue line{};
      read(&line, nullptr, nullptr, 1, &h);
      if (line.str != nullptr) bytes += std::strlen(line.str);
      ReleaseValue(&line);
    }
  }
  ScriptValue ignored{};
  close(&ignored, nullptr, nullptr, 1, &h);
  return bytes;
}

size_t ReadWithGetline(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  char* line = nullptr;
  size_t capacity = 0;
  size_t bytes = 0;
  ssize_t n;
  while ((n = getline(&line, &capacity, f)) > 0) bytes += static_cast<size_t>(n);
  std::free(line);
  std::fclose(f);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 9);
  if (runs < 0) return 2;
  namespace fs = std::filesystem;
  const fs::path root = Bench_GameFolder("file_bench", "FileBench");
  fs::current_path(root / "game");
  RegisterFileFunctions();

  const std::string text = MakeText();
  const std::string path = (root / "data" / "runner" / "FileBench" / "lines.txt").string();
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;

  size_t ourBytes = 0, referenceBytes = 0;
  const auto [ours, reference] = Bench_MedianMs(
      runs, [&] { ourBytes = ReadThroughHandle("lines.txt"); }, [&] { referenceBytes = ReadWithGetline(path); });
  const bool agree = ourBytes == text.size() && referenceBytes == text.size();
  const bool ok = Bench_Report(5, "lines", ours, reference, 3.0, agree);
  std::printf("(medians of %d runs each, %zu bytes)\n", runs, text.size());
  fs::current_path(root.parent_path());
  fs::remove_all(root);
  return ok ? 0 : 1;
}
