// The surface built-ins on OpenGL, called as the virtual machine calls them, and the screen and
// surface saves into a sandboxed save area.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Buffer.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/device/D3D_GL.h"
#include "os/OS_DisplayModes.h"
#include "os/OS_Paths.h"
#include "room/Room_Class.h"
#include "room/Room_Command.h"
#include "room/Room_State.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/ImageFixtures.h"

namespace builtintest {
namespace {

namespace fs = std::filesystem;
using testsupport::EnvOverride;
using testsupport::TempDir;

// The colour with red in its low byte: the reads below give opaque red as 0xFF0000FF from
// surface_getpixel_ext, and the PNG reads give it as 255, 0, 0.
constexpr double kRed = 0x0000FF;

// A 64 x 64 screen on OpenGL; the game in <root>/game (the current directory), its save area
// <root>/data/runner/SurfGame/.
class SurfaceBuiltinsTest : public GameFolderTest {
 protected:
  SurfaceBuiltinsTest() : GameFolderTest("SurfGame") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    // Puts the graphics built-ins into the VM's function table, where FindFunctionIndex looks up
    // every name that Real, Do and CallKeeping pass.
    RegisterGraphicsFunctions();
    // ASSERT here ends each test if the 64 x 64 OpenGL screen can't be installed; the screen reads
    // below, such as (40, 40) lying beyond a 16 x 12 room, depend on that size.
    ASSERT_TRUE(testsupport::InstallTestGraphics(GL_D3DBackend(), 64, 64));
  }
  void TearDown() override {
    GameFolderTest::TearDown();  // releases the device while its back end is still there
    // Runs only after the base tear-down, for the reason in the comment above.
    testsupport::RemoveTestGraphics();
  }

  // Calls a built-in whose result starts as the real 12345; answers the result left.
  ScriptValue CallKeeping(const char* name, std::vector<ScriptValue> args) {
    // Stays -1 if the name is unknown: the EXPECT then fails, and the early return hands back the
    // untouched 12345.
    int32_t number = -1;
    EXPECT_TRUE(FindFunctionIndex(name, &number)) << name;
    // 12345 is the marker for "no result set", so a refusal that leaves the result alone can be
    // told apart from one that answers -1 or 1.
    ScriptValue result = RealValue(12345);
    if (number < 0) return result;
    // Set as the VM sets it before dispatching a built-in.
    g_VM.CurrentBuiltinName = g_VM.functions[number].name;
    // The argument count is the vector's own size, so a test can pass too few or too many
    // arguments to reach each count check.
    g_VM.functions[number].func(&result, &m_self, &m_other, static_cast<int32_t>(args.size()), args.data());
    return result;
  }

  static std::vector<ScriptValue> Reals(std::initializer_list<double> values) {
    std::vector<ScriptValue> out;
    for (double v : values) out.push_back(RealValue(v));
    return out;
  }
  // Shorthands for calls whose arguments are all reals: Real answers the result as a double, and
  // Do drops it.
  double Real(const char* name, std::initializer_list<double> values) { return CallReal(name, Reals(values)); }
  void Do(const char* name, std::initializer_list<double> values) { Call(name, Reals(values)); }

