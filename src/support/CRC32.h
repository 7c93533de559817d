// CRC-32 over the reflected polynomial 0xEDB88320 (the usual ISO 3309 / IEEE 802.3 table).
// The results here are NOT inverted at the end: they are the bitwise complement of the usual
// CRC-32 of the same bytes. ds_map hashes its keys with them, so the departure must stay.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace crc32_detail {

constexpr uint32_t kPolynomial = 0xEDB88320u;

constexpr uint32_t TableEntry(uint32_t index) {
  uint32_t c = index;
  for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
  return c;
}

constexpr std::array<uint32_t, 256> BuildTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) table[i] = TableEntry(i);
  return table;
}

}  // namespace crc32_detail

// The byte-at-a-time table, computed at compile time.
inline constexpr std::array<uint32_t, 256> CRC32Table = crc32_detail::BuildTable();

// The running value over the bytes of `text` up to its terminator; a null text counts as empty.
uint32_t CRC32String(const char* text);
// The running value over `length` bytes at `data` (a null `data` counts as no bytes).
uint32_t CRC32Buffer(const void* data, size_t length);
