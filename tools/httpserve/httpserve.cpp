// The HTTP game's server: serves the files of a folder on 127.0.0.1 at a port the system picks,
// and runs a command with the server's base URL ("http://127.0.0.1:PORT") added as its last
// argument; exits with the command's status once it has ended.
//
//   httpserve FOLDER COMMAND [ARG ...]
//
// GET of "/NAME" answers the file FOLDER/NAME (200, "Content-Type: application/octet-stream"),
// or 404 with the body "not found" for a name that is missing, not a regular file or holds "..";
// the query is ignored. Any other method answers 200 with the body "METHOD BODY" (an echo).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testlib/HttpTestServer.h"

namespace {

testhttp::Response Answer(const std::filesystem::path& folder, const testhttp::Request& request) {
  testhttp::Response response;
  if (request.method != "GET") {
    response.body = request.method + " " + request.body;
    return response;
  }
  const std::string name = request.target.substr(0, request.target.find('?'));
  const std::filesystem::path path = folder / name.substr(name.empty() ? 0 : 1);
  std::error_code error;
  if (name.empty() || name.find("..") != std::string::npos || !std::filesystem::is_regular_file(path, error)) {
    response.status = 404;
    response.reason = "Not Found";
    response.body = "not found";
    return response;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  response.headers = {{"Content-Type", "application/octet-stream"}};
  response.body = bytes.str();
  return response;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: httpserve FOLDER COMMAND [ARG ...]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  testhttp::Server server([folder](const testhttp::Request& request) { return Answer(folder, request); });
  const std::string url = server.Url("");
  std::vector<char*> command(argv + 2, argv + argc);
  command.push_back(const_cast<char*>(url.c_str()));
  command.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("httpserve: fork");
    return 2;
  }
  if (child == 0) {
    execvp(command[0], command.data());
    std::perror("httpserve: exec");
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
