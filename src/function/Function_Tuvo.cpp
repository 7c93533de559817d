// The platform-service built-ins of this platform: device, OS and display queries, the GUI layer,
// the pointer devices' mice, URLs, digests and base64, and the virtual keys. Sizes are the real
// rounded to the nearest integer (halves to even), scales and offsets the real narrowed to single
// precision; flags are set above 0.5.
#include "function/Function_Tuvo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "function/Function_Args.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_IAP.h"
#include "function/Function_Misc.h"
#include "function/Function_State.h"
#include "function/Function_TuvoServices.h"
#include "function/Function_Vertex.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"
#include "os/OS_Clock.h"
#include "os/OS_Services.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "room/Room_Draw.h"
#include "room/Room_View.h"
#include "support/Base64.h"
#include "support/GameHeader.h"
#include "support/LoadSave.h"
#include "support/MD5.h"
#include "support/SHA1.h"
#include "variable/ScriptValue.h"

// Stores a copy of the hooks in the shared function-process state, and Tuvo_HostHooks hands back
// that stored copy. A later call therefore replaces all five pointers at once, and any pointer
// left null falls back to the default behaviour.
void Tuvo_SetHostHooks(const TuvoHostHooks& hooks) { g_functionProcess.tuvoHooks = hooks; }
const TuvoHostHooks& Tuvo_HostHooks() { return g_functionProcess.tuvoHooks; }

// Both switches take the same flag, so the grid accessors and the vertex writers are always in the
// same checking mode. twl_release_mode passes the negation of its argument.
void SetReleaseMode(bool checkArguments) {
  DsGrid_RegisterAccessors(checkArguments);
  Vertex_SetErrorChecking(checkArguments);
}

namespace {

// An index at or past argc counts as "not that kind", so every later check that uses these also
// keeps reads inside the passed arguments.
bool IsReal(int32_t argc, const ScriptValue* args, int32_t i) { return i < argc && args[i].Kind() == VALUE_REAL; }
bool IsString(int32_t argc, const ScriptValue* args, int32_t i) { return i < argc && args[i].Kind() == VALUE_STRING; }

// ---- Device, OS and display ----

const char* ConfigName() {
  // A loaded header with no configuration name answers the empty text instead of null, so
  // os_get_config and Tuvo_GetConfig always return a string.
  const char* name = GameHeader_Loaded().configName;
  return name != nullptr ? name : "";
}

void TextResult(ScriptValue* result, const std::string& text) { SetString(result, text.c_str()); }

void OSGetLanguage(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  TextResult(result, OS_GetLanguage());
}
void OSGetRegion(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  TextResult(result, OS_GetRegion());
}

// The result is 0 whatever happens. A missing or non-real argument changes nothing and reports
// nothing.
void OSPowerSaveEnable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (IsReal(argc, args, 0)) OS_PowerSaveEnable(num::IsTrueStrict(args[0].real));
}

// Zero or below unlocks to the orientations options.ini allows, which is all four when the hook is
// missing. Any positive value locks to the current orientation alone: a current orientation of 2
// allows only landscapeFlipped, and a value outside 0..3 allows none.
void OSLockOrientation(int32_t which) {
  if (which <= 0) {
    bool landscape = true, portrait = true, landscapeFlipped = true, portraitFlipped = true;
    if (Tuvo_HostHooks().orientations != nullptr)
      Tuvo_HostHooks().orientations(&landscape, &portrait, &landscapeFlipped, &portraitFlipped);
    OS_LockOrientation(landscape, portrait, landscapeFlipped, portraitFlipped);
    return;
  }
  const double o = OS_GetOrientation();
  OS_LockOrientation(o == 0, o == 1, o == 2, o == 3);
}

// Microseconds from the clock, returned to scripts as a real.
double GetTimer() { return static_cast<double>(Timing_GetMicroseconds()); }

