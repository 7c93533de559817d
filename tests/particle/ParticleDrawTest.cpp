// Particle drawing on the recording device: the shape textures made at start-up, the two
// triangles of a shape particle (position, size, angle, colour), sprite particles and their
// frames, the drawing order, the blend switches and what ends the drawing of a system.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/device/D3D_Types.h"
#include "particle/Particle_Draw.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_State.h"
#include "particle/Particle_System.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "testlib/GraphicsFixtures.h"

namespace {

using testsupport::OpenBatch;

struct Corner {
  float x, y;
};

// Each test starts on a fake device with a 640 x 480 display, the shape textures already made, an
// empty device log and one new particle system whose index is kept in m_system.
class ParticleDrawTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
    EmbeddedFiles_SetTable(EmbeddedFiles_ProgramTable());
    Particle_InitShapes();
    // The flush sends whatever the shape set-up queued to the fake device before the log is
    // cleared, so the lines a test reads come only from its own drawing.
    GraphicsFlush();
    FakeD3D().log.clear();
    m_system = ParticleSystem_Create();
  }

  ParticleSystem& System() { return *g_particle.systems[m_system]; }
  // A type drawn as `shape`.
  static int32_t ShapeType(int32_t shape, bool additive = false) {
    const int32_t t = ParticleType_Create();
    ParticleType_Shape(t, shape);
    ParticleType_Blend(t, additive);
    return t;
  }
  // A particle of `type` at (x, y) of age 0, lifetime 10, size 1, white and opaque.
  Particle& Add(int32_t type, float x, float y) {
    Particle& p = System().particles.Push();
    // Assigning a value-initialised Particle clears every field the pushed slot may still hold, so
    // only the fields set below differ from their defaults.
    p = Particle{};
    p.alive = 1;
    p.type = type;
    p.x = x;
    p.y = y;
    p.lifetime = 10;
    p.size = 1.0f;
    p.alpha = 1.0f;
    p.colour = 0xFFFFFF;
    return p;
  }
  // Draws the system and answers the vertices of the batch it left open.
  std::vector<TexturedVertex> Draw() {
    // Flushing first leaves the open batch holding only what this system adds, and OpenBatch reads
    // that batch without drawing it.
    GraphicsFlush();
    ParticleSystem_DrawIt(m_system);
    return OpenBatch();
  }
  static std::vector<std::string> DestBlendLines() {
    // Picks out the logged SetRenderState calls for the destination blend, in the order they
    // reached the device.
    return FakeD3D().Lines("SetRenderState " + std::to_string(D3DRS_DESTBLEND) + " ");
  }
  static std::string DestBlend(uint32_t value) {
    return "SetRenderState " + std::to_string(D3DRS_DESTBLEND) + " " + std::to_string(value);
  }

  int32_t m_system = -1;
};

