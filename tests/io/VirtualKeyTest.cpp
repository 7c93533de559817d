// Virtual keys: touches turning into key and button flags step by step, the touch slots, the
// table's free slots, the buttons of the options file, and their drawing on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "code/Code_Constant.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_Fake.h"
#include "io/IO_Main.h"
#include "io/IO_State.h"
#include "support/IniFile.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/RuntimeTest.h"

using testsupport::RuntimeTest;

namespace {

// Fills a free slot with an in-use key over the GUI rectangle (x, y, w, h); answers its slot.
int32_t AddKey(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key, int32_t button, uint16_t flags = 1) {
  VirtualKey* k = IO_FindFreeVirtualKey();
  if (k == nullptr) return -1;
  k->left = x;
  k->top = y;
  k->right = x + w;
  k->bottom = y + h;
  k->width = w;
  k->height = h;
  k->key = key;
  k->button = button;
  k->flags = flags;
  return k->index;
}

class VirtualKeyTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    IO_Init();
    IO_StartStep();
  }
  // One step of the frame loop: the live pointers copied, then the input step.
  static void Step() {
    IO_CopyPointerBlock();
    IO_StartStep();
  }
  struct Flags {
    bool pressed, down, released;
    bool operator==(const Flags&) const = default;
  };
  static Flags KeyFlags(int32_t key) { return {IO_KeyPressed(key), IO_KeyDown(key), IO_KeyReleased(key)}; }
  static Flags ButtonFlags(int32_t button) {
    return {IO_DeviceButtonPressed(button, 0), IO_DeviceButtonDown(button, 0), IO_DeviceButtonReleased(button, 0)};
  }
};

TEST_F(VirtualKeyTest, AKeyTouchedForThreeStepsIsPressedThenHeldThenReleased) {
  AddKey(10, 10, 20, 20, ' ', 0);
  const Flags pressed{true, false, false}, held{false, true, false}, released{false, false, true}, none{};
  IO_OnMouseMove(15, 15);
  IO_OnMouseDown(1, 15, 15);  // the mouse is pointer 0
  Step();
  EXPECT_EQ(KeyFlags(' '), pressed);
  Step();
  EXPECT_EQ(KeyFlags(' '), held);
  EXPECT_EQ(g_io.input.stepPointers.pointers[0].flags, 0u);  // a touch read is cleared in the step copy
  Step();
  EXPECT_EQ(KeyFlags(' '), held);
  IO_OnMouseUp(1, 15, 15);
  Step();
  EXPECT_EQ(KeyFlags(' '), released);
  Step();
  EXPECT_EQ(KeyFlags(' '), none);
}

TEST_F(VirtualKeyTest, AButtonKeySetsDeviceZerosButtonAndOnlyTheRectangleAndTheFirst32SlotsReact) {
  // Slot 0 acts as the right button; a touch on its right edge (exclusive) misses it.
  AddKey(0, 0, 10, 10, 0, 2);
  IO_OnMouseMove(10, 5);
  IO_OnMouseDown(1, 10, 5);
  Step();
  EXPECT_EQ(ButtonFlags(2), Flags{});
  IO_OnMouseUp(1, 10, 5);
  IO_OnMouseMove(9, 9);
  IO_OnMouseDown(1, 9, 9);
  Step();
  EXPECT_EQ(ButtonFlags(2), (Flags{true, false, false}));
  IO_OnMouseUp(1, 9, 9);
  Step();
  EXPECT_EQ(ButtonFlags(2), (Flags{false, false, true}));

  // Slots 1..31 taken by keys elsewhere; slot 31 reacts, slot 32 never does.
  for (int32_t i = 1; i < 31; ++i) AddKey(500, 500, 1, 1, 'Z', 0);
  EXPECT_EQ(AddKey(100, 0, 10, 10, 'A', 0), 31);
  EXPECT_EQ(AddKey(100, 0, 10, 10, 'B', 0), 32);
  IO_OnMouseMove(105, 5);
  IO_OnMouseDown(1, 105, 5);
  Step();
  EXPECT_TRUE(IO_KeyPressed('A'));
  EXPECT_FALSE(IO_KeyPressed('B'));
  Step();
  EXPECT_TRUE(IO_KeyDown('A'));
  EXPECT_FALSE(IO_KeyDown('B'));
}

