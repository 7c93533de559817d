// What loading a game file may make the runtime allocate from it: the decoded pixels of its
// texture images and the expanded bytes of its collision masks are counted against one budget of
// a stated multiple of the file's size, so a small file cannot make the runtime decode gigabytes
// (compressed images and bit masks expand; shared entries are counted once, by their loaders).
//
// The budget is kLoadBudgetFloor + kLoadBudgetMultiple x the file's size, set when a main pass
// over a file starts; before any start it is the floor alone. The record is
// g_support.loadBudget. Main thread only.
#pragma once

#include <cstdint>

constexpr uint64_t kLoadBudgetMultiple = 64;
constexpr uint64_t kLoadBudgetFloor = uint64_t(512) << 20;  // 512 MB

struct LoadBudgetState {
  uint64_t limit = kLoadBudgetFloor;
  uint64_t used = 0;
  uint64_t fileBytes = 0;
};

// Starts the count for a file of `fileBytes` bytes: nothing used, the limit from its size.
void LoadBudget_Start(uint64_t fileBytes);
// Counts `bytes` of `what` (a plain noun such as "texture images"). True while the total stays
// within the limit; otherwise false after one line on DebugConsole giving the cause (the total,
// the limit and the rule), with nothing counted.
bool LoadBudget_Take(uint64_t bytes, const char* what);
// The bytes counted since the start.
uint64_t LoadBudget_Used();
