// The link to the store client: loading the client library and binding its entry points,
// writing the app id file it reads, starting and shutting down its API, running its callbacks
// once per frame, and the small queries of the overlay, the user, DLC and the persona name.
//
// The library is one file opened by absolute path: the one named by the environment variable
// RUNNER_STEAM_LIBRARY, else "libsteam_api.so" in the executable's folder. It must export every
// entry of steam/Steam_Interface.h, RunnerClientInterfaceVersion answering this runtime's
// version; a library without it (or answering another) counts as missing that entry. Console
// lines keep the texts the game's tools know ("steam_api.dll" included); the error number they
// print is always 0, and the loader's own reason follows on the next line.
//
// State: g_steam (steam/Steam_State.h). Main thread only; callbacks and call results run inside
// Steam_Update.
#pragma once

#include <cstdint>

#include "steam/Steam_Interface.h"

// The environment variable naming the library file, and the file looked for beside the
// executable.
constexpr const char* kSteamLibraryVariable = "RUNNER_STEAM_LIBRARY";
constexpr const char* kSteamLibraryFile = "libsteam_api.so";

// Start-up, once per registration of the built-ins. With Steam initialised or a start-up failed
// before in this process: "Steam already initialised\n" only. App id 0 (the loaded game's header):
// nothing at all. A positive app id is written in decimal, without a line end, to
// "steam_appid.txt" in the app id folder (Steam_SetAppIdFolder, else the executable's), after
// "steamfile:%s\n"; a file that cannot be written gives "Failed to open %s\n" and start-up goes
// on. Then "Steam_Init\n", LoadSteamAPI and Steam_StartAPI; a failure sets the start-up-failed
// flag, logs "SteamInit failed: %s\n" with the failure text and unloads the library. The game
// runs on either way.
void Steam_Init();
// Once per frame step: nothing unless initialised; else the library's callbacks, then the stats
// store retry (steam/Steam_UserStats.h).
void Steam_Update();
// Nothing unless initialised; else "Steam_Shutdown\n", the callback objects freed, the API shut
// down and the library unloaded. A later Steam_Init starts again.
void Steam_Shutdown();
bool Steam_IsInitialised();

// The steps of Steam_Init. LoadSteamAPI: opens the library (failure: "ERROR: Failed to load
// steam_api.dll error 0\n", the loader's reason, failure text "Error loading steam_api.dll") and
// binds it (failure text "Failed to find steam api functions"). BindSteamAPI: looks up every
// entry, logging "ERROR: Failed to find function %s error 0\n" for each one missing; true when
// none is. Steam_StartAPI: SteamAPI_Init (false: "SteamAPI_Init() failed\n", failure text "Steam
// must be running to play this game (SteamAPI_Init() failed)"), the warning hook, the callback
// objects (stats and leaderboards, remote storage, screenshots, overlay); initialised.
bool LoadSteamAPI();
bool BindSteamAPI();
bool Steam_StartAPI();

// The client's interfaces, through the bound accessors; null while the library is not bound or
// when the client answers none.
SteamAppsApi* Steam_Apps();
SteamFriendsApi* Steam_Friends();
SteamRemoteStorageApi* Steam_RemoteStorage();
SteamScreenshotsApi* Steam_Screenshots();
SteamUserApi* Steam_User();
SteamUserStatsApi* Steam_UserStats();
SteamUtilsApi* Steam_Utils();

// The overlay callback object ("Steam overlay now active\n" / "...inactive\n" as it changes).
void Steam_CreateOverlayCallback();
void Steam_DestroyOverlayCallback();

// Queries; each answers 0 when the interface it needs is missing (the client not started).
// Overlay: 1 while it is open. Enabled: the utilities' answer. Activate: dialog 0 "Friends",
// 1 "Community", 2 "Players", 3 "Settings", 4 "OfficialGameGroup", 5 "Achievements" is opened
// (1); any other index is 0 and calls nothing.
double Steam_IsOverlayActive();
double Steam_IsOverlayEnabled();
double Steam_ActivateOverlay(int32_t dialog);
// The app id is passed as an unsigned 32-bit number.
double Steam_UserOwnsDlc(int64_t app);
double Steam_UserInstalledDlc(int64_t app);
double Steam_IsUserLoggedOn();
// The user's 64-bit id as a real (above 2^53 the low bits are lost).
double Steam_GetUserSteamId();
// The user's name, owned by the library; "Unknown" without the friends interface.
const char* Steam_GetPersonaName();

// Posts other-event `eventNumber` with ds_map `map` as async_load (installed by the runner; with
// none a map is destroyed).
void Steam_SetEventPoster(void (*poster)(int32_t map, int32_t eventNumber));

// What a pass of the restart loop hands to the next one: the start-up-failed flag and the post
// id counter.
struct SteamPassKeep {
  uint8_t startFailed;
  int32_t nextPostId;
};
SteamPassKeep Steam_TakePassKeep();
void Steam_RestorePassKeep(const SteamPassKeep& keep);

// The folder that receives "steam_appid.txt" (a copy is kept; null or "" for the executable's).
void Steam_SetAppIdFolder(const char* folder);
