#include "support/CRC32.h"

#include <cstring>

namespace {

inline uint32_t Step(uint32_t c, unsigned char b) { return (c >> 8) ^ CRC32Table[(c ^ b) & 0xFFu]; }

// Tables for eight bytes at a time: slice k is the running value of a byte followed by k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> BuildSlices() {
  std::array<std::array<uint32_t, 256>, 8> slices{};
  slices[0] = CRC32Table;
  for (size_t k = 1; k < 8; ++k) {
    for (size_t i = 0; i < 256; ++i) {
      const uint32_t before = slices[k - 1][i];
      slices[k][i] = (before >> 8) ^ CRC32Table[before & 0xFFu];
    }
  }
  return slices;
}
constexpr std::array<std::array<uint32_t, 256>, 8> kSlices = BuildSlices();

// Four bytes (the low ones of `word` first) at once.
inline uint32_t Step4(uint32_t c, uint32_t word) {
  const uint32_t x = c ^ word;
  return kSlices[3][x & 0xFFu] ^ kSlices[2][(x >> 8) & 0xFFu] ^ kSlices[1][(x >> 16) & 0xFFu] ^ kSlices[0][x >> 24];
}

// Eight bytes (the low ones of `word` first) at once.
inline uint32_t Step8(uint32_t c, uint64_t word) {
  const uint32_t low = c ^ static_cast<uint32_t>(word);
  const uint32_t high = static_cast<uint32_t>(word >> 32);
  return kSlices[7][low & 0xFFu] ^ kSlices[6][(low >> 8) & 0xFFu] ^ kSlices[5][(low >> 16) & 0xFFu] ^
         kSlices[4][low >> 24] ^ kSlices[3][high & 0xFFu] ^ kSlices[2][(high >> 8) & 0xFFu] ^
         kSlices[1][(high >> 16) & 0xFFu] ^ kSlices[0][high >> 24];
}

// The zero bytes of `word`, each marked by its top bit (exact up to the first zero byte).
inline uint64_t ZeroBytes(uint64_t word) {
  return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
}

}  // namespace

// The words read may reach past the terminator (never past the eight-byte word holding it, so
// never into another page): the address sanitizer is told not to look at this routine's reads.
__attribute__((no_sanitize_address)) uint32_t CRC32String(const char* text) {
  uint32_t c = 0xFFFFFFFFu;
  if (text == nullptr) return c;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  for (; *p != 0; ++p) c = Step(c, *p);
  return c;
#else
  // Up to an eight-byte boundary a byte at a time; then whole words until the one holding the
  // terminator, whose bytes before it end the text.
  for (; (reinterpret_cast<uintptr_t>(p) & 7u) != 0; ++p) {
    if (*p == 0) return c;
    c = Step(c, *p);
  }
  uint64_t word;
  for (;; p += 8) {
    std::memcpy(&word, p, sizeof(word));
    if (ZeroBytes(word) != 0) break;
    c = Step8(c, word);
  }
  int rest = __builtin_ctzll(ZeroBytes(word)) / 8;  // the bytes before the terminator
  if (rest >= 4) {
    c = Step4(c, static_cast<uint32_t>(word));
    word >>= 32;
    rest -= 4;
  }
  for (; rest > 0; --rest, word >>= 8) c = Step(c, static_cast<unsigned char>(word));
  return c;
#endif
}

uint32_t CRC32Buffer(const void* data, size_t length) {
  uint32_t c = 0xFFFFFFFFu;
  if (data == nullptr) return c;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) c = Step(c, p[i]);
  return c;
}