TEST_F(VirtualKeyTest, ThePointersAreMappedIntoGuiCoordinatesAndTruncated) {
  // GUI coordinates of half the window's scale, shifted by 0.75 pixel.
  IO_SetGuiSpaceSource([] {
    GuiSpace space{};
    space.fromWindow = {{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.75f, 0.75f, 0, 1}};
    space.width = 320;
    space.height = 240;
    return space;
  });
  AddKey(50, 50, 1, 1, 'K', 0);  // one GUI pixel: window pixels 99 and 100 map to 50.25 and 50.75
  struct Case {
    int32_t x, y;
    bool hit;
  } cases[] = {{99, 99, true}, {100, 100, true}, {101, 100, false}, {98, 99, false}};
  for (const Case& c : cases) {
    IO_OnMouseMove(c.x, c.y);
    IO_OnMouseDown(1, c.x, c.y);
    Step();
    EXPECT_EQ(IO_KeyPressed('K'), c.hit) << c.x << "," << c.y;
    IO_OnMouseUp(1, c.x, c.y);
    Step();
  }
  IO_SetGuiSpaceSource(nullptr);
}

TEST_F(VirtualKeyTest, FreeSlotsAreFoundAndDeletedWithinTheTableAndARoomEndClearsThemAll) {
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) ASSERT_EQ(AddKey(0, 0, 1, 1, 'A', 0), i);
  EXPECT_EQ(IO_FindFreeVirtualKey(), nullptr);
  for (int32_t outside : {-1, 128, 1 << 30}) IO_DeleteVirtualKey(outside);
  EXPECT_EQ(IO_FindFreeVirtualKey(), nullptr);
  IO_DeleteVirtualKey(127);
  IO_DeleteVirtualKey(5);
  ASSERT_NE(IO_FindFreeVirtualKey(), nullptr);
  EXPECT_EQ(IO_FindFreeVirtualKey()->index, 5);
  // Shown and hidden by slot: only in-use slots within the table.
  IO_SetVirtualKeyVisible(6, true);
  EXPECT_EQ(IO_VirtualKeys().keys[6].flags, 3);
  IO_SetVirtualKeyVisible(6, false);
  EXPECT_EQ(IO_VirtualKeys().keys[6].flags, 1);
  for (int32_t slot : {5, -1, 128}) IO_SetVirtualKeyVisible(slot, true);
  EXPECT_EQ(IO_VirtualKeys().keys[5].flags, 0);
  IO_ClearVirtualKeys();
  for (const VirtualKey& k : IO_VirtualKeys().keys) EXPECT_EQ(k.flags, 0);
  // Freed at the end of a pass; the next start makes the table again.
  IO_Quit();
  EXPECT_EQ(IO_FindFreeVirtualKey(), nullptr);
  IO_Init();
  EXPECT_EQ(IO_VirtualKeys().count, kVirtualKeyCount);
}

TEST_F(VirtualKeyTest, TheOptionsFileGivesButtonsWithTheirKeysAndSkipsThoseWithoutAFreeSlot) {
  RegisterBuiltinConstants();
  std::string text = "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=7\nTEXTURE=pad\n";
  const char* keys[] = {"VK_SPACE", "A", "MB_LEFT", "\" A\"", "", "x", "VK_NOSUCH"};  // a quoted blank stays
  const char* buttons[] = {"", "", "MB_LEFT", "MB_RIGHT", "mb_left", "MB_NOSUCH", ""};
  for (int i = 0; i < 7; ++i) {
    text += "[IO_BUTTON_" + std::to_string(i) + "]\nX=" + std::to_string(i * 10) + "\nY=5\nW=8\nH=4\nU=3\nV=" +
            std::to_string(i) + "\nKEY=" + keys[i] + "\nBUTTON=" + buttons[i] + "\n";
  }
  IniFile ini;
  ini.LoadFromString(text.c_str());
  IO_ReadVirtualButtons(ini);
  const VirtualKeyTable& table = IO_VirtualKeys();
  EXPECT_EQ(table.texture, "pad");
  const int32_t expectedKey[] = {32, 65, 0, 0, 0, 'x', 0};
  const int32_t expectedButton[] = {0, 0, 1, 2, 0, 0, 0};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const VirtualKey& k = table.keys[i];
    EXPECT_EQ(k.flags, 1);  // in use, not visible
    EXPECT_EQ(k.key, expectedKey[i]);
    EXPECT_EQ(k.button, expectedButton[i]);
    EXPECT_EQ(k.left, i * 10);
    EXPECT_EQ(k.right, i * 10 + 8);
    EXPECT_EQ(k.bottom, 9);
    EXPECT_EQ(k.u, 3);
    EXPECT_EQ(k.v, i);
  }
  EXPECT_EQ(table.keys[7].flags, 0);

  // With one slot left, only the first of two buttons gets in.
  IO_Quit();
  IO_Init();
  for (int32_t i = 0; i < kVirtualKeyCount - 1; ++i) AddKey(0, 0, 1, 1, 'A', 0);
  IniFile two;
  two.LoadFromString(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\n[IO_BUTTON_0]\nKEY=B\n[IO_BUTTON_1]\nKEY=C\n");
  IO_ReadVirtualButtons(two);
  EXPECT_EQ(IO_VirtualKeys().keys[127].key, 'B');
  EXPECT_EQ(IO_FindFreeVirtualKey(), nullptr);
}

