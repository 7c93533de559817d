// Immediate 3-D drawing, the graphics recorder and 3-D models on the recording fake: how long
// primitives are split, the colour rule, the shapes' vertex counts, what a recording holds and
// how it is replayed, and the model table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/GraphicsRecorder.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3DShapes.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Model.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/TPageEntry.h"
#include "testlib/GraphicsFixtures.h"

namespace {

using ::testing::ElementsAre;

class Graphics3DShapesTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
    GraphicsFlush();
    FakeD3D().log.clear();
  }

  // The open batch's 3-D vertices.
  static std::vector<Vertex3D> Open() {
    std::vector<Vertex3D> out;
    const VertexBatch& vb = g_graphics.vertexBatch;
    if (vb.current == nullptr || vb.kind < 0 || vb.stride != kVertexSize3D) return out;
    out.resize(static_cast<size_t>(vb.current->nextFree - vb.current->batchStart));
    std::memcpy(out.data(), vb.base, out.size() * sizeof(Vertex3D));
    return out;
  }
  // The draws since the log was cleared ("DrawPrimitive <kind> <start> <primitives>"), after
  // drawing the open batch.
  static std::vector<std::string> Draws() {
    GraphicsFlush();
    std::vector<std::string> draws = FakeD3D().Lines("DrawPrimitive");
    FakeD3D().log.clear();
    return draws;
  }
  static void Vertices(int32_t n) {
    for (int32_t i = 0; i < n; ++i) GR_3D_Vertex(static_cast<float>(i), 0, 0);
  }
  static Vertex3D At(float x) { return Vertex3D{x, 0, 0, 0, 0, 0, 0, 0, 0}; }
  static std::vector<float> Xs(const Vertex3D* v, int32_t n) {
    std::vector<float> xs;
    for (int32_t i = 0; i < n; ++i) xs.push_back(v[i].x);
    return xs;
  }
};

TEST_F(Graphics3DShapesTest, LongPrimitivesAreDrawnInPiecesThatKeepStripsAndFansWhole) {
  // A triangle list of 1000: 999 vertices, then one that forms no triangle and is not drawn.
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLELIST, -1);
  Vertices(1000);
  EXPECT_EQ(g_graphics.builder3D.count, 1);
  GR_3D_PrimitiveEnd();
  EXPECT_THAT(Draws(), ElementsAre("DrawPrimitive 4 0 333"));

  GR_3D_PrimitiveBegin(D3DPT_LINELIST, -1);
  Vertices(2001);
  GR_3D_PrimitiveEnd();
  EXPECT_THAT(Draws(), ElementsAre("DrawPrimitive 2 0 1000"));  // 1000 and 1000 in one batch; 1 left alone

  // A strip of 1001: the first 1000, then the 999th and 1000th again with the 1001st, so the
  // triangle (998, 999, 1000) is drawn with its winding.
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, -1);
  Vertices(1001);
  GR_3D_PrimitiveEnd();
  std::vector<Vertex3D> open = Open();
  EXPECT_EQ(Xs(open.data(), static_cast<int32_t>(open.size())), (std::vector<float>{998, 999, 1000}));
  EXPECT_THAT(Draws(), ElementsAre("DrawPrimitive 5 0 998", "DrawPrimitive 5 0 1"));
  // After an odd count the second-to-last vertex is doubled, so the next triangle keeps its turn.
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, -1);
  Vertices(999);
  g_graphics.builder3D.limit = 999;  // an odd store, as a strip ended at an odd count has
  GR_3D_Vertex(999, 0, 0);
  EXPECT_EQ(Xs(g_graphics.builder3D.vertices, g_graphics.builder3D.count), (std::vector<float>{997, 997, 998, 999}));
  Draws();

  // A fan of 1500: 1000, then the first vertex, vertex 1000 and the other 500.
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, -1);
  Vertices(1500);
  GR_3D_PrimitiveEnd();
  open = Open();
  ASSERT_EQ(open.size(), 502u);
  EXPECT_EQ(Xs(open.data(), 3), (std::vector<float>{0, 999, 1000}));
  EXPECT_THAT(Draws(), ElementsAre("DrawPrimitive 6 0 998", "DrawPrimitive 6 0 500"));

  // A line strip goes on from its last vertex; an unknown kind collects nothing.
  GR_3D_PrimitiveBegin(D3DPT_LINESTRIP, -1);
  Vertices(1001);
  EXPECT_EQ(Xs(g_graphics.builder3D.vertices, 2), (std::vector<float>{999, 1000}));
  Draws();
  GR_3D_PrimitiveBegin(9, -1);
  Vertices(3);
  GR_3D_PrimitiveEnd();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(Graphics3DShapesTest, OwnColoursCarryBitZeroAndTheDrawingColourDoesNot) {
  GR_SetColour(0x0000FF);
  GR_SetAlpha(1.0f);
  GR_3D_PrimitiveBegin(D3DPT_POINTLIST, -1);
  GR_3D_VertexColour(0, 0, 0, 0x00FF00, 2.0f);
  GR_3D_VertexColour(0, 0, 0, 0x00FF00, -1.0f);
  GR_3D_VertexNormalTextureColour(0, 0, 0, 0, 0, 1, 0.5f, 0.25f, 0xFF0000, 0.5f);
  GR_3D_VertexNormal(1, 2, 3, 0, 1, 0);
  GR_3D_PrimitiveEnd();
  const std::vector<Vertex3D> v = Open();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].colour, 0xFF00FF01u);
  EXPECT_EQ(v[1].colour, 0x0000FF01u);
  EXPECT_EQ(v[2].colour, 0x7F0000FFu);  // blue with alpha 127, bit 0 already set
  EXPECT_FLOAT_EQ(v[2].u, 0.5f);
  EXPECT_FLOAT_EQ(v[2].nz, 1.0f);
  EXPECT_EQ(v[3].colour, 0xFFFF0000u);  // the drawing colour (red), bit 0 clear
  EXPECT_FLOAT_EQ(v[3].ny, 1.0f);
}

