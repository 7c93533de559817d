// The call-tree profiler: the tree it builds, the debugger block byte for byte, the dump file's
// lines, the frame and pause rules, growth and the limits, all under a test clock.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "buffer/Buffer_Standard.h"
#include "debug/Profiler.h"
#include "os/OS_Clock.h"
#include "os/OS_Paths.h"
#include "support/LoadSave.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;

namespace {

// A clock that moves when the test says, and by `g_perRead` more at every reading.
int64_t g_now = 0;
int64_t g_perRead = 0;
int64_t Frequency() { return 1000000; }
int64_t Counter() {
  const int64_t now = g_now;
  g_now += g_perRead;
  return now;
}
uint32_t TickCount() { return static_cast<uint32_t>(g_now / 1000); }
void SleepMs(int64_t ms) { g_now += ms * 1000; }
void Advance(int64_t us) { g_now += us; }
const TimingClockSource kTestClock = {Frequency, Counter, TickCount, SleepMs, Advance};

const char* BuiltinName(int32_t index) {
  static const char* const names[] = {"abs", "sqrt"};
  return index >= 0 && index < 2 ? names[index] : nullptr;
}
const char* CodeName(int32_t id) {
  if (id == 5) return "Script.alpha";
  if (id == 6) return "Script.beta";
  return nullptr;
}
const ProfilerNameSource kNames = {BuiltinName, CodeName};

// The little-endian bytes of a block, written the way the test expects them.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
};

class ProfilerTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_now = 0;
    g_perRead = 0;
    Timing_SetClockSource(&kTestClock);
    Timing_Init();
    g_now = 1000;  // a frame start of 0 would read as "the previous frame was not profiled"
    CProfiler::SetNameSource(&kNames);
    m_oldConsole = DebugConsole;
    DebugConsole = &m_console;
  }
  void TearDown() override {
    CProfiler::Shutdown();
    CProfiler::SetNameSource(nullptr);
    DebugConsole = m_oldConsole;
    Timing_SetClockSource(nullptr);
    SetGameFilePath(nullptr);
    RuntimeTest::TearDown();
  }

  // Debugger mode, enabled.
  static void StartStream() {
    CProfiler::Init(nullptr, 0);
    CProfiler::SetEnabled(true);
  }
  // A region of `us` microseconds around whatever `inner` does.
  template <typename Inner>
  static void Region(int32_t kind, int32_t id, int64_t us, Inner inner) {
    CProfiler::Push(kind, id);
    g_now += us;
    inner();
    CProfiler::Pop();
  }
  static void Region(int32_t kind, int32_t id, int64_t us) {
    Region(kind, id, us, [] {});
  }
  // The block SendToDebugger writes into a fresh grow buffer.
  static std::vector<uint8_t> Block() {
    Buffer_Standard buffer(16, BUFFER_GROW, 1);
    CProfiler::SendToDebugger(&buffer);
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_Position);
  }

  RecordingConsole m_console;
  tagIConsole* m_oldConsole = nullptr;
  TempDir m_dir;
};

TEST_F(ProfilerTest, TheBlockHoldsTotalsNodesAndTheStreamByteForByteAndThenStartsAfresh) {
  StartStream();
  // Frame 1 (1000 us): code 5 (600 us) holding built-in 0 (200 us).
  CProfiler::BeginFrame();
  Region(1, 5, 300, [] { Region(0, 0, 200); g_now += 100; });
  g_now += 400;
  CProfiler::EndFrame();
  // Frame 2 (600 us): a game step of 500 us, nothing inside.
  CProfiler::BeginFrame();
  CProfiler::BeginStep();
  g_now += 500;
  CProfiler::EndStep();
  g_now += 100;
  CProfiler::EndFrame();

  Bytes expected;
  expected.U32(2).F32(1.6f).F32(0.5f).F32(1.0f).U32(4);
  expected.U32(0).U32(0).U32(0).U32(1).U32(0xFFFFFFFF);              // the root
  expected.U32(100005).U32(1).U32(600).U32(2).U32(3);               // code 5
  expected.U32(0).U32(1).U32(200).U32(0xFFFFFFFF).U32(0xFFFFFFFF);  // built-in 0 under it
  expected.U32(600021).U32(1).U32(500).U32(0xFFFFFFFF).U32(0xFFFFFFFF);  // DoAStep
  expected.U32(1);
  // Frame records: frame us, step us, n, then {code, us in the frame, next << 16 | first}.
  expected.U32(1000).U32(0).U32(3);
  expected.U32(0).U32(0).U32(0xFFFF0001).U32(100005).U32(600).U32(0xFFFF0002).U32(0).U32(200).U32(0xFFFFFFFF);
  expected.U32(600).U32(500).U32(4);
  expected.U32(0).U32(0).U32(0xFFFF0001).U32(100005).U32(0).U32(0x00030002).U32(0).U32(0).U32(0xFFFFFFFF);
  expected.U32(600021).U32(500).U32(0xFFFFFFFF);
  EXPECT_EQ(Block(), expected.data);

  const ProfilerState& p = CProfiler::State();
  EXPECT_EQ(p.frameCount, 0);
  EXPECT_EQ(p.nodeCount, 1);
  EXPECT_EQ(p.streamCount, 0);
  EXPECT_EQ(p.frameTotal + p.stepTotal + p.periodTotal, 0u);
}

