/*
 * Keeps script-built vertex data in a table of heap records named by slot index, grows each
 * record's byte block as vertices are written, and hands the finished bytes to the vertex batch or
 * to a device buffer. A buffer is filled between VertexBuffer_Begin and VertexBuffer_End. The
 * validating writer places each element at the builder format's offsets and completes a vertex
 * once its written mask equals the format's mask, while the fast writer appends bytes and counts
 * elements. End makes the builder the finished format, which VertexBuffer_DataBytes, Submit and
 * Freeze read. Freezing moves the bytes into a device buffer and frees the block, and Submit then
 * draws from that device copy.
 */
#include "graphics/Buffer_Vertex.h"

#include <algorithm>
#include <cstring>

#include "base/Common.h"
#include "buffer/IBuffer.h"
#include "graphics/Graphics_State.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kFirstTableLength = 32;

void FreeVertexBuffer(VertexBuffer* buffer) {
  if (buffer == nullptr) return;
  MemoryManager::Free(buffer->data);
  ReleaseUserVertexBuffer(buffer->device);
  delete buffer;
}

// Makes room for `need` bytes: the block grows by half of itself plus one vertex until they fit.
// False when that would pass kVertexBufferMostBytes.
bool Reserve(VertexBuffer* buffer, int64_t need, int32_t stride) {
  if (need <= buffer->capacity) return true;
  // Example: capacity 100, stride 24, need 130 gives one step of 100 + 50 + 24 = 174. From an
  // empty block the stride alone drives growth, so 0 becomes 24, then 60.
  int64_t capacity = buffer->capacity;
  while (capacity < need) capacity += capacity / 2 + std::max(stride, 1);
  // Checked after the loop, so the block is left untouched when the grown size would pass the
  // limit; below it the size fits the uint32 casts.
  if (capacity > kVertexBufferMostBytes) return false;
  buffer->data = static_cast<uint8_t*>(
      MemoryManager::ReAlloc(buffer->data, static_cast<uint32_t>(capacity), __FILE__, __LINE__, true));
  buffer->capacity = static_cast<uint32_t>(capacity);
  return true;
}

}  // namespace

int32_t VertexBuffer_Create(int32_t capacity) {
  VertexBufferTable& table = g_graphics.vertexBuffers;
  int32_t id = 0;
  while (id < table.length && table.slots[id] != nullptr) ++id;
  // The scan stops at the first null slot, so a deleted buffer's id is reused. The table grows
  // only when every slot is taken, and id is then the first new slot.
  if (id == table.length) Grow_Reserve(table.slots, table.length, static_cast<int64_t>(id) + 1, kGrowDoubling, kFirstTableLength);
  auto* buffer = new VertexBuffer{};
  if (capacity > 0) {
    buffer->data = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(capacity), __FILE__, __LINE__, true));
    buffer->capacity = static_cast<uint32_t>(capacity);
  }
  table.slots[id] = buffer;
  return id;
}

VertexBuffer* VertexBuffer_Get(int32_t id) {
  const VertexBufferTable& table = g_graphics.vertexBuffers;
  if (id < 0 || id >= table.length) return nullptr;
  return table.slots[id];
}

bool VertexBuffer_Delete(int32_t id) {
  VertexBuffer* buffer = VertexBuffer_Get(id);
  if (buffer == nullptr) return false;
  g_graphics.vertexBuffers.slots[id] = nullptr;
  FreeVertexBuffer(buffer);
  return true;
}

int64_t VertexBuffer_DataBytes(const VertexBuffer* buffer) {
  if (buffer == nullptr || buffer->data == nullptr || buffer->format == nullptr) return 0;
  const int64_t stride = buffer->format->stride;
  if (stride <= 0 || buffer->vertexCount <= 0) return 0;
  // Whole vertices only, however few of them the data holds.
  return std::min<int64_t>(buffer->vertexCount, buffer->capacity / stride) * stride;
}

void VertexBuffer_Begin(VertexBuffer* buffer, const VertexFormat* format) {
  buffer->writtenMask = 0;
  buffer->used = 0;
  buffer->vertexCount = 0;
  buffer->elementCounter = 0;
  buffer->builder = format;
  buffer->elementCount = format->elementCount;
}

