/*
 * Keeps a priority queue as two unsorted parallel slot arrays, values and their priorities, with
 * m_count live pairs. Add appends to both. Lookups by value and the min/max searches are linear
 * scans with CompareDsValues. Removal moves the last pair into the freed place, so pair order is
 * not kept.
 */
#include "support/Support_Data_Structures.h"

void CDS_Priority::Add(const ScriptValue* value, const ScriptValue* priority) {
  // Both arrays grow together by kDsSlotStep, so index i names the same pair in each.
  if (m_count >= m_values.Capacity()) {
    const int64_t capacity = static_cast<int64_t>(m_count) + kDsSlotStep;
    m_values.GrowTo(capacity);
    m_priorities.GrowTo(capacity);
  }
  m_values.Store(m_count, value);
  m_priorities.Store(m_count, priority);
  ++m_count;
}

namespace {

// Gives the index of the first value comparing equal, or -1, so only the first of duplicate values
// is changed, found or deleted.
int32_t FindValue(const DsSlots& values, int32_t count, const ScriptValue* value) {
  for (int32_t i = 0; i < count; ++i) {
    if (CompareDsValues(&values[i], value) == 0) return i;
  }
  return -1;
}

}  // namespace

void CDS_Priority::ChangePriority(const ScriptValue* value, const ScriptValue* priority) {
  const int32_t i = FindValue(m_values, m_count, value);
  if (i >= 0) m_priorities.Store(i, priority);
}

const ScriptValue* CDS_Priority::FindPriority(const ScriptValue* value) const {
  const int32_t i = FindValue(m_values, m_count, value);
  return i >= 0 ? &m_priorities[i] : nullptr;
}

void CDS_Priority::DeleteValue(const ScriptValue* value) {
  const int32_t i = FindValue(m_values, m_count, value);
  if (i >= 0) RemoveAt(i, nullptr);
}

int32_t CDS_Priority::Extreme(int32_t sign) const {
  if (m_count == 0) return -1;
  int32_t m = 0;
  for (int32_t i = 1; i < m_count; ++i) {
    // With sign -1 a pair wins only when its priority compares lower. Ties keep the earliest
    // index, so priorities 3,1,1 give index 1.
    if (CompareDsValues(&m_priorities[i], &m_priorities[m]) * sign > 0) m = i;
  }
  return m;
}

const ScriptValue* CDS_Priority::FindMin() const {
  const int32_t m = Extreme(-1);
  return m >= 0 ? &m_values[m] : nullptr;
}

const ScriptValue* CDS_Priority::FindMax() const {
  const int32_t m = Extreme(1);
  return m >= 0 ? &m_values[m] : nullptr;
}

void CDS_Priority::RemoveAt(int32_t i, ScriptValue* out) {
  const int32_t last = m_count - 1;
  ScriptValue removed = m_values[i];
  ReleaseValue(&m_priorities[i]);
  // The last pair moves into the hole; its old slots own nothing and hold real 0.
  m_values[i] = m_values[last];
  m_priorities[i] = m_priorities[last];
  m_values[last] = ScriptValue{};
  m_priorities[last] = ScriptValue{};
  m_count = last;
  // The removed value goes to out, which then owns it, or is released. Its priority is always
  // released.
  if (out != nullptr) *out = removed; else ReleaseValue(&removed);
}

bool CDS_Priority::DeleteMin(ScriptValue* out) {
  const int32_t m = Extreme(-1);
  if (m < 0) return false;
  RemoveAt(m, out);
  return true;
}

bool CDS_Priority::DeleteMax(ScriptValue* out) {
  const int32_t m = Extreme(1);
  if (m < 0) return false;
  RemoveAt(m, out);
  return true;
}

void CDS_Priority::Clear() {
  m_values.ReleaseAll();
  m_priorities.ReleaseAll();
  m_count = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
  if (source == this) return;
  m_values.CopyFrom(source->m_values);
  m_priorities.CopyFrom(source->m_priorities);
  m_count = source->m_count;
}