TEST_F(ProfilerTest, APollWithoutACountedFrameOrInsideAFrameIsTheWordZeroAndKeepsTheData) {
  StartStream();
  EXPECT_EQ(Block(), Bytes().U32(0).data);  // nothing counted yet

  CProfiler::BeginFrame();
  Region(1, 5, 10);
  CProfiler::EndFrame();
  CProfiler::BeginFrame();
  EXPECT_EQ(Block(), Bytes().U32(0).data);  // a frame is in progress
  EXPECT_EQ(CProfiler::State().frameCount, 1);
  EXPECT_EQ(CProfiler::State().nodeCount, 2);
  CProfiler::EndFrame();
  // Both frames: two nodes, two stream records of 3 + 2 x 3 words.
  const std::vector<uint8_t> block = Block();
  EXPECT_EQ(block.size(), 4u * (5 + 2 * 5 + 1 + 2 * 9));
  EXPECT_EQ(block[0], 2);
}

TEST_F(ProfilerTest, OnlyTheRootGivesNoNodeRecordsAndStreamRecordsWithoutTriples) {
  StartStream();
  for (int frame = 0; frame < 2; ++frame) {
    CProfiler::BeginFrame();
    g_now += 250;
    CProfiler::EndFrame();
  }
  Bytes expected;
  expected.U32(2).F32(0.5f).F32(0.0f).F32(0.25f).U32(1).U32(1);
  expected.U32(250).U32(0).U32(1).U32(250).U32(0).U32(1);
  EXPECT_EQ(Block(), expected.data);
}

TEST_F(ProfilerTest, APushThatAddsANodeLeavesItsTimeOutOfEveryRegionAndPublishesItForThePacing) {
  StartStream();
  g_perRead = 10;  // every clock reading takes 10 us
  CProfiler::BeginFrame();
  Region(1, 5, 0);
  CProfiler::EndFrame();
  const ProfilerState& p = CProfiler::State();
  // The first visit adds the node: Push read t0, then t1 (its own 10 us); Pop read 10 us after t1.
  EXPECT_EQ(p.overhead, 10u);
  EXPECT_EQ(p.nodes[1].total, 10u);
  EXPECT_EQ(p.frameTotal, 30u);  // 40 us from the frame's start to its end, less the 10
  CProfiler::BeginFrame();
  EXPECT_EQ(CProfiler::FrameOverhead(), 10u);
  EXPECT_EQ(CProfiler::State().overhead, 0u);
  // A later visit of the same path only walks the tree: one reading opens the region and one
  // closes it, and no time is set aside.
  Region(1, 5, 0);
  CProfiler::EndFrame();
  EXPECT_EQ(p.overhead, 0u);
  EXPECT_EQ(p.nodes[1].calls, 2u);
  EXPECT_EQ(p.nodes[1].total, 20u);
  EXPECT_EQ(p.frameTotal, 60u);  // the second frame: 30 us over three readings

  // A game step reads the clock once at each end, shared by the step and its region.
  CProfiler::BeginFrame();
  CProfiler::BeginStep();
  CProfiler::EndStep();
  CProfiler::EndFrame();
  EXPECT_EQ(p.nodes[2].key, 6u << 28 | 21u);
  // BeginStep's reading, the Push's second one (it added the node: 10 us of overhead), then
  // EndStep's: the region and the step each take the 10 us after the overhead.
  EXPECT_EQ(p.overhead, 10u);
  EXPECT_EQ(p.nodes[2].total, 10u);
  EXPECT_EQ(p.lastStep, 10u);
}

