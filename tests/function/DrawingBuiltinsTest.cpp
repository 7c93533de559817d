// The text, sprite and background drawing, texture and tile built-ins, called as the virtual
// machine calls them and from short scripts, over the recording device: which sprite, frame or
// background a call drew is read from the texture coordinates of the quads it put on the batch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "background/Background_Class.h"
#include "background/Background_Main.h"
#include "font/Font_State.h"
#include "font/Graphics_Text.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/device/D3D_Fake.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "runner/GameData.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/TextFixtures.h"
#include "variable/ScriptValue.h"

namespace builtintest {
namespace {

using testsupport::OpenBatch;

// Page entries at odd addresses, as they may lie in the game image.
struct LooseEntries {
  // One spare leading byte plus room for 32 entries: SetUp uses slots 0 to 11 for sprite frames
  // and 12 to 16 for backgrounds. At(i) returns the address one byte past the start of the buffer
  // plus i whole entries, so entries are written with TPageEntry_Write rather than by plain
  // assignment.
  uint8_t bytes[1 + 32 * sizeof(TPageEntry)] = {};
  TPageEntry* At(int i) { return reinterpret_cast<TPageEntry*>(bytes + 1 + i * sizeof(TPageEntry)); }
};

// The page rectangle's top-left corner a quad was drawn from.
struct Source {
  int32_t x, y;
  // Equality lets EXPECT_EQ compare a drawn quad's corner with the expected one.
  bool operator==(const Source& o) const { return x == o.x && y == o.y; }
};

// Each test starts from the same four sprites and five backgrounds, all on one white 256 x 128
// page that the fixed font also uses.
class DrawingBuiltinsTest : public BuiltinTest {
 protected:
  // Order matters here: the graphics must be installed before the page texture is created, and the
  // font is installed on that page.
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterGraphicsFunctions();
    // An ASSERT inside SetUp ends the set-up, so a failed install stops the test before any
    // texture is made.
    ASSERT_TRUE(testsupport::InstallTestGraphics(FakeD3D_Backend(), 640, 480));
    GraphicsFlush();
    // 256 x 128 opaque white pixels; the byte size passed on the next line is 32768 pixels times
    // 4, which is 131072.
    std::vector<uint32_t> pixels(256 * 128, 0xFFFFFFFFu);
    m_page = GR_Texture_Create(256, 128, pixels.data(), pixels.size() * 4);
    testsupport::InstallFixedFont(m_page);
    // Sprites 0..3 of three 8 x 8 frames: frame f of sprite s at (8f, 8s) on the page.
    for (int s = 0; s < 4; ++s) {
      // The tests name these sprites 0 to 3 directly, so the indices handed out here are taken to
      // start at 0 in each fixture.
      const int32_t index = Sprite_AddEmpty();
      CSprite* sprite = Sprite_Data(index);
      sprite->m_width = sprite->m_height = 8;
      sprite->m_numb = 3;
      for (int f = 0; f < 3; ++f) {
        // Frame f of sprite s lives in slot 3s + f; for example, sprite 1 frame 2 is slot 5 at
        // (16, 8), which the texture test looks for.
        TPageEntry* e = m_entries.At(3 * s + f);
        TPageEntry_Write(e, Entry(8 * f, 8 * s, 8, 8));
        sprite->m_pageEntries.Push(e);
      }
      // The bounding box is computed only after the size and all three frames are set.
      sprite->ComputeBoundingBox();
    }
    // Backgrounds 0..4: background b at (100, 8b), 8 x 8.
    for (int b = 0; b < 5; ++b) {
      CBackground* background = Background_Data(Background_AddEmpty());
      // Background b takes slot 12 + b, so background 4 is slot 16 at (100, 32).
      TPageEntry* e = m_entries.At(12 + b);
      TPageEntry_Write(e, Entry(100, 8 * b, 8, 8));
      background->m_TPageEntry = e;
      background->m_Width = background->m_Height = 8;
    }
  }
  // The room that Room() may have created is freed and cleared, so the next test starts without
  // one.
  void TearDown() override {
    delete g_room.run.current;
    g_room.run.current = nullptr;
    BuiltinTest::TearDown();
    testsupport::RemoveTestGraphics();
  }

