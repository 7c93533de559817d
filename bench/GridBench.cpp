// The motion-planning grid benchmark: mp_grid_path across a 1,000 x 1,000 grid with a fixed
// serpentine maze (a path of about 10^5 cells) against a plain breadth-first search in the same
// process over an int array with a std::vector queue, which also writes its point list into a
// std::vector and sets the visited cells back to 0. The ratio of the two medians of runs made in
// turn must stay within 2, and both must give the same points. Run by BENCH=grid bash scripts/bench.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Motion.h"
#include "motion/Motion_Grid.h"
#include "path/Path_Main.h"
#include "run/Run_Hooks.h"

#include "BenchBuiltins.h"
#include "BenchRatio.h"

namespace {

constexpr int kSize = 1000;
constexpr int kWallSpacing = 10;
constexpr int kGap = 10;

using Points = std::vector<std::pair<float, float>>;

// Walls down columns 5, 15, ..., 995, open at the bottom and the top in turn.
std::vector<int> Maze() {
  std::vector<int> cells(static_cast<size_t>(kSize) * kSize, 0);
  for (int k = 0, x = kWallSpacing / 2; x < kSize; ++k, x += kWallSpacing) {
    const int top = k % 2 == 0 ? 0 : kGap, bottom = k % 2 == 0 ? kSize - 1 - kGap : kSize - 1;
    for (int y = top; y <= bottom; ++y) cells[static_cast<size_t>(x) * kSize + y] = -1;
  }
  return cells;
}

// The reference: breadth-first from (0, 0) to (999, 999) over 1 x 1 cells, the same neighbour
// order, the walk back into a point list, then every visited cell back to 0.
Points Reference(std::vector<int>& cells, std::vector<int>& queue) {
  const int start = 0, goal = (kSize - 1) * kSize + (kSize - 1);
  Points points;
  queue.clear();
  cells[start] = 1;
  queue.push_back(start);
  for (size_t head = 0; head < queue.size(); ++head) {
    const int cell = queue[head];
    if (cell == goal) break;
    const int i = cell / kSize, j = cell % kSize, v = cells[cell] + 1;
    const auto visit = [&](int next) {
      if (cells[next] == 0) {
        cells[next] = v;
        queue.push_back(next);
      }
    };
    if (i > 0) visit(cell - kSize);
    if (i + 1 < kSize) visit(cell + kSize);
    if (j > 0) visit(cell - 1);
    if (j + 1 < kSize) visit(cell + 1);
  }
  points.emplace_back(kSize - 1, kSize - 1);
  int i = kSize - 1, j = kSize - 1, d = cells[goal];
  static constexpr int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  while (d > 1) {
    for (const auto& s : kSteps) {
      const int ni = i + s[0], nj = j + s[1];
      if (ni >= 0 && nj >= 0 && ni < kSize && nj < kSize && cells[static_cast<size_t>(ni) * kSize + nj] == d - 1) {
        i = ni;
        j = nj;
        break;
      }
    }
    if (--d > 1) points.emplace_back(static_cast<float>(i), static_cast<float>(j));
  }
  points.emplace_back(0, 0);
  std::reverse(points.begin(), points.end());
  for (int& c : cells) {
    if (c > 0) c = 0;
  }
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 9);
  if (runs < 0) return 2;
  RegisterMotionFunctions();
  Path_Init();
  const int32_t path = Path_Add();

  std::vector<int> cells = Maze();
  const int32_t grid = Grid_Create(0, 0, kSize, kSize, 1, 1);
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      if (cells[static_cast<size_t>(i) * kSize + j] == -1) Grid_AddCell(grid, i, j);
    }
  }
  std::vector<int> queue;
  Points reference;
  bool found = true;
  const auto [ours, theirs] = Bench_MedianMs(
      runs,
      [&] {
        found = Bench_CallBuiltin("mp_grid_path", {RealValue(grid), RealValue(path), RealValue(0), RealValue(0),
                                             RealValue(kSize - 1), RealValue(kSize - 1), RealValue(0)}) == 1 &&
                found;
      },
      [&] { reference = Reference(cells, queue); });

  // Both sides give the same points (cell centres of 1 x 1 cells are the cells' corners).
  const CPath* result = Path_Data(path);
  bool agree = found && result->GetCount() == static_cast<int32_t>(reference.size());
  for (int32_t k = 0; agree && k < result->GetCount(); ++k) {
    agree = result->GetPoint(k).x == reference[k].first && result->GetPoint(k).y == reference[k].second;
  }
  std::printf("path of %d points, length %.0f\n", result->GetCount(), result->GetLength());
  const bool ok = Bench_Report(12, "mp_grid_path", ours, theirs, 2.0, agree);
  std::printf("(medians of %d runs each)\n", runs);
  Grid_DestroyAll();
  Path_FreeAll();
  return ok ? 0 : 1;
}
