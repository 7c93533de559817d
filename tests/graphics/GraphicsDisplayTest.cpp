// Adapters, display modes, manual clears and display-setting requests.
#include <gtest/gtest.h>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_Device.h"
#include "testlib/GraphicsFixtures.h"

using testsupport::FakeGraphicsTest;
using testsupport::TheFakeDisplay;

namespace {

// Builds a mode of the given size, defaulting to 32 bits and 60 Hz; the first two fields are left
// 0.
OS_DisplayMode Mode(int32_t w, int32_t h, int32_t bits = 32, int32_t hz = 60) { return {0, 0, w, h, bits, hz}; }

class DisplayModeTest : public FakeGraphicsTest {
 protected:
  // Creates the device over the given modes and answers the mode chosen for the request.
  DisplayModeInfo Find(std::vector<OS_DisplayMode> modes, int32_t w, int32_t h) {
    // The fake's mode list is set before GR_D3D_Init, so the modes enumerated into the adapter
    // table come from this list.
    TheFakeDisplay().modes = std::move(modes);
    EXPECT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
    const DisplayModeInfo* mode = FindDisplayMode(w, h);
    EXPECT_NE(mode, nullptr);
    return *mode;
  }
};

// Of 800 x 600, 1280 x 1024 and 1024 x 768, only the last two hold 1000 x 700. 1024 x 768 has the
// smaller area (786432 against 1310720), so it wins even though it is listed last. Its modeNumber
// 2 is its index in the fake's list.
TEST_F(DisplayModeTest, TheFirstPassTakesTheSmallestModeThatHoldsTheSize) {
  const DisplayModeInfo m = Find({Mode(800, 600), Mode(1280, 1024), Mode(1024, 768)}, 1000, 700);
  EXPECT_EQ(m.width, 1024);
  EXPECT_EQ(m.height, 768);
  EXPECT_EQ(m.modeNumber, 2);
}

// All five modes have area 1024 x 768 = 786432, so area decides nothing. The 16-bit mode at index
// 0 loses to the 32-bit ones, and 75 Hz and 45 Hz lose to 60 Hz. That leaves index 2 (the portrait
// 768 x 1024) and index 4 tied.
TEST_F(DisplayModeTest, TheSecondPassTakesTheNearestAreaPreferring32BitsAnd60Hz) {
  // None holds 3000 x 3000, and all have the same area.
  const DisplayModeInfo m = Find({Mode(1024, 768, 16, 60), Mode(1024, 768, 32, 75), Mode(768, 1024, 32, 60),
                                  Mode(1024, 768, 32, 45), Mode(1024, 768, 32, 60)},
                                 3000, 3000);
  EXPECT_EQ(m.bits, 32);
  EXPECT_EQ(m.refresh, 60);
  EXPECT_EQ(m.modeNumber, 2);  // an equal distance to 60 keeps the earlier mode
}

// The 8-bit and 24-bit entries at indices 0 and 2 are dropped. The kept modes keep their list
// indices 1 and 3 instead of being renumbered. The desktop fields hold the fake display's own
// desktop settings.
TEST_F(DisplayModeTest, OnlySixteenAndThirtyTwoBitModesAreListed) {
  Find({Mode(640, 480, 8), Mode(640, 480, 16), Mode(800, 600, 24), Mode(800, 600, 32)}, 640, 480);
  ASSERT_EQ(g_graphics.adapters.count, 1);
  const AdapterInfo& a = g_graphics.adapters.adapters[0];
  ASSERT_EQ(a.modeCount, 2);
  EXPECT_EQ(a.modes[0].modeNumber, 1);
  EXPECT_EQ(a.modes[1].modeNumber, 3);
  EXPECT_EQ(a.desktopWidth, 1024);
  EXPECT_EQ(a.desktopBits, 32);
}

// With no modes listed, the search still answers a mode on adapter 0, and the device is created
// there. rfind starting at 0 and returning 0 is a starts-with test on the logged line.
TEST_F(DisplayModeTest, AnEmptyModeListFallsBackToAdapterZero) {
  const DisplayModeInfo m = Find({}, 640, 480);
  EXPECT_EQ(m.adapterOrdinal, 0);
  EXPECT_EQ(FakeD3D().Lines("CreateDevice")[0].rfind("CreateDevice 0 ", 0), 0u);
}

// The reference-rasterizer device type keeps that adapter out of the table. The single entry
// therefore reports ordinal 1, its index among the fake's adapters, not its table slot 0.
TEST_F(FakeGraphicsTest, SoftwareAdaptersAreLeftOutOfTheTable) {
  FakeAdapter software;
  software.description = "Reference Rasterizer";
  software.caps.DeviceType = D3DDEVTYPE_REF;
  FakeAdapter hardware;
  hardware.description = "Card";
  FakeD3D().adapters = {software, hardware};
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
  ASSERT_EQ(g_graphics.adapters.count, 1);
  EXPECT_STREQ(g_graphics.adapters.adapters[0].description, "Card");
  EXPECT_EQ(g_graphics.adapters.adapters[0].ordinal, 1);
}

// Init runs with a readable desktop; making it unreadable and enumerating again stores the
// fallback values checked below.
TEST_F(FakeGraphicsTest, UnreadableDesktopSettingsGetTheDefaults) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
  TheFakeDisplay().desktopReadable = false;
  EnumerateDisplayModes();
  const AdapterInfo& a = g_graphics.adapters.adapters[0];
  EXPECT_EQ((std::vector<int32_t>{a.desktopX, a.desktopY, a.desktopWidth, a.desktopHeight, a.desktopBits,
                                  a.desktopFrequency}),
            (std::vector<int32_t>{0, 0, 640, 480, 8, 60}));
  // For unreadable settings the getters answer -1, not the 8 bits and 60 Hz stored in the table.
  EXPECT_EQ(GraphicsGetDisplayColourDepth(), -1);
  EXPECT_EQ(GraphicsGetDisplayFrequency(), -1);
}

