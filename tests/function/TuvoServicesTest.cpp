// The pending achievement queue with its cache file, the one-step pause flag, cloud answers and
// the system queries of the service back-ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "function/Function_State.h"
#include "function/Function_Tuvo.h"
#include "function/Function_TuvoServices.h"
#include "graphics/Graphics_State.h"
#include "os/OS_Process.h"
#include "os/OS_Services.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_State.h"

namespace builtintest {
namespace {

// One event handed to the poster installed in SetUp: the id of the map it carries and the event
// number, which the cloud tests expect to be 67.
struct Posted {
  int32_t map;
  int32_t event;
};
// Filled by the capture-free lambda in SetUp and cleared there, so each test sees only the events
// it caused.
std::vector<Posted> g_posted;

class TuvoServicesTest : public GameFolderTest {
 protected:
  TuvoServicesTest() : GameFolderTest("ServiceGame") {}
  // SetUp resets the fake services before it swaps the poster. RegisterTuvoFunctions runs last,
  // once the game folder exists, because registering also reloads the achievement cache from the
  // save folder.
  void SetUp() override {
    GameFolderTest::SetUp();
    OS_ResetFakeServices();
    g_posted.clear();
    // The real poster is kept so TearDown can put it back; otherwise later tests in the process
    // would post into g_posted.
    m_savedPoster = g_functionProcess.postEvent;
    TuvoServices_SetEventPoster([](int32_t map, int32_t event) { g_posted.push_back({map, event}); });
    RegisterTuvoFunctions();
  }
  // Undoes SetUp: poster, back-end and fake state are restored before the game folder goes away.
  void TearDown() override {
    TuvoServices_SetEventPoster(m_savedPoster);
    OS_SetServiceBackend(nullptr);
    OS_ResetFakeServices();
    GameFolderTest::TearDown();
  }
  void (*m_savedPoster)(int32_t, int32_t) = nullptr;
  // Reads the whole cache file as raw bytes; a missing file also yields an empty string, so a test
  // that needs the file to exist checks that on its own.
  std::string CacheFile() const {
    std::ifstream in(m_save + "playerachievementcache.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Installs the test back-end and logs in.
  static void Connect() {
    OS_SetServiceBackend(OS_FakeServiceBackend());
    OS_AchievementLogin();
    // Login logs its own calls on the fake; clearing them leaves only the calls the test makes.
    OS_FakeServiceState().calls.clear();
  }
  static std::vector<std::string>& Calls() { return OS_FakeServiceState().calls; }
  // Builds one cache record: the kind as four little-endian bytes, the name, a NUL, then the value
  // as four little-endian bytes, so a record is 9 bytes plus the name length; Entry(1, "a", 0) is
  // 10 bytes.
  static std::string Entry(int32_t kind, const std::string& name, int32_t value) {
    std::string bytes;
    for (int s = 0; s < 32; s += 8) bytes += static_cast<char>(static_cast<uint32_t>(kind) >> s);
    bytes += name;
    bytes += '\0';
    for (int s = 0; s < 32; s += 8) bytes += static_cast<char>(static_cast<uint32_t>(value) >> s);
    return bytes;
  }
  // The map's value under `key`: its text, or the real as text.
  static std::string MapValue(int32_t map, const char* key) {
    CDS_Map* m = DsMap_Get(map);
    if (m == nullptr) return "<no map>";
    ScriptValue k = Str(key);
    const DsMapEntry* e = m->Find(&k);
    ReleaseValue(&k);
    if (e == nullptr) return "<absent>";
    // Strings come back quoted so an empty string ('') is told apart from a real 0, and reals are
    // cut to int, so 9.9 would read as 9.
    if (e->value.Kind() == VALUE_STRING) return std::string("'") + (e->value.str ? e->value.str : "") + "'";
    return std::to_string(static_cast<int>(e->value.real));
  }
};

TEST_F(TuvoServicesTest, TheCacheFileMirrorsTheQueueByteForByte) {
  AchievementQueue_Add(1, "stars", 100);
  // Adding writes the cache at once: kind 1, "stars", NUL and 100 take 4 + 5 + 1 + 4 = 14 bytes,
  // the same bytes Entry(1, "stars", 100) gives.
  EXPECT_EQ(CacheFile(), std::string("\x01\x00\x00\x00stars\x00\x64\x00\x00\x00", 14));
  AchievementQueue_Clear();
  // Saving an empty queue leaves the file in place with no bytes, rather than removing it.
  SaveAchievementCache();
  EXPECT_EQ(CacheFile(), "");
  EXPECT_TRUE(std::ifstream(m_save + "playerachievementcache.dat").good());
}

TEST_F(TuvoServicesTest, RegistrationReloadsTheFileAndKeepsOnlyCompleteRecords) {
  // Two complete records of 13 and 14 bytes; each case below appends a broken tail that the reload
  // must drop.
  const std::string two = Entry(1, "gold", 5) + Entry(2, "board", -3);
  const struct {
    std::string file;
    int32_t count;
  } cases[] = {
      {two, 2},
      {two + Entry(1, "cut", 7).substr(0, 10), 2},         // the value is cut short
      {two + std::string("\x01\x00\x00\x00noend", 9), 2},  // no NUL before the end
      {two + "\x01\x00", 2},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Write(m_save + "playerachievementcache.dat", c.file);
    // Registration reloads the queue from the file and writes it back, so only whole records
    // survive in the queue and in the file.
    RegisterTuvoFunctions();
    EXPECT_EQ(AchievementQueue_Count(), c.count);
    if (c.count == 2) {
      // The file is rewritten without its broken tail.
      EXPECT_EQ(CacheFile(), two);
    }
  }
}

TEST_F(TuvoServicesTest, TheQueueHoldsAtMost2049Posts) {
  // One add past the limit: the queue stops at 2049, and the file holds 2049 records of 10 bytes
  // each (4 + 1 + 1 + 4).
  for (int i = 0; i < 2050; ++i) AchievementQueue_Add(1, "a", i);
  EXPECT_EQ(AchievementQueue_Count(), 2049);
  EXPECT_EQ(CacheFile().size(), 2049u * 10);
}

TEST_F(TuvoServicesTest, NothingIsSentWhileTheServiceIsUnavailable) {
  OS_SetServiceBackend(OS_FakeServiceBackend());
  AchievementQueue_Add(1, "a", 1);
  // With posts queued but no login, updates send nothing to the back-end.
  for (int i = 0; i < 5; ++i) TuvoServices_Update();
  EXPECT_TRUE(Calls().empty());
  // achievement_available reads 0 until achievement_login connects.
  EXPECT_EQ(CallReal("achievement_available", {}), 0);
  CallReal("achievement_login", {});
  EXPECT_EQ(CallReal("achievement_available", {}), 1);
}

TEST_F(TuvoServicesTest, AnUnpostableKindIsDroppedAndTheMachineWaits600Steps) {
  Connect();
  // Kind 7 cannot be posted, so the first update removes it without sending it, leaving only
  // "next".
  AchievementQueue_Add(7, "odd", 0);
  AchievementQueue_Add(1, "next", 2);
  TuvoServices_Update();
  EXPECT_EQ(AchievementQueue_Count(), 1);
  int steps = 0;
  // Counts the updates after the drop until the first call reaches the fake; the bound of 1000
  // only stops the loop if nothing is ever sent.
  while (Calls().empty() && steps < 1000) {
    TuvoServices_Update();
    ++steps;
  }
  EXPECT_EQ(steps, 602);  // 600 waiting, one back to idle, one posting
  EXPECT_EQ(Calls(), std::vector<std::string>{"post 1 next 2"});
}

TEST_F(TuvoServicesTest, AFailedPostGoesBehindTheOthers) {
  Connect();
  // Kind 1 goes out as a post and kind 2 as a score, as the fake's call log shows.
  AchievementQueue_Add(1, "A", 1);
  AchievementQueue_Add(2, "B", 0);
  TuvoServices_Update();
  ASSERT_EQ(Calls(), std::vector<std::string>{"post 1 A 1"});
  TuvoServices_Update();  // waits for the answer
  EXPECT_EQ(Calls().size(), 1u);
  // Marking the pending post failed makes the next update move A behind B, as the rewritten cache
  // file shows.
  AchievementQueue_SetState(kAchievementFailed);
  TuvoServices_Update();
  EXPECT_EQ(CacheFile(), Entry(2, "B", 0) + Entry(1, "A", 1));
  // After a failure the machine waits as it does after a dropped kind: this loop runs all 601
  // updates with no call, and the next update is the 602nd, which sends B.
  for (int i = 0; i < 601 && Calls().size() == 1; ++i) TuvoServices_Update();
  TuvoServices_Update();
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[1], "score 2 B");
  // A success removes B, and the very next update posts A with no wait.
  AchievementQueue_SetState(kAchievementSent);
  TuvoServices_Update();
  EXPECT_EQ(CacheFile(), Entry(1, "A", 1));
  TuvoServices_Update();
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[2], "post 1 A 1");
}

TEST_F(TuvoServicesTest, ThePauseFlagHoldsForExactlyOneStep) {
  m_debug.Clear();
  // Raising the event leaves the flag clear until the next update. The flag then holds for that
  // one step and is cleared by the update after it, with one debug line logged for each change.
  OS_RaisePauseEvent();
  EXPECT_EQ(CallReal("os_is_paused", {}), 0);
  TuvoServices_Update();
  EXPECT_EQ(CallReal("os_is_paused", {}), 1);
  EXPECT_EQ(CallReal("Tuvo_OSPauseEvent", {}), 1);
  TuvoServices_Update();
  EXPECT_EQ(CallReal("os_is_paused", {}), 0);
  // A third update with no new event logs nothing more.
  TuvoServices_Update();
  EXPECT_EQ(m_debug.Lines(), (std::vector<std::string>{"Pause event has been registered for this frame\n",
                                                       "Pause event has been unregistered\n"}));
}

TEST_F(TuvoServicesTest, CloudAnswersBecomeEvent67Maps) {
  const struct {
    int32_t status;
    std::string text;
    const char* error;
    const char* result;
    const char* description;
  } cases[] = {
      {-1, "no cloud", "'no cloud'", "0", "0"},
      {0, std::string("data\0about", 10), "0", "'data'", "'about'"},
      {0, "nodescription", "0", "'nodescription'", "''"},
      {1, "synced", "0", "'synced'", "0"},
  };
  // A negative status puts the text in errorString. Status 0 splits the text at its first NUL into
  // resultString and description, with '' when there is no NUL. Status 1 keeps the whole text as
  // resultString. Keys left unfilled read as real 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    g_posted.clear();
    // Request id 4 comes back under "id"; the length is passed, so a NUL inside the text is kept.
    CloudRequest_Complete(4, c.status, c.text.data(), static_cast<int32_t>(c.text.size()));
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].event, 67);
    const int32_t map = g_posted[0].map;
    EXPECT_EQ(MapValue(map, "id"), "4");
    EXPECT_EQ(MapValue(map, "status"), std::to_string(c.status));
    EXPECT_EQ(MapValue(map, "errorString"), c.error);
    EXPECT_EQ(MapValue(map, "resultString"), c.result);
    EXPECT_EQ(MapValue(map, "description"), c.description);
    // The poster only records the map, so the test frees it.
    DsMap_Destroy(map);
  }
}

