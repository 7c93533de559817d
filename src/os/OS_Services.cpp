/*
 * Gathers the platform's answers for the game: the pause flag, the machine identifier read from a
 * file, system queries (kernel version, locale language and region, DPI, network), empty stubs,
 * and the game-service and store calls. Those calls go through Backend(), which picks the
 * installed test table or the real one. The real table does nothing, answers false and reports the
 * store unavailable at once, while the fake one appends one text per call to
 * g_osProcess.fakeServices.calls. The machine-id file and release text overrides live in
 * g_os.services and fall back to the system's when empty.
 */
#include "os/OS_Services.h"

#include <SDL.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "os/OS_State.h"

void OS_RaisePauseEvent() { g_os.services.pauseRequested = true; }

// Take-and-clear: two raises before one call give one true, and the next call answers false.
bool OS_TakePauseEvent() {
  const bool raised = g_os.services.pauseRequested;
  g_os.services.pauseRequested = false;
  return raised;
}

std::string GetMachineId() {
  const std::string& file = g_os.services.machineIdFile;
  // O_NONBLOCK and O_NOCTTY keep a FIFO or terminal at that path from blocking the open or
  // becoming the controlling terminal.
  const int fd = open(file.empty() ? kMachineIdFile : file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return kMachineIdUnknown;
  char text[1024];
  ssize_t n;
  do {
    n = read(fd, text, sizeof(text) - 1);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return kMachineIdUnknown;
  // The line ends at the first newline or NUL, then white space is trimmed from both ends: "  ab
  // \n" gives "ab", and "   \n" gives kMachineIdUnknown.
  size_t end = 0;
  while (end < static_cast<size_t>(n) && text[end] != '\n' && text[end] != '\0') ++end;
  size_t begin = 0;
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin == end) return kMachineIdUnknown;
  return std::string(text + begin, end - begin);
}

// Null is stored as the empty text, which GetMachineId takes to mean the system's file.
void OS_SetMachineIdFile(const char* path) { g_os.services.machineIdFile = path != nullptr ? path : ""; }

// ---- System queries ----

namespace {

struct LanguageRow {
  uint16_t id;
  const char* code;
};

// Primary language identifiers and their ISO 639 codes; the first matching row wins.
constexpr LanguageRow kLanguages[] = {
    {0x36, "af"},  {0x1C, "sq"},  {0x84, "gsw"}, {0x5E, "am"},  {0x01, "ar"},  {0x2B, "hy"},  {0x4D, "as"},
    {0x2C, "az"},  {0x6D, "ba"},  {0x2D, "eu"},  {0x23, "be"},  {0x45, "bn"},  {0x7E, "br"},  {0x02, "bg"},
    {0x92, "ku"},  {0x5C, "chr"}, {0x03, "ca"},  {0x04, "zh"},  {0x83, "co"},  {0x1A, "hr"},  {0x05, "cs"},
    {0x06, "da"},  {0x8C, "prs"}, {0x65, "dv"},  {0x13, "nl"},  {0x09, "en"},  {0x25, "et"},  {0x38, "fo"},
    {0x64, "fil"}, {0x0B, "fi"},  {0x0C, "fr"},  {0x62, "fy"},  {0x56, "gl"},  {0x37, "ka"},  {0x07, "de"},
    {0x08, "el"},  {0x6F, "kl"},  {0x47, "gu"},  {0x68, "ha"},  {0x75, "haw"}, {0x0D, "he"},  {0x39, "hi"},
    {0x0E, "hu"},  {0x0F, "is"},  {0x70, "ig"},  {0x21, "id"},  {0x5D, "iu"},  {0x3C, "ga"},  {0x34, "xh"},
    {0x35, "zu"},  {0x10, "it"},  {0x11, "ja"},  {0x4B, "kn"},  {0x3F, "kk"},  {0x53, "km"},  {0x86, "qut"},
    {0x87, "rw"},  {0x57, "kok"}, {0x12, "ko"},  {0x40, "ky"},  {0x54, "lo"},  {0x26, "lv"},  {0x27, "lt"},
    {0x2E, "dsb"}, {0x6E, "lb"},  {0x2F, "mk"},  {0x3E, "ms"},  {0x4C, "ml"},  {0x3A, "mt"},  {0x81, "mi"},
    {0x7A, "arn"}, {0x4E, "mr"},  {0x7C, "moh"}, {0x50, "mn"},  {0x61, "ne"},  {0x14, "no"},  {0x82, "oc"},
    {0x48, "or"},  {0x63, "ps"},  {0x15, "pl"},  {0x16, "pt"},  {0x67, "ff"},  {0x46, "pa"},  {0x6B, "quz"},
    {0x18, "ro"},  {0x17, "rm"},  {0x19, "ru"},  {0x85, "sah"}, {0x3B, "smn"}, {0x4F, "sa"},  {0x6C, "nso"},
    {0x32, "tn"},  {0x5B, "si"},  {0x1B, "sk"},  {0x24, "sl"},  {0x0A, "es"},  {0x41, "sw"},  {0x1D, "sv"},
    {0x5A, "syr"}, {0x28, "tg"},  {0x5F, "tzm"}, {0x49, "ta"},  {0x44, "tt"},  {0x4A, "te"},  {0x1E, "th"},
    {0x51, "bo"},  {0x73, "ti"},  {0x1F, "tr"},  {0x42, "tk"},  {0x22, "uk"},  {0x2E, "hsb"}, {0x20, "ur"},
    {0x80, "ug"},  {0x43, "uz"},  {0x03, "ca"},  {0x2A, "vi"},  {0x52, "cy"},  {0x88, "wo"},  {0x78, "ii"},
    {0x6A, "yo"},
};
static_assert(sizeof(kLanguages) / sizeof(kLanguages[0]) == 120);

constexpr char kNoLanguage[] = "--";

// The first non-empty of the locale variables, or null.
const char* UserLocale() {
  // An empty variable is passed over like an unset one: LC_ALL="" with LANG=fr_FR answers "fr_FR".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return nullptr;
}

double DisplayDpi(bool horizontal) {
  float ddpi = 0, hdpi = 0, vdpi = 0;
  // SDL reports failure with a non-zero result. In that case, or when the chosen axis reads 0 or
  // less, 96 is answered.
  if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) != 0) return 96.0;
  const float dpi = horizontal ? hdpi : vdpi;
  return dpi > 0 ? static_cast<double>(dpi) : 96.0;
}

}  // namespace

