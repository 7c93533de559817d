// The gamepad built-ins. The pad argument is rounded to the nearest integer, halves to even; a
// pad outside the slots gives the default answer (0, or the empty string) without an error. A
// button or axis index is rounded the same way; a negative one, or one at or beyond the count,
// answers 0. Fewer arguments than a built-in takes report "Wrong number of arguments to function
// or script." (not fatal) and give the default answer. The button and axis readers, vibration
// and colour first write the missing-library line when the controller library is not up (once).
#include "function/Function_Gamepad.h"

#include <cstdint>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "function/Function_Args.h"
#include "io/Gamepad_Class.h"
#include "io/IO_State.h"
#include "platform/Numeric.h"
#include "variable/ScriptValue.h"

namespace {

// False (after the report) when a call has fewer than `needed` arguments.
bool Enough(int32_t argc, int32_t needed) {
  if (argc >= needed) return true;
  ReportRuntimeError("Wrong number of arguments to function or script.", false);
  return false;
}

GamepadSlot* Pad(int32_t argc, const ScriptValue* args) { return Gamepad_Slot(Arg<RoundFromReal>(argc, args, 0)); }

// A button argument: the constants 0x8001..0x8010 name their buttons, other values from 0x8000
// up button 0; smaller values are indexes (negative ones stay negative and name nothing).
int32_t ButtonIndex(int32_t value) {
  static constexpr int32_t kConstants[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
  if (value < 0x8000) return value;
  return value >= 0x8001 && value <= 0x8010 ? kConstants[value - 0x8001] : 0;
}

// A reader of (pad): the answer of `Read` for a pad in the slots (a connected one when
// `Connected`), else the result stays 0.
template <auto Read, bool Connected = false>
void PadQuery(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!Enough(argc, 1)) return;
  const GamepadSlot* pad = Pad(argc, args);
  if (pad != nullptr && (!Connected || pad->connected != 0)) SetResult(result, Read(*pad));
}

// A reader of (pad, index) with the library check: the answer of `Read` for a pad in the slots,
// else the result stays 0.
template <auto Read>
void PadIndexQuery(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!Enough(argc, 2)) return;
  if (!Gamepad_CheckLibrary()) return;
  const GamepadSlot* pad = Pad(argc, args);
  if (pad != nullptr) SetResult(result, Read(*pad, Arg<RoundFromReal>(argc, args, 1)));
}

bool GamepadIsSupported() { return g_io.gamepads.loaded; }
int32_t GamepadGetDeviceCount() { return g_io.gamepads.slotCount; }

void GamepadIsConnected(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!Enough(argc, 1)) return;
  const GamepadSlot* pad = Pad(argc, args);
  SetReal(result, pad != nullptr && pad->connected != 0 ? 1 : 0);
}

void GamepadGetDescription(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const GamepadSlot* pad = Enough(argc, 1) ? Pad(argc, args) : nullptr;
  SetString(result, pad != nullptr ? pad->description : "");
}

// A setter of a 0..1 setting; a value outside reports `Error` and changes nothing.
template <float GamepadSlot::*Setting, const char* Error>
void SetUnitSetting(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!Enough(argc, 2)) return;
  GamepadSlot* pad = Pad(argc, args);
  if (pad == nullptr) return;
  const double value = Arg<Real>(argc, args, 1);
  if (!(value >= 0.0 && value <= 1.0)) {
    ReportRuntimeError(Error, false);
    return;
  }
  pad->*Setting = num::ToFloat(value);
}
constexpr char kButtonThresholdRange[] = "Button threshold is outside the accepted range";
constexpr char kAxisDeadzoneRange[] = "Axis dead zone is outside the accepted range";

float ButtonThreshold(const GamepadSlot& pad) { return pad.buttonThreshold; }
float AxisDeadzone(const GamepadSlot& pad) { return pad.axisDeadzone; }
int32_t ButtonCount(const GamepadSlot& pad) { return pad.buttonCount; }
int32_t AxisCount(const GamepadSlot& pad) { return pad.axisCount; }

int32_t ButtonCheck(const GamepadSlot& pad, int32_t button) {
  return pad.ButtonValue(ButtonIndex(button)) >= pad.buttonThreshold ? 1 : 0;
}

int32_t ButtonCheckPressed(const GamepadSlot& pad, int32_t button) {
  const int32_t index = ButtonIndex(button);
  return pad.ButtonValue(index) >= pad.buttonThreshold && pad.ButtonValue(index, true) < pad.buttonThreshold ? 1 : 0;
}

int32_t ButtonCheckReleased(const GamepadSlot& pad, int32_t button) {
  const int32_t index = ButtonIndex(button);
  return pad.ButtonValue(index) < pad.buttonThreshold && pad.ButtonValue(index, true) >= pad.buttonThreshold ? 1 : 0;
}

float ButtonValue(const GamepadSlot& pad, int32_t button) { return pad.ButtonValue(ButtonIndex(button)); }
float AxisValue(const GamepadSlot& pad, int32_t axis) { return pad.AxisValue(axis); }

float UnitClamped(double value) {
  const float v = num::ToFloat(value);
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN gives 0
}

void GamepadSetVibration(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!Enough(argc, 3) || !Gamepad_CheckLibrary()) return;
  if (GamepadSlot* pad = Pad(argc, args)) {
    pad->vibration[0] = UnitClamped(Arg<Real>(argc, args, 1));
    pad->vibration[1] = UnitClamped(Arg<Real>(argc, args, 2));
  }
}

void GamepadSetColour(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!Enough(argc, 2) || !Gamepad_CheckLibrary() || Pad(argc, args) == nullptr) return;
  const uint32_t c = Arg<ColourFromReal>(argc, args, 1);
  const uint32_t swapped = 0x01000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  DebugConsole->Output("setting pad color to 0x%x\n", swapped);
}

constexpr BuiltinSpec kGamepadFunctions[] = {
    Bind<"gamepad_is_supported", &GamepadIsSupported>(),
    Bind<"gamepad_get_device_count", &GamepadGetDeviceCount>(),
    {"gamepad_is_connected", GamepadIsConnected, 1},
    {"gamepad_get_description", GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", PadQuery<ButtonThreshold>, 1},
    {"gamepad_set_button_threshold", SetUnitSetting<&GamepadSlot::buttonThreshold, kButtonThresholdRange>, 2},
    {"gamepad_get_axis_deadzone", PadQuery<AxisDeadzone>, 1},
    {"gamepad_set_axis_deadzone", SetUnitSetting<&GamepadSlot::axisDeadzone, kAxisDeadzoneRange>, 2},
    {"gamepad_button_count", PadQuery<ButtonCount, true>, 1},
    {"gamepad_button_check", PadIndexQuery<ButtonCheck>, 2},
    {"gamepad_button_check_pressed", PadIndexQuery<ButtonCheckPressed>, 2},
    {"gamepad_button_check_released", PadIndexQuery<ButtonCheckReleased>, 2},
    {"gamepad_button_value", PadIndexQuery<ButtonValue>, 2},
    {"gamepad_axis_count", PadQuery<AxisCount, true>, 1},
    {"gamepad_axis_value", PadIndexQuery<AxisValue>, 2},
    {"gamepad_set_vibration", GamepadSetVibration, 3},
    {"gamepad_set_color", GamepadSetColour, 2},
    {"gamepad_set_colour", GamepadSetColour, 2},
};

}  // namespace

void RegisterGamepadFunctions() {
  RegisterBuiltinTable(kGamepadFunctions);
  Gamepad_Init();
}