// device_mouse_x_to_gui / _y_to_gui: floor(raw × GUI size / back-buffer size) for devices 0..9;
// any other device, or a back buffer of no size, gives 0.
template <bool X>
void DeviceMouseToGui(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Set before any check, so every early return, including the out-of-range device, answers 0.
  SetReal(result, 0.0);
  if (!IsReal(argc, args, 0)) {
    ReportRuntimeError(
        X ? "Too few arguments to device_mouse_x_to_gui()" : "Too few arguments to device_mouse_y_to_gui()", false);
    return;
  }
  const int32_t device = num::RoundInt32(args[0].real);
  if (device < 0 || device >= kInputDevices) return;
  const double raw = X ? IO_GetRawMouseX(device) : IO_GetRawMouseY(device);
  const double gui = X ? GUI_GetWidth() : GUI_GetHeight();
  const double back = X ? GR_GetDisplayWidth() : GR_GetDisplayHeight();
  // A zero or negative back-buffer size returns with the 0 already set, which keeps the division
  // below from running on it.
  if (back <= 0) return;
  // Example: raw 301, a 480-wide GUI and a 960-wide back buffer give 301 × 480 / 960 = 150.5,
  // floored to 150. A raw value of -1 gives -0.5, floored to -1.
  SetReal(result, std::floor(raw * gui / back));
}

// The mouse_check_button rule over one pointer device: -1 some button, 0 none, 1..3 that button.
template <bool (*ButtonFlag)(int32_t, int32_t)>
bool DeviceMouseCheckButton(int32_t device, int32_t button) {
  // For -1 and 0 the loop checks buttons 1..kInputButtons and stops at the first one set; -1
  // answers whether one was found, 0 whether none was. Note that ButtonFlag takes the button first
  // and the device second.
  if (button == -1 || button == 0) {
    bool any = false;
    for (int32_t b = 1; b <= kInputButtons && !any; ++b) any = ButtonFlag(b, device);
    return button == -1 ? any : !any;
  }
  return ButtonFlag(button, device);
}

void DisplaySetGuiMaximise(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // An absent argument takes its default: scale 1 for the first two, kGuiOffsetUnset for the two
  // offsets.
  const BuiltinArgs a{argc, args};
  GUI_SetMaximise(argc > 0 ? a.Get<Single>(0) : 1.0f, argc > 1 ? a.Get<Single>(1) : 1.0f,
                  argc > 2 ? a.Get<Single>(2) : kGuiOffsetUnset, argc > 3 ? a.Get<Single>(3) : kGuiOffsetUnset);
}

// Enabling again restores the size the surface had while it was last enabled.
void ApplicationSurfaceEnable(bool on) {
  WindowState& w = g_graphics.window;
  // The size is captured only while the surface is still enabled. So disabling records the current
  // application-surface size, and enabling from the disabled state keeps that recorded size
  // untouched.
  if (w.appSurfaceEnabled) {
    w.appSurfaceRequestedWidth = g_graphics.surfaces.applicationWidth;
    w.appSurfaceRequestedHeight = g_graphics.surfaces.applicationHeight;
  }
  w.appSurfaceEnabled = on;
}

void ApplicationSurfaceDrawEnable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // The count is checked before the kind. No argument reports the count error and a string reports
  // the type error; both leave auto-draw unchanged with result 0.
  if (argc < 1) {
    ReportRuntimeError("Illegal argument count", false);
    return;
  }
  if (args[0].Kind() != VALUE_REAL) {
    ReportRuntimeError("Illegal argument type", false);
    return;
  }
  GR_Window_SetAppSurfaceAutoDraw(num::IsTrueStrict(args[0].real));
}

bool ApplicationSurfaceIsEnabled() { return g_graphics.window.appSurfaceEnabled; }

void ApplicationGetPosition(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  SetReal(result, 0.0);
  // Zero-filled so any edge that GR_GetApplicationPosition leaves unwritten reads as 0.
  int32_t edges[4] = {};
  GR_GetApplicationPosition(&edges[0], &edges[1], &edges[2], &edges[3]);
  // The four edges go into row 0 of the result array, columns 0..3, in the order the call fills
  // them. Each slot's index is built by EncodeArrayIndex from row 0 and column i.
  for (int32_t i = 0; i < 4; ++i) {
    const ScriptValue v = RealValue(edges[i]);
    int32_t index = 0;
    EncodeArrayIndex(0, i, &index);
    SetValueElement(result, &v, index);
  }
}

void TwlReleaseMode(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (!IsReal(argc, args, 0)) {
    ReportRuntimeError("Too few arguments to twl_release_mode()", false);
    return;
  }
  // Negated: a true argument means release mode, that is, argument checking off.
  SetReleaseMode(!num::IsTrueStrict(args[0].real));
}

