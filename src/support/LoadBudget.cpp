/*
 * Counts the bytes decoded from one game file in g_support.loadBudget: LoadBudget_Start resets the
 * count and sets the limit, LoadBudget_Take adds to it or refuses, and LoadBudget_Used reports it.
 */
#include "support/LoadBudget.h"

#include "base/VCL.h"
#include "support/Support_State.h"

namespace {

// Rounds up to whole megabytes: 1 byte gives 1, and 1048577 bytes give 2.
uint64_t Megabytes(uint64_t bytes) { return (bytes + (uint64_t(1) << 20) - 1) >> 20; }

}  // namespace

void LoadBudget_Start(uint64_t fileBytes) {
  LoadBudgetState& b = g_support.loadBudget;
  b.fileBytes = fileBytes;
  b.used = 0;
  // 64 x a size that fits in 64 bits cannot wrap for any file that could be read.
  b.limit = kLoadBudgetFloor + kLoadBudgetMultiple * fileBytes;
}

bool LoadBudget_Take(uint64_t bytes, const char* what) {
  LoadBudgetState& b = g_support.loadBudget;
  // Tested as limit minus used, which cannot wrap because used never exceeds limit, so even a huge
  // request cannot overflow a sum.
  if (bytes <= b.limit - b.used) {
    b.used += bytes;
    return true;
  }
  // Used and the request are rounded up separately, so the total shown can exceed the exact sum by
  // one MB.
  DebugConsole->Output(
      "Game data: the %s would take %llu MB with what is decoded before them, more than the %llu MB a game file of "
      "%llu bytes may make (%llu times its size plus %llu MB)\n",
      what, static_cast<unsigned long long>(Megabytes(b.used) + Megabytes(bytes)),
      static_cast<unsigned long long>(Megabytes(b.limit)), static_cast<unsigned long long>(b.fileBytes),
      static_cast<unsigned long long>(kLoadBudgetMultiple), static_cast<unsigned long long>(kLoadBudgetFloor >> 20));
  return false;
}

uint64_t LoadBudget_Used() { return g_support.loadBudget.used; }
