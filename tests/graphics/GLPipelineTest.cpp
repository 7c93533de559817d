// The OpenGL back end's fixed-function pipeline, headless, read back as pixels: states set
// through the render-state cache (and the device where no setter exists yet), drawn through the
// device's vertex buffers in the start-up 2-D view of a 32 x 32 back buffer, where room
// coordinates are pixels and y grows downwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Transform.h"
#include "testlib/GraphicsFixtures.h"

namespace {

// Checks pixel results of the fixed-function pipeline through a fixture that re-initialises a
// kSize-square device for each test and hands out its device pointer. Each test sets states,
// clears, draws through Draw or DrawRect and reads single pixels with Pixel, comparing exactly or
// per channel with Near. Draw flushes the render-state cache before it builds a new vertex buffer,
// so cached states set before any Draw call apply to that draw, while states set on the device
// directly stay in place. Textures from MakeTexture live in the fixture until TearDown releases
// them.
constexpr int32_t kSize = 32;
constexpr uint32_t kLayout2D = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x142
constexpr uint32_t kLayout3D = kLayout2D | D3DFVF_NORMAL;                  // 0x152
constexpr uint32_t kLayoutPlain = D3DFVF_XYZ | D3DFVF_DIFFUSE;             // 0x42

// Holds every attribute any layout here uses; Draw copies only those its FVF flags ask for, in the
// order position, normal, diffuse, texture, so a vertex takes 16 bytes plain, 24 in kLayout2D and
// 36 in kLayout3D.
struct Vertex {
  float x, y, z;
  uint32_t colour;  // 0xAARRGGBB
  float u = 0.0f, v = 0.0f;
  float nx = 0.0f, ny = 0.0f, nz = -1.0f;  // towards the eye
};

// Formats failure messages only; "0x%08X" writes ten characters plus the terminator, which fits
// the 16-byte buffer.
std::string Hex(uint32_t argb) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", argb);
  return text;
}

// Each channel within `tolerance` (blending may be off by one).
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
  // Shifts 0, 8, 16 and 24 compare blue, green, red and alpha separately, so alpha must match
  // within the tolerance too; a = 0x81 against e = 0x80 passes at tolerance 1, 0x82 fails.
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (a - e > tolerance || e - a > tolerance)
      return ::testing::AssertionFailure() << Hex(actual) << " is not " << Hex(expected) << " +-" << tolerance;
  }
  return ::testing::AssertionSuccess();
}

// Fixture shared by every test below; each test starts from a fresh device, so states set in one
// test do not reach the next.
class PipelineTest : public testsupport::HeadlessGLTest {
 protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    // On a failed init the ASSERT ends SetUp with a fatal failure, gtest skips the test body, and
    // device stays nullptr.
    ASSERT_TRUE(GR_D3D_Init(nullptr, kSize, kSize, 0));
    device = g_graphics.device.device;
  }
  void TearDown() override {
    // Releases every texture MakeTexture handed out before the base fixture tears down, then
    // empties the deque so no pointer outlives the test.
    for (HardwareTexture& texture : m_textures) texture.texture->Release();
    m_textures.clear();
    HeadlessGLTest::TearDown();
  }

  // Clears colour, depth (1.0) and stencil (0); `argb` 0xAARRGGBB.
  static void Clear(uint32_t argb) {
    // Keeps alpha and green and swaps the red and blue bytes: 0xFF2878C8 becomes 0xFF C8 78 28,
    // i.e. 0xFFC87828, the order GraphicsClear takes here.
    GraphicsClear((argb & 0xFF00FF00u) | ((argb & 0xFF) << 16) | ((argb >> 16) & 0xFF), 1.0f, 0, 7);
  }

  // Applies the cached states and draws from a new vertex buffer.
  HRESULT Draw(uint32_t type, uint32_t count, const std::vector<Vertex>& vertices, uint32_t fvf = kLayout2D) {
    GraphicsFlush();
    std::vector<uint8_t> bytes;
    auto put = [&bytes](const void* data, size_t size) {
      const uint8_t* p = static_cast<const uint8_t*>(data);
      bytes.insert(bytes.end(), p, p + size);
    };
    // Packs each vertex field by field so that the bytes follow the FVF order and a flag that is
    // absent leaves its field out entirely.
    for (const Vertex& v : vertices) {
      put(&v.x, 12);
      if (fvf & D3DFVF_NORMAL) put(&v.nx, 12);
      if (fvf & D3DFVF_DIFFUSE) put(&v.colour, 4);
      if (fvf & D3DFVF_TEX1) put(&v.u, 8);
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The size is vertex count times stride, e.g. a rectangle in kLayout2D takes 4 x 24 = 96
    // bytes.
    HRESULT result = device->CreateVertexBuffer(static_cast<uint32_t>(bytes.size()), D3DUSAGE_WRITEONLY, fvf,
                                                D3DPOOL_MANAGED, &buffer);
    // A failed creation returns at once; no buffer exists to release.
    if (D3D_Failed(result)) return result;
    void* data = nullptr;
    result = buffer->Lock(0, 0, &data, 0);
    if (!D3D_Failed(result)) {
      std::memcpy(data, bytes.data(), bytes.size());
      buffer->Unlock();
      // Stride is recovered as bytes per vertex, 96 / 4 = 24 in the example above.
      device->SetStreamSource(0, buffer, 0, static_cast<uint32_t>(bytes.size() / vertices.size()));
      device->SetFVF(fvf);
      result = device->DrawPrimitive(type, 0, count);
      // Unbinds stream 0 before the release below so no stream keeps pointing at the freed buffer.
      device->SetStreamSource(0, nullptr, 0, 0);
    }
    // Runs whether or not Lock succeeded; a failed Lock's result is what Draw returns.
    buffer->Release();
    return result;
  }

  // A rectangle as a triangle strip, texture coordinates (u0, v0) at the top left to (u1, v1).
  static std::vector<Vertex> Rect(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f,
                                  float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f) {
    // Strip order is top left, top right, bottom left, bottom right; the first triangle turns
    // clockwise on the y-down screen, as the culling test defines it, and normals keep Vertex's
    // default facing the eye.
    return {{x0, y0, z, colour, u0, v0},
            {x1, y0, z, colour, u1, v0},
            {x0, y1, z, colour, u0, v1},
            {x1, y1, z, colour, u1, v1}};
  }
  // An ASSERT inside this void helper returns only from the helper, so a failed draw is reported
  // but the calling test goes on.
  void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f) {
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Rect(x0, y0, x1, y1, colour, z)), D3D_OK);
  }

  // An empty read-back yields a fixed marker value instead of indexing an empty vector, so the
  // comparison fails rather than crashing.
  uint32_t Pixel(int32_t x, int32_t y) {
    const std::vector<uint32_t> pixels = ReadBack(x, y, 1, 1);
    return pixels.empty() ? 0xDEADBEEF : pixels[0];
  }

  // A texture of width x height pixels (0xAARRGGBB, rows from the top), kept until the test ends.
  HardwareTexture* MakeTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
    HardwareTexture texture;
    // EXPECT instead of ASSERT because gtest's ASSERT macros work only in functions returning
    // void; failure is signalled by the nullptr return below.
    EXPECT_EQ(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture.texture), D3D_OK);
    if (texture.texture == nullptr) return nullptr;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture.texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Copies row by row because the locked pitch may be wider than width x 4 bytes.
    for (uint32_t row = 0; row < height; ++row)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * static_cast<size_t>(locked.Pitch),
                  pixels.data() + row * width, width * 4);
    EXPECT_EQ(texture.texture->UnlockRect(0), D3D_OK);
    // Stores a copy in the fixture and returns its address; the copy's texture is what TearDown
    // releases.
    m_textures.push_back(texture);
    return &m_textures.back();
  }

  IDirect3DDevice9* device = nullptr;

 private:
  std::deque<HardwareTexture> m_textures;  // a deque: the pointers handed out stay valid
};