TEST_F(TuvoServicesTest, CloudSavesAnswerTheRequestIdOrLogAMissingFile) {
  OS_SetServiceBackend(OS_FakeServiceBackend());
  m_debug.Clear();
  // A missing file returns 0, logs the error and makes no back-end call.
  EXPECT_EQ(CallReal("cloud_file_save", {Str("missing.txt"), Str("d")}), 0);
  EXPECT_EQ(m_debug.Text(), "ERROR!!! :: Failed to open file: missing.txt\n");
  EXPECT_TRUE(Calls().empty());
  Write(m_game + "saved.txt", "hello");
  // All three requests return this value read beforehand, so none of them moves nextId here.
  const double id = g_support.asyncQueue.nextId;
  EXPECT_EQ(CallReal("cloud_file_save", {Str("saved.txt"), Str("mine")}), id);
  EXPECT_EQ(CallReal("cloud_string_save", {Str("text"), Str("two")}), id);
  // A real as the name is refused with 0.
  EXPECT_EQ(CallReal("cloud_string_save", {RealValue(1), Str("two")}), 0);
  EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
  EXPECT_EQ(CallReal("cloud_synchronise", {}), id);
  // The file save sends the file's contents, not its name, joined to the description by '|'.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"cloud_save hello|mine", "cloud_save text|two", "cloud_sync"}));
}

