/*
 * Keeps a table of pathfinding grids, each a column-major array of cells holding -1 for blocked
 * and 0 for free, addressed by integer ids. Cells are filled from cell ranges, rectangles or
 * instances' bounding boxes. FindPath runs a breadth-first search that writes distances into the
 * same cells through the shared queue in g_motion. BuildPath then walks those distances back from
 * the goal into a path, and FindPath resets every positive cell to 0. BuildPath must therefore run
 * before that reset, and each search assumes every cell starts at 0 or -1.
 */
#include "motion/Motion_Grid.h"

#include <algorithm>
#include <utility>

#include "base/ErrorSink.h"
#include "graphics/Graphics_Primitive.h"
#include "motion/Motion_State.h"
#include "path/Path_Class.h"
#include "platform/Renew.h"
#include "support/Support_Data_Structures.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"

namespace {

// The queue's first capacity, doubled on each growth, so it stays a power of two and the index
// mask in Grow works.
constexpr int32_t kQueueFirstSlots = 4096;
// The speed given to every path point.
constexpr float kPointSpeed = 100;
constexpr uint32_t kBlockedColour = 255;
constexpr uint32_t kFreeColour = 32768;

}  // namespace

// ---- The shared queue ----

void GridQueue::Grow() {
  // Copies the queued items in order from head to tail, wrapping with the mask, into the front of
  // the larger array. Head then becomes 0 and tail the count. An empty array grows to 4096 without
  // copying, because head equals tail.
  const int32_t capacity = slots.Count();
  const int32_t grown = capacity == 0 ? kQueueFirstSlots : capacity * 2;
  GrowArray<int64_t> next;
  next.SetCount(grown);
  int32_t count = 0;
  for (int32_t k = head; k != tail; k = (k + 1) & (capacity - 1)) next[count++] = slots[k];
  slots = std::move(next);
  head = 0;
  tail = count;
}

MotionState::~MotionState() {
  // Deletes each grid still in the table. Slots freed by Grid_Destroy are null and delete ignores
  // them.
  for (int32_t k = 0; k < grids.Count(); ++k) delete grids[k];
}

// ---- CGrid ----

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_hcells(hcells), m_vcells(vcells) {
  m_cells.SetCount(static_cast<int64_t>(hcells) * vcells);
}

void CGrid::ClearAll() { std::fill_n(m_cells.Data(), m_cells.Count(), 0); }

// Clamps the inclusive range to the grid. A range lying wholly outside leaves i1 > i2 or j1 > j2
// and changes nothing. For example, i1 = -3 and i2 = 50 on 20 columns become 0 and 19.
void CGrid::SetRange(int64_t i1, int64_t j1, int64_t i2, int64_t j2, int32_t value) {
  i1 = std::max<int64_t>(i1, 0);
  j1 = std::max<int64_t>(j1, 0);
  i2 = std::min<int64_t>(i2, m_hcells - 1);
  j2 = std::min<int64_t>(j2, m_vcells - 1);
  for (int64_t i = i1; i <= i2; ++i) {
    for (int64_t j = j1; j <= j2; ++j) m_cells[Index(i, j)] = value;
  }
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  SetRange(Column(std::min(x1, x2)), Row(std::min(y1, y2)), Column(std::max(x1, x2)), Row(std::max(y1, y2)), value);
}

void CGrid::AddInstance(CInstance* instance, bool precise) {
  if (instance->i_bboxdirty) Compute_BoundingBox(instance);
  const int32_t* box = instance->i_bbox;
  const int64_t i1 = std::max<int64_t>(Column(box[0]), 0), j1 = std::max<int64_t>(Row(box[1]), 0);
  const int64_t i2 = std::min<int64_t>(Column(box[2]), m_hcells - 1);
  const int64_t j2 = std::min<int64_t>(Row(box[3]), m_vcells - 1);
  // Imprecise mode blocks every cell the bounding box touches.
  if (!precise) {
    SetRange(i1, j1, i2, j2, -1);
    return;
  }
  // Precise mode tests each cell's inclusive rectangle, from x to x + width - 1, against the
  // instance. Cells already blocked are skipped.
  for (int64_t i = i1; i <= i2; ++i) {
    for (int64_t j = j1; j <= j2; ++j) {
      if (m_cells[Index(i, j)] == -1) continue;
      const double x = static_cast<double>(m_left) + static_cast<double>(i) * m_cellWidth;
      const double y = static_cast<double>(m_top) + static_cast<double>(j) * m_cellHeight;
      if (Instance_CollideRect(instance, x, y, x + m_cellWidth - 1, y + m_cellHeight - 1, true)) {
        m_cells[Index(i, j)] = -1;
      }
    }
  }
}

bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
  if (path == nullptr) return false;
  const int64_t is = Column(xs), js = Row(ys), ig = Column(xg), jg = Row(yg);
  // Truncation maps a point just left of or above the grid to cell 0: those lie outside too.
  if (xs < m_left || ys < m_top || xg < m_left || yg < m_top || !Inside(is, js) || !Inside(ig, jg)) return false;
  // Both end cells must hold 0. A blocked start or goal gives false without a search.
  if (GetCell(is, js) != 0 || GetCell(ig, jg) != 0) return false;

  int32_t* cells = m_cells.Data();
  const int64_t rows = m_vcells;
  const int64_t start = Index(is, js), goal = Index(ig, jg);
  GridQueue& queue = g_motion.queue;
  queue.Clear();
  // The start holds 1, so each visited cell holds its step count plus 1. This keeps visited cells
  // positive and separate from free (0) and blocked (-1).
  cells[start] = 1;
  queue.Push(start);
  bool found = false;
  while (!queue.Empty()) {
    const int64_t cell = queue.Pop();
    // The goal is tested when popped, not when pushed. A start equal to the goal is found at once
    // with distance 1.
    if (cell == goal) {
      found = true;
      break;
    }
    // Cells are stored column by column, so a step of rows moves one column and a step of 1 moves
    // one row.
    const int64_t i = cell / rows, j = cell - i * rows;
    const int32_t v = cells[cell] + 1;
    // Whether each neighbour inside the grid held 0 before this cell was expanded.
    const bool hasLeft = i > 0, hasRight = i + 1 < m_hcells, hasUp = j > 0, hasDown = j + 1 < rows;
    const bool left = hasLeft && cells[cell - rows] == 0;
    const bool right = hasRight && cells[cell + rows] == 0;
    const bool up = hasUp && cells[cell - 1] == 0;
    const bool down = hasDown && cells[cell + 1] == 0;
    const auto visit = [&](int64_t next) {
      cells[next] = v;
      queue.Push(next);
    };
    if (left) visit(cell - rows);
    if (right) visit(cell + rows);
    if (up) visit(cell - 1);
    if (down) visit(cell + 1);
    if (diagonal) {
      // A diagonal needs both straight neighbours beside it free and unvisited: no corner cut.
      if (left && down && cells[cell - rows + 1] == 0) visit(cell - rows + 1);
      if (left && up && cells[cell - rows - 1] == 0) visit(cell - rows - 1);
      if (right && down && cells[cell + rows + 1] == 0) visit(cell + rows + 1);
      if (right && up && cells[cell + rows - 1] == 0) visit(cell + rows - 1);
    }
  }
  // BuildPath reads the distances, so it must run before the reset below clears them.
  if (found) BuildPath(path, goal, xs, ys, xg, yg, diagonal);
  int32_t* const end = cells + m_cells.Count();
  for (int32_t* c = cells; c != end; ++c) {
    if (*c > 0) *c = 0;
  }
  return found;
}

void CGrid::BuildPath(CPath* path, int64_t goal, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
  // The points from the goal back to the start, then reversed: start, the centres between, goal.
  GrowArray<PathPoint>& points = g_motion.pathPoints;
  points.Clear();
  // The exact goal and start coordinates are used, not their cells' centres. Only the cells
  // between them add centre points.
  points.Push(PathPoint{static_cast<float>(xg), static_cast<float>(yg), kPointSpeed});
  // The straight steps come first, so the walk back takes a straight neighbour over a diagonal one
  // at the same distance.
  static constexpr int32_t kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  const int32_t tries = diagonal ? 8 : 4;
  int64_t i = goal / m_vcells, j = goal % m_vcells;
  int32_t d = m_cells[goal];
  while (d > 1) {
    int32_t k = 0;
    while (k < tries && GetCell(i + kSteps[k][0], j + kSteps[k][1]) != d - 1) ++k;
    if (k == tries) break;  // every cell at distance d > 1 was reached from one at d - 1
    i += kSteps[k][0];
    j += kSteps[k][1];
    // The cell at distance 1 is the start cell and adds no centre. A goal at distance 4 gives the
    // goal, the centres at 3 and 2, and the start, which are reversed to run from the start.
    if (--d > 1) {
      const int64_t x = m_left + i * m_cellWidth + m_cellWidth / 2;
      const int64_t y = m_top + j * m_cellHeight + m_cellHeight / 2;
      points.Push(PathPoint{static_cast<float>(x), static_cast<float>(y), kPointSpeed});
    }
  }
  points.Push(PathPoint{static_cast<float>(xs), static_cast<float>(ys), kPointSpeed});
  std::reverse(points.Data(), points.Data() + points.Count());
  path->SetPolyline(points.Data(), points.Count());
}

