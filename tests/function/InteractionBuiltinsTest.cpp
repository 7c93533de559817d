// The keyboard and mouse built-ins, called through the registry over the input copies: keys and
// buttons are fed to the live copy as the window procedure feeds them and taken in by a step; the
// live key state and simulated keys go through the fake window service.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "base/VCL.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Interaction.h"
#include "io/Gamepad_Class.h"
#include "io/IO_Main.h"
#include "io/IO_Splash.h"
#include "os/OS_Messages.h"
#include "os/OS_Window.h"
#include "testlib/TestHelpers.h"

namespace builtintest {
namespace {

// Counts message pumps made through the hook installed in SetUp. The clear and handle built-ins
// each pump once.
int32_t g_pumps = 0;

// Registers the interaction built-ins, swaps in the fake window service, a counting pump hook and
// a recording debug console. TearDown puts each back.
class InteractionBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterInteractionFunctions();
    OS_SetWindowService(OS_FakeWindowService());
    // Resets the fake state so keys and sent keys from an earlier test do not leak in.
    OS_FakeWindowState() = OSFakeWindowState{};
    g_pumps = 0;
    // Keeps the previous hook that PumpMessages_SetHook returns, so TearDown can restore it.
    m_savedHook = PumpMessages_SetHook([] { ++g_pumps; });
    IO_StartStep();  // the first step seeds the live copy, as a game's first step does
    m_savedDebug = DebugConsole;
    // Redirects debug output so the not-supported lines can be read back from m_debug.
    DebugConsole = &m_debug;
  }
  void TearDown() override {
    DebugConsole = m_savedDebug;
    PumpMessages_SetHook(m_savedHook);
    OS_SetWindowService(nullptr);
    // Resets the fake state again after the service is detached, leaving nothing for the next
    // test.
    OS_FakeWindowState() = OSFakeWindowState{};
    BuiltinTest::TearDown();
  }

  // Wraps each double as a real and returns the built-in's real answer through CallReal.
  double Real(const char* name, std::vector<double> args = {}) {
    std::vector<ScriptValue> values;
    for (const double a : args) values.push_back(RealValue(a));
    return CallReal(name, std::move(values));
  }

  struct Check {
    const char* name;
    double arg;
    double expected;
  };
  // Calls each named built-in with its single argument. A failure prints the step label and the
  // call.
  void Expect(const char* when, std::initializer_list<Check> checks) {
    for (const Check& c : checks)
      EXPECT_EQ(Real(c.name, {c.arg}), c.expected) << when << ": " << c.name << "(" << c.arg << ")";
  }

  PumpMessagesHook m_savedHook = nullptr;
  testsupport::RecordingConsole m_debug;
  tagIConsole* m_savedDebug = nullptr;
};

