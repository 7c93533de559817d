// Vector sprites: the block reader and what it refuses, gradients and colour transforms, loading
// into a sprite (files and game data), bitmap items, drawing on the recording device (triangle
// counts, the stencil sequence of clips) and on OpenGL (pixels of a gradient under a clip).
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/device/D3D_Fake.h"
#include "graphics/device/D3D_Types.h"
#include "os/OS_Paths.h"
#include "runner/GameDataTestUtil.h"
#include "runner/Runner_State.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Vector.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/TestHelpers.h"
#include "testlib/VectorBlockWriter.h"

namespace {

using testsupport::VectorBlockSpec;
using testsupport::VectorFillSpec;
using testsupport::VectorItemSpec;
using testsupport::VectorMeshSpec;
using testsupport::VectorObjectSpec;
using testsupport::VectorSquareBlock;
using testsupport::WriteVectorBlock;

bool Read(const std::vector<uint8_t>& bytes, VectorData* d, const char** why) {
  return VectorData_Read(bytes.data(), bytes.size(), d, why);
}

// A square of `size` pixels at (x, y) of the sprite as a shape item with one solid fill.
VectorItemSpec Square(int32_t id, float x, float y, float size, VectorFillSpec fill) {
  VectorItemSpec item = VectorSquareBlock(1, 0).items[0];
  item.id = id;
  std::vector<float>& v = item.subShapes[0].meshes[0].fillVertices;
  v = {20 * x, 20 * y, 20 * (x + size), 20 * y, 20 * (x + size), 20 * (y + size), 20 * x, 20 * (y + size)};
  item.subShapes[0].fills = {fill};
  return item;
}

VectorFillSpec Solid(uint32_t colour) {
  VectorFillSpec f;
  f.colour = colour;
  return f;
}

// ---- The reader ----

TEST(VectorBlock, TheHeaderGivesTheVersionAndTheJpegTables) {
  // Header 0: version 4 without tables; its meshes have no edge counts, so no fringe is read.
  VectorBlockSpec v4 = VectorSquareBlock(4, 0xFF00FF00u);
  v4.versionWord = false;
  VectorData d;
  const char* why = nullptr;
  const std::vector<uint8_t> bytes4 = WriteVectorBlock(v4);
  ASSERT_EQ(bytes4[0] | bytes4[1] | bytes4[2] | bytes4[3], 0);
  ASSERT_TRUE(Read(bytes4, &d, &why)) << why;
  EXPECT_EQ(d.version, 4);
  EXPECT_TRUE(d.jpegTables.empty());
  const VectorMesh& mesh = d.items[0].subShapes[0].meshes[0];
  EXPECT_EQ(mesh.fillTriangles.size(), 6u);
  EXPECT_TRUE(mesh.fillEdges.empty() && mesh.fillOffsets.empty());

  // Only the top bit, then 6: version 6, no tables, fill and line fringes read.
  VectorBlockSpec v6 = VectorSquareBlock(4, 0xFF00FF00u);
  const std::vector<uint8_t> bytes6 = WriteVectorBlock(v6);
  ASSERT_EQ(bytes6[3], 0x80);
  ASSERT_TRUE(Read(bytes6, &d, &why)) << why;
  EXPECT_EQ(d.version, 6);
  EXPECT_TRUE(d.jpegTables.empty());
  EXPECT_EQ(d.items[0].subShapes[0].meshes[0].fillEdges.size(), 8u);

  // Tables of 5 bytes padded to 8; version 5 reads fill edges but no line edges.
  VectorBlockSpec v5 = VectorSquareBlock(4, 0xFF00FF00u);
  v5.version = 5;
  v5.jpegTables = {1, 2, 3, 4, 5};
  ASSERT_TRUE(Read(WriteVectorBlock(v5), &d, &why)) << why;
  EXPECT_EQ(d.version, 5);
  EXPECT_EQ(d.jpegTables, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(d.items[0].subShapes[0].meshes[0].fillOffsets.size(), 8u);
  // Bounds in pixels; shape coordinates stay in twips.
  EXPECT_EQ(d.right, 4.0f);
  EXPECT_EQ(d.items[0].subShapes[0].meshes[0].fillVertices[2], 80.0f);
}

// A block whose counts, lengths or indices lie outside it or name what does not exist is refused
// whole; nothing reads past it.
TEST(VectorBlock, BadBlocksAreRefusedWhole) {
  struct Case {
    const char* what;
    void (*damage)(VectorBlockSpec&);
    const char* why;
  };
  const Case cases[] = {
      {"fill style 1 of 1", [](VectorBlockSpec& b) { b.items[0].subShapes[0].meshes[0].fillStyle = 1; },
       "names a fill style that does not exist"},
      {"line style 0 of none", [](VectorBlockSpec& b) { b.items[0].subShapes[0].meshes[0].lineStyle = 0; },
       "names a line style that does not exist"},
      {"triangle on vertex 4 of 4", [](VectorBlockSpec& b) { b.items[0].subShapes[0].meshes[0].fillTriangles[5] = 4; },
       "names a vertex that does not exist"},
      {"edge on vertex 9", [](VectorBlockSpec& b) { b.items[0].subShapes[0].meshes[0].fillEdges[0] = 9; },
       "names a vertex that does not exist"},
      {"edge past the offsets",
       [](VectorBlockSpec& b) { b.items[0].subShapes[0].meshes[0].fillOffsets.resize(4); },
       "names an edge offset that does not exist"},
      {"object on item 1 of 1", [](VectorBlockSpec& b) { b.frames[0].objects[0].item = 1; },
       "places an item that does not exist"},
      {"object on item -1", [](VectorBlockSpec& b) { b.frames[0].objects[0].item = -1; },
       "places an item that does not exist"},
      {"vertex count 0x7FFFFFFF",
       [](VectorBlockSpec& b) { b.items[0].subShapes[0].meshes[0].countsOverride = {0x7FFFFFFF, 0, 2, 0, 0, 4, 4, 0, 0}; },
       "has a count past its end"},
      {"negative triangle count",
       [](VectorBlockSpec& b) { b.items[0].subShapes[0].meshes[0].countsOverride = {4, 0, -1, 0, 0, 4, 4, 0, 0}; },
       "has a negative count"},
      {"bitmap fill of a missing id",
       [](VectorBlockSpec& b) {
         b.items[0].subShapes[0].fills[0].kind = 3;
         b.items[0].subShapes[0].fills[0].bitmapId = 7;
       },
       "names a bitmap that does not exist"},
      {"gradient ratio 256",
       [](VectorBlockSpec& b) {
         b.items[0].subShapes[0].fills[0].kind = 2;
         b.items[0].subShapes[0].fills[0].stops = {{0, 0}, {256, 0}};
       },
       "has a gradient ratio outside 0..255"},
      {"palette index 2 of 2",
       [](VectorBlockSpec& b) {
         VectorItemSpec bitmap;
         bitmap.type = 2;
         bitmap.format = 5;
         bitmap.width = 2;
         bitmap.height = 1;
         bitmap.partA = {0, 2, 0, 0};
         bitmap.partC = std::vector<uint8_t>(8, 255);
         b.items.push_back(bitmap);
       },
       "names a palette entry that does not exist"},
      {"rgba bitmap shorter than its size",
       [](VectorBlockSpec& b) {
         VectorItemSpec bitmap;
         bitmap.type = 2;
         bitmap.format = 9;
         bitmap.width = 2;
         bitmap.height = 2;
         bitmap.partA = std::vector<uint8_t>(12, 255);
         b.items.push_back(bitmap);
       },
       "has a bitmap shorter than its size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorBlockSpec spec = VectorSquareBlock(4, 0xFF00FF00u);
    c.damage(spec);
    VectorData d;
    const char* why = nullptr;
    EXPECT_FALSE(Read(WriteVectorBlock(spec), &d, &why));
    EXPECT_STREQ(why, c.why);
    EXPECT_TRUE(d.items.empty() && d.frames.empty());
  }
  // Every cut of a sound block runs past its end; a block read from a copy of exactly its bytes
  // (the address sanitizer watches the end) is accepted.
  const std::vector<uint8_t> whole = WriteVectorBlock(VectorSquareBlock(4, 0xFF00FF00u));
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    VectorData d;
    const char* why = nullptr;
    EXPECT_FALSE(Read(cut, &d, &why)) << n;
  }
  VectorData d;
  const char* why = nullptr;
  EXPECT_TRUE(Read(whole, &d, &why));
  EXPECT_FALSE(VectorData_Read(nullptr, 100, &d, &why));
}

// ---- Gradients and colours ----

TEST(VectorColour, GradientsBlendBetweenStopsAndHoldPastThem) {
  VectorFillStyle style;
  EXPECT_EQ(VectorGradient_ColourAt(style, 10), 0u) << "no stops";
  style.stops = {{0, 0xFFFF0000u}, {255, 0xFF0000FFu}};
  // w = 128 x 256 / 255 = 128: each channel the even blend (255 x 128 >> 8 = 127).
  EXPECT_EQ(VectorGradient_ColourAt(style, 128), 0xFE7F007Fu);
  EXPECT_EQ(VectorGradient_ColourAt(style, -5), 0xFFFF0000u);
  EXPECT_EQ(VectorGradient_ColourAt(style, 999), 0xFF0000FFu);
  style.stops = {{100, 0xFF112233u}, {100, 0xFF445566u}, {200, 0xFF0000FFu}};
  EXPECT_EQ(VectorGradient_ColourAt(style, 50), 0xFF112233u) << "below the first ratio";
  EXPECT_EQ(VectorGradient_ColourAt(style, 100), 0xFF112233u) << "equal ratios give w = 0";
  EXPECT_EQ(VectorGradient_ColourAt(style, 220), 0xFF0000FFu) << "past the last stop";

  // Radial: the corner pixel lies at distance 43.8, beyond 255, and takes the last colour.
  style.gradientKind = 1;
  style.stops = {{0, 0xFFFFFFFFu}, {128, 0xFF00FF00u}};
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(VectorGradient_Pixels(style, &pixels, &w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(pixels[0], 0xFF00FF00u);
  EXPECT_EQ(pixels[31 * 64 + 31], 0xFFFFFFFFu) << "the centre";
  style.gradientKind = 0;
  ASSERT_TRUE(VectorGradient_Pixels(style, &pixels, &w, &h));
  EXPECT_EQ(w * h, 256);
  style.gradientKind = 2;
  EXPECT_FALSE(VectorGradient_Pixels(style, &pixels, &w, &h));
}

TEST(VectorColour, ObjectTransformsTintMultiplyAndAdd) {
  const int32_t unchanged[4] = {256, 256, 256, 256};
  const int32_t none[4] = {0, 0, 0, 0};
  const int32_t opaque[4] = {0, 0, 0, 255};
  const int32_t negative[4] = {-256, 256, 256, -1};
  // White at alpha 1 tints by 255/256: 0x80 stays 0x7F; 0 stays 0.
  EXPECT_EQ(VectorColour_Solid(0x80800000u, 0xFFFFFFFFu, unchanged, none), 0x7F7F0000u);
  // An alpha addition of 255 makes a fill opaque whatever its alpha.
  EXPECT_EQ(VectorColour_Solid(0x10FF0000u, 0xFFFFFFFFu, unchanged, opaque) >> 24, 0xFFu);
  // A negative multiplier: 0 in solid fills and lines, 255 in textured fills.
  EXPECT_EQ(VectorColour_Solid(0xFFFFFFFFu, 0xFFFFFFFFu, negative, none), 0x00FEFEFEu & 0x00FFFFu);
  EXPECT_EQ(VectorColour_Textured(0xFFFFFFFFu, negative, none), 0xFFFFFFFFu);
  EXPECT_EQ(VectorColour_Textured(0x80402010u, unchanged, none), 0x80402010u);
  const int32_t big[4] = {0x7FFFFFFF, 0, 0, 0};
  const int32_t addLow[4] = {0, -20, 300, 0};
  EXPECT_EQ(VectorColour_Solid(0xFFFFFFFFu, 0xFFFFFFFFu, big, addLow), 0x00FF00FFu) << "held to 0..255";
}

// ---- Loading into a sprite ----

class VectorLoadTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
  }
  bool Load(CSprite& s, const VectorBlockSpec& spec, int32_t xo = 0, int32_t yo = 0) {
    const std::vector<uint8_t> bytes = WriteVectorBlock(spec);
    const bool loaded = s.LoadVector(bytes.data(), bytes.size(), xo, yo);
    if (loaded) s.m_kind = SPRITE_VECTOR;
    return loaded;
  }
};

TEST_F(VectorLoadTest, TheTimelineGivesSizeBoxRadiusAndPrecision) {
  // Bounds -3.5 .. 13.75 x -2.5 .. 7.9 pixels, no masks, as a file added at run time.
  VectorBlockSpec spec = VectorSquareBlock(4, 0xFF00FF00u);
  const float bounds[4] = {-70, 275, -50, 158};
  std::copy(bounds, bounds + 4, spec.bounds);
  spec.frames.push_back(spec.frames[0]);
  CSprite file;
  ASSERT_TRUE(Load(file, spec, 2, 1));
  EXPECT_FALSE(file.m_precise);
  EXPECT_EQ(file.m_width, 13);
  EXPECT_EQ(file.m_height, 7);
  EXPECT_EQ(file.m_bbox.left, -3);
  EXPECT_EQ(file.m_bbox.top, -2);
  EXPECT_EQ(file.m_bbox.right, 13);
  EXPECT_EQ(file.m_bbox.bottom, 7);
  EXPECT_EQ(file.m_xOrigin, 2);
  EXPECT_EQ(file.m_yOrigin, 1);
  EXPECT_EQ(file.m_numb, 2);
  EXPECT_EQ(file.m_vectorItemCount, 1);
  // The farthest corner (13, 7) from (2, 1): sqrt(157) = 12.53, truncated.
  EXPECT_EQ(file.m_radius, 12);
  EXPECT_EQ(file.GetFrameBounds(0).right, 4);

  // Game data keeps its entry's box and origin unless precise.
  CSprite data;
  data.m_vectorFromData = true;
  data.m_precise = false;
  data.m_bbox = {1, 2, 3, 4};
  data.m_xOrigin = 9;
  ASSERT_TRUE(Load(data, spec, 5, 5));
  EXPECT_EQ(data.m_bbox.right, 3);
  EXPECT_EQ(data.m_xOrigin, 9);
  EXPECT_FALSE(data.m_precise);
  CSprite precise;
  precise.m_vectorFromData = true;
  precise.m_bbox = {1, 2, 3, 4};
  ASSERT_TRUE(Load(precise, spec, 5, 5));
  EXPECT_EQ(precise.m_bbox.right, 13);
  EXPECT_EQ(precise.m_xOrigin, 5);

  // Masks: a file's sprite becomes precise and takes the masks' size.
  spec.maskWidth = 4;
  spec.maskHeight = 2;
  spec.masks = {{0x83, 0x03}, {0x87}};
  CSprite masked;
  ASSERT_TRUE(Load(masked, spec));
  EXPECT_TRUE(masked.m_precise);
  EXPECT_EQ(masked.m_width, 4);
  ASSERT_EQ(masked.MaskCount(), 2);
  EXPECT_EQ(std::vector<uint8_t>(masked.Mask(0).data, masked.Mask(0).data + 8),
            (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0}));

  // A refused block leaves the sprite as it was, with a line saying why.
  spec.frames[0].objects[0].item = 3;
  console.Clear();
  EXPECT_FALSE(Load(masked, spec));
  EXPECT_EQ(masked.m_vectorItemCount, 1);
  EXPECT_NE(console.Text().find("Vector sprite data places an item that does not exist"), std::string::npos)
      << console.Text();
}

TEST_F(VectorLoadTest, BitmapItemsAndGradientsGetTexturesThatClearFrees) {
  VectorBlockSpec spec = VectorSquareBlock(4, 0xFF00FF00u);
  VectorItemSpec palette;
  palette.type = 2;
  palette.id = 40;
  palette.format = 5;
  palette.width = 3;
  palette.height = 2;
  palette.partA = {1, 0, 1, 0, 0, 0, 1, 0};  // rows padded to 4
  palette.partC = {10, 20, 30, 40, 200, 100, 50, 255};
  VectorItemSpec rgba;
  rgba.type = 2;
  rgba.id = 41;
  rgba.format = 9;
  rgba.width = rgba.height = 1;
  rgba.partA = {1, 2, 3, 4};
  spec.items.insert(spec.items.begin(), {palette, rgba});
  VectorFillSpec gradient;
  gradient.kind = 2;
  gradient.stops = {{0, 0xFFFF0000u}, {255, 0xFF0000FFu}};
  VectorFillSpec bitmap;
  bitmap.kind = 3;
  bitmap.bitmapId = 41;
  spec.items.push_back(Square(2, 0, 0, 4, gradient));
  spec.items.push_back(Square(3, 0, 0, 4, bitmap));
  spec.frames[0].objects[0].item = 2;

  const int32_t before = g_graphics.textures.entries.Count();
  CSprite s;
  ASSERT_TRUE(Load(s, spec));
  const VectorData* d = s.Vector();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->items[0].textureWidth, 3);
  EXPECT_EQ(d->items[0].textureHeight, 2);
  EXPECT_TRUE(GR_Texture_Exists(d->items[0].texture));
  EXPECT_TRUE(GR_Texture_Exists(d->items[1].texture));
  EXPECT_TRUE(GR_Texture_Exists(d->items[3].subShapes[0].fillStyles[0].texture));
  EXPECT_EQ(d->items[4].subShapes[0].fillStyles[0].bitmapItem, 1);
  const int32_t ids[3] = {d->items[0].texture, d->items[1].texture, d->items[3].subShapes[0].fillStyles[0].texture};
  s.m_kind = SPRITE_VECTOR;
  s.Clear();
  EXPECT_EQ(s.Vector(), nullptr);
  for (int32_t id : ids) EXPECT_FALSE(GR_Texture_Exists(id)) << id;
  (void)before;
}

