// Device creation, resets, sizes and window modes, over the recording fake.
#include <gtest/gtest.h>

#include <SDL.h>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Window.h"
#include "testlib/GraphicsFixtures.h"

using testsupport::FakeGraphicsTest;
using testsupport::TheFakeDisplay;

namespace {

// The console lines a successful windowed start writes, in order; the plain creation test compares
// the whole console with this list, so any added, dropped or reordered step message breaks it.
const std::vector<std::string> kCreationLog = {
    "Create D3D9 interface\n",
    "Enumerate Adapters\n",
    "Selected Resolution: 640x480\n",
    "Prepare to create device\n",
    "Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, Hardware vertex processing\n",
    "Creating screen render target\n",
    "Get Device Caps\n",
    "Graphics initialisation end...\n",
};

// Default flags give hardware vertex processing with preserved FPU state (0x40 | 0x2 = 0x42), a
// 32-bit ARGB back buffer (format 21), a D24S8 depth buffer (75), the copy swap effect (3) and
// immediate presentation (0x80000000).
TEST_F(FakeGraphicsTest, CreationLogsEachStepAndMakesTheDeviceWithFixedParameters) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
  EXPECT_EQ(console.Lines(), kCreationLog);
  EXPECT_EQ(FakeD3D().Lines("CreateDevice"),
            std::vector<std::string>{
                "CreateDevice 0 1 0x42 640x480 fmt=21 ms=0 swap=3 windowed=1 ds=75 interval=0x80000000"});
  const GraphicsDeviceState& g = g_graphics.device;
  EXPECT_TRUE(g.plainD3D9);
  EXPECT_EQ(g.resourcePool, D3DPOOL_MANAGED);
  // The mask is the OR of the sample counts 2, 4, 8 and 16, the same powers of two the multisample
  // setting accepts.
  EXPECT_EQ(g.multisampleMask, 2u | 4u | 8u | 16u);
  EXPECT_EQ(g.simultaneousTargets, 4);
  EXPECT_TRUE(ShadersSupported());
  // The start-up clear and the viewport of the window size.
  EXPECT_EQ(FakeD3D().Lines("Clear"), std::vector<std::string>{"Clear 0 0x7 0x00000000 1 0"});
  EXPECT_EQ(FakeD3D().Lines("SetViewport"), std::vector<std::string>{"SetViewport 0 0 640 480 0 1"});
}

// When the fake reports the window manager, MMCSS is enabled before the Ex interface is made. The
// software flag turns 0x42 into 0x22 (software vertex processing), vsync turns the interval into 0
// (wait for the retrace), and the Ex object keeps resources in the default pool instead of the
// managed one.
TEST_F(FakeGraphicsTest, TheWindowManagerSelectsTheExtendedObjectAndSoftwareFlagsTheBehaviour) {
  FakeD3D().windowManager = true;
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, kGraphicsSoftwareVertices | kGraphicsVsync));
  EXPECT_EQ(console.lines[0], "Enable DwmEnableMMCSS\n");
  EXPECT_EQ(console.lines[1], "Create D3D9Ex interface\n");
  EXPECT_EQ(console.Count("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, Software vertex processing\n"), 1);
  EXPECT_EQ(FakeD3D().Count("Direct3DCreate9Ex 32"), 1);
  EXPECT_EQ(FakeD3D().Lines("CreateDevice")[0],
            "CreateDevice 0 1 0x22 640x480 fmt=21 ms=0 swap=3 windowed=1 ds=75 interval=0x0");
  EXPECT_FALSE(g_graphics.device.plainD3D9);
  EXPECT_EQ(g_graphics.device.resourcePool, D3DPOOL_DEFAULT);
}

// The fake fails only the first CreateDevice, so the second attempt runs with discard (swap=1),
// D16 (ds=80) and software vertex processing (0x22), and the start still finishes with the usual
// last line.
TEST_F(FakeGraphicsTest, AFailedCreationFallsBackToD16DiscardAndSoftwareVertices) {
  FakeD3D().Fail("CreateDevice", D3DERR_NOTAVAILABLE);
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
  EXPECT_EQ(console.Count("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n"), 1);
  const auto creates = FakeD3D().Lines("CreateDevice");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[1], "CreateDevice 0 1 0x22 640x480 fmt=21 ms=0 swap=1 windowed=1 ds=80 interval=0x80000000");
  // The swap-effect setting stays copy.
  EXPECT_EQ(g_graphics.device.swapEffect, D3DSWAPEFFECT_COPY);
  EXPECT_EQ(console.lines.back(), "Graphics initialisation end...\n");
}

