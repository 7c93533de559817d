// The debugger link benchmark: the game of bench/debug_status (1,000 instances of one object, each
// with a step event of a few statements and a 16 x 16 sprite drawn by the default draw), packed
// for debugging on a port and started headless as the runner starts a game. The main thread runs
// the runner's frame pass (RunMainTick: the frame step, the drawing and the debugger's poll) in a
// loop; a client thread connects over loopback, logs in, resumes the waiting game and then polls
// the status (pacing by sleeping switched off by the poll itself) one request at a time, each sent
// as soon as the previous reply came. The client times each round trip, the main thread each frame
// pass, both over the same stretch of the run (after a warm-up).
//
// Every request that has arrived before a pass starts must be answered by that pass's poll: the
// main thread counts the passes that answered a status (a status resets the link's frame count,
// which the pass then counts as 1) against the requests the client had sent before the pass
// began; a pass after which fewer were answered than sent is late.
//
// Usage: debug_status_bench GAME_FILE PORT [--polls N]
// Prints:
//   frame ms_mean=<ms> ms_median=<ms>   the frame pass
//   round ms_mean=<ms> ms_median=<ms> ms_max=<ms>   the status round trip
//   ratio round/frame=<ratio> polls=<N> late=<passes> instances=<N>
// and exits with status 1 when the mean round trip is above 1.5 times the mean frame pass or a
// pass was late.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "debug/Debug_NetworkInterface.h"
#include "debug/Debug_State.h"
#include "os/OS_Messages.h"
#include "os/OS_Paths.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Hooks.h"
#include "run/Run_Startup.h"
#include "testlib/DebugClient.h"
#include "variable/Instance_Class.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpPolls = 50;
constexpr double kLimit = 1.5;
constexpr int kStatusNoSleep = 0x2;

double Since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double Mean(const std::vector<double>& v) { return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / v.size(); }

// What the two threads share: the client's progress, read by the main thread.
struct Shared {
  std::atomic<int64_t> statusSent{0};  // status requests sent (bytes handed to the socket)
  std::atomic<bool> measuring{false};  // the warm-up is over
  std::atomic<bool> done{false};       // the client has finished (or failed)
  std::atomic<bool> failed{false};
  std::vector<double> rounds;          // the client's only until done
};

// The client: connect (retrying while the game starts), log in, resume, then the status polls.
void RunClient(int32_t port, int polls, Shared* shared) {
  int handle = -1;
  for (int i = 0; i < 500 && handle < 0; ++i) {
    handle = nettest::ConnectTo(port);
    if (handle < 0) usleep(10000);
  }
  bool ok = handle >= 0 && nettest::ReadBytes(handle, 18, 5000) == debugtest::Greeting();
  if (ok) {
    nettest::SendBytes(handle, debugtest::LoginWords());
    ok = nettest::ReadBytes(handle, 12, 5000) == debugtest::LoginReplyWords();
  }
  if (ok) nettest::SendBytes(handle, debugtest::Request(4));
  const debugtest::Bytes status = debugtest::Request(1, nettest::Words({0, kStatusNoSleep}));
  for (int i = 0; ok && i < kWarmUpPolls + polls; ++i) {
    if (i == kWarmUpPolls) shared->measuring = true;
    const Clock::time_point start = Clock::now();
    nettest::SendBytes(handle, status);
    shared->statusSent.fetch_add(1);
    const debugtest::Bytes reply = debugtest::ReadReply(handle, 5000);
    const double ms = Since(start);
    ok = reply.size() > 12 && reply[8] == 1;
    if (!ok) std::fprintf(stderr, "debug_status_bench: status %d answered %zu bytes\n", i, reply.size());
    if (ok && i >= kWarmUpPolls) shared->rounds.push_back(ms);
  }
  shared->measuring = false;
  shared->failed = !ok;
  if (handle >= 0) close(handle);
  shared->done = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--polls") == 0)) {
    std::fprintf(stderr, "usage: debug_status_bench GAME_FILE PORT [--polls N]\n");
    return 2;
  }
  const int32_t port = std::atoi(argv[2]);
  const int polls = argc == 5 ? std::max(10, std::atoi(argv[4])) : 1000;
  Run_InstallHooks();
  setenv("RUNNER_HEADLESS", "1", 1);
  setenv("RUNNER_FRAMES", "0", 1);  // no headless frame limit: the client decides the run's length
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  const std::string commandLine = std::string("debug_status_bench -game \"") + argv[1] + "\"";
  ParseCommandLine(commandLine.c_str());
  MakeGameFilePathAbsolute();
  InitRunner();
  if (!StartRunner() || !Debug_ServerExists()) {
    std::fprintf(stderr, "debug_status_bench: %s cannot be started with its debugger link\n", argv[1]);
    return 2;
  }

  Shared shared;
  std::thread client(RunClient, port, polls, &shared);
  std::vector<double> frames;
  int64_t answered = 0;
  int late = 0;
  // Bounded: a client that stops answering ends the run within its own time-outs.
  const Clock::time_point began = Clock::now();
  while (!shared.done && Run_IsRunning() && Since(began) < 120000.0) {
    const int64_t sentBefore = shared.statusSent.load();
    const bool measured = shared.measuring.load();
    const Clock::time_point start = Clock::now();
    RunMainTick();
    const double ms = Since(start);
    if (g_Debug.debugger.frameCount == 1) ++answered;
    if (measured && shared.measuring.load()) {
      frames.push_back(ms);
      if (answered < sentBefore) ++late;
    }
    // The first pass after the resume counts its frame as 1 with no status answered: the answers
    // never pass the requests.
    answered = std::min(answered, shared.statusSent.load());
  }
  if (!shared.done) std::fprintf(stderr, "debug_status_bench: the game stopped before the client finished\n");
  client.join();
  int instances = 0;
  if (g_room.run.current != nullptr) {
    for (CInstance* i = g_room.run.current->m_Active.first; i != nullptr; i = i->i_next) ++instances;
  }
  if (shared.failed || frames.empty() || shared.rounds.empty()) {
    std::fprintf(stderr, "debug_status_bench: the client did not finish its polls\n");
    std::_Exit(2);
  }
  const double frameMean = Mean(frames), roundMean = Mean(shared.rounds);
  const double ratio = roundMean / frameMean;
  std::printf("frame ms_mean=%.3f ms_median=%.3f\n", frameMean, Bench_Median(frames));
  std::printf("round ms_mean=%.3f ms_median=%.3f ms_max=%.3f\n", roundMean, Bench_Median(shared.rounds),
              *std::max_element(shared.rounds.begin(), shared.rounds.end()));
  std::printf("ratio round/frame=%.3f polls=%zu late=%d instances=%d\n", ratio, shared.rounds.size(), late, instances);
  std::fflush(stdout);
  std::_Exit(ratio <= kLimit && late == 0 ? 0 : 1);
}
