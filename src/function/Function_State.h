// The function folder's records. FunctionState is the runtime's, a member of the runtime record
// reached through g_function: the file built-ins' handle tables, the legacy single file, the file
// search and the open INI file (function/Function_File.h). The record owns every open handle, the
// legacy stream and the INI; when it goes they are freed without writing anything (shutdown
// writes the handles first, CloseAllFiles; an INI left open is never saved). FunctionProcess is
// the process's, never reset: the registry_* values. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
  ActionParticles actionParticles;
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
};
extern FunctionProcess& g_functionProcess;
