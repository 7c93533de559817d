/*
 * Keeps recorded primitives as plain vertex arrays in three lists and makes device vertex buffers
 * from them lazily, only when Replay draws. Record appends through Append and Grow. Upload trims
 * each array with Grow(-1) before copying it into a write-only buffer, so the buffer holds exactly
 * count vertices. Upload keeps an existing buffer as it is, so changed vertices reach the screen
 * only after the buffers are released, as Recolour does. Replay wraps its three draws in a
 * temporary world translation and texture-repeat setting and restores both at the end.
 */
#include "graphics/GraphicsRecorder.h"

#include <cstring>

#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/device/D3D_Device.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"

namespace {

// Room for n vertices at the end of `list`; the caller writes them.
Vertex3D* Append(RecordedList& list, int32_t n) {
  // The offset is read before Grow because Grow advances count. The pointer is formed after Grow
  // because growing may move the array.
  const int32_t at = list.count;
  GraphicsRecorder::Grow(list, n);
  return list.vertices + at;
}

void Release(RecordedList& list) {
  if (list.buffer != nullptr) list.buffer->Release();
  // Clearing the pointer lets Upload build a new buffer on the next replay, and makes a repeated
  // release do nothing.
  list.buffer = nullptr;
}

// Builds the list's device buffer when it has none: the array is trimmed to its count and
// copied in. False when there is nothing to draw or no buffer could be made.
bool Upload(IDirect3DDevice9* device, RecordedList& list) {
  if (list.buffer != nullptr) return true;
  if (list.count < 1) return false;
  // Formed in 64 bits so a huge count cannot wrap before the limit check; the later 32-bit cast
  // depends on that check.
  const uint64_t bytes = static_cast<uint64_t>(list.count) * sizeof(Vertex3D);
  if (bytes > kD3DMaxVertexBufferBytes) return false;
  // Trimming first makes the array exactly count vertices long, so the memcpy below reads exactly
  // the buffer's size.
  GraphicsRecorder::Grow(list, -1);
  IDirect3DVertexBuffer9* buffer = nullptr;
  if (D3D_Failed(device->CreateVertexBuffer(static_cast<uint32_t>(bytes), D3DUSAGE_WRITEONLY, kFVF3D,
                                            g_graphics.device.resourcePool, &buffer)) ||
      buffer == nullptr) {
    return false;
  }
  void* data = nullptr;
  // Offset and size 0 lock the whole buffer. On failure the new buffer is released and list.buffer
  // stays null, so the next replay tries again.
  if (D3D_Failed(buffer->Lock(0, 0, &data, 0)) || data == nullptr) {
    buffer->Release();
    return false;
  }
  std::memcpy(data, list.vertices, bytes);
  buffer->Unlock();
  list.buffer = buffer;
  return true;
}

void Draw(IDirect3DDevice9* device, RecordedList& list, uint32_t kind, int32_t perPrimitive) {
  // Integer division drops a trailing partial primitive, e.g. 7 triangle-list vertices draw 2
  // triangles; with no whole primitive nothing is uploaded.
  const int32_t primitives = list.count / perPrimitive;
  if (primitives < 1 || !Upload(device, list)) return;
  device->SetStreamSource(0, list.buffer, 0, sizeof(Vertex3D));
  device->SetFVF(kFVF3D);
  device->DrawPrimitive(kind, 0, static_cast<uint32_t>(primitives));
  ++g_graphics.overlay.drawCalls;
}

}  // namespace

GraphicsRecorder::~GraphicsRecorder() {
  ReleaseBuffers();
  MemoryManager::Free(triangles.vertices);
  MemoryManager::Free(lines.vertices);
  MemoryManager::Free(points.vertices);
}

void GraphicsRecorder::Grow(RecordedList& list, int32_t n) {
  if (n > 0) {
    // The target count is widened to 64 bits so count + n cannot overflow before Grow_Reserve
    // checks it.
    Grow_Reserve(list.vertices, list.capacity, static_cast<int64_t>(list.count) + n, kGrowDoubling, n);
    list.count += n;
    return;
  }
  // No trim when there is no slack. An empty list ends with a null array and capacity 0.
  if (n != -1 || list.count == list.capacity) return;
  Vertex3D* trimmed = nullptr;
  if (list.count > 0) {
    trimmed = static_cast<Vertex3D*>(
        MemoryManager::Alloc(static_cast<uint32_t>(list.count) * sizeof(Vertex3D), __FILE__, __LINE__, false));
    std::memcpy(trimmed, list.vertices, static_cast<size_t>(list.count) * sizeof(Vertex3D));
  }
  MemoryManager::Free(list.vertices);
  list.vertices = trimmed;
  list.capacity = list.count;
}

