// User vertex buffers: blocks of vertex bytes that scripts fill in the layout of a vertex format,
// kept in one table and named by their index there. This file holds the record, its table and the
// lookups; the buffer built-ins copy vertex bytes out of a record through VertexBuffer_Get.
//
// The table is g_graphics.vertexBuffers (graphics/Graphics_State.h): it owns its records and
// their data, and frees them when it goes. Main thread only.
#pragma once

#include <cstdint>

// The layout of one vertex. `stride` is the vertex size in bytes (the sum of its elements'
// sizes); `id` is the index in the format table with bit 24 set, 0 while a format is built.
struct VertexFormat {
  int32_t id = 0;
  int32_t stride = 0;
};

struct VertexBuffer {
  uint8_t* data = nullptr;   // owned (memory manager); `capacity` bytes, none once frozen
  uint32_t capacity = 0;     // bytes allocated for the data
  uint32_t used = 0;         // bytes written: the start of the vertex being written
  int32_t vertexCount = 0;   // complete vertices
  bool frozen = false;       // the data lives in a device buffer and no longer here
  const VertexFormat* format = nullptr;  // the layout of the finished data; none before it is ended
};

// Vertex buffers by id; a free slot is null. The length doubles from 32 when no slot is free.
struct VertexBufferTable {
  VertexBuffer** slots = nullptr;  // memory-manager block of `length` slots
  int32_t length = 0;

  VertexBufferTable() = default;
  VertexBufferTable(const VertexBufferTable&) = delete;
  VertexBufferTable& operator=(const VertexBufferTable&) = delete;
  ~VertexBufferTable();
};

// A new empty buffer of `capacity` zero bytes (none for 0 or less) in the first free slot; its id.
int32_t VertexBuffer_Create(int32_t capacity);
// The buffer with this id; null for an id outside the table or a free slot.
VertexBuffer* VertexBuffer_Get(int32_t id);
// Frees the buffer and its data and empties the slot; false when the id names no buffer.
bool VertexBuffer_Delete(int32_t id);
// The bytes of the buffer's `vertexCount` vertices in its format, cut to the whole vertices its
// data holds; 0 when it has no data or no format.
int64_t VertexBuffer_DataBytes(const VertexBuffer* buffer);
