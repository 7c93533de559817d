// What the ratio benchmarks share: timing one run, the medians
// of runs made in turn, the report line of a case against its reference, and the one option they
// take.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

// One run of f, in milliseconds of the steady clock.
inline double Bench_TimeMs(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The median of the times.
inline double Bench_Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// The median times in milliseconds of `runs` runs of ours and of the reference, made in turn so
// that both see the same machine.
inline std::pair<double, double> Bench_MedianMs(int runs, const std::function<void()>& ours,
                                                const std::function<void()>& reference) {
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    a.push_back(Bench_TimeMs(ours));
    b.push_back(Bench_TimeMs(reference));
  }
  return {Bench_Median(a), Bench_Median(b)};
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