// Destination clears to (40, 120, 200) opaque and a translucent source covers the whole target, so
// any pixel shows the blend.
TEST_F(PipelineTest, BlendModesMixColourAndAlphaWithTheSameFactors) {
  struct Case {
    int32_t mode;
    uint32_t expected;
  };
  // Source (200, 100, 0) at alpha 128 over (40, 120, 200) at alpha 255; alpha 0.5 over 1.0 leaves 191.
  const Case cases[] = {
      {0, 0xBF786E64},  // a s + (1 - a) d
      {1, 0xFF8CAAC8},  // a s + d
      {2, 0xBF6D7BC8},  // a s + (1 - s) d
      {3, 0x7F0949C8},  // (1 - s) d
      {7, 0xBF786E64},  // as 0
  };
  // Mode 0 red traced: a = 128 / 255 = 0.502, so 0.502 x 200 + 0.498 x 40 = 120.3, rounding to
  // 0x78; in mode 1 the alpha sum 64.3 + 255 saturates to 0xFF.
  for (const Case& c : cases) {
    Clear(0xFF2878C8);
    GR_SetBlendMode(c.mode);
    DrawRect(0, 0, kSize, kSize, 0x80C86400);
    EXPECT_TRUE(Near(Pixel(5, 7), c.expected, 1)) << "mode " << c.mode;
  }
  // Without blending the source replaces what was there.
  Clear(0xFF2878C8);
  // Switching blending off through the cache takes effect at the next Draw's flush, after the
  // loop's last blend mode.
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  DrawRect(0, 0, kSize, kSize, 0x80C86400);
  // Exact equality holds because no blend arithmetic runs; the source alpha 0x80 is written as is.
  EXPECT_EQ(Pixel(5, 7), 0x80C86400u);
}

TEST_F(PipelineTest, TheAlphaTestComparesTheRoundedAlphaWithTheReference) {
  struct Case {
    bool on;
    uint32_t compare;
    uint32_t alpha;
    bool kept;
  };
  // With reference 128, alpha 102 (0.4) fails GREATER and 153 (0.6) passes; 128 fails GREATER but
  // passes GREATEREQUAL and EQUAL; with the test off even 102 is kept.
  const Case cases[] = {
      {true, D3DCMP_GREATER, 102, false},  // 0.4
      {true, D3DCMP_GREATER, 153, true},   // 0.6
      {true, D3DCMP_GREATER, 128, false}, {true, D3DCMP_GREATEREQUAL, 128, true}, {true, D3DCMP_EQUAL, 128, true},
      {true, D3DCMP_LESS, 102, true},     {true, D3DCMP_NEVER, 255, false},       {false, D3DCMP_GREATER, 102, true},
  };
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  // The reference is set once and stays 128 for every case in the loop.
  GR_SetAlphaTestRef(128);
  for (const Case& c : cases) {
    Clear(0xFF000000);
    GR_SetAlphaTest(c.on);
    GR_SetAlphaTestFunc(c.compare);
    // White with the case's alpha on top; with blending off a kept pixel reads back this exact
    // value, alpha included.
    const uint32_t colour = (c.alpha << 24) | 0xFFFFFF;
    DrawRect(0, 0, kSize, kSize, colour);
    EXPECT_EQ(Pixel(16, 16), c.kept ? colour : 0xFF000000u) << c.compare << " " << c.alpha;
  }
  // Alpha 182 modulated by a texel of alpha 182 is 129.9: it rounds to 130.
  SetTextureStage(0, MakeTexture(1, 1, {0xB6FFFFFF}));
  GR_SetAlphaTest(true);
  GR_SetAlphaTestFunc(D3DCMP_EQUAL);
  GR_SetAlphaTestRef(130);
  Clear(0xFF000000);
  DrawRect(0, 0, kSize, kSize, 0xB6FFFFFF);
  // Any colour other than the black clear shows the fragment passed EQUAL against 130, which
  // truncating 129.9 down to 129 would have failed.
  EXPECT_NE(Pixel(16, 16), 0xFF000000u);
}

