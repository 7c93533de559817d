/*
 * Feeds 2-D and 3-D draws into pooled device vertex buffers and turns runs of compatible vertices
 * into single draw calls. AllocVerts hands out room in the current locked buffer while the kind,
 * texture, stride and render state stay the same. Any change calls GraphicsFlush, which draws the
 * pending run, unlocks the buffer and clears the batch key; a buffer is then taken from the linked
 * pool or created, and locked. Buffers fill from their first free vertex within a frame, are reset
 * by ResetVertexBuffersForFrame, and are picked again only after several frames. The file also
 * builds declarations for custom formats and manages user vertex buffers, which draw directly.
 */
#include "graphics/Graphics_Batch.h"

#include <algorithm>
#include <cstring>

#include "base/ErrorSink.h"
#include "debug/Profiler.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_VertexFormat.h"
#include "platform/MemoryManager.h"

namespace {

constexpr uint32_t kFormatColour = D3DFVF_XYZ | D3DFVF_DIFFUSE;                 // 0x42
constexpr uint32_t kFormatTextured = kFormatColour | D3DFVF_TEX1;               // 0x142
constexpr uint32_t kFormat3D = kFormatTextured | D3DFVF_NORMAL;                 // 0x152

// Any other value is taken as the format itself, and IsCustomFormat then decides how it is
// handled.
uint32_t FormatOfSize(int32_t size) {
  switch (size) {
    case kVertexSizeColour:
      return kFormatColour;
    case kVertexSizeTextured:
      return kFormatTextured;
    case kVertexSize3D:
      return kFormat3D;
    default:
      return static_cast<uint32_t>(size);
  }
}

void Unlock(BatchVertexBuffer* b) {
  // The locked flag lets flush, frame reset and release all call this without checking first.
  if ((b->flags & kBatchBufferLocked) == 0) return;
  b->buffer->Unlock();
  b->flags &= ~kBatchBufferLocked;
  b->locked = nullptr;
}

// Locks the rest of the buffer from its first free vertex: discarding at the start of a dynamic
// buffer, without overwriting later in the frame.
bool Lock(BatchVertexBuffer* b) {
  if (b->flags & kBatchBufferLocked) return true;
  // batchStart moves to nextFree, so the run that DrawFrom later draws begins at this lock's first
  // vertex.
  b->batchStart = b->nextFree;
  const bool dynamic = (b->flags & kBatchBufferDynamic) != 0;
  uint32_t flags = 0;
  if ((b->flags & kBatchBufferUsed) == 0) {
    b->flags |= kBatchBufferUsed;
    if (dynamic) flags = D3DLOCK_DISCARD;
  } else if (dynamic) {
    // Within a frame, a dynamic buffer that already holds queued vertices is locked with
    // NOOVERWRITE so those vertices survive. Example: with stride 24 and nextFree 100 in a buffer
    // of 4096, the lock starts at byte 2400 and spans 95904 bytes.
    flags = b->batchStart > 0 ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD;
  }
  const uint32_t offset = static_cast<uint32_t>(b->batchStart) * static_cast<uint32_t>(b->stride);
  const uint32_t length = static_cast<uint32_t>(b->capacity - b->batchStart) * static_cast<uint32_t>(b->stride);
  void* data = nullptr;
  // On failure the locked flag stays clear and AllocVerts falls back to the spill block.
  if (D3D_Failed(b->buffer->Lock(offset, length, &data, flags)) || data == nullptr) return false;
  b->locked = static_cast<uint8_t*>(data);
  b->flags |= kBatchBufferLocked;
  return true;
}

bool IsCustomFormat(uint32_t format) { return (format & static_cast<uint32_t>(kVertexFormatIdBit)) != 0; }

// The format as the device's FVF: 0 for a custom format, whose declaration gives the layout.
uint32_t DeviceFVF(uint32_t format) { return IsCustomFormat(format) ? 0 : format; }

void FatalBufferError(uint64_t bytes) {
  const VertexBatch& vb = g_graphics.vertexBatch;
  FatalError("Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total "
             "size of %d KB\n",
             static_cast<int32_t>(bytes), vb.buffersCreated, static_cast<int32_t>(vb.bufferBytes / 1024));
}

// The record starts as a default BatchVertexBuffer and counts toward the totals that
// FatalBufferError reports. It is not linked into the pool here.
BatchVertexBuffer* NewRecord(IDirect3DVertexBuffer9* buffer, uint32_t format, int32_t stride, int32_t count,
                             uint64_t bytes) {
  VertexBatch& vb = g_graphics.vertexBatch;
  auto* b = static_cast<BatchVertexBuffer*>(MemoryManager::Alloc(sizeof(BatchVertexBuffer), __FILE__, __LINE__));
  *b = BatchVertexBuffer{};
  b->buffer = buffer;
  b->format = format;
  b->stride = stride;
  b->capacity = count;
  ++vb.buffersCreated;
  vb.bufferBytes += bytes;
  return b;
}

// The primitives `count` vertices of `kind` make; an unknown kind becomes a point list.
int32_t PrimitiveCount(int32_t* kind, int32_t count) {
  switch (*kind) {
    case D3DPT_LINELIST: return count / 2;
    case D3DPT_LINESTRIP: return count - 1;
    case D3DPT_TRIANGLELIST: return count / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count - 2;
    default: *kind = D3DPT_POINTLIST; return count;
  }
}

// The draw call of `count` vertices of `kind` from the buffer's batch start: nothing below one
// primitive; a custom format sets no FVF and its declaration.
void DrawFrom(BatchVertexBuffer* b, int32_t kind, int32_t count) {
  IDirect3DDevice9* device = g_graphics.device.device;
  if (b == nullptr || device == nullptr) return;
  const int32_t primitives = PrimitiveCount(&kind, count);
  if (primitives < 1) return;
  Unlock(b);
  if (IsCustomFormat(b->format)) {
    const VertexFormat* format = VertexFormat_Get(static_cast<int32_t>(b->format));
    device->SetFVF(0);
    device->SetVertexDeclaration(format != nullptr ? format->declaration : nullptr);
  } else {
    device->SetFVF(b->format);
  }
  // The stream starts at batchStart, so the draw begins at vertex 0 of the run. Example:
  // batchStart 100 with stride 24 gives offset 2400.
  device->SetStreamSource(0, b->buffer, static_cast<uint32_t>(b->batchStart) * static_cast<uint32_t>(b->stride),
                          static_cast<uint32_t>(b->stride));
  device->DrawPrimitive(static_cast<uint32_t>(kind), 0, static_cast<uint32_t>(primitives));
  ++g_graphics.overlay.drawCalls;
}

BatchVertexBuffer* CreateBatchVertexBuffer(int32_t count, uint32_t format) {
  VertexBatch& vb = g_graphics.vertexBatch;
  IDirect3DDevice9* device = g_graphics.device.device;
  // Small requests are raised to minBufferSize, so one buffer can serve many later runs.
  if (count < vb.minBufferSize) count = vb.minBufferSize;
  const int32_t stride = VertexStrideFromFVF(format);
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(stride);
  IDirect3DVertexBuffer9* buffer = nullptr;
  uint32_t flags = 0;
  if (device != nullptr && stride > 0 && bytes <= kD3DMaxVertexBufferBytes) {
    const uint32_t length = static_cast<uint32_t>(bytes);
    const uint32_t fvf = DeviceFVF(format);
    // A dynamic system-memory buffer is tried first, then a write-only buffer in the default pool.
    // Only the first sets kBatchBufferDynamic, which is what makes Lock use DISCARD and
    // NOOVERWRITE.
    if (!D3D_Failed(device->CreateVertexBuffer(length, D3DUSAGE_DYNAMIC, fvf, D3DPOOL_SYSTEMMEM, &buffer)) &&
        buffer != nullptr) {
      flags = kBatchBufferDynamic;
    } else if (D3D_Failed(device->CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT, &buffer))) {
      buffer = nullptr;
    }
  }
  if (buffer == nullptr) {
    FatalBufferError(bytes);
    return nullptr;  // errors are suppressed: the caller writes into the spill block
  }
  BatchVertexBuffer* b = NewRecord(buffer, format, stride, count, bytes);
  b->flags = flags;
  // FindFreeVertexBuffer wants lastUsedFrame + 4 < frameCounter, and (frameCounter - 7) + 4 is
  // always below frameCounter.
  b->lastUsedFrame = vb.frameCounter - 7;  // free at once
  // Buffers are appended at the tail, so FindFreeVertexBuffer searches them in creation order.
  b->previous = vb.last;
  if (vb.last != nullptr) vb.last->next = b;
  else vb.first = b;
  vb.last = b;
  return b;
}

