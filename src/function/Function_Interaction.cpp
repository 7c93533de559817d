// The interaction built-ins. Keyboard and mouse: checks of keys and buttons held, pressed or
// released in the step input copy (io/IO_Main.h), the live key state and simulated keys of the
// window service (os/OS_Window.h), the key map, the input clears and the waits. The splash and
// show screens store their settings and show nothing (io/IO_Splash.h). The message and question
// boxes go through os/MessageBox.h and base/VCL.h (answered at once in a headless run); the
// prompts, the file dialogs and the asynchronous dialogs go through io/InputQuery.h (a headless
// run answers them at once: OK with the proposed text, the file dialogs Cancel). The directory
// pickers answer the empty text.
// The legacy joysticks are read when asked (io/Gamepad_Class.h): id 2 is joystick 1, every other
// id joystick 0.
//
// Keys, buttons, ids and flags are the argument rounded to the nearest integer, halves to even;
// keyboard_check_direct truncates its key toward zero, and keyboard_set_numlock's flag is set
// from 0.5 up. Keys outside 0..255 and buttons outside 1..3 are never held; no built-in here
// reports an error but show_error.
#include "function/Function_Interaction.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Common.h"
#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Function.h"
#include "debug/Debug_NetworkInterface.h"
#include "function/Function_Args.h"
#include "function/Function_State.h"
#include "graphics/Graphics_Window.h"
#include "io/Gamepad_Class.h"
#include "io/IO_Main.h"
#include "io/IO_Splash.h"
#include "io/InputQuery.h"
#include "os/MessageBox.h"
#include "os/OS_Clock.h"
#include "os/OS_Messages.h"
#include "os/OS_Platform.h"
#include "os/OS_Window.h"
#include "platform/Numeric.h"
#include "support/LoadSave.h"
#include "variable/ScriptValue.h"