double OS_VersionFromRelease(const char* release) {
  // A digit must come first, then '.', then a digit. "5.15.0-91-generic" gives 5 x 65536 + 15 =
  // 327695, and the text after the minor number is ignored. "6" or "v5.1" give -1.
  if (release == nullptr || !std::isdigit(static_cast<unsigned char>(release[0]))) return -1.0;
  char* end = nullptr;
  const unsigned long major = std::strtoul(release, &end, 10);
  if (*end != '.' || !std::isdigit(static_cast<unsigned char>(end[1]))) return -1.0;
  const unsigned long minor = std::strtoul(end + 1, &end, 10);
  // The bounds also catch strtoul's overflow value ULONG_MAX, so a huge number gives -1 and not a
  // wrapped version.
  if (major > 32767 || minor > 65535) return -1.0;
  return static_cast<double>(major) * 65536.0 + static_cast<double>(minor);
}

void OS_SetVersionRelease(const char* release) { g_os.services.versionRelease = release != nullptr ? release : ""; }

int32_t OS_GetType() { return 0; }

double OS_GetVersion() {
  if (!g_os.services.versionRelease.empty()) return OS_VersionFromRelease(g_os.services.versionRelease.c_str());
  utsname name{};
  if (uname(&name) != 0) return -1.0;
  return OS_VersionFromRelease(name.release);
}

const char* OS_LanguageCodeOfId(uint32_t languageId) {
  // Only the low 10 bits select the row: 0x0407 gives 0x07, "de", and the high bits are dropped.
  const uint32_t primary = languageId & 0x3FF;
  for (const LanguageRow& row : kLanguages)
    if (row.id == primary) return row.code;
  return kNoLanguage;
}

std::string OS_LanguageOfLocale(const char* locale) {
  if (locale == nullptr) return kNoLanguage;
  // Takes the run of lower-case letters at the start, which must end the text or be followed by
  // '_', '.' or '@'. "en_US.UTF-8" gives "en", while "C", "POSIX" and "EN_us" give no run and so
  // "--".
  size_t n = 0;
  while (std::islower(static_cast<unsigned char>(locale[n]))) ++n;
  if (n == 0 || (locale[n] != '\0' && locale[n] != '_' && locale[n] != '.' && locale[n] != '@')) return kNoLanguage;
  std::string code(locale, n);
  // Both Norwegian written forms are mapped to the table's "no" before the search, so "nb_NO"
  // gives "no".
  if (code == "nb" || code == "nn") code = "no";
  for (const LanguageRow& row : kLanguages)
    if (code == row.code) return code;
  return kNoLanguage;
}

