/*
 * Tracks gamepad slots and legacy joysticks on top of g_io.gamepads.backend, which does the device
 * I/O. Gamepad_Init loads the library, resets the slots and detects pads. Gamepad_Detect turns
 * read success or failure into connect and lose transitions. Gamepad_Update refreshes each
 * connected slot, keeps the previous reading for ButtonValue, and sends vibration. Legacy
 * joysticks are detected on first use and polled into events through the hooks installed by
 * Gamepad_SetEventHooks.
 */
#include "io/Gamepad_Class.h"

#include <cmath>
#include <cstring>

#include "base/VCL.h"
#include "io/IO_State.h"
#include "support/GameHeader.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr uint64_t kGamepadOption = 0x4;

// Both conditions are checked on every call, so Detect and Update do nothing until the library
// loads and the game header sets this option bit.
bool Enabled() { return g_io.gamepads.loaded && (GameHeader_Loaded().platformOptions & kGamepadOption) != 0; }

void SetDescription(GamepadSlot& slot, const char* text) {
  // strncpy copies at most size-1 characters, and the forced terminator keeps a truncated text
  // terminated.
  std::strncpy(slot.description, text, kGamepadDescriptionSize - 1);
  slot.description[kGamepadDescriptionSize - 1] = '\0';
}

const char* DescriptionOf(int32_t subtype) {
  switch (subtype) {
    case 1: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
    case 2: return "Xbox 360 Controller (XInput WHEEL)";
    case 3: return "Xbox 360 Controller (XInput ARCADE STICK)";
    case 4: return "Xbox 360 Controller (XInput FLIGHT STICK)";
    case 5: return "Xbox 360 Controller (XInput DANCE PAD)";
    case 6: return "Xbox 360 Controller (XInput GUITAR)";
    case 8: return "Xbox 360 Controller (XInput DRUM KIT)";
    // Other subtypes answer null, and the slot's description stays as it was.
    default: return nullptr;
  }
}

// Scales 0..1 to the motor range and truncates, e.g. 0.5 gives 32767 and 1.0 gives 65535.
uint16_t MotorSpeed(float strength) { return static_cast<uint16_t>(static_cast<double>(strength) * 65535.0); }

// Joystick 0 uses event numbers from 16 and joystick 1 from 31. Each axis below 20000 or above
// 44000 raises one of four direction events, and button b raises base+4+b. For example, button 1
// of joystick 0 raises 21, and button 8 raises 28.
void RaiseJoystickEvents(int32_t joystick) {
  JoystickReading r;
  if (!g_io.gamepads.backend->readJoystick(joystick, &r)) return;
  const int32_t base = joystick == 0 ? 16 : 31;
  if (r.x < 20000) g_ioProcess.gamepadEvents.raiseMouseEvent(base);
  if (r.x > 44000) g_ioProcess.gamepadEvents.raiseMouseEvent(base + 1);
  if (r.y < 20000) g_ioProcess.gamepadEvents.raiseMouseEvent(base + 2);
  if (r.y > 44000) g_ioProcess.gamepadEvents.raiseMouseEvent(base + 3);
  for (int32_t b = 1; b <= 8; ++b) {
    if ((r.buttons & (1u << (b - 1))) != 0) g_ioProcess.gamepadEvents.raiseMouseEvent(base + 4 + b);
  }
}

}  // namespace

// A null table installs empty hooks; the given table is copied into g_ioProcess.
void Gamepad_SetEventHooks(const GamepadEventHooks* hooks) {
  g_ioProcess.gamepadEvents = hooks != nullptr ? *hooks : GamepadEventHooks{};
}

