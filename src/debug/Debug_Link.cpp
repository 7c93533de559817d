/*
 * Stubs out the debugger link. Requests, the ping socket, breakpoints and pausing all do nothing;
 * only the connected flag is kept, and a disconnect resets stepping through Debug_NoteDisconnect.
 */
#include "debug/Debug_Link.h"

#include "debug/Debug_State.h"

void ProcessDebugPacket(void*, IBuffer*, const uint8_t*, int32_t) {}

void DebuggerDestroyIPSocket() {}

void Debug_SetConnected(bool connected) {
  if (connected) {
    g_Debug.debugger.connected = true;
  } else {
    Debug_NoteDisconnect();
  }
}

void Debug_ClearBreakpoints() {}

void Debug_SetPaused(bool) {}
