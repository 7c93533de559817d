#include "code/Extension_Main.h"

#include "code/Code_State.h"
#include "support/PendingChunk.h"

int32_t Extension_FunctionAdd(const char* name, int32_t argumentCount) {
  g_code.extension.argumentCounts.Push(argumentCount);
  return g_code.extension.names.Add(name ? name : "");
}

void Extension_SetCallsDisabled(uint8_t disabled) { g_code.extension.ExternalCallsDisabled = disabled; }

void Extension_SetCallsOff(bool off) { g_code.extension.ExternalCallsOff = off; }

int32_t Extension_FunctionCount() { return g_code.extension.names.Count(); }

int32_t Extension_FindFunction(const char* name) { return g_code.extension.names.FindFirst(name); }

int32_t Extension_GetArgumentCount(int32_t index) {
  if (index < 0 || index >= g_code.extension.argumentCounts.Count()) return kNoExtensionFunction;
  return g_code.extension.argumentCounts[index];
}

void Extension_FreeAll() {
  g_code.extension.names.FreeAll();
  g_code.extension.argumentCounts.Free();
}

void RegisterTuvoVariables() {}

bool Extension_Load(BoundedReader& chunk) {
  PendingChunk_Record("Extension_Load", chunk);
  return true;
}

bool Extension_Prepare() { return true; }

bool Extension_Initialise() { return true; }

bool Extension_Finalise() { return true; }

void DeferredScriptQueue_Process() {}
