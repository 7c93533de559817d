// The debug overlay's drawing on the recording fake: outlined text (four outline copies, then the
// text, and its width), tab stops from the screen's left, colour order for text and rectangles,
// the state put back after drawing, and the audio views drawn for their flag bits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "debug/Debug_State.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_Types.h"
#include "testlib/GraphicsFixtures.h"

namespace {

struct V {
  float x, y, z;
  uint32_t colour;
  float u = 0, v = 0;
};

int32_t GlyphWidth(char c) { return g_BuiltinFontGlyphs[static_cast<unsigned char>(c) - kBuiltinFontFirst][2]; }

class DebugOverlayTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
    DebugOverlay_Init();
    GraphicsFlush();
  }
  void TearDown() override {
    DebugOverlay_SetAudioViews(nullptr, nullptr);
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

int s_sourceViews = 0, s_syncViews = 0;

TEST_F(DebugOverlayTest, TheAudioViewsAreDrawnForTheirBitsAndTheStatesComeBack) {
  DebugOverlay_SetAudioViews([] { ++s_sourceViews; }, [] { ++s_syncViews; });
  RenderStateCache::SetRenderState(kRS_DepthTest, 1);
  RenderStateCache::SetRenderState(kRS_Fog, 1);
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
  }
}

}  // namespace

namespace {
// On OpenGL: the pixel projection puts a rectangle on exactly its pixels.
class DebugOverlayPixelTest : public testsupport::HeadlessGLTest {};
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
