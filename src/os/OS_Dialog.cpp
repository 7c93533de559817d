/*
 * Builds, lays out and runs the runtime's in-window dialogs. Dialog_MakeForm turns a template in
 * dialog units into a DialogForm in pixels. Dialog_FitToText and Dialog_LabelLines size and wrap
 * prompts through the installed painter, and Dialog_HandleEvent turns SDL events into focus moves,
 * text edits and a pressed button. A form ends when its `pressed` becomes nonzero, and Press keeps
 * only the first press. Modal forms run their own pump loop through g_osProcess.modalDialog; the
 * one modeless form lives in g_os.dialog and the pump filter works it until FinishModeless closes
 * it and runs its callback.
 */
#include "os/OS_Dialog.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "os/OS_Messages.h"
#include "os/OS_Platform.h"
#include "os/OS_State.h"

namespace {

// One control of a template, in dialog units.
struct TemplateControl {
  int32_t id;
  DialogControlKind kind;
  const char* text;
  int32_t x, y, width, height;
};

// A template's whole shape in dialog units; `cancellable` is copied to the form and decides
// whether Escape and the close box press Cancel.
struct TemplateShape {
  const char* title;
  int32_t width, height;
  std::initializer_list<TemplateControl> controls;
  bool cancellable;
};

using K = DialogControlKind;

// The four templates; buttons first in the order a headless run reads them.
const TemplateShape& ShapeOf(DialogTemplate kind) {
  // Function-local statics, built on first use and shared by every call; the rows are copied into
  // each new form, so editing a form never changes its template.
  static const TemplateShape kInput{"", 319, 74,
                                    {{kDialogOk, K::kDefaultButton, "OK", 205, 53, 50, 14},
                                     {kDialogCancel, K::kButton, "Cancel", 262, 53, 50, 14},
                                     {kDialogEdit, K::kEdit, "", 17, 27, 282, 14},
                                     {kDialogPrompt, K::kLabel, "Prompt", 17, 16, 248, 8}},
                                    true};
  static const TemplateShape kQuestion{"", 319, 74,
                                       {{kDialogYes, K::kDefaultButton, "Yes", 60, 53, 50, 14},
                                        {kDialogNo, K::kButton, "No", 211, 53, 50, 14},
                                        {kDialogQuestionPrompt, K::kCentredLabel, "Prompt", 17, 16, 286, 30}},
                                       false};
  static const TemplateShape kMessage{"", 316, 92,
                                      {{kDialogOk, K::kDefaultButton, "OK", 259, 71, 50, 14},
                                       {kDialogMessageText, K::kLabel, "Static", 17, 14, 279, 51}},
                                      false};
  static const TemplateShape kLogin{"Login", 197, 82,
                                    {{kDialogOk, K::kDefaultButton, "OK", 7, 61, 50, 14},
                                     {kDialogCancel, K::kButton, "Cancel", 140, 61, 50, 14},
                                     {kDialogUserName, K::kEdit, "", 55, 20, 124, 14},
                                     {kDialogPassword, K::kPassword, "", 55, 38, 123, 14},
                                     {1068, K::kLabel, "Username", 14, 20, 38, 12},
                                     {1069, K::kLabel, "Password", 15, 39, 38, 12}},
                                    true};
  // Any value outside the four enumerators falls back to the input template.
  switch (kind) {
    case DialogTemplate::kQuestion: return kQuestion;
    case DialogTemplate::kMessage: return kMessage;
    case DialogTemplate::kLogin: return kLogin;
    case DialogTemplate::kInput:
    default: return kInput;
  }
}

// Integer scaling that truncates: the input template's 319 x 74 units become 957 / 2 = 478 by 962
// / 8 = 120 pixels.
int32_t UnitsAcross(int32_t units) { return units * 3 / 2; }
int32_t UnitsDown(int32_t units) { return units * 13 / 8; }

bool IsField(const DialogControl& c) { return c.kind == K::kEdit || c.kind == K::kPassword; }
bool IsButton(const DialogControl& c) { return c.kind == K::kButton || c.kind == K::kDefaultButton; }

// Used whenever no painter is installed, so layout still works in tests and headless runs.
int32_t DefaultMeasure(const char*, int32_t bytes) { return bytes * 6; }
int32_t DefaultLineHeight() { return 13; }
void DefaultScreenSize(int32_t* width, int32_t* height) {
  *width = 640;
  *height = 480;
}
void DefaultDrawModal(const DialogForm&) {}
const OSDialogPainter kDefaultPainter{DefaultMeasure, DefaultLineHeight, DefaultScreenSize, DefaultDrawModal};

// The length of the UTF-8 character that starts with `lead` (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
  // Lead bytes 0xF8 and up, like the continuation bytes 0x80 to 0xBF, count as one byte so a scan
  // always moves forward.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Removes the last UTF-8 character of `text`.
void PopCharacter(std::string* text) {
  if (text->empty()) return;
  // Steps back over continuation bytes (10xxxxxx) to the character's lead byte and cuts there; a
  // text made only of continuation bytes empties completely.
  size_t at = text->size() - 1;
  while (at > 0 && (static_cast<unsigned char>((*text)[at]) & 0xC0) == 0x80) --at;
  text->resize(at);
}

bool Inside(const DialogForm& form, const DialogControl& c, int32_t x, int32_t y) {
  const int32_t left = form.x + c.x, top = form.y + c.y;
  return x >= left && x < left + c.width && y >= top && y < top + c.height;
}

void Press(DialogForm& form, int32_t id) {
  // The first press wins: later presses, such as Escape after a click in the same pump, are
  // ignored until `pressed` is reset to 0.
  if (form.pressed == 0) form.pressed = id;
}

void PressDefault(DialogForm& form) {
  for (const DialogControl& c : form.controls)
    if (c.kind == K::kDefaultButton) return Press(form, c.id);
}

void MoveFocus(DialogForm& form) {
  const int32_t count = static_cast<int32_t>(form.controls.size());
  for (int32_t step = 1; step <= count; ++step) {
    // Starts after the current focus (or after index 0 when none) and wraps. In the login form,
    // focus 3 (password) tries 4, 5, 0 and 1 before landing on 2 (user name). An empty form leaves
    // the loop without running it.
    const int32_t at = (std::max(form.focus, 0) + step) % count;
    if (IsField(form.controls[static_cast<size_t>(at)])) {
      form.focus = at;
      return;
    }
  }
}

bool HandleKey(DialogForm& form, const SDL_KeyboardEvent& key) {
  // Key-up events are taken too, so no key reaches the game while a dialog holds the keys.
  if (key.type != SDL_KEYDOWN) return true;
  switch (key.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: PressDefault(form); break;
    case SDLK_ESCAPE:
      if (form.cancellable) Press(form, kDialogCancel);
      break;
    case SDLK_TAB: MoveFocus(form); break;
    case SDLK_BACKSPACE:
      if (form.focus >= 0) PopCharacter(&form.controls[static_cast<size_t>(form.focus)].text);
      break;
    default: break;
  }
  return true;
}

void AddText(DialogForm& form, const char* text) {
  if (form.focus < 0) return;
  std::string& field = form.controls[static_cast<size_t>(form.focus)].text;
  // The space left before kDialogTextMax, clamped at 0 so a full field takes nothing; the cut
  // never splits a character.
  const size_t room = static_cast<size_t>(kDialogTextMax) - std::min(field.size(), static_cast<size_t>(kDialogTextMax));
  field += Dialog_CutUtf8(text, room);
}

bool HandleClick(DialogForm& form, int32_t x, int32_t y, bool down, bool modeless) {
  const bool inPanel = x >= form.x && x < form.x + form.width && y >= form.y && y < form.y + form.height;
  // Outside the panel a modal form still swallows the event, while a modeless one lets the game
  // have it.
  if (!inPanel) return !modeless;
  if (!down) return true;
  // The first control under the point wins even when it is a label, so overlapping controls later
  // in the list never get the click.
  for (size_t i = 0; i < form.controls.size(); ++i) {
    const DialogControl& c = form.controls[i];
    if (!Inside(form, c, x, y)) continue;
    if (IsButton(c)) Press(form, c.id);
    if (IsField(c)) form.focus = static_cast<int32_t>(i);
    break;
  }
  return true;
}

void PrintUnseen(const DialogForm& form) {
  const DialogControl* prompt = nullptr;
  for (const DialogControl& c : form.controls)
    if (c.kind == K::kLabel || c.kind == K::kCentredLabel) {
      prompt = &c;
      break;
    }
  std::fprintf(stderr, "%s: %s\n", form.title.c_str(),
               prompt != nullptr && form.kind != DialogTemplate::kLogin ? prompt->text.c_str() : "");
  std::fflush(stderr);
}

DialogResponder CurrentResponder() { return g_osProcess.dialogResponder; }

// The answer given at once without a person: the responder's, or a headless run's.
bool AnswerAtOnce(DialogForm& form) {
  const DialogResponder responder = CurrentResponder();
  if (responder) {
    const int32_t answer = responder(form);
    // kDialogStayOpen leaves `pressed` at 0; the caller decides what that means for modal and for
    // modeless forms.
    if (answer != kDialogStayOpen) Press(form, answer);
    return true;
  }
  if (!OS_IsHeadless()) return false;
  PrintUnseen(form);
  // File forms take Cancel so a headless run never picks a path; other forms take their first
  // button.
  Press(form, form.fileDialog ? kDialogCancel : Dialog_FirstButton(form));
  return true;
}

void Centre(DialogForm& form) {
  int32_t width = 0, height = 0;
  OS_DialogPainter().screenSize(&width, &height);
  // The default 640-pixel screen and a 478-pixel input form give x = 81; a form wider than the
  // screen gets a negative x.
  form.x = (width - form.width) / 2;
  form.y = (height - form.height) / 2;
}

// Closes the modeless form and runs its answer with a copy (the answer may open the next form).
void FinishModeless() {
  auto& open = g_os.dialog;
  // Copies are needed because OS_CloseModelessDialog resets the form and the callback, and the
  // callback may open another form into the same slot.
  const DialogForm answered = open.form;
  const DialogAnswered callback = open.answered;
  OS_CloseModelessDialog();
  if (callback != nullptr) callback(answered);
}

}  // namespace