// Slots 0 to 14 each hold a 64 x 64 texture with device storage and slot 15 stays empty. Slot 14
// is the white square and slot 1 the disk read below.
TEST_F(ParticleDrawTest, StartUpMakesFourteenShapesAndTheWhiteSquare) {
  for (int32_t k = 0; k < 15; ++k) {
    ASSERT_NE(g_particle.shapeTextures[k], nullptr) << k;
    EXPECT_NE(g_particle.shapeTextures[k]->texture, nullptr) << k;
    EXPECT_EQ(HardwareTexture_Width(g_particle.shapeTextures[k]), 64) << k;
    EXPECT_EQ(HardwareTexture_Height(g_particle.shapeTextures[k]), 64) << k;
  }
  EXPECT_EQ(g_particle.shapeTextures[15], nullptr);
  // The white square is opaque white everywhere; the disk is white, opaque at its centre and
  // clear in its corners.
  const auto pixel = [](int32_t slot, int32_t x, int32_t y) {
    const uint8_t* bytes = FakeD3D_TextureBytes(g_particle.shapeTextures[slot]->texture);
    const uint8_t* at = bytes + (y * 64 + x) * 4;
    // Packs the four bytes at (y * 64 + x) * 4 with the first byte lowest, so the checks take the
    // top byte, shifted down by 24, as alpha.
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
  };
  EXPECT_EQ(pixel(14, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(14, 63, 63), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(1, 32, 32) & 0x00FFFFFFu, 0x00FFFFFFu);
  EXPECT_GT(pixel(1, 32, 32) >> 24, 200u);
  EXPECT_EQ(pixel(1, 0, 0) >> 24, 0u);
  Particle_Shutdown();
  for (HardwareTexture* slot : g_particle.shapeTextures) EXPECT_EQ(slot, nullptr);
}

TEST_F(ParticleDrawTest, AShapeIsTwoTrianglesAtAWholePixelCentre) {
  struct Case {
    const char* what;
    float x, y, size, xScale, yScale, angle, alpha;
    int32_t colour;
    float cx, cy, hx, hy;  // the centre and half extents drawn
    bool turned;
    uint32_t argb;
  };
  // The centre is the position truncated toward zero, so 10.7 gives 10 and -0.5 gives 0. A half
  // extent is 32 * size * scale, so 0.5 with x scale 2 gives 32 by 16. Alpha is clamped to 0..1
  // and scaled by 255 with truncation, so 0.5 gives 127. The colour's low byte becomes the red of
  // the ARGB word, so 0x123456 shows as 0x563412.
  const Case cases[] = {
      {"x 10.7 centred on 10", 10.7f, 20.2f, 1, 1, 1, 0, 1, 0x0000FF, 10, 20, 32, 32, false, 0xFFFF0000u},
      {"truncated toward zero", -10.7f, -0.5f, 1, 1, 1, 0, 1, 0xFF0000, -10, 0, 32, 32, false, 0xFF0000FFu},
      {"size 0.5, x scale 2: 64 x 32", 100, 100, 0.5f, 2, 1, 0, 1, 0x00FF00, 100, 100, 32, 16, false, 0xFF00FF00u},
      {"angle 0.005 is not turned", 100, 100, 1, 1, 1, 0.005f, 1, 0xFFFFFF, 100, 100, 32, 32, false, 0xFFFFFFFFu},
      {"angle 0.02 is turned", 100, 100, 1, 1, 1, 0.02f, 1, 0xFFFFFF, 100, 100, 32, 32, true, 0xFFFFFFFFu},
      {"alpha 1.2 is 255", 100, 100, 1, 1, 1, 0, 1.2f, 0x123456, 100, 100, 32, 32, false, 0xFF563412u},
      {"alpha -0.1 is 0", 100, 100, 1, 1, 1, 0, -0.1f, 0x123456, 100, 100, 32, 32, false, 0x00563412u},
      {"alpha 0.5 is 127", 100, 100, 1, 1, 1, 0, 0.5f, 0x123456, 100, 100, 32, 32, false, 0x7F563412u},
  };
  // Corner offsets top left, top right, bottom right, bottom left; vertices TL TR BR BR BL TL.
  const float dx[4] = {-1, 1, 1, -1}, dy[4] = {-1, -1, 1, 1};
  // uv follows the same six vertices, and corner maps each vertex to its offset, so the two
  // triangles share the top left and bottom right corners.
  const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
  const int corner[6] = {0, 1, 2, 2, 3, 0};
  for (const Case& k : cases) {
    System().particles.Clear();
    const int32_t t = ShapeType(0);
    ParticleType_Scale(t, k.xScale, k.yScale);
    Particle& p = Add(t, k.x, k.y);
    p.size = k.size;
    p.angle = k.angle;
    p.alpha = k.alpha;
    p.colour = k.colour;
    const std::vector<TexturedVertex> v = Draw();
    ASSERT_EQ(v.size(), 6u) << k.what;
    EXPECT_EQ(g_graphics.vertexBatch.texture, g_particle.shapeTextures[0]) << k.what;
    EXPECT_EQ(g_graphics.vertexBatch.kind, static_cast<int32_t>(D3DPT_TRIANGLELIST)) << k.what;
    // Angles are in degrees, and 0.017453292 is pi / 180. Only turned cases are rotated here,
    // since 0.005 must draw as if the angle were 0.
    const float r = k.turned ? k.angle * 0.017453292f : 0.0f;
    for (int i = 0; i < 6; ++i) {
      const float ox = dx[corner[i]] * k.hx, oy = dy[corner[i]] * k.hy;
      EXPECT_NEAR(v[i].x, k.cx + ox * std::cos(r) + oy * std::sin(r), 1e-4) << k.what << " vertex " << i;
      EXPECT_NEAR(v[i].y, k.cy - ox * std::sin(r) + oy * std::cos(r), 1e-4) << k.what << " vertex " << i;
      EXPECT_EQ(v[i].z, 0.0f) << k.what;
      EXPECT_EQ(v[i].colour, k.argb) << k.what;
      EXPECT_EQ(v[i].u, uv[i][0]) << k.what;
      EXPECT_EQ(v[i].v, uv[i][1]) << k.what;
    }
  }
}

TEST_F(ParticleDrawTest, TheSystemOffsetWigglesRelativeAngleAndTheTwoDDepthApply) {
  const int32_t t = ShapeType(2);
  ParticleType_Orientation(t, 0, 0, 0, 0, true);  // the angle follows the motion
  ParticleType_Size(t, 1, 1, 0, 0.5f);
  Particle& p = Add(t, 10.5f, 20.5f);
  p.direction = 90;
  p.age = 2;
  p.wiggleSeed = 0;  // size wiggle at phase 2 of 16: 2 / 4 - 1 = -0.5, so size 1 - 0.25
  // The system offset is added before truncation: 10.5 + 5.6 = 16.1 gives 16, and 20.5 - 0.2 =
  // 20.3 gives 20, the centre checked below.
  ParticleSystem_Position(m_system, 5.6f, -0.2f);
  // With the 3D mode flag on, each vertex takes the depth set here as its z.
  GR_3D_SetModeFlag(true);
  GR_3D_SetDepth(7);
  const std::vector<TexturedVertex> v = Draw();
  // The flag is put back before the ASSERT, because a failed ASSERT returns at once and would
  // leave 3D mode on for later tests.
  GR_3D_SetModeFlag(false);
  ASSERT_EQ(v.size(), 6u);
  // Centre (16, 20); half extents 24 turned a quarter: top left (-24, -24) goes to (-24, 24).
  EXPECT_NEAR(v[0].x, 16 - 24, 1e-4);
  EXPECT_NEAR(v[0].y, 20 + 24, 1e-4);
  EXPECT_NEAR(v[1].x, 16 - 24, 1e-4);
  EXPECT_NEAR(v[1].y, 20 - 24, 1e-4);
  EXPECT_EQ(v[0].z, 7.0f);
}

TEST_F(ParticleDrawTest, NewestFirstDrawsTheLastParticleFirst) {
  const int32_t t = ShapeType(1);
  Add(t, 100, 100);
  Add(t, 300, 100);
  std::vector<TexturedVertex> v = Draw();
  // Each shape particle adds six vertices. The left edge 68 is 100 - 32, so under the default
  // order vertex 0 belongs to the particle added first.
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].x, 68);
  EXPECT_EQ(v[6].x, 268);
  // Turning the order flag off reverses this, so the particle at 300, with left edge 268, comes
  // first.
  ParticleSystem_DrawOrder(m_system, false);
  v = Draw();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].x, 268);  // the oldest particle comes last, on top
  EXPECT_EQ(v[6].x, 68);
}

