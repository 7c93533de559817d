// The platform-service built-ins, constants and variables: the registration as one table, the
// digests and base64, URLs, virtual keys, the pointer devices in GUI space, the other platforms'
// fixed answers, the game switch and the deferred script queue.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinTestUtil.h"
#include "code/Code_Constant.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Extension_Main.h"
#include "code/Script_Main.h"
#include "code/VM_State.h"
#include "function/Function_Tuvo.h"
#include "graphics/Graphics_State.h"
#include "io/IO_Main.h"
#include "io/IO_State.h"
#include "os/OS_Process.h"
#include "os/OS_Services.h"
#include "room/Instance_Variables.h"
#include "support/Support_Data_Structures.h"
#include "variable/Variable_Main.h"

namespace builtintest {
namespace {

// Builds a list of real arguments for calls made by name.
std::vector<ScriptValue> Reals(std::initializer_list<double> values) {
  std::vector<ScriptValue> args;
  for (double v : values) args.push_back(RealValue(v));
  return args;
}

class TuvoBuiltinsTest : public GameFolderTest {
 protected:
  TuvoBuiltinsTest() : GameFolderTest("TuvoGame") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    // Where the table ended before this group registered, so the listing test starts at the
    // group's first row.
    m_first = g_VM.functionCount;
    RegisterTuvoFunctions();
    RegisterWin8Functions();
    // The host hooks are saved here and put back in TearDown, so a test that installs its own
    // leaves nothing behind for the next.
    m_savedHooks = Tuvo_HostHooks();
  }
  void TearDown() override {
    Tuvo_SetHostHooks(m_savedHooks);
    GameFolderTest::TearDown();
  }
  // A non-string answer fails the expectation, but its text is still returned.
  std::string Text(const char* name, std::vector<ScriptValue> args) {
    const Answer a = Call(name, std::move(args));
    EXPECT_EQ(a.kind, VALUE_STRING) << name;
    return a.text;
  }
  // The debug console's lines since the fixture's own (the save area's).
  std::string DebugText() {
    // The first line is the fixture's own, from the save area.
    const std::string text = m_debug.Text();
    // Drops everything up to the first newline. With no newline, find gives npos, npos + 1 wraps
    // to 0, and the whole text is kept.
    return text.substr(text.find('\n') + 1);
  }
  // Index of the first row this group registers.
  int32_t m_first = 0;
  TuvoHostHooks m_savedHooks;
};

// After the purchase rows, every row in order with its declared count.
TEST_F(TuvoBuiltinsTest, TheGroupRegistersEveryRowInOrderWithItsCount) {
  // Each row is name/count in registration order, with a trailing space after each. A count of -1
  // appears for rows such as analytics_event_ext, which is called below with both two and three
  // arguments.
  const std::string expected =
      "os_get_info/0 os_get_config/0 Tuvo_GetConfig/0 os_get_language/0 os_get_region/0 "
      "os_is_network_connected/0 os_is_paused/0 Tuvo_OSPauseEvent/0 os_powersave_enable/1 "
      "os_lock_orientation/1 window_has_focus/0 code_is_compiled/0 get_timer/0 Tuvo_GetTimer/0 "
      "Tuvo_GetPlatform/0 Tuvo_GetCPUDetails/0 Tuvo_GetDevice/0 device_get_tilt_x/0 device_get_tilt_y/0 "
      "device_get_tilt_z/0 Tuvo_GetTiltX/0 Tuvo_GetTiltY/0 Tuvo_GetTiltZ/0 device_is_keypad_open/0 "
      "Tuvo_IsKeypadOpen/0 device_ios_get_imagename/0 Tuvo_SelectPicture/0 device_ios_get_image/0 "
      "Tuvo_GetPictureSprite/0 display_get_dpi_x/0 display_get_dpi_y/0 display_set_gui_size/2 "
      "display_set_gui_maximise/-1 display_get_gui_width/0 display_get_gui_height/0 "
      "device_mouse_x_to_gui/1 device_mouse_x_to_gui/0 device_mouse_y_to_gui/1 device_mouse_y_to_gui/0 "
      "device_mouse_raw_x/1 Tuvo_MouseXRaw/1 device_mouse_raw_y/1 Tuvo_MouseYRaw/1 "
      "device_mouse_check_button/2 Tuvo_MouseCheckButton/2 device_mouse_check_button_pressed/2 "
      "device_mouse_check_button_released/2 Tuvo_MouseCheckButtonPressed/2 "
      "Tuvo_MouseCheckButtonReleased/2 device_mouse_x/1 Tuvo_MouseX/1 device_mouse_y/1 Tuvo_MouseY/1 "
      "application_surface_enable/1 application_surface_draw_enable/1 application_surface_is_enabled/0 "
      "application_get_position/0 twl_release_mode/1 url_open/1 Tuvo_OpenURL/1 url_open_ext/2 "
      "Tuvo_OpenURL_ext/2 url_open_full/3 Tuvo_OpenURL_full/3 url_get_domain/1 base64_encode/1 "
      "base64_decode/1 md5_string_utf8/1 md5_string_unicode/1 md5_file/1 sha1_string_utf8/1 "
      "sha1_string_unicode/1 sha1_file/1 virtual_key_add/5 Tuvo_AddVirtualKey/5 virtual_key_delete/1 "
      "Tuvo_DeleteVirtualKey/1 virtual_key_show/1 Tuvo_ShowVirtualKey/1 virtual_key_hide/1 "
      "Tuvo_HideVirtualKey/1 achievement_login/0 Tuvo_LoginAchievements/0 achievement_logout/0 "
      "Tuvo_LogoutAchievements/0 achievement_available/0 Tuvo_AchievementsAvailable/0 "
      "achievement_post/2 Tuvo_PostAchievement/2 achievement_increment/2 achievement_post_score/2 "
      "Tuvo_PostScore/2 achievement_show/2 achievement_load_leaderboard/4 achievement_get_pic/1 "
      "achievement_get_info/1 achievement_show_challenge_notifications/3 achievement_event/1 "
      "achievement_send_challenge/5 achievement_show_achievements/0 achievement_show_leaderboards/0 "
      "achievement_load_friends/0 achievement_load_progress/0 achievement_get_challenges/0 "
      "achievement_reset/0 cloud_file_save/2 cloud_string_save/2 cloud_synchronise/0 Tuvo_EnableAds/5 "
      "ads_enable/3 ads_move/3 ads_disable/1 Tuvo_DisableAds/0 ads_get_display_width/1 "
      "ads_get_display_height/1 ads_interstitial_available/0 ads_interstitial_display/0 "
      "ads_engagement_available/1 ads_engagement_active/1 playhaven_add_notification_badge/5 "
      "ads_setup/2 ads_set_reward_callback/1 ads_event/1 ads_event_preload/1 ads_engagement_launch/1 "
      "playhaven_position_notification_badge/4 playhaven_hide_notification_badge/0 "
      "playhaven_update_notification_badge/0 pocketchange_display_shop/0 pocketchange_display_reward/0 "
      "clickable_add/6 clickable_add_ext/8 clickable_change/4 clickable_change_ext/5 clickable_delete/1 "
      "clickable_exists/1 clickable_set_style/2 shop_leave_rating/4 Tuvo_LeaveRating/4 "
      "openfeint_start/0 Tuvo_OF_StartDashboard/0 achievement_map_achievement/2 "
      "Tuvo_OF_AddAchievement/2 achievement_map_leaderboard/3 Tuvo_OF_AddLeaderboard/3 "
      "openfeint_send_challenge/3 Tuvo_OF_SendChallenge/3 openfeint_send_invite/1 Tuvo_OF_SendInvite/1 "
      "openfeint_send_social/3 Tuvo_OF_SendSocial/3 openfeint_set_url/1 Tuvo_OF_SetURL/1 "
      "openfeint_send_result/2 Tuvo_OF_SendChallengeResult/2 achievement_login_status/0 "
      "Tuvo_OF_IsOnline/0 openfeint_accept_challenge/0 Tuvo_OF_AcceptChallenge/0 facebook_init/0 "
      "facebook_login/2 facebook_graph_request/4 facebook_dialog/3 facebook_post_message/7 "
      "facebook_send_invite/5 facebook_logout/0 facebook_check_permission/1 facebook_launch_offerwall/1 "
      "facebook_status/0 facebook_user_id/0 facebook_accesstoken/0 facebook_request_read_permissions/1 "
      "facebook_request_publish_permissions/1 gravemakerLogin/2 gravemakerSave/2 gravemakerLoad/1 "
      "gravemakerIsLoggedIn/0 gravemakerIsLoaded/0 analytics_event/1 analytics_event_ext/-1 "
      "immersion_play_effect/1 immersion_stop/0 winphone_tile_title/1 winphone_tile_count/1 "
      "winphone_tile_back_title/1 winphone_tile_back_content/1 winphone_tile_back_content_wide/1 "
      "winphone_tile_front_image/1 winphone_tile_front_image_small/1 winphone_tile_front_image_wide/1 "
      "winphone_tile_back_image/1 winphone_tile_back_image_wide/1 winphone_tile_background_color/1 "
      "winphone_tile_background_colour/1 winphone_tile_icon_image/1 winphone_tile_small_icon_image/1 "
      "winphone_tile_small_background_image/1 winphone_tile_wide_content/2 "
      "winphone_tile_cycle_images/-1 extension_stubfunc_real/0 extension_stubfunc_string/0 "
      "qxk_player_launch_args/0 qxk_player_restarted/0 qxk_player_run/4 ps4_share_screenshot_enable/1 "
      "ps4_share_video_enable/1 xboxone_get_user_count/0 xboxone_get_user/1 "
      "xboxone_get_activating_user/1 xboxone_get_savedata_user/0 xboxone_set_savedata_user/1 "
      "xboxone_get_file_error/0 xboxone_show_account_picker/2 xboxone_sprite_add_from_gamerpicture/4 "
      "xboxone_show_profile_card_for_user/2 xboxone_user_is_active/1 xboxone_user_is_guest/1 "
      "xboxone_user_is_signed_in/1 xboxone_user_is_remote/1 xboxone_gamedisplayname_for_user/1 "
      "xboxone_appdisplayname_for_user/1 xboxone_user_id_for_user/1 xboxone_agegroup_for_user/1 "
      "xboxone_gamerscore_for_user/1 xboxone_reputation_for_user/1 xboxone_pad_count_for_user/1 "
      "xboxone_user_for_pad/1 xboxone_sponsor_for_user/2 xboxone_pad_for_user/2 xboxone_show_help/1 "
      "xboxone_is_suspending/0 xboxone_is_constrained/0 xboxone_was_terminated/0 xboxone_suspend/0 "
      "xboxone_set_rich_presence/3 xboxone_fire_event/-1 xboxone_get_stats_for_user/-1 "
      "xboxone_stats_setup/2 xboxone_check_privilege/3 xboxone_matchmaking_create/1 "
      "xboxone_create_secure_server/3 xboxone_establish_connection_ip/3 "
      "xboxone_establish_connection_user/3 xboxone_destroy_connection/1 "
      "win8_livetile_tile_notification/4 win8_livetile_tile_clear/0 win8_livetile_badge_notification/1 "
      "win8_livetile_badge_clear/0 win8_livetile_queue_enable/1 win8_appbar_enable/1 "
      "win8_appbar_add_element/6 win8_appbar_remove_element/1 win8_share_image/3 "
      "win8_share_screenshot/2 win8_share_file/3 win8_share_url/3 win8_share_text/3 "
      "win8_settingscharm_add_entry/2 win8_settingscharm_add_html_entry/3 "
      "win8_settingscharm_add_xaml_entry/4 win8_settingscharm_set_xaml_property/4 "
      "win8_settingscharm_get_xaml_property/3 win8_settingscharm_remove_entry/1 win8_search_enable/1 "
      "win8_search_disable/0 win8_search_add_suggestions/1 win8_device_touchscreen_available/0 "
      "win8_secondarytile_pin/8 win8_secondarytile_delete/1 win8_secondarytile_badge_notification/2 "
      "win8_livetile_notification_begin/1 win8_livetile_notification_secondary_begin/2 "
      "win8_livetile_notification_expiry/1 win8_livetile_notification_tag/1 "
      "win8_livetile_notification_text_add/1 win8_livetile_notification_image_add/1 "
      "win8_livetile_notification_end/0 ";
  std::ostringstream seen;
  int32_t index = m_first;
  const char* name = nullptr;
  int32_t count = 0;
  // The purchase rows come first.
  while (GetBuiltinFunctionInfo(index, &name, nullptr, &count) && std::string(name).rfind("iap_", 0) == 0) ++index;
  // Exactly 15 purchase rows come before the rest.
  EXPECT_EQ(index - m_first, 15);
  // Walks every row up to the table's end, so any row added or reordered changes the listing.
  for (; GetBuiltinFunctionInfo(index, &name, nullptr, &count); ++index) seen << name << '/' << count << ' ';
  EXPECT_EQ(seen.str(), expected);
  // A name registered twice is found with one argument: device_mouse_x_to_gui(0) compiles.
  int32_t call = -1;
  ASSERT_TRUE(FindFunctionIndex("device_mouse_x_to_gui", &call));
  // The /1 row comes before the /0 row in the listing, and the lookup answers with that one.
  EXPECT_EQ(GetFunctionArgCount(call), 1);
}

TEST_F(TuvoBuiltinsTest, TheConstantsAndTheReadOnlyVariables) {
  // Cleared first, so the count covers this group's constants alone.
  FreeConstants();
  RegisterTuvoConstants();
  EXPECT_EQ(ConstantCount(), kTuvoConstantCount);
  const struct {
    const char* name;
    double value;
  } constants[] = {
      {"os_unknown", -1},
      {"os_windows", 0},
      {"os_llvm_linux", 65542},
      {"device_emulator", 256},
      {"device_tablet", 2},
      {"browser_ie_mobile", 10},
      {"ds_type_map", 1},
      {"ds_type_grid", 5},
      {"ds_type_priority", 6},
      {"asset_timeline", 8},
      {"fb_login_forcing_safari", 5},
      {"achievement_challenge_launched", 1011},
      {"leaderboard_type_time_mins_secs", 1},
  };
  for (const auto& c : constants) {
    SCOPED_TRACE(c.name);
    const ScriptValue* v = FindConstant(c.name);
    // ASSERT ends the whole test at the first missing constant; the trace names it.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->real, c.value);
  }

  // Cleared so that the group's six variables take indices 0 to 5, in the order listed.
  ClearBuiltinVariables();
  RegisterTuvoVariables();
  // Release "6.1" gives os_version 393217, which is 6 x 65536 + 1: the major in the high 16 bits
  // and the minor below.
  OS_SetVersionRelease("6.1");
  // browser_width and browser_height answer the display size.
  g_graphics.device.displayWidth = 640;
  g_graphics.device.displayHeight = 480;
  const struct {
    const char* name;
    double value;
  } variables[] = {{"os_type", 0},     {"os_device", -1},      {"os_version", 393217},
                   {"os_browser", -1}, {"browser_width", 640}, {"browser_height", 480}};
  ASSERT_EQ(g_variable.builtinCount, 6);
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(variables[i].name);
    EXPECT_EQ(FindBuiltinVariable(variables[i].name), i);
    // None of the six can be set by a script.
    EXPECT_EQ(g_variable.builtins[i].canSet, 0);
    ScriptValue out{};
    // Read as a whole value, with no instance.
    ASSERT_TRUE(g_variable.builtins[i].getter(nullptr, kWholeValueIndex, &out));
    EXPECT_EQ(out.real, variables[i].value);
  }
  OS_SetVersionRelease("not a version");
  ScriptValue out{};
  g_variable.builtins[2].getter(nullptr, kWholeValueIndex, &out);
  // A release string that can't be read as a version gives -1.
  EXPECT_EQ(out.real, -1);
}

