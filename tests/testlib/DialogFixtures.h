// The runtime's dialogs in tests: the events a player works them with, and fixed text metrics
// (6 pixels a byte, lines 13 pixels high, a 640 x 480 screen) in place of the debug font's.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "os/OS_Dialog.h"

namespace testsupport {

inline SDL_Event DialogKey(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  return e;
}

inline SDL_Event DialogText(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  return e;
}

inline SDL_Event DialogClick(int32_t x, int32_t y) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// A click in the middle of a control of the form where it stands on the screen.
inline SDL_Event DialogClickOn(const DialogForm& form, int32_t id) {
  const DialogControl* c = Dialog_Control(form, id);
  return DialogClick(form.x + c->x + c->width / 2, form.y + c->y + c->height / 2);
}

// Installs the fixed metrics for its life and puts the previous painter back afterwards.
class FixedDialogMetrics {
 public:
  FixedDialogMetrics() : m_previous(&OS_DialogPainter()) { OS_SetDialogPainter(&kPainter); }
  ~FixedDialogMetrics() { OS_SetDialogPainter(m_previous); }
  FixedDialogMetrics(const FixedDialogMetrics&) = delete;
  FixedDialogMetrics& operator=(const FixedDialogMetrics&) = delete;

 private:
  static constexpr OSDialogPainter kPainter{[](const char*, int32_t bytes) { return bytes * 6; }, [] { return 13; },
                                            [](int32_t* w, int32_t* h) {
                                              *w = 640;
                                              *h = 480;
                                            },
                                            [](const DialogForm&) {}};
  const OSDialogPainter* m_previous;
};

}  // namespace testsupport
