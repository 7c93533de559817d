// The debugger link: a debugger program connects over TCP to the game's debugger server (the
// socket server's login handshake, networking/qxServer.h), reads the game's structure and state,
// pauses and resumes the game, steps its script code and sets breakpoints.
//
// Requests (little-endian u32 words): 0xBE11C0DE, 44, the request's total length, the command,
// then its arguments. Replies (debug/Debug_GameData.h): 0xBE11C0DE, the reply's total length, the
// command, then the body, sent without the socket layer's packet frame.
//
//   1 status (reply)          2 game structure (reply)   3 pause            4 resume
//   6 step (word: step kind)  8 set and clear breakpoints                    13 restart the game
//   14 picked instance (reply: u32 id)                    18 batch of read commands (reply)
//   7, 9, 10, 11, 12, 15, 16, 17: read commands answered through Debug_ReadCommand
// Commands 5 and above 18 log "ProcessDebugPacket called with unknown command %d\n" on the output
// console and are not answered.
//
// Code addresses sent and received are ids, never pointers: (code index + 1) << 32 plus the byte
// offset of an instruction (code/VM_Breakpoints.h checks each one).
//
// The state is g_Debug.debugger (debug/Debug_State.h); whether the debugger holds the game is the
// frame loop's debugger-paused flag (support/FrameLoop.h). What the link needs of the layers above
// (the server, the machine's breakpoint table, rooms, the window) comes through DebugLinkHooks,
// installed at start-up (run/Run_Debugger.cpp).
//
// Threading: the main thread runs the link, except while a blocking dialog holds it: then the
// worker thread of StartDebuggerThread polls the server every 16 ms. One real lock guards the
// server's poll and the reply building (Debug_PollServer takes it), so either thread may poll.
#pragma once

#include <cstdint>

class IBuffer;

// What the link asks of the layers above. Each default does nothing and answers "none".
struct DebugLinkHooks {
  // The server: listens on `port` (every IPv4 address when `anyAddress`, else 127.0.0.1) and
  // answers true when it does; polls it (accepts, logs in, reads requests, sees disconnects);
  // closes it; sends bytes on one of its connections (the count sent, below `length` on failure);
  // answers the bytes it holds for receiving (taken out of the memory figure).
  bool (*listen)(int32_t port, bool anyAddress) = [](int32_t, bool) { return false; };
  void (*poll)() = [] {};
  void (*closeServer)() = [] {};
  int32_t (*send)(void* connection, const uint8_t* bytes, int32_t length) = [](void*, const uint8_t*, int32_t) {
    return int32_t{-1};
  };
  int64_t (*serverBufferBytes)() = [] { return int64_t{0}; };
  // Blocks until a request or a connection may be waiting on the server, at most `ms`
  // milliseconds; false when it could not wait (the caller sleeps instead).
  bool (*waitForRequest)(int32_t ms) = [](int32_t) { return false; };
  // The UDP ping socket: made (its network slot, -1 when none), one framed datagram sent (the
  // socket layer's result), destroyed.
  int32_t (*createPingSocket)() = [] { return int32_t{-1}; };
  int32_t (*sendPing)(int32_t slot, const char* host, int32_t port, const uint8_t* bytes, int32_t length) =
      [](int32_t, const char*, int32_t, const uint8_t*, int32_t) { return int32_t{-1}; };
  void (*destroyPingSocket)(int32_t slot) = [](int32_t) {};
  // The machine's breakpoint table (code/VM_Breakpoints.h): add and remove answer the slot, or
  // 255; clear puts every saved word back and frees every slot; lift and apply take the break
  // words out of the code and put them back.
  int32_t (*addBreakpoint)(uint64_t address) = [](uint64_t) { return int32_t{255}; };
  int32_t (*removeBreakpoint)(uint64_t address) = [](uint64_t) { return int32_t{255}; };
  void (*clearBreakpoints)() = [] {};
  void (*liftBreakpoints)() = [] {};
  void (*applyBreakpoints)() = [] {};
  // The game: enter the first room of the room order; ask for a restart after the frame; the
  // instance under the mouse (-1 when none) and whether the pick button is down; the frame rate
  // the overlay measured last (fps_real); bring the window to the front.
  void (*enterFirstRoom)() = [] {};
  void (*restartGame)() = [] {};
  int32_t (*instanceAtMouse)() = [] { return int32_t{-1}; };
  bool (*pickButtonDown)() = [] { return false; };
  double (*frameRate)() = [] { return 0.0; };
  void (*bringToFront)() = [] {};
  // The game-structure chunks (command 2) written into the reply after its header.
  void (*writeGameStructure)(IBuffer* reply) = [](IBuffer*) {};
};
// Installs the hooks (copied); null restores the defaults.
void Debug_SetLinkHooks(const DebugLinkHooks* hooks);

