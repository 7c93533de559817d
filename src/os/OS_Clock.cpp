#include "os/OS_Clock.h"

#include <time.h>
#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "os/OS_Messages.h"
#include "os/OS_State.h"
#include "platform/Numeric.h"
#include "platform/Thread.h"

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int64_t kLongestSleepUs = 3000000;  // a wait never lasts longer than 3 seconds
constexpr int64_t kPumpedTailUs = 1000;       // spent pumping messages rather than sleeping

// ---- The system's monotonic clock, counted in nanoseconds ----

int64_t SystemFrequency() {
  timespec res{};
  if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return 0;
  return 1000000000;
}

int64_t SystemCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint32_t SystemTickCountMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SystemSleepMs(int64_t ms) {
  while (ms > 0) {
    const int64_t piece = ms > 1000000 ? 1000000 : ms;
    Thread::Sleep(static_cast<int>(piece));
    ms -= piece;
  }
}

const TimingClockSource kSystemSource = {SystemFrequency, SystemCounter, SystemTickCountMs,
                                         SystemSleepMs, nullptr};

// ---- The processor's time-stamp counter, scaled to nanoseconds ----
// Read in a few nanoseconds, where the monotonic clock of a virtual machine costs several times
// that. Used only when the processor says the counter is invariant (it runs at one rate in every
// power state and on every core); the rate is measured against the monotonic clock once.

#if defined(__x86_64__)
bool InvariantTickCounter() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) == 0 || eax < 0x80000007u) return false;
  __get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx);
  return (edx & (1u << 8)) != 0;
}
uint64_t ReadTicks() { return __rdtsc(); }
#else
bool InvariantTickCounter() { return false; }
uint64_t ReadTicks() { return 0; }
#endif

constexpr int kCalibrationMs = 10;            // the interval the rate is measured over
constexpr int64_t kWidestBracketNs = 50000;   // a pair read further apart than this is refused
constexpr double kSlowestTicksPerSecond = 1e8;
constexpr double kFastestTicksPerSecond = 1e11;

// The counter read between two readings of the monotonic clock; the tightest of a few tries.
// False when no try was tight enough (the thread kept being interrupted).
bool ReadTickPair(uint64_t* ticks, int64_t* ns) {
  int64_t narrowest = kWidestBracketNs + 1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int64_t before = SystemCounter();
    const uint64_t t = ReadTicks();
    const int64_t after = SystemCounter();
    if (after - before < narrowest) {
      narrowest = after - before;
      *ticks = t;
      *ns = before + (after - before) / 2;
    }
  }
  return narrowest <= kWidestBracketNs;
}

// ns per tick x 2^32, or 0 when the counter cannot be used.
uint64_t CalibrateTicks() {
  if (!InvariantTickCounter()) return 0;
  uint64_t ticks0 = 0, ticks1 = 0;
  int64_t ns0 = 0, ns1 = 0;
  if (!ReadTickPair(&ticks0, &ns0)) return 0;
  Thread::Sleep(kCalibrationMs);
  if (!ReadTickPair(&ticks1, &ns1)) return 0;
  if (ticks1 <= ticks0 || ns1 - ns0 < int64_t{kCalibrationMs} * 500000) return 0;
  const double ticksPerSecond = static_cast<double>(ticks1 - ticks0) * 1e9 / static_cast<double>(ns1 - ns0);
  if (!(ticksPerSecond >= kSlowestTicksPerSecond && ticksPerSecond <= kFastestTicksPerSecond)) return 0;
  return static_cast<uint64_t>(std::llround(4294967296.0 * 1e9 / ticksPerSecond));
}

int64_t TickFrequency() { return 1000000000; }

int64_t TickCounter() {
  const unsigned __int128 scaled = static_cast<unsigned __int128>(ReadTicks()) * g_osProcess.clock.tickScale;
  return static_cast<int64_t>(static_cast<uint64_t>(scaled >> 32));
}

const TimingClockSource kTickSource = {TickFrequency, TickCounter, SystemTickCountMs, SystemSleepMs, nullptr};

// ---- Virtual time: a microsecond counter that moves only when the program waits ----

int64_t VirtualFrequency() { return kMicrosecondsPerSecond; }
int64_t VirtualCounter() { return g_osProcess.clock.virtualNow.load(std::memory_order_relaxed); }
uint32_t VirtualTickCountMs() { return static_cast<uint32_t>(num::DivInt64(VirtualCounter(), 1000)); }
void VirtualAdvance(int64_t us) {
  if (us > 0) g_osProcess.clock.virtualNow.fetch_add(us, std::memory_order_relaxed);
}
void VirtualSleepMs(int64_t ms) {
  if (ms > 0) VirtualAdvance(num::WrapMul64(ms, 1000));
}

