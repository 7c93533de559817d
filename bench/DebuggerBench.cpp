// The debugger-link benchmark: the game of bench/debugger (1,000 instances whose step event calls
// the script nudge, a counter of frames in a global) packed for debugging and started headless as
// its own process, with pacing by sleeping turned off so that frames run back to back. A client
// on loopback then times, in the same run:
//   - while the game runs: round trips of command 10 with flags 0x09 (the globals and the
//     instance list), against the game's mean frame time over the same span (the frame counter's
//     rise between the first and the last reply);
//   - held at a breakpoint at the entry of nudge: round trips of command 10 with flags 0x38 (the
//     held code's self instance and locals, and the globals).
//
// Usage: debugger_bench RUNNER GAME_FILE PORT [--reads N]
// Prints:
//   frame ms_mean=<ms>                      the game's mean frame time while it was read
//   running ms_mean=<ms> ms_max=<ms> ratio=<running mean / frame>
//   paused  ms_mean=<ms> ms_max=<ms> ratio=<paused mean / frame>
// and exits with status 1 when the running mean is above 1.5 frames or the paused mean above a
// tenth of a frame.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testlib/DebugClient.h"
#include "testlib/DebugReplyReader.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using debugtest::Bytes;
using debugtest::Reader;

constexpr uint32_t kRunningFlags = 0x09;
constexpr uint32_t kPausedFlags = 0x38;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Link {
  int handle = -1;
  // A request and its whole reply body (after the 12-byte header); empty on failure.
  Reader Ask(uint32_t command, const Bytes& arguments) {
    nettest::SendBytes(handle, debugtest::Request(command, arguments));
    Reader r{debugtest::ReadReply(handle, 10000)};
    if (r.bytes.size() < 12) {
      r.failed = true;
      return r;
    }
    r.at = 12;
    return r;
  }
  void Tell(uint32_t command, const Bytes& arguments) {
    nettest::SendBytes(handle, debugtest::Request(command, arguments));
  }
  // One status poll with the switches: paused or not.
  bool Status(uint32_t switches) {
    Reader r = Ask(1, nettest::Words({0, switches}));
    return r.U32() == 1;
  }
};

bool Connect(Link* link, int32_t port) {
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    link->handle = nettest::ConnectTo(port);
    if (link->handle >= 0) {
      const Bytes greeting = nettest::ReadBytes(link->handle, 18, 5000);
      if (greeting == debugtest::Greeting()) {
        nettest::SendBytes(link->handle, debugtest::LoginWords());
        return nettest::ReadBytes(link->handle, 12, 5000) == debugtest::LoginReplyWords();
      }
      close(link->handle);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The frame counter among the globals of a command-10 reply.
struct StateRead {
  double ms = 0;
  double frames = -1;
};

StateRead ReadState(Link* link, uint32_t flags, const std::string& counterName,
                    const std::map<uint32_t, std::string>& names) {
  StateRead out;
  const auto start = Clock::now();
  Reader r = link->Ask(10, nettest::Words({flags}));
  out.ms = Ms(Clock::now() - start);
  if (r.failed || flags != kRunningFlags) return out;
  r.U32();  // paused 0
  for (const auto& [id, value] : debugreply::ReadVariableList(r)) {
    const auto name = names.find(id);
    if (name != names.end() && name->second == counterName) out.frames = value.real;
  }
  return out;
}

void Summarise(const char* label, const std::vector<double>& times, double frameMs, double* mean) {
  double sum = 0, most = 0;
  for (double t : times) {
    sum += t;
    most = std::max(most, t);
  }
  *mean = times.empty() ? 0 : sum / static_cast<double>(times.size());
  std::printf("%-7s ms_mean=%.3f ms_max=%.3f ratio=%.3f\n", label, *mean, most, frameMs > 0 ? *mean / frameMs : 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: debugger_bench RUNNER GAME_FILE PORT [--reads N]\n");
    return 2;
  }
  int reads = 200;
  for (int i = 4; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--reads") == 0) reads = std::max(10, std::atoi(argv[i + 1]));
  }
  const int32_t port = std::atoi(argv[3]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* child_argv[] = {argv[1], const_cast<char*>("-game"), argv[2], nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, argv[1], &actions, nullptr, child_argv, environ) != 0) {
    std::fprintf(stderr, "debugger_bench: cannot start %s\n", argv[1]);
    return 2;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 2;
  Link link;
  if (!Connect(&link, port)) {
    std::fprintf(stderr, "debugger_bench: no debugger link on port %d\n", port);
  } else {
    Reader structure = link.Ask(2, {});
    const debugreply::Structure game = debugreply::ReadStructure(structure);
    const auto nudge = game.scripts.find("nudge");
    // Resume, turn pacing by sleeping off and let the game settle.
    link.Tell(4, {});
    link.Status(0x2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> running;
    StateRead first{}, last{};
    Clock::time_point firstAt{}, lastAt{};
    for (int i = 0; i < reads; ++i) {
      const auto at = Clock::now();
      const StateRead read = ReadState(&link, kRunningFlags, "frames", game.variables);
      running.push_back(read.ms);
      if (i == 0) first = read, firstAt = at;
      last = read, lastAt = at;
    }
    const double frames = last.frames - first.frames;
    const double frameMs = frames > 0 ? Ms(lastAt - firstAt) / frames : 0;
    std::printf("frame   ms_mean=%.3f frames=%.0f\n", frameMs, frames);
    double runningMean = 0, pausedMean = 0;
    Summarise("running", running, frameMs, &runningMean);
    // Held at the entry of nudge.
    std::vector<double> paused;
    if (nudge != game.scripts.end()) {
      Bytes arguments = nettest::Words({1});
      debugtest::PutU64(&arguments, nudge->second);
      nettest::PutU32(&arguments, 1);
      link.Tell(8, arguments);
      for (int i = 0; i < 2000 && !link.Status(0x2); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (int i = 0; i < reads; ++i) paused.push_back(ReadState(&link, kPausedFlags, "", game.variables).ms);
    }
    Summarise("paused", paused, frameMs, &pausedMean);
    const bool ok = frameMs > 0 && !paused.empty() && runningMean <= 1.5 * frameMs && pausedMean <= frameMs / 10;
    status = ok ? 0 : 1;
    close(link.handle);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return status;
}