// The match ignores case, as the upper-case second case shows, and the vanilla option suppresses
// it for the same text. A non-matching description never switches. Both device flags and the
// single console line follow the same decision.
TEST_F(FakeGraphicsTest, AnIntelAdapterInAnyCaseTurnsManualClearsOnUnlessVanilla) {
  struct Case {
    const char* description;
    bool vanilla;
    bool manual;
  };
  for (const Case& c : {Case{"Intel(R) HD Graphics 620", false, true}, Case{"MOBILE INTEL 965", false, true},
                        Case{"Mobile Intel 965", true, false}, Case{"llvmpipe (LLVM 15.0.6, 256 bits)", false, false}}) {
    // Each case starts from fresh graphics state and a fresh fake, because the adapter description
    // and start options are read during init.
    testsupport::ResetGraphicsState();
    FakeD3D_Reset();
    FakeD3D().adapters[0].description = c.description;
    // The third argument is the vanilla option; the first two force software vertices and manual
    // clears, as the last test in this file shows.
    D3D_SetStartOptions(false, false, c.vanilla);
    console.Clear();
    ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
    EXPECT_EQ(g_graphics.device.clearByQuads, c.manual) << c.description;
    EXPECT_EQ(g_graphics.device.singleUseBuffers, c.manual) << c.description;
    EXPECT_EQ(console.Count("Switching to manual clears\n"), c.manual ? 1 : 0) << c.description;
  }
  // The start options outlive the test, so they are set back to all false for the tests that
  // follow.
  D3D_SetStartOptions(false, false, false);
}

// Each setter sends exactly one request naming only the fields it was given, and -1 and 0 leave a
// field out. For example, GraphicsTestDisplayMode(800, 0, -1, 16) sends only width and bits, with
// CDS_TEST as its only flag.
TEST_F(FakeGraphicsTest, DisplaySettingChangesSetOnlyTheFieldsGiven) {
  struct Case {
    // Captureless lambdas convert to this plain function pointer.
    bool (*call)();
    uint32_t fields;
    uint32_t flags;
  };
  const Case cases[] = {
      {[] { return GraphicsSetDisplayMode(-1, -1, 75, -1); }, DM_DISPLAYFREQUENCY, 0},
      {[] { return GraphicsSetDisplayMode(800, 600, 60, 32); },
       DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_BITSPERPEL, 0},
      {[] { return GraphicsTestDisplayMode(800, 0, -1, 16); }, DM_PELSWIDTH | DM_BITSPERPEL, CDS_TEST},
      {[] { return GraphicsSetDisplaySize(1024, 768); }, DM_PELSWIDTH | DM_PELSHEIGHT, 0},
      {[] { return GraphicsSetDisplayFrequency(120); }, DM_DISPLAYFREQUENCY, 0},
      {[] { return GraphicsSetDisplayColourDepth(16); }, DM_BITSPERPEL, 0},
  };
  for (const Case& c : cases) {
    TheFakeDisplay().requests.clear();
    // The fake refuses changes until changeSucceeds is set, so every setter reports false here.
    EXPECT_FALSE(c.call());
    ASSERT_EQ(TheFakeDisplay().requests.size(), 1u);
    EXPECT_EQ(TheFakeDisplay().requests[0].first.fields, c.fields);
    EXPECT_EQ(TheFakeDisplay().requests[0].second, c.flags);
  }
  // The request list is cleared for each case, so after the loop it holds the colour-depth
  // request, and its 16 bits must reach the request itself.
  EXPECT_EQ(TheFakeDisplay().requests[0].first.bits, 16u);
  TheFakeDisplay().changeSucceeds = true;
  EXPECT_TRUE(GraphicsSetDisplayFrequency(60));
}

