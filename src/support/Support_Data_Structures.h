// The script containers (ds_map, ds_list, ds_stack, ds_queue, ds_priority and ds_grid) with their
// text forms, the tables that name them by index, the marks through which a map or list owns
// other structures, and the comparison of stored values.
//
// Ownership: every container a script can name lives in its kind's table from its creation until
// it is destroyed by script, by a helper, or by the clearing or destruction of a map or list whose
// marked values name it. Containers own copies of everything they store (strings duplicated,
// arrays shared with one more reference). Nothing empties the tables at a room change or a game
// restart; DataStructures_Reset (a fresh process state) destroys everything.
//
// Main thread only: the tables and the precision are unsynchronised.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/Hash.h"
#include "platform/Numeric.h"
#include "platform/cARRAY_CLASS.h"
#include "variable/ScriptValue.h"

// ---- Marks ----

// Bits of a stored value's kind word that make its container own another structure. A mark
// counts only on a real (the low 16 bits of the kind word 0); the map mark is tested first.
enum DsValueMark : uint32_t {
  DS_MARK_MAP = 0x80000000u,   // the value is the index of a ds_map
  DS_MARK_LIST = 0x40000000u,  // the value is the index of a ds_list
};
constexpr uint32_t kDsMarkBits = DS_MARK_MAP | DS_MARK_LIST;

// A structure that a marked value names: the mark and the index (the real truncated toward zero).
struct DsMarkRef {
  uint32_t mark;
  int32_t index;
};
// Appends the structure a value names when the value carries a mark that counts.
void DsCollectMark(const ScriptValue* value, std::vector<DsMarkRef>* marks);
// Destroys each live structure in `marks` (emptying its slot), then the structures its own marks
// name, and so on, each once and without recursion. `keep` (the container being cleared, or
// null) is never destroyed.
void DsDestroyMarked(std::vector<DsMarkRef>* marks, const void* keep);

// The kind numbers of the ds_type_* constants.
enum DsKind : int32_t {
  DS_TYPE_MAP = 1,
  DS_TYPE_LIST = 2,
  DS_TYPE_STACK = 3,
  DS_TYPE_QUEUE = 4,
  DS_TYPE_GRID = 5,
  DS_TYPE_PRIORITY = 6,
};

// A copy of a value in a fresh record: the payload bytes its kind does not copy stay zero, so
// hashing or storing the record is deterministic.
inline ScriptValue DsCopyOf(const ScriptValue* v) {
  ScriptValue copy{};
  if (v->Kind() == VALUE_REAL) {  // a real owns nothing: its bits and kind word, as CopyValue copies them
    copy.bits = v->bits;
    copy.kind = v->kind;
    return copy;
  }
  CopyValue(&copy, v);
  return copy;
}

// ---- ds_map ----

// One entry: the map's own copies of key and value (marks included), released with the entry.
struct DsMapEntry {
  ScriptValue key{};
  ScriptValue value{};
  // The map's hash index (below): the entry's node in its bucket, and the next entry of the same
  // map whose key has the same hash, in bucket order.
  Hash<DsMapEntry>::Node* node = nullptr;
  DsMapEntry* sameHash = nullptr;
  DsMapEntry() = default;
  DsMapEntry(const ScriptValue* k, const ScriptValue* v);
  ~DsMapEntry();
  DsMapEntry(const DsMapEntry&) = delete;
  DsMapEntry& operator=(const DsMapEntry&) = delete;
};

// The hash of a key: for a value whose kind word is exactly 1 (a string) CRC32String of its text,
// for anything else CRC32Buffer of its 8 payload bytes (an int32 counts its 4 bytes and 4 zero
// bytes). The register is not inverted: "abc" hashes to 0xCADBBE3D and the real 1.0 to 0x3807EC16.
uint32_t DsMapKeyHash(const ScriptValue* key);

constexpr int32_t kDsMapDefaultBuckets = 4096;