// An axis-button index reads axis index & 0x0FFF, with the negative flag selecting the negative
// direction and returning its magnitude. For example, with dead zone 0.2, v = -0.7 gives 0.7 for
// the negative flag and 0 without it. Values inside the dead zone give 0, and they are not
// rescaled.
float GamepadSlot::ButtonValue(int32_t index, bool previous) const {
  if (index < 0) return 0.0f;
  if ((index & kGamepadAxisButton) != 0) {
    const int32_t axis = index & 0x0FFF;
    if (axis >= axisCount) return 0.0f;
    const float v = previous ? previousAxes[axis] : axes[axis];
    if ((index & kGamepadAxisNegative) != 0) return v < -axisDeadzone ? std::fabs(v) : 0.0f;
    return v > axisDeadzone ? v : 0.0f;
  }
  // Plain indices read the button arrays directly, bounded by buttonCount.
  if (index >= buttonCount) return 0.0f;
  return previous ? previousButtons[index] : buttons[index];
}

float GamepadSlot::AxisValue(int32_t index) const {
  if (index < 0) return 0.0f;
  if ((index & kGamepadAxisButton) != 0) return ButtonValue(index & 0x0FFF);
  bool inverted = false;
  int32_t axis = index;
  // Flagged indices map to axes: 0x8012 reads axis 1 inverted, 0x8013 axis 2, 0x8014 axis 3
  // inverted, and any other flagged index axis 0.
  if ((index & 0x8000) != 0) {
    switch (index) {
      case 0x8012: axis = 1; inverted = true; break;
      case 0x8013: axis = 2; break;
      case 0x8014: axis = 3; inverted = true; break;
      default: axis = 0; break;
    }
  }
  if (axis >= axisCount) return 0.0f;
  float v = axes[axis];
  const float dz = axisDeadzone;
  if (dz > 0.0f) {
    if (std::fabs(v) < dz || dz >= 1.0f) {  // a dead zone of the whole range leaves nothing
      v = 0.0f;
    } else {
      // Rescales what lies outside the dead zone to the full range and keeps the sign. For
      // example, dz 0.2 and v 0.6 give (0.6-0.2)/0.8 = 0.5, and v -0.6 gives -0.5.
      v = std::copysign((std::fabs(v) - dz) / (1.0f - dz), v);
    }
  }
  return inverted ? -v : v;
}

bool XInput_Load() {
  g_io.gamepads.loaded = g_io.gamepads.backend->load();
  return g_io.gamepads.loaded;
}

void Gamepad_Init() {
  XInput_Load();
  // Slots are reset before detection, so every pad found now is reported as newly discovered.
  for (GamepadSlot& slot : g_io.gamepads.slots) slot = GamepadSlot{};
  g_io.gamepads.slotCount = kGamepadSlotCount;
  Gamepad_Detect();
}

void Gamepad_Detect() {
  if (!Enabled()) return;
  const GamepadBackend* backend = g_io.gamepads.backend;
  // scan runs once before the per-slot reads, and a failed read counts as no pad.
  backend->scan();
  for (int32_t i = 0; i < g_io.gamepads.slotCount; ++i) {
    GamepadSlot& slot = g_io.gamepads.slots[i];
    GamepadReading reading;
    if (!backend->read(i, &reading)) {
      // Only transitions act here. A slot that is already connected gets no new description or
      // readings; Gamepad_Update refreshes those.
      if (slot.connected != 0) {
        slot.description[0] = '\0';
        Gamepad_SetConnected(i, false);
      }
    } else if (slot.connected == 0) {
      Gamepad_SetConnected(i, true);
      if (const char* text = DescriptionOf(backend->subtype(i))) SetDescription(slot, text);
    }
  }
}