  // A new surface filled with the colour and alpha.
  int32_t Filled(double width, double height, double colour, double alpha) {
    // A refused size gives -1 here and is passed on unchanged; callers only use sizes the create
    // accepts.
    const int32_t s = static_cast<int32_t>(Real("surface_create", {width, height}));
    Do("surface_set_target", {static_cast<double>(s)});
    // The clear sets colour and alpha together over the whole target, so later reads see exactly
    // this alpha, even when it is 0.
    Do("draw_clear_alpha", {colour, alpha});
    Do("surface_reset_target", {});
    return s;
  }
  // Answers colour and alpha as one real, with alpha in the top byte: half-alpha red reads as
  // 0x7F0000FF.
  double PixelExt(int32_t s, double x, double y) { return Real("surface_getpixel_ext", {double(s), x, y}); }

};

TEST_F(SurfaceBuiltinsTest, CreationChecksTheSizeBeforeRounding) {
  // A size not above 0 answers -1 (never an id a later surface_free could take for another's).
  for (const auto& size : {std::pair{0.0, 10.0}, {10.0, -1.0}, {-5.0, 10.0}}) {
    // Each size fails the above-zero test before any rounding, so the create answers -1 and
    // reports a message. The ids checked below show that none of these refusals spends an id.
    EXPECT_EQ(CallKeeping("surface_create", Reals({size.first, size.second})).real, -1) << size.first << " " << size.second;
    EXPECT_EQ(Message(), "Invalid surface dimensions");
  }
  EXPECT_EQ(Real("surface_create", {0.4, 10}), -1);  // passes the test, rounds to 0; uses up id 0
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(Real("surface_create", {8193, 8}), -1);  // above the largest render target; uses up id 1
  // Ids 0 and 1 went to the two failed creations above, so this surface gets 2.
  EXPECT_EQ(Real("surface_create", {16, 8}), 2);
  Do("surface_free", {-1});
  // Freeing -1 touched nothing: surface 2 is still there.
  EXPECT_EQ(Real("surface_exists", {2}), 1);
  Do("surface_free", {2});
  // Freed ids aren't handed out again: the next surface gets 3, not 2.
  EXPECT_EQ(Real("surface_create", {16, 8}), 3);
  EXPECT_EQ(Real("surface_get_width", {3}), 16);
  // A fractional id of 3.4 reads as surface 3.
  EXPECT_EQ(Real("surface_get_height", {3.4}), 8);
  EXPECT_EQ(Real("surface_exists", {3}), 1);
  // Id 0 was spent by a failed creation but holds no surface, so it doesn't exist and its queries
  // answer -1.
  EXPECT_EQ(Real("surface_exists", {0}), 0);
  EXPECT_EQ(Real("surface_get_width", {0}), -1);
  EXPECT_EQ(Real("surface_get_texture", {0}), -1);
  EXPECT_GE(Real("surface_get_texture", {3}), 0);
  // surface_create_ext is registered, but here it refuses with -1 and a message.
  EXPECT_EQ(Real("surface_create_ext", {0, 16, 16}), -1);
  EXPECT_EQ(Message(), "surface_create_ext() not supported");
  Do("surface_free", {3});
  EXPECT_EQ(Real("surface_exists", {3}), 0);
}

TEST_F(SurfaceBuiltinsTest, ResizeChecksItsArgumentsAndOnlyRecordsTheApplicationSurface) {
  // An 8 x 8 surface; its id is kept as a real to build the argument rows.
  const double s = Real("surface_create", {8, 8});
  // The unsigned pattern read as a signed 32-bit id. The pending values checked at the end show
  // that resize treats this id as the application surface.
  const double app = static_cast<int32_t>(0xFEEEDEADu);
  struct Case {
    std::vector<ScriptValue> args;
    double result;  // 12345: none set
    const char* message;
  };
  // Each row runs on its own: sizes above 8192 are refused even for the application surface, a
  // string or a short argument list gives "Invalid arguments", and an id with no surface gives its
  // own message.
  const Case cases[] = {
      {Reals({s, 0, 10}), 12345, "Invalid surface dimensions"},
      {Reals({s, 10, 8193}), 12345, "Invalid surface dimensions"},
      {Reals({app, 8193, 100}), 12345, "Invalid surface dimensions"},
      {{RealValue(s), testsupport::Str("10"), RealValue(10)}, 12345, "Invalid arguments"},
      {Reals({s, 10}), 12345, "Invalid arguments"},  // after the count: the missing one is no real
      {Reals({s + 5, 10, 10}), 12345, "Surface does not exist"},
      {Reals({s, 20.9, 12.9}), 1, ""},
      {Reals({app, 800.7, 600}), 1, ""},
  };
  for (const Case& c : cases) {
    // The call works on a copy of the row's arguments, and the copy's values are released after
    // each call.
    std::vector<ScriptValue> copy(c.args);
    EXPECT_EQ(CallKeeping("surface_resize", copy).real, c.result) << c.message;
    // Message() is compared on every row, so each successful row must leave it empty.
    EXPECT_EQ(Message(), c.message);
    for (ScriptValue& v : copy) ReleaseValue(&v);
  }
  // Four arguments: the count is reported and the resize still happens.
  EXPECT_EQ(CallKeeping("surface_resize", Reals({s, 30, 30, 1})).real, 1);
  EXPECT_EQ(Message(), "Invalid argument count");
  // The width is 30, not the 20 from the earlier row, so the four-argument resize went through
  // despite its count message.
  EXPECT_EQ(Real("surface_get_width", {s}), 30);
  // Only the row with the application surface's id set these; its sizes are truncated, so 800.7
  // becomes 800.
  EXPECT_TRUE(g_graphics.surfaces.applicationResizePending);
  EXPECT_EQ(g_graphics.surfaces.pendingWidth, 800);
  EXPECT_EQ(g_graphics.surfaces.pendingHeight, 600);
}

TEST_F(SurfaceBuiltinsTest, PixelsReadBackWithTheirAlpha) {
  const int32_t half = Filled(8, 8, kRed, 0.5);
  // Half alpha is stored as 0x7F: 0.5 x 255 = 127.5, kept as 127.
  EXPECT_EQ(PixelExt(half, 1, 1), double(0x7F0000FF));
  const int32_t opaque = Filled(8, 8, kRed, 1);
  // surface_getpixel leaves out alpha, so opaque red answers 255, its low byte only.
  EXPECT_EQ(Real("surface_getpixel", {double(opaque), 7, 7}), 255);
  // 4278190335 is 0xFF0000FF: full alpha over red.
  EXPECT_EQ(PixelExt(opaque, 3, 2), 4278190335.0);
  EXPECT_EQ(PixelExt(opaque, 8, 0), 0);  // outside the surface
  // No surface 99 exists in this test, so the read answers 0 and reports the message below.
  EXPECT_EQ(Real("surface_getpixel", {99, 0, 0}), 0);
  EXPECT_EQ(Message(), "Trying to use non-existing surface.");
}

TEST_F(SurfaceBuiltinsTest, ABufferTakesTheSurfacesRowsOnlyWhenEveryRowFits) {
  // A 4 x 2 surface has rows of 16 bytes, 32 bytes in all, inside the 40-byte buffer.
  const int32_t s = Filled(4, 2, kRed, 1);
  Do("surface_set_target", {double(s)});
  // One green pixel at (1, 1), which is pixel 5 in row order, shows where each pixel lands.
  Do("draw_point_colour", {1, 1, 0x00FF00});
  Do("surface_reset_target", {});
  const int index = CreateBuffer(40, BUFFER_FIXED, 1);
  IBuffer* buffer = GetBuffer(index);
  ASSERT_NE(buffer, nullptr);
  // 0xAB marks the bytes a call must leave alone.
  const std::vector<uint8_t> untouched(40, 0xAB);

  struct Case {
    int surface, offset, padding;
  };
  // No surface; a negative offset; a padding walking the second row back before the start; the
  // second row's end one byte past the buffer.
  for (const Case c : {Case{s + 1, 0, 0}, Case{s, -1, 0}, Case{s, 2, -24}, Case{s, 5, 4}}) {
    // Rows start at offset + row x (16 + padding). With offset 2 and padding -24 the second row
    // starts at -6. With offset 5 and padding 4 it covers bytes 25 to 40, one past the end. Each
    // such case must write nothing, not even its first row.
    std::memset(buffer->m_pData, 0xAB, 40);
    Buffer_GetSurface(buffer, c.surface, 0, c.offset, c.padding);
    EXPECT_EQ(std::vector<uint8_t>(buffer->m_pData, buffer->m_pData + 40), untouched) << c.offset << " " << c.padding;
  }

  std::memset(buffer->m_pData, 0xAB, 40);
  // A position that the copy must not move, since it writes at the given offset.
  buffer->m_Position = 7;
  Buffer_GetSurface(buffer, s, 3, 4, 4);  // rows at 4 and 24, the last ending at the buffer's end
  // Each pixel is four bytes, with red third and alpha last.
  const uint8_t red[4] = {0x00, 0x00, 0xFF, 0xFF}, green[4] = {0x00, 0xFF, 0x00, 0xFF};
  for (int pixel = 0; pixel < 8; ++pixel) {
    // The row stride is 16 bytes of pixels plus 4 of padding, so 20. Pixel 5 sits at 4 + 20 + 4 =
    // 28.
    const int at = 4 + (pixel / 4) * 20 + (pixel % 4) * 4;
    const uint8_t* expected = pixel == 5 ? green : red;
    EXPECT_EQ(std::vector<uint8_t>(buffer->m_pData + at, buffer->m_pData + at + 4),
              std::vector<uint8_t>(expected, expected + 4)) << "pixel " << pixel;
  }
  for (int at : {0, 3, 20, 23}) EXPECT_EQ(buffer->m_pData[at], 0xAB) << at;  // before and between rows
  EXPECT_EQ(buffer->m_Position, 7);
  DeleteBuffer(index);
}

TEST_F(SurfaceBuiltinsTest, AlphaBlendsWithTheColourFactors) {
  const int32_t s = Filled(8, 8, 0, 0);
  Do("surface_set_target", {double(s)});
  Do("draw_set_colour", {0xFFFFFF});
  Do("draw_set_alpha", {0.5});
  Do("draw_rectangle", {0, 0, 7, 7, 0});
  Do("surface_reset_target", {});
  const uint32_t pixel = static_cast<uint32_t>(PixelExt(s, 4, 4));
  // Alpha blends with the same source-alpha factors as colour. Alpha is 0.5 x 0.5 + 0 x 0.5 =
  // 0.25, about 63. Colour is 1 x 0.5 + 0 = 0.5, about 127.
  EXPECT_NEAR(static_cast<int>(pixel >> 24), 63, 1);
  EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 127, 1);
}

