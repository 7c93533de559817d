// A fake store client library for the tests: every export of steam/Steam_Interface.h over
// in-memory state, plus the control API of FakeClient.h. Built three times from this source: the
// whole library, one without the SteamUserStats export (FAKE_CLIENT_NO_USER_STATS) and one whose
// SteamAPI_Init answers false (FAKE_CLIENT_INIT_FAILS).
#include "FakeClient.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "steam/Steam_Interface.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Entry {
  uint64_t user;
  int32_t score;
  std::vector<int32_t> details;
};

struct Board {
  std::string name;
  SteamLeaderboard handle;
  std::vector<Entry> entries;  // highest score first
};

// A result waiting for RunCallbacks: a call result (call set) or a callback for everyone
// registered for its id (call kSteamCallNone).
struct Pending {
  SteamCall call;
  int32_t callbackId;
  std::vector<uint8_t> bytes;
  bool ioFailure;
};

struct FakeState {
  uint32_t app = 480;
  bool loggedOn = true;
  std::string persona = "Player One";
  uint64_t steamId = 76561197960287930ull;
  bool statsRequested = false;
  int32_t refuseStores = 0;
  int32_t failResults = 0;
  std::map<std::string, bool> achievements;
  std::vector<std::string> unstored;
  std::map<std::string, int32_t> intStats;
  std::map<std::string, float> floatStats;
  std::vector<Board> boards;
  std::map<uint64_t, std::string> users;
  std::map<SteamEntries, std::vector<Entry>> downloads;
  std::map<std::string, std::vector<uint8_t>> files;
  uint32_t screenshots = 0;
  // Outcomes of the next FileShare and PublishWorkshopFile calls, oldest first.
  std::vector<int32_t> scripted;
  int32_t failWrites = 0;
  int32_t shortReads = 0;
  SteamCall nextCall = 1;
  std::vector<Pending> pending;
  std::vector<std::pair<CCallbackBase*, int32_t>> callbacks;
  std::map<SteamCall, CCallbackBase*> callResults;
  std::string log;
};

FakeState g_fake;

void Log(const std::string& line) { g_fake.log += line + "\n"; }

template <typename T>
void Post(const T& result, SteamCall call) {
  Pending p{call, T::kCallbackId, std::vector<uint8_t>(sizeof(T)), false};
  std::memcpy(p.bytes.data(), &result, sizeof(T));
  if (call != kSteamCallNone && g_fake.failResults > 0) {
    --g_fake.failResults;
    p.ioFailure = true;
  }
  g_fake.pending.push_back(std::move(p));
}

template <typename T>
SteamCall PostCall(const T& result) {
  const SteamCall call = g_fake.nextCall++;
  Post(result, call);
  return call;
}

uint64_t GameId() { return g_fake.app; }

// A FileShare or PublishWorkshopFile call answered with `result` unless an outcome is scripted.
template <typename T>
SteamCall ScriptedCall(T result) {
  if (g_fake.scripted.empty()) return PostCall(result);
  const int32_t outcome = g_fake.scripted.front();
  g_fake.scripted.erase(g_fake.scripted.begin());
  if (outcome == kFakeNoCallHandle) return kSteamCallNone;
  if (outcome == kFakeIoFailure) {
    const int32_t saved = g_fake.failResults;
    g_fake.failResults = 1;
    const SteamCall call = PostCall(result);
    g_fake.failResults = saved;
    return call;
  }
  result.m_result = outcome;
  return PostCall(result);
}

