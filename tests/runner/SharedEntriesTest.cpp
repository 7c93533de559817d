// Hostile game files that try to make the loader allocate without bound: entries that all name
// one image or one sprite's masks share what is decoded from it, and what the distinct images and
// masks would take is held to the load budget, whose refusal says why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "GameDataTestUtil.h"
#include "graphics/Graphics_Texture.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "support/LoadBudget.h"
#include "testlib/ImageFixtures.h"

namespace gamedatatest {
namespace {

using testsupport::GameDataBuilder;

// A transparent RGBA PNG of w x h pixels.
testsupport::Bytes BlankPng(uint32_t w, uint32_t h) {
  testsupport::PngImage image;
  image.width = w;
  image.height = h;
  image.colourType = 6;
  image.rows.assign(static_cast<size_t>(h) * (1 + 4 * static_cast<size_t>(w)), 0);
  return testsupport::MakePNG(image);
}

TEST_F(GameDataTest, TextureEntriesNamingOneImageShareOneTexture) {
  std::vector<testsupport::TextureEntry> textures(64);
  textures[0].image = BlankPng(256, 256);
  for (size_t i = 1; i < textures.size(); ++i) textures[i].imageOf = 0;
  textures.push_back({0, BlankPng(4, 4)});  // a second image of its own
  GameDataBuilder g;
  g.Gen8().Txtr(textures).Strg();
  ASSERT_TRUE(Load(g.Build())) << m_console.Text();

  ASSERT_EQ(g_runner.gameData.TextureIdCount, 65);
  const int32_t shared = g_runner.gameData.TextureIds[0];
  for (int32_t i = 1; i < 64; ++i) EXPECT_EQ(g_runner.gameData.TextureIds[i], shared) << i;
  const int32_t own = g_runner.gameData.TextureIds[64];
  EXPECT_NE(own, shared);
  EXPECT_TRUE(GR_Texture_Exists(own));
  EXPECT_FALSE(GR_Texture_Exists(own + 1));  // two textures made in all
  EXPECT_EQ(LoadBudget_Used(), 256u * 256u * 4u + 4u * 4u * 4u);  // each image counted once
}

TEST_F(GameDataTest, SpriteSlotsNamingOneEntryShareItsMasks) {
  testsupport::SpriteEntry wall;
  wall.name = "wall";
  wall.width = 64;
  wall.height = 32;
  wall.right = 63;
  wall.bottom = 31;
  wall.precise = 1;
  wall.frames = {-1, -1};
  wall.masks = {std::vector<uint8_t>(64 * 32, 1), std::vector<uint8_t>(64 * 32, 0)};
  std::vector<testsupport::SpriteEntry> sprites(200);
  sprites[0] = wall;
  for (size_t i = 1; i < sprites.size(); ++i) sprites[i].sameAs = 0;
  GameDataBuilder g;
  g.Gen8().Sprt(sprites).Strg();
  ASSERT_TRUE(Load(g.Build())) << m_console.Text();

  const CSprite* first = Sprite_Data(0);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->MaskCount(), 2);
  EXPECT_EQ(first->Mask(0).data[64 * 32 - 1], 1);
  EXPECT_EQ(first->Mask(1).data[0], 0);
  for (int32_t i = 1; i < 200; ++i) {
    const CSprite* s = Sprite_Data(i);
    ASSERT_NE(s, nullptr) << i;
    ASSERT_EQ(s->MaskCount(), 2) << i;
    EXPECT_EQ(s->Mask(0).data, first->Mask(0).data) << i;
    EXPECT_EQ(s->Mask(1).data, first->Mask(1).data) << i;
  }
  EXPECT_EQ(LoadBudget_Used(), 2u * 64u * 32u);
  // A sprite that remakes its masks frees only its own: the others keep the shared ones.
  Sprite_Data(1)->SetPrecise(false);
  EXPECT_EQ(Sprite_Data(1)->MaskCount(), 0);
  EXPECT_EQ(Sprite_Data(2)->Mask(0).data[0], 1);
}

TEST_F(GameDataTest, AFileWhoseImagesPassTheLoadBudgetIsRefusedWithTheCause) {
  // Nine distinct images that each declare 4096 x 4096 pixels (64 MB decoded): 576 MB, over
  // the 512 MB plus 64 times the file's size a file of a few kilobytes may make. Only their
  // headers are there; the refusal comes before any is decoded.
  std::vector<testsupport::TextureEntry> textures;
  for (int i = 0; i < 9; ++i) {
    testsupport::Bytes png = BlankPng(1, 1);
    for (size_t at : {16u, 20u}) {  // width and height 0x1000
      png[at + 2] = 0x10;
      png[at + 3] = 0;
    }
    png.push_back(static_cast<uint8_t>(i));  // distinct bytes at distinct offsets
    textures.push_back({0, png});
  }
  GameDataBuilder g;
  g.Gen8().Txtr(textures).Strg();
  EXPECT_FALSE(Load(g.Build()));
  EXPECT_THAT(m_console.Text(), ::testing::HasSubstr("Game data: the texture images would take 576 MB"));
  EXPECT_THAT(m_console.Text(), ::testing::HasSubstr("(64 times its size plus 512 MB)"));

  // Eight fit.
  textures.pop_back();
  GameDataBuilder fits;
  fits.Gen8().Txtr(textures).Strg();
  EXPECT_TRUE(Load(fits.Build())) << m_console.Text();
}

// Stored boxes are held to the frame; one inverted after that is empty.
TEST_F(GameDataTest, StoredSpriteBoxesAreHeldToTheFrame) {
  struct Case {
    const char* what;
    int32_t left, top, right, bottom;
    BoundingBox expected;
    bool empty;
  };
  const Case cases[] = {
      {"inside", 1, 2, 5, 6, {1, 2, 5, 6}, false},
      {"past every side", -5, -7, 100, 200, {0, 0, 15, 7}, false},
      {"inverted at the extremes", INT_MAX, INT_MAX, INT_MIN, INT_MIN, {0, 0, -1, -1}, true},
      {"wholly right of the frame", 20, 0, 30, 7, {0, 0, -1, -1}, true},
      {"inverted inside, kept as stored", 5, 0, 4, 7, {5, 0, 4, 7}, true},
  };
  std::vector<testsupport::SpriteEntry> sprites;
  for (const Case& c : cases) {
    testsupport::SpriteEntry e;
    e.name = c.what;
    e.width = 16;
    e.height = 8;
    e.left = c.left;
    e.top = c.top;
    e.right = c.right;
    e.bottom = c.bottom;
    e.frames = {-1};
    sprites.push_back(e);
  }
  GameDataBuilder g;
  g.Gen8().Sprt(sprites).Strg();
  ASSERT_TRUE(Load(g.Build())) << m_console.Text();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CSprite* s = Sprite_Data(static_cast<int32_t>(i));
    ASSERT_NE(s, nullptr);
    const BoundingBox& b = s->m_bbox;
    const BoundingBox& e = cases[i].expected;
    EXPECT_EQ(std::vector<int32_t>({b.left, b.top, b.right, b.bottom}), std::vector<int32_t>({e.left, e.top, e.right, e.bottom}))
        << cases[i].what;
    EXPECT_EQ(s->BoxIsEmpty(), cases[i].empty) << cases[i].what;
  }
}

}  // namespace
}  // namespace gamedatatest