void Gamepad_Update() {
  if (!Enabled()) return;
  const GamepadBackend* backend = g_io.gamepads.backend;
  for (int32_t i = 0; i < g_io.gamepads.slotCount; ++i) {
    GamepadSlot& slot = g_io.gamepads.slots[i];
    if (slot.connected == 0) continue;
    GamepadReading reading;
    if (!backend->read(i, &reading)) {
      slot.description[0] = '\0';
      Gamepad_SetConnected(i, false);
      continue;
    }
    // Current values move to previous first, so ButtonValue with previous set sees the reading
    // from the prior Update.
    std::memcpy(slot.previousButtons, slot.buttons, sizeof slot.buttons);
    std::memcpy(slot.previousAxes, slot.axes, sizeof slot.axes);
    std::memcpy(slot.buttons, reading.buttons, sizeof slot.buttons);
    std::memcpy(slot.axes, reading.axes, sizeof slot.axes);
    // Vibration is sent on every update of a connected pad, whether or not it changed.
    backend->vibrate(i, MotorSpeed(slot.vibration[0]), MotorSpeed(slot.vibration[1]));
  }
}

// Posts the discovered or lost event only when the flag changes, but clears every reading on each
// disconnect call, even for a pad already lost.
void Gamepad_SetConnected(int32_t slot, bool connected) {
  GamepadSlot* pad = Gamepad_Slot(slot);
  if (pad == nullptr) return;
  const uint8_t flag = connected ? 1 : 0;
  if (pad->connected != flag) {
    pad->connected = flag;
    const int32_t map = CreateDsMap({{"event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost"},
                                     {"pad_index", static_cast<double>(slot), nullptr}});
    g_ioProcess.gamepadEvents.postSystemEvent(map);
  }
  if (!connected) {
    std::memset(pad->buttons, 0, sizeof pad->buttons);
    std::memset(pad->previousButtons, 0, sizeof pad->previousButtons);
    std::memset(pad->axes, 0, sizeof pad->axes);
    std::memset(pad->previousAxes, 0, sizeof pad->previousAxes);
  }
}

GamepadSlot* Gamepad_Slot(int32_t pad) {
  return pad >= 0 && pad < g_io.gamepads.slotCount ? &g_io.gamepads.slots[pad] : nullptr;
}

bool Gamepad_CheckLibrary() {
  if (g_io.gamepads.loaded) return true;
  // The message is printed only the first time; nothing here clears the flag.
  if (!g_io.gamepads.missingReported) {
    g_io.gamepads.missingReported = true;
    DebugConsole->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
  }
  return false;
}

GamepadState::~GamepadState() { backend->closeAll(); }

// A slotCount of 0 makes every Gamepad_Slot lookup answer null until Gamepad_Init. Clearing
// joysticksDetected makes the next legacy query detect again.
void Gamepad_Quit() {
  g_io.gamepads.backend->closeAll();
  g_io.gamepads.slotCount = 0;
  g_io.gamepads.joysticksDetected = false;
  for (bool& present : g_io.gamepads.joystickPresent) present = false;
}

void LegacyJoystick_Detect() {
  g_io.gamepads.joysticksDetected = true;
  for (int32_t j = 0; j < kLegacyJoystickCount; ++j)
    g_io.gamepads.joystickPresent[j] = g_io.gamepads.backend->detectJoystick(j);
}

namespace {

bool JoystickThere(int32_t joystick) {
  // Detection runs on first use, even when the joystick number is out of range.
  if (!g_io.gamepads.joysticksDetected) LegacyJoystick_Detect();
  return joystick >= 0 && joystick < kLegacyJoystickCount && g_io.gamepads.joystickPresent[joystick];
}

}  // namespace

bool LegacyJoystick_Read(int32_t joystick, JoystickReading* reading) {
  return JoystickThere(joystick) && g_io.gamepads.backend->readJoystick(joystick, reading);
}

bool LegacyJoystick_Caps(int32_t joystick, JoystickCaps* caps) {
  return JoystickThere(joystick) && g_io.gamepads.backend->joystickCaps(joystick, caps);
}

// Polls only joysticks found at detection; one attached later is not seen until detection runs
// again.
void PollLegacyJoystick() {
  if (!g_io.gamepads.joysticksDetected) LegacyJoystick_Detect();
  for (int32_t j = 0; j < kLegacyJoystickCount; ++j) {
    if (g_io.gamepads.joystickPresent[j]) RaiseJoystickEvents(j);
  }
}