TEST_F(InteractionBuiltinsTest, KeyChecksSeeHeldKeysAndPressesAndReleasesOnlyInTheirStep) {
  // With nothing held, key 0 answers 1 and key 1 answers 0. Key 1 asks about every key, as the
  // comment near the end says, so no key is down.
  Expect("nothing held", {{"keyboard_check", 0, 1},
                          {"keyboard_check", 1, 0},
                          {"keyboard_check", 65, 0},
                          {"keyboard_check_pressed", 0, 1},
                          {"keyboard_check_released", 0, 1},
                          {"keyboard_check_released", 1, 0}});

  // The key reaches only the live copy; the checks see it after IO_StartStep takes it in.
  IO_OnKeyDown(65, false);
  IO_StartStep();
  // 256, 65 + 256 and -1 answer 0, so arguments outside the key range do not fold back onto A.
  Expect("A goes down", {{"keyboard_check", 0, 0},
                         {"keyboard_check", 1, 1},
                         {"keyboard_check", 65, 1},
                         {"keyboard_check", 65.4, 1},  // rounded
                         {"keyboard_check", 64.5, 0},  // halves to even: 64
                         {"keyboard_check", 66, 0},
                         {"keyboard_check", 256, 0},
                         {"keyboard_check", 65 + 256, 0},
                         {"keyboard_check", -1, 0},
                         {"keyboard_check_pressed", 65, 1},
                         {"keyboard_check_pressed", 1, 1},
                         {"keyboard_check_pressed", 0, 0},
                         {"keyboard_check_released", 65, 0},
                         {"keyboard_check_released", 0, 1}});

  // A second step with A still down clears pressed while held stays.
  IO_StartStep();
  Expect("A held", {{"keyboard_check", 65, 1}, {"keyboard_check_pressed", 65, 0}, {"keyboard_check_pressed", 0, 1}});

  IO_OnKeyUp(65);
  // The release shows in the step that takes it in.
  IO_StartStep();
  Expect("A goes up", {{"keyboard_check", 65, 0},
                       {"keyboard_check", 0, 1},
                       {"keyboard_check_released", 65, 1},
                       {"keyboard_check_released", 1, 1},
                       {"keyboard_check_released", 0, 0}});

  // One step later the release is gone, and key 0 answers 1 again.
  IO_StartStep();
  Expect("after", {{"keyboard_check_released", 65, 0}, {"keyboard_check_released", 0, 1}});

  // Key 0 itself held counts as a key held, and key 1 asks about every key, itself included.
  IO_OnKeyDown(0, false);
  IO_StartStep();
  Expect("key 0 held", {{"keyboard_check", 0, 0}, {"keyboard_check", 1, 1}});
}

TEST_F(InteractionBuiltinsTest, TheKeyMapReportsOneKeyAsAnother) {
  // A (65) is now reported as B (66).
  Real("keyboard_set_map", {65, 66});
  Real("keyboard_set_map", {300, 65});  // ignored
  EXPECT_EQ(Real("keyboard_get_map", {65}), 66);
  // Unmapped keys answer themselves, including 300 and -4, which lie outside the range the map
  // accepts.
  EXPECT_EQ(Real("keyboard_get_map", {67}), 67);
  EXPECT_EQ(Real("keyboard_get_map", {300}), 300);
  EXPECT_EQ(Real("keyboard_get_map", {-4}), -4);
  IO_OnKeyDown(65, false);
  IO_StartStep();
  // Holding A shows up only as B; A itself reads 0.
  Expect("A mapped to B", {{"keyboard_check", 66, 1}, {"keyboard_check_pressed", 66, 1}, {"keyboard_check", 65, 0}});

  // Unsetting restores every key to itself. The step copy still holds B from before.
  Real("keyboard_unset_map");
  EXPECT_EQ(Real("keyboard_get_map", {65}), 65);
  IO_OnKeyUp(65);  // now reported as A, which never went down
  IO_StartStep();
  // B stays held because its release was never reported.
  Expect("map undone", {{"keyboard_check_released", 65, 1}, {"keyboard_check", 66, 1}});
}

TEST_F(InteractionBuiltinsTest, ButtonChecksAndTheWheel) {
  // With nothing held, button 0 answers 1 and -1 answers 0, like keys 0 and 1. The wheel reports
  // nothing.
  Expect("nothing held", {{"mouse_check_button", 0, 1}, {"mouse_check_button", -1, 0}, {"mouse_wheel_up", 0, 0}});

  // Button 2 goes down with a wheel-up in the same step.
  IO_OnMouseDown(2, 10, 10);
  IO_OnWheelUp();
  IO_StartStep();
  // Buttons 4 and -2 answer 0. The wheel-up shows for this one step only.
  Expect("right goes down", {{"mouse_check_button", -1, 1},
                             {"mouse_check_button", 0, 0},
                             {"mouse_check_button", 2, 1},
                             {"mouse_check_button", 1, 0},
                             {"mouse_check_button", 4, 0},
                             {"mouse_check_button", -2, 0},
                             {"mouse_check_button_pressed", 2, 1},
                             {"mouse_check_button_pressed", -1, 1},
                             {"mouse_check_button_released", 0, 1},
                             {"mouse_wheel_up", 0, 1},
                             {"mouse_wheel_down", 0, 0}});

  // The wheel-up is gone the next step, replaced by the wheel-down.
  IO_OnMouseUp(2, 10, 10);
  IO_OnWheelDown();
  IO_StartStep();
  Expect("right goes up", {{"mouse_check_button", 2, 0},
                           {"mouse_check_button", 0, 1},
                           {"mouse_check_button_pressed", 2, 0},
                           {"mouse_check_button_released", 2, 1},
                           {"mouse_check_button_released", -1, 1},
                           {"mouse_wheel_up", 0, 0},
                           {"mouse_wheel_down", 0, 1}});
}

