/*
 * Keeps a width by height block of script values in row-major order, cell (x, y) at index x + y *
 * width, and owns its cells. Writes store a DsCopyOf copy and release the old value, while
 * resizing, shuffling and row sorting move cells bitwise, so nothing is copied or released twice.
 * Region and DiskBox turn caller bounds into spans clipped to the grid. DsGrid_ApplyGridRegion
 * clips a source region against both grids and applies set, add or multiply cell by cell in an
 * order that tolerates overlap.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/Common.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

namespace {

// A block of count cells of real 0.
ScriptValue* NewCells(int64_t count) {
  return static_cast<ScriptValue*>(Grow_Resize(nullptr, count, sizeof(ScriptValue)));
}

void ReleaseCells(ScriptValue* cells, int64_t count) {
  for (int64_t i = 0; i < count; ++i) ReleaseValue(&cells[i]);
}

// The text of a string cell for comparisons: a null text counts as empty.
const char* TextOf(const ScriptValue& v) { return v.str != nullptr ? v.str : ""; }

// The columns (or rows) lo..hi of a disk's box cut to 0..size-1; false when nothing is left or
// the bounds are NaN.
bool ClampAxis(double lo, double hi, int32_t size, int32_t* first, int32_t* last) {
  // NaN survives both std::max and std::min, so the test below, written as a negation, rejects it;
  // lo -2, hi 7 and size 5 give 0..4.
  lo = std::max(lo, 0.0);
  hi = std::min(hi, static_cast<double>(size) - 1.0);
  if (!(lo <= hi)) return false;
  *first = static_cast<int32_t>(lo);
  *last = static_cast<int32_t>(hi);
  return true;
}

}  // namespace

CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() {
  ReleaseCells(m_cells, static_cast<int64_t>(m_width) * m_height);
  MemoryManager::Free(m_cells);
}

// All contents are dropped first; a zero or negative side leaves a 0 by 0 grid with no block.
// Sides are multiplied as 64-bit so a large product does not wrap.
void CDS_Grid::SetSize(int32_t width, int32_t height) {
  ReleaseCells(m_cells, static_cast<int64_t>(m_width) * m_height);
  MemoryManager::Free(m_cells);
  m_cells = nullptr;
  m_width = m_height = 0;
  if (width <= 0 || height <= 0) return;
  m_cells = NewCells(static_cast<int64_t>(width) * height);
  m_width = width;
  m_height = height;
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const ScriptValue* value) {
  ScriptValue& cell = Cell(x, y);
  // Copied before the release because the value may be this very cell.
  ScriptValue copy = DsCopyOf(value);
  ReleaseValue(&cell);
  cell = copy;
}

void CDS_Grid::Resize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    SetSize(0, 0);
    return;
  }
  // Old cells inside the new bounds keep their x and y and move bitwise; the rest are released,
  // and new cells start as NewCells gives them. Resizing 3 by 2 to 2 by 4 drops column 2 and adds
  // rows 2 and 3.
  ScriptValue* cells = NewCells(static_cast<int64_t>(width) * height);
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      ScriptValue& old = Cell(x, y);
      if (x < width && y < height) {
        cells[x + static_cast<int64_t>(y) * width] = old;  // moved
      } else {
        ReleaseValue(&old);
      }
    }
  }
  // Freed without a release: each kept cell's ownership now lies in the new block.
  MemoryManager::Free(m_cells);
  m_cells = cells;
  m_width = width;
  m_height = height;
}

void CDS_Grid::Copy(const CDS_Grid* source) {
  // Without this guard SetSize would release the source's cells before they were read.
  if (source == this) return;
  SetSize(source->m_width, source->m_height);
  const int64_t count = static_cast<int64_t>(m_width) * m_height;
  for (int64_t i = 0; i < count; ++i) m_cells[i] = DsCopyOf(&source->m_cells[i]);
}

void CDS_Grid::Fill(const ScriptValue* value) {
  const int64_t count = static_cast<int64_t>(m_width) * m_height;
  ScriptValue copy = DsCopyOf(value);  // the value may be one of the cells
  for (int64_t i = 0; i < count; ++i) {
    ReleaseValue(&m_cells[i]);
    m_cells[i] = DsCopyOf(&copy);
  }
  ReleaseValue(&copy);
}

void CDS_Grid::Shuffle() {
  if (m_width == 0 || m_height == 0) return;
  const int64_t swaps = static_cast<int64_t>(m_width) * m_height * 8;
  for (int64_t i = 0; i < swaps; ++i) {
    const int32_t x1 = RandomInt(m_width);
    const int32_t x2 = RandomInt(m_width);
    const int32_t y1 = RandomInt(m_height);
    const int32_t y2 = RandomInt(m_height);
    // Swapping whole values moves ownership, so no copy or release is needed.
    if (x1 != x2 || y1 != y2) std::swap(Cell(x1, y1), Cell(x2, y2));
  }
}

void CDS_Grid::SortRows(int32_t column, bool ascending) {
  if (column < 0 || column >= m_width || m_height < 2) return;
  // Other kinds, then strings, then reals; reals by value (NaN last), strings byte by byte.
  auto rank = [](const ScriptValue& v) { return v.kind == VALUE_REAL ? 2 : (v.kind == VALUE_STRING ? 1 : 0); };
  auto before = [&](int32_t ra, int32_t rb) {
    const ScriptValue& a = Cell(column, ra);
    const ScriptValue& b = Cell(column, rb);
    const int ka = rank(a), kb = rank(b);
    if (ka != kb) return ka < kb;
    if (ka == 2) {
      // Two NaNs compare equal, so the stable sort keeps their rows in their old order.
      if (std::isnan(a.real) || std::isnan(b.real)) return !std::isnan(a.real) && std::isnan(b.real);
      return a.real < b.real;
    }
    if (ka == 1) return std::strcmp(TextOf(a), TextOf(b)) < 0;
    return false;
  };
  std::vector<int32_t> order(static_cast<size_t>(m_height));
  std::iota(order.begin(), order.end(), 0);
  if (ascending) {
    std::stable_sort(order.begin(), order.end(), before);
  } else {
    // Flipping the arguments reverses the whole order: descending puts NaN first, then reals from
    // largest, then strings, then other kinds, while equal rows keep their old order.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return before(b, a); });
  }
  // Whole rows move once, into a new block.
  ScriptValue* cells = static_cast<ScriptValue*>(
      Grow_Resize(nullptr, static_cast<int64_t>(m_width) * m_height, sizeof(ScriptValue), false));
  const size_t rowBytes = sizeof(ScriptValue) * static_cast<size_t>(m_width);
  // Row y of the new block takes old row order[y] bitwise, so each cell moves exactly once.
  for (int32_t y = 0; y < m_height; ++y) std::memcpy(static_cast<void*>(&cells[static_cast<int64_t>(y) * m_width]), &Cell(0, order[y]), rowBytes);
  MemoryManager::Free(m_cells);
  m_cells = cells;
}

// Corners may come in any order; each axis is clipped separately, so a region wholly outside ends
// with its start past its end. On a 4 by 4 grid, (5, -3, 1, 2) gives columns 1..3 and rows 0..2.
DsGridSpan CDS_Grid::Region(int64_t x1, int64_t y1, int64_t x2, int64_t y2) const {
  DsGridSpan s;
  s.x0 = static_cast<int32_t>(std::max<int64_t>(std::min(x1, x2), 0));
  s.x1 = static_cast<int32_t>(std::min<int64_t>(std::max(x1, x2), m_width - 1));
  s.y0 = static_cast<int32_t>(std::max<int64_t>(std::min(y1, y2), 0));
  s.y1 = static_cast<int32_t>(std::min<int64_t>(std::max(y1, y2), m_height - 1));
  return s;
}

DsGridSpan CDS_Grid::DiskBox(double xm, double ym, double r) const {
  DsGridSpan s;
  // The box runs from floor(centre - r) to ceil(centre + r), so xm 2.5 and r 1 give columns 1..4
  // before clipping.
  if (!ClampAxis(std::floor(xm - r), std::ceil(xm + r), m_width, &s.x0, &s.x1) ||
      !ClampAxis(std::floor(ym - r), std::ceil(ym + r), m_height, &s.y0, &s.y1)) {
    return DsGridSpan{};
  }
  return s;
}

// Multiply changes only a real cell by a real value; add sums reals or joins strings; set, and add
// with mismatched kinds, replace the cell with a copy of the value.
void DsGridCellOpGeneral(DsGridOp op, ScriptValue* cell, const ScriptValue* value) {
  const bool reals = cell->kind == VALUE_REAL && value->kind == VALUE_REAL;
  if (op == DS_GRID_MULTIPLY) {
    if (reals) cell->real *= value->real;
    return;
  }
  if (op == DS_GRID_ADD) {
    if (reals) {
      cell->real += value->real;
      return;
    }
    if (cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
      // The joined text, whatever its length; the value may be the cell itself.
      const char* a = TextOf(*cell);
      const char* b = TextOf(*value);
      const size_t la = std::strlen(a), lb = std::strlen(b);
      char* joined = static_cast<char*>(Grow_Resize(nullptr, static_cast<int64_t>(la + lb + 1), 1, false));
      std::memcpy(joined, a, la);
      std::memcpy(joined + la, b, lb);
      joined[la + lb] = '\0';
      // Both texts are already in the new buffer, so freeing the old one is harmless even when the
      // value is the cell.
      MemoryManager::Free(cell->str);
      cell->str = joined;
      return;
    }
  }
  ScriptValue copy = DsCopyOf(value);
  ReleaseValue(cell);
  *cell = copy;
}

namespace {

// The source columns and rows of a grid region in the order they are applied, and the offset
// from a source cell to its destination cell.
struct RegionWalk {
  // The end fields are exclusive, one step past the last index, because the loops test with != and
  // may count down.
  int64_t xStart, xEnd, xStep, yStart, yEnd, yStep, dx, dy;
};

template <DsGridOp Op>
void ApplyRows(CDS_Grid* destination, const CDS_Grid* source, const RegionWalk& w) {
  for (int64_t j = w.yStart; j != w.yEnd; j += w.yStep) {
    ScriptValue* to = &destination->Cell(0, static_cast<int32_t>(j + w.dy));
    const ScriptValue* from = &source->Cell(0, static_cast<int32_t>(j));
    for (int64_t i = w.xStart; i != w.xEnd; i += w.xStep) DsGridCellOp(Op, &to[i + w.dx], &from[i]);
  }
}

}  // namespace

void DsGrid_ApplyGridRegion(DsGridOp op, CDS_Grid* destination, const CDS_Grid* source, int64_t x1, int64_t y1,
                            int64_t x2, int64_t y2, int64_t xpos, int64_t ypos) {
  const DsGridSpan span = source->Region(x1, y1, x2, y2);
  if (span.Empty()) return;
  int64_t c0 = span.x0, c1 = span.x1, r0 = span.y0, r1 = span.y1;
  // A negative position skips the source columns or rows that would land before 0, and the ends
  // are then cut to fit the destination. With source columns 0..9, xpos -3 and a destination 5
  // wide, columns 3..7 go to 0..4.
  if (xpos < 0) {
    c0 -= xpos;
    xpos = 0;
  }
  if (ypos < 0) {
    r0 -= ypos;
    ypos = 0;
  }
  c1 = std::min(c1, c0 + destination->Width() - 1 - xpos);
  r1 = std::min(r1, r0 + destination->Height() - 1 - ypos);
  if (c0 > c1 || r0 > r1) return;
  const int64_t dx = xpos - c0, dy = ypos - r0;
  // Walking away from the destination reads every source cell before the same grid's write
  // reaches it; the order of rows and columns within that does not matter.
  const RegionWalk walk{dx > 0 ? c1 : c0,     dx > 0 ? c0 - 1 : c1 + 1, dx > 0 ? -1 : 1,
                        dy > 0 ? r1 : r0,     dy > 0 ? r0 - 1 : r1 + 1, dy > 0 ? -1 : 1,
                        dx,                   dy};
  // An op outside these three cases leaves the destination unchanged.
  switch (op) {
    case DS_GRID_SET: ApplyRows<DS_GRID_SET>(destination, source, walk); break;
    case DS_GRID_ADD: ApplyRows<DS_GRID_ADD>(destination, source, walk); break;
    case DS_GRID_MULTIPLY: ApplyRows<DS_GRID_MULTIPLY>(destination, source, walk); break;
  }
}