TEST_F(SurfaceBuiltinsTest, CopiesShiftAndShrinkAtNegativePositionsAndStayInsideBothTextures) {
  const int32_t source = Filled(8, 8, kRed, 1);
  Do("surface_set_target", {double(source)});
  // The one green pixel, at (2, 3), tracks where each copy takes from.
  Do("draw_point_colour", {2, 3, 0x00FF00});
  Do("surface_reset_target", {});
  const uint32_t red = 0xFF0000FF, green = 0xFF00FF00;

  const int32_t a = Filled(8, 8, 0, 0);
  // At (-2, -3) the copy drops the parts that fall off the top left. It moves the source by 2 and
  // 3 and shrinks to 6 x 5, so (0, 0) takes source (2, 3).
  Do("surface_copy", {double(a), -2, -3, double(source)});
  EXPECT_EQ(PixelExt(a, 0, 0), green);  // source (2, 3)
  EXPECT_EQ(PixelExt(a, 5, 4), red);
  EXPECT_EQ(PixelExt(a, 6, 0), 0);      // only 6 columns came
  EXPECT_EQ(PixelExt(a, 0, 5), 0);      // and 5 rows

  const int32_t b = Filled(8, 8, 0, 0);
  // A source x of -1 shifts the destination from 1 to 2 and shrinks the width from 4 to 3. So (2,
  // 1) takes source (0, 0), and (4, 4) takes source (2, 3), since 4 = 2 + 2 and 4 = 1 + 3.
  Do("surface_copy_part", {double(b), 1, 1, double(source), -1, 0, 4, 4});
  EXPECT_EQ(PixelExt(b, 1, 1), 0);      // the destination moved right by one
  EXPECT_EQ(PixelExt(b, 2, 1), red);    // source (0, 0)
  EXPECT_EQ(PixelExt(b, 4, 4), green);  // source (2, 3)
  EXPECT_EQ(PixelExt(b, 5, 1), 0);      // 3 columns

  // Near the far corner only what fits is copied; a wholly outside copy does nothing.
  const int32_t c = Filled(4, 4, 0, 0);
  // Only the 2 x 2 at (2, 2) to (3, 3) fits in the 4 x 4 destination.
  Do("surface_copy", {double(c), 2, 2, double(source)});
  EXPECT_EQ(PixelExt(c, 3, 3), red);
  EXPECT_EQ(PixelExt(c, 1, 1), 0);
  // A part starting at (8, 8) lies wholly outside the 8 x 8 source.
  Do("surface_copy_part", {double(c), 0, 0, double(source), 8, 8, 4, 4});
  // At x -9, a width of 8 leaves no column inside the destination.
  Do("surface_copy_part", {double(c), -9, 0, double(source), 0, 0, 8, 8});
  EXPECT_EQ(PixelExt(c, 0, 0), 0);
  // Neither copy that falls wholly outside reports anything.
  EXPECT_EQ(Message(), "");

  Do("surface_copy", {double(a), 0, 0, 99});
  EXPECT_EQ(Message(), "Trying to use non-existing surface.");
}