TEST_F(InteractionBuiltinsTest, ClearsTakeInTheMessagesThenForgetTheirKeysAndButtons) {
  IO_OnKeyDown(65, false);
  IO_OnKeyDown(66, false);
  IO_OnMouseDown(1, 0, 0);
  IO_OnMouseDown(3, 0, 0);
  IO_StartStep();

  // keyboard_clear pumps messages once, then forgets A in the step copy and the live copy.
  Real("keyboard_clear", {65});
  EXPECT_EQ(g_pumps, 1);
  Expect("A cleared", {{"keyboard_check", 65, 0}, {"keyboard_check_pressed", 65, 0}, {"keyboard_check", 66, 1}});
  IO_StartStep();  // the live copy forgot it too
  Expect("next step", {{"keyboard_check", 65, 0}, {"keyboard_check", 66, 1}});

  // Clearing 3 leaves button 1 held. -1 clears every button. Each mouse_clear pumps once, bringing
  // the total to 3.
  Real("mouse_clear", {3});
  Expect("middle cleared", {{"mouse_check_button", 3, 0}, {"mouse_check_button", 1, 1}});
  Real("mouse_clear", {-1});
  Expect("all buttons cleared", {{"mouse_check_button", -1, 0}});
  EXPECT_EQ(g_pumps, 3);

  IO_OnMouseDown(1, 0, 0);
  IO_StartStep();
  // io_clear forgets all keys and buttons. It and io_handle each pump once, making 5.
  Real("io_clear");
  Expect("all cleared", {{"keyboard_check", 1, 0}, {"mouse_check_button", -1, 0}});
  Real("io_handle");
  EXPECT_EQ(g_pumps, 5);
}

TEST_F(InteractionBuiltinsTest, DirectChecksNumLockAndSimulatedKeysUseTheSystemKeyState) {
  OSFakeWindowState& w = OS_FakeWindowState();
  // Fake system key state: A is down, and 20 is toggled but not down.
  w.keys[65] = kOSKeyDown;
  w.keys[20] = kOSKeyToggled;  // caps lock on but not held
  // The direct check truncates: 65.9 reads A, 64.9 reads 64. A toggled-only key reads 0, and 321
  // reads 0.
  Expect("live keys", {{"keyboard_check_direct", 65, 1},
                       {"keyboard_check_direct", 65.9, 1},  // truncated
                       {"keyboard_check_direct", 64.9, 0},
                       {"keyboard_check_direct", 20, 0},
                       {"keyboard_check_direct", 256 + 65, 0},
                       {"keyboard_check", 65, 0}});  // the step copy saw nothing

  struct NumLock {
    uint16_t state;
    double answer;
  };
  // Num lock reads 1 only when the state is exactly toggled. The down flag, alone or with toggled,
  // gives 0.
  for (const NumLock& n :
       {NumLock{0, 0}, NumLock{kOSKeyToggled, 1}, NumLock{kOSKeyToggled | kOSKeyDown, 0}, NumLock{kOSKeyDown, 0}}) {
    w.keys[144] = n.state;
    EXPECT_EQ(Real("keyboard_get_numlock"), n.answer) << n.state;
  }

  // Setting the state it has sends nothing; the other state is a press and a release of num lock.
  w.keys[144] = kOSKeyToggled;
  // 0.5 counts as on, matching the toggled state, so nothing is sent. 0.49 counts as off, and a
  // press and release go out.
  Real("keyboard_set_numlock", {0.5});
  EXPECT_TRUE(w.sentKeys.empty());
  Real("keyboard_set_numlock", {0.49});
  // With num lock off, asking for off sends nothing.
  w.keys[144] = 0;
  Real("keyboard_set_numlock", {0});
  Real("keyboard_key_press", {37.5});  // halves to even: 38
  Real("keyboard_key_release", {38});
  // Two events come from the 0.49 call and two from the press and release of key 38.
  ASSERT_EQ(w.sentKeys.size(), 4u);
  const std::vector<std::pair<int32_t, bool>> expected = {{144, false}, {144, true}, {38, false}, {38, true}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(w.sentKeys[i].key, expected[i].first) << i;
    EXPECT_EQ(w.sentKeys[i].release, expected[i].second) << i;
  }
}

