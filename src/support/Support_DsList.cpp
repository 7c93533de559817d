#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Common.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

CDS_List::~CDS_List() {
  Clear();
  MemoryManager::Free(m_items);
}

void CDS_List::Reserve(int64_t capacity) {
  if (capacity <= m_capacity) return;
  m_items = static_cast<ScriptValue*>(Grow_Resize(m_items, capacity, sizeof(ScriptValue), false));
  m_capacity = static_cast<int32_t>(capacity);
}

void CDS_List::WriteUpTo(int32_t end) {
  const int32_t from = std::max(m_count, m_written);
  if (end <= from) return;
  std::memset(static_cast<void*>(m_items + from), 0, sizeof(ScriptValue) * static_cast<size_t>(end - from));
  m_written = end;
}

void CDS_List::AddGrowing(const ScriptValue* value) {
  if (m_count == m_capacity) {
    const int32_t step = m_capacity < 128 ? 16 : m_capacity / 8;
    Reserve(static_cast<int64_t>(m_count) + step);
  }
  m_items[m_count] = DsCopyOf(value);
  m_kindsHeld |= m_items[m_count].kind;
  ++m_count;
}

void CDS_List::Insert(int32_t position, const ScriptValue* value) {
  if (position < 0 || position > m_count) return;
  if (m_count == m_capacity) Reserve(static_cast<int64_t>(m_capacity) + 16);
  std::memmove(static_cast<void*>(m_items + position + 1), m_items + position,
               sizeof(ScriptValue) * static_cast<size_t>(m_count - position));
  m_items[position] = DsCopyOf(value);
  m_kindsHeld |= m_items[position].kind;
  ++m_count;
}

void CDS_List::Set(int32_t position, const ScriptValue* value, ScriptValue* out) {
  if (position < 0) return;
  if (position >= m_count) {
    const int64_t count = static_cast<int64_t>(position) + 1;
    if (count >= m_capacity) Reserve(count + 16);
    WriteUpTo(static_cast<int32_t>(count));  // the slots in between and the one set read as they are
    m_count = static_cast<int32_t>(count);
  }
  ScriptValue& slot = m_items[position];
  if (out != nullptr) CopyValue(out, &slot);
  ScriptValue copy = DsCopyOf(value);
  ReleaseValue(&slot);
  slot = copy;
  m_kindsHeld |= copy.kind;
}

void CDS_List::Replace(int32_t position, const ScriptValue* value) {
  if (position < 0 || position >= m_count) return;
  ScriptValue copy = DsCopyOf(value);
  ReleaseValue(&m_items[position]);
  m_items[position] = copy;
  m_kindsHeld |= copy.kind;
}

void CDS_List::Delete(int32_t position) {
  if (position < 0 || position >= m_count) return;
  const ScriptValue& last = m_items[m_count - 1];
  const uint64_t highBits = last.Kind() == VALUE_REAL ? (last.bits & 0xFFFFFFFF00000000ull) : 0;
  ReleaseValue(&m_items[position]);
  std::memmove(static_cast<void*>(m_items + position), m_items + position + 1,
               sizeof(ScriptValue) * static_cast<size_t>(m_count - position - 1));
  KeepWritten();
  --m_count;
  // The slot that fell out of the list keeps no ownership: its old item now lives one lower.
  ScriptValue& freed = m_items[m_count];
  freed = ScriptValue{};
  freed.bits = highBits;
}

int32_t CDS_List::FindIndex(const ScriptValue* value) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (CompareDsValues(&m_items[i], value) == 0) return i;
  }
  return -1;
}

void CDS_List::Sort(bool ascending) {
  for (int32_t i = 1; i < m_count; ++i) {
    for (int32_t j = i; j >= 1; --j) {
      const int32_t c = CompareDsValues(&m_items[j - 1], &m_items[j]);
      if (ascending ? c <= 0 : c > 0) break;
      std::swap(m_items[j - 1], m_items[j]);
    }
  }
}

void CDS_List::Shuffle() {
  if (m_count == 0) return;
  const int64_t swaps = static_cast<int64_t>(m_count) * 8;
  for (int64_t i = 0; i < swaps; ++i) {
    const int32_t a = RandomInt(m_count);
    const int32_t b = RandomInt(m_count);
    std::swap(m_items[a], m_items[b]);
  }
}

namespace {

// Releases `count` items (releasing an item never reaches the list's array or count: marks are
// only collected); with kRewriteReals a real's slot is left undefined as ReleaseValue leaves the
// others, else it is left as it is (a list about to be deleted).
template <bool kRewriteReals>
void ReleaseListItems(ScriptValue* items, int32_t count, std::vector<DsMarkRef>* marks) {
  for (int32_t i = 0; i < count; ++i) {
    ScriptValue& item = items[i];
    if (item.kind == VALUE_REAL) {  // no marks, nothing owned
      if constexpr (kRewriteReals) {
        item.bits = 0;
        item.kind = VALUE_UNDEFINED;
      }
      continue;
    }
    if (marks != nullptr) DsCollectMark(&item, marks);
    item.kind &= ~kDsMarkBits;
    ReleaseValue(&item);
  }
}

}  // namespace

void CDS_List::RemoveAll(std::vector<DsMarkRef>* marks) {
  ReleaseListItems<true>(m_items, m_count, marks);
  KeepWritten();
  m_count = 0;
  m_kindsHeld = VALUE_REAL;
}

void CDS_List::RemoveAllBeforeDelete(std::vector<DsMarkRef>* marks) {
  // Plain reals only: nothing to release and no mark to collect.
  if (m_kindsHeld != VALUE_REAL) ReleaseListItems<false>(m_items, m_count, marks);
  m_count = 0;
  m_kindsHeld = VALUE_REAL;
}

void CDS_List::Clear() {
  if (m_count == 0) return;
  std::vector<DsMarkRef> marks;
  RemoveAll(&marks);
  DsDestroyMarked(&marks, this);
}

void CDS_List::Copy(const CDS_List* source) {
  if (source == this) return;
  RemoveAll();
  MemoryManager::Free(m_items);
  m_items = nullptr;
  m_capacity = 0;
  m_written = 0;
  Reserve(source->m_capacity);
  // The source's written slots copied; its unwritten ones stay unwritten here.
  const int32_t written = std::max(source->m_count, source->m_written);
  for (int32_t i = 0; i < written; ++i) m_items[i] = DsCopyOf(&source->m_items[i]);
  m_written = written;
  m_count = source->m_count;
  m_kindsHeld = source->m_kindsHeld;
}

ScriptValue* CDS_List::MakeItems(int32_t count) {
  Clear();
  MemoryManager::Free(m_items);
  m_items = nullptr;
  m_capacity = 0;
  m_written = 0;
  Reserve(count);
  WriteUpTo(count);
  m_count = count;
  m_kindsHeld = ~0u;  // (the reader may store any kind)
  return m_items;
}
