#include "os/OS_Platform.h"

#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/VCL.h"
#include "os/OS_Messages.h"
#include "os/OS_State.h"
#include "os/OS_Window.h"
#include "os/OS_X11.h"

namespace {
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK;

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

bool ForcedHeadless() {
  const char* headless = std::getenv("RUNNER_HEADLESS");
  return headless != nullptr && std::strcmp(headless, "1") == 0;
}

// Video drivers that show nothing to anybody.
bool ShowsNothing(const char* driver) {
  return driver != nullptr && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

// Whether a listening socket answers at the local (abstract when `abstract`) address `path`. The
// socket does not block: a listener with a full queue counts as an answer.
bool UnixSocketAnswers(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (path.size() + offset + 1 > sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
                       errno == EAGAIN || errno == EINPROGRESS;
  close(fd);
  return answers;
}

// Whether DISPLAY ("[host]:number[.screen]") may name a live X server. A local one (no host, or
// "unix") must answer on its socket; a display on another host is left to SDL to open, and the
// video start falls back when it cannot.
bool XServerAnswers(const char* display) {
  const std::string text = display;
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = text.substr(0, colon);
  size_t end = colon + 1;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  const std::string number = text.substr(colon + 1, end - colon - 1);
  if (number.empty()) return false;
  if (!host.empty() && host != "unix") return true;
  const std::string socketPath = "/tmp/.X11-unix/X" + number;
  return UnixSocketAnswers(socketPath, true) || UnixSocketAnswers(socketPath, false);
}

void BecomeHeadlessForWantOfDisplay() {
  OSDisplayRecord& display = g_osProcess.display;
  display.kind = OSDisplayKind::kHeadless;
  display.forceX11 = false;
  if (display.saidHeadless) return;
  display.saidHeadless = true;
  std::fputs("no display could be opened; running headless\n", stderr);
  std::fflush(stderr);
}

// The decision, made once: the user's video driver, a Wayland display, a live X server, or none.
OSDisplayKind DisplayKind() {
  OSDisplayRecord& display = g_osProcess.display;
  if (display.kind != OSDisplayKind::kUndecided) return display.kind;
  if (EnvSet("SDL_VIDEODRIVER")) {
    display.userDriver = true;
    display.kind = ShowsNothing(std::getenv("SDL_VIDEODRIVER")) ? OSDisplayKind::kHeadless : OSDisplayKind::kWindow;
  } else if (EnvSet("WAYLAND_DISPLAY")) {
    display.kind = OSDisplayKind::kWindow;
  } else if (EnvSet("DISPLAY") && XServerAnswers(std::getenv("DISPLAY"))) {
    display.kind = OSDisplayKind::kWindow;
    display.forceX11 = true;
  } else {
    BecomeHeadlessForWantOfDisplay();
  }
  return display.kind;
}

bool StartSubsystems() {
  if (SDL_InitSubSystem(kSubsystems) == 0) return true;
  DebugConsole->Output("SDL could not start: %s\n", SDL_GetError());
  return false;
}

}  // namespace

bool OS_IsHeadless() { return ForcedHeadless() || DisplayKind() == OSDisplayKind::kHeadless; }

bool InitPlatformUI() {
  OS_InstallQuitSignals();
  const bool headless = OS_IsHeadless();
  const OSDisplayRecord& display = g_osProcess.display;
  if (headless) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  } else if (display.forceX11) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (!StartSubsystems()) {
    if (headless || display.userDriver) return false;
    // The display named could not be opened after all (refused, or no server behind it).
    BecomeHeadlessForWantOfDisplay();
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (!StartSubsystems()) return false;
  }
  OS_InstallXErrorHandler();
  // SDL may have fallen back by itself to a driver that shows nothing.
  if (!headless && ShowsNothing(SDL_GetCurrentVideoDriver())) {
    if (display.userDriver) {
      g_osProcess.display.kind = OSDisplayKind::kHeadless;
    } else {
      BecomeHeadlessForWantOfDisplay();
    }
  }
  return true;
}

void ShutdownPlatformUI() {
  OS_ReleaseWindowResources();
  OS_SyncXErrors();
  OS_RemoveXErrorHandler();
  OS_DiscardQuitMessages();
  if (SDL_WasInit(kSubsystems) != 0) SDL_QuitSubSystem(kSubsystems);
}