  // Width, crop and full sizes are all equal, so entries carry no cropping. The page index is
  // narrowed to 16 bits.
  TPageEntry Entry(int x, int y, int w, int h) const {
    TPageEntry e{};
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    e.width = e.cropWidth = e.fullWidth = static_cast<int16_t>(w);
    e.height = e.cropHeight = e.fullHeight = static_cast<int16_t>(h);
    e.texturePage = static_cast<int16_t>(m_page);
    return e;
  }

  // The sources of the quads a call put on the batch (the batch is drawn first and after).
  std::vector<Source> Drawn(const char* name, std::vector<ScriptValue> args) {
    // Flushing first leaves only this call's quads in the open batch.
    GraphicsFlush();
    Call(name, std::move(args));
    const std::vector<TexturedVertex> v = OpenBatch();
    std::vector<Source> sources;
    // Each quad is six vertices, and the first one gives its top-left texture coordinate. Scaling
    // by the page size turns it back into pixels: for example, u = 0.03125 gives x = 8. A trailing
    // partial quad is ignored.
    for (size_t i = 0; i + 5 < v.size(); i += 6) {
      sources.push_back({static_cast<int32_t>(std::lround(v[i].u * 256)), static_cast<int32_t>(std::lround(v[i].v * 128))});
    }
    // Flushing again keeps these quads out of the next call's batch.
    GraphicsFlush();
    return sources;
  }
  size_t Quads(const char* name, std::vector<ScriptValue> args) { return Drawn(name, std::move(args)).size(); }

  // The message of the error reported since the last call (empty when none).
  std::string Message() {
    // TakeError consumes the report, so each check sees only errors raised since the previous one.
    const std::string report = TakeError();
    const size_t start = report.find("\n\n\n");
    if (start == std::string::npos) return report;
    const size_t end = report.find('\n', start + 3);
    // The message is the single line after the first blank-line triple. For example,
    // "X\n\n\nmsg\nmore" gives start 1 and end 7, so substr(4, 3) is "msg". A report without the
    // marker is returned whole.
    return report.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
  }

  // The reals of a one-row array result.
  static std::vector<double> Reals(const ScriptValue& v) {
    std::vector<double> out;
    // Non-array results, null arrays and arrays without rows all give an empty vector.
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr || v.arr->rowCount < 1) return out;
    const ValueRow& row = v.arr->rows[0];
    // Only the real field of each element is read, whatever its kind.
    for (int32_t i = 0; i < row.length; ++i) out.push_back(row.elements[i].real);
    return out;
  }
  std::vector<double> CallArray(const char* name, std::vector<ScriptValue> args) {
    ScriptValue raw{};
    Call(name, std::move(args), &raw);
    std::vector<double> out = Reals(raw);
    // The raw result is released after its reals have been copied out.
    ReleaseValue(&raw);
    return out;
  }

  CRoom* Room() {
    // The room is made lazily, so tests that never call Room() run without any current room.
    if (g_room.run.current == nullptr) g_room.run.current = new CRoom();
    return g_room.run.current;
  }

  static ScriptValue R(double v) { return RealValue(v); }

  // This stays -1 until SetUp creates the page.
  int32_t m_page = -1;
  LooseEntries m_entries;
};

// ---- Text ----