// A triangle is clockwise when its corners turn clockwise as seen on the screen (y down).
TEST_F(PipelineTest, CullingDropsTheTrianglesThatTurnTheCulledWay) {
  struct Case {
    uint32_t cached;  // index 8: 0 none, 1 clockwise, 2 counter-clockwise
    bool clockwiseDrawn, counterClockwiseDrawn;
  };
  const Case cases[] = {{0, true, true}, {1, false, true}, {2, true, false}};
  // Corners go right then down-left, clockwise with y down, covering pixel (3, 3); the second
  // triangle goes down then up-right, counter-clockwise, and covers (19, 19) since 19 + 19 is
  // below 48.
  const std::vector<Vertex> clockwise = {{0, 0, 0, 0xFF00FF00}, {16, 0, 0, 0xFF00FF00}, {0, 16, 0, 0xFF00FF00}};
  const std::vector<Vertex> counterClockwise = {
      {16, 16, 0, 0xFF0000FF}, {16, 32, 0, 0xFF0000FF}, {32, 16, 0, 0xFF0000FF}};
  for (const Case& c : cases) {
    Clear(0xFF000000);
    // Cached index 8 set directly; case 1 culls the clockwise triangle and case 2 the
    // counter-clockwise one.
    RenderStateCache::SetRenderState(kRS_Culling, c.cached);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 1, clockwise), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 1, counterClockwise), D3D_OK);
    EXPECT_EQ(Pixel(3, 3), c.clockwiseDrawn ? 0xFF00FF00u : 0xFF000000u) << c.cached;
    EXPECT_EQ(Pixel(19, 19), c.counterClockwiseDrawn ? 0xFF0000FFu : 0xFF000000u) << c.cached;
  }
  // The setter culls counter-clockwise triangles.
  Clear(0xFF000000);
  // The setter is called after the loop, whose last case left the cache at 2.
  GR_3D_SetCulling(true);
  ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 1, counterClockwise), D3D_OK);
  EXPECT_EQ(Pixel(19, 19), 0xFF000000u);
}

TEST_F(PipelineTest, WithTheDepthTestTheNearerRectangleWinsUnlessDepthWritesAreOff) {
  struct Case {
    bool writes;
    bool nearFirst;
    uint32_t overlap;
  };
  constexpr uint32_t kNear = 0xFF00FF00, kFar = 0xFFFF0000;
  const Case cases[] = {{true, true, kNear}, {true, false, kNear}, {false, true, kFar}};
  // Sets the global 3-D flag directly, as no setter is used for it here.
  g_graphics.renderStates.mode3D = true;
  GR_3D_SetHidden(true);
  for (const Case& c : cases) {
    Clear(0xFF000000);
    GR_3D_SetZWriteEnable(c.writes);
    for (int i = 0; i < 2; ++i) {
      // Picks the drawing order: when nearFirst is set the near rectangle goes in pass 0,
      // otherwise in pass 1.
      if ((i == 0) == c.nearFirst) {
        // z = -100 lies nearer the eye at z = -16000 than the far rectangle at z = 100.
        DrawRect(0, 0, 20, 20, kNear, -100.0f);
      } else {
        DrawRect(10, 10, 30, 30, kFar, 100.0f);
      }
    }
    // With depth writes on, the near one wins in either order; with writes off and near drawn
    // first, the depth buffer still holds the clear value 1.0, so the far rectangle passes and
    // covers the overlap at (15, 15).
    EXPECT_EQ(Pixel(15, 15), c.overlap) << c.writes << c.nearFirst;
    // Pixel (5, 5) is only inside the near rectangle and (25, 25) only inside the far one, so both
    // read their own colours in every case.
    EXPECT_EQ(Pixel(5, 5), kNear);
    EXPECT_EQ(Pixel(25, 25), kFar);
  }
}

TEST_F(PipelineTest, FlatShadingTakesTheFirstVertexColourAndGouraudMixesThem) {
  // A right triangle covering the upper-left half of the target, red at the origin, green at (32,
  // 0) and blue at (0, 32).
  const std::vector<Vertex> triangle = {{0, 0, 0, 0xFFFF0000}, {32, 0, 0, 0xFF00FF00}, {0, 32, 0, 0xFF0000FF}};
  GR_3D_SetShading(false);
  Clear(0xFF000000);
  ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 1, triangle), D3D_OK);
  // Each sample lies near a different corner, yet flat shading gives all three the first vertex's
  // red.
  for (const auto& [x, y] : {std::pair{2, 2}, std::pair{26, 2}, std::pair{2, 26}}) EXPECT_EQ(Pixel(x, y), 0xFFFF0000u);

  GR_3D_SetShading(true);
  Clear(0xFF000000);
  ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 1, triangle), D3D_OK);
  // Near each corner its colour leads; pixel (10, 10) is near the middle.
  const uint32_t nearGreen = Pixel(26, 2), nearBlue = Pixel(2, 26), middle = Pixel(10, 10);
  EXPECT_GT((nearGreen >> 8) & 0xFF, 200u) << Hex(nearGreen);
  EXPECT_GT(nearBlue & 0xFF, 200u) << Hex(nearBlue);
  // At pixel centre (10.5, 10.5) the green and blue weights are 10.5 / 32 = 0.33 each and red
  // 0.34, so each channel is about 84 to 88, inside 85 +- 25.
  for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((middle >> shift) & 0xFF), 85, 25) << Hex(middle);
}

TEST_F(PipelineTest, TheColourWriteMaskKeepsTheMaskedChannels) {
  Clear(0x40302010);
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  // Red and blue writable, green and alpha kept: white over 0x40302010 gives red 0xFF, green 0x20,
  // blue 0xFF and alpha 0x40.
  GR_SetColourWriteEnable(true, false, true, false);
  DrawRect(0, 0, kSize, kSize, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(8, 8), 0x40FF20FFu);
}

