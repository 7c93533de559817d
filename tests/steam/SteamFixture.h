// The store client tests' fixture: the fake client library opened by the test (the runtime opens
// the same one through RUNNER_STEAM_LIBRARY), its control API, a game header with an app id,
// the app id file in a temporary folder, the debug console recorded and the posted event maps
// collected.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "fake/FakeClient.h"
#include "steam/Steam_Init.h"
#include "support/GameHeader.h"
#include "support/Support_Data_Structures.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

namespace testsupport {

// The fake library held open by the test, with its control API bound; reset when opened.
class FakeClient {
 public:
  explicit FakeClient(const char* path = FAKE_CLIENT) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(m_handle, nullptr) << dlerror();
    Bind(&Reset, "FakeClient_Reset");
    Bind(&SetLoggedOn, "FakeClient_SetLoggedOn");
    Bind(&SetPersona, "FakeClient_SetPersona");
    Bind(&SetAppId, "FakeClient_SetAppId");
    Bind(&AddBoard, "FakeClient_AddBoard");
    Bind(&AddEntry, "FakeClient_AddEntry");
    Bind(&FailNextResults, "FakeClient_FailNextResults");
    Bind(&RefuseStores, "FakeClient_RefuseStores");
    Bind(&PostStatsReceived, "FakeClient_PostStatsReceived");
    Bind(&PostOverlay, "FakeClient_PostOverlay");
    Bind(&RequestScreenshot, "FakeClient_RequestScreenshot");
    Bind(&ScriptCall, "FakeClient_ScriptCall");
    Bind(&FailWrites, "FakeClient_FailWrites");
    Bind(&SetNextScreenshot, "FakeClient_SetNextScreenshot");
    Bind(&ShortReads, "FakeClient_ShortReads");
    Bind(&Achieved, "FakeClient_Achieved");
    Bind(&CallLogText, "FakeClient_CallLog");
    Bind(&ClearLog, "FakeClient_ClearLog");
    Bind(&Registered, "FakeClient_Registered");
    Bind(&Pending, "FakeClient_Pending");
    if (Reset != nullptr) Reset();
  }
  ~FakeClient() {
    if (m_handle != nullptr) dlclose(m_handle);
  }
  FakeClient(const FakeClient&) = delete;
  FakeClient& operator=(const FakeClient&) = delete;

  // The call log's lines.
  std::vector<std::string> CallLog() const {
    std::vector<std::string> lines;
    std::string text = CallLogText();
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  // How many call-log lines are exactly `line`.
  int Calls(const std::string& line) const {
    int n = 0;
    for (const std::string& l : CallLog()) n += l == line ? 1 : 0;
    return n;
  }

  FakeClient_ResetFn Reset = nullptr;
  FakeClient_SetLoggedOnFn SetLoggedOn = nullptr;
  FakeClient_SetPersonaFn SetPersona = nullptr;
  FakeClient_SetAppIdFn SetAppId = nullptr;
  FakeClient_AddBoardFn AddBoard = nullptr;
  FakeClient_AddEntryFn AddEntry = nullptr;
  FakeClient_FailNextResultsFn FailNextResults = nullptr;
  FakeClient_RefuseStoresFn RefuseStores = nullptr;
  FakeClient_PostStatsReceivedFn PostStatsReceived = nullptr;
  FakeClient_PostOverlayFn PostOverlay = nullptr;
  FakeClient_RequestScreenshotFn RequestScreenshot = nullptr;
  FakeClient_ScriptCallFn ScriptCall = nullptr;
  FakeClient_FailWritesFn FailWrites = nullptr;
  FakeClient_SetNextScreenshotFn SetNextScreenshot = nullptr;
  FakeClient_ShortReadsFn ShortReads = nullptr;
  FakeClient_AchievedFn Achieved = nullptr;
  FakeClient_CallLogFn CallLogText = nullptr;
  FakeClient_ClearLogFn ClearLog = nullptr;
  FakeClient_RegisteredFn Registered = nullptr;
  FakeClient_PendingFn Pending = nullptr;

 private:
  template <typename F>
  void Bind(F* slot, const char* name) {
    *slot = m_handle != nullptr ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
    EXPECT_NE(*slot, nullptr) << name;
  }
  void* m_handle;
};

// The runtime reset around each test, the game's header with app id 480 (set `header` and call
// Steam_Init), the app id file going to a temporary folder, the library chosen by
// RUNNER_STEAM_LIBRARY (the fake by default), the debug console recorded and each posted event
// map collected in `posted`.
class SteamTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    header.steamAppId = 480;
    GameHeader_SetLoaded(&header);
    Steam_SetAppIdFolder(dir.path().c_str());
    s_posted = &posted;
    Steam_SetEventPoster([](int32_t map, int32_t eventNumber) {
      EXPECT_EQ(eventNumber, 69);
      s_posted->push_back(map);
    });
    m_oldConsole = DebugConsole;
    DebugConsole = &console;
  }
  void TearDown() override {
    RuntimeTest::TearDown();
    DebugConsole = m_oldConsole;
    Steam_SetEventPoster(nullptr);
    Steam_SetAppIdFolder(nullptr);
    GameHeader_SetLoaded(nullptr);
    s_posted = nullptr;
  }

  // The lines written to the debug console, in order.
  const std::vector<std::string>& Logged() const { return console.Lines(); }
  // Steam_Update `n` times.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Steam_Update();
  }

  FakeClient fake;
  TempDir dir;
  EnvOverride library{"RUNNER_STEAM_LIBRARY", FAKE_CLIENT};
  GameHeaderInfo header;
  RecordingConsole console;
  std::vector<int32_t> posted;

 private:
  static inline std::vector<int32_t>* s_posted = nullptr;
  tagIConsole* m_oldConsole = nullptr;
};

}  // namespace testsupport
