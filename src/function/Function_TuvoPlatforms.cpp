// The built-ins of services other platforms have (ads, social and store services, analytics,
// haptics, phone tiles, Windows 8 and consoles): their argument checks and fixed answers, through
// the empty back-ends of os/OS_Services.h. Also the game-switch rows (qxk_player_*) and the
// extension stubs.
#include <string>
#include <vector>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "function/Function_Args.h"
#include "function/Function_Tuvo.h"
#include "os/OS_Services.h"
#include "platform/Numeric.h"
#include "support/LoadSave.h"
#include "variable/ScriptValue.h"

namespace {

// An index at or past argc counts as not that kind, so the checks below never read past the passed
// arguments.
bool IsReal(int32_t argc, const ScriptValue* args, int32_t i) { return i < argc && args[i].Kind() == VALUE_REAL; }
bool IsString(int32_t argc, const ScriptValue* args, int32_t i) { return i < argc && args[i].Kind() == VALUE_STRING; }

// True when the first `count` arguments are all reals; otherwise "Illegal argument type".
bool RealsOnly(int32_t argc, const ScriptValue* args, int32_t count) {
  // Stops at the first failing index, so one call reports once however many arguments are wrong.
  // An argc below count fails on the first absent argument.
  for (int32_t i = 0; i < count; ++i) {
    if (!IsReal(argc, args, i)) {
      ReportRuntimeError("Illegal argument type", false);
      return false;
    }
  }
  return true;
}

// ---- Ads ----

constexpr int32_t kLastAdSlot = 4;

// The slot of argument `i` when it is one of the ad slots; otherwise the report and false.
bool AdSlot(int32_t argc, const ScriptValue* args, int32_t i, int32_t* slot) {
  *slot = num::RoundInt32(IsReal(argc, args, i) ? args[i].real : 0.0);
  // A missing or non-real argument reads as slot 0. Example: 4.4 rounds to 4 and is accepted,
  // while 4.6 rounds to 5 and is reported, leaving *slot at 5.
  if (*slot > kLastAdSlot) {
    ReportRuntimeError("Illegal advertising slot number", false);
    return false;
  }
  return true;
}

void TuvoEnableAds(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // Five reals are required, but only the first two, narrowed to single precision, reach
  // OS_AdsEnable, always with slot 0.
  if (!RealsOnly(argc, args, 5)) return;
  OS_AdsEnable(static_cast<float>(args[0].real), static_cast<float>(args[1].real), 0);
}

void AdsEnable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // Here the third argument is the slot, rounded and passed on as given.
  if (!RealsOnly(argc, args, 3)) return;
  OS_AdsEnable(static_cast<float>(args[0].real), static_cast<float>(args[1].real), num::RoundInt32(args[2].real));
}

void AdsMove(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  int32_t slot = 0;
  // Checks three reals and the slot in argument 2, then returns; the result is 0 whether or not
  // they pass.
  if (!RealsOnly(argc, args, 3) || !AdSlot(argc, args, 2, &slot)) return;
}

void AdsDisable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  int32_t slot = 0;
  // Tuvo_DisableAds is registered with count 0, so its missing argument reads as slot 0 and that
  // slot is disabled.
  if (AdSlot(argc, args, 0, &slot)) OS_AdsDisable(slot);
}

void AdsDisplaySize(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  int32_t slot = 0;
  // Only the possible report matters: the display width and height answer 0 for every slot.
  AdSlot(argc, args, 0, &slot);
}

