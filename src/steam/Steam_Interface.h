// The contract between the runtime and the store client library it loads at run time: the
// library's exported entry points, the abstract classes its accessors return, the result records
// its callbacks and call results carry, and the callback base the runtime registers with it.
//
// The library is not linked. The runtime opens one file (steam/Steam_Init.h) and binds the
// exports below by name; a library built against this header (an adapter over the client, or the
// tests' fake) exports all of them, with RunnerClientInterfaceVersion answering
// kSteamClientInterfaceVersion. The classes' virtual layout is the contract, so both sides are
// compiled from this one header; a change to it raises the version.
//
// Ownership: every object an accessor returns, and every text a method returns, belongs to the
// library and lives until SteamAPI_Shutdown. The callback objects belong to the runtime; the
// library only keeps their addresses between a register and the matching unregister.
//
// Threading: the runtime calls everything on its main thread. The library calls back (Run) only
// from inside SteamAPI_RunCallbacks, on the calling thread.
#pragma once

#include <cstdint>

// The version of this contract; a library answering another one cannot be driven.
constexpr int32_t kSteamClientInterfaceVersion = 1;

// The handle of an asynchronous call; kSteamCallNone when the call could not be made.
using SteamCall = uint64_t;
constexpr SteamCall kSteamCallNone = 0;
using SteamLeaderboard = uint64_t;   // a leaderboard, 0 for none
using SteamEntries = uint64_t;       // a downloaded set of leaderboard entries
using SteamFileShare = uint64_t;     // a shared cloud file

// ---- Result records: each names its callback id ----

struct GameOverlayActivated_t {
  static constexpr int32_t kCallbackId = 101;
  uint8_t m_active;  // non-zero: the overlay opened
};

struct ScreenshotRequested_t {
  static constexpr int32_t kCallbackId = 201;
};

struct RemoteStorageFileShareResult_t {
  static constexpr int32_t kCallbackId = 202;
  int32_t m_result;  // 1 success, else an error code
  SteamFileShare m_file;
};

struct RemoteStoragePublishFileResult_t {
  static constexpr int32_t kCallbackId = 203;
  int32_t m_result;  // 1 success, else an error code
  uint64_t m_publishedFile;
};

struct UserStatsReceived_t {
  static constexpr int32_t kCallbackId = 301;
  uint64_t m_gameId;  // low 32 bits the app id, high 32 bits 0 for a plain game
  int32_t m_result;   // 1 success, else an error code
};

struct UserStatsStored_t {
  static constexpr int32_t kCallbackId = 302;
  uint64_t m_gameId;
  int32_t m_result;  // 1 success, 8 some failed to validate, else an error code
};

struct UserAchievementStored_t {
  static constexpr int32_t kCallbackId = 303;
  uint64_t m_gameId;
  char m_name[128];
};

struct LeaderboardFindResult_t {
  static constexpr int32_t kCallbackId = 304;
  SteamLeaderboard m_leaderboard;
  uint8_t m_found;  // 0: no leaderboard of that name
};

struct LeaderboardScoreUploaded_t {
  static constexpr int32_t kCallbackId = 305;
  uint8_t m_success;
  uint8_t m_scoreChanged;
  SteamLeaderboard m_leaderboard;
  int32_t m_score;
};

struct LeaderboardScoresDownloaded_t {
  static constexpr int32_t kCallbackId = 306;
  SteamLeaderboard m_leaderboard;
  SteamEntries m_entries;
  int32_t m_entryCount;
};

// One downloaded leaderboard entry.
struct LeaderboardEntry_t {
  uint64_t m_user;
  int32_t m_globalRank;
  int32_t m_score;
  int32_t m_details;  // detail words the entry holds (may exceed what was asked for)
  uint64_t m_content;
};

// ---- The callback base ----

// What the runtime hands to the register entries. The library calls Run for a callback with the
// result record of the id it was registered with (ioFailure false, call kSteamCallNone), and for
// a call result once, with the record of the call's kind, the I/O-failure flag and the call's
// handle; the library forgets a call result's registration before it calls Run, so Run may
// register it again or destroy the object.
class CCallbackBase {
 public:
  virtual void Run(const void* result, bool ioFailure, SteamCall call) = 0;
  // The callback id of the records this object takes.
  virtual int32_t CallbackId() const = 0;

 protected:
  ~CCallbackBase() = default;
};

// ---- The interfaces ----

class SteamAppsApi {
 public:
  virtual bool BIsSubscribedApp(uint32_t app) = 0;
  virtual bool BIsDlcInstalled(uint32_t app) = 0;

 protected:
  ~SteamAppsApi() = default;
};

