// What the socket server hands to the debugger link: the requests that arrive on the debugger's
// connection and the changes of its connection. This build has no debugger link on the network:
// every request is dropped unanswered and the only state kept is whether a debugger is connected
// (DebuggerState::connected). Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

// One request (it begins with the debugger header) from `connection` (the server's socket,
// opaque here); `reply` is the connection's reply buffer, sought to 0. Nothing is answered.
void ProcessDebugPacket(void* connection, IBuffer* reply, const uint8_t* bytes, int32_t length);
// The link's UDP ping socket is no longer needed: there is none, so nothing happens.
void DebuggerDestroyIPSocket();
// A debugger connected (true) or went away (false); a disconnect also ends stepping.
void Debug_SetConnected(bool connected);
// Breakpoints and pausing: this build keeps neither, so both do nothing.
void Debug_ClearBreakpoints();
void Debug_SetPaused(bool paused);
