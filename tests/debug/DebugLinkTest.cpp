// The debugger link over a real loopback connection: the login, the commands, the status reply,
// breakpoints in the machine's code, a disconnect while the game is held, the waiting start and
// the ping.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/Base_State.h"
#include "base/VCL.h"
#include "buffer/Buffer_Standard.h"
#include "code/Code_Error.h"
#include "code/GameData_Code.h"
#include "code/GameData_Strings.h"
#include "code/VM_Breakpoints.h"
#include "code/VM_Exec.h"
#include "code/VM_Format.h"
#include "code/VM_State.h"
#include "debug/Debug_GameData.h"
#include "debug/Debug_Log.h"
#include "debug/Debug_NetworkInterface.h"
#include "debug/Debug_State.h"
#include "debug/Profiler.h"
#include "os/OS_Messages.h"
#include "room/Room_Main.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "run/Run_Debugger.h"
#include "run/Run_ErrorReport.h"
#include "support/FrameLoop.h"
#include "support/Support_State.h"
#include "testlib/DebugClient.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"
#include "testlib/VMAssembler.h"
#include "variable/Variable_Main.h"

namespace {

using debugtest::Bytes;
using debugtest::Reader;
using debugtest::Request;
using testsupport::RecordingConsole;

class DebugLinkTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Run_InstallDebuggerHooks();
    m_savedOutput = OutputConsole;
    m_savedDebug = DebugConsole;
    OutputConsole = &m_output;
    DebugConsole = &m_debug;
    m_port = debugtest::FreePort();
  }
  void TearDown() override {
    if (m_client >= 0) close(m_client);
    Debug_StopServer();
    GameData_ClearCode();
    OutputConsole = m_savedOutput;
    DebugConsole = m_savedDebug;
    RuntimeTest::TearDown();
  }

  // The server's side runs a few polls, as between frames.
  static void Poll(int times = 4) {
    for (int i = 0; i < times; ++i) {
      Debug_PollServer(true);
      usleep(2000);
    }
  }
  // Connects and reads the greeting.
  Bytes Connect() {
    m_client = nettest::ConnectTo(m_port);
    Poll();
    return nettest::ReadBytes(m_client, 18, 1000);
  }
  Bytes Login(const Bytes& words = debugtest::LoginWords()) {
    nettest::SendBytes(m_client, words);
    nettest::Settle();
    Poll();
    return nettest::ReadBytes(m_client, 12, 300);
  }
  void StartAndLogIn() {
    ASSERT_TRUE(Debug_StartServer(m_port));
    ASSERT_EQ(Connect(), debugtest::Greeting());
    ASSERT_EQ(Login(), debugtest::LoginReplyWords());
  }
  // Sends a request and answers the reply that comes (empty when none does).
  Bytes Ask(uint32_t command, const Bytes& arguments = {}, int ms = 1000) {
    nettest::SendBytes(m_client, Request(command, arguments));
    nettest::Settle();
    Poll();
    return debugtest::ReadReply(m_client, ms);
  }
  static Reader Body(const Bytes& reply, uint32_t command) {
    Reader r{reply};
    EXPECT_EQ(r.U32(), debugtest::kRequestMagic);
    EXPECT_EQ(r.U32(), reply.size());
    EXPECT_EQ(r.U32(), command);
    return r;
  }

  RecordingConsole m_output, m_debug;
  tagIConsole* m_savedOutput = nullptr;
  tagIConsole* m_savedDebug = nullptr;
  int32_t m_port = 0;
  int m_client = -1;
};