TEST_F(DrawingBuiltinsTest, NumbersAreDrawnAndMeasuredAsTheirTextForm) {
  // Each glyph is one quad, so 0.5 is drawn as the four glyphs of its text form while 12 is drawn
  // as two.
  EXPECT_EQ(Quads("draw_text", {R(0), R(0), R(0.5)}), 4u);  // "0.50"
  EXPECT_EQ(Quads("draw_text", {R(0), R(0), R(12)}), 2u);
  // Four glyphs measure 40 and two measure 20, so a glyph here is 10 wide.
  EXPECT_EQ(CallReal("string_width", {R(0.5)}), 40);
  EXPECT_EQ(CallReal("string_width", {Str("ab")}), 20);
  EXPECT_EQ(CallReal("string_height_ext", {Str("a#b#c"), R(20), R(-1)}), 52);
  EXPECT_EQ(CallReal("string_width_ext", {Str("aaa bbb"), R(40.4), R(-1)}), 65);  // the separation is not used
  // A width limit of 40.4 breaks "aaa bbb" after "aaa", leaving a widest line of three glyphs, 30.
  EXPECT_EQ(CallReal("string_width_ext", {Str("aaa bbb"), R(-1), R(40.4)}), 30);
  EXPECT_EQ(Message(), "");
}

// Each value is floored, and any result outside 0 to 2 is stored as 0: -0.2 floors to -1, and 3 is
// out of range.
TEST_F(DrawingBuiltinsTest, AlignmentsAreFlooredAndUnknownOnesAreLeftAndTop) {
  const struct {
    double value;
    int32_t stored;
  } cases[] = {{1.7, 1}, {-0.2, 0}, {2, 2}, {3, 0}, {0.99, 0}};
  for (const auto& c : cases) {
    Call("draw_set_halign", {R(c.value)});
    Call("draw_set_valign", {R(c.value)});
    EXPECT_EQ(g_font.text.halign, c.stored) << c.value;
    EXPECT_EQ(g_font.text.valign, c.stored) << c.value;
  }
  // Selecting font 3, which does not exist, leaves no current font, -1.
  Call("draw_set_font", {R(3)});  // no such font
  EXPECT_EQ(g_font.text.currentFont, -1);
}

TEST_F(DrawingBuiltinsTest, DrawingNeverRewritesAScriptsText) {
  // Here '#' breaks lines in drawn text, and the script's variable must come back unchanged after
  // two drawers have used it.
  EXPECT_EQ(RunScript("var s; s = \"a#b\"; draw_text(0, 0, s); draw_text_ext(0, 0, s, -1, -1); return s;").text, "a#b");
  // The same constant measured twice: one line "a#b" both times.
  EXPECT_EQ(RunScript("var w; w = 0; repeat (2) { w += string_width(\"a\\#b\"); } return w;").real, 60);
}

// "ab#c" holds three glyphs on two lines, so every drawer, whatever its transform or colour
// arguments, puts three quads on the batch.
TEST_F(DrawingBuiltinsTest, EveryTextDrawerDrawsItsLines) {
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
  } cases[] = {
      {"draw_text_ext", {R(0), R(0), Str("ab#c"), R(-1), R(-1)}},
      {"draw_text_transformed", {R(0), R(0), Str("ab#c"), R(2), R(2), R(30)}},
      {"draw_text_ext_transformed", {R(0), R(0), Str("ab#c"), R(-1), R(-1), R(1), R(1), R(0)}},
      {"draw_text_colour", {R(0), R(0), Str("ab#c"), R(255), R(255), R(255), R(255), R(1)}},
      {"draw_text_color", {R(0), R(0), Str("ab#c"), R(255), R(255), R(255), R(255), R(1)}},
      {"draw_text_transformed_colour", {R(0), R(0), Str("ab#c"), R(1), R(1), R(0), R(1), R(2), R(3), R(4), R(1)}},
      {"draw_text_ext_colour", {R(0), R(0), Str("ab#c"), R(-1), R(-1), R(1), R(2), R(3), R(4), R(1)}},
      {"draw_text_ext_transformed_color",
       {R(0), R(0), Str("ab#c"), R(-1), R(-1), R(1), R(1), R(0), R(1), R(2), R(3), R(4), R(1)}},
  };
  // The case name is streamed so that a failure shows which drawer it was.
  for (const auto& c : cases) EXPECT_EQ(Quads(c.name, c.args), 3u) << c.name;
}

