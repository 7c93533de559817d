// Immediate 3-D drawing: the primitive builder (d3d_primitive_begin, the d3d_vertex family,
// d3d_primitive_end) and the six shapes built with it (block, cylinder, cone, ellipsoid, wall,
// floor). 3-D models (graphics/Graphics_Model.h) replay their commands through exactly these
// operations, so this is also the geometry of models.
//
// The builder is one fixed store of 1001 Vertex3D (graphics/Graphics_Batch.h): no allocation per
// call. A kind's limit (999 for triangle lists, 1000 for the other kinds, 0 for an unknown kind)
// bounds one primitive; a vertex beyond it first ends the primitive collected so far and restarts
// the store with what the continuation needs (a line strip its last vertex; a triangle strip its
// last two, the second-to-last twice after an odd count so the winding stays; a fan its first and
// last), so long strips and fans stay continuous. End hands the primitive to the recorder while a
// model records (graphics/GraphicsRecorder.h), else to the vertex batch (AllocVerts, 36-byte
// vertices, FVF 0x152); only the vertices of whole primitives go on (a list's stray vertices
// would pair with the next batched primitive's). End leaves the store as it is: vertices written
// after End without a new Begin add to it, and the next End draws all of them again.
//
// Colour rule: a vertex given no colour takes the drawing colour and alpha
// (graphics/Graphics_Primitive.h) with bit 0 cleared; a vertex given a colour and alpha (clamped
// to 0..1, x 255, truncated) stores it with bit 0 set. A recorded model re-tints only the
// vertices whose bit 0 is clear.
//
// Texture arguments are -1 (none), a texture id in use (the whole texture) or a live page-entry
// handle (its page, with (u, v) mapped onto the entry's region: u' = (crop width x u + x) / page
// width, likewise v); anything else is no texture (GR_Texture_Resolve), never an address.
// Positions, normals, coordinates, repeats and alphas are floats; colours script colours
// (0xBBGGRR). Main thread only.
#pragma once

#include <cstdint>

#include "graphics/Graphics_Batch.h"

class GraphicsRecorder;

constexpr int32_t kBuilder3DVertices = 1001;

struct PrimitiveBuilder3D {
  int32_t kind = 0;  // D3DPT_*
  int32_t count = 0;
  int32_t limit = 0;
  int32_t textureId = -1;  // -1 for none; for a page entry, its page
  bool hasEntry = false;   // coordinates are mapped into the entry below
  float entryX = 0, entryY = 0, entryWidth = 0, entryHeight = 0;
  float pageWidth = 1, pageHeight = 1;
  // Receives finished primitives while a model records; set and cleared by model drawing.
  GraphicsRecorder* recorder = nullptr;
  Vertex3D vertices[kBuilder3DVertices] = {};
};

// Starts a primitive of `kind` (1 points, 2 lines, 3 line strip, 4 triangles, 5 strip, 6 fan) on
// `texture`; the store empties.
void GR_3D_PrimitiveBegin(int32_t kind, double texture);
void GR_3D_Vertex(float x, float y, float z);
void GR_3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void GR_3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     uint32_t colour, float alpha);
// Draws (or records) the whole primitives of the store; an unknown kind draws nothing.
void GR_3D_PrimitiveEnd();

// The shapes draw the open batch first, turn texture repeat on, build their geometry (ending any
// primitive the script had open and discarding its vertices), draw it, and restore the repeat
// setting of stage 0. Every vertex takes the drawing colour; hRepeat and vRepeat scale the
// texture coordinates.
// Six faces of two triangles: one triangle list of 36 vertices.
void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hRepeat,
                     float vRepeat);
// Curved shapes take `steps` held to 3..128 around the ellipse in the box's x and y. A cylinder:
// the top cap fan (when closed), the side strip from z2 down to z1, the bottom cap fan.
void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hRepeat,
                        float vRepeat, bool closed, int32_t steps);
// A cone: the side strip from the apex at z2, then the bottom cap when closed.
void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hRepeat,
                    float vRepeat, bool closed, int32_t steps);
// (steps + 1) / 2 rings from the top, each a strip of steps + 1 pairs.
void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hRepeat,
                         float vRepeat, int32_t steps);
// A vertical quad from (x1, y1) to (x2, y2), z1 to z2; nothing (repeat untouched) when the two
// ends meet.
void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hRepeat,
                    float vRepeat);
// A quad from x1 to x2 and y1 to y2, sloping from z1 at x1 to z2 at x2; nothing when x and z do
// not change.
void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hRepeat,
                     float vRepeat);