// Bind rows wrap a plain function, with one converter named per argument it takes. Brace rows give
// the handler and its argument count directly, where -1 means any number.
const BuiltinSpec kDeviceFunctions[] = {
    Bind<"os_get_info", &FillVideoAdapterInfo>(),
    Bind<"os_get_config", &ConfigName>(),
    Bind<"Tuvo_GetConfig", &ConfigName>(),
    {"os_get_language", OSGetLanguage, 0},
    {"os_get_region", OSGetRegion, 0},
    Bind<"os_is_network_connected", &OS_IsNetworkConnected>(),
};

// The AnswerReal rows answer the fixed real in their template argument whatever is passed.
// os_lock_orientation truncates rather than rounds, so 0.9 becomes 0 and unlocks.
const BuiltinSpec kDisplayFunctions[] = {
    {"os_powersave_enable", OSPowerSaveEnable, 1},
    Bind<"os_lock_orientation", &OSLockOrientation, TruncFromReal>(),
    Bind<"window_has_focus", &IsGameWindowFocused>(),
    Bind<"code_is_compiled", &AnswerReal<0>>(),
    Bind<"get_timer", &GetTimer>(),
    Bind<"Tuvo_GetTimer", &GetTimer>(),
    Bind<"Tuvo_GetPlatform", &AnswerReal<0>>(),
    Bind<"Tuvo_GetCPUDetails", &AnswerReal<0>>(),
    Bind<"Tuvo_GetDevice", &AnswerReal<-1>>(),
    Bind<"device_get_tilt_x", &AnswerReal<0>>(),
    Bind<"device_get_tilt_y", &AnswerReal<0>>(),
    Bind<"device_get_tilt_z", &AnswerReal<0>>(),
    Bind<"Tuvo_GetTiltX", &AnswerReal<0>>(),
    Bind<"Tuvo_GetTiltY", &AnswerReal<0>>(),
    Bind<"Tuvo_GetTiltZ", &AnswerReal<0>>(),
    Bind<"device_is_keypad_open", &AnswerReal<0>>(),
    Bind<"Tuvo_IsKeypadOpen", &AnswerReal<0>>(),
    Bind<"device_ios_get_imagename", &AnswerReal<-1>>(),
    Bind<"Tuvo_SelectPicture", &AnswerReal<-1>>(),
    Bind<"device_ios_get_image", &AnswerReal<-1>>(),
    Bind<"Tuvo_GetPictureSprite", &AnswerReal<-1>>(),
    Bind<"display_get_dpi_x", &OS_GetDpiX>(),
    Bind<"display_get_dpi_y", &OS_GetDpiY>(),
    Bind<"display_set_gui_size", &GUI_SetSize, RoundFromReal, RoundFromReal>(),
    {"display_set_gui_maximise", DisplaySetGuiMaximise, -1},
    Bind<"display_get_gui_width", &GUI_GetWidth>(),
    Bind<"display_get_gui_height", &GUI_GetHeight>(),
    {"device_mouse_x_to_gui", DeviceMouseToGui<true>, 1},
    {"device_mouse_x_to_gui", DeviceMouseToGui<true>, 0},
    {"device_mouse_y_to_gui", DeviceMouseToGui<false>, 1},
    {"device_mouse_y_to_gui", DeviceMouseToGui<false>, 0},
    Bind<"device_mouse_raw_x", &IO_GetRawMouseX, RoundFromReal>(),
    Bind<"Tuvo_MouseXRaw", &IO_GetRawMouseX, RoundFromReal>(),
    Bind<"device_mouse_raw_y", &IO_GetRawMouseY, RoundFromReal>(),
    Bind<"Tuvo_MouseYRaw", &IO_GetRawMouseY, RoundFromReal>(),
    Bind<"device_mouse_check_button", &DeviceMouseCheckButton<IO_DeviceButtonDown>, RoundFromReal, RoundFromReal>(),
    Bind<"Tuvo_MouseCheckButton", &DeviceMouseCheckButton<IO_DeviceButtonDown>, RoundFromReal, RoundFromReal>(),
    Bind<"device_mouse_check_button_pressed", &DeviceMouseCheckButton<IO_DeviceButtonPressed>, RoundFromReal,
         RoundFromReal>(),
    Bind<"device_mouse_check_button_released", &DeviceMouseCheckButton<IO_DeviceButtonReleased>, RoundFromReal,
         RoundFromReal>(),
    Bind<"Tuvo_MouseCheckButtonPressed", &DeviceMouseCheckButton<IO_DeviceButtonPressed>, RoundFromReal,
         RoundFromReal>(),
    Bind<"Tuvo_MouseCheckButtonReleased", &DeviceMouseCheckButton<IO_DeviceButtonReleased>, RoundFromReal,
         RoundFromReal>(),
    Bind<"device_mouse_x", &GR_Window_GetMouseX, RoundFromReal>(),
    Bind<"Tuvo_MouseX", &GR_Window_GetMouseX, RoundFromReal>(),
    Bind<"device_mouse_y", &GR_Window_GetMouseY, RoundFromReal>(),
    Bind<"Tuvo_MouseY", &GR_Window_GetMouseY, RoundFromReal>(),
    Bind<"application_surface_enable", &ApplicationSurfaceEnable, StrictFlag>(),
    {"application_surface_draw_enable", ApplicationSurfaceDrawEnable, 1},
    Bind<"application_surface_is_enabled", &ApplicationSurfaceIsEnabled>(),
    {"application_get_position", ApplicationGetPosition, 0},
    {"twl_release_mode", TwlReleaseMode, 1},
};