// ---- Sprites and backgrounds ----

TEST_F(DrawingBuiltinsTest, SpriteAndBackgroundArgumentsAreTruncatedFlooredAndRounded) {
  // The instance's frame 2.7 is used when a call passes a negative frame; floored, it is frame 2,
  // at x = 16.
  m_self.i_imageindex = 2.7f;
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    Source drawn;
    const char* why;
  } cases[] = {
      {"draw_sprite", {R(1), R(1), R(50), R(50)}, {8, 8}, "sprite 1 frame 1"},
      {"draw_sprite", {R(2.9), R(0), R(50), R(50)}, {0, 16}, "the sprite index is truncated"},
      {"draw_sprite", {R(1), R(-0.5), R(50), R(50)}, {16, 8}, "a negative frame is the instance's own, floored"},
      {"draw_sprite", {R(1), R(-1), R(50), R(50)}, {16, 8}, "sub-image -1"},
      {"draw_sprite", {R(1), R(1.9), R(50), R(50)}, {8, 8}, "the frame is floored"},
      {"draw_sprite_ext", {R(3), R(4), R(50), R(50), R(1), R(1), R(0), R(0xFFFFFF), R(1)}, {8, 24}, "frames wrap"},
      {"draw_background", {R(2.5), R(50), R(50)}, {100, 16}, "2.5 rounds to 2"},
      {"draw_background", {R(3.5), R(50), R(50)}, {100, 32}, "3.5 rounds to 4"},
      {"draw_background_ext", {R(1), R(0), R(0), R(1), R(1), R(0), R(0xFFFFFF), R(1)}, {100, 8}, "ext"},
  };
  for (const auto& c : cases) {
    const std::vector<Source> drawn = Drawn(c.name, c.args);
    // A case that drew no quad, or more than one, stops the test before drawn[0] is read.
    ASSERT_EQ(drawn.size(), 1u) << c.why;
    EXPECT_EQ(drawn[0], c.drawn) << c.why;
  }
  EXPECT_EQ(Message(), "");
}

TEST_F(DrawingBuiltinsTest, MissingResourcesAndRefusedKindsReportAndDrawNothing) {
  // Sprite 3 is marked as a vector sprite and sprite 2 as a skeleton, and the part, general and
  // pos drawers refuse both kinds, each reporting with its own name.
  Sprite_Data(3)->m_kind = SPRITE_VECTOR;
  Sprite_Data(2)->m_kind = SPRITE_SKELETON;
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  } cases[] = {
      {"draw_self", {}, "Trying to draw non-existing sprite."},
      {"draw_sprite", {R(9), R(0), R(0), R(0)}, "Trying to draw non-existing sprite."},
      {"draw_sprite_stretched", {R(-1), R(0), R(0), R(0), R(5), R(5)}, "Trying to draw non-existing sprite."},
      {"draw_background", {R(5), R(0), R(0)}, "Trying to draw non-existing background."},
      {"draw_background_tiled", {R(-1), R(0), R(0)}, "Trying to draw non-existing background."},
      {"draw_sprite_part",
       {R(3), R(0), R(0), R(0), R(4), R(4), R(0), R(0)},
       "draw_sprite_part: not supported for vector sprites"},
      {"draw_sprite_part_ext",
       {R(2), R(0), R(0), R(0), R(4), R(4), R(0), R(0), R(1), R(1), R(0), R(1)},
       "draw_sprite_part_ext: not supported for skeleton based sprites"},
      {"draw_sprite_general",
       {R(3), R(0), R(0), R(0), R(4), R(4), R(0), R(0), R(1), R(1), R(0), R(1), R(1), R(1), R(1), R(1)},
       "draw_sprite_general: not supported for vector sprites"},
      {"draw_sprite_pos",
       {R(3), R(0), R(0), R(0), R(8), R(0), R(8), R(8), R(0), R(8), R(1)},
       "draw_sprite_pos: not supported for vector sprites"},
  };
  for (const auto& c : cases) {
    // The sprite indices 9 and -1 and the background indices 5 and -1 lie outside the 4 sprites
    // and 5 backgrounds made in SetUp.
    EXPECT_EQ(Quads(c.name, c.args), 0u) << c.name;
    EXPECT_EQ(Message(), c.message) << c.name;
  }
}