BatchVertexBuffer* FindFreeVertexBuffer(int32_t count, uint32_t format) {
  const VertexBatch& vb = g_graphics.vertexBatch;
  for (BatchVertexBuffer* b = vb.first; b != nullptr; b = b->next) {
    // Example: at frameCounter 10 a buffer qualifies only if lastUsedFrame is 5 or less and it has
    // count free vertices past nextFree.
    if (b->format == format && b->capacity - b->nextFree >= count && b->lastUsedFrame + 4 < vb.frameCounter) return b;
  }
  return CreateBatchVertexBuffer(count, format);
}

void* Spill(int64_t bytes) {
  VertexBatch& vb = g_graphics.vertexBatch;
  // The block only grows. Its contents are never drawn; it just gives the caller room to write.
  if (bytes < 1) bytes = 1;
  if (static_cast<uint64_t>(bytes) > vb.spillBytes) {
    MemoryManager::Free(vb.spill);
    vb.spill = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(bytes), __FILE__, __LINE__));
    vb.spillBytes = static_cast<uint64_t>(bytes);
  }
  return vb.spill;
}

}  // namespace

int32_t VertexStrideFromFVF(uint32_t format) {
  if (IsCustomFormat(format)) {
    const VertexFormat* custom = VertexFormat_Get(static_cast<int32_t>(format));
    return custom != nullptr ? custom->stride : 0;
  }
  int32_t stride = 0;
  if (format & D3DFVF_XYZ) stride += 12;
  if (format & D3DFVF_XYZRHW) stride += 16;
  if (format & D3DFVF_NORMAL) stride += 12;
  if (format & D3DFVF_DIFFUSE) stride += 4;
  if (format & D3DFVF_TEX1) stride += 8;
  return stride;
}