// A hash map from values to values. Entries of one bucket keep the order they were added in, and
// iteration walks the buckets from 0 up, so the order depends on the bucket count.
//
// Beside the buckets the map keeps an index by the whole hash (open addressing, grown by
// doubling), so that a lookup in a map of many entries looks only at the entries of its hash
// rather than walk a bucket chain; it changes no order.
//
// Two keys are the same key when their hashes are equal and ValuesEqual holds: 1 and "1" are
// different keys, and so are 0 and -0 (their bit patterns differ). Every operation that looks a
// key up (Add, Set, Replace, Find, Exists, Delete) compares keys this way, so two keys whose
// hashes collide never overwrite or delete each other.
class CDS_Map {
 public:
  CDS_Map();  // 4096 buckets
  // A bucket count that is not a power of two from 1 to 65536 gives the default count.
  explicit CDS_Map(int32_t bucketCount);
  // Clear (destroying the marked structures), then frees the buckets.
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  // Adds a copy of key and value; false, changing nothing, when the key is present.
  bool Add(const ScriptValue* key, const ScriptValue* value);
  // Add with a string key; the value is `text` when it is not null, else `real`.
  bool AddStringKey(const char* key, double real, const char* text);
  // Replaces the key and value of the key's entry, or adds one. `out`, when given (an empty
  // record), receives a copy of the entry's previous value, or of `value` when one was added.
  void Set(const ScriptValue* key, const ScriptValue* value, ScriptValue* out = nullptr);
  // True when the present key's value was replaced (the stored key stays); false when the key
  // was absent and has been added.
  bool Replace(const ScriptValue* key, const ScriptValue* value);
  DsMapEntry* Find(const ScriptValue* key) const;
  bool Exists(const ScriptValue* key) const { return Find(key) != nullptr; }
  // Removes the key's entry (marked structures are not destroyed); false when absent.
  bool Delete(const ScriptValue* key);

  int32_t Size() const { return m_hash->Count(); }
  bool Empty() const { return m_hash->Count() == 0; }
  int32_t BucketCount() const { return m_hash->Mask() + 1; }

  // Entries in iteration order, or null. FindNext and FindPrevious walk from the first entry to
  // the first one whose key matches: the same kind (low 24 bits), texts equal byte by byte, reals
  // equal with ==, other kinds by their 8 payload bytes. Null when no key matches or there is no
  // neighbour.
  DsMapEntry* FindFirst() const;
  DsMapEntry* FindLast() const;
  DsMapEntry* FindNext(const ScriptValue* key) const;
  DsMapEntry* FindPrevious(const ScriptValue* key) const;

  // Empties this map (marked structures are not destroyed), then copies every entry of the
  // source in the source's iteration order, marks included, into this map's own buckets. A map
  // copied onto itself is left as it is.
  void Copy(const CDS_Map* source);
  // Destroys every live structure that a marked value names (and, through their marks, what
  // they own; never this map itself), then removes every entry. The buckets are kept.
  void Clear();
  // Removes every entry without destroying marked structures; when `marks` is given, the
  // structures the marked values name are appended to it.
  void RemoveAll(std::vector<DsMarkRef>* marks = nullptr);

  // The text form: per entry in iteration order a type digit (1: the key is a string, 2: the
  // value is), ":", the key, ":", the value, joined by ","; a string as two upper-case hex digits
  // per byte, anything else as the bytes of its 8-byte payload from the most significant down,
  // stopping where the rest are zero. Marks are not written. A new memory-manager text ("" for
  // an empty map).
  char* WriteText() const;
  // Empties the map (marked structures are not destroyed), then appends each entry of a text
  // form, without looking for an equal key, up to the end of the text. A real takes at most 8
  // bytes; digits are read as upper-case (other characters give other bytes, never a read or
  // write outside the text and the decoded value). Always true.
  bool ReadText(const char* text);

  // The hash, for walks with HashIterator (the debugger's map dump).
  Hash<DsMapEntry>* GetHash() const { return m_hash; }
  // A number no other map of the process had or will have: tells a map from a newer one that
  // took its slot (and perhaps its address) after it was destroyed.
  uint64_t Serial() const { return m_serial; }

 private:
  using Node = Hash<DsMapEntry>::Node;
  Node* FindNode(const ScriptValue* key, uint32_t hash) const;
  // FindNode of the key's hash, the memo of the last text key answering first (*hash then not
  // worked out); *hash holds the key's hash whenever the answer is null.
  Node* Lookup(const ScriptValue* key, uint32_t* hash) const;
  // A new entry at the end of its bucket: the memo forgotten, or (kRemember) made the new entry
  // where the key is a text, as after a lookup of the key that found nothing.
  template <bool kRemember = false>
  void Append(const ScriptValue* key, const ScriptValue* value, uint32_t hash);
  void RemoveNode(Node* node);
  void RemoveEveryNode();

  // The hash index: each used slot holds one hash and the first entry (in bucket order) whose
  // key has it.
  struct IndexSlotRecord {
    uint32_t hash;
    DsMapEntry* first;  // null: the slot is free
  };
  IndexSlotRecord* IndexSlot(uint32_t hash) const;
  void IndexAdd(DsMapEntry* entry, uint32_t hash);
  void IndexRemove(DsMapEntry* entry, uint32_t hash);
  void IndexRebuild(uint32_t slots);

