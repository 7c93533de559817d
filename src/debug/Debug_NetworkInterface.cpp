/*
 * Runs the debugger link. The server is started, polled and closed through DebugLinkHooks; each
 * request is dispatched by its command word to reply, pause, step or breakpoint code;
 * DebuggerFrame does the per-frame poll, ping, picking and frame-rate sum. Link state lives in
 * g_Debug.debugger, while g_debugLinkProcess holds the hooks, one recursive lock and the worker
 * thread. Debug_PollServer takes that lock, so the main thread and the worker, which polls every
 * 16 ms, never poll at the same time. Debug_StopServer stops the worker before it closes the
 * server.
 */
#include "debug/Debug_NetworkInterface.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "debug/Debug_GameData.h"
#include "debug/Debug_Log.h"
#include "debug/Debug_State.h"
#include "debug/Profiler.h"
#include "os/OS_Clock.h"
#include "os/OS_Messages.h"
#include "os/OS_Services.h"
#include "platform/Thread.h"
#include "support/FrameLoop.h"
#include "support/Support_State.h"

namespace {

// Half a second between pings.
constexpr int64_t kPingMicroseconds = 500000;
constexpr int32_t kWorkerPollMilliseconds = 16;
constexpr char kPingText[] = "TWS:Ping";
// A ping slot outside 0..63 is never sent on.
constexpr int32_t kPingSlotLimit = 64;

// What lives with the process rather than with a game: the hooks, the lock shared by the main
// thread and the worker, and the worker itself.
struct DebugLinkProcess {
  DebugLinkHooks hooks;
  // Recursive: a reply built under it may run code that polls again (the machine's poll).
  std::recursive_mutex lock;
  // Created by StartDebuggerThread and deleted by StopDebuggerThread; null while no worker runs.
  Thread* worker = nullptr;
};
DebugLinkProcess g_debugLinkProcess;

DebugLinkHooks& Hooks() { return g_debugLinkProcess.hooks; }

// Forgets where the machine last stopped, so the next step starts from no origin.
void ClearStepOrigin() {
  DebuggerState& d = g_Debug.debugger;
  d.stopSource = nullptr;
  d.stopLine = -1;
  d.stopCallDepth = 0;
}

// Sends the reply's bytes from offset 0 up to `length`, the length Debug_EndReply answered; the
// send hook's count is not looked at.
void Send(void* connection, IBuffer* reply, int32_t length) {
  Hooks().send(connection, reply->GetData(), length);
}

// Command 2 is built like any reply: the header, the chunks written by the hook, then
// Debug_EndReply fills in the length before the send.
void SendGameStructure(void* connection, IBuffer* reply) {
  Debug_BeginReply(reply, 2);
  Hooks().writeGameStructure(reply);
  const int32_t length = Debug_EndReply(reply);
  DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", length);
  Send(connection, reply, length);
}

// The stop request is checked after each poll and before the sleep, so the wait in
// StopDebuggerThread lasts at most one sleep and one more poll.
int32_t WorkerMain(Thread* thread) {
  for (;;) {
    Debug_PollServer(true);
    if (thread->StopRequested()) return 0;
    Thread::Sleep(kWorkerPollMilliseconds);
  }
}

}  // namespace

// The struct is copied, so the caller's hooks need not outlive the call; null puts back every
// do-nothing default.
void Debug_SetLinkHooks(const DebugLinkHooks* hooks) { Hooks() = hooks != nullptr ? *hooks : DebugLinkHooks{}; }

// ---- The server ----

bool Debug_StartServer(int32_t port) {
  DebuggerState& d = g_Debug.debugger;
  // A second start does nothing and logs nothing.
  if (d.serverUp) return true;
  OutputConsole->Output("Start debug server\n");
  DebugConsole->Output("Creating Debugger server port:%d\n", port);
  const char* any = std::getenv("RUNNER_DEBUGGER_ANY");
  // Only the exact value "1" turns this on; "true" or "01" do not.
  const bool anyAddress = any != nullptr && std::strcmp(any, "1") == 0;
  if (anyAddress) OutputConsole->Output("Debugger listens on every address\n");
  if (!Hooks().listen(port, anyAddress)) {
    OutputConsole->Output("Failed to create debug server\n");
    // The server is closed after a failed listen too. serverUp stays false, so later polls and
    // frames return at once.
    Hooks().closeServer();
    return false;
  }
  // These steps run only after a successful listen: log capture starts, the ping socket is made
  // when a host was given, the first room waits, and power saving is turned off.
  d.serverUp = true;
  Debug_SetLinkActive(true);
  DebuggerCreateIPSocket();
  d.waitingForStart = true;
  OS_PowerSaveEnable(false);
  return true;
}