namespace {

constexpr int32_t kNumLockKey = 144;
// Key arguments 0 and 1 and button arguments 0 and -1 ask about all keys or buttons at once.
constexpr int32_t kNoKey = 0, kAnyKey = 1;
constexpr int32_t kNoButton = 0, kAnyButton = -1;

// keyboard_check's rule over one of the three key flags: key 0 is "no key has the flag", key 1
// "some key has it", 2..255 that key's flag, anything else never.
template <bool (*KeyFlag)(int32_t)>
bool KeyboardCheck(int32_t key) {
  if (key == kNoKey || key == kAnyKey) {
    bool any = false;
    for (int32_t k = 0; k < kInputKeys && !any; ++k) any = KeyFlag(k);
    return key == kAnyKey ? any : !any;
  }
  return key >= 2 && key < kInputKeys && KeyFlag(key);
}

// mouse_check_button's rule over one of the three button flags of pointer device 0: -1 is "some
// button has the flag", 0 "none has it", 1..3 that button's flag, anything else never.
template <bool (*ButtonFlag)(int32_t, int32_t)>
bool MouseCheckButton(int32_t button) {
  if (button == kAnyButton || button == kNoButton) {
    bool any = false;
    for (int32_t b = 1; b <= kInputButtons && !any; ++b) any = ButtonFlag(b, 0);
    return button == kAnyButton ? any : !any;
  }
  return ButtonFlag(button, 0);
}

// The key as the system holds it now, not as the step saw it.
bool KeyboardCheckDirect(int32_t key) { return (OS_Window().getKeyState(key) & kOSKeyDown) != 0; }

// Num lock on, and its key not held at this moment.
bool KeyboardGetNumlock() { return OS_Window().getKeyState(kNumLockKey) == kOSKeyToggled; }

// Presses and releases the num lock key when its state is not the one asked for.
void KeyboardSetNumlock(bool on) {
  const OSWindowService& window = OS_Window();
  if (((window.getKeyState(kNumLockKey) & kOSKeyToggled) != 0) == on) return;
  window.sendKey(kNumLockKey, false);
  window.sendKey(kNumLockKey, true);
}

template <bool Release>
void KeyboardSendKey(int32_t key) {
  OS_Window().sendKey(key, Release);
}

// The clears first take in the messages waiting, so that a key already on its way is cleared too.
void KeyboardClear(int32_t key) {
  PumpMessages();
  IO_ClearKey(key);
}

// Button -1 clears the three buttons of the mouse.
void MouseClear(int32_t button) {
  PumpMessages();
  if (button == kAnyButton) {
    for (int32_t b = 1; b <= kInputButtons; ++b) IO_ClearButton(b, 0);
  } else {
    IO_ClearButton(button, 0);
  }
}

void IoClear() {
  PumpMessages();
  IO_Clear();
}

// ---- Splash and show screens ----

template <bool (*Show)(const char*, double)>
void SplashShow(const char* file, double value) {
  Show(file, value);
  IO_Clear();
}
void ShowImage(const char* file, double, double delay) { SplashShow<Splash_ShowImage>(file, delay); }
void ShowVideo(const char* file, double, double loop) { SplashShow<Splash_ShowVideo>(file, loop); }
void ShowText(const char* file, double, double, double delay) { SplashShow<Splash_ShowText>(file, delay); }

// ---- Boxes and prompts ----

// The text a box shows for an argument: a string with '#' made a line break (false for a string
// without text), or a number as "%d" when it is whole and "%.2f" otherwise.
bool BoxText(const ScriptValue* v, std::string* text) {
  if (v->Kind() == VALUE_STRING) {
    if (v->str == nullptr) return false;
    *text = v->str;
    ConvertHashToNewline(text->data());
    text->resize(std::strlen(text->c_str()));
    return true;
  }
  const double number = Real::Read(1, v, 0);
  char formatted[64];
  if (number == num::RoundHalfEven(number)) {
    std::snprintf(formatted, sizeof formatted, "%d", num::RoundInt32(number));
  } else {
    std::snprintf(formatted, sizeof formatted, "%.2f", number);
  }
  *text = formatted;
  return true;
}

// The text a prompt proposes: a string with '#' made a line break, or a number as "%d" of it
// rounded when `whole`, else "%.2f". False for a string without text.
bool PromptDefault(const ScriptValue* v, bool whole, std::string* text) {
  if (v->Kind() == VALUE_STRING) {
    if (v->str == nullptr) return false;
    *text = v->str;
    ConvertHashToNewline(text->data());
    text->resize(std::strlen(text->c_str()));
    return true;
  }
  char formatted[64];
  if (whole) {
    std::snprintf(formatted, sizeof formatted, "%d", num::RoundInt32(Real::Read(1, v, 0)));
  } else {
    std::snprintf(formatted, sizeof formatted, "%.2f", Real::Read(1, v, 0));
  }
  *text = formatted;
  return true;
}

// While a debugger is connected, its worker thread keeps the link polled for the length of `show`.
template <typename Show>
auto WithDebuggerPolled(Show show) {
  const bool debugger = Debug_IsConnected();
  if (debugger) StartDebuggerThread();
  auto answer = show();
  if (debugger) StopDebuggerThread();
  return answer;
}

void ShowMessageBuiltin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 1.0);
  std::string text;
  if (!BoxText(Arg<Value>(argc, args, 0), &text)) return;
  WithDebuggerPolled([&text] { return ShowMessage(text.c_str()); });
  IO_Clear();
}

void ShowQuestion(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  std::string text;
  if (!BoxText(Arg<Value>(argc, args, 0), &text)) return;
  GraphicsLeaveFullscreen();
  const bool yes =
      WithDebuggerPolled([&text] { return ShowQuestionDialog(Interaction_WindowCaption().c_str(), text.c_str()); });
  SetReal(result, yes ? 1.0 : 0.0);
  IO_Clear();
}

// The prompt's text (a missing text shows nothing) and the field's proposed text; false when
// either is a string without text.
bool PromptTexts(int32_t argc, ScriptValue* args, bool whole, std::string* prompt, std::string* proposed) {
  const ScriptValue* shown = Arg<Value>(argc, args, 0);
  if (shown->Kind() == VALUE_STRING || shown->Kind() == VALUE_REAL) {
    if (!BoxText(shown, prompt)) return false;
  }
  return PromptDefault(Arg<Value>(argc, args, 1), whole, proposed);
}

void GetString(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetString(result, "");
  std::string prompt, proposed, answer;
  if (!PromptTexts(argc, args, false, &prompt, &proposed)) return;
  if (ShowInputDialog(Interaction_WindowCaption().c_str(), prompt.c_str(), proposed.c_str(), &answer))
    SetString(result, answer.c_str());
  IO_Clear();
}

// Cancel answers the default rounded (0 for a string default); OK the entered text read as a number.
void GetInteger(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const ScriptValue* initial = Arg<Value>(argc, args, 1);
  SetReal(result, initial->Kind() == VALUE_STRING ? 0.0 : static_cast<double>(num::RoundInt32(Real::Read(1, initial, 0))));
  std::string prompt, proposed, answer;
  if (!PromptTexts(argc, args, true, &prompt, &proposed)) return;
  if (ShowInputDialog(Interaction_WindowCaption().c_str(), prompt.c_str(), proposed.c_str(), &answer))
    SetReal(result, std::atof(answer.c_str()));
  IO_Clear();
}

