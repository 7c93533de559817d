/*
 * Sets up view, projection and world matrices for 3-D drawing, keeps a stack of saved world
 * matrices, builds frustum sides for sphere culling, and stores lights in scene state while
 * passing them to the device. Each change to the view or world matrix is followed by
 * GR_InvalidateVisibleRegion. The Set transforms replace the world, and the Add transforms
 * multiply the current world by the new matrix. GR_3D_FrustumBuild reads the current view and
 * projection, so it has to be called again after either changes for GR_3D_FrustumTestSphere to see
 * the change.
 */
#include "graphics/Graphics_3D.h"

#include <cmath>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Transform.h"
#include "platform/Maths.h"

namespace {

constexpr float kRadians = 3.14159265358979323846f / 180.0f;

void SetView(const Vec3& eye, const Vec3& at, const Vec3& up) {
  Matrix view;
  MatrixLookAt(view, eye, at, up);
  SetTransformMatrix(kMatrixView, view);
}

// The up vector of a view turned by `angle` degrees.
Vec3 Up(float angle) {
  // Negated and converted to radians: 0 gives (0, 1, 0) and 90 gives (-1, 0, 0).
  const float t = -angle * kRadians;
  return Vec3{std::sin(t), std::cos(t), 0.0f};
}

// Clip distances and the orthographic flag go first: setting the projection recomputes the fog
// range from them.
void SetProjection(const Matrix& projection, float zNear, float zFar, bool orthographic) {
  g_graphics.transforms.zNear = zNear;
  g_graphics.transforms.zFar = zFar;
  g_graphics.transforms.orthographic = orthographic;
  SetTransformMatrix(kMatrixProjection, projection);
}

}  // namespace

bool GR_3D_SetMode(bool on) {
  RenderStateSettings& r = g_graphics.renderStates;
  // An unchanged mode returns at once without a flush. Otherwise the batch is flushed first so
  // queued primitives draw under the old mode.
  if (on == r.mode3D) return true;
  GraphicsFlush();
  r.mode3D = on;
  // Perspective and hidden-surface removal are switched together with the mode.
  GR_3D_SetPerspective(on);
  GR_3D_SetHidden(on);
  return true;
}

bool GR_3D_GetMode() { return g_graphics.renderStates.mode3D; }

void GR_3D_SetProjection(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                         float yUp, float zUp) {
  SetView(Vec3{xFrom, yFrom, zFrom}, Vec3{xTo, yTo, zTo}, Vec3{xUp, yUp, zUp});
  GR_InvalidateVisibleRegion();
}

void GR_3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                            float yUp, float zUp, float angle, float aspect, float zNear, float zFar) {
  SetView(Vec3{xFrom, yFrom, zFrom}, Vec3{xTo, yTo, zTo}, Vec3{xUp, yUp, zUp});
  Matrix projection;
  // The field of view arrives in degrees and is converted here.
  MatrixPerspectiveFov(projection, angle * kRadians, aspect, zNear, zFar);
  SetProjection(projection, zNear, zFar, false);
  g_graphics.renderStates.customOrtho = false;
  GR_InvalidateVisibleRegion();
}

void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  // The eye sits at z -16000 looking along +z at the rectangle's centre. With clip distances 1 to
  // 32000, depths from about -15999 to 16000 are visible.
  const float cx = x + w / 2.0f, cy = y + h / 2.0f;
  SetView(Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, Up(angle));
  Matrix projection;
  MatrixOrtho(projection, w, -h, 1.0f, 32000.0f);
  SetProjection(projection, 1.0f, 32000.0f, true);
  g_graphics.renderStates.customOrtho = true;
  GR_InvalidateVisibleRegion();
}

void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  const float cx = x + w / 2.0f, cy = y + h / 2.0f;
  // The eye sits w in front of z = 0. The h / w ratio keeps the rectangle's shape, e.g. 640 x 480
  // gives 0.75.
  SetView(Vec3{cx, cy, -w}, Vec3{cx, cy, 0.0f}, Up(angle));
  Matrix projection;
  MatrixPerspective(projection, 1.0f, h / w, 1.0f, 32000.0f);
  SetProjection(projection, 1.0f, 32000.0f, false);
  g_graphics.renderStates.customOrtho = false;
  GR_InvalidateVisibleRegion();
}

// ---- The world transform ----

