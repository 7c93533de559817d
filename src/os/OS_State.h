// The os folder's records. OSState is the runtime's: a member of the runtime record, reached
// through g_os. OSProcess is the process's own, never reset: the platform services chosen (clock
// source, window service, display source, process service, message-box responder, message-pump
// hooks) with the state of their real and fake sides, and the executable path.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "os/MessageBox.h"
#include "os/OS_Clock.h"
#include "os/OS_Dialog.h"
#include "os/OS_DisplayModes.h"
#include "os/OS_Gamepad.h"
#include "os/OS_Messages.h"
#include "os/OS_Process.h"
#include "os/OS_Services.h"
#include "os/OS_Window.h"

struct SDL_Cursor;

// The game's paths (memory-manager texts, null when not known), freed with the record.
struct OSPathState {
  char* gameFilePath = nullptr;
  char* gameDirectory = nullptr;   // cache
  char* workingDirectory = nullptr;
  char* saveDirectory = nullptr;   // cache
  // What the save area takes from the loaded game.
  bool gameInfoLoaded = false;
  char* saveFolderName = nullptr;
  uint32_t gameHeaderFlags = 0;

  OSPathState() = default;
  ~OSPathState();
  OSPathState(const OSPathState&) = delete;
  OSPathState& operator=(const OSPathState&) = delete;
};

struct OSState {
  OSState() = default;
  // The game ends with the runtime: the running flag drops and the quit requests still queued
  // for it are dropped (OS_DiscardQuitMessages).
  ~OSState();
  OSState(const OSState&) = delete;
  OSState& operator=(const OSState&) = delete;

  OSPathState paths;
  OSServiceState services;
  // The open modeless dialog (os/OS_Dialog.h) and what runs when it is answered.
  struct {
    bool open = false;
    DialogForm form;
    DialogAnswered answered = nullptr;
  } dialog;
};
extern OSState& g_os;

// The clock (os/OS_Clock.h).
struct OSClockRecord {
  int64_t frequency = 0;   // counter ticks per second, 0 without a counter
  int64_t startCount = 0;  // counter reading at Timing_Init (ms ticks x 1,000 without one)
  // The virtual clock's microsecond counter: it moves only when the program waits.
  std::atomic<int64_t> virtualNow{0};
  const TimingClockSource* override = nullptr;  // set by Timing_SetClockSource
  const TimingClockSource* source = nullptr;    // chosen by Timing_Init; null: the system clock
  // The processor's time-stamp counter as nanoseconds: ns = ticks x tickScale >> 32, calibrated
  // once for the process against the monotonic clock. 0 until then, or when there is no invariant
  // counter (tickChecked says the check was made).
  uint64_t tickScale = 0;
  bool tickChecked = false;
};

// The message pump (os/OS_Messages.h). The running flag and the hook are read from other threads
// and the quit signal is written by a signal handler, so it is reset field by field, never by
// assignment.
struct OSPumpRecord {
  std::atomic<bool> running{false};
  std::atomic<PumpMessagesHook> hook{nullptr};
  volatile sig_atomic_t quitSignal = 0;
  // Set by the first interrupt (SIGINT): a second one ends the process at once.
  volatile sig_atomic_t interrupted = 0;
  // Set when a drain met a quit request (a quit signal, a closed window, OS_PostQuitMessage):
  // the player asked the game to end. Cleared with the undrained requests.
  bool quitAsked = false;
  // A quit request posted while the event subsystem was down.
  bool pendingQuit = false;
  uint32_t quitEventType = 0;  // registered once for the process
  DialogEventFilter dialogFilter = nullptr;
  WindowProcedure windowProcedure = nullptr;  // null: the default procedure
};

// When the last real message box was up, in SDL ticks: the focus it took from the game window is
// no pause of the game.
struct OSBoxTime {
  bool shown = false;
  uint32_t start = 0;
  uint32_t end = 0;
};

// The devices the SDL gamepad back end holds, by SDL instance id (-1 none): a closed or vanished
// device is then simply not found again, never a stale pointer.
constexpr int32_t kOSLegacyJoysticks = 2;
struct OSGamepadRecord {
  int32_t pads[kGamepadBackendSlots] = {-1, -1, -1, -1};
  int32_t joysticks[kOSLegacyJoysticks] = {-1, -1};
};

// How the process shows its window (os/OS_Platform.h): decided once, then kept.
enum class OSDisplayKind : uint8_t { kUndecided, kWindow, kHeadless };
struct OSDisplayRecord {
  OSDisplayKind kind = OSDisplayKind::kUndecided;
  bool userDriver = false;   // SDL_VIDEODRIVER was set: SDL is left to it
  bool forceX11 = false;     // DISPLAY names a live X server and no Wayland display is named
  bool saidHeadless = false; // the "no display" line was written
  // The X error handler (os/OS_X11.h): the one it replaced (stored as this type, called as
  // Xlib's), whether it is installed, and whether the window was lost.
  int (*xPreviousHandler)(void*, void*) = nullptr;
  bool xHandlerInstalled = false;
  void* xDisplay = nullptr;  // the display of the last window made, while the handler is installed
  bool windowLost = false;
};

struct OSProcess {
  char* executablePath = nullptr;  // found once and never freed: it cannot change
  // The save area a game switch chose for the games it starts (SetSaveDirectoryOverride; empty:
  // none): the passes after the switch keep it until a full reset forgets the switch.
  std::string saveDirectoryOverride;
  OSDisplayRecord display;
  OSClockRecord clock;
  OSPumpRecord pump;
  std::mutex responderMutex;
  MessageBoxResponder responder;
  // The dialogs' drawing service (null: the default) and test responder (os/OS_Dialog.h).
  const OSDialogPainter* dialogPainter = nullptr;
  DialogResponder dialogResponder;
  DialogForm* modalDialog = nullptr;  // the form a modal loop runs, null outside one
  OSBoxTime boxTime;
  OSGamepadRecord gamepads;
  const OS_DisplaySource* displaySource = nullptr;   // null: SDL's
  const OSProcessService* processService = nullptr;  // null: the real one
  OSFakeProcessState fakeProcess;
  const OSServiceBackend* serviceBackend = nullptr;  // null: the real one
  OSFakeServiceState fakeServices;
  // Started programs nobody waits for, reaped once they end.
  std::vector<int64_t> releasedChildren;
  const OSWindowService* windowService = nullptr;    // null: the real one
  OSFakeWindowState fakeWindow;
  // The real window service's window and the system cursors made so far.
  SDL_Window* sdlWindow = nullptr;
  SDL_Cursor* sdlCursors[kOSCursorShapes] = {};
};
extern OSProcess& g_osProcess;