  Hash<DsMapEntry>* m_hash;
  uint64_t m_serial;
  IndexSlotRecord* m_index = nullptr;
  uint32_t m_indexMask = 0;  // slots - 1; no block while 0
  int32_t m_indexUsed = 0;
  // The entry FindNode answered for the last text key looked up (a key whose kind word is exactly
  // a text, with a text), or null: the entry any key with the same text finds, as the same text
  // has the same hash. Forgotten whenever an entry is added or removed other than by a lookup's
  // own add, so that it is always FindNode's answer.
  mutable DsMapEntry* m_lastText = nullptr;
};

// ---- ds_list ----

// An indexed, growable sequence of values. Items are positions 0..count-1; the slots from count
// to capacity never own anything (they hold reals or undefined, new storage real 0) and become
// items again when Set writes beyond the end.
//
// New storage is not cleared when the array grows: the slots from max(count, written) up are
// storage no one wrote, which reads as real 0, and are cleared where they become items other than
// by an append (Set beyond the end, Copy, MakeItems). So a long run of appends writes each slot
// once.
class CDS_List {
 public:
  CDS_List() = default;
  // Clear (destroying the marked structures), then frees the array.
  virtual ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  // Appends a copy. The array grows by 16 slots while the capacity is below 128, else by an
  // eighth of it: 16, 32, ..., 128, 144, 162, 182, ...
  void Add(const ScriptValue* value) {
    if (!AddInPlace(value)) AddGrowing(value);
  }
  // Add of a real into an array with room: true when it appended, false (nothing changed) for
  // any other value or a full array.
  bool AddInPlace(const ScriptValue* value) {
    if (m_count < m_capacity && value->Kind() == VALUE_REAL) [[likely]] {  // a real owns nothing
      const ScriptValue copy = DsCopyOf(value);
      m_items[m_count] = copy;
      m_kindsHeld |= copy.kind;  // (a mark among them)
      ++m_count;
      return true;
    }
    return false;
  }
  // For 0 <= position <= count: moves the items from position up by one and stores a copy there
  // (growing by 16 slots when full); otherwise nothing.
  void Insert(int32_t position, const ScriptValue* value);
  // A negative position does nothing. A position at or past the end first makes count
  // position + 1 (growing the array to count + 16 slots when count reaches the capacity); the
  // positions in between keep their slots' contents (real 0 for new storage). `out`, when given
  // (an empty record), receives a copy of the slot's previous content.
  void Set(int32_t position, const ScriptValue* value, ScriptValue* out = nullptr);
  // For 0 <= position < count: the item is released and replaced by a copy; otherwise nothing.
  void Replace(int32_t position, const ScriptValue* value);
  // For 0 <= position < count: the item is released and the items after it move down by one.
  // The freed last slot holds a real with the high 32 payload bits of the item that was last
  // when that item was a real, else 0. Otherwise nothing.
  void Delete(int32_t position);
  // The item at the position, or null outside 0..count-1.
  const ScriptValue* GetItem(int32_t position) const {
    return position >= 0 && position < m_count ? &m_items[position] : nullptr;
  }
  // The same, for a caller that writes the item in place (a mark, a value of any kind).
  ScriptValue* ItemToWrite(int32_t position) {
    if (position < 0 || position >= m_count) return nullptr;
    m_kindsHeld = ~0u;
    return &m_items[position];
  }
  // The first position whose item compares equal with CompareDsValues, or -1.
  int32_t FindIndex(const ScriptValue* value) const;
  // Insertion sort with CompareDsValues: stable when ascending; equal items come out reversed
  // when descending.
  void Sort(bool ascending);
  // count * 8 swaps of two positions drawn with RandomInt (first a, then b).
  void Shuffle();
  // Destroys every live structure that a marked item names (never this list itself), then
  // releases every item, leaving the slots undefined. Count becomes 0; the array is kept.
  void Clear();
  // Releases this list's items, then takes the source's count and capacity and a copy of every
  // slot, marks included. A list copied onto itself is left as it is.
  void Copy(const CDS_List* source);

  int32_t Size() const { return m_count; }
  int32_t Capacity() const { return m_capacity; }

  // Releases the items without destroying marked structures, leaving the slots undefined;
  // count becomes 0. When `marks` is given, the structures the marked items name are appended.
  void RemoveAll(std::vector<DsMarkRef>* marks = nullptr);
  // RemoveAll for a list about to be deleted: what the items own released (the structures their
  // marks name appended to `marks`), the slots of reals left as they are.
  void RemoveAllBeforeDelete(std::vector<DsMarkRef>* marks);
  // Clear, then exactly `count` items of real 0 (count and capacity both `count`): the items
  // array, for a reader that fills it.
  ScriptValue* MakeItems(int32_t count);
  // Item i for 0 <= i < count (unchecked).
  const ScriptValue& Slot(int32_t i) const { return m_items[i]; }