TEST_F(ParticleDrawTest, AnAdditiveTypeThenANormalOneSwitchTheBlendTwiceAndLeaveItNormal) {
  const int32_t add = ShapeType(1, true);
  const int32_t normal = ShapeType(1);
  Add(add, 10, 10);
  Add(add, 20, 10);
  Add(normal, 30, 10);
  Add(normal, 40, 10);
  Draw();
  // The second group of vertices is still in the open batch after Draw, and this flush sends it so
  // that its DrawPrimitive is logged.
  GraphicsFlush();
  EXPECT_EQ(DestBlendLines(), (std::vector<std::string>{DestBlend(D3DBLEND_ONE), DestBlend(D3DBLEND_INVSRCALPHA)}));
  // Two additive quads in one draw call, two normal ones in the next.
  EXPECT_EQ(FakeD3D().Lines("DrawPrimitive"), (std::vector<std::string>{"DrawPrimitive 4 0 4", "DrawPrimitive 4 0 4"}));
  EXPECT_EQ(RenderStateCache::GetRenderState(kRS_DestBlend), D3DBLEND_INVSRCALPHA);
}

TEST_F(ParticleDrawTest, WhatEndsTheDrawingOfASystemKeepsTheEarlierParticlesAndNormalBlend) {
  const int32_t noImages = Sprite_AddEmpty();  // a sprite without frames
  struct Case {
    const char* what;
    int32_t shape;
    int32_t sprite;
    int32_t lifetime;
  };
  // In every case the middle particle stops the drawing. Only the first particle, with left edge
  // 68, yields vertices; the third is never drawn; and the blend set by the additive first type is
  // back to normal afterwards.
  const Case cases[] = {
      {"a lifetime of 0", 1, -1, 0},
      {"a sprite without images", 1, noImages, 10},
      {"shape 14", 14, -1, 10},
      {"shape -1", -1, -1, 10},
  };
  for (const Case& c : cases) {
    System().particles.Clear();
    const int32_t first = ShapeType(3, true);
    const int32_t ender = ShapeType(c.shape);
    // Only the sprite case gives the middle type a sprite. The other cases stop the drawing by its
    // shape or its lifetime.
    if (c.sprite >= 0) ParticleType_Sprite(ender, c.sprite, true, false, false);
    Add(first, 100, 100);
    Add(ender, 200, 100).lifetime = c.lifetime;
    Add(first, 300, 100);
    const std::vector<TexturedVertex> v = Draw();
    ASSERT_EQ(v.size(), 6u) << c.what;
    EXPECT_EQ(v[0].x, 68) << c.what;
    EXPECT_EQ(RenderStateCache::GetRenderState(kRS_DestBlend), D3DBLEND_INVSRCALPHA) << c.what;
  }
}