// Option values index small tables. Depth 1 and 2 give 16 and 32 bits, resolutions 1 to 6 run from
// 320 x 240 to 1600 x 1200, and frequencies 1 to 5 give 60, 70, 85, 100 and 120 Hz.
TEST_F(FakeGraphicsTest, GameOptionValuesMapToADisplayModeRequest) {
  struct Case {
    int32_t depth, resolution, frequency;
    uint32_t fields, width, height, hz, bits;
  };
  const uint32_t all = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_BITSPERPEL;
  const Case cases[] = {
      {1, 1, 1, all, 320, 240, 60, 16},     {2, 2, 2, all, 640, 480, 70, 32},
      {2, 3, 3, all, 800, 600, 85, 32},     {2, 4, 4, all, 1024, 768, 100, 32},
      {2, 5, 5, all, 1280, 1024, 120, 32},  {2, 6, 1, all, 1600, 1200, 60, 32},
      {0, 4, 6, DM_PELSWIDTH | DM_PELSHEIGHT, 1024, 768, 0, 0},  // 0 and values past the table: unchanged
      {3, 7, 2, DM_DISPLAYFREQUENCY, 0, 0, 70, 0},
      {-1, -2147483647 - 1, 2147483647, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TheFakeDisplay().requests.clear();
    // Even the last case, with every value out of range, still sends one request, just with no
    // fields set.
    EXPECT_FALSE(GraphicsSetDisplayModeFromOptions(c.depth, c.resolution, c.frequency));
    ASSERT_EQ(TheFakeDisplay().requests.size(), 1u);
    const OS_DisplayRequest& r = TheFakeDisplay().requests[0].first;
    EXPECT_EQ((std::vector<uint32_t>{r.fields, r.width, r.height, r.frequency, r.bits}),
              (std::vector<uint32_t>{c.fields, c.width, c.height, c.hz, c.bits}))
        << c.depth << " " << c.resolution << " " << c.frequency;
    EXPECT_EQ(TheFakeDisplay().requests[0].second, 0u);
  }
}

// While the window is inactive nothing moves, so X stays at its starting 0.
TEST_F(FakeGraphicsTest, TheCursorIsMovedOnlyWhileTheWindowIsActive) {
  GraphicsSetCursorPos(10, 20, false);
  EXPECT_EQ(GraphicsGetCursorX(), 0);
  GraphicsSetCursorPos(10, 20, true);
  EXPECT_EQ(GraphicsGetCursorX(), 10);
  EXPECT_EQ(GraphicsGetCursorY(), 20);
}

}  // namespace

namespace {

TEST_F(FakeGraphicsTest, CommandLineOptionsForceSoftwareVerticesAndManualClears) {
  // Software vertices show up in the logged CreateDevice arguments. Manual clears are turned on
  // without the console line, which only the adapter-description check prints.
  D3D_SetStartOptions(true, true, false);
  const bool created = GR_D3D_Init(nullptr, 640, 480, 0);
  // The options are cleared before the assertion, so a failed init cannot leave them set for later
  // tests.
  D3D_SetStartOptions(false, false, false);
  ASSERT_TRUE(created);
  EXPECT_EQ(FakeD3D().Lines("CreateDevice")[0].rfind("CreateDevice 0 1 0x22 ", 0), 0u);
  EXPECT_TRUE(g_graphics.device.clearByQuads);
  EXPECT_TRUE(g_graphics.device.singleUseBuffers);
  EXPECT_EQ(console.Count("Switching to manual clears\n"), 0);
}

}  // namespace
