#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/VCL.h"
#include "platform/MemoryManager.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;

namespace {

struct Counters {
  int32_t bytes, blocks;
  static Counters Now() { return {MemoryManager::g_memory.TotalBytes.load(), MemoryManager::g_memory.BlockCount.load()}; }
  bool operator==(const Counters& o) const { return bytes == o.bytes && blocks == o.blocks; }
};

bool AllZero(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) if (b[i] != 0) return false;
  return true;
}

TEST(MemoryManager, HeaderAndCountersFollowEveryBlock) {
  Counters start = Counters::Now();
  EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
  MemoryManager::Free(nullptr);
  EXPECT_TRUE(Counters::Now() == start);

  char* p = static_cast<char*>(MemoryManager::Alloc(10, __FILE__, __LINE__, true));
  ASSERT_NE(p, nullptr);
  uint32_t header[4];
  std::memcpy(header, p - 16, sizeof(header));
  EXPECT_EQ(header[0], 10u);
  EXPECT_EQ(header[1], 0xDEADC0DEu);
  EXPECT_EQ(header[2], 0xBAADB00Bu);
  EXPECT_EQ(header[3], 0u);
  EXPECT_TRUE(AllZero(p, 10));
  EXPECT_EQ(MemoryManager::GetSize(p), 10);
  EXPECT_TRUE(MemoryManager::IsManaged(p));
  Counters after = Counters::Now();
  EXPECT_EQ(after.bytes - start.bytes, 10);
  EXPECT_EQ(after.blocks - start.blocks, 1);

  MemoryManager::Free(p);
  EXPECT_TRUE(Counters::Now() == start);
}

TEST(MemoryManager, ReAllocOnlyGrowsAndZeroFillsWhatItAdds) {
  Counters start = Counters::Now();
  char* p = static_cast<char*>(MemoryManager::Alloc(10, __FILE__, __LINE__, true));
  std::memset(p, 0xAB, 10);

  EXPECT_EQ(MemoryManager::ReAlloc(p, 4, __FILE__, __LINE__), p);
  EXPECT_EQ(MemoryManager::GetSize(p), 10);
  EXPECT_EQ(MemoryManager::ReAlloc(p, 0, __FILE__, __LINE__), p);

  char* q = static_cast<char*>(MemoryManager::ReAlloc(p, 20, __FILE__, __LINE__));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(MemoryManager::GetSize(q), 20);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<unsigned char>(q[i]), 0xAB);
  EXPECT_TRUE(AllZero(q + 10, 10));
  EXPECT_EQ(Counters::Now().bytes - start.bytes, 20);
  EXPECT_EQ(Counters::Now().blocks - start.blocks, 1);

  void* viaSetLength = q;
  MemoryManager::SetLength(&viaSetLength, 40, __FILE__, __LINE__);
  EXPECT_EQ(MemoryManager::GetSize(viaSetLength), 40);
  EXPECT_EQ(MemoryManager::OwnBlockSize(viaSetLength), 40u);
  // A growth the C runtime must move: the new address is ours, the old one no longer.
  void* keep = MemoryManager::Alloc(16, __FILE__, __LINE__, true);
  void* before = viaSetLength;
  MemoryManager::SetLength(&viaSetLength, 1 << 20, __FILE__, __LINE__);
  EXPECT_TRUE(MemoryManager::IsManaged(viaSetLength));
  if (viaSetLength != before) {
    EXPECT_FALSE(MemoryManager::IsManaged(before));
  }
  EXPECT_EQ(Counters::Now().bytes - start.bytes, (1 << 20) + 16);
  MemoryManager::Free(keep);
  MemoryManager::Free(viaSetLength);

  void* fresh = MemoryManager::ReAlloc(nullptr, 8, __FILE__, __LINE__);
  EXPECT_TRUE(AllZero(fresh, 8));
  MemoryManager::Free(fresh);
  EXPECT_EQ(MemoryManager::ReAlloc(nullptr, 0, __FILE__, __LINE__), nullptr);
  EXPECT_TRUE(Counters::Now() == start);
}

TEST(MemoryManager, ForeignPointersAreNotManaged) {
  Counters start = Counters::Now();
  void* foreign = std::malloc(32);
  std::memset(foreign, 0, 32);
  EXPECT_FALSE(MemoryManager::IsManaged(foreign));
  EXPECT_EQ(MemoryManager::GetSize(foreign), 0);
  char* block = static_cast<char*>(MemoryManager::Alloc(64, __FILE__, __LINE__, true));
  EXPECT_FALSE(MemoryManager::IsManaged(block + 32));
  EXPECT_FALSE(MemoryManager::IsManaged(nullptr));
  MemoryManager::Free(foreign);  // goes to the C runtime, counters untouched
  MemoryManager::Free(block);
  EXPECT_TRUE(Counters::Now() == start);
}

