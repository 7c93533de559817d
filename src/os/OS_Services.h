// The platform's side of the game services: what the window reports to them, the machine's
// identifier, the system queries (version, language, region, DPI, network state) and the
// back-ends of the game service (achievements, scores, cloud) and of the store (in-app
// purchases).
//
// The game-service and store back-ends form one table of functions. This platform has neither
// service nor store: the real table's calls do nothing and its post calls answer false, so the
// service never becomes available, and its store activation answers at once that the store is not
// available. A test table records what it is asked, becomes available on login and keeps the
// store's answer table, so that tests drive the pending queue and the store as a platform with
// both would. Main thread only, except that a back-end may answer (through the queue's
// AchievementQueue_SetState, a cloud completion or the store's answer table) from a thread of its
// own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The completion a cloud back-end calls with its answer: the request id, the status (below 0
// failed, 0 a result and a description, above 0 a result) and `length` bytes of text.
using CloudCompletion = void (*)(int32_t id, int32_t status, const char* text, int32_t length);

// What a store answers, handed to every store call by the purchase code (iap/IAP_Main.h). Each
// may be called from any thread, at once or later: the store's status (0 ready, anything else not
// available), the JSON text of a product's details, of a purchase and of a consumption, and the
// result of a restore.
struct OSStoreAnswers {
  void (*storeStatus)(int32_t status);
  void (*productDetails)(const char* json);
  void (*purchase)(const char* json);
  void (*consume)(const char* json);
  void (*restoreResult)(int32_t result);
};

struct OSServiceBackend {
  void (*serviceTick)();
  void (*achievementLogin)();
  // Posts of the pending queue: true when the post was handed to the service, whose answer comes
  // later through AchievementQueue_SetState.
  bool (*postAchievement)(int32_t kind, const char* name, int32_t value);
  bool (*postScore)(int32_t kind, const char* name);
  // The direct posts of the achievement built-ins.
  void (*achievementPost)(const char* name, float value);
  void (*achievementIncrement)(const char* name, float value);
  void (*achievementPostScore)(const char* board, int32_t score);
  void (*cloudSave)(const char* data, const char* description, CloudCompletion completion);
  void (*cloudSync)(CloudCompletion completion);
  // The store: activation, a purchase (product id, payload, the purchase's index in the purchase
  // table), a consumption, a product's details and a restore of earlier purchases. Texts are
  // never null. The store answers through `answers`, which lives as long as the process.
  void (*storeActivate)(const OSStoreAnswers* answers);
  void (*storePurchase)(const OSStoreAnswers* answers, const char* product, const char* payload, int32_t purchaseIndex);
  void (*storeConsume)(const OSStoreAnswers* answers, const char* product);
  void (*storeRequestDetails)(const OSStoreAnswers* answers, const char* product);
  void (*storeRestore)(const OSStoreAnswers* answers);
};

// What the test back-end was asked, in order ("post 1 name 100", "score 2 board",
// "cloud_save data|description", "cloud_sync", "login", "store_activate",
// "store_purchase product|payload|3", "store_consume product", "store_details product",
// "store_restore"); its cloud completion and the store's answer table are kept for the test, which
// answers through them when it chooses (from any thread). The store calls answer nothing by
// themselves.
struct OSFakeServiceState {
  std::vector<std::string> calls;
  CloudCompletion lastCompletion = nullptr;
  const OSStoreAnswers* storeAnswers = nullptr;
  bool postResult = true;  // what the post calls answer
};

// The services' state: g_os.services (os/OS_State.h), renewed by every reset.
struct OSServiceState {
  // Set when the game window lost the activation to another program; the services' step update
  // takes it.
  bool pauseRequested = false;
  // The game service's logged-in state: set by a back-end's login, cleared by
  // OS_AchievementLogout. Read from any thread.
  std::atomic<bool> achievementAvailable{false};
  // The file GetMachineId reads; empty: kMachineIdFile. Tests point it at a file of their own.
  std::string machineIdFile;
  // The release text OS_GetVersion parses; empty: the kernel's. Tests set their own.
  std::string versionRelease;
};

// The system's machine identifier file, and the identifier given when it cannot be read.
constexpr char kMachineIdFile[] = "/etc/machine-id";
constexpr char kMachineIdUnknown[] = "NOT SUPPORTED";