// ---- URLs, digests and encodings ----

// A text beginning "file:/" in any letter case: a local file, never opened.
bool IsFileAddress(const char* url) {
  // sizeof kPrefix counts the terminating NUL, so the loop compares exactly the six prefix
  // characters. A shorter text stops at its own NUL before reading past it: "file:" is not a file
  // address and "FILE:/x" is.
  static const char kPrefix[] = "file:/";
  for (size_t i = 0; i + 1 < sizeof kPrefix; ++i) {
    if (url[i] == '\0' || std::tolower(static_cast<unsigned char>(url[i])) != kPrefix[i]) return false;
  }
  return true;
}

// url_get_domain answers this fixed text for any argument.
const char* Localhost() { return "localhost"; }

void UrlOpen(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // Only the first argument is read, so the _ext and _full rows share this handler and their extra
  // arguments are ignored. A non-string or a file address returns 0 and opens nothing.
  if (!IsString(argc, args, 0) || args[0].str == nullptr) return;
  if (IsFileAddress(args[0].str)) return;
  OS_OpenURL(args[0].str);
}

void Base64EncodeBuiltin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // A missing or non-string argument is encoded as the empty text.
  const char* text = IsString(argc, args, 0) && args[0].str != nullptr ? args[0].str : "";
  const size_t length = std::strlen(text);
  std::vector<char> out(Base64EncodedSize(length));
  Base64Encode(text, length, out.data());
  SetString(result, out.data());
}

// The decoded bytes up to their first NUL. The buffer holds every byte the text can decode to
// and the terminator, whatever the text.
void Base64DecodeBuiltin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const char* text = IsString(argc, args, 0) && args[0].str != nullptr ? args[0].str : "";
  // Four characters decode to at most three bytes, and four spare bytes are added on top. Example:
  // 8 characters give 8 × 3 / 4 + 4 = 10 bytes.
  const uint64_t capacity = static_cast<uint64_t>(std::strlen(text)) * 3 / 4 + 4;
  std::vector<char> out(capacity, '\0');
  Base64Decode(text, static_cast<int64_t>(capacity), out.data(), true);
  SetString(result, out.data());
}

template <bool Sha1, bool Unicode>
void DigestString(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // A non-string argument answers the empty text rather than a digest. A string with no
  // characters, or a null string, answers the digest of zero bytes.
  if (!IsString(argc, args, 0)) {
    SetString(result, "");
    return;
  }
  const char* text = args[0].str != nullptr ? args[0].str : "";
  // With Unicode, the bytes are the two-byte units built by Tuvo_Utf16Units; otherwise they are
  // the text's raw UTF-8 bytes.
  const std::string bytes = Unicode ? Tuvo_Utf16Units(text) : std::string(text);
  const std::string hex = Sha1 ? SHA1HexString(bytes.data(), bytes.size()) : MD5HexString(bytes.data(), bytes.size());
  SetString(result, hex.c_str());
}

