// Hostile games run whole in this process, headless: what a game file holds must not make the
// runner loop or allocate without bound. Each run is guarded by an alarm, so a runner that hangs
// ends the test process instead of the test's time limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "testlib/GameDataBuilder.h"
#include "testlib/ImageFixtures.h"
#include "testlib/InProcessGame.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;

namespace {

constexpr unsigned kAlarmSeconds = 120;

class HostileGamesTest : public RuntimeTest {
 protected:
  void TearDown() override {
    alarm(0);
    RuntimeTest::TearDown();
  }
  // Runs the game for two steps under the alarm; the exit status, the game's output in *lines.
  int Run(const GameDataBuilder& game, std::vector<std::string>* lines) {
    const std::string path = m_dir.file("game.win");
    EXPECT_TRUE(game.WriteFile(path));
    alarm(kAlarmSeconds);
    const int status = RunGameInProcess(path, "2", nullptr, lines);
    alarm(0);
    return status;
  }
  TempDir m_dir;
};

// A precise sprite whose stored box runs from INT_MAX to INT_MIN across: held to the frame it is
// empty and meets nothing. Unclamped, instances left of the room's origin got boxes 2^32 pixels
// wide, and the precise test walked them for minutes.
TEST_F(HostileGamesTest, ASpriteBoxFromTheExtremesMeetsNothingAndEndsAtOnce) {
  SpriteEntry sprite;
  sprite.name = "wall";
  sprite.width = 16;
  sprite.height = 16;
  sprite.left = INT_MAX;
  sprite.right = INT_MIN;
  sprite.bottom = 15;
  sprite.precise = 1;
  sprite.frames = {-1};
  sprite.masks = {std::vector<uint8_t>(16 * 16, 1)};
  ObjectEntry object;
  object.name = "block";
  object.spriteWord = 0;
  object.visible = false;
  object.events[0] = {ObjectEvent{0, ActionCode{"show_debug_message(\"meets \" + string(place_meeting(x, y, all)) + "
                                                "\" \" + string(instance_position(x + 4, y + 4, all)));"}}};
  RoomEntry room;
  room.name = "room0";
  room.codeWord = 0;
  room.instances = std::vector<RoomInstanceEntry>{{-100, 32, 0, 100001, std::nullopt, 0}, {-100, 32, 0, 100002, std::nullopt, 0}};
  GameHeader header;
  header.roomOrder = {0};
  header.lastInstanceId = 100002;
  GameDataBuilder game;
  game.Gen8(header).OptnNew().Sprt({sprite}).Objt({object}).Room({room}).Strg();
  std::vector<std::string> lines;
  EXPECT_EQ(Run(game, &lines), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"meets 0 -4", "meets 0 -4"}));
}

// A game file whose distinct images declare more pixels than its load budget allows is refused
// before any is decoded: "Failed to load the game" after the cause.
TEST_F(HostileGamesTest, AGameOverItsLoadBudgetFailsToLoadWithTheCause) {
  std::vector<TextureEntry> textures;
  for (int i = 0; i < 9; ++i) {
    PngImage one;
    one.width = one.height = 1;
    one.colourType = 6;
    one.rows = Bytes(5, 0);
    Bytes png = MakePNG(one);
    png[18] = png[22] = 0x10;  // 4096 x 4096 declared
    png[19] = png[23] = 0;
    png.push_back(static_cast<uint8_t>(i));
    textures.push_back({0, png});
  }
  RoomEntry room;
  room.name = "room0";
  room.codeWord = 0;
  GameHeader header;
  header.roomOrder = {0};
  GameDataBuilder game;
  game.Gen8(header).OptnNew().Room({room}).Txtr(textures).Strg();
  RecordingConsole debug;
  tagIConsole* const old = DebugConsole;
  DebugConsole = &debug;
  std::vector<std::string> lines;
  const int status = Run(game, &lines);
  DebugConsole = old;
  EXPECT_NE(status, 0);
  const std::string log = debug.Text();
  const size_t cause = log.find("Game data: the texture images would take 576 MB");
  const size_t failed = log.find("Failed to load the game\n");
  ASSERT_NE(cause, std::string::npos) << log;
  ASSERT_NE(failed, std::string::npos) << log;
  EXPECT_LT(cause, failed);
}

}  // namespace
