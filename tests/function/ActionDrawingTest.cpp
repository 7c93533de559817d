// The drawing actions over the recording device: the health bar's colours, the life images and
// the high-score table in the middle of the room, read from the vertices they put on the batch.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BuiltinTestUtil.h"
#include "function/Function_Action.h"
#include "function/Function_Interaction.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/device/D3D_Fake.h"
#include "io/IO_Splash.h"
#include "room/Room_Class.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "run/Run_Score.h"
#include "runner/GameData.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/TestHelpers.h"
#include "testlib/TextFixtures.h"

namespace builtintest {
namespace {

// Wraps a double as a script real, so argument lists in the calls below stay short.
ScriptValue R(double v) { return RealValue(v); }

class ActionDrawingTest : public BuiltinTest {
 protected:
  // The fixture registers the action and interaction built-ins and installs a 640x480 fake device.
  // It adds a 64x64 texture page used as the fixed font and a 640x480 room, and clears the high
  // scores.
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterActionFunctions();
    RegisterInteractionFunctions();
    ASSERT_TRUE(testsupport::InstallTestGraphics(FakeD3D_Backend(), 640, 480));
    // There are 64*64 pixels of four bytes each, so the byte size passed next is 16384.
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
    m_page = GR_Texture_Create(64, 64, pixels.data(), pixels.size() * 4);
    testsupport::InstallFixedFont(m_page);
    // The room's 640x480 size decides where the high-score table lands: a 200-wide box centred at
    // (320, 240) gives the corners (220, 140) and (420, 340).
    g_room.run.current = new CRoom();
    g_room.run.current->m_Width = 640;
    g_room.run.current->m_Height = 480;
    ClearHighscores();
    // Flushes so nothing drawn during set-up is on the batch the first test reads.
    GraphicsFlush();
  }
  void TearDown() override {
    // The room is freed before the base teardown, and the pointer is nulled so nothing later
    // reaches the freed room.
    delete g_room.run.current;
    g_room.run.current = nullptr;
    BuiltinTest::TearDown();
    testsupport::RemoveTestGraphics();
  }

  // The vertices a call put on the batch.
  std::vector<TexturedVertex> Drawn(const char* name, std::vector<ScriptValue> args) {
    // Flushing before the call leaves only this call's vertices on the batch. Flushing after it
    // starts the next read empty.
    GraphicsFlush();
    Call(name, std::move(args));
    std::vector<TexturedVertex> v = testsupport::OpenBatch();
    GraphicsFlush();
    return v;
  }
  // The top-left corners of the quads among them, less `shift` (text is put half a pixel up
  // and left).
  static std::vector<std::pair<float, float>> Corners(const std::vector<TexturedVertex>& v, float shift = 0) {
    std::vector<std::pair<float, float>> out;
    // Each quad takes six vertices, and the first of each group is its top-left corner. The
    // condition i + 5 < size drops a trailing partial group, so 12 vertices give 2 corners.
    for (size_t i = 0; i + 5 < v.size(); i += 6) out.emplace_back(v[i].x + shift, v[i].y + shift);
    return out;
  }
  // How many primitives a call drew.
  size_t Primitives(const char* name, std::vector<ScriptValue> args) {
    GraphicsFlush();
    // The log is cleared so that only this call's DrawPrimitive lines are counted. The flush after
    // the call sends the batched vertices to the device as primitives.
    FakeD3D().log.clear();
    Call(name, std::move(args));
    GraphicsFlush();
    return FakeD3D().Lines("DrawPrimitive").size();
  }