// GetSize asked about one address again and again (as a text store asks about the text it writes
// over) answers as it did the first time: the block's size while it lives, 0 once it is freed, the
// new block's size once the address is handed out again, and 0 for an address inside a block, a
// foreign block and a freed large block asked about in between.
TEST(MemoryManager, GetSizeOfOneAddressFollowsItsBlock) {
  const Counters start = Counters::Now();
  char* p = static_cast<char*>(MemoryManager::Alloc(20, __FILE__, __LINE__, true));
  EXPECT_EQ(MemoryManager::GetSize(p), 20);
  EXPECT_EQ(MemoryManager::GetSize(p), 20);
  EXPECT_EQ(MemoryManager::GetSize(p + 16), 0);
  EXPECT_EQ(MemoryManager::GetSize(p), 20);
  void* foreign = std::malloc(24);
  std::memset(foreign, 0, 24);
  EXPECT_EQ(MemoryManager::GetSize(foreign), 0);
  char* large = static_cast<char*>(MemoryManager::Alloc(4000, __FILE__, __LINE__, true));
  EXPECT_EQ(MemoryManager::GetSize(large), 4000);
  EXPECT_EQ(MemoryManager::GetSize(p), 20);
  MemoryManager::Free(large);
  EXPECT_EQ(MemoryManager::GetSize(large), 0);
  MemoryManager::Free(p);
  EXPECT_EQ(MemoryManager::GetSize(p), 0);
  // The freed small block's place is the next one of its class handed out.
  char* again = static_cast<char*>(MemoryManager::Alloc(30, __FILE__, __LINE__, true));
  EXPECT_EQ(MemoryManager::GetSize(again), 30);
  EXPECT_EQ(MemoryManager::GetSize(p), again == p ? 30 : 0);
  MemoryManager::Free(again);
  std::free(foreign);
  EXPECT_TRUE(Counters::Now() == start);
}

TEST(MemoryManagerDeathTest, ReAllocOfAForeignPointerStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void* foreign = std::malloc(16);
        MemoryManager::ReAlloc(foreign, 32, __FILE__, __LINE__);
      },
      "");
}

// Blocks of up to 112 bytes come from slots of the manager's own chunks (of two sizes, split at
// 48); they behave as every other block: no two overlap, an address inside one is not a block, a
// freed one is no longer ours, and growing one past its slot keeps its bytes.
TEST(MemoryManager, SmallBlocksBehaveAsEveryOtherBlock) {
  constexpr uint32_t kLargest = 112;
  const Counters start = Counters::Now();
  std::vector<char*> blocks;
  for (uint32_t size = 1; size <= kLargest; ++size) {
    char* p = static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
    ASSERT_NE(p, nullptr);
    uint32_t header[4];
    std::memcpy(header, p - 16, sizeof(header));
    EXPECT_EQ(header[0], size);
    EXPECT_EQ(header[1], 0xDEADC0DEu);
    EXPECT_EQ(header[2], 0xBAADB00Bu);
    EXPECT_EQ(header[3], 0u);
    EXPECT_TRUE(AllZero(p, size)) << size;
    EXPECT_EQ(MemoryManager::GetSize(p), static_cast<int32_t>(size));
    EXPECT_TRUE(MemoryManager::IsManaged(p));
    std::memset(p, static_cast<int>(size), size);
    blocks.push_back(p);
  }
  EXPECT_EQ(Counters::Now().blocks - start.blocks, static_cast<int64_t>(kLargest));
  EXPECT_EQ(Counters::Now().bytes - start.bytes, static_cast<int32_t>(kLargest * (kLargest + 1) / 2));
  EXPECT_FALSE(MemoryManager::IsManaged(blocks[20] + 8));
  EXPECT_FALSE(MemoryManager::IsManaged(blocks[80] + 64));
  for (uint32_t size = 1; size <= kLargest; ++size) {
    const char* p = blocks[size - 1];
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], static_cast<char>(size)) << size;
  }

  // Past the small slots, and from the small class into the larger.
  for (uint32_t from : {48u, kLargest}) {
    const uint32_t to = from + 52;
    char* grown = static_cast<char*>(MemoryManager::ReAlloc(blocks[from - 1], to, __FILE__, __LINE__));
    EXPECT_FALSE(MemoryManager::IsManaged(blocks[from - 1]));
    blocks[from - 1] = grown;
    EXPECT_EQ(MemoryManager::GetSize(grown), static_cast<int32_t>(to));
    for (uint32_t i = 0; i < from; ++i) EXPECT_EQ(grown[i], static_cast<char>(from));
    EXPECT_TRUE(AllZero(grown + from, 52));
  }
  EXPECT_EQ(Counters::Now().bytes - start.bytes, static_cast<int32_t>(kLargest * (kLargest + 1) / 2 + 2 * 52));

  for (char* p : blocks) {
    MemoryManager::Free(p);
    EXPECT_FALSE(MemoryManager::IsManaged(p));
  }
  EXPECT_TRUE(Counters::Now() == start);
}

