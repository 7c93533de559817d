/*
 * Brings one pass of the restart loop up and down, and turns a game switch into the next pass's
 * command line. InitRunner prepares the process-level services. StartRunner loads the game file,
 * opens the window and graphics, and sets up input and the virtual machine, then hands on to
 * PrepareGame. PrepareGame loads the data, prepares the resources and enters the running state
 * through Run_Start. ShutdownRunner undoes the pass, saving the high scores first. A switch
 * request is kept as three memory-manager texts in g_runProcess.gameSwitch; Run_RequestGameSwitch
 * sets them, and HandleGameSwitch reads and frees them after the pass.
 */
#include "run/Run_Startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "background/Background_Main.h"
#include "base/VCL.h"
#include "code/Code_CodeGen.h"
#include "code/Code_Compile.h"
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Script_Main.h"
#include "code/VM_Exec.h"
#include "code/VM_Variables.h"
#include "debug/Debug_NetworkInterface.h"
#include "debug/Debug_State.h"
#include "debug/Profiler.h"
#include "font/Font_Main.h"
#include "font/Graphics_Text.h"
#include "function/Function_File.h"
#include "function/Function_TuvoServices.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "io/IO_Main.h"
#include "io/OS_GameWindow.h"
#include "motion/Motion_Grid.h"
#include "networking/Networking_Manager.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "os/MessageBox.h"
#include "os/OS_Clock.h"
#include "os/OS_Messages.h"
#include "os/OS_Paths.h"
#include "os/OS_Platform.h"
#include "os/OS_Window.h"
#include "particle/Particle_Draw.h"
#include "particle/Particle_Main.h"
#include "path/Path_Main.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"
#include "room/Event_Dispatch.h"
#include "room/Instance_Variables.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Global.h"
#include "run/Run_Main.h"
#include "run/Run_Score.h"
#include "run/Run_State.h"
#include "runner/GameData.h"
#include "shader/Shader_Main.h"
#include "runner/Runner_Main.h"
#include "runner/Runner_State.h"
#include "sound/Sound_Main.h"
#include "sprite/Sprite_Main.h"
#include "steam/Steam_Init.h"
#include "support/CRC32.h"
#include "support/LoadSave_Request.h"
#include "support/Support_File.h"
#include "support/FrameLoop.h"
#include "timeline/TimeLine_Main.h"
#include "variable/Instance_Class.h"
#include "variable/Variable_Main.h"

namespace {

// Copies the new text before freeing the old one, so a value that points into the old text is
// still copied whole. The slot owns the copy.
void Replace(char*& slot, const char* value) {
  char* copy = MemoryManager::DuplicateText(value);
  MemoryManager::Free(slot);
  slot = copy;
}

void FreeSwitchRequest() {
  // Drops all three texts of the request; switchedWithExitBack is not touched.
  Replace(g_runProcess.gameSwitch.target, nullptr);
  Replace(g_runProcess.gameSwitch.exitBackPath, nullptr);
  Replace(g_runProcess.gameSwitch.saveDirectory, nullptr);
}

// The debugger server of a game built for debugging, on the header's debugger port (6502 before
// version 14); a server that cannot listen leaves the game to start without the link.
void StartDebugServer() {
  const GameHeaderInfo& header = g_runner.gameData.headerInfo;
  // Three cases. A header with any of the mask's low eight debug-flag bits set starts no server.
  // Outside debug mode, the new debugger is switched on and the server started. In debug mode, the
  // server starts only when the new debugger is already on.
  if ((header.debugFlags & 0xFF) != 0) return;
  if (!g_Debug.DebugMode) {
    Debug_SetNewDebugger(true);
  } else if (!g_Debug.NewDebugger) {
    return;
  }
  Debug_StartServer(header.debuggerPort);
}

}  // namespace