// The file dialogs take exactly `Count` string arguments (filter, name[, directory, title]);
// a chosen path may then be read (open) or written (save) by the game.
template <int32_t Count, bool Save>
void GetFilename(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetString(result, "");
  if (argc != Count) return;
  for (int32_t i = 0; i < Count; ++i)
    if (args[i].Kind() != VALUE_STRING) return;
  const auto text = [args](int32_t i) { return args[i].str != nullptr ? args[i].str : ""; };
  const char* directory = Count == 4 ? text(2) : nullptr;
  const char* title = Count == 4 ? text(3) : nullptr;
  std::string path;
  const bool chosen = Save ? ShowSaveFileDialog(text(0), text(1), directory, title, &path)
                           : ShowOpenFileDialog(text(0), text(1), directory, title, &path);
  if (chosen) {
    if (Save) {
      LoadSave_PermitWrite(path.c_str(), false);
    } else {
      LoadSave_PermitRead(path.c_str());
    }
    SetString(result, path.c_str());
  }
  IO_Clear();
}

// The asynchronous dialogs answer their request id.
void ShowMessageAsyncBuiltin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 1.0);
  std::string text;
  if (!BoxText(Arg<Value>(argc, args, 0), &text)) return;
  SetReal(result, ShowMessageAsync(Interaction_WindowCaption().c_str(), text.c_str()));
  IO_Clear();
}

void ShowQuestionAsyncBuiltin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  std::string text;
  if (!BoxText(Arg<Value>(argc, args, 0), &text)) return;
  SetReal(result, ShowQuestionAsync(Interaction_WindowCaption().c_str(), text.c_str()));
  IO_Clear();
}

// get_string_async and get_integer_async: a number default is proposed rounded.
void PromptAsync(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  std::string prompt, proposed;
  if (!PromptTexts(argc, args, true, &prompt, &proposed)) return;
  SetReal(result, GetStringAsync(Interaction_WindowCaption().c_str(), prompt.c_str(), proposed.c_str()));
}

void GetLoginAsyncBuiltin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != 2 || args[0].Kind() != VALUE_STRING || args[1].Kind() != VALUE_STRING) return;
  SetReal(result, GetLoginAsync(args[0].str != nullptr ? args[0].str : "", args[1].str != nullptr ? args[1].str : ""));
}

void ShowError(const char* text, bool abort) { ReportRuntimeError(text != nullptr ? text : "", abort); }

// ---- What is not provided ----

enum class StubAnswer { kUnchanged, kZero, kOne, kEmptyText };

// Writes `Line` on the debug console and answers `Answer`; clears the input when `ClearsInput`.
template <const char* Line, StubAnswer Answer, bool ClearsInput>
void NotProvided(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  DebugConsole->Output("%s", Line);
  switch (Answer) {
    case StubAnswer::kUnchanged: break;
    case StubAnswer::kZero: SetReal(result, 0.0); break;
    case StubAnswer::kOne: SetReal(result, 1.0); break;
    case StubAnswer::kEmptyText: SetString(result, ""); break;
  }
  if (ClearsInput) IO_Clear();
}

