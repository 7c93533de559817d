/*
 * Holds the process-wide rendering backend and start options, and sizes vertex formats, primitive
 * vertex counts and vertex declarations. The setters store into g_d3dProcess; D3D_GetBackend falls
 * back to the GL backend when none is set.
 */
#include "graphics/device/D3D_Device.h"

#include "graphics/device/D3D_GL.h"
#include "graphics/device/D3D_Process.h"


void D3D_SetBackend(const D3D_Backend* backend) { g_d3dProcess.backend = backend; }

void D3D_SetStartOptions(bool softwareVertexProcessing, bool intelWorkarounds, bool vanillaGraphics) {
  g_d3dProcess.start = D3DStartOptions{softwareVertexProcessing, intelWorkarounds, vanillaGraphics};
}

const D3D_Backend* D3D_GetBackend() { return g_d3dProcess.backend != nullptr ? g_d3dProcess.backend : GL_D3DBackend(); }

// XYZ is 12 bytes, a normal 12, diffuse 4 and one texture pair 8. For example, XYZ | DIFFUSE |
// TEX1 gives 24. Any other bit, or no XYZ, gives 0.
uint32_t D3D_FVFSize(uint32_t fvf) {
  constexpr uint32_t kKnown = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
  if ((fvf & D3DFVF_XYZ) == 0 || (fvf & ~kKnown) != 0) return 0;
  return 12 + ((fvf & D3DFVF_NORMAL) ? 12 : 0) + ((fvf & D3DFVF_DIFFUSE) ? 4 : 0) + ((fvf & D3DFVF_TEX1) ? 8 : 0);
}

// For example, 3 strip triangles need 5 vertices. The 64-bit result keeps 3 x n from overflowing.
uint64_t D3D_PrimitiveVertices(uint32_t type, uint32_t count) {
  if (count == 0) return 0;
  const uint64_t n = count;
  switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n + 2;
    default: return 0;
  }
}

// The scan stops at the end marker within kD3DMaxDeclarationEntries. The vertex size is the
// largest offset plus element size, so a FLOAT3 at offset 12 gives 24. Only stream 0 with the
// default method is accepted. Without a marker the result is false and both outputs stay 0.
bool D3D_DeclarationSize(const D3DVERTEXELEMENT9* elements, uint32_t* count, uint32_t* vertexBytes) {
  *count = 0;
  *vertexBytes = 0;
  if (elements == nullptr) return false;
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < kD3DMaxDeclarationEntries; ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    if (e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED) {
      *count = i;
      *vertexBytes = bytes;
      return true;
    }
    uint32_t size;
    switch (e.Type) {
      case D3DDECLTYPE_FLOAT1:
      case D3DDECLTYPE_FLOAT2:
      case D3DDECLTYPE_FLOAT3:
      case D3DDECLTYPE_FLOAT4: size = 4u * (e.Type + 1u); break;
      case D3DDECLTYPE_D3DCOLOR:
      case D3DDECLTYPE_UBYTE4: size = 4; break;
      default: return false;
    }
    if (e.Stream != 0 || e.Method != D3DDECLMETHOD_DEFAULT || e.Usage > D3DDECLUSAGE_SAMPLE) return false;
    if (e.Offset + size > bytes) bytes = e.Offset + size;
  }
  return false;
}