 private:
  // Makes the array hold `capacity` slots (the new ones unwritten, reading as real 0). A capacity
  // past what one block can hold is out of memory.
  void Reserve(int64_t capacity);
  // Add of any other value, or into a full array.
  void AddGrowing(const ScriptValue* value);
  // Clears the unwritten slots below `end` (at most the capacity) to real 0, so that every slot
  // below it holds what it reads as.
  void WriteUpTo(int32_t end);
  // Before the count drops: the slots that leave the items keep their contents as written ones.
  void KeepWritten() {
    if (m_written < m_count) m_written = m_count;
  }

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  // With the count, where the unwritten slots begin: every slot from max(count, written) to the
  // capacity reads as real 0 without holding it.
  int32_t m_written = 0;
  // The kind words of every item stored since the list last held no items, or'ed together (all
  // bits where an item was written in place): VALUE_REAL only while every item is a plain real,
  // owning nothing and carrying no mark, so that deleting the list need not look at them.
  uint32_t m_kindsHeld = VALUE_REAL;
  ScriptValue* m_items = nullptr;
};

// ---- Value slots of the stack, queue and priority queue ----

// The recorded capacity of a stack, queue or priority queue grows by this many slots at a time.
constexpr int32_t kDsSlotStep = 16;

// The value array of a stack, queue or priority queue: Capacity() slots as the container records
// them (what Copy copies and a queue's text form writes), in a block that grows geometrically
// beneath, so that a long run of stores stays linear. Every slot below the capacity owns what it
// holds (a leftover that the container no longer counts included) and is released with it.
class DsSlots {
 public:
  DsSlots() = default;
  ~DsSlots();
  DsSlots(const DsSlots&) = delete;
  DsSlots& operator=(const DsSlots&) = delete;

  int32_t Capacity() const { return m_capacity; }
  ScriptValue* Items() const { return m_items; }
  ScriptValue& operator[](int32_t i) const { return m_items[i]; }
  // The capacity becomes `capacity` when that is larger; the slots added hold real 0. A capacity
  // past what one block can hold is out of memory.
  void GrowTo(int64_t capacity);
  // Releases every slot (each left undefined); the capacity becomes 0, the block is kept.
  void ReleaseAll();
  // ReleaseAll, then the source's capacity and a copy of each of its slots.
  void CopyFrom(const DsSlots& source);
  // Stores a copy of `value` in slot i, releasing what the slot held (the copy is taken first,
  // so the value may be the slot itself).
  void Store(int32_t i, const ScriptValue* value) {
    ScriptValue& slot = m_items[i];
    if (value->kind == VALUE_REAL && slot.Kind() != VALUE_STRING && slot.Kind() != VALUE_ARRAY) {
      slot = RealValue(value->real);  // nothing to release, nothing to copy
      return;
    }
    StoreGeneral(i, value);
  }

 private:
  void StoreGeneral(int32_t i, const ScriptValue* value);

  ScriptValue* m_items = nullptr;
  int32_t m_capacity = 0;
  int32_t m_blockSlots = 0;
};

// ---- ds_stack ----

// A last-in-first-out sequence: the values are slots 0..count-1, the top is slot count-1.
// Popped values stay in their slots until overwritten or cleared.
class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack() = default;
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  // Stores a copy at slot count (16 more slots when the capacity is reached).
  void Push(const ScriptValue* value);
  // The top slot, count lowered by one; null when empty.
  const ScriptValue* Pop();
  // The top slot, or null.
  const ScriptValue* Top() const;
  // Releases every slot; count and capacity 0.
  void Clear();
  // Count, capacity and a copy of every slot of the source. A stack copied onto itself stays.
  void Copy(const CDS_Stack* source);

  int32_t Size() const { return m_count; }
  int32_t Capacity() const { return m_slots.Capacity(); }
  // Slot i (0 the bottom) for 0 <= i < capacity.
  const ScriptValue& Slot(int32_t i) const { return m_slots[i]; }
  DsSlots& Slots() { return m_slots; }
  void SetCount(int32_t count) { m_count = count; }

 private:
  int32_t m_count = 0;
  DsSlots m_slots;
};

// ---- ds_queue ----