TEST_F(InteractionBuiltinsTest, RegistersTheWholeGroupInItsOrder) {
  const std::pair<const char*, int32_t> rows[] = {
      {"splash_set_caption", 1}, {"splash_set_fullscreen", 1}, {"splash_set_border", 1}, {"splash_set_size", 2},
      {"splash_set_adapt", 1}, {"splash_set_top", 1}, {"splash_set_color", 1}, {"splash_set_main", 1},
      {"splash_set_scale", 1}, {"splash_set_cursor", 1}, {"splash_set_interrupt", 1}, {"splash_set_stop_key", 1},
      {"splash_set_stop_mouse", 1}, {"splash_show_video", 2}, {"splash_show_image", 2}, {"splash_show_text", 2},
      {"show_image", 3}, {"show_video", 3}, {"show_text", 4}, {"show_message", 1}, {"show_question", 1},
      {"show_message_async", 1}, {"show_question_async", 1}, {"show_error", 2}, {"show_info", 0}, {"load_info", 1},
      {"highscore_show", 1}, {"highscore_set_background", 1}, {"highscore_set_border", 1},
      {"highscore_set_font", 3}, {"highscore_set_strings", 3}, {"highscore_set_colors", 3},
      {"highscore_show_ext", 7}, {"highscore_clear", 0}, {"highscore_add", 2}, {"highscore_add_current", 0},
      {"highscore_value", 1}, {"highscore_name", 1}, {"draw_highscore", 4}, {"show_message_ext", 4},
      {"message_background", 1}, {"message_button", 1}, {"message_alpha", 1}, {"message_text_font", 4},
      {"message_button_font", 4}, {"message_input_font", 4}, {"message_mouse_color", 1},
      {"message_input_color", 1}, {"message_position", 2}, {"message_size", 2}, {"message_caption", 2},
      {"show_menu", 2}, {"show_menu_pos", 4}, {"get_integer", 2}, {"get_integer_async", 2}, {"get_string", 2},
      {"get_string_async", 2}, {"get_login_async", 2}, {"get_color", 1}, {"get_open_filename", 2},
      {"get_save_filename", 2}, {"get_open_filename_ext", 4}, {"get_save_filename_ext", 4},
      {"get_directory", 1}, {"get_directory_alt", 2}, {"keyboard_get_numlock", 0}, {"keyboard_set_numlock", 1},
      {"keyboard_key_press", 1}, {"keyboard_key_release", 1}, {"keyboard_set_map", 2}, {"keyboard_get_map", 1},
      {"keyboard_unset_map", 0}, {"keyboard_check", 1}, {"keyboard_check_pressed", 1},
      {"keyboard_check_released", 1}, {"keyboard_check_direct", 1}, {"mouse_check_button", 1},
      {"mouse_check_button_pressed", 1}, {"mouse_check_button_released", 1}, {"mouse_wheel_up", 0},
      {"mouse_wheel_down", 0}, {"joystick_exists", 1}, {"joystick_direction", 1}, {"joystick_name", 1},
      {"joystick_axes", 1}, {"joystick_buttons", 1}, {"joystick_has_pov", 1}, {"joystick_check_button", 2},
      {"joystick_xpos", 1}, {"joystick_ypos", 1}, {"joystick_zpos", 1}, {"joystick_rpos", 1},
      {"joystick_upos", 1}, {"joystick_vpos", 1}, {"joystick_pov", 1}, {"keyboard_clear", 1}, {"mouse_clear", 1},
      {"io_clear", 0}, {"io_handle", 0}, {"device_mouse_dbclick_enable", 0}, {"keyboard_wait", 0},
      {"mouse_wait", 0}};
  ASSERT_EQ(std::size(rows), 102u);
  int32_t first = -1;
  ASSERT_TRUE(FindFunctionIndex("splash_set_caption", &first));
  // Entries are compared by position from the first row. A row inserted or removed anywhere fails
  // every later row.
  for (size_t i = 0; i < std::size(rows); ++i) {
    const BuiltinFunctionEntry& entry = g_VM.functions[first + static_cast<int32_t>(i)];
    EXPECT_STREQ(entry.name, rows[i].first) << i;
    EXPECT_EQ(entry.argCount, rows[i].second) << rows[i].first;
  }
  // The default window caption; the question box below uses it as its caption.
  EXPECT_EQ(Interaction_WindowCaption(), "Made with Tallowick");
}

