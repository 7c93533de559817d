// A script that never yields, stopped once the player closes the window: the game runs whole in
// the test's process on a clock of the test's own, which moves 0.1 s at every message pump, so
// the 2 s of grace are counted exactly and the test takes no real time for them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code/Code_State.h"
#include "code/Code_Stop.h"
#include "os/OS_Clock.h"
#include "os/OS_Messages.h"
#include "testlib/InProcessGame.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;

namespace {

constexpr int64_t kPumpStepUs = 100000;

// The clock: it moves by itself (no virtual advance), only when the pump hook moves it.
int64_t g_nowUs = 0;
int64_t Frequency() { return 1000000; }
int64_t Counter() { return g_nowUs; }
uint32_t TickCountMs() { return static_cast<uint32_t>(g_nowUs / 1000); }
void SleepMs(int64_t ms) { g_nowUs += ms * 1000; }
const TimingClockSource kTestClock = {Frequency, Counter, TickCountMs, SleepMs, nullptr};

// What the player did and saw, on the test's clock.
struct Seen {
  int32_t pumps = 0;        // pumps since the game started running
  int64_t closedAt = -1;    // when the window was closed
  int64_t stoppedAt = -1;   // the first pump that found a script stopped
} g_seen;

// The player: closes the window at the 10th pump of the running game, which falls inside the
// step that never ends.
void CloseTheWindowWhileLooping() {
  g_nowUs += kPumpStepUs;
  if (g_seen.closedAt < 0 && !Run_IsRunning()) return;
  ++g_seen.pumps;
  if (g_seen.closedAt < 0 && g_seen.pumps == 10) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&close), 1) << SDL_GetError();
    g_seen.closedAt = g_nowUs;
  }
  if (g_seen.stoppedAt < 0 && g_code.stop.stopped) g_seen.stoppedAt = g_nowUs;
}

class ScriptStopTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Timing_SetClockSource(&kTestClock);
  }
  void TearDown() override {
    Timing_SetClockSource(nullptr);
    RuntimeTest::TearDown();
  }
};

// Every loop shape on every way of running code (the machine's decoded steps, its word loop, its
// general handlers, the tree interpreter): the step loops for ever, and so does the game-end
// event. Closing the window stops the step 2 s later with the run-time error; the game then ends
// through its normal end, whose game-end event runs once and is stopped at once.
TEST_F(ScriptStopTest, ALoopThatNeverYieldsStopsTwoSecondsAfterTheWindowCloses) {
  const char* const loops[] = {
      "while (true) {}",
      "for (i = 0; i >= 0; i += 1) {}",
      "do { n += 1; } until (false)",
      "repeat (2000000000) { n += 1; }",
  };
  struct Engine {
    const char* paths;  // RUNNER_VM_PATHS
    const char* arguments;
  };
  const Engine engines[] = {{"", ""}, {"words", ""}, {"general", ""}, {"", "-oldexec"}};
  TempDir dir;
  for (const char* loop : loops) {
    ObjectEntry object;
    object.name = "looper";
    object.events[0] = {ObjectEvent{0, ActionCode{"i = 0; n = 0;"}}};
    object.events[3] = {ObjectEvent{0, ActionCode{std::string("show_debug_message(\"looping\"); ") + loop}}};
    object.events[7] = {ObjectEvent{3, ActionCode{std::string("show_debug_message(\"game end\"); ") + loop}}};
    const std::string path = dir.file("looper.win");
    ASSERT_TRUE(WriteOneObjectGame(object, path));
    for (const Engine& engine : engines) {
      SCOPED_TRACE(std::string(loop) + ", paths '" + engine.paths + "' " + engine.arguments);
      EnvOverride paths("RUNNER_VM_PATHS", engine.paths);
      g_seen = Seen{};
      std::vector<std::string> lines;
      EXPECT_EQ(RunGameInProcess(path, "100", CloseTheWindowWhileLooping, &lines, engine.arguments), 1);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "looping"), 1);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "game end"), 1);
      // The error record is one multi-line text.
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& line) { return line.find(kScriptStopMessage) != std::string::npos; }),
                1);
      ASSERT_GE(g_seen.closedAt, 0) << "the window was never closed";
      // The check that drains the close starts the 2 s; the stop comes at the first check after
      // them, and the next pump sees it.
      EXPECT_GE(g_seen.stoppedAt - g_seen.closedAt, kScriptStopGraceUs);
      EXPECT_LE(g_seen.stoppedAt - g_seen.closedAt, kScriptStopGraceUs + 2 * kPumpStepUs);
    }
  }
}

}  // namespace
