// The push-notification built-ins and the notification queue.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BuiltinTestUtil.h"
#include "base/VCL.h"
#include "function/Function_Push.h"
#include "function/Function_State.h"

namespace builtintest {
namespace {

// Fixture that points DebugConsole at a recording console for each test, so the text printed by
// registration and by queueing can be compared line by line. TearDown puts the previous console
// back.
class PushBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    m_oldDebug = DebugConsole;
    // The console is swapped before the functions are registered, so the "InitPushFunctions..."
    // line printed during registration lands in m_debug.
    DebugConsole = &m_debug;
    RegisterPushFunctions();
  }
  void TearDown() override {
    DebugConsole = m_oldDebug;
    BuiltinTest::TearDown();
  }
  testsupport::RecordingConsole m_debug;
  tagIConsole* m_oldDebug = nullptr;
};

TEST_F(PushBuiltinsTest, TheBuiltinsAnswerThatTheFeatureIsAbsent) {
  EXPECT_EQ(m_debug.Lines(), std::vector<std::string>{"InitPushFunctions..."});
  // Registration prints exactly one line. Clearing it here leaves only the text of the call that
  // follows.
  m_debug.Clear();
  EXPECT_EQ(CallReal("push_local_notification", {RealValue(1), Str("title"), Str("text"), Str("data")}), 0);
  EXPECT_EQ(m_debug.Text(), "Push notification functionality not supported on this platform\n");
  for (const char* name :
       {"push_get_first_local_notification", "push_get_next_local_notification", "push_cancel_local_notification"}) {
    SCOPED_TRACE(name);
    // Each of the three lookup and cancel built-ins answers -1, whatever notification number it is
    // given.
    EXPECT_EQ(CallReal(name, {RealValue(3)}), -1);
  }
  EXPECT_TRUE(TakeError().empty());
}

TEST_F(PushBuiltinsTest, QueuedNotificationsComeNewestFirstWithTheirDataAsA32BitNumber) {
  QueuePushEvent(1, 7, "hello");
  // The data here is 2^32 + 5. The log line shows type=5, but the stored event keeps its own data
  // field.
  QueuePushEvent(0, (static_cast<intptr_t>(1) << 32) + 5, nullptr);  // only the low word is printed
  EXPECT_EQ(m_debug.Count("Queue PushEvent: type=7\n"), 1);
  EXPECT_EQ(m_debug.Count("Queue PushEvent: type=5\n"), 1);
  std::vector<intptr_t> data;
  // The walk runs front to back, so data[1] is the event queued first (7). The front is the event
  // queued last.
  for (const PushEvent& e : g_function.push.events) data.push_back(e.data);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[1], 7);
  const PushEvent& older = *std::next(g_function.push.events.begin());
  EXPECT_EQ(older.remote, 1);
  EXPECT_TRUE(older.hasText);
  EXPECT_EQ(older.text, "hello");
  // An event queued with a null text has hasText false.
  EXPECT_FALSE(g_function.push.events.front().hasText);
  ProcessPushEvents();  // this platform drains nothing
  EXPECT_FALSE(g_function.push.events.empty());
}

// Drops what it is given; safe from any thread.
class QuietConsole : public tagIConsole {
 public:
  // Each call is ignored, whatever the format string and arguments.
  void Output(const char*, ...) override {}
};

TEST_F(PushBuiltinsTest, PlatformThreadsQueueWithoutLosingNotifications) {
  QuietConsole quiet;
  // Four threads write 800 log lines between them. They are routed here rather than into m_debug,
  // and m_debug is restored only after every thread has joined.
  DebugConsole = &quiet;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) QueuePushEvent(0, t, "x");
    });
  for (std::thread& t : threads) t.join();
  DebugConsole = &m_debug;
  // 4 threads × 200 events = 800. Any event lost while the threads raced would make the count come
  // up short.
  EXPECT_EQ(std::distance(g_function.push.events.begin(), g_function.push.events.end()), 800);
}

}  // namespace
}  // namespace builtintest
