// The container benchmark: each container against a reference doing the same work in the same
// process, as a ratio of the two times (the best of several runs each):
//   map-strings  1,000,000 string keys into a ds_map, then each found     std::unordered_map
//   map-reals    1,000,000 real keys, the same                            std::unordered_map
//   stack        1,000,000 pushes and pops                                std::deque
//   queue        1,000,000 enqueues and dequeues                          std::deque
//   grid-add     ds_grid_add_region over a 1,000 x 1,000 grid             a plain loop over the cells
//   grid-copy    ds_grid_set_grid_region of a whole grid into another     a plain loop
//   grid-sum     ds_grid_get_sum over the whole grid                      a plain loop, same order
// Prints one line per case and exits non-zero when a ratio is above its limit (3 for the maps,
// 2 for the stack and queue, 1.5 for the grid) or the two sides disagree. Run by
// BENCH=containers bash scripts/bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Data_Structures.h"
#include "run/Run_Hooks.h"

#include "BenchBuiltins.h"
#include "BenchRatio.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr int kKeys = 1000000;
constexpr int kOps = 1000000;
constexpr int kSide = 1000;
// Each timed run of a grid case repeats the operation this many times (one takes well under a
// millisecond).
constexpr int kGridRepeats = 20;

// The best time of `runs` runs of f, in milliseconds.
double BestMs(int runs, const std::function<void()>& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, Bench_TimeMs(f));
  return best;
}

bool g_ok = true;

void Report(const char* name, double ours, double reference, double limit, bool agree) {
  g_ok = Bench_Report(12, name, ours, reference, limit, agree) && g_ok;
}

// ---- Maps ----

void MapStrings(int runs) {
  std::vector<std::string> names(kKeys);
  std::vector<ScriptValue> keys(kKeys);
  for (int i = 0; i < kKeys; ++i) {
    names[i] = "key" + std::to_string(static_cast<int64_t>(i) * 7919 % kKeys);
    keys[i] = ScriptValue{};
    SetString(&keys[i], names[i].c_str());
  }
  double found = 0, refFound = 0;
  const double ours = BestMs(runs, [&] {
    CDS_Map map;
    for (int i = 0; i < kKeys; ++i) {
      const ScriptValue v = RealValue(i);
      map.Add(&keys[i], &v);
    }
    found = 0;
    for (int i = 0; i < kKeys; ++i) found += map.Find(&keys[i])->value.real;
  });
  const double reference = BestMs(runs, [&] {
    std::unordered_map<std::string, double> map;
    for (int i = 0; i < kKeys; ++i) map.emplace(names[i], i);
    refFound = 0;
    for (int i = 0; i < kKeys; ++i) refFound += map.find(names[i])->second;
  });
  for (ScriptValue& k : keys) ReleaseValue(&k);
  Report("map-strings", ours, reference, 3.0, found == refFound);
}

void MapReals(int runs) {
  std::vector<double> reals(kKeys);
  for (int i = 0; i < kKeys; ++i) reals[i] = (static_cast<int64_t>(i) * 7919 % kKeys) * 0.25 + 0.125;
  double found = 0, refFound = 0;
  const double ours = BestMs(runs, [&] {
    CDS_Map map;
    for (int i = 0; i < kKeys; ++i) {
      const ScriptValue k = RealValue(reals[i]), v = RealValue(i);
      map.Add(&k, &v);
    }
    found = 0;
    for (int i = 0; i < kKeys; ++i) {
      const ScriptValue k = RealValue(reals[i]);
      found += map.Find(&k)->value.real;
    }
  });
  const double reference = BestMs(runs, [&] {
    std::unordered_map<double, double> map;
    for (int i = 0; i < kKeys; ++i) map.emplace(reals[i], i);
    refFound = 0;
    for (int i = 0; i < kKeys; ++i) refFound += map.find(reals[i])->second;
  });
  Report("map-reals", ours, reference, 3.0, found == refFound);
}

// ---- Stack and queue: half the operations store, half take, in runs of 100 ----