TEST_F(PipelineTest, StencilIncrementsWhereDrawnAndAnEqualTestDrawsOnlyThere) {
  Clear(0xFF000000);
  // Clear set the stencil to 0; ALWAYS with INCR adds 1 for each fragment drawn.
  RenderStateCache::SetRenderState(kRS_StencilEnable, 1);
  RenderStateCache::SetRenderState(kRS_StencilFunc, D3DCMP_ALWAYS);
  RenderStateCache::SetRenderState(kRS_StencilPass, D3DSTENCILOP_INCR);
  // Colour writes are off so the two marking passes change only the stencil buffer.
  GR_SetColourWriteEnable(false, false, false, false);
  DrawRect(0, 0, 16, 32, 0xFFFFFFFF);  // stencil 1 on the left
  DrawRect(0, 0, 8, 32, 0xFFFFFFFF);   // 2 on the left quarter
  GR_SetColourWriteEnable(true, true, true, true);
  RenderStateCache::SetRenderState(kRS_StencilFunc, D3DCMP_EQUAL);
  RenderStateCache::SetRenderState(kRS_StencilRef, 1);
  // KEEP so that the test pass below leaves the stencil values as marked.
  RenderStateCache::SetRenderState(kRS_StencilPass, D3DSTENCILOP_KEEP);
  // Only x 8 to 16 holds stencil 1: the left quarter holds 2 and the right half 0, so both stay
  // black.
  DrawRect(0, 0, kSize, kSize, 0xFF00FF00);
  EXPECT_EQ(Pixel(4, 10), 0xFF000000u);
  EXPECT_EQ(Pixel(12, 10), 0xFF00FF00u);
  EXPECT_EQ(Pixel(24, 10), 0xFF000000u);
}

// In the 2-D view the eye is at z = -16000: a rectangle at z = 0 lies 16000 away, half-way
// through fog from 8000 to 24000.
TEST_F(PipelineTest, LinearFogMixesTowardsTheFogColourByDepthAndLeavesAlpha) {
  Clear(0xFF000000);
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  GR_SetFog(true, 0xFF0000, 8000, 24000);         // blue
  // Distance 6000 from the eye is before the fog start, so fog factor 1 and no fog.
  DrawRect(0, 0, 10, 32, 0x80FF0000, -10000.0f);  // before the start: no fog
  DrawRect(10, 0, 20, 32, 0x80FF0000, 0.0f);
  DrawRect(20, 0, 32, 32, 0x80FF0000, 10000.0f);  // beyond the end: all fog
  EXPECT_EQ(Pixel(5, 5), 0x80FF0000u);
  // Linear factor (24000 - 16000) / (24000 - 8000) = 0.5 mixes red 255 and blue 255 to about 0x80
  // each, leaving alpha 0x80.
  EXPECT_TRUE(Near(Pixel(15, 5), 0x80800080u, 1));
  // Distance 26000 is past the end, factor 0: colour is entirely the fog colour while alpha stays
  // 0x80.
  EXPECT_EQ(Pixel(25, 5), 0x800000FFu);
  // Switched off, the same far rectangle drawn again over the fogged one shows its own red.
  GR_SetFog(false, 0, 0, 0);
  DrawRect(20, 0, 32, 32, 0x80FF0000, 10000.0f);
  EXPECT_EQ(Pixel(25, 5), 0x80FF0000u);
}

// The exponential fog modes by the same distance as linear fog (the depth z in the 2-D view:
// (z + 16000 - 1) / 31999 under its orthographic projection), set on the device.
TEST_F(PipelineTest, ExponentialFogFollowsTheDensityOfItsMode) {
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  // Applies the cached states before the fog states are set on the device directly.
  GraphicsFlush();
  const float density = 2.0f;
  uint32_t densityBits = 0;
  // Render-state values are 32-bit words, so the float density is passed as its bit pattern.
  std::memcpy(&densityBits, &density, 4);
  ASSERT_EQ(device->SetRenderState(D3DRS_FOGENABLE, 1), D3D_OK);
  ASSERT_EQ(device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF), D3D_OK);
  ASSERT_EQ(device->SetRenderState(D3DRS_FOGDENSITY, densityBits), D3D_OK);
  for (uint32_t mode : {D3DFOG_EXP, D3DFOG_EXP2}) {
    ASSERT_EQ(device->SetRenderState(D3DRS_FOGTABLEMODE, mode), D3D_OK);
    Clear(0xFF000000);
    DrawRect(0, 0, 16, 32, 0xFFFF0000, 0.0f);
    DrawRect(16, 0, 32, 32, 0xFFFF0000, 8000.0f);
    for (const auto& [x, z] : {std::pair{5, 0.0f}, std::pair{20, 8000.0f}}) {
      // At z = 0 the distance is 15999 / 31999 = 0.5 and e = 1.0, so EXP gives f = 0.368 (red 94,
      // blue 161); at z = 8000, e = 1.5 gives f = 0.223 under EXP and e squared = 2.25 gives 0.105
      // under EXP2.
      const double d = (z + 16000.0 - 1.0) / 31999.0, e = d * density;
      const double f = std::exp(-(mode == D3DFOG_EXP2 ? e * e : e));
      // Red is the vertex colour's share and blue, the fog colour's, takes the rest, both from the
      // same f.
      const uint32_t red = static_cast<uint32_t>(std::lround(255 * f)), blue = 255 - red;
      EXPECT_TRUE(Near(Pixel(x, 5), 0xFF000000u | red << 16 | blue, 1)) << "mode " << mode << " z " << z;
    }
  }
  // Fog stays enabled on the device, but table mode NONE leaves the colour unfogged.
  ASSERT_EQ(device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE), D3D_OK);
  Clear(0xFF000000);
  DrawRect(0, 0, 32, 32, 0xFFFF0000, 8000.0f);
  EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u) << "fog mode none";
}

