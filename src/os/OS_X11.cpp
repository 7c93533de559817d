#include "os/OS_X11.h"

// Before the X headers, whose macros (None, Bool, ...) would clash with our names.
#include "os/OS_State.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
using SetHandlerFn = XErrorHandlerFn (*)(XErrorHandlerFn);
using SyncFn = int (*)(Display*, Bool);

// A function of the X library SDL loaded; null when it is not loaded.
void* XFunction(const char* name) {
  void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  void* function = dlsym(library, name);
  dlclose(library);  // SDL keeps its own reference
  return function;
}

int OnXError(Display* display, XErrorEvent* event) {
  OSDisplayRecord& record = g_osProcess.display;
  // A window that no longer exists is named as a window or as a drawable (by the renderer).
  const bool gone = event->error_code == BadWindow || event->error_code == BadDrawable;
  if (gone || record.windowLost) {
    // After the window is gone, every further error is part of the same end.
    if (!record.windowLost) {
      record.windowLost = true;
      std::fprintf(stderr, "the game's window was destroyed under the game (X error %s); ending the game\n",
                   event->error_code == BadWindow ? "BadWindow" : "BadDrawable");
      std::fflush(stderr);
      g_osProcess.pump.quitSignal = 1;
    }
    return 0;
  }
  const auto previous = reinterpret_cast<XErrorHandlerFn>(record.xPreviousHandler);
  return previous != nullptr ? previous(display, event) : 0;
}

}  // namespace

void OS_InstallXErrorHandler() {
  OSDisplayRecord& record = g_osProcess.display;
  if (record.xHandlerInstalled) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  const auto setHandler = reinterpret_cast<SetHandlerFn>(XFunction("XSetErrorHandler"));
  if (setHandler == nullptr) return;
  record.xPreviousHandler = reinterpret_cast<int (*)(void*, void*)>(setHandler(OnXError));
  record.xHandlerInstalled = true;
}

void OS_NoteXDisplay(SDL_Window* window) {
  if (!g_osProcess.display.xHandlerInstalled || window == nullptr) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    g_osProcess.display.xDisplay = info.info.x11.display;
  }
}

void OS_SyncXErrors() {
  if (!g_osProcess.display.xHandlerInstalled || g_osProcess.display.xDisplay == nullptr) return;
  const auto sync = reinterpret_cast<SyncFn>(XFunction("XSync"));
  if (sync != nullptr) sync(static_cast<Display*>(g_osProcess.display.xDisplay), False);
}

void OS_RemoveXErrorHandler() {
  OSDisplayRecord& record = g_osProcess.display;
  if (!record.xHandlerInstalled) return;
  const auto setHandler = reinterpret_cast<SetHandlerFn>(XFunction("XSetErrorHandler"));
  if (setHandler != nullptr) setHandler(reinterpret_cast<XErrorHandlerFn>(record.xPreviousHandler));
  record.xPreviousHandler = nullptr;
  record.xHandlerInstalled = false;
  record.xDisplay = nullptr;
}

bool OS_WindowLost() { return g_osProcess.display.windowLost; }