// A first-in-first-out sequence: the values are slots head..tail-1, oldest first. Slots outside
// that range keep what was last stored in them (real 0 where growth added them).
class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue() = default;
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  // Stores a copy at slot tail (16 more slots when tail reaches the capacity).
  void Enqueue(const ScriptValue* value);
  // The oldest value, or null when empty. Head moves on by one; once it is above 16 and above
  // tail / 2 the live values are copied down to slot 0 (the slot returned is never overwritten
  // by that move).
  const ScriptValue* Dequeue();
  // Slot head, or null when empty.
  const ScriptValue* Head() const;
  // Slot tail-1, or null when empty.
  const ScriptValue* Tail() const;
  // Releases every slot; tail, head and capacity 0.
  void Clear();
  // Tail, head, capacity and a copy of every slot of the source. A queue copied onto itself stays.
  void Copy(const CDS_Queue* source);

  int32_t Size() const { return m_tail - m_head; }
  int32_t HeadIndex() const { return m_head; }
  int32_t TailIndex() const { return m_tail; }
  int32_t Capacity() const { return m_slots.Capacity(); }
  const ScriptValue& Slot(int32_t i) const { return m_slots[i]; }
  DsSlots& Slots() { return m_slots; }
  // Takes head and tail as given; callers keep 0 <= head <= tail <= capacity.
  void SetRange(int32_t head, int32_t tail) {
    m_head = head;
    m_tail = tail;
  }

 private:
  int32_t m_tail = 0;
  int32_t m_head = 0;
  DsSlots m_slots;
};

// ---- ds_priority ----

// A priority queue of values with priorities, kept as an unordered pair of arrays and searched
// linearly with CompareDsValues: pair i is (value i, priority i) for i in 0..count-1. A removal
// moves the last pair into the hole, so equal priorities do not come out first-in-first-out.
class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority() = default;
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  // Copies into slot count (both arrays grow to count + 16 slots when full).
  void Add(const ScriptValue* value, const ScriptValue* priority);
  // The first value equal to `value` (CompareDsValues) gets a copy of the priority; none: nothing.
  void ChangePriority(const ScriptValue* value, const ScriptValue* priority);
  // The priority of the first equal value, or null.
  const ScriptValue* FindPriority(const ScriptValue* value) const;
  // Removes the first equal value's pair; none: nothing.
  void DeleteValue(const ScriptValue* value);
  // The value of the lowest (highest) priority, the lowest slot winning ties; null when empty.
  const ScriptValue* FindMin() const;
  const ScriptValue* FindMax() const;
  // Removes that pair and moves its value into `out` (an empty record); false when empty.
  bool DeleteMin(ScriptValue* out);
  bool DeleteMax(ScriptValue* out);
  // Releases both arrays; count and capacities 0.
  void Clear();
  // Count, capacities and a copy of every slot of the source. Onto itself: nothing.
  void Copy(const CDS_Priority* source);

  int32_t Size() const { return m_count; }
  const ScriptValue& Value(int32_t i) const { return m_values[i]; }
  const ScriptValue& Priority(int32_t i) const { return m_priorities[i]; }
  DsSlots& Values() { return m_values; }
  DsSlots& Priorities() { return m_priorities; }
  void SetCount(int32_t count) { m_count = count; }

 private:
  // The slot of the extreme priority (sign -1 minimum, 1 maximum), or -1 when empty.
  int32_t Extreme(int32_t sign) const;
  // Removes pair i: releases it and moves the last pair into its slots.
  void RemoveAt(int32_t i, ScriptValue* out);

  int32_t m_count = 0;
  DsSlots m_values;
  DsSlots m_priorities;
};

// ---- ds_grid ----

// The cells a region or disk covers, clipped to the grid: columns x0..x1 and rows y0..y1
// (empty when x0 > x1 or y0 > y1).
struct DsGridSpan {
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool Empty() const { return x0 > x1 || y0 > y1; }
};