TEST_F(DrawingBuiltinsTest, DrawSelfDrawsTheInstancesFrameAndTheOtherVariantsDrawTheirPart) {
  // Frame 1.5 floors to 1, so draw_self draws sprite 1 frame 1, from (8, 8).
  m_self.i_spriteindex = 1;
  m_self.i_imageindex = 1.5f;
  m_self.i_x = 40;
  const std::vector<Source> self = Drawn("draw_self", {});
  ASSERT_EQ(self.size(), 1u);
  EXPECT_EQ(self[0], (Source{8, 8}));
  // After draw_self returns, no instance is left as the one being drawn.
  EXPECT_EQ(Instance_GetDrawing(), nullptr);
  EXPECT_EQ(Quads("draw_sprite_part", {R(0), R(0), R(2), R(2), R(4), R(4), R(0), R(0)}), 1u);
  EXPECT_EQ(Quads("draw_sprite_stretched_ext", {R(0), R(0), R(0), R(0), R(16), R(16), R(0xFF), R(1)}), 1u);
  EXPECT_EQ(Quads("draw_background_part", {R(0), R(2), R(2), R(4), R(4), R(0), R(0)}), 1u);
  EXPECT_EQ(Quads("draw_background_stretched", {R(0), R(0), R(0), R(16), R(16)}), 1u);
  EXPECT_EQ(Message(), "");
}

TEST_F(DrawingBuiltinsTest, TiledVariantsCoverTheRoomAndDrawNothingWithoutOne) {
  // With no room there is no area to tile, so nothing is drawn.
  EXPECT_EQ(Quads("draw_sprite_tiled", {R(0), R(0), R(0), R(0)}), 0u);
  EXPECT_EQ(Quads("draw_background_tiled_ext", {R(0), R(0), R(0), R(1), R(1), R(0xFFFFFF), R(1)}), 0u);
  Room()->m_Width = 32;
  Room()->m_Height = 16;
  // A 32 x 16 room needs at least 4 x 2 = 8 copies of an 8 x 8 image, hence GE rather than EQ.
  EXPECT_GE(Quads("draw_sprite_tiled", {R(0), R(0), R(0), R(0)}), 8u);
  EXPECT_GE(Quads("draw_background_tiled", {R(0), R(0), R(0)}), 8u);
  EXPECT_EQ(Message(), "");
}

// ---- Textures ----

TEST_F(DrawingBuiltinsTest, TextureHandlesArePointersThatOnlyTheHandleTableResolves) {
  // Sprite 1 frame 2 is slot 5, so its handle must resolve to that very entry.
  ScriptValue handle{};
  Call("sprite_get_texture", {R(1), R(2)}, &handle);
  ASSERT_EQ(handle.Kind(), VALUE_PTR);
  EXPECT_EQ(GR_Texture_Resolve(static_cast<double>(handle.bits)).entry, m_entries.At(5));
  EXPECT_EQ(CallReal("texture_exists", {handle}), 1);
  ScriptValue again{};
  Call("sprite_get_texture", {R(1), R(2)}, &again);
  EXPECT_EQ(again.bits, handle.bits);  // one handle per entry
  ScriptValue background{};
  Call("background_get_texture", {R(4)}, &background);
  EXPECT_EQ(GR_Texture_Resolve(static_cast<double>(background.bits)).entry, m_entries.At(16));
  // Numbers that are no texture and handles that name no entry are no texture.
  for (double bogus : {12345.0, static_cast<double>(kPageEntryHandleBase + 77), -7.0}) {
    EXPECT_EQ(CallReal("texture_exists", {R(bogus)}), 0) << bogus;
    EXPECT_EQ(CallReal("texture_get_width", {R(bogus)}), 1) << bogus;
  }
  // A plain page index is still a texture.
  EXPECT_EQ(CallReal("texture_exists", {R(m_page)}), 1);
  // A primitive takes the handle as its texture.
  GraphicsFlush();
  Call("draw_primitive_begin_texture", {R(5), handle});
  // The three vertices at (0,0), (1,0) and (0,1) use the same numbers for position and texture
  // coordinate.
  for (int i = 0; i < 3; ++i) Call("draw_vertex_texture", {R(i & 1), R(i >> 1), R(i & 1), R(i >> 1)});
  Call("draw_primitive_end", {});
  // The handle resolves to an entry on m_page, so the batch ends up on that page's hardware
  // texture.
  EXPECT_EQ(g_graphics.vertexBatch.texture, GR_Texture_GetHardware(m_page));
  EXPECT_EQ(Message(), "");
  // Once the game's textures are freed, the handle names nothing.
  GR_Texture_FreeAll();
  EXPECT_EQ(CallReal("texture_exists", {handle}), 0);
}