TEST_F(TuvoServicesTest, DirectPostsNeedTheServiceAndAStringName) {
  OS_SetServiceBackend(OS_FakeServiceBackend());
  // Before login a direct post is dropped.
  CallReal("achievement_post", {Str("a"), RealValue(50)});
  EXPECT_TRUE(Calls().empty());
  Connect();
  CallReal("achievement_post", {Str("a"), RealValue(50)});
  // The post value is logged as a float, while the score is cut to an integer: 9.9 becomes 9.
  CallReal("achievement_post_score", {Str("board"), RealValue(9.9)});
  // A real as the name is refused with an error and no call.
  CallReal("achievement_post", {RealValue(1), RealValue(50)});
  EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"achievement a 50.000000", "board board 9"}));
}

TEST_F(TuvoServicesTest, TwoAdaptersGiveTenKeys) {
  AdapterInfo adapters[2] = {};
  std::snprintf(adapters[0].description, sizeof adapters[0].description, "first card");
  std::snprintf(adapters[0].deviceName, sizeof adapters[0].deviceName, "display0");
  std::snprintf(adapters[1].description, sizeof adapters[1].description, "second card");
  adapters[1].ordinal = 1;
  // The global table is restored straight after the call, before any assertion can return, so it
  // never keeps pointing at this stack array.
  const AdapterTable saved = g_graphics.adapters;
  g_graphics.adapters = {2, adapters};
  const int32_t map = FillVideoAdapterInfo();
  g_graphics.adapters = saved;
  // Five keys per adapter; fields left zero give 0 and an all-zero identifier text.
  EXPECT_EQ(DsMap_Get(map)->Size(), 10);
  EXPECT_EQ(MapValue(map, "video_adapter_0_name"), "'first card'");
  EXPECT_EQ(MapValue(map, "video_adapter_0_device_name"), "'display0'");
  EXPECT_EQ(MapValue(map, "video_adapter_1_name"), "'second card'");
  EXPECT_EQ(MapValue(map, "video_adapter_1_driver_version_low"), "0");
  EXPECT_EQ(MapValue(map, "video_adapter_1_device_identifier"), "'{00000000-0000-0000-0000-000000000000}'");
  DsMap_Destroy(map);
}