namespace {

Scene3DState& Scene() { return g_graphics.scene3D; }

Matrix World() {
  Matrix world;
  GetTransformMatrix(kMatrixWorld, world);
  return world;
}

void SetWorld(const Matrix& world) {
  SetTransformMatrix(kMatrixWorld, world);
  GR_InvalidateVisibleRegion();
}

// The world becomes the current world x m.
void AddToWorld(const Matrix& m) {
  Matrix product;
  // Points are row vectors (see GR_3D_TransformPoint), so the old world applies before m.
  // AddRotationZ then AddTranslation rotates and then moves.
  MatrixMultiply(product, World(), m);
  SetWorld(product);
}

Matrix Translation(float x, float y, float z) {
  Matrix m = MatrixIdentity();
  // Row 3 carries the translation in this row-vector layout.
  m.At(3, 0) = x;
  m.At(3, 1) = y;
  m.At(3, 2) = z;
  return m;
}

Matrix Scaling(float x, float y, float z) {
  Matrix m = MatrixIdentity();
  m.At(0, 0) = x;
  m.At(1, 1) = y;
  m.At(2, 2) = z;
  return m;
}

// One of MatrixRotationX, MatrixRotationY, MatrixRotationZ by `angle` degrees.
Matrix Rotation(void (*make)(Matrix&, float), float angle) {
  Matrix m;
  make(m, angle);
  return m;
}
Matrix RotationAxis(float x, float y, float z, float angle) {
  Vec3 axis{x, y, z};
  Matrix m;
  // Only the axis rotation negates the angle; the X, Y and Z rotations pass it unchanged.
  MatrixRotationAxis(m, axis, -angle);
  return m;
}

}  // namespace

void GR_3D_TransformSetIdentity() { SetWorld(MatrixIdentity()); }
void GR_3D_TransformSetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_3D_TransformSetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_3D_TransformSetRotationX(float angle) { SetWorld(Rotation(MatrixRotationX, angle)); }
void GR_3D_TransformSetRotationY(float angle) { SetWorld(Rotation(MatrixRotationY, angle)); }
void GR_3D_TransformSetRotationZ(float angle) { SetWorld(Rotation(MatrixRotationZ, angle)); }
void GR_3D_TransformSetRotationAxis(float x, float y, float z, float angle) {
  SetWorld(RotationAxis(x, y, z, angle));
}
void GR_3D_TransformAddTranslation(float x, float y, float z) { AddToWorld(Translation(x, y, z)); }
void GR_3D_TransformAddScaling(float x, float y, float z) { AddToWorld(Scaling(x, y, z)); }
void GR_3D_TransformAddRotationX(float angle) { AddToWorld(Rotation(MatrixRotationX, angle)); }
void GR_3D_TransformAddRotationY(float angle) { AddToWorld(Rotation(MatrixRotationY, angle)); }
void GR_3D_TransformAddRotationZ(float angle) { AddToWorld(Rotation(MatrixRotationZ, angle)); }
void GR_3D_TransformAddRotationAxis(float x, float y, float z, float angle) {
  AddToWorld(RotationAxis(x, y, z, angle));
}

Vec3 GR_3D_TransformPoint(float x, float y, float z) {
  const Matrix m = World();
  // The point is a row vector with w = 1. The fourth column is ignored, so there is no perspective
  // divide.
  return Vec3{x * m.At(0, 0) + y * m.At(1, 0) + z * m.At(2, 0) + m.At(3, 0),
              x * m.At(0, 1) + y * m.At(1, 1) + z * m.At(2, 1) + m.At(3, 1),
              x * m.At(0, 2) + y * m.At(1, 2) + z * m.At(2, 2) + m.At(3, 2)};
}

// ---- The transform stack ----

bool GR_3D_StackClear() {
  // stackTop is the index of the last saved matrix, and -1 means empty.
  Scene().stackTop = -1;
  return true;
}

bool GR_3D_StackEmpty() { return Scene().stackTop < 0; }

bool GR_3D_StackPush() {
  Scene3DState& s = Scene();
  // The stack holds at most kTransformStackSize matrices. A push on a full stack changes nothing
  // and returns false.
  if (s.stackTop >= kTransformStackSize - 1) return false;
  s.stack[++s.stackTop] = World();
  return true;
}

