/*
 * Loads the store client library at run time, looks up its entry points by name and starts the
 * API. It keeps the callback objects that depend on the API and gives the rest of the runtime the
 * library's interfaces and a few queries. Steam_Init writes the app id file; LoadSteamAPI opens
 * the library and BindSteamAPI fills g_steam.api; Steam_StartAPI calls the init entry, creates the
 * user-stats, remote-storage, screenshot and overlay objects, and only then marks the state
 * initialised. Steam_Update pumps callbacks only while initialised, and Steam_Shutdown and the
 * state's destructor stop everything through StopClient. A failed start sets startFailed, which
 * blocks later Steam_Init calls; the pass-keep pair carries that flag across.
 */
#include "steam/Steam_Init.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/VCL.h"
#include "os/OS_Paths.h"
#include "platform/MemoryManager.h"
#include "steam/Steam_Callback.h"
#include "steam/Steam_RemoteStorage.h"
#include "steam/Steam_State.h"
#include "steam/Steam_UserStats.h"
#include "support/GameHeader.h"
#include "support/Support_File.h"

// The overlay callback's receiver, with the overlay-active flag.
class CSteamFriendsCallbacks {
 public:
  // The member callback registers itself as it is built, so this object must be made only after
  // the register entries are bound; Steam_StartAPI makes it after init.
  CSteamFriendsCallbacks() : m_callback(this, &CSteamFriendsCallbacks::OnOverlayActivated) {}

  void OnOverlayActivated(const GameOverlayActivated_t* result) {
    // Any nonzero flag from the library is stored as 1.
    m_active = result->m_active != 0 ? 1 : 0;
    DebugConsole->Output(m_active != 0 ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
  }

  uint8_t m_active = 0;

 private:
  CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> m_callback;
};

namespace {

// These texts are stored in g_steam.failureText and logged by Steam_Init when a start fails. The
// load text keeps this library name whichever file was actually opened.
constexpr const char* kFailLoad = "Error loading steam_api.dll";
constexpr const char* kFailBind = "Failed to find steam api functions";
constexpr const char* kFailInit = "Steam must be running to play this game (SteamAPI_Init() failed)";
// The longest path of the app id file.
constexpr size_t kAppIdPathMax = 1023;

// Steam_ActivateOverlay indexes this table with its dialog argument, 0..5.
const char* const kOverlayDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements"};

// The text is passed as an argument, so a '%' inside it is not read as a format.
void Steam_WarningHook(int32_t, const char* text) { DebugConsole->Output("%s", text != nullptr ? text : ""); }

// The executable's folder, without a trailing '/'.
std::string ExecutableFolder() {
  // File_ExtractDir returns a MemoryManager buffer; it is copied into the string and then freed.
  char* folder = File_ExtractDir(GetExecutablePath());
  std::string result = folder;
  MemoryManager::Free(folder);
  return result;
}

void WriteAppIdFile(uint32_t app) {
  // An empty folder, which Steam_SetAppIdFolder sets for a null argument, means the executable's
  // folder.
  const std::string folder =
      g_steamProcess.appIdFolder.empty() ? ExecutableFolder() : g_steamProcess.appIdFolder;
  const std::string path = folder + "/steam_appid.txt";
  // A path longer than 1023 bytes is refused without trying to open it, and is logged like a
  // failed open.
  if (path.size() > kAppIdPathMax) {
    DebugConsole->Output("Failed to open %s\n", path.c_str());
    return;
  }
  DebugConsole->Output("steamfile:%s\n", path.c_str());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    DebugConsole->Output("Failed to open %s\n", path.c_str());
    return;
  }
  // Steam_Init calls this only for ids 1..0x7FFFFFFF, so the signed cast prints the id unchanged,
  // with no newline.
  std::fprintf(file, "%d", static_cast<int32_t>(app));
  std::fclose(file);
}

// The library file: the environment's choice, else the one beside the executable.
std::string LibraryPath() {
  const char* chosen = std::getenv(kSteamLibraryVariable);
  // A variable that is set but empty counts as unset.
  if (chosen != nullptr && chosen[0] != '\0') return chosen;
  return ExecutableFolder() + "/" + kSteamLibraryFile;
}

void UnloadLibrary() {
  if (g_steam.library != nullptr) dlclose(g_steam.library);
  g_steam.library = nullptr;
  // Resetting every entry makes the SteamLink_* wrappers and the accessors do nothing once the
  // library is gone.
  g_steam.api = SteamEntryPoints{};
}

// Frees the callback objects, shuts the API down and unloads the library.
void StopClient() {
  // The callback objects are destroyed before shutdown, while their unregister entries are still
  // bound.
  Steam_DestroyUserStats();
  Steam_DestroyRemoteStorage();
  Steam_DestroyScreenshotCallback();
  Steam_DestroyOverlayCallback();
  if (g_steam.api.shutdown != nullptr) g_steam.api.shutdown();
  g_steam.initialised = 0;
  UnloadLibrary();
}

template <typename T>
T* Accessor(T* (*accessor)()) {
  // A null entry, meaning the library is unbound or unloaded, gives null instead of a call.
  return accessor != nullptr ? accessor() : nullptr;
}

}  // namespace

