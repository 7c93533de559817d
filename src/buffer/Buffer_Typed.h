// Records of many typed values in a buffer (the saved game): a writer whose refused writes are
// lost while the record goes on, and a reader that trusts nothing.
//
// Both work at the buffer's position through IBuffer::Write and IBuffer::Read, so each value is
// placed by the buffer's alignment (packed in a buffer of alignment 1) and little-endian.
// Main thread only.
#pragma once

#include <cstdint>

#include "buffer/IBuffer.h"

class BufferWriter {
 public:
  explicit BufferWriter(IBuffer* buffer) : m_buffer(buffer) {}

  void S16(int32_t v) { Number(BUFFER_S16, v); }
  void S32(int32_t v) { Number(BUFFER_S32, v); }
  void U32(uint32_t v) { Number(BUFFER_U32, v); }
  void F32(float v) { Number(BUFFER_F32, v); }
  void F64(double v) { Number(BUFFER_F64, v); }
  // The text and its terminating zero; null as the two bytes 0x04 0x00.
  void String(const char* text) { m_buffer->WriteString(text); }

  IBuffer* Buffer() const { return m_buffer; }

 private:
  void Number(int type, double v) { m_buffer->Write(type, &v); }

  IBuffer* m_buffer;
};

// Every read first checks that its element fits in what is left (a plain read past the end
// answers -3, which would pass for a number). The first failure sticks: later reads answer 0 (or
// null) and Ok() stays false, so a record is read whole and checked once.
//
// A wrap buffer reads round its end: what one reader may take from it is its size, once.
class BufferReader {
 public:
  explicit BufferReader(IBuffer* buffer);

  bool Ok() const { return m_ok; }
  void Fail() { m_ok = false; }

  int32_t S16() { return static_cast<int32_t>(Number(BUFFER_S16, 2)); }
  int32_t S32() { return static_cast<int32_t>(Number(BUFFER_S32, 4)); }
  uint32_t U32() { return static_cast<uint32_t>(Number(BUFFER_U32, 4)); }
  float F32() { return static_cast<float>(Number(BUFFER_F32, 4)); }
  double F64() { return Number(BUFFER_F64, 8); }
  // An s32 read as a flag: non-zero is 1.
  uint8_t Flag() { return S32() != 0 ? 1 : 0; }
  // The next string as a new MemoryManager text; null for the null string, and on failure.
  char* String();
  // An s32 count of entries that each take at least `minBytes`: a negative count, or one whose
  // entries cannot fit in the bytes left, fails the read (nothing should be allocated for it).
  int32_t Count(int64_t minBytes);

  // Bytes a read may still take.
  int64_t BytesLeft() const;
  // Runs a reader of the buffer's own (the variable lists) and charges what it moved the
  // position by; its false fails this reader too. Answers Ok().
  template <typename Read>
  bool Nested(Read read) {
    if (!m_ok) return false;
    const int64_t before = m_buffer->m_Position;
    if (!read(m_buffer)) m_ok = false;
    Charge(before);
    return m_ok;
  }

  IBuffer* Buffer() const { return m_buffer; }

 private:
  double Number(int type, int64_t size);
  bool Fits(int64_t size) const;
  void Charge(int64_t positionBefore);

  IBuffer* m_buffer;
  bool m_wrap;
  int64_t m_budget;  // a wrap buffer's bytes still to take
  bool m_ok = true;
};
