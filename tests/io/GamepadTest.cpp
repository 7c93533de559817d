// Gamepad slots over SDL virtual pads: plugging and unplugging with their posted events, the
// values one update reads, the description from the device kind, vibration, the missing library,
// and the legacy joysticks' mouse events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "io/Gamepad_Class.h"
#include "io/IO_State.h"
#include "object/Event_Names.h"
#include "object/Object_Lists.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "support/LoadSave_Request.h"
#include "support/Support_State.h"
#include "testlib/DsMapFixtures.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"
#include "testlib/VirtualPads.h"
#include "variable/Instance_Class.h"

using namespace testsupport;

namespace {

// Fixture helpers that read the gamepad slots and drain the asynchronous queue, so each check sees
// only the events posted since the previous drain.
class GamepadTest : public RuntimeTest {
 protected:
  // The posted events, oldest first, as "<event> <event_type> <pad_index>"; the queue is emptied.
  static std::vector<std::string> TakePosted() {
    std::vector<std::string> posted;
    // The queue is walked from its head along m_next and each entry is inserted at the front of
    // the list, so the list comes out in reverse walking order; for the "oldest first" result this
    // means the head holds the newest entry.
    for (HTTP_REQ_CONTEXT* r = g_support.asyncQueue.head; r != nullptr; r = r->m_next) {
      int32_t map = -1;
      // The completion returns the event number (75 in these tests) and writes the id of its map
      // into map, which starts at -1 in case nothing is written.
      const int32_t number = r->m_completion(r, r->m_userData, &map);
      posted.insert(posted.begin(), std::to_string(number) + " " + MapValue(map, "event_type") + " " +
                                        MapValue(map, "pad_index"));
    }
    // Without this the same events would be read again by the next TakePosted and every later
    // expectation would see duplicates.
    AsyncQueue_FreeAll();
    return posted;
  }
  // No bounds check: i must be a valid slot index.
  static const GamepadSlot& Slot(int32_t i) { return g_io.gamepads.slots[i]; }
};

TEST_F(GamepadTest, APadTakesTheFirstFreeSlotAndUnpluggingGivesOneLostEvent) {
  Gamepad_Init();
  EXPECT_TRUE(g_io.gamepads.loaded);
  // Init alone posts nothing; both pads below are created after it and are only assigned slots by
  // the Detect call.
  EXPECT_TRUE(TakePosted().empty());
  auto first = std::make_unique<VirtualPad>();
  VirtualPad second;
  Gamepad_Detect();
  // Slots are handed out in creation order: the first pad takes slot 0 and the second takes slot
  // 1.
  EXPECT_EQ(TakePosted(), (std::vector<std::string>{"75 gamepad discovered 0", "75 gamepad discovered 1"}));
  EXPECT_STREQ(Slot(0).description, "Xbox 360 Controller (XInput STANDARD GAMEPAD)");

  first->Button(SDL_CONTROLLER_BUTTON_A, true);
  first->Axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
  // Two updates, so previousButtons also holds the pressed state; the expected axis value follows
  // from 16384 / 32768 = 0.5.
  Gamepad_Update();
  Gamepad_Update();
  EXPECT_EQ(Slot(0).buttons[12], 1.0f);
  EXPECT_EQ(Slot(0).previousButtons[12], 1.0f);
  EXPECT_EQ(Slot(0).axes[0], 0.5f);

  // Pulled out: the next update loses it once, and every value reads 0.
  first.reset();
  // Two updates and a Detect after the removal still yield a single lost event.
  Gamepad_Update();
  Gamepad_Update();
  Gamepad_Detect();
  EXPECT_EQ(TakePosted(), std::vector<std::string>{"75 gamepad lost 0"});
  EXPECT_EQ(Slot(0).connected, 0);
  EXPECT_EQ(Slot(0).description[0], '\0');
  EXPECT_EQ(Slot(0).buttons[12], 0.0f);
  EXPECT_EQ(Slot(0).previousButtons[12], 0.0f);
  EXPECT_EQ(Slot(0).axes[0], 0.0f);
  // Removing slot 0's pad does not shift the other pad down; slot 1 keeps it.
  EXPECT_EQ(Slot(1).connected, 1);

  // Plugged back: the free slot 0 again, found at the device change.
  VirtualPad again;
  // An update alone finds nothing new; only the Detect call assigns the new pad, which takes the
  // first free slot, 0.
  Gamepad_Update();
  EXPECT_TRUE(TakePosted().empty());
  Gamepad_Detect();
  EXPECT_EQ(TakePosted(), std::vector<std::string>{"75 gamepad discovered 0"});
}

TEST_F(GamepadTest, OneUpdateReadsButtonsTriggersAndSticksInTheSlotsOrder) {
  VirtualPad pad;
  Gamepad_Init();
  pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  pad.Button(SDL_CONTROLLER_BUTTON_START, true);
  pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);  // the middle of the device's range: 16383 of 32767
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up: SDL's y points down
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 16384);
  Gamepad_Update();
  const GamepadSlot& s = Slot(0);
  // Expected values by slot index: the triggers read 255/256 at 32767 and 127/256 at the middle of
  // the range, not 1 and 0.5.
  const float buttons[16] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.99609375f, 127.0f / 256.0f, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.buttons[i], buttons[i]) << i;
  // Left X at -32768 gives -1, while the y axes are negated: -32768 up gives 32767/32768 and 16384
  // down gives -0.5.
  EXPECT_EQ(s.axes[0], -1.0f);
  EXPECT_EQ(s.axes[1], 32767.0f / 32768.0f);
  EXPECT_EQ(s.axes[2], 32767.0f / 32768.0f);
  EXPECT_EQ(s.axes[3], -0.5f);
}