TEST_F(DrawingBuiltinsTest, UVsAreTheEntrysShareOfItsPage) {
  // On a 1024-square page, the entry at (512, 0) sized 64 x 32 gives 512/1024 = 0.5, 0, 576/1024 =
  // 0.5625 and 32/1024 = 0.03125.
  const int32_t big = GR_Texture_CreateBlank(1024, 1024, false);
  TPageEntry e = Entry(512, 0, 64, 32);
  e.texturePage = static_cast<int16_t>(big);
  TPageEntry_Write(m_entries.At(0), e);
  const std::vector<double> expected = {0.5, 0.0, 0.5625, 0.03125};
  EXPECT_EQ(CallArray("sprite_get_uvs", {R(0), R(0)}), expected);
  // Frame -1 takes the instance's frame: 0.9 floors to 0, the same entry.
  m_self.i_imageindex = 0.9f;
  EXPECT_EQ(CallArray("sprite_get_uvs", {R(0), R(-1)}), expected);  // the instance's own frame
  // Background 1 lies at (100, 8), sized 8 x 8, on the 256 x 128 page.
  EXPECT_EQ(CallArray("background_get_uvs", {R(1)}), (std::vector<double>{100.0 / 256, 8.0 / 128, 108.0 / 256, 16.0 / 128}));
  // A sprite drawn from its own texture covers it whole.
  Sprite_Data(2)->m_pageEntries.Clear();
  // With no page entries and one texture of its own, sprite 2 reports UVs over the whole texture,
  // from 0 to 1.
  Sprite_Data(2)->m_textures.Push(m_page);
  EXPECT_EQ(CallArray("sprite_get_uvs", {R(2), R(0)}), (std::vector<double>{0, 0, 1, 1}));
  // The texture is taken off again after the check.
  Sprite_Data(2)->m_textures.Clear();
  EXPECT_EQ(Message(), "");
}

TEST_F(DrawingBuiltinsTest, TextureQueriesOfMissingOrRefusedResourcesReport) {
  Sprite_Data(3)->m_kind = SPRITE_VECTOR;
  Sprite_Data(2)->m_kind = SPRITE_SKELETON;
  // A refused sprite kind gives -1 together with a message naming the built-in.
  EXPECT_EQ(CallReal("sprite_get_texture", {R(3), R(0)}), -1);
  EXPECT_EQ(Message(), "sprite_get_texture: not supported for vector sprites");
  EXPECT_EQ(CallReal("sprite_get_texture", {R(2), R(0)}), -1);
  EXPECT_EQ(Message(), "sprite_get_texture: not supported for skeleton based sprites");
  // Sprite 8 is past the four sprites that exist.
  Call("sprite_get_texture", {R(8), R(0)});
  EXPECT_EQ(Message(), "Trying to get texture from non-existing sprite.");
  Call("sprite_get_uvs", {R(2), R(0)});
  EXPECT_EQ(Message(), "sprite_get_uvs: not supported for vector sprites");
  Call("background_get_texture", {R(9)});
  EXPECT_EQ(Message(), "Trying to get texture from non-existing background.");
  Call("background_get_uvs", {R(-1)});
  EXPECT_EQ(Message(), "Trying to get texture from non-existing background.");
  Call("font_get_texture", {R(5)});
  EXPECT_EQ(Message(), "trying to get texture from non-existing font");
  Call("font_get_uvs", {R(0)});
  EXPECT_EQ(Message(), "trying to get texture from non-existing font");
}

