// The gamepad built-ins over an SDL virtual pad: dead zone, inverted axes, triggers, axes read as
// buttons, pressed and released, the range and argument errors, negative indexes, vibration,
// the colour line, and the answers without the controller library.
#include <SDL.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "function/Function_Gamepad.h"
#include "io/Gamepad_Class.h"
#include "io/IO_State.h"
#include "support/LoadSave_Request.h"
#include "testlib/VirtualPads.h"

namespace builtintest {
namespace {

using testsupport::LastRumble;
using testsupport::PadRumble;
using testsupport::RecordingConsole;
using testsupport::VirtualPad;

ScriptValue R(double v) { return RealValue(v); }

// Constant indexes passed in place of plain button and axis numbers. The tests compare each one
// with its plain counterpart, for example kAxisLH against axis 0.
constexpr double kFace1 = 0x8001, kShoulderLB = 0x8007, kPadU = 0x800D;
constexpr double kAxisLH = 0x8011, kAxisLV = 0x8012, kAxisRV = 0x8014;

// Fixture: records debug-console output in m_debug. Plug adds a virtual pad, and TearDown drops
// that pad before the base teardown.
class GamepadBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    m_savedDebug = DebugConsole;
    DebugConsole = &m_debug;
  }
  void TearDown() override {
    DebugConsole = m_savedDebug;
    m_pad.reset();
    BuiltinTest::TearDown();
  }
  // A pad in slot 0, registered and read once.
  VirtualPad& Plug() {
    m_pad = std::make_unique<VirtualPad>();
    // The pad is made first, so registration finds it in slot 0.
    RegisterGamepadFunctions();
    // Whatever registration queued is freed before the test starts.
    AsyncQueue_FreeAll();
    return *m_pad;
  }
  // Calls a (pad, index) reader and returns its real result.
  double Read(const char* name, double pad, double index) { return CallReal(name, {R(pad), R(index)}); }

  RecordingConsole m_debug;
  tagIConsole* m_savedDebug = nullptr;
  std::unique_ptr<VirtualPad> m_pad;
};

TEST_F(GamepadBuiltinsTest, AxesTakeTheDeadZoneAndTheVerticalConstantsPointDown) {
  VirtualPad& pad = Plug();
  EXPECT_EQ(CallReal("gamepad_is_supported", {}), 1);
  // This reports 4 devices while only pad 0 is connected, so it counts slots, not pads.
  EXPECT_EQ(CallReal("gamepad_get_device_count", {}), 4);
  EXPECT_EQ(CallReal("gamepad_is_connected", {R(0)}), 1);
  EXPECT_EQ(CallReal("gamepad_is_connected", {R(1)}), 0);
  // A pad index of 0.4 names pad 0.
  EXPECT_EQ(Call("gamepad_get_description", {R(0.4)}).text, "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
  EXPECT_EQ(CallReal("gamepad_axis_count", {R(0)}), 4);
  EXPECT_EQ(CallReal("gamepad_button_count", {R(0)}), 16);
  EXPECT_EQ(CallReal("gamepad_button_count", {R(1)}), 0);

  Call("gamepad_set_axis_deadzone", {R(0), R(0.25)});
  EXPECT_EQ(CallReal("gamepad_get_axis_deadzone", {R(0)}), 0.25);
  struct Case {
    int16_t x;
    double expected;
  };
  // With a dead zone of 0.25, x = 16384 is 0.5 of the range, rescaled to (0.5 - 0.25) / (1 - 0.25)
  // = 1/3. x = 6554 is about 0.2, inside the dead zone, so it reads 0. x = -32768 reads the full
  // -1.
  const Case cases[] = {{16384, 1.0 / 3.0}, {6554, 0.0}, {-32768, -1.0}, {0, 0.0}};
  for (const Case& c : cases) {
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
    Gamepad_Update();
    EXPECT_NEAR(Read("gamepad_axis_value", 0, kAxisLH), c.expected, 1e-6) << c.x;
    // Plain axis 0 reads the same stick as kAxisLH.
    EXPECT_NEAR(Read("gamepad_axis_value", 0, 0), c.expected, 1e-6) << c.x;
  }
  // A dead zone of the whole range leaves nothing, not 0 / 0.
  Call("gamepad_set_axis_deadzone", {R(0), R(1)});
  // A dead zone of 1 makes the rescale's divisor 1 - 1 = 0. The test requires 0, not a division
  // result.
  Gamepad_Update();
  EXPECT_EQ(Read("gamepad_axis_value", 0, kAxisLH), 0.0);
  // Pushed down: the vertical constants report it as positive, the plain axis as negative.
  Call("gamepad_set_axis_deadzone", {R(0), R(0)});
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, -16384);
  // The constants give the SDL value over 32768 (RIGHTY -16384 reads -0.5). A plain index negates
  // it (LEFTY 32767 reads -1 on axis 1 but +1 on kAxisLV).
  Gamepad_Update();
  EXPECT_NEAR(Read("gamepad_axis_value", 0, kAxisLV), 1.0, 1e-4);
  EXPECT_NEAR(Read("gamepad_axis_value", 0, 1), -1.0, 1e-4);
  EXPECT_EQ(Read("gamepad_axis_value", 0, kAxisRV), -0.5);
  // Four axes are reported, so index 4 is out of range.
  EXPECT_EQ(Read("gamepad_axis_value", 0, 4), 0);       // beyond the count
  EXPECT_EQ(Read("gamepad_axis_value", 0, -1), 0);      // negative
  EXPECT_EQ(Read("gamepad_axis_value", 0, -32767), 0);  // negative, though its bit 0x8000 is set
  EXPECT_EQ(Read("gamepad_axis_value", 5, 1), 0);       // no such pad
}

