// Motion-planning grids: a grid of cells laid over part of the room, each free (0) or blocked
// (-1), that scripts block by cells, rectangles or instances and search for a path between two
// points. Cells are column-major: cell (i, j) is element i * vertical cells + j. During a search
// visited cells hold their distance from the start plus 1; every positive value is 0 again when
// the search ends, so between calls a cell is 0 or -1.
//
// The grids live in one table (motion/Motion_State.h); a grid id is its slot. Every table
// operation but Grid_Create takes the id first and does nothing (or answers false, -1 or 0 as
// said) for an id outside the table or an empty slot. Main thread only.
#pragma once

#include <cstdint>

#include "platform/GrowArray.h"

class CInstance;
class CPath;

// The most cells one grid may hold (64 MB of cells).
constexpr int64_t kGridMostCells = int64_t{1} << 24;

class CGrid {
 public:
  // The cells start free. The caller checks the sizes (Grid_Create).
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid() = default;
  CGrid(const CGrid&) = delete;
  CGrid& operator=(const CGrid&) = delete;

  int32_t Columns() const { return m_hcells; }
  int32_t Rows() const { return m_vcells; }
  bool Inside(int64_t i, int64_t j) const { return i >= 0 && j >= 0 && i < m_hcells && j < m_vcells; }
  // The value of cell (i, j), -1 outside the grid.
  int32_t GetCell(int64_t i, int64_t j) const { return Inside(i, j) ? m_cells[Index(i, j)] : -1; }
  // Sets cell (i, j); nothing outside the grid.
  void SetCell(int64_t i, int64_t j, int32_t value) {
    if (Inside(i, j)) m_cells[Index(i, j)] = value;
  }
  void ClearAll();
  // Sets every cell of the columns and rows that the room rectangle (corners in any order)
  // reaches, with truncating division and the range held to the grid.
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  // Blocks the cells the instance's bounding box reaches; with `precise`, only the cells its
  // mask meets (Instance_CollideRect). The box is recomputed first when it is out of date.
  void AddInstance(CInstance* instance, bool precise);
  // The breadth-first search from (xs, ys) to (xg, yg). On success the path is straight, open,
  // and runs from the exact start through the centres of the cells between to the exact goal,
  // every point of speed 100. False, with the path untouched, when the start or goal lies
  // outside the grid or on a blocked cell, or no path joins them. No cell stays positive.
  bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
  // One filled rectangle per cell: red (255) blocked, dark green (32768) otherwise.
  void Draw() const;

 private:
  int64_t Index(int64_t i, int64_t j) const { return i * m_vcells + j; }
  // The cell column or row of a room coordinate, by truncating division.
  int64_t Column(int32_t x) const { return (static_cast<int64_t>(x) - m_left) / m_cellWidth; }
  int64_t Row(int32_t y) const { return (static_cast<int64_t>(y) - m_top) / m_cellHeight; }
  void SetRange(int64_t i1, int64_t j1, int64_t i2, int64_t j2, int32_t value);
  void BuildPath(CPath* path, int64_t goal, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);

  int32_t m_left, m_top, m_cellWidth, m_cellHeight, m_hcells, m_vcells;
  GrowArray<int32_t> m_cells;
};

// A new grid of free cells in the first empty slot, else a new slot; answers its id. A cell size
// below 1, a negative count or more than kGridMostCells cells answers -1 and makes no grid.
int32_t Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                    int32_t cellHeight);
// The grid of `id`, or null.
CGrid* Grid_Get(int32_t id);
void Grid_Destroy(int32_t id);
void Grid_ClearAll(int32_t id);
void Grid_ClearCell(int32_t id, int32_t i, int32_t j);
void Grid_AddCell(int32_t id, int32_t i, int32_t j);
void Grid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Grid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The cell's value; -1 outside the grid or for a bad id.
int32_t Grid_GetCell(int32_t id, int32_t i, int32_t j);
void Grid_AddInstance(int32_t id, CInstance* instance, bool precise);
// CGrid::FindPath; false for a bad id or a null path.
bool Grid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
void Grid_Draw(int32_t id);
// Copies the cells into ds grid `dsGrid` as reals, cell (column, row). "Invalid source or
// destination grid" when either is missing, "Error, grid sizes do not match (mp_grid_to_ds_grid) "
// when the sizes differ (both non-fatal run-time errors).
void Grid_ToDsGrid(int32_t id, int32_t dsGrid);
// Deletes every grid and frees the table and the queue; the potential settings go back to their
// defaults (the whole motion record is renewed).
void Grid_DestroyAll();