TEST_F(InteractionBuiltinsTest, WhatIsNotProvidedSaysSoAndAnswersItsFixedResult) {
  const struct {
    const char* name;
    int32_t argc;
    const char* line;
    int answer;  // -1: the result is left alone, 2: the empty text
  } cases[] = {
      {"show_info", 0, "show_info(str) not supported\n", -1},
      {"load_info", 1, "load_info(str) not supported\n", 0},
      {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", 1},
      {"message_background", 1, "message_background(back) not impleneted\n", -1},
      {"message_button", 1, "message_button(spr) not impleneted\n", -1},
      {"message_alpha", 1, "message_alpha(alpha) not impleneted\n", -1},
      {"message_text_font", 4, "message_text_font(name,size,color,style) not impleneted\n", -1},
      {"message_button_font", 4, "message_button_font(name,size,color,style) not impleneted\n", -1},
      {"message_input_font", 4, "message_input_font(name,size,color,style) not impleneted\n", -1},
      {"message_mouse_color", 1, "message_mouse_color(col) not impleneted\n", -1},
      {"message_input_color", 1, "message_input_color(col) not impleneted\n", -1},
      {"message_position", 2, "message_position(x,y) not impleneted\n", -1},
      {"message_size", 2, "message_size(w,h)not impleneted\n", -1},
      {"message_caption", 2, "message_caption(show,str) not impleneted\n", -1},
      {"show_menu", 2, "show_menu(str,default) not implemented.\n", 0},
      {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", 0},
      {"get_color", 1, "get_color(def) is not implemented\n", 0},
      {"get_directory", 1, "get_directory(dname) not implemented.\n", 2},
      {"get_directory_alt", 2, "get_directory_alt(capt,root) not implemented.\n", 2},
  };
  for (const auto& c : cases) {
    m_debug.Clear();
    // Each is called with argc copies of real 7, and the debug text must match letter for letter.
    const Answer a = Call(c.name, std::vector<ScriptValue>(static_cast<size_t>(c.argc), RealValue(7)));
    EXPECT_EQ(m_debug.Text(), c.line) << c.name;
    if (c.answer == 2) {
      EXPECT_EQ(a.kind, VALUE_STRING) << c.name;
      EXPECT_EQ(a.text, "") << c.name;
    } else {
      EXPECT_EQ(a.kind, VALUE_REAL) << c.name;
      // An answer of -1 is checked as real 0, the value the result keeps when the built-in leaves
      // it alone.
      EXPECT_EQ(a.real, c.answer < 0 ? 0 : c.answer) << c.name;
    }
  }
  // None of these calls reported an error.
  EXPECT_EQ(TakeError(), "");
}

TEST_F(InteractionBuiltinsTest, BoxesShowTheirTextAndShowErrorReportsWithItsAbortFlag) {
  {
    // The recorder answers No to every box, so show_question answers 0.
    testsupport::MessageBoxRecorder boxes(MessageBoxAnswer::No);
    // A real with a fraction is shown with two decimals (2.50), an integral one with none (3).
    EXPECT_EQ(Real("show_message", {2.5}), 1);
    // A bare # becomes a line break (\r), while \# becomes a literal #.
    EXPECT_EQ(Call("show_message", {testsupport::Str("a#b\\#c")}).real, 1);
    EXPECT_EQ(Real("show_message", {3}), 1);
    EXPECT_EQ(Call("show_question", {testsupport::Str("sure?")}).real, 0);
    ASSERT_EQ(boxes.boxes().size(), 4u);
    EXPECT_EQ(boxes.boxes()[0].text, "2.50");
    EXPECT_EQ(boxes.boxes()[1].text, "a\rb#c");
    EXPECT_EQ(boxes.boxes()[2].text, "3");
    EXPECT_EQ(boxes.boxes()[3].caption, "Made with Tallowick");
    EXPECT_EQ(boxes.boxes()[3].kind, MessageBoxKind::YesNo);
  }
  {
    testsupport::MessageBoxRecorder boxes(MessageBoxAnswer::Yes);
    EXPECT_EQ(Call("show_question", {testsupport::Str("sure?")}).real, 1);
  }
  // The prompts answer what they propose; the pickers answer nothing.
  EXPECT_EQ(Call("get_string", {testsupport::Str("name?"), RealValue(1.5)}).text, "1.50");
  EXPECT_EQ(Call("get_integer", {testsupport::Str("n?"), RealValue(7.5)}).real, 8);
  EXPECT_EQ(Call("get_integer", {testsupport::Str("n?"), testsupport::Str("12abc")}).real, 12);
  // The file pickers answer empty text.
  EXPECT_EQ(Call("get_open_filename", {testsupport::Str("*.txt"), testsupport::Str("a.txt")}).text, "");

  // Set to true first so the first check shows the flag was cleared.
  bool fatal = true;
  // 0.4 gives a non-fatal error. 0.5 below gives a fatal one, so half counts as set.
  Call("show_error", {testsupport::Str("bad thing"), RealValue(0.4)});
  EXPECT_NE(TakeError(&fatal).find("bad thing"), std::string::npos);
  EXPECT_FALSE(fatal);
  Call("show_error", {testsupport::Str("worse"), RealValue(0.5)});
  EXPECT_NE(TakeError(&fatal).find("worse"), std::string::npos);
  EXPECT_TRUE(fatal);
}

TEST_F(InteractionBuiltinsTest, SplashSettingsAreKeptAndTheShowsAnswerAtOnce) {
  // 0.5 turns fullscreen on.
  Real("splash_set_fullscreen", {0.5});
  // Height 240.5 is stored as 240.
  Real("splash_set_size", {320, 240.5});
  EXPECT_TRUE(Splash_Settings().fullscreen);
  EXPECT_EQ(Splash_Settings().width, 320);
  EXPECT_EQ(Splash_Settings().height, 240);
  // A last key is set so the clearing done by the show can be observed.
  IO_SetLastKey(65);
  Call("splash_show_video", {testsupport::Str("intro.ogv"), RealValue(1)});
  EXPECT_EQ(IO_GetLastKey(), 0);  // the input was cleared
}

TEST_F(InteractionBuiltinsTest, WaitsReturnAtOnceWhenNobodyCanPress) {
  // With no one to press, keyboard_wait returns at once but still clears the last key.
  IO_SetLastKey(65);
  Real("keyboard_wait");  // headless: no wait
  EXPECT_EQ(IO_GetLastKey(), 0);
  Real("mouse_wait");
  EXPECT_EQ(IO_GetMouseLastButton(0), 0);
}

// A virtual joystick of six axes, 32 buttons and a hat.
class VirtualStick {
 public:
  // Starts the SDL joystick subsystem only if it is not running, then attaches and opens a virtual
  // flight stick. The destructor closes and detaches it, so no device outlives the test.
  VirtualStick() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
      EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    }
    m_device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 6, 32, 1);
    EXPECT_GE(m_device, 0) << SDL_GetError();
    m_stick = SDL_JoystickOpen(m_device);
    EXPECT_NE(m_stick, nullptr) << SDL_GetError();
  }
  ~VirtualStick() {
    SDL_JoystickClose(m_stick);
    SDL_JoystickDetachVirtual(m_device);
  }
  // Takes raw SDL axis values, -32768 to 32767.
  void Axis(int axis, int value) { SDL_JoystickSetVirtualAxis(m_stick, axis, static_cast<Sint16>(value)); }
  void Hat(Uint8 hat) { SDL_JoystickSetVirtualHat(m_stick, 0, hat); }
  void Button(int button, bool down) { SDL_JoystickSetVirtualButton(m_stick, button, down ? 1 : 0); }

 private:
  int m_device = -1;
  SDL_Joystick* m_stick = nullptr;
};