TEST_F(GamepadBuiltinsTest, ButtonsTriggersAndAxesAsButtons) {
  VirtualPad& pad = Plug();
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  Gamepad_Update();
  // A full trigger reads 0.99609375, which is 255/256, so it never reaches exactly 1.
  EXPECT_EQ(Read("gamepad_button_value", 0, kShoulderLB), 0.99609375);
  EXPECT_EQ(Read("gamepad_button_check", 0, kShoulderLB), 1);
  EXPECT_EQ(Read("gamepad_button_check_pressed", 0, kFace1), 1);
  EXPECT_EQ(Read("gamepad_button_check_pressed", 0, 12), 1);
  EXPECT_EQ(Read("gamepad_button_check", 0, 0x8020), 0);  // an unknown constant is button 0

  // Held: no longer pressed; let go: released once.
  Gamepad_Update();
  EXPECT_EQ(Read("gamepad_button_check_pressed", 0, kFace1), 0);
  EXPECT_EQ(Read("gamepad_button_check", 0, kFace1), 1);
  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  Gamepad_Update();
  EXPECT_EQ(Read("gamepad_button_check_released", 0, kFace1), 1);
  // A release is reported for one update only.
  Gamepad_Update();
  EXPECT_EQ(Read("gamepad_button_check_released", 0, kFace1), 0);

  // A threshold above the trigger's value: not down.
  Call("gamepad_set_button_threshold", {R(0), R(1)});
  EXPECT_EQ(CallReal("gamepad_get_button_threshold", {R(0)}), 1);
  EXPECT_EQ(Read("gamepad_button_check", 0, kShoulderLB), 0);
  Call("gamepad_set_button_threshold", {R(0), R(0.5)});

  // Axes as buttons: 0x1000 the positive side above the dead zone, with 0x2000 the negative side's
  // magnitude; 0x4000 changes nothing.
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, -32768);
  Gamepad_Update();
  // The low bits choose the axis. 0x1000 reads axis 0's positive half (0.5). 0x3000 reads its
  // negative half (0). 0x3002 reads axis 2, pushed fully negative, as 1. 0x1002 reads that axis's
  // positive half as 0.
  EXPECT_EQ(Read("gamepad_button_value", 0, 0x1000), 0.5);
  EXPECT_EQ(Read("gamepad_button_value", 0, 0x3000), 0);
  EXPECT_EQ(Read("gamepad_button_value", 0, 0x3002), 1);
  EXPECT_EQ(Read("gamepad_button_value", 0, 0x7002), 1);
  EXPECT_EQ(Read("gamepad_button_value", 0, 0x1002), 0);
  // Axis 2 moved this update, and its value of 1 passes the 0.5 threshold, so it counts as newly
  // pressed.
  EXPECT_EQ(Read("gamepad_button_check_pressed", 0, 0x3002), 1);
  EXPECT_EQ(Read("gamepad_axis_value", 0, 0x100A), 0.99609375);  // button 10 as it is

  // Negative indexes name nothing, whatever their bits.
  pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  Gamepad_Update();
  EXPECT_EQ(Read("gamepad_button_value", 0, kPadU), 1);
  for (double index : {-1.0, -5.0, -32767.0, -4096.0}) {
    EXPECT_EQ(Read("gamepad_button_value", 0, index), 0) << index;
    EXPECT_EQ(Read("gamepad_button_check", 0, index), 0) << index;
    EXPECT_EQ(Read("gamepad_button_check_pressed", 0, index), 0) << index;
    EXPECT_EQ(Read("gamepad_button_check_released", 0, index), 0) << index;
  }
  // The pad has 16 buttons, so index 16 is out of range.
  EXPECT_EQ(Read("gamepad_button_value", 0, 16), 0);
}