TEST_F(DebugLinkTest, TheLoginIsAnsweredAndAWrongOneClosesTheConnection) {
  ASSERT_TRUE(Debug_StartServer(m_port));
  EXPECT_EQ(m_output.Count("Start debug server\n"), 1);
  EXPECT_EQ(m_debug.Count("Creating Debugger server port:" + std::to_string(m_port) + "\n"), 1);
  EXPECT_TRUE(Debug_IsWaitingForStart());

  EXPECT_EQ(Connect(), debugtest::Greeting());
  EXPECT_TRUE(Login(nettest::Words({0xCAFEBABE, 0x12345678, 16, 0})).empty());
  EXPECT_EQ(m_debug.Count("ERROR: login failed\n"), 1);
  EXPECT_FALSE(Debug_IsConnected());
  // The connection was closed and freed: the peer reads its end.
  char byte = 0;
  EXPECT_EQ(recv(m_client, &byte, 1, 0), 0);
  close(m_client);

  EXPECT_EQ(Connect(), debugtest::Greeting());
  EXPECT_EQ(Login(), debugtest::LoginReplyWords());
  EXPECT_TRUE(Debug_IsConnected());
  EXPECT_EQ(m_output.Count("Debugger connected\n"), 1);
}

TEST_F(DebugLinkTest, TheServerListensOnLoopbackUnlessAskedForEveryAddress) {
  ASSERT_TRUE(Debug_StartServer(m_port));
  EXPECT_EQ(m_output.Count("Debugger listens on every address\n"), 0);
  Debug_StopServer();
  testsupport::EnvOverride any("RUNNER_DEBUGGER_ANY", "1");
  ASSERT_TRUE(Debug_StartServer(m_port));
  EXPECT_EQ(m_output.Count("Debugger listens on every address\n"), 1);
  EXPECT_EQ(Connect(), debugtest::Greeting());
}

TEST_F(DebugLinkTest, UnknownCommandsAreLoggedAndAnsweredWithNothing) {
  StartAndLogIn();
  EXPECT_TRUE(Ask(5, {}, 200).empty());
  EXPECT_TRUE(Ask(19, {}, 200).empty());
  EXPECT_EQ(m_output.Count("ProcessDebugPacket called with unknown command 5\n"), 1);
  EXPECT_EQ(m_output.Count("ProcessDebugPacket called with unknown command 19\n"), 1);

  // A batch of a status and an unknown type: the count, type 1 with its body, type 99 alone.
  Bytes arguments = nettest::Words({2, 1, 7, 0, 99});
  Reader r = Body(Ask(18, arguments), 18);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 1u);
  r.U32();  // paused
  EXPECT_EQ(r.U32(), 7u);
  r.S32();  // frame rate
  r.U32();  // memory
  EXPECT_EQ(r.U64(), 0u);
  r.String();
  EXPECT_EQ(r.U32(), 0u);  // the profiler block: no frame counted
  EXPECT_EQ(r.U32(), 99u);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(m_debug.Count("Debug_ReadCommand: unknown command 99\n"), 1);
}

TEST_F(DebugLinkTest, StatusReportsThePauseTheRateAndTheLogWhichItEmpties) {
  StartAndLogIn();
  Debug_SetPaused(false);
  // Two counted frames at 30 and 61 frames per second: a mean of 45 (truncated).
  g_Debug.debugger.frameRateSum = 30.0 + 61.0;
  g_Debug.debugger.frameCount = 2;
  Debug_CaptureLog("line one\n");
  Reader r = Body(Ask(1, nettest::Words({42, 0x2})), 1);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 42u);
  EXPECT_EQ(r.S32(), 45);
  r.U32();
  EXPECT_EQ(r.U64(), 0u);
  EXPECT_NE(r.String().find("line one\n"), std::string::npos);
  EXPECT_EQ(r.U32(), 0u);  // the profiler block: no frame counted
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(g_support.frameLoop.sleepOption);  // switch bit 1: pacing off

  // Paused, with nothing counted since: paused 1, the rate field the most negative integer, the
  // log emptied by the last status; bit 1 clear turns pacing back on.
  Ask(3, {}, 100);
  Reader again = Body(Ask(1, nettest::Words({1, 0})), 1);
  EXPECT_EQ(again.U32(), 1u);
  again.U32();
  EXPECT_EQ(again.S32(), INT32_MIN);
  again.U32();
  again.U64();
  EXPECT_EQ(again.String().find("line one"), std::string::npos);
  EXPECT_TRUE(g_support.frameLoop.sleepOption);
}