// ---- Tiles ----

TEST_F(DrawingBuiltinsTest, TilesAreAddedQueriedChangedAndDeletedById) {
  // Tiles need a current room, so one is made first.
  Room();
  // The arguments are background 1, source left 2.5 and top 3, size 16 x 8, position (10, 20) and
  // depth 100.
  const double id = CallReal("tile_add", {R(1), R(2.5), R(3), R(16), R(8), R(10), R(20), R(100)});
  EXPECT_GE(id, 0);
  EXPECT_EQ(CallReal("tile_get_x", {R(id)}), 10);
  EXPECT_EQ(CallReal("tile_get_left", {R(id)}), 2);  // halves to even
  EXPECT_EQ(CallReal("tile_get_depth", {R(id)}), 100);
  // A new tile is white-blended and visible.
  EXPECT_EQ(CallReal("tile_get_blend", {R(id)}), 0xFFFFFF);
  EXPECT_EQ(CallReal("tile_get_visible", {R(id)}), 1);
  Call("tile_set_position", {R(id), R(5), R(6)});
  // A visibility of 0.4 is stored as hidden.
  Call("tile_set_visible", {R(id), R(0.4)});
  Call("tile_set_region", {R(id), R(1), R(1), R(4), R(4)});
  EXPECT_EQ(CallReal("tile_get_y", {R(id)}), 6);
  EXPECT_EQ(CallReal("tile_get_visible", {R(id)}), 0);
  EXPECT_EQ(CallReal("tile_get_width", {R(id)}), 4);
  EXPECT_EQ(CallReal("tile_exists", {R(id)}), 1);
  EXPECT_EQ(CallReal("tile_get_count", {}), 1);
  EXPECT_EQ(CallReal("tile_get_id", {R(0)}), id);
  // With one tile, index 1 equals the count and so finds nothing.
  EXPECT_EQ(CallReal("tile_get_id", {R(1)}), -1);  // the count itself
  // After set_position and set_region the tile covers (5, 6) to (9, 10), which contains (6, 7).
  EXPECT_EQ(CallReal("tile_layer_find", {R(100), R(6), R(7)}), id);
  EXPECT_EQ(CallArray("tile_get_ids", {}), std::vector<double>{id});
  EXPECT_EQ(CallArray("tile_get_ids_at_depth", {R(100)}), std::vector<double>{id});
  // A depth that holds no tiles still gives a one-element array, holding 0.
  EXPECT_EQ(CallArray("tile_get_ids_at_depth", {R(55)}), std::vector<double>{0});
  EXPECT_EQ(Message(), "");
  Call("tile_delete", {R(id)});
  // A deleted id reads as 0 and reports an error; tile_exists on the next lines answers without
  // one.
  EXPECT_EQ(CallReal("tile_get_x", {R(id)}), 0);
  EXPECT_EQ(Message(), "Tile does not exist.");
  EXPECT_EQ(CallReal("tile_exists", {R(id)}), 0);
  EXPECT_EQ(Message(), "");
  // Background 7 is past the five that exist, so tile_add returns -1.
  EXPECT_EQ(CallReal("tile_add", {R(7), R(0), R(0), R(16), R(8), R(0), R(0), R(0)}), -1);
  EXPECT_EQ(Message(), "Background does not exist.");
}