// A two-dimensional array of values: cell (x, y) is element x + y * width (rows contiguous). A
// grid with either size 0 has no cells and both sizes 0. New cells hold real 0.
class CDS_Grid {
 public:
  // Negative or zero sizes give an empty grid.
  CDS_Grid(int32_t width, int32_t height);
  ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  bool InRange(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
  // Cell (x, y); the caller keeps it in range.
  ScriptValue& Cell(int32_t x, int32_t y) const { return m_cells[x + static_cast<int64_t>(y) * m_width]; }
  ScriptValue* Cells() const { return m_cells; }

  // Releases every cell; with both sizes above 0 the grid becomes width * height cells of real
  // 0, otherwise empty. A size past what one block can hold is out of memory.
  void SetSize(int32_t width, int32_t height);
  // Stores a copy of the value in cell (x, y) (in range), releasing what it held.
  void SetCell(int32_t x, int32_t y, const ScriptValue* value);
  // Keeps the cells that fit the new size, real 0 elsewhere.
  void Resize(int32_t width, int32_t height);
  // SetSize to the source's size, then copies of its cells. Onto itself: nothing.
  void Copy(const CDS_Grid* source);
  // Every cell becomes a copy of the value.
  void Fill(const ScriptValue* value);
  // width * height * 8 swaps of two cells drawn with RandomInt (x1, x2, y1, y2 in that order).
  void Shuffle();
  // Orders the rows by the cells of `column` (0 <= column < width): ascending puts other kinds
  // first, then strings byte by byte, then reals. The sort is stable.
  void SortRows(int32_t column, bool ascending);

  // The region between two corners given in either order, clipped.
  DsGridSpan Region(int64_t x1, int64_t y1, int64_t x2, int64_t y2) const;
  // The bounding box of the disk (xm, ym, r), clipped; empty for NaN.
  DsGridSpan DiskBox(double xm, double ym, double r) const;

 private:
  ScriptValue* m_cells = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
};

// op of DsGridCellOp: set, add, multiply.
enum DsGridOp : int32_t { DS_GRID_SET = 1, DS_GRID_ADD = 2, DS_GRID_MULTIPLY = 3 };
// The cases of DsGridCellOp other than two plain reals.
void DsGridCellOpGeneral(DsGridOp op, ScriptValue* cell, const ScriptValue* value);
// set: the cell becomes a copy of the value. add: two plain reals add, two strings (whole kind
// words 1) join the value's text to the cell's, any other pair sets. multiply: two plain reals
// multiply, any other pair leaves the cell. The value may be the cell itself.
inline void DsGridCellOp(DsGridOp op, ScriptValue* cell, const ScriptValue* value) {
  if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) {
    switch (op) {
      case DS_GRID_SET: cell->real = value->real; return;
      case DS_GRID_ADD: cell->real += value->real; return;
      case DS_GRID_MULTIPLY: cell->real *= value->real; return;
    }
  }
  DsGridCellOpGeneral(op, cell, value);
}

// Calls f(x, y, cell) for every cell of a span, x from low to high in the outer loop and y from
// low to high inside: the order in which searches, sums and extremes see the cells.
template <typename F>
void DsGrid_VisitInOrder(const CDS_Grid& grid, DsGridSpan span, F f) {
  for (int32_t x = span.x0; x <= span.x1; ++x) {
    for (int32_t y = span.y0; y <= span.y1; ++y) f(x, y, grid.Cell(x, y));
  }
}
// The same for work whose result does not depend on the order (each cell on its own): the cells
// are visited row by row, as they lie in memory.
template <typename F>
void DsGrid_VisitEach(const CDS_Grid& grid, DsGridSpan span, F f) {
  for (int32_t y = span.y0; y <= span.y1; ++y) {
    ScriptValue* row = &grid.Cell(0, y);
    for (int32_t x = span.x0; x <= span.x1; ++x) f(x, y, row[x]);
  }
}
// Calls f(x, y, cell) for the cells of the disk (xm, ym, r), those of its bounding box with
// (x - xm)^2 + (y - ym)^2 <= r^2, x outer and y inner.
template <typename F>
void DsGrid_VisitDisk(const CDS_Grid& grid, double xm, double ym, double r, F f) {
  const DsGridSpan box = grid.DiskBox(xm, ym, r);
  const double r2 = r * r;
  DsGrid_VisitInOrder(grid, box, [&](int32_t x, int32_t y, ScriptValue& cell) {
    const double dx = x - xm, dy = y - ym;
    if (dx * dx + dy * dy <= r2) f(x, y, cell);
  });
}

// Applies the region (x1, y1, x2, y2) of `source` with DsGridCellOp to `destination` at (xpos,
// ypos): the source region is clipped to the source; a negative position moves the region's
// first column (row) on instead; the region is cut to what fits the destination. When the two
// are the same grid every source cell is read before it is written.
void DsGrid_ApplyGridRegion(DsGridOp op, CDS_Grid* destination, const CDS_Grid* source, int64_t x1, int64_t y1,
                            int64_t x2, int64_t y2, int64_t xpos, int64_t ypos);

// ---- Text forms ----

// The markers that open the text form of each stream kind.
enum DsTextMarker : int32_t {
  DS_TEXT_STACK = 101,
  DS_TEXT_QUEUE = 201,
  DS_TEXT_LIST = 301,
  DS_TEXT_PRIORITY = 501,
  DS_TEXT_GRID = 601,
};