TEST_F(GamepadTest, TheDescriptionFollowsTheDeviceKind) {
  struct Case {
    SDL_JoystickType type;
    const char* description;
  };
  const Case cases[] = {
      {SDL_JOYSTICK_TYPE_UNKNOWN, "Xbox 360 Controller (XInput STANDARD GAMEPAD)"},
      {SDL_JOYSTICK_TYPE_WHEEL, "Xbox 360 Controller (XInput WHEEL)"},
      {SDL_JOYSTICK_TYPE_ARCADE_STICK, "Xbox 360 Controller (XInput ARCADE STICK)"},
      {SDL_JOYSTICK_TYPE_FLIGHT_STICK, "Xbox 360 Controller (XInput FLIGHT STICK)"},
      {SDL_JOYSTICK_TYPE_DANCE_PAD, "Xbox 360 Controller (XInput DANCE PAD)"},
      {SDL_JOYSTICK_TYPE_GUITAR, "Xbox 360 Controller (XInput GUITAR)"},
      {SDL_JOYSTICK_TYPE_DRUM_KIT, "Xbox 360 Controller (XInput DRUM KIT)"},
      {SDL_JOYSTICK_TYPE_THROTTLE, ""},  // no subtype of its own: the description stays
  };
  Gamepad_Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    VirtualPad pad(c.type);
    // Each pad is mapped and detected into slot 0, then detached and detected out again, so the
    // next case starts with slot 0 free.
    pad.Map();
    Gamepad_Detect();
    EXPECT_EQ(Slot(0).connected, 1);
    EXPECT_STREQ(Slot(0).description, c.description);
    pad.Detach();
    Gamepad_Detect();
    EXPECT_EQ(Slot(0).connected, 0);
  }
  // Discards the discovered and lost events the loop posted.
  AsyncQueue_FreeAll();
}

TEST_F(GamepadTest, VibrationIsSentAtEveryUpdate) {
  VirtualPad pad;
  Gamepad_Init();
  g_io.gamepads.slots[0].vibration[0] = 0.5f;
  g_io.gamepads.slots[0].vibration[1] = 1.0f;
  // Resets the record so the count covers only the two updates below.
  LastRumble() = PadRumble{};
  Gamepad_Update();
  EXPECT_EQ(LastRumble().low, 32767);
  EXPECT_EQ(LastRumble().high, 65535);
  g_io.gamepads.slots[0].vibration[1] = 0.0f;
  Gamepad_Update();
  // The low motor's value is unchanged but is sent again: the count of 2 shows one rumble per
  // update, and 0.5 scales to 32767 where 1.0 scales to 65535.
  EXPECT_EQ(LastRumble().low, 32767);
  EXPECT_EQ(LastRumble().high, 0);
  EXPECT_EQ(LastRumble().count, 2);
}

