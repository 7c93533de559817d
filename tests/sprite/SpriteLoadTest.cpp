// Sprites from the game data: the entry format, the kinds, the masks, the box and radius, the
// sprite table, and entries that do not lie inside their chunk.
#include <gtest/gtest.h>

#include <cstring>

#include "animation/Skeleton_Class.h"
#include "runner/GameDataTestUtil.h"
#include "runner/Runner_State.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "testlib/VectorBlockWriter.h"

namespace {

using gamedatatest::GameDataTest;
using testsupport::GameDataBuilder;
using testsupport::SpriteEntry;
namespace corrupt = testsupport::corrupt;

// Each test builds a game image with Game, passes its bytes to Load and reads the results back
// through the sprite table functions; Load returns false when the image is refused.
class SpriteLoadTest : public GameDataTest {
 protected:
  // The header, the given sprites, three texture-page entries and the strings.
  static GameDataBuilder Game(const std::vector<SpriteEntry>& sprites) {
    GameDataBuilder g;
    g.Gen8().Sprt(sprites);
    // Only the first page entry has nonzero fields, and the first test reads frame 0's bounds from
    // it: left 5, top 6, right 5 + 3 and bottom 6 + 4.
    g.Tpag({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}, {}, {}});
    g.Strg();
    return g;
  }
};

// Every other field keeps SpriteEntry's defaults, and an entry with the default kind loads as
// SPRITE_BITMAP.
SpriteEntry Bitmap(const std::string& name) {
  SpriteEntry e;
  e.name = name;
  return e;
}