std::string OS_RegionOfLocale(const char* locale) {
  if (locale == nullptr) return "";
  // Only the first '_' counts, and exactly two letters must follow it: "de_DE.UTF-8" gives "DE",
  // while "es_419" and "en_USA" give "". The checks run left to right, so a text ending right
  // after '_' stops at its terminator.
  const char* sep = std::strchr(locale, '_');
  if (sep == nullptr || !std::isalpha(static_cast<unsigned char>(sep[1])) ||
      !std::isalpha(static_cast<unsigned char>(sep[2])) || std::isalpha(static_cast<unsigned char>(sep[3])))
    return "";
  return {static_cast<char>(std::toupper(static_cast<unsigned char>(sep[1]))),
          static_cast<char>(std::toupper(static_cast<unsigned char>(sep[2])))};
}

// Both read the same variable through UserLocale, so language and region come from one locale
// text.
std::string OS_GetLanguage() { return OS_LanguageOfLocale(UserLocale()); }
std::string OS_GetRegion() { return OS_RegionOfLocale(UserLocale()); }

double OS_GetDpiX() { return DisplayDpi(true); }
double OS_GetDpiY() { return DisplayDpi(false); }

bool OS_IsNetworkConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  // The loop stops at the first interface that has an address and is up, running and not loopback.
  // A failing getifaddrs answers false.
  for (const ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next) {
    const unsigned flags = a->ifa_flags;
    connected =
        a->ifa_addr != nullptr && (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  freeifaddrs(list);
  return connected;
}

const char* OS_GetPlayerId() { return "player"; }

double OS_GetOrientation() { return 0.0; }
void OS_LockOrientation(bool, bool, bool, bool) {}
void OS_PowerSaveEnable(bool) {}
void OS_RegisterConstants() {}
void OS_AnalyticsEvent(const char*) {}
void OS_AnalyticsEventExt(const char*, int32_t, const OSAnalyticsPair*) {}
double OS_AdsEnable(float, float, int32_t) { return 0.0; }
double OS_AdsDisable(int32_t) { return 0.0; }
void OS_ImmersionPlay(int32_t) {}

// ---- Game-service back-ends ----

namespace {

// The entries are positional and must follow OSServiceBackend's field order. storeActivate calls
// storeStatus(-1) before returning, so the caller hears at once that the store is unavailable; the
// other store calls never answer.
const OSServiceBackend kRealBackend = {
    [] {},
    [] {},
    [](int32_t, const char*, int32_t) { return false; },
    [](int32_t, const char*) { return false; },
    [](const char*, float) {},
    [](const char*, float) {},
    [](const char*, int32_t) {},
    [](const char*, const char*, CloudCompletion) {},
    [](CloudCompletion) {},
    [](const OSStoreAnswers* answers) { answers->storeStatus(-1); },
    [](const OSStoreAnswers*, const char*, const char*, int32_t) {},
    [](const OSStoreAnswers*, const char*) {},
    [](const OSStoreAnswers*, const char*) {},
    [](const OSStoreAnswers*) {},
};

OSFakeServiceState& Fake() { return g_osProcess.fakeServices; }

// Only the last answer table is kept, replacing any earlier one, so the test answers through the
// table of the most recent store call.
void FakeStoreCall(const OSStoreAnswers* answers, std::string call) {
  Fake().calls.push_back(std::move(call));
  Fake().storeAnswers = answers;
}

const OSServiceBackend kFakeBackend = {
    [] {},
    [] {
      Fake().calls.push_back("login");
      g_os.services.achievementAvailable = true;
    },
    [](int32_t kind, const char* name, int32_t value) {
      // Each text joins kind, name and value with spaces: kind 1, "a" and 100 give "post 1 a 100".
      // The answer is postResult, which is true unless the test changed it.
      Fake().calls.push_back("post " + std::to_string(kind) + " " + name + " " + std::to_string(value));
      return Fake().postResult;
    },
    [](int32_t kind, const char* name) {
      Fake().calls.push_back("score " + std::to_string(kind) + " " + name);
      return Fake().postResult;
    },
    [](const char* name, float value) {
      // std::to_string on a float prints six decimals, so 0.5 is recorded as "achievement name
      // 0.500000".
      Fake().calls.push_back("achievement " + std::string(name) + " " + std::to_string(value));
    },
    [](const char* name, float value) {
      Fake().calls.push_back("increment " + std::string(name) + " " + std::to_string(value));
    },
    [](const char* board, int32_t score) {
      Fake().calls.push_back("board " + std::string(board) + " " + std::to_string(score));
    },
    [](const char* data, const char* description, CloudCompletion completion) {
      Fake().calls.push_back("cloud_save " + std::string(data) + "|" + description);
      // Only the latest completion is kept, so an earlier save's or sync's completion is
      // overwritten.
      Fake().lastCompletion = completion;
    },
    [](CloudCompletion completion) {
      Fake().calls.push_back("cloud_sync");
      Fake().lastCompletion = completion;
    },
    [](const OSStoreAnswers* answers) { FakeStoreCall(answers, "store_activate"); },
    [](const OSStoreAnswers* answers, const char* product, const char* payload, int32_t purchaseIndex) {
      FakeStoreCall(answers,
                    "store_purchase " + std::string(product) + "|" + payload + "|" + std::to_string(purchaseIndex));
    },
    [](const OSStoreAnswers* answers, const char* product) {
      FakeStoreCall(answers, "store_consume " + std::string(product));
    },
    [](const OSStoreAnswers* answers, const char* product) {
      FakeStoreCall(answers, "store_details " + std::string(product));
    },
    [](const OSStoreAnswers* answers) { FakeStoreCall(answers, "store_restore"); },
};

const OSServiceBackend& Backend() {
  // A null installed table means the real one. The choice is made at each call, so a newly
  // installed table serves the very next call.
  return g_osProcess.serviceBackend != nullptr ? *g_osProcess.serviceBackend : kRealBackend;
}

}  // namespace

void OS_ServiceTick() { Backend().serviceTick(); }
void OS_AchievementLogin() { Backend().achievementLogin(); }
void OS_AchievementLogout() { g_os.services.achievementAvailable = false; }
void OS_SetAchievementAvailable(bool available) { g_os.services.achievementAvailable = available; }
bool OS_AchievementAvailable() { return g_os.services.achievementAvailable; }
bool OS_PostAchievement(int32_t kind, const char* name, int32_t value) {
  return Backend().postAchievement(kind, name, value);
}
bool OS_PostScore(int32_t kind, const char* name) { return Backend().postScore(kind, name); }
void OS_AchievementPost(const char* name, float value) { Backend().achievementPost(name, value); }
void OS_AchievementIncrement(const char* name, float value) { Backend().achievementIncrement(name, value); }
void OS_AchievementPostScore(const char* board, int32_t score) { Backend().achievementPostScore(board, score); }
void OS_CloudSave(const char* data, const char* description, CloudCompletion completion) {
  Backend().cloudSave(data, description, completion);
}
void OS_CloudSync(CloudCompletion completion) { Backend().cloudSync(completion); }
void OS_StoreActivate(const OSStoreAnswers* answers) { Backend().storeActivate(answers); }
void OS_StorePurchase(const OSStoreAnswers* answers, const char* product, const char* payload, int32_t purchaseIndex) {
  Backend().storePurchase(answers, product, payload, purchaseIndex);
}
void OS_StoreConsume(const OSStoreAnswers* answers, const char* product) { Backend().storeConsume(answers, product); }
void OS_StoreRequestDetails(const OSStoreAnswers* answers, const char* product) {
  Backend().storeRequestDetails(answers, product);
}
void OS_StoreRestore(const OSStoreAnswers* answers) { Backend().storeRestore(answers); }

void OS_SetServiceBackend(const OSServiceBackend* backend) { g_osProcess.serviceBackend = backend; }
const OSServiceBackend* OS_FakeServiceBackend() { return &kFakeBackend; }
OSFakeServiceState& OS_FakeServiceState() { return Fake(); }
// Assigning a fresh record empties the calls, drops the kept completion and answer table, and sets
// postResult back to true.
void OS_ResetFakeServices() { Fake() = OSFakeServiceState{}; }
