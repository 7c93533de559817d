// Stats, achievements and leaderboards over the fake client: stats refused until they arrive and
// stored by the frame's retry, leaderboard finds shared by the requests queued behind them, the
// upload and download event maps, and what shutdown does with requests still waiting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SteamFixture.h"
#include "buffer/IBuffer.h"
#include "steam/Steam_Init.h"
#include "steam/Steam_UserStats.h"
#include "support/LoadSave_Request.h"
#include "support/Support_State.h"
#include "testlib/DsMapFixtures.h"

using namespace testsupport;

namespace {

using Texts = std::vector<std::string>;

// Tests the stats, achievement and leaderboard functions against the fake client. Start brings the
// client up and runs one update so the stats requested at start-up arrive, then clears both logs.
// Uploads post their event maps through the fixture's poster into `posted`, while downloads leave
// a record on the asynchronous queue; DownloadMap runs that record's completion directly to build
// its map. Upload and Download flatten a map's fields into one line so a test can compare them as
// text.
class SteamUserStatsTest : public SteamTest {
 protected:
  // Started, the stats arrived, logs cleared.
  void Start() {
    Steam_Init();
    ASSERT_TRUE(Steam_IsInitialised());
    // One update runs the callbacks that deliver the requested stats; StatsReady must be 1 before
    // any set call is accepted.
    Steam_Update();
    ASSERT_EQ(Steam_StatsReady(), 1);
    console.Clear();
    fake.ClearLog();
  }

  // The download record `id`, which must have finished: its event map.
  static int32_t DownloadMap(double id) {
    // Walks the queue's linked list for the record whose id equals the double the download
    // returned, cut to int32.
    for (HTTP_REQ_CONTEXT* r = g_support.asyncQueue.head; r != nullptr; r = r->m_next) {
      if (r->m_id != static_cast<int32_t>(id)) continue;
      EXPECT_EQ(r->m_status, kRequestFinished);
      int32_t map = -1;
      // Running the completion by hand builds the event map and must return event number 69, the
      // same number the fixture's poster checks.
      EXPECT_EQ(r->m_completion(r, r->m_userData, &map), 69);
      return map;
    }
    ADD_FAILURE() << "no record " << id;
    return -1;
  }

  static std::string Upload(int32_t map) {
    return MapValue(map, "event_type") + " " + MapValue(map, "lb_name") + " success " + MapValue(map, "success") +
           " updated " + MapValue(map, "updated") + " post " + MapValue(map, "post_id") + " score " +
           MapValue(map, "score");
  }

