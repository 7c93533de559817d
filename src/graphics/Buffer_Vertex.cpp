#include "graphics/Buffer_Vertex.h"

#include <algorithm>

#include "graphics/Graphics_State.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kFirstTableLength = 32;

void FreeVertexBuffer(VertexBuffer* buffer) {
  if (buffer == nullptr) return;
  MemoryManager::Free(buffer->data);
  delete buffer;
}

}  // namespace

int32_t VertexBuffer_Create(int32_t capacity) {
  VertexBufferTable& table = g_graphics.vertexBuffers;
  int32_t id = 0;
  while (id < table.length && table.slots[id] != nullptr) ++id;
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

VertexBufferTable::~VertexBufferTable() {
  for (int32_t i = 0; i < length; ++i) FreeVertexBuffer(slots[i]);
  MemoryManager::Free(slots);
}
