// The state of the buffer layer, reached through g_buffer: the buffer table with each slot's
// serial, and the asynchronous saves and loads being gathered (buffer/Buffer_Async.h). The record
// owns its buffers and frees them, with the table, when it goes away; a fresh record is an empty
// table, as in a fresh process. Main thread only.
#pragma once

#include <cstdint>

#include "buffer/Buffer_Async.h"

class IBuffer;

// Buffers by index; the length is also the capacity, and a free slot is null.
struct BufferState {
  IBuffer** slots = nullptr;  // MemoryManager block of `length` slots
  int32_t length = 0;
  // The serial of the buffer in each slot (GetBufferSerial), as many as there are slots.
  uint64_t* serials = nullptr;
  int32_t serialsLength = 0;
  uint64_t nextSerial = 1;
  BufferAsyncState async;

  BufferState() = default;
  BufferState(const BufferState&) = delete;
  BufferState& operator=(const BufferState&) = delete;
  ~BufferState();
};
extern BufferState& g_buffer;
