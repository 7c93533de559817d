// The texture table, the script handles of textures and page entries, and the textured-quad
// drawers: vertices on the recording fake, pixels of a synthetic game's texture page on OpenGL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "debug/Debug_State.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "platform/MemoryManager.h"
#include "runner/GameData.h"
#include "runner/Runner_State.h"
#include "testlib/GameDataBuilder.h"
#include "testlib/GraphicsFixtures.h"
#include "variable/ScriptValue.h"

namespace {

using testsupport::OpenBatch;

// A page entry in a byte block at an odd address, as entries may lie in the game image.
struct LooseEntry {
  // One leading pad byte puts the entry at an odd address. Fields must therefore go through
  // TPageEntry_Write and TPageEntry_Read rather than direct member access.
  uint8_t bytes[1 + sizeof(TPageEntry)] = {};
  TPageEntry* At() { return reinterpret_cast<TPageEntry*>(bytes + 1); }
  void Set(const TPageEntry& e) { TPageEntry_Write(At(), e); }
  TPageEntry Get() { return TPageEntry_Read(At()); }
};

class TextureTableTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
    GraphicsFlush();
    std::vector<uint32_t> pixels(256 * 128, 0xFFFFFFFFu);
    // m_page is an all-white 256 x 128 texture. The entries below point into it, so its size fixes
    // the UV divisors 256 and 128.
    m_page = GR_Texture_Create(256, 128, pixels.data(), pixels.size() * 4);
  }

  // An entry of 20 x 10 pixels at (100, 50) on the page, trimmed 2 left and 3 top of a 30 x 16
  // frame.
  TPageEntry Entry() const {
    TPageEntry e;
    e.x = 100, e.y = 50, e.width = 20, e.height = 10;
    e.xOffset = 2, e.yOffset = 3, e.cropWidth = 20, e.cropHeight = 10;
    e.fullWidth = 30, e.fullHeight = 16;
    // The page id is narrowed to the entry's 16-bit field.
    e.texturePage = static_cast<int16_t>(m_page);
    return e;
  }

  // Stays -1 until SetUp creates the page.
  int32_t m_page = -1;
};

TEST_F(TextureTableTest, FreedSlotsAreReusedFirstAndInvalidIdsAnswerPlainly) {
  int32_t ids[5];
  for (int32_t& id : ids) id = GR_Texture_CreateBlank(16, 16, false);
  // Freeing a middle slot leaves a hole. The next creation fills that hole, and the one after goes
  // past the newest id.
  GR_Texture_Free(ids[3]);
  EXPECT_FALSE(GR_Texture_Exists(ids[3]));
  EXPECT_EQ(GR_Texture_CreateBlank(8, 8, false), ids[3]);
  EXPECT_EQ(GR_Texture_CreateBlank(8, 8, false), ids[4] + 1);

  // After the two creations ids[4] + 1 is in use, so ids[4] + 2 is the first id never handed out.
  // The list also covers a negative id and one far past the table.
  for (int32_t bad : {-1, ids[4] + 2, 1 << 20}) {
    EXPECT_FALSE(GR_Texture_Exists(bad));
    EXPECT_EQ(GR_Texture_GetHardware(bad), nullptr);
    // An unknown id gives a UV width of 1 rather than failing.
    EXPECT_EQ(GR_Texture_GetUVWidth(bad), 1.0f);
    EXPECT_FALSE(GR_Texture_Draw(bad, 0, 0));
  }
}

TEST_F(TextureTableTest, UVSizesAreTheShareOfThePowerOfTwoTextureTheImageCovers) {
  std::vector<uint32_t> pixels(200 * 30, 0xFF00FF00u);
  const int32_t id = GR_Texture_Create(200, 30, pixels.data(), pixels.size() * 4);
  // The image is stored in a 256 x 32 power-of-two texture: 200 / 256 = 0.78125 and 30 / 32.
  EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(id), 0.78125f);
  EXPECT_FLOAT_EQ(GR_Texture_GetUVHeight(id), 30.0f / 32.0f);
}