Board* BoardByName(const char* name) {
  for (Board& b : g_fake.boards) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

Board* BoardByHandle(SteamLeaderboard handle) {
  for (Board& b : g_fake.boards) {
    if (b.handle == handle) return &b;
  }
  return nullptr;
}

Board& AddBoard(const char* name) {
  g_fake.boards.push_back(Board{name, 0x100 + g_fake.boards.size() + 1, {}});
  return g_fake.boards.back();
}

void Rank(Board& board) {
  std::stable_sort(board.entries.begin(), board.entries.end(),
                   [](const Entry& a, const Entry& b) { return a.score > b.score; });
}

class FakeApps final : public SteamAppsApi {
 public:
  bool BIsSubscribedApp(uint32_t app) override {
    Log("BIsSubscribedApp " + std::to_string(app));
    return app == 1001;
  }
  bool BIsDlcInstalled(uint32_t app) override {
    Log("BIsDlcInstalled " + std::to_string(app));
    return app == 1001;
  }
} g_apps;

class FakeClientApi final : public SteamClientApi {
 public:
  void SetWarningMessageHook(SteamWarningHook hook) override {
    Log("SetWarningMessageHook");
    if (hook != nullptr) hook(0, "fake client warning\n");
  }
} g_client;

class FakeFriends final : public SteamFriendsApi {
 public:
  void ActivateGameOverlay(const char* dialog) override { Log(std::string("ActivateGameOverlay ") + dialog); }
  const char* GetPersonaName() override { return g_fake.persona.c_str(); }
  const char* GetFriendPersonaName(uint64_t user) override {
    if (user == g_fake.steamId) return g_fake.persona.c_str();
    auto it = g_fake.users.find(user);
    return it != g_fake.users.end() ? it->second.c_str() : "";
  }
} g_friends;

class FakeRemoteStorage final : public SteamRemoteStorageApi {
 public:
  bool IsCloudEnabledForApp() override { return true; }
  bool IsCloudEnabledForAccount() override { return true; }
  bool FilePersisted(const char* name) override { return g_fake.files.count(name) != 0; }
  bool GetQuota(int32_t* total, int32_t* available) override {
    int64_t used = 0;
    for (const auto& file : g_fake.files) used += static_cast<int64_t>(file.second.size());
    *total = 1000000;
    *available = static_cast<int32_t>(1000000 - used);
    return true;
  }
  bool FileForget(const char* name) override {
    Log(std::string("FileForget ") + name);
    return true;
  }
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    Log(std::string("FileWrite ") + name + " " + std::to_string(size));
    if (size < 0) return false;
    if (g_fake.failWrites > 0) {
      --g_fake.failWrites;
      return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    g_fake.files[name] = std::vector<uint8_t>(bytes, bytes + size);
    return true;
  }
  int32_t FileRead(const char* name, void* data, int32_t size) override {
    auto it = g_fake.files.find(name);
    if (it == g_fake.files.end() || size < 0) return 0;
    int32_t n = std::min(size, static_cast<int32_t>(it->second.size()));
    if (g_fake.shortReads > 0 && n > 0) {
      --g_fake.shortReads;
      --n;
    }
    std::memcpy(data, it->second.data(), static_cast<size_t>(n));
    return n;
  }
  bool FileDelete(const char* name) override { return g_fake.files.erase(name) != 0; }
  bool FileExists(const char* name) override { return g_fake.files.count(name) != 0; }
  int32_t GetFileSize(const char* name) override {
    auto it = g_fake.files.find(name);
    return it != g_fake.files.end() ? static_cast<int32_t>(it->second.size()) : 0;
  }
  bool SetSyncPlatforms(const char* name, int32_t platforms) override {
    Log(std::string("SetSyncPlatforms ") + name + " " + std::to_string(platforms));
    return true;
  }
  SteamCall FileShare(const char* name) override {
    Log(std::string("FileShare ") + name);
    const bool exists = g_fake.files.count(name) != 0;
    return ScriptedCall(RemoteStorageFileShareResult_t{exists ? 1 : 9, exists ? g_fake.nextCall + 5000 : 0});
  }
  SteamCall PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                                const char* description, int32_t visibility, const char* const*, int32_t tagCount,
                                int32_t fileType) override {
    Log(std::string("PublishWorkshopFile ") + file + " [" + preview + "] " + std::to_string(app) + " " + title + " " +
        description + " " + std::to_string(visibility) + " " + std::to_string(tagCount) + " " +
        std::to_string(fileType));
    return ScriptedCall(RemoteStoragePublishFileResult_t{1, 9000 + g_fake.nextCall});
  }
} g_remoteStorage;

class FakeScreenshots final : public SteamScreenshotsApi {
 public:
  void HookScreenshots(bool hook) override { Log(std::string("HookScreenshots ") + (hook ? "1" : "0")); }
  uint32_t AddScreenshotToLibrary(const char* file, const char*, int32_t width, int32_t height) override {
    Log(std::string("AddScreenshotToLibrary ") + file + " " + std::to_string(width) + " " + std::to_string(height));
    return ++g_fake.screenshots;
  }
} g_screenshots;

class FakeUser final : public SteamUserApi {
 public:
  bool BLoggedOn() override { return g_fake.loggedOn; }
  uint64_t GetSteamID() override { return g_fake.steamId; }
} g_user;