bool InitRunner() {
  EmbeddedFiles_SetTable(EmbeddedFiles_ProgramTable());
  Timing_Init();
  InitPlatformUI();  // without it the game runs on with no window
  File_CreateTempDirectory();
  RegisterBuiltinConstants();
  Particle_DestroyAll();
  InitRunGlobals();
  InitBuiltinVariables();
  Path_Init();
  // Every rank starts as the empty-entry text with score 0, so a pass that reads no file has a
  // cleared table.
  ClearHighscores();
  // The deferred relink and depth-change queues are emptied, so nothing queued in an earlier pass
  // carries into this one.
  g_room.instances.book.relink.Reset();
  g_room.instances.book.depthChange.Reset();
  PumpMessages();
  // No step here reports failure, so the result is always true.
  return true;
}

bool StartRunner() {
  DebugConsole->Output("\n***************************************\n*     Tuvo Games Runner v%d.%d(%d)[r%d]    *\n***************************************\t \n",
                       1, 4, 1522, 787878);
  if (!RunnerLoadGame()) return false;
  DebugConsole->Output("Get Resolution\n");
  if (!GameData_ScanHeader()) {
    ShowMessage("The game data file could not be read.");
    return false;
  }
  // The header scan fills headerInfo, whose window size and debugger port the later steps read.
  const GameHeaderInfo& header = g_runner.gameData.headerInfo;
  DebugConsole->Output("Create Window\n");
  CreateGameWindow(header, header.windowWidth, header.windowHeight);
  DebugConsole->Output("Init Graphics\n");
  if (!Game_InitGraphics()) return false;
  DebugConsole->Output("IO Init\n");
  // The command line's record and playback options are handed to input before IO_Init runs.
  IO_SetRecordOptions(g_CommandLineOptions.recordInput, g_CommandLineOptions.playbackInput,
                      g_CommandLineOptions.inputFile);
  IO_Init();
  // From here on, error handling can clear the input state through IO_Clear.
  Error_SetIOClearHook(IO_Clear);
  DebugConsole->Output("Process Messages\n");
  PumpMessages();
  DebugConsole->Output("Splash!\n");
  DebugConsole->Output("Start Frame\n");
  GR_D3D_Start_Frame();
  DebugConsole->Output("Part Create Textures\n");
  Particle_InitShapes();
  DebugConsole->Output("Debug Init Remote Interface\n");
  DebugConsole->Output("VM Init\n");
  VMInit();
  // The debugger server starts after VMInit.
  StartDebugServer();
  DebugConsole->Output("Create Score Form\n");
  DebugConsole->Output("Create Load Form\n");
  DebugConsole->Output("Create Error Form\n");
  DebugConsole->Output("Do The Work\n");
  // The result of the whole start-up is PrepareGame's, which is true only when the game reached
  // Run_Start.
  return PrepareGame();
}

bool PrepareGame() {
  // A fixed seed makes std::rand give the same sequence at the start of every pass.
  std::srand(2101988);
  if (!LoadGameData()) {
    DebugConsole->Output("Failed to load the game\n");
    ShowMessage("The game data file could not be read.");
    return false;
  }
  // Globals are made only after the game data has loaded, and before the resources are prepared.
  InitGlobalVariables();
  DebugConsole->Output("PrepareGame()\n");
  if (!Game_PrepareResources()) return false;
  DebugConsole->Output("Run_Start\n");
  Run_Start();
  return true;
}

void Run_Start() {
  // StartGame runs only when the running flag was clear, so a call made while already running just
  // re-enters the main loop.
  if (!Run_IsRunning()) {
    Run_SetRunning(true);
    StartGame();
  }
  Run_SetRunning(true);
  FrameLoop_SetDebuggerPaused(false);
  EnterMainLoop();
  const CommandLineOptions& options = g_CommandLineOptions;
  // The profiler starts only when the command line named a dump file.
  if (options.profileDumpFile != nullptr) CProfiler::Init(options.profileDumpFile, options.profileDumpCount);
  Debug_BeginWaiting();
}