void GraphicsRecorder::Record(int32_t kind, int32_t n, const Vertex3D* v) {
  if (n < 1 || v == nullptr) return;
  switch (kind) {
    case D3DPT_LINELIST:
      std::memcpy(Append(lines, n), v, static_cast<size_t>(n) * sizeof(Vertex3D));
      break;
    case D3DPT_LINESTRIP: {
      if (n < 2) return;
      // Interior vertices are written twice: a 4-vertex strip becomes 6 vertices, (0,1), (1,2),
      // (2,3).
      Vertex3D* out = Append(lines, 2 * (n - 1));
      for (int32_t i = 0; i + 1 < n; ++i) {
        *out++ = v[i];
        *out++ = v[i + 1];
      }
      break;
    }
    case D3DPT_TRIANGLELIST:
      std::memcpy(Append(triangles, n), v, static_cast<size_t>(n) * sizeof(Vertex3D));
      break;
    case D3DPT_TRIANGLESTRIP: {
      if (n < 3) return;
      Vertex3D* out = Append(triangles, 3 * (n - 2));
      for (int32_t k = 0; k + 2 < n; ++k) {
        // Swapping the outer vertices on odd k keeps one winding throughout: 5 vertices give
        // (0,1,2), (3,2,1), (2,3,4).
        const bool even = (k & 1) == 0;
        *out++ = v[even ? k : k + 2];
        *out++ = v[k + 1];
        *out++ = v[even ? k + 2 : k];
      }
      break;
    }
    case D3DPT_TRIANGLEFAN: {
      if (n < 3) return;
      Vertex3D* out = Append(triangles, 3 * (n - 2));
      for (int32_t k = 0; k + 2 < n; ++k) {
        *out++ = v[0];
        *out++ = v[k + 1];
        *out++ = v[k + 2];
      }
      break;
    }
    default:
      std::memcpy(Append(points, n), v, static_cast<size_t>(n) * sizeof(Vertex3D));
      break;
  }
}

void GraphicsRecorder::Recolour(uint32_t colour) {
  if (colourKey & 1u) return;
  // Clearing bit 0 keeps the stored key re-tintable, e.g. 0xFF0000FF is stored as 0xFF0000FE.
  colour &= ~1u;
  for (RecordedList* list : {&triangles, &lines, &points}) {
    for (int32_t i = 0; i < list->count; ++i) {
      if (list->vertices[i].colour == colourKey) list->vertices[i].colour = colour;
    }
  }
  // The device buffers still hold the old colours, so they are dropped and rebuilt on the next
  // Replay.
  ReleaseBuffers();
  colourKey = colour;
}

void GraphicsRecorder::ReleaseBuffers() {
  Release(triangles);
  Release(lines);
  Release(points);
}

void GraphicsRecorder::Replay(float x, float y, float z) {
  IDirect3DDevice9* device = g_graphics.device.device;
  if (device == nullptr) return;
  // The open batch is drawn first, while the untranslated world matrix is still set.
  GraphicsFlush();
  Matrix world;
  GetTransformMatrix(kMatrixWorld, world);
  Matrix translation = MatrixIdentity();
  translation.At(3, 0) = x;
  translation.At(3, 1) = y;
  translation.At(3, 2) = z;
  Matrix moved;
  // With row vectors, translation x world moves the model in its own space before the world
  // transform applies.
  MatrixMultiply(moved, translation, world);
  SetTransformMatrix(kMatrixWorld, moved);
  GR_InvalidateVisibleRegion();

  const bool repeat = GR_GetTextureRepeat();
  GR_SetTextureRepeat(true);
  RenderStateCache::Flush();
  // A negative textureId binds no texture.
  SetTextureStage(g_graphics.vertexBatch.baseTextureStage, textureId >= 0 ? GR_Texture_GetHardware(textureId) : nullptr);

  Draw(device, triangles, D3DPT_TRIANGLELIST, 3);
  Draw(device, lines, D3DPT_LINELIST, 2);
  Draw(device, points, D3DPT_POINTLIST, 1);

  // The draws above went straight to the device, so the batch's kind is reset to -1 rather than
  // left as before.
  g_graphics.vertexBatch.kind = -1;
  GR_SetTextureRepeat(repeat);
  // Restores the saved world matrix, and the region is invalidated again to match it.
  SetTransformMatrix(kMatrixWorld, world);
  GR_InvalidateVisibleRegion();
}
