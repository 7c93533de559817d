// Sprites made at run time: frames cut from image files, the table's additions, replacements,
// deletions, copies and downloads, merging and alpha, saving, and the sprite built-ins.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "code/Code_Function.h"
#include "function/Function_Resource.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/PNG_Reader.h"
#include "graphics/TBitmap.h"
#include "networking/Networking_Http.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "support/LoadSave_Request.h"
#include "support/Support_State.h"
#include "testlib/DsMapFixtures.h"
#include "testlib/ResourceFixtures.h"
#include "testlib/VectorBlockWriter.h"

namespace spritetabletest {
namespace {

using testsupport::Bytes;
using testsupport::GameDataBuilder;
using testsupport::MapValue;
using testsupport::PngOf;
using testsupport::SpriteEntry;
using testsupport::Str;
using testsupport::TPageEntryFields;

ScriptValue Real(double v) { return RealValue(v); }

// A w x h image whose pixel (x, y) is opaque with red x and green y.
std::vector<uint32_t> Ramp(int32_t w, int32_t h) {
  std::vector<uint32_t> argb;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) argb.push_back(0xFF000000u | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8);
  }
  return argb;
}

// The pixel (x, y) of a frame's bitmap; 0 without one.
uint32_t PixelOf(int32_t index, int32_t frame, int32_t x, int32_t y) {
  const CSprite* s = Sprite_Data(index);
  const CBitmap32* b = s != nullptr ? s->Bitmap(frame) : nullptr;
  return b != nullptr ? b->GetData()->pixels[y * b->GetWidth() + x] : 0;
}

class SpriteTableTest : public testsupport::ResourceTest {
 protected:
  // sprite_add (name, frames, remove background, smooth, x origin, y origin).
  double Add(const std::string& name, double frames, double removeBack = 0, double smooth = 0, double xo = 0,
             double yo = 0) {
    return Call("sprite_add", {Str(name.c_str()), Real(frames), Real(removeBack), Real(smooth), Real(xo), Real(yo)});
  }
};

TEST_F(SpriteTableTest, TheFamilyIsRegisteredInItsOrderWithItsArgumentCounts) {
  const std::vector<std::pair<const char*, int32_t>> family = {
      {"sprite_name", 1}, {"sprite_exists", 1}, {"sprite_get_name", 1}, {"sprite_get_number", 1},
      {"sprite_get_width", 1}, {"sprite_get_height", 1}, {"sprite_get_transparent", 1}, {"sprite_get_smooth", 1},
      {"sprite_get_preload", 1}, {"sprite_get_xoffset", 1}, {"sprite_get_yoffset", 1}, {"sprite_get_bbox_mode", 1},
      {"sprite_get_bbox_left", 1}, {"sprite_get_bbox_right", 1}, {"sprite_get_bbox_top", 1},
      {"sprite_get_bbox_bottom", 1}, {"sprite_get_precise", 1}, {"sprite_collision_mask", 9},
      {"sprite_set_cache_size", 2}, {"sprite_set_cache_size_ext", 3}, {"font_set_cache_size", 2},
      {"sprite_get_tpe", 2}, {"sprite_set_offset", 3}, {"sprite_set_bbox_mode", 2}, {"sprite_set_bbox", 5},
      {"sprite_set_precise", 2}, {"sprite_set_alpha_from_sprite", 2}, {"sprite_add", 6},
      {"sprite_create_from_screen", 8}, {"sprite_add_from_screen", 7}, {"sprite_create_from_surface", 9},
      {"sprite_add_from_surface", 8}, {"sprite_replace", 7}, {"sprite_add_sprite", 1}, {"sprite_replace_sprite", 2},
      {"sprite_save_strip", 2}, {"sprite_delete", 1}, {"sprite_duplicate", 1}, {"sprite_assign", 2},
      {"sprite_merge", 2}, {"sprite_save", 3}, {"background_name", 1},
  };
  testsupport::ExpectBuiltinsInOrder("sprite_name", family);
}