// JPEG bytes from libjpeg's encoder: tables written on their own and an abbreviated image.
struct JpegParts {
  std::vector<uint8_t> tables, image, whole;
};
JpegParts EncodeJpeg(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  JpegParts out;
  std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  auto encode = [&](int mode, std::vector<uint8_t>& bytes) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (mode == 0) {
      jpeg_write_tables(&c);
    } else {
      if (mode == 1) jpeg_suppress_tables(&c, TRUE);
      jpeg_start_compress(&c, mode == 1 ? FALSE : TRUE);
      while (c.next_scanline < c.image_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(c.next_scanline) * w * 3;
        jpeg_write_scanlines(&c, &row, 1);
      }
      jpeg_finish_compress(&c);
    }
    bytes.assign(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
  };
  encode(0, out.tables);
  encode(1, out.image);
  encode(2, out.whole);
  return out;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, in.data(), static_cast<uLong>(in.size()));
  out.resize(size);
  return out;
}

TEST_F(VectorLoadTest, JpegBitmapsJoinTheSharedTablesAndTakeInflatedAlpha) {
  const JpegParts jpeg = EncodeJpeg(8, 8, 250, 20, 20);
  VectorBlockSpec spec = VectorSquareBlock(4, 0xFF00FF00u);
  spec.jpegTables = jpeg.tables;
  VectorItemSpec shared;
  shared.type = 2;
  shared.id = 10;
  shared.format = 0;
  shared.partA = jpeg.image;
  VectorItemSpec withAlpha;
  withAlpha.type = 2;
  withAlpha.id = 11;
  withAlpha.format = 2;
  withAlpha.width = withAlpha.height = 8;
  withAlpha.partA = jpeg.whole;
  withAlpha.partB = Deflate(std::vector<uint8_t>(64, 0x40));
  VectorItemSpec broken = shared;
  broken.id = 12;
  broken.format = 1;  // the abbreviated image alone has no tables
  spec.items.insert(spec.items.begin(), {shared, withAlpha, broken});
  spec.frames[0].objects[0].item = 3;
  CSprite s;
  ASSERT_TRUE(Load(s, spec));
  const VectorData* d = s.Vector();
  ASSERT_NE(d, nullptr);
  EXPECT_GE(d->items[0].texture, 0);
  EXPECT_EQ(d->items[0].textureWidth, 8);
  EXPECT_EQ(d->items[1].textureWidth, 8);
  EXPECT_EQ(d->items[2].texture, -1) << "fails to decode: no texture";
  // The fake device keeps what was uploaded: the alpha came from part B.
  ASSERT_NE(d->items[1].hardware, nullptr);
  const uint8_t* bytes = FakeD3D_TextureBytes(d->items[1].hardware->texture);
  ASSERT_NE(bytes, nullptr);
  uint32_t first = 0;
  std::memcpy(&first, bytes, 4);
  EXPECT_EQ(first >> 24, 0x40u);
  EXPECT_GT((first >> 16) & 0xFF, 200u);
  s.m_kind = SPRITE_VECTOR;
  s.Clear();
}

