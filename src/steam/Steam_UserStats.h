// The user's stats and achievements, and leaderboards: finding or creating one by name,
// uploading scores (with up to 256 bytes of details from a buffer) and downloading entries.
//
// Stats calls are refused (0) until the user's stats arrived ("Received stats and achievements
// from Steam\n"); every accepted change marks a store pending, and the store retry of each frame
// sends "StoreStats called\n" and StoreStats until the client accepts it, so the changes of one
// frame are stored together. Only results of this game (the low 32 bits of the game id equal to
// the client's app id, the high 32 bits 0) are taken.
//
// A leaderboard's handle is looked up once per name (names compared on 128 bytes) and kept until
// shutdown; uploads and downloads for a leaderboard still being looked up wait in a queue (newest
// first) and are sent when the handle arrives, or dropped when the leaderboard does not exist (a
// dropped download's event then comes with status -1). Results reach the game as other-event 69
// with a ds_map in async_load: {"event_type": "leaderboard_upload", "lb_name", "success",
// "updated", "post_id", "score"} posted when the upload's result comes, and {"event_type":
// "leaderboard_download", "id", "status", "lb_name", "num_entries", "entries"} built by the
// async pump for the download's async record.
//
// State: g_steam.stats (steam/Steam_State.h). Main thread only; receivers run inside Steam_Update.
#pragma once

#include <cstdint>

// Event number of the store client's asynchronous events.
constexpr int32_t kSteamAsyncEvent = 69;
// Entries a download keeps at most.
constexpr int32_t kLeaderboardMaxEntries = 100;

// Called by Steam_StartAPI and Steam_Shutdown (steam/Steam_Init.h). Create: the stats callbacks,
// an empty leaderboard table, both flags clear, the user's stats requested. Destroy: the
// callbacks, the table, the queue and every handler still waiting freed; each download still
// waiting (queued or sent) has its async record completed with status -1.
void Steam_CreateUserStats();
void Steam_DestroyUserStats();
// The store retry, run after the callbacks of each frame.
void Steam_StoreStatsRetry();

double Steam_StatsReady();
// 1 when the client accepted the change (a store is then pending), else 0.
double Steam_SetAchievement(const char* name);
double Steam_ClearAchievement(const char* name);
// 1 when the achievement is known and achieved.
double Steam_GetAchievement(const char* name);
double Steam_SetStatInt(const char* name, int32_t value);
double Steam_SetStatFloat(const char* name, double value);
double Steam_SetStatAvgRate(const char* name, double count, double length);
// The value, 0 on failure (the float ones read the same single-precision stat).
double Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
double Steam_GetStatAvgRate(const char* name);
// ResetAllStats without and with the achievements; 1 whatever the client answers (a store is
// then pending), 0 before the stats arrived or without the stats interface.
double Steam_ResetAllStats();
double Steam_ResetAllStatsAchievements();

// 0 after "Create leaderboard failed: must be logged on\n"; else a find-or-create is under way
// (or done): 1.
double Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType);
// The post id of the upload (the counter then rises), or -1 after "Upload score failed: must be
// logged on\n". `buffer` (-1 none) gives the details: the bytes written so far, at most 256
// (more are cut after a line saying so), as little-endian words, the last padded with zeros.
double Steam_UploadScore(const char* name, int32_t score, int32_t buffer);
// The id of the async record that will carry the result, or -1 after "Download scores failed:
// must be logged on\n". Ranks start..end; around the user start..end; the user's friends.
double Steam_DownloadScores(const char* name, int32_t start, int32_t end);
double Steam_DownloadScoresAroundUser(const char* name, int32_t start, int32_t end);
double Steam_DownloadFriendsScores(const char* name);