void Debug_StopServer() {
  // The worker is stopped before the lock is taken. Each of its polls takes the same lock, so
  // waiting for it while holding the lock could never end.
  StopDebuggerThread();
  std::lock_guard<std::recursive_mutex> lock(g_debugLinkProcess.lock);
  DebuggerDestroyIPSocket();
  Hooks().closeServer();
  g_Debug.debugger.serverUp = false;
  g_Debug.debugger.waitingForStart = false;
  Debug_SetLinkActive(false);
}

bool Debug_ServerExists() { return g_Debug.debugger.serverUp; }

int64_t Debug_ServerBufferBytes() { return Debug_ServerExists() ? Hooks().serverBufferBytes() : 0; }

bool Debug_IsWaitingForStart() { return g_Debug.debugger.waitingForStart; }

void Debug_BeginWaiting() {
  // Only a game that Debug_StartServer left waiting is held here.
  if (!Debug_IsWaitingForStart()) return;
  Debug_SetPaused(true);
  // The profiler gathers for the debugger's status polls, once the debugger enables it.
  CProfiler::Init(nullptr, 0);
  OutputConsole->Output("...Waiting for debugger to connect...\n");
}

void Debug_PollServer(bool liftBreakpoints) {
  // The server check is made under the lock, so a poll from the worker cannot run while
  // Debug_StopServer closes the server on the main thread.
  std::lock_guard<std::recursive_mutex> lock(g_debugLinkProcess.lock);
  if (!Debug_ServerExists()) return;
  if (liftBreakpoints) Hooks().liftBreakpoints();
  Hooks().poll();
  if (liftBreakpoints) Hooks().applyBreakpoints();
}

// ---- Requests ----

void ProcessDebugPacket(void* connection, IBuffer* reply, const uint8_t* bytes, int32_t length) {
  // The command is the fourth word; a request too short to hold it is dropped.
  if (bytes == nullptr || reply == nullptr || length < 16) return;
  // The command is copied out with memcpy, so the request needs no alignment, and it is read in
  // host order: bytes 12..15 of 06 00 00 00 give 6 on a little-endian host.
  int32_t command = 0;
  std::memcpy(&command, bytes + 12, 4);
  switch (command) {
    // Every read command goes through Debug_SendReadReply, which answers under the same command
    // number.
    case 1:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 15:
    case 16:
    case 17:
    case 18: Debug_SendReadReply(command, connection, reply, bytes, length); return;
    case 2: SendGameStructure(connection, reply); return;
    case 3:
      // Pause: the profiler stops counting, the step origin is dropped and the game is held. No
      // reply is sent.
      CProfiler::SetPaused(true);
      ClearStepOrigin();
      Debug_SetPaused(true);
      return;
    case 4:
      // Resume: the game is released, then the step origin and reply ids are forgotten, then the
      // window is brought forward. No reply is sent.
      CProfiler::SetPaused(false);
      Debug_SetPaused(false);
      ClearStepOrigin();
      Debug_ForgetReplyIds();
      Hooks().bringToFront();
      return;
    case 6: {
      DebugRequest request(bytes, length);
      // The kind defaults to 1, step over, before the argument is read.
      int32_t kind = 1;
      request.S32(&kind);
      Debug_Step(kind);
      return;
    }
    case 8: Debug_SetBreakpoints(bytes, length); return;
    // The restart is only asked for through the hook; no reply is sent.
    case 13: Hooks().restartGame(); return;
    case 14: {
      Debug_BeginReply(reply, 14);
      // Written as an s32, so it is -1 while nothing has been picked.
      Debug_WriteS32(reply, g_Debug.debugger.pickedInstance);
      Send(connection, reply, Debug_EndReply(reply));
      return;
    }
    default: OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", command); return;
  }
}