// The text form of a stack, queue, list, priority queue or grid: upper-case hexadecimal of a
// stream holding the marker, the header and the cells (a new memory-manager text).
char* DsStack_WriteText(const CDS_Stack* stack);
char* DsQueue_WriteText(const CDS_Queue* queue);
char* DsList_WriteText(const CDS_List* list);
char* DsPriority_WriteText(const CDS_Priority* priority);
char* DsGrid_WriteText(const CDS_Grid* grid);
// Rebuild a container from a text form (`legacy`: every cell is kind, real and string). The text
// is untrusted: a text whose marker is another kind's, or whose header holds a negative count or
// size, leaves the container as it was and answers false. Counts are cut to what the bytes left
// could hold (a grid's width * height reckoned in 64 bits); cells the text is too short for are
// zero; a queue's head and tail are clamped to 0 <= head <= tail <= capacity; arrays in cells
// nest at most kMaxValueNesting deep. Only a list keeps the structure marks its cells carry.
bool DsStack_ReadText(CDS_Stack* stack, const char* text, bool legacy);
bool DsQueue_ReadText(CDS_Queue* queue, const char* text, bool legacy);
bool DsList_ReadText(CDS_List* list, const char* text, bool legacy);
bool DsPriority_ReadText(CDS_Priority* priority, const char* text, bool legacy);
bool DsGrid_ReadText(CDS_Grid* grid, const char* text, bool legacy);

// ---- Tables ----

// A table of containers of one kind. A new container takes the lowest empty slot below count,
// else slot count (the array growing by 16 slots when full); destruction empties the slot and
// count never shrinks, so a stale index can name a newer container. An index is a slot number.
template <typename T>
class DsTable {
 public:
  DsTable() = default;
  ~DsTable() { MemoryManager::Free(m_items); }
  DsTable(const DsTable&) = delete;
  DsTable& operator=(const DsTable&) = delete;

  // The slot it went into.
  int32_t Add(T* container) {
    // Every slot below m_firstFree is taken, so the search starts there.
    for (int32_t i = m_firstFree; i < m_count; ++i) {
      if (m_items[i] == nullptr) {
        m_items[i] = container;
        m_firstFree = i + 1;
        return i;
      }
    }
    if (m_count == m_capacity) {
      // The table's capacity grows by 16 slots; the block under it at least doubles, so that
      // making many containers stays linear.
      const int32_t needed = m_capacity + kStep;
      if (needed > m_blockSlots) {
        const int32_t slots = std::max(needed, m_blockSlots * 2);
        m_items = carray_detail::Resize(m_items, m_blockSlots, slots);
        m_blockSlots = slots;
      }
      m_capacity += kStep;
    }
    const int32_t slot = Count();
    m_items[slot] = container;
    m_firstFree = slot + 1;
    m_count = slot + 1;
    return slot;
  }
  // The container in a slot, or null for an index outside 0..count-1 or an empty slot.
  T* Get(int32_t index) const {
    // One unsigned comparison answers both bounds (count is never negative).
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(m_count) ? m_items[index] : nullptr;
  }
  // Get for the index a real gives, rounded to nearest as num::RoundInt32 rounds it (NaN and a
  // real outside the int32 range name no slot). Rounded to 64 bits here: that answers the same for
  // every real (one outside the int32 range rounds past count, or to the 64-bit indefinite value,
  // which is negative) and the slot needs no widening.
  T* GetRounded(double index) const {
    const uint64_t slot = static_cast<uint64_t>(num::RoundInt64(index));
    return slot < static_cast<uint64_t>(m_count) ? m_items[slot] : nullptr;
  }
  // Empties a slot (the container is not destroyed); a bad index does nothing.
  void Detach(int32_t index) {
    if (index < 0 || index >= m_count) return;
    m_items[index] = nullptr;
    if (index < m_firstFree) m_firstFree = index;
  }
  int32_t Count() const { return static_cast<int32_t>(m_count); }
  int32_t Capacity() const { return m_capacity; }
  // The slots, for walks over every container (count entries, empty ones null).
  T* const* Items() const { return m_items; }
  // Forgets every slot (the containers are not destroyed): an empty table.
  void Reset() {
    MemoryManager::Free(m_items);
    m_items = nullptr;
    m_capacity = m_count = m_firstFree = m_blockSlots = 0;
  }

 private:
  static constexpr int32_t kStep = 16;
  int32_t m_capacity = 0;
  T** m_items = nullptr;
  // Never above the capacity; 64 bits wide so that GetRounded compares a 64-bit slot with it.
  int64_t m_count = 0;
  int32_t m_firstFree = 0;
  int32_t m_blockSlots = 0;  // slots in the block, at least the capacity
};