// Both attempts fail. The exit trap turns the process exit into a ProcessExited exception, so the
// test can read the status after the single message box has been shown.
TEST_F(FakeGraphicsTest, WhenBothCreationsFailTheProcessEndsWithMinusOneAfterTheMessage) {
  FakeD3D().Fail("CreateDevice", D3DERR_NOTAVAILABLE, 2);
  testsupport::MessageBoxRecorder boxes;
  testsupport::ProcessExitTrap trap;
  int status = 0;
  try {
    GR_D3D_Init(nullptr, 640, 480, 0);
  } catch (const testsupport::ProcessExited& exited) {
    status = exited.status;
  }
  EXPECT_EQ(status, -1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "Failed to create Direct3D Screen requirements and that your drivers are up-to-date. If your graphics card "
            "has little memory, try switching your computer to a lower resolution.");
}

// Here the Direct3D object itself cannot be made: Init returns false instead of exiting, no device
// is kept, and with no device a frame cannot start.
TEST_F(FakeGraphicsTest, NoDeviceObjectShowsTheMessageOfTheVariantAndFails) {
  FakeD3D().createFails = true;
  testsupport::MessageBoxRecorder boxes;
  EXPECT_FALSE(GR_D3D_Init(nullptr, 640, 480, 0));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Failed to create Direct3D 9 device");
  EXPECT_EQ(g_graphics.device.device, nullptr);
  EXPECT_FALSE(GR_D3D_Start_Frame());
}

// The desktop depth is checked before any Direct3D object is asked for, so an 8-bit desktop never
// reaches Direct3DCreate9.
TEST_F(FakeGraphicsTest, ADesktopThatIsNeither16Nor32BitsStopsTheStart) {
  TheFakeDisplay().desktop.bits = 8;
  testsupport::MessageBoxRecorder boxes;
  EXPECT_FALSE(GR_D3D_Init(nullptr, 640, 480, 0));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your "
            "display properties and run again.");
  EXPECT_EQ(FakeD3D().Count("Direct3DCreate9"), 0);
}

// The fake screen is 1024x768: a width of 2000 is cut to 1024 while a height of 700 fits. Finish
// and the fake reset give the second start a fresh device and log. In full screen the requested
// 320x240 is ignored and the desktop size is used with windowed=0.
TEST_F(FakeGraphicsTest, SizesAreLimitedToTheScreenAndFullScreenUsesTheDesktop) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, 2000, 700, 0));
  EXPECT_EQ(console.Count("Selected Resolution: 1024x700\n"), 1);
  GR_D3D_Finish();
  FakeD3D_Reset();
  ASSERT_TRUE(GR_D3D_Init(nullptr, 320, 240, kGraphicsFullScreen));
  EXPECT_EQ(FakeD3D().Lines("CreateDevice")[0],
            "CreateDevice 0 1 0x42 1024x768 fmt=21 ms=0 swap=3 windowed=0 ds=75 interval=0x80000000");
  EXPECT_EQ(g_graphics.device.windowWidth, 1024);
  EXPECT_TRUE(g_graphics.device.fullScreen);
}

// Direct3D 9 multisamples only with the discard swap effect, so an accepted count also switches to
// discard. 3 is not a power of two and 32 is above 16, so both fall back to no multisampling and
// copy, as 0 does.
TEST_F(FakeGraphicsTest, MultisampleSettingsTakeOnlyPowersOfTwo) {
  struct Case {
    int32_t samples;
    uint32_t multisample;
    uint32_t swap;
  };
  for (const Case& c : {Case{2, 2, D3DSWAPEFFECT_DISCARD}, Case{16, 16, D3DSWAPEFFECT_DISCARD},
                        Case{3, 0, D3DSWAPEFFECT_COPY}, Case{0, 0, D3DSWAPEFFECT_COPY}, Case{32, 0, D3DSWAPEFFECT_COPY}}) {
    GraphicsSetMultisample(c.samples);
    EXPECT_EQ(g_graphics.device.multisample, c.multisample) << c.samples;
    EXPECT_EQ(g_graphics.device.swapEffect, c.swap) << c.samples;
  }
}