// A spot light 40 in front of the middle of a 16 x 16 rectangle, pointing at it: every corner
// sees it at the same angle, rho = cos = 40 / sqrt(1728), so the whole rectangle takes
// rho (N.L) x the cone's factor of white.
TEST_F(PipelineTest, SpotLightsScaleByTheirConeBetweenTheInnerAndOuterAngles) {
  D3DMATERIAL9 material;
  material.Diffuse = material.Ambient = material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
  ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
  GR_3D_SetLighting(true);
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  ASSERT_EQ(device->SetRenderState(D3DRS_AMBIENT, 0), D3D_OK);
  // rho is the cosine between the light's direction and each corner: 40 / 41.57 = 0.962, and the
  // same value is N.L for the facing normal.
  const double rho = 40.0 / std::sqrt(1728.0);
  struct Case {
    float theta, phi, falloff;
  };
  const Case cases[] = {
      {0.6f, 0.8f, 1.0f},  // inside the inner cone: full
      {0.2f, 0.4f, 1.0f},  // outside the outer cone: nothing
      {0.4f, 0.8f, 1.0f},  // between: linear
      {0.4f, 0.8f, 2.0f},  // between: squared
  };
  // Inner cos(0.6 / 2) = 0.955 lies below rho, so case 1 is full; outer cos(0.4 / 2) = 0.980 lies
  // above it, so case 2 is dark.
  for (const Case& c : cases) {
    D3DLIGHT9 spot;
    spot.Type = D3DLIGHT_SPOT;
    spot.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    spot.Position = {16.0f, 16.0f, -40.0f};
    spot.Direction = {0.0f, 0.0f, 1.0f};
    // Range 100 exceeds the 41.57 distance and Attenuation0 of 1 leaves attenuation at 1, so only
    // the cone scales the light.
    spot.Range = 100.0f;
    spot.Attenuation0 = 1.0f;
    spot.Theta = c.theta, spot.Phi = c.phi, spot.Falloff = c.falloff;
    ASSERT_EQ(device->SetLight(0, &spot), D3D_OK);
    ASSERT_EQ(device->LightEnable(0, 1), D3D_OK);
    Clear(0xFF000000);
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Rect(8, 8, 24, 24, 0xFFFFFFFF), kLayout3D), D3D_OK);
    const double inner = std::cos(c.theta / 2.0), outer = std::cos(c.phi / 2.0);
    // Case 3 traced: inner 0.980, outer 0.921, so (0.962 - 0.921) / (0.980 - 0.921) = 0.698,
    // giving grey 255 x 0.962 x 0.698 = 171; falloff 2 squares the factor to 0.487 and gives about
    // 120.
    const double cone = rho > inner ? 1.0 : rho <= outer ? 0.0 : std::pow((rho - outer) / (inner - outer), c.falloff);
    const uint32_t grey = static_cast<uint32_t>(std::lround(255 * rho * cone));
    // All four vertices get the same colour, so the centre pixel shows it without interpolation
    // changing it.
    EXPECT_TRUE(Near(Pixel(16, 16), 0xFF000000u | grey * 0x010101u, 1)) << c.theta << " " << c.phi << " " << c.falloff;
  }
}

// Stage 1 takes stage 0's result as its current colour and samples its own texture.
TEST_F(PipelineTest, StagesAboveZeroCarryTheCurrentColourOnWithTheirOwnTextures) {
  HardwareTexture* first = MakeTexture(1, 1, {0xFFC86432});   // (200, 100, 50)
  HardwareTexture* second = MakeTexture(1, 1, {0x4080FF40});  // alpha 64, (128, 255, 64)
  ASSERT_TRUE(first != nullptr && second != nullptr);
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  // Stage 0 selects its texel, so the current colour entering stage 1 is (200, 100, 50) at alpha
  // 255.
  GR_SetTextureBlending(false);  // stage 0: the texture alone
  SetTextureStage(0, first);
  SetTextureStage(1, second);
  struct Case {
    const char* what;
    uint32_t colourOp, colourArg2, alphaOp;
    uint32_t expected;
  };
  // Case 1 traced: 128 x 200 / 255 = 100 (0x64), 255 x 100 / 255 = 100 (0x64), 64 x 50 / 255 =
  // 12.5 (0x0D), and with stage 1's alpha disabled stage 0's alpha 0xFF passes through.
  const Case cases[] = {
      {"texel x current", D3DTOP_MODULATE, D3DTA_CURRENT, D3DTOP_DISABLE, 0xFF64640D},
      {"the diffuse colour", D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, 0x4080FFFF},
      {"the current colour", D3DTOP_SELECTARG2, D3DTA_CURRENT, D3DTOP_MODULATE, 0x40C86432},
      {"stage 1 off", D3DTOP_DISABLE, D3DTA_CURRENT, D3DTOP_DISABLE, 0xFFC86432},
  };
  for (const Case& c : cases) {
    // Every stage 1 argument is set in each iteration so that no case inherits another's.
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, c.colourOp), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLORARG2, c.colourArg2), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_ALPHAOP, c.alphaOp), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT), D3D_OK);
    Clear(0xFF000000);
    DrawRect(0, 0, kSize, kSize, 0xFF80FFFF);
    EXPECT_TRUE(Near(Pixel(16, 16), c.expected, 1)) << c.what;
  }
  // Unbinds stage 1 so it holds no texture after the test.
  SetTextureStage(1, nullptr);
}

