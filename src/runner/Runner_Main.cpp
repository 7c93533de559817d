/*
 * Turns a named game file into a loaded game image and then into a game ready to run.
 * RunnerLoadGame resolves the name against the game's folder and then the save area, and applies
 * the options file beside it through Runner_ReadIniOptions and the virtual-button reader. It then
 * loads an optional debug companion and reads the game image, showing a message on any failure.
 * Game_InitGraphics and Game_PrepareResources run after it; the latter walks a fixed table of
 * steps and stops at the first one that fails. The loading state lives in g_runner.load, whose
 * destructor releases the options file and the first game's name.
 */
#include "runner/Runner_Main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "background/Background_Main.h"
#include "base/VCL.h"
#include "code/Code_Constant.h"
#include "code/Extension_Main.h"
#include "extension/Extension_Main.h"
#include "code/Script_Main.h"
#include "code/VM_State.h"
#include "debug/Debug_State.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Display.h"
#include "io/IO_Main.h"
#include "object/Object_Main.h"
#include "option/Option_Main.h"
#include "os/OS_Paths.h"
#include "os/OS_Window.h"
#include "physics/Physics_Main.h"
#include "platform/MemoryManager.h"
#include "room/Global_Variables.h"
#include "room/Room_Main.h"
#include "runner/GameData.h"
#include "runner/Runner_State.h"
#include "sound/Audio_Main.h"
#include "sound/Sound_Main.h"
#include "support/IniFile.h"
#include "support/LoadSave.h"
#include "support/Support_File.h"
#include "timeline/TimeLine_Main.h"

namespace {

// `path` with everything from its last '/' (or, with none, its last '\') replaced by
// "/options.ini"; empty when the path has neither.
std::string OptionsFilePath(const std::string& path) {
  size_t cut = path.rfind('/');
  // A path with both separators is cut at its last '/', even when a '\' follows it. Examples:
  // "games/x/data.win" gives "games/x/options.ini", and "C:\games\data.win" gives
  // "C:\games/options.ini".
  if (cut == std::string::npos) cut = path.rfind('\\');
  if (cut == std::string::npos) return std::string();
  return path.substr(0, cut) + "/options.ini";
}

// `path` with everything from its last '.' replaced by ".qxdebug"; empty when it has no '.'.
std::string DebugFilePath(const std::string& path) {
  // Example: "games/data.win" gives "games/data.qxdebug".
  const size_t cut = path.rfind('.');
  if (cut == std::string::npos) return std::string();
  return path.substr(0, cut) + ".qxdebug";
}

void ReadOptionsFile(const std::string& gamePath) {
  // Any options file from an earlier load is dropped first, so a game without one is left with
  // null rather than the previous game's settings.
  delete g_runner.load.optionsFile;
  g_runner.load.optionsFile = nullptr;
  const std::string path = OptionsFilePath(gamePath);
  if (path.empty()) return;
  DebugConsole->Output("Checking if INIFile %s Exists\n", path.c_str());
  if (!File_Exists(path.c_str())) {
    DebugConsole->Output("!!!!No INI File %s\n", path.c_str());
    return;
  }
  int size = 0;
  char* bytes = static_cast<char*>(LoadSave_ReadWholeFile(path.c_str(), &size));
  // The bytes are copied with their counted size, so the text does not rest on a terminator. A
  // failed read (null) gives an empty text, and so an options file with no keys.
  const std::string text = bytes != nullptr ? std::string(bytes, static_cast<size_t>(size)) : std::string();
  MemoryManager::Free(bytes);
  g_runner.load.optionsFile = new IniFile();
  g_runner.load.optionsFile->LoadFromString(text.c_str());
  LoadSave_Nothing();
  // The settings and virtual buttons are applied only after the whole file is parsed.
  Runner_ReadIniOptions(*g_runner.load.optionsFile);
  IO_ReadVirtualButtons(*g_runner.load.optionsFile);
}

void ReadDebugFile(const std::string& gamePath) {
  const std::string path = DebugFilePath(gamePath);
  if (path.empty() || !LoadSave_GameFileExists(path.c_str())) return;
  int size = 0;
  void* bytes = LoadSave_ReadGameFile(path.c_str(), &size);
  if (bytes == nullptr) return;
  // The companion is dropped only when its image loaded but its chunks were refused. The read
  // buffer is freed in every case that gets this far.
  if (GameData_LoadDebugImage(static_cast<const uint8_t*>(bytes), static_cast<size_t>(size)) &&
      !DebugFile_ProcessChunks()) {
    GameData_FreeDebug();  // a companion that is refused is not used
  }
  MemoryManager::Free(bytes);
}

}  // namespace