TEST_F(TuvoBuiltinsTest, DigestsGiveThePublishedValues) {
  std::string thousand;
  // 1000 characters cycling a to z; long enough to span more than 15 blocks of 64 bytes.
  for (int i = 0; i < 1000; ++i) thousand += static_cast<char>('a' + i % 26);
  const struct {
    std::string text;
    const char* md5;
    const char* sha1;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {thousand, "303fb697b589019cb3edba04b794e575", "0c1e754ad8a0130e18bf2d3b0a57e29ad95e75cd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    // The text is hashed as its UTF-8 bytes.
    EXPECT_EQ(Text("md5_string_utf8", {Str(c.text.c_str())}), c.md5);
    EXPECT_EQ(Text("sha1_string_utf8", {Str(c.text.c_str())}), c.sha1);
  }
  // 61 00 62 00 63 00; U+1F600 is the one unit F600.
  EXPECT_EQ(Text("md5_string_unicode", {Str("abc")}), "ce1473cf80c6b3fda8e3dfc006adc315");
  EXPECT_EQ(Text("sha1_string_unicode", {Str("abc")}), "9f04f41a848514162050e3d68c1a7abb441dc2b5");
  // The conversion yields the one 16-bit unit F600, written low byte first.
  EXPECT_EQ(Tuvo_Utf16Units("\xF0\x9F\x98\x80"), std::string("\x00\xF6", 2));
  EXPECT_EQ(Text("md5_string_unicode", {Str("\xF0\x9F\x98\x80")}), "5d7de98e4983ae257b57d9bd29e28f48");
  for (const char* name : {"md5_string_utf8", "md5_string_unicode", "sha1_string_utf8", "md5_file", "sha1_file"}) {
    SCOPED_TRACE(name);
    // A real argument answers an empty string from each digest.
    EXPECT_EQ(Text(name, {RealValue(5)}), "");
  }
}

TEST_F(TuvoBuiltinsTest, FileDigestsReadTheSaveAreaFirstAndNeverLeaveThePlaces) {
  // The same name in both places: the game folder's copy is "game" and the save area's is "abc".
  Write(m_game + "both.txt", "game");
  Write(m_save + "both.txt", "abc");
  Write(m_game + "game.txt", "abc");
  Write(m_root + "/outside.txt", "abc");
  std::string big(5000, 'x');
  Write(m_save + "big.bin", big);
  // The digest of "abc" shows the save area's copy was read.
  EXPECT_EQ(Text("md5_file", {Str("both.txt")}), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Text("sha1_file", {Str("both.txt")}), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A file only in the game folder is still found.
  EXPECT_EQ(Text("md5_file", {Str("game.txt")}), "900150983cd24fb0d6963f7d28e17f72");
  // A 5000-byte file hashes the same as the same text given as a string, so the whole file is
  // read.
  EXPECT_EQ(Text("md5_file", {Str("big.bin")}), Text("md5_string_utf8", {Str(big.c_str())}));
  // A missing file answers an empty string.
  EXPECT_EQ(Text("md5_file", {Str("missing.txt")}), "");
  // Neither a relative escape nor an absolute path outside both places is read.
  EXPECT_EQ(Text("md5_file", {Str("../outside.txt")}), "");
  EXPECT_EQ(Text("md5_file", {Str((m_root + "/outside.txt").c_str())}), "");
}

TEST_F(TuvoBuiltinsTest, Base64PadsAndDecodesUpToTheFirstNul) {
  const struct {
    const char* name;
    const char* in;
    const char* out;
  } cases[] = {
      {"base64_encode", "", ""},        {"base64_encode", "a", "YQ=="},
      {"base64_encode", "ab", "YWI="},  {"base64_encode", "abc", "YWJj"},
      {"base64_decode", "YWJj", "abc"}, {"base64_decode", "YWI=", "ab"},
      {"base64_decode", "YQBi", "a"},   {"base64_decode", "Y", ""},
      {"base64_decode", "====", ""},    {"base64_decode", "QUJD\nREVG", "ABC"},
  };
  // Encoding pads to a multiple of 4: "a" takes two "=". Decoding stops at the first zero byte:
  // "YQBi" yields a, a zero, then b, and answers "a". "Y" and "====" yield nothing, and the text
  // after a newline is dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.in);
    EXPECT_EQ(Text(c.name, {Str(c.in)}), c.out);
  }
  // Decoding never writes past its buffer, whatever the length of the text.
  for (int n = 0; n < 12; ++n) Text("base64_decode", {Str(std::string(n, 'A').c_str())});
  // A real argument answers an empty string from both.
  EXPECT_EQ(Text("base64_encode", {RealValue(1)}), "");
  EXPECT_EQ(Text("base64_decode", {RealValue(1)}), "");
}

TEST_F(TuvoBuiltinsTest, UrlsOpenThroughTheOpenerButNeverALocalFile) {
  // An executable xdg-open on a private PATH, so the opener is found.
  Write(m_root + "/bin/xdg-open", "#!/bin/sh\n");
  std::filesystem::permissions(m_root + "/bin/xdg-open", std::filesystem::perms::owner_all);
  testsupport::EnvOverride path("PATH", (m_root + "/bin").c_str());
  // The fake process service records each spawn in place of running it.
  OS_SetProcessService(OS_FakeProcessService());
  OS_FakeProcessState().spawned.clear();
  // A file URL is refused whatever its scheme's case, and nothing is spawned.
  EXPECT_EQ(CallReal("url_open", {Str("FILE:/x")}), 0);
  EXPECT_EQ(CallReal("url_open_ext", {Str("file:///etc/passwd"), Str("_blank")}), 0);
  // A real in place of a URL is refused as well.
  EXPECT_EQ(CallReal("url_open", {RealValue(1)}), 0);
  EXPECT_TRUE(OS_FakeProcessState().spawned.empty());
  // A web URL is handed to the opener, yet the call still answers 0.
  EXPECT_EQ(CallReal("url_open", {Str("https://a")}), 0);
  // The fake is removed before the asserts, so a failing assert can't leave it installed.
  OS_SetProcessService(nullptr);
  ASSERT_EQ(OS_FakeProcessState().spawned.size(), 1u);
  // The URL is the spawned command's last argument.
  EXPECT_EQ(OS_FakeProcessState().spawned[0].back(), "https://a");
  // Cleared so that later tests start with an empty record.
  OS_FakeProcessState().spawned.clear();
  OS_FakeProcessState().spawnDirectories.clear();
  // The domain answered here is "localhost".
  EXPECT_EQ(Text("url_get_domain", {Str("x")}), "localhost");
}

TEST_F(TuvoBuiltinsTest, VirtualKeysAreAddedShownHiddenAndDeletedByHandle) {
  // Resets the virtual key table, so the first handle given out is 1.
  IO_Init();
  // Handle 1 is slot 0, so the next key gets 2.
  EXPECT_EQ(CallReal("virtual_key_add", Reals({10, 20, 30, 40, 65})), 1);
  EXPECT_EQ(CallReal("Tuvo_AddVirtualKey", Reals({0, 0, 5, 5, 32})), 2);
  const VirtualKey& key = IO_VirtualKeys().keys[0];
  EXPECT_EQ(key.flags, kVirtualKeyInUse);
  EXPECT_EQ(key.left, 10);
  EXPECT_EQ(key.top, 20);
  EXPECT_EQ(key.right, 40);
  // The edges are the position plus the size: 10 + 30 = 40 and 20 + 40 = 60.
  EXPECT_EQ(key.bottom, 60);
  EXPECT_EQ(key.width, 30);
  EXPECT_EQ(key.height, 40);
  EXPECT_EQ(key.key, 65);
  CallReal("virtual_key_show", Reals({1}));
  // Show adds the visible flag and hide takes it away; the in-use flag stays.
  EXPECT_EQ(key.flags, kVirtualKeyInUse | kVirtualKeyVisible);
  CallReal("virtual_key_hide", Reals({1}));
  EXPECT_EQ(key.flags, kVirtualKeyInUse);
  EXPECT_TRUE(TakeError().empty());

  const struct {
    const char* name;
    ScriptValue handle;
    const char* error;
  } refused[] = {
      {"virtual_key_delete", RealValue(0), "Illegal virtual key handle"},
      {"virtual_key_delete", RealValue(129), "Illegal virtual key handle"},
      {"virtual_key_show", RealValue(-3), "Illegal virtual key handle"},
      {"virtual_key_delete", Str("1"), "Illegal argument"},
      {"virtual_key_hide", Str("1"), "Illegal argument"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    CallReal(r.name, {r.handle});
    EXPECT_NE(TakeError().find(r.error), std::string::npos);
  }
  // None of the refused calls changed key 1.
  EXPECT_EQ(key.flags, kVirtualKeyInUse);
  // A string in place of a number refuses the add.
  CallReal("virtual_key_add", {RealValue(1), RealValue(2), Str("3"), RealValue(4), RealValue(5)});
  EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
  CallReal("virtual_key_delete", Reals({1}));
  // Deleting clears every flag, which frees the slot.
  EXPECT_EQ(key.flags, 0);
  EXPECT_EQ(CallReal("virtual_key_add", Reals({1, 1, 1, 1, 1})), 1);  // the freed slot first
}

TEST_F(TuvoBuiltinsTest, PointerDevicesMapIntoTheGuiLayer) {
  g_graphics.device.displayWidth = 640;
  g_graphics.device.displayHeight = 480;
  // Pointer 0 is at (101, 99), and pointer 9 is at the display's full width.
  g_io.input.step.rawMouseX[0] = 101;
  g_io.input.step.rawMouseY[0] = 99;
  g_io.input.step.rawMouseX[9] = 640;
  // The GUI is half the 640 x 480 display on each axis.
  CallReal("display_set_gui_size", Reals({320, 240}));
  EXPECT_EQ(CallReal("device_mouse_x_to_gui", Reals({0})), 50);  // floor(101 × 320 / 640)
  // 99 x 240 / 480 = 49.5, floored to 49.
  EXPECT_EQ(CallReal("device_mouse_y_to_gui", Reals({0})), 49);
  // 640 x 320 / 640 = 320; the right edge maps to the GUI width and isn't clamped below it.
  EXPECT_EQ(CallReal("device_mouse_x_to_gui", Reals({9})), 320);
  // Pointer 10 and pointer -1 are out of range and answer 0 with no error.
  EXPECT_EQ(CallReal("device_mouse_x_to_gui", Reals({10})), 0);
  EXPECT_EQ(CallReal("device_mouse_x_to_gui", Reals({-1})), 0);
  EXPECT_TRUE(TakeError().empty());
  // With no argument the call reports too few arguments and answers 0.
  EXPECT_EQ(CallReal("device_mouse_x_to_gui", {}), 0);
  EXPECT_NE(TakeError().find("Too few arguments to device_mouse_x_to_gui()"), std::string::npos);
  // A string index is reported as too few arguments.
  CallReal("device_mouse_y_to_gui", {Str("0")});
  EXPECT_NE(TakeError().find("Too few arguments to device_mouse_y_to_gui()"), std::string::npos);
  // Raw positions aren't scaled: pointer 9 answers 640.
  EXPECT_EQ(CallReal("device_mouse_raw_x", Reals({9})), 640);
  EXPECT_EQ(CallReal("Tuvo_MouseXRaw", Reals({10})), 0);
  g_graphics.device.displayWidth = 0;
  // With a display width of 0 the mapping answers 0.
  EXPECT_EQ(CallReal("device_mouse_x_to_gui", Reals({0})), 0);
}

TEST_F(TuvoBuiltinsTest, OtherPlatformsAnswerTheirFixedValues) {
  const struct {
    const char* name;
    std::vector<double> args;
    const char* error;
  } errors[] = {
      {"ads_move", {1, 2, 5}, "Illegal advertising slot number"},
      {"ads_disable", {5}, "Illegal advertising slot number"},
      {"ads_get_display_width", {7}, "Illegal advertising slot number"},
      {"immersion_play_effect", {}, "Too few arguments to immersion_play()"},
  };
  // Each refused call answers 0 and reports its error. The immersion call's report names
  // immersion_play().
  for (const auto& e : errors) {
    SCOPED_TRACE(e.name);
    std::vector<ScriptValue> args;
    for (double v : e.args) args.push_back(RealValue(v));
    EXPECT_EQ(CallReal(e.name, args), 0);
    EXPECT_NE(TakeError().find(e.error), std::string::npos);
  }
  // Slot 4 is accepted, where 5 and 7 were refused.
  EXPECT_EQ(CallReal("ads_move", Reals({1, 2, 4})), 0);
  // The parameters after the event name come in string and number pairs.
  EXPECT_EQ(CallReal("analytics_event_ext", {Str("e"), Str("level"), RealValue(3)}), 0);
  EXPECT_TRUE(TakeError().empty());
  // A number before a string is refused, and so is a pair left unfinished.
  CallReal("analytics_event_ext", {Str("e"), RealValue(1), Str("x")});
  EXPECT_NE(TakeError().find("malformed analytics parameter must be string, number pair"), std::string::npos);
  CallReal("analytics_event_ext", {Str("e"), Str("odd")});
  EXPECT_NE(TakeError().find("malformed analytics parameter must be string, number pair"), std::string::npos);
  // A real is required in the third place, so a string in the fourth is refused by type.
  CallReal("shop_leave_rating", {Str("a"), Str("b"), RealValue(1), Str("d")});
  EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);

  // Fixed answers for services this platform doesn't provide: "IDLE", empty strings, -1 or 0.
  EXPECT_EQ(Text("facebook_status", {}), "IDLE");
  EXPECT_EQ(Text("facebook_user_id", {}), "");
  EXPECT_EQ(Text("gravemakerLoad", {Str("x")}), "");
  EXPECT_EQ(CallReal("facebook_request_read_permissions", {Str("x")}), -1);
  EXPECT_EQ(CallReal("xboxone_get_user_count", {}), -1);
  EXPECT_EQ(CallReal("Tuvo_GetDevice", {}), -1);
  EXPECT_EQ(CallReal("code_is_compiled", {}), 0);

  // Wrong Windows Phone calls print lines to the debug console, checked below. A real title is
  // refused, while a string title prints "not supported".
  CallReal("winphone_tile_title", Reals({3}));
  CallReal("winphone_tile_title", {Str("t")});
  CallReal("winphone_tile_background_colour", {Str("red")});
  CallReal("winphone_tile_wide_content", {Str("c")});
  // An argument-count report from these calls also reaches the error text.
  EXPECT_NE(TakeError().find("Illegal argument count"), std::string::npos);
  // A Windows 8 call answers 0 and prints its own debug line.
  EXPECT_EQ(CallReal("win8_share_url", {Str("a"), Str("b"), Str("c")}), 0);
  EXPECT_EQ(DebugText(),
            "incorrect arguments to winphone_tile_title( title )\n"
            "Windows Phone functionality not supported on this platform\n"
            "incorrect arguments to winphone_tile_background_colour( color )\n"
            "incorrect arguments to winphone_tile_wide_content( content, index )\n"
            "Windows8 functionality not supported\n");
}

TEST_F(TuvoBuiltinsTest, OsQueriesAnswerFromTheirBackEnds) {
  // os_get_info answers the id of a new map, which the test destroys.
  const int32_t map = static_cast<int32_t>(CallReal("os_get_info", {}));
  ASSERT_NE(DsMap_Get(map), nullptr);
  DsMap_Destroy(map);
  EXPECT_EQ(Text("os_get_config", {}), "");
  // Answers that depend on the host are checked only for form or range.
  EXPECT_EQ(Text("os_get_language", {}).empty(), false);
  EXPECT_GT(CallReal("display_get_dpi_x", {}), 0);
  EXPECT_GE(CallReal("get_timer", {}), 0);
  ScriptValue position{};
  // The result is an array value, released after the check.
  Call("application_get_position", {}, &position);
  EXPECT_EQ(position.Kind(), VALUE_ARRAY);
  ReleaseValue(&position);
  CallReal("twl_release_mode", {});
  // twl_release_mode needs one argument; both 1 and 0 are then accepted without error.
  EXPECT_NE(TakeError().find("Too few arguments to twl_release_mode()"), std::string::npos);
  CallReal("twl_release_mode", Reals({1}));
  CallReal("twl_release_mode", Reals({0}));
  EXPECT_TRUE(TakeError().empty());
}

// What the switch hook was last given, and how many times it ran.
struct SwitchSeen {
  std::string target, exitBack, saveDirectory;
  int calls = 0;
};
// The hook lambdas capture nothing, so what they see is kept in this global.
SwitchSeen g_switch;

TEST_F(TuvoBuiltinsTest, PlayerRunStoresTheSwitchWithFilesOfTheGameFolderAndSaveArea) {
  g_switch = {};
  TuvoHostHooks hooks;
  // The running game is the one passed back as the exit target.
  hooks.runningGame = [] { return "/games/first.win"; };
  // Null strings are stored as empty, and every call adds one to the count.
  hooks.requestSwitch = [](const char* target, const char* exitBack, const char* saveDirectory) {
    g_switch = {target, exitBack != nullptr ? exitBack : "", saveDirectory != nullptr ? saveDirectory : "",
                g_switch.calls + 1};
  };
  hooks.launchArguments = [] { return "level=3"; };
  hooks.restarted = [] { return true; };
  Tuvo_SetHostHooks(hooks);
  // Both queries answer through the installed hooks.
  EXPECT_EQ(Text("qxk_player_launch_args", {}), "level=3");
  EXPECT_EQ(CallReal("qxk_player_restarted", {}), 1);

  // Three arguments are refused, and no switch is requested.
  CallReal("qxk_player_run", {Str("next.win"), Str("slot"), RealValue(0)});
  EXPECT_NE(TakeError().find("Incorrect arguments to player_run()"), std::string::npos);
  EXPECT_EQ(g_switch.calls, 0);

  // The target has to exist; here it sits only in the game folder.
  Write(m_game + "next.win", "x");
  CallReal("qxk_player_run", {Str("next.win"), Str("slot"), RealValue(0), RealValue(0)});
  EXPECT_EQ(g_switch.calls, 1);
  // The target and save directory come back as full paths: the game folder for the file, the save
  // area plus "slot" for saves.
  EXPECT_EQ(g_switch.target, m_game + "next.win");
  EXPECT_EQ(g_switch.exitBack, "/games/first.win");
  EXPECT_EQ(g_switch.saveDirectory, m_save + "slot");
  // A game written to the save area wins over none in the game folder; a name outside both
  // places requests nothing.
  Write(m_save + "made.win", "x");
  CallReal("qxk_player_run", {Str("made.win"), Str("slot"), RealValue(0), RealValue(0)});
  EXPECT_EQ(g_switch.target, m_save + "made.win");
  // A path outside both places requests nothing, so the count stays at 2.
  CallReal("qxk_player_run", {Str("/etc/passwd"), Str("slot"), RealValue(0), RealValue(0)});
  EXPECT_EQ(g_switch.calls, 2);

  // With empty hooks the queries answer "" and 0.
  Tuvo_SetHostHooks(TuvoHostHooks{});
  EXPECT_EQ(Text("qxk_player_launch_args", {}), "");
  EXPECT_EQ(CallReal("qxk_player_restarted", {}), 0);
}

// Lines the native script writes, one per run.
std::vector<std::string> g_ran;

TEST_F(TuvoBuiltinsTest, DeferredScriptsRunOnTheMainThreadInOrder) {
  const int32_t script = Script_Add("later");
  // Records whether an instance was given, then each argument from the VM's slots as text or as an
  // integer.
  std::unique_ptr<CCode> code(CCode::FromNative([](CInstance* self, CInstance* other, ScriptValue*) {
    std::string line = self == nullptr && other == nullptr ? "no instance" : "instance";
    for (int32_t i = 0; i < g_VM.argumentCount; ++i) {
      const ScriptValue& v = g_VM.argumentSlots[i];
      line += v.Kind() == VALUE_STRING ? std::string(" ") + v.str : " " + std::to_string(static_cast<int>(v.real));
    }
    g_ran.push_back(line);
  }));
  // The script only points at the code, which the unique_ptr keeps alive to the end of the test.
  Script_SetCode(script, code.get());
  g_ran.clear();
  ScriptValue args[2] = {RealValue(7), {}};
  SetString(&args[1], "text");
  // A second thread pushes three calls and tries to run them.
  std::thread producer([&] {
    DeferredScriptQueue_Push(script, 2, args);
    DeferredScriptQueue_Push(99, 0, nullptr);  // names no script: skipped
    DeferredScriptQueue_Push(script, 0, nullptr);
    DeferredScriptQueue_Process();  // not the main thread: nothing runs
  });
  producer.join();
  // Released after the push, yet "text" still appears when the call runs, so the queue holds its
  // own copy.
  ReleaseValue(&args[1]);
  EXPECT_TRUE(g_ran.empty());
  // All three pushes are queued, the one for id 99 included.
  EXPECT_EQ(DeferredScriptQueue_Count(), 3);
  DeferredScriptQueue_Process();
  // Queued calls run with no instance, in push order; id 99 is skipped.
  EXPECT_EQ(g_ran, (std::vector<std::string>{"no instance 7 text", "no instance"}));
  EXPECT_EQ(DeferredScriptQueue_Count(), 0);
  EXPECT_TRUE(TakeError().empty());
  // An error the script leaves is reported, not fatal, and the next call still runs.
  g_VM.UseVM = false;
  const int32_t bad = Script_Add("bad");
  // Reading v before it is given a value leaves an error when the script runs.
  CCode failing("var v; return v", false);
  ASSERT_TRUE(failing.Compile("bad"));
  Script_SetCode(bad, &failing);
  DeferredScriptQueue_Push(bad, 0, nullptr);
  DeferredScriptQueue_Push(script, 0, nullptr);
  DeferredScriptQueue_Process();
  bool fatal = true;
  // The report is prefixed with the script's name and isn't fatal.
  EXPECT_NE(TakeError(&fatal).find("In script bad:"), std::string::npos);
  EXPECT_FALSE(fatal);
  // The call queued after the failing one still ran, adding a third line.
  EXPECT_EQ(g_ran.size(), 3u);
  // A call still queued when the record goes is released with it (LeakSanitizer).
  SetString(&args[1], "left");
  // Queued and never processed, so the call is still held when the test ends.
  DeferredScriptQueue_Push(script, 2, args);
  ReleaseValue(&args[1]);
}

}  // namespace
}  // namespace builtintest