TEST_F(Graphics3DShapesTest, ShapesDrawTheirStepsAndRestoreTextureRepeat) {
  struct Case {
    const char* what;
    void (*draw)();
    std::vector<std::string> draws;
  };
  const Case cases[] = {
      {"a cylinder of 2 steps draws 3 segments (a strip of 4 pairs)",
       [] { GR_3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, false, 2); }, {"DrawPrimitive 5 0 6"}},
      {"a cylinder of 1000 steps draws 128",
       [] { GR_3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, false, 1000); }, {"DrawPrimitive 5 0 256"}},
      {"a closed cylinder adds the two cap fans",
       [] { GR_3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, true, 4); },
       {"DrawPrimitive 6 0 4", "DrawPrimitive 5 0 8", "DrawPrimitive 6 0 4"}},
      {"a closed cone has the bottom cap only",
       [] { GR_3D_DrawCone(0, 0, 0, 10, 10, 10, -1, 1, 1, true, 3); },
       {"DrawPrimitive 5 0 6", "DrawPrimitive 6 0 3"}},
      {"a block is 12 triangles", [] { GR_3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 1, 1); }, {"DrawPrimitive 4 0 12"}},
      {"a wall is a fan of 4", [] { GR_3D_DrawWall(0, 0, 0, 10, 0, 10, -1, 1, 1); }, {"DrawPrimitive 6 0 2"}},
      {"a floor is a fan of 4", [] { GR_3D_DrawFloor(0, 0, 0, 10, 10, 0, -1, 1, 1); }, {"DrawPrimitive 6 0 2"}},
      {"a wall whose ends meet draws nothing", [] { GR_3D_DrawWall(5, 5, 0, 5, 5, 10, -1, 1, 1); }, {}},
      {"a floor that neither runs nor climbs draws nothing", [] { GR_3D_DrawFloor(5, 0, 3, 5, 10, 3, -1, 1, 1); }, {}},
  };
  for (const Case& c : cases) {
    GR_SetTextureRepeat(false);
    GraphicsFlush();
    FakeD3D().log.clear();
    c.draw();
    EXPECT_EQ(Draws(), c.draws) << c.what;
    EXPECT_FALSE(GR_GetTextureRepeat()) << c.what;
  }
  // An ellipsoid of 24 steps: 12 rings of 25 pairs from the top down.
  GR_3D_DrawEllipsoid(-1, -1, -1, 1, 1, 1, -1, 1, 1, 24);
  const std::vector<std::string> rings = Draws();
  EXPECT_EQ(rings, std::vector<std::string>(12, "DrawPrimitive 5 0 48"));
  EXPECT_NEAR(g_graphics.builder3D.vertices[49].z, -1.0f, 1e-6f);  // the last ring ends at the bottom
  // A shape ends the script's open primitive; the builder then holds the shape, which the
  // script's own end draws once more.
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLELIST, -1);
  Vertices(2);
  GR_3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 1, 1);
  EXPECT_EQ(g_graphics.builder3D.count, 36);
  GR_3D_PrimitiveEnd();
  EXPECT_THAT(Draws(), ElementsAre("DrawPrimitive 4 0 12", "DrawPrimitive 4 0 12"));
}

