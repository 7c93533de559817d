// Cloud files, workshop publishing and screenshots over the fake client: writes that forget and
// sync, local files found in the save area before the game folder, reads that refuse empty and
// short files, shares and publishes with every kind of result, and the screenshot hook.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SteamFixture.h"
#include "os/OS_Paths.h"
#include "platform/MemoryManager.h"
#include "support/LoadSave.h"
#include "steam/Steam_Init.h"
#include "steam/Steam_RemoteStorage.h"

using namespace testsupport;

namespace {

using Texts = std::vector<std::string>;

// Started with a game folder and a save area of its own in the test's folder; logs cleared.
class SteamRemoteStorageTest : public SteamTest {
 protected:
  void SetUp() override {
    SteamTest::SetUp();
    std::filesystem::create_directories(m_game);
    m_oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(m_game);
    SetGameFilePath((m_game + "data.win").c_str());
    SetSaveAreaGameInfo("cloudgame", 0);
    Steam_Init();
    ASSERT_TRUE(Steam_IsInitialised());
    Frames(1);  // the stats arrive
    GetSaveDirectory();  // computed once, and logged
    m_registered = fake.Registered();
    console.Clear();
    fake.ClearLog();
  }
  void TearDown() override {
    std::filesystem::current_path(m_oldCwd);
    ClearSaveAreaGameInfo();
    SteamTest::TearDown();
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The cloud file's bytes as read back, or "<null>".
  static std::string Read(const char* name) {
    char* block = Steam_FileRead(name);
    if (block == nullptr) return "<null>";
    std::string bytes(block, static_cast<size_t>(Steam_FileSize(name)));
    EXPECT_EQ(block[bytes.size()], '\0');
    MemoryManager::Free(block);
    return bytes;
  }
  // The callback objects registered beside those of a started client.
  int32_t Waiting() const { return fake.Registered() - m_registered; }

  std::string m_root = std::filesystem::canonical(dir.path()).string();
  std::string m_game = m_root + "/game/";
  std::string m_save = m_root + "/data/runner/cloudgame/";
  EnvOverride m_data{"XDG_DATA_HOME", (m_root + "/data").c_str()};
  EnvOverride m_home{"HOME", (m_root + "/home").c_str()};
  std::filesystem::path m_oldCwd;
  int32_t m_registered = 0;
};

TEST_F(SteamRemoteStorageTest, AWriteForgetsTheFileWritesItAndSyncsItEverywhere) {
  EXPECT_EQ(Steam_FileWrite("save.txt", "hello", 5), 1);
  EXPECT_EQ(fake.CallLog(), (Texts{"FileForget save.txt", "FileWrite save.txt 5", "SetSyncPlatforms save.txt -1"}));
  EXPECT_EQ(Read("save.txt"), "hello");
  EXPECT_EQ(Steam_FileExists("save.txt"), 1);
  EXPECT_EQ(Steam_FilePersisted("save.txt"), 1);
  EXPECT_EQ(Steam_GetQuotaTotal(), 1000000);
  EXPECT_EQ(Steam_GetQuotaFree(), 1000000 - 5);

  // A refused write answers 0 and syncs nothing; a negative size is not handed on.
  fake.ClearLog();
  fake.FailWrites(1);
  EXPECT_EQ(Steam_FileWrite("save.txt", "bye", 3), 0);
  EXPECT_EQ(Steam_FileWrite("save.txt", "bye", -1), 0);
  EXPECT_EQ(fake.CallLog(), (Texts{"FileForget save.txt", "FileWrite save.txt 3", "FileForget save.txt"}));

  EXPECT_EQ(Steam_FileDelete("save.txt"), 1);
  EXPECT_EQ(Steam_FileDelete("save.txt"), 0);
  EXPECT_EQ(Steam_FileExists("save.txt"), 0);
  EXPECT_TRUE(Logged().empty());
}

TEST_F(SteamRemoteStorageTest, ALocalFileIsFoundInTheSaveAreaFirstAndWrittenWhole) {
  const std::string binary("a\0b\xff", 4);
  Write(m_game + "both.bin", "from the game folder");
  Write(m_save + "both.bin", binary);
  Write(m_game + "game.txt", "");
  EXPECT_EQ(Steam_FileWriteFile("cloud.bin", "both.bin"), 1);
  EXPECT_EQ(Read("cloud.bin"), binary);
  EXPECT_EQ(Steam_FileWriteFile("empty.txt", "game.txt"), 1);
  EXPECT_EQ(Steam_FileSize("empty.txt"), 0);

  // Missing from both places; in the save area but not a regular file.
  ASSERT_EQ(mkfifo((m_save + "pipe").c_str(), 0600), 0);
  EXPECT_EQ(Steam_FileWriteFile("cloud.bin", "missing.bin"), 0);
  EXPECT_EQ(Steam_FileWriteFile("cloud.bin", "pipe"), 0);
  EXPECT_EQ(Logged(), (Texts{"Failed to find local file missing.bin\n",
                             "ERROR!!! :: Failed to open file: " + m_save + "pipe\n"}));
  // A link out of the game folder reads nothing outside it.
  Write(m_root + "/secret.txt", "secret");
  std::filesystem::create_symlink(m_root + "/secret.txt", m_game + "link.txt");
  EXPECT_EQ(Steam_FileWriteFile("cloud.bin", "link.txt"), 0);
  EXPECT_EQ(Read("cloud.bin"), binary);
}

TEST_F(SteamRemoteStorageTest, AReadGivesTheBytesOrNullForMissingEmptyAndShortFiles) {
  Steam_FileWrite("a.txt", "abc", 3);
  Steam_FileWrite("empty.txt", "", 0);
  console.Clear();
  EXPECT_EQ(Read("a.txt"), "abc");
  EXPECT_EQ(Read("missing.txt"), "<null>");
  EXPECT_EQ(Logged(), Texts{"File read failed: file does not exist\n"});
  console.Clear();
  EXPECT_EQ(Read("empty.txt"), "<null>");
  fake.ShortReads(1);
  EXPECT_EQ(Read("a.txt"), "<null>");
  EXPECT_TRUE(Logged().empty());
}

TEST_F(SteamRemoteStorageTest, AShareReportsItsResultAndFreesItsHandler) {
  Steam_FileWrite("a.txt", "abc", 3);
  console.Clear();
  struct Case {
    int32_t outcome;  // scripted, or 1 for the fake's own success
    std::string line;
  };
  const std::vector<Case> cases = {
      {1, "File share success\n"},
      {15, "File share failed with error: 15\n"},
      {kFakeIoFailure, "File share failed : IO Failure\n"},
  };
  for (const Case& c : cases) {
    fake.ScriptCall(c.outcome);
    EXPECT_EQ(Steam_FileShare("a.txt"), 1);
    EXPECT_EQ(Waiting(), 1);
    Frames(1);
    EXPECT_EQ(Logged(), (Texts{"Uploading a.txt to cloud...\n", c.line}));
    EXPECT_EQ(Waiting(), 0) << c.line;
    console.Clear();
  }

  // No call handle: the share fails at once.
  fake.ScriptCall(kFakeNoCallHandle);
  EXPECT_EQ(Steam_FileShare("a.txt"), 0);
  EXPECT_EQ(Logged(), (Texts{"Uploading a.txt to cloud...\n", "File share failed : IO Failure\n"}));
  console.Clear();

  EXPECT_EQ(Steam_FileShare("missing.txt"), 0);
  fake.SetLoggedOn(0);
  EXPECT_EQ(Steam_FileShare("a.txt"), 0);
  EXPECT_EQ(Logged(), (Texts{"File share failed: \"missing.txt\" does not exist, must write first\n",
                             "File share failed: must be logged on\n"}));
  EXPECT_EQ(Waiting(), 0);
}

TEST_F(SteamRemoteStorageTest, APublishSharesItsFilesThenPublishesOnce) {
  Steam_FileWrite("level.dat", "data", 4);
  Steam_FileWrite("shot.png", "png", 3);
  console.Clear();
  fake.ClearLog();

  // An empty preview: one share, the empty text handed on as the preview.
  EXPECT_EQ(Steam_PublishWorkshopFile("level.dat", "", "My level", "Fun"), 1);
  EXPECT_EQ(Steam_PublishWorkshopFile("level.dat", "", "Again", "Fun"), 0);
  Frames(2);
  EXPECT_EQ(fake.CallLog(), (Texts{"FileShare level.dat", "PublishWorkshopFile level.dat [] 480 My level Fun 0 0 0"}));
  EXPECT_EQ(Logged(), (Texts{"workshop publish - uploading to cloud...\n", "Workshop publish already in progress...\n",
                             "File share success\n", "workshop publish success\n"}));

  // With a preview: two shares, then the publish; a failed result code ends it with its line.
  fake.ClearLog();
  console.Clear();
  fake.ScriptCall(1);
  fake.ScriptCall(1);
  fake.ScriptCall(8);
  EXPECT_EQ(Steam_PublishWorkshopFile("level.dat", "shot.png", "T", "D"), 1);
  Frames(1);
  EXPECT_EQ(Steam_PublishWorkshopFile("level.dat", "", "T", "D"), 0);  // still publishing
  Frames(1);
  EXPECT_EQ(fake.CallLog(), (Texts{"FileShare level.dat", "FileShare shot.png",
                                   "PublishWorkshopFile level.dat [shot.png] 480 T D 0 0 0"}));
  EXPECT_EQ(Logged(), (Texts{"workshop publish - uploading to cloud...\n", "File share success\n", "File share success\n",
                             "Workshop publish already in progress...\n",
                             "Error publishing to workshop - error code 8\n"}));
  EXPECT_EQ(Waiting(), 0);
}

TEST_F(SteamRemoteStorageTest, AFailedShareOrAMissingCallHandleEndsThePublish) {
  Steam_FileWrite("level.dat", "data", 4);
  Steam_FileWrite("shot.png", "png", 3);
  struct Case {
    const char* what;
    std::vector<int32_t> outcomes;  // of the shares, then of the publish
    const char* preview;
    double answer;
    Texts lines;  // after the start line
  };
  const std::vector<Case> cases = {
      {"the preview's share fails", {1, 9}, "shot.png", 1, {"File share success\n", "File share failed with error: 9\n"}},
      {"the file's share comes with an I/O failure", {kFakeIoFailure, 1}, "shot.png", 1,
       {"File share failed: IO Failure\n", "File share success\n"}},
      {"the only share gets no call handle", {kFakeNoCallHandle}, "", 0, {"File share failed: IO Failure\n"}},
      {"the publish gets no call handle", {1, kFakeNoCallHandle}, "", 1,
       {"File share success\n", "Error publishing to workshop - error code 0\n"}},
      {"the publish comes with an I/O failure", {1, kFakeIoFailure}, "", 1,
       {"File share success\n", "Error publishing to workshop - error code 1\n"}},
  };
  for (const Case& c : cases) {
    console.Clear();
    fake.ClearLog();
    for (int32_t outcome : c.outcomes) fake.ScriptCall(outcome);
    EXPECT_EQ(Steam_PublishWorkshopFile("level.dat", c.preview, "T", "D"), c.answer) << c.what;
    Frames(2);
    Texts lines = {"workshop publish - uploading to cloud...\n"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(Logged(), lines) << c.what;
    EXPECT_EQ(Waiting(), 0) << c.what;
    // Nothing is left in progress: a new publish starts and succeeds.
    console.Clear();
    EXPECT_EQ(Steam_PublishWorkshopFile("level.dat", "", "T", "D"), 1) << c.what;
    Frames(2);
    EXPECT_EQ(Logged().back(), "workshop publish success\n") << c.what;
  }
}

TEST_F(SteamRemoteStorageTest, APublishIsRefusedWithoutItsFilesOrAUser) {
  Steam_FileWrite("level.dat", "data", 4);
  console.Clear();
  EXPECT_EQ(Steam_PublishWorkshopFile("nothing.dat", "", "T", "D"), 0);
  EXPECT_EQ(Steam_PublishWorkshopFile("level.dat", "nopreview.png", "T", "D"), 0);
  fake.SetLoggedOn(0);
  EXPECT_EQ(Steam_PublishWorkshopFile("level.dat", "", "T", "D"), 0);
  EXPECT_EQ(Logged(), (Texts{"Write file \"nothing.dat\" to remote storage first\n",
                             "Write file \"nopreview.png\" to remote storage first\n",
                             "Workshop publish error - user must be logged on\n"}));
}

TEST_F(SteamRemoteStorageTest, ShutdownFreesSharesAndThePublishStillWaiting) {
  Steam_FileWrite("level.dat", "data", 4);
  Steam_PublishWorkshopFile("level.dat", "", "T", "D");
  Frames(1);  // the publish's share came back: the publish itself waits
  Steam_FileShare("level.dat");
  EXPECT_EQ(Waiting(), 2);
  Steam_Shutdown();
  EXPECT_EQ(fake.Registered(), 0);
}

TEST_F(SteamRemoteStorageTest, AScreenshotRequestIsReportedOnceAndAFileIsAddedByItsPath) {
  // Started before the clear: the hook was asked for at start-up.
  Steam_Shutdown();
  fake.ClearLog();
  Steam_Init();
  EXPECT_EQ(fake.Calls("HookScreenshots 1"), 1);

  EXPECT_EQ(Steam_IsScreenshotRequested(), 0);
  fake.RequestScreenshot();
  fake.RequestScreenshot();
  Frames(1);
  EXPECT_EQ(Steam_IsScreenshotRequested(), 1);
  EXPECT_EQ(Steam_IsScreenshotRequested(), 0);

  Write(m_save + "shot.png", "png");
  Write(m_game + "title.png", "png");
  fake.ClearLog();
  fake.SetNextScreenshot(0xFFFFFFF0u);
  EXPECT_EQ(Steam_SendScreenshot("shot.png", 640, 480), 4294967280.0);
  EXPECT_EQ(Steam_SendScreenshot("title.png", 32, 16), 4294967281.0);
  console.Clear();
  EXPECT_EQ(Steam_SendScreenshot("gone.png", 640, 480), -1);
  EXPECT_EQ(Logged(), Texts{"steam_send_screenshot: failed to find file gone.png\n"});
  EXPECT_EQ(fake.CallLog(), (Texts{"AddScreenshotToLibrary " + m_save + "shot.png 640 480",
                                   "AddScreenshotToLibrary " + m_game + "title.png 32 16"}));
}

}  // namespace