TEST_F(DrawingBuiltinsTest, TileListsCheckTheirArgumentsOnlyWhenTheRoomHasTiles) {
  Room();
  // While the room has no tiles, a wrong argument type gives an empty result and no error.
  EXPECT_TRUE(CallArray("tile_get_ids_at_depth", {Str("x")}).empty());
  EXPECT_EQ(Message(), "");  // no tiles: nothing happens
  // Once the room has one tile, the type and count of the arguments are checked.
  Call("tile_add", {R(0), R(0), R(0), R(8), R(8), R(0), R(0), R(0)});
  Call("tile_get_ids_at_depth", {Str("x")});
  EXPECT_EQ(Message(), "Incorrect arguments");
  Call("tile_get_ids", {R(1)});
  EXPECT_EQ(Message(), "Incorrect argument count");
  Call("tile_get_id", {Str("0")});
  EXPECT_EQ(Message(), "Incorrect argument type");
}

TEST_F(DrawingBuiltinsTest, WithoutARoomTilesActAsOnARoomWithoutTiles) {
  // Queries with no room at all answer as for an empty room: a count of 0, -1 for finds and an
  // empty list, with no error.
  EXPECT_EQ(CallReal("tile_get_count", {}), 0);
  EXPECT_EQ(CallReal("tile_exists", {R(1)}), 0);
  EXPECT_EQ(CallReal("tile_get_id", {R(0)}), -1);
  EXPECT_EQ(CallReal("tile_layer_find", {R(0), R(0), R(0)}), -1);
  EXPECT_TRUE(CallArray("tile_get_ids", {}).empty());
  Call("tile_layer_shift", {R(0), R(1), R(1)});
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(CallReal("tile_get_x", {R(1)}), 0);
  EXPECT_EQ(Message(), "Tile does not exist.");
  // Adding a tile without a room fails with -1 and reports nothing.
  EXPECT_EQ(CallReal("tile_add", {R(0), R(0), R(0), R(8), R(8), R(0), R(0), R(0)}), -1);
  EXPECT_EQ(Message(), "");
}

TEST_F(DrawingBuiltinsTest, TileLayersHideShiftMoveAndDelete) {
  Room();
  // a and b share depth 10, at x = 0 and x = 20; c sits alone at depth 30.
  const double a = CallReal("tile_add", {R(0), R(0), R(0), R(8), R(8), R(0), R(0), R(10)});
  const double b = CallReal("tile_add", {R(0), R(0), R(0), R(8), R(8), R(20), R(0), R(10)});
  const double c = CallReal("tile_add", {R(0), R(0), R(0), R(8), R(8), R(0), R(0), R(30)});
  // Hiding depth 10 changes only the tiles at that depth.
  Call("tile_layer_hide", {R(10)});
  EXPECT_EQ(CallReal("tile_get_visible", {R(a)}), 0);
  EXPECT_EQ(CallReal("tile_get_visible", {R(c)}), 1);
  Call("tile_layer_show", {R(10)});
  EXPECT_EQ(CallReal("tile_get_visible", {R(b)}), 1);
  Call("tile_layer_shift", {R(10), R(1), R(2)});
  // The shift by (1, 2) moves b from (20, 0) to (21, 2).
  EXPECT_EQ(CallReal("tile_get_x", {R(b)}), 21);
  // The point (22, 3) falls inside b, which spans 21 to 29 by 2 to 10, so only b is deleted.
  Call("tile_layer_delete_at", {R(10), R(22), R(3)});
  EXPECT_EQ(CallReal("tile_exists", {R(b)}), 0);
  Call("tile_layer_depth", {R(10), R(30)});
  // Moving layer 10 to depth 30 joins a to c, and the ids come back with a before c.
  EXPECT_EQ(CallArray("tile_get_ids_at_depth", {R(30)}), (std::vector<double>{a, c}));
  Call("tile_layer_delete", {R(30)});
  // Deleting depth 30 removes both remaining tiles, leaving none.
  EXPECT_EQ(CallReal("tile_get_count", {}), 0);
}

}  // namespace
}  // namespace builtintest