SteamAppsApi* Steam_Apps() { return Accessor(g_steam.api.apps); }
SteamFriendsApi* Steam_Friends() { return Accessor(g_steam.api.friends); }
SteamRemoteStorageApi* Steam_RemoteStorage() { return Accessor(g_steam.api.remoteStorage); }
SteamScreenshotsApi* Steam_Screenshots() { return Accessor(g_steam.api.screenshots); }
SteamUserApi* Steam_User() { return Accessor(g_steam.api.user); }
SteamUserStatsApi* Steam_UserStats() { return Accessor(g_steam.api.userStats); }
SteamUtilsApi* Steam_Utils() { return Accessor(g_steam.api.utils); }

// Without a started client, only the library handle is closed.
SteamState::~SteamState() {
  if (initialised != 0) {
    StopClient();
  } else if (library != nullptr) {
    dlclose(library);
  }
}

void Steam_SetAppIdFolder(const char* folder) { g_steamProcess.appIdFolder = folder != nullptr ? folder : ""; }

void Steam_SetEventPoster(void (*poster)(int32_t map, int32_t eventNumber)) { g_steamProcess.poster = poster; }

// The start-failed flag and the next post id, which Steam_RestorePassKeep puts back into g_steam.
SteamPassKeep Steam_TakePassKeep() { return {g_steam.startFailed, g_steam.nextPostId}; }

void Steam_RestorePassKeep(const SteamPassKeep& keep) {
  g_steam.startFailed = keep.startFailed;
  g_steam.nextPostId = keep.nextPostId;
}

bool Steam_IsInitialised() { return g_steam.initialised != 0; }

void Steam_Init() {
  // A failed start is never retried; startFailed stays set until a pass keep restores it.
  if (g_steam.initialised != 0 || g_steam.startFailed != 0) {
    DebugConsole->Output("Steam already initialised\n");
    return;
  }
  const uint32_t app = GameHeader_Loaded().steamAppId;
  // A game without an app id does not use the library, and startFailed stays clear.
  if (app == 0) return;
  // An app id past the signed range counts as negative: no file.
  if (static_cast<int32_t>(app) > 0) WriteAppIdFile(app);
  DebugConsole->Output("Steam_Init\n");
  // The text is cleared first so an old reason is not logged; each failing step sets its own.
  g_steam.failureText = nullptr;
  // The && order matters: Steam_StartAPI calls the init entry without a null check, so it runs
  // only after every entry was bound.
  if (LoadSteamAPI() && Steam_StartAPI()) return;
  g_steam.startFailed = 1;
  if (g_steam.failureText != nullptr) DebugConsole->Output("SteamInit failed: %s\n", g_steam.failureText);
  // A partial bind leaves some entries set, so the unload clears them all.
  UnloadLibrary();
}

bool LoadSteamAPI() {
  const std::string path = LibraryPath();
  // RTLD_NOW resolves the library's symbols at load time, so unresolved dependencies make this
  // call fail instead of a later one.
  g_steam.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (g_steam.library == nullptr) {
    const char* why = dlerror();
    DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", 0);
    DebugConsole->Output("%s\n", why != nullptr ? why : path.c_str());
    g_steam.failureText = kFailLoad;
    return false;
  }
  if (!BindSteamAPI()) {
    g_steam.failureText = kFailBind;
    return false;
  }
  return true;
}

namespace {

// Looks up one entry; a missing one is logged and marked.
template <typename F>
void Bind(F* slot, const char* name) {
  // Clears any earlier loader error before the lookup.
  dlerror();
  *slot = reinterpret_cast<F>(dlsym(g_steam.library, name));
  // A missing entry stays null; the lookups go on, so every missing name is logged in one pass.
  if (*slot != nullptr) return;
  DebugConsole->Output("ERROR: Failed to find function %s error %d\n", name, 0);
  g_steam.missingEntry = 1;
}

}  // namespace

bool BindSteamAPI() {
  // Reset first so an earlier bind's failure does not linger.
  g_steam.missingEntry = 0;
  SteamEntryPoints& api = g_steam.api;
  Bind(&api.init, "SteamAPI_Init");
  Bind(&api.runCallbacks, "SteamAPI_RunCallbacks");
  Bind(&api.shutdown, "SteamAPI_Shutdown");
  Bind(&api.apps, "SteamApps");
  Bind(&api.client, "SteamClient");
  Bind(&api.friends, "SteamFriends");
  Bind(&api.remoteStorage, "SteamRemoteStorage");
  Bind(&api.screenshots, "SteamScreenshots");
  Bind(&api.user, "SteamUser");
  Bind(&api.userStats, "SteamUserStats");
  Bind(&api.utils, "SteamUtils");
  Bind(&api.registerCallback, "SteamAPI_RegisterCallback");
  Bind(&api.unregisterCallback, "SteamAPI_UnregisterCallback");
  Bind(&api.registerCallResult, "SteamAPI_RegisterCallResult");
  Bind(&api.unregisterCallResult, "SteamAPI_UnregisterCallResult");
  Bind(&api.interfaceVersion, "RunnerClientInterfaceVersion");
  // A library of another contract cannot be driven: as if the entry were missing.
  if (api.interfaceVersion != nullptr && api.interfaceVersion() != kSteamClientInterfaceVersion) {
    DebugConsole->Output("ERROR: Failed to find function %s error %d\n", "RunnerClientInterfaceVersion", 0);
    DebugConsole->Output("client interface version %d, expected %d\n", api.interfaceVersion(),
                         kSteamClientInterfaceVersion);
    // Cleared so the mismatched library is reported as unbound.
    api.interfaceVersion = nullptr;
    g_steam.missingEntry = 1;
  }
  return g_steam.missingEntry == 0;
}