TEST_F(SpriteTableTest, AStripIsCutIntoFramesOfTheImageWidthOverTheFrameCount) {
  WriteGameFile("strip.png", PngOf(100, 20, Ramp(100, 20)));
  struct Case {
    double frames;
    int32_t count, width;
  };
  const Case cases[] = {
      {3, 3, 33},     // the last column is dropped
      {0, 1, 100},    // below 1: one frame of the whole image
      {-4, 1, 100},
      {2.5, 2, 50},   // rounded, halves to even
      {100, 100, 1},
      {5000, 100, 1},  // never more frames than columns: no empty frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    const double index = Add("strip.png", c.frames, 0, 0, 7, 3);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Call("sprite_get_number", {Real(index)}), c.count);
    EXPECT_EQ(Call("sprite_get_width", {Real(index)}), c.width);
    EXPECT_EQ(Call("sprite_get_height", {Real(index)}), 20);
    EXPECT_EQ(Call("sprite_get_xoffset", {Real(index)}), 7);
    EXPECT_EQ(Call("sprite_get_yoffset", {Real(index)}), 3);
    const CSprite* s = Sprite_Data(static_cast<int32_t>(index));
    ASSERT_EQ(s->m_bitmaps.Count(), c.count);
    // Frame i starts at column i x width of the image.
    const int32_t last = c.count - 1;
    EXPECT_EQ(PixelOf(static_cast<int32_t>(index), last, 0, 5), 0xFF000500u | static_cast<uint32_t>(last * c.width) << 16);
    EXPECT_GE(s->GetTPE(last).texture, 0);
  }
}

TEST_F(SpriteTableTest, AStripFromALoaderIsCutAsOneFromPixels) {
  // The bottom-left pixel's colour is removed and its neighbours smoothed, across frame borders.
  std::vector<uint32_t> argb = Ramp(6, 2);
  argb[6] = argb[2] = 0x80000100u;
  const std::unique_ptr<BitmapLoader> loader = BitmapLoader_CreateFromPixels(argb.data(), 6, 2);
  for (const bool keepAlpha : {true, false}) {
    SCOPED_TRACE(keepAlpha);
    CSprite fromLoader, fromPixels;
    fromLoader.LoadStrip(*loader, true, true, 3, keepAlpha);
    SpriteLoadArgs args;
    args.frames = 3;
    args.removeBack = args.smooth = true;
    args.keepAlpha = keepAlpha;
    fromPixels.CreateFromPixels(argb.data(), 6, 2, args);
    ASSERT_EQ(fromLoader.m_numb, 3);
    ASSERT_EQ(fromPixels.m_numb, 3);
    for (int32_t f = 0; f < 3; ++f) {
      for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fromLoader.Bitmap(f)->GetData()->pixels[i], fromPixels.Bitmap(f)->GetData()->pixels[i]) << f << " " << i;
      }
    }
  }
  const std::unique_ptr<BitmapLoader> none = BitmapLoader_CreateFromPixels(nullptr, -1, 1);
  CSprite empty;
  console.Clear();
  empty.LoadStrip(*none, false, false, 2, true);
  EXPECT_EQ(console.Count("CSprite::LoadStrip :: Unable to load sprite data\n"), 1);
  EXPECT_EQ(empty.m_bitmaps.Count(), 0);
}