TEST(MemoryManagerDeathTest, FreeingASmallBlockTwiceStopsTheProgram) {
#if defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer small blocks come from the C runtime, not from slots, and a second
  // free of one is the sanitizer's to catch: whether it does depends on what its allocator reused.
  GTEST_SKIP() << "small blocks have no slots under the address sanitizer";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (uint32_t size : {8u, 100u}) {
    EXPECT_DEATH(
        {
          void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, true);
          MemoryManager::Free(p);
          MemoryManager::Free(p);
        },
        "");
  }
}

TEST(MemoryManager, ReportTotalPrintsTheExactLine) {
  TempDir dir;
  LogSettings saved = g_baseProcess.log;
  g_baseProcess.log.debugOutputWanted = true;
  g_baseProcess.log.debugOutputFile = dir.file("debug.txt");
  int32_t before = MemoryManager::g_memory.TotalBytes.load();
  // Bring the total to exactly 128 bytes for the report, then put it back.
  MemoryManager::g_memory.TotalBytes.store(0);
  void* a = MemoryManager::Alloc(100, __FILE__, __LINE__, true);
  void* b = MemoryManager::Alloc(28, __FILE__, __LINE__, true);
  MemoryManager::ReportTotal();
  MemoryManager::Free(a);
  MemoryManager::Free(b);
  MemoryManager::g_memory.TotalBytes.store(before);
  g_baseProcess.log = saved;
  EXPECT_EQ(ReadFile(dir.file("debug.txt")), "Total memory used = 128(0x00000080) bytes\r\n");
}

TEST(MemoryManager, OutOfMemoryShowsTheBoxAndExitsWithMinusOne) {
  MessageBoxRecorder boxes;
  ProcessExitTrap trap;
  Counters start = Counters::Now();
  // Sizes whose header addition overflows 32 bits must not become tiny blocks.
  for (uint32_t size : {0xFFFFFFF1u, 0xFFFFFFFFu}) {
    try {
      MemoryManager::Alloc(size, __FILE__, __LINE__, true);
      ADD_FAILURE() << "allocation of " << size << " returned";
    } catch (const ProcessExited& e) {
      EXPECT_EQ(e.status, -1);
    }
  }
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Fatal Memory Error");
  EXPECT_EQ(boxes.boxes()[0].text, "Out of Memory!");
  EXPECT_TRUE(Counters::Now() == start);
}

TEST(MemoryManager, TextHelpersMakeExactTerminatedBlocks) {
  Counters start = Counters::Now();
  char* room = MemoryManager::NewText(3);
  EXPECT_EQ(MemoryManager::GetSize(room), 4);
  EXPECT_EQ(room[3], '\0');
  char* copy = MemoryManager::DuplicateText("abcdef", 3);
  EXPECT_STREQ(copy, "abc");
  EXPECT_EQ(MemoryManager::DuplicateText(nullptr), nullptr);
  // No length cap: a long formatted text is written whole.
  const std::string wide(300, 'x');
  char* formatted = MemoryManager::FormatText("%s|%d|%g", wide.c_str(), -7, 0.5);
  EXPECT_EQ(std::string(formatted), wide + "|-7|0.5");
  EXPECT_EQ(MemoryManager::GetSize(formatted), static_cast<int32_t>(wide.size() + 8));  // with the terminator
  for (char* p : {room, copy, formatted}) MemoryManager::Free(p);
  EXPECT_TRUE(Counters::Now() == start);
}