template <bool Sha1>
void DigestFile(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The name is passed on as given; Tuvo_FileDigest resolves it and answers "" when no place
  // opens.
  if (!IsString(argc, args, 0) || args[0].str == nullptr) {
    SetString(result, "");
    return;
  }
  SetString(result, Tuvo_FileDigest(args[0].str, Sha1).c_str());
}

// In each digest row the first template flag picks SHA-1 over MD5, and the second picks the 16-bit
// units over the raw bytes.
const BuiltinSpec kUrlFunctions[] = {
    {"url_open", UrlOpen, 1},
    {"Tuvo_OpenURL", UrlOpen, 1},
    {"url_open_ext", UrlOpen, 2},
    {"Tuvo_OpenURL_ext", UrlOpen, 2},
    {"url_open_full", UrlOpen, 3},
    {"Tuvo_OpenURL_full", UrlOpen, 3},
    BindCount<"url_get_domain", &Localhost>(1),
    {"base64_encode", Base64EncodeBuiltin, 1},
    {"base64_decode", Base64DecodeBuiltin, 1},
    {"md5_string_utf8", DigestString<false, false>, 1},
    {"md5_string_unicode", DigestString<false, true>, 1},
    {"md5_file", DigestFile<false>, 1},
    {"sha1_string_utf8", DigestString<true, false>, 1},
    {"sha1_string_unicode", DigestString<true, true>, 1},
    {"sha1_file", DigestFile<true>, 1},
};

// ---- Virtual keys ----

void VirtualKeyAdd(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // All five arguments must be reals before anything is added. The first missing or non-real one
  // reports and leaves the result 0.
  for (int32_t i = 0; i < 5; ++i) {
    if (!IsReal(argc, args, i)) {
      ReportRuntimeError("Illegal argument type", false);
      return;
    }
  }
  const BuiltinArgs a{argc, args};
  const int32_t slot = IO_AddVirtualKey(a.Get<RoundFromReal>(0), a.Get<RoundFromReal>(1), a.Get<RoundFromReal>(2),
                                        a.Get<RoundFromReal>(3), a.Get<RoundFromReal>(4));
  // Handles are slot + 1, so slot 0 becomes handle 1. A negative slot, meaning no key was added,
  // leaves 0, which no handle uses.
  if (slot >= 0) SetReal(result, slot + 1);
}

// The slot named by a handle argument, or -1 after reporting why there is none.
int32_t VirtualKeySlot(int32_t argc, const ScriptValue* args) {
  if (!IsReal(argc, args, 0)) {
    ReportRuntimeError("Illegal argument", false);
    return -1;
  }
  // Example: with 3 keys, handle 2.4 rounds to 2 and names slot 1, while 0 or 4 is reported and
  // gives -1.
  const int32_t handle = num::RoundInt32(args[0].real);
  if (handle < 1 || handle > IO_VirtualKeys().count) {
    ReportRuntimeError("Illegal virtual key handle", false);
    return -1;
  }
  return handle - 1;
}

void VirtualKeyDelete(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  const int32_t slot = VirtualKeySlot(argc, args);
  if (slot >= 0) IO_DeleteVirtualKey(slot);
}

template <bool Visible>
void VirtualKeyShow(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Result 0 either way. An invalid handle is reported by VirtualKeySlot and changes nothing.
  SetReal(result, 0.0);
  const int32_t slot = VirtualKeySlot(argc, args);
  if (slot >= 0) IO_SetVirtualKeyVisible(slot, Visible);
}

const BuiltinSpec kVirtualKeyFunctions[] = {
    {"virtual_key_add", VirtualKeyAdd, 5},          {"Tuvo_AddVirtualKey", VirtualKeyAdd, 5},
    {"virtual_key_delete", VirtualKeyDelete, 1},    {"Tuvo_DeleteVirtualKey", VirtualKeyDelete, 1},
    {"virtual_key_show", VirtualKeyShow<true>, 1},  {"Tuvo_ShowVirtualKey", VirtualKeyShow<true>, 1},
    {"virtual_key_hide", VirtualKeyShow<false>, 1}, {"Tuvo_HideVirtualKey", VirtualKeyShow<false>, 1},
};