std::string Dialog_CutUtf8(const char* text, size_t limit) {
  if (text == nullptr) return {};
  const size_t length = std::strlen(text);
  // Fast path: a text that fits is returned whole without walking its characters.
  if (length <= limit) return text;
  size_t at = 0;
  while (at < length) {
    const size_t next = at + Utf8Length(static_cast<unsigned char>(text[at]));
    // A character is taken only when all its bytes fit: "a" followed by a two-byte character, cut
    // to 2 bytes, gives "a" alone.
    if (next > limit) break;
    at = next;
  }
  return std::string(text, at);
}

DialogForm Dialog_MakeForm(DialogTemplate kind) {
  const TemplateShape& shape = ShapeOf(kind);
  DialogForm form;
  form.kind = kind;
  form.title = shape.title;
  form.width = UnitsAcross(shape.width);
  form.height = UnitsDown(shape.height);
  form.cancellable = shape.cancellable;
  for (const TemplateControl& t : shape.controls) {
    form.controls.push_back(
        {t.id, t.kind, t.text, UnitsAcross(t.x), UnitsDown(t.y), UnitsAcross(t.width), UnitsDown(t.height)});
    // Input and login forms focus index 2, their first field; question and message forms have no
    // field and keep -1.
    if (form.focus < 0 && IsField(form.controls.back())) form.focus = static_cast<int32_t>(form.controls.size() - 1);
  }
  return form;
}