TEST_F(SpriteTableTest, FilesAreDecodedByTheirFirstBytesAndAFailedAdditionLeavesNoSlot) {
  ASSERT_TRUE(LoadGame([] {
    GameDataBuilder g;
    std::vector<SpriteEntry> sprites(12);
    for (size_t i = 0; i < sprites.size(); ++i) sprites[i].name = "s" + std::to_string(i);
    g.Gen8().Sprt(sprites).Strg();
    return g.Build();
  }()));
  WriteGameFile("real.gif", PngOf(4, 2, Ramp(4, 2)));  // a PNG under any name
  WriteGameFile("fake.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0});
  WriteGameFile("fake.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2});
  WriteGameFile("skeleton.JSON", Bytes{'{', '}'});  // no valid skeleton, and no image
  WriteGameFile("shape.qxs", Bytes{1, 2, 3, 4});    // a vector block that runs past its end
  for (const char* bad : {"missing.png", "fake.gif", "fake.jpg", "skeleton.JSON", "shape.qxs", "../outside.png"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Add(bad, 1), -1);
    EXPECT_EQ(Sprite_Count(), 12);
  }
  EXPECT_EQ(Add("real.gif", 1), 12);
  EXPECT_EQ(CallText("sprite_get_name", {Real(12)}), "__newsprite12");
  EXPECT_EQ(Sprite_FindByName("__newsprite12"), 12);
  EXPECT_EQ(Sprite_Data(12)->m_index, 12);
  // The save area comes before the game folder.
  WriteSaveFile("real.gif", PngOf(6, 2, Ramp(6, 2)));
  EXPECT_EQ(Call("sprite_get_width", {Real(Add("real.gif", 1))}), 6);
}

// An image file is judged by its first bytes before it is read: a 1.9 GB sparse file whose head
// is a small PNG's, and a PNG whose header declares more pixels than any decoder makes, are
// refused without reading the rest (the process's peak memory does not grow by the file).
TEST_F(SpriteTableTest, ImageFilesAreRefusedFromTheirFirstBytes) {
  ASSERT_TRUE(LoadGame([] {
    GameDataBuilder g;
    g.Gen8().Strg();
    return g.Build();
  }()));
  const Bytes small = PngOf(1, 1, {0xFF000000u});
  WriteGameFile("huge.png", small);
  ASSERT_EQ(truncate((m_root + "/game/huge.png").c_str(), int64_t(1900) << 20), 0);
  Bytes wide = small;
  wide[16 + 1] = 0x01;  // width 0x10001
  WriteGameFile("wide.png", wide);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (const char* name : {"huge.png", "wide.png"}) EXPECT_EQ(Add(name, 1), -1) << name;
  Call("background_add", {Str("huge.png"), Real(0), Real(0)});  // a background without an image
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes";
  EXPECT_EQ(Add("small.png", 1), -1);  // not there
  WriteGameFile("small.png", small);
  EXPECT_GE(Add("small.png", 1), 0);
}

TEST_F(SpriteTableTest, FlagsAndAlphaFollowEachBuiltInsThreshold) {
  // The bottom-left pixel is the background colour.
  std::vector<uint32_t> argb = {0x80FF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF0000FFu};
  WriteGameFile("a.png", PngOf(2, 2, argb));
  struct Case {
    double flag;
    double transparent, smooth;
    uint32_t topLeftAlpha = 0;
  };
  // sprite_add: remove background from 0.5 up, smooth above 0.5. The image keeps its alpha
  // unless its background is removed; smoothing takes 32 off beside each of the two removed
  // pixels.
  for (const Case& c : {Case{0.49, 0, 0, 0x80}, Case{0.5, 1, 0, 0xFF}, Case{0.51, 1, 1, 0xBF}}) {
    SCOPED_TRACE(c.flag);
    const double index = Add("a.png", 1, c.flag, c.flag);
    EXPECT_EQ(Call("sprite_get_transparent", {Real(index)}), c.transparent);
    EXPECT_EQ(Call("sprite_get_smooth", {Real(index)}), c.smooth);
    EXPECT_EQ(Call("sprite_get_precise", {Real(index)}), 0);
    EXPECT_EQ(PixelOf(static_cast<int32_t>(index), 0, 0, 0) >> 24, c.topLeftAlpha);
    EXPECT_EQ(PixelOf(static_cast<int32_t>(index), 0, 0, 1) >> 24, c.transparent == 0 ? 0xFFu : 0u);
  }
  // sprite_replace: both above 0.5, precise set.
  for (const Case& c : {Case{0.5, 0, 0}, Case{0.51, 1, 1}}) {
    EXPECT_EQ(Call("sprite_replace", {Real(0), Str("a.png"), Real(1), Real(c.flag), Real(c.flag), Real(0), Real(0)}), 1);
    EXPECT_EQ(Call("sprite_get_transparent", {Real(0)}), c.transparent);
    EXPECT_EQ(Call("sprite_get_smooth", {Real(0)}), c.smooth);
    EXPECT_EQ(Call("sprite_get_precise", {Real(0)}), 1);
  }
  // sprite_set_precise: from 0.5 up.
  for (const Case& c : {Case{0.49, 0, 0}, Case{0.5, 1, 0}}) {
    Call("sprite_set_precise", {Real(0), Real(c.flag)});
    EXPECT_EQ(Call("sprite_get_precise", {Real(0)}), c.transparent);
  }
  // Screen captures: above 0.5.
  GR_Clear(0xFF123456u);
  for (const Case& c : {Case{0.5, 0, 0}, Case{0.51, 1, 1}}) {
    const double index = Call("sprite_create_from_screen",
                              {Real(0), Real(0), Real(3), Real(2), Real(c.flag), Real(c.flag), Real(1), Real(1)});
    EXPECT_EQ(Call("sprite_get_transparent", {Real(index)}), c.transparent);
    EXPECT_EQ(Call("sprite_get_smooth", {Real(index)}), c.smooth);
    EXPECT_EQ(Call("sprite_get_width", {Real(index)}), 3);
    EXPECT_EQ(Call("sprite_get_preload", {Real(index)}), 1);
    EXPECT_EQ(Call("sprite_get_precise", {Real(index)}), 1);
  }
}

TEST_F(SpriteTableTest, AUrlAnswersItsIndexAtOnceAndItsCompletionPostsTheImageLoadedEvent) {
  Http_SetWorkerLimit(0);  // the downloads wait in the queue: the test completes them itself
  const Bytes png = PngOf(8, 2, Ramp(8, 2));
  EXPECT_EQ(Add("http://example.com/a.png", 2, 0, 0, 1, 1), 0);
  EXPECT_EQ(Call("sprite_get_number", {Real(0)}), 0);
  EXPECT_EQ(Add("https://example.com/b.png", 1), 1);
  ASSERT_EQ(AsyncQueue_Count(), 2);
  struct Case {
    HTTP_REQ_CONTEXT* request;
    int32_t status;
    Bytes bytes;
    double frames;
    const char* arrived;
    int32_t decodeFailures;
  };
  HTTP_REQ_CONTEXT* second = g_support.asyncQueue.head;
  HTTP_REQ_CONTEXT* first = second->m_next;
  const Case cases[] = {
      {first, 404, png, 0, "0", 0},                                   // not 200: nothing decoded
      {second, 200, Bytes{'G', 'I', 'F', '8', 0}, 0, "0", 1},          // bytes that do not decode
      {first, 200, Bytes{}, 0, "-1", 0},                              // no bytes
      {first, 200, png, 2, "0", 0},
  };
  for (const Case& c : cases) {
    console.Clear();
    c.request->m_httpStatus = c.status;
    c.request->SetData(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    int32_t map = -1;
    EXPECT_EQ(c.request->m_completion(c.request, c.request->m_userData, &map), 60);
    const int32_t index = c.request == first ? 0 : 1;
    EXPECT_EQ(MapValue(map, "filename"), c.request->m_url);
    EXPECT_EQ(MapValue(map, "id"), std::to_string(index));
    EXPECT_EQ(MapValue(map, "http_status"), std::to_string(c.status));
    EXPECT_EQ(MapValue(map, "status"), c.arrived);
    EXPECT_EQ(Call("sprite_get_number", {Real(index)}), c.frames);
    EXPECT_EQ(console.Count(std::string("Failed to decode data in Sprite_Add ") + c.request->m_url + "\n"),
              c.decodeFailures);
  }
  // Decoded with the request's frame count and origin, and bound to its slot again.
  EXPECT_EQ(Call("sprite_get_width", {Real(0)}), 4);
  EXPECT_EQ(Call("sprite_get_xoffset", {Real(0)}), 1);
  EXPECT_EQ(CallText("sprite_get_name", {Real(0)}), "__newsprite0");
  // A slot deleted before its download completes loads nothing; the event still comes.
  EXPECT_EQ(Call("sprite_delete", {Real(1)}), 1);
  second->SetData(png.data(), static_cast<int32_t>(png.size()));
  int32_t map = -1;
  EXPECT_EQ(second->m_completion(second, second->m_userData, &map), 60);
  EXPECT_FALSE(Sprite_Exists(1));
  // Replacing from a URL answers 0 at once and downloads into the slot.
  EXPECT_EQ(Call("sprite_replace", {Real(0), Str("http://example.com/c.png"), Real(1), Real(0), Real(0), Real(0),
                                    Real(0)}),
            0);
  EXPECT_EQ(static_cast<SpriteHttpRequest*>(g_support.asyncQueue.head->m_userData)->index, 0);
  AsyncQueue_FreeAll();
}

TEST_F(SpriteTableTest, MergingResizesTheSourceFramesAndAlphaRepeatsTheSourceFrames) {
  // 20 x 20, one frame; 10 x 10, one frame; 5 frames of 1 x 1; 2 frames of 1 x 1.
  WriteGameFile("big.png", PngOf(20, 20, std::vector<uint32_t>(400, 0xFFFFFFFFu)));
  WriteGameFile("small.png", PngOf(10, 10, Ramp(10, 10)));
  WriteGameFile("five.png", PngOf(5, 1, std::vector<uint32_t>(5, 0xFFFFFFFFu)));
  // Frame 0 white (alpha source 255), frame 1 black (alpha source 0).
  WriteGameFile("two.png", PngOf(2, 1, {0xFFFFFFFFu, 0xFF000000u}));
  const double big = Add("big.png", 1), small = Add("small.png", 1), five = Add("five.png", 5), two = Add("two.png", 2);

  Call("sprite_merge", {Real(big), Real(small)});
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Call("sprite_get_number", {Real(big)}), 2);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      ASSERT_EQ(PixelOf(static_cast<int32_t>(big), 1, x, y), PixelOf(static_cast<int32_t>(small), 0, x / 2, y / 2))
          << x << "," << y;
    }
  }
  EXPECT_GE(Sprite_Data(static_cast<int32_t>(big))->GetTPE(1).texture, 0);

  Call("sprite_set_alpha_from_sprite", {Real(five), Real(two)});
  for (int32_t f = 0; f < 5; ++f) EXPECT_EQ(PixelOf(static_cast<int32_t>(five), f, 0, 0) >> 24, f % 2 == 0 ? 255u : 0u) << f;

  // Merging into an empty sprite made at run time reports and still takes the frames.
  const double empty = Call("sprite_create_from_surface", {Real(99), Real(0), Real(0), Real(4), Real(4), Real(0),
                                                           Real(0), Real(0), Real(0)});
  EXPECT_EQ(Call("sprite_get_number", {Real(empty)}), 0);
  Call("sprite_merge", {Real(empty), Real(small)});
  EXPECT_EQ(TakeError(), "sprite_merge() requires the destination sprite to have been duplicated");
  EXPECT_EQ(Call("sprite_get_number", {Real(empty)}), 1);
  EXPECT_EQ(Call("sprite_get_width", {Real(empty)}), 10);
}