// Fixed answers shared by the stub rows below; each ignores every argument.
void Zero(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { SetReal(result, 0.0); }
void MinusOne(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { SetReal(result, -1.0); }
void EmptyText(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { SetString(result, ""); }
void Idle(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { SetString(result, "IDLE"); }

void ShopLeaveRating(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // Four strings are required; a wrong one reports once. Nothing is sent anywhere, and the result
  // stays 0.
  for (int32_t i = 0; i < 4; ++i) {
    if (!IsString(argc, args, i)) {
      ReportRuntimeError("Illegal argument type", false);
      return;
    }
  }
}

// ---- Analytics and haptics ----

void AnalyticsEvent(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // A missing or non-string name is ignored silently, unlike in analytics_event_ext, which reports
  // it.
  if (IsString(argc, args, 0) && args[0].str != nullptr) OS_AnalyticsEvent(args[0].str);
}

void AnalyticsEventExt(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (!IsString(argc, args, 0) || args[0].str == nullptr) {
    ReportRuntimeError("Illegal argument type", false);
    return;
  }
  std::vector<OSAnalyticsPair> pairs;
  // Arguments after the name are read as (name, number) pairs. Example: with argc 4, indexes 1 and
  // 2 form a pair, then index 3 has no number at index 4, which is past argc, so the whole event
  // is reported and nothing is sent.
  for (int32_t i = 1; i < argc; i += 2) {
    if (!IsString(argc, args, i) || !IsReal(argc, args, i + 1)) {
      ReportRuntimeError("malformed analytics parameter must be string, number pair", false);
      return;
    }
    // A null string name becomes the empty text.
    pairs.push_back({args[i].str != nullptr ? args[i].str : "", args[i + 1].real});
  }
  // With no pairs the plain event call is used, so analytics_event_ext("x") behaves like
  // analytics_event("x").
  if (pairs.empty()) {
    OS_AnalyticsEvent(args[0].str);
  } else {
    OS_AnalyticsEventExt(args[0].str, static_cast<int32_t>(pairs.size()), pairs.data());
  }
}

void ImmersionPlay(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // Only a missing argument is reported; the kind of the first argument is not checked here.
  if (argc < 1) {
    ReportRuntimeError("Too few arguments to immersion_play()", false);
    return;
  }
  OS_ImmersionPlay(Arg<RoundFromReal>(argc, args, 0));
}

// ---- Phone tiles ----

constexpr char kPhoneUnsupported[] = "Windows Phone functionality not supported on this platform\n";

// A tile built-in of one argument: a number when `Number`, else a string; `Parameter` names it in
// the wrong-arguments line.
template <builtin_detail::Name Name, builtin_detail::Name Parameter, bool Number>
void PhoneTile(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // Exactly one argument of the expected kind prints the unsupported line, and anything else
  // prints the usage line. Neither reports a runtime error, and the result is 0 both ways.
  if (argc == 1 && (Number ? IsReal(argc, args, 0) : IsString(argc, args, 0))) {
    DebugConsole->Output("%s", kPhoneUnsupported);
    return;
  }
  DebugConsole->Output("incorrect arguments to %s( %s )\n", Name.text, Parameter.text);
}

template <builtin_detail::Name Name, builtin_detail::Name Parameter, bool Number = false>
constexpr BuiltinSpec Tile() {
  // Each row gets its own handler instance, so the usage line it prints names the same built-in
  // the row registers, with count 1.
  return {Name.text, PhoneTile<Name, Parameter, Number>, 1};
}

void PhoneTileWideContent(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // The usage line is printed for every wrong call. The runtime error names the count when argc is
  // not 2 and the type otherwise.
  const bool countRight = argc == 2;
  if (!countRight || !IsString(argc, args, 0) || !IsReal(argc, args, 1)) {
    DebugConsole->Output("incorrect arguments to winphone_tile_wide_content( content, index )\n");
    ReportRuntimeError(countRight ? "Illegal argument type" : "Illegal argument count", false);
    return;
  }
  DebugConsole->Output("%s", kPhoneUnsupported);
}

void PhoneTileCycleImages(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // One to nine arguments, all strings, print the unsupported line; any other call returns 0
  // without output or report.
  bool right = argc >= 1 && argc <= 9;
  for (int32_t i = 0; right && i < argc; ++i) right = IsString(argc, args, i);
  if (right) DebugConsole->Output("%s", kPhoneUnsupported);
}

// ---- The game switch ----

void PlayerLaunchArgs(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  // A missing hook, or a hook that answers null, gives the empty text.
  const char* text = Tuvo_HostHooks().launchArguments != nullptr ? Tuvo_HostHooks().launchArguments() : nullptr;
  SetString(result, text != nullptr ? text : "");
}

// False when the hook is not installed.
bool PlayerRestarted() { return Tuvo_HostHooks().restarted != nullptr && Tuvo_HostHooks().restarted(); }

// The path of `name` in the game folder when a file of that name exists there and not in the save
// area, else in the save area ("" when both refuse the name).
std::string GameOrSavePath(const char* name) {
  char path[kLoadSavePathSize];
  // Example: a name present in both places, or in neither, resolves in the save area; only a name
  // found in the game folder alone resolves there.
  if (LoadSave_GameFileExists(name) && !LoadSave_SaveFileExists(name)) {
    LoadSave_ResolveGamePath(path, sizeof path, name);
  } else {
    LoadSave_ResolveSavePath(path, sizeof path, name);
  }
  return path;
}

void PlayerRun(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // Exactly four arguments are required, but the third and fourth are never read.
  if (argc != 4) {
    ReportRuntimeError("Incorrect arguments to player_run()", false);
    return;
  }
  const TuvoHostHooks& hooks = Tuvo_HostHooks();
  const char* game = Arg<Text>(argc, args, 0);
  const char* second = Arg<Text>(argc, args, 1);
  // A null game name or a missing switch hook ends here with result 0 and no report.
  if (game == nullptr || hooks.requestSwitch == nullptr) return;
  const std::string target = GameOrSavePath(game);
  if (target.empty()) return;
  // Stays empty unless a second text is given and resolves; an empty save directory reaches the
  // hook as null.
  char saveDirectory[kLoadSavePathSize] = "";
  if (second != nullptr) LoadSave_ResolveSavePath(saveDirectory, sizeof saveDirectory, second);
  const char* running = hooks.runningGame != nullptr ? hooks.runningGame() : nullptr;
  // running is null when there is no hook or the hook knows no game; the result stays 0 in every
  // case.
  hooks.requestSwitch(target.c_str(), running, saveDirectory[0] != '\0' ? saveDirectory : nullptr);
}

// Old Tuvo_ names share handlers with their newer names, so both spellings behave alike; most rows
// are fixed-answer stubs.
const BuiltinSpec kOtherPlatformFunctions[] = {
    {"Tuvo_EnableAds", TuvoEnableAds, 5},
    {"ads_enable", AdsEnable, 3},
    {"ads_move", AdsMove, 3},
    {"ads_disable", AdsDisable, 1},
    {"Tuvo_DisableAds", AdsDisable, 0},
    {"ads_get_display_width", AdsDisplaySize, 1},
    {"ads_get_display_height", AdsDisplaySize, 1},
    {"ads_interstitial_available", Zero, 0},
    {"ads_interstitial_display", Zero, 0},
    {"ads_engagement_available", Zero, 1},
    {"ads_engagement_active", Zero, 1},
    {"playhaven_add_notification_badge", Zero, 5},
    {"ads_setup", Zero, 2},
    {"ads_set_reward_callback", Zero, 1},
    {"ads_event", Zero, 1},
    {"ads_event_preload", Zero, 1},
    {"ads_engagement_launch", Zero, 1},
    {"playhaven_position_notification_badge", Zero, 4},
    {"playhaven_hide_notification_badge", Zero, 0},
    {"playhaven_update_notification_badge", Zero, 0},
    {"pocketchange_display_shop", Zero, 0},
    {"pocketchange_display_reward", Zero, 0},
    {"clickable_add", Zero, 6},
    {"clickable_add_ext", Zero, 8},
    {"clickable_change", Zero, 4},
    {"clickable_change_ext", Zero, 5},
    {"clickable_delete", Zero, 1},
    {"clickable_exists", Zero, 1},
    {"clickable_set_style", Zero, 2},
    {"shop_leave_rating", ShopLeaveRating, 4},
    {"Tuvo_LeaveRating", ShopLeaveRating, 4},
    {"openfeint_start", Zero, 0},
    {"Tuvo_OF_StartDashboard", Zero, 0},
    {"achievement_map_achievement", Zero, 2},
    {"Tuvo_OF_AddAchievement", Zero, 2},
    {"achievement_map_leaderboard", Zero, 3},
    {"Tuvo_OF_AddLeaderboard", Zero, 3},
    {"openfeint_send_challenge", Zero, 3},
    {"Tuvo_OF_SendChallenge", Zero, 3},
    {"openfeint_send_invite", Zero, 1},
    {"Tuvo_OF_SendInvite", Zero, 1},
    {"openfeint_send_social", Zero, 3},
    {"Tuvo_OF_SendSocial", Zero, 3},
    {"openfeint_set_url", Zero, 1},
    {"Tuvo_OF_SetURL", Zero, 1},
    {"openfeint_send_result", Zero, 2},
    {"Tuvo_OF_SendChallengeResult", Zero, 2},
    {"achievement_login_status", Zero, 0},
    {"Tuvo_OF_IsOnline", Zero, 0},
    {"openfeint_accept_challenge", EmptyText, 0},
    {"Tuvo_OF_AcceptChallenge", EmptyText, 0},
    {"facebook_init", Zero, 0},
    {"facebook_login", Zero, 2},
    {"facebook_graph_request", Zero, 4},
    {"facebook_dialog", Zero, 3},
    {"facebook_post_message", Zero, 7},
    {"facebook_send_invite", Zero, 5},
    {"facebook_logout", Zero, 0},
    {"facebook_check_permission", Zero, 1},
    {"facebook_launch_offerwall", Zero, 1},
    {"facebook_status", Idle, 0},
    {"facebook_user_id", EmptyText, 0},
    {"facebook_accesstoken", EmptyText, 0},
    {"facebook_request_read_permissions", MinusOne, 1},
    {"facebook_request_publish_permissions", MinusOne, 1},
    {"gravemakerLogin", EmptyText, 2},
    {"gravemakerSave", EmptyText, 2},
    {"gravemakerLoad", EmptyText, 1},
    {"gravemakerIsLoggedIn", EmptyText, 0},
    {"gravemakerIsLoaded", EmptyText, 0},
    {"analytics_event", AnalyticsEvent, 1},
    {"analytics_event_ext", AnalyticsEventExt, -1},
    {"immersion_play_effect", ImmersionPlay, 1},
    {"immersion_stop", Zero, 0},
    Tile<"winphone_tile_title", "title">(),
    Tile<"winphone_tile_count", "count", true>(),
    Tile<"winphone_tile_back_title", "title">(),
    Tile<"winphone_tile_back_content", "content">(),
    Tile<"winphone_tile_back_content_wide", "content">(),
    Tile<"winphone_tile_front_image", "filename">(),
    Tile<"winphone_tile_front_image_small", "filename">(),
    Tile<"winphone_tile_front_image_wide", "filename">(),
    Tile<"winphone_tile_back_image", "filename">(),
    Tile<"winphone_tile_back_image_wide", "filename">(),
    Tile<"winphone_tile_background_color", "color", true>(),
    Tile<"winphone_tile_background_colour", "color", true>(),
    Tile<"winphone_tile_icon_image", "filename">(),
    Tile<"winphone_tile_small_icon_image", "filename">(),
    Tile<"winphone_tile_small_background_image", "filename">(),
    {"winphone_tile_wide_content", PhoneTileWideContent, 2},
    {"winphone_tile_cycle_images", PhoneTileCycleImages, -1},
    {"extension_stubfunc_real", Zero, 0},
    {"extension_stubfunc_string", EmptyText, 0},
    {"qxk_player_launch_args", PlayerLaunchArgs, 0},
    Bind<"qxk_player_restarted", &PlayerRestarted>(),
    {"qxk_player_run", PlayerRun, 4},
};

// ---- Consoles and Windows 8 ----

const BuiltinSpec kConsoleFunctions[] = {
    {"ps4_share_screenshot_enable", MinusOne, 1},
    {"ps4_share_video_enable", MinusOne, 1},
    {"xboxone_get_user_count", MinusOne, 0},
    {"xboxone_get_user", MinusOne, 1},
    {"xboxone_get_activating_user", MinusOne, 1},
    {"xboxone_get_savedata_user", MinusOne, 0},
    {"xboxone_set_savedata_user", MinusOne, 1},
    {"xboxone_get_file_error", MinusOne, 0},
    {"xboxone_show_account_picker", MinusOne, 2},
    {"xboxone_sprite_add_from_gamerpicture", MinusOne, 4},
    {"xboxone_show_profile_card_for_user", MinusOne, 2},
    {"xboxone_user_is_active", MinusOne, 1},
    {"xboxone_user_is_guest", MinusOne, 1},
    {"xboxone_user_is_signed_in", MinusOne, 1},
    {"xboxone_user_is_remote", MinusOne, 1},
    {"xboxone_gamedisplayname_for_user", MinusOne, 1},
    {"xboxone_appdisplayname_for_user", MinusOne, 1},
    {"xboxone_user_id_for_user", MinusOne, 1},
    {"xboxone_agegroup_for_user", MinusOne, 1},
    {"xboxone_gamerscore_for_user", MinusOne, 1},
    {"xboxone_reputation_for_user", MinusOne, 1},
    {"xboxone_pad_count_for_user", MinusOne, 1},
    {"xboxone_user_for_pad", MinusOne, 1},
    {"xboxone_sponsor_for_user", MinusOne, 2},
    {"xboxone_pad_for_user", MinusOne, 2},
    {"xboxone_show_help", MinusOne, 1},
    {"xboxone_is_suspending", MinusOne, 0},
    {"xboxone_is_constrained", MinusOne, 0},
    {"xboxone_was_terminated", MinusOne, 0},
    {"xboxone_suspend", MinusOne, 0},
    {"xboxone_set_rich_presence", MinusOne, 3},
    {"xboxone_fire_event", MinusOne, -1},
    {"xboxone_get_stats_for_user", MinusOne, -1},
    {"xboxone_stats_setup", MinusOne, 2},
    {"xboxone_check_privilege", MinusOne, 3},
    {"xboxone_matchmaking_create", MinusOne, 1},
    {"xboxone_create_secure_server", MinusOne, 3},
    {"xboxone_establish_connection_ip", MinusOne, 3},
    {"xboxone_establish_connection_user", MinusOne, 3},
    {"xboxone_destroy_connection", MinusOne, 1},
};

// Every Windows 8 row lands here and prints one line per call.
void Win8Unsupported(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  SetReal(result, 0.0);
  DebugConsole->Output("Windows8 functionality not supported\n");
}

const BuiltinSpec kWin8Functions[] = {
    {"win8_livetile_tile_notification", Win8Unsupported, 4},
    {"win8_livetile_tile_clear", Win8Unsupported, 0},
    {"win8_livetile_badge_notification", Win8Unsupported, 1},
    {"win8_livetile_badge_clear", Win8Unsupported, 0},
    {"win8_livetile_queue_enable", Win8Unsupported, 1},
    {"win8_appbar_enable", Win8Unsupported, 1},
    {"win8_appbar_add_element", Win8Unsupported, 6},
    {"win8_appbar_remove_element", Win8Unsupported, 1},
    {"win8_share_image", Win8Unsupported, 3},
    {"win8_share_screenshot", Win8Unsupported, 2},
    {"win8_share_file", Win8Unsupported, 3},
    {"win8_share_url", Win8Unsupported, 3},
    {"win8_share_text", Win8Unsupported, 3},
    {"win8_settingscharm_add_entry", Win8Unsupported, 2},
    {"win8_settingscharm_add_html_entry", Win8Unsupported, 3},
    {"win8_settingscharm_add_xaml_entry", Win8Unsupported, 4},
    {"win8_settingscharm_set_xaml_property", Win8Unsupported, 4},
    {"win8_settingscharm_get_xaml_property", Win8Unsupported, 3},
    {"win8_settingscharm_remove_entry", Win8Unsupported, 1},
    {"win8_search_enable", Win8Unsupported, 1},
    {"win8_search_disable", Win8Unsupported, 0},
    {"win8_search_add_suggestions", Win8Unsupported, 1},
    {"win8_device_touchscreen_available", Win8Unsupported, 0},
    {"win8_secondarytile_pin", Win8Unsupported, 8},
    {"win8_secondarytile_delete", Win8Unsupported, 1},
    {"win8_secondarytile_badge_notification", Win8Unsupported, 2},
    {"win8_livetile_notification_begin", Win8Unsupported, 1},
    {"win8_livetile_notification_secondary_begin", Win8Unsupported, 2},
    {"win8_livetile_notification_expiry", Win8Unsupported, 1},
    {"win8_livetile_notification_tag", Win8Unsupported, 1},
    {"win8_livetile_notification_text_add", Win8Unsupported, 1},
    {"win8_livetile_notification_image_add", Win8Unsupported, 1},
    {"win8_livetile_notification_end", Win8Unsupported, 0},
};

}  // namespace

// Each of these only registers its table; the call numbers follow from when the caller runs them.
void RegisterOtherPlatformFunctions() { RegisterBuiltinTable(kOtherPlatformFunctions); }
void RegisterConsoleFunctions() { RegisterBuiltinTable(kConsoleFunctions); }
void RegisterWin8Functions() { RegisterBuiltinTable(kWin8Functions); }