using SteamWarningHook = void (*)(int32_t severity, const char* text);

class SteamClientApi {
 public:
  virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;

 protected:
  ~SteamClientApi() = default;
};

class SteamFriendsApi {
 public:
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual const char* GetPersonaName() = 0;
  virtual const char* GetFriendPersonaName(uint64_t user) = 0;

 protected:
  ~SteamFriendsApi() = default;
};

class SteamRemoteStorageApi {
 public:
  virtual bool IsCloudEnabledForApp() = 0;
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  // The bytes read (at most `size`).
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  // `platforms` is a bit mask; -1 all platforms.
  virtual bool SetSyncPlatforms(const char* name, int32_t platforms) = 0;
  virtual SteamCall FileShare(const char* name) = 0;
  // `tags` may be null when `tagCount` is 0.
  virtual SteamCall PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                                        const char* description, int32_t visibility, const char* const* tags,
                                        int32_t tagCount, int32_t fileType) = 0;

 protected:
  ~SteamRemoteStorageApi() = default;
};

class SteamScreenshotsApi {
 public:
  virtual void HookScreenshots(bool hook) = 0;
  // `thumbnail` may be null; answers the screenshot's handle.
  virtual uint32_t AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width, int32_t height) = 0;

 protected:
  ~SteamScreenshotsApi() = default;
};

class SteamUserApi {
 public:
  virtual bool BLoggedOn() = 0;
  virtual uint64_t GetSteamID() = 0;

 protected:
  ~SteamUserApi() = default;
};

// The upload method that keeps the better of the old and the new score.
constexpr int32_t kSteamUploadKeepBest = 1;

class SteamUserStatsApi {
 public:
  virtual bool RequestCurrentStats() = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetStat(const char* name, int32_t value) = 0;
  virtual bool SetStat(const char* name, float value) = 0;
  virtual bool UpdateAvgRateStat(const char* name, float count, double length) = 0;
  virtual bool GetStat(const char* name, int32_t* value) = 0;
  virtual bool GetStat(const char* name, float* value) = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  virtual bool StoreStats() = 0;
  virtual SteamCall FindLeaderboard(const char* name) = 0;
  virtual SteamCall FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
  // The leaderboard's name; "" for an unknown handle.
  virtual const char* GetLeaderboardName(SteamLeaderboard leaderboard) = 0;
  // `details` may be null when `detailCount` is 0.
  virtual SteamCall UploadLeaderboardScore(SteamLeaderboard leaderboard, int32_t method, int32_t score,
                                           const int32_t* details, int32_t detailCount) = 0;
  // `request`: 0 global ranks start..end, 1 around the user, 2 friends.
  virtual SteamCall DownloadLeaderboardEntries(SteamLeaderboard leaderboard, int32_t request, int32_t start,
                                               int32_t end) = 0;
  // Entry `index` of a download into *entry, and up to `maxDetails` of its detail words.
  virtual bool GetDownloadedLeaderboardEntry(SteamEntries entries, int32_t index, LeaderboardEntry_t* entry,
                                             int32_t* details, int32_t maxDetails) = 0;

 protected:
  ~SteamUserStatsApi() = default;
};

class SteamUtilsApi {
 public:
  virtual bool IsOverlayEnabled() = 0;
  virtual uint32_t GetAppID() = 0;

 protected:
  ~SteamUtilsApi() = default;
};

// ---- The exports, by name ----

extern "C" {
using SteamAPI_InitFn = bool (*)();
using SteamAPI_RunCallbacksFn = void (*)();
using SteamAPI_ShutdownFn = void (*)();
using SteamAppsFn = SteamAppsApi* (*)();
using SteamClientFn = SteamClientApi* (*)();
using SteamFriendsFn = SteamFriendsApi* (*)();
using SteamRemoteStorageFn = SteamRemoteStorageApi* (*)();
using SteamScreenshotsFn = SteamScreenshotsApi* (*)();
using SteamUserFn = SteamUserApi* (*)();
using SteamUserStatsFn = SteamUserStatsApi* (*)();
using SteamUtilsFn = SteamUtilsApi* (*)();
using SteamAPI_RegisterCallbackFn = void (*)(CCallbackBase* callback, int32_t callbackId);
using SteamAPI_UnregisterCallbackFn = void (*)(CCallbackBase* callback);
using SteamAPI_RegisterCallResultFn = void (*)(CCallbackBase* callback, SteamCall call);
using SteamAPI_UnregisterCallResultFn = void (*)(CCallbackBase* callback, SteamCall call);
using RunnerClientInterfaceVersionFn = int32_t (*)();
}