void* AllocVerts(int32_t kind, HardwareTexture* texture, int32_t vertexSize, int32_t count) {
  VertexBatch& vb = g_graphics.vertexBatch;
  if (count < 0) count = 0;
  BatchVertexBuffer* b = vb.current;
  // Strips and fans never take the fast path, since appending would join separate primitives into
  // one. Dirty render or sampler state forces a flush, so the pending run draws under the state it
  // was made with.
  if (b != nullptr && kind == vb.kind && texture == vb.texture && vertexSize == vb.stride &&
      !IsCustomFormat(b->format) && kind != D3DPT_LINESTRIP &&
      kind != D3DPT_TRIANGLESTRIP && kind != D3DPT_TRIANGLEFAN && count <= b->capacity - b->nextFree &&
      g_graphics.renderStateCache.renderDirty == 0 && g_graphics.renderStateCache.samplerDirty == 0) {
    // vb.base points at batchStart. Example: nextFree 130, batchStart 100 and stride 36 give base
    // + 1080.
    uint8_t* at = vb.base + static_cast<ptrdiff_t>(b->nextFree - b->batchStart) * vb.stride;
    b->nextFree += count;
    return at;
  }
  // The flush draws the pending run with its old kind and texture before the batch key changes.
  GraphicsFlush();
  const uint32_t format = FormatOfSize(vertexSize);
  const int32_t stride = VertexStrideFromFVF(format);
  b = FindFreeVertexBuffer(count, format);
  if (b == nullptr || !Lock(b)) {
    // Clearing current means the next flush draws nothing and the next call cannot take the fast
    // path.
    vb.current = nullptr;
    return Spill(static_cast<int64_t>(count) * (stride > 0 ? stride : 1));
  }
  vb.kind = kind;
  vb.texture = texture;
  vb.stride = stride;
  vb.current = b;
  vb.base = b->locked;
  uint8_t* at = vb.base + static_cast<ptrdiff_t>(b->nextFree - b->batchStart) * stride;
  b->nextFree += count;
  return at;
}

void ReleaseVerts(int32_t count) {
  BatchVertexBuffer* b = g_graphics.vertexBatch.current;
  if (b == nullptr || count <= 0) return;
  // Gives back the last count vertices of the current run; asking for more than the run holds
  // resets it to batchStart. Example: with nextFree 130 and batchStart 100, releasing 10 leaves
  // 120 and releasing 40 leaves 100.
  b->nextFree = count > b->nextFree - b->batchStart ? b->batchStart : b->nextFree - count;
}

