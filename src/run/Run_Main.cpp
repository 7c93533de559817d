#include "run/Run_Main.h"

#include <cstdio>
#include <string>

#include "code/Code_Error.h"
#include "debug/Profiler.h"
#include "graphics/Graphics_Screenshot.h"
#include "io/IO_Main.h"
#include "os/OS_Messages.h"
#include "os/OS_Paths.h"
#include "os/OS_Window.h"
#include "os/OS_X11.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"
#include "room/Room_Main.h"
#include "room/Room_Run.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Global.h"
#include "run/Run_Startup.h"
#include "run/Run_State.h"
#include "run/Runtime_Reset.h"
#include "sound/Sound_Device.h"
#include "sound/Sound_Main.h"


RestartLoopState::~RestartLoopState() { MemoryManager::Free(commandLine); }

namespace {

// The default game file: "data.win" beside the executable, when it can be opened.
void LocateDefaultGameFile() {
  std::string path = GetExecutablePath();
  const size_t cut = path.rfind('/');
  path = (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + "data.win";
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    SetGameFilePath(path.c_str());
  }
}

// Whether the game that ran ended because of an error: a fatal error or Abort in the error box
// ended it, or it had no room to start.
bool EndedByError() { return Error_IsEnding() || Room_First() < 0; }

}  // namespace

void Runner_SetCommandLine(const char* commandLine) {
  char* copy = MemoryManager::DuplicateText(commandLine ? commandLine : "");
  MemoryManager::Free(g_runProcess.loop.commandLine);
  g_runProcess.loop.commandLine = copy;
}

const char* Runner_GetCommandLine() { return g_runProcess.loop.commandLine; }

void Runner_RequestRestart() { g_runProcess.loop.restart = true; }

bool Runner_IsFirstPass() { return g_runProcess.loop.firstPass; }

int RunRestartLoop(const char* commandLine) {
  Renew(g_runProcess.loop);
  Runner_SetCommandLine(commandLine);
  MoveAtNamedFiles();
  int status = 0;
  while (g_runProcess.loop.restart) {
    g_runProcess.loop.restart = false;
    LocateDefaultGameFile();
    const int answered = CommandLine_Answer(ParseCommandLine(g_runProcess.loop.commandLine), stdout, stderr);
    if (answered >= 0) {  // help, the version, or an option the runner does not know
      status = answered;
      FreeRunGlobals();
      Runtime_Reset(RuntimeResetScope::kPass);
      break;
    }
    MakeGameFilePathAbsolute();
    InitRunner();
    const bool started = StartRunner();
    status = started ? 0 : 1;
    OS_Window().setFocus();
    while (Run_IsRunning()) {
      IO_CopyPointerBlock();
      RunMainTick();
      PumpMessages();
    }
    // RUNNER_SCREENSHOT: the last finished frame, before the game's end tears anything down; a
    // screenshot that cannot be written fails the run.
    if (const char* screenshot = GR_ScreenshotPath(); screenshot != nullptr && started) {
      if (!GR_WriteScreenshot(screenshot)) status = 1;
    }
    // RUNNER_AUDIO_CAPTURE: what was mixed, written the same way.
    if (const char* capture = SoundHardware_CapturePath(); capture != nullptr && started) {
      if (!SoundHardware_WriteCapture(capture)) status = 1;
    }
    // After the game's end, whose room-end and game-end events may end it by an error too.
    EndGame();
    if (started && EndedByError()) status = 1;
    IO_Quit();
    Sound_Quit();
    CProfiler::Finish();
    OS_PostQuitMessage();  // dropped with the event queue by the shutdown: never seen by a next pass
    ShutdownRunner();
    if (OS_WindowLost()) status = 1;  // the window system took the window away
    HandleGameSwitch();
    FreeRunGlobals();
    Runtime_Reset(RuntimeResetScope::kPass);  // the next pass starts as the first one did
    g_runProcess.loop.firstPass = false;
    if (OS_QuitSignalled()) break;  // an interrupt (or a lost window) ends the process, not just the game
  }
  MemoryManager::Free(g_runProcess.loop.commandLine);
  g_runProcess.loop.commandLine = nullptr;
  return status;
}
