// A game with app id 480 run in this process over the fake client: it gets the user's stats on
// its first frame, stores an achievement set after it the next frame, and its asynchronous
// event 69 receives the two upload maps and the download map with the exact "entries" text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SteamFixture.h"
#include "run/Run_Frame.h"
#include "run/Run_Global.h"
#include "steam/Steam_Init.h"
#include "steam/Steam_UserStats.h"
#include "support/Support_State.h"
#include "testlib/InProcessGame.h"

using namespace testsupport;

namespace {

// The player: between the frames, after frame 1, the calls a script would make.
int64_t g_played = 0;
double g_achievementSet = -1;
void Play() {
  if (!Run_IsRunning() || g_support.frameLoop.framesRun == g_played) return;
  g_played = g_support.frameLoop.framesRun;
  if (g_played != 1) return;
  g_achievementSet = Steam_SetAchievement("WIN");
  Steam_UploadScore("scores", 10, -1);
  Steam_UploadScore("scores", 20, -1);
  Steam_DownloadScores("scores", 1, 10);
}

class SteamGameTest : public SteamTest {};

TEST_F(SteamGameTest, AGameGetsItsStatsStoresAnAchievementAndReceivesLeaderboardEvents) {
  const int32_t details[] = {1, 2};
  fake.AddEntry("scores", "Ann \"the\" best", 50, details, 2);
  fake.AddEntry("scores", "Bob", 30, nullptr, 0);

  ObjectEntry object;
  object.name = "player";
  object.events[3] = {ObjectEvent{0, ActionCode{"global.n += 1; show_debug_message(\"step \" + string(global.n));"}}};
  object.events[0] = {ObjectEvent{0, ActionCode{"global.n = 0;"}}};
  object.events[7] = {ObjectEvent{69, ActionCode{
      "if (ds_map_find_value(async_load, \"event_type\") == \"leaderboard_upload\") {"
      "  show_debug_message(\"upload \" + ds_map_find_value(async_load, \"lb_name\") + \" \" +"
      "    string(ds_map_find_value(async_load, \"success\")) + \" \" +"
      "    string(ds_map_find_value(async_load, \"updated\")) + \" \" +"
      "    string(ds_map_find_value(async_load, \"post_id\")) + \" \" +"
      "    string(ds_map_find_value(async_load, \"score\")));"
      "} else {"
      "  show_debug_message(\"download \" + string(ds_map_find_value(async_load, \"status\")) + \" \" +"
      "    ds_map_find_value(async_load, \"lb_name\") + \" \" +"
      "    string(ds_map_find_value(async_load, \"num_entries\")));"
      "  show_debug_message(ds_map_find_value(async_load, \"entries\"));"
      "}"}}};
  const std::string path = dir.file("steam.win");
  ASSERT_TRUE(WriteOneObjectGame(object, path, 480));
  g_played = 0;
  g_achievementSet = -1;
  Steam_SetEventPoster(Async_PostEvent);  // as the runner installs it
  std::vector<std::string> lines;
  ASSERT_EQ(RunGameInProcess(path, "4", Play, &lines), 0);

  EXPECT_EQ(ReadFile(dir.file("steam_appid.txt")), "480");
  EXPECT_EQ(g_achievementSet, 1);
  EXPECT_EQ(fake.Achieved("WIN"), 1);
  std::vector<std::string> seen;
  for (const std::string& line : lines) {
    if (line.rfind("step ", 0) == 0 || line.rfind("upload ", 0) == 0 || line.rfind("download ", 0) == 0 ||
        line.rfind("{", 0) == 0) {
      seen.push_back(line);
    }
  }
  // Frame 2 finds the board and sends the queued requests; their results come in frame 3's
  // callbacks and reach the game in frame 3's asynchronous phase, newest record first.
  const std::vector<std::string> expected = {
      "step 1",
      "step 2",
      "step 3",
      "upload scores 1 0 1 10",
      "upload scores 1 1 2 20",
      "download 0 scores 2",
      "{\n\"entries\": [\n"
      "{ \"name\":\"Ann \\\"the\\\" best\" , \"score\":50 , \"rank\":1, \"data\":\"AQAAAAIAAAA=\" },\n"
      "{ \"name\":\"Bob\" , \"score\":30 , \"rank\":2 }\n"
      "]}",
      "step 4",
  };
  EXPECT_EQ(seen, expected);

  // The client's side of it, in the debug console: stats on frame 1, the store on frame 2, its
  // answer on frame 3, and the shutdown at the end.
  const std::vector<std::string> steam = {
      "Steam_Init\n",
      "Received stats and achievements from Steam\n",
      "found leaderboard: scores\n",
      "StoreStats called\n",
      "StoreStats - success\n",
      "achievement store SUCCESS\n",
      "Steam_Shutdown\n",
  };
  std::vector<std::string> got;
  for (const std::string& line : Logged()) {
    for (const std::string& want : steam) {
      if (line == want) got.push_back(line);
    }
  }
  EXPECT_EQ(got, steam);
  EXPECT_EQ(fake.Registered(), 0);
}

}  // namespace