TEST_F(Graphics3DShapesTest, TextureArgumentsSelectAWholeTextureAPageEntryOrNothing) {
  std::vector<uint32_t> pixels(256 * 128, 0xFFFFFFFFu);
  const int32_t page = GR_Texture_Create(256, 128, pixels.data(), pixels.size() * 4);
  TPageEntry e{};
  e.x = 64, e.y = 32, e.width = e.cropWidth = 32, e.height = e.cropHeight = 16;
  e.fullWidth = 32, e.fullHeight = 16, e.texturePage = static_cast<int16_t>(page);
  const int32_t handle = GR_Texture_EntryHandle(&e);
  GR_3D_PrimitiveBegin(D3DPT_LINELIST, handle);
  GR_3D_VertexTexture(0, 0, 0, 0, 0);
  GR_3D_VertexTexture(1, 1, 0, 1, 1);
  GR_3D_PrimitiveEnd();
  std::vector<Vertex3D> v = Open();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_FLOAT_EQ(v[0].u, 64.0f / 256.0f);
  EXPECT_FLOAT_EQ(v[0].v, 32.0f / 128.0f);
  EXPECT_FLOAT_EQ(v[1].u, 96.0f / 256.0f);
  EXPECT_FLOAT_EQ(v[1].v, 48.0f / 128.0f);
  EXPECT_EQ(g_graphics.vertexBatch.texture, GR_Texture_GetHardware(page));
  Draws();
  // A texture id maps nothing; values that name no texture and no live handle are no texture.
  for (double texture : {static_cast<double>(page), 12345.0, static_cast<double>(handle + 1), 0.5, -7.0}) {
    GR_3D_PrimitiveBegin(D3DPT_POINTLIST, texture);
    GR_3D_VertexTexture(0, 0, 0, 0.5f, 0.5f);
    GR_3D_PrimitiveEnd();
    v = Open();
    ASSERT_EQ(v.size(), 1u) << texture;
    EXPECT_FLOAT_EQ(v[0].u, 0.5f) << texture;
    EXPECT_EQ(g_graphics.vertexBatch.texture, texture == page ? GR_Texture_GetHardware(page) : nullptr) << texture;
    Draws();
  }
  GR_Texture_RemoveEntryHandle(handle);
}