// ---- Drawing ----

struct DrawnVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class VirtualKeyDrawTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
    IO_Init();
    GraphicsFlush();
    FakeD3D().log.clear();
  }
  void TearDown() override {
    IO_SetGuiSpaceSource(nullptr);
    FakeGraphicsTest::TearDown();
  }
  // The triangle lists drawn since the log was cleared, read back from the batch buffer.
  static std::vector<DrawnVertex> Drawn() {
    std::vector<DrawnVertex> out;
    IDirect3DVertexBuffer9* buffer = g_graphics.vertexBatch.current->buffer;
    for (const std::string& line : FakeD3D().Lines("DrawPrimitive 4 ")) {
      int start = 0, count = 0;
      if (std::sscanf(line.c_str(), "DrawPrimitive 4 %d %d", &start, &count) != 2) continue;
      void* bytes = nullptr;
      if (buffer->Lock(0, 0, &bytes, 0) != 0) return out;
      const auto* v = static_cast<const DrawnVertex*>(bytes) + start;
      out.insert(out.end(), v, v + count * 3);
      buffer->Unlock();
    }
    return out;
  }
};

TEST_F(VirtualKeyDrawTest, NothingIsDrawnWithoutAVisibleKey) {
  AddKey(0, 0, 10, 10, 'A', 0);  // in use, hidden
  IO_DrawVirtualKeys();
  EXPECT_EQ(FakeD3D().Count("DrawPrimitive"), 0);
  EXPECT_EQ(FakeD3D().Count("SetTransform"), 0);  // no overlay drawing begun
}

TEST_F(VirtualKeyDrawTest, EachVisibleKeyIsTwoWhiteTrianglesOverItsRectangleMappedIntoTheApplicationArea) {
  // A square application surface in a 640 x 480 window keeps its aspect: bars of 80 pixels on
  // the left and right, an area of 480 x 480. The GUI layer is 240 x 240, so each GUI pixel is two.
  g_graphics.device.keepAspect = true;
  g_graphics.surfaces.applicationWidth = 100;
  g_graphics.surfaces.applicationHeight = 100;
  IO_SetGuiSpaceSource([] { return GuiSpace{MatrixIdentity(), 240, 240}; });
  AddKey(10, 20, 30, 40, 'A', 0, 3);
  AddKey(0, 0, 5, 5, 'B', 0, 1);  // hidden
  AddKey(100, 0, 10, 10, 0, 1, 3);
  IO_DrawVirtualKeys();
  const std::vector<DrawnVertex> v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  struct Box {
    float left, top, right, bottom;
  } boxes[] = {{80 + 20, 40, 80 + 80, 120}, {80 + 200, 0, 80 + 220, 20}};
  for (int k = 0; k < 2; ++k) {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (int i = 0; i < 6; ++i) {
      const DrawnVertex& d = v[static_cast<size_t>(k * 6 + i)];
      EXPECT_FLOAT_EQ(d.z, 0.5f);
      EXPECT_EQ(d.colour, 0xFFFFFFFFu);
      EXPECT_EQ(d.u, 0.0f);
      EXPECT_EQ(d.v, 0.0f);
      minX = std::min(minX, d.x), maxX = std::max(maxX, d.x);
      minY = std::min(minY, d.y), maxY = std::max(maxY, d.y);
    }
    // The two triangles cover the box: their areas add up to its area.
    float area = 0;
    for (int t = 0; t < 2; ++t) {
      const DrawnVertex* a = &v[static_cast<size_t>(k * 6 + t * 3)];
      area += std::fabs((a[1].x - a[0].x) * (a[2].y - a[0].y) - (a[2].x - a[0].x) * (a[1].y - a[0].y)) / 2;
    }
    EXPECT_FLOAT_EQ(area, (boxes[k].right - boxes[k].left) * (boxes[k].bottom - boxes[k].top)) << k;
    EXPECT_FLOAT_EQ(minX, boxes[k].left) << k;
    EXPECT_FLOAT_EQ(minY, boxes[k].top) << k;
    EXPECT_FLOAT_EQ(maxX, boxes[k].right) << k;
    EXPECT_FLOAT_EQ(maxY, boxes[k].bottom) << k;
  }
}

}  // namespace
