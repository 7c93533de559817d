/*
 * Registers the Steam built-ins, each as one row of a fixed table whose order fixes the call
 * numbers. Most rows go through SteamBuiltin: it sets the failure value first, then runs the
 * strict kind check and the client check, and only then converts the arguments by their rules and
 * calls the steam/ operation. steam_file_read has its own body, since its answer is a
 * memory-manager text that must be freed once the result holds it. steam_initialised is bound
 * directly, with no argument check, so it answers 0 rather than failing while the client is down.
 */
#include "function/Function_Steam.h"

#include <cstring>

#include "base/ErrorSink.h"
#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "platform/MemoryManager.h"
#include "steam/Steam_Init.h"
#include "steam/Steam_RemoteStorage.h"
#include "steam/Steam_UserStats.h"

// The count is tested before any kind, so a call with too few arguments never reads past `args`.
bool CheckArgumentKinds(int32_t argc, const ScriptValue* args, std::initializer_list<ValueKind> kinds) {
  if (argc != static_cast<int32_t>(kinds.size())) {
    ReportRuntimeError("Illegal argument count", false);
    return false;
  }
  int32_t i = 0;
  for (const ValueKind kind : kinds) {
    // The whole kind word must match, so a string carrying flag bits fails here even though Kind()
    // would accept it.
    if (args[i++].kind != static_cast<uint32_t>(kind)) {
      ReportRuntimeError("Illegal argument type", false);
      return false;
    }
  }
  return true;
}

