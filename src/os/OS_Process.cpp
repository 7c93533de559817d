/*
 * Priority changes and program starts go through a four-function table chosen by OS_Process: the
 * real table acts on the system, and the fake one only records into g_osProcess.fakeProcess.
 * Before each real spawn, released children that have ended are reaped, so releasedChildren keeps
 * only the pids not yet seen ended.
 */
#include "os/OS_Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/OS_State.h"

extern char** environ;

namespace {

// The nice value of each level, idle first.
constexpr int kNiceOfLevel[] = {19, 10, 5, 0, -5, -10, -15};

// An out-of-range level becomes 0 before indexing, and level 2 gives index 5, nice -10.
// setpriority's result is not checked, so a refused raise leaves the nice value unchanged.
void RealSetPriority(int32_t level) {
  if (level < kOSPriorityLowest || level > kOSPriorityHighest) level = 0;
  setpriority(PRIO_PROCESS, 0, kNiceOfLevel[level - kOSPriorityLowest]);
}

// With WNOHANG, waitpid answers 0 while the child runs. A positive pid (reaped) and -1 for any
// error but EINTR, such as a pid that is not a child, both count as ended.
bool RealEnded(int64_t pid) {
  int status = 0;
  pid_t done;
  do {
    done = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  return done != 0;
}

// Reaps the released processes that have ended.
void ReapReleased() {
  std::vector<int64_t>& released = g_osProcess.releasedChildren;
  released.erase(std::remove_if(released.begin(), released.end(), RealEnded), released.end());
}

int64_t RealSpawn(const char* const* argv, const char* directory) {
  ReapReleased();
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // The chdir action applies only in the child, so the game's own directory is unchanged, and an
  // empty text keeps the current one.
  if (directory != nullptr && directory[0] != '\0' && posix_spawn_file_actions_addchdir_np(&actions, directory) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

void RealRelease(int64_t pid) { g_osProcess.releasedChildren.push_back(pid); }

const OSProcessService kRealService = {RealSetPriority, RealSpawn, RealEnded, RealRelease};

void FakeSetPriority(int32_t level) {
  if (level < kOSPriorityLowest || level > kOSPriorityHighest) level = 0;
  g_osProcess.fakeProcess.priority = level;
  ++g_osProcess.fakeProcess.setCount;
}

int64_t FakeSpawn(const char* const* argv, const char* directory) {
  OSFakeProcessState& fake = g_osProcess.fakeProcess;
  std::vector<std::string> args;
  for (const char* const* a = argv; *a != nullptr; ++a) args.emplace_back(*a);
  fake.spawned.push_back(args);
  fake.spawnDirectories.emplace_back(directory != nullptr ? directory : "");
  // Ids count up from 1001 with the number of calls, so the third spawn answers 1003.
  return 1000 + static_cast<int64_t>(fake.spawned.size());
}

bool FakeEnded(int64_t) { return true; }
void FakeRelease(int64_t) {}

const OSProcessService kFakeService = {FakeSetPriority, FakeSpawn, FakeEnded, FakeRelease};

}  // namespace

const OSProcessService& OS_Process() {
  return g_osProcess.processService != nullptr ? *g_osProcess.processService : kRealService;
}
void OS_SetProcessService(const OSProcessService* service) { g_osProcess.processService = service; }
const OSProcessService* OS_RealProcessService() { return &kRealService; }
const OSProcessService* OS_FakeProcessService() { return &kFakeService; }
OSFakeProcessState& OS_FakeProcessState() { return g_osProcess.fakeProcess; }
