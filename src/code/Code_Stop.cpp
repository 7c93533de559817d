/*
 * Pumps messages, then answers whether the running script must stop. The first check that sees a
 * quit request starts the grace deadline, the script stops once that deadline passes, and the stop
 * is reported once.
 */
#include "code/Code_Stop.h"

#include "base/ErrorSink.h"
#include "code/Code_State.h"
#include "os/OS_Clock.h"
#include "os/OS_Messages.h"

bool Code_PumpAndCheckStop() {
  PumpMessages();
  ScriptStopState& stop = g_code.stop;
  if (stop.stopped) return true;
  if (!OS_QuitAsked()) return false;
  const int64_t now = Timing_GetWallMicroseconds();
  if (stop.deadline < 0) {
    stop.deadline = now + kScriptStopGraceUs;
    return false;
  }
  return now >= stop.deadline;
}

void Code_ReportScriptStop() {
  ScriptStopState& stop = g_code.stop;
  if (stop.stopped) return;
  stop.stopped = true;
  ReportRuntimeError(kScriptStopMessage, true);
}