TEST_F(GamepadTest, WithoutTheLibraryNothingIsFoundAndTheLineIsWrittenOnce) {
  RecordingConsole console;
  tagIConsole* const saved = DebugConsole;
  // The console is swapped so the warning can be captured; it is restored before the text is
  // compared.
  DebugConsole = &console;
  VirtualPad pad;
  // The backend is replaced before Init, so the pad plugged in above is never seen.
  g_io.gamepads.backend = OS_NoGamepads();
  Gamepad_Init();
  Gamepad_Update();
  EXPECT_FALSE(g_io.gamepads.loaded);
  EXPECT_EQ(Slot(0).connected, 0);
  EXPECT_FALSE(Gamepad_CheckLibrary());
  // Two checks, yet the expected text holds the warning only once.
  EXPECT_FALSE(Gamepad_CheckLibrary());
  DebugConsole = saved;
  EXPECT_EQ(console.Text(), "!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
  // The existing pad posted no discovered event.
  EXPECT_EQ(AsyncQueue_Count(), 0);
}

// ---- Legacy joysticks ----

std::vector<int32_t> g_events;

// Builds a room with one instance of an object that handles mouse events 16 to 43, each handler
// recording its own number, so a poll returns every joystick event it raised.
class LegacyJoystickTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_events.clear();
    Room_SetLastInstanceId(100000);
    g_room.run.current = new CRoom();
    const int32_t object = AddObject(-1, "obj");
    for (int32_t number = 16; number <= 43; ++number) {
      AddHandler(object, EVENT_MOUSE, number,
                 [number](CInstance*, CInstance*, ScriptValue*) { g_events.push_back(number); });
    }
    g_room.run.current->AddInstance(0, 0, object);
    // Built after the instance is added, so the handlers are reached when events are dispatched.
    ObjectLists_Build();
  }
  void TearDown() override {
    delete g_room.run.current;
    g_room.run.current = nullptr;
    RuntimeTest::TearDown();
  }
  // Returns only the events raised by this one poll.
  std::vector<int32_t> Poll() {
    g_events.clear();
    PollLegacyJoystick();
    return g_events;
  }
};

TEST_F(LegacyJoystickTest, ButtonsAndStickEndsRaiseTheJoystickMouseEvents) {
  EXPECT_TRUE(Poll().empty());  // no joystick: detected at the first poll, nothing raised
  VirtualPad first;
  EXPECT_TRUE(Poll().empty());  // found only at a device change
  LegacyJoystick_Detect();
  EXPECT_TRUE(Poll().empty());  // at rest
  first.Button(static_cast<SDL_GameControllerButton>(2), true);
  // The first joystick's buttons raise 21 plus the button index: 2 gives 23, and below 7 gives 28.
  EXPECT_EQ(Poll(), std::vector<int32_t>{23});
  first.Button(static_cast<SDL_GameControllerButton>(2), false);
  first.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  EXPECT_EQ(Poll(), std::vector<int32_t>{16});
  first.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  first.Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  first.Button(static_cast<SDL_GameControllerButton>(7), true);
  first.Button(static_cast<SDL_GameControllerButton>(8), true);  // button 9: not a joystick button
  // Left X at -32768 gives 16, X at its maximum gives 17 and Y at its maximum gives 19: each poll
  // raises the events for whatever is held, not only for changes.
  EXPECT_EQ(Poll(), (std::vector<int32_t>{17, 19, 28}));
  // The second joystick has its own numbers.
  VirtualPad second;
  // The second pad is only polled after this device change.
  LegacyJoystick_Detect();
  second.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  second.Button(static_cast<SDL_GameControllerButton>(0), true);
  // The first joystick's held events repeat; the second's up and button 0 raise 33 and 36.
  EXPECT_EQ(Poll(), (std::vector<int32_t>{17, 19, 28, 33, 36}));
  // Pulled out: nothing from it, even before the device change.
  second.Detach();
  EXPECT_EQ(Poll(), (std::vector<int32_t>{17, 19, 28}));
}

}  // namespace