  int32_t m_page = -1;
  // The sprite keeps a pointer to this entry, so the entry lives in the fixture rather than in the
  // test body.
  TPageEntry m_entry{};
};

// Bar colours by health: 100 gives lime (0xFF00FF00), 50 gives yellow, and 25 gives orange
// (0xFFFF8000). With no back drawn, the first vertex carries the bar's colour.
TEST_F(ActionDrawingTest, HealthBarCodeZeroHasNoBackAndRunsFromRedThroughYellowToLime) {
  const struct {
    double health;
    uint32_t colour;  // 0xAARRGGBB of the bar
  } cases[] = {{100, 0xFF00FF00u}, {50, 0xFFFFFF00u}, {25, 0xFFFF8000u}};
  for (const auto& c : cases) {
    g_room.run.health = c.health;
    const std::vector<TexturedVertex> noBack = Drawn("action_draw_health", {R(0), R(0), R(100), R(10), R(0), R(0)});
    ASSERT_FALSE(noBack.empty()) << c.health;
    EXPECT_EQ(noBack[0].colour, c.colour) << c.health;
    // The bar alone; code 1 draws a back first.
    EXPECT_EQ(Primitives("action_draw_health", {R(0), R(0), R(100), R(10), R(0), R(0)}), 1u) << c.health;
    // The fifth argument is the back code: 0 draws the bar as one primitive, and 1 adds a back
    // before it.
    EXPECT_GT(Primitives("action_draw_health", {R(0), R(0), R(100), R(10), R(1), R(0)}), 1u) << c.health;
  }
}

TEST_F(ActionDrawingTest, LifeImagesDrawOneImageZeroPerLifeASpriteWidthApart) {
  // The empty sprite added here is the one the calls below reach as index 0. Index 1 does not
  // exist.
  CSprite* sprite = Sprite_Data(Sprite_AddEmpty());
  sprite->m_width = 12;
  sprite->m_height = 8;
  sprite->m_numb = 1;
  // The 12-pixel width spaces the lives: from x 5, the images go at 5, 17 and 29.
  m_entry.width = m_entry.cropWidth = m_entry.fullWidth = 12;
  m_entry.height = m_entry.cropHeight = m_entry.fullHeight = 8;
  m_entry.texturePage = static_cast<int16_t>(m_page);
  sprite->m_pageEntries.Push(&m_entry);
  sprite->ComputeBoundingBox();

  g_room.run.lives = 3;
  EXPECT_EQ(Corners(Drawn("action_draw_life_images", {R(5), R(7), R(0)})),
            (std::vector<std::pair<float, float>>{{5, 7}, {17, 7}, {29, 7}}));
  g_room.run.lives = 0;
  EXPECT_TRUE(Drawn("action_draw_life_images", {R(5), R(7), R(0)}).empty());
  // With two lives but sprite 1 missing, nothing is drawn.
  g_room.run.lives = 2;
  EXPECT_TRUE(Drawn("action_draw_life_images", {R(5), R(7), R(1)}).empty());  // no such sprite
}

TEST_F(ActionDrawingTest, HighscoreShowDrawsTheTableInTheRoomsMiddleBox) {
  Call("highscore_set_strings", {testsupport::Str(""), R(0), testsupport::Str("")});
  Call("highscore_clear", {});
  Call("highscore_add", {testsupport::Str("ab"), R(5)});
  // Twelve glyphs are expected: the two letters of "ab", then one score glyph on each of ten rows.
  // Each glyph's corner is shifted by the half pixel text is placed at.
  const std::vector<std::pair<float, float>> glyphs =
      Corners(Drawn("action_highscore_show", std::vector<ScriptValue>(11, R(0))), 0.5f);
  ASSERT_EQ(glyphs.size(), 2u + 10u);
  // (220, 140) to (420, 340): names at 220, scores ending at 420, rows 20 apart.
  EXPECT_EQ(glyphs[0], std::make_pair(220.0f, 140.0f));
  // The score "5" is one 10-pixel glyph ending at 420, so it starts at 410.
  EXPECT_EQ(glyphs[2], std::make_pair(410.0f, 140.0f));
  // The tenth row's score sits at 140 + 9 * 20 = 320.
  EXPECT_EQ(glyphs[11], std::make_pair(410.0f, 320.0f));

  // Clearing resets entry 1's value to 0 and leaves it with no name.
  Call("action_highscore_clear", {});
  EXPECT_EQ(GetHighscoreValue(1), 0);
  EXPECT_FALSE(GetHighscoreEntry(1)->name.has_value());
}

TEST_F(ActionDrawingTest, ShowVideoTakesTheWindowModeAndShowsNothing) {
  // The second argument sets fullscreen and the third sets in-main-window, as read back from the
  // splash settings.
  Call("action_show_video", {testsupport::Str("intro.ogv"), R(1), R(0)});
  EXPECT_TRUE(Splash_Settings().fullscreen);
  EXPECT_FALSE(Splash_Settings().inMainWindow);
  Call("action_show_video", {testsupport::Str("intro.ogv"), R(0), R(1)});
  EXPECT_FALSE(Splash_Settings().fullscreen);
  EXPECT_TRUE(Splash_Settings().inMainWindow);
}

}  // namespace
}  // namespace builtintest