TEST_F(SpriteLoadTest, EveryKindOfEntryLoadsIntoItsSlot) {
  SpriteEntry player = Bitmap("ship");
  player.width = 9;
  player.height = 2;
  player.left = 1, player.right = 7, player.bottom = 1, player.top = 0;
  player.transparent = 5, player.smooth = 1, player.preload = 0, player.precise = 1;
  player.bboxMode = 2;
  player.xOrigin = 4, player.yOrigin = 1;
  // Three frames: the first two point at page entries 0 and 2, and the third loads as a null page
  // entry.
  player.frames = {0, 2, -1};
  // Row 0: pixels 0 and 8 solid (the 9th pixel is the high bit of the row's second byte);
  // row 1: pixel 7 solid.
  std::vector<uint8_t> mask(18, 0);
  mask[0] = mask[8] = mask[9 + 7] = 1;
  player.masks = {mask};

  SpriteEntry vector = Bitmap("vector_shape");
  vector.kind = 1;
  // The block holds one square item, so the loaded sprite reports one vector item and no page
  // entries.
  vector.vectorBlock = testsupport::WriteVectorBlock(testsupport::VectorSquareBlock(4, 0xFF00FF00u));
  SpriteEntry skeleton = Bitmap("skeleton");
  skeleton.kind = 2;
  // The JSON text (7 bytes) and the atlas text (5 bytes) are stored one after the other, which the
  // checks at sprt#3 + 92 rely on.
  skeleton.json = "{\"a\":1}";
  skeleton.atlas = "atlas";
  skeleton.image = {0x89, 'P', 'N', 'G'};
  skeleton.pageWidth = 64;
  skeleton.pageHeight = 32;
  SpriteEntry minusOneBitmap = Bitmap("nothing");
  // Frame counts of -1 and -7 both load as a bitmap sprite with no frames, no mask and no texture
  // handle.
  minusOneBitmap.frameCount = -1;
  SpriteEntry belowMinusOne = Bitmap("below");
  belowMinusOne.frameCount = -7;
  SpriteEntry zeroWide = Bitmap("zero_wide");
  zeroWide.width = 0;
  zeroWide.frames = {0};
  zeroWide.maskCount = 1000000;  // masks of zero bytes each are not read
  SpriteEntry empty;
  // An absent entry leaves slot 1 empty, while the later slots keep their indexes.
  empty.present = false;

  // BuildWithLabels also records each entry's offset, so file.At can compare loaded pointers with
  // exact places in the game image.
  const testsupport::BuiltGameData file =
      Game({player, empty, vector, skeleton, minusOneBitmap, belowMinusOne, zeroWide}).BuildWithLabels();
  ASSERT_TRUE(Load(file.bytes));

  const CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->m_name, "ship");
  EXPECT_EQ(s->m_index, 0);
  EXPECT_EQ(s->m_kind, SPRITE_BITMAP);
  EXPECT_EQ(s->m_numb, 3);
  EXPECT_EQ(s->m_width, 9);
  EXPECT_EQ(s->m_height, 2);
  EXPECT_EQ(s->m_bbox.left, 1);
  EXPECT_EQ(s->m_bbox.top, 0);
  EXPECT_EQ(s->m_bbox.right, 7);
  EXPECT_EQ(s->m_bbox.bottom, 1);
  EXPECT_TRUE(s->m_transparent);
  EXPECT_TRUE(s->m_smooth);
  EXPECT_FALSE(s->m_preload);
  EXPECT_TRUE(s->m_precise);
  EXPECT_EQ(s->m_bboxMode, 2);
  EXPECT_EQ(s->m_xOrigin, 4);
  EXPECT_EQ(s->m_yOrigin, 1);
  // The radius comes from the width, height and origin alone, not from the box.
  EXPECT_EQ(s->m_radius, Sprite_BoundingRadius(9, 2, 4, 1));
  // Page entries point into the image; offset 0 gives none.
  ASSERT_EQ(s->m_pageEntries.Count(), 3);
  // The page entries are addresses inside the loaded image, not copies of it, so the pointers
  // themselves are compared.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(s->m_pageEntries[0]), g_runner.gameData.GameImage + file.At("tpag#0"));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(s->m_pageEntries[1]), g_runner.gameData.GameImage + file.At("tpag#2"));
  EXPECT_EQ(s->m_pageEntries[2], nullptr);
  EXPECT_TRUE(s->HoldsGamePageEntries());
  const BoundingBox bounds = s->GetFrameBounds(0);
  EXPECT_EQ(bounds.left, 5);
  EXPECT_EQ(bounds.top, 6);
  EXPECT_EQ(bounds.right, 5 + 3);
  EXPECT_EQ(bounds.bottom, 6 + 4);
  // One mask for three frames.
  EXPECT_TRUE(s->m_maskValid);
  EXPECT_FALSE(s->m_maskPerFrame);
  // One stored mask and m_maskPerFrame false mean all three frames share mask 0; its 18 bytes come
  // back unchanged.
  ASSERT_EQ(s->MaskCount(), 1);
  ASSERT_EQ(s->Mask(0).size, 18);
  EXPECT_EQ(std::vector<uint8_t>(s->Mask(0).data, s->Mask(0).data + 18), mask);

  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_STREQ(Sprite_GetName(1), "<undefined>");

  const CSprite* v = Sprite_Data(2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->m_kind, SPRITE_VECTOR);
  EXPECT_TRUE(v->m_vectorFromData);
  EXPECT_EQ(v->m_numb, 1);
  EXPECT_EQ(v->m_vectorItemCount, 1);
  EXPECT_EQ(v->m_pageEntries.Count(), 0);
  // The vector block is used in place, 72 bytes into the entry; comparing its first 8 bytes shows
  // it is the block that was written.
  EXPECT_EQ(v->m_vectorBlock.data, g_runner.gameData.GameImage + file.At("sprt#2") + 72);
  EXPECT_EQ(std::memcmp(v->m_vectorBlock.data, vector.vectorBlock.data(), 8), 0);
  EXPECT_EQ(v->GetTPE(0).kind, SpriteTextureHandle::kNone);

  const CSprite* k = Sprite_Data(3);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->m_kind, SPRITE_SKELETON);
  // A skeleton sprite reports INT32_MAX frames instead of a counted number.
  EXPECT_EQ(k->m_numb, 2147483647);
  EXPECT_EQ(k->m_pageEntries.Count(), 0);
  EXPECT_FALSE(k->m_maskValid);
  ASSERT_NE(k->m_skeleton, nullptr);
  // These texts do not form a valid skeleton, yet the sprite still loads and keeps its skeleton
  // object.
  EXPECT_FALSE(k->m_skeleton->IsValid());
  // The texts are unscrambled into the skeleton's own copy; the game image keeps its bytes.
  const uint8_t* stored = g_runner.gameData.GameImage + file.At("sprt#3") + 92;
  EXPECT_EQ(std::memcmp(stored, "{\"a\":1}atlas", 12), 0);
  uint8_t expected[12];
  // Each text is unscrambled on its own, so the expected bytes are made in two calls: 7 bytes,
  // then 5.
  UnscrambleBytes(stored, expected, 7);
  UnscrambleBytes(stored + 7, expected + 7, 5);
  ASSERT_NE(k->m_skeleton->m_texts, nullptr);
  EXPECT_EQ(std::memcmp(k->m_skeleton->m_texts, expected, 12), 0);

  for (int32_t index : {4, 5}) {
    const CSprite* none = Sprite_Data(index);
    ASSERT_NE(none, nullptr) << index;
    EXPECT_EQ(none->m_kind, SPRITE_BITMAP) << index;
    EXPECT_EQ(none->m_numb, 0) << index;
    EXPECT_FALSE(none->m_maskValid) << index;
    EXPECT_EQ(none->GetTPE(0).kind, SpriteTextureHandle::kNone) << index;
  }
  const CSprite* zero = Sprite_Data(6);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->m_numb, 1);
  EXPECT_FALSE(zero->m_maskValid);
  EXPECT_EQ(zero->MaskCount(), 0);

  // The table: names, lookups, and run-time additions after the last slot.
  EXPECT_EQ(Sprite_FindByName("skeleton"), 3);
  // A lookup must match the stored name exactly; another spelling and a null name both give -1.
  EXPECT_EQ(Sprite_FindByName("SPR_SKELETON"), -1);
  EXPECT_EQ(Sprite_FindByName(nullptr), -1);
  EXPECT_STREQ(Sprite_GetName(99), "<undefined>");
  EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");
  EXPECT_EQ(Sprite_Data(7), nullptr);
  // The first added slot comes straight after the 7 loaded slots, and it gets a generated name
  // built from its index.
  const int32_t added = Sprite_AddEmpty();
  EXPECT_EQ(added, 7);
  EXPECT_STREQ(Sprite_GetName(7), "__newsprite7");
  // The sprite's name and the table's name are the same pointer, not equal copies.
  EXPECT_EQ(Sprite_Data(7)->m_name, Sprite_GetName(7));
  EXPECT_EQ(Sprite_FindByName("__newsprite7"), 7);
}

