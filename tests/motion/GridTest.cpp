// Motion-planning grids: the table, cells and rectangles, the breadth-first search with its path,
// the shared queue, instances blocking cells and drawing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "graphics/device/D3D_Device.h"
#include "motion/Motion_Grid.h"
#include "motion/Motion_State.h"
#include "path/Path_Class.h"
#include "room/WorldFixture.h"
#include "testlib/SpriteFixtures.h"

namespace {

using testsupport::AddObject;
using testsupport::AddTestSprite;
using testsupport::DotsMask;
using Points = std::vector<std::pair<float, float>>;

Points PointsOf(const CPath& path) {
  Points points;
  for (int32_t k = 0; k < path.GetCount(); ++k) points.emplace_back(path.GetPoint(k).x, path.GetPoint(k).y);
  return points;
}

// Every cell of the grid, column by column.
std::vector<int32_t> Cells(int32_t id, int32_t columns, int32_t rows) {
  std::vector<int32_t> cells;
  for (int32_t i = 0; i < columns; ++i) {
    for (int32_t j = 0; j < rows; ++j) cells.push_back(Grid_GetCell(id, i, j));
  }
  return cells;
}

class GridTest : public WorldTest {
 protected:
  // A 3 x 3 grid of 10 x 10 cells at (100, 200) with the middle cell blocked.
  int32_t MiddleBlocked() {
    const int32_t id = Grid_Create(100, 200, 3, 3, 10, 10);
    Grid_AddCell(id, 1, 1);
    return id;
  }
  void TearDown() override {
    delete m_pathRecord;
    WorldTest::TearDown();
  }
  CPath* m_pathRecord = new CPath();  // deleted before the fixture counts blocks
  CPath& m_path = *m_pathRecord;
};

TEST_F(GridTest, TableReusesSlotsAndRefusesBadSizes) {
  const int32_t a = Grid_Create(0, 0, 2, 2, 8, 8), b = Grid_Create(0, 0, 2, 2, 8, 8);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  Grid_Destroy(a);
  EXPECT_EQ(Grid_Get(a), nullptr);
  EXPECT_EQ(Grid_Create(0, 0, 1, 1, 1, 1), 0);  // the empty slot first
  // A cell size below 1, a negative count or too many cells (counted in 64 bits) make no grid.
  const int32_t bad[][4] = {{2, 2, 0, 8}, {2, 2, 8, -1}, {-1, 2, 8, 8}, {65536, 65536, 1, 1}, {4097, 4096, 1, 1}};
  for (const auto& s : bad) EXPECT_EQ(Grid_Create(0, 0, s[0], s[1], s[2], s[3]), -1) << s[0] << " " << s[1];
  EXPECT_EQ(g_motion.grids.Count(), 2);
  EXPECT_EQ(Grid_Create(0, 0, 4096, 4096, 1, 1), 2);  // exactly the most cells
  // Bad ids are silent.
  Grid_AddCell(7, 0, 0);
  EXPECT_EQ(Grid_GetCell(-1, 0, 0), -1);
  EXPECT_FALSE(Grid_Path(9, &m_path, 0, 0, 1, 1, false));
  Grid_DestroyAll();
  EXPECT_EQ(g_motion.grids.Count(), 0);
}

TEST_F(GridTest, CellsAndRectanglesTruncateAndClamp) {
  const int32_t id = Grid_Create(10, 20, 4, 3, 10, 10);
  Grid_AddCell(id, 4, 0);   // outside: ignored
  Grid_AddCell(id, 0, -1);  // outside: ignored
  EXPECT_EQ(Grid_GetCell(id, 4, 0), -1);  // outside reads -1
  // Corners in any order; x 5 truncates to column 0 ((5 - 10) / 10 = 0), y 500 clamps to row 2.
  Grid_AddRectangle(id, 25, 500, 5, 31);
  EXPECT_EQ(Cells(id, 4, 3), (std::vector<int32_t>{0, -1, -1, 0, -1, -1, 0, 0, 0, 0, 0, 0}));
  Grid_ClearRectangle(id, 15, 45, 15, 45);  // column 0, row 2
  Grid_AddCell(id, 3, 0);
  EXPECT_EQ(Cells(id, 4, 3), (std::vector<int32_t>{0, -1, 0, 0, -1, -1, 0, 0, 0, -1, 0, 0}));
  Grid_ClearCell(id, 1, 1);
  EXPECT_EQ(Grid_GetCell(id, 1, 1), 0);
  Grid_ClearAll(id);
  EXPECT_EQ(Cells(id, 4, 3), std::vector<int32_t>(12, 0));
}

TEST_F(GridTest, PathWalksBackUpBeforeDownAndNeverCutsCorners) {
  const int32_t id = MiddleBlocked();
  // Start in cell (0, 1), goal in cell (2, 1); the path runs through the centres of the top row.
  const Points expected = {{103, 214}, {105, 205}, {115, 205}, {125, 205}, {128, 216}};
  for (bool diagonal : {false, true}) {
    ASSERT_TRUE(Grid_Path(id, &m_path, 103, 214, 128, 216, diagonal)) << diagonal;
    EXPECT_EQ(PointsOf(m_path), expected) << diagonal;
    EXPECT_EQ(m_path.GetKind(), kPathStraight);
    EXPECT_FALSE(m_path.GetClosed());
    EXPECT_EQ(m_path.GetPoint(2).speed, 100.0f);
    // No cell stays positive after a search.
    EXPECT_EQ(Cells(id, 3, 3), (std::vector<int32_t>{0, 0, 0, 0, -1, 0, 0, 0, 0}));
  }
  // On an open grid a diagonal is a single step.
  Grid_ClearAll(id);
  ASSERT_TRUE(Grid_Path(id, &m_path, 100, 200, 129, 229, true));
  EXPECT_EQ(PointsOf(m_path), (Points{{100, 200}, {115, 215}, {129, 229}}));
  // Start and goal in one cell: start, then goal.
  ASSERT_TRUE(Grid_Path(id, &m_path, 101, 202, 108, 209, false));
  EXPECT_EQ(PointsOf(m_path), (Points{{101, 202}, {108, 209}}));
}

TEST_F(GridTest, FailedSearchesLeaveThePathAndGrid) {
  const int32_t id = MiddleBlocked();
  m_path.AddPoint(1, 2, 50);
  const struct {
    int32_t xs, ys, xg, yg;
    const char* why;
  } cases[] = {
      {103, 214, 115, 215, "goal on the blocked cell"},
      {115, 215, 103, 214, "start on the blocked cell"},
      {103, 214, 130, 215, "goal right of the grid"},
      {103, 214, 125, 230, "goal below the grid"},
      {95, 214, 125, 215, "start left of the grid (truncation would say column 0)"},
      {103, 214, 125, 199, "goal above the grid"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Grid_Path(id, &m_path, c.xs, c.ys, c.xg, c.yg, false)) << c.why;
    EXPECT_EQ(PointsOf(m_path), (Points{{1, 2}})) << c.why;
  }
  // A walled-off goal: the search runs out of cells and resets what it visited.
  Grid_AddRectangle(id, 120, 200, 120, 229);
  Grid_ClearCell(id, 2, 1);
  EXPECT_FALSE(Grid_Path(id, &m_path, 103, 214, 125, 215, true));
  EXPECT_EQ(Cells(id, 3, 3), (std::vector<int32_t>{0, 0, 0, 0, -1, 0, -1, 0, -1}));
  EXPECT_EQ(PointsOf(m_path), (Points{{1, 2}}));
  EXPECT_FALSE(Grid_Path(id, nullptr, 103, 214, 103, 214, false));
}

TEST_F(GridTest, LongPathGrowsTheQueueInOrderAndAppendsLinearly) {
  const int32_t id = Grid_Create(0, 0, 200, 200, 1, 1);
  ASSERT_TRUE(Grid_Path(id, &m_path, 0, 0, 199, 199, false));
  EXPECT_EQ(g_motion.queue.Capacity(), 4096);
  EXPECT_EQ(m_path.GetCount(), 399);  // 398 straight steps: start, 397 centres, goal
  EXPECT_EQ(m_path.GetLength(), 398.0f);
  // The queue keeps its order while it doubles past 4,096 slots with its head mid-ring.
  GridQueue q;
  for (int64_t k = 0; k < 10000; ++k) {
    q.Push(k);
    if (k % 3 == 0) {
      EXPECT_EQ(q.Pop(), k / 3);
    }
  }
  EXPECT_EQ(q.Capacity(), 8192);
  int64_t expected = 3334;
  while (!q.Empty()) EXPECT_EQ(q.Pop(), expected++);
  EXPECT_EQ(expected, 10000);
}

TEST_F(GridTest, InstancesBlockTheCellsTheirBoxOrMaskReaches) {
  Room();
  // A 20 x 20 sprite whose mask has one solid pixel at (15, 15).
  const int32_t sprite = AddTestSprite(20, 20, {DotsMask(20, 20, {{15, 15}})});
  const int32_t object = AddObject();
  Object_Find(object)->m_SpriteIndex = sprite;
  const int32_t id = Grid_Create(0, 0, 4, 4, 10, 10);
  // Box 10..29: cells 1..2 in both directions; precisely only (2, 2), where the pixel (25, 25) is.
  CInstance* inside = g_room.run.current->AddInstance(10, 10, object);
  Grid_AddInstance(id, inside, true);
  std::vector<int32_t> cells(16, 0);
  cells[2 * 4 + 2] = -1;
  EXPECT_EQ(Cells(id, 4, 4), cells);
  Grid_AddInstance(id, inside, false);
  for (int32_t k : {1 * 4 + 1, 1 * 4 + 2, 2 * 4 + 1}) cells[k] = -1;
  EXPECT_EQ(Cells(id, 4, 4), cells);
  // Wholly left of the grid, within one cell: the box -25..-6 truncates to column 0.
  Grid_ClearAll(id);
  CInstance* left = g_room.run.current->AddInstance(-25, 0, object);
  Grid_AddInstance(id, left, false);
  EXPECT_EQ(Cells(id, 4, 4), (std::vector<int32_t>{-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