bool GR_3D_StackPop() {
  Scene3DState& s = Scene();
  if (s.stackTop < 0) return false;
  // Restores the top entry and then removes it. StackTop restores without removing, and
  // StackDiscard removes without restoring.
  SetWorld(s.stack[s.stackTop--]);
  return true;
}

bool GR_3D_StackTop() {
  const Scene3DState& s = Scene();
  if (s.stackTop < 0) return false;
  SetWorld(s.stack[s.stackTop]);
  return true;
}

bool GR_3D_StackDiscard() {
  Scene3DState& s = Scene();
  if (s.stackTop < 0) return false;
  --s.stackTop;
  return true;
}

// ---- The frustum ----

void GR_3D_FrustumBuild() {
  Matrix view, projection, m;
  GetTransformMatrix(kMatrixView, view);
  GetTransformMatrix(kMatrixProjection, projection);
  // The world matrix is left out, so the sides are in world space.
  MatrixMultiply(m, view, projection);
  // Each side as (sign of column a) x column a + (sign of column b) x column b, per row.
  struct Side {
    int a;
    float signA;
    int b;
    float signB;
  };
  // For example, {0,1,3,1} is column 0 + column 3, the x >= -w side. {2,1,2,0} is column 2 alone,
  // the z >= 0 side.
  static constexpr Side kSides[6] = {
      {0, 1, 3, 1}, {3, 1, 0, -1}, {3, 1, 1, -1}, {1, 1, 3, 1}, {2, 1, 2, 0}, {3, 1, 2, -1},
  };
  for (int s = 0; s < 6; ++s) {
    float* side = Scene().frustum[s];
    for (int row = 0; row < 4; ++row) {
      side[row] = kSides[s].signA * m.At(row, kSides[s].a) + kSides[s].signB * m.At(row, kSides[s].b);
    }
    const float length = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
    // A zero-length normal is left unscaled, avoiding a division by zero.
    if (length != 0.0f) {
      const float scale = 1.0f / length;
      side[0] *= scale, side[1] *= scale, side[2] *= scale;
    }
  }
}

bool GR_3D_FrustumTestSphere(float x, float y, float z, float radius) {
  for (const float* side : Scene().frustum) {
    // A sphere is culled when its centre lies more than radius behind any one side; otherwise it
    // counts as visible.
    if (side[0] * x + side[1] * y + side[2] * z + side[3] + radius < 0.0f) return false;
  }
  return true;
}

// ---- Lights ----

namespace {

void SetLightColour(LightEntry& light, uint32_t colour) {
  // Red comes from the low byte, then green and blue. The top byte is ignored and alpha is 1, e.g.
  // 0x0000FF00 gives (0, 1, 0, 1).
  light.colour[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  light.colour[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  light.colour[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  light.colour[3] = 1.0f;
}

}  // namespace

void GR_3D_LightAmbient(uint32_t colour) {
  Scene().ambient = colour;
  GR_SetAmbientLight(colour);
}

void GR_3D_LightDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
  // The device always receives full alpha.
  colour |= 0xFF000000u;
  Vec3 n{dx, dy, dz};
  n.Normalise();
  // index & 7 keeps the scene copy in eight slots (index 9 uses slot 1), while the device call
  // gets the unmasked index.
  LightEntry& light = Scene().lights[index & 7];
  SetLightColour(light, colour);
  // The scene copy stores the negated unit direction, while the device gets it un-negated. Zeroing
  // positionRange clears any earlier point-light values in this slot.
  light.direction[0] = -n.x, light.direction[1] = -n.y, light.direction[2] = -n.z, light.direction[3] = 1.0f;
  for (float& f : light.positionRange) f = 0.0f;
  GR_SetDirectionalLight(index, n.x, n.y, n.z, colour);
}

void GR_3D_LightPoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  colour |= 0xFF000000u;
  LightEntry& light = Scene().lights[index & 7];
  SetLightColour(light, colour);
  // Zeroing the direction clears any earlier directional values in this slot.
  for (float& f : light.direction) f = 0.0f;
  light.positionRange[0] = x, light.positionRange[1] = y, light.positionRange[2] = z, light.positionRange[3] = range;
  GR_SetPointLight(index, x, y, z, range, colour);
}

void GR_3D_LightEnable(int32_t index, bool on) {
  // Stored as 1.0 or 0.0 in the scene copy.
  Scene().lights[index & 7].enabled = on ? 1.0f : 0.0f;
  GR_EnableLight(index, on);
}