void StackAndQueue(int runs) {
  double sum = 0, refSum = 0;
  double ours = BestMs(runs, [&] {
    CDS_Stack stack;
    sum = 0;
    for (int i = 0; i < kOps / 200; ++i) {
      for (int j = 0; j < 100; ++j) {
        const ScriptValue v = RealValue(j);
        stack.Push(&v);
      }
      for (int j = 0; j < 100; ++j) sum += stack.Pop()->real;
    }
  });
  double reference = BestMs(runs, [&] {
    std::deque<ScriptValue> stack;
    refSum = 0;
    for (int i = 0; i < kOps / 200; ++i) {
      for (int j = 0; j < 100; ++j) stack.push_back(RealValue(j));
      for (int j = 0; j < 100; ++j) {
        refSum += stack.back().real;
        stack.pop_back();
      }
    }
  });
  Report("stack", ours, reference, 2.0, sum == refSum);

  ours = BestMs(runs, [&] {
    CDS_Queue queue;
    sum = 0;
    for (int i = 0; i < kOps / 200; ++i) {
      for (int j = 0; j < 100; ++j) {
        const ScriptValue v = RealValue(j);
        queue.Enqueue(&v);
      }
      for (int j = 0; j < 100; ++j) sum += queue.Dequeue()->real;
    }
  });
  reference = BestMs(runs, [&] {
    std::deque<ScriptValue> queue;
    refSum = 0;
    for (int i = 0; i < kOps / 200; ++i) {
      for (int j = 0; j < 100; ++j) queue.push_back(RealValue(j));
      for (int j = 0; j < 100; ++j) {
        refSum += queue.front().real;
        queue.pop_front();
      }
    }
  });
  Report("queue", ours, reference, 2.0, sum == refSum);
}

// ---- Grid ----

void Grid(int runs) {
  RegisterDataStructureFunctions();
  const int32_t g = DsState().grids.Add(new CDS_Grid(kSide, kSide));
  const int32_t h = DsState().grids.Add(new CDS_Grid(kSide, kSide));
  CDS_Grid& grid = *DsGrid_Get(g);
  CDS_Grid& other = *DsGrid_Get(h);
  std::vector<ScriptValue> cells(static_cast<size_t>(kSide) * kSide), otherCells(cells.size());
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const ScriptValue v = RealValue((x * 31 + y * 17) % 1000 * 0.5);
      grid.SetCell(x, y, &v);
      other.SetCell(x, y, &v);
      cells[static_cast<size_t>(y) * kSide + x] = v;
      otherCells[static_cast<size_t>(y) * kSide + x] = v;
    }
  }
  const double last = kSide - 1;

  double ours = BestMs(runs, [&] {
    for (int r = 0; r < kGridRepeats; ++r) {
      Bench_CallBuiltin("ds_grid_add_region", {RealValue(g), RealValue(0), RealValue(0), RealValue(last), RealValue(last), RealValue(0.25)});
    }
  });
  double reference = BestMs(runs, [&] {
    for (int r = 0; r < kGridRepeats; ++r) {
      for (ScriptValue& c : cells) {
        if (c.kind == VALUE_REAL) c.real += 0.25;
      }
    }
  });
  Report("grid-add", ours, reference, 1.5, grid.Cell(5, 7).real == cells[7 * kSide + 5].real);

  ours = BestMs(runs, [&] {
    for (int r = 0; r < kGridRepeats; ++r) {
      Bench_CallBuiltin("ds_grid_set_grid_region", {RealValue(h), RealValue(g), RealValue(0), RealValue(0), RealValue(last),
                                              RealValue(last), RealValue(0), RealValue(0)});
    }
  });
  reference = BestMs(runs, [&] {
    for (int r = 0; r < kGridRepeats; ++r) {
      for (size_t i = 0; i < cells.size(); ++i) {
        if (otherCells[i].kind == VALUE_REAL && cells[i].kind == VALUE_REAL) otherCells[i].real = cells[i].real;
      }
    }
  });
  Report("grid-copy", ours, reference, 1.5, other.Cell(9, 3).real == otherCells[3 * kSide + 9].real);

  double sum = 0, refSum = 0;
  ours = BestMs(runs, [&] {
    for (int r = 0; r < kGridRepeats; ++r) {
      sum = Bench_CallBuiltin("ds_grid_get_sum", {RealValue(g), RealValue(0), RealValue(0), RealValue(last), RealValue(last)});
    }
  });
  // The sum runs column after column, as the built-in adds, so that both give the same double.
  reference = BestMs(runs, [&] {
    const ScriptValue* data = cells.data();
    for (int r = 0; r < kGridRepeats; ++r) {
      double total = 0;
      for (int x = 0; x < kSide; ++x) {
        for (int y = 0; y < kSide; ++y) {
          const ScriptValue& c = data[static_cast<size_t>(y) * kSide + x];
          if (c.kind == VALUE_REAL) total += c.real;
        }
      }
      refSum = total;
    }
  });
  Report("grid-sum", ours, reference, 1.5, sum == refSum);
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 5);
  if (runs < 0) return 2;
  MapStrings(runs);
  MapReals(runs);
  StackAndQueue(runs);
  Grid(runs);
  return g_ok ? 0 : 1;
}