// Every container and the comparison precision: g_support.dataStructures
// (support/Support_State.h). The destructor destroys every container the tables hold.
struct DataStructureState {
  DsTable<CDS_Map> maps;
  DsTable<CDS_List> lists;
  DsTable<CDS_Stack> stacks;
  DsTable<CDS_Queue> queues;
  DsTable<CDS_Grid> grids;
  DsTable<CDS_Priority> priorities;
  // The comparison precision of CompareDsValues (ds_set_precision).
  double precision = 0.00000001;

  DataStructureState() = default;
  ~DataStructureState();
  DataStructureState(const DataStructureState&) = delete;
  DataStructureState& operator=(const DataStructureState&) = delete;
};
DataStructureState& DsState();

// Destroys every container and empties the tables; the precision returns to its start value.
void DataStructures_Reset();

// Destroys the map or list in a slot and every structure its marks reach, each once, without
// recursion: a structure that contains itself, or two that contain each other, are destroyed
// like any other. An index that names no live structure does nothing.
void DsMap_DestroyIndex(int32_t index);
void DsList_DestroyIndex(int32_t index);

// ---- Value comparison ----

// -1, 0 or 1, on the whole kind words (marks included): two plain reals are compared at single
// precision (equal when the single-precision difference is 0 or the precision is greater than
// its absolute value); two
// strings byte by byte as unsigned bytes (a null text compares greater); otherwise -1 when `a`
// is a plain real, else 1.
int32_t CompareDsValues(const ScriptValue* a, const ScriptValue* b);
// The precision becomes |x|.
void SetDsPrecision(double x);

// ---- Helpers for other subsystems ----

// One key of a notification map: a text when `text` is not null, else the real.
struct DsMapInit {
  const char* key;
  double real;
  const char* text;
};

// A new default map holding the entries in order (a key that repeats an earlier one is ignored),
// stored in the lowest free slot of the map table. Answers its index. The one constructor of the
// notification maps.
int32_t CreateDsMap(const DsMapInit* entries, int32_t count);
int32_t CreateDsMap(std::initializer_list<DsMapInit> entries);
// Add with a string key and a real or string value; false when the key is present or the index
// names no live map.
bool DsMap_AddReal(int32_t index, const char* key, double value);
bool DsMap_AddString(int32_t index, const char* key, const char* value);
// DsMap_AddString with a value that takes `text`, a NUL-terminated memory-manager block, without
// copying it (large texts such as a received body). The block is freed when nothing is added.
bool DsMap_AddTakenString(int32_t index, const char* key, char* text);
// The map with every structure it marks is destroyed and its slot emptied (DsMap_DestroyIndex).
void DsMap_Destroy(int32_t index);
// The map or list in a slot, or null.
CDS_Map* DsMap_Get(int32_t index);
// The serial of the map in a slot (CDS_Map::Serial), 0 when the slot holds none.
uint64_t DsMap_Serial(int32_t index);
CDS_List* DsList_Get(int32_t index);
CDS_Stack* DsStack_Get(int32_t index);
CDS_Queue* DsQueue_Get(int32_t index);
CDS_Priority* DsPriority_Get(int32_t index);
CDS_Grid* DsGrid_Get(int32_t index);
// A table's slots (empty ones null) and its slot count, for walks over every container (the
// debugger's state dumps, the motion-planning grid's copy).
CDS_Stack* const* DsStack_GetTable(int32_t* count);
CDS_Queue* const* DsQueue_GetTable(int32_t* count);
CDS_Priority* const* DsPriority_GetTable(int32_t* count);
CDS_Grid* const* DsGrid_GetTable(int32_t* count);
// Stores a new container in the lowest free slot of its table (the table owns it from then on)
// and answers the index.
int32_t DsMap_Register(CDS_Map* map);
int32_t DsList_Register(CDS_List* list);
// A new empty default map in the lowest free slot of the map table; answers the index.
int32_t AllocDsMapSlot();

// ---- Queues for other subsystems (the store's pending events) ----

// One value to enqueue: the text when it is not null, else the real.
struct DsQueueItem {
  double real;
  const char* text;
};
// A new queue in the lowest free slot of the queue table; answers its index.
int32_t DsQueue_Create();
// Enqueues the items in order; a negative index, or one naming no queue, does nothing.
void DsQueue_EnqueueValues(int32_t index, std::initializer_list<DsQueueItem> items);
// A copy of the oldest value in `out` (an empty record; real 0 when the queue is empty); nothing
// for a negative index.
void DsQueue_Dequeue(int32_t index, ScriptValue* out);
// The queue's size; 0 for a negative index or none.
int32_t DsQueue_Size(int32_t index);
void DsQueue_Clear(int32_t index);