// A game with one bitmap sprite "page" of 2 frames on a 4 x 4 texture page, trimmed: frame 0 is
// the page's top-left 2 x 2 texels drawn at offset (1, 1) of a 4 x 4 frame; and a vector and a
// skeleton sprite.
class SpriteGameTest : public SpriteTableTest {
 protected:
  void SetUp() override {
    SpriteTableTest::SetUp();
    TPageEntryFields part;
    part.width = part.height = part.cropWidth = part.cropHeight = 2;
    part.xOffset = part.yOffset = 1;
    part.frameWidth = part.frameHeight = 4;
    TPageEntryFields whole;
    whole.width = whole.height = whole.cropWidth = whole.cropHeight = whole.frameWidth = whole.frameHeight = 4;
    SpriteEntry page;
    page.name = "page";
    page.width = page.height = 4;
    page.precise = 1;
    page.frames = {0, 1};
    page.left = 1, page.top = 1, page.right = 2, page.bottom = 2;
    SpriteEntry vector;
    vector.name = "vector";
    vector.kind = 1;
    vector.vectorBlock = testsupport::WriteVectorBlock(testsupport::VectorBlockSpec());  // no items
    SpriteEntry skeleton;
    skeleton.name = "skeleton";
    skeleton.kind = 2;
    GameDataBuilder g;
    g.Gen8().Sprt({page, vector, skeleton}).Tpag({part, whole});
    g.Txtr({{0, testsupport::RawTexture(4, 4, Ramp(4, 4))}}).Strg();
    ASSERT_TRUE(LoadGame(g.Build())) << console.Text();
  }
};

