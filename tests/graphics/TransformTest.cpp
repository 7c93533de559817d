// Transforms, the view area and its bounds, the visible region and clears: the device calls on
// the recording fake, and the pixels of the device clear and the drawn clear on OpenGL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Transform.h"
#include "testlib/GraphicsFixtures.h"

namespace {

using ::testing::ElementsAre;

class TransformTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
    GraphicsFlush();
    // The log is cleared after the set-up flush, so each test sees only its own device calls.
    FakeD3D().log.clear();
  }
};

TEST_F(TransformTest, DeviceClearsSendTheColourAsDeviceWordAndEveryFlag) {
  GR_Clear(0xFF0000FF);  // draw_clear(c_red)
  GR_ClearAlpha(0x00FF00, 0.5f);
  GR_ClearAlpha(0x00FF00, 3.0f);
  GraphicsClear(0xFF0000FF, 1.0f, 0, 0);  // no buffer: nothing
  // Each clear names all three buffers (0x7), depth 1 and stencil 0. 0xFF0000FF becomes the device
  // word 0xFFFF0000, alpha 0.5 becomes 0x7F, and alpha 3.0 is clamped to 0xFF.
  EXPECT_THAT(FakeD3D().Lines("Clear"),
              ElementsAre("Clear 0 0x7 0xFFFF0000 1 0", "Clear 0 0x7 0x7F00FF00 1 0", "Clear 0 0x7 0xFF00FF00 1 0"));
}

TEST_F(TransformTest, ADrawnDepthOnlyClearDrawsAQuadWithColourWritesOffAndPutsEverythingBack) {
  g_graphics.device.clearByQuads = true;
  Matrix world = MatrixIdentity();
  // Moving the world matrix shows whether the drawn clear puts the caller's matrices back.
  world.At(3, 0) = 5.0f;
  SetTransformMatrix(kMatrixWorld, world);
  Matrix projectionBefore;
  GetTransformMatrix(kMatrixProjection, projectionBefore);
  FakeD3D().log.clear();

  // A depth-only clear with clearByQuads set must draw its quad rather than call the device's
  // Clear.
  GraphicsClear(0, 1.0f, 0, kClearDepth);

  const std::vector<std::string>& log = FakeD3D().log;
  EXPECT_EQ(FakeD3D().Count("Clear"), 0);
  ASSERT_THAT(FakeD3D().Lines("DrawPrimitive"), ElementsAre("DrawPrimitive 5 0 2"));
  // Finds the index of the first log line equal to the given text, or -1 if it is absent.
  auto at = [&](const std::string& line) {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i] == line) return static_cast<int>(i);
    return -1;
  };
  const int draw = at("DrawPrimitive 5 0 2");
  EXPECT_GE(at("SetRenderState 168 0"), 0);
  // Colour writes must be off before the quad is drawn, or a depth-only clear would paint the
  // target.
  EXPECT_LT(at("SetRenderState 168 0"), draw);
  EXPECT_LT(at("SetRenderState 23 8"), draw);  // depth compare: always
  // The cache wants its old values again and the matrices are back.
  EXPECT_EQ(RenderStateCache::GetRenderState(kRS_ColourWrite), 15u);
  Matrix m;
  GetTransformMatrix(kMatrixWorld, m);
  EXPECT_EQ(m.At(3, 0), 5.0f);
  GetTransformMatrix(kMatrixProjection, m);
  EXPECT_EQ(m.At(3, 0), projectionBefore.At(3, 0));
  // The half-texel mode is still on after the clear.
  EXPECT_TRUE(g_graphics.transforms.halfTexel);
}

TEST_F(TransformTest, ATurnedViewAreaHasTheBoundsOfItsTurnedRectangle) {
  GR_SetViewArea(0.0f, 0.0f, 200.0f, 100.0f, 90.0f);
  const TransformState& t = g_graphics.transforms;
  // The turned rectangle is 100 wide and 200 high around the centre (100, 50). In single
  // precision the cosine of the turn is not quite 0: the left edge comes out at 49.999996 and
  // truncates to 49, one pixel wider than the rectangle.
  EXPECT_EQ(t.boundsLeft, 49);
  EXPECT_EQ(t.boundsRight, 150);
  EXPECT_EQ(t.boundsTop, -50);
  EXPECT_EQ(t.boundsBottom, 150);
  // A 0.0005-degree turn widens the rectangle by a fraction of a pixel. Left and top fall just
  // below 10 and 20 and truncate to 9 and 19, while right and bottom stay at 210 and 120.
  GR_SetViewArea(10.0f, 20.0f, 200.0f, 100.0f, 0.0005f);
  EXPECT_EQ(t.boundsLeft, 9);
  EXPECT_EQ(t.boundsTop, 19);
  EXPECT_EQ(t.boundsRight, 210);
  EXPECT_EQ(t.boundsBottom, 120);
}