class FakeUserStats final : public SteamUserStatsApi {
 public:
  bool RequestCurrentStats() override {
    Log("RequestCurrentStats");
    g_fake.statsRequested = true;
    Post(UserStatsReceived_t{GameId(), 1}, kSteamCallNone);
    return true;
  }
  bool SetAchievement(const char* name) override {
    Log(std::string("SetAchievement ") + name);
    if (!g_fake.statsRequested || name[0] == '\0') return false;
    g_fake.achievements[name] = true;
    g_fake.unstored.push_back(name);
    return true;
  }
  bool ClearAchievement(const char* name) override {
    Log(std::string("ClearAchievement ") + name);
    if (!g_fake.statsRequested || name[0] == '\0') return false;
    g_fake.achievements[name] = false;
    return true;
  }
  bool GetAchievement(const char* name, bool* achieved) override {
    auto it = g_fake.achievements.find(name);
    if (it == g_fake.achievements.end()) return false;
    *achieved = it->second;
    return true;
  }
  bool SetStat(const char* name, int32_t value) override {
    Log(std::string("SetStat int ") + name + " " + std::to_string(value));
    g_fake.intStats[name] = value;
    return g_fake.statsRequested;
  }
  bool SetStat(const char* name, float value) override {
    Log(std::string("SetStat float ") + name + " " + std::to_string(value));
    g_fake.floatStats[name] = value;
    return g_fake.statsRequested;
  }
  bool UpdateAvgRateStat(const char* name, float count, double length) override {
    Log(std::string("UpdateAvgRateStat ") + name + " " + std::to_string(count) + " " + std::to_string(length));
    if (length <= 0) return false;
    g_fake.floatStats[name] = static_cast<float>(count / length);
    return g_fake.statsRequested;
  }
  bool GetStat(const char* name, int32_t* value) override {
    auto it = g_fake.intStats.find(name);
    if (it == g_fake.intStats.end()) return false;
    *value = it->second;
    return true;
  }
  bool GetStat(const char* name, float* value) override {
    auto it = g_fake.floatStats.find(name);
    if (it == g_fake.floatStats.end()) return false;
    *value = it->second;
    return true;
  }
  bool ResetAllStats(bool achievementsToo) override {
    Log(std::string("ResetAllStats ") + (achievementsToo ? "1" : "0"));
    g_fake.intStats.clear();
    g_fake.floatStats.clear();
    if (achievementsToo) g_fake.achievements.clear();
    return true;
  }
  bool StoreStats() override {
    Log("StoreStats");
    if (g_fake.refuseStores > 0) {
      --g_fake.refuseStores;
      return false;
    }
    Post(UserStatsStored_t{GameId(), 1}, kSteamCallNone);
    for (const std::string& name : g_fake.unstored) {
      UserAchievementStored_t stored{GameId(), {}};
      std::strncpy(stored.m_name, name.c_str(), sizeof(stored.m_name) - 1);
      Post(stored, kSteamCallNone);
    }
    g_fake.unstored.clear();
    return true;
  }
  SteamCall FindLeaderboard(const char* name) override {
    Log(std::string("FindLeaderboard ") + name);
    const Board* board = BoardByName(name);
    return PostCall(LeaderboardFindResult_t{board != nullptr ? board->handle : 0, board != nullptr ? uint8_t{1} : uint8_t{0}});
  }
  SteamCall FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) override {
    Log(std::string("FindOrCreateLeaderboard ") + name + " " + std::to_string(sortMethod) + " " +
        std::to_string(displayType));
    Board* board = BoardByName(name);
    if (board == nullptr) board = &AddBoard(name);
    return PostCall(LeaderboardFindResult_t{board->handle, 1});
  }
  const char* GetLeaderboardName(SteamLeaderboard leaderboard) override {
    const Board* board = BoardByHandle(leaderboard);
    return board != nullptr ? board->name.c_str() : "";
  }
  SteamCall UploadLeaderboardScore(SteamLeaderboard leaderboard, int32_t method, int32_t score,
                                   const int32_t* details, int32_t detailCount) override {
    Board* board = BoardByHandle(leaderboard);
    std::string line = "UploadLeaderboardScore " + std::string(board != nullptr ? board->name : "?") + " " +
                       std::to_string(method) + " " + std::to_string(score) + " " + std::to_string(detailCount);
    for (int32_t i = 0; i < detailCount; ++i) line += " " + std::to_string(details[i]);
    Log(line);
    if (board == nullptr) return PostCall(LeaderboardScoreUploaded_t{0, 0, leaderboard, score});
    uint8_t changed = 1;
    auto mine = std::find_if(board->entries.begin(), board->entries.end(),
                             [](const Entry& e) { return e.user == g_fake.steamId; });
    if (mine == board->entries.end()) {
      board->entries.push_back(Entry{g_fake.steamId, score, std::vector<int32_t>(details, details + detailCount)});
    } else if (score > mine->score) {
      *mine = Entry{g_fake.steamId, score, std::vector<int32_t>(details, details + detailCount)};
    } else {
      changed = 0;
    }
    Rank(*board);
    return PostCall(LeaderboardScoreUploaded_t{1, changed, leaderboard, score});
  }
  SteamCall DownloadLeaderboardEntries(SteamLeaderboard leaderboard, int32_t request, int32_t start,
                                       int32_t end) override {
    Board* board = BoardByHandle(leaderboard);
    Log("DownloadLeaderboardEntries " + std::string(board != nullptr ? board->name : "?") + " " +
        std::to_string(request) + " " + std::to_string(start) + " " + std::to_string(end));
    std::vector<Entry> chosen;
    if (board != nullptr) {
      int64_t first = start;
      int64_t last = end;
      if (request == 1) {
        auto mine = std::find_if(board->entries.begin(), board->entries.end(),
                                 [](const Entry& e) { return e.user == g_fake.steamId; });
        const int64_t rank = mine != board->entries.end() ? (mine - board->entries.begin()) + 1 : 0;
        first = rank + start;
        last = rank + end;
      } else if (request == 2) {
        first = 1;
        last = static_cast<int64_t>(board->entries.size());
      }
      for (int64_t rank = std::max<int64_t>(first, 1); rank <= last && rank <= static_cast<int64_t>(board->entries.size());
           ++rank) {
        chosen.push_back(board->entries[static_cast<size_t>(rank - 1)]);
      }
    }
    const SteamEntries entries = 0x5000 + g_fake.nextCall;
    const int32_t count = static_cast<int32_t>(chosen.size());
    // The ranks of the chosen entries go with them.
    g_fake.downloads[entries] = std::move(chosen);
    return PostCall(LeaderboardScoresDownloaded_t{leaderboard, entries, count});
  }
  bool GetDownloadedLeaderboardEntry(SteamEntries entries, int32_t index, LeaderboardEntry_t* entry,
                                     int32_t* details, int32_t maxDetails) override {
    auto it = g_fake.downloads.find(entries);
    if (it == g_fake.downloads.end() || index < 0 || index >= static_cast<int32_t>(it->second.size())) return false;
    const Entry& e = it->second[static_cast<size_t>(index)];
    int32_t rank = 0;
    for (const Board& b : g_fake.boards) {
      for (size_t i = 0; i < b.entries.size(); ++i) {
        if (b.entries[i].user == e.user && b.entries[i].score == e.score) rank = static_cast<int32_t>(i) + 1;
      }
    }
    *entry = LeaderboardEntry_t{e.user, rank, e.score, static_cast<int32_t>(e.details.size()), 0};
    for (int32_t i = 0; i < maxDetails && i < static_cast<int32_t>(e.details.size()); ++i) details[i] = e.details[i];
    return true;
  }
} g_userStats;

