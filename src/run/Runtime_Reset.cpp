#include "run/Runtime_Reset.h"

#include <cstdint>

#include "base/Base_State.h"
#include "buffer/Buffer_State.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_State.h"
#include "code/Extension_Main.h"
#include "code/Script_Main.h"
#include "code/VM_State.h"
#include "debug/Debug_State.h"
#include "extension/Extension_State.h"
#include "font/Font_State.h"
#include "font/Graphics_Text.h"
#include "graphics/Graphics_D3D.h"
#include "io/IO_State.h"
#include "object/Event_State.h"
#include "object/Object_State.h"
#include "option/Option_Main.h"
#include "os/OS_Messages.h"
#include "os/OS_Paths.h"
#include "os/OS_Services.h"
#include "os/OS_State.h"
#include "particle/Particle_State.h"
#include "particle/Particle_System.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_State.h"
#include "platform/Renew.h"
#include "room/Room_Draw.h"
#include "room/Room_Main.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Startup.h"
#include "run/Run_State.h"
#include "runner/GameData.h"
#include "runner/Runner_Main.h"
#include "sound/Sound_State.h"
#include "support/DateTime.h"
#include "support/LoadSave.h"
#include "support/LoadSave_Request.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_File.h"
#include "support/Support_State.h"
#include "timeline/TimeLine_Main.h"
#include "timeline/TimeLine_State.h"
#include "variable/Variable_State.h"

namespace {

// What a pass of the restart loop hands to the next one although the records below reset it.
struct PassKeep {
  double epsilon;
  uint8_t externalCallsDisabled;
  bool trace;
  bool dialogSwitch;
};

PassKeep TakePassKeep() {
  return {g_variable.MathEpsilon, g_code.extension.ExternalCallsDisabled, g_VM.trace, Error_GetDialogSwitch()};
}

void RestorePassKeep(const PassKeep& keep) {
  Variable_SetEpsilon(keep.epsilon);
  Extension_SetCallsDisabled(keep.externalCallsDisabled);
  VM_SetTrace(keep.trace);
  Error_SetDialogSwitch(keep.dialogSwitch);
}

}  // namespace

void Runtime_Reset(RuntimeResetScope scope) {
  const bool pass = scope == RuntimeResetScope::kPass;
  const PassKeep keep = TakePassKeep();

  // Every record back to a fresh one, each releasing what it owns. The order is the order of
  // ownership: the rooms of a running game with their instances go before the objects and
  // sprites they refer to, the loaded game and the managers made from it before the script
  // engines, the compiler and the variables their code reaches, and the textures before the
  // graphics device they belong to.
  Renew(g_room.run);
  Renew(g_room.instances);
  GameData_Free();
  Runner_ResetLoadState(!pass);
  Script_FreeAll();
  Renew(g_timeline);
  Renew(g_object);
  Renew(g_particle);
  Renew(g_physics);
  Renew(g_extension);
  Renew(g_room.table);
  Renew(g_room.draw);
  Event_ResetState();
  AsyncQueue_FreeAll();
  DataStructures_Reset();
  Renew(g_buffer);
  LoadSave_ClearPermittedPaths();
  File_DeleteTempDirectory();

  // The script engines, the compiler and the variables.
  Code_Reset();
  VM_Reset();
  Variable_Reset();
  Renew(g_Options);
  Error_ResetState();
  Renew(g_base);
  Date_ResetZone();

  // The frame, the display and the debugger.
  Font_Reset();
  Graphics_Reset();
  Renew(g_Debug);
  Renew(g_sound);
  Run_SetRunning(false);
  Renew(g_room.requests);
  Renew(g_support.frameLoop);
  Renew(g_run);
  OS_DiscardQuitMessages();
  Gamepad_Quit();
  Renew(g_io);
  Renew(g_os.services);

  // The paths of the game, and what the command line and a game switch leave for the next pass.
  FreeGamePaths();
  ClearSaveAreaGameInfo();
  if (pass) {
    RestorePassKeep(keep);
  } else {
    CommandLine_Reset();
    Run_ClearGameSwitch();
    OS_ClearQuitSignal();
  }
}
