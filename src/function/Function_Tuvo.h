// The platform-service built-ins: device, OS and display queries, the GUI layer's size and the
// application surface switches, the mouse of each pointer device, URLs, digests and base64, the
// virtual keys, the achievement-service and cloud built-ins (function/Function_TuvoServices.h),
// and the services of other platforms, which answer fixed values here
// (function/Function_TuvoPlatforms.cpp). The purchase built-ins (function/Function_IAP.h) are
// registered first, from here.
//
// Main thread only, as every built-in.
#pragma once

#include <cstdint>
#include <string>

// What the group needs of the start-up and the restart loop, which lie above it: installed once by
// Run_InstallHooks. Without them the launch text is empty, the game is on its first start, every
// orientation is allowed and a game switch is refused (nothing happens).
struct TuvoHostHooks {
  // The text of a "twplayer:" start argument (null: none).
  const char* (*launchArguments)() = nullptr;
  // Whether the process's restart loop started a game before this one.
  bool (*restarted)() = nullptr;
  // The running game's file, to return to after a switch (null: none).
  const char* (*runningGame)() = nullptr;
  // Stores a game switch: the game file to start, the one to come back to and the save area of
  // the started game. The frame loop ends the frame with it.
  void (*requestSwitch)(const char* target, const char* exitBack, const char* saveDirectory) = nullptr;
  // The four "Orient..." keys of "options.ini" as read at start-up (each true when absent).
  void (*orientations)(bool* landscape, bool* portrait, bool* landscapeFlipped, bool* portraitFlipped) = nullptr;
};
void Tuvo_SetHostHooks(const TuvoHostHooks& hooks);
const TuvoHostHooks& Tuvo_HostHooks();

// Empties the pending achievement queue and reloads it from its cache file, marks the achievement
// service unavailable, then registers this group's built-ins in their fixed order (their call
// numbers follow from it): the purchase rows, the device, OS and display rows, the URL, digest and
// encoding rows, the virtual keys, the achievement and cloud rows, the other platforms' rows and
// the console rows. device_mouse_x_to_gui and device_mouse_y_to_gui are registered twice, with one
// argument first (the one scripts find by name) and then with none. display_set_gui_maximise
// takes any number of arguments and reads the first four passed.
void RegisterTuvoFunctions();
// The Windows 8 names, all one stub: "Windows8 functionality not supported\n" on the debug
// console, result 0.
void RegisterWin8Functions();

// Release mode: with `checkArguments` false ds_grid_get and ds_grid_set become the built-ins
// that check nothing but the bounds and report nothing, and the vertex writers the ones that
// check nothing but the buffer; true brings back the checking ones (twl_release_mode).
void SetReleaseMode(bool checkArguments);

// The digests of a text as md5_string_unicode and sha1_string_unicode hash it: its UTF-8 decoded
// into code points, each written as one 16-bit little-endian unit (its low 16 bits), with no
// terminator.
std::string Tuvo_Utf16Units(const char* text);

// The MD5 or SHA-1 digest (lower-case hex) of the game's file `name`: the file of that name in the
// save area when there is one, else the one in the game folder, reached through the resolvers and
// read in blocks. Empty when neither opens.
std::string Tuvo_FileDigest(const char* name, bool sha1);

// ---- The other platforms' rows (function/Function_TuvoPlatforms.cpp) ----

// Ads, social and store services, analytics, haptics, phone tiles, extension stubs and the
// game-switch rows, in their fixed order.
void RegisterOtherPlatformFunctions();
// The console names, all one stub answering -1.
void RegisterConsoleFunctions();