TEST_F(TransformTest, ViewAreaBoundsBeyondThe32BitRangeAreHeldAtItsEdges) {
  // Sizes come from scripts and saved games: huge, infinite and NaN values give edge bounds.
  const TransformState& t = g_graphics.transforms;
  GR_SetViewArea(-3e9f, -1e30f, 6e9f, 1e38f, 0.0f);
  EXPECT_EQ(t.boundsLeft, INT32_MIN);
  EXPECT_EQ(t.boundsTop, INT32_MIN);
  EXPECT_EQ(t.boundsRight, INT32_MAX);
  EXPECT_EQ(t.boundsBottom, INT32_MAX);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  GR_SetViewArea(nan, 0.0f, std::numeric_limits<float>::infinity(), 10.0f, 45.0f);
  // A NaN position with an infinite width gives 0 for both horizontal edges, not an edge of the
  // range.
  EXPECT_EQ(t.boundsLeft, 0);
  EXPECT_EQ(t.boundsRight, 0);
  GR_SetViewArea(0.0f, 0.0f, 10.0f, 10.0f, nan);
  // A NaN angle alone is enough to give 0 bounds.
  EXPECT_EQ(t.boundsLeft, 0);
}

TEST_F(TransformTest, EachProjectionSetIsShiftedOnceByTheViewportOfItsTime) {
  Matrix p = MatrixIdentity();
  p.At(3, 0) = 0.25f;
  p.At(3, 1) = 0.5f;
  GR_SetViewport(0, 0, 200, 100);
  SetTransformMatrix(kMatrixProjection, p);
  // Setting the same matrix twice must not shift it twice. The shift is applied to the argument,
  // not to the stored copy.
  SetTransformMatrix(kMatrixProjection, p);
  Matrix stored;
  GetTransformMatrix(kMatrixProjection, stored);
  // At viewport 200 x 100 the shift is -1 / 200 in x and +1 / 100 in y.
  EXPECT_FLOAT_EQ(stored.At(3, 0), 0.25f - 1.0f / 200.0f);
  EXPECT_FLOAT_EQ(stored.At(3, 1), 0.5f + 1.0f / 100.0f);
  GR_SetViewport(0, 0, 400, 50);
  // A later set uses the viewport current at that moment: 1 / 400 and 1 / 50.
  SetTransformMatrix(kMatrixProjection, p);
  GetTransformMatrix(kMatrixProjection, stored);
  EXPECT_FLOAT_EQ(stored.At(3, 0), 0.25f - 1.0f / 400.0f);
  EXPECT_FLOAT_EQ(stored.At(3, 1), 0.5f + 1.0f / 50.0f);
  // The product holds the shifted copy.
  GetTransformMatrix(kMatrixWorldViewProjection, stored);
  Matrix expected;
  MatrixMultiply(expected, g_graphics.transforms.matrices[kMatrixWorldView],
                 g_graphics.transforms.matrices[kMatrixProjection]);
  EXPECT_EQ(stored.At(3, 0), expected.At(3, 0));
}

TEST_F(TransformTest, MatrixInverseInvertsAndLeavesASingularMatrixAlone) {
  Matrix zero = {};
  // A singular matrix makes the inverse return false and leaves every element as it was.
  EXPECT_FALSE(MatrixInverse(zero));
  for (float v : zero.m) EXPECT_EQ(v, 0.0f);
  Matrix m = MatrixIdentity();
  m.At(0, 0) = 2.0f;
  m.At(3, 0) = 4.0f;
  m.At(3, 1) = -6.0f;
  ASSERT_TRUE(MatrixInverse(m));
  EXPECT_FLOAT_EQ(m.At(0, 0), 0.5f);
  // The inverse of a scale of 2 with a move of (4, -6) is a scale of 0.5 with a move of (-4 / 2,
  // 6).
  EXPECT_FLOAT_EQ(m.At(3, 0), -2.0f);
  EXPECT_FLOAT_EQ(m.At(3, 1), 6.0f);
}

