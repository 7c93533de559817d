/*
 * Offers two gamepad back ends as tables of function pointers: one over SDL's game-controller and
 * joystick subsystems, and one that reports no library and reads nothing. The SDL back end keeps
 * no handles; it stores SDL instance IDs in g_osProcess.gamepads (four pad slots and two legacy
 * joysticks, -1 when empty) and looks up each handle again on every call. load must bring the
 * subsystem up before scan assigns pads to slots, and read, subtype and vibrate act only on slots
 * that scan has filled. closeAll closes every handle it can still find and clears every ID.
 */
#include "os/OS_Gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "os/OS_State.h"

namespace {

constexpr int32_t kLegacyJoysticks = kOSLegacyJoysticks;

bool ControllersUp() { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }

SDL_GameController* PadIn(int32_t slot) {
  // An empty slot, or a subsystem that is down, yields null before SDL is asked, so callers treat
  // null as "no pad".
  if (slot < 0 || slot >= kGamepadBackendSlots || g_osProcess.gamepads.pads[slot] < 0 || !ControllersUp()) return nullptr;
  return SDL_GameControllerFromInstanceID(g_osProcess.gamepads.pads[slot]);
}

SDL_Joystick* JoystickIn(int32_t joystick) {
  if (joystick < 0 || joystick >= kLegacyJoysticks || g_osProcess.gamepads.joysticks[joystick] < 0 ||
      SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
    return nullptr;
  }
  return SDL_JoystickFromInstanceID(g_osProcess.gamepads.joysticks[joystick]);
}

void ClosePad(int32_t slot) {
  if (SDL_GameController* pad = PadIn(slot)) SDL_GameControllerClose(pad);
  // The slot is cleared even when SDL no longer knows the ID, so a vanished pad always gives its
  // slot back.
  g_osProcess.gamepads.pads[slot] = -1;
}

void CloseJoystick(int32_t joystick) {
  if (SDL_Joystick* stick = JoystickIn(joystick)) SDL_JoystickClose(stick);
  g_osProcess.gamepads.joysticks[joystick] = -1;
}

// Pads are read whether or not the game's window has the focus (SDL would drop their presses
// while another window has it).
bool SdlLoad() {
  // The hint is set before the subsystem starts so that it takes effect.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  return ControllersUp() || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void SdlScan() {
  if (!ControllersUp()) return;
  SDL_GameControllerUpdate();
  for (int32_t slot = 0; slot < kGamepadBackendSlots; ++slot) {
    SDL_GameController* pad = PadIn(slot);
    // A slot whose pad SDL has forgotten or reports detached is freed first, so a device plugged
    // back in can take a slot in the loop below.
    if (g_osProcess.gamepads.pads[slot] >= 0 && (pad == nullptr || !SDL_GameControllerGetAttached(pad))) ClosePad(slot);
  }
  const int count = SDL_NumJoysticks();
  for (int device = 0; device < count; ++device) {
    // Joysticks that SDL cannot map as game controllers are left to the legacy joystick path.
    if (!SDL_IsGameController(device)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    bool held = false;
    int32_t freeSlot = -1;
    for (int32_t slot = 0; slot < kGamepadBackendSlots; ++slot) {
      // The whole slot table is scanned, so an already held device is never opened twice and the
      // lowest free slot is the one chosen.
      if (g_osProcess.gamepads.pads[slot] == id) held = true;
      if (g_osProcess.gamepads.pads[slot] < 0 && freeSlot < 0) freeSlot = slot;
    }
    // With all four slots taken, further pads are ignored until one is removed.
    if (held || freeSlot < 0) continue;
    if (SDL_GameController* pad = SDL_GameControllerOpen(device)) {
      // The slot stores the instance ID, not the device index, because device indices shift as
      // other devices come and go.
      g_osProcess.gamepads.pads[freeSlot] = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    }
  }
}

float ButtonValue(SDL_GameController* pad, SDL_GameControllerButton button) {
  return SDL_GameControllerGetButton(pad, button) != 0 ? 1.0f : 0.0f;
}

float TriggerValue(SDL_GameController* pad, SDL_GameControllerAxis axis) {
  int32_t v = SDL_GameControllerGetAxis(pad, axis);
  if (v < 0) v = 0;
  // Negative values clamp to 0. Full press 32767 gives 255 * (1/256) ≈ 0.996; 16384 gives
  // trunc(127.5...) = 127, so 127/256.
  return static_cast<float>(v * 255 / 32767) * (1.0f / 256.0f);
}

float AxisValue(SDL_GameController* pad, SDL_GameControllerAxis axis, bool up) {
  int32_t v = SDL_GameControllerGetAxis(pad, axis);
  // SDL's y grows downward, so it is negated for up-positive; -32768 cannot be negated in 16-bit
  // range and is capped at 32767, giving 32767/32768.
  if (up) v = v == -32768 ? 32767 : -v;
  return static_cast<float>(v) * (1.0f / 32768.0f);
}

bool SdlRead(int32_t slot, GamepadReading* reading) {
  SDL_GameController* pad = PadIn(slot);
  if (pad == nullptr) return false;
  // SDL's state is refreshed here so that a read gives current values even when no event loop has
  // run since the last one.
  SDL_GameControllerUpdate();
  if (!SDL_GameControllerGetAttached(pad)) return false;
  static constexpr SDL_GameControllerButton kButtons[kGamepadBackendButtons] = {
      SDL_CONTROLLER_BUTTON_DPAD_UP,      SDL_CONTROLLER_BUTTON_DPAD_DOWN,     SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_RIGHT,   SDL_CONTROLLER_BUTTON_START,         SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,    SDL_CONTROLLER_BUTTON_RIGHTSTICK,    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,      SDL_CONTROLLER_BUTTON_INVALID,
      SDL_CONTROLLER_BUTTON_A,            SDL_CONTROLLER_BUTTON_B,             SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y};
  for (int32_t i = 0; i < kGamepadBackendButtons; ++i) {
    // Entries marked invalid are the trigger positions 10 and 11, which come from axes below.
    if (kButtons[i] != SDL_CONTROLLER_BUTTON_INVALID) reading->buttons[i] = ButtonValue(pad, kButtons[i]);
  }
  reading->buttons[10] = TriggerValue(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  reading->buttons[11] = TriggerValue(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  reading->axes[0] = AxisValue(pad, SDL_CONTROLLER_AXIS_LEFTX, false);
  reading->axes[1] = AxisValue(pad, SDL_CONTROLLER_AXIS_LEFTY, true);
  reading->axes[2] = AxisValue(pad, SDL_CONTROLLER_AXIS_RIGHTX, false);
  reading->axes[3] = AxisValue(pad, SDL_CONTROLLER_AXIS_RIGHTY, true);
  return true;
}

int32_t SdlSubtype(int32_t slot) {
  SDL_GameController* pad = PadIn(slot);
  if (pad == nullptr) return 0;
  switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(pad))) {
    case SDL_JOYSTICK_TYPE_UNKNOWN:
    // An unknown type counts as a plain game controller, because SDL already accepted the device
    // as a controller.
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return 1;
    case SDL_JOYSTICK_TYPE_WHEEL: return 2;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK: return 3;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return 4;
    case SDL_JOYSTICK_TYPE_DANCE_PAD: return 5;
    case SDL_JOYSTICK_TYPE_GUITAR: return 6;
    case SDL_JOYSTICK_TYPE_DRUM_KIT: return 8;
    default: return 0;
  }
}

void SdlVibrate(int32_t slot, uint16_t left, uint16_t right) {
  // The rumble runs for 1000 ms unless another call replaces it.
  if (SDL_GameController* pad = PadIn(slot)) SDL_GameControllerRumble(pad, left, right, 1000);
}

constexpr int kJoystickAxes = 6;
constexpr int kJoystickButtons = 32;

// An SDL hat position in hundredths of degrees clockwise from up.
int32_t HatHundredths(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    // Centred, and any combination SDL does not name, reads as kJoystickPovCentred (65535).
    default: return kJoystickPovCentred;
  }
}

bool SdlDetectJoystick(int32_t joystick) {
  if (joystick < 0 || joystick >= kLegacyJoysticks) return false;
  // Any earlier handle is closed first, so detecting again never leaks a handle. A failed
  // detection leaves the joystick empty.
  CloseJoystick(joystick);
  // The legacy joystick number is used directly as SDL's device index, so joystick 1 exists only
  // when SDL lists at least two devices.
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 || joystick >= SDL_NumJoysticks()) return false;
  SDL_Joystick* stick = SDL_JoystickOpen(joystick);
  if (stick == nullptr) return false;
  g_osProcess.gamepads.joysticks[joystick] = SDL_JoystickInstanceID(stick);
  return true;
}

