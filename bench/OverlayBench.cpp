// The debug overlay's cost: the demo game (examples/demo, packed by the packer) started headless
// as the runner starts a game, timed in blocks of ten whole frames (the scene begin, the frame
// step with its drawing, the scene end with the overlay, glFinish), in turn with the overlay's
// flags at 0x0B (timing bars and rate line, menu, toggle page) and at 0, so that both sides see
// the same machine and the same game.
//
// Usage: overlay_bench GAME_FILE [--runs N]
//        overlay_bench GAME_FILE --steady FLAGS BLOCKS
// Prints one line: the median block time with the overlay and without it, and their ratio; exits
// with status 1 when the ratio is above 1.05. --steady runs one warm-up block and then BLOCKS
// blocks, all with the overlay's flags at FLAGS (hexadecimal), and prints nothing: two such runs
// under an instruction counter, differenced, give the instructions of a steady frame.
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/Debug_State.h"
#include "graphics/Graphics_Frame.h"
#include "os/OS_Paths.h"
#include "room/Room_State.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Hooks.h"
#include "run/Run_Startup.h"

#include "BenchRatio.h"

namespace {

constexpr int kBlockFrames = 10;
constexpr uint32_t kOverlayFlags = 0x0B;

void Frames(uint32_t flags) {
  Debug_SetOverlayFlags(flags);
  for (int f = 0; f < kBlockFrames; ++f) {
    GR_D3D_Start_Frame();
    RunFrameStep();
    GR_D3D_Finish_Frame(false);
    glFinish();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: overlay_bench GAME_FILE [--runs N]\n");
    return 2;
  }
  const bool steady = argc == 5 && std::strcmp(argv[2], "--steady") == 0;
  const int runs = steady ? 0 : Bench_Runs(argc - 1, argv + 1, 31);
  if (runs < 0) return 2;
  Run_InstallHooks();
  setenv("RUNNER_HEADLESS", "1", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  const std::string commandLine = std::string("overlay_bench -game \"") + argv[1] + "\"";
  ParseCommandLine(commandLine.c_str());
  MakeGameFilePathAbsolute();
  InitRunner();
  if (!StartRunner() || g_room.run.current == nullptr) {
    std::fprintf(stderr, "overlay_bench: %s cannot be started\n", argv[1]);
    return 2;
  }
  if (steady) {
    const auto flags = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16));
    for (int block = std::atoi(argv[4]); block >= 0; --block) Frames(flags);  // the first warms up
    std::_Exit(0);
  }
  Frames(kOverlayFlags);  // warms the font texture, the vertex buffers and the caches
  Frames(0);
  // Each run times both sides, the side that goes first alternating: a block runs slower just
  // after the other one, whichever that is.
  std::vector<double> onTimes, offTimes;
  for (int run = 0; run < runs; ++run) {
    for (int side = 0; side < 2; ++side) {
      const bool withOverlay = (side == 0) == (run % 2 == 0);
      const double ms = Bench_TimeMs([withOverlay] { Frames(withOverlay ? kOverlayFlags : 0); });
      (withOverlay ? onTimes : offTimes).push_back(ms);
    }
  }
  const double on = Bench_Median(onTimes), off = Bench_Median(offTimes);
  const bool pass = Bench_Report(8, "overlay", on, off, 1.05, true);
  std::fflush(stdout);
  std::_Exit(pass ? 0 : 1);
}
