// The guarded heap: every block carries a 16-byte header (size, two magic words, 0) and is
// counted, and running out of memory is fatal, so no caller ever sees an allocation fail.
//
// Threads: any thread may call anything. Counters are per-thread shares (plain load and store, no
// locked instruction) summed when read: exact while no other thread allocates. Blocks of up to 112
// bytes come from per-thread lists of slots (of 64 or 128 bytes) in chunks of our own, without a lock; larger ones are
// recorded in a registry of 64 shards, each behind a spin lock held for a probe or two.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace MemoryManager {

// Which of the per-thread counters a SummedCounter reads.
enum class CounterKind : int { kBytes, kBlocks, kAllocs };

// One of the memory manager's counters, read like an atomic: the sum of every thread's share plus
// what store() set and what threads counted after their share was given back (at thread exit).
template <typename T, CounterKind kKind>
class SummedCounter {
 public:
  constexpr SummedCounter() = default;
  SummedCounter(const SummedCounter&) = delete;
  SummedCounter& operator=(const SummedCounter&) = delete;
  // The order is accepted for the atomic's interface; every share is read relaxed.
  T load(std::memory_order = std::memory_order_seq_cst) const;
  // Makes load() answer `value` (while no other thread counts).
  void store(T value);
  operator T() const { return load(); }
  // Counts `amount` outside every thread's share (a locked add): for a thread that is ending.
  void AddUnshared(int64_t amount) { m_base.fetch_add(amount, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> m_base{0};
};

constexpr uint32_t kMagic1 = 0xDEADC0DEu;
constexpr uint32_t kMagic2 = 0xBAADB00Bu;
constexpr uint32_t kHeaderSize = 16;

// The memory manager's process-wide record: the statistics and the hooks of the fatal handler.
struct ProcessRecord {
  SummedCounter<int32_t, CounterKind::kBytes> TotalBytes;
  SummedCounter<int32_t, CounterKind::kBlocks> BlockCount;
  std::atomic<int32_t> FrameCount{0};
  // Blocks handed out since the start (never goes down): what a piece of work allocated is the
  // difference across it.
  SummedCounter<int64_t, CounterKind::kAllocs> AllocCount;
  // Installed by SetOutOfMemoryNotice and SetProcessExit below; null is the default.
  std::atomic<void (*)(const char* caption, const char* text)> outOfMemoryNotice{nullptr};
  std::atomic<void (*)(int status)> processExit{nullptr};
};
// The process's own: never reset, constant-initialised, so allocations made by other units'
// static constructors are counted whatever order they run in.
extern ProcessRecord g_memory;

// size 0 answers null. The source file and line are accepted and not recorded.
void* Alloc(uint32_t size, const char* file, int line, bool clear = true);
// Grows only: a block whose size is not below `size` comes back unchanged. The bytes added are
// zero unless `clear` is false (then they hold whatever the C runtime left there).
void* ReAlloc(void* p, uint32_t size, const char* file, int line, bool clear = true);
// Null does nothing; a block that is not ours goes to the C runtime's free.
void Free(void* p);
void* SetLength(void** p, uint32_t size, const char* file, int line);
int32_t GetSize(const void* p);
// The size of a block this manager handed out, read from its header without asking the registry;
// `p` must be such a block (not null).
uint32_t OwnBlockSize(const void* p);
bool IsManaged(const void* p);

void EnterMainLoop(int32_t count, const char* title);
void NextFrame();
// ReportTotal, which writes the total on the console, is in base/VCL.h.

// ---- Texts: every text below is a new block the caller frees with Free ----

// Room for a text of `length` bytes: the terminator is written at [length], the bytes before it
// are left for the caller to fill. A length no block can hold is out of memory (fatal).
char* NewText(size_t length);
// Whether the block holding `text` (a text's block, never null) can take a text of `length` bytes
// and its terminator where it is, so that a new text may be written over the old one: true for a
// block of ours of that size, or a small block whose slot has the room (its size is raised to
// length + 1 and counted as a block grown), and for any other block whose present text is at least
// `length` bytes long; false, nothing changed, otherwise.
bool FitText(char* text, size_t length);
// A copy of the text with its terminator in a new block; null for null.
char* DuplicateText(const char* text);
// A copy of `length` bytes of `text` followed by a terminator, in a new block.
char* DuplicateText(const char* text, size_t length);
// The text printf would give; an empty text when the format cannot be written.
char* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Typed helpers for arrays of T.
template <typename T>
T* AllocArray(uint32_t count, const char* file, int line) {
  return static_cast<T*>(Alloc(static_cast<uint32_t>(count * sizeof(T)), file, line, true));
}

}  // namespace MemoryManager

// The fatal handler: shows "Out of Memory!" and ends the process with status -1.
[[noreturn]] void OutOfMemoryHandler();
int InstallOutOfMemoryHandler();

// How the fatal handler shows its message (caption "Fatal Memory Error", text "Out of Memory!"):
// the message-box layer installs a notice at start-up (OS_InstallMessageNotices in
// os/MessageBox.h). Without one, "Fatal Memory Error: Out of Memory!" is written on stderr. Null
// restores that default.
using OutOfMemoryNoticeFn = void (*)(const char* caption, const char* text);
void SetOutOfMemoryNotice(OutOfMemoryNoticeFn fn);

// How the process ends after a fatal failure; tests replace it with one that throws or
// records the status. The replacement must not return.
using ProcessExitFn = void (*)(int status);
void SetProcessExit(ProcessExitFn fn);
[[noreturn]] void ExitProcessWith(int status);