void GraphicsFlush() {
  ProfilerScope scope(kProfileGraphicsFlush);
  VertexBatch& vb = g_graphics.vertexBatch;
  // A kind of -1 means no run is pending. The texture stage is set before the draw.
  if (vb.kind >= 0) {
    SetTextureStage(vb.baseTextureStage, vb.texture);
    if (vb.current != nullptr) {
      DrawBatch(vb.kind, vb.current->nextFree - vb.current->batchStart);
      // A batch too short to draw anything still ends here: the next one starts after it.
      Unlock(vb.current);
      // Marking the buffer full means no later allocation in this frame appends to it.
      if (g_graphics.device.singleUseBuffers) vb.current->nextFree = vb.current->capacity;
    }
    vb.kind = -1;
    vb.texture = nullptr;
    vb.stride = 0;
  }
  // Pending render states are applied even when no run was pending.
  RenderStateCache::Flush();
}

void DrawBatch(int32_t kind, int32_t count) { DrawFrom(g_graphics.vertexBatch.current, kind, count); }

void ResetVertexBuffersForFrame() {
  VertexBatch& vb = g_graphics.vertexBatch;
  for (BatchVertexBuffer* b = vb.first; b != nullptr; b = b->next) {
    Unlock(b);
    // Only buffers used this frame are rewound and stamped, so untouched buffers keep their older
    // lastUsedFrame and stay eligible.
    if (b->flags & kBatchBufferUsed) {
      b->nextFree = 0;
      b->lastUsedFrame = vb.frameCounter;
      b->flags &= ~kBatchBufferUsed;
    }
  }
  ++vb.frameCounter;
  // With current cleared, the next AllocVerts has to find and lock a buffer again.
  vb.current = nullptr;
  vb.kind = -1;
  // Raises the minimum buffer size to 4096 vertices.
  if (g_graphics.device.singleUseBuffers) vb.minBufferSize = 4096;
}

// Only pooled buffers are in this list. User buffers are never linked into it, so they are left
// alone.
void FreeBatchVertexBuffers() {
  VertexBatch& vb = g_graphics.vertexBatch;
  BatchVertexBuffer* b = vb.first;
  while (b != nullptr) {
    BatchVertexBuffer* next = b->next;
    Unlock(b);
    b->buffer->Release();
    MemoryManager::Free(b);
    b = next;
  }
  vb.first = vb.last = vb.current = nullptr;
  vb.kind = -1;
  vb.texture = nullptr;
  vb.stride = 0;
  vb.base = nullptr;
  vb.buffersCreated = 0;
  vb.bufferBytes = 0;
  MemoryManager::Free(vb.spill);
  vb.spill = nullptr;
  vb.spillBytes = 0;
}

void BuildVertexDeclaration(VertexFormat* format) {
  IDirect3DDevice9* device = g_graphics.device.device;
  if (format == nullptr || device == nullptr) return;
  static const uint8_t kTypes[] = {D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT1,   D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3,
                                   D3DDECLTYPE_FLOAT4, D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_UBYTE4};
  static const uint8_t kUsages[] = {
      D3DDECLUSAGE_POSITION,   D3DDECLUSAGE_POSITION,    D3DDECLUSAGE_COLOR,   D3DDECLUSAGE_NORMAL,
      D3DDECLUSAGE_TEXCOORD,   D3DDECLUSAGE_BLENDWEIGHT, D3DDECLUSAGE_BLENDWEIGHT, D3DDECLUSAGE_TANGENT,
      D3DDECLUSAGE_TANGENT,    D3DDECLUSAGE_BINORMAL,    D3DDECLUSAGE_TESSFACTOR,  D3DDECLUSAGE_POSITIONT,
      D3DDECLUSAGE_FOG,        D3DDECLUSAGE_DEPTH,       D3DDECLUSAGE_SAMPLE};
  D3DVERTEXELEMENT9 entries[kVertexFormatMaxElements + 1];
  const int32_t count = format->elementCount;
  for (int32_t i = 0; i < count; ++i) {
    const VertexElement& e = format->elements[i];
    uint8_t index = 0;
    // The usage index counts the earlier elements with the same usage, so two texture-coordinate
    // elements get indices 0 and 1.
    for (int32_t k = 0; k < i; ++k) index += format->elements[k].usage == e.usage ? 1 : 0;
    const bool knownType = e.type >= 0 && e.type < static_cast<int32_t>(sizeof kTypes);
    const bool knownUsage = e.usage >= 0 && e.usage < static_cast<int32_t>(sizeof kUsages);
    // A type or usage outside the tables falls back to FLOAT1 or POSITION.
    entries[i] = D3DVERTEXELEMENT9{0, static_cast<uint16_t>(e.offset), knownType ? kTypes[e.type] : D3DDECLTYPE_FLOAT1,
                                   D3DDECLMETHOD_DEFAULT, knownUsage ? kUsages[e.usage] : D3DDECLUSAGE_POSITION, index};
  }
  entries[count] = D3DDECL_END;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  if (D3D_Failed(device->CreateVertexDeclaration(entries, &declaration))) declaration = nullptr;
  // The old declaration is released only after the new one is made. A failed create leaves
  // nullptr.
  if (format->declaration != nullptr) format->declaration->Release();
  format->declaration = declaration;
}