// ---- Drawing on the recording device ----

// The states in force at each draw call, replayed from the device log.
struct DrawState {
  int32_t triangles;
  uint32_t stencil, func, pass, ref, colourWrite;
  bool operator==(const DrawState& o) const {
    return triangles == o.triangles && stencil == o.stencil && func == o.func && pass == o.pass && ref == o.ref &&
           colourWrite == o.colourWrite;
  }
};
std::ostream& operator<<(std::ostream& os, const DrawState& s) {
  return os << "{" << s.triangles << " tris, stencil " << s.stencil << " func " << s.func << " pass " << s.pass
            << " ref " << s.ref << " colour " << s.colourWrite << "}";
}
std::vector<DrawState> Draws() {
  std::vector<DrawState> out;
  uint32_t states[256] = {};
  // The cache's defaults, which it does not send again.
  states[D3DRS_COLORWRITEENABLE & 0xFF] = 15;
  states[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  states[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  for (const std::string& line : FakeD3D().log) {
    unsigned a = 0, b = 0, c = 0;
    if (std::sscanf(line.c_str(), "SetRenderState %u %u", &a, &b) == 2 && a < 256) states[a] = b;
    if (std::sscanf(line.c_str(), "DrawPrimitive %u %u %u", &a, &b, &c) == 3) {
      out.push_back({static_cast<int32_t>(c), states[D3DRS_STENCILENABLE], states[D3DRS_STENCILFUNC],
                     states[D3DRS_STENCILPASS], states[D3DRS_STENCILREF], states[D3DRS_COLORWRITEENABLE & 0xFF]});
    }
  }
  return out;
}

class VectorDrawTest : public VectorLoadTest {
 protected:
  void SetUp() override {
    VectorLoadTest::SetUp();
    GraphicsFlush();
    FakeD3D().log.clear();
  }
  void TearDown() override {
    m_sprite.m_kind = SPRITE_VECTOR;
    m_sprite.Clear();
    VectorLoadTest::TearDown();
  }
  CSprite m_sprite;
};

TEST_F(VectorDrawTest, AClipMasksTheObjectsUpToItsDepthThroughTheStencil) {
  VectorBlockSpec spec = VectorSquareBlock(4, 0xFF00FF00u);
  spec.items.push_back(Square(2, 0, 0, 8, Solid(0xFFFF0000u)));
  VectorObjectSpec clip;
  clip.depth = 1;
  clip.clipDepth = 5;
  std::vector<VectorObjectSpec> objects = {clip};
  for (int32_t depth : {3, 4, 5, 6}) {
    VectorObjectSpec o;
    o.item = 1;
    o.depth = depth;
    objects.push_back(o);
  }
  spec.frames[0].objects = objects;
  ASSERT_TRUE(Load(m_sprite, spec)) << console.Text();
  const uint32_t saved = RenderStateCache::GetRenderState(kRS_StencilFunc);
  m_sprite.DrawVector(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  const std::vector<DrawState> expect = {
      {2, 1, D3DCMP_ALWAYS, D3DSTENCILOP_INCR, 0, 0},  // the clip into the stencil
      {6, 1, D3DCMP_EQUAL, D3DSTENCILOP_KEEP, 1, 15},  // depths 3, 4 and 5 inside it
      {2, 1, D3DCMP_ALWAYS, D3DSTENCILOP_DECR, 1, 0},  // depth 6 first takes the clip out
      {2, 0, D3DCMP_EQUAL, D3DSTENCILOP_KEEP, 0, 15},  // and is drawn without the stencil
  };
  EXPECT_EQ(Draws(), expect);
  EXPECT_EQ(RenderStateCache::GetRenderState(kRS_StencilFunc), saved) << "restored";
  EXPECT_EQ(RenderStateCache::GetRenderState(kRS_StencilEnable), 0u);

  // A clip still active at the end is taken out again.
  spec.frames[0].objects.resize(3);
  ASSERT_TRUE(Load(m_sprite, spec));
  FakeD3D().log.clear();
  m_sprite.DrawVector(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  const std::vector<DrawState> open = {
      {2, 1, D3DCMP_ALWAYS, D3DSTENCILOP_INCR, 0, 0},
      {4, 1, D3DCMP_EQUAL, D3DSTENCILOP_KEEP, 1, 15},
      {2, 1, D3DCMP_ALWAYS, D3DSTENCILOP_DECR, 1, 0},
  };
  EXPECT_EQ(Draws(), open);
}

TEST_F(VectorDrawTest, FramesWrapFringesFollowTheSwitchAndVerticesArePlaced) {
  VectorBlockSpec spec = VectorSquareBlock(4, 0xFF00FF00u);
  spec.items.push_back(Square(2, 0, 0, 8, Solid(0xFFFF0000u)));
  spec.frames.push_back(spec.frames[0]);
  spec.frames[1].objects[0].item = 1;
  ASSERT_TRUE(Load(m_sprite, spec));
  // Frame -1 draws the last frame: the 8-pixel square, placed at (10, 20) with origin (2, 2),
  // scaled by 2: from (6, 16) to (22, 32).
  m_sprite.DrawVector(-1, 2, 2, 10, 20, 2, 2, 0, 0xFFFFFF, 1);
  ASSERT_EQ(g_graphics.vertexBatch.stride, kVertexSizeColour);
  const auto* v = reinterpret_cast<const ColouredVertex*>(g_graphics.vertexBatch.base);
  EXPECT_FLOAT_EQ(v[0].x, 6);
  EXPECT_FLOAT_EQ(v[0].y, 16);
  EXPECT_FLOAT_EQ(v[2].x, 22);
  EXPECT_FLOAT_EQ(v[2].y, 32);
  EXPECT_EQ(v[0].colour, 0xFEFE0000u);
  GraphicsFlush();
  EXPECT_EQ(Draws().back().triangles, 2);

  // With anti-aliasing on, each of the four edges adds two fringe triangles, drawn first, whose
  // outer points lie outside the square with the outer colour (alpha 0 here).
  GR_SetVectorAntiAlias(true);
  const VectorData* d = m_sprite.Vector();
  Matrix identity = MatrixIdentity();
  EXPECT_EQ(m_sprite.DrawVectorObject(d->frames[1].objects[0], identity, identity, 0xFFFFFFFFu, 0x00FFFFFFu, true), 10);
  v = reinterpret_cast<const ColouredVertex*>(g_graphics.vertexBatch.base);
  EXPECT_EQ(v[2].colour >> 24, 0u);
  EXPECT_LT(v[2].x, 0.0f);
  EXPECT_EQ(m_sprite.DrawVectorObject(d->frames[1].objects[0], identity, identity, 0xFFFFFFFFu, 0x00FFFFFFu, false), 2);
  GR_SetVectorAntiAlias(false);
  GraphicsFlush();
}

// A bitmap fill maps untransformed vertices through its matrix onto the texture; a gradient fill
// through its matrix and the unit matrix (gradient space -16384..16384 to 0..1).
TEST_F(VectorDrawTest, TexturedFillsMapTheirMatrixOntoTheirTexture) {
  VectorBlockSpec spec = VectorSquareBlock(4, 0xFF00FF00u);
  VectorItemSpec rgba;
  rgba.type = 2;
  rgba.id = 41;
  rgba.format = 9;
  rgba.width = rgba.height = 2;
  rgba.partA = std::vector<uint8_t>(16, 200);
  VectorFillSpec bitmap;
  bitmap.kind = 3;
  bitmap.bitmapId = 41;
  bitmap.matrix[0] = bitmap.matrix[4] = 0.05f;  // twips to bitmap pixels
  VectorFillSpec gradient;
  gradient.kind = 2;
  gradient.stops = {{0, 0xFFFFFFFFu}};
  gradient.matrix[0] = gradient.matrix[4] = 100;
  spec.items = {rgba, Square(1, 0, 0, 4, bitmap), Square(2, 0, 0, 4, gradient)};
  spec.items[1].subShapes[0].meshes[0].fillEdges.clear();
  spec.items[1].subShapes[0].meshes[0].fillOffsets.clear();
  spec.items[2].subShapes[0].meshes[0].fillEdges.clear();
  spec.items[2].subShapes[0].meshes[0].fillOffsets.clear();
  spec.frames[0].objects[0].item = 1;
  ASSERT_TRUE(Load(m_sprite, spec));
  m_sprite.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0.5f);
  std::vector<TexturedVertex> v = testsupport::OpenBatch();
  ASSERT_EQ(v.size(), 6u);
  // Vertex (80, 80) twips is bitmap pixel (4, 4): twice across a 2 x 2 texture.
  EXPECT_FLOAT_EQ(v[2].u, 2.0f);
  EXPECT_FLOAT_EQ(v[2].v, 2.0f);
  EXPECT_EQ(v[2].colour, 0x7FFFFFFFu) << "the draw colour through the object's transform";
  GraphicsFlush();
  spec.frames[0].objects[0].item = 2;
  ASSERT_TRUE(Load(m_sprite, spec));
  m_sprite.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  v = testsupport::OpenBatch();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].u, 0.5f);
  EXPECT_FLOAT_EQ(v[2].u, 80 * 100 / 32768.0f + 0.5f);
  GraphicsFlush();
}

// Lines draw after the fill with their sub-shape's line colour, transformed as a solid fill, and
// their own fringe (version 6).
TEST_F(VectorDrawTest, LinesFollowTheFillWithTheirColourAndFringe) {
  VectorBlockSpec spec = VectorSquareBlock(4, 0xFF00FF00u);
  VectorMeshSpec& mesh = spec.items[0].subShapes[0].meshes[0];
  spec.items[0].subShapes[0].lineColours = {0x80FF0000u};
  mesh.lineStyle = 0;
  mesh.lineVertices = {0, 0, 20, 0, 20, 20};
  mesh.lineTriangles = {0, 1, 2};
  mesh.lineEdges = {0, 1};
  mesh.lineOffsets = {0, -1, 0, -1, 0, 0};
  ASSERT_TRUE(Load(m_sprite, spec));
  const VectorObject& o = m_sprite.Vector()->frames[0].objects[0];
  const Matrix identity = MatrixIdentity();
  EXPECT_EQ(m_sprite.DrawVectorObject(o, identity, identity, 0xFFFFFFFFu, 0x00FFFFFFu, false), 2 + 1);
  const auto* v = reinterpret_cast<const ColouredVertex*>(g_graphics.vertexBatch.base);
  EXPECT_EQ(v[6].colour, 0x7FFE0000u) << "0x80 x 255 >> 8 = 0x7F";
  EXPECT_FLOAT_EQ(v[7].x, 20.0f);
  GraphicsFlush();
  // With fringes: 8 for the fill's four edges, 2 for the line's one.
  EXPECT_EQ(m_sprite.DrawVectorObject(o, identity, identity, 0xFFFFFFFFu, 0x00FFFFFFu, true), 10 + 3);
  GraphicsFlush();
}

// Vertex counts above 65,536: the first 65,536 are drawn; indices keep their low 16 bits, so no
// index names a vertex beyond them.
TEST_F(VectorDrawTest, MeshesOfMoreThan65536VerticesDrawTheFirst65536) {
  VectorBlockSpec spec = VectorSquareBlock(4, 0xFF00FF00u);
  VectorMeshSpec& mesh = spec.items[0].subShapes[0].meshes[0];
  mesh.fillVertices.resize(2 * 70000, 1.0f);
  mesh.fillVertices[2 * 65535] = 40;
  mesh.fillTriangles = {0x10000, 1, 65535, 0, 1, 2};  // 0x10000 is vertex 0
  mesh.fillEdges.clear();
  mesh.fillOffsets.clear();
  ASSERT_TRUE(Load(m_sprite, spec));
  EXPECT_EQ(m_sprite.Vector()->items[0].subShapes[0].meshes[0].fillTriangles[0], 0);
  m_sprite.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  const auto* v = reinterpret_cast<const ColouredVertex*>(g_graphics.vertexBatch.base);
  EXPECT_FLOAT_EQ(v[2].x, 2.0f);
  GraphicsFlush();
  EXPECT_EQ(Draws().back().triangles, 2);
}

// ---- Files ----

class VectorFileTest : public VectorLoadTest {
 protected:
  void SetUp() override {
    VectorLoadTest::SetUp();
    std::filesystem::create_directories(m_dir.path() / "game");
    m_home.emplace("HOME", m_dir.path().c_str());
    m_data.emplace("XDG_DATA_HOME", (m_dir.path() / "data").c_str());
    SetGameFilePath((m_dir.path() / "game" / "data.win").c_str());
    SetSaveAreaGameInfo("save", 0);
  }
  void TearDown() override {
    VectorLoadTest::TearDown();
    m_data.reset();
    m_home.reset();
  }
  testsupport::TempDir m_dir;
  std::optional<testsupport::EnvOverride> m_home, m_data;
};

TEST_F(VectorFileTest, SpriteAddOfAQxsFileMakesAVectorSprite) {
  const std::vector<uint8_t> bytes = WriteVectorBlock(VectorSquareBlock(6, 0xFF0000FFu));
  std::ofstream(m_dir.path() / "game" / "shape.qxs", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  CSprite s;
  EXPECT_FALSE(s.LoadVectorFile("missing.qxs", 0, 0));
  ASSERT_TRUE(s.LoadVectorFile("shape.qxs", 3, 3));
  EXPECT_EQ(s.m_kind, SPRITE_VECTOR);
  EXPECT_EQ(s.m_width, 6);
  EXPECT_EQ(s.m_numb, 1);
  EXPECT_EQ(s.m_xOrigin, 3);
  s.Clear();
  std::ofstream(m_dir.path() / "game" / "bad.qxs", std::ios::binary).write("\x01\x00\x00\x00", 4);
  EXPECT_FALSE(s.LoadVectorFile("bad.qxs", 0, 0));
  EXPECT_EQ(s.m_kind, SPRITE_BITMAP);
}

// ---- Game data ----

class VectorDataTest : public gamedatatest::GameDataTest {};

TEST_F(VectorDataTest, AnEntryWithBadVectorDataRefusesTheFile) {
  testsupport::SpriteEntry good;
  good.name = "shape";
  good.kind = 1;
  good.vectorBlock = WriteVectorBlock(VectorSquareBlock(4, 0xFF00FF00u));
  testsupport::GameDataBuilder g;
  g.Gen8().Sprt({good}).Strg();
  ASSERT_TRUE(Load(g.Build()));
  const CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_vectorItemCount, 1);
  EXPECT_EQ(s->m_numb, 1);
  GameData_Free();

  VectorBlockSpec spec = VectorSquareBlock(4, 0xFF00FF00u);
  spec.items[0].subShapes[0].meshes[0].fillTriangles[0] = 9;
  testsupport::SpriteEntry bad = good;
  bad.vectorBlock = WriteVectorBlock(spec);
  testsupport::GameDataBuilder b;
  b.Gen8().Sprt({good, bad}).Strg();
  m_console.Clear();
  EXPECT_FALSE(Load(b.Build()));
  EXPECT_NE(m_console.Text().find("Vector sprite data names a vertex that does not exist"), std::string::npos)
      << m_console.Text();
  EXPECT_NE(m_console.Text().find("sprite 1 has vector data that cannot be read"), std::string::npos)
      << m_console.Text();
}

// ---- Pixels ----

class VectorPixelTest : public testsupport::HeadlessGLTest {
 protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 64, 0));
    GR_SetViewport(0, 0, 64, 64);
    GR_SetViewArea(0, 0, 64, 64, 0);
    GR_Clear(0xFF000000);
  }
  void TearDown() override {
    m_sprite.m_kind = SPRITE_VECTOR;
    m_sprite.Clear();
    HeadlessGLTest::TearDown();
  }
  CSprite m_sprite;
};