TEST_F(ProfilerTest, TheSameBuiltinUnderTwoScriptsIsTwoNodesAndOneDumpLine) {
  const std::string file = m_dir.file("prof.txt");
  SetGameFilePath("/games/test/game.win");
  CProfiler::Init(file.c_str(), 0);
  for (int frame = 0; frame < 2; ++frame) {
    CProfiler::BeginFrame();
    CProfiler::BeginStep();
    Region(1, 5, 1000, [] { Region(0, 1, 3000); });
    Region(1, 6, 2000, [] { Region(0, 1, 1000); Region(0, 1, 1000); Region(0, 99, 500); });
    Region(6, 20, 100);
    Region(2, 3, 100);
    CProfiler::EndStep();
    g_now += 2000;
    CProfiler::EndFrame();
  }
  // The tree keeps the built-in under each script.
  int builtinNodes = 0;
  for (int32_t i = 0; i < CProfiler::State().nodeCount; ++i) builtinNodes += CProfiler::State().nodes[i].key == 1;
  EXPECT_EQ(builtinNodes, 2);

  CProfiler::Finish();
  EXPECT_EQ(m_console.Text(), "Dumping profile data to " + file + "\n");
  // Per frame: step 8.7 ms, frame 10.7 ms; sqrt 3 + 2 ms in 1 + 2 calls, merged.
  EXPECT_EQ(ReadFile(file),
            "/games/test/game.win (Win32)\n"
            "\n"
            "Frame Count:                   2\n"
            "Frame total ms:                21\n"
            "Average frame time(ms):        10.70\n"
            "Average step time(ms):         8.70\n"
            "\n"
            "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"
            "[DoAStep]                                          8.700        8.700        1.000\n"
            "sqrt                                               5.000        1.667        3.000\n"
            "Script.beta                                        4.500        4.500        1.000\n"
            "Script.alpha                                       4.000        4.000        1.000\n"
            "<?>                                                0.500        0.500        1.000\n"
            "[RoomSpeedSync]                                    0.100        0.100        1.000\n"
            "<?>                                                0.100        0.100        1.000\n");
}

