#include "run/Runtime_Reset.h"

#include <cstdint>
#include <string>

#include "code/Code_Error.h"
#include "code/Extension_Main.h"
#include "code/VM_State.h"
#include "debug/Debug_GameData.h"
#include "debug/Profiler.h"
#include "os/OS_Messages.h"
#include "platform/Renew.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Startup.h"
#include "run/Runtime.h"
#include "runner/Runner_Main.h"
#include "steam/Steam_Init.h"
#include "variable/Variable_State.h"

namespace {

// What a pass of the restart loop hands to the next one although the runtime record is renewed.
struct PassKeep {
  double epsilon;
  uint8_t externalCallsDisabled;
  bool trace;
  bool dialogSwitch;
  bool hasFirstGameName;
  std::string firstGameName;
  SteamPassKeep steam;
};

PassKeep TakePassKeep() {
  const char* first = Runner_FirstGameName();
  return {g_variable.MathEpsilon, g_code.extension.ExternalCallsDisabled, g_VM.trace, Error_GetDialogSwitch(),
          first != nullptr, first != nullptr ? first : "", Steam_TakePassKeep()};
}

void RestorePassKeep(const PassKeep& keep) {
  Variable_SetEpsilon(keep.epsilon);
  Extension_SetCallsDisabled(keep.externalCallsDisabled);
  VM_SetTrace(keep.trace);
  Error_SetDialogSwitch(keep.dialogSwitch);
  if (keep.hasFirstGameName) Runner_SetFirstGameName(keep.firstGameName.c_str());
  Steam_RestorePassKeep(keep.steam);
}

}  // namespace

void Runtime_Reset(RuntimeResetScope scope) {
  const PassKeep keep = TakePassKeep();
  // The machine's record is apart from the runtime's: its locals and argument values go while
  // the variables they came from are still there.
  VM_Reset();
  Debug_ForgetReplyIds();  // the arrays named to the debugger, likewise
  CProfiler::Shutdown();
  // Every record back to a fresh one, each releasing what it owns, in the reverse of the member
  // order (run/Runtime.h).
  Renew(g_runtime);
  if (scope == RuntimeResetScope::kPass) {
    RestorePassKeep(keep);
  } else {
    CommandLine_Reset();
    Run_ClearGameSwitch();
    OS_ClearQuitSignal();
  }
}
