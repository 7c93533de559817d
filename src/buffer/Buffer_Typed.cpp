/*
 * Reads typed values with checks. Every read first tests Fits, and a failure clears m_ok, which
 * all later reads test. For a wrap buffer, a budget that starts at the buffer's size is spent by
 * each read, so one reader cannot go round the buffer without end. Count checks entry counts
 * against BytesLeft, and Nested charges what a callback moved the position by.
 */
#include "buffer/Buffer_Typed.h"

#include <algorithm>
#include <cstring>

#include "platform/MemoryManager.h"
#include "variable/ScriptValue.h"

BufferReader::BufferReader(IBuffer* buffer)
    : m_buffer(buffer),
      m_wrap(buffer->m_Type == BUFFER_WRAP),
      m_budget(m_wrap ? static_cast<int64_t>(buffer->m_Size) : 0) {}

int64_t BufferReader::BytesLeft() const {
  if (m_wrap) return m_budget;
  const int64_t size = m_buffer->m_Size;
  const int64_t position = std::max<int64_t>(m_buffer->m_Position, 0);
  return size > position ? size - position : 0;
}

bool BufferReader::Fits(int64_t size) const {
  if (m_wrap) return m_budget >= size && m_buffer->m_Size >= size;
  const int64_t alignment = std::max<int64_t>(m_buffer->m_Alignment, 1);
  const int64_t position = std::max<int64_t>(m_buffer->m_Position, 0);
  // Position 5 and alignment 4 give 8, so a 4-byte read from an 8-byte buffer fails (12 > 8).
  const int64_t aligned = (position + alignment - 1) / alignment * alignment;
  return aligned + size <= static_cast<int64_t>(m_buffer->m_Size);
}

double BufferReader::Number(int type, int64_t size) {
  if (!m_ok || !Fits(size)) {
    m_ok = false;
    return 0.0;
  }
  ScriptValue got{};
  if (m_buffer->Read(type, &got) != 0 || got.Kind() != VALUE_REAL) {
    ReleaseValue(&got);
    m_ok = false;
    return 0.0;
  }
  if (m_wrap) m_budget -= size;
  return got.real;
}

char* BufferReader::String() {
  if (!m_ok || !Fits(1)) {
    m_ok = false;
    return nullptr;
  }
  char* text = m_buffer->ReadString();
  // A null string is charged 2 bytes, for the 0x04 byte and its terminator.
  if (m_wrap) m_budget -= text != nullptr ? static_cast<int64_t>(std::strlen(text)) + 1 : 2;
  return text;
}

int32_t BufferReader::Count(int64_t minBytes) {
  const int32_t count = S32();
  if (!m_ok) return 0;
  // The product is taken in 64 bits so it cannot overflow: a count of 1000 with 8 bytes each fails
  // when 100 bytes are left.
  if (count < 0 || static_cast<int64_t>(count) * minBytes > BytesLeft()) {
    m_ok = false;
    return 0;
  }
  return count;
}

void BufferReader::Charge(int64_t positionBefore) {
  if (!m_wrap) return;
  // The reader of the buffer's own took at least a word; round the end it is counted once.
  const int64_t size = std::max<int64_t>(m_buffer->m_Size, 1);
  // The move is taken modulo the size, so going round the end counts forward: size 10, before 8,
  // after 3 gives (-5 % 10 + 10) % 10 = 5.
  const int64_t moved = ((static_cast<int64_t>(m_buffer->m_Position) - positionBefore) % size + size) % size;
  m_budget -= std::max<int64_t>(moved, 4);
  if (m_budget < 0) m_ok = false;
}