// A text's block takes a new text in place when it has the room: always one no longer than the text
// it holds; a longer one only by growing where it is (a small block within its slot), its size and
// the counters then following, as for a block made that size. Nothing changes when it does not fit.
TEST(MemoryManager, FitTextKeepsTheBlockWhereTheNewTextHasRoom) {
  const Counters start = Counters::Now();
  char* text = MemoryManager::DuplicateText("abcd");
  const Counters made = Counters::Now();
  for (size_t length : {0, 1, 4}) {
    EXPECT_TRUE(MemoryManager::FitText(text, length)) << length;
    EXPECT_EQ(MemoryManager::GetSize(text), 5) << length;
  }
  EXPECT_TRUE(Counters::Now() == made);
  const int64_t allocs = MemoryManager::g_memory.AllocCount.load();
  if (MemoryManager::FitText(text, 20)) {
    EXPECT_EQ(MemoryManager::GetSize(text), 21);
    EXPECT_EQ(Counters::Now().bytes, made.bytes + 16);
    EXPECT_EQ(MemoryManager::g_memory.AllocCount.load(), allocs + 1);  // counted as a block grown
    std::memset(text, 'y', 20);
    text[20] = '\0';
    EXPECT_EQ(std::string(text), std::string(20, 'y'));
  } else {
    EXPECT_EQ(MemoryManager::GetSize(text), 5);
    EXPECT_TRUE(Counters::Now() == made);
  }
  // Past any small block's slot, and past the text held in a block of the C runtime's.
  const int32_t size = MemoryManager::GetSize(text);
  const Counters before = Counters::Now();
  EXPECT_FALSE(MemoryManager::FitText(text, 200));
  EXPECT_EQ(MemoryManager::GetSize(text), size);
  EXPECT_TRUE(Counters::Now() == before);
  char foreign[8] = "abc";
  EXPECT_TRUE(MemoryManager::FitText(foreign, 3));
  EXPECT_FALSE(MemoryManager::FitText(foreign, 4));
  MemoryManager::Free(text);
  EXPECT_TRUE(Counters::Now() == start);
}

// Each thread counts in its own share; the counters read the sum, so blocks made on one thread
// and freed on another, and counts of threads that have ended, all stay in the totals.
TEST(MemoryManager, CountersSumEveryThreadsBlocks) {
  const Counters start = Counters::Now();
  const int64_t allocsBefore = MemoryManager::g_memory.AllocCount.load();
  constexpr int kThreads = 4;
  constexpr int kBlocks = 1000;
  std::vector<std::vector<void*>> kept(kThreads);
  for (int round = 0; round < 3; ++round) {  // later rounds take over the ended threads' shares
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&kept, t] {
        for (int i = 0; i < kBlocks; ++i) {
          void* p = MemoryManager::Alloc(8, __FILE__, __LINE__, true);
          if (i % 2 == 0) {
            MemoryManager::Free(p);
          } else {
            kept[t].push_back(p);
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  const Counters during = Counters::Now();
  EXPECT_EQ(during.blocks - start.blocks, 3 * kThreads * kBlocks / 2);
  EXPECT_EQ(during.bytes - start.bytes, 8 * 3 * kThreads * kBlocks / 2);
  EXPECT_EQ(MemoryManager::g_memory.AllocCount.load() - allocsBefore, 3 * kThreads * kBlocks);
  for (auto& blocks : kept) {
    for (void* p : blocks) MemoryManager::Free(p);  // freed on this thread
  }
  EXPECT_TRUE(Counters::Now() == start);
}

// Small blocks freed by a thread that never made one (its first count happens in Free), more of
// them than a thread keeps, go back through the shared pool: made again here they are whole
// blocks, none handed out twice, and the counters come back to where they started.
TEST(MemoryManager, FreedSlotsTravelBetweenThreads) {
  const Counters start = Counters::Now();
  constexpr int kBlocks = 10000;
  for (uint32_t size : {8u, 100u}) {
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) blocks.push_back(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
    std::thread([&blocks] {
      for (void* p : blocks) MemoryManager::Free(p);
    }).join();
    EXPECT_TRUE(Counters::Now() == start);
    std::vector<char*> again;
    for (int i = 0; i < kBlocks; ++i) {
      char* p = MemoryManager::DuplicateText(std::string(size - 1, static_cast<char>('a' + i % 26)).c_str());
      ASSERT_EQ(MemoryManager::GetSize(p), static_cast<int32_t>(size));
      again.push_back(p);
    }
    for (int i = 0; i < kBlocks; ++i) {
      ASSERT_EQ(again[i][0], static_cast<char>('a' + i % 26)) << i;
      ASSERT_EQ(again[i][size - 1], '\0');
    }
    std::vector<char*> sorted = again;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());  // none handed out twice
    for (char* p : again) MemoryManager::Free(p);
    EXPECT_TRUE(Counters::Now() == start);
  }
}

TEST(MemoryManager, FrameCountAdvancesOncePerFrame) {
  int32_t before = MemoryManager::g_memory.FrameCount.load();
  MemoryManager::EnterMainLoop(-1, "Current Memory Stats");
  MemoryManager::NextFrame();
  MemoryManager::NextFrame();
  EXPECT_EQ(MemoryManager::g_memory.FrameCount.load() - before, 2);
}

}  // namespace