constexpr char kShowInfo[] = "show_info(str) not supported\n";
constexpr char kLoadInfo[] = "load_info(str) not supported\n";
constexpr char kShowMessageExt[] = "show_message_ext(str,but1,but2,but3) not impleneted\n";
constexpr char kMessageBackground[] = "message_background(back) not impleneted\n";
constexpr char kMessageButton[] = "message_button(spr) not impleneted\n";
constexpr char kMessageAlpha[] = "message_alpha(alpha) not impleneted\n";
constexpr char kMessageTextFont[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char kMessageButtonFont[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char kMessageInputFont[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char kMessageMouseColour[] = "message_mouse_color(col) not impleneted\n";
constexpr char kMessageInputColour[] = "message_input_color(col) not impleneted\n";
constexpr char kMessagePosition[] = "message_position(x,y) not impleneted\n";
constexpr char kMessageSize[] = "message_size(w,h)not impleneted\n";
constexpr char kMessageCaption[] = "message_caption(show,str) not impleneted\n";
constexpr char kShowMenu[] = "show_menu(str,default) not implemented.\n";
constexpr char kShowMenuPos[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char kGetColour[] = "get_color(def) is not implemented\n";
constexpr char kGetDirectory[] = "get_directory(dname) not implemented.\n";
constexpr char kGetDirectoryAlt[] = "get_directory_alt(capt,root) not implemented.\n";

template <const char* Line, StubAnswer Answer, bool ClearsInput, int32_t Count>
constexpr BuiltinSpec NotProvidedRow(const char* name) {
  return {name, &NotProvided<Line, Answer, ClearsInput>, Count};
}

// ---- Legacy joysticks ----

constexpr int32_t kJoystickButtonCount = 32;

// Id 2 names joystick 1; every other id joystick 0.
int32_t JoystickOf(int32_t id) { return id == 2 ? 1 : 0; }

bool JoystickExists(int32_t id) {
  JoystickReading reading;
  return LegacyJoystick_Read(JoystickOf(id), &reading);
}

// The number-pad code of the stick's direction: 97 + column + row, 101 (centre) when unreadable.
int32_t JoystickDirection(int32_t id) {
  JoystickReading r;
  if (!LegacyJoystick_Read(JoystickOf(id), &r)) return 101;
  const int32_t column = r.x < 20000 ? 0 : r.x < 44001 ? 1 : 2;
  const int32_t row = r.y < 20000 ? 6 : r.y < 44001 ? 3 : 0;
  return 97 + column + row;
}

void JoystickName(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  JoystickCaps caps;
  SetString(result, LegacyJoystick_Caps(JoystickOf(Arg<RoundFromReal>(argc, args, 0)), &caps) ? caps.name : "");
}

template <int32_t JoystickCaps::*Field>
int32_t JoystickCount(int32_t id) {
  JoystickCaps caps;
  return LegacyJoystick_Caps(JoystickOf(id), &caps) ? caps.*Field : 0;
}

// Any capability bit counts, not only the hat's.
bool JoystickHasPov(int32_t id) {
  JoystickCaps caps;
  return LegacyJoystick_Caps(JoystickOf(id), &caps) && caps.capabilities != 0;
}

bool JoystickCheckButton(int32_t id, int32_t button) {
  JoystickReading r;
  if (button < 1 || button > kJoystickButtonCount || !LegacyJoystick_Read(JoystickOf(id), &r)) return false;
  return (r.buttons & (1u << (button - 1))) != 0;
}

// The position scaled to about -1..1 (0 gives -1, 32767 gives 0); 0 when unreadable.
template <int32_t JoystickReading::*Axis>
double JoystickPosition(int32_t id) {
  JoystickReading r;
  if (!LegacyJoystick_Read(JoystickOf(id), &r)) return 0.0;
  return r.*Axis / 32767.0 - 1.0;
}

// The hat's direction in degrees; -1 when centred or unreadable.
double JoystickPov(int32_t id) {
  JoystickReading r;
  if (!LegacyJoystick_Read(JoystickOf(id), &r)) return -1.0;
  const double degrees = r.pov / 100.0;
  return degrees > 360.0 ? -1.0 : degrees;
}

// ---- Waits ----

constexpr int64_t kWaitPollMicroseconds = 50000;

// Polls every 50 ms until `arrived`. Nobody can press anything in a headless run, so it returns
// at once there; it also returns when the player closes the window.
template <bool (*Arrived)()>
void WaitFor() {
  if (OS_IsHeadless()) return;
  for (;;) {
    PumpMessages();
    if (Arrived() || OS_QuitAsked()) return;
    Timing_Sleep(kWaitPollMicroseconds);
  }
}
bool KeyArrived() { return IO_GetLastKey() != 0; }
bool ButtonArrived() { return IO_GetMouseLastButton(0) != 0; }

void KeyboardWait() {
  IO_SetLastKey(0);
  WaitFor<KeyArrived>();
}
void MouseWait() {
  IO_SetMouseLastButton(0, 0);
  WaitFor<ButtonArrived>();
}

// Registered with no arguments; one real argument sets it.
void DoubleClickEnable(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc == 1 && args[0].Kind() == VALUE_REAL) g_function.mouseDoubleClick = args[0].real > 0.5;
}

// In registration order, which fixes the call numbers; the high-score rows go between
// load_info and show_message_ext.
const BuiltinSpec kBeforeHighscores[] = {
    Bind<"splash_set_caption", &Splash_SetCaption, Text>(),
    Bind<"splash_set_fullscreen", &Splash_SetFullscreen, Flag>(),
    Bind<"splash_set_border", &Splash_SetBorder, Flag>(),
    Bind<"splash_set_size", &Splash_SetSize, RoundFromReal, RoundFromReal>(),
    Bind<"splash_set_adapt", &Splash_SetAdapt, Flag>(),
    Bind<"splash_set_top", &Splash_SetTop, Flag>(),
    Bind<"splash_set_color", &Splash_SetColour, ColourFromReal>(),
    Bind<"splash_set_main", &Splash_SetMain, Flag>(),
    Bind<"splash_set_scale", &Splash_SetScale, Flag>(),
    Bind<"splash_set_cursor", &Splash_SetCursor, Flag>(),
    Bind<"splash_set_interrupt", &Splash_SetInterrupt, Flag>(),
    Bind<"splash_set_stop_key", &Splash_SetStopKey, Flag>(),
    Bind<"splash_set_stop_mouse", &Splash_SetStopMouse, Flag>(),
    Bind<"splash_show_video", &SplashShow<Splash_ShowVideo>, Text, Real>(),
    Bind<"splash_show_image", &SplashShow<Splash_ShowImage>, Text, Real>(),
    Bind<"splash_show_text", &SplashShow<Splash_ShowText>, Text, Real>(),
    Bind<"show_image", &ShowImage, Text, Real, Real>(),
    Bind<"show_video", &ShowVideo, Text, Real, Real>(),
    Bind<"show_text", &ShowText, Text, Real, Real, Real>(),
    {"show_message", &ShowMessageBuiltin, 1},
    {"show_question", &ShowQuestion, 1},
    {"show_message_async", &ShowMessageAsyncBuiltin, 1},
    {"show_question_async", &ShowQuestionAsyncBuiltin, 1},
    Bind<"show_error", &ShowError, Text, Flag>(),
    NotProvidedRow<kShowInfo, StubAnswer::kUnchanged, true, 0>("show_info"),
    NotProvidedRow<kLoadInfo, StubAnswer::kZero, false, 1>("load_info"),
};

const BuiltinSpec kAfterHighscores[] = {
    NotProvidedRow<kShowMessageExt, StubAnswer::kOne, true, 4>("show_message_ext"),
    NotProvidedRow<kMessageBackground, StubAnswer::kUnchanged, false, 1>("message_background"),
    NotProvidedRow<kMessageButton, StubAnswer::kUnchanged, false, 1>("message_button"),
    NotProvidedRow<kMessageAlpha, StubAnswer::kUnchanged, false, 1>("message_alpha"),
    NotProvidedRow<kMessageTextFont, StubAnswer::kUnchanged, false, 4>("message_text_font"),
    NotProvidedRow<kMessageButtonFont, StubAnswer::kUnchanged, false, 4>("message_button_font"),
    NotProvidedRow<kMessageInputFont, StubAnswer::kUnchanged, false, 4>("message_input_font"),
    NotProvidedRow<kMessageMouseColour, StubAnswer::kUnchanged, false, 1>("message_mouse_color"),
    NotProvidedRow<kMessageInputColour, StubAnswer::kUnchanged, false, 1>("message_input_color"),
    NotProvidedRow<kMessagePosition, StubAnswer::kUnchanged, false, 2>("message_position"),
    NotProvidedRow<kMessageSize, StubAnswer::kUnchanged, false, 2>("message_size"),
    NotProvidedRow<kMessageCaption, StubAnswer::kUnchanged, false, 2>("message_caption"),
    NotProvidedRow<kShowMenu, StubAnswer::kZero, true, 2>("show_menu"),
    NotProvidedRow<kShowMenuPos, StubAnswer::kZero, true, 4>("show_menu_pos"),
    {"get_integer", &GetInteger, 2},
    {"get_integer_async", &PromptAsync, 2},
    {"get_string", &GetString, 2},
    {"get_string_async", &PromptAsync, 2},
    {"get_login_async", &GetLoginAsyncBuiltin, 2},
    NotProvidedRow<kGetColour, StubAnswer::kZero, true, 1>("get_color"),
    {"get_open_filename", &GetFilename<2, false>, 2},
    {"get_save_filename", &GetFilename<2, true>, 2},
    {"get_open_filename_ext", &GetFilename<4, false>, 4},
    {"get_save_filename_ext", &GetFilename<4, true>, 4},
    NotProvidedRow<kGetDirectory, StubAnswer::kEmptyText, true, 1>("get_directory"),
    NotProvidedRow<kGetDirectoryAlt, StubAnswer::kEmptyText, true, 2>("get_directory_alt"),
    Bind<"keyboard_get_numlock", &KeyboardGetNumlock>(),
    Bind<"keyboard_set_numlock", &KeyboardSetNumlock, Flag>(),
    Bind<"keyboard_key_press", &KeyboardSendKey<false>, RoundFromReal>(),
    Bind<"keyboard_key_release", &KeyboardSendKey<true>, RoundFromReal>(),
    Bind<"keyboard_set_map", &IO_SetKeyMap, RoundFromReal, RoundFromReal>(),
    Bind<"keyboard_get_map", &IO_MapKey, RoundFromReal>(),
    Bind<"keyboard_unset_map", &IO_ResetKeyMap>(),
    Bind<"keyboard_check", &KeyboardCheck<IO_KeyDown>, RoundFromReal>(),
    Bind<"keyboard_check_pressed", &KeyboardCheck<IO_KeyPressed>, RoundFromReal>(),
    Bind<"keyboard_check_released", &KeyboardCheck<IO_KeyReleased>, RoundFromReal>(),
    Bind<"keyboard_check_direct", &KeyboardCheckDirect, TruncFromReal>(),
    Bind<"mouse_check_button", &MouseCheckButton<IO_DeviceButtonDown>, RoundFromReal>(),
    Bind<"mouse_check_button_pressed", &MouseCheckButton<IO_DeviceButtonPressed>, RoundFromReal>(),
    Bind<"mouse_check_button_released", &MouseCheckButton<IO_DeviceButtonReleased>, RoundFromReal>(),
    Bind<"mouse_wheel_up", &IO_WheelUp, Fixed<0>>(),
    Bind<"mouse_wheel_down", &IO_WheelDown, Fixed<0>>(),
    Bind<"joystick_exists", &JoystickExists, RoundFromReal>(),
    Bind<"joystick_direction", &JoystickDirection, RoundFromReal>(),
    {"joystick_name", &JoystickName, 1},
    Bind<"joystick_axes", &JoystickCount<&JoystickCaps::axes>, RoundFromReal>(),
    Bind<"joystick_buttons", &JoystickCount<&JoystickCaps::buttons>, RoundFromReal>(),
    Bind<"joystick_has_pov", &JoystickHasPov, RoundFromReal>(),
    Bind<"joystick_check_button", &JoystickCheckButton, RoundFromReal, RoundFromReal>(),
    Bind<"joystick_xpos", &JoystickPosition<&JoystickReading::x>, RoundFromReal>(),
    Bind<"joystick_ypos", &JoystickPosition<&JoystickReading::y>, RoundFromReal>(),
    Bind<"joystick_zpos", &JoystickPosition<&JoystickReading::z>, RoundFromReal>(),
    Bind<"joystick_rpos", &JoystickPosition<&JoystickReading::r>, RoundFromReal>(),
    Bind<"joystick_upos", &JoystickPosition<&JoystickReading::u>, RoundFromReal>(),
    Bind<"joystick_vpos", &JoystickPosition<&JoystickReading::v>, RoundFromReal>(),
    Bind<"joystick_pov", &JoystickPov, RoundFromReal>(),
    Bind<"keyboard_clear", &KeyboardClear, RoundFromReal>(),
    Bind<"mouse_clear", &MouseClear, RoundFromReal>(),
    Bind<"io_clear", &IoClear>(),
    Bind<"io_handle", &PumpMessages>(),
    {"device_mouse_dbclick_enable", &DoubleClickEnable, 0},
    Bind<"keyboard_wait", &KeyboardWait>(),
    Bind<"mouse_wait", &MouseWait>(),
};

}  // namespace

void Interaction_SetHighscoreHooks(const HighscoreHooks* hooks) {
  g_functionProcess.highscores = hooks != nullptr ? *hooks : HighscoreHooks{};
}

const HighscoreHooks& Interaction_HighscoreHooks() { return g_functionProcess.highscores; }

const std::string& Interaction_WindowCaption() { return g_function.windowCaption; }

void RegisterInteractionFunctions() {
  g_function.windowCaption = "Made with Tallowick";
  RegisterBuiltinTable(kBeforeHighscores);
  const HighscoreHooks& highscores = g_functionProcess.highscores;
  if (highscores.builtins != nullptr) RegisterBuiltinTable(highscores.builtins, highscores.builtinCount);
  RegisterBuiltinTable(kAfterHighscores);
}