BatchVertexBuffer* CreateUserVertexBuffer(uint32_t format, int32_t count) {
  const GraphicsDeviceState& g = g_graphics.device;
  const int32_t stride = VertexStrideFromFVF(format);
  const uint64_t bytes = static_cast<uint64_t>(std::max(count, 0)) * static_cast<uint64_t>(std::max(stride, 0));
  IDirect3DVertexBuffer9* buffer = nullptr;
  // A size of 0 bytes skips creation and ends in the error path.
  if (g.device != nullptr && bytes > 0 && bytes <= kD3DMaxVertexBufferBytes) {
    const uint32_t length = static_cast<uint32_t>(bytes);
    const uint32_t fvf = DeviceFVF(format);
    if (D3D_Failed(g.device->CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, fvf, g.resourcePool, &buffer)) &&
        D3D_Failed(g.device->CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT, &buffer))) {
      buffer = nullptr;
    }
  }
  if (buffer == nullptr) {
    FatalBufferError(bytes);
    return nullptr;
  }
  // The record is not linked into the batch pool. The caller owns it and frees it through
  // ReleaseUserVertexBuffer.
  return NewRecord(buffer, format, stride, count, bytes);
}

bool UpdateUserVertexBuffer(BatchVertexBuffer* buffer, const void* data, int64_t bytes) {
  if (buffer == nullptr || data == nullptr || (buffer->flags & kBatchBufferLocked) != 0) return false;
  // The write is clipped to capacity x stride and always starts at byte 0. A size of 0 or less
  // succeeds without writing anything.
  const int64_t most = int64_t{buffer->capacity} * buffer->stride;
  if (bytes > most) bytes = most;
  if (bytes <= 0) return true;
  void* at = nullptr;
  if (D3D_Failed(buffer->buffer->Lock(0, static_cast<uint32_t>(bytes), &at, 0)) || at == nullptr) {
    ReportRuntimeError("Error: Could not update vertex buffer", false);
    return false;
  }
  std::memcpy(at, data, static_cast<size_t>(bytes));
  if (D3D_Failed(buffer->buffer->Unlock())) {
    ReportRuntimeError("Error: Could not unlock vertex buffer", false);
    return false;
  }
  return true;
}

void DrawUserVertexBuffer(HardwareTexture* texture, BatchVertexBuffer* buffer, int32_t kind, int32_t count) {
  if (buffer == nullptr || count <= 0) return;
  // The pending batch is drawn first, and the count is clipped to the buffer's capacity.
  GraphicsFlush();
  SetTextureStage(g_graphics.vertexBatch.baseTextureStage, texture);
  DrawFrom(buffer, kind, std::min(count, buffer->capacity));
}

void ReleaseUserVertexBuffer(BatchVertexBuffer* buffer) {
  if (buffer == nullptr) return;
  Unlock(buffer);
  buffer->buffer->Release();
  MemoryManager::Free(buffer);
}

// The stage that GraphicsFlush and DrawUserVertexBuffer bind the texture to.
void GR_SetBaseTextureStage(int32_t stage) { g_graphics.vertexBatch.baseTextureStage = stage; }
