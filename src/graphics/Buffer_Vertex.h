// User vertex buffers: blocks of vertex bytes that scripts fill in the layout of a vertex format,
// kept in one table and named by their index there, drawn through the vertex batch or frozen into
// a device vertex buffer and drawn from there. This file holds the record, its table, the
// builder, the drawing and the lookups; the buffer built-ins copy vertex bytes out of a record
// through VertexBuffer_Get.
//
// The table is g_graphics.vertexBuffers (graphics/Graphics_State.h): it owns its records and
// their data, and frees them when it goes. Main thread only.
#pragma once

#include <cstdint>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_VertexFormat.h"


struct VertexBuffer {
  uint8_t* data = nullptr;   // owned (memory manager); `capacity` bytes, none once frozen
  uint32_t capacity = 0;     // bytes allocated for the data
  uint32_t used = 0;         // bytes written: the start of the vertex being written
  int32_t vertexCount = 0;   // complete vertices
  bool frozen = false;       // the data lives in a device buffer and no longer here
  const VertexFormat* format = nullptr;  // the layout of the finished data; none before it is ended
  const VertexFormat* builder = nullptr;  // the layout being written, between begin and end
  int32_t elementCounter = 0;  // elements appended to the current vertex (fast writers)
  int32_t elementCount = 0;    // elements per vertex of the builder's format
  uint32_t writtenMask = 0;    // bits of the elements written in the current vertex (validating writers)
  // The frozen copy on the device (owned; graphics/Graphics_Batch.h); none before freezing, for a
  // buffer frozen without vertices, and after VertexBuffer_ReleaseDeviceBuffers.
  BatchVertexBuffer* device = nullptr;
};

// The most bytes a vertex buffer may hold: the device's limit for one buffer.
constexpr int64_t kVertexBufferMostBytes = int64_t{256} * 1024 * 1024;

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
// The caller keeps the capacity within kVertexBufferMostBytes.
int32_t VertexBuffer_Create(int32_t capacity);
// The buffer with this id; null for an id outside the table or a free slot.
VertexBuffer* VertexBuffer_Get(int32_t id);
// Frees the buffer and its data and empties the slot; false when the id names no buffer.
bool VertexBuffer_Delete(int32_t id);
// The bytes of the buffer's `vertexCount` vertices in its format, cut to the whole vertices its
// data holds; 0 when it has no data or no format.
int64_t VertexBuffer_DataBytes(const VertexBuffer* buffer);

// What a write of one element answers.
enum class VertexWrite {
  kDone,
  kNoSuchElement,   // the builder's format holds no element of that kind
  kWritten,         // every element of that kind is already written in this vertex
  kTooLarge,        // the block would grow past kVertexBufferMostBytes; nothing written
};
// Which elements a validating writer fills: a usage (0 for any) and a type.
struct VertexElementKind {
  int32_t usage;
  int32_t type;
};

// Starts building in `format`: the written mask, used bytes, vertex count and element counter
// become 0. The data block and the finished layout stay.
void VertexBuffer_Begin(VertexBuffer* buffer, const VertexFormat* format);
// Writes `size` bytes of `value` into the first element of the builder's format of that kind not
// yet written in the current vertex; the vertex is complete once every element is written. A new
// vertex that does not fit grows the block by half of it plus one vertex. The buffer must be
// building and unfrozen.
VertexWrite VertexBuffer_WriteElement(VertexBuffer* buffer, VertexElementKind kind, const void* value, int32_t size);
// Appends `size` bytes at the end of the written bytes with no check of the layout (the fast
// writers); the vertex count grows at every element-count'th call. Does nothing for a buffer that
// is not building or is frozen; kTooLarge as above.
VertexWrite VertexBuffer_Append(VertexBuffer* buffer, const void* value, int32_t size);
// Ends building: the builder's format becomes the finished layout. False, and nothing changes,
// while a vertex is partly written.
bool VertexBuffer_End(VertexBuffer* buffer);
// A new buffer holding `bytes` bytes of `source` (its first `sourceLength`) read from `offset`,
// round the end of the source when `wrap`, as `count` vertices of `format`, with a capacity of at
// least `least`. The caller checks that `bytes` is within kVertexBufferMostBytes and the range
// within the source (unless it wraps). Vertices are byte-swapped on big-endian machines. Its id.
int32_t VertexBuffer_CreateFrom(const uint8_t* source, int32_t sourceLength, int32_t offset, int32_t bytes, bool wrap,
                                const VertexFormat* format, int32_t count, int32_t least);

// Draws the finished vertices as primitives of `kind` (D3DPT_*) with `texture` (null for none): a
// frozen buffer from its device buffer (DrawUserVertexBuffer), any other through the batch
// (AllocVerts with the format's id, then a copy of the whole vertices its data holds). Nothing
// for a buffer without a finished format or vertices.
void VertexBuffer_Submit(VertexBuffer* buffer, int32_t kind, HardwareTexture* texture);
// Freezes a finished buffer (unfrozen, with a format, not building): its whole vertices go into a
// new device buffer and its data block is freed (capacity 0). A buffer without vertices freezes
// with no device buffer. False, and the buffer stays as it was, when the device buffer cannot be
// made or filled.
bool VertexBuffer_Freeze(VertexBuffer* buffer);
// Graphics shutdown: releases every buffer's device buffer; frozen buffers then draw nothing.
void VertexBuffer_ReleaseDeviceBuffers();
