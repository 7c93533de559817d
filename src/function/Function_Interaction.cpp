// The keyboard and mouse built-ins: checks of keys and buttons held, pressed or released in the
// step input copy (io/IO_Main.h), the live key state and simulated keys of the window service
// (os/OS_Window.h), the key map, and the input clears.
//
// Keys, buttons and flags are the argument rounded to the nearest integer, halves to even;
// keyboard_check_direct truncates its key toward zero, and keyboard_set_numlock's flag is set
// from 0.5 up. Keys outside 0..255 and buttons outside 1..3 are never held; no built-in here
// reports an error.
#include "function/Function_Interaction.h"

#include <cstdint>

#include "function/Function_Args.h"
#include "io/IO_Main.h"
#include "os/OS_Messages.h"
#include "os/OS_Window.h"
#include "platform/Numeric.h"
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

// In registration order, which fixes the call numbers. The group's splash, dialog, message,
// high-score, joystick and wait built-ins are not registered; call numbers are bound by name when
// code is loaded or compiled, so these keep their order without them.
const BuiltinSpec kInteractionBuiltins[] = {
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
    Bind<"keyboard_clear", &KeyboardClear, RoundFromReal>(),
    Bind<"mouse_clear", &MouseClear, RoundFromReal>(),
    Bind<"io_clear", &IoClear>(),
    Bind<"io_handle", &PumpMessages>(),
};

}  // namespace

void RegisterInteractionFunctions() { RegisterBuiltinTable(kInteractionBuiltins); }
