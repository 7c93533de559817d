#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "os/OS_Clock.h"
#include "os/OS_Messages.h"
#include "os/OS_State.h"

namespace {

// A clock that moves only when told: by a thread sleep, or by a step on every message pump.
struct FakeClock {
  int64_t frequency = 1000000;  // a microsecond counter unless a test says otherwise
  int64_t counter = 0;
  uint32_t ticks = 0;
  int64_t stepPerPump = 100;  // counter ticks per PumpMessages
  bool backwardsOnPump = false;
  std::vector<int64_t> sleeps;
  int pumps = 0;
};
FakeClock g_fake;

const TimingClockSource kFakeSource = {
    [] { return g_fake.frequency; },
    [] { return g_fake.counter; },
    [] { return g_fake.ticks; },
    [](int64_t ms) {
      g_fake.sleeps.push_back(ms);
      g_fake.counter += ms * 1000;
    },
    nullptr,
};

void FakePump() {
  ++g_fake.pumps;
  g_fake.counter = g_fake.backwardsOnPump ? g_fake.counter - 5000 : g_fake.counter + g_fake.stepPerPump;
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = FakeClock{};
    g_fake.counter = 1000000000;  // anything but zero at the start
    Timing_SetClockSource(&kFakeSource);
    m_previousHook = PumpMessages_SetHook(FakePump);
  }
  void TearDown() override {
    PumpMessages_SetHook(m_previousHook);
    Timing_SetClockSource(nullptr);
    unsetenv("RUNNER_FIXED_CLOCK");
    Timing_Init();
  }
  PumpMessagesHook m_previousHook = nullptr;
};

TEST_F(ClockTest, MicrosecondsScaleTheCounterWithoutOverflow) {
  struct Case {
    int64_t frequency, start, now, expected;
  };
  const Case cases[] = {
      {1000000000, 5000000000, 5000001999, 1},
      {1000000000, 0, 1000000000000000000, 1000000000000000},  // 11.5 days of nanoseconds
      {3, 0, 1, 333333},
      {3, 10, 9, -333333},  // a clock gone backwards truncates toward zero
      {10000000, 7, 7 + (int64_t{1} << 62), 461168601842738790},
      // Nanosecond and microsecond counters take a shorter way to the same answers.
      {1000000000, 5000, 0, -5},
      {1000000000, 10, 9, 0},
      {1000000000, 0, INT64_MAX, INT64_MAX / 1000},
      {1000000, 3, 1, -2},
      {1000000, 0, int64_t{1} << 62, int64_t{1} << 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.now - c.start << " ticks");
    g_fake.frequency = c.frequency;
    g_fake.counter = c.start;
    Timing_Init();
    EXPECT_EQ(g_osProcess.clock.frequency, c.frequency);
    EXPECT_EQ(g_osProcess.clock.startCount, c.start);
    g_fake.counter = c.now;
    EXPECT_EQ(Timing_GetMicroseconds(), c.expected);
  }
}

TEST_F(ClockTest, WithoutACounterTheMillisecondTicksAreUsedAcrossTheirWrap) {
  g_fake.frequency = 0;
  g_fake.ticks = 1000;
  Timing_Init();
  EXPECT_EQ(g_osProcess.clock.frequency, 0);
  EXPECT_EQ(g_osProcess.clock.startCount, 1000000);
  g_fake.ticks = 1500;
  EXPECT_EQ(Timing_GetMicroseconds(), 500000);

  g_fake.ticks = 0xFFFFFF00u;
  Timing_Init();
  EXPECT_EQ(g_osProcess.clock.startCount, int64_t{0xFFFFFF00} * 1000);
  g_fake.ticks = 0x100;
  EXPECT_EQ(Timing_GetMicroseconds(), 0x200 * 1000);
}

