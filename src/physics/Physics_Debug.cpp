/*
 * Draws Box2D's debug output with the engine's primitives. It maps script flag bits to b2Draw
 * flags and converts a b2Color to a packed RGB colour. Each callback sets that colour and
 * multiplies world coordinates by Factor, 1 / the world's scale. Polygons become closed outlines
 * or triangle fans, circles become ellipses over their bounding square, and a transform becomes a
 * red x axis and a blue y axis.
 */
#include "physics/Physics_Debug.h"

#include "graphics/Graphics_Primitive.h"
#include "physics/Physics_World.h"
#include "platform/Colour.h"
#include "platform/Numeric.h"

namespace {

// One component: times 256, truncated, the low 8 bits; 1.0 gives 255.
int32_t Component(float value) {
  // Without this case, 1.0 * 256 = 256 would mask to 0. For example, 0.5 gives 128 and 0.999 gives
  // 255.
  if (value == 1.0f) return 255;
  return num::TruncInt32(static_cast<double>(value * 256.0f)) & 0xFF;
}

void SetColour(const b2Color& colour) { GR_SetColour(PhysicsDebug_Colour(colour)); }

}  // namespace

uint32_t PhysicsDebug_LibraryFlags(int32_t scriptFlags) {
  struct Row {
    int32_t script;
    uint32_t library;
  };
  // Only these five script bits select anything; bits 16 and 32, and any above 64, are ignored.
  static constexpr Row kRows[] = {{1, b2Draw::e_shapeBit},
                                  {2, b2Draw::e_jointBit},
                                  {4, b2Draw::e_centerOfMassBit},
                                  {8, b2Draw::e_aabbBit},
                                  {64, b2Draw::e_pairBit}};
  uint32_t flags = 0;
  for (const Row& row : kRows) {
    if ((scriptFlags & row.script) != 0) flags |= row.library;
  }
  return flags;
}

uint32_t PhysicsDebug_Colour(const b2Color& colour) {
  return static_cast<uint32_t>(MakeColourRGB(Component(colour.r), Component(colour.g), Component(colour.b)));
}

float CPhysicsDebugRender::Factor() const { return 1.0f / m_world->m_scale; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& colour) {
  SetColour(colour);
  const float k = Factor();
  for (int32 i = 0; i < vertexCount; ++i) {
    const b2Vec2& from = vertices[i];
    // The index wraps so the last vertex joins the first and closes the outline.
    const b2Vec2& to = vertices[(i + 1) % vertexCount];
    GR_DrawLine(from.x * k, from.y * k, to.x * k, to.y * k);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& colour) {
  SetColour(colour);
  const float k = Factor();
  // This is a fan from vertex 0: n vertices make n - 2 triangles, so fewer than 3 vertices draw
  // nothing.
  for (int32 i = 2; i < vertexCount; ++i) {
    GR_DrawTriangle(vertices[0].x * k, vertices[0].y * k, vertices[i - 1].x * k, vertices[i - 1].y * k,
                    vertices[i].x * k, vertices[i].y * k, false);
  }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
  SetColour(colour);
  const float k = Factor();
  // DrawCircle passes true and DrawSolidCircle passes false as the last argument, which is the
  // only difference between them. The axis argument of DrawSolidCircle is not used.
  GR_DrawEllipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k,
                 true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) {
  SetColour(colour);
  const float k = Factor();
  GR_DrawEllipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k,
                 false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  SetColour(colour);
  const float k = Factor();
  GR_DrawLine(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
  SetColour(colour);
  const float k = Factor();
  // `size` is not scaled by Factor: the centre is scaled, then the square spans size / 2 on each
  // side; for example, size 4 spans 2 on each side.
  const float half = size * 0.5f;
  GR_DrawRectangle(p.x * k - half, p.y * k - half, p.x * k + half, p.y * k + half, false);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform) {
  // The axes are 0.4 world units long before scaling.
  constexpr float kAxis = 0.4f;
  const float k = Factor();
  const b2Vec2 p = transform.p;
  const b2Vec2 x = p + kAxis * transform.q.GetXAxis();
  const b2Vec2 y = p + kAxis * transform.q.GetYAxis();
  GR_SetColour(static_cast<uint32_t>(MakeColourRGB(255, 0, 0)));
  GR_DrawLine(p.x * k, p.y * k, x.x * k, x.y * k);
  GR_SetColour(static_cast<uint32_t>(MakeColourRGB(0, 0, 255)));
  GR_DrawLine(p.x * k, p.y * k, y.x * k, y.y * k);
}
