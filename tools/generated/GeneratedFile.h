// The one step of the file generators (imagegen, soundgen): write a generated file under the
// committed tree, or check that the committed file still holds exactly what the generator makes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Writes `bytes` to `path` (making its folders) when `write` is set, else compares them with the
// file there. Prints what is wrong — "TOOL: cannot write PATH" on standard error, "NAME is
// missing" or "NAME differs from what TOOL makes (TOOL --write rewrites it)" on standard output,
// with `makes` the tool's verb — and answers false; true when all is well.
inline bool Generated_WriteOrCheck(const std::filesystem::path& path, const std::string& name,
                                   const std::vector<uint8_t>& bytes, bool write, const char* tool, const char* makes) {
  if (write) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", tool, path.string().c_str());
      return false;
    }
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string file = text.str();
  if (!in.good() && file.empty()) {
    std::printf("%s is missing\n", name.c_str());
    return false;
  }
  if (file.size() != bytes.size() || std::memcmp(file.data(), bytes.data(), bytes.size()) != 0) {
    std::printf("%s differs from what %s %s (%s --write rewrites it)\n", name.c_str(), tool, makes, tool);
    return false;
  }
  return true;
}
