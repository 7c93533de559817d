// The runner: loads a compiled game data file and runs the game in it.
#include <string>

#include "run/Run_CommandLine.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"

int main(int argc, char** argv) {
  Run_InstallHooks();
  const std::string commandLine = CommandLine_Join(argc, argv);
  return RunRestartLoop(commandLine.c_str());
}