TEST_F(ParticleDrawTest, AnEmptyShapeSlotSkipsOnlyThatParticle) {
  // With slot 5 emptied, only its particle is skipped, unlike the cases above, so both shape 1
  // particles are drawn at 68 and 268.
  FreeHardwareTexture(g_particle.shapeTextures[5]);
  g_particle.shapeTextures[5] = nullptr;
  Add(ShapeType(1), 100, 100);
  Add(ShapeType(5), 200, 100);
  Add(ShapeType(1), 300, 100);
  const std::vector<TexturedVertex> v = Draw();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].x, 68);
  EXPECT_EQ(v[6].x, 268);
}

TEST_F(ParticleDrawTest, SpriteParticlesAreDrawnAtTheirExactPositionWithTheirFrame) {
  // A sprite of four 8 x 8 frames, each its own texture.
  const int32_t sprite = Sprite_AddEmpty();
  CSprite* data = Sprite_Data(sprite);
  data->m_width = data->m_height = 8;
  data->m_numb = 4;
  std::vector<uint32_t> pixels(64, 0xFFFFFFFFu);
  for (int i = 0; i < 4; ++i) data->m_textures.Push(GR_Texture_Create(8, 8, pixels.data(), pixels.size() * 4));
  // m_textures holds indices into g_graphics.textures.entries, and the lambda gives the device
  // texture a frame draws with.
  const auto frameTexture = [&](int32_t frame) {
    return g_graphics.textures.entries[data->m_textures[frame]]->texture;
  };

  struct Case {
    const char* what;
    bool animate, stretch;
    int32_t firstImage, age;
    int32_t frame;
  };
  // Not animated uses firstImage, which is 3. Stretched uses age * frame count / lifetime: 5 * 4 /
  // 10 = 2. Animated uses firstImage + age wrapped by the frame count: (1 + 4) mod 4 = 1.
  const Case cases[] = {
      {"not animated: the first image", false, false, 3, 5, 3},
      {"stretched: age * images / lifetime", true, true, 0, 5, 2},
      {"animated: first image + age, wrapped", true, false, 1, 4, 1},
  };
  for (const Case& c : cases) {
    System().particles.Clear();
    const int32_t t = ParticleType_Create();
    ParticleType_Sprite(t, sprite, c.animate, c.stretch, false);
    Particle& p = Add(t, 10.7f, 20.25f);
    p.firstImage = c.firstImage;
    p.age = c.age;
    const std::vector<TexturedVertex> v = Draw();
    ASSERT_EQ(v.size(), 6u) << c.what;
    EXPECT_EQ(g_graphics.vertexBatch.texture, frameTexture(c.frame)) << c.what;
    // Unlike a shape, a sprite's first vertex sits at the unrounded position, so 10.7 and 20.25
    // come through unchanged.
    EXPECT_FLOAT_EQ(v[0].x, 10.7f) << c.what;
    EXPECT_FLOAT_EQ(v[0].y, 20.25f) << c.what;
  }

  // A type whose sprite no longer exists falls back to its shape.
  System().particles.Clear();
  const int32_t t = ShapeType(7);
  // sprite + 5 names no sprite, so the particle draws with shape 7 centred at the truncated 10,
  // giving a left edge of 10 - 32.
  ParticleType_Sprite(t, sprite + 5, true, false, false);
  Add(t, 10.7f, 20.25f);
  const std::vector<TexturedVertex> v = Draw();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(g_graphics.vertexBatch.texture, g_particle.shapeTextures[7]);
  EXPECT_EQ(v[0].x, 10 - 32);
}

TEST_F(ParticleDrawTest, DrawItPutsTheInterpolationBackAndIgnoresBadIds) {
  Add(ShapeType(1), 100, 100);
  // Interpolation is on before the draw, and the check expects it to still be on afterwards,
  // whatever the drawing itself chose.
  GR_SetTextureInterpolation(true);
  ParticleSystem_DrawIt(m_system);
  EXPECT_TRUE(GR_GetTextureInterpolation());
  // -1 and the index just past the fixture's system name no system, and each draw must leave the
  // open batch empty.
  for (int32_t bad : {-1, m_system + 1}) {
    GraphicsFlush();
    ParticleSystem_DrawIt(bad);
    EXPECT_TRUE(OpenBatch().empty()) << bad;
  }
  // Room drawing draws the system at its depth through the same path.
  GraphicsFlush();
  // The fixture's system, at depth 0 as created, is drawn here. The call answers 1, and its single
  // particle gives six vertices.
  EXPECT_EQ(ParticleSystem_DrawAtDepth(0), 1);
  EXPECT_EQ(OpenBatch().size(), 6u);
}

}  // namespace