TEST_F(SpriteGameTest, ADuplicateOfAGameSpriteOwnsItsBitmapsAndHasNoMasks) {
  const double copy = Call("sprite_duplicate", {Real(0)});
  EXPECT_EQ(copy, 3);
  const CSprite* s = Sprite_Data(3);
  EXPECT_FALSE(s->HoldsGamePageEntries());
  ASSERT_EQ(s->m_bitmaps.Count(), 2);
  EXPECT_EQ(s->m_bitmaps[0]->GetWidth(), 4);
  EXPECT_EQ(PixelOf(3, 0, 0, 0), 0u);                       // transparent around the trimmed part
  EXPECT_EQ(PixelOf(3, 0, 2, 2), Ramp(4, 4)[1 * 4 + 1]);    // page texel (1, 1) at offset (1, 1)
  EXPECT_EQ(PixelOf(3, 1, 3, 0), Ramp(4, 4)[3]);
  EXPECT_GE(s->GetTPE(1).texture, 0);
  EXPECT_FALSE(s->HasMasks());  // precise collisions use the whole box
  EXPECT_EQ(CallText("sprite_get_name", {Real(3)}), "__newsprite3");
  // Game sprites keep their pages, so the sprite itself takes no frame or merge.
  CSprite* page = Sprite_Data(0);
  TBitmap image;
  image.SetWidth(2);
  image.SetHeight(2);
  image.Lock(0, nullptr, nullptr);
  EXPECT_FALSE(page->AddFrameFromBitmap(&image, false, false, true));
  EXPECT_EQ(page->m_numb, 2);
  Call("sprite_merge", {Real(0), Real(3)});
  EXPECT_EQ(TakeError(), "sprite_merge() requires the destination sprite to have been duplicated");
  EXPECT_EQ(page->m_numb, 2);
  Call("sprite_set_alpha_from_sprite", {Real(0), Real(3)});
  EXPECT_EQ(TakeError(), "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
}

TEST_F(SpriteGameTest, BuiltInsRefuseMissingSpritesAndKindsTheyCannotHandle) {
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* message;
  };
  const Case cases[] = {
      {"sprite_duplicate", {9}, "Trying to duplicate non-existing sprite."},
      {"sprite_duplicate", {1}, "sprite_duplicate: not supported for vector sprites"},
      {"sprite_duplicate", {2}, "sprite_duplicate: not supported for skeleton based sprites"},
      {"sprite_delete", {9}, "Trying to delete non-existing sprite."},
      {"sprite_assign", {9, 0}, "Cannot assign to non-existing sprite"},
      {"sprite_assign", {0, 9}, "Cannot assign from non-existing sprite"},
      {"sprite_assign", {1, 0}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
      {"sprite_assign", {0, 1}, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
      {"sprite_assign", {2, 0},
       "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
      {"sprite_assign", {0, 2}, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
      {"sprite_merge", {9, 0}, "Trying to merge to non-existing sprite."},
      {"sprite_merge", {0, 9}, "Trying to merge from non-existing sprite."},
      {"sprite_merge", {1, 0}, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
      {"sprite_merge", {2, 0},
       "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
      {"sprite_collision_mask", {9, 0, 0, 0, 0, 0, 0, 0, 0}, "Trying to save non-existing sprite bitmap."},
      {"sprite_collision_mask", {2, 0, 0, 0, 0, 0, 0, 0, 0}, "sprite_collision_mask: not supported for vector sprites"},
      {"sprite_add_from_screen", {9, 0, 0, 1, 1, 0, 0}, "Trying to add to non-existing sprite."},
      {"sprite_add_from_screen", {1, 0, 0, 1, 1, 0, 0}, "sprite_add_from_screen: not supported with vector sprites"},
      {"sprite_add_from_surface", {2, 0, 0, 0, 1, 1, 0, 0}, "sprite_add_from_surface: not supported with vector sprites"},
      {"sprite_set_precise", {1, 1},
       "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated"},
      {"sprite_set_alpha_from_sprite", {1, 0},
       "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
      {"sprite_set_alpha_from_sprite", {0, 2},
       "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
       "vector sprite"},
      {"sprite_save", {9, 0}, "Trying to save non-existing sprite bitmap."},
      {"sprite_save", {1, 0}, "sprite_save: not supported for vector sprites"},
      {"sprite_save_strip", {2}, "sprite_save_strip: not supported for vector sprites"},
      {"sprite_replace", {9}, "Trying to replace non-existing sprite."},
      {"sprite_replace", {0, 0}, "sprite_replace: illegal argument count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptValue> args;
    for (double a : c.args) args.push_back(Real(a));
    if (std::string(c.name).rfind("sprite_save", 0) == 0) args.push_back(Str("out.png"));
    EXPECT_EQ(Call(c.name, args), 0);
    EXPECT_EQ(TakeError(), c.message);
  }
  // The third argument of sprite_replace must be a real.
  EXPECT_EQ(Call("sprite_replace", {Real(0), Str("a.png"), Str("1"), Real(0), Real(0), Real(0), Real(0)}), 0);
  EXPECT_EQ(TakeError(), "sprite_replace: illegal argument type");
  EXPECT_EQ(Call("sprite_save", {Real(0), Real(0), Str("")}), 0);
  EXPECT_EQ(TakeError(), "Trying to save sprite bitmap to empty image file name.");
  // sprite_assign answers 0 when it succeeds too.
  EXPECT_EQ(Call("sprite_assign", {Real(0), Real(0)}), 0);
  EXPECT_EQ(TakeError(), "");
  for (const char* name : {"sprite_add_sprite", "sprite_replace_sprite"}) {
    console.Clear();
    EXPECT_EQ(Call(name, {Real(0), Real(0)}), -1);
    EXPECT_EQ(console.Count("unsupported function"), 1);
  }
}

TEST_F(SpriteGameTest, OffsetBoxAndPrecisionChangesMarkTheSpritesInstancesForANewBox) {
  CSprite* page = Sprite_Data(0);
  const int32_t radius = page->m_radius;
  Call("sprite_set_offset", {Real(2.5), Real(0), Real(0)});  // rounds to 2: no sprite, nothing
  Call("sprite_set_offset", {Real(0), Real(3), Real(-2)});
  EXPECT_EQ(Call("sprite_get_xoffset", {Real(0)}), 3);
  EXPECT_EQ(Call("sprite_get_yoffset", {Real(0)}), -2);
  EXPECT_EQ(Call("sprite_get_bbox_left", {Real(0)}), 1);  // the box stays
  EXPECT_EQ(page->m_radius, radius);                     // and so does the culling radius
  Call("sprite_set_bbox", {Real(0), Real(0), Real(0), Real(3), Real(3)});  // not manual: ignored
  EXPECT_EQ(Call("sprite_get_bbox_right", {Real(0)}), 2);
  Call("sprite_set_bbox_mode", {Real(0), Real(2)});
  Call("sprite_set_bbox", {Real(0), Real(0), Real(0), Real(3), Real(3)});
  EXPECT_EQ(Call("sprite_get_bbox_mode", {Real(0)}), 2);
  EXPECT_EQ(Call("sprite_get_bbox_right", {Real(0)}), 3);
  for (double missing : {-1.0, 9.0}) EXPECT_EQ(Call("sprite_get_bbox_mode", {Real(missing)}), -1);

  // The instances of the current room using the sprite, active and deactivated, are marked.
  CRoom room;
  g_room.run.current = &room;
  CInstance* active = new CInstance(0, 0, 100001, -1, false);
  CInstance* deactivated = new CInstance(0, 0, 100002, -1, false);
  CInstance* other = new CInstance(0, 0, 100003, -1, false);
  for (CInstance* i : {active, deactivated}) i->i_spriteindex = 0;
  other->i_spriteindex = 3;
  room.m_Active.Append(active);
  room.m_Active.Append(other);
  room.m_Deactivated.Append(deactivated);
  for (const char* name : {"sprite_set_offset", "sprite_set_bbox_mode", "sprite_set_precise"}) {
    SCOPED_TRACE(name);
    for (CInstance* i : {active, deactivated, other}) i->i_bboxdirty = 0;
    Call(name, {Real(0), Real(1), Real(1)});
    EXPECT_EQ(active->i_bboxdirty, 1);
    EXPECT_EQ(deactivated->i_bboxdirty, 1);
    EXPECT_EQ(other->i_bboxdirty, 0);
  }
  g_room.run.current = nullptr;
  room.m_Active = ActiveList();
  room.m_Deactivated = ActiveList();
  for (CInstance* i : {active, deactivated, other}) delete i;
}

TEST_F(SpriteTableTest, SavesGoIntoTheSaveAreaAsPngFiles) {
  WriteGameFile("strip.png", PngOf(6, 2, Ramp(6, 2)));
  const double index = Add("strip.png", 3);
  console.Clear();
  Call("sprite_save", {Real(index), Real(-1), Str("frame.png")});
  EXPECT_EQ(console.Count("sprite_save() failed - no bitmap data available\n"), 1);
  Call("sprite_save", {Real(index), Real(3), Str("frame.png")});  // not wrapped
  EXPECT_EQ(console.Count("sprite_save() failed - no bitmap data available\n"), 2);
  Call("sprite_save", {Real(index), Real(1), Str("sub/frame.png")});
  Call("sprite_save_strip", {Real(index), Str("strip.png")});
  Call("sprite_save", {Real(index), Real(1), Str("../escape.png")});
  EXPECT_FALSE(std::filesystem::exists(m_root + "/data/runner/escape.png"));
  ASSERT_TRUE(std::filesystem::exists(SaveDir() + "sub/frame.png"));
  ASSERT_TRUE(std::filesystem::exists(SaveDir() + "strip.png"));
  EXPECT_FALSE(std::filesystem::exists(m_root + "/game/sub/frame.png"));
  // Read back from the save area (before the game folder's file of the same name).
  const double frame = Add("sub/frame.png", 1);
  EXPECT_EQ(Call("sprite_get_width", {Real(frame)}), 2);
  EXPECT_EQ(PixelOf(static_cast<int32_t>(frame), 0, 1, 1), 0xFF030100u);
  const double strip = Add("strip.png", 1);
  EXPECT_EQ(Call("sprite_get_width", {Real(strip)}), 6);
  for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(PixelOf(static_cast<int32_t>(strip), 0, x, 1), Ramp(6, 2)[6 + x]);
}

}  // namespace
}  // namespace spritetabletest
