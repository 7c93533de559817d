// The state of the buffer layer: the buffer table, reached through g_buffer. The record owns its
// buffers and frees them, with the table, when it goes away; a fresh record is an empty table, as
// in a fresh process. Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

// Buffers by index; the length is also the capacity, and a free slot is null.
struct BufferState {
  IBuffer** slots = nullptr;  // MemoryManager block of `length` slots
  int32_t length = 0;

  BufferState() = default;
  BufferState(const BufferState&) = delete;
  BufferState& operator=(const BufferState&) = delete;
  ~BufferState();
};
extern BufferState& g_buffer;
