// The function folder's records. FunctionState is the runtime's, a member of the runtime record
// reached through g_function: the file built-ins' handle tables, the legacy single file, the file
// search and the open INI file (function/Function_File.h). The record owns every open handle, the
// legacy stream and the INI; when it goes they are freed without writing anything (shutdown
// writes the handles first, CloseAllFiles; an INI left open is never saved). FunctionProcess is
// the process's, never reset: the registry_* values. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <forward_list>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "function/Function_Tuvo.h"
#include "function/Function_Interaction.h"

struct LoadSaveFile;

// One record of a handle table.
struct FileSlot {
  char* name = nullptr;            // memory-manager text: the resolved path, or "FileFromString"
  int32_t mode = 0;                // binary table only: the mode given to file_bin_open
  LoadSaveFile* handle = nullptr;  // the open file
};

constexpr int32_t kFileSlots = 32;  // handles 1 .. 31; slot 0 is never a handle

// What a text handle is open for (slot 0: the legacy single file).
enum TextFileState : int32_t { kTextFree = 0, kTextRead = 1, kTextWrite = 2 };

// The names of the running file search, in the order found.
struct FileFindList {
  int32_t position = 0;  // index of the name answered last
  std::vector<std::string> names;
  bool active = false;
};

struct FileTables {
  FileSlot bin[kFileSlots];
  uint8_t binInUse[kFileSlots] = {};
  FileSlot text[kFileSlots];
  int32_t textState[kFileSlots] = {};
  // The legacy single file's stream (text slot 0 holds its name and state).
  FILE* legacy = nullptr;
  FileFindList find;

  FileTables() = default;
  ~FileTables();
  FileTables(const FileTables&) = delete;
  FileTables& operator=(const FileTables&) = delete;
};

class IniFile;

// The INI file of the ini_* built-ins, or none.
struct OpenIni {
  IniFile* file = nullptr;  // owned
  OpenIni() = default;
  ~OpenIni();
  OpenIni(const OpenIni&) = delete;
  OpenIni& operator=(const OpenIni&) = delete;
};

// One notification a platform layer handed over (function/Function_Push.h).
struct PushEvent {
  int32_t remote = 0;  // 1 when the producer flagged it as remote
  intptr_t data = 0;   // the producer's value
  bool hasText = false;
  std::string text;
};

// The notifications waiting for the step's drain, the newest first. A platform thread may queue
// while the main thread drains: every access holds `lock`.
struct PushQueue {
  std::mutex lock;
  std::forward_list<PushEvent> events;
};

// One pending achievement or score post (function/Function_TuvoServices.h).
struct AchievementCacheEntry {
  int32_t kind = 0;
  std::string name;
  int32_t value = 0;
};

// The sending states of the pending queue.
enum AchievementSendState : int32_t {
  kAchievementIdle = 0,
  kAchievementSending = 1,
  kAchievementSent = 2,
  kAchievementFailed = 3,
  kAchievementBackingOff = 4,
};

// The pending posts in posting order, the entry being sent and the state machine. A back-end may
// answer from a thread of its own: every access holds `lock`.
struct AchievementQueue {
  std::mutex lock;
  std::list<AchievementCacheEntry> entries;
  std::list<AchievementCacheEntry>::iterator sending;  // valid while hasSending
  bool hasSending = false;
  int32_t state = kAchievementIdle;
  int32_t backoff = 0;   // steps left to wait
  bool changed = false;  // set by every change, cleared when the file is written
};

constexpr int32_t kActionParticleSlots = 16;

// The particle system of the particle actions and the type and emitter ids behind their indices
// 0..15 (below 0: not made yet). The tables start at -1, so a type action before
// action_partsyst_create makes a type of its own. Not saved with the game.
struct ActionParticles {
  int32_t system = -1;
  int32_t types[kActionParticleSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t emitters[kActionParticleSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct FunctionState {
  FileTables files;
  OpenIni ini;
  PushQueue push;
  AchievementQueue achievements;
  bool pausedThisFrame = false;  // os_is_paused
  ActionParticles actionParticles;
  std::string windowCaption;       // WindowCaptionText, set by RegisterInteractionFunctions
  bool mouseDoubleClick = false;   // device_mouse_dbclick_enable's setting, read by nothing
};
extern FunctionState& g_function;

// One registry value: a name (compared ignoring ASCII letter case) and its text.
struct RegistryValue {
  std::string name;
  std::string text;
};

struct FunctionProcess {
  // In the order the names were first written.
  std::vector<RegistryValue> registry;
  // Posts an asynchronous event with a ds_map (installed by the frame loop at start-up).
  void (*postEvent)(int32_t mapIndex, int32_t eventNumber) = nullptr;
  // What the platform-service built-ins need of the start-up (installed by Run_InstallHooks).
  TuvoHostHooks tuvoHooks;
  // The high-score table's rows and operations (installed by the start-up).
  HighscoreHooks highscores;
};
extern FunctionProcess& g_functionProcess;
