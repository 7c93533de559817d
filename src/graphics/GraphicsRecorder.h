// The graphics recorder: captures the 3-D primitives a model emits (graphics/Graphics_3DShapes.h)
// so that the model is drawn again from device vertex buffers instead of rebuilding its vertices
// every frame.
//
// While a recorder is the builder's current one, every finished 3-D primitive is handed to
// Record instead of the vertex batch. Each primitive kind is stored in one of three lists
// (triangles, lines, points); strips and fans are unrolled on the way in, keeping the first
// triangle's winding. Replay draws the three lists with three draw calls, building each list's
// device buffer (FVF 0x152, 36-byte stride) once, after trimming its array, and keeping it until
// ReleaseBuffers. A 3-D model (graphics/Graphics_Model.h) owns its recorders, one per texture
// argument it was drawn with, linked in a list.
//
// The recorder names its texture by texture id, looked up at each replay, so a texture freed in
// between draws as no texture rather than through a stale pointer. Main thread only.
#pragma once

#include <cstdint>

#include "graphics/Graphics_Batch.h"

class IDirect3DVertexBuffer9;

// One list of recorded vertices: the array (memory-manager block, `capacity` vertices, the first
// `count` in use) and its device buffer once built (none after a change).
struct RecordedList {
  Vertex3D* vertices = nullptr;
  IDirect3DVertexBuffer9* buffer = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

class GraphicsRecorder {
 public:
  GraphicsRecorder() = default;
  // ReleaseBuffers, then frees the three arrays.
  ~GraphicsRecorder();
  GraphicsRecorder(const GraphicsRecorder&) = delete;
  GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;

  // Appends a primitive of `kind` (D3DPT_*: 1 points, 2 lines, 3 line strip, 4 triangles,
  // 5 triangle strip, 6 fan; any other kind goes to the points) of `n` vertices. A line strip
  // becomes its n - 1 segments; a triangle strip or fan its n - 2 triangles (strip triangle k is
  // (k, k+1, k+2) for even k, (k+2, k+1, k) for odd k; fan triangle k is (0, k+1, k+2)). A strip
  // of fewer than 2 (lines) or 3 (triangles) vertices, and n below 1, add nothing.
  void Record(int32_t kind, int32_t n, const Vertex3D* v);
  // Makes room for n more vertices in `list` and advances its count by n: a capacity of 0
  // becomes n, then doubles until it holds the count plus n. n = -1 trims the array to its
  // count; 0 and other negative values do nothing.
  static void Grow(RecordedList& list, int32_t n);
  // Re-tints: nothing when the key's bit 0 is set. Otherwise `colour` loses bit 0, every vertex
  // of the three lists that carries the key gets it, the device buffers are released (they no
  // longer match), and the key becomes it.
  void Recolour(uint32_t colour);
  // Releases the three device buffers and forgets them.
  void ReleaseBuffers();
  // Draws the recording translated by (x, y, z) (world = translation x world for the draw),
  // texture repeat on, the texture on the batch's base-texture stage; the open batch is drawn
  // first, and the world matrix and the repeat setting are restored afterwards. Nothing without
  // a device; a list too large for one device buffer is not drawn.
  void Replay(float x, float y, float z);

  GraphicsRecorder* previous = nullptr;  // the owning model's list
  GraphicsRecorder* next = nullptr;
  // The colour the recording's drawing-coloured vertices carry (bit 0 clear); a key with bit 0
  // set is never re-tinted. -2 for a new recording.
  uint32_t colourKey = 0xFFFFFFFEu;
  // The texture argument the recording was made for (-1 for none), as the model compares it.
  double texture = -1.0;
  // The texture id drawn with (-1 for none).
  int32_t textureId = -1;
  RecordedList triangles;
  RecordedList lines;
  RecordedList points;
};
