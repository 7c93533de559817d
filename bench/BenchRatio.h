// What the ratio benchmarks (containers, buffers) share: timing one run, the report line of a
// case against its reference, and the one option they take.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

// One run of f, in milliseconds of the steady clock.
inline double Bench_TimeMs(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// Prints one case's line (the name in a column `nameWidth` wide, both times, the ratio, the limit
// and the verdict) and answers whether the case passes: the two sides agree and the ratio is
// within the limit.
inline bool Bench_Report(int nameWidth, const char* name, double ours, double reference, double limit, bool agree) {
  const double ratio = ours / reference;
  const bool pass = ratio <= limit && agree;
  std::printf("%-*s ours %9.2f ms  reference %9.2f ms  ratio %5.2f  limit %4.2f  %s\n", nameWidth, name, ours, reference,
              ratio, limit, !agree ? "DISAGREE" : (pass ? "ok" : "OVER"));
  return pass;
}

// The number of runs from "--runs N", the only option (at least 1), else `fallback`; -1 after
// printing the usage for anything else.
inline int Bench_Runs(int argc, char** argv, int fallback) {
  int runs = fallback;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
      return -1;
    }
  }
  return runs;
}
