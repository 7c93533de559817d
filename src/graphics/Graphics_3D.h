// 3-D mode and the projection operations, the world transform with its stack of saved
// matrices, the view frustum, and the eight lights with the ambient colour. 2-D drawing is the default; 3-D mode (d3d_start,
// d3d_end) makes the per-view projection a perspective one (while the perspective flag is on),
// turns the depth test on (while the hidden-surface flag is on) and lets 2-D draws take the depth
// that GR_3D_SetDepth gives them. The flags live in the drawing-state values
// (g_graphics.renderStates, graphics/Graphics_RenderState.h) beside their setters; the matrices
// in the transforms (graphics/Graphics_Transform.h). Angles are in degrees. Main thread only.
#pragma once

#include <cstdint>

#include "platform/Maths.h"

// The 3-D scene state: the transform stack, the frustum sides and the light table. It persists for
// the run (nothing resets it on a room change); g_graphics.scene3D holds it.
//
// Matrices are those of graphics/Graphics_Transform.h: numbered 0 view, 1 projection, 2 world
// (3 world x view, 4 world x view x projection), each a Matrix of 16 floats, row-major, with
// row vectors: a point p becomes p x M, so a translation sits in the fourth row (m30, m31, m32).
// A product A x B applies A first. Scripts see the same numbers and the same row-major order
// (matrix_get, matrix_set).
constexpr int32_t kTransformStackSize = 51;
constexpr int32_t kLights = 8;

// One light as shaders read it; each entry is also a device light (GR_SetDirectionalLight,
// GR_SetPointLight, GR_EnableLight in graphics/Graphics_Transform.h).
struct LightEntry {
  float enabled = 0.0f;        // 1.0 or 0.0
  float direction[4] = {};     // directional: the negated unit direction and 1.0; point: zeros
  float positionRange[4] = {};  // point: x, y, z, range; directional: zeros
  float colour[4] = {};        // red, green, blue / 255 and alpha 1
};

struct Scene3DState {
  Matrix stack[kTransformStackSize] = {};  // slot i holds the i-th pushed world matrix
  int32_t stackTop = -1;                   // -1 when empty
  // Side equations (a, b, c, d) in the order left, right, top, bottom, near, far; a point p is
  // inside a side when a p.x + b p.y + c p.z + d >= 0. All zero before the first build.
  float frustum[6][4] = {};
  LightEntry lights[kLights];
  uint32_t ambient = 0xFFFFFFFFu;  // script colour (0x00BBGGRR) last given, all bits set at start
};

// Switches 3-D mode; answers true. The same mode again does nothing; otherwise the open batch is
// drawn, then the mode, the perspective flag and the hidden-surface flag (GR_3D_SetHidden) all
// take `on`.
bool GR_3D_SetMode(bool on);
bool GR_3D_GetMode();

// Each sets its matrices through SetTransformMatrix (nothing reaches a missing device) and marks
// the visible region stale.
// The view matrix looks from (xFrom, yFrom, zFrom) at (xTo, yTo, zTo) with the up vector given;
// the projection, the clip distances and the orthographic flags are kept.
void GR_3D_SetProjection(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                         float yUp, float zUp);
// The same view, then a perspective projection of vertical field `angle`, `aspect`, and clip
// distances zNear and zFar (which the fog range then follows); not orthographic.
void GR_3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                            float yUp, float zUp, float angle, float aspect, float zNear, float zFar);
// An orthographic view of the room rectangle (x, y, w, h) turned by `angle`, y growing downwards,
// eye at z -16000, clip distances 1 and 32000; sets the custom-orthographic flag.
void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
// A perspective view of the same rectangle, eye at z -w, clip distances 1 and 32000.
void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

// ---- The world transform ----
// Each sets the world matrix through SetTransformMatrix (nothing reaches a missing device) and
// marks the visible region stale. Angles in degrees. The Add forms multiply the current world by
// the new matrix on the right, so the new transform applies after the existing one.

void GR_3D_TransformSetIdentity();
void GR_3D_TransformSetTranslation(float x, float y, float z);
void GR_3D_TransformSetScaling(float x, float y, float z);
void GR_3D_TransformSetRotationX(float angle);
void GR_3D_TransformSetRotationY(float angle);
void GR_3D_TransformSetRotationZ(float angle);
// About the axis (x, y, z), normalised, by minus the angle.
void GR_3D_TransformSetRotationAxis(float x, float y, float z, float angle);
void GR_3D_TransformAddTranslation(float x, float y, float z);
void GR_3D_TransformAddScaling(float x, float y, float z);
void GR_3D_TransformAddRotationX(float angle);
void GR_3D_TransformAddRotationY(float angle);
void GR_3D_TransformAddRotationZ(float angle);
void GR_3D_TransformAddRotationAxis(float x, float y, float z, float angle);
// The point through the world matrix: x' = x m00 + y m10 + z m20 + m30, likewise y' and z'.
Vec3 GR_3D_TransformPoint(float x, float y, float z);

// ---- The transform stack (51 world matrices) ----

bool GR_3D_StackClear();  // empties it; true
bool GR_3D_StackEmpty();
// Saves the world matrix; false (nothing saved) when 51 are held.
bool GR_3D_StackPush();
// The world matrix becomes the top one, which is removed; false when empty.
bool GR_3D_StackPop();
// The world matrix becomes the top one, which stays; false when empty.
bool GR_3D_StackTop();
// Removes the top one; false when empty.
bool GR_3D_StackDiscard();

// ---- The frustum ----

// Builds the six sides from view x projection: left (col 0 + col 3), right (col 3 - col 0), top
// (col 3 - col 1), bottom (col 1 + col 3), near (col 2), far (col 3 - col 2); (a, b, c) of each
// scaled to unit length, d left as extracted.
void GR_3D_FrustumBuild();
// True unless a side has a x + b y + c z + d + radius < 0 (so a sphere large enough to reach
// every side passes wherever its centre is). Every sphere of radius 0 or more passes before the
// first build.
bool GR_3D_FrustumTestSphere(float x, float y, float z, float radius);

// ---- Lights ----
// Indices 0..7 (the caller checks). Colours are script colours; the light's colour gets 0xFF in
// its top byte.

// The ambient colour and the device ambient.
void GR_3D_LightAmbient(uint32_t colour);
// A directional light shining along (dx, dy, dz), normalised.
void GR_3D_LightDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void GR_3D_LightPoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_3D_LightEnable(int32_t index, bool on);
