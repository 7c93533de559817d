// The runtime's own dialogs: the text, question, message and login forms drawn in the game window
// (the window system offers message boxes only), and the loops that run them.
//
// A DialogForm is the whole of a dialog that can be tested without a window: its title, its size,
// its controls (buttons, edit fields, prompts) in pixels, the focused field and, once answered,
// the button pressed. Dialog_MakeForm lays out one of the four templates; Dialog_FitToText grows
// a form to its prompt; Dialog_HandleEvent works a form with keys, SDL text input and the mouse.
//
// How a form is shown:
// - Modal (OS_RunModalDialog): a loop of its own pumps the events (the dialog takes the keys,
//   text and mouse events; the window's other events go on to the window procedure), draws the
//   last frame and the dialog, presents and waits 16 ms, until a button is pressed or the player
//   asks the program to end (then the cancel button, 2, is the answer).
// - Modeless (OS_OpenModelessDialog): the form stays open while the game runs; while it is open
//   the pump offers every event to it first: it takes key and text events, and mouse events
//   inside its panel; the game gets the rest. The graphics layer draws it over each finished
//   frame (OS_ModelessDialog). When a button is pressed the form closes and its answer callback
//   runs with the answered form.
// - A test responder (OS_SetDialogResponder) answers every dialog when it opens, as a person
//   would: it may edit the fields and names the button pressed (kDialogStayOpen leaves a
//   modeless form open for events).
// - Headless (OS_IsHeadless), with no responder: every dialog is answered at once with its first
//   button and its default texts, a file form with Cancel; the title and the prompt go to
//   standard error as "title: prompt".
//
// The drawing side (text measures, the screen size, drawing a modal frame) is a service the
// graphics layer installs (OS_SetDialogPainter); without one, text measures 6 pixels a byte,
// lines are 13 pixels high, the screen is 640 x 480 and nothing is drawn. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

union SDL_Event;

// The longest text a field holds, in bytes (its buffer less the terminator).
constexpr int32_t kDialogTextMax = 8193;

// Control ids of the templates.
constexpr int32_t kDialogOk = 1;
constexpr int32_t kDialogCancel = 2;
constexpr int32_t kDialogEdit = 1061;
constexpr int32_t kDialogPassword = 1062;
constexpr int32_t kDialogPrompt = 1055;
constexpr int32_t kDialogYes = 1066;
constexpr int32_t kDialogNo = 1067;
constexpr int32_t kDialogQuestionPrompt = 1068;
constexpr int32_t kDialogUserName = 1070;
constexpr int32_t kDialogMessageText = 1084;

// A responder's answer that leaves a modeless form open.
constexpr int32_t kDialogStayOpen = -1;

enum class DialogTemplate : uint8_t { kInput, kQuestion, kMessage, kLogin };

enum class DialogControlKind : uint8_t { kButton, kDefaultButton, kEdit, kPassword, kLabel, kCentredLabel };

struct DialogControl {
  int32_t id = 0;
  DialogControlKind kind = DialogControlKind::kLabel;
  std::string text;  // UTF-8; a label's CR starts a new line
  // Position in the panel and size, in pixels.
  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct DialogForm {
  DialogTemplate kind = DialogTemplate::kInput;
  std::string title;
  // The panel: its place on the screen (set when it is shown, centred) and size, in pixels.
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::vector<DialogControl> controls;
  int32_t focus = -1;           // index of the focused field, -1 none
  bool cancellable = false;     // Escape and the close box press Cancel (2)
  bool fileDialog = false;      // a headless run answers Cancel
  int32_t pressed = 0;          // the button pressed; 0 while open
};

// The four templates in pixels (a dialog unit is 1.5 pixels across and 1.625 down), untitled
// but for the login form ("Login"); the first field has the focus. Input and login are
// cancellable.
DialogForm Dialog_MakeForm(DialogTemplate kind);
// The control with `id`, null when the form has none.
DialogControl* Dialog_Control(DialogForm& form, int32_t id);
const DialogControl* Dialog_Control(const DialogForm& form, int32_t id);
// Sets a control's text, cut to kDialogTextMax bytes without splitting a UTF-8 character (null:
// empty). Nothing when the form has no such control.
void Dialog_SetText(DialogForm& form, int32_t id, const char* text);
// `text` cut to at most `limit` bytes, at a character boundary.
std::string Dialog_CutUtf8(const char* text, size_t limit);

// Fits the form to a prompt: one line is the height of "W"; each piece of the text ending at a
// CR (or the end) takes (its width / the prompt's width) + 1 lines. When the lines need d more
// pixels than the prompt has, the form and the prompt grow by d and each control of `move` moves
// down by d; otherwise nothing changes. Also sets the prompt's text.
void Dialog_FitToText(DialogForm& form, const char* text, int32_t promptId, std::initializer_list<int32_t> move);
// The lines a label draws: its text split at each CR (and LF), each piece wrapped at the
// label's width (at least one character a line).
std::vector<std::string> Dialog_LabelLines(const DialogControl& label);

// Works the form with one event; true when the dialog takes it. Enter presses the default
// button; Escape presses Cancel when the form is cancellable; Tab moves the focus to the next
// field; Backspace removes the focused field's last character; SDL text input is added to the
// focused field up to kDialogTextMax bytes; a left click on a button presses it and on a field
// focuses it. A closed window (SDL_QUIT, the window's close) presses Cancel when the form is
// cancellable; it is not taken. With `modeless`, mouse events outside the panel are not taken,
// and neither is any other event that is not a key or text.
bool Dialog_HandleEvent(DialogForm& form, const SDL_Event& event, bool modeless);
// The first button of the form in template order (what a headless run presses).
int32_t Dialog_FirstButton(const DialogForm& form);

// ---- The drawing service ----

struct OSDialogPainter {
  int32_t (*measure)(const char* text, int32_t bytes);  // the width of the first `bytes` bytes
  int32_t (*lineHeight)();
  void (*screenSize)(int32_t* width, int32_t* height);
  // Draws the last frame with the form over it and presents (modal loops).
  void (*drawModal)(const DialogForm& form);
};
// Installs the drawing service; null restores the default (see above).
void OS_SetDialogPainter(const OSDialogPainter* painter);
const OSDialogPainter& OS_DialogPainter();

// ---- Running dialogs ----

using DialogResponder = std::function<int32_t(DialogForm& form)>;
// Replaces how dialogs are answered (an empty function restores the default); answers the old.
DialogResponder OS_SetDialogResponder(DialogResponder responder);

// True when dialogs are answered at once, without a person (a responder, or a headless run).
bool OS_DialogsAnsweredAtOnce();

// Centres the form on the screen, runs it until it is answered and answers the button pressed.
int32_t OS_RunModalDialog(DialogForm& form);

using DialogAnswered = void (*)(const DialogForm& form);
// Opens the form modeless (closing one already open without an answer). `answered` runs once a
// button is pressed, after the form has closed; a responder or a headless run may call it before
// this returns.
void OS_OpenModelessDialog(const DialogForm& form, DialogAnswered answered);
// Closes the modeless form without an answer; nothing when none is open.
void OS_CloseModelessDialog();
// The open modeless form, null when none.
const DialogForm* OS_ModelessDialog();
// The pump's filter while a modeless form is open (os/OS_Messages.h): works the form with the
// event and, when a button was pressed, closes it and runs its answer.
bool OS_ModelessDialogEvent(const SDL_Event& event);