TEST_F(ClockTest, SleepBounds) {
  struct Case {
    int64_t us;
    std::vector<int64_t> sleeps;  // thread sleeps, in milliseconds
    int64_t waited;               // microseconds on the clock afterwards
    int pumps;
  };
  const Case cases[] = {
      {0, {}, 0, 0},
      {-5, {}, 0, 0},
      {INT64_MIN, {}, 0, 0},
      {1500, {}, 1500, 15},  // all of it spent pumping messages
      {1999, {}, 2000, 20},
      {2000, {1}, 2000, 10},
      {16667, {15}, 16700, 17},
      {3000000, {2999}, 3000000, 10},
      {10000000, {2999}, 3000000, 10},  // cut to 3 seconds
      {INT64_MAX, {2999}, 3000000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    Timing_Init();
    g_fake.sleeps.clear();
    g_fake.pumps = 0;
    Timing_Sleep(c.us);
    EXPECT_EQ(g_fake.sleeps, c.sleeps);
    EXPECT_EQ(Timing_GetMicroseconds(), c.waited);
    EXPECT_EQ(g_fake.pumps, c.pumps);
  }
}

TEST_F(ClockTest, AClockGoingBackwardsEndsTheWait) {
  Timing_Init();
  g_fake.backwardsOnPump = true;
  Timing_Sleep(1500);
  EXPECT_EQ(g_fake.pumps, 1);
  EXPECT_LT(Timing_GetMicroseconds(), 0);
}

TEST_F(ClockTest, FixedClockAdvancesExactlyByEachWait) {
  setenv("RUNNER_FIXED_CLOCK", "1", 1);
  Timing_SetClockSource(nullptr);
  Timing_Init();
  EXPECT_EQ(g_osProcess.clock.frequency, 1000000);
  EXPECT_EQ(Timing_GetMicroseconds(), 0);
  Timing_Wait(16667);
  EXPECT_EQ(Timing_GetMicroseconds(), 16667);
  Timing_Sleep(1500);
  EXPECT_EQ(Timing_GetMicroseconds(), 18167);
  Timing_Sleep(10000000);
  EXPECT_EQ(Timing_GetMicroseconds(), 3018167);
  Timing_Sleep(0);
  EXPECT_EQ(Timing_GetMicroseconds(), 3018167);
  EXPECT_GE(g_fake.pumps, 3);  // messages are still pumped while virtual time passes

  // Anything but "1" keeps the system clock.
  setenv("RUNNER_FIXED_CLOCK", "0", 1);
  Timing_Init();
  EXPECT_EQ(g_osProcess.clock.frequency, 1000000000);
}

TEST_F(ClockTest, SystemClockNeverRunsBackwardsAndSleepsAtLeastAsAsked) {
  Timing_SetClockSource(Timing_SystemClockSource());
  Timing_Init();
  int64_t last = Timing_GetMicroseconds();
  EXPECT_GE(last, 0);
  for (int k = 0; k < 1000; ++k) {
    const int64_t now = Timing_GetMicroseconds();
    ASSERT_GE(now, last);
    last = now;
  }
  for (int64_t us : {int64_t{1500}, int64_t{3000}}) {
    const int64_t start = Timing_GetMicroseconds();
    Timing_Sleep(us);
    EXPECT_GE(Timing_GetMicroseconds() - start, us);
  }
}

// The monotonic clock in nanoseconds, read beside the tick counter.
int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TEST_F(ClockTest, TheTickCounterKeepsTheMonotonicClocksRateAndIsChosenWhenThere) {
  const TimingClockSource* ticks = Timing_TickClockSource();
  if (ticks == nullptr) GTEST_SKIP() << "no invariant time-stamp counter on this processor";
  EXPECT_EQ(ticks->frequency(), 1000000000);
  // Each tick reading is bracketed by two monotonic readings, so however the thread is
  // interrupted the tick interval lies between the inner and the outer monotonic intervals
  // (within the calibration's error, well under 0.1%).
  const int64_t before0 = MonotonicNs();
  const int64_t ticks0 = ticks->counter();
  const int64_t after0 = MonotonicNs();
  int64_t last = ticks0;
  for (int k = 0; k < 1000; ++k) {
    const int64_t now = ticks->counter();
    ASSERT_GE(now, last);
    last = now;
  }
  ticks->sleepMs(30);
  const int64_t before1 = MonotonicNs();
  const int64_t ticks1 = ticks->counter();
  const int64_t after1 = MonotonicNs();
  const double elapsed = static_cast<double>(ticks1 - ticks0);
  EXPECT_GE(elapsed, static_cast<double>(before1 - after0) * 0.999 - 1000.0);
  EXPECT_LE(elapsed, static_cast<double>(after1 - before0) * 1.001 + 1000.0);

  Timing_SetClockSource(nullptr);
  Timing_Init();
  EXPECT_EQ(g_osProcess.clock.source, ticks);
  EXPECT_EQ(g_osProcess.clock.frequency, 1000000000);
}

}  // namespace