// Lights through the device: material all 1, ambient (32, 64, 96), white vertices facing the
// eye, lit per vertex in camera space.
TEST_F(PipelineTest, DirectionalAndPointLightsAddToTheAmbientColour) {
  D3DMATERIAL9 material;
  material.Diffuse = material.Ambient = material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Power = 1.0f;
  ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
  GR_3D_SetLighting(true);
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);

  D3DLIGHT9 directional;
  directional.Type = D3DLIGHT_DIRECTIONAL;
  directional.Diffuse = {0.5f, 0.25f, 0.0f, 0.0f};
  directional.Direction = {0.0f, 0.0f, 1.0f};  // away from the eye, onto the rectangle
  // The point light sits 40 in front of the middle of a 16 x 16 rectangle: each corner is
  // sqrt(1728) = 41.57 away, lit by 40 / 41.57 x 1 / (1 + 41.57 / range) of its colour.
  D3DLIGHT9 point;
  point.Type = D3DLIGHT_POINT;
  point.Diffuse = {1.0f, 0.5f, 0.0f, 0.0f};
  point.Position = {16.0f, 16.0f, -40.0f};
  point.Attenuation0 = 1.0f;

  struct Case {
    const char* name;
    const D3DLIGHT9* light;
    float range;
    uint32_t fvf;
    uint32_t ambient;
    uint32_t expected;
  };
  const Case cases[] = {
      {"directional", &directional, 0.0f, kLayout3D, 0x00204060, 0xFFA08060},  // (32 + 127.5, 64 + 63.75, 96)
      {"point", &point, 100.0f, kLayout3D, 0, 0xFFAD5700},                     // 0.6797 x (255, 127.5, 0)
      {"point out of range", &point, 30.0f, kLayout3D, 0x00204060, 0xFF204060},
      {"no normals", &directional, 0.0f, kLayout2D, 0x00204060, 0xFF204060},  // lit 2-D: ambient only
  };
  for (const Case& c : cases) {
    D3DLIGHT9 light = *c.light;
    light.Range = c.range;
    // Attenuation1 of 1 / range produces the 1 / (1 + d / range) factor used in the worked
    // numbers.
    if (c.range > 0.0f) light.Attenuation1 = 1.0f / c.range;
    ASSERT_EQ(device->SetRenderState(D3DRS_AMBIENT, c.ambient), D3D_OK);
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(device->LightEnable(0, 1), D3D_OK);
    Clear(0xFF000000);
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Rect(8, 8, 24, 24, 0xFFFFFFFF), c.fvf), D3D_OK);
    EXPECT_TRUE(Near(Pixel(16, 16), c.expected, 1)) << c.name;
    // Pixel (9, 22) lies near a corner; with every vertex lit alike it must match the centre.
    EXPECT_TRUE(Near(Pixel(9, 22), c.expected, 1)) << c.name;
  }
  // Normals go through the inverse transpose of world x view and stay unnormalised: a world
  // that halves z doubles the facing normal, and so the light.
  Matrix world = {};
  // Scales x and y by 2, so the 4 to 12 rectangle lands on 8 to 24 and covers pixel (16, 16).
  world.At(0, 0) = world.At(1, 1) = 2.0f;
  world.At(2, 2) = 0.5f;
  world.At(3, 3) = 1.0f;
  SetTransformMatrix(kMatrixWorld, world);
  D3DLIGHT9 grey = directional;
  grey.Diffuse = {0.25f, 0.25f, 0.25f, 0.0f};
  ASSERT_EQ(device->SetRenderState(D3DRS_AMBIENT, 0), D3D_OK);
  ASSERT_EQ(device->SetLight(0, &grey), D3D_OK);
  Clear(0xFF000000);
  // The inverse transpose scales the facing normal's z by 2, so N.L = 2 and grey 0.25 x 2 = 0.5
  // gives 0x80.
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Rect(4, 4, 12, 12, 0xFFFFFFFF), kLayout3D), D3D_OK);
  EXPECT_TRUE(Near(Pixel(16, 16), 0xFF808080, 1));
  // Restores an identity world so that the last draw is not scaled.
  world.At(0, 0) = world.At(1, 1) = world.At(2, 2) = 1.0f;
  SetTransformMatrix(kMatrixWorld, world);

  // A light switched off adds nothing.
  ASSERT_EQ(device->SetRenderState(D3DRS_AMBIENT, 0x00204060), D3D_OK);
  // Light 0 is still enabled from the previous steps; turning it off leaves only the ambient (32,
  // 64, 96).
  ASSERT_EQ(device->LightEnable(0, 0), D3D_OK);
  Clear(0xFF000000);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Rect(8, 8, 24, 24, 0xFFFFFFFF), kLayout3D), D3D_OK);
  EXPECT_TRUE(Near(Pixel(16, 16), 0xFF204060, 1));
}

TEST_F(PipelineTest, StageZeroModulatesOrSelectsTheTextureAndNoTextureReadsWhite) {
  HardwareTexture* texture = MakeTexture(1, 1, {0xFFC86432});  // (200, 100, 50)
  ASSERT_NE(texture, nullptr);
  struct Case {
    bool blending;  // modulate, else select argument 1
    bool textured;
    uint32_t expected;
  };
  // Modulate traced: 200 x 128 / 255 = 100 (0x64), 100 x 255 / 255 = 100, 50 x 255 / 255 = 50
  // (0x32); without a texture the texel reads white, so modulate gives the vertex colour and
  // select gives white.
  const Case cases[] = {
      {true, true, 0xFF646432},   // texture x (128, 255, 255)
      {false, true, 0xFFC86432},  // the texture alone
      {true, false, 0xFF80FFFF},  // the vertex colour
      {false, false, 0xFFFFFFFF},
  };
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  for (const Case& c : cases) {
    Clear(0xFF000000);
    GR_SetTextureBlending(c.blending);
    SetTextureStage(0, c.textured ? texture : nullptr);
    DrawRect(0, 0, kSize, kSize, 0xFF80FFFF);
    EXPECT_TRUE(Near(Pixel(16, 16), c.expected, 1)) << c.blending << c.textured;
  }
}

// A 2 x 1 texture (red, blue) stretched over 8 x 2 pixels, clamped: each pixel samples its
// centre, (x + 0.5) / 8 across.
TEST_F(PipelineTest, PointSamplingKeepsTexelsWhileLinearSamplingBlendsThem) {
  HardwareTexture* texture = MakeTexture(2, 1, {0xFFFF0000, 0xFF0000FF});
  ASSERT_NE(texture, nullptr);
  SetTextureStage(0, texture);
  // Clamping keeps samples near the edges on the edge texels instead of wrapping to the other one.
  GR_SetTextureRepeat(false);
  struct Case {
    bool linear;
    uint32_t row[8];
  };
  const Case cases[] = {
      {false, {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}},
      {true, {0xFFFF0000, 0xFFFF0000, 0xFFDF0020, 0xFF9F0060, 0xFF60009F, 0xFF2000DF, 0xFF0000FF, 0xFF0000FF}},
  };
  for (const Case& c : cases) {
    Clear(0xFF000000);
    GR_SetTextureInterpolation(c.linear);
    DrawRect(0, 0, 8, 2, 0xFFFFFFFF);
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(Near(Pixel(x, 1), c.row[x], 2)) << c.linear << " x " << x;
  }
}

