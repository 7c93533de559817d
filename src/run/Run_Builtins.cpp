/*
 * Registers every built-in function group in a fixed order from one table, writing each row's
 * label to the debug console as it goes. Before walking the table, RegisterBuiltinGroups asks
 * Builtins_Reuse whether a table already made for the same key can be used again. When it can,
 * only rows marked `perGame` run their registrars, and the grid accessors are then set back to the
 * checked ones. Otherwise every registrar runs and the key is recorded with
 * Builtins_MarkRegistered, so that a later call with the same key reuses the table.
 */
#include "run/Run_Builtins.h"

#include "base/VCL.h"
#include "code/Code_Function.h"
#include "code/Code_State.h"
#include "function/Function_Action.h"
#include "function/Function_Buffer.h"
#include "function/Function_D3D.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_File.h"
#include "function/Function_Gamepad.h"
#include "function/Function_Graphics.h"
#include "function/Function_Interaction.h"
#include "function/Function_Math.h"
#include "function/Function_Misc.h"
#include "function/Function_Motion.h"
#include "function/Function_Network.h"
#include "function/Function_Particle.h"
#include "function/Function_Physics.h"
#include "function/Function_Push.h"
#include "function/Function_Resource.h"
#include "function/Function_Shader.h"
#include "function/Function_Sound.h"
#include "function/Function_Steam.h"
#include "function/Function_Tuvo.h"
#include "function/Function_Vertex.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Score.h"

namespace {

// One row of the registration: its label on the debug console and the registrars it calls.
// `perGame`: the row loads the game's own data, so it runs also where the table is reused.
struct BuiltinGroup {
  const char* label;
  // Up to four registrars, called left to right; the slots a row leaves out are zero-initialised
  // by the aggregate and skipped when the row runs.
  void (*registrars[4])();
  bool perGame = false;
};

// Rows run top to bottom, and within a row the registrars run in the order written. Moving a row
// or a registrar changes the order in which the built-ins are registered.
const BuiltinGroup kGroups[] = {
    {"HighScore..", {LoadHighscoresFromSaveArea}, true},
    {"Game..", {RegisterMotionFunctions}},
    {"Math..", {RegisterMathFunctions}},
    {"Graphic..", {RegisterGraphicsFunctions}},
    {"Action..", {RegisterActionFunctions}},
    {"File..", {RegisterFileFunctions, RegisterParameterFunctions}},
    {"Resource..", {RegisterResourceFunctions}},
    {"Interaction..", {RegisterInteractionFunctions}},
    {"3D..", {RegisterD3DFunctions}},
    {"Particle..", {RegisterParticleFunctions}},
    {"Misc..", {RegisterMiscFunctions}},
    {"DS..", {RegisterDataStructureFunctions}},
    {"Sound..", {RegisterSoundFunctions}},
    {"Physics..", {RegisterPhysicsFunctions}},
    {"Gamepad..", {RegisterGamepadFunctions}},
    {"Buffers..", {RegisterBufferFunctions, RegisterVertexFunctions}},
    {"Networking..", {RegisterNetworkFunctions}},
    {"Shaders..", {RegisterShaderFunctions, RegisterVertexFormatFunctions, RegisterSteamFunctions, RegisterPushFunctions}},
    {"Tuvo..", {RegisterTuvoFunctions, RegisterWin8Functions}},
};

}  // namespace

void RegisterBuiltinGroups() {
  // What the table depends on: whether the external built-ins are registered.
  const uint32_t key = 1u + (g_code.extension.ExternalCallsDisabled != 0 ? 1u : 0u);
  const bool reused = Builtins_Reuse(key);
  for (const BuiltinGroup& group : kGroups) {
    DebugConsole->Output("%s", group.label);
    // The label has already been written at this point, so a skipped row still shows its label on
    // the console.
    if (reused && !group.perGame) continue;
    for (void (*registrar)() : group.registrars) {
      if (registrar != nullptr) registrar();
    }
  }
  // On a reuse, only the grid accessors are put back. The key was already recorded by the run that
  // built the table, so it is not marked again.
  if (reused) {
    DsGrid_RegisterAccessors(true);  // as registered: the checked accessors
  } else {
    Builtins_MarkRegistered(key);
  }
  DebugConsole->Output("Fini\n");
}
