// The buffer benchmark: each built-in against a reference doing the same work in the same process,
// as a ratio of the two medians of several runs made in turn:
//   copy   buffer_copy of 64 MB from one buffer into another        memcpy of the same bytes
//   fill   buffer_fill of 64 MB with a u32 value                    a plain loop storing the value
// Prints one line per case and exits non-zero when a ratio is above its limit (1.25 for the copy,
// 1.5 for the fill) or the two sides disagree. Run by BENCH=buffers bash scripts/bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Buffer.h"
#include "platform/MemoryManager.h"
#include "run/Run_Hooks.h"

#include "BenchBuiltins.h"
#include "BenchRatio.h"

namespace {

constexpr int kBytes = 64 * 1024 * 1024;

bool g_ok = true;

void Report(const char* name, double ours, double reference, double limit, bool agree) {
  g_ok = Bench_Report(6, name, ours, reference, limit, agree) && g_ok;
}

void Copy(int runs) {
  const int src = CreateBuffer(kBytes, BUFFER_FIXED, 1);
  const int dest = CreateBuffer(kBytes, BUFFER_FIXED, 1);
  uint8_t* s = GetBuffer(src)->m_pData;
  for (int i = 0; i < kBytes; ++i) s[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  std::vector<uint8_t> refDest(kBytes);
  const auto [ours, reference] = Bench_MedianMs(
      runs,
      [&] {
        Bench_CallBuiltin("buffer_copy", {RealValue(src), RealValue(0), RealValue(kBytes), RealValue(dest), RealValue(0)});
      },
      [&] { std::memcpy(refDest.data(), s, kBytes); });
  Report("copy", ours, reference, 1.25, std::memcmp(GetBuffer(dest)->m_pData, refDest.data(), kBytes) == 0);
  DeleteBuffer(src);
  DeleteBuffer(dest);
}

void Fill(int runs) {
  const int b = CreateBuffer(kBytes, BUFFER_FIXED, 4);
  std::vector<uint32_t> ref(kBytes / 4);
  constexpr uint32_t kValue = 0xC0FFEE11u;
  const auto [ours, reference] = Bench_MedianMs(
      runs,
      [&] {
        Bench_CallBuiltin("buffer_fill",
                    {RealValue(b), RealValue(0), RealValue(BUFFER_U32), RealValue(kValue), RealValue(kBytes)});
      },
      [&] {
        uint32_t* out = ref.data();
        for (size_t i = 0; i < ref.size(); ++i) out[i] = kValue;
        // Keeps the stores: the compiler may not drop a loop whose result is looked at below.
        asm volatile("" : : "r"(out) : "memory");
      });
  Report("fill", ours, reference, 1.5, std::memcmp(GetBuffer(b)->m_pData, ref.data(), kBytes) == 0);
  DeleteBuffer(b);
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 15);
  if (runs < 0) return 2;
  RegisterBufferFunctions();
  Copy(runs);
  Fill(runs);
  std::printf("(medians of %d runs each)\n", runs);
  return g_ok ? 0 : 1;
}