bool SdlReadJoystick(int32_t joystick, JoystickReading* reading) {
  SDL_Joystick* stick = JoystickIn(joystick);
  if (stick == nullptr) return false;
  SDL_JoystickUpdate();
  if (!SDL_JoystickGetAttached(stick)) return false;
  const int axes = SDL_JoystickNumAxes(stick);
  int32_t* positions[kJoystickAxes] = {&reading->x, &reading->y, &reading->z, &reading->r, &reading->u, &reading->v};
  // SDL's -32768..32767 shifts to 0..65535; an axis the stick lacks reads 32768, the centre.
  for (int a = 0; a < kJoystickAxes; ++a) *positions[a] = (a < axes ? SDL_JoystickGetAxis(stick, a) : 0) + 32768;
  reading->pov = SDL_JoystickNumHats(stick) > 0 ? HatHundredths(SDL_JoystickGetHat(stick, 0)) : kJoystickPovCentred;
  reading->buttons = 0;
  const int buttons = SDL_JoystickNumButtons(stick);
  for (int b = 0; b < kJoystickButtons && b < buttons; ++b) {
    // Button b sets bit b (0-based); buttons beyond 32 are ignored, because the mask has only 32
    // bits.
    if (SDL_JoystickGetButton(stick, b) != 0) reading->buttons |= 1u << b;
  }
  return true;
}