TEST_F(TextureTableTest, ChunkTexturesKeepTheirSlotEvenWhenTheirBytesMakeNoImage) {
  const uint8_t junk[] = {1, 2, 3, 4, 5};
  // Both calls still take consecutive slots, even with bytes that are not an image or no bytes at
  // all. The null chunk's slot has a hardware record with no texture behind it.
  const int32_t a = GR_Texture_CreateFromChunk(junk, sizeof junk, false);
  const int32_t b = GR_Texture_CreateFromChunk(nullptr, 0, true);
  EXPECT_EQ(b, a + 1);
  EXPECT_TRUE(GR_Texture_Exists(a));
  EXPECT_TRUE(GR_Texture_Exists(b));
  EXPECT_EQ(GR_Texture_GetHardware(b)->texture, nullptr);
}

TEST_F(TextureTableTest, TheStartUpMakesTheWhiteTextureAndTheShutdownFreesIt) {
  ASSERT_GE(g_graphics.textures.whiteTextureId, 0);
  EXPECT_TRUE(GR_Texture_Exists(g_graphics.textures.whiteTextureId));
  EXPECT_EQ(g_graphics.textures.whiteTexture->width, 1);
  const int32_t white = g_graphics.textures.whiteTextureId;
  // Shutting the device down frees the white texture's slot and resets the id to -1.
  GR_D3D_Finish();
  EXPECT_EQ(g_graphics.textures.whiteTextureId, -1);
  EXPECT_FALSE(GR_Texture_Exists(white));
}

TEST_F(TextureTableTest, OneResolverTurnsScriptValuesIntoNoneATextureOrAnEntry) {
  LooseEntry entry;
  entry.Set(Entry());
  // Registering the entry gives a handle above 16384, a range kept apart from texture ids.
  const int32_t handle = GR_Texture_EntryHandle(entry.At());
  EXPECT_GT(handle, 16384);
  struct Case {
    double value;
    TextureHandleKind kind;
  };
  // Only exact values resolve. Handle + 1 was never registered, m_page + 0.5 is not whole, 999 is
  // no texture, and 1e300 and -0x100000 are out of every range.
  const Case cases[] = {{-1, TextureHandleKind::kNone},          {static_cast<double>(m_page), TextureHandleKind::kTexture},
                        {handle + 0.0, TextureHandleKind::kEntry}, {handle + 1.0, TextureHandleKind::kNone},
                        {m_page + 0.5, TextureHandleKind::kNone}, {999, TextureHandleKind::kNone},
                        {1e300, TextureHandleKind::kNone},        {-0x100000, TextureHandleKind::kNone}};
  for (const Case& c : cases) EXPECT_EQ(GR_Texture_Resolve(c.value).kind, c.kind) << c.value;
  EXPECT_EQ(GR_Texture_Resolve(handle).entry, entry.At());
  EXPECT_EQ(GR_Texture_Resolve(m_page).id, m_page);

  ScriptValue text = testsupport::Str("1");
  // A string value resolves to none even when its text is a number.
  EXPECT_EQ(GR_Texture_ResolveValue(text).kind, TextureHandleKind::kNone);
  ReleaseValue(&text);
  // Once removed, the handle resolves to none, so a stale handle cannot reach the freed entry.
  GR_Texture_RemoveEntryHandle(handle);
  EXPECT_EQ(GR_Texture_Resolve(handle).kind, TextureHandleKind::kNone);
}

