/*
 * A stack over one slot array whose m_count is both its size and its next free slot. Capacity
 * grows by kDsSlotStep.
 */
#include "support/Support_Data_Structures.h"

void CDS_Stack::Push(const ScriptValue* value) {
  if (m_count == m_slots.Capacity()) m_slots.GrowTo(static_cast<int64_t>(m_slots.Capacity()) + kDsSlotStep);
  m_slots.Store(m_count, value);
  ++m_count;
}

const ScriptValue* CDS_Stack::Pop() {
  if (m_count == 0) return nullptr;
  // The value stays in its slot, and the next Push stores into it.
  return &m_slots[--m_count];
}

const ScriptValue* CDS_Stack::Top() const { return m_count > 0 ? &m_slots[m_count - 1] : nullptr; }

void CDS_Stack::Clear() {
  m_slots.ReleaseAll();
  m_count = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
  if (source == this) return;
  m_slots.CopyFrom(source->m_slots);
  m_count = source->m_count;
}