TEST_F(TransformTest, TheVisibleRegionIsTheViewBoundsCarriedBackThroughTheWorldMatrix) {
  GR_SetViewArea(0.0f, 0.0f, 100.0f, 50.0f, 0.0f);
  Matrix world = MatrixIdentity();
  world.At(3, 0) = 10.0f;
  world.At(3, 1) = 20.0f;
  SetTransformMatrix(kMatrixWorld, world);
  // Invalidating first makes the update recompute the region rather than keep an earlier one.
  GR_InvalidateVisibleRegion();
  GR_UpdateVisibleRegion();
  const TransformState& t = g_graphics.transforms;
  // Each edge is the view bound minus the world move of (10, 20).
  EXPECT_EQ(t.visibleMinX, t.boundsLeft - 10);
  EXPECT_EQ(t.visibleMaxX, t.boundsRight - 10);
  EXPECT_EQ(t.visibleMinY, t.boundsTop - 20);
  EXPECT_EQ(t.visibleMaxY, t.boundsBottom - 20);
  EXPECT_FALSE(t.visibleRegionStale);
}

TEST_F(TransformTest, LightsGoStraightToTheDevice) {
  GR_SetAmbientLight(0x0000FF);
  // Light 9 reaches the device as light 1 and is set as type 3. Point light 2 stays index 2 as
  // type 1. Enabling light 10 enables device light 2.
  GR_SetDirectionalLight(9, 0.0f, 0.0f, 1.0f, 0xFFFFFF);
  GR_SetPointLight(2, 1.0f, 2.0f, 3.0f, 50.0f, 0xFFFFFF);
  GR_EnableLight(10, true);
  EXPECT_THAT(FakeD3D().Lines("Set"),
              ElementsAre("SetMaterial", "SetRenderState 139 16711680", "SetLight 1 3", "SetLight 2 1"));
  EXPECT_THAT(FakeD3D().Lines("LightEnable"), ElementsAre("LightEnable 2 1"));
}

// ---- Pixels ----

class TransformGLTest : public testsupport::HeadlessGLTest {
 protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    // A 64 x 48 device keeps the read-back small while leaving room around the inner viewport.
    ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
  }
};

TEST_F(TransformGLTest, DrawnAndDeviceClearsGiveTheSamePixels) {
  for (uint32_t flags : {kClearTarget, kClearTarget | kClearDepth | kClearStencil}) {
    g_graphics.device.clearByQuads = false;
    // Each pass starts from a black target cleared by the device over the full viewport.
    GraphicsClear(0xFF000000, 1.0f, 0, kClearTarget);
    GR_SetViewport(8, 4, 40, 30);
    // The inner viewport limits the clear to 40 x 30 pixels at (8, 4). The second pass repeats the
    // same clear drawn as quads.
    GraphicsClear(0x80402010, 1.0f, 0, flags);
    GraphicsFlush();
    const std::vector<uint32_t> device = ReadBack(0, 0, 64, 48);

    GR_SetViewport(0, 0, 64, 48);
    GraphicsClear(0xFF000000, 1.0f, 0, kClearTarget);
    g_graphics.device.clearByQuads = true;
    GR_SetViewport(8, 4, 40, 30);
    GraphicsClear(0x80402010, 1.0f, 0, flags);
    GraphicsFlush();
    const std::vector<uint32_t> drawn = ReadBack(0, 0, 64, 48);
    ASSERT_EQ(device.size(), 64u * 48u);
    // Pixel (20, 10) lies inside the viewport. The colour's half-transparent alpha is kept, and
    // its low and third bytes trade places in the read-back.
    EXPECT_EQ(device[10 * 64 + 20], 0x80102040u);
    EXPECT_EQ(device, drawn) << flags;
    // The full viewport is restored so the next pass's black clear covers the whole target.
    GR_SetViewport(0, 0, 64, 48);
  }
}

}  // namespace