TEST_F(GamepadBuiltinsTest, RangeAndArgumentErrorsChangeNothing) {
  Plug();
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* error;
  };
  // Each case lists its real arguments and the message expected in the report; an empty message
  // means no report at all.
  const Case cases[] = {
      {"gamepad_set_button_threshold", {0, 1.5}, "Button threshold is outside the accepted range"},
      {"gamepad_set_button_threshold", {0, -0.01}, "Button threshold is outside the accepted range"},
      {"gamepad_set_axis_deadzone", {0, 2}, "Axis dead zone is outside the accepted range"},
      {"gamepad_set_axis_deadzone", {0, NAN}, "Axis dead zone is outside the accepted range"},
      {"gamepad_set_axis_deadzone", {9, 2}, ""},  // no such pad: no error
      {"gamepad_button_check", {0}, "Wrong number of arguments to function or script."},
      {"gamepad_axis_value", {0}, "Wrong number of arguments to function or script."},
      {"gamepad_set_vibration", {0, 1}, "Wrong number of arguments to function or script."},
      {"gamepad_is_connected", {}, "Wrong number of arguments to function or script."},
      {"gamepad_set_colour", {0}, "Wrong number of arguments to function or script."},
  };
  for (const Case& c : cases) {
    std::vector<ScriptValue> args;
    for (double v : c.args) args.push_back(R(v));
    // fatal starts as true, so the check below proves that the report was not fatal.
    bool fatal = true;
    EXPECT_EQ(CallReal(c.name, args), 0) << c.name;
    const std::string error = TakeError(&fatal);
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.name;
    } else {
      // The message must stand on its own line, with newlines on both sides.
      EXPECT_NE(error.find(std::string("\n") + c.error + "\n"), std::string::npos) << c.name << ": " << error;
      EXPECT_FALSE(fatal) << c.name;
    }
  }
  // These values show that the rejected threshold (1.5, -0.01) and dead zone (2, NaN) left the
  // settings as they were.
  EXPECT_EQ(CallReal("gamepad_get_button_threshold", {R(0)}), 0.5);
  EXPECT_EQ(CallReal("gamepad_get_axis_deadzone", {R(0)}), 0);
  EXPECT_EQ(Call("gamepad_get_description", {R(-1)}).text, "");
}

TEST_F(GamepadBuiltinsTest, VibrationReachesThePadAndTheColourIsOnlyWritten) {
  Plug();
  // The recorded rumble is cleared, so earlier tests cannot affect the values read below.
  LastRumble() = PadRumble{};
  Call("gamepad_set_vibration", {R(0), R(0.5), R(3)});
  // The vibration reaches the pad only on the next Gamepad_Update.
  Gamepad_Update();
  // 0.5 × 65535 = 32767.5, which becomes 32767; 3 is clamped to 65535. Likewise -1 becomes 0, and
  // 0.25 × 65535 = 16383.75 becomes 16383.
  EXPECT_EQ(LastRumble().low, 32767);
  EXPECT_EQ(LastRumble().high, 65535);
  Call("gamepad_set_vibration", {R(0), R(-1), R(0.25)});
  Gamepad_Update();
  EXPECT_EQ(LastRumble().low, 0);
  EXPECT_EQ(LastRumble().high, 16383);
  Call("gamepad_set_vibration", {R(0), R(NAN), R(1)});  // not a number: no vibration
  Gamepad_Update();
  EXPECT_EQ(LastRumble().low, 0);
  EXPECT_EQ(LastRumble().high, 65535);

  // The log is cleared, so only the two colour lines are compared.
  m_debug.Clear();
  Call("gamepad_set_color", {R(0), R(0x123456)});
  Call("gamepad_set_colour", {R(1), R(0x0000FF)});
  // Both spellings only log a line, even for pad 1, which is not connected. Nothing reaches the
  // pad.
  EXPECT_EQ(m_debug.Text(), "setting pad color to 0x1563412\nsetting pad color to 0x1ff0000\n");
}

TEST_F(GamepadBuiltinsTest, WithoutTheLibraryEveryReaderAnswersZeroAfterOneLine) {
  VirtualPad pad;
  // The backend is swapped before registration, so the built-ins bind to the one without gamepads
  // even though a virtual pad exists.
  g_io.gamepads.backend = OS_NoGamepads();
  RegisterGamepadFunctions();
  EXPECT_EQ(CallReal("gamepad_is_supported", {}), 0);
  EXPECT_EQ(CallReal("gamepad_is_connected", {R(0)}), 0);
  for (const char* name : {"gamepad_button_check", "gamepad_button_value", "gamepad_axis_value"}) {
    EXPECT_EQ(Read(name, 0, 0), 0) << name;
  }
  Call("gamepad_set_vibration", {R(0), R(1), R(1)});
  Call("gamepad_set_color", {R(0), R(255)});
  // Across all these calls, only this one line is logged.
  EXPECT_EQ(m_debug.Text(), "!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

}  // namespace
}  // namespace builtintest
