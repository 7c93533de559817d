// The debug state as the virtual machine and the frame read it: the debugger's state (the
// debugger link writes it; while no debugger is connected nothing here does any work), debug
// mode, the overlay's flags and the watch code's strings (the profiler's switch is its own:
// debug/Profiler.h).
// One record, g_Debug (a member of the runtime record), with the debugger's copy of the console
// log (debug/Debug_Log.h), renewed by every reset. Main thread only, but for the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct DebuggerState {
  bool connected = false;     // a debugger is attached
  int64_t lastPollTime = 0;   // microseconds (Timing_GetMicroseconds) of the last poll
  int32_t stepKind = -1;      // -1: not stepping; 0: step into; 2: step out; other: step over
  bool breakRequest = false;  // stop at the next instruction
  // Where the last stop happened: the step origin of the next step.
  const char* stopSource = nullptr;
  int32_t stopLine = -1;
  int32_t stopCallDepth = 0;
  // The link (debug/Debug_NetworkInterface.h). Whether the debugger holds the game is the frame
  // loop's debugger-paused flag (support/FrameLoop.h), kept nowhere else.
  bool serverUp = false;        // the debugger server listens
  bool waitingForStart = false;  // the first room waits for the debugger's first resume
  bool inPauseLoop = false;     // the machine is held inside Debug_PauseLoop
  int32_t pickedInstance = -1;  // the instance last clicked while paused
  bool pickButton = false;      // the pick button as last seen
  std::string lastError;        // the run-time error the game stopped on
  int32_t pingSlot = -1;        // network slot of the UDP ping socket
  int64_t lastPingTime = 0;     // microseconds of the last ping
  double frameRateSum = 0.0;    // fps_real summed over the frames counted since the last status
  int32_t frameCount = 0;
};

// The debug overlay's flags word: 0x2 the overlay is shown, 0x10 the audio display.
constexpr uint32_t kDebugOverlayShown = 0x2;
constexpr uint32_t kDebugOverlayAudio = 0x10;

// The debugger's copy of the console log: written by the worker threads' consoles too, so
// reached only through the functions of debug/Debug_Log.h.
struct DebugLogState {
  std::atomic<bool> linkActive{false};
  std::mutex mutex;
  std::string text;
  bool made = false;  // the 32 KB buffer exists (from the first capture on)
};

struct DebugState {
  DebuggerState debugger;
  // Debug mode (-debug, or the options file's "Debug" key): the game asks for the debugger.
  bool DebugMode = false;
  uint32_t DebugOverlayFlags = 0;
  // The debugger link (the options file's "NewDebugger" and "debugIP" keys): wanted or not, and
  // the host and port to reach (port 0 when none was given).
  bool NewDebugger = false;
  std::string debuggerAddress;
  int32_t debuggerPort = 0;
  // The string table sent with the debugger's watch code (borrowed; see Debug_SetWatchStrings).
  const char* const* watchStrings = nullptr;
  int32_t watchStringCount = 0;
  DebugLogState log;
};
extern DebugState& g_Debug;

// The debugger's state as the machine changes it: a disconnect ends stepping and any break
// request; a stop ends them too and records where it happened.
inline void Debug_NoteDisconnect() {
  g_Debug.debugger.connected = false;
  g_Debug.debugger.stepKind = -1;
  g_Debug.debugger.breakRequest = false;
  g_Debug.debugger.stopSource = nullptr;
  g_Debug.debugger.stopLine = -1;
  g_Debug.debugger.stopCallDepth = 0;
}
inline void Debug_NoteStop(const char* source, int32_t line, int32_t callDepth) {
  g_Debug.debugger.breakRequest = false;
  g_Debug.debugger.stepKind = -1;
  g_Debug.debugger.stopSource = source;
  g_Debug.debugger.stopLine = line;
  g_Debug.debugger.stopCallDepth = callDepth;
}

// Debug mode, the debugger link wanted, and the host and port it reaches.
inline void Debug_SetMode(bool on) { g_Debug.DebugMode = on; }
inline void Debug_SetNewDebugger(bool on) { g_Debug.NewDebugger = on; }
inline void Debug_SetDebuggerAddress(const std::string& host, int32_t port) {
  g_Debug.debuggerAddress = host;
  g_Debug.debuggerPort = port;
}

// The overlay's flags word: all of it, or one flag on or off.
inline void Debug_SetOverlayFlags(uint32_t flags) { g_Debug.DebugOverlayFlags = flags; }
inline void Debug_SetOverlayFlag(uint32_t flag, bool on) {
  g_Debug.DebugOverlayFlags = on ? g_Debug.DebugOverlayFlags | flag : g_Debug.DebugOverlayFlags & ~flag;
}

// The link's per-frame poll and the pause loop are in debug/Debug_NetworkInterface.h.

// The string table sent with the debugger's watch code (push of type 7 reads it). The texts are
// borrowed and must outlive their use; an empty table by default.
void Debug_SetWatchStrings(const char* const* texts, int32_t count);
// Entry `index`, or false when there is no such entry.
bool Debug_GetWatchString(int32_t index, const char** text);