const TimingClockSource kVirtualSource = {VirtualFrequency, VirtualCounter, VirtualTickCountMs,
                                          VirtualSleepMs, VirtualAdvance};

const TimingClockSource* Source() {
  return g_osProcess.clock.source != nullptr ? g_osProcess.clock.source : &kSystemSource;
}

bool FixedClockWanted() {
  const char* value = std::getenv("RUNNER_FIXED_CLOCK");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

const TimingClockSource* Timing_SystemClockSource() { return &kSystemSource; }
const TimingClockSource* Timing_VirtualClockSource() { return &kVirtualSource; }

const TimingClockSource* Timing_TickClockSource() {
  OSClockRecord& clock = g_osProcess.clock;
  if (!clock.tickChecked) {
    clock.tickScale = CalibrateTicks();
    clock.tickChecked = true;
  }
  return clock.tickScale != 0 ? &kTickSource : nullptr;
}

void Timing_SetClockSource(const TimingClockSource* source) { g_osProcess.clock.override = source; }

void Timing_Init() {
  if (g_osProcess.clock.override != nullptr) {
    g_osProcess.clock.source = g_osProcess.clock.override;
  } else if (FixedClockWanted()) {
    g_osProcess.clock.source = &kVirtualSource;
  } else {
    const TimingClockSource* ticks = Timing_TickClockSource();
    g_osProcess.clock.source = ticks != nullptr ? ticks : &kSystemSource;
  }
  const int64_t frequency = Source()->frequency();
  if (frequency > 0) {
    g_osProcess.clock.frequency = frequency;
    g_osProcess.clock.startCount = Source()->counter();
  } else {
    g_osProcess.clock.frequency = 0;
    g_osProcess.clock.startCount = static_cast<int64_t>(Source()->tickCountMs()) * 1000;
  }
}

int64_t Timing_GetMicroseconds() {
  const TimingClockSource* source = Source();
  const int64_t frequency = g_osProcess.clock.frequency;
  // The usual counters, nanoseconds and microseconds, by constant divisors: the same truncated
  // answer as the general formula below, without its three divisions.
  if (frequency == 1000000000) return num::WrapSub64(source->counter(), g_osProcess.clock.startCount) / 1000;
  if (frequency == kMicrosecondsPerSecond) return num::WrapSub64(source->counter(), g_osProcess.clock.startCount);
  if (frequency > 0) {
    // (now - start) * 1,000,000 / frequency, truncating, formed from the whole seconds and
    // the remainder so that the product cannot overflow however long the program runs.
    const int64_t elapsed = num::WrapSub64(source->counter(), g_osProcess.clock.startCount);
    const int64_t seconds = num::DivInt64(elapsed, frequency);
    const int64_t rest = num::ModInt64(elapsed, frequency);
    return num::WrapAdd64(num::WrapMul64(seconds, kMicrosecondsPerSecond),
                          num::DivInt64(num::WrapMul64(rest, kMicrosecondsPerSecond), frequency));
  }
  // Millisecond ticks: the elapsed ticks are taken in 32-bit wrapping arithmetic and only then
  // scaled, so the answer stays right across the tick count's wrap (up to 49 days of running).
  const uint32_t startTicks = static_cast<uint32_t>(static_cast<uint64_t>(g_osProcess.clock.startCount) / 1000u);
  const uint32_t elapsedMs = source->tickCountMs() - startTicks;
  return static_cast<int64_t>(elapsedMs) * 1000;
}

int64_t Timing_GetWallMicroseconds() {
  if (Source()->advance == nullptr) return Timing_GetMicroseconds();
  return num::DivInt64(SystemCounter(), 1000);
}

void Timing_Sleep(int64_t us) {
  if (us <= 0) return;
  if (us >= kLongestSleepUs) us = kLongestSleepUs;
  const TimingClockSource* source = Source();
  const int64_t start = Timing_GetMicroseconds();
  const int64_t target = num::WrapAdd64(start, us);
  if (us >= 2 * kPumpedTailUs) source->sleepMs(num::DivInt64(us - kPumpedTailUs, 1000));
  for (;;) {
    PumpMessages();
    const int64_t now = Timing_GetMicroseconds();
    // A reading below the start means the clock went backwards: stop waiting.
    if (now >= target || now < start) break;
    if (source->advance != nullptr) source->advance(target - now);
  }
}

void Timing_Wait(int64_t us) { Timing_Sleep(us); }
