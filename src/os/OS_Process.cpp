#include "os/OS_Process.h"

#include <sys/resource.h>

#include "os/OS_State.h"

namespace {

// The nice value of each level, idle first.
constexpr int kNiceOfLevel[] = {19, 10, 5, 0, -5, -10, -15};

void RealSetPriority(int32_t level) {
  if (level < kOSPriorityLowest || level > kOSPriorityHighest) level = 0;
  setpriority(PRIO_PROCESS, 0, kNiceOfLevel[level - kOSPriorityLowest]);
}

const OSProcessService kRealService = {RealSetPriority};

void FakeSetPriority(int32_t level) {
  if (level < kOSPriorityLowest || level > kOSPriorityHighest) level = 0;
  g_osProcess.fakeProcess.priority = level;
  ++g_osProcess.fakeProcess.setCount;
}

const OSProcessService kFakeService = {FakeSetPriority};

}  // namespace

const OSProcessService& OS_Process() {
  return g_osProcess.processService != nullptr ? *g_osProcess.processService : kRealService;
}
void OS_SetProcessService(const OSProcessService* service) { g_osProcess.processService = service; }
const OSProcessService* OS_RealProcessService() { return &kRealService; }
const OSProcessService* OS_FakeProcessService() { return &kFakeService; }
OSFakeProcessState& OS_FakeProcessState() { return g_osProcess.fakeProcess; }