TEST_F(SpriteLoadTest, AFilledSlotWithoutANameHasNoName) {
  SpriteEntry unnamed;
  ASSERT_TRUE(Load(Game({unnamed}).Build()));
  ASSERT_TRUE(Sprite_Exists(0));
  // A slot can exist with a null name, and an empty name does not find it.
  EXPECT_EQ(Sprite_GetName(0), nullptr);
  EXPECT_EQ(Sprite_FindByName(""), -1);
}

// Every offset, count and length of an entry is checked against its chunk before it is used.
TEST_F(SpriteLoadTest, EntriesThatDoNotLieInsideTheirChunkAreRefused) {
  SpriteEntry bitmap = Bitmap("a");
  bitmap.width = 16;
  bitmap.height = 4;
  bitmap.frames = {0};
  bitmap.masks = {std::vector<uint8_t>(64, 1)};
  SpriteEntry skeleton = Bitmap("b");
  skeleton.kind = 2;
  skeleton.json = "{}";
  const GameDataBuilder game = Game({bitmap, skeleton});
  const testsupport::BuiltGameData valid = game.BuildWithLabels();
  ASSERT_TRUE(Load(valid.bytes));

  const std::vector<gamedatatest::ChunkPlace> chunks = gamedatatest::ChunkPlaces(valid.bytes);
  uint32_t chunkStart = 0;
  for (const auto& c : chunks) {
    if (c.tag == "SPRT") chunkStart = c.offset;
  }
  // This is the second entry's offset from the start of the SPRT chunk, which the PayloadSize cuts
  // below need because they count from the chunk.
  const uint32_t second = valid.At("sprt#1") - chunkStart;
  struct Case {
    const char* what;
    testsupport::Corruption corruption;
    const char* reason;
  };
  // Each case damages one field of the valid game and expects a message containing the given part
  // of the reason.
  const Case cases[] = {
      {"entry offset in another chunk", corrupt::SetOffset("SPRT", 0, 8), "sprite 0 or its name lies outside the sprite chunk"},
      {"frame count 0x7FFFFFFF", corrupt::CountTooLarge("SPRT", 0x7FFFFFFF, 1), "sprite 0 has more frames than"},
      {"mask count 0x7FFFFFFF", corrupt::CountTooLarge("SPRT", 0x7FFFFFFF, 2), "sprite 0 has masks past the end"},
      {"second entry cut after 59 bytes", corrupt::PayloadSize("SPRT", second + 59), "sprite 1 runs past the end"},
      {"skeleton entry cut after its kind", corrupt::PayloadSize("SPRT", second + 80), "sprite 1 runs past the end"},
      {"skeleton bytes cut", corrupt::PayloadSize("SPRT", second + 93), "sprite 1 has skeleton data past the end"},
      {"skeleton length 0xFFFFFFFF", corrupt::CountTooLarge("SPRT", 0xFFFFFFFF, 3), "skeleton data past the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_console.Clear();
    // Each build applies only this case's corruption, so the rest of the image matches the valid
    // one that loaded above.
    EXPECT_FALSE(Load(game.Build({c.corruption})));
    EXPECT_NE(m_console.Text().find(c.reason), std::string::npos) << m_console.Text();
    // A refused image leaves no sprites at all, not even the ones before the bad entry.
    EXPECT_FALSE(Sprite_Exists(0));
    // The image is freed before the next case so that each Load starts from nothing.
    GameData_Free();
  }

  // A kind the format does not have.
  SpriteEntry odd = Bitmap("odd");
  // Kinds 0, 1 and 2 load above; 3 makes the whole load fail.
  odd.kind = 3;
  m_console.Clear();
  EXPECT_FALSE(Load(Game({odd}).Build()));
  EXPECT_NE(m_console.Text().find("sprite 0 is of no known kind"), std::string::npos) << m_console.Text();
}

// The radius is the distance from the origin to the farthest corner, rounded up; for example 10 x
// 10 with origin (10, 10) has its far corner at (0, 0), and sqrt(200) = 14.14 gives 15; the last
// case is capped at INT32_MAX.
TEST(SpriteRecord, BoundingRadiusRoundsTheFarthestCornerUp) {
  struct Case {
    int32_t w, h, xo, yo, radius;
  };
  const Case cases[] = {
      {32, 32, 16, 16, 23},  // sqrt(512) = 22.63
      {10, 10, 0, 0, 15},    // sqrt(200) = 14.14
      {10, 10, 10, 10, 15},  // the far corner is at width and height
      {3, 4, 0, 0, 5},       // exact
      {1, 1, 0, 0, 2},
      {INT32_MAX, 1, INT32_MIN, 0, INT32_MAX},  // no overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sprite_BoundingRadius(c.w, c.h, c.xo, c.yo), c.radius) << c.w << "x" << c.h << " at " << c.xo << "," << c.yo;
  }
}

// A solid blue frame whose every pixel takes the given alpha, so alpha 0 makes it fully
// transparent.
CBitmap32* Frame(int32_t w, int32_t h, uint8_t alpha) {
  CBitmap32* b = new CBitmap32(CBitmap32::CreateFilled(w, h, 0x0000FF));
  b->SetAlpha(alpha);
  return b;
}

// Box mode 0 (automatic) scans the frame bitmaps, mode 1 takes the whole image and mode 2 (manual)
// takes SetBBox.
TEST(SpriteRecord, TheBoxFollowsTheBoxMode) {
  CSprite s;
  s.m_width = 6;
  s.m_height = 4;
  s.m_numb = 2;
  s.m_bitmaps.Push(Frame(6, 4, 0));
  s.m_bitmaps.Push(Frame(6, 4, 0));
  // Automatic over fully transparent frames: the start box, left > right.
  s.m_bbox = {9, 9, 9, 9};
  s.ComputeBoundingBox();
  EXPECT_EQ(s.m_bbox.left, 5);
  EXPECT_EQ(s.m_bbox.top, 3);
  EXPECT_EQ(s.m_bbox.right, 0);
  EXPECT_EQ(s.m_bbox.bottom, 0);
  // One opaque pixel in frame 1 widens it.
  const_cast<uint32_t*>(s.m_bitmaps[1]->GetData()->pixels)[1 * 6 + 2] |= 0xFF000000u;
  s.ComputeBoundingBox();
  EXPECT_EQ(s.m_bbox.left, 2);
  EXPECT_EQ(s.m_bbox.top, 1);
  EXPECT_EQ(s.m_bbox.right, 2);
  EXPECT_EQ(s.m_bbox.bottom, 1);
  // Full image whatever the pixels; a mode outside 0..2 and SetBBox outside manual change nothing.
  s.SetBBoxMode(1);
  EXPECT_EQ(s.m_bbox.right, 5);
  EXPECT_EQ(s.m_bbox.bottom, 3);
  // Mode 3 is outside 0..2, so it is ignored and the mode stays at 1.
  s.SetBBoxMode(3);
  EXPECT_EQ(s.m_bboxMode, 1);
  s.SetBBox(1, 1, 2, 2);
  EXPECT_EQ(s.m_bbox.left, 0);
  s.SetBBoxMode(2);
  s.SetBBox(1, 1, 2, 2);
  EXPECT_EQ(s.m_bbox.left, 1);
  EXPECT_EQ(s.m_bbox.bottom, 2);
}

// With frames counted but no bitmaps, the stored box stays as it was; with no frames, it becomes
// all zeros.
TEST(SpriteRecord, AutomaticModeKeepsTheStoredBoxWithoutFrameBitmaps) {
  CSprite s;
  s.m_width = 8;
  s.m_height = 8;
  s.m_numb = 1;
  s.m_bbox = {2, 3, 4, 5};
  s.ComputeBoundingBox();
  EXPECT_EQ(s.m_bbox.left, 2);
  EXPECT_EQ(s.m_bbox.bottom, 5);
  s.m_numb = 0;
  s.ComputeBoundingBox();
  EXPECT_EQ(s.m_bbox.left, 0);
  EXPECT_EQ(s.m_bbox.bottom, 0);
}

}  // namespace
