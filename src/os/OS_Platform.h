// Starting and stopping the operating system's user-interface services for one pass of the
// restart loop: SDL's video, event, game-controller and joystick subsystems, and the one rule for
// whether anybody can see the game (OS_IsHeadless), which the window, the message boxes and the
// frame limit all follow. Main thread only.
#pragma once

// Starts the services and makes SIGINT, SIGTERM, SIGHUP and SIGPIPE arrive as quit requests.
// The video driver follows the headless rule: SDL's offscreen driver when headless, X11 alone
// when DISPLAY names a live X server and WAYLAND_DISPLAY is unset (so SDL probes no Wayland
// display), SDL's own choice when WAYLAND_DISPLAY is set, and SDL_VIDEODRIVER when the user set
// it (unless RUNNER_HEADLESS=1). A display that then cannot be opened makes the process headless
// (said once, as below) and the services start on the offscreen driver. False, with the reason
// on DebugConsole, when SDL cannot start even so (the program runs on without a window then).
bool InitPlatformUI();
// Destroys the window and stops the services; every event still queued, a quit request
// included, is dropped. Nothing when they are not started.
void ShutdownPlatformUI();

// True when nobody can see the game or answer its boxes: RUNNER_HEADLESS=1 (read at every call),
// SDL_VIDEODRIVER set to "offscreen" or "dummy", or no display can be opened: DISPLAY unset or
// naming a local X server that does not answer, and WAYLAND_DISPLAY unset; or the video system
// started on a driver that shows nothing. Apart from RUNNER_HEADLESS the answer is decided once
// for the process (at the first call) and kept, except that a display found dead when the video
// system starts turns it to true. When it is true for want of a display, "no display could be
// opened; running headless" is written on standard error, once per process.
bool OS_IsHeadless();