DialogControl* Dialog_Control(DialogForm& form, int32_t id) {
  for (DialogControl& c : form.controls)
    if (c.id == id) return &c;
  return nullptr;
}

const DialogControl* Dialog_Control(const DialogForm& form, int32_t id) {
  for (const DialogControl& c : form.controls)
    if (c.id == id) return &c;
  return nullptr;
}

void Dialog_SetText(DialogForm& form, int32_t id, const char* text) {
  DialogControl* c = Dialog_Control(form, id);
  if (c != nullptr) c->text = Dialog_CutUtf8(text, kDialogTextMax);
}

void Dialog_FitToText(DialogForm& form, const char* text, int32_t promptId, std::initializer_list<int32_t> move) {
  Dialog_SetText(form, promptId, text);
  DialogControl* prompt = Dialog_Control(form, promptId);
  if (prompt == nullptr || prompt->width <= 0) return;
  const OSDialogPainter& painter = OS_DialogPainter();
  const int32_t lineHeight = painter.lineHeight();
  const std::string& shown = prompt->text;
  int64_t lines = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = shown.find('\r', start);
    const size_t stop = end == std::string::npos ? shown.size() : end;
    const int32_t width = painter.measure(shown.c_str() + start, static_cast<int32_t>(stop - start));
    // Counts a piece as width / prompt width + 1 lines. With the default painter, 100 bytes are
    // 600 pixels; in the input prompt, 372 pixels wide, that is 1 + 1 = 2 lines, 26 pixels against
    // its 13, so the form grows by 13.
    lines += width / prompt->width + 1;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const int64_t needed = lines * lineHeight;
  if (needed <= prompt->height) return;
  // The growth is capped at 2^20 pixels, so a huge text cannot overflow the int32 sizes.
  const int32_t grow = static_cast<int32_t>(std::min<int64_t>(needed - prompt->height, 1 << 20));
  form.height += grow;
  prompt->height += grow;
  for (const int32_t id : move) {
    DialogControl* c = Dialog_Control(form, id);
    if (c != nullptr) c->y += grow;
  }
}