// The digest being computed over a file's blocks.
class Digest {
 public:
  // Only the context the flag picks is initialised and fed; the other stays zeroed and unused.
  explicit Digest(bool sha1) : m_sha1(sha1) {
    if (sha1)
      SHA1_Reset(&m_sha);
    else
      MD5_Init(&m_md5);
  }
  void Add(const void* data, size_t length) {
    if (m_sha1)
      SHA1_Input(&m_sha, data, length);
    else
      MD5_Update(&m_md5, data, length);
  }
  // Finalises the context, so it belongs after the last Add and is called once.
  std::string Hex() {
    if (m_sha1) {
      SHA1_Result(&m_sha);
      return SHA1DigestHex(m_sha);
    }
    MD5_Final(&m_md5);
    return MD5DigestHex(m_md5);
  }

 private:
  bool m_sha1;
  MD5Context m_md5{};
  SHA1Context m_sha{};
};

}  // namespace

std::string Tuvo_Utf16Units(const char* text) {
  std::string units;
  // A null text is treated as the empty text.
  const auto* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
  while (*p != 0) {
    uint32_t c = *p++;
    int more = 0;
    // Lead bytes from 0xF0 up keep 3 payload bits and expect 3 continuations, bytes from 0xE0 keep
    // 4 bits and expect 2, and bytes from 0xC0 keep 5 bits and expect 1. Any byte below 0xC0,
    // stray continuation bytes included, stands alone as its own value.
    if (c >= 0xF0) {
      c &= 0x07;
      more = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      more = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      more = 1;
    }
    // Continuations are taken only while they match 10xxxxxx, so a cut-short sequence ends early
    // and the next byte starts fresh. Example: C3 A9 gives 3 << 6 | 0x29 = 0xE9, written as E9 00.
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = c << 6 | (*p++ & 0x3F);
    // Only the low 16 bits survive: U+1F600 keeps 0xF600 and is written as 00 F6.
    units += static_cast<char>(c & 0xFF);
    units += static_cast<char>(c >> 8 & 0xFF);
  }
  return units;
}

std::string Tuvo_FileDigest(const char* name, bool sha1) {
  char path[kLoadSavePathSize];
  int fd = -1;
  // The save area wins when it has the file. If it does not, or opening it fails, the game folder
  // is tried, and an empty resolved game path skips that attempt.
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_ResolveSavePath(path, sizeof path, name);
    fd = LoadSave_OpenResolved(path, O_RDONLY, 0);
  }
  if (fd < 0) {
    LoadSave_ResolveGamePath(path, sizeof path, name);
    if (path[0] != '\0') fd = LoadSave_OpenGameFileRead(path);
  }
  if (fd < 0) return "";
  // Read in large runs, hashed in 2,048-byte blocks.
  constexpr size_t kBlock = 2048;
  // 32 blocks, so each read asks for up to 65,536 bytes.
  constexpr size_t kRun = 32 * kBlock;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kRun]);
  Digest digest(sha1);
  for (;;) {
    const ssize_t n = read(fd, buffer.get(), kRun);
    // An interrupted read is retried. Any other error closes the file and answers "" rather than a
    // partial digest.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return "";
    }
    if (n == 0) break;
    // Example: a read of 5,000 bytes feeds blocks of 2,048, 2,048 and 904 bytes. Splitting the
    // input does not change a streamed digest.
    for (size_t at = 0; at < static_cast<size_t>(n); at += kBlock)
      digest.Add(buffer.get() + at, std::min(kBlock, static_cast<size_t>(n) - at));
  }
  close(fd);
  return digest.Hex();
}

void RegisterTuvoFunctions() {
  RegisterIAPFunctions();
  // The queue is emptied before the cache is loaded, so afterwards it holds only what the cache
  // supplies.
  AchievementQueue_Clear();
  LoadAchievementCache();
  OS_AchievementLogout();
  // kPauseFunctions is registered between the device and display tables, so its rows take the call
  // numbers after the device rows.
  RegisterBuiltinTable(kDeviceFunctions);
  RegisterBuiltinTable(kPauseFunctions);
  RegisterBuiltinTable(kDisplayFunctions);
  RegisterBuiltinTable(kUrlFunctions);
  RegisterBuiltinTable(kVirtualKeyFunctions);
  RegisterBuiltinTable(kAchievementFunctions);
  RegisterOtherPlatformFunctions();
  RegisterConsoleFunctions();
}