// Marks a pause event: the game window was deactivated in favour of another program.
void OS_RaisePauseEvent();
// True when a pause event was raised since the last call; the event is taken.
bool OS_TakePauseEvent();

// The machine's identifier: the first line of the machine identifier file, with white space
// trimmed from both ends (at most 1,023 bytes are read). kMachineIdUnknown when the file cannot
// be read or the trimmed text is empty.
std::string GetMachineId();
// Makes GetMachineId read `path` (empty: the system's file) until the next reset.
void OS_SetMachineIdFile(const char* path);

// ---- System queries ----

// The kernel release's "major.minor" as major x 65536 + minor; -1 when it does not parse.
double OS_GetVersion();
// The same for a release text (pure).
double OS_VersionFromRelease(const char* release);
// The ISO 639 code of a primary language identifier (the low 10 bits of a locale identifier) from
// the 120-row table of identifiers; "--" for one not in the table. Pure.
const char* OS_LanguageCodeOfId(uint32_t languageId);
// The user's language: the language part of the first non-empty of LC_ALL, LC_MESSAGES and LANG
// ("de_DE.UTF-8" gives "de"), kept only when it is one of the table's codes ("nb" and "nn" give
// "no"); "C", "POSIX", none or another code give "--".
std::string OS_GetLanguage();
// The two letters after '_' of that locale text, upper-cased; "" without them.
std::string OS_GetRegion();
// The same two answers for a given locale text (pure).
std::string OS_LanguageOfLocale(const char* locale);
std::string OS_RegionOfLocale(const char* locale);
// Display 0's dots per inch from SDL; 96 when they cannot be read.
double OS_GetDpiX();
double OS_GetDpiY();
// True when an interface that is up, running and not the loopback has an address.
bool OS_IsNetworkConnected();
// The player's id: "player".
const char* OS_GetPlayerId();

// Makes OS_GetVersion parse `release` in place of the kernel's release text until the next reset
// (null or empty: the kernel's again). Tests.
void OS_SetVersionRelease(const char* release);
// The platform's os_type value: 0 (os_win32) here, so games take the paths their authors tested.
int32_t OS_GetType();

// ---- Empty back-ends of services this platform lacks ----
// One (name, number) parameter of an analytics event.
struct OSAnalyticsPair {
  const char* name;
  double value;
};
double OS_GetOrientation();  // 0
void OS_LockOrientation(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
void OS_PowerSaveEnable(bool enable);
void OS_RegisterConstants();
void OS_AnalyticsEvent(const char* name);
void OS_AnalyticsEventExt(const char* name, int32_t count, const OSAnalyticsPair* pairs);
double OS_AdsEnable(float x, float y, int32_t slot);  // 0
double OS_AdsDisable(int32_t slot);                   // 0
void OS_ImmersionPlay(int32_t effect);

// ---- Game-service back-ends: the installed table's calls ----
void OS_ServiceTick();
void OS_AchievementLogin();
// Clears the service-available flag.
void OS_AchievementLogout();
// What a back-end reports of the service's logged-in state. Any thread.
void OS_SetAchievementAvailable(bool available);
bool OS_AchievementAvailable();
bool OS_PostAchievement(int32_t kind, const char* name, int32_t value);
bool OS_PostScore(int32_t kind, const char* name);
void OS_AchievementPost(const char* name, float value);
void OS_AchievementIncrement(const char* name, float value);
void OS_AchievementPostScore(const char* board, int32_t score);
void OS_CloudSave(const char* data, const char* description, CloudCompletion completion);
void OS_CloudSync(CloudCompletion completion);
// The store calls. On this platform OS_StoreActivate answers storeStatus(-1) at once, before it
// returns, and the other four do nothing.
void OS_StoreActivate(const OSStoreAnswers* answers);
void OS_StorePurchase(const OSStoreAnswers* answers, const char* product, const char* payload, int32_t purchaseIndex);
void OS_StoreConsume(const OSStoreAnswers* answers, const char* product);
void OS_StoreRequestDetails(const OSStoreAnswers* answers, const char* product);
void OS_StoreRestore(const OSStoreAnswers* answers);

// Installs `backend` (null: the real one again). The table must outlive its use.
void OS_SetServiceBackend(const OSServiceBackend* backend);
// The test table and its state (the state is the process's, emptied by OS_ResetFakeServices).
const OSServiceBackend* OS_FakeServiceBackend();
OSFakeServiceState& OS_FakeServiceState();
void OS_ResetFakeServices();