bool RunnerLoadGame() {
  // Any earlier image is freed first, so a load that fails leaves no game loaded.
  GameData_Free();
  const char* named = GetGameFilePath();
  DebugConsole->Output("RunnerLoadGame: %s\n", named != nullptr ? named : "(null)");
  // Zero-filled, so that resolved[0] == '\0' later means that no file was found or chosen.
  char resolved[kLoadSavePathSize] = {};
  if (named != nullptr && named[0] != '\0') {
    InitWorkingDirectory();
    // The game's folder first, then the save area; a file in neither is named as the game's
    // folder has it, so that the message shows where it was looked for.
    LoadSave_ResolveGamePath(resolved, sizeof(resolved), named);
    g_runner.load.readFromGameFolder = true;
    if (!LoadSave_FileExists(resolved)) {
      char saved[kLoadSavePathSize] = {};
      LoadSave_ResolveSavePath(saved, sizeof(saved), named);
      if (saved[0] != '\0' && LoadSave_FileExists(saved)) {
        // Both buffers have the same size, so the whole resolved path is taken.
        std::memcpy(resolved, saved, sizeof(resolved));
        g_runner.load.readFromGameFolder = false;
      }
    }
  } else {
    // This runtime's chooser always answers null, so this branch always shows the message and
    // fails.
    char* chosen = Runner_ChooseGameFile();
    if (chosen == nullptr) {
      ShowMessage("Unable to find game!!: no game file was named (-game FILE, or data.win beside the program)");
      return false;
    }
    // A chosen name longer than the buffer is cut to fit.
    std::snprintf(resolved, sizeof(resolved), "%s", chosen);
    MemoryManager::Free(chosen);
    g_runner.load.readFromGameFolder = true;
  }
  // A name refused by both places keeps its own text, so that the message names it.
  const std::string path = resolved[0] != '\0' ? resolved : (named != nullptr ? named : "");
  DebugConsole->Output("RunnerLoadGame() - %s\n", path.c_str());
  SetGameFilePath(path.c_str());
  // This runs again once the resolved path is stored, so it sees the final name rather than the
  // one first named.
  InitWorkingDirectory();

  // Both run before the image is read, even when the game file was not found.
  ReadOptionsFile(path);
  ReadDebugFile(path);

  DebugConsole->Output("Reading File %s\n", path.c_str());
  // This stays as the cause when nothing was resolved, because the short-circuit then skips
  // GameData_ReadFile.
  std::string cause = "not found";
  if (resolved[0] == '\0' || !GameData_ReadFile(path.c_str(), &cause)) {
    DebugConsole->Output("FAILED to load File %s\n", path.c_str());
    GameData_Free();
    ShowMessage(("Unable to find game!!: " + path + " " + cause).c_str());
    return false;
  }
  DebugConsole->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int32_t>(g_runner.gameData.GameImageSize));
  DebugConsole->Output("IFF wad found\n");  // the reader only takes a FORM container
  // Only the first successful load records its name, so later loads in the same process keep it.
  if (g_runner.load.firstGameName == nullptr) g_runner.load.firstGameName = MemoryManager::DuplicateText(path.c_str());
  return true;
}

