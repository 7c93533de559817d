// Debug drawing of the physics world: CPhysicsDebugRender turns the library's debug primitives
// (metres) into the runtime's 2-D drawing in room pixels (metres x the single-precision
// reciprocal of the world's scale), each in the colour the library gives it. A world makes one
// and owns it; its draw flags are only set for the length of one CPhysicsWorld::DrawDebug call.
// Main thread only, from a draw event.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

// Script debug flags (physics_world_draw_debug): shapes 1, joints 2, centres of mass 4,
// bounding boxes 8, oriented boxes 16, core shapes 32, collision pairs 64.
// The library flags they map to: shapes, joints, centres of mass, bounding boxes and
// broad-phase pairs; oriented boxes and core shapes map to nothing, other bits are ignored.
uint32_t PhysicsDebug_LibraryFlags(int32_t scriptFlags);

// A library colour as a script colour (0xBBGGRR): each component times 256, truncated, low 8
// bits kept, except that a component of exactly 1.0 gives 255.
uint32_t PhysicsDebug_Colour(const b2Color& colour);

class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}

  // Each sets the draw colour from `colour` (keeping the draw alpha), then:
  // lines from each vertex to the next, the last back to the first;
  void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& colour) override;
  // filled triangles fanning from the first vertex (nothing for fewer than 3);
  void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& colour) override;
  // an ellipse outline in the box (centre - radius, centre + radius);
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  // a filled ellipse in that box; the axis is not drawn;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  // a line from p1 to p2;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  // a filled square `size` pixels across around p.
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
  // A red line 0.4 m along the transform's x axis, then a blue one 0.4 m along its y axis (the
  // draw colour stays blue).
  void DrawTransform(const b2Transform& transform) override;

 private:
  // Pixels per metre.
  float Factor() const;
  const CPhysicsWorld* m_world;
};