TEST_F(VectorPixelTest, AGradientDrawsOnlyInsideItsClip) {
  // A clip square (8..24, 8..24) over depths up to 5; a 32-pixel square with a linear gradient
  // from red to blue across x at depth 2; a green square (36..44) at depth 6, unclipped.
  VectorBlockSpec spec;
  VectorFillSpec gradient;
  gradient.kind = 2;
  gradient.stops = {{0, 0xFFFF0000u}, {255, 0xFF0000FFu}};
  // Twips 0..640 to gradient space -16384..16384.
  gradient.matrix[0] = 32768.0f / 640.0f;
  gradient.matrix[2] = -16384.0f;
  gradient.matrix[4] = 1;
  spec.items = {Square(1, 8, 8, 16, Solid(0xFFFFFFFFu)), Square(2, 0, 0, 32, gradient),
                Square(3, 36, 36, 8, Solid(0xFF00FF00u))};
  spec.bounds[1] = spec.bounds[3] = 44 * 20;
  testsupport::VectorFrameSpec frame;
  VectorObjectSpec clip, body, free;
  clip.item = 0, clip.depth = 1, clip.clipDepth = 5;
  body.item = 1, body.depth = 2;
  free.item = 2, free.depth = 6;
  frame.objects = {clip, body, free};
  spec.frames = {frame};
  const std::vector<uint8_t> bytes = WriteVectorBlock(spec);
  ASSERT_TRUE(m_sprite.LoadVector(bytes.data(), bytes.size(), 0, 0)) << console.Text();
  m_sprite.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  const std::vector<uint32_t> pixels = ReadBack(0, 0, 64, 64);
  ASSERT_EQ(pixels.size(), 64u * 64u);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * 64 + x)]; };
  EXPECT_EQ(at(4, 4), 0xFF000000u) << "gradient outside the clip";
  EXPECT_EQ(at(28, 28), 0xFF000000u) << "gradient outside the clip";
  // Full green tinted by the white draw colour (255 x 255 >> 8 = 254, alpha too) over black:
  // 254 x 254 / 255 = 253.
  EXPECT_EQ(at(40, 40) & 0xFFFFFFu, 0x00FD00u) << "the unclipped object";
  // Inside the clip the gradient runs from red towards blue across x.
  const uint32_t left = at(9, 16), right = at(23, 16);
  EXPECT_GT((left >> 16) & 0xFF, (right >> 16) & 0xFF);
  EXPECT_LT(left & 0xFF, right & 0xFF);
  const uint32_t expect = VectorGradient_ColourAt(m_sprite.Vector()->items[1].subShapes[0].fillStyles[0], 128);
  const uint32_t mid = at(16, 16);
  for (int shift : {0, 16}) {
    EXPECT_NEAR(static_cast<int>((mid >> shift) & 0xFF), static_cast<int>((expect >> shift) & 0xFF), 12) << shift;
  }
}

}  // namespace
