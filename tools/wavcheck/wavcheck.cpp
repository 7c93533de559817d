// Checks a captured sound against the windows of a capture.json (see WavCheck.h).
//
//   wavcheck CAPTURE.wav CAPTURE.json
//
// Every finding is printed on standard output, then a summary line. Exit status 0 when every
// window passes, 1 when one fails, 2 on bad input (a file that cannot be read, a capture that is
// not a 16-bit PCM WAV file, a capture.json that cannot be used).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "WavCheck.h"

namespace {

bool ReadAll(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wavcheck CAPTURE.wav CAPTURE.json\n");
    return 2;
  }
  std::string capture, config;
  if (!ReadAll(argv[1], &capture)) {
    std::printf("%s cannot be read\n", argv[1]);
    return 2;
  }
  if (!ReadAll(argv[2], &config)) {
    std::printf("%s cannot be read\n", argv[2]);
    return 2;
  }
  const WavCheckResult result =
      WavCheck_Run(std::vector<uint8_t>(capture.begin(), capture.end()), config, argv[1]);
  std::fputs(result.report.c_str(), stdout);
  return result.status;
}