TEST_F(DebugLinkTest, RestartAndPickedInstance) {
  StartAndLogIn();
  g_Debug.debugger.pickedInstance = 100007;
  Reader r = Body(Ask(14), 14);
  EXPECT_EQ(r.S32(), 100007);
  EXPECT_TRUE(r.AtEnd());
  Ask(13, {}, 100);
  EXPECT_EQ(Run_GetNewRoom(), kNewRoomRestart);
}

TEST_F(DebugLinkTest, TheWaitingGameEntersItsFirstRoomAtTheFirstResume) {
  StartAndLogIn();
  const int32_t room = Room_Add();
  g_room.table.order.SetLength(1);
  g_room.table.order[0] = room;
  Debug_BeginWaiting();
  EXPECT_EQ(m_output.Count("...Waiting for debugger to connect...\n"), 1);
  EXPECT_TRUE(Debug_IsPaused());
  // The profiler waits in its debugger mode, off until a status poll enables it.
  EXPECT_TRUE(CProfiler::State().initialised);
  EXPECT_TRUE(CProfiler::State().streamMode);
  EXPECT_FALSE(CProfiler::State().enabled);
  DebuggerFrame();
  EXPECT_EQ(g_room.run.current, nullptr);
  nettest::SendBytes(m_client, Request(4));
  nettest::Settle();
  DebuggerFrame();
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_FALSE(Debug_IsWaitingForStart());
  ASSERT_NE(g_room.run.current, nullptr);
}

TEST_F(DebugLinkTest, TheGameStructureNamesARoomWithoutCreationCodeByOneWord) {
  StartAndLogIn();
  Room_Add();
  // Two game strings (the second entry without a text) and one of code compiled at run time.
  Bytes data = nettest::Words({0, 5});
  for (char ch : std::string("hello")) data.push_back(static_cast<uint8_t>(ch));
  data.push_back(0);
  const uint32_t entries[] = {4, 0};
  StringTable_Set(data.data(), data.size(), entries, 2);
  Strings_AddRuntime("later");
  Reader r = Body(Ask(2), 2);
  EXPECT_EQ(r.U32(), DebugTag("VER_"));
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.U32(), 0u);
  // The tags go out with their bytes reversed.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.bytes[r.at]), 4), "EDOC");
  EXPECT_EQ(r.U32(), DebugTag("CODE"));
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), DebugTag("OBJ_"));
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), DebugTag("SCRT"));
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), DebugTag("FUNC"));
  for (uint32_t n = r.U32(); n > 0; --n) r.String();
  for (uint32_t n = r.U32(); n > 0; --n) r.String();
  for (uint32_t n = r.U32(); n > 0; --n) {
    r.U32();
    r.String();
  }
  EXPECT_EQ(r.U64(), 0u);  // the string table is named by no address
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.String(), "hello");
  EXPECT_EQ(r.String(), "<null>");
  EXPECT_EQ(r.String(), "later");
  EXPECT_EQ(r.U32(), DebugTag("CCOD"));
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.String(), "__newroom0");
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), DebugTag("TMLN"));
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.failed);
  StringTable_Clear();
}

