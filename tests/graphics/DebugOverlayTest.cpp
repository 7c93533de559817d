// The debug overlay's drawing on the recording fake under a fixed clock: outlined text (four
// outline copies, then the text, and its width), tab stops from the screen's left, colour order
// for text and rectangles, wrapped and centred text, the bar row's ticks, the bars left to a
// debugger pause, the rate line, the frame-rate statistics, the bar stack's limits, the state
// put back after drawing, and the audio views drawn for their flag bits; on OpenGL, a bar's pixels.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "debug/Debug_State.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_Fake.h"
#include "graphics/device/D3D_Types.h"
#include "option/Option_Main.h"
#include "os/OS_Clock.h"
#include "support/GameHeader.h"
#include "support/Support_State.h"
#include "testlib/GraphicsFixtures.h"

namespace {

struct V {
  float x, y, z;
  uint32_t colour;
  float u = 0, v = 0;
};

int32_t GlyphWidth(char c) { return g_BuiltinFontGlyphs[static_cast<unsigned char>(c) - kBuiltinFontFirst][2]; }

// A clock that moves only when the test says.
int64_t s_now = 0;
const TimingClockSource kTestClock = {[] { return int64_t{1000000}; }, [] { return s_now; },
                                      [] { return static_cast<uint32_t>(s_now / 1000); }, [](int64_t) {},
                                      [](int64_t us) { s_now += us; }};
void UseTestClock() {
  s_now = 5000000;
  Timing_SetClockSource(&kTestClock);
  Timing_Init();
}
void DropTestClock() {
  Timing_SetClockSource(nullptr);
  Timing_Init();
}

class DebugOverlayTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
    UseTestClock();
    DebugOverlay_Init();
    DebugOverlay_SetDrawDirect(true);  // the glyphs themselves, not the kept images laid
    GraphicsFlush();
  }
  void TearDown() override {
    DropTestClock();
    g_support.frameLoop.debuggerPaused = false;
    DebugOverlay_SetAudioViews(nullptr, nullptr);
    DebugOverlay_SetDrawDirect(false);
    Debug_SetOverlayFlags(0);
    FakeGraphicsTest::TearDown();
  }
  std::vector<V> Open() const {
    std::vector<V> out;
    const BatchVertexBuffer* b = g_graphics.vertexBatch.current;
    if (b == nullptr || g_graphics.vertexBatch.kind < 0) return out;
    for (int32_t i = 0; i < b->nextFree - b->batchStart; ++i) {
      V v{};
      std::memcpy(&v, g_graphics.vertexBatch.base + static_cast<size_t>(i) * g_graphics.vertexBatch.stride,
                  static_cast<size_t>(g_graphics.vertexBatch.stride));
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(DebugOverlayTest, OutlinedTextDrawsFourOutlineCopiesThenTheTextAndAnswersItsWidthPlusTwo) {
  const int32_t width = DebugText_DrawOutlined(20, 30, 0xFF000000u, 0xFF112233u, "%s", "AB");
  EXPECT_EQ(width, GlyphWidth('A') + GlyphWidth('B') + 2);
  EXPECT_EQ(DebugText_Width("AB", 2048), GlyphWidth('A') + GlyphWidth('B'));
  EXPECT_EQ(DebugText_Width("AB", 1), GlyphWidth('A'));
  const std::vector<V> v = Open();
  ASSERT_EQ(v.size(), 5u * 2u * 6u);
  const float expected[5][2] = {{19, 29}, {21, 29}, {19, 31}, {21, 31}, {20, 30}};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const V& first = v[static_cast<size_t>(k) * 12];
    EXPECT_FLOAT_EQ(first.x, expected[k][0]);
    EXPECT_FLOAT_EQ(first.y, expected[k][1]);
    EXPECT_FLOAT_EQ(first.z, 0.7f);
    // Script order in, device order out: red and blue exchanged.
    EXPECT_EQ(first.colour, k < 4 ? 0xFF000000u : 0xFF332211u);
    EXPECT_FLOAT_EQ(v[static_cast<size_t>(k) * 12 + 6].x, expected[k][0] + static_cast<float>(GlyphWidth('A')));
  }
  EXPECT_EQ(DebugText_DrawOutlined(0, 0, 0, 0, nullptr), 0);
}

TEST_F(DebugOverlayTest, ATabMovesToTheNextMultipleOfSixtyFourFromTheScreensLeftAndSpacesDrawNothing) {
  struct Case {
    float x;
    const char* text;
    float secondX;  // where the second drawn glyph starts
  } cases[] = {
      {10, "A\tB", 64},
      {70, "A\tB", 128},
      {10, "A B", 10.0f + static_cast<float>(GlyphWidth('A') + GlyphWidth(' '))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GraphicsFlush();
    DebugText_DrawRun(c.x, 5.5f, 1.0f, 1.0f, 0xFFFFFFFFu, c.text, 100);
    const std::vector<V> v = Open();
    ASSERT_EQ(v.size(), 12u);  // the tab and the space give their vertices back
    EXPECT_FLOAT_EQ(v[0].x, c.x);
    EXPECT_FLOAT_EQ(v[0].y, 5.0f);
    EXPECT_FLOAT_EQ(v[6].x, c.secondX);
  }
}

TEST_F(DebugOverlayTest, ARectangleIsAStripInItsColourUnchanged) {
  DebugOverlay_FillRect(10, 20, 100, 15, 0xFF112233u);
  EXPECT_EQ(g_graphics.vertexBatch.kind, static_cast<int32_t>(D3DPT_TRIANGLESTRIP));
  const std::vector<V> v = Open();
  ASSERT_EQ(v.size(), 4u);
  const float corners[4][2] = {{10, 35}, {10, 20}, {110, 35}, {110, 20}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, corners[k][0]);
    EXPECT_FLOAT_EQ(v[k].y, corners[k][1]);
    EXPECT_EQ(v[k].colour, 0xFF112233u);
  }
}

TEST_F(DebugOverlayTest, WrappedTextBreaksAfterWordsOneLineHeightApartAndCentresOnRequest) {
  const float lh = static_cast<float>(DebugOverlay_LineHeight());
  ASSERT_GT(lh, 0.0f);
  // A newline ends a line; leading spaces are skipped; the answer is the last line's width.
  EXPECT_EQ(DebugText_DrawWrapped(10, 50, 0, 0xFFFFFFFFu, "%s", "AB C\n  DE"), GlyphWidth('D') + GlyphWidth('E'));
  std::vector<V> v = Open();
  ASSERT_EQ(v.size(), 5u * 6u);
  EXPECT_FLOAT_EQ(v[0].x, 10);
  EXPECT_FLOAT_EQ(v[0].y, 50);
  EXPECT_FLOAT_EQ(v[18].x, 10);
  EXPECT_FLOAT_EQ(v[18].y, 50 + lh);
  // Centred: (640 - 4 - width) / 2; the outline first at (-1, 0), (+1, 0), (0, -1), (0, +2).
  GraphicsFlush();
  DebugText_DrawWrapped(kDebugTextCentre, 50, 0xFF000000u, 0xFFFFFFFFu, "%s", "AB");
  v = Open();
  ASSERT_EQ(v.size(), 5u * 2u * 6u);
  const float cx = static_cast<float>((636 - GlyphWidth('A') - GlyphWidth('B')) / 2);
  const float expected[5][2] = {{cx - 1, 50}, {cx + 1, 50}, {cx, 49}, {cx, 52}, {cx, 50}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(v[static_cast<size_t>(k) * 12].x, expected[k][0]);
    EXPECT_FLOAT_EQ(v[static_cast<size_t>(k) * 12].y, expected[k][1]);
  }
}

TEST_F(DebugOverlayTest, LongTextWrapsWithinTheWidthWithoutSplittingWordsAndCutsAWordWiderThanALine) {
  const float lh = static_cast<float>(DebugOverlay_LineHeight());
  const float uA = static_cast<float>(g_BuiltinFontGlyphs['A' - kBuiltinFontFirst][0]) / 256.0f;
  std::string words;
  for (int i = 0; i < 120; ++i) words += "AB ";
  std::string wide(400, 'W');
  struct Case {
    const std::string* text;
    bool wholeWords;
  } cases[] = {{&words, true}, {&wide, false}};
  for (const Case& c : cases) {
    GraphicsFlush();
    DebugText_DrawWrapped(0, 0, 0, 0xFFFFFFFFu, "%s", c.text->c_str());
    const std::vector<V> v = Open();
    ASSERT_FALSE(v.empty());
    float lineY = -1;
    int lines = 0;
    size_t glyphs = 0, firstLine = 0;
    for (size_t q = 0; q < v.size(); q += 6, ++glyphs) {
      EXPECT_LE(v[q + 4].x, 636.0f);  // every glyph ends within the width
      if (v[q].y != lineY) {
        lineY = v[q].y;
        EXPECT_FLOAT_EQ(lineY, static_cast<float>(lines) * lh);
        if (c.wholeWords) {
          EXPECT_FLOAT_EQ(v[q].u, uA);  // lines start at a word
        }
        ++lines;
      }
      if (lines == 1) ++firstLine;
    }
    EXPECT_GT(lines, 1);
    EXPECT_EQ(glyphs, c.wholeWords ? 240u : 400u);  // nothing lost
    if (!c.wholeWords) {
      EXPECT_EQ(firstLine, static_cast<size_t>(636 / GlyphWidth('W')));  // as many as fit
    }
  }
}

TEST_F(DebugOverlayTest, TheTicksStandAtEachQuarterOfTheWidthAndNoBarsWhileTheDebuggerHoldsTheGame) {
  TimingMarkers_BeginFrame();
  TimingMarkers_Draw();
  EXPECT_EQ(g_graphics.vertexBatch.kind, static_cast<int32_t>(D3DPT_LINELIST));
  const std::vector<V> v = Open();
  ASSERT_EQ(v.size(), 10u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(v[k * 2].x, static_cast<float>(k * 160));
    EXPECT_FLOAT_EQ(v[k * 2 + 1].x, static_cast<float>(k * 160));
    EXPECT_FLOAT_EQ(v[k * 2].y, 8);
    EXPECT_FLOAT_EQ(v[k * 2 + 1].y, 20);
    EXPECT_EQ(v[k * 2].colour, 0xFFFFFFFFu);
  }
  GraphicsFlush();
  g_support.frameLoop.debuggerPaused = true;
  FakeD3D().log.clear();
  TimingMarkers_Draw();
  GraphicsFlush();
  EXPECT_EQ(FakeD3D().Count("DrawPrimitive"), 0);
}

// The kind and primitive count of each draw the fake device saw.
std::vector<std::pair<int, int>> Draws() {
  std::vector<std::pair<int, int>> out;
  for (const std::string& line : FakeD3D().Lines("DrawPrimitive ")) {
    int type = 0, start = 0, count = 0;
    std::sscanf(line.c_str(), "DrawPrimitive %d %d %d", &type, &start, &count);
    out.emplace_back(type, count);
  }
  return out;
}

TEST_F(DebugOverlayTest, TheShownOverlayDrawsTheLastFramesBarsTicksAndTheRateLineAndTheRateIsMeasured) {
  Debug_SetOverlayFlags(kDebugOverlayShown);
  TimingMarkers_BeginFrame();
  TimingMarkerPush(0xFF0000FFu, "Update");
  s_now += 20000;
  TimingMarkerPop();
  TimingMarkers_BeginFrame();  // the next step: the frame before is what the row shows
  DebugOverlay_BeginScene();
  s_now += 33333;
  FakeD3D().log.clear();
  DrawDebugOverlay();
  EXPECT_FLOAT_EQ(g_graphics.overlay.rate, 1000000.0f / 33333.0f);
  EXPECT_EQ(TimingMarkers_Filling().markers[0].end, static_cast<uint64_t>(Timing_GetMicroseconds()));  // "Total" closed
  EXPECT_EQ(TimingMarkers_Shown().count, 2);
  // Two bars, five ticks, then "30fps" "(n)(m)" with single-digit counters: 11 glyphs, five times.
  const std::vector<std::pair<int, int>> draws = Draws();
  const std::vector<std::pair<int, int>> expected = {
      {static_cast<int>(D3DPT_TRIANGLELIST), 4}, {static_cast<int>(D3DPT_LINELIST), 5},
      {static_cast<int>(D3DPT_TRIANGLELIST), 5 * 11 * 2}};
  EXPECT_EQ(draws, expected);
  // Hidden: nothing drawn.
  Debug_SetOverlayFlags(0);
  TimingMarkers_BeginFrame();
  FakeD3D().log.clear();
  DrawDebugOverlay();
  EXPECT_EQ(FakeD3D().Count("DrawPrimitive"), 0);
}

TEST_F(DebugOverlayTest, AFrameEndsAtTheNextFrameStartWithEveryBarClosedAndASecondSceneLeavesTotalAlone) {
  TimingMarkers_BeginFrame();
  const int64_t start = Timing_GetMicroseconds();
  DebugOverlay_BeginScene();
  s_now += 1000;
  TimingMarkerPush(0xFF00FFFFu, "Draw");  // still open when the frame ends
  s_now += 1000;
  DrawDebugOverlay();  // the scene's end closes "Total" only
  s_now += 1000;
  DrawDebugOverlay();  // a second scene in the same frame
  {
    const TimingMarkerList& filling = TimingMarkers_Filling();
    EXPECT_EQ(filling.markers[0].end, static_cast<uint64_t>(start + 2000));
    EXPECT_EQ(filling.markers[1].end, 0u);
  }
  TimingMarkerPush(0xFF008080u, "Scroll");  // after the scene's end: still this frame's
  s_now += 500;
  TimingMarkerPop();
  s_now += 500;
  TimingMarkers_BeginFrame();
  const TimingMarkerList& shown = TimingMarkers_Shown();
  ASSERT_EQ(shown.count, 3);
  EXPECT_EQ(shown.frameStart, start);
  EXPECT_STREQ(shown.markers[1].name, "Draw");
  EXPECT_EQ(shown.markers[1].end, static_cast<uint64_t>(start + 4000));  // closed by the frame start
  EXPECT_STREQ(shown.markers[2].name, "Scroll");
  EXPECT_EQ(shown.markers[2].end - shown.markers[2].start, 500u);
  EXPECT_EQ(TimingMarkers_Filling().count, 1);  // the new frame: "Total" alone
  EXPECT_EQ(g_graphics.overlay.openCount, 0);
}

TEST_F(DebugOverlayTest, TheFirst101FramesKeepTheStatisticsAtTheirStartValuesAndTheSummaryPrintsThem) {
  for (int frame = 0; frame < 101; ++frame) {
    DebugOverlay_BeginScene();
    s_now += 25000;
    DrawDebugOverlay();
  }
  EXPECT_EQ(g_graphics.overlay.minFps, 2147483647);
  EXPECT_EQ(g_graphics.overlay.maxFps, -2147483647 - 1);
  EXPECT_EQ(g_graphics.overlay.avgFps, 30);
  console.Clear();
  DebugOverlay_PrintFPSSummary();
  const std::string dashes(63, '-');
  EXPECT_EQ(console.Text(), dashes + "\nminFPS, maxFPS, avgFPS\n2147483647, -2147483648, 30\n" + dashes + "\n");
  DebugOverlay_BeginScene();
  s_now += 25000;
  DrawDebugOverlay();
  EXPECT_EQ(g_graphics.overlay.minFps, 40);
  EXPECT_EQ(g_graphics.overlay.maxFps, 40);
  EXPECT_EQ(g_graphics.overlay.avgFps, 35);
}

TEST_F(DebugOverlayTest, APushWithNoRoomIsIgnoredAndSoIsItsPopSoTheOuterBarsCloseWhereTheyShould) {
  struct Case {
    int depth;       // bars nested
    int flatBefore;  // bars pushed and popped first (after "Total")
  } cases[] = {{kTimingMarkerDepth + 2, 0}, {2, kTimingMarkerCount - 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    TimingMarkers_BeginFrame();
    for (int i = 0; i < c.flatBefore; ++i) {
      TimingMarkerPush(1, "flat");
      TimingMarkerPop();
    }
    for (int i = 0; i < c.depth; ++i) TimingMarkerPush(2, "nested");
    const DebugOverlayState& o = g_graphics.overlay;
    const TimingMarkerList& list = TimingMarkers_Filling();
    const int32_t kept = o.openCount;
    EXPECT_LE(kept, kTimingMarkerDepth);
    EXPECT_LE(list.count, kTimingMarkerCount);
    const int ignored = c.depth - kept;
    ASSERT_GT(ignored, 0);
    s_now += 100;
    const int32_t innermost = o.openMarkers[kept - 1];
    for (int i = 0; i < ignored; ++i) TimingMarkerPop();
    EXPECT_EQ(o.openCount, kept);  // the ignored pushes' pops closed nothing
    EXPECT_EQ(list.markers[innermost].end, 0u);
    TimingMarkerPop();
    EXPECT_EQ(o.openCount, kept - 1);
    EXPECT_EQ(list.markers[innermost].end, static_cast<uint64_t>(Timing_GetMicroseconds()));
    DrawDebugOverlay();
  }
}

// The centre of a cell of the 10 x 10 tap grid over the 640 x 480 game.
std::pair<int32_t, int32_t> Cell(int32_t column, int32_t row) { return {column * 64 + 32, row * 48 + 24}; }

TEST_F(DebugOverlayTest, TapSequencesAdvanceWithinTheirToleranceRestartOnAWrongTapAndIgnoreTapsOffTheGrid) {
  // The opening sequence, each tap one cell off where the tolerance allows: the last tap completes it.
  const std::pair<int32_t, int32_t> open[7] = {Cell(1, 1), Cell(8, 0), Cell(9, 8), Cell(0, 9),
                                               Cell(0, 0), Cell(9, 1), Cell(9, 9)};
  int32_t progress = 0;
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const bool done = DebugOverlay_MatchTapSequence(&progress, kDebugOverlayOpenSequence, 7, open[i].first, open[i].second);
    EXPECT_EQ(done, i == 6);
    EXPECT_EQ(progress, i == 6 ? 0 : i + 1);
  }
  struct Case {
    const char* what;
    int32_t x, y;
    int32_t progressAfter;  // from 3
  } cases[] = {
      {"the right cell", Cell(0, 9).first, Cell(0, 9).second, 4},
      {"two cells off", Cell(2, 9).first, Cell(2, 9).second, 0},
      {"the first step's cell", Cell(0, 0).first, Cell(0, 0).second, 0},
      {"left of the grid", -1, 100, 3},
      {"right of the grid", 640, 100, 3},
      {"below the grid", 100, 480, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    progress = 3;
    EXPECT_FALSE(DebugOverlay_MatchTapSequence(&progress, kDebugOverlayOpenSequence, 7, c.x, c.y));
    EXPECT_EQ(progress, c.progressAfter);
  }
  // The toggle sequence has its own cells: the opening sequence's third tap is wrong there.
  progress = 2;
  EXPECT_FALSE(DebugOverlay_MatchTapSequence(&progress, kDebugOverlayToggleSequence, 8, Cell(9, 9).first,
                                             Cell(9, 9).second));
  EXPECT_EQ(progress, 0);
}

DebugOverlayPointer s_pointer;

TEST_F(DebugOverlayTest, TapsOpenTheMenuCloseItOpenTheTogglePageAndFlipItsSwitches) {
  DebugOverlay_SetSources([](DebugOverlayPointer* p) { *p = s_pointer; }, nullptr);
  // The room is twice the back buffer: the pointer is scaled to it.
  auto Tap = [](int32_t x, int32_t y, int32_t roomWidth = 1280, int32_t roomHeight = 960) {
    s_pointer = {x * 640 / roomWidth, y * 480 / roomHeight, true, roomWidth, roomHeight};
    DebugOverlay_HandleInput();
  };
  auto TapCell = [&](int32_t column, int32_t row) { Tap(Cell(column, row).first, Cell(column, row).second); };
  // Without a tap nothing changes.
  s_pointer = {32, 24, false, 0, 0};
  DebugOverlay_HandleInput();
  EXPECT_EQ(g_graphics.overlay.tapProgress, 0);
  const int32_t open[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 0}, {9, 9}};
  for (const auto& c : open) TapCell(c[0], c[1]);
  EXPECT_EQ(g_Debug.DebugOverlayFlags, 0x01u);
  // The toggle sequence opens the page; a tap off the grid leaves its progress.
  const int32_t toggle[8][2] = {{0, 0}, {9, 0}, {0, 0}, {9, 0}, {0, 9}, {9, 9}, {0, 9}, {9, 9}};
  for (int i = 0; i < 8; ++i) {
    if (i == 4) Tap(2000, 100);
    TapCell(toggle[i][0], toggle[i][1]);
  }
  EXPECT_EQ(g_Debug.DebugOverlayFlags, 0x09u);
  struct Case {
    const char* what;
    int32_t x, y;
    uint32_t flags;  // from 0x09
  } cases[] = {
      {"FPS switch", 11, 11, 0x0B},         {"FPS switch's far corner", 73, 25, 0x0B},
      {"AUDIO switch", 11, 31, 0x19},       {"AUDIO switch's far corner", 73, 45, 0x19},
      {"left of AUDIO", 10, 35, 0x09},      {"below AUDIO", 40, 46, 0x09},
      {"CLOSE", 600, 88, 0x00},             {"CLOSE's top", 561, 81, 0x00},
      {"CLOSE's bottom", 623, 95, 0x00},    {"left of CLOSE", 560, 88, 0x09},
      {"right of CLOSE", 624, 88, 0x09},    {"below CLOSE", 600, 96, 0x09},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Debug_SetOverlayFlags(0x09);
    Tap(c.x, c.y, 640, 480);
    EXPECT_EQ(g_Debug.DebugOverlayFlags, c.flags);
  }
  DebugOverlay_SetSources(nullptr, nullptr);
}

// The glyph runs the text batch holds: (first glyph's x, y, glyphs drawn) for each run of glyphs
// on one line.
std::vector<std::array<int, 3>> TextRuns(const std::vector<V>& v) {
  std::vector<std::array<int, 3>> runs;
  float lastX1 = -1000, lastY = -1000;
  for (size_t q = 0; q + 5 < v.size(); q += 6) {
    if (v[q].y != lastY || v[q].x < lastX1) {
      runs.push_back({static_cast<int>(v[q].x), static_cast<int>(v[q].y), 0});
    }
    ++runs.back()[2];
    lastX1 = v[q + 4].x;
    lastY = v[q].y;
  }
  return runs;
}

int Glyphs(const std::string& text) {
  int n = 0;
  for (char c : text) n += c != ' ' ? 1 : 0;
  return n;
}

TEST_F(DebugOverlayTest, TheMenuDrawsItsBandBannerGameLineCloseAndTheTogglePagesSwitches) {
  const RunnerVersion version = DebugOverlay_Version();
  EXPECT_EQ(version.major, 0);
  EXPECT_EQ(version.minor, 1);
  ASSERT_NE(version.revision, nullptr);
  EXPECT_GT(std::strlen(version.revision), 0u);
  GameHeaderInfo header;
  header.gameName = "demo";
  GameHeader_SetLoaded(&header);
  g_Options.versionMajor = 2;
  g_Options.versionMinor = 7;
  DebugOverlay_SetSources(nullptr, [](DebugOverlayMenuInfo* info) { info->objectBarFlag = true; });
  char banner[256];
  std::snprintf(banner, sizeof(banner), "Tuvo Games Runner v%d.%d(%d)[%s]*", version.major, version.minor,
                version.build, version.revision);
  const std::string game = "Game : demo v2.7";
  auto Centred = [](const std::string& text) {
    return static_cast<int>((641.0f - static_cast<float>(DebugText_Width(text.c_str(), 2048))) * 0.5f);
  };
  struct Case {
    uint32_t flags;
    std::vector<std::array<int, 3>> runs;
  } cases[] = {
      {0x01, {{Centred(banner), 40, Glyphs(banner)}, {Centred(game), 54, Glyphs(game)}, {560, 80, 5}}},
      {0x0B,
       {{Centred(banner), 40, Glyphs(banner)},
        {Centred(game), 54, Glyphs(game)},
        {560, 80, 5},
        {10, 10, Glyphs("FPS : ON")},
        {10, 30, Glyphs("AUDIO : OFF")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Debug_SetOverlayFlags(c.flags);
    GraphicsFlush();
    FakeD3D().log.clear();
    DebugOverlay_DrawMenu();
    // The band went out first as a strip of two triangles; the texts wait in the batch.
    EXPECT_EQ(Draws(), (std::vector<std::pair<int, int>>{{static_cast<int>(D3DPT_TRIANGLESTRIP), 2}}));
    const std::vector<V> v = Open();
    for (const V& vertex : v) EXPECT_EQ(vertex.colour, 0xFFFFFFFFu);
    EXPECT_EQ(TextRuns(v), c.runs);
  }
  GameHeader_SetLoaded(nullptr);
  g_Options.versionMajor = g_Options.versionMinor = 0;
  DebugOverlay_SetSources(nullptr, nullptr);
}

int s_sourceViews = 0, s_syncViews = 0;
uint32_t s_shadingInView = 0;

TEST_F(DebugOverlayTest, TheAudioViewsAreDrawnForTheirBitsAndTheStatesComeBack) {
  DebugOverlay_SetAudioViews(
      [] {
        ++s_sourceViews;
        s_shadingInView = RenderStateCache::GetRenderState(kRS_ShadeMode);
      },
      [] { ++s_syncViews; });
  RenderStateCache::SetRenderState(kRS_DepthTest, 1);
  RenderStateCache::SetRenderState(kRS_Fog, 1);
  RenderStateCache::SetRenderState(kRS_ShadeMode, 2);
  struct Case {
    uint32_t flags;
    int source, sync;
  } cases[] = {{0x2, 0, 0}, {0x10, 1, 0}, {0x20, 0, 1}, {0x30, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    s_sourceViews = s_syncViews = 0;
    Debug_SetOverlayFlags(c.flags);
    TimingMarkers_BeginFrame();
    DrawDebugOverlay();
    EXPECT_EQ(s_sourceViews, c.source);
    EXPECT_EQ(s_syncViews, c.sync);
    EXPECT_EQ(RenderStateCache::GetRenderState(kRS_DepthTest), 1u);
    EXPECT_EQ(RenderStateCache::GetRenderState(kRS_Fog), 1u);
    EXPECT_EQ(RenderStateCache::GetRenderState(kRS_ShadeMode), 2u);  // flat (1) only while drawing
  }
  EXPECT_EQ(s_shadingInView, 1u);
}

}  // namespace

namespace {
// On OpenGL: the pixel projection puts a rectangle on exactly its pixels.
class DebugOverlayPixelTest : public testsupport::HeadlessGLTest {};
TEST_F(DebugOverlayPixelTest, APhaseOf33333MicrosecondsDrawsABarAcrossHalfTheWidth) {
  ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
  g_graphics.window.gameWidth = 640;
  UseTestClock();
  DebugOverlay_Init();
  GR_Clear(0xFF000000);
  TimingMarkers_BeginFrame();
  TimingMarkerPush(0xFF0000FFu, "Update");  // red in script order
  s_now += 33333;
  TimingMarkerPop();
  TimingMarkers_BeginFrame();  // the frame just finished is the one drawn
  DebugOverlay_BeginDraw();
  TimingMarkers_Draw();
  DebugOverlay_EndDraw();
  GraphicsFlush();
  const std::vector<uint32_t> row = ReadBack(0, 15, 640, 1);
  DropTestClock();
  ASSERT_EQ(row.size(), 640u);
  for (int x = 0; x < 640; ++x) {
    if (x % 160 <= 1 || x % 160 >= 159) continue;  // the ticks
    SCOPED_TRACE(x);
    EXPECT_EQ(row[static_cast<size_t>(x)] & 0xFFFFFFu, x < 320 ? 0xFF0000u : 0u);
  }
}

// The rate line and the menu laid from their kept images give the very pixels drawing them gives,
// over the whole back buffer, as the texts and the page change; the images are made once and
// redrawn when what they show changes (the rate line's on the CPU, in the frame its text changes).
TEST_F(DebugOverlayPixelTest, TheKeptRateLineAndMenuGiveThePixelsDrawingThemGives) {
  EmbeddedFiles_SetTable(EmbeddedFiles_ProgramTable());  // the debug font's sheet
  ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
  g_graphics.window.gameWidth = 640;
  UseTestClock();
  DebugOverlay_Init();
  ASSERT_NE(DebugOverlay_FontTexture(), nullptr);
  GameHeaderInfo header;
  header.gameName = "demo";
  GameHeader_SetLoaded(&header);
  // A frame of the game under the overlay: colours for the band to darken, one of them translucent.
  const auto frame = [this](uint32_t flags, int64_t micros, bool direct) {
    Debug_SetOverlayFlags(flags);
    DebugOverlay_SetDrawDirect(direct);
    GR_Clear(0xFF336699);
    DebugOverlay_BeginDraw();
    DebugOverlay_FillRect(100, 0, 200, 120, 0xFFCC8844u);
    DebugOverlay_FillRect(0, 5, 90, 30, 0x80FFFFFFu);
    DebugOverlay_EndDraw();
    TimingMarkers_BeginFrame();
    DebugOverlay_BeginScene();
    s_now += micros;
    DrawDebugOverlay();
    GraphicsFlush();
    return ReadBack(0, 0, 640, 480);
  };
  struct Case {
    uint32_t flags;
    int64_t micros;
    const char* rate;  // the rate line the image shows, null when hidden
    const char* page;  // a switch the menu's image shows, null without the menu
  } cases[] = {{0x0B, 33333, "30fps", "FPS : ON"},
               {0x0B, 25000, "40fps", "FPS : ON"},
               {0x09, 25000, nullptr, "FPS : OFF"},
               {0x02, 20000, "50fps", nullptr},
               {0x0B, 20000, "50fps", "FPS : ON"}};
  HardwareTexture *rateImage = nullptr, *menuImage = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.micros);
    SCOPED_TRACE(c.flags);
    frame(c.flags, c.micros, true);  // the bar row then shows a frame of this length
    const std::vector<uint32_t> drawn = frame(c.flags, c.micros, true);
    const std::vector<uint32_t> laid = frame(c.flags, c.micros, false);
    ASSERT_EQ(laid.size(), 640u * 480u);
    EXPECT_TRUE(laid == drawn);
    const DebugOverlayState& o = g_graphics.overlay;
    if (c.rate != nullptr) {
      ASSERT_TRUE(o.rateLayer.valid);
      EXPECT_EQ(std::strncmp(o.rateLayer.key, c.rate, std::strlen(c.rate)), 0) << o.rateLayer.key;
      if (rateImage == nullptr) rateImage = o.rateLayer.image;
      EXPECT_EQ(o.rateLayer.image, rateImage);
    }
    if (c.page != nullptr) {
      ASSERT_TRUE(o.menuLayer.valid);
      EXPECT_NE(std::strstr(o.menuLayer.key, c.page), nullptr) << o.menuLayer.key;
      if (menuImage == nullptr) menuImage = o.menuLayer.image;
      EXPECT_EQ(o.menuLayer.image, menuImage);
    }
  }
  // The rate line's text changes from frame to frame, wider then narrower: its image is rewritten
  // in place (what the wider text left is cleared) and still gives the pixels drawing gives.
  const std::vector<uint32_t> changed = frame(0x0B, 40000, false);
  EXPECT_EQ(std::strncmp(g_graphics.overlay.rateLayer.key, "25fps", 5), 0);
  EXPECT_EQ(g_graphics.overlay.rateLayer.image, rateImage);
  frame(0x0B, 20000, true);
  EXPECT_TRUE(frame(0x0B, 40000, true) == changed);
  frame(0x0B, 4000, false);
  EXPECT_EQ(std::strncmp(g_graphics.overlay.rateLayer.key, "250fps", 6), 0);
  const std::vector<uint32_t> narrower = frame(0x0B, 40000, false);
  EXPECT_EQ(std::strncmp(g_graphics.overlay.rateLayer.key, "25fps", 5), 0);
  frame(0x0B, 4000, true);
  EXPECT_TRUE(frame(0x0B, 40000, true) == narrower);
  DebugOverlay_SetDrawDirect(false);
  Debug_SetOverlayFlags(0);
  GameHeader_SetLoaded(nullptr);
  DropTestClock();
}

TEST_F(DebugOverlayPixelTest, ARectangleLandsOnItsPixels) {
  ASSERT_TRUE(testsupport::OpenTestDisplay(64, 32));
  GR_Clear(0xFF000000);
  RenderStateCache::SetRenderState(kRS_Culling, 1);  // the game's culling is switched off for it
  DebugOverlay_BeginDraw();
  DebugOverlay_FillRect(10, 4, 20, 8, 0xFFFFFFFFu);
  DebugOverlay_EndDraw();
  GraphicsFlush();
  const std::vector<uint32_t> pixels = ReadBack(0, 0, 64, 32);
  ASSERT_EQ(pixels.size(), 64u * 32u);
  int inside = 0, outside = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      if ((pixels[y * 64 + x] & 0xFFFFFFu) == 0) continue;
      (x >= 10 && x < 30 && y >= 4 && y < 12 ? inside : outside) += 1;
    }
  EXPECT_EQ(inside, 160);
  EXPECT_EQ(outside, 0);
}
}  // namespace
