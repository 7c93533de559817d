// Grid drawing on the recording device: one filled rectangle per cell, red when blocked and dark
// green when free.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_Types.h"
#include "motion/Motion_Grid.h"
#include "testlib/GraphicsFixtures.h"

namespace {

class GridDrawTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    // The display is opened, then flushed, so each test starts with an empty vertex batch.
    ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
    GraphicsFlush();
  }
  // The colour and position of vertex `i` of the open batch.
  uint32_t Colour(int32_t i) const { return Field<uint32_t>(i, 12); }
  // Each vertex record in the batch holds x at byte 0, y at byte 4 and the colour at byte 12.
  // Records are stride bytes apart.
  float X(int32_t i) const { return Field<float>(i, 0); }
  float Y(int32_t i) const { return Field<float>(i, 4); }
  int32_t Count() const {
    const BatchVertexBuffer* b = g_graphics.vertexBatch.current;
    // The count is 0 when there is no current buffer or the batch kind is negative. Otherwise it
    // is the number of vertices between the batch start and the next free slot.
    return b == nullptr || g_graphics.vertexBatch.kind < 0 ? 0 : b->nextFree - b->batchStart;
  }

 private:
  template <typename T>
  T Field(int32_t i, size_t offset) const {
    T value;
    // Using memcpy reads a typed value out of raw bytes without breaking aliasing or alignment
    // rules.
    std::memcpy(&value, g_graphics.vertexBatch.base + static_cast<size_t>(i) * g_graphics.vertexBatch.stride + offset,
                sizeof(T));
    return value;
  }
};

TEST_F(GridDrawTest, BlockedCellsAreRedAndFreeOnesDarkGreen) {
  // The grid is one cell of 8 x 6 placed at (30, 40), so the only cell drawn starts at that point.
  const int32_t id = Grid_Create(30, 40, 1, 1, 8, 6);
  // The first pass blocks cell (0, 0) and expects opaque red 0xFFFF0000. The second clears it and
  // expects dark green 0xFF008000.
  for (const auto& [blocked, argb] : {std::pair{true, 0xFFFF0000u}, std::pair{false, 0xFF008000u}}) {
    if (blocked) Grid_AddCell(id, 0, 0);
    else Grid_ClearCell(id, 0, 0);
    // Flushing before each draw makes the count cover only this draw's vertices, not the previous
    // pass's.
    GraphicsFlush();
    Grid_Draw(id);
    // The one cell comes out as a triangle fan of five vertices, each in the cell's colour.
    ASSERT_EQ(Count(), 5);
    EXPECT_EQ(g_graphics.vertexBatch.kind, static_cast<int32_t>(D3DPT_TRIANGLEFAN));
    for (int32_t v = 0; v < 5; ++v) EXPECT_EQ(Colour(v), argb) << blocked << " vertex " << v;
    EXPECT_FLOAT_EQ(X(0), 30.0f);
    EXPECT_FLOAT_EQ(Y(0), 40.0f);
  }
}

}  // namespace