class FakeUtils final : public SteamUtilsApi {
 public:
  bool IsOverlayEnabled() override { return true; }
  uint32_t GetAppID() override { return g_fake.app; }
} g_utils;

}  // namespace

// ---- The library's exports ----

FAKE_EXPORT bool SteamAPI_Init() {
  Log("SteamAPI_Init");
#ifdef FAKE_CLIENT_INIT_FAILS
  return false;
#else
  return true;
#endif
}

FAKE_EXPORT void SteamAPI_RunCallbacks() {
  std::vector<Pending> batch;
  batch.swap(g_fake.pending);
  for (const Pending& p : batch) {
    if (p.call == kSteamCallNone) {
      std::vector<CCallbackBase*> targets;
      for (const auto& registered : g_fake.callbacks) {
        if (registered.second == p.callbackId) targets.push_back(registered.first);
      }
      for (CCallbackBase* target : targets) {
        const bool still = std::any_of(g_fake.callbacks.begin(), g_fake.callbacks.end(),
                                       [target](const auto& r) { return r.first == target; });
        if (still) target->Run(p.bytes.data(), false, kSteamCallNone);
      }
      continue;
    }
    auto it = g_fake.callResults.find(p.call);
    if (it == g_fake.callResults.end()) continue;
    CCallbackBase* target = it->second;
    g_fake.callResults.erase(it);
    target->Run(p.bytes.data(), p.ioFailure, p.call);
  }
}

FAKE_EXPORT void SteamAPI_Shutdown() {
  Log("SteamAPI_Shutdown");
  g_fake.pending.clear();
}