TEST_F(PipelineTest, AboveOneTexturesRepeatWhenWrappedAndKeepTheirEdgeWhenClamped) {
  HardwareTexture* texture = MakeTexture(2, 1, {0xFFFF0000, 0xFF0000FF});
  ASSERT_NE(texture, nullptr);
  SetTextureStage(0, texture);
  GR_SetTextureInterpolation(false);
  constexpr uint32_t R = 0xFFFF0000, B = 0xFF0000FF;
  struct Case {
    bool repeat;
    uint32_t row[8];
  };
  // u runs 0 to 2 over 8 pixels, u = (x + 0.5) / 4: x = 4 gives 1.125, which wraps to texel 0
  // (red) when repeating and clamps to the last texel (blue) otherwise.
  const Case cases[] = {{true, {R, R, B, B, R, R, B, B}}, {false, {R, R, B, B, B, B, B, B}}};
  for (const Case& c : cases) {
    Clear(0xFF000000);
    GR_SetTextureRepeat(c.repeat);
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Rect(0, 0, 8, 2, 0xFFFFFFFF, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f)), D3D_OK);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 1), c.row[x]) << c.repeat << " x " << x;
  }
}

TEST_F(PipelineTest, VertexLayoutsWithoutAColourDrawWhiteAndUnlockUploadsTheLockedRange) {
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  Clear(0xFF000000);
  // Position-only layout: the vertex colours are not in the buffer and the rectangle draws white.
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Rect(0, 0, 16, 16, 0xFF00FF00), D3DFVF_XYZ), D3D_OK);
  EXPECT_EQ(Pixel(8, 8), 0xFFFFFFFFu);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Rect(16, 0, 32, 16, 0xFF00FF00), kLayoutPlain), D3D_OK);
  EXPECT_EQ(Pixel(24, 8), 0xFF00FF00u);

  // One buffer of two rectangles, the second rewritten in place after the first draw.
  std::vector<Vertex> both = Rect(0, 16, 16, 32, 0xFF0000FF);
  const std::vector<Vertex> second = Rect(16, 16, 32, 32, 0xFF0000FF);
  both.insert(both.end(), second.begin(), second.end());
  IDirect3DVertexBuffer9* buffer = nullptr;
  // Eight 16-byte plain vertices, room for both rectangles.
  ASSERT_EQ(device->CreateVertexBuffer(8 * 16, D3DUSAGE_DYNAMIC, kLayoutPlain, D3DPOOL_DEFAULT, &buffer), D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  for (size_t i = 0; i < both.size(); ++i) {
    std::memcpy(static_cast<uint8_t*>(data) + i * 16, &both[i].x, 12);
    std::memcpy(static_cast<uint8_t*>(data) + i * 16 + 12, &both[i].colour, 4);
  }
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  device->SetStreamSource(0, buffer, 0, 16);
  device->SetFVF(kLayoutPlain);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  // Rewrites only the second rectangle's colour bytes, offset 12 within each 16-byte vertex, after
  // the first has been drawn.
  ASSERT_EQ(buffer->Lock(4 * 16, 4 * 16, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
  const uint32_t red = 0xFFFF0000;
  for (int i = 0; i < 4; ++i) std::memcpy(static_cast<uint8_t*>(data) + i * 16 + 12, &red, 4);
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
  // The first rectangle stays blue: it was drawn before the rewrite, and the rewritten range holds
  // only the second rectangle's vertices.
  EXPECT_EQ(Pixel(8, 24), 0xFF0000FFu);
  EXPECT_EQ(Pixel(24, 24), 0xFFFF0000u);

  // One lock of three rectangles drawn one at a time in any order: each draw sends the device the
  // vertices it reads, whichever part of the locked range that is.
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  // Orders start from either end and from the middle, so a draw may read a part of the locked
  // range before or after the parts other draws read.
  const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
  IDirect3DVertexBuffer9* three = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(12 * 16, D3DUSAGE_DYNAMIC, kLayoutPlain, D3DPOOL_DEFAULT, &three), D3D_OK);
  device->SetStreamSource(0, three, 0, 16);
  for (const auto& order : orders) {
    Clear(0xFF000000);
    // Each order relocks and rewrites all three rectangles, one per 4-vertex block at byte offset
    // 64 x r.
    ASSERT_EQ(three->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    for (int r = 0; r < 3; ++r) {
      const std::vector<Vertex> rect = Rect(8.0f * r, 0, 8.0f * r + 8, 8, colours[r]);
      for (size_t i = 0; i < rect.size(); ++i) {
        std::memcpy(static_cast<uint8_t*>(data) + (4 * r + i) * 16, &rect[i].x, 12);
        std::memcpy(static_cast<uint8_t*>(data) + (4 * r + i) * 16 + 12, &rect[i].colour, 4);
      }
    }
    ASSERT_EQ(three->Unlock(), D3D_OK);
    for (const int r : order) ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4 * r, 2), D3D_OK);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Pixel(8 * r + 4, 4), colours[r]) << order[0] << order[1] << order[2];
  }
  device->SetStreamSource(0, nullptr, 0, 0);
  three->Release();
  buffer->Release();
}