// While a dialog holds the main thread, the worker thread answers: the login and a status poll
// go through without the main thread polling.
TEST_F(DebugLinkTest, TheWorkerThreadAnswersWhileTheMainThreadIsHeld) {
  ASSERT_TRUE(Debug_StartServer(m_port));
  StartDebuggerThread();
  m_client = nettest::ConnectTo(m_port);
  EXPECT_EQ(nettest::ReadBytes(m_client, 18, 2000), debugtest::Greeting());
  nettest::SendBytes(m_client, debugtest::LoginWords());
  EXPECT_EQ(nettest::ReadBytes(m_client, 12, 2000), debugtest::LoginReplyWords());
  nettest::SendBytes(m_client, Request(1, nettest::Words({5, 0})));
  Reader r = Body(debugtest::ReadReply(m_client, 2000), 1);
  r.U32();
  EXPECT_EQ(r.U32(), 5u);
  StopDebuggerThread();
  EXPECT_TRUE(Debug_IsConnected());
  // Stopped: nothing answers until the main thread polls again.
  nettest::SendBytes(m_client, Request(14));
  EXPECT_TRUE(debugtest::ReadReply(m_client, 100).empty());
  Poll();
  EXPECT_FALSE(debugtest::ReadReply(m_client, 1000).empty());
}

// ---- Breakpoints ----

class DebugBreakpointTest : public DebugLinkTest {
 protected:
  void SetUp() override {
    DebugLinkTest::SetUp();
    InitGlobalVariables();
    g_base.errorSuppressed.store(true);
    // push.e 2 | push.d 3.0 (an operand of two words) | add | conv | ret
    m_words = testsupport::Assemble("push.e 2\n push.d 3\n add.d.i\n conv.d.v\n ret.v");
    m_entry = GameCodeEntry{"gml_Script_sum", m_words.data(), static_cast<int32_t>(m_words.size() * 4)};
    GameData_SetCodeChunk(&m_entry, 1);
  }
  double Run() {
    VMBuffer code(m_words.data(), static_cast<int32_t>(m_words.size() * 4), false);
    ScriptValue result{};
    VMExecute("test", nullptr, nullptr, &code, &result, nullptr, nullptr);
    const double value = result.Kind() == VALUE_REAL ? result.real : -1;
    ReleaseValue(&result);
    return value;
  }
  // Logged in, a breakpoint set through the link at the code's first word, the game running.
  void BreakAtTheFirstWord() {
    StartAndLogIn();
    Bytes set = nettest::Words({1});
    debugtest::PutU64(&set, VMCodeAddress(0, 0));
    nettest::PutU32(&set, 1);
    Ask(8, set, 100);
    ASSERT_EQ(m_words[0], kBreakpointWord);
    Debug_SetPaused(false);
  }
  int32_t UsedSlots() const {
    int32_t used = 0;
    for (const BreakpointSlot& slot : g_VM.breakpoints) used += slot.address != nullptr;
    return used;
  }

  std::vector<uint32_t> m_words;
  GameCodeEntry m_entry{};
};

