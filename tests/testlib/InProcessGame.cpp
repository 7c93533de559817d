/*
 * Builds a minimal one-room game file and runs the runner's restart loop on a game inside the test
 * process. For the run it swaps in a recording console, environment overrides for the frame limit
 * and fixed clock, and a message-pump hook, then puts the console and hook back and returns the
 * console's lines.
 */
#include "testlib/InProcessGame.h"

#include <gtest/gtest.h>

#include "base/VCL.h"
#include "run/Run_Main.h"
#include "testlib/TestHelpers.h"

namespace testsupport {

bool WriteOneObjectGame(const ObjectEntry& object, const std::string& path, uint32_t steamAppId) {
  RoomInstanceEntry instance;
  // The instance id matches header.lastInstanceId set below.
  instance.id = 100001;
  instance.codeWord = 0;
  RoomEntry room;
  room.name = "room0";
  room.codeWord = 0;
  room.instances = std::vector<RoomInstanceEntry>{instance};
  GameHeader header;
  header.roomOrder = {0};
  header.lastInstanceId = 100001;
  header.steamAppId = steamAppId;
  GameDataBuilder builder;
  builder.Gen8(header).OptnNew().Objt({object}).Room({room}).Strg();
  return builder.WriteFile(path);
}

int RunGameInProcess(const std::string& path, const char* frames, PumpMessagesHook hook,
                     std::vector<std::string>* lines, const std::string& arguments) {
  RecordingConsole output;
  tagIConsole* const oldOutput = OutputConsole;
  OutputConsole = &output;
  EnvOverride frameLimit("RUNNER_FRAMES", frames);
  EnvOverride clock("RUNNER_FIXED_CLOCK", "1");
  const PumpMessagesHook oldHook = PumpMessages_SetHook(hook);
  ::testing::internal::CaptureStdout();
  // Stdout is captured and discarded so the runner's own printing stays out of the test log; the
  // two environment overrides are put back when they leave scope.
  const int status = RunRestartLoop(("runner -game \"" + path + "\" " + arguments).c_str());
  ::testing::internal::GetCapturedStdout();
  PumpMessages_SetHook(oldHook);
  OutputConsole = oldOutput;
  lines->clear();
  for (const std::string& line : output.Lines()) {
    // One trailing newline is stripped if present: "hi\n" becomes "hi", and an empty line stays
    // empty.
    lines->push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0)));
  }
  return status;
}

}  // namespace testsupport