TEST_F(TuvoServicesTest, AddressesOpenThroughTheOpenerWithoutAShell) {
  // An executable opener in the test's own bin, found through the overridden PATH; the fake
  // process service records the spawn instead of running it.
  Write(m_root + "/bin/xdg-open", "#!/bin/sh\n");
  chmod((m_root + "/bin/xdg-open").c_str(), 0755);
  testsupport::EnvOverride path("PATH", (m_root + "/bin").c_str());
  OS_SetProcessService(OS_FakeProcessService());
  OS_FakeProcessState().spawned.clear();
  EXPECT_EQ(OS_OpenURL("https://example.org/?a=1;b"), 0);
  OS_SetProcessService(nullptr);
  ASSERT_EQ(OS_FakeProcessState().spawned.size(), 1u);
  // The address stays one argument, ';' included, so it never passes through a shell.
  EXPECT_EQ(OS_FakeProcessState().spawned[0],
            (std::vector<std::string>{m_root + "/bin/xdg-open", "https://example.org/?a=1;b"}));
  OS_FakeProcessState().spawned.clear();
  OS_FakeProcessState().spawnDirectories.clear();
}

TEST(ServiceQueries, LanguageRegionAndVersionFollowTheirTables) {
  // An id with no entry, such as 0x3FF, yields "--".
  EXPECT_STREQ(OS_LanguageCodeOfId(0x09), "en");
  EXPECT_STREQ(OS_LanguageCodeOfId(0x0409), "en");
  EXPECT_STREQ(OS_LanguageCodeOfId(0x06), "da");
  EXPECT_STREQ(OS_LanguageCodeOfId(0x2E), "dsb");
  EXPECT_STREQ(OS_LanguageCodeOfId(0x03), "ca");
  EXPECT_STREQ(OS_LanguageCodeOfId(0x3FF), "--");
  const struct {
    const char* locale;
    const char* language;
    const char* region;
  } cases[] = {
      {"de_DE.UTF-8", "de", "DE"}, {"nb_NO", "no", "NO"}, {"nn", "no", ""},        {"C", "--", ""},
      {"POSIX", "--", ""},         {"xx_YY", "--", "YY"}, {"en_us@x", "en", "US"}, {"", "--", ""},
  };
  // nb and nn both map to "no"; C, POSIX and an empty locale give "--". An unknown language still
  // yields its region, the region is upper-cased, and anything from '@' on is dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(OS_LanguageOfLocale(c.locale), c.language);
    EXPECT_EQ(OS_RegionOfLocale(c.locale), c.region);
  }
  // A release needs digits for both major and minor: 6.1 gives 6 * 65536 + 1, while a lone major
  // or a non-digit gives -1.
  EXPECT_EQ(OS_VersionFromRelease("6.1.0-13-amd64"), 6 * 65536 + 1);
  EXPECT_EQ(OS_VersionFromRelease("5"), -1);
  EXPECT_EQ(OS_VersionFromRelease("x.1"), -1);
  EXPECT_STREQ(OS_GetPlayerId(), "player");
}

}  // namespace
}  // namespace builtintest