TEST_F(DebugBreakpointTest, AddressesAreCheckedAndTheSameAddressTakesOneSlot) {
  const std::vector<uint32_t> before = m_words;
  struct Case {
    uint64_t address;
    const char* why;
  };
  const Case refused[] = {
      {VMCodeAddress(0, 2), "not 4-aligned"},
      {VMCodeAddress(0, 8), "the operand of push.d"},
      {VMCodeAddress(0, static_cast<uint32_t>(m_words.size() * 4)), "past the code"},
      {VMCodeAddress(1, 0), "no such code entry"},
      {4, "code id 0 names no entry"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(VMAddBreakpoint(c.address), kBreakpointNone) << c.why;
  }
  EXPECT_EQ(UsedSlots(), 0);
  EXPECT_EQ(m_words, before);

  EXPECT_EQ(VMAddBreakpoint(VMCodeAddress(0, 0)), 0);
  EXPECT_EQ(VMAddBreakpoint(VMCodeAddress(0, 4)), 1);
  EXPECT_EQ(VMAddBreakpoint(VMCodeAddress(0, 0)), 0);
  EXPECT_EQ(UsedSlots(), 2);
  EXPECT_EQ(VMRemoveBreakpoint(VMCodeAddress(0, 0)), 0);
  EXPECT_EQ(VMRemoveBreakpoint(VMCodeAddress(0, 0)), kBreakpointNone);
  EXPECT_EQ(m_words, before);
}

TEST_F(DebugBreakpointTest, The256thBreakpointIsNotRecorded) {
  // One long code entry of 300 one-word instructions.
  std::vector<uint32_t> many(300, m_words[0]);
  const GameCodeEntry entry{"long", many.data(), static_cast<int32_t>(many.size() * 4)};
  GameData_SetCodeChunk(&entry, 1);
  for (uint32_t i = 0; i < 255; ++i) ASSERT_EQ(VMAddBreakpoint(VMCodeAddress(0, 4 * i)), static_cast<int32_t>(i));
  EXPECT_EQ(VMAddBreakpoint(VMCodeAddress(0, 4 * 255)), kBreakpointNone);
  EXPECT_EQ(UsedSlots(), 255);
  VMLiftAndClearBreakpoints();
}

TEST_F(DebugBreakpointTest, CommandEightSetsAndClearsThroughTheLink) {
  StartAndLogIn();
  Bytes set = nettest::Words({2});
  debugtest::PutU64(&set, VMCodeAddress(0, 16));
  nettest::PutU32(&set, 1);
  debugtest::PutU64(&set, VMCodeAddress(0, 6));  // refused: not aligned
  nettest::PutU32(&set, 1);
  Ask(8, set, 100);
  EXPECT_EQ(UsedSlots(), 1);
  EXPECT_EQ(m_words[4], kBreakpointWord);  // put in place after the poll

  // A count beyond what arrived stops at the last whole entry.
  Bytes clear = nettest::Words({1000});
  debugtest::PutU64(&clear, VMCodeAddress(0, 16));
  nettest::PutU32(&clear, 0);
  Ask(8, clear, 100);
  EXPECT_EQ(UsedSlots(), 0);
  EXPECT_NE(m_words[4], kBreakpointWord);
}

// The machine stops at a breakpoint and holds the game; the debugger reads the status (paused,
// the profiler enabled by the poll but paused by the stop) and then goes away: the code's words
// are the loaded ones again, no breakpoint is left, the game runs on with pacing on and the
// profiler off.
TEST_F(DebugBreakpointTest, ADisconnectWhilePausedReleasesTheGame) {
  const std::vector<uint32_t> loaded = m_words;
  ASSERT_NO_FATAL_FAILURE(BreakAtTheFirstWord());
  FrameLoop_SetSleep(false);

  std::atomic<uint32_t> pausedSeen{99};
  std::atomic<int32_t> rateSeen{0};
  std::atomic<bool> profilerPausedSeen{false};
  std::atomic<bool> profilerEnabledSeen{false};
  const int client = m_client;
  std::thread debugger([&] {
    // Waits until the game is held, asks for the status (bit 0: enable the profiler, bit 1:
    // pacing off), then leaves.
    for (int i = 0; i < 200 && !g_Debug.debugger.inPauseLoop; ++i) usleep(5000);
    nettest::SendBytes(client, Request(1, nettest::Words({0, 0x3})));
    Reader r{debugtest::ReadReply(client)};
    r.U32();
    r.U32();
    r.U32();
    pausedSeen = r.U32();
    r.U32();
    rateSeen = r.S32();
    // The reply was sent after the switches were applied; the game is still held.
    profilerEnabledSeen = CProfiler::State().enabled;
    profilerPausedSeen = CProfiler::State().paused;
    shutdown(client, SHUT_RDWR);
  });
  const double result = Run();
  debugger.join();
  EXPECT_EQ(result, 5.0);
  EXPECT_EQ(pausedSeen.load(), 1u);
  EXPECT_EQ(rateSeen.load(), INT32_MIN);
  EXPECT_EQ(m_output.Count("Debugger disconnected\n"), 1);
  EXPECT_EQ(m_words, loaded);
  EXPECT_EQ(UsedSlots(), 0);
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_TRUE(g_support.frameLoop.sleepOption);
  EXPECT_TRUE(profilerEnabledSeen.load());
  EXPECT_TRUE(profilerPausedSeen.load());
  EXPECT_FALSE(CProfiler::State().enabled);
  EXPECT_FALSE(g_profilerFlag.active);
}

// A run-time error while the debugger is connected holds the game in place of the error dialog,
// also in the middle of a step: the debugger sees it held with the error text kept for it and the
// break words out of the code; its resume lets the game go on with the error ignored, the text
// cleared and the break words back.
TEST_F(DebugBreakpointTest, ARunTimeErrorHoldsTheGameForTheDebugger) {
  Code_InstallErrorReporter();
  ASSERT_NO_FATAL_FAILURE(BreakAtTheFirstWord());
  Run_SetRunning(true);
  g_Debug.debugger.stepKind = 1;  // a step over was under way

  std::atomic<uint32_t> pausedSeen{99};
  std::atomic<bool> wordLifted{false};
  std::string errorSeen;
  const int client = m_client;
  std::thread debugger([&] {
    for (int i = 0; i < 200 && !g_Debug.debugger.inPauseLoop; ++i) usleep(5000);
    errorSeen = g_Debug.debugger.lastError;
    wordLifted = m_words[0] != kBreakpointWord;
    nettest::SendBytes(client, Request(1, nettest::Words({0, 0})));
    Reader r{debugtest::ReadReply(client)};
    for (int i = 0; i < 3; ++i) r.U32();
    pausedSeen = r.U32();
    nettest::SendBytes(client, Request(4));
  });
  testsupport::MessageBoxRecorder boxes(MessageBoxAnswer::Abort);
  ShowRuntimeError("broken thing", false);
  debugger.join();
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(pausedSeen.load(), 1u);
  EXPECT_EQ(errorSeen, "\r\n" + std::string(43, '_') + "\r\nbroken thing");
  EXPECT_TRUE(wordLifted.load());
  EXPECT_EQ(m_words[0], kBreakpointWord);
  EXPECT_TRUE(g_Debug.debugger.lastError.empty());
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_FALSE(Error_IsEnding());
  EXPECT_TRUE(Run_IsRunning());
  EXPECT_STREQ(Error_GetLast(), "broken thing");
  VMLiftAndClearBreakpoints();
}

// ---- The ping ----

TEST_F(DebugLinkTest, ThePingGoesToTheConfiguredHostEveryHalfSecondUntilLogin) {
  int32_t udpPort = 0;
  const int listener = nettest::LoopbackSocket(SOCK_DGRAM, &udpPort);
  Debug_SetDebuggerAddress("127.0.0.1", udpPort);
  ASSERT_TRUE(Debug_StartServer(m_port));
  EXPECT_EQ(m_output.Count("DebuggerCreateIPSocket\n"), 1);
  ASSERT_GE(g_Debug.debugger.pingSlot, 0);
  PingIP();
  PingIP();  // within 500,000 microseconds of the first: nothing
  const Bytes datagram = nettest::ReadBytes(listener, 64, 1000);
  Bytes expected = nettest::Words({0xDEADC0DE, 12, 8});
  for (char ch : std::string("TWS:Ping")) expected.push_back(static_cast<uint8_t>(ch));
  EXPECT_EQ(datagram, expected);
  EXPECT_EQ(m_output.Count("PingIP 127.0.0.1 Port:" + std::to_string(udpPort) + "\n"), 1);
  EXPECT_TRUE(nettest::ReadBytes(listener, 64, 100).empty());

  ASSERT_EQ(Connect(), debugtest::Greeting());
  ASSERT_EQ(Login(), debugtest::LoginReplyWords());
  EXPECT_EQ(g_Debug.debugger.pingSlot, -1);
  EXPECT_EQ(m_output.Count("DebuggerDestroyIPSocket 0\n"), 1);
  close(listener);
}

}  // namespace
