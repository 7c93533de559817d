// The debugger client of the debugger game tests: starts a game, connects to its debugger link,
// runs a script of steps and prints a transcript of what the link answered.
//
//   debugclient SCRIPT PORT OUTPUT -- COMMAND [ARGUMENTS...]
//   debugclient -freeport          prints a free TCP port of 127.0.0.1
//
// COMMAND runs with its standard output in OUTPUT and its standard error in OUTPUT.err; the client
// connects to 127.0.0.1:PORT (retrying for 10 seconds) and runs SCRIPT, one step a line ('#'
// starts a comment). The protocol code is the unit tests' (tests/testlib/DebugClient.h):
//   connect            read the greeting, log in
//   structure          read the game structure and keep its scripts' code addresses
//   break NAME         set a breakpoint at the first instruction of script NAME
//   resume | pause     commands 4 and 3
//   step into|over|out command 6, then wait until the game is held again
//   wait               poll the status until the game is held
//   status [WORD]      one status poll: paused, the captured log's lines (those holding WORD)
//   state              while held in code: the self instance's object and variables and the held
//                      code's locals, named through the structure's 'FUNC' chunk
//   list N             the first elements of ds_list N
//   set list N E TEXT  entry E of ds_list N becomes the string TEXT
//   disconnect         close the connection
// When the script ends the client waits (at most 30 seconds) for COMMAND to end. Exit status 0
// when every step succeeded and COMMAND ended with status 0.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "testlib/DebugClient.h"

#include "testlib/DebugReplyReader.h"

extern char** environ;

namespace {

using debugtest::Bytes;
using debugtest::Reader;

constexpr int kAnswerMilliseconds = 10000;

struct StepError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A reply field read past the end, or a bad string or block, fails the step.
void Check(const Reader& r) {
  if (r.failed) throw StepError("reply too short");
}

class Link {
 public:
  ~Link() { Close(); }
  void Connect(int32_t port) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      m_handle = nettest::ConnectTo(port);
      if (m_handle >= 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw StepError("no debugger server on the port");
  }
  void Close() {
    if (m_handle >= 0) close(m_handle);
    m_handle = -1;
  }
  void Send(const Bytes& bytes) { nettest::SendBytes(m_handle, bytes); }
  Bytes Read(size_t count) {
    Bytes out = nettest::ReadBytes(m_handle, count, kAnswerMilliseconds);
    if (out.size() < count) throw StepError("no answer");
    return out;
  }
  // A request, then (when `answered`) its reply: the header checked, the body.
  Reader Ask(uint32_t command, const Bytes& arguments, bool answered) {
    Send(debugtest::Request(command, arguments));
    if (!answered) return Reader{};
    const Bytes reply = debugtest::ReadReply(m_handle, kAnswerMilliseconds);
    Reader r{reply};
    if (r.U32() != debugtest::kRequestMagic) throw StepError("bad reply magic");
    const uint32_t length = r.U32();
    if (r.U32() != command || length != reply.size()) throw StepError("bad reply header");
    return Reader{Bytes(reply.begin() + 12, reply.end())};
  }

 private:
  int m_handle = -1;
};

struct Client {
  Link link;
  std::map<std::string, uint64_t> scripts;
  std::map<uint32_t, std::string> variableNames;  // built-in and user variables by id ('FUNC')

  std::string VariableName(uint32_t id) const {
    const auto found = variableNames.find(id);
    return found != variableNames.end() ? found->second : "#" + std::to_string(id);
  }
  // A variable list as "PREFIX NAME = VALUE" lines, sorted by name.
  void PrintVariables(const debugreply::VariableList& list, const char* prefix) const {
    std::map<std::string, std::string> lines;
    for (const auto& [id, value] : list) lines[VariableName(id)] = debugreply::Show(value);
    for (const auto& [name, value] : lines) std::printf("  %s%s = %s\n", prefix, name.c_str(), value.c_str());
  }
  // Command 10 with the self instance, the locals and the globals (flags 0x38).
  void PrintState() {
    Bytes arguments;
    nettest::PutU32(&arguments, 0x38);
    Reader r = link.Ask(10, arguments, true);
    if (r.U32() != 1) throw StepError("the game is not held");
    r.U32();
    r.U64();
    if (r.U64() == 0xFFFFFFFFFFFFFFFFull) throw StepError("no code is held");
    r.U32();
    r.U32();
    r.U32();
    const debugreply::VariableList locals = debugreply::ReadVariableList(r);
    if (r.U32() != 1) throw StepError("no self instance");
    const debugreply::Instance self = debugreply::ReadInstance(r);
    r.U32();  // no call stack asked for
    debugreply::ReadVariableList(r);
    pendingLog += r.String();
    std::printf("self: object %u\n", self.object);
    PrintVariables(self.variables, "self.");
    PrintVariables(locals, "local ");
  }
  // Command 12 for one list from its start.
  void PrintList(uint32_t index) {
    Bytes arguments;
    for (uint32_t w : {1u, 0u, index, 0u}) nettest::PutU32(&arguments, w);
    Reader r = link.Ask(12, arguments, true);
    r.U32(), r.U32(), r.U32(), r.U32();
    const uint32_t size = r.U32();
    if (size == 0xFFFFFFFFu) throw StepError("no list " + std::to_string(index));
    const int32_t count = r.S32();
    std::printf("list %u: %u entries:", index, size);
    for (int32_t i = 0; i < count; ++i) std::printf("%s %s", i > 0 ? "," : "", debugreply::Show(debugreply::ReadValue(r)).c_str());
    std::printf("\n");
  }
  // Command 16: a list entry becomes a string.
  void SetListEntry(uint32_t index, uint32_t entry, const std::string& text) {
    Bytes arguments;
    for (uint32_t w : {0u, index, entry, 0u, 1u, static_cast<uint32_t>(text.size() + 1)}) nettest::PutU32(&arguments, w);
    arguments.insert(arguments.end(), text.begin(), text.end());
    arguments.push_back(0);
    Reader r = link.Ask(16, arguments, true);
    std::printf("set list %u entry %u: %s\n", index, entry, r.U32() == 1 ? "ok" : "refused");
  }

