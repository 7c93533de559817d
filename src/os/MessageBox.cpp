/*
 * Maps each box kind to its SDL buttons and the answers they stand for. A box is shown by the
 * first means that applies: an installed responder, then the headless default with an optional
 * stderr echo, then a real SDL box. The responder is shared under g_osProcess.responderMutex. The
 * start and end ticks of the last real box are kept in g_osProcess.boxTime, so focus events from
 * that interval can be recognised.
 */
#include "os/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os/OS_Platform.h"
#include "os/OS_State.h"
#include "platform/MemoryManager.h"

namespace {

// Button i of a set has button id i, so the id SDL reports indexes the answers directly. Slot 0 is
// the return-key default and the headless answer.
struct ButtonSet {
  int count;
  SDL_MessageBoxButtonData buttons[4];
  MessageBoxAnswer answers[4];
};

ButtonSet ButtonsFor(MessageBoxKind kind) {
  constexpr Uint32 kReturn = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  constexpr Uint32 kEscape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  switch (kind) {
    case MessageBoxKind::OkCancel:
      return {2, {{kReturn, 0, "OK"}, {kEscape, 1, "Cancel"}}, {MessageBoxAnswer::Ok, MessageBoxAnswer::Cancel}};
    case MessageBoxKind::YesNo:
      return {2, {{kReturn, 0, "Yes"}, {kEscape, 1, "No"}}, {MessageBoxAnswer::Yes, MessageBoxAnswer::No}};
    case MessageBoxKind::AbortIgnore:
      return {2, {{kReturn, 0, "Abort"}, {kEscape, 1, "Ignore"}}, {MessageBoxAnswer::Abort, MessageBoxAnswer::Ignore}};
    case MessageBoxKind::ErrorReport:
      return {4,
              {{kReturn, 0, "Abort"}, {kEscape, 1, "Ignore"}, {0, 2, "Copy"}, {0, 3, "Clear"}},
              {MessageBoxAnswer::Abort, MessageBoxAnswer::Ignore, MessageBoxAnswer::Copy, MessageBoxAnswer::Clear}};
    case MessageBoxKind::ErrorReportFatal:
      // With no Ignore button, Abort takes both the return and escape keys.
      return {3,
              {{kReturn | kEscape, 0, "Abort"}, {0, 1, "Copy"}, {0, 2, "Clear"}},
              {MessageBoxAnswer::Abort, MessageBoxAnswer::Copy, MessageBoxAnswer::Clear}};
    case MessageBoxKind::Ok:
    // Any kind not listed above, Ok included, gets a single OK button.
    default:
      return {1, {{kReturn | kEscape, 0, "OK"}}, {MessageBoxAnswer::Ok}};
  }
}

// Writes an unseen box on standard error: "caption: text", or the text alone without a caption.
void PrintBox(const char* caption, const char* text) {
  // Callers pass the empty string for a missing caption, never null.
  if (caption[0] != '\0') {
    std::fprintf(stderr, "%s: %s\n", caption, text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
  std::fflush(stderr);
}

}  // namespace

// The first button of the kind's set: OK for Ok and OkCancel, Yes for YesNo, Abort for the three
// error kinds.
MessageBoxAnswer OS_DefaultAnswer(MessageBoxKind kind) { return ButtonsFor(kind).answers[0]; }

void OS_InstallMessageNotices() {
  SetOutOfMemoryNotice([](const char* caption, const char* text) {
    OS_ShowMessageBox(caption, text, MessageBoxKind::Ok, true);
  });
}

MessageBoxResponder OS_SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard<std::mutex> lock(g_osProcess.responderMutex);
  MessageBoxResponder old = std::move(g_osProcess.responder);
  g_osProcess.responder = std::move(responder);
  return old;
}

MessageBoxAnswer OS_ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind,
                                   bool topmost, MessageBoxEcho echo) {
  const char* cap = caption ? caption : "";
  const char* txt = text ? text : "";
  MessageBoxResponder responder;
  {
    std::lock_guard<std::mutex> lock(g_osProcess.responderMutex);
    // The responder is copied under the lock and called outside it, so a responder that itself
    // calls OS_SetMessageBoxResponder does not block on the non-recursive mutex.
    responder = g_osProcess.responder;
  }
  if (responder) return responder(cap, txt, kind);

  if (OS_IsHeadless()) {
    if (echo == MessageBoxEcho::kPrint) PrintBox(cap, txt);
    return OS_DefaultAnswer(kind);
  }

  ButtonSet set = ButtonsFor(kind);
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  (void)topmost;  // SDL keeps its boxes above the game window on its own
  data.window = nullptr;
  data.title = cap;
  data.message = txt;
  data.numbuttons = set.count;
  data.buttons = set.buttons;
  int pressed = -1;
  const uint32_t start = SDL_GetTicks();
  const int shown = SDL_ShowMessageBox(&data, &pressed);
  // The game window's focus events from while the box was up are read now, so they carry a time
  // inside the box's.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_PumpEvents();
  OS_NoteMessageBoxTime(start, SDL_GetTicks());
  // A failed show, or an id outside the set (pressed keeps -1 when SDL reports no button), falls
  // back to slot 0.
  if (shown != 0 || pressed < 0 || pressed >= set.count) {
    // No box could be shown: say it where a person can read it and take the first button.
    if (echo == MessageBoxEcho::kPrint) PrintBox(cap, txt);
    return set.answers[0];
  }
  return set.answers[pressed];
}

void OS_NoteMessageBoxTime(uint32_t start, uint32_t end) { g_osProcess.boxTime = OSBoxTime{true, start, end}; }

bool OS_MessageBoxTookFocus(uint32_t ticks) {
  // Both ends are inclusive: for a box noted from 1000 to 1500, an event at tick 1500 counts and
  // one at 1501 does not.
  return g_osProcess.boxTime.shown && ticks >= g_osProcess.boxTime.start && ticks <= g_osProcess.boxTime.end;
}

bool ShowQuestionDialog(const char* caption, const char* text) {
  return OS_ShowMessageBox(caption, text, MessageBoxKind::YesNo, true) == MessageBoxAnswer::Yes;
}