VertexWrite VertexBuffer_WriteElement(VertexBuffer* buffer, VertexElementKind kind, const void* value, int32_t size) {
  const VertexFormat* format = buffer->builder;
  // Room for a whole vertex is reserved only when one starts (mask 0), so the later elements of
  // that vertex write inside bytes already allocated.
  if (buffer->writtenMask == 0 && !Reserve(buffer, int64_t{buffer->used} + format->stride, format->stride)) {
    return VertexWrite::kTooLarge;
  }
  bool matched = false;
  for (int32_t i = 0; i < format->elementCount; ++i) {
    const VertexElement& element = format->elements[i];
    // A usage of 0 in the kind matches elements of any usage with that type.
    if (element.type != kind.type || (kind.usage != 0 && element.usage != kind.usage)) continue;
    matched = true;
    // An element of this kind that is already written is passed over for the next one; when all of
    // them are written the loop ends with matched set, giving kWritten.
    if ((buffer->writtenMask & element.bit) != 0) continue;
    buffer->writtenMask |= element.bit;
    std::memcpy(buffer->data + buffer->used + element.offset, value, static_cast<size_t>(size));
    // Example: a format whose two elements carry bits 1 and 2 has mask 3. The second write makes
    // the mask 3, so the vertex counts and used moves one stride on, to where the next vertex
    // starts.
    if (buffer->writtenMask == format->mask) {
      buffer->writtenMask = 0;
      ++buffer->vertexCount;
      buffer->used += static_cast<uint32_t>(format->stride);
    }
    return VertexWrite::kDone;
  }
  return matched ? VertexWrite::kWritten : VertexWrite::kNoSuchElement;
}

VertexWrite VertexBuffer_Append(VertexBuffer* buffer, const void* value, int32_t size) {
  if (buffer->builder == nullptr || buffer->frozen) return VertexWrite::kDone;
  if (!Reserve(buffer, int64_t{buffer->used} + size, buffer->builder->stride)) return VertexWrite::kTooLarge;
  std::memcpy(buffer->data + buffer->used, value, static_cast<size_t>(size));
  buffer->used += static_cast<uint32_t>(size);
  // With elementCount 3 the vertex count rises on the 3rd, 6th and 9th call; nothing ties the
  // appended bytes to the format's offsets.
  if (++buffer->elementCounter >= buffer->elementCount) {
    buffer->elementCounter = 0;
    ++buffer->vertexCount;
  }
  return VertexWrite::kDone;
}

bool VertexBuffer_End(VertexBuffer* buffer) {
  if (buffer->writtenMask != 0) return false;
  buffer->format = buffer->builder;
  buffer->builder = nullptr;
  return true;
}

int32_t VertexBuffer_CreateFrom(const uint8_t* source, int32_t sourceLength, int32_t offset, int32_t bytes, bool wrap,
                                const VertexFormat* format, int32_t count, int32_t least) {
  // The capacity is the larger of bytes and least; when both are 0 or less the buffer has no block
  // and nothing is copied.
  const int32_t id = VertexBuffer_Create(std::max(bytes, least));
  VertexBuffer* buffer = VertexBuffer_Get(id);
  if (bytes > 0) CopyMemoryRegion(buffer->data, bytes, source, sourceLength, offset, bytes, 0, false, wrap);
  buffer->format = format;
  buffer->used = static_cast<uint32_t>(std::max(bytes, 0));
  buffer->vertexCount = count;
  if (Platform_IsBigEndian()) format->SwapBytes(buffer->data, count, 0, bytes, false);
  return id;
}

void VertexBuffer_Submit(VertexBuffer* buffer, int32_t kind, HardwareTexture* texture) {
  if (buffer->frozen) return DrawUserVertexBuffer(texture, buffer->device, kind, buffer->vertexCount);
  const int64_t bytes = VertexBuffer_DataBytes(buffer);
  if (bytes <= 0) return;
  const int32_t stride = buffer->format->stride;
  // AllocVerts gives batch room for bytes / stride vertices of this format, and the whole vertices
  // are copied into it.
  void* at = AllocVerts(kind, texture, buffer->format->id, static_cast<int32_t>(bytes / stride));
  std::memcpy(at, buffer->data, static_cast<size_t>(bytes));
}

bool VertexBuffer_Freeze(VertexBuffer* buffer) {
  const int64_t bytes = VertexBuffer_DataBytes(buffer);
  if (bytes > 0) {
    const int32_t count = static_cast<int32_t>(bytes / buffer->format->stride);
    BatchVertexBuffer* device = CreateUserVertexBuffer(static_cast<uint32_t>(buffer->format->id), count);
    // Both failures return before frozen is set and the block freed. A device buffer that could
    // not be filled is released first.
    if (device == nullptr) return false;
    if (!UpdateUserVertexBuffer(device, buffer->data, bytes)) {
      ReleaseUserVertexBuffer(device);
      return false;
    }
    buffer->device = device;
  }
  buffer->frozen = true;
  MemoryManager::Free(buffer->data);
  buffer->data = nullptr;
  buffer->capacity = 0;
  return true;
}

void VertexBuffer_ReleaseDeviceBuffers() {
  const VertexBufferTable& table = g_graphics.vertexBuffers;
  for (int32_t i = 0; i < table.length; ++i) {
    if (table.slots[i] == nullptr) continue;
    // The handle is cleared after release so a later FreeVertexBuffer of this record does not
    // release it again.
    ReleaseUserVertexBuffer(table.slots[i]->device);
    table.slots[i]->device = nullptr;
  }
}

VertexBufferTable::~VertexBufferTable() {
  for (int32_t i = 0; i < length; ++i) FreeVertexBuffer(slots[i]);
  MemoryManager::Free(slots);
}
