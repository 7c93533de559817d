// The command-line options with no other home: the command-line parser (run/Run_CommandLine.h)
// fills them at every pass of the restart loop; the graphics start-up and others read them. Main
// thread only.
#pragma once

#include <cstdint>

// Option state with no other home. Strings are memory-manager texts, null when not given.
struct CommandLineOptions {
  char* directory = nullptr;         // -dir (stored; nothing reads it)
  char* exitGamePath = nullptr;      // -exit: the game to go back to when this one ends
  bool recordInput = false;          // -record
  bool playbackInput = false;        // -playback
  char* inputFile = nullptr;         // the file of -record or -playback (one name for both)
  bool softwareVertexProcessing = false;  // -software
  bool intelWorkarounds = false;     // -intel: both graphics workarounds on
  bool vanillaGraphics = false;      // -vanillaGFX: no automatic detection of workarounds
  bool networkDebug = false;         // -networkdebug: socket traffic is logged
  char* profileDumpFile = nullptr;   // -profiledump: the profiler's dump file
  int32_t profileDumpCount = 0;      //   and its count
  char* launchArguments = nullptr;   // the text of a "twplayer:" token
};
extern CommandLineOptions& g_CommandLineOptions;