void CGrid::Draw() const {
  for (int64_t i = 0; i < m_hcells; ++i) {
    for (int64_t j = 0; j < m_vcells; ++j) {
      const float x1 = static_cast<float>(m_left + i * m_cellWidth);
      const float y1 = static_cast<float>(m_top + j * m_cellHeight);
      const float x2 = static_cast<float>(m_left + (i + 1) * m_cellWidth);
      const float y2 = static_cast<float>(m_top + (j + 1) * m_cellHeight);
      // Blocked cells get one colour and every other cell the other colour.
      const uint32_t c = m_cells[Index(i, j)] == -1 ? kBlockedColour : kFreeColour;
      GR_DrawRectangleColour(x1, y1, x2, y2, c, c, c, c, false);
    }
  }
}

// ---- The table ----

int32_t Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                    int32_t cellHeight) {
  // Zero columns or rows are allowed and give an empty grid.
  if (cellWidth < 1 || cellHeight < 1 || hcells < 0 || vcells < 0) return -1;
  if (static_cast<int64_t>(hcells) * vcells > kGridMostCells) return -1;
  CGrid* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
  GrowArray<CGrid*>& grids = g_motion.grids;
  // The lowest slot freed by Grid_Destroy is reused, so a destroyed grid's id can come back.
  for (int32_t id = 0; id < grids.Count(); ++id) {
    if (grids[id] == nullptr) {
      grids[id] = grid;
      return id;
    }
  }
  grids.Push(grid);
  return grids.Count() - 1;
}

// Null for an id out of range or destroyed. The Grid_ wrappers then do nothing, and Grid_GetCell
// answers -1.
CGrid* Grid_Get(int32_t id) { return id >= 0 && id < g_motion.grids.Count() ? g_motion.grids[id] : nullptr; }

void Grid_Destroy(int32_t id) {
  if (CGrid* grid = Grid_Get(id)) {
    delete grid;
    g_motion.grids[id] = nullptr;
  }
}

void Grid_ClearAll(int32_t id) {
  if (CGrid* grid = Grid_Get(id)) grid->ClearAll();
}

void Grid_ClearCell(int32_t id, int32_t i, int32_t j) {
  if (CGrid* grid = Grid_Get(id)) grid->SetCell(i, j, 0);
}

void Grid_AddCell(int32_t id, int32_t i, int32_t j) {
  if (CGrid* grid = Grid_Get(id)) grid->SetCell(i, j, -1);
}

void Grid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* grid = Grid_Get(id)) grid->SetRectangle(x1, y1, x2, y2, 0);
}

void Grid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* grid = Grid_Get(id)) grid->SetRectangle(x1, y1, x2, y2, -1);
}

int32_t Grid_GetCell(int32_t id, int32_t i, int32_t j) {
  const CGrid* grid = Grid_Get(id);
  return grid != nullptr ? grid->GetCell(i, j) : -1;
}

void Grid_AddInstance(int32_t id, CInstance* instance, bool precise) {
  CGrid* grid = Grid_Get(id);
  if (grid != nullptr && instance != nullptr) grid->AddInstance(instance, precise);
}

bool Grid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
  CGrid* grid = Grid_Get(id);
  return grid != nullptr && grid->FindPath(path, xs, ys, xg, yg, diagonal);
}

void Grid_Draw(int32_t id) {
  if (const CGrid* grid = Grid_Get(id)) grid->Draw();
}

void Grid_ToDsGrid(int32_t id, int32_t dsGrid) {
  int32_t count = 0;
  CDS_Grid* const* table = DsGrid_GetTable(&count);
  CDS_Grid* target = dsGrid >= 0 && dsGrid < count ? table[dsGrid] : nullptr;
  const CGrid* grid = Grid_Get(id);
  if (grid == nullptr || target == nullptr) {
    ReportRuntimeError("Invalid source or destination grid", false);
    return;
  }
  if (target->Width() != grid->Columns() || target->Height() != grid->Rows()) {
    ReportRuntimeError("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
    return;
  }
  // Each cell is copied as a real, -1 for blocked and 0 for free. The data-structure grid takes
  // the column first.
  for (int32_t row = 0; row < grid->Rows(); ++row) {
    for (int32_t column = 0; column < grid->Columns(); ++column) {
      const ScriptValue value = RealValue(grid->GetCell(column, row));
      target->SetCell(column, row, &value);
    }
  }
}

// Renews the motion state, whose destructor deletes every grid in the table.
void Grid_DestroyAll() { Renew(g_motion); }
