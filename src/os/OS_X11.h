// The X11 side of the window. When SDL runs on its x11 driver, an X error about a window that no
// longer exists (BadWindow, or BadDrawable from the renderer: the game's window was destroyed by
// another program) would end the process at once through Xlib's default handler, skipping the
// game's shutdown. The handler installed here writes one line on standard error instead ("the
// game's window was destroyed under the game (X error BadWindow); ending the game", naming the
// first error), ignores every X error after it, arrives as a quit request that ends the process,
// and makes the run's exit status 1 (OS_WindowLost). Every other X error goes to the handler that
// was there before. Nothing of this happens on any other video driver. Main thread only.
#pragma once

struct SDL_Window;

// Installs the handler once the video system has started; nothing unless its driver is x11 and
// the X library is loaded.
void OS_InstallXErrorHandler();
// Notes the X display of a window just made (nothing without the handler or on another system).
void OS_NoteXDisplay(SDL_Window* window);
// Delivers every X error still pending on that display, so that errors about a destroyed window
// reach the handler before the video system stops (and puts Xlib's default back).
void OS_SyncXErrors();
// Puts the previous handler back (before the video system stops). Nothing when none is installed.
void OS_RemoveXErrorHandler();
// True once the game's window was lost to an X error (for the rest of the process).
bool OS_WindowLost();