// Each call sends exactly one reply. Command 18 answers the count that was asked for, then a type
// word and a body for each entry.
void Debug_SendReadReply(int32_t command, void* connection, IBuffer* reply, const uint8_t* bytes, int32_t length) {
  DebugRequest request(bytes, length);
  Debug_BeginReply(reply, static_cast<uint32_t>(command));
  if (command == 18) {
    int32_t count = 0;
    request.S32(&count);
    // This is the count asked for, even when the request ends before that many entries follow.
    Debug_WriteU32(reply, static_cast<uint32_t>(count));
    // Each entry names its type in the request: a count beyond what arrived ends at the end.
    for (int32_t i = 0; i < count; ++i) {
      int32_t type = 0;
      if (!request.S32(&type)) break;
      Debug_WriteU32(reply, static_cast<uint32_t>(type));
      Debug_ReadCommand(type, reply, &request);
    }
  } else {
    Debug_ReadCommand(command, reply, &request);
  }
  Send(connection, reply, Debug_EndReply(reply));
}

// ---- Connection, pause and steps ----

void Debug_SetConnected(bool connected) {
  if (connected) {
    g_Debug.debugger.connected = true;
    OutputConsole->Output("Debugger connected\n");
    return;
  }
  // The paused flag is left as it is, so this call does not release a game the debugger was
  // holding.
  Debug_NoteDisconnect();
  Debug_ForgetReplyIds();
  OutputConsole->Output("Debugger disconnected\n");
  FrameLoop_SetSleep(true);
  CProfiler::SetEnabled(false);
}

bool Debug_IsConnected() { return g_Debug.debugger.connected; }

void Debug_SetPaused(bool paused) { FrameLoop_SetDebuggerPaused(paused); }

// Reads the frame loop's flag directly; this file keeps no copy of it.
bool Debug_IsPaused() { return g_support.frameLoop.debuggerPaused; }

void Debug_Step(int32_t kind) {
  DebuggerState& d = g_Debug.debugger;
  // Outside the machine there is nothing to step from: the first instruction that runs stops.
  if (!d.inPauseLoop) ClearStepOrigin();
  Debug_SetPaused(false);
  Debug_ForgetReplyIds();
  // A negative kind becomes 1 (step over), because any value below 0 reads as not stepping and the
  // pause loop would not end on it. For example, -5 gives 1 and 0 stays step into.
  d.stepKind = kind >= 0 ? kind : 1;
}

void Debug_SetBreakpoints(const uint8_t* bytes, int32_t length) {
  DebugRequest request(bytes, length);
  uint32_t count = 0;
  request.U32(&count);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t address = 0;
    uint32_t flag = 0;
    // Each entry is 12 bytes, and a failed read ends the loop. A count of 5 with 40 bytes after it
    // applies 3 entries.
    if (!request.U64(&address) || !request.U32(&flag)) break;
    if (flag != 0) {
      Hooks().addBreakpoint(address);
    } else {
      Hooks().removeBreakpoint(address);
    }
  }
}

void Debug_ClearBreakpoints() { Hooks().clearBreakpoints(); }

void DebuggerFrame() {
  if (!Debug_ServerExists()) return;
  DebuggerState& d = g_Debug.debugger;
  // The time is stamped before the poll, even when the poll handles no request.
  d.lastPollTime = Timing_GetMicroseconds();
  Debug_PollServer(true);
  // The first room is entered once, on the first frame after the waiting game is released;
  // clearing waitingForStart keeps it from happening again.
  if (d.waitingForStart && !Debug_IsPaused()) {
    d.waitingForStart = false;
    Hooks().enterFirstRoom();
  }
  // The ping runs only while a ping socket exists.
  if (d.pingSlot >= 0) PingIP();
  if (Debug_IsPaused()) {
    Debug_PickInstance();
    // The paused flag is read again after picking, and the frame is counted if the game has been
    // released by then.
    if (Debug_IsPaused()) return;
  }
  ++d.frameCount;
  // The rate is summed here, not averaged: two frames at 60 and 58 leave a sum of 118 and a count
  // of 2.
  d.frameRateSum += Hooks().frameRate();
}