FAKE_EXPORT SteamAppsApi* SteamApps() { return &g_apps; }
FAKE_EXPORT SteamClientApi* SteamClient() { return &g_client; }
FAKE_EXPORT SteamFriendsApi* SteamFriends() { return &g_friends; }
FAKE_EXPORT SteamRemoteStorageApi* SteamRemoteStorage() { return &g_remoteStorage; }
FAKE_EXPORT SteamScreenshotsApi* SteamScreenshots() { return &g_screenshots; }
FAKE_EXPORT SteamUserApi* SteamUser() { return &g_user; }
#ifndef FAKE_CLIENT_NO_USER_STATS
FAKE_EXPORT SteamUserStatsApi* SteamUserStats() { return &g_userStats; }
#endif
FAKE_EXPORT SteamUtilsApi* SteamUtils() { return &g_utils; }

FAKE_EXPORT void SteamAPI_RegisterCallback(CCallbackBase* callback, int32_t callbackId) {
  g_fake.callbacks.emplace_back(callback, callbackId);
}

FAKE_EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* callback) {
  std::erase_if(g_fake.callbacks, [callback](const auto& r) { return r.first == callback; });
}

FAKE_EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamCall call) {
  g_fake.callResults[call] = callback;
}

FAKE_EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamCall call) {
  auto it = g_fake.callResults.find(call);
  if (it != g_fake.callResults.end() && it->second == callback) g_fake.callResults.erase(it);
}

FAKE_EXPORT int32_t RunnerClientInterfaceVersion() { return kSteamClientInterfaceVersion; }

// ---- Control ----

FAKE_EXPORT void FakeClient_Reset() { g_fake = FakeState{}; }
FAKE_EXPORT void FakeClient_SetLoggedOn(int32_t loggedOn) { g_fake.loggedOn = loggedOn != 0; }
FAKE_EXPORT void FakeClient_SetPersona(const char* name) { g_fake.persona = name; }
FAKE_EXPORT void FakeClient_SetAppId(uint32_t app) { g_fake.app = app; }
FAKE_EXPORT void FakeClient_AddBoard(const char* name) {
  if (BoardByName(name) == nullptr) AddBoard(name);
}
FAKE_EXPORT void FakeClient_AddEntry(const char* board, const char* user, int32_t score, const int32_t* details,
                                     int32_t detailCount) {
  Board* b = BoardByName(board);
  if (b == nullptr) b = &AddBoard(board);
  const uint64_t id = 2000 + g_fake.users.size();
  g_fake.users[id] = user;
  b->entries.push_back(Entry{id, score, std::vector<int32_t>(details, details + std::max(detailCount, 0))});
  Rank(*b);
}
FAKE_EXPORT void FakeClient_FailNextResults(int32_t count) { g_fake.failResults = count; }
FAKE_EXPORT void FakeClient_RefuseStores(int32_t count) { g_fake.refuseStores = count; }
FAKE_EXPORT void FakeClient_PostStatsReceived(uint64_t gameId, int32_t result) {
  Post(UserStatsReceived_t{gameId, result}, kSteamCallNone);
}
FAKE_EXPORT void FakeClient_PostOverlay(int32_t active) {
  Post(GameOverlayActivated_t{static_cast<uint8_t>(active != 0 ? 1 : 0)}, kSteamCallNone);
}
FAKE_EXPORT void FakeClient_ScriptCall(int32_t outcome) { g_fake.scripted.push_back(outcome); }
FAKE_EXPORT void FakeClient_SetNextScreenshot(uint32_t handle) { g_fake.screenshots = handle - 1; }
FAKE_EXPORT void FakeClient_FailWrites(int32_t count) { g_fake.failWrites = count; }
FAKE_EXPORT void FakeClient_ShortReads(int32_t count) { g_fake.shortReads = count; }
FAKE_EXPORT void FakeClient_RequestScreenshot() { Post(ScreenshotRequested_t{}, kSteamCallNone); }
FAKE_EXPORT int32_t FakeClient_Achieved(const char* name) {
  auto it = g_fake.achievements.find(name);
  return it != g_fake.achievements.end() && it->second ? 1 : 0;
}
FAKE_EXPORT const char* FakeClient_CallLog() { return g_fake.log.c_str(); }
FAKE_EXPORT void FakeClient_ClearLog() { g_fake.log.clear(); }
FAKE_EXPORT int32_t FakeClient_Registered() {
  return static_cast<int32_t>(g_fake.callbacks.size() + g_fake.callResults.size());
}
FAKE_EXPORT int32_t FakeClient_Pending() { return static_cast<int32_t>(g_fake.pending.size()); }
