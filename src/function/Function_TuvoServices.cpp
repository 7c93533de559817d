/*
 * Keeps a lock-guarded queue of pending achievement and score posts, mirrors it to a per-player
 * save file, and sends its entries one at a time through a state machine. TuvoServices_Update
 * steps that machine once per frame through ProcessAchievementQueue. A back-end reports the
 * outcome of a post through AchievementQueue_SetState, which only records the state. The next step
 * then removes a sent entry, or moves a failed one to the back and waits out a backoff count. The
 * same update keeps a pause flag, cloud back-ends finish through CloudRequest_Complete, which
 * posts a ds_map event, and the tables at the end bind the script built-ins to these calls.
 */
#include "function/Function_TuvoServices.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "extension/Support_DLL.h"
#include "function/Function_Args.h"
#include "function/Function_State.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_Device.h"
#include "os/OS_Services.h"
#include "platform/MemoryManager.h"
#include "support/LoadSave.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_File.h"
#include "support/Support_State.h"
#include "variable/ScriptValue.h"

namespace {

// Every queue function works on this one shared instance and takes its lock before reading or
// changing entries, state, sending, hasSending or backoff.
AchievementQueue& Queue() { return g_function.achievements; }

// Empty when the platform gives no player id. Saving and loading then both return at once, so the
// queue lives only in memory for that session.
std::string CacheFileName() {
  const char* player = OS_GetPlayerId();
  return player == nullptr ? std::string() : std::string(player) + "achievementcache.dat";
}

// Little-endian, low byte first: 0x01020304 gives the bytes 04 03 02 01. A negative value is
// written through its unsigned bit pattern, so -1 gives four 0xFF bytes.
void PutU32(std::vector<uint8_t>& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

// Inverse of PutU32. It always reads exactly four bytes, so every caller must first check that
// four remain.
int32_t GetU32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Writes the file from the queue; the caller holds the lock.
void SaveLocked(AchievementQueue& q) {
  const std::string name = CacheFileName();
  // With no player id this returns before the changed flag is cleared, so the flag stays set.
  if (name.empty()) return;
  std::vector<uint8_t> bytes;
  // Records are written in queue order as kind, name bytes, a terminating NUL, then value, which
  // is the layout LoadAchievementCache parses.
  for (const AchievementCacheEntry& e : q.entries) {
    PutU32(bytes, e.kind);
    bytes.insert(bytes.end(), e.name.begin(), e.name.end());
    bytes.push_back(0);
    PutU32(bytes, e.value);
  }
  // The whole file is rewritten on every save. An empty queue writes a zero-byte file rather than
  // removing it.
  LoadSave_WriteSaveFile(name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  q.changed = false;
}

bool AddLocked(AchievementQueue& q, int32_t kind, const char* name, int32_t value) {
  // The count is checked before the insert, so a queue holding exactly kAchievementQueueLimit
  // entries still takes one more. When refused, nothing changes and false tells the caller to skip
  // the save.
  if (static_cast<int64_t>(q.entries.size()) > kAchievementQueueLimit) return false;
  // A null name is stored as an empty string, so later c_str calls on it never see null.
  q.entries.push_back({kind, name != nullptr ? name : "", value});
  q.changed = true;
  return true;
}

// Drops the entry that sending points at, then saves. When no send is in progress it does nothing.
// Because AchievementQueue_Clear resets hasSending, a cleared queue never erases through an
// iterator into entries that are gone.
void RemoveSendingLocked(AchievementQueue& q) {
  if (!q.hasSending) return;
  q.entries.erase(q.sending);
  q.hasSending = false;
  q.changed = true;
  SaveLocked(q);
}

}  // namespace

// The insert and the file write happen under one hold of the lock, so no other queue call can run
// between them.
void AchievementQueue_Add(int32_t kind, const char* name, int32_t value) {
  AchievementQueue& q = Queue();
  const std::lock_guard<std::mutex> hold(q.lock);
  if (AddLocked(q, kind, name, value)) SaveLocked(q);
}

// Only records the answer; the next ProcessAchievementQueue step acts on it. It takes the lock
// itself because it is called while the sending step has released it, and a back-end may call it
// on its own.
void AchievementQueue_SetState(int32_t state) {
  AchievementQueue& q = Queue();
  const std::lock_guard<std::mutex> hold(q.lock);
  q.state = state;
}

int32_t AchievementQueue_Count() {
  AchievementQueue& q = Queue();
  const std::lock_guard<std::mutex> hold(q.lock);
  return static_cast<int32_t>(q.entries.size());
}

// The cache file is left untouched and the changed flag keeps its value; a later save writes the
// now-empty queue.
void AchievementQueue_Clear() {
  AchievementQueue& q = Queue();
  const std::lock_guard<std::mutex> hold(q.lock);
  q.entries.clear();
  q.hasSending = false;
  q.state = kAchievementIdle;
  q.backoff = 0;
}

// Loads only into an empty queue, so a second call cannot duplicate records already queued from an
// earlier load.
void LoadAchievementCache() {
  const std::string name = CacheFileName();
  AchievementQueue& q = Queue();
  const std::lock_guard<std::mutex> hold(q.lock);
  if (name.empty() || !q.entries.empty()) return;
  int size = 0;
  // The buffer comes from the save loader and is returned with MemoryManager::Free once parsing
  // ends.
  auto* data = static_cast<uint8_t*>(LoadSave_ReadSaveFile(name.c_str(), &size));
  if (data == nullptr) return;
  bool added = false;
  size_t at = 0;
  const auto total = static_cast<size_t>(size);
  // Each record needs four bytes of kind, then a NUL in the bytes that remain, then four bytes of
  // value. With 13 bytes holding a kind, "ab\0", a value and 2 stray bytes, one record is queued,
  // at becomes 11, and the loop stops with 2 bytes left.
  while (total - at >= 4) {
    const int32_t kind = GetU32(data + at);
    const auto* text = reinterpret_cast<const char*>(data + at + 4);
    // The search is bounded by the data's end, so a name lacking its NUL stops parsing instead of
    // reading past the buffer.
    const void* nul = std::memchr(text, 0, total - at - 4);
    if (nul == nullptr) break;
    const size_t length = static_cast<const char*>(nul) - text;
    const size_t valueAt = at + 4 + length + 1;
    // A record cut off inside its value is dropped, together with anything after it.
    if (total - valueAt < 4) break;
    // Once the limit refuses records, parsing still runs to the end. added only notes whether at
    // least one record was queued.
    added |= AddLocked(q, kind, text, GetU32(data + valueAt));
    at = valueAt + 4;
  }
  MemoryManager::Free(data);
  // The rewrite happens only when something was queued, and it writes back just the complete
  // records that were accepted.
  if (added) SaveLocked(q);
}

void SaveAchievementCache() {
  AchievementQueue& q = Queue();
  const std::lock_guard<std::mutex> hold(q.lock);
  SaveLocked(q);
}

// Makes one state change per call. Idle starts the front entry, sent removes it, failed moves it
// to the back, and backing-off counts backoff down to 0 before idling again. A backoff of 600
// therefore means 601 waiting calls.
void ProcessAchievementQueue() {
  // While the service is unavailable nothing advances, including a recorded answer and the backoff
  // countdown.
  if (!OS_AchievementAvailable()) return;
  AchievementQueue& q = Queue();
  std::unique_lock<std::mutex> hold(q.lock);
  // An empty queue also pauses the countdown, since the switch is never reached.
  if (q.entries.empty()) return;
  switch (q.state) {
    case kAchievementIdle: {
      // The front entry is always the one sent. The iterator is kept in sending so that the answer
      // step can find the same entry later.
      q.sending = q.entries.begin();
      q.hasSending = true;
      // Copied before the unlock, so the post reads its own name and value even if the queue
      // changes while the lock is free.
      const AchievementCacheEntry entry = *q.sending;
      // Kinds other than 1, 2 and 3 can never be posted. Such an entry is dropped and the queue
      // backs off exactly as after a failed post.
      if (entry.kind != 1 && entry.kind != 2 && entry.kind != 3) {
        RemoveSendingLocked(q);
        q.backoff = kAchievementBackoffSteps;
        q.state = kAchievementBackingOff;
        return;
      }
      q.state = kAchievementSending;
      // The back-end may answer at once, through AchievementQueue_SetState: the lock is free then.
      hold.unlock();
      // Kind 1 goes to OS_PostAchievement with its value. Kinds 2 and 3 go to OS_PostScore, which
      // receives only the kind and the name.
      const bool handed = entry.kind == 1 ? OS_PostAchievement(entry.kind, entry.name.c_str(), entry.value)
                                          : OS_PostScore(entry.kind, entry.name.c_str());
      // A post the back-end refused gets no answer: it counts as failed, to be tried again later.
      if (!handed) AchievementQueue_SetState(kAchievementFailed);
      return;
    }
    // Waits until the back-end answers through AchievementQueue_SetState.
    case kAchievementSending: return;
    case kAchievementSent:
      RemoveSendingLocked(q);
      q.state = kAchievementIdle;
      return;
    case kAchievementFailed:
      q.backoff = kAchievementBackoffSteps;
      q.state = kAchievementBackingOff;
      if (q.hasSending) {
        // Moves the failed entry to the back, so the entries behind it get their turn after the
        // backoff. The file is saved so that it keeps the new order.
        q.entries.splice(q.entries.end(), q.entries, q.sending);
        q.hasSending = false;
        q.changed = true;
        SaveLocked(q);
      }
      return;
    case kAchievementBackingOff:
      if (q.backoff >= 1)
        --q.backoff;
      else
        q.state = kAchievementIdle;
      return;
    // A state value outside the known ones leaves the queue as it is until something sets a known
    // state.
    default: return;
  }
}

void TuvoServices_Update() {
  OS_ServiceTick();
  ProcessAchievementQueue();
  // The flag is set on every frame that has a pause event, and is cleared, with one log line, on
  // the first update without one.
  if (OS_TakePauseEvent()) {
    DebugConsole->Output("Pause event has been registered for this frame\n");
    g_function.pausedThisFrame = true;
  } else if (g_function.pausedThisFrame) {
    DebugConsole->Output("Pause event has been unregistered\n");
    g_function.pausedThisFrame = false;
  }
}

// Saves whether or not anything changed, since SaveLocked does not look at the changed flag.
void TuvoServices_Shutdown() { SaveAchievementCache(); }

bool TuvoServices_IsPaused() { return g_function.pausedThisFrame; }

// While the poster is null, CloudRequest_Complete destroys each map it builds instead of posting
// it.
void TuvoServices_SetEventPoster(void (*poster)(int32_t, int32_t)) { g_functionProcess.postEvent = poster; }

void CloudRequest_Complete(int32_t id, int32_t status, const char* text, int32_t length) {
  // The text with two NULs behind it, so that a missing separator reads as empty strings.
  std::string copy;
  // A null text or a length of zero or less leaves the copy empty, so every string field then
  // reads as "".
  if (text != nullptr && length > 0) copy.assign(text, static_cast<size_t>(length));
  copy.append(2, '\0');
  const char* first = copy.c_str();
  const char* errorString = status < 0 ? first : nullptr;
  const char* resultString = status >= 0 ? first : nullptr;
  // For status 0 the text holds "result\0description", and the description starts after the first
  // NUL. Text "ok\0done" of length 7 gives result "ok" and description "done". With no NUL in the
  // text, the appended pair makes the description empty.
  const char* description = status == 0 ? first + std::strlen(first) + 1 : nullptr;
  // String entries carry 0.0 as their number, and a null value string marks a field absent for
  // this status.
  auto entry = [](const char* key, const char* value) { return DsMapInit{key, 0.0, value}; };
  const int32_t map = CreateDsMap({
      {"id", static_cast<double>(id), nullptr},
      entry("errorString", errorString),
      entry("resultString", resultString),
      {"status", static_cast<double>(status), nullptr},
      entry("description", description),
  });
  // The map is destroyed here only when there is no poster to receive it.
  if (g_functionProcess.postEvent != nullptr)
    g_functionProcess.postEvent(map, kEventCloud);
  else
    DsMap_Destroy(map);
}

// ---- Back-ends that reach above the platform layer ----

namespace {

// "major.minor" at the start of an OpenGL version text as major x 65536 + minor; 0 otherwise.
double DriverVersionHigh(const char* text) {
  unsigned major = 0, minor = 0;
  // Each number takes at most five digits. "4.6 build" gives 4 x 65536 + 6 = 262150, and text
  // without a dot and a second number gives 0.
  if (std::sscanf(text, "%5u.%5u", &major, &minor) != 2) return 0.0;
  return static_cast<double>(major) * 65536.0 + minor;
}

}  // namespace

// Adds five keys per adapter index i. The one key buffer is rewritten before each add.
int32_t FillVideoAdapterInfo() {
  const int32_t map = CreateDsMap({});
  const AdapterTable& table = g_graphics.adapters;
  IDirect3D9* d3d = g_graphics.device.d3d;
  for (int32_t i = 0; i < table.count; ++i) {
    const AdapterInfo& adapter = table.adapters[i];
    D3DADAPTER_IDENTIFIER9 id{};
    // The driver text is parsed only when the Direct3D object exists and the identifier call
    // succeeds; otherwise the high version is 0.
    const bool known = d3d != nullptr && !D3D_Failed(d3d->GetAdapterIdentifier(adapter.ordinal, 0, &id));
    char key[64];
    std::snprintf(key, sizeof key, "video_adapter_%d_name", i);
    DsMap_AddString(map, key, adapter.description);
    std::snprintf(key, sizeof key, "video_adapter_%d_device_name", i);
    DsMap_AddString(map, key, adapter.deviceName);
    std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_high", i);
    DsMap_AddReal(map, key, known ? DriverVersionHigh(id.Driver) : 0.0);
    std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_low", i);
    DsMap_AddReal(map, key, 0.0);
    std::snprintf(key, sizeof key, "video_adapter_%d_device_identifier", i);
    DsMap_AddString(map, key, "{00000000-0000-0000-0000-000000000000}");
  }
  return map;
}

// The directory buffer is freed after the call. A null directory is passed as an empty string.
double OS_OpenURL(const char* url) {
  char* directory = File_GetCurrentDirectory();
  ExecuteShell(url, "", directory != nullptr ? directory : "");
  MemoryManager::Free(directory);
  return 0.0;
}

// ---- Built-ins ----

namespace {

// Read after the cloud call has been issued and returned as that request's id.
double CurrentRequestId() { return g_support.asyncQueue.nextId; }

bool IsPaused() { return TuvoServices_IsPaused(); }
bool Available() { return OS_AchievementAvailable(); }
void Login() { OS_AchievementLogin(); }
// Serves achievement_logout and its alias, which do nothing.
void Nothing() {}

// (name string, value real), else "Illegal argument type"; `post` runs only while available.
template <void (*Post)(const char*, float)>
void PostNamed(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (argc < 2 || args[0].Kind() != VALUE_STRING || args[1].Kind() != VALUE_REAL) {
    ReportRuntimeError("Illegal argument type", false);
    return;
  }
  // The value is narrowed to float. While the service is unavailable the post is dropped, and the
  // result is still 0.
  if (OS_AchievementAvailable()) Post(args[0].str, static_cast<float>(args[1].real));
}

void PostScoreBuiltin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (argc < 2 || args[0].Kind() != VALUE_STRING || args[1].Kind() != VALUE_REAL) {
    ReportRuntimeError("Illegal argument type", false);
    return;
  }
  // The score is truncated toward zero to 32 bits: 12.9 posts 12 and -3.7 posts -3.
  if (OS_AchievementAvailable()) OS_AchievementPostScore(args[0].str, num::TruncInt32(args[1].real));
}

// Serves every achievement call with no back-end in this file: any arguments, result 0.
void EmptyBackend(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { SetReal(result, 0.0); }

void AchievementEvent(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  SetReal(result, 0.0);
  DebugConsole->Output("Calling F_Tuvo_AchievementEvent\n");
}

void CloudFileSave(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  const char* name = Text::Read(argc, args, 0);
  const char* description = Text::Read(argc, args, 1);
  // Only the file name is required; a missing description is sent as an empty string.
  if (name == nullptr) {
    ReportRuntimeError("Illegal argument type", false);
    return;
  }
  int size = 0;
  // A file in the save area is taken before a game file of the same name.
  void* data = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : nullptr;
  if (data == nullptr) data = LoadSave_ReadGameFile(name, &size);
  if (data == nullptr) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  // Copied into a string so the loader's buffer can be freed before the upload call.
  const std::string contents(static_cast<const char*>(data), static_cast<size_t>(size));
  MemoryManager::Free(data);
  OS_CloudSave(contents.c_str(), description != nullptr ? description : "", CloudRequest_Complete);
  // The result is the request id on success and stays 0 after any error.
  SetReal(result, CurrentRequestId());
}

void CloudStringSave(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // Both arguments must be strings; a null string pointer in either is sent as empty.
  if (argc < 2 || args[0].Kind() != VALUE_STRING || args[1].Kind() != VALUE_STRING) {
    ReportRuntimeError("Illegal argument type", false);
    return;
  }
  OS_CloudSave(args[0].str != nullptr ? args[0].str : "", args[1].str != nullptr ? args[1].str : "",
               CloudRequest_Complete);
  SetReal(result, CurrentRequestId());
}

// Returns the request id like the save built-ins, but takes no arguments and checks nothing.
double CloudSynchronise() {
  OS_CloudSync(CloudRequest_Complete);
  return CurrentRequestId();
}

}  // namespace

// Two script names read the same pause flag.
const BuiltinSpec kPauseFunctions[2] = {
    Bind<"os_is_paused", &IsPaused>(),
    Bind<"Tuvo_OSPauseEvent", &IsPaused>(),
};

// The Tuvo_ names share their handlers with the achievement_ names. The array size is also written
// in the header declaration, so adding a row means changing both.
const BuiltinSpec kAchievementFunctions[27] = {
    Bind<"achievement_login", &Login>(),
    Bind<"Tuvo_LoginAchievements", &Login>(),
    Bind<"achievement_logout", &Nothing>(),
    Bind<"Tuvo_LogoutAchievements", &Nothing>(),
    Bind<"achievement_available", &Available>(),
    Bind<"Tuvo_AchievementsAvailable", &Available>(),
    {"achievement_post", PostNamed<OS_AchievementPost>, 2},
    {"Tuvo_PostAchievement", PostNamed<OS_AchievementPost>, 2},
    {"achievement_increment", PostNamed<OS_AchievementIncrement>, 2},
    {"achievement_post_score", PostScoreBuiltin, 2},
    {"Tuvo_PostScore", PostScoreBuiltin, 2},
    {"achievement_show", EmptyBackend, 2},
    {"achievement_load_leaderboard", EmptyBackend, 4},
    {"achievement_get_pic", EmptyBackend, 1},
    {"achievement_get_info", EmptyBackend, 1},
    {"achievement_show_challenge_notifications", EmptyBackend, 3},
    {"achievement_event", AchievementEvent, 1},
    {"achievement_send_challenge", EmptyBackend, 5},
    {"achievement_show_achievements", EmptyBackend, 0},
    {"achievement_show_leaderboards", EmptyBackend, 0},
    {"achievement_load_friends", EmptyBackend, 0},
    {"achievement_load_progress", EmptyBackend, 0},
    {"achievement_get_challenges", EmptyBackend, 0},
    {"achievement_reset", EmptyBackend, 0},
    {"cloud_file_save", CloudFileSave, 2},
    {"cloud_string_save", CloudStringSave, 2},
    Bind<"cloud_synchronise", &CloudSynchronise>(),
};
