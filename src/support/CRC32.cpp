/*
 * Computes the table-driven CRC-32 running value over a terminated string or a counted buffer,
 * starting from all ones.
 */
#include "support/CRC32.h"

namespace {

// Shifts the register right by one byte and folds in the table entry chosen by its low byte xor
// the input byte.
inline uint32_t Step(uint32_t c, unsigned char b) { return (c >> 8) ^ CRC32Table[(c ^ b) & 0xFFu]; }

}  // namespace

uint32_t CRC32String(const char* text) {
  uint32_t c = 0xFFFFFFFFu;
  if (text == nullptr) return c;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) c = Step(c, *p);
  return c;
}

uint32_t CRC32Buffer(const void* data, size_t length) {
  uint32_t c = 0xFFFFFFFFu;
  if (data == nullptr) return c;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) c = Step(c, p[i]);
  return c;
}
