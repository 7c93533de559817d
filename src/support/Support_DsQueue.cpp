#include "support/Support_Data_Structures.h"

namespace {

// Compaction starts once head passes this many slots (and half the tail).
constexpr int32_t kCompactAfter = 16;

}  // namespace

void CDS_Queue::Enqueue(const ScriptValue* value) {
  if (m_tail == m_slots.Capacity()) m_slots.GrowTo(static_cast<int64_t>(m_slots.Capacity()) + kDsSlotStep);
  m_slots.Store(m_tail, value);
  ++m_tail;
}

const ScriptValue* CDS_Queue::Dequeue() {
  if (m_head == m_tail) return nullptr;
  const int32_t noted = m_head++;
  if (m_head > kCompactAfter && m_head > m_tail / 2) {
    // The values move down as copies: slots from the new tail up keep theirs. The moved range
    // ends below the noted slot, which still holds the dequeued value.
    const int32_t live = m_tail - m_head;
    for (int32_t i = 0; i < live; ++i) m_slots.Store(i, &m_slots[m_head + i]);
    m_tail = live;
    m_head = 0;
  }
  return &m_slots[noted];
}

const ScriptValue* CDS_Queue::Head() const { return m_tail != m_head ? &m_slots[m_head] : nullptr; }

const ScriptValue* CDS_Queue::Tail() const { return m_tail != m_head ? &m_slots[m_tail - 1] : nullptr; }

void CDS_Queue::Clear() {
  m_slots.ReleaseAll();
  m_tail = m_head = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
  if (source == this) return;
  m_slots.CopyFrom(source->m_slots);
  m_tail = source->m_tail;
  m_head = source->m_head;
}