std::vector<std::string> Dialog_LabelLines(const DialogControl& label) {
  const OSDialogPainter& painter = OS_DialogPainter();
  std::vector<std::string> lines;
  const std::string& text = label.text;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of("\r\n", start);
    const size_t stop = end == std::string::npos ? text.size() : end;
    // Greedy wrap at the label's width, a whole character at a time, at least one a line.
    size_t at = start;
    do {
      size_t cut = at;
      int32_t width = 0;
      while (cut < stop) {
        const size_t next = std::min(stop, cut + Utf8Length(static_cast<unsigned char>(text[cut])));
        width += painter.measure(text.c_str() + cut, static_cast<int32_t>(next - cut));
        // The first character of a line is always kept, even when wider than the label, so every
        // pass moves on and the loop ends.
        if (cut > at && width > label.width) break;
        cut = next;
      }
      // An empty piece, such as two breaks in a row, still yields one empty line because the
      // do-while runs once.
      lines.emplace_back(text, at, cut - at);
      at = cut;
    } while (at < stop);
    if (end == std::string::npos) break;
    // CR LF is one break.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

bool Dialog_HandleEvent(DialogForm& form, const SDL_Event& event, bool modeless) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return HandleKey(form, event.key);
    case SDL_TEXTINPUT: AddText(form, event.text.text); return true;
    // IME composition text is taken but changes nothing; only committed text (SDL_TEXTINPUT) edits
    // a field.
    case SDL_TEXTEDITING: return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Buttons other than the left are treated like motion: taken or not by position, but they
      // press and focus nothing.
      if (event.button.button != SDL_BUTTON_LEFT) return HandleClick(form, event.button.x, event.button.y, false, modeless);
      return HandleClick(form, event.button.x, event.button.y, event.type == SDL_MOUSEBUTTONDOWN, modeless);
    case SDL_MOUSEMOTION: return HandleClick(form, event.motion.x, event.motion.y, false, modeless);
    // The wheel does nothing here; it is only held back from the game behind a modal form.
    case SDL_MOUSEWHEEL: return !modeless;
    case SDL_QUIT:
      if (form.cancellable && !modeless) Press(form, kDialogCancel);
      // Not taken, so the pump passes the quit on; a modal loop then sees it through OS_QuitAsked.
      return false;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE && form.cancellable && !modeless) Press(form, kDialogCancel);
      return false;
    default: return false;
  }
}

