// The ASCII scan the UTF-8 helpers measure texts with, inline for the text built-ins that answer
// an all-ASCII text (the common case) without a call.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace utf8scan {

// A bit for each byte of the aligned 16-byte block that is NUL or above 0x7F (not greater than
// zero as a signed byte). See AsciiRun for why the block may be read whole.
[[gnu::no_sanitize_address]] inline uint32_t StopBytes(const __m128i* block) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_load_si128(block), _mm_setzero_si128()))) ^ 0xFFFFu;
}

// How many bytes at the start of the text are ASCII characters (1 to 0x7F): the offset of its
// first NUL or byte above 0x7F, or, when that lies at `limit` or beyond, some count not below
// `limit` (the scan stops there; kLimited false: no limit, the scan runs to that byte). Reads
// aligned 16-byte blocks up to the one holding that byte or the limit: such a block never crosses
// a page, so the bytes it holds before the text or after its terminator can be read without
// fault; they are masked off or lie past the answer, and the address sanitizer is told not to
// watch these loads.
template <bool kLimited = true>
[[gnu::no_sanitize_address]] inline size_t AsciiRun(const char* text, size_t limit = SIZE_MAX) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  const size_t skip = address & 15;
  const __m128i* block = reinterpret_cast<const __m128i*>(address - skip);
  const uint32_t first = StopBytes(block) >> skip;
  if (first != 0) return static_cast<size_t>(__builtin_ctz(first));
  for (;;) {
    const char* const at = reinterpret_cast<const char*>(++block);
    if (kLimited && static_cast<size_t>(at - text) >= limit) return static_cast<size_t>(at - text);
    const uint32_t found = StopBytes(block);
    if (found != 0) return static_cast<size_t>(at - text) + static_cast<size_t>(__builtin_ctz(found));
  }
}

}  // namespace utf8scan
