// libFuzzer harness for zip_unzip's extraction: the input is opened as a zip archive in memory
// (libzip) and unpacked into a save area under a temporary folder. After each input every file
// under that folder must lie below the target directory (nothing lands outside it, whatever the
// entry names say), and the target is emptied for the next input. The limits are those of one
// archive, lowered so that a run stays small on disk; memory stays bounded because entries are
// streamed in pieces, never held whole.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzCommon.h"
#include "os/OS_Paths.h"
#include "support/Support_File.h"
#include "support/Support_Zip.h"

namespace {

std::string g_root;
std::string g_target;

// Aborts when a file or link under `dir` lies outside the target.
void CheckTree(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    const bool inTarget = path.compare(0, g_target.size() + 1, g_target + "/") == 0;
    if (S_ISDIR(st.st_mode)) {
      CheckTree(path);
    } else if (!inTarget) {
      std::fprintf(stderr, "zip fuzz: %s was written outside %s\n", path.c_str(), g_target.c_str());
      std::abort();
    }
  }
  closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  char folder[] = "/tmp/zip_fuzz_XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  g_root = folder;
  const std::string game = g_root + "/game";
  mkdir(game.c_str(), 0777);
  setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
  setenv("HOME", (g_root + "/home").c_str(), 1);
  SetGameFilePath((game + "/game.win").c_str());
  SetSaveAreaGameInfo("ZipFuzz", 0);
  g_target = std::string(GetSaveDirectory()) + "out";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UnzipMemory(data, size, g_target.c_str(), UnzipLimits{512, 8 << 20});
  CheckTree(g_root);
  File_DeleteDirectoryTree(g_target.c_str());
  return 0;
}
