// Loading the store client library, starting and shutting it down, and the small queries, over
// the fake client library and its two broken variants.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SteamFixture.h"
#include "run/Runtime_Reset.h"
#include "steam/Steam_Init.h"

using namespace testsupport;

namespace {

using Texts = std::vector<std::string>;

// Checks start-up of the store client library through Steam_Init, Steam_Shutdown and the small
// queries, using the fixture's fake library and its two broken variants picked through the library
// override. Each test reads the debug console lines and the fake's call log to see what start-up
// did and in what order. Start-up state lasts between calls until Runtime_Reset, so the looping
// test resets first, and a failed start stays remembered across a restart-loop pass. AppIdFile
// names the file start-up writes into the fixture's temporary folder.
class SteamInitTest : public SteamTest {
 protected:
  std::string AppIdFile() const { return dir.file("steam_appid.txt"); }
};

// An app id of zero skips everything: no app id file, no console line and no client call, and the
// state stays un-started so the later start with 480 still runs.
TEST_F(SteamInitTest, AppIdZeroLoadsNothingAndLogsNothing) {
  header.steamAppId = 0;
  Steam_Init();
  EXPECT_TRUE(Logged().empty());
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_FALSE(std::filesystem::exists(AppIdFile()));
  EXPECT_TRUE(fake.CallLog().empty());
  // Not a failure either: a later start (a game switch to a game with an id) still starts.
  header.steamAppId = 480;
  Steam_Init();
  EXPECT_TRUE(Steam_IsInitialised());
}

// The app id file's path is logged and the file written before Steam_Init is logged, and the
// fake's warning line comes last.
TEST_F(SteamInitTest, AnAppIdStartsTheClientAfterWritingItsFile) {
  Steam_Init();
  ASSERT_TRUE(Steam_IsInitialised());
  EXPECT_EQ(ReadFile(AppIdFile()), "480");
  const Texts expected = {"steamfile:" + AppIdFile() + "\n", "Steam_Init\n", "fake client warning\n"};
  EXPECT_EQ(Logged(), expected);
  // The stats are asked for, then the screenshots left to the game.
  const Texts calls = {"SteamAPI_Init", "SetWarningMessageHook", "RequestCurrentStats", "HookScreenshots 1"};
  EXPECT_EQ(fake.CallLog(), calls);
  // A second start only says so.
  console.Clear();
  // Nothing is reset by the repeated call: only its one line is logged.
  Steam_Init();
  EXPECT_EQ(Logged(), Texts{"Steam already initialised\n"});
}

// 0xFFFFFFF6 taken as a signed 32-bit value is negative, so no file is written, yet the client
// starts; with no steamfile line, Steam_Init is the first line logged.
TEST_F(SteamInitTest, ANegativeAppIdWritesNoFileButStarts) {
  header.steamAppId = 0xFFFFFFF6u;  // -10
  Steam_Init();
  EXPECT_TRUE(Steam_IsInitialised());
  EXPECT_FALSE(std::filesystem::exists(AppIdFile()));
  EXPECT_EQ(Logged().front(), "Steam_Init\n");
}

// The folder does not exist, so opening the file fails; the path is still logged first, the
// failure second, and start-up goes on.
TEST_F(SteamInitTest, AnAppIdFileThatCannotBeWrittenIsLoggedAndStartUpGoesOn) {
  Steam_SetAppIdFolder(dir.file("missing/folder").c_str());
  Steam_Init();
  EXPECT_TRUE(Steam_IsInitialised());
  const std::string path = dir.file("missing/folder") + "/steam_appid.txt";
  EXPECT_EQ(Logged()[0], "steamfile:" + path + "\n");
  EXPECT_EQ(Logged()[1], "Failed to open " + path + "\n");
}

// Each failed start: its lines, the game goes on without the client, and any later start only
// says "Steam already initialised" (also after a pass of the restart loop).
TEST_F(SteamInitTest, FailedStartsLogTheirReasonAndAreNotRetried) {
  struct Case {
    const char* what;
    const char* library;
    Texts lines;  // after "steamfile:..." and "Steam_Init"; "*" stands for the loader's reason
  };
  // A library path that cannot be opened (the loader's own reason is not compared), a library
  // lacking SteamUserStats, and one whose SteamAPI_Init returns false.
  const Case cases[] = {
      {"no library", "/nonexistent/libsteam_api.so",
       {"ERROR: Failed to load steam_api.dll error 0\n", "*", "SteamInit failed: Error loading steam_api.dll\n"}},
      {"one export missing", FAKE_CLIENT_MISSING,
       {"ERROR: Failed to find function SteamUserStats error 0\n",
        "SteamInit failed: Failed to find steam api functions\n"}},
      {"SteamAPI_Init false", FAKE_CLIENT_NOINIT,
       {"SteamAPI_Init() failed\n",
        "SteamInit failed: Steam must be running to play this game (SteamAPI_Init() failed)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A full reset clears the remembered start so each case begins from nothing.
    Runtime_Reset();
    console.Clear();
    library.Set(c.library);
    Steam_Init();
    EXPECT_FALSE(Steam_IsInitialised());
    // Two more than the case's lines: the steamfile line and Steam_Init come first.
    ASSERT_EQ(Logged().size(), c.lines.size() + 2);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      if (c.lines[i] != "*") {
        EXPECT_EQ(Logged()[i + 2], c.lines[i]);
      }
    }
    // A restart-loop pass keeps the failed state: starting again with the working fake only
    // reports that it is already initialised, and the client stays off.
    Runtime_Reset(RuntimeResetScope::kPass);
    console.Clear();
    library.Set(FAKE_CLIENT);
    Steam_Init();
    EXPECT_EQ(Logged(), Texts{"Steam already initialised\n"});
    EXPECT_FALSE(Steam_IsInitialised());
  }
}

// None of the sixteen entry points is found in EXTERNAL_FIXTURE; the loader goes on after each
// miss, logging every name in this fixed order before it gives up.
TEST_F(SteamInitTest, ALibraryWithoutTheEntriesLogsEveryMissingOneInOrder) {
  library.Set(EXTERNAL_FIXTURE);
  Steam_Init();
  EXPECT_FALSE(Steam_IsInitialised());
  const char* const names[] = {"SteamAPI_Init", "SteamAPI_RunCallbacks", "SteamAPI_Shutdown", "SteamApps",
                               "SteamClient", "SteamFriends", "SteamRemoteStorage", "SteamScreenshots",
                               "SteamUser", "SteamUserStats", "SteamUtils", "SteamAPI_RegisterCallback",
                               "SteamAPI_UnregisterCallback", "SteamAPI_RegisterCallResult",
                               "SteamAPI_UnregisterCallResult", "RunnerClientInterfaceVersion"};
  // Logged()[0] is the steamfile line, taken as it was logged.
  Texts expected = {Logged()[0], "Steam_Init\n"};
  for (const char* name : names) expected.push_back(std::string("ERROR: Failed to find function ") + name + " error 0\n");
  expected.push_back("SteamInit failed: Failed to find steam api functions\n");
  EXPECT_EQ(Logged(), expected);
}

// Start registers callback objects with the fake; shutdown unregisters every one, and
// SteamAPI_Shutdown is its last client call.
TEST_F(SteamInitTest, ShutdownFreesEverythingAndALaterStartWorks) {
  Steam_Init();
  ASSERT_TRUE(Steam_IsInitialised());
  EXPECT_GT(fake.Registered(), 0);
  console.Clear();
  Steam_Shutdown();
  EXPECT_EQ(Logged(), Texts{"Steam_Shutdown\n"});
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_EQ(fake.Registered(), 0);
  EXPECT_EQ(fake.CallLog().back(), "SteamAPI_Shutdown");
  // Not running: shutting down and updating again do nothing.
  console.Clear();
  Steam_Shutdown();
  Steam_Update();
  EXPECT_TRUE(Logged().empty());
  // Unlike a failed start, a shutdown leaves a later start free to run, ending again with the
  // fake's warning line.
  Steam_Init();
  EXPECT_TRUE(Steam_IsInitialised());
  EXPECT_EQ(Logged().back(), "fake client warning\n");
}

// Numbers outside the six dialogs, such as 6 and -1, return 0 and make no client call; 2 opens
// Players and 5 Achievements.
TEST_F(SteamInitTest, TheOverlayOpensOnlyItsSixDialogsAndFollowsItsCallback) {
  EXPECT_EQ(Steam_ActivateOverlay(2), 0);  // not started
  Steam_Init();
  fake.ClearLog();
  EXPECT_EQ(Steam_ActivateOverlay(6), 0);
  EXPECT_EQ(Steam_ActivateOverlay(-1), 0);
  EXPECT_TRUE(fake.CallLog().empty());
  EXPECT_EQ(Steam_ActivateOverlay(2), 1);
  EXPECT_EQ(Steam_ActivateOverlay(5), 1);
  EXPECT_EQ(fake.CallLog(), (Texts{"ActivateGameOverlay Players", "ActivateGameOverlay Achievements"}));

  EXPECT_EQ(Steam_IsOverlayActive(), 0);
  EXPECT_EQ(Steam_IsOverlayEnabled(), 1);
  // The fake posts the overlay change as a callback, so the runtime's flag moves only when
  // Steam_Update runs callbacks, and each change is logged once.
  fake.PostOverlay(1);
  EXPECT_EQ(Steam_IsOverlayActive(), 0);  // only inside the update
  console.Clear();
  Steam_Update();
  EXPECT_EQ(Steam_IsOverlayActive(), 1);
  fake.PostOverlay(0);
  Steam_Update();
  EXPECT_EQ(Steam_IsOverlayActive(), 0);
  EXPECT_EQ(console.Count("Steam overlay now active\n"), 1);
  EXPECT_EQ(console.Count("Steam overlay now inactive\n"), 1);
}

// Before start, each query gives a fixed answer: Unknown for the name and 0 for the rest.
TEST_F(SteamInitTest, QueriesAnswerTheClientOrNothingWithoutIt) {
  EXPECT_STREQ(Steam_GetPersonaName(), "Unknown");
  EXPECT_EQ(Steam_IsUserLoggedOn(), 0);
  EXPECT_EQ(Steam_GetUserSteamId(), 0);
  EXPECT_EQ(Steam_UserOwnsDlc(1001), 0);
  EXPECT_EQ(Steam_IsOverlayEnabled(), 0);

  fake.SetPersona("Zed");
  Steam_Init();
  EXPECT_STREQ(Steam_GetPersonaName(), "Zed");
  EXPECT_EQ(Steam_IsUserLoggedOn(), 1);
  EXPECT_EQ(Steam_GetUserSteamId(), 76561197960287930.0);
  EXPECT_EQ(Steam_UserOwnsDlc(1001), 1);
  EXPECT_EQ(Steam_UserInstalledDlc(1002), 0);
  // The app id goes as an unsigned 32-bit number.
  fake.ClearLog();
  Steam_UserOwnsDlc(-1);
  EXPECT_EQ(fake.CallLog(), Texts{"BIsSubscribedApp 4294967295"});
  // Logged-on state is asked of the client on each call, so the fake's change shows at once.
  fake.SetLoggedOn(0);
  EXPECT_EQ(Steam_IsUserLoggedOn(), 0);
}

}  // namespace