TEST_F(SurfaceBuiltinsTest, DrawingAMissingSurfaceIsReported) {
  for (const char* name : {"draw_surface", "draw_surface_stretched", "draw_surface_part", "draw_surface_tiled",
                           "draw_surface_general", "draw_surface_ext"}) {
    // Enough reals for the longest of these calls; no surface 7 was made in this test.
    Call(name, Reals({7, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Message(), "Trying to use non-existing surface.") << name;
  }
}

TEST_F(SurfaceBuiltinsTest, DrawnSurfacesLandOnTheScreen) {
  const int32_t s = Filled(4, 4, kRed, 1);
  // A black screen, so any red read below came from the surfaces.
  Do("draw_clear", {0});
  // The 4 x 4 surface drawn at (10, 10) covers pixels 10 to 13 on both axes.
  Do("draw_surface", {double(s), 10, 10});
  // A 2 x 2 part scaled by 2 covers 30 to 33.
  Do("draw_surface_part_ext", {double(s), 0, 0, 2, 2, 30, 30, 2, 2, 0xFFFFFF, 1});
  GraphicsFlush();
  // draw_getpixel also answers opaque red as 255.
  EXPECT_EQ(Real("draw_getpixel", {13, 13}), 255);
  EXPECT_EQ(Real("draw_getpixel", {14, 14}), 0);
  EXPECT_EQ(Real("draw_getpixel", {33, 33}), 255);
  EXPECT_EQ(Real("draw_getpixel", {34, 34}), 0);
}

TEST_F(SurfaceBuiltinsTest, TurnedSurfacesTurnByDegreesAndTiledOnesCoverTheRoom) {
  const int32_t s = Filled(4, 2, kRed, 1);
  Do("draw_clear", {0});
  // Four wide and two high, turned a quarter counter-clockwise about (10, 10): two wide and four
  // high above that point.
  Do("draw_surface_ext", {double(s), 10, 10, 1, 1, 90, 0xFFFFFF, 1});
  GraphicsFlush();
  // The turned block covers x 10 to 11 and y 6 to 9, so (12, 9) and (10, 10) stay black.
  EXPECT_EQ(Real("draw_getpixel", {10, 6}), 255);
  EXPECT_EQ(Real("draw_getpixel", {11, 9}), 255);
  EXPECT_EQ(Real("draw_getpixel", {12, 9}), 0);
  EXPECT_EQ(Real("draw_getpixel", {10, 10}), 0);

  // draw_surface_tiled covers the current room, so a 16 x 12 room is made current. It is cleared
  // once the draw is flushed, as the room is a local.
  CRoom room;
  room.m_Width = 16;
  room.m_Height = 12;
  g_room.run.current = &room;
  Do("draw_clear", {0});
  Do("draw_surface_tiled", {double(s), 1, 1});
  GraphicsFlush();
  g_room.run.current = nullptr;
  // The room's corners (0, 0) and (15, 11) are both covered by tiles.
  EXPECT_EQ(Real("draw_getpixel", {0, 0}), 255);
  EXPECT_EQ(Real("draw_getpixel", {15, 11}), 255);
  EXPECT_EQ(Real("draw_getpixel", {40, 40}), 0);  // beyond the room
}

TEST_F(SurfaceBuiltinsTest, ScreenSavesAreOpaqueAndClippedToTheTarget) {
  // Half-alpha red over the whole 64 x 32 surface.
  const int32_t s = Filled(64, 32, kRed, 0.5);
  Do("surface_set_target", {double(s)});
  // Saved while the surface is the target, so the file takes the surface's 64 x 32 size; the
  // nested folders are created.
  GR_Save_Screen("shots/deep/screen.png");
  Do("surface_reset_target", {});
  testsupport::DecodedPng png;
  ASSERT_TRUE(testsupport::ReadPng(m_save + "shots/deep/screen.png", &png));
  EXPECT_EQ(png.width, 64u);
  EXPECT_EQ(png.height, 32u);
  // Full alpha, though the surface holds 0.5: screen saves come out opaque.
  EXPECT_EQ(png.At(5, 5), (std::vector<int>{255, 0, 0, 255}));

  // After the reset the target is the 64 x 64 screen again, now green.
  Do("draw_clear", {0x00FF00});
  // The part from (-10, 60), 20 x 10 in size, is clipped to x 0 to 9 and y 60 to 63, giving 10 x
  // 4.
  GR_Save_ScreenPart("part.png", -10, 60, 20, 10);
  ASSERT_TRUE(testsupport::ReadPng(m_save + "part.png", &png));
  EXPECT_EQ(png.width, 10u);
  EXPECT_EQ(png.height, 4u);
  EXPECT_EQ(png.At(9, 3), (std::vector<int>{0, 255, 0, 255}));

  // Starting at x 70, beyond the 64-wide screen, nothing is left to save, and no file is written.
  GR_Save_ScreenPart("none.png", 70, 0, 10, 10);
  GR_Save_Screen("");
  EXPECT_EQ(Message(), "Trying to save screen to empty image file name.");
  // A null name is reported like an empty one.
  GR_Save_ScreenPart(nullptr, 0, 0, 4, 4);
  EXPECT_EQ(Message(), "Trying to save screen to empty image file name.");
  EXPECT_FALSE(fs::exists(m_save + "none.png"));
}

// The snapshot command keeps the target's alpha, unlike screen_save.
TEST_F(SurfaceBuiltinsTest, SnapshotCommandKeepsTheTargetsAlpha) {
  const int32_t s = Filled(64, 32, kRed, 0.5);
  Do("surface_set_target", {double(s)});
  // Saved while the half-alpha surface is the target.
  Command_SaveScreen("snap/shot.png");
  Do("surface_reset_target", {});
  testsupport::DecodedPng png;
  ASSERT_TRUE(testsupport::ReadPng(m_save + "snap/shot.png", &png));
  EXPECT_EQ(png.width, 64u);
  EXPECT_EQ(png.height, 32u);
  // Alpha 127 comes through, where the screen save above gave 255.
  EXPECT_EQ(png.At(5, 5), (std::vector<int>{255, 0, 0, 127}));
  Command_SaveScreen(nullptr);
  EXPECT_EQ(Message(), "Trying to save screen to empty image file name.");
}

TEST_F(SurfaceBuiltinsTest, SurfaceSavesKeepTheirAlpha) {
  const int32_t s = Filled(6, 4, kRed, 0.5);
  // Nested folders in the name are created under the save area.
  Call("surface_save", {RealValue(s), testsupport::Str("a/b/surf.png")});
  testsupport::DecodedPng png;
  ASSERT_TRUE(testsupport::ReadPng(m_save + "a/b/surf.png", &png));
  EXPECT_EQ(png.width, 6u);
  EXPECT_EQ(png.height, 4u);
  EXPECT_EQ(png.At(5, 3), (std::vector<int>{255, 0, 0, 127}));

  // A part reaching beyond the surface is zero there.
  Call("surface_save_part", {RealValue(s), testsupport::Str("part.png"), RealValue(4), RealValue(2), RealValue(4),
                             RealValue(3)});
  // The part from (4, 2), 4 x 3 in size, on the 6 x 4 surface has only columns 4 to 5 and rows 2
  // to 3 inside.
  ASSERT_TRUE(testsupport::ReadPng(m_save + "part.png", &png));
  EXPECT_EQ(png.width, 4u);
  EXPECT_EQ(png.height, 3u);
  // (1, 1) is surface pixel (5, 3), still inside; (2, 1) is (6, 3) and (0, 2) is (4, 4), both
  // outside.
  EXPECT_EQ(png.At(1, 1), (std::vector<int>{255, 0, 0, 127}));
  EXPECT_EQ(png.At(2, 1), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(png.At(0, 2), (std::vector<int>{0, 0, 0, 0}));

  struct Case {
    std::vector<ScriptValue> args;
    const char* message;
  };
  const Case cases[] = {
      {{RealValue(99), testsupport::Str("x.png")}, "Trying to use non-existing surface."},
      {{RealValue(s), testsupport::Str("")}, "Trying to save surface to empty image file name."},
      {{RealValue(s), RealValue(3)}, "Trying to save surface to empty image file name."},
  };
  for (const Case& c : cases) {
    Call("surface_save", c.args);
    EXPECT_EQ(Message(), c.message);
  }
  // Sides below 1 or above 16384 write and allocate nothing.
  for (double w : {0.0, -5.0, 16385.0, 1e12}) {
    // Each width in turn; any file written would show up as big.png.
    Call("surface_save_part", {RealValue(s), testsupport::Str("big.png"), RealValue(0), RealValue(0), RealValue(w),
                               RealValue(2)});
    EXPECT_FALSE(fs::exists(m_save + "big.png")) << w;
  }
}

TEST_F(SurfaceBuiltinsTest, ThePngWriterReportsEncoderFailuresAndStillClosesTheFile) {
  const uint8_t pixels[16] = {};
  // A width of 0 makes the encoder fail at its header; the call answers false and prints the line
  // checked below.
  EXPECT_FALSE(write_png_file("bad.png", pixels, 0, 4));
  ASSERT_FALSE(m_debug.lines.empty());
  EXPECT_EQ(m_debug.lines.back(), "[write_png_file] Error during writing header\n");
  // The file exists because it was opened and then closed despite the failure.
  EXPECT_TRUE(fs::exists(m_save + "bad.png"));  // closed, so written out
  m_debug.lines.clear();
  // A valid 2 x 2 image writes cleanly and prints nothing.
  EXPECT_TRUE(write_png_file("good.png", pixels, 2, 2));
  EXPECT_TRUE(m_debug.lines.empty());
  // A name the save area refuses opens nothing; only the resolver's own line is printed.
  EXPECT_FALSE(write_png_file(nullptr, pixels, 2, 2));
  EXPECT_TRUE(m_debug.lines.empty());
}

}  // namespace
}  // namespace builtintest
