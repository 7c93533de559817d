#include "platform/MemoryManager.h"

#include <immintrin.h>
#include <sched.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RUNNER_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RUNNER_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RUNNER_POISON(p, n) ((void)(p), (void)(n))
#define RUNNER_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace MemoryManager {

constinit ProcessRecord g_memory;

namespace {

// ---- The counters ----

// One thread's share of the counters. Only the thread that holds the share writes it; anyone may
// read it. Shares are never freed: a thread that ends gives its share back (inUse false) with the
// counts in it, and the next new thread takes it over and goes on counting from there.
struct ThreadShare {
  std::atomic<int64_t> counts[3] = {};
  std::atomic<bool> inUse{false};
  ThreadShare* next = nullptr;  // set before the share is published, never changed
};

// Every share ever made, newest first; pushed with compare-and-swap, never unlinked.
constinit std::atomic<ThreadShare*> g_shares{nullptr};

// This thread's share: null before its first count and after its exit handler ran (then counts
// go to the shared base with locked adds).
constinit thread_local ThreadShare* t_share = nullptr;
constinit thread_local bool t_exited = false;

void ReleaseThreadSlots();

struct ShareRelease {
  ~ShareRelease() {
    ReleaseThreadSlots();
    if (t_share != nullptr) t_share->inUse.store(false, std::memory_order_release);
    t_share = nullptr;
    t_exited = true;
  }
};

ThreadShare* TakeShare() {
  for (ThreadShare* s = g_shares.load(std::memory_order_acquire); s != nullptr; s = s->next) {
    bool free = false;
    if (!s->inUse.load(std::memory_order_relaxed) &&
        s->inUse.compare_exchange_strong(free, true, std::memory_order_acquire)) {
      return s;
    }
  }
  // From the C runtime, not from this manager, and never freed (it stays reachable in the list).
  void* raw = std::calloc(1, sizeof(ThreadShare));
  if (raw == nullptr) OutOfMemoryHandler();
  ThreadShare* share = new (raw) ThreadShare();
  share->inUse.store(true, std::memory_order_relaxed);
  ThreadShare* head = g_shares.load(std::memory_order_relaxed);
  do {
    share->next = head;
  } while (!g_shares.compare_exchange_weak(head, share, std::memory_order_release, std::memory_order_relaxed));
  return share;
}

// This thread's share, taken on its first count; null once the thread is ending.
[[gnu::noinline]] ThreadShare* FirstShare() {
  if (t_exited) return nullptr;
  static thread_local ShareRelease release;  // gives the share back when the thread ends
  (void)&release;
  t_share = TakeShare();
  return t_share;
}

void Add(ThreadShare* share, int index, int64_t amount) {
  std::atomic<int64_t>& count = share->counts[index];
  count.store(count.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

// Count for a thread without a share yet (it takes one) or ending (the shared base counts).
[[gnu::noinline]] void CountUnshared(int64_t bytes, int32_t blocks, int32_t allocs) {
  ThreadShare* share = t_share;
  if (share == nullptr) share = FirstShare();
  if (share == nullptr) {
    g_memory.TotalBytes.AddUnshared(bytes);
    if (blocks != 0) g_memory.BlockCount.AddUnshared(blocks);
    if (allocs != 0) g_memory.AllocCount.AddUnshared(allocs);
    return;
  }
  Add(share, static_cast<int>(CounterKind::kBytes), bytes);
  if (blocks != 0) Add(share, static_cast<int>(CounterKind::kBlocks), blocks);
  if (allocs != 0) Add(share, static_cast<int>(CounterKind::kAllocs), allocs);
}

inline void Count(int64_t bytes, int32_t blocks, int32_t allocs) {
  ThreadShare* share = t_share;
  if (share == nullptr) [[unlikely]] {
    CountUnshared(bytes, blocks, allocs);
    return;
  }
  Add(share, static_cast<int>(CounterKind::kBytes), bytes);
  if (blocks != 0) Add(share, static_cast<int>(CounterKind::kBlocks), blocks);
  if (allocs != 0) Add(share, static_cast<int>(CounterKind::kAllocs), allocs);
}

int64_t SumShares(CounterKind kind) {
  int64_t sum = 0;
  for (ThreadShare* s = g_shares.load(std::memory_order_acquire); s != nullptr; s = s->next) {
    sum += s->counts[static_cast<int>(kind)].load(std::memory_order_relaxed);
  }
  return sum;
}

// ---- The registry ----

// A lock for a few instructions' work: taking it is one exchange, giving it back one plain store.
// A waiter spins briefly, then yields the processor.
class SpinLock {
 public:
  void lock() {
    for (int spins = 0; m_held.exchange(true, std::memory_order_acquire); ) {
      while (m_held.load(std::memory_order_relaxed)) {
        if (++spins < 64) {
          _mm_pause();
        } else {
          sched_yield();
        }
      }
    }
  }
  void unlock() { m_held.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> m_held{false};
};

// ---- Small blocks ----
//
// A block of up to kSmallMax bytes lives in a slot (its header included) in a chunk of kChunkSize
// bytes aligned to its size. There are two classes of slot, kSlotSizes[0] and kSlotSizes[1] bytes
// (the smallest that holds the block and its header is taken), and each chunk holds slots of one
// class. Chunks come from the C runtime and are never given back; their addresses, with their
// class in the low bits, are in a table that is only ever added to and is read without a lock, so
// whether an address is in a chunk of ours is known without touching its bytes. Each thread keeps
// the slots it frees in a list of its own per class and takes from it first: making and freeing a
// small block takes no lock. Slots move to and from a shared pool per class (behind a lock) in
// batches: when a thread's list runs dry, when it grows past kThreadSlotsMax, and when the thread
// ends.
//
// A free slot keeps its size word, has its first magic word cleared (so it is not a block) and
// holds the link to the next free slot in its last header bytes; its block bytes are poisoned for
// the address sanitizer, so a use after free is still caught.
//
// Under the address sanitizer small blocks come from the C runtime like the others: its leak
// checker cannot see a block left in a slot, and finding leaks matters more there than speed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSmallSlots = false;
#else
constexpr bool kSmallSlots = true;
#endif
constexpr int kSlotClasses = 2;
constexpr size_t kSlotSizes[kSlotClasses] = {64, 128};  // powers of two: a slot's offset is masked
static_assert((kSlotSizes[0] & (kSlotSizes[0] - 1)) == 0 && kSlotSizes[1] == 2 * kSlotSizes[0]);  // class k: 64 << k
constexpr uint32_t SlotMax(int slotClass) { return static_cast<uint32_t>(kSlotSizes[slotClass]) - kHeaderSize; }
constexpr uint32_t kSmallMax = SlotMax(kSlotClasses - 1);
constexpr size_t kChunkSize = size_t{1} << 16;
constexpr size_t kChunkTableSize = size_t{1} << 14;  // kept at most half full: 512 MiB of slots
constexpr size_t kThreadSlotsMax = 4096;
constexpr size_t kSlotBatch = 1024;

// The class of slot a block of `size` bytes (not above kSmallMax) takes.
inline int SlotClassFor(uint32_t size) { return size <= SlotMax(0) ? 0 : 1; }

constinit std::atomic<uintptr_t> g_chunks[kChunkTableSize] = {};
constinit std::atomic<size_t> g_chunkCount{0};

size_t ChunkHome(uintptr_t base) { return static_cast<size_t>(((base >> 16) * 0x9E3779B97F4A7C15ull) >> 50); }

// The class of the chunk at `base` (an entry is the base plus 1 + its class), or -1 when it is not
// one of ours.
int ChunkClass(uintptr_t base) {
  for (size_t i = ChunkHome(base);; i = (i + 1) & (kChunkTableSize - 1)) {
    const uintptr_t entry = g_chunks[i].load(std::memory_order_acquire);
    if ((entry & ~(uintptr_t{kChunkSize} - 1)) == base && entry != 0) return static_cast<int>((entry & 0xF) - 1);
    if (entry == 0) return -1;
  }
}

// The chunks this thread last found in the table, by the two bits above a chunk's offset, each as
// its table entry (zero for none). A chunk stays ours for good, so an entry never goes stale, and
// a free or a size query of a block in one of them skips the table.
constexpr size_t kSeenChunks = 4;
constinit thread_local uintptr_t t_seenChunks[kSeenChunks] = {};

uintptr_t& SeenChunk(uintptr_t base) { return t_seenChunks[(base / kChunkSize) & (kSeenChunks - 1)]; }

// The class of the chunk at `base`, or -1 when it is not one of ours, from the table; a chunk of
// ours is noted among this thread's seen ones.
[[gnu::noinline]] int LookUpChunk(uintptr_t base) {
  if (g_chunkCount.load(std::memory_order_relaxed) == 0) return -1;
  const int found = ChunkClass(base);
  if (found >= 0) SeenChunk(base) = base + 1 + static_cast<uintptr_t>(found);
  return found;
}

// Whether p lies in a chunk of ours; *slotStart tells whether it is where a slot's block begins,
// *slotClass the chunk's class of slot.
inline bool InChunk(const void* p, bool* slotStart, int* slotClass) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  const uintptr_t base = address & ~(uintptr_t{kChunkSize} - 1);
  // A seen entry for this base differs from it only in its low bits, 1 + the class.
  size_t found = (SeenChunk(base) ^ base) - 1;
  if (found >= kSlotClasses) [[unlikely]] {
    const int looked = LookUpChunk(base);
    if (looked < 0) return false;
    found = static_cast<size_t>(looked);
  }
  *slotClass = static_cast<int>(found);
  *slotStart = ((address - base) & ((size_t{kSlotSizes[0]} << found) - 1)) == kHeaderSize;
  return true;
}

char* NextFree(const char* slot) {
  char* next;
  std::memcpy(&next, slot + 8, sizeof(next));
  return next;
}
void SetNextFree(char* slot, char* next) { std::memcpy(slot + 8, &next, sizeof(next)); }

// A chain of free slots.
struct SlotList {
  char* first = nullptr;
  size_t count = 0;

  void Push(char* slot) {
    SetNextFree(slot, first);
    first = slot;
    ++count;
  }
  char* Pop() {
    char* slot = first;
    first = NextFree(slot);
    --count;
    return slot;
  }
  // The last slot of the list (found by walking it), null for an empty list.
  char* Last() const {
    char* slot = first;
    while (slot != nullptr && NextFree(slot) != nullptr) slot = NextFree(slot);
    return slot;
  }
  // Moves every slot of `other`, whose last slot is `otherLast`, to the front of this list.
  void Take(SlotList* other, char* otherLast) {
    if (other->first == nullptr) return;
    SetNextFree(otherLast, first);
    first = other->first;
    count += other->count;
    *other = SlotList{};
  }
  // Moves up to n slots from the front of this list into a new list; *partLast is its last slot.
  SlotList Split(size_t n, char** partLast) {
    SlotList part;
    *partLast = nullptr;
    while (part.count < n && first != nullptr) {
      char* slot = Pop();
      if (part.first == nullptr) *partLast = slot;
      part.Push(slot);
    }
    return part;
  }
};

struct SlotPool {
  SpinLock lock;
  SlotList slots[kSlotClasses];
};
SlotPool& Pool() {
  static SlotPool* pool = new SlotPool();  // never destroyed, as the registry
  return *pool;
}

constinit thread_local SlotList t_slots[kSlotClasses];

void ReleaseThreadSlots() {
  for (int k = 0; k < kSlotClasses; ++k) {
    if (t_slots[k].count == 0) continue;
    char* last = t_slots[k].Last();
    std::lock_guard<SpinLock> lock(Pool().lock);
    Pool().slots[k].Take(&t_slots[k], last);
  }
}

// A new chunk of the class carved into free slots on this thread's list; false when the chunk
// table is full or the C runtime has no memory (the caller then makes an ordinary block).
bool AddChunk(int slotClass) {
  static SpinLock chunkLock;
  std::lock_guard<SpinLock> lock(chunkLock);
  if (g_chunkCount.load(std::memory_order_relaxed) >= kChunkTableSize / 2) return false;
  char* chunk = static_cast<char*>(std::aligned_alloc(kChunkSize, kChunkSize));
  if (chunk == nullptr) return false;
  const uintptr_t base = reinterpret_cast<uintptr_t>(chunk);
  size_t i = ChunkHome(base);
  while (g_chunks[i].load(std::memory_order_relaxed) != 0) i = (i + 1) & (kChunkTableSize - 1);
  g_chunks[i].store(base + 1 + static_cast<uintptr_t>(slotClass), std::memory_order_release);
  g_chunkCount.fetch_add(1, std::memory_order_relaxed);
  const size_t slotSize = kSlotSizes[slotClass];
  for (size_t offset = kChunkSize; offset > 0; offset -= slotSize) {
    char* slot = chunk + offset - slotSize;
    std::memset(slot, 0, kHeaderSize);
    RUNNER_POISON(slot + kHeaderSize, SlotMax(slotClass));
    t_slots[slotClass].Push(slot);
  }
  return true;
}

// Fills this thread's empty list of the class from the pool, or from a new chunk; false when
// neither has a slot.
[[gnu::noinline]] bool RefillSlots(int slotClass) {
  SlotList& mine = t_slots[slotClass];
  {
    std::lock_guard<SpinLock> lock(Pool().lock);
    char* last = nullptr;
    SlotList batch = Pool().slots[slotClass].Split(kSlotBatch, &last);
    mine.Take(&batch, last);
  }
  return mine.first != nullptr || AddChunk(slotClass);
}

// A free slot of the class for this thread (its header not yet written); null when none can be
// had.
inline char* TakeSlot(int slotClass) {
  SlotList& mine = t_slots[slotClass];
  if (mine.first == nullptr && !RefillSlots(slotClass)) [[unlikely]] return nullptr;
  return mine.Pop();
}

// Gives a slot of an ending thread to the pool, or part of this thread's overfull list.
[[gnu::noinline]] void ReturnSlots(char* slot, int slotClass, bool threadEnding) {
  if (threadEnding) {
    std::lock_guard<SpinLock> lock(Pool().lock);
    Pool().slots[slotClass].Push(slot);
    return;
  }
  char* last = nullptr;
  SlotList part = t_slots[slotClass].Split(kSlotBatch, &last);
  std::lock_guard<SpinLock> lock(Pool().lock);
  Pool().slots[slotClass].Take(&part, last);
}

// Puts the slot of a small block back on this thread's list (or, for a thread that is ending, in
// the pool).
inline void GiveSlot(char* slot, int slotClass, bool threadEnding) {
  const uint32_t cleared = 0;
  std::memcpy(slot + 4, &cleared, sizeof(cleared));
  RUNNER_POISON(slot + kHeaderSize, SlotMax(slotClass));
  if (threadEnding) [[unlikely]] {
    ReturnSlots(slot, slotClass, true);
    return;
  }
  SlotList& mine = t_slots[slotClass];
  mine.Push(slot);
  if (mine.count > kThreadSlotsMax) [[unlikely]] ReturnSlots(nullptr, slotClass, false);
}

uint32_t* HeaderOf(const void* p) {
  return reinterpret_cast<uint32_t*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
}

bool HasMagic(const void* p) {
  uint32_t header[4];
  std::memcpy(header, static_cast<const char*>(p) - kHeaderSize, sizeof(header));
  return header[1] == kMagic1 && header[2] == kMagic2;
}

// Grows a block that is ours to `size` bytes (the new part zero-filled when `clear` says so) when
// it is smaller: answers the block's address afterwards, the old address for one that was big
// enough or grew in place. Null when the C runtime could not grow it (out of memory).
char* GrowBlock(void* p, uint32_t size, uint32_t* oldSize, bool clear) {
  uint32_t old;
  std::memcpy(&old, HeaderOf(p), sizeof(old));
  *oldSize = old;
  if (old >= size) return static_cast<char*>(p);
  if (size > UINT32_MAX - kHeaderSize) OutOfMemoryHandler();
  char* raw = static_cast<char*>(std::realloc(HeaderOf(p), static_cast<size_t>(size) + kHeaderSize));
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &size, sizeof(size));
  char* block = raw + kHeaderSize;
  if (clear) std::memset(block + old, 0, size - old);
  return block;
}

// Which addresses are ours. A block is recognised by its magic words, but those are only
// read once the registry says the address is one we handed out, so a foreign pointer is never
// read before its start.
//
// Each shard is an open-addressing hash set of addresses (linear probing, no allocation per
// entry), so that recording and forgetting a block costs one short lock and a probe or two.
class BlockRegistry {
 public:
  void Add(const void* p) {
    Shard& s = ShardOf(p);
    std::lock_guard<SpinLock> lock(s.lock);
    s.Insert(Key(p));
  }
  bool Contains(const void* p) {
    Shard& s = ShardOf(p);
    std::lock_guard<SpinLock> lock(s.lock);
    return s.Find(Key(p)) != nullptr;
  }
  // Grows the block at p when it is ours (false, nothing done, when it is not): *moved is its
  // address afterwards, *oldSize its size before. A block that moved is forgotten here; the
  // caller records the new address.
  bool Resize(void* p, uint32_t size, bool clear, void** moved, uint32_t* oldSize) {
    Shard& s = ShardOf(p);
    std::lock_guard<SpinLock> lock(s.lock);
    uintptr_t* slot = s.Find(Key(p));
    if (slot == nullptr || !HasMagic(p)) return false;
    char* block = GrowBlock(p, size, oldSize, clear);
    if (block == nullptr) OutOfMemoryHandler();
    if (block != p) s.EraseSlot(slot);
    *moved = block;
    return true;
  }
  // Forgets the address when it is ours and carries the magic words; answers whether it did.
  bool RemoveIfManaged(const void* p, bool (*hasMagic)(const void*)) {
    Shard& s = ShardOf(p);
    std::lock_guard<SpinLock> lock(s.lock);
    uintptr_t* slot = s.Find(Key(p));
    if (slot == nullptr || !hasMagic(p)) return false;
    s.EraseSlot(slot);
    return true;
  }

 private:
  // Slot markers: block addresses are at least 16-byte aligned, so neither is ever an address.
  static constexpr uintptr_t kEmpty = 0;
  static constexpr uintptr_t kErased = 1;

  static uintptr_t Key(const void* p) { return reinterpret_cast<uintptr_t>(p); }

  struct Shard {
    SpinLock lock;
    uintptr_t* slots = nullptr;  // capacity entries (a power of two), from the C runtime
    size_t capacity = 0;
    size_t live = 0;    // addresses held
    size_t erased = 0;  // kErased markers

    size_t Home(uintptr_t key) const {
      return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & (capacity - 1);
    }
    uintptr_t* Find(uintptr_t key) {
      if (capacity == 0) return nullptr;
      for (size_t i = Home(key);; i = (i + 1) & (capacity - 1)) {
        if (slots[i] == key) return &slots[i];
        if (slots[i] == kEmpty) return nullptr;
      }
    }
    void Insert(uintptr_t key) {
      if ((live + erased + 1) * 2 > capacity) Rehash(live + 1);
      size_t i = Home(key);
      uintptr_t* reuse = nullptr;
      for (;; i = (i + 1) & (capacity - 1)) {
        if (slots[i] == key) return;
        if (slots[i] == kErased && reuse == nullptr) reuse = &slots[i];
        if (slots[i] == kEmpty) break;
      }
      if (reuse != nullptr) {
        *reuse = key;
        --erased;
      } else {
        slots[i] = key;
      }
      ++live;
    }
    void EraseSlot(uintptr_t* slot) {
      *slot = kErased;
      --live;
      ++erased;
    }
    // Rebuilds the table with room for `needed` addresses at most half full, dropping markers.
    void Rehash(size_t needed) {
      size_t grown = capacity == 0 ? 64 : capacity;
      while (needed * 2 > grown) grown *= 2;
      if (grown == capacity && erased == 0) grown *= 2;
      uintptr_t* fresh = static_cast<uintptr_t*>(std::calloc(grown, sizeof(uintptr_t)));
      if (fresh == nullptr) OutOfMemoryHandler();
      uintptr_t* old = slots;
      const size_t oldCapacity = capacity;
      slots = fresh;
      capacity = grown;
      live = 0;
      erased = 0;
      for (size_t i = 0; i < oldCapacity; ++i) {
        if (old[i] != kEmpty && old[i] != kErased) {
          size_t k = Home(old[i]);
          while (slots[k] != kEmpty) k = (k + 1) & (capacity - 1);
          slots[k] = old[i];
          ++live;
        }
      }
      std::free(old);
    }
  };
  static constexpr size_t kShards = 64;
  Shard& ShardOf(const void* p) {
    uintptr_t v = reinterpret_cast<uintptr_t>(p) >> 4;
    return shards_[(v ^ (v >> 6) ^ (v >> 12)) % kShards];
  }
  Shard shards_[kShards];
};

BlockRegistry& Registry() {
  // Never destroyed: blocks may be released by exit-time destructors of other units.
  static BlockRegistry* registry = new BlockRegistry();
  return *registry;
}

}  // namespace

template <typename T, CounterKind kKind>
T SummedCounter<T, kKind>::load(std::memory_order) const {
  return static_cast<T>(m_base.load(std::memory_order_relaxed) + SumShares(kKind));
}

template <typename T, CounterKind kKind>
void SummedCounter<T, kKind>::store(T value) {
  m_base.store(static_cast<int64_t>(value) - SumShares(kKind), std::memory_order_relaxed);
}

template class SummedCounter<int32_t, CounterKind::kBytes>;
template class SummedCounter<int32_t, CounterKind::kBlocks>;
template class SummedCounter<int64_t, CounterKind::kAllocs>;

// A block from the C runtime, recorded in the registry.
[[gnu::noinline]] void* AllocLarge(uint32_t size, bool clear) {
  // A size whose header does not fit in 32 bits cannot be a real request.
  if (size > UINT32_MAX - kHeaderSize) OutOfMemoryHandler();
  char* raw = static_cast<char*>(std::malloc(static_cast<size_t>(size) + kHeaderSize));
  if (raw == nullptr) OutOfMemoryHandler();
  const uint32_t header[4] = {size, kMagic1, kMagic2, 0};
  std::memcpy(raw, header, sizeof(header));
  char* block = raw + kHeaderSize;
  if (clear) std::memset(block, 0, size);
  Registry().Add(block);
  Count(size, 1, 1);
  return block;
}

namespace {

// The common case of a small block, kept free of calls: a slot from this thread's list, its
// header written and the block counted in this thread's share. Null, with nothing done, when
// `size` is 0 or not small, or the thread has no share (its first block, or it is ending) or no
// free slot at hand: the general path then decides.
inline char* TakeSmallBlock(uint32_t size) {
  if (!kSmallSlots || size - 1u >= kSmallMax) return nullptr;
  ThreadShare* share = t_share;
  if (share == nullptr) [[unlikely]] return nullptr;
  SlotList& mine = t_slots[SlotClassFor(size)];
  if (mine.first == nullptr) [[unlikely]] return nullptr;
  char* slot = mine.Pop();
  const uint32_t header[4] = {size, kMagic1, kMagic2, 0};
  std::memcpy(slot, header, sizeof(header));
  Add(share, static_cast<int>(CounterKind::kBytes), size);
  Add(share, static_cast<int>(CounterKind::kBlocks), 1);
  Add(share, static_cast<int>(CounterKind::kAllocs), 1);
  char* block = slot + kHeaderSize;
  RUNNER_UNPOISON(block, size);
  return block;
}

// Alloc past TakeSmallBlock: size 0, a thread's first block, a refill of its slots, an ending
// thread and large blocks.
[[gnu::noinline]] void* AllocGeneral(uint32_t size, bool clear) {
  if (size == 0) return nullptr;
  if (kSmallSlots && size <= kSmallMax) {
    if (t_share == nullptr) [[unlikely]] FirstShare();  // so that the thread's slots go back when it ends
    if (!t_exited) [[likely]] {
      if (char* slot = TakeSlot(SlotClassFor(size))) [[likely]] {
        const uint32_t header[4] = {size, kMagic1, kMagic2, 0};
        std::memcpy(slot, header, sizeof(header));
        char* block = slot + kHeaderSize;
        RUNNER_UNPOISON(block, size);
        if (clear) std::memset(block, 0, size);
        Count(size, 1, 1);
        return block;
      }
    }
  }
  return AllocLarge(size, clear);
}

}  // namespace

void* Alloc(uint32_t size, const char* /*file*/, int /*line*/, bool clear) {
  if (char* block = TakeSmallBlock(size)) [[likely]] {
    if (clear) std::memset(block, 0, size);
    return block;
  }
  return AllocGeneral(size, clear);
}

namespace {
// IsManaged for an address in no chunk of ours, kept out of line: the chunk path (every small
// block) then saves no registers.
[[gnu::noinline]] bool IsManagedLarge(const void* p) { return Registry().Contains(p) && HasMagic(p); }
}  // namespace

bool IsManaged(const void* p) {
  if (p == nullptr) return false;
  bool slotStart = false;
  int slotClass = 0;
  if (InChunk(p, &slotStart, &slotClass)) return slotStart && HasMagic(p);
  return IsManagedLarge(p);
}

// Free of a block that is in no chunk: one visit to the registry both recognises it and forgets
// it (an address it does not know goes straight to the C runtime).
[[gnu::noinline]] void FreeLarge(void* p) {
  if (!Registry().RemoveIfManaged(p, &HasMagic)) {
    std::free(p);
    return;
  }
  uint32_t size;
  std::memcpy(&size, HeaderOf(p), sizeof(size));
  Count(-static_cast<int64_t>(size), -1, 0);
  std::free(HeaderOf(p));
}

namespace {
// Free of a small block by a thread without a share: one that has not counted yet takes its share,
// one that is ending gives the slot to the pool.
[[gnu::noinline]] void FreeSlotUnshared(void* p, int slotClass) {
  uint32_t size;
  std::memcpy(&size, HeaderOf(p), sizeof(size));
  Count(-static_cast<int64_t>(size), -1, 0);
  GiveSlot(reinterpret_cast<char*>(HeaderOf(p)), slotClass, t_exited);
}
}  // namespace

void Free(void* p) {
  if (p == nullptr) return;
  bool slotStart = false;
  int slotClass = 0;
  if (InChunk(p, &slotStart, &slotClass)) {
    // Inside a chunk but not a live block: freed twice, or not a block's start.
    if (!slotStart || !HasMagic(p)) std::abort();
    ThreadShare* share = t_share;
    if (share == nullptr) [[unlikely]] {
      FreeSlotUnshared(p, slotClass);
      return;
    }
    uint32_t size;
    std::memcpy(&size, HeaderOf(p), sizeof(size));
    Add(share, static_cast<int>(CounterKind::kBytes), -static_cast<int64_t>(size));
    Add(share, static_cast<int>(CounterKind::kBlocks), -1);
    GiveSlot(reinterpret_cast<char*>(HeaderOf(p)), slotClass, false);
    return;
  }
  FreeLarge(p);
}

void* ReAlloc(void* p, uint32_t size, const char* file, int line, bool clear) {
  if (p == nullptr) return Alloc(size, file, line, clear);
  bool slotStart = false;
  int slotClass = 0;
  if (InChunk(p, &slotStart, &slotClass)) {
    if (!slotStart || !HasMagic(p)) std::abort();  // a programming error: never go on
    const uint32_t old = OwnBlockSize(p);
    if (old >= size) return p;
    // A new block in place of the slot: the counts come out as for a block grown by the C runtime.
    char* grown = static_cast<char*>(Alloc(size, file, line, false));
    std::memcpy(grown, p, old);
    if (clear) std::memset(grown + old, 0, size - old);
    Free(p);
    return grown;
  }
  // One visit to the registry recognises the block and, when the C runtime moves it, forgets the
  // old address; only a moved block is recorded again.
  void* moved = nullptr;
  uint32_t old = 0;
  if (!Registry().Resize(p, size, clear, &moved, &old)) std::abort();  // a programming error: never go on
  if (old >= size) return p;
  Count(static_cast<int64_t>(size - old), 0, 1);
  if (moved != p) Registry().Add(moved);
  return moved;
}

namespace {
// NewText, inline for the text helpers.
inline char* MakeText(size_t length) {
  char* text = length < kSmallMax ? TakeSmallBlock(static_cast<uint32_t>(length + 1)) : nullptr;
  if (text == nullptr) [[unlikely]] {
    if (length > UINT32_MAX - kHeaderSize - 1) OutOfMemoryHandler();
    text = static_cast<char*>(AllocGeneral(static_cast<uint32_t>(length + 1), false));
  }
  text[length] = '\0';
  return text;
}

// Copies n bytes (fewer than 16) with at most two loads and two stores, reading nothing outside
// the n bytes.
inline void CopyShort(char* to, const char* from, size_t n) {
  if (n >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    // One to three bytes: the first, the middle and the last (some of them the same byte).
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}
}  // namespace

char* NewText(size_t length) { return MakeText(length); }

bool FitText(char* text, size_t length) {
  bool slotStart = false;
  int slotClass = 0;
  if (InChunk(text, &slotStart, &slotClass)) {
    if (!slotStart || !HasMagic(text)) return false;
    const uint32_t size = OwnBlockSize(text);
    if (length < size) return true;
    if (length >= SlotMax(slotClass)) return false;
    const uint32_t grown = static_cast<uint32_t>(length) + 1;
    std::memcpy(HeaderOf(text), &grown, sizeof(grown));
    RUNNER_UNPOISON(text, grown);
    Count(static_cast<int64_t>(grown - size), 0, 1);
    return true;
  }
  return strnlen(text, length) == length;
}

char* DuplicateText(const char* text, size_t length) {
  char* copy = MakeText(length);
  if (length < 16) {
    CopyShort(copy, text, length);
  } else {
    std::memcpy(copy, text, length);
  }
  return copy;
}

char* DuplicateText(const char* text) {
  return text == nullptr ? nullptr : DuplicateText(text, std::strlen(text));
}

char* FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  char* text = NewText(length > 0 ? static_cast<size_t>(length) : 0);
  if (length > 0) std::vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
  va_end(again);
  return text;
}

void* SetLength(void** p, uint32_t size, const char* file, int line) {
  *p = ReAlloc(*p, size, file, line);
  return *p;
}

uint32_t OwnBlockSize(const void* p) {
  uint32_t size;
  std::memcpy(&size, HeaderOf(p), sizeof(size));
  return size;
}

namespace {
// The last address GetSize found where a slot's block begins in a chunk of ours: one for good, as
// chunks are never given back, so asking about it again reads only its magic words.
constinit thread_local const void* t_knownSlot = nullptr;
}  // namespace

int32_t GetSize(const void* p) {
  if (p == nullptr) return 0;
  if (p != t_knownSlot) {
    bool slotStart = false;
    int slotClass = 0;
    if (!InChunk(p, &slotStart, &slotClass)) {
      if (!IsManagedLarge(p)) return 0;
    } else if (!slotStart) {
      return 0;
    } else {
      t_knownSlot = p;
    }
  }
  if (!HasMagic(p)) return 0;
  uint32_t size;
  std::memcpy(&size, HeaderOf(p), sizeof(size));
  return static_cast<int32_t>(size & 0x7FFFFFFFu);
}

void EnterMainLoop(int32_t /*count*/, const char* /*title*/) {}

void NextFrame() { g_memory.FrameCount.fetch_add(1, std::memory_order_relaxed); }

}  // namespace MemoryManager

void SetProcessExit(ProcessExitFn fn) { MemoryManager::g_memory.processExit.store(fn); }

void SetOutOfMemoryNotice(OutOfMemoryNoticeFn fn) { MemoryManager::g_memory.outOfMemoryNotice.store(fn); }

void ExitProcessWith(int status) {
  if (ProcessExitFn fn = MemoryManager::g_memory.processExit.load()) {
    fn(status);
  } else {
    std::exit(status);
  }
  std::abort();  // a replacement that returns must not let the caller go on
}

void OutOfMemoryHandler() {
  if (OutOfMemoryNoticeFn notice = MemoryManager::g_memory.outOfMemoryNotice.load()) {
    notice("Fatal Memory Error", "Out of Memory!");
  } else {
    std::fprintf(stderr, "%s: %s\n", "Fatal Memory Error", "Out of Memory!");
  }
  ExitProcessWith(-1);
}

int InstallOutOfMemoryHandler() {
  std::set_new_handler([] { OutOfMemoryHandler(); });
  return 0;
}

namespace {
// Installed before the program's other static constructors run.
__attribute__((constructor(101))) void InstallOutOfMemoryHandlerEarly() { InstallOutOfMemoryHandler(); }
}  // namespace