TEST_F(TextureTableTest, AnEntryDrawsItsCroppedRectangleAtItsOffsetWithTheScriptColour) {
  LooseEntry entry;
  entry.Set(Entry());
  // The arguments are entry, origin (5, 1), position (40, 30), scale (2, 1), angle, colour and
  // alpha. Left is 40 + (2 - 5) x 2 = 34 and top is 30 + (3 - 1) x 1 = 32.
  ASSERT_TRUE(GR_Texture_DrawEntryExt(entry.At(), 5, 1, 40, 30, 2, 1, 0.0005f, 0x0000FF, 0.5f));
  const std::vector<TexturedVertex> v = OpenBatch();
  ASSERT_EQ(v.size(), 6u);
  // Left (2 - 5) x 2 = -6, top 3 - 1 = 2, size 40 x 10; unturned below 0.001 radians.
  const float xs[6] = {34, 74, 74, 74, 34, 34}, ys[6] = {32, 32, 42, 42, 42, 32};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, xs[i]) << i;
    EXPECT_EQ(v[i].y, ys[i]) << i;
    // Alpha 0.5 becomes 0x7F (127.5 truncated), and the colour's low byte moves to bits 16 to 23
    // as in the text drawer.
    EXPECT_EQ(v[i].colour, 0x7FFF0000u);
  }
  EXPECT_FLOAT_EQ(v[0].u, 100.0f / 256.0f);
  EXPECT_FLOAT_EQ(v[2].u, 120.0f / 256.0f);
  EXPECT_FLOAT_EQ(v[2].v, 60.0f / 128.0f);

  // Corner ids go into the low bits of blue and red.
  g_graphics.renderStates.cornerIds = true;
  // OpenBatch does not empty the batch, so this quad follows the first one as vertices 6 to 11.
  GR_Texture_DrawEntryExt(entry.At(), 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  const std::vector<TexturedVertex> w = OpenBatch();
  ASSERT_EQ(w.size(), 12u);
  // Top-left has both bits clear, top-right sets bit 0, bottom-right sets bit 16, and bottom-left
  // sets both.
  EXPECT_EQ(w[6].colour, 0xFFFEFFFEu);
  EXPECT_EQ(w[7].colour, 0xFFFEFFFFu);
  EXPECT_EQ(w[8].colour, 0xFFFFFFFEu);
  EXPECT_EQ(w[10].colour, 0xFFFFFFFFu);

  // A zero target size is drawn as 1 and written back into the entry.
  TPageEntry e = Entry();
  e.cropWidth = 0;
  entry.Set(e);
  GR_Texture_DrawEntryExt(entry.At(), 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(entry.Get().cropWidth, 1);

  // An entry whose page id has no texture makes the draw return false.
  e.texturePage = 999;
  entry.Set(e);
  EXPECT_FALSE(GR_Texture_DrawEntryExt(entry.At(), 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
}

TEST_F(TextureTableTest, APartOfAnEntryStartsAtTheFirstKeptPixelAndStaysInsideTheKeptRectangle) {
  LooseEntry entry;
  entry.Set(Entry());
  // From the frame's (0, 0), 8 x 6: the trimmed 2 x 3 margin moves the drawing by the margin
  // times the scale, and the part is 6 x 3 of kept pixels.
  ASSERT_TRUE(GR_Texture_DrawEntryPart(entry.At(), 0, 0, 8, 6, 10, 10, 2, 3, 0, 0xFFFFFF, 1));
  std::vector<TexturedVertex> v = OpenBatch();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].x, 14.0f);
  EXPECT_EQ(v[0].y, 19.0f);
  EXPECT_EQ(v[2].x, 14.0f + 6 * 2);
  EXPECT_EQ(v[2].y, 19.0f + 3 * 3);
  EXPECT_FLOAT_EQ(v[0].u, 100.0f / 256.0f);
  EXPECT_FLOAT_EQ(v[0].v, 50.0f / 128.0f);
  EXPECT_FLOAT_EQ(v[2].u, 106.0f / 256.0f);

  // A part that starts inside the kept rectangle and runs past its right and bottom edges is
  // cut there: nothing of the neighbouring images on the page is sampled.
  GraphicsFlush();
  // The frame's (12, 8) is kept pixel (10, 5), page texel (110, 55). The 100 x 100 part is cut at
  // the kept 20 x 10, leaving a 10 x 5 quad at (0, 0).
  ASSERT_TRUE(GR_Texture_DrawEntryPart(entry.At(), 12, 8, 100, 100, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  v = OpenBatch();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].u, 110.0f / 256.0f);
  EXPECT_FLOAT_EQ(v[2].u, 120.0f / 256.0f);
  EXPECT_FLOAT_EQ(v[0].v, 55.0f / 128.0f);
  EXPECT_FLOAT_EQ(v[2].v, 60.0f / 128.0f);
  EXPECT_EQ(v[2].x, 10.0f);
  EXPECT_EQ(v[2].y, 5.0f);

  // A part wholly in the trimmed margin draws nothing.
  GraphicsFlush();
  // The kept pixels span frame columns 2 to 21, so a part starting at column 25 is empty. It still
  // counts as success.
  EXPECT_TRUE(GR_Texture_DrawEntryPart(entry.At(), 25, 0, 5, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_TRUE(OpenBatch().empty());
}

TEST_F(TextureTableTest, EntryTilingRunsBottomLeftFirstAndWithoutTilingDrawsOneQuad) {
  LooseEntry entry;
  entry.Set(Entry());
  // With both tiling flags off, the draw is one quad of six vertices.
  ASSERT_TRUE(GR_Texture_DrawEntryTiled(entry.At(), 0, 0, 7, 9, 1, 1, false, false, 0, 0, 0, 0, 0xFFFFFF, 1));
  EXPECT_EQ(OpenBatch().size(), 6u);

  GraphicsFlush();
  // The view area sets the bounds that the tiling covers, here 60 wide.
  GR_SetViewArea(0, 0, 60, 32, 0);
  ASSERT_TRUE(GR_Texture_DrawEntryTiled(entry.At(), 0, 0, 7, 9, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
  const std::vector<TexturedVertex> v = OpenBatch();
  // Bounds 0..60: columns of 30 from 0 + fmod(7, 30) - 30 = -23, (60 + 29) / 30 + 2 = 4 of them.
  ASSERT_EQ(v.size(), 4u * 6u);
  // The first column starts at -23, and the entry's margin moves the quad to left -21 and top 9 +
  // 3 = 12. Each column is the 30-wide frame, not the 20-wide kept rectangle.
  const float left = -23 + 2, top = 9 + 3, right = left + 20, bottom = top + 10;
  // Tiled quads start at the bottom-left and run through top-left and top-right, a different order
  // from DrawEntryExt.
  const float xs[6] = {left, left, right, right, right, left}, ys[6] = {bottom, top, top, top, bottom, bottom};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, xs[i]) << i;
    EXPECT_EQ(v[i].y, ys[i]) << i;
  }
  EXPECT_EQ(v[6].x, left + 30);
}

TEST_F(TextureTableTest, EntryTilingAtATinyScaleIsCappedAndEnds) {
  LooseEntry entry;
  entry.Set(Entry());
  // At a scale of 0.0002 the 640-pixel bounds would need millions of tiles. The count is held to
  // kMaxEntryTiles instead of looping that long.
  ASSERT_TRUE(GR_Texture_DrawEntryTiled(entry.At(), 0, 0, 0, 0, 0.0002f, 0.0002f, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  GraphicsFlush();
  int64_t vertices = 0;
  // Each "DrawPrimitive 4 0 N" line draws N triangles of three vertices; the prefix is 18
  // characters, so the count starts at offset 18.
  for (const std::string& line : FakeD3D().Lines("DrawPrimitive 4 0 ")) vertices += 3 * std::stoll(line.substr(18));
  EXPECT_GT(vertices, 0);
  EXPECT_LE(vertices, kMaxEntryTiles * 6);
  // A scale below 0.0001 draws nothing.
  FakeD3D().log.clear();
  EXPECT_TRUE(GR_Texture_DrawEntryTiled(entry.At(), 0, 0, 0, 0, 0.00005f, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  GraphicsFlush();
  EXPECT_EQ(FakeD3D().Count("DrawPrimitive"), 0);
}

TEST_F(TextureTableTest, AWholeTextureTiledBelowOnePixelDrawsNothing) {
  // A 256-wide texture at a scale of 0.001 is under one pixel wide, so nothing is drawn, yet the
  // call succeeds.
  EXPECT_TRUE(GR_Texture_DrawTiled(m_page, 0, 0, 0, 0, 0.001f, 1, true, true, 0, 0, 640, 480, 0xFFFFFF, 1));
  EXPECT_TRUE(OpenBatch().empty());
  // At scale 1 over 640 x 480: 4 x 5 tiles (3 x 4 plus the one before each edge), one fan each.
  EXPECT_TRUE(GR_Texture_DrawTiled(m_page, 0, 0, 10, 10, 1, 1, true, true, 0, 0, 640, 480, 0xFFFFFF, 1));
  GraphicsFlush();
  // Unlike the entry tiler, each tile of a whole texture goes to the device as its own
  // two-triangle fan.
  EXPECT_EQ(FakeD3D().Count("DrawPrimitive 6 0 2"), 4 * 5);
}

TEST_F(TextureTableTest, ABitmapBecomesATextureOfItsPixels) {
  // A null bitmap and a default-constructed one both give -1 and take no slot.
  EXPECT_EQ(GR_Texture_CreateFromBitmap32(nullptr), -1);
  CBitmap32 invalid;
  EXPECT_EQ(GR_Texture_CreateFromBitmap32(&invalid), -1);
  CBitmap32 bitmap = CBitmap32::CreateFilled(3, 2, 0x0000FF);
  const int32_t id = GR_Texture_CreateFromBitmap32(&bitmap);
  ASSERT_TRUE(GR_Texture_Exists(id));
  // The block comes from ReadTexturePixels and must be returned with MemoryManager::Free.
  uint8_t* block = ReadTexturePixels(GR_Texture_GetHardware(id), 0, 0, 3, 2);
  ASSERT_NE(block, nullptr);
  uint32_t words[6];
  std::memcpy(words, block, sizeof words);
  MemoryManager::Free(block);
  // The filled colour reads back with the same byte move as draw colours, with an opaque top byte.
  for (uint32_t w : words) EXPECT_EQ(w, 0xFFFF0000u);
  // The new texture gets an entry the size of its image.
  EXPECT_EQ(GR_Texture_GetEntry(id)->width, 3);
}

// ---- Pixels: two images of a synthetic game's texture page ----

class TexturedQuadGLTest : public testsupport::HeadlessGLTest {
 protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    // A 64 x 64 device lets one view unit map to one read-back pixel.
    ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 64, 0));
    // An 8 x 4 page: two 4 x 4 images side by side, every texel its own opaque colour.
    std::vector<uint8_t> raw(16);
    // The header words carry the width 8 and the height 4 of the raw page.
    const uint32_t header[4] = {0x20574152, 8, 4, 0};
    std::memcpy(raw.data(), header, 16);
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        // Red grows with x and green with y, so every texel differs and a one-texel shift in
        // sampling changes a read-back pixel.
        const uint8_t rgba[4] = {static_cast<uint8_t>(30 * x + 5), static_cast<uint8_t>(60 * y + 7),
                                 static_cast<uint8_t>(x * 16 + y), 255};
        raw.insert(raw.end(), rgba, rgba + 4);
        // Records each texel as a read-back word, alpha in the top byte, then red, green and blue.
        m_texels[y][x] = 0xFF000000u | rgba[0] << 16 | rgba[1] << 8 | rgba[2];
      }
    }
    testsupport::TPageEntryFields first, second;
    first.width = first.height = first.cropWidth = first.cropHeight = first.frameWidth = first.frameHeight = 4;
    second = first;
    second.x = 4;
    testsupport::GameDataBuilder g;
    // Builds a minimal game with two page entries, one texture chunk holding the raw page and a
    // string chunk. BuildWithLabels keeps the offset of each entry for Page().
    g.Gen8().Tpag({first, second}).Txtr({{0, raw}}).Strg();
    m_game = g.BuildWithLabels();
    // The image must be loaded and its header scanned before LoadGameData can read the chunks.
    ASSERT_TRUE(GameData_LoadImage(m_game.bytes.data(), m_game.bytes.size()));
    ASSERT_TRUE(GameData_ScanHeader());
    ASSERT_TRUE(LoadGameData());
    GR_SetViewport(0, 0, 64, 64);
    GR_SetViewArea(0, 0, 64, 64, 0);
    GR_Clear(0xFF000000);
  }

  TPageEntry* Page(int i) {
    // Points into the loaded image at the labelled offset. The pointer may be unaligned, so its
    // fields are read with TPageEntry_Read.
    return reinterpret_cast<TPageEntry*>(g_runner.gameData.GameImage + m_game.At("tpag#" + std::to_string(i)));
  }

  // True when the 4 x 4 pixels at (x, y) are the image that starts at column `column` of the page.
  ::testing::AssertionResult Shows(int32_t x, int32_t y, int32_t column) {
    // Reads 4 x 4 pixels at (x, y) and compares each with the texel at column + c. The failure
    // names the first pixel that differs.
    const std::vector<uint32_t> pixels = ReadBack(x, y, 4, 4);
    if (pixels.size() != 16) return ::testing::AssertionFailure() << "no read-back";
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (pixels[r * 4 + c] != m_texels[r][column + c])
          return ::testing::AssertionFailure() << "pixel " << c << "," << r << " is " << std::hex << pixels[r * 4 + c]
                                               << ", texel " << m_texels[r][column + c];
    return ::testing::AssertionSuccess();
  }

  testsupport::BuiltGameData m_game;
  uint32_t m_texels[4][8] = {};
};

TEST_F(TexturedQuadGLTest, EntriesAtIntegerPositionsReadBackTexelExactWithPointAndLinearFiltering) {
  for (bool linear : {false, true}) {
    GR_Clear(0xFF000000);
    GR_SetTextureInterpolation(linear);
    GraphicsFlush();
    // The draw-call counter is read after the flush, so only these two quads count.
    const int32_t before = g_graphics.overlay.drawCalls;
    ASSERT_TRUE(GR_Texture_DrawEntryExt(Page(0), 0, 0, 10, 12, 1, 1, 0, 0xFFFFFF, 1));
    ASSERT_TRUE(GR_Texture_DrawEntryExt(Page(1), 0, 0, 30, 40, 1, 1, 0, 0xFFFFFF, 1));
    GraphicsFlush();
    // Both entries are on one page and nothing else changes, so they share a single draw.
    EXPECT_EQ(g_graphics.overlay.drawCalls - before, 1) << "two quads of one page share a draw";
    EXPECT_TRUE(Shows(10, 12, 0)) << "linear " << linear;
    EXPECT_TRUE(Shows(30, 40, 4)) << "linear " << linear;
  }
  // A blend change between them splits the draw.
  const int32_t before = g_graphics.overlay.drawCalls;
  GR_Texture_DrawEntryExt(Page(0), 0, 0, 10, 12, 1, 1, 0, 0xFFFFFF, 1);
  // The last loop pass left linear filtering on. Only the blend change separates these two quads.
  GR_SetBlendMode(1);
  GR_Texture_DrawEntryExt(Page(1), 0, 0, 30, 40, 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  EXPECT_EQ(g_graphics.overlay.drawCalls - before, 2);
}

TEST_F(TexturedQuadGLTest, AWholeTextureDrawnOneToOneSamplesTexelCentres) {
  GR_SetTextureInterpolation(true);
  // The entry is read through TPageEntry_Read because Page() may be unaligned.
  const int32_t page = TPageEntry_Read(Page(0)).texturePage;
  ASSERT_TRUE(GR_Texture_Draw(page, 20, 20));
  GraphicsFlush();
  EXPECT_TRUE(Shows(20, 20, 0));
  // Under linear filtering, both halves of the 8 x 4 page come back texel-exact only if each pixel
  // samples its texel's centre.
  EXPECT_TRUE(Shows(24, 20, 4));
}

}  // namespace