TEST_F(Graphics3DShapesTest, TheRecorderUnrollsStripsAndFansKeepingTheirWinding) {
  Vertex3D v[5];
  for (int i = 0; i < 5; ++i) v[i] = At(static_cast<float>(i));
  GraphicsRecorder r;
  r.Record(D3DPT_TRIANGLESTRIP, 5, v);
  EXPECT_EQ(Xs(r.triangles.vertices, r.triangles.count), (std::vector<float>{0, 1, 2, 3, 2, 1, 2, 3, 4}));
  GraphicsRecorder fan;
  fan.Record(D3DPT_TRIANGLEFAN, 4, v);
  EXPECT_EQ(Xs(fan.triangles.vertices, fan.triangles.count), (std::vector<float>{0, 1, 2, 0, 2, 3}));
  GraphicsRecorder lines;
  lines.Record(D3DPT_LINESTRIP, 1, v);
  EXPECT_EQ(lines.lines.count, 0);
  lines.Record(D3DPT_LINESTRIP, 3, v);
  EXPECT_EQ(Xs(lines.lines.vertices, lines.lines.count), (std::vector<float>{0, 1, 1, 2}));
  lines.Record(D3DPT_TRIANGLESTRIP, 2, v);
  lines.Record(D3DPT_TRIANGLEFAN, 2, v);
  EXPECT_EQ(lines.triangles.count, 0);
  lines.Record(7, 2, v);  // any other kind is points
  EXPECT_EQ(lines.points.count, 2);
  // Capacities: 3, then 3 doubled twice for 8, then 12 still holds 9.
  GraphicsRecorder grow;
  std::vector<int32_t> capacities;
  for (int32_t n : {3, 5, 1}) {
    grow.Record(D3DPT_POINTLIST, n, v);
    capacities.push_back(grow.points.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{3, 12, 12}));
  GraphicsRecorder::Grow(grow.points, -1);
  EXPECT_EQ(grow.points.capacity, 9);
  EXPECT_EQ(Xs(grow.points.vertices, 9), (std::vector<float>{0, 1, 2, 0, 1, 2, 3, 4, 0}));
}

TEST_F(Graphics3DShapesTest, ARecordingIsReplayedFromBuffersItBuildsOnceUntilItIsRetinted) {
  GraphicsRecorder r;
  Vertex3D v[3] = {At(0), At(1), At(2)};
  v[0].colour = 0xFF00FF00u;  // the key
  v[1].colour = 0xFF00FF01u;  // an own colour
  v[2].colour = 0xFF00FF00u;
  r.colourKey = 0xFF00FF00u;
  r.Record(D3DPT_TRIANGLELIST, 3, v);
  r.Record(D3DPT_LINELIST, 2, v);
  GR_SetTextureRepeat(false);
  GR_3D_TransformSetTranslation(1, 0, 0);
  GraphicsFlush();
  FakeD3D().log.clear();
  r.Replay(10, 20, 30);
  EXPECT_THAT(FakeD3D().Lines("CreateVertexBuffer"), ElementsAre("CreateVertexBuffer 108 0x8 0x152 1",
                                                                 "CreateVertexBuffer 72 0x8 0x152 1"));
  EXPECT_THAT(FakeD3D().Lines("DrawPrimitive"), ElementsAre("DrawPrimitive 4 0 1", "DrawPrimitive 2 0 1"));
  EXPECT_EQ(FakeD3D().Count("SetFVF 0x152"), 2);
  EXPECT_FALSE(GR_GetTextureRepeat());
  EXPECT_FLOAT_EQ(GR_3D_TransformPoint(0, 0, 0).x, 1.0f) << "the world matrix comes back";
  EXPECT_EQ(g_graphics.vertexBatch.kind, -1);
  // The draw moved the recording by (10, 20, 30) before the world's own translation.
  const std::vector<std::string> transforms = FakeD3D().Lines("SetTransform 256");
  EXPECT_EQ(transforms.size(), 2u);

  FakeD3D().log.clear();
  r.Replay(0, 0, 0);
  EXPECT_EQ(FakeD3D().Count("CreateVertexBuffer"), 0);
  EXPECT_EQ(FakeD3D().Count("DrawPrimitive"), 2);

  r.Recolour(0xFF0000FFu);
  EXPECT_EQ(r.colourKey, 0xFF0000FEu);
  EXPECT_EQ(r.triangles.vertices[0].colour, 0xFF0000FEu);
  EXPECT_EQ(r.triangles.vertices[1].colour, 0xFF00FF01u);
  EXPECT_EQ(r.lines.vertices[0].colour, 0xFF0000FEu);
  EXPECT_EQ(r.triangles.buffer, nullptr);
  r.Recolour(0xFF00FF01u);
  EXPECT_EQ(r.colourKey, 0xFF00FF00u);
  EXPECT_EQ(r.triangles.vertices[2].colour, 0xFF00FF00u);
  FakeD3D().log.clear();
  r.Replay(0, 0, 0);
  EXPECT_EQ(FakeD3D().Count("CreateVertexBuffer"), 2);
  // A key with bit 0 set is never re-tinted.
  r.colourKey = 0xFF00FF01u;
  r.Recolour(0xFFFFFFFEu);
  EXPECT_EQ(r.triangles.vertices[1].colour, 0xFF00FF01u);
  EXPECT_NE(r.triangles.buffer, nullptr);
}

