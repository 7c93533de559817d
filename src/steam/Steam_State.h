// The store client folder's state: the loaded client library with its bound entry points, the
// start-up flags, the callback objects, the stats flags, the leaderboard table, the queued
// leaderboard requests and the leaderboard handlers still waiting for their results, the
// workshop publish under way and the file-share handlers still waiting.
//
// The record owns all of it: renewing it frees every callback and handler object (they
// unregister first), completes the async records of the downloads still waiting with status -1,
// shuts the client down when it was started and unloads the library. The start-up-failed flag
// and the post id counter belong to the process: a pass of the restart loop hands them to the
// next one (run/Runtime_Reset.h). Beside the record, the process keeps the event poster and the
// folder of the app id file. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/GrowArray.h"
#include "steam/Steam_Interface.h"

class CSteamFriendsCallbacks;
class UserStatCallbacks;
class SteamLeaderboardHandler;
class RemoteStorageCallbacks;
class ScreenshotCallbacks;
class CFileShareResultHandler;

// The entry points, bound by name in this order.
struct SteamEntryPoints {
  SteamAPI_InitFn init = nullptr;
  SteamAPI_RunCallbacksFn runCallbacks = nullptr;
  SteamAPI_ShutdownFn shutdown = nullptr;
  SteamAppsFn apps = nullptr;
  SteamClientFn client = nullptr;
  SteamFriendsFn friends = nullptr;
  SteamRemoteStorageFn remoteStorage = nullptr;
  SteamScreenshotsFn screenshots = nullptr;
  SteamUserFn user = nullptr;
  SteamUserStatsFn userStats = nullptr;
  SteamUtilsFn utils = nullptr;
  SteamAPI_RegisterCallbackFn registerCallback = nullptr;
  SteamAPI_UnregisterCallbackFn unregisterCallback = nullptr;
  SteamAPI_RegisterCallResultFn registerCallResult = nullptr;
  SteamAPI_UnregisterCallResultFn unregisterCallResult = nullptr;
  RunnerClientInterfaceVersionFn interfaceVersion = nullptr;
};

// Leaderboard names are kept and compared on this many bytes.
constexpr int32_t kLeaderboardNameSize = 128;
// Detail words an upload carries at most, and the bytes they come from.
constexpr int32_t kLeaderboardMaxDetails = 64;

// One leaderboard the game has used: its handle once found.
struct LeaderboardRecord {
  SteamLeaderboard handle;
  char name[kLeaderboardNameSize];  // NUL-padded, not terminated when all 128 bytes are used
  uint8_t found;                    // 1 once the handle is known
  uint8_t createRequested;          // 1 once a find-or-create was sent for the name
};

// An upload or download waiting for its leaderboard's handle. Owned by the queue.
struct LeaderboardRequest {
  char name[kLeaderboardNameSize];
  uint8_t isUpload = 0;
  int32_t requestType = 0;  // downloads: 0 global, 1 around the user, 2 friends
  int32_t score = 0;        // uploads
  int32_t rangeStart = 0;   // downloads
  int32_t rangeEnd = 0;
  int32_t asyncId = -1;     // downloads: the id of the async record carrying the result
  int32_t postId = 0;       // uploads
  int32_t details[kLeaderboardMaxDetails];
  int32_t detailCount = 0;  // uploads
  LeaderboardRequest* next = nullptr;
};

struct SteamStatsState {
  UserStatCallbacks* callbacks = nullptr;  // owned; null before start-up
  uint8_t statsReady = 0;
  uint8_t storePending = 0;
  GrowArray<LeaderboardRecord> boards{64, 64};
  LeaderboardRequest* queue = nullptr;  // newest first
  // Every leaderboard handler alive (each frees itself after its receiver ran).
  std::vector<SteamLeaderboardHandler*> handlers;
};

// Cloud files, the workshop publish and the screenshot hook.
struct SteamRemoteState {
  RemoteStorageCallbacks* publish = nullptr;   // owned: the publish call result; null before start-up
  ScreenshotCallbacks* screenshots = nullptr;  // owned: the screenshot request callback
  uint8_t publishInProgress = 0;
  uint8_t shareFailed = 0;      // a share of the current publish failed
  int32_t pendingShares = 0;    // share results the current publish still waits for
  // The current publish's texts.
  std::string file;
  std::string preview;
  std::string title;
  std::string description;
  // Every file-share handler alive (each frees itself after its receiver ran).
  std::vector<CFileShareResultHandler*> shares;
};

struct SteamState {
  SteamState() = default;
  // Frees the callback objects and handlers, completes waiting downloads with status -1, shuts
  // the client down when it runs, unloads the library.
  ~SteamState();
  SteamState(const SteamState&) = delete;
  SteamState& operator=(const SteamState&) = delete;

  void* library = nullptr;  // null when not loaded
  SteamEntryPoints api;
  uint8_t missingEntry = 0;
  uint8_t initialised = 0;
  uint8_t startFailed = 0;             // never cleared within the process
  const char* failureText = nullptr;   // a fixed text, or null
  CSteamFriendsCallbacks* overlay = nullptr;  // owned
  SteamStatsState stats;
  SteamRemoteState remote;
  int32_t nextPostId = 1;  // the process's post id counter
};
extern SteamState& g_steam;

// Posts other-event `eventNumber` with ds_map `map` as async_load.
using SteamEventPoster = void (*)(int32_t map, int32_t eventNumber);

struct SteamProcess {
  SteamEventPoster poster = nullptr;  // installed by the runner; with none a map is destroyed
  std::string appIdFolder;            // empty: the executable's folder
};
extern SteamProcess& g_steamProcess;