int32_t Dialog_FirstButton(const DialogForm& form) {
  for (const DialogControl& c : form.controls)
    if (IsButton(c)) return c.id;
  // A form without buttons answers OK.
  return kDialogOk;
}

void OS_SetDialogPainter(const OSDialogPainter* painter) { g_osProcess.dialogPainter = painter; }

const OSDialogPainter& OS_DialogPainter() {
  return g_osProcess.dialogPainter != nullptr ? *g_osProcess.dialogPainter : kDefaultPainter;
}

DialogResponder OS_SetDialogResponder(DialogResponder responder) {
  // Moves the old responder out before installing the new, so a caller can put it back later.
  DialogResponder old = std::move(g_osProcess.dialogResponder);
  g_osProcess.dialogResponder = std::move(responder);
  return old;
}

bool OS_DialogsAnsweredAtOnce() { return static_cast<bool>(g_osProcess.dialogResponder) || OS_IsHeadless(); }

int32_t OS_RunModalDialog(DialogForm& form) {
  Centre(form);
  // Clears the answer of a form reused from an earlier run, which would otherwise end the loop at
  // once.
  form.pressed = 0;
  if (AnswerAtOnce(form)) {
    // A responder that answered kDialogStayOpen cannot keep a modal form open; it gets Cancel or
    // the first button instead.
    if (form.pressed == 0) form.pressed = form.cancellable ? kDialogCancel : Dialog_FirstButton(form);
    return form.pressed;
  }
  // The modal loop takes the keys, text and mouse; the window's other events go on.
  DialogForm* const outer = g_osProcess.modalDialog;
  g_osProcess.modalDialog = &form;
  const DialogEventFilter previous = g_osProcess.pump.dialogFilter;
  // The filter is a lambda without captures, so it finds the form through g_osProcess.modalDialog,
  // which is why that pointer is set first.
  PumpMessages_SetDialogFilter([](const SDL_Event& event) { return Dialog_HandleEvent(*g_osProcess.modalDialog, event, false); });
  // Text input is started only when SDL video is running; without it the loop still pumps and
  // waits.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_StartTextInput();
  while (form.pressed == 0) {
    PumpMessages();
    // Checked again after the pump so an answered form is not drawn once more.
    if (form.pressed != 0) break;
    if (OS_QuitAsked()) {
      form.pressed = form.cancellable ? kDialogCancel : Dialog_FirstButton(form);
      break;
    }
    OS_DialogPainter().drawModal(form);
    SDL_Delay(16);
  }
  PumpMessages_SetDialogFilter(previous);
  g_osProcess.modalDialog = outer;
  return form.pressed;
}

void OS_OpenModelessDialog(const DialogForm& form, DialogAnswered answered) {
  // Any form already open closes without its callback running.
  OS_CloseModelessDialog();
  auto& open = g_os.dialog;
  open.form = form;
  open.form.pressed = 0;
  open.answered = answered;
  open.open = true;
  Centre(open.form);
  if (AnswerAtOnce(open.form)) {
    // When the callback opened another modeless form, `open` is true again and that form keeps the
    // filter installed below.
    if (open.form.pressed != 0) FinishModeless();
    if (!open.open) return;
  }
  // A responder that answered kDialogStayOpen reaches this too, leaving the form open for pumped
  // events.
  PumpMessages_SetDialogFilter(OS_ModelessDialogEvent);
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_StartTextInput();
}

void OS_CloseModelessDialog() {
  auto& open = g_os.dialog;
  if (!open.open) return;
  open.open = false;
  open.answered = nullptr;
  open.form = DialogForm{};
  // Clears the pump's filter outright rather than restoring an earlier one.
  PumpMessages_SetDialogFilter(nullptr);
}

const DialogForm* OS_ModelessDialog() { return g_os.dialog.open ? &g_os.dialog.form : nullptr; }

bool OS_ModelessDialogEvent(const SDL_Event& event) {
  auto& open = g_os.dialog;
  if (!open.open) return false;
  const bool taken = Dialog_HandleEvent(open.form, event, true);
  // The event still counts as taken after the form has closed and its callback has run.
  if (open.form.pressed != 0) FinishModeless();
  return taken;
}