// The first reset fails with INVALIDCALL (logged as 8876086C), and the retry without multisampling
// succeeds. The next reset also goes out with ms=0, so the drop lasts, and discard stays. Once the
// retry fails as well, Reset returns false.
TEST_F(FakeGraphicsTest, AResetThatFailsWithMultisamplingIsRetriedWithoutItAndStaysSo) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
  GraphicsSetMultisample(4);
  FakeD3D().Fail("Reset", D3DERR_INVALIDCALL);
  ASSERT_TRUE(GR_D3D_Reset());
  EXPECT_EQ(console.Count("Reset() Failed: 8876086C\n"), 1);
  EXPECT_EQ(console.Count("Change SWAP+Multisample type effect, try Reset() again\n"), 1);
  EXPECT_TRUE(GR_D3D_Reset());
  const auto resets = FakeD3D().Lines("Reset");
  ASSERT_EQ(resets.size(), 3u);
  EXPECT_EQ(resets[0], "Reset 640x480 fmt=21 ms=4 swap=1 windowed=1 ds=75 interval=0x80000000");
  EXPECT_EQ(resets[1], "Reset 640x480 fmt=21 ms=0 swap=1 windowed=1 ds=75 interval=0x80000000");
  EXPECT_EQ(resets[2], resets[1]);

  FakeD3D().Fail("Reset", D3DERR_INVALIDCALL, 2);
  EXPECT_FALSE(GR_D3D_Reset());
}

// With the fake limited to 4 samples, 8 is dropped before any call, so the single reset already
// has ms=0 and copy, and no attempt fails.
TEST_F(FakeGraphicsTest, AnUnsupportedSampleCountIsDroppedBeforeTheReset) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
  FakeD3D().maxSamples = 4;
  GraphicsSetMultisample(8);
  ASSERT_TRUE(GR_D3D_Reset());
  EXPECT_EQ(FakeD3D().Lines("Reset")[0], "Reset 640x480 fmt=21 ms=0 swap=3 windowed=1 ds=75 interval=0x80000000");
}

// The reset takes the pending size for the device, the viewport and the display and windowed
// sizes, then marks it consumed with -1.
TEST_F(FakeGraphicsTest, APendingSizeIsAppliedByTheResetAndKeptForWindowedMode) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
  g_graphics.device.pendingWidth = 800;
  g_graphics.device.pendingHeight = 600;
  FakeD3D().log.clear();
  ASSERT_TRUE(GR_D3D_Reset());
  EXPECT_EQ(FakeD3D().Lines("Reset")[0], "Reset 800x600 fmt=21 ms=0 swap=3 windowed=1 ds=75 interval=0x80000000");
  EXPECT_EQ(FakeD3D().Lines("SetViewport"), std::vector<std::string>{"SetViewport 0 0 800 600 0 1"});
  const GraphicsDeviceState& g = g_graphics.device;
  EXPECT_EQ(g.displayWidth, 800);
  EXPECT_EQ(g.savedWindowedWidth, 800);
  EXPECT_EQ(g.windowHeight, 600);
  EXPECT_EQ(g.pendingWidth, -1);
}

// Asking for the current size leaves the device untouched. An oversized request is cut to the
// screen width of 1024, and the view area follows it.
TEST_F(FakeGraphicsTest, SetSizeWithTheCurrentSizeMakesNoCall) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
  FakeD3D().log.clear();
  GR_D3D_SetSize(640, 480);
  EXPECT_TRUE(FakeD3D().log.empty());
  GR_D3D_SetSize(5000, 300);
  EXPECT_EQ(FakeD3D().Lines("SetViewport"), std::vector<std::string>{"SetViewport 0 0 1024 300 0 1"});
  EXPECT_EQ(g_graphics.transforms.viewAreaWidth, 1024.0f);
}