// Start-up: makes the server on `port` and starts listening, as the game header asks (the caller
// decides that the link is wanted). Logs "Start debug server\n" (output console) and "Creating
// Debugger server port:%d\n" (debug console); RUNNER_DEBUGGER_ANY=1 in the environment makes it
// listen on every IPv4 address ("Debugger listens on every address\n"), else on 127.0.0.1. On
// success the console capture starts, the ping socket is made and the game waits for the
// debugger; on failure "Failed to create debug server\n" and the game runs without the link.
// Answers whether the server listens. Nothing when a server exists already (answers true).
bool Debug_StartServer(int32_t port);
// Closes the server and the ping socket, stops the worker thread: the link is gone.
void Debug_StopServer();
bool Debug_ServerExists();
// The bytes the server holds for receiving (0 without a server).
int64_t Debug_ServerBufferBytes();

// True once the game waits for the debugger before its first room (set by Debug_StartServer);
// Debug_BeginWaiting holds the game (debugger-paused), starts the profiler in its debugger mode
// (debug/Profiler.h: off until a status poll enables it) and logs "...Waiting for debugger to
// connect...\n" when it waits. The first room is entered by DebuggerFrame at the first resume.
bool Debug_IsWaitingForStart();
void Debug_BeginWaiting();

// One request from the debugger's connection (`connection` opaque here); `reply` is that
// connection's reply buffer, sought to 0. Called by the server's poll.
void ProcessDebugPacket(void* connection, IBuffer* reply, const uint8_t* bytes, int32_t length);
// The read commands: the reply header, the body (a batch: count, then per entry type and body),
// the length at offset 4, then the reply is sent on `connection`.
void Debug_SendReadReply(int32_t command, void* connection, IBuffer* reply, const uint8_t* bytes, int32_t length);

// A debugger logged in (true: "Debugger connected\n") or its connection was lost (false:
// "Debugger disconnected\n", pacing by sleeping on again, the profiler disabled). Both on the
// output console.
void Debug_SetConnected(bool connected);
bool Debug_IsConnected();
// Holds (true) or releases the game: the frame loop's debugger-paused flag.
void Debug_SetPaused(bool paused);
bool Debug_IsPaused();
// A step of `kind` (0 into, 2 out, any other over): from where the machine stopped while it is
// held in the pause loop, else from nowhere. Releases the game.
void Debug_Step(int32_t kind);
// Sets and clears breakpoints from a command-8 request: the header, a count N, then N times a
// u64 code address and a u32 flag (non-zero sets, zero removes). A count larger than what follows
// stops at the last whole entry.
void Debug_SetBreakpoints(const uint8_t* bytes, int32_t length);
// Puts every saved word back and frees every breakpoint slot.
void Debug_ClearBreakpoints();

// The per-pass poll, after each frame (and from the machine while it runs long code): nothing
// without a server; otherwise the breakpoints are lifted, the server polled, the breakpoints put
// back; a waiting game that was resumed enters its first room; the ping is sent; while paused the
// picked instance is updated; otherwise the frame's rate is counted for the next status.
void DebuggerFrame();
// Holds the game inside the machine (a breakpoint or a step stop, or a run-time error while
// connected) until it is resumed (answers 0) or a step is asked for (answers 1); the window's
// messages are pumped and the server polled meanwhile. Answers 0 at once without a server.
int32_t Debug_PauseLoop();
// Polls the server under the link's lock; `liftBreakpoints` takes the break words out of the code
// around the poll (the pause loop's machine has taken them out already).
void Debug_PollServer(bool liftBreakpoints);

// The worker thread around a blocking dialog: pauses the profiler and starts a thread that polls
// the server every 16 ms; StopDebuggerThread resumes the profiler, stops the thread and waits for
// it. The worker never runs script code. Nothing without a server.
void StartDebuggerThread();
void StopDebuggerThread();

// The UDP ping: made at start-up when the options file gave a "debugIP" host ("DebuggerCreateIPSocket\n");
// sent at most every 500,000 microseconds as the text "TWS:Ping" ("PingIP %s Port:%d\n", then
// "---sent= %d\n" on the debug console); destroyed at login ("DebuggerDestroyIPSocket %d\n").
void DebuggerCreateIPSocket();
void DebuggerDestroyIPSocket();
void PingIP();

// While paused: a new press of the pick button picks the first instance under the mouse.
void Debug_PickInstance();
// The run-time error the game stopped on, sent (and cleared) by the next reply that asks for it.
void Debug_SetLastError(const char* text);
// Does nothing: the link is set up by Debug_StartServer.
void Debug_InitRemoteInterface();
