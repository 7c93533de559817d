// The scheduling priority of the game's process and of its main thread, and the starting of
// other programs.
//
// The services form one table of functions: the real one sets the nice value of the calling
// thread (on this system a thread's priority is its nice value; raising the priority above normal
// needs a privilege the game usually lacks, and a refused change is ignored) and starts programs
// with posix_spawn, never through a shell; a fake one records the level asked for and the
// programs it was asked to start (starting none), so that tests never change the priority of the
// test process. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The priority levels, from idle (-3) to time-critical (3); 0 is normal.
constexpr int32_t kOSPriorityLowest = -3;
constexpr int32_t kOSPriorityHighest = 3;

struct OSProcessService {
  // Sets the priority of the process and of the calling thread to `level` (kOSPriorityLowest to
  // kOSPriorityHighest; any other level counts as normal). Failures are ignored.
  void (*setPriority)(int32_t level);
  // Starts the program argv[0] (a path) with the arguments argv (null-terminated, argv[0]
  // included) in `directory` (null or empty: the current one), with the game's environment.
  // The process id, or -1 when it could not be started.
  int64_t (*spawn)(const char* const* argv, const char* directory);
  // True when process `pid` (from spawn) has ended, and then it is reaped; true also for a pid
  // that cannot be waited for. Never blocks.
  bool (*ended)(int64_t pid);
  // The caller will not wait for `pid`: it is reaped once it ends, at a later spawn.
  void (*release)(int64_t pid);
};

// The service in use: the real one unless a test installed another.
const OSProcessService& OS_Process();
// Installs `service` (null: the real one again). The service must outlive its use.
void OS_SetProcessService(const OSProcessService* service);
const OSProcessService* OS_RealProcessService();
const OSProcessService* OS_FakeProcessService();

// The fake service's state.
struct OSFakeProcessState {
  int32_t priority = 0;  // the level last set
  int32_t setCount = 0;  // setPriority calls
  // Every spawn call: the arguments and the directory. Each "process" has ended at once.
  std::vector<std::vector<std::string>> spawned;
  std::vector<std::string> spawnDirectories;
};
OSFakeProcessState& OS_FakeProcessState();