bool Steam_StartAPI() {
  if (!g_steam.api.init()) {
    DebugConsole->Output("SteamAPI_Init() failed\n");
    g_steam.failureText = kFailInit;
    return false;
  }
  // The client interface may still be null after a successful init; in that case the hook is
  // skipped.
  if (SteamClientApi* client = Accessor(g_steam.api.client)) client->SetWarningMessageHook(Steam_WarningHook);
  // These objects register callbacks, so they are created only after init succeeds.
  Steam_CreateUserStats();
  Steam_CreateRemoteStorage();
  Steam_CreateScreenshotCallback();
  Steam_CreateOverlayCallback();
  g_steam.initialised = 1;
  return true;
}

void Steam_Update() {
  if (g_steam.initialised == 0) return;
  // Every callback and call result is delivered inside this call, on the caller's thread; pending
  // stat stores are retried after it.
  g_steam.api.runCallbacks();
  Steam_StoreStatsRetry();
}

void Steam_Shutdown() {
  // Without a started client this does nothing, so a second call is harmless.
  if (g_steam.initialised == 0) return;
  DebugConsole->Output("Steam_Shutdown\n");
  StopClient();
}

// ---- Callback registration ----

void SteamLink_RegisterCallback(CCallbackBase* callback, int32_t callbackId) {
  if (g_steam.api.registerCallback != nullptr) g_steam.api.registerCallback(callback, callbackId);
}

void SteamLink_UnregisterCallback(CCallbackBase* callback) {
  if (g_steam.api.unregisterCallback != nullptr) g_steam.api.unregisterCallback(callback);
}

void SteamLink_RegisterCallResult(CCallbackBase* callback, SteamCall call) {
  if (g_steam.api.registerCallResult != nullptr) g_steam.api.registerCallResult(callback, call);
}

void SteamLink_UnregisterCallResult(CCallbackBase* callback, SteamCall call) {
  if (g_steam.api.unregisterCallResult != nullptr) g_steam.api.unregisterCallResult(callback, call);
}

// ---- Overlay and queries ----

void Steam_CreateOverlayCallback() {
  // Any earlier overlay object is deleted first, which unregisters it, so a repeat call replaces
  // it and leaves only one registration.
  delete g_steam.overlay;
  g_steam.overlay = new CSteamFriendsCallbacks();
}

void Steam_DestroyOverlayCallback() {
  delete g_steam.overlay;
  g_steam.overlay = nullptr;
}

// Reads 0 until the first overlay callback arrives; the queries below return 1 or 0 as doubles.
double Steam_IsOverlayActive() { return g_steam.overlay != nullptr && g_steam.overlay->m_active != 0 ? 1 : 0; }

double Steam_IsOverlayEnabled() {
  SteamUtilsApi* utils = Steam_Utils();
  return utils != nullptr && utils->IsOverlayEnabled() ? 1 : 0;
}

double Steam_ActivateOverlay(int32_t dialog) {
  SteamFriendsApi* friends = Steam_Friends();
  // A dialog outside 0..5 returns 0 without calling the library.
  if (friends == nullptr || dialog < 0 || dialog > 5) return 0;
  friends->ActivateGameOverlay(kOverlayDialogs[dialog]);
  return 1;
}

double Steam_UserOwnsDlc(int64_t app) {
  SteamAppsApi* apps = Steam_Apps();
  // Only the low 32 bits of the argument are kept: 0x100000005 asks about app 5.
  return apps != nullptr && apps->BIsSubscribedApp(static_cast<uint32_t>(app)) ? 1 : 0;
}

double Steam_UserInstalledDlc(int64_t app) {
  SteamAppsApi* apps = Steam_Apps();
  return apps != nullptr && apps->BIsDlcInstalled(static_cast<uint32_t>(app)) ? 1 : 0;
}

double Steam_IsUserLoggedOn() {
  SteamUserApi* user = Steam_User();
  return user != nullptr && user->BLoggedOn() ? 1 : 0;
}

double Steam_GetUserSteamId() {
  SteamUserApi* user = Steam_User();
  return user != nullptr ? static_cast<double>(user->GetSteamID()) : 0;
}

const char* Steam_GetPersonaName() {
  SteamFriendsApi* friends = Steam_Friends();
  // Returns "Unknown" when the interface is missing, and an empty string when it gives no name.
  if (friends == nullptr) return "Unknown";
  const char* name = friends->GetPersonaName();
  return name != nullptr ? name : "";
}