void ShutdownRunner() {
  // The high scores are written first, before any manager is torn down.
  SaveHighscoresIfChanged();
  TuvoServices_Shutdown();
  ShutdownNetwork();
  Steam_Shutdown();
  FreeConstants();
  FreeArgumentSlots();
  Compiler_Shutdown();
  CodeGen_Shutdown();
  Grid_DestroyAll();
  Room_RunReset();
  Instance_DeleteAll();
  ObjectLists_Free();
  Object_FreeAll();
  Object_Finalise();
  Particle_Shutdown();
  Sprite_FreeAll();
  File_DeleteTempDirectory();
  GraphicsPrintFPSStats();
  AsyncQueue_FreeAll();
  Background_FreeAll();
  GR_Text_Init();
  GR_Texture_FreeAll();
  Script_FreeAll();
  FreeVariables();
  FreeLibraryInitCode();
  CloseAllFiles();
  TimeLine_FreeAll();
  Path_FreeAll();
  Shader_FreeAll();
  GameData_Free();
  Font_Shutdown();
  Sound_FreeAll();
  VCL_Shutdown();
  // The graphics device finishes before its window is destroyed. The window procedure is detached
  // before the platform services stop.
  GR_D3D_Finish();
  OS_Window().destroyWindow();
  PumpMessages_SetWindowProcedure(nullptr);
  ShutdownPlatformUI();
  CProfiler::Shutdown();
}

void Run_RequestGameSwitch(const char* target, const char* exitBackPath, const char* saveDirectory) {
  // A later request replaces every text of an earlier pending one, including with a null for a
  // field it leaves out.
  Replace(g_runProcess.gameSwitch.target, target);
  Replace(g_runProcess.gameSwitch.exitBackPath, exitBackPath);
  Replace(g_runProcess.gameSwitch.saveDirectory, saveDirectory);
}

bool Run_GameSwitchPending() { return g_runProcess.gameSwitch.target != nullptr; }

bool Run_SwitchedWithExitBack() { return g_runProcess.gameSwitch.switchedWithExitBack; }

void HandleGameSwitch() {
  CommandLineOptions& options = g_CommandLineOptions;
  if (g_runProcess.gameSwitch.target != nullptr) {
    // Example: target b.win with exit-back a.win gives -game "b.win" -exit "a.win". The line is
    // printed without a newline and flushed.
    std::string line = "-game \"" + std::string(g_runProcess.gameSwitch.target) + "\"";
    if (g_runProcess.gameSwitch.exitBackPath != nullptr) {
      line += " -exit \"" + std::string(g_runProcess.gameSwitch.exitBackPath) + "\"";
      std::printf("%s", line.c_str());
      std::fflush(stdout);
      g_runProcess.gameSwitch.switchedWithExitBack = true;
    }
    Runner_SetCommandLine(line.c_str());
    Runner_RequestRestart();
    ClearSaveDirectoryCache();
    // The override is set from saveDirectory before FreeSwitchRequest frees that text.
    SetSaveDirectoryOverride(g_runProcess.gameSwitch.saveDirectory);
    FreeSwitchRequest();
  } else if (options.exitGamePath != nullptr) {
    const std::string line = "-game \"" + std::string(options.exitGamePath) + "\"";
    Runner_SetCommandLine(line.c_str());
    g_runProcess.gameSwitch.switchedWithExitBack = false;
    Runner_RequestRestart();
    MemoryManager::Free(options.exitGamePath);
    options.exitGamePath = nullptr;
    ClearSaveDirectoryCache();
    SetSaveDirectoryOverride(nullptr);
  }
}

GameSwitchState::~GameSwitchState() {
  MemoryManager::Free(target);
  MemoryManager::Free(exitBackPath);
  MemoryManager::Free(saveDirectory);
}

void Run_ClearGameSwitch() {
  FreeSwitchRequest();
  Renew(g_runProcess.gameSwitch);
  // Also drops the save-area override that a switch may have set.
  SetSaveDirectoryOverride(nullptr);
}