TEST_F(InteractionBuiltinsTest, JoysticksAnswerTheirStickHatAndButtons) {
  // Detection reads the current device list; it runs again below once the virtual stick is
  // attached.
  LegacyJoystick_Detect();
  Expect("no joystick", {{"joystick_exists", 1, 0},
                         {"joystick_direction", 1, 101},
                         {"joystick_axes", 1, 0},
                         {"joystick_has_pov", 1, 0},
                         {"joystick_xpos", 1, 0},
                         {"joystick_pov", 1, -1},
                         {"joystick_check_button", 1, 0}});
  EXPECT_EQ(Call("joystick_name", {RealValue(1)}).text, "");

  VirtualStick stick;
  LegacyJoystick_Detect();
  // Both axes at their minimum read as up-left, and xpos maps -32768 to (0 / 32767) - 1 = -1.
  stick.Axis(0, -32768);
  stick.Axis(1, -32768);
  Expect("up-left", {{"joystick_exists", 1, 1},
                     {"joystick_exists", 2, 0},  // id 2 is the second joystick
                     {"joystick_direction", 7, 103},
                     {"joystick_xpos", 1, -1},
                     {"joystick_axes", 1, 6},
                     {"joystick_buttons", 1, 32},
                     {"joystick_has_pov", 1, 1},
                     {"joystick_pov", 1, -1}});
  EXPECT_FALSE(Call("joystick_name", {RealValue(1)}).text.empty());
  // x at -1 maps to 32767 / 32767 - 1 = 0 and z at 32767 maps to 65535 / 32767 - 1. With y at its
  // maximum, the stick reads straight down.
  stick.Axis(0, -1);
  stick.Axis(1, 32767);
  stick.Axis(2, 32767);
  // The hat pointing right reads as pov 90.
  stick.Hat(SDL_HAT_RIGHT);
  // SDL button 31 answers as button 32, so buttons count from 1; 0 and 33 answer 0.
  stick.Button(31, true);
  Expect("down", {{"joystick_direction", 1, 98},
                  {"joystick_xpos", 1, 32767 / 32767.0 - 1},
                  {"joystick_zpos", 1, 65535 / 32767.0 - 1},
                  {"joystick_pov", 1, 90}});
  EXPECT_EQ(Real("joystick_check_button", {1, 32}), 1);
  EXPECT_EQ(Real("joystick_check_button", {1, 31}), 0);
  EXPECT_EQ(Real("joystick_check_button", {1, 33}), 0);
  EXPECT_EQ(Real("joystick_check_button", {1, 0}), 0);
}

}  // namespace
}  // namespace builtintest
