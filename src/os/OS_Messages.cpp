#include "os/OS_Messages.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include "os/OS_State.h"

#include <atomic>

namespace {

void DefaultWindowProcedure(const SDL_Event& event) {
  if (event.type == SDL_QUIT) OS_PostQuitMessage();
}

// A second interrupt ends the process at once (a game stuck where nothing reads the first one).
void OnQuitSignal(int number) {
  if (number == SIGINT) {
    if (g_osProcess.pump.interrupted != 0) _exit(kSecondInterruptStatus);
    g_osProcess.pump.interrupted = 1;
  }
  g_osProcess.pump.quitSignal = 1;
}

// The event type of the program's quit request (registered once for the process).
Uint32 QuitEventType() {
  if (g_osProcess.pump.quitEventType == 0) {
    const Uint32 type = SDL_RegisterEvents(1);
    if (type != static_cast<Uint32>(-1)) g_osProcess.pump.quitEventType = type;
  }
  return g_osProcess.pump.quitEventType;
}

// A drained quit request: the player asked the game to end.
void Quit() {
  g_osProcess.pump.quitAsked = true;
  Run_SetRunning(false);
}

}  // namespace

bool Run_IsRunning() { return g_osProcess.pump.running.load(); }

void Run_SetRunning(bool running) { g_osProcess.pump.running.store(running); }

PumpMessagesHook PumpMessages_SetHook(PumpMessagesHook hook) { return g_osProcess.pump.hook.exchange(hook); }

WindowProcedure PumpMessages_SetWindowProcedure(WindowProcedure procedure) {
  WindowProcedure old = g_osProcess.pump.windowProcedure != nullptr ? g_osProcess.pump.windowProcedure
                                                                   : DefaultWindowProcedure;
  g_osProcess.pump.windowProcedure = procedure;
  return old;
}

void PumpMessages_SetDialogFilter(DialogEventFilter filter) { g_osProcess.pump.dialogFilter = filter; }

void OS_PostQuitMessage() {
  // Queued only where PumpMessages drains: with the event subsystem up but no video, a queued
  // request would never be met and the main loop would never end.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    SDL_Event event{};
    event.type = QuitEventType();
    if (event.type != 0 && SDL_PushEvent(&event) == 1) return;
  }
  g_osProcess.pump.pendingQuit = true;
}

void OS_DiscardQuitMessages() {
  g_osProcess.pump.pendingQuit = false;
  g_osProcess.pump.quitAsked = false;
  if (SDL_WasInit(SDL_INIT_EVENTS) != 0 && g_osProcess.pump.quitEventType != 0) SDL_FlushEvent(g_osProcess.pump.quitEventType);
}

OSState::~OSState() {
  Run_SetRunning(false);
  OS_DiscardQuitMessages();
}

void OS_InstallQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // A hang-up (the terminal closed) ends the game like an interrupt. So does a write to a pipe
  // nobody reads any more (the output piped into a program that has ended): the write fails
  // instead of killing the process, and the game ends through its normal shutdown, which removes
  // the temporary folder. (A socket written with MSG_NOSIGNAL never raises it.)
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
  // Keep SDL from putting its own handlers in their place.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

bool OS_QuitSignalled() { return g_osProcess.pump.quitSignal != 0; }

void OS_ClearQuitSignal() {
  g_osProcess.pump.quitSignal = 0;
  g_osProcess.pump.interrupted = 0;
  g_osProcess.pump.quitAsked = false;
}

bool OS_QuitAsked() { return g_osProcess.pump.quitAsked || g_osProcess.pump.quitSignal != 0; }

void PumpMessages() {
  if (PumpMessagesHook hook = g_osProcess.pump.hook.load()) hook();
  if (g_osProcess.pump.quitSignal != 0 || g_osProcess.pump.pendingQuit) {
    g_osProcess.pump.pendingQuit = false;
    Quit();
    return;
  }
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (g_osProcess.pump.dialogFilter != nullptr && g_osProcess.pump.dialogFilter(event)) continue;
    if (g_osProcess.pump.quitEventType != 0 && event.type == g_osProcess.pump.quitEventType) {
      Quit();
      return;
    }
    (g_osProcess.pump.windowProcedure != nullptr ? g_osProcess.pump.windowProcedure : DefaultWindowProcedure)(event);
  }
}
