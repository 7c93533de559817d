// The debugger link's host: what the link (debug/Debug_NetworkInterface.h) needs of the layers
// above it. The debugger's server (a TCP server with the login handshake and the debugger flag,
// one client, owned here), the UDP ping socket, the machine's breakpoint table, the first room,
// the restart, picking and the game-structure reply. While the server listens, a run-time error
// with a debugger connected holds the game in the link's pause loop in place of the error dialog,
// its text kept for the debugger (Debug_SetLastError). Main thread, or the link's worker thread
// under the link's lock.
#pragma once

#include <cstdint>

class IBuffer;

// Installs the link's hooks (Run_InstallHooks calls it).
void Run_InstallDebuggerHooks();

// The game-structure body (command 2): the chunks 'VER_', 'CODE', 'OBJ_', 'SCRT', 'FUNC', 'CCOD'
// and 'TMLN', each a u32 tag and its content. Code addresses are code ids (code/VM_Breakpoints.h).
void Run_WriteGameStructure(IBuffer* reply);