  // One status poll: paused and the captured log.
  std::pair<bool, std::string> Status() {
    Reader r = link.Ask(1, nettest::Words({0, 0}), true);
    const bool paused = r.U32() == 1;
    r.U32();
    r.S32();
    r.U32();
    r.U64();
    std::string log = r.String();
    Check(r);
    return {paused, log};
  }
  // Polls until the game is held; the log read meanwhile is kept for the next status.
  std::string pendingLog;
  void WaitPaused() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      auto [paused, log] = Status();
      pendingLog += log;
      if (paused) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw StepError("the game was not held");
  }
  void ReadStructure() {
    Reader r = link.Ask(2, {}, true);
    debugreply::Structure structure = debugreply::ReadStructure(r);
    scripts = std::move(structure.scripts);
    variableNames = std::move(structure.variables);
    Check(r);
  }
};

void PrintLog(const std::string& log, const std::string& word) {
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(word) != std::string::npos) std::printf("  log: %s\n", line.c_str());
  }
}

void RunStep(Client& client, int32_t port, const std::string& step) {
  std::istringstream words(step);
  std::string verb, argument;
  words >> verb >> argument;
  if (verb == "connect") {
    client.link.Connect(port);
    if (client.link.Read(18) != debugtest::Greeting()) throw StepError("bad greeting");
    client.link.Send(debugtest::LoginWords());
    if (client.link.Read(12) != debugtest::LoginReplyWords()) throw StepError("bad login reply");
    std::printf("connected\n");
  } else if (verb == "structure") {
    client.ReadStructure();
    std::printf("structure: %zu scripts\n", client.scripts.size());
  } else if (verb == "break") {
    const auto found = client.scripts.find(argument);
    if (found == client.scripts.end()) throw StepError("no script " + argument);
    Bytes arguments = nettest::Words({1});
    debugtest::PutU64(&arguments, found->second);
    nettest::PutU32(&arguments, 1);
    client.link.Ask(8, arguments, false);
    std::printf("break at the entry of %s\n", argument.c_str());
  } else if (verb == "resume" || verb == "pause") {
    client.link.Ask(verb == "resume" ? 4 : 3, {}, false);
    std::printf("%s\n", verb.c_str());
  } else if (verb == "step") {
    const std::map<std::string, uint32_t> kinds = {{"into", 0}, {"over", 1}, {"out", 2}};
    const auto kind = kinds.find(argument);
    if (kind == kinds.end()) throw StepError("unknown step " + argument);
    client.link.Ask(6, nettest::Words({kind->second}), false);
    client.WaitPaused();
    std::printf("step %s: held\n", argument.c_str());
  } else if (verb == "wait") {
    client.WaitPaused();
    std::printf("held\n");
  } else if (verb == "status") {
    auto [paused, log] = client.Status();
    std::printf("status: paused %d\n", paused ? 1 : 0);
    PrintLog(client.pendingLog + log, argument);
    client.pendingLog.clear();
  } else if (verb == "state") {
    client.PrintState();
  } else if (verb == "list") {
    client.PrintList(static_cast<uint32_t>(std::stoul(argument)));
  } else if (verb == "set") {
    uint32_t index = 0, entry = 0;
    std::string text;
    if (argument != "list" || !(words >> index >> entry >> text)) throw StepError("usage: set list N E TEXT");
    client.SetListEntry(index, entry, text);
  } else if (verb == "disconnect") {
    client.link.Close();
    std::printf("disconnected\n");
  } else {
    throw StepError("unknown step " + verb);
  }
  std::fflush(stdout);
}

// Waits for the child to end (at most `seconds`, then kills it); its exit status, -1 when killed.
int WaitChild(pid_t child, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "-freeport") == 0) {
    const int32_t port = debugtest::FreePort();
    if (port <= 0) return 2;
    std::printf("%d\n", port);
    return 0;
  }
  if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
    std::fprintf(stderr, "usage: debugclient SCRIPT PORT OUTPUT -- COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  std::ifstream script(argv[1]);
  if (!script) {
    std::fprintf(stderr, "debugclient: cannot read %s\n", argv[1]);
    return 2;
  }
  const int32_t port = std::atoi(argv[2]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string errors = std::string(argv[3]) + ".err";
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  if (posix_spawn(&child, argv[5], &actions, nullptr, argv + 5, environ) != 0) {
    std::fprintf(stderr, "debugclient: cannot start %s\n", argv[5]);
    return 2;
  }
  posix_spawn_file_actions_destroy(&actions);
  Client client;
  bool ok = true;
  std::string line;
  while (ok && std::getline(script, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    try {
      RunStep(client, port, line);
    } catch (const StepError& e) {
      std::printf("step '%s' failed: %s\n", line.c_str(), e.what());
      ok = false;
    }
  }
  client.link.Close();
  const int status = WaitChild(child, ok ? 30 : 1);
  std::printf("game ended with status %d\n", status);
  return ok && status == 0 ? 0 : 1;
}