int32_t Debug_PauseLoop() {
  if (!Debug_ServerExists()) return 0;
  DebuggerState& d = g_Debug.debugger;
  // A pending break request is used up on entry.
  d.breakRequest = false;
  Debug_SetPaused(true);
  d.inPauseLoop = true;
  // A game whose window is closed while it is held ends at its next tick.
  const bool running = Run_IsRunning();
  int32_t result = 0;
  for (;;) {
    Debug_PickInstance();
    d.lastPollTime = Timing_GetMicroseconds();
    PumpMessages();
    Debug_PollServer(false);
    // The step test comes before the paused test. Debug_Step both releases the game and sets
    // stepKind, and this order makes that case answer 1, not 0.
    if (d.stepKind >= 0) {
      result = 1;
      break;
    }
    if (!Debug_IsPaused() || (running && !Run_IsRunning())) break;
    // A request is answered as soon as it arrives, not at the end of a sleep.
    if (!Hooks().waitForRequest(1)) Thread::Sleep(1);
  }
  d.inPauseLoop = false;
  return result;
}

// ---- The worker thread ----

void StartDebuggerThread() {
  if (!Debug_ServerExists()) return;
  // The profiler is paused before the worker check, so a repeated call still pauses it. A worker
  // that fails to start is deleted, no worker is recorded, and the profiler stays paused.
  CProfiler::SetPaused(true);
  if (g_debugLinkProcess.worker != nullptr) return;
  auto* worker = new Thread();
  if (!worker->Start(WorkerMain, nullptr)) {
    delete worker;
    return;
  }
  g_debugLinkProcess.worker = worker;
}

void StopDebuggerThread() {
  Thread* worker = g_debugLinkProcess.worker;
  // Without a worker nothing happens, including to the profiler's pause flag.
  if (worker == nullptr) return;
  CProfiler::SetPaused(false);
  // The stop is requested and then waited for before the delete, so WorkerMain never runs on a
  // freed Thread.
  worker->RequestStop();
  worker->WaitForEnd();
  delete worker;
  g_debugLinkProcess.worker = nullptr;
}

// ---- The UDP ping ----

void DebuggerCreateIPSocket() {
  // With no host, pingSlot keeps its value and no socket is made.
  if (g_Debug.debuggerAddress.empty()) return;
  OutputConsole->Output("DebuggerCreateIPSocket\n");
  // A -1 from the hook means no socket, and DebuggerFrame then skips the ping.
  g_Debug.debugger.pingSlot = Hooks().createPingSocket();
}

void DebuggerDestroyIPSocket() {
  DebuggerState& d = g_Debug.debugger;
  // Calling this again, or with no socket, does nothing.
  if (d.pingSlot < 0) return;
  OutputConsole->Output("DebuggerDestroyIPSocket %d\n", d.pingSlot);
  Hooks().destroyPingSocket(d.pingSlot);
  d.pingSlot = -1;
}

void PingIP() {
  DebuggerState& d = g_Debug.debugger;
  const int64_t now = Timing_GetMicroseconds();
  // A lastPingTime of 0 means no ping yet, so the first call sends at once. After that, a call
  // 300,000 µs after the last ping returns early and one at 500,000 sends.
  if (d.lastPingTime != 0 && now - d.lastPingTime < kPingMicroseconds) return;
  d.lastPingTime = now;
  OutputConsole->Output("PingIP %s Port:%d\n", g_Debug.debuggerAddress.c_str(), g_Debug.debuggerPort);
  // The time stamp and the log line are written even when the slot is out of range and nothing is
  // sent.
  if (d.pingSlot < 0 || d.pingSlot >= kPingSlotLimit) return;
  // The length leaves out the terminating zero: 8 bytes for the 8 characters of the text.
  const int32_t sent = Hooks().sendPing(d.pingSlot, g_Debug.debuggerAddress.c_str(), g_Debug.debuggerPort,
                                        reinterpret_cast<const uint8_t*>(kPingText), sizeof(kPingText) - 1);
  DebugConsole->Output("---sent= %d\n", sent);
}

// ---- Picking, errors ----

void Debug_PickInstance() {
  DebuggerState& d = g_Debug.debugger;
  const bool down = Hooks().pickButtonDown();
  // Only a change in the button's state acts. A press held over many calls picks once, and a
  // release keeps the last pick.
  if (down == d.pickButton) return;
  d.pickButton = down;
  if (down) d.pickedInstance = Hooks().instanceAtMouse();
}

// The text is stored as a copy; null clears it to empty.
void Debug_SetLastError(const char* text) { g_Debug.debugger.lastError = text != nullptr ? text : ""; }

void Debug_InitRemoteInterface() {}
