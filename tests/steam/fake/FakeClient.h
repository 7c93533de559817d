// The control API of the fake store client library (libfakeclient.so), which the tests reach
// with dlsym on the same library the runtime loads. Every function is exported under its name;
// the types below are their signatures.
//
// The fake keeps everything in memory: the user (logged on, persona, id), achievements and stats,
// leaderboards with their entries, cloud files (quota 1,000,000 bytes), and the results of calls,
// which wait until SteamAPI_RunCallbacks. Its state lives until FakeClient_Reset (or the library is unloaded).
// Every interface call the runtime makes is written to a call log, one line each ("FindLeaderboard
// scores").
#pragma once

#include <cstdint>

constexpr int32_t kFakeIoFailure = -1;
constexpr int32_t kFakeNoCallHandle = 0;

extern "C" {
// Everything back to the start: app id 480, logged on, persona "Player One", no boards, no
// files, no results waiting, an empty log.
using FakeClient_ResetFn = void (*)();
using FakeClient_SetLoggedOnFn = void (*)(int32_t loggedOn);
using FakeClient_SetPersonaFn = void (*)(const char* name);
using FakeClient_SetAppIdFn = void (*)(uint32_t app);
// A leaderboard that exists before the game looks for it.
using FakeClient_AddBoardFn = void (*)(const char* name);
// An entry of user `user` (a new user of that name) on board `board`; ranks follow the scores,
// highest first.
using FakeClient_AddEntryFn = void (*)(const char* board, const char* user, int32_t score, const int32_t* details,
                                       int32_t detailCount);
// The next `count` call results come with the I/O-failure flag.
using FakeClient_FailNextResultsFn = void (*)(int32_t count);
// The next `count` StoreStats calls answer false.
using FakeClient_RefuseStoresFn = void (*)(int32_t count);
// Posts a UserStatsReceived_t for `gameId` with `result`, delivered at the next RunCallbacks.
using FakeClient_PostStatsReceivedFn = void (*)(uint64_t gameId, int32_t result);
using FakeClient_PostOverlayFn = void (*)(int32_t active);
using FakeClient_RequestScreenshotFn = void (*)();
// The outcome of the next FileShare or PublishWorkshopFile call (queued, oldest first): a result
// code (1 success), kFakeIoFailure (the result comes with the I/O-failure flag) or
// kFakeNoCallHandle (the call answers no handle). Unscripted, a share succeeds when the file
// exists (else code 9) and a publish succeeds.
using FakeClient_ScriptCallFn = void (*)(int32_t outcome);
// The handle the next AddScreenshotToLibrary answers (1 at first, then one more each time).
using FakeClient_SetNextScreenshotFn = void (*)(uint32_t handle);
// The next `count` FileWrite calls answer false.
using FakeClient_FailWritesFn = void (*)(int32_t count);
// The next `count` FileRead calls read one byte less than asked for.
using FakeClient_ShortReadsFn = void (*)(int32_t count);
// 1 when the achievement is set.
using FakeClient_AchievedFn = int32_t (*)(const char* name);
// The call log since the last reset or clear.
using FakeClient_CallLogFn = const char* (*)();
using FakeClient_ClearLogFn = void (*)();
// Callback objects and call results registered right now.
using FakeClient_RegisteredFn = int32_t (*)();
// Results waiting for RunCallbacks.
using FakeClient_PendingFn = int32_t (*)();
}