namespace {

// A name or another text argument: a string value without text reads as "".
struct Name {
  using Type = const char*;
  // Text::Read yields null for a string value without text; turning that into "" means the steam/
  // operations never receive a null name.
  static const char* Read(int32_t argc, const ScriptValue* args, int32_t i) {
    const char* text = Text::Read(argc, args, i);
    return text != nullptr ? text : "";
  }
};
// The other rules read reals; a number is "rounded" (halves to even) or "truncated" (toward zero).
using Rounded = RoundFromReal;
using Truncated = TruncFromReal;

// Only Name expects a string. Rounded, Truncated, Real and Round64FromReal all expect VALUE_REAL,
// so a script integer passed as an argument fails the check.
template <typename Rule>
constexpr ValueKind kKindOf = std::is_same_v<Rule, Name> ? VALUE_STRING : VALUE_REAL;

// Every store built-in: the failure value, the strict argument check, nothing more while the
// client is not running; else the arguments converted by their rules and the operation's answer.
template <auto Func, BuiltinDefault kFail, typename... Rules>
void SteamBuiltin(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  // The failure value is set before any check, so every early return leaves it as the answer.
  SetBuiltinDefault(result, kFail);
  if (!CheckArgumentKinds(argc, args, {kKindOf<Rules>...})) return;
  // This comes after the kind check, so a wrong call is reported even while the client is down,
  // while a right call with the client down fails silently.
  if (!Steam_IsInitialised()) return;
  builtin_detail::Adapter<Func, Rules...>(result, self, other, argc, args);
}

template <builtin_detail::Name N, auto Func, typename... Rules>
constexpr BuiltinSpec Row() {
  // The arity is the number of rules, for example 3 for steam_send_screenshot (Name, Rounded,
  // Rounded).
  return {N.text, &SteamBuiltin<Func, BuiltinDefault::MinusOne, Rules...>, static_cast<int32_t>(sizeof...(Rules))};
}

double Initialised() { return Steam_IsInitialised() ? 1 : 0; }

// Writes at most the text and its terminator, whatever size is asked for.
double FileWrite(const char* name, const char* data, int32_t size) {
  const size_t whole = std::strlen(data) + 1;
  // With "abc" and size 10, whole is 4 and 4 is passed on. A size of 0 or below is passed on
  // unchanged.
  if (size > 0 && static_cast<size_t>(size) > whole) size = static_cast<int32_t>(whole);
  return Steam_FileWrite(name, data, size);
}

// The file's text as a new string value; a string value without text when it cannot be read.
void FileRead(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetBuiltinDefault(result, BuiltinDefault::NoText);
  if (!CheckArgumentKinds(argc, args, {VALUE_STRING})) return;
  if (!Steam_IsInitialised()) return;
  // Name turns a missing text into "", so the read always gets a name.
  char* text = Steam_FileRead(Arg<Name>(argc, args, 0));
  if (text == nullptr) return;
  SetString(result, text);
  // The buffer from Steam_FileRead is freed on every path that got one; it is null only on the
  // early return.
  MemoryManager::Free(text);
}

// steam_upload_score always passes -1 as the third value, while steam_upload_score_buffer passes
// its rounded third argument.
double UploadScore(const char* name, int32_t score) { return Steam_UploadScore(name, score, -1); }

// The table's order fixes the call numbers.
const BuiltinSpec kSteamFunctions[] = {
    Row<"steam_activate_overlay", &Steam_ActivateOverlay, Truncated>(),
    Row<"steam_is_overlay_enabled", &Steam_IsOverlayEnabled>(),
    Row<"steam_is_overlay_activated", &Steam_IsOverlayActive>(),
    {"steam_get_persona_name", &SteamBuiltin<&Steam_GetPersonaName, BuiltinDefault::NoText>, 0},
    Bind<"steam_initialised", &Initialised>(),
    Row<"steam_is_cloud_enabled_for_app", &Steam_IsCloudEnabledForApp>(),
    Row<"steam_is_cloud_enabled_for_account", &Steam_IsCloudEnabledForAccount>(),
    Row<"steam_file_persisted", &Steam_FilePersisted, Name>(),
    Row<"steam_get_quota_total", &Steam_GetQuotaTotal>(),
    Row<"steam_get_quota_free", &Steam_GetQuotaFree>(),
    Row<"steam_file_write", &FileWrite, Name, Name, Rounded>(),
    Row<"steam_file_write_file", &Steam_FileWriteFile, Name, Name>(),
    {"steam_file_read", &FileRead, 1},
    Row<"steam_file_delete", &Steam_FileDelete, Name>(),
    Row<"steam_file_exists", &Steam_FileExists, Name>(),
    Row<"steam_file_size", &Steam_FileSize, Name>(),
    Row<"steam_file_share", &Steam_FileShare, Name>(),
    Row<"steam_publish_workshop_file", &Steam_PublishWorkshopFile, Name, Name, Name, Name>(),
    Row<"steam_is_screenshot_requested", &Steam_IsScreenshotRequested>(),
    Row<"steam_send_screenshot", &Steam_SendScreenshot, Name, Rounded, Rounded>(),
    Row<"steam_is_user_logged_on", &Steam_IsUserLoggedOn>(),
    Row<"steam_get_user_steam_id", &Steam_GetUserSteamId>(),
    Row<"steam_user_owns_dlc", &Steam_UserOwnsDlc, Round64FromReal>(),
    Row<"steam_user_installed_dlc", &Steam_UserInstalledDlc, Round64FromReal>(),
    Row<"steam_set_achievement", &Steam_SetAchievement, Name>(),
    Row<"steam_get_achievement", &Steam_GetAchievement, Name>(),
    Row<"steam_clear_achievement", &Steam_ClearAchievement, Name>(),
    Row<"steam_set_stat_int", &Steam_SetStatInt, Name, Rounded>(),
    Row<"steam_set_stat_float", &Steam_SetStatFloat, Name, Real>(),
    Row<"steam_set_stat_avg_rate", &Steam_SetStatAvgRate, Name, Real, Real>(),
    Row<"steam_get_stat_int", &Steam_GetStatInt, Name>(),
    Row<"steam_get_stat_float", &Steam_GetStatFloat, Name>(),
    Row<"steam_get_stat_avg_rate", &Steam_GetStatAvgRate, Name>(),
    Row<"steam_reset_all_stats", &Steam_ResetAllStats>(),
    Row<"steam_reset_all_stats_achievements", &Steam_ResetAllStatsAchievements>(),
    Row<"steam_stats_ready", &Steam_StatsReady>(),
    Row<"steam_create_leaderboard", &Steam_CreateLeaderboard, Name, Rounded, Rounded>(),
    Row<"steam_upload_score", &UploadScore, Name, Rounded>(),
    Row<"steam_download_scores_around_user", &Steam_DownloadScoresAroundUser, Name, Rounded, Rounded>(),
    Row<"steam_download_scores", &Steam_DownloadScores, Name, Rounded, Rounded>(),
    Row<"steam_download_friends_scores", &Steam_DownloadFriendsScores, Name>(),
    Row<"steam_upload_score_buffer", &Steam_UploadScore, Name, Rounded, Rounded>(),
};
// The count must stay equal to the 42 in the header; adding, removing or reordering a row shifts
// the call numbers of every later built-in.
static_assert(sizeof(kSteamFunctions) / sizeof(kSteamFunctions[0]) == 42);

}  // namespace

void RegisterSteamFunctions() {
  // The client is started before registration, and the table is registered even when start-up
  // fails, so the call numbers do not change.
  Steam_Init();
  RegisterBuiltinTable(kSteamFunctions);
}