// Unlocked bytes reach the draws that read them in any order: the middle rectangle first, then the
// first, then the last; then the first rewritten while the last is drawn again.
TEST_F(PipelineTest, EachDrawSeesTheLastUnlockedBytesOfWhatItReadsWhateverTheOrder) {
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  GraphicsFlush();
  Clear(0xFF000000);
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(12 * 16, D3DUSAGE_DYNAMIC, kLayoutPlain, D3DPOOL_DEFAULT, &buffer), D3D_OK);
  auto write = [](void* data, size_t first, const std::vector<Vertex>& vertices) {
    for (size_t i = 0; i < vertices.size(); ++i) {
      std::memcpy(static_cast<uint8_t*>(data) + (first + i) * 16, &vertices[i].x, 12);
      std::memcpy(static_cast<uint8_t*>(data) + (first + i) * 16 + 12, &vertices[i].colour, 4);
    }
  };
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  write(data, 0, Rect(0, 0, 8, 8, 0xFF0000FF));
  write(data, 4, Rect(8, 0, 16, 8, 0xFF00FF00));
  write(data, 8, Rect(16, 0, 24, 8, 0xFFFF0000));
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  device->SetStreamSource(0, buffer, 0, 16);
  device->SetFVF(kLayoutPlain);
  // Draws the middle block first, then the first, then the last.
  for (uint32_t start : {4u, 0u, 8u}) ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, start, 2), D3D_OK);
  EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
  EXPECT_EQ(Pixel(12, 4), 0xFF00FF00u);
  EXPECT_EQ(Pixel(20, 4), 0xFFFF0000u);

  // Locks only the first 64 bytes, the first rectangle, and rewrites it white.
  ASSERT_EQ(buffer->Lock(0, 4 * 16, &data, 0), D3D_OK);
  write(data, 0, Rect(0, 0, 8, 8, 0xFFFFFFFF));
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 8, 2), D3D_OK);
  // Drawing the last rectangle alone leaves the first one's pixels as drawn before, still blue.
  EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  // Redrawing from vertex 0 reads the rewritten bytes, while the last rectangle's pixels keep
  // their red.
  EXPECT_EQ(Pixel(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(20, 4), 0xFFFF0000u);
  device->SetStreamSource(0, nullptr, 0, 0);
  buffer->Release();
}

// Draws that would read outside the buffer, or that the device cannot lay out, are refused and
// draw nothing.
TEST_F(PipelineTest, DrawsOutsideTheBufferOrWithoutALayoutAreRefused) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  IDirect3DVertexBuffer9* refused = nullptr;
  // A zero-byte buffer is refused as an invalid call and one byte past the maximum as out of
  // memory.
  EXPECT_EQ(device->CreateVertexBuffer(0, 0, kLayout2D, D3DPOOL_MANAGED, &refused), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateVertexBuffer(kD3DMaxVertexBufferBytes + 1, 0, kLayout2D, D3DPOOL_MANAGED, &refused),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(refused, nullptr);
  // 4 x 24 = 96 bytes: exactly one kLayout2D rectangle.
  ASSERT_EQ(device->CreateVertexBuffer(4 * 24, 0, kLayout2D, D3DPOOL_MANAGED, &buffer), D3D_OK);
  void* data = nullptr;
  // 90 + 8 = 98 bytes runs past the 96-byte end; offset 97 starts past it even with size 0.
  EXPECT_EQ(buffer->Lock(90, 8, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(buffer->Lock(97, 0, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(data, nullptr);
  // Unlock without a matching Lock is refused.
  EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
  Clear(0xFF000000);
  GraphicsFlush();
  struct Case {
    const char* name;
    uint32_t offset, stride, fvf, type, start, count;
    HRESULT result;
  };
  // Start 1 with a 2-triangle strip needs vertices 1 to 4, 120 bytes; offset 8 pushes 96 bytes of
  // vertices to 104; the huge values only fit if the bounds check overflows.
  const Case cases[] = {
      {"fits", 0, 24, kLayout2D, D3DPT_TRIANGLESTRIP, 0, 2, D3D_OK},
      {"nothing", 0, 24, kLayout2D, D3DPT_TRIANGLESTRIP, 0, 0, D3D_OK},
      {"one vertex too many", 0, 24, kLayout2D, D3DPT_TRIANGLESTRIP, 1, 2, D3DERR_INVALIDCALL},
      {"offset pushes past the end", 8, 24, kLayout2D, D3DPT_TRIANGLESTRIP, 0, 2, D3DERR_INVALIDCALL},
      {"huge start", 0, 24, kLayout2D, D3DPT_POINTLIST, 0xFFFFFFF0u, 4, D3DERR_INVALIDCALL},
      {"huge count", 0, 24, kLayout2D, D3DPT_TRIANGLELIST, 0, 0xFFFFFFFFu, D3DERR_INVALIDCALL},
      {"huge offset", 0xFFFFFF00u, 24, kLayout2D, D3DPT_POINTLIST, 0, 1, D3DERR_INVALIDCALL},
      {"stride below the layout", 0, 16, kLayout2D, D3DPT_POINTLIST, 0, 1, D3DERR_INVALIDCALL},
      {"pre-transformed layout", 0, 24, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPT_POINTLIST, 0, 1, D3DERR_INVALIDCALL},
      {"no layout", 0, 24, 0, D3DPT_POINTLIST, 0, 1, D3DERR_INVALIDCALL},
      {"unknown kind", 0, 24, kLayout2D, 7, 0, 1, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    device->SetStreamSource(0, buffer, c.offset, c.stride);
    device->SetFVF(c.fvf);
    EXPECT_EQ(device->DrawPrimitive(c.type, c.start, c.count), c.result) << c.name;
  }
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
  device->SetStreamSource(0, buffer, 0, 24);
  device->SetFVF(kLayout2D);
  // A draw from a buffer that is still locked is refused, and so is a second Lock.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL);  // locked
  EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);                  // twice
  buffer->Unlock();
  device->SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL);  // no stream
  buffer->Release();
  EXPECT_EQ(Pixel(16, 16), 0xFF000000u);  // the buffer holds zeros: nothing visible was drawn

  IDirect3DTexture9* texture = nullptr;
  // Zero width, an R5G6B5 format and a width past the device caps are each refused.
  EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateTexture(g_graphics.device.caps.MaxTextureWidth + 1, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                  &texture),
            D3DERR_INVALIDCALL);
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT locked;
  // Right edge 5 lies past the 4-pixel width.
  const D3DRECT outside = {2, 2, 5, 3};
  EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
  // Level 1 does not exist in a one-level texture.
  EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetTexture(9, texture), D3DERR_INVALIDCALL);
  texture->Release();
}

}  // namespace