TEST_F(ProfilerTest, ADumpWithoutCountedFramesOrCompletedCallsPrintsZeros) {
  const std::string file = m_dir.file("prof.txt");
  CProfiler::Init(file.c_str(), 0);
  CProfiler::BeginFrame();
  CProfiler::Push(1, 5);  // never closed: the game ended inside it
  CProfiler::Dump();
  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("Average frame time(ms):        0.00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Script.alpha                                       0.000        0.000        0.000\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
}

TEST_F(ProfilerTest, ADumpFileThatDoesNotOpenIsReportedAndTheNextDumpTriesAgain) {
  const std::string folder = m_dir.file("later");
  const std::string file = folder + "/prof.txt";
  CProfiler::Init(file.c_str(), 0);
  CProfiler::BeginFrame();
  Region(1, 5, 100);
  CProfiler::EndFrame();
  CProfiler::Dump();
  EXPECT_EQ(m_console.Text(), "Dumping profile data to " + file + "\n...FAILED to open file\n");
  std::filesystem::create_directory(folder);
  CProfiler::Finish();
  EXPECT_NE(ReadFile(file).find("Frame Count:                   1\n"), std::string::npos);
}

TEST_F(ProfilerTest, ThePeriodicDumpRewritesTheFileWithTheTotalsSinceInit) {
  const std::string file = m_dir.file("prof.txt");
  for (int32_t interval : {0, 5}) {
    SCOPED_TRACE(interval);
    std::filesystem::remove(file);
    CProfiler::Init(file.c_str(), interval);
    std::vector<int> dumpsAt;  // frames after which the file was (re)written
    for (int frame = 1; frame <= 13; ++frame) {
      CProfiler::BeginFrame();
      g_now += 1000000;  // one second per frame
      CProfiler::EndFrame();
      if (std::filesystem::exists(file)) {
        dumpsAt.push_back(frame);
        const std::string count = "Frame Count:                   " + std::to_string(frame) + "\n";
        EXPECT_NE(ReadFile(file).find(count), std::string::npos) << frame;
        std::filesystem::remove(file);
      }
    }
    // The first counted frame starts the period; a dump follows once more than 5 s have passed.
    EXPECT_EQ(dumpsAt, interval == 0 ? std::vector<int>{} : std::vector<int>({7, 13}));
    CProfiler::Finish();
    EXPECT_NE(ReadFile(file).find("Frame Count:                   13\n"), std::string::npos);
  }
}

TEST_F(ProfilerTest, ABareFileNameGoesIntoTheSaveAreaAndAnyOtherIsUsedAsGiven) {
  char saved[1024] = {};
  LoadSave_ResolveSavePath(saved, sizeof(saved), "prof.txt");
  const struct {
    const char* given;
    std::string used;
  } cases[] = {
      {"prof.txt", saved},
      {"./prof.txt", "./prof.txt"},
      {"out/prof.txt", "out/prof.txt"},
      {"/tmp/x/prof.txt", "/tmp/x/prof.txt"},
  };
  for (const auto& c : cases) {
    CProfiler::Init(c.given, 0);
    EXPECT_EQ(std::string(CProfiler::State().dumpFile), c.used) << c.given;
    EXPECT_TRUE(CProfiler::State().enabled);
  }
}

TEST_F(ProfilerTest, PausingMidFrameLeavesItUncountedAndTheNextFrameStartsAtTheRoot) {
  StartStream();
  CProfiler::BeginFrame();
  CProfiler::Push(1, 5);
  CProfiler::Push(0, 1);
  CProfiler::SetPaused(true);
  EXPECT_FALSE(g_profilerFlag.active);
  CProfiler::EndFrame();
  EXPECT_EQ(CProfiler::State().frameCount, 0);
  EXPECT_EQ(CProfiler::State().scopeCount, 2);  // left open

  CProfiler::BeginFrame();  // still paused: not profiled
  EXPECT_FALSE(g_profilerFlag.active);
  CProfiler::EndFrame();
  CProfiler::SetPaused(false);
  CProfiler::BeginFrame();
  EXPECT_TRUE(g_profilerFlag.active);
  EXPECT_EQ(CProfiler::State().scopeCount, 0);
  EXPECT_EQ(CProfiler::State().currentNode, 0);
  Region(1, 6, 10);
  CProfiler::EndFrame();
  const ProfilerState& p = CProfiler::State();
  EXPECT_EQ(p.frameCount, 1);
  EXPECT_EQ(p.nodes[0].firstChild, 1);
  EXPECT_EQ(p.nodes[1].nextSibling, 3);  // code 6 opened under the root, beside code 5
  EXPECT_EQ(p.nodes[3].calls, 1u);

  // Disabled, the same: nothing more is counted.
  CProfiler::BeginFrame();
  CProfiler::SetEnabled(false);
  EXPECT_FALSE(g_profilerFlag.active);
  CProfiler::EndFrame();
  EXPECT_EQ(CProfiler::State().frameCount, 1);
}

TEST_F(ProfilerTest, APopWithNoOpenRegionDoesNothing) {
  StartStream();
  CProfiler::BeginFrame();
  CProfiler::Pop();
  Region(1, 5, 10);
  CProfiler::Pop();
  CProfiler::EndFrame();
  EXPECT_EQ(CProfiler::State().nodes[1].calls, 1u);
  EXPECT_EQ(CProfiler::State().currentNode, 0);
}

TEST_F(ProfilerTest, TheNodeArrayGrowsAtCapacityLessOneKeepingIndicesAndKeysAreCut) {
  StartStream();
  CProfiler::BeginFrame();
  const ProfilerState& p = CProfiler::State();
  for (int32_t id = 0; id < 125; ++id) Region(0, id, 1);
  EXPECT_EQ(p.nodeCount, 126);
  EXPECT_EQ(p.nodeCapacity, 128);
  Region(0, 125, 1);
  EXPECT_EQ(p.nodeCapacity, 256);  // the count reached 127
  EXPECT_EQ(p.nodes[1].key, 0u);
  EXPECT_EQ(p.nodes[126].key, 125u);
  EXPECT_EQ(p.nodes[125].nextSibling, 126);
  // Kind cut to 4 bits, id to 28: kind 17 id 0x3000002A is kind 1 id 0x2A.
  Region(17, 0x3000002A, 1);
  EXPECT_EQ(p.nodes[127].key, 0x1000002Au);
  Region(1, 0x2A, 1);
  EXPECT_EQ(p.nodeCount, 128);
  EXPECT_EQ(p.nodes[127].calls, 2u);
}

TEST_F(ProfilerTest, AFrameThatWouldPassTheStreamCapIsNotCounted) {
  StartStream();
  // 1,000 nodes: 3,003 words a frame, so the cap of 16 Mi words holds 5,586 frames.
  CProfiler::BeginFrame();
  for (int32_t id = 0; id < 999; ++id) Region(0, id, 1);
  CProfiler::EndFrame();
  const int64_t perFrame = 3 + 3 * 1000;
  const int64_t fit = kProfileStreamMaxWords / perFrame;
  for (int64_t frame = 1; frame < fit + 3; ++frame) {
    CProfiler::BeginFrame();
    CProfiler::EndFrame();
  }
  const ProfilerState& p = CProfiler::State();
  EXPECT_EQ(p.frameCount, fit);
  EXPECT_EQ(p.streamCount, fit * perFrame);
  const std::vector<uint8_t> block = Block();
  int32_t frames = 0;
  std::memcpy(&frames, block.data(), 4);
  EXPECT_EQ(frames, fit);
  // The header, the node records, the flag and exactly F frame records.
  EXPECT_EQ(static_cast<int64_t>(block.size()), 4 * (5 + 5 * 1000 + 1 + fit * perFrame));
}

}  // namespace