bool SdlJoystickCaps(int32_t joystick, JoystickCaps* caps) {
  SDL_Joystick* stick = JoystickIn(joystick);
  if (stick == nullptr || !SDL_JoystickGetAttached(stick)) return false;
  *caps = JoystickCaps{};
  const char* name = SDL_JoystickName(stick);
  if (name != nullptr) std::snprintf(caps->name, sizeof caps->name, "%s", name);
  // Counts are clamped to what JoystickReading can carry: a stick with 8 axes reports 6.
  caps->axes = std::clamp(SDL_JoystickNumAxes(stick), 0, kJoystickAxes);
  caps->buttons = std::clamp(SDL_JoystickNumButtons(stick), 0, kJoystickButtons);
  constexpr uint32_t kAxisBits[kJoystickAxes] = {0, 0, kJoystickHasZ, kJoystickHasR, kJoystickHasU, kJoystickHasV};
  // The first two entries are 0 because x and y carry no bit; 3 axes set only kJoystickHasZ.
  for (int32_t a = 0; a < caps->axes; ++a) caps->capabilities |= kAxisBits[a];
  if (SDL_JoystickNumHats(stick) > 0) caps->capabilities |= kJoystickHasPov;
  return true;
}

void SdlCloseAll() {
  for (int32_t slot = 0; slot < kGamepadBackendSlots; ++slot) ClosePad(slot);
  for (int32_t joystick = 0; joystick < kLegacyJoysticks; ++joystick) CloseJoystick(joystick);
}

constexpr GamepadBackend kSdlGamepads = {SdlLoad,   SdlScan,           SdlRead,         SdlSubtype,
                                         SdlVibrate, SdlDetectJoystick, SdlReadJoystick, SdlJoystickCaps, SdlCloseAll};

constexpr GamepadBackend kNoGamepads = {
    [] { return false; },
    [] {},
    [](int32_t, GamepadReading*) { return false; },
    [](int32_t) { return 0; },
    [](int32_t, uint16_t, uint16_t) {},
    [](int32_t) { return false; },
    [](int32_t, JoystickReading*) { return false; },
    [](int32_t, JoystickCaps*) { return false; },
    [] {}};

}  // namespace

const GamepadBackend* OS_SdlGamepads() { return &kSdlGamepads; }

const GamepadBackend* OS_NoGamepads() { return &kNoGamepads; }