void Runner_ReadIniOptions(IniFile& ini) {
  // A missing key allows the orientation, and a present key allows it unless it is 0. Example:
  // "OrientPortrait=0" gives false, while no such line gives true.
  auto allowed = [&ini](const char* key) { return ini.FindKey("DEFAULT", key) == nullptr || ini.ReadInt("DEFAULT", key, 1) != 0; };
  g_runner.load.orientLandscape = allowed("OrientLandscape");
  g_runner.load.orientLandscapeFlipped = allowed("OrientLandscapeFlipped");
  g_runner.load.orientPortrait = allowed("OrientPortrait");
  g_runner.load.orientPortraitFlipped = allowed("OrientPortraitFlipped");

  // Each setting is touched only when its key is present, so a missing key leaves the current mode
  // as it was.
  if (ini.FindKey("DEFAULT", "Debug") != nullptr) {
    Debug_SetMode(ini.ReadInt("DEFAULT", "Debug", 0) != 0);
    // This reads the mode back after setting it, so the overlay and physics handler follow
    // whatever Debug_SetMode settled on.
    if (g_Debug.DebugMode) {
      Debug_SetOverlayFlags(kDebugOverlayShown);
      Physics_SetErrorHandler();
    }
  }
  if (ini.FindKey("DEFAULT", "Trace") != nullptr) VM_SetTrace(ini.ReadInt("DEFAULT", "Trace", 0) != 0);
  if (ini.FindKey("DEFAULT", "NewDebugger") != nullptr) {
    Debug_SetNewDebugger(ini.ReadInt("DEFAULT", "NewDebugger", 0) != 0);
  }
  if (ini.FindKey("DEFAULT", "debugIP") != nullptr) {
    std::string address = ini.ReadString("DEFAULT", "debugIP", "");
    // Example: "devbox:6509" gives the address "devbox" and port 6509, and turns the new debugger
    // on. Without a ':', the address is the whole text and the port stays as it was. A non-numeric
    // port reads as 0.
    const size_t colon = address.rfind(':');
    int32_t port = g_Debug.debuggerPort;
    if (colon != std::string::npos) {
      port = std::atoi(address.c_str() + colon + 1);
      address.erase(colon);
      Debug_SetNewDebugger(true);
    }
    Debug_SetDebuggerAddress(address, port);
    // The logged port is read back from g_Debug after the address is set.
    DebugConsole->Output("debugIP=%s Port=%d\n", address.c_str(), g_Debug.debuggerPort);
  }
}

// Always null, so a game must be named on the command line.
char* Runner_ChooseGameFile() { return nullptr; }

bool Game_InitGraphics() {
  if (g_Options.changeDisplayMode) {
    GraphicsSetDisplayModeFromOptions(g_Options.colourDepth, g_Options.resolution, g_Options.frequency);
  }
  DebugConsole->Output("GR_D3D_Init()\n");
  const GameHeaderInfo& header = g_runner.gameData.headerInfo;
  // On failure the background textures and the post-init are not started.
  if (!GR_D3D_Init(OS_Window().sdlWindow(), header.windowWidth, header.windowHeight, header.optionBits)) return false;
  DebugOverlay_Init();
  DebugConsole->Output("Background_InitTextures()\n");
  Background_InitTextures();
  DebugConsole->Output("Sprite_InitTextures()\n");
  DebugConsole->Output("Font_InitTextures()\n");
  GraphicsPostInit();
  return true;
}

namespace {

// One link of the preparation chain: the log line (null for a step that logs itself), the step,
// and the message shown when it returns false.
struct PrepareStep {
  const char* log;
  bool (*run)();
  const char* failure;
};

// The sound hardware must start before sounds are prepared; when it fails, Sound_Prepare is not
// called.
bool PrepareSounds() { return Sound_InitHardware() && Sound_Prepare(); }

// The table order is the run order.
const PrepareStep kPrepareChain[] = {
    {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", DefineGameConstants, "Failed to define the constants."},
    {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
    {nullptr, Room_Prepare, "Failed to compile the actions in the objects."},  // logs its own line
    {"Sound_Prepare() \n", PrepareSounds, "Failed to prepare the sounds."},
};

}  // namespace

bool Game_PrepareResources() {
  for (const PrepareStep& step : kPrepareChain) {
    if (step.log != nullptr) DebugConsole->Output("%s", step.log);
    // The first failing step ends the chain, so later steps do not run and Audio_Prepare is
    // skipped.
    if (!step.run()) {
      ShowMessage(step.failure);
      return false;
    }
  }
  // Its result is not checked, so it cannot fail the preparation.
  Audio_Prepare();
  DebugConsole->Output("InitGraphics() \n");
  DebugConsole->Output("Finished PrepareGame() \n");
  return true;
}

// Owns what loading kept: the options file (new) and the first game name (memory-manager text).
RunnerLoadState::~RunnerLoadState() {
  delete optionsFile;
  MemoryManager::Free(firstGameName);
}

const char* Runner_FirstGameName() { return g_runner.load.firstGameName; }

void Runner_SetFirstGameName(const char* name) {
  MemoryManager::Free(g_runner.load.firstGameName);
  // A null name forgets the stored one; any other name is stored as a copy.
  g_runner.load.firstGameName = name != nullptr ? MemoryManager::DuplicateText(name) : nullptr;
}