// In a window, leaving full screen only shows the window. From full screen with a frame open, the
// scene is ended without Present, the device is reset windowed and a new scene begins, so the
// depth is back at 1.
TEST_F(FakeGraphicsTest, LeavingFullScreenClosesTheOpenFrameWithoutPresentingResetsAndReopens) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
  FakeD3D().log.clear();
  GraphicsLeaveFullscreen();  // windowed: only the window is shown
  EXPECT_TRUE(FakeD3D().log.empty());
  EXPECT_TRUE(g_graphics.device.windowShown);

  g_graphics.device.fullScreen = true;
  ASSERT_TRUE(GR_D3D_Start_Frame());
  FakeD3D().log.clear();
  GraphicsLeaveFullscreen();
  EXPECT_FALSE(g_graphics.device.fullScreen);
  EXPECT_EQ(FakeD3D().Count("EndScene"), 1);
  EXPECT_EQ(FakeD3D().Count("Present"), 0);
  EXPECT_EQ(FakeD3D().Lines("Reset")[0], "Reset 640x480 fmt=21 ms=0 swap=3 windowed=1 ds=75 interval=0x80000000");
  EXPECT_EQ(FakeD3D().Count("BeginScene"), 1);
  EXPECT_EQ(g_graphics.device.sceneDepth, 1);
}

// Finish releases the device and clears both the device and the Direct3D object pointers.
TEST_F(FakeGraphicsTest, ShutdownReleasesTheDeviceCompletely) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
  GR_D3D_Finish();
  EXPECT_EQ(FakeD3D().Lines("Release device"), std::vector<std::string>{"Release device 0"});
  EXPECT_EQ(g_graphics.device.device, nullptr);
  EXPECT_EQ(g_graphics.device.d3d, nullptr);
}

}  // namespace

namespace {

// The device over the fake, the window a real (offscreen) SDL window.
class WindowModeTest : public FakeGraphicsTest {
 protected:
  // The video subsystem is started for each test and quit in TearDown. The window is hidden, so no
  // visible display is needed.
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("test", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_TRUE(GR_D3D_Init(window, 640, 480, 0));
  }
  // The graphics state is reset while the window still exists; only then is the window destroyed
  // and the subsystem quit.
  void TearDown() override {
    testsupport::ResetGraphicsState();
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    FakeGraphicsTest::TearDown();
  }
  SDL_Window* window = nullptr;
};

// The SDL window and the display size take the pending size right away.
TEST_F(WindowModeTest, APendingSizeIsAppliedToTheWindowAndTheDisplaySize) {
  g_graphics.device.pendingWidth = 800;
  g_graphics.device.pendingHeight = 600;
  GR_ApplyWindowSize();
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(g_graphics.device.displayWidth, 800);
  EXPECT_EQ(g_graphics.device.pendingWidth, 800);  // the window procedure clears it
}

// In full screen the display keeps the window's 640 and the pending 320x200 is not applied. The
// reset puts the SDL window into desktop full screen at 1024x768 and saves the pending size as the
// windowed size. Leaving full screen resets to that size and clears the SDL full-screen flag.
TEST_F(WindowModeTest, FullScreenIsTheDesktopSizeAndLeavingItRestoresTheWindowedSize) {
  g_graphics.device.fullScreen = true;
  g_graphics.device.pendingWidth = 320;  // not applied in full screen
  g_graphics.device.pendingHeight = 200;
  GR_ApplyWindowSize();
  EXPECT_EQ(g_graphics.device.displayWidth, 640);
  ASSERT_TRUE(GR_D3D_Reset());
  EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  EXPECT_EQ(FakeD3D().Lines("Reset").back(), "Reset 1024x768 fmt=21 ms=0 swap=3 windowed=0 ds=75 interval=0x80000000");
  EXPECT_EQ(g_graphics.device.savedWindowedWidth, 320);  // the pending size waits for windowed mode

  GraphicsLeaveFullscreen();
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  EXPECT_EQ(FakeD3D().Lines("Reset").back(), "Reset 320x200 fmt=21 ms=0 swap=3 windowed=1 ds=75 interval=0x80000000");
  EXPECT_EQ(g_graphics.device.windowWidth, 320);
  EXPECT_EQ(g_graphics.device.displayHeight, 200);
}

}  // namespace
