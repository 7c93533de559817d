// The dialog benchmark: the demo game (examples/demo, packed by the packer) started headless as
// the runner starts a game, each whole frame timed (the frame step, the room drawing, the end of
// the frame and glFinish) in blocks of five frames, in turn without and with an asynchronous
// input dialog open over it (get_string_async's dialog, held open by a responder as a player who
// has not answered yet), so that what the open dialog adds is measured against the same game in
// the same run.
//
// Usage: dialog_bench GAME_FILE [--frames F]
// Prints:
//   plain  ms_median=<ms>    frame time without a dialog
//   dialog ms_median=<ms>    frame time with the input dialog open
//   ratio dialog/plain=<ratio>
// and exits with status 1 when the ratio is above 1.1.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "graphics/Graphics_Frame.h"
#include "io/InputQuery.h"
#include "os/OS_Dialog.h"
#include "os/OS_Paths.h"
#include "room/Room_State.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Hooks.h"
#include "run/Run_Startup.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialog_bench GAME_FILE [--frames F]\n");
    return 2;
  }
  Run_InstallHooks();
  int frames = 300;
  if (argc == 4 && std::strcmp(argv[2], "--frames") == 0) frames = std::max(20, std::atoi(argv[3]));
  setenv("RUNNER_HEADLESS", "1", 1);
  setenv("RUNNER_FRAMES", "0", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  const std::string commandLine = std::string("dialog_bench -game \"") + argv[1] + "\"";
  ParseCommandLine(commandLine.c_str());
  MakeGameFilePathAbsolute();
  InitRunner();
  if (!StartRunner() || g_room.run.current == nullptr) {
    std::fprintf(stderr, "dialog_bench: %s cannot be started\n", argv[1]);
    return 2;
  }
  // Nobody answers: the dialog stays open.
  OS_SetDialogResponder([](DialogForm&) { return kDialogStayOpen; });
  GetStringAsync("Made with Tallowick", "What is your name?\rIt goes on the high-score table.", "Player One");
  if (OS_ModelessDialog() == nullptr) {
    std::fprintf(stderr, "dialog_bench: the dialog did not open\n");
    return 2;
  }
  const DialogForm form = *OS_ModelessDialog();

  const auto frame = [] {
    GR_D3D_Start_Frame();
    RunFrameStep();
    GR_D3D_Finish_Frame(false);
    glFinish();
  };
  for (int f = 0; f < 10; ++f) frame();  // the first frames warm the caches
  std::vector<double> plain, dialog;
  for (int block = 0; block < 2 * ((frames + 4) / 5); ++block) {
    const bool open = block % 2 == 1;
    if (open) {
      OS_OpenModelessDialog(form, nullptr);
    } else {
      OS_CloseModelessDialog();
    }
    for (int f = 0; f < 5; ++f) (open ? dialog : plain).push_back(Bench_TimeMs(frame));
  }
  const double plainMedian = Bench_Median(plain), dialogMedian = Bench_Median(dialog);
  const double ratio = dialogMedian / plainMedian;
  std::printf("plain  ms_median=%.3f\n", plainMedian);
  std::printf("dialog ms_median=%.3f\n", dialogMedian);
  std::printf("ratio dialog/plain=%.3f frames=%d\n", ratio, frames);
  std::fflush(stdout);
  std::_Exit(ratio <= 1.1 ? 0 : 1);
}