  static std::string Download(int32_t map) {
    return MapValue(map, "event_type") + " id " + MapValue(map, "id") + " status " + MapValue(map, "status") +
           " name " + MapValue(map, "lb_name") + " entries " + MapValue(map, "num_entries");
  }
};

// Before the stats arrive every set and reset returns 0 without calling the client.
TEST_F(SteamUserStatsTest, StatsAreRefusedUntilTheyArriveAndStoredByTheFrameRetry) {
  Steam_Init();
  fake.ClearLog();
  EXPECT_EQ(Steam_SetAchievement("WIN"), 0);
  EXPECT_EQ(Steam_SetStatInt("kills", 3), 0);
  EXPECT_EQ(Steam_ResetAllStats(), 0);
  EXPECT_TRUE(fake.CallLog().empty());  // refused before the client is asked

  console.Clear();
  Steam_Update();
  EXPECT_EQ(Logged(), Texts{"Received stats and achievements from Steam\n"});
  EXPECT_EQ(Steam_StatsReady(), 1);

  // Two changes in one frame, the store refused twice: "StoreStats called" each frame until the
  // store is accepted, one store for both changes.
  fake.RefuseStores(2);
  EXPECT_EQ(Steam_SetAchievement("WIN"), 1);
  EXPECT_EQ(Steam_SetStatInt("kills", 3), 1);
  EXPECT_EQ(Steam_SetAchievement(""), 0);  // refused by the client: no store for it
  console.Clear();
  // Five frames: the store is tried and refused on frames one and two and accepted on frame three,
  // so three StoreStats calls and one success; frames four and five have nothing left to store.
  Frames(5);
  EXPECT_EQ(console.Count("StoreStats called\n"), 3);
  EXPECT_EQ(fake.Calls("StoreStats"), 3);
  EXPECT_EQ(console.Count("StoreStats - success\n"), 1);
  EXPECT_EQ(console.Count("achievement store SUCCESS\n"), 1);
  EXPECT_EQ(fake.Achieved("WIN"), 1);

  EXPECT_EQ(Steam_GetAchievement("WIN"), 1);
  EXPECT_EQ(Steam_GetAchievement("LOSE"), 0);
  EXPECT_EQ(Steam_GetStatInt("kills"), 3);
  EXPECT_EQ(Steam_SetStatFloat("time", 2.5), 1);
  EXPECT_EQ(Steam_GetStatFloat("time"), 2.5);
  EXPECT_EQ(Steam_SetStatAvgRate("rate", 10, 4), 1);
  // The rate 10 over 4 reads back as 10 / 4 = 2.5.
  EXPECT_EQ(Steam_GetStatAvgRate("rate"), 2.5);
  EXPECT_EQ(Steam_ClearAchievement("WIN"), 1);
  EXPECT_EQ(Steam_GetAchievement("WIN"), 0);
  // After the full reset the stat written earlier reads 0 again.
  EXPECT_EQ(Steam_ResetAllStatsAchievements(), 1);
  EXPECT_EQ(Steam_GetStatInt("kills"), 0);
}

TEST_F(SteamUserStatsTest, ResultsOfAnotherGameAreIgnored) {
  Start();
  // A result for app 481, or for 480 with a bit set above the low 32, is dropped without a line;
  // only 480 exactly reaches the handler, which logs result 2 as a failure.
  fake.PostStatsReceived(481, 2);
  fake.PostStatsReceived((uint64_t{1} << 32) | 480, 2);
  Steam_Update();
  EXPECT_TRUE(Logged().empty());
  fake.PostStatsReceived(480, 2);
  Steam_Update();
  EXPECT_EQ(Logged(), Texts{"RequestStats - failed: 2\n"});
}

TEST_F(SteamUserStatsTest, TwoUploadsToAnUnknownBoardShareOneFindAndGoNewestFirst) {
  fake.AddBoard("scores");
  Start();
  // The first upload to an unknown board sends one FindLeaderboard and both uploads wait behind
  // it; their returns, 1 and 2, are the post ids.
  EXPECT_EQ(Steam_UploadScore("scores", 10, -1), 1);
  EXPECT_EQ(Steam_UploadScore("scores", 20, -1), 2);
  EXPECT_EQ(fake.CallLog(), Texts{"FindLeaderboard scores"});
  EXPECT_TRUE(posted.empty());

  // When the find's result arrives, the queued posts are sent newest first: 20, then 10.
  Steam_Update();
  const Texts sent = {"found leaderboard: scores\n", "Sending queued LB post: scores, 20 \n",
                      "Sending queued LB post: scores, 10 \n"};
  EXPECT_EQ(Logged(), sent);
  EXPECT_EQ(fake.CallLog(), (Texts{"FindLeaderboard scores", "UploadLeaderboardScore scores 1 20 0",
                                   "UploadLeaderboardScore scores 1 10 0"}));
  console.Clear();
  // The next update brings the upload results; the maps keep the post ids, 2 for score 20 and 1
  // for score 10.
  Steam_Update();
  EXPECT_EQ(Logged(), (Texts{"uploaded score 20 to lb scores - score was updated\n",
                             "uploaded score 10 to lb scores - score was not updated\n"}));
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(Upload(posted[0]), "leaderboard_upload scores success 1 updated 1 post 2 score 20");
  EXPECT_EQ(Upload(posted[1]), "leaderboard_upload scores success 1 updated 0 post 1 score 10");

  // The handle is kept: the next upload goes at once.
  fake.ClearLog();
  // The post id goes on to 3, and the kept board handle sends at once.
  EXPECT_EQ(Steam_UploadScore("scores", 5, -1), 3);
  EXPECT_EQ(fake.CallLog(), Texts{"UploadLeaderboardScore scores 1 5 0"});
}

TEST_F(SteamUserStatsTest, AnIOFailureWhileFindingRepeatsTheFindWithItsCreateFlag) {
  Start();
  // The first result of each of the two finds comes as an I/O failure; each find is sent again
  // with the same arguments, the create keeping its two extra values.
  fake.FailNextResults(2);
  EXPECT_EQ(Steam_CreateLeaderboard("made", 1, 2), 1);
  EXPECT_EQ(Steam_UploadScore("plain", 7, -1), 1);
  Steam_Update();
  EXPECT_EQ(Logged(), (Texts{"IO Error finding leaderboard \"made\" - retrying\n",
                             "IO Error finding leaderboard \"plain\" - retrying\n"}));
  EXPECT_EQ(fake.Calls("FindOrCreateLeaderboard made 1 2"), 2);
  EXPECT_EQ(fake.Calls("FindLeaderboard plain"), 2);
  // A second create while the first is under way sends nothing.
  EXPECT_EQ(Steam_CreateLeaderboard("made", 1, 2), 1);
  EXPECT_EQ(fake.Calls("FindOrCreateLeaderboard made 1 2"), 2);
  console.Clear();
  Steam_Update();
  // "plain" does not exist: its queued upload is dropped (uploads have no record to finish).
  EXPECT_EQ(Logged(), (Texts{"found leaderboard: made\n", "Failed to find leaderboard \"plain\"\n"}));
  // No map is ever posted for the dropped upload.
  Steam_Update();
  EXPECT_TRUE(posted.empty());
}

TEST_F(SteamUserStatsTest, ADownloadFromAMissingBoardEndsWithStatusMinusOne) {
  Start();
  // The fake has no board named nope, so the find fails and the record finishes with status -1,
  // name 0 and no entries.
  const double id = Steam_DownloadScores("nope", 1, 10);
  EXPECT_GE(id, 0);
  Steam_Update();
  EXPECT_EQ(Logged(), Texts{"Failed to find leaderboard \"nope\"\n"});
  const int32_t map = DownloadMap(id);
  EXPECT_EQ(Download(map), "leaderboard_download id " + std::to_string(static_cast<int>(id)) +
                               " status -1 name 0 entries 0");
  EXPECT_EQ(MapValue(map, "entries"), "0");
  // The record of the name is gone: the next use looks again.
  Steam_DownloadScores("nope", 1, 10);
  // Two finds in the log: the failed name was not kept.
  EXPECT_EQ(fake.Calls("FindLeaderboard nope"), 2);
}

TEST_F(SteamUserStatsTest, BufferDetailsAreWordsOfTheBytesWrittenAtMost256) {
  fake.AddBoard("b");
  Start();
  // One upload and an update find board b and keep it, so each upload below goes straight to the
  // client.
  Steam_UploadScore("b", 0, -1);
  Steam_Update();
  struct Case {
    int written;
    std::string upload;
    bool truncated;
  };
  std::string words64 = "UploadLeaderboardScore b 1 1 64";
  for (int w = 0; w < 64; ++w) words64 += " 16843009";  // 01 01 01 01
  // Details go as 32-bit words, low byte first, the last one padded with zeros: bytes 4 3 2 1 5
  // give 16909060 and 5, a count of 2; 300 bytes are cut to 256, which is 64 words; none gives
  // count 0.
  const Case cases[] = {
      {5, "UploadLeaderboardScore b 1 1 2 16909060 5", false},  // 01 02 03 04 | 05 00 00 00
      {300, words64, true},
      {0, "UploadLeaderboardScore b 1 1 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const int buffer = CreateBuffer(512, 0, 1);
    IBuffer* b = GetBuffer(buffer);
    std::vector<uint8_t> bytes(static_cast<size_t>(c.written), 1);
    if (c.written == 5) bytes = {4, 3, 2, 1, 5};
    // The bytes written, not the buffer's 512, decide how much is sent, as the empty case shows.
    if (c.written > 0) b->WriteBytes(bytes.data(), 1, c.written);
    console.Clear();
    fake.ClearLog();
    Steam_UploadScore("b", 1, buffer);
    EXPECT_EQ(fake.CallLog(), Texts{c.upload});
    EXPECT_EQ(console.Count("steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n"),
              c.truncated ? 1 : 0);
    DeleteBuffer(buffer);
  }
  console.Clear();
  fake.ClearLog();
  // A buffer index that does not exist is logged and the score goes with no details.
  Steam_UploadScore("b", 1, 77);
  EXPECT_EQ(Logged(), Texts{"buffer index 77 does not exist - no data will be uploaded\n"});
  EXPECT_EQ(fake.CallLog(), Texts{"UploadLeaderboardScore b 1 1 0"});
}

TEST_F(SteamUserStatsTest, TheEntriesTextHoldsAtMostAHundredEscapedEntries) {
  const int32_t details[] = {1, 2};
  // The name's quotes and backslash are each escaped with a backslash in the entries text, and the
  // details become its data field.
  fake.AddEntry("two", "Ann \"the\\best\"", 50, details, 2);
  fake.AddEntry("two", "Bob", 30, nullptr, 0);
  fake.AddBoard("none");
  for (int i = 0; i < 150; ++i) fake.AddEntry("many", ("p" + std::to_string(i)).c_str(), i, nullptr, 0);
  Start();
  const double two = Steam_DownloadScores("two", 1, 10);
  const double none = Steam_DownloadScores("none", 1, 10);
  const double many = Steam_DownloadScores("many", 1, 150);
  // Two frames: one for the finds, one for the downloads' results.
  Frames(2);
  EXPECT_EQ(console.Count("got scores for lb:two 2 entries\n"), 1);
  // Of the 150 entries asked for, 100 are kept.
  EXPECT_EQ(console.Count("got scores for lb:many 100 entries\n"), 1);

  const int32_t twoMap = DownloadMap(two);
  EXPECT_EQ(Download(twoMap), "leaderboard_download id " + std::to_string(static_cast<int>(two)) +
                                  " status 0 name two entries 2");
  EXPECT_EQ(MapValue(twoMap, "entries"),
            "{\n\"entries\": [\n"
            "{ \"name\":\"Ann \\\"the\\\\best\\\"\" , \"score\":50 , \"rank\":1, \"data\":\"AQAAAAIAAAA=\" },\n"
            "{ \"name\":\"Bob\" , \"score\":30 , \"rank\":2 }\n"
            "]}");
  // An empty board still gives the list's opening and closing text.
  EXPECT_EQ(MapValue(DownloadMap(none), "entries"), "{\n\"entries\": [\n]}");
  const int32_t manyMap = DownloadMap(many);
  EXPECT_EQ(MapValue(manyMap, "num_entries"), "100");
  const std::string text = MapValue(manyMap, "entries");
  // Ranks follow score from the top: p149 is rank 1 and p50, the hundredth from 149 down, is rank
  // 100 and the last, with no trailing comma.
  EXPECT_NE(text.find("{ \"name\":\"p149\" , \"score\":149 , \"rank\":1 },\n"), std::string::npos);
  EXPECT_NE(text.find("{ \"name\":\"p50\" , \"score\":50 , \"rank\":100 }\n]}"), std::string::npos);
}

TEST_F(SteamUserStatsTest, FailuresReachTheGameOnlyThroughTheMaps) {
  fake.AddBoard("b");
  Start();
  // This upload's find resolves board b; its own result arrives in the first of the two frames
  // below.
  Steam_UploadScore("b", 1, -1);
  Steam_Update();
  // The next two results, those of the upload of 9 and of the download, come as I/O failures; each
  // is logged and reaches the game only as success 0 or status -1.
  fake.FailNextResults(2);
  Steam_UploadScore("b", 9, -1);
  const double id = Steam_DownloadScores("b", 1, 5);
  console.Clear();
  Frames(2);
  EXPECT_EQ(Logged(), (Texts{"uploaded score 1 to lb b - score was updated\n", "IO Error uploading score 9 to \"b\"\n",
                             "Download leaderboard scores: IO Failure\n"}));
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(Upload(posted[1]), "leaderboard_upload b success 0 updated 0 post 2 score 9");
  EXPECT_EQ(MapValue(DownloadMap(id), "status"), "-1");

  // Without a user: nothing is asked of the client.
  fake.SetLoggedOn(0);
  console.Clear();
  fake.ClearLog();
  // Without a user each call logs why and returns its failure value, -1 for uploads and downloads
  // and 0 for the create.
  EXPECT_EQ(Steam_UploadScore("b", 1, -1), -1);
  EXPECT_EQ(Steam_DownloadScores("b", 1, 5), -1);
  EXPECT_EQ(Steam_DownloadFriendsScores("b"), -1);
  EXPECT_EQ(Steam_CreateLeaderboard("c", 0, 0), 0);
  EXPECT_EQ(Logged(), (Texts{"Upload score failed: must be logged on\n", "Download scores failed: must be logged on\n",
                             "Download scores failed: must be logged on\n",
                             "Create leaderboard failed: must be logged on\n"}));
  EXPECT_TRUE(fake.CallLog().empty());
}

TEST_F(SteamUserStatsTest, NamesAreComparedOnTheirFirst128Bytes) {
  Start();
  const std::string base(128, 'n');
  // Names are cut to 128 bytes, so both names send a single find for base, the second upload
  // queued behind it.
  Steam_UploadScore((base + "a").c_str(), 1, -1);
  Steam_UploadScore((base + "b").c_str(), 2, -1);
  EXPECT_EQ(fake.Calls("FindLeaderboard " + base), 1);
  // A short name is read only up to its end (the sanitizer checks the heap copy).
  std::vector<char> shortName = {'s', '\0'};
  // The name ends at its terminator, so the find is for s alone.
  Steam_UploadScore(shortName.data(), 3, -1);
  EXPECT_EQ(fake.Calls("FindLeaderboard s"), 1);
}

// Shutdown with work in flight: queued and sent downloads finish with status -1, every armed
// handler is freed (nothing stays registered with the client), and the maps come afterwards.
TEST_F(SteamUserStatsTest, ShutdownFinishesWaitingDownloadsAndFreesArmedHandlers) {
  fake.AddBoard("known");
  Start();
  Steam_DownloadScores("known", 1, 5);
  Steam_Update();  // "known" found
  const double sent = Steam_DownloadScores("known", 1, 5);    // sent, its result waiting
  const double queued = Steam_DownloadScores("later", 1, 5);  // queued behind a find
  Steam_UploadScore("known", 4, -1);                          // sent, its result waiting
  EXPECT_GT(fake.Registered(), 0);
  // Both download records, the sent one and the one queued behind its find, are finished here.
  Steam_Shutdown();
  EXPECT_EQ(fake.Registered(), 0);
  EXPECT_EQ(MapValue(DownloadMap(sent), "status"), "-1");
  EXPECT_EQ(MapValue(DownloadMap(queued), "status"), "-1");
  // Neither the upload still waiting nor shutdown itself posts a map.
  EXPECT_TRUE(posted.empty());
}

}  // namespace