TEST_F(Graphics3DShapesTest, ModelsReuseSlotsGrowTheirCommandsAndRecordOncePerTexture) {
  const int32_t a = Model_Create();
  const int32_t b = Model_Create();
  EXPECT_EQ(b, a + 1);
  Model_Destroy(a);
  EXPECT_EQ(Model_Get(a), nullptr);
  EXPECT_EQ(Model_Create(), a);
  Model_Destroy(99);  // ignored
  Model_AddCommand(-1, ModelCommand{});

  C3DModel* model = Model_Get(b);
  ModelCommand c{};
  c.code = kModelBlock;
  for (int i = 0; i < 33; ++i) Model_AddCommand(b, c);
  EXPECT_EQ(model->commandCount, 33);
  EXPECT_EQ(model->commandCapacity, 64);
  Model_Clear(b);
  EXPECT_EQ(model->commandCount, 0);

  // One coloured triangle and one in the drawing colour.
  const auto add = [&](int32_t code, std::vector<float> words, int32_t colourWord = -1, int32_t colour = 0) {
    ModelCommand m{};
    m.code = code;
    for (size_t i = 0; i < words.size(); ++i) m.words[i].f = words[i];
    if (colourWord >= 0) m.words[colourWord].i = colour;
    Model_AddCommand(b, m);
  };
  add(kModelBegin, {D3DPT_TRIANGLELIST});
  add(kModelVertex, {0, 0, 0});
  add(kModelVertexColour, {1, 0, 0, 0, 1}, 3, 0x0000FF);
  add(kModelVertex, {0, 1, 0});
  add(kModelEnd, {});
  GR_SetColour(0x00FF00);
  std::vector<uint32_t> pixels(4, 0xFFFFFFFFu);
  const int32_t texture = GR_Texture_Create(2, 2, pixels.data(), 16);
  FakeD3D().log.clear();
  Model_Draw(b, 0, 0, 0, -1);
  Model_Draw(b, 0, 0, 0, -1);
  Model_Draw(b, 0, 0, 0, texture);
  ASSERT_EQ(model->recordingCount, 2);
  EXPECT_EQ(FakeD3D().Count("CreateVertexBuffer"), 2);
  EXPECT_EQ(FakeD3D().Count("DrawPrimitive 4 0 1"), 3);
  const GraphicsRecorder* r = model->first;
  EXPECT_EQ(r->colourKey, 0xFF00FF00u);
  EXPECT_EQ(model->last->textureId, texture);
  // A new drawing colour re-tints only the vertices that took the drawing colour.
  GR_SetColour(0x0000FF);
  Model_Draw(b, 0, 0, 0, -1);
  EXPECT_EQ(r->colourKey, 0xFFFF0000u);
  EXPECT_EQ(r->triangles.vertices[0].colour, 0xFFFF0000u);
  EXPECT_EQ(r->triangles.vertices[1].colour, 0xFFFF0001u);
  EXPECT_EQ(r->triangles.vertices[2].colour, 0xFFFF0000u);
  EXPECT_EQ(FakeD3D().Count("CreateVertexBuffer"), 3);
  // A model whose vertices all have their own colours keeps key 0.
  const int32_t own = Model_Create();
  ModelCommand m{};
  m.code = kModelBegin;
  m.words[0].f = D3DPT_POINTLIST;
  Model_AddCommand(own, m);
  m = ModelCommand{};
  m.code = kModelVertexColour;
  m.words[3].i = 0xFF;
  m.words[4].f = 1;
  Model_AddCommand(own, m);
  Model_AddCommand(own, ModelCommand{kModelEnd, {}});
  Model_Draw(own, 0, 0, 0, -1);
  EXPECT_EQ(Model_Get(own)->first->colourKey, 0u);
  EXPECT_EQ(g_graphics.builder3D.recorder, nullptr);
}

}  // namespace
