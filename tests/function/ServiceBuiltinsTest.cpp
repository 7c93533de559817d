// The GUI-size and application-surface built-ins, called as the virtual machine calls them.
#include <gtest/gtest.h>

#include <vector>

#include "BuiltinTestUtil.h"
#include "function/Function_Tuvo.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Window.h"
#include "room/Room_Draw.h"
#include "room/Room_State.h"

namespace builtintest {
namespace {

// Fixture for the display and application-surface built-ins; it adds the Tuvo registrations to the
// base fixture so `CallReal` can reach these functions by their script names.
class ServiceBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterTuvoFunctions();
  }
  // Wraps each double as a real script value, in order. An empty list gives a call with no
  // arguments.
  static std::vector<ScriptValue> Reals(std::initializer_list<double> values) {
    std::vector<ScriptValue> args;
    for (double v : values) args.push_back(RealValue(v));
    return args;
  }
};

// The GUI size follows the display (640x480 here) until it is set. Setting a size switches
// maximising off and puts its scale back to 1. A size of -1 returns to following the display.
TEST_F(ServiceBuiltinsTest, TheGuiSizeIsSetAndReadBackOrFollowsTheDisplay) {
  EXPECT_EQ(CallReal("display_get_gui_width", {}), 640);
  EXPECT_EQ(CallReal("display_get_gui_height", {}), 480);
  // Maximise first, so the checks below show that `display_set_gui_size` undoes it.
  CallReal("display_set_gui_maximise", Reals({2, 2}));
  CallReal("display_set_gui_size", Reals({320, 240.5}));
  EXPECT_FALSE(g_room.draw.gui.maximise);
  EXPECT_EQ(g_room.draw.gui.maximiseScaleX, 1.0f);
  EXPECT_EQ(CallReal("display_get_gui_width", {}), 320);
  // 240.5 reads back as 240, not 241, so the stored height is not rounded up.
  EXPECT_EQ(CallReal("display_get_gui_height", {}), 240);
  CallReal("display_set_gui_size", Reals({-1, -1}));
  EXPECT_EQ(CallReal("display_get_gui_width", {}), 640);
  EXPECT_EQ(CallReal("display_get_gui_height", {}), 480);
}

// `display_set_gui_maximise` accepts 0 to 4 arguments. It always frees the size (back to -1) and
// turns maximising on. A scale it is not given stays 1, and an offset it is not given stays
// `kGuiOffsetUnset`.
TEST_F(ServiceBuiltinsTest, TheMaximisedGuiReadsOnlyTheArgumentsPassed) {
  const struct {
    std::vector<double> args;
    GuiSettings settings;
  } cases[] = {
      {{}, {-1, -1, true, 1, 1, kGuiOffsetUnset, kGuiOffsetUnset}},
      {{3}, {-1, -1, true, 3, 1, kGuiOffsetUnset, kGuiOffsetUnset}},
      {{3, 4}, {-1, -1, true, 3, 4, kGuiOffsetUnset, kGuiOffsetUnset}},
      {{3, 4, 5}, {-1, -1, true, 3, 4, 5, kGuiOffsetUnset}},
      {{3, 4, 5, 6}, {-1, -1, true, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    // Fixing a size first means each case starts away from the maximised state, so its effect is
    // visible.
    CallReal("display_set_gui_size", Reals({100, 100}));
    std::vector<ScriptValue> args;
    for (double v : c.args) args.push_back(RealValue(v));
    CallReal("display_set_gui_maximise", args);
    // No argument count from 0 to 4 raises an error.
    EXPECT_TRUE(TakeError().empty());
    const GuiSettings& g = g_room.draw.gui;
    EXPECT_EQ(g.width, c.settings.width);
    EXPECT_EQ(g.height, c.settings.height);
    EXPECT_EQ(g.maximise, c.settings.maximise);
    EXPECT_EQ(g.maximiseScaleX, c.settings.maximiseScaleX);
    EXPECT_EQ(g.maximiseScaleY, c.settings.maximiseScaleY);
    EXPECT_EQ(g.maximiseOffsetX, c.settings.maximiseOffsetX);
    EXPECT_EQ(g.maximiseOffsetY, c.settings.maximiseOffsetY);
  }
}

// Disabling the application surface copies its current size into the window's requested size, and
// this happens only at the moment it is disabled.
TEST_F(ServiceBuiltinsTest, DisablingTheApplicationSurfaceRemembersItsSizeForLater) {
  g_graphics.surfaces.applicationWidth = 300;
  g_graphics.surfaces.applicationHeight = 200;
  EXPECT_EQ(CallReal("application_surface_is_enabled", {}), 1);
  CallReal("application_surface_enable", Reals({0.5}));  // set only above 0.5
  EXPECT_EQ(CallReal("application_surface_is_enabled", {}), 0);
  // 300x200 was copied from the surface at the moment of disabling.
  EXPECT_EQ(g_graphics.window.appSurfaceRequestedWidth, 300);
  EXPECT_EQ(g_graphics.window.appSurfaceRequestedHeight, 200);
  // While disabled its size is not taken again.
  g_graphics.surfaces.applicationWidth = 640;
  CallReal("application_surface_enable", Reals({1}));
  EXPECT_EQ(CallReal("application_surface_is_enabled", {}), 1);
  // Re-enabling leaves the copied 300 in place and does not take the 640 set while disabled.
  EXPECT_EQ(g_graphics.window.appSurfaceRequestedWidth, 300);
}

// The flag is true when the real is above 0.5. A missing argument or a string argument raises a
// non-fatal error and leaves the flag unchanged.
TEST_F(ServiceBuiltinsTest, AutomaticDrawingTakesARealFlagAndReportsAnythingElse) {
  CallReal("application_surface_draw_enable", Reals({0}));
  EXPECT_FALSE(g_graphics.window.appSurfaceAutoDraw);
  CallReal("application_surface_draw_enable", Reals({0.6}));
  EXPECT_TRUE(g_graphics.window.appSurfaceAutoDraw);
  // Starting from true proves that `TakeError` really writes false, rather than leaving the value
  // it was given.
  bool fatal = true;
  CallReal("application_surface_draw_enable", {});
  EXPECT_NE(TakeError(&fatal).find("Illegal argument count"), std::string::npos);
  EXPECT_FALSE(fatal);
  CallReal("application_surface_draw_enable", {Str("0")});
  EXPECT_NE(TakeError(&fatal).find("Illegal argument type"), std::string::npos);
  EXPECT_FALSE(fatal);
  // The rejected calls left the value set by the 0.6 call.
  EXPECT_TRUE(g_graphics.window.appSurfaceAutoDraw);
}

}  // namespace
}  // namespace builtintest
