// Fixture definitions: reusable descriptions of one shape with its material and body settings,
// bound to instances to give them bodies (Physics_World.h). Definitions live in one table keyed by
// id; ids come from one counter for the whole run (the first is 1) and are never reused. The
// library copies a definition's shape into every fixture made from it, so changing or deleting a
// definition later leaves bound bodies alone. Sizes and points are in metres. Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

class CInstance;

enum PhysicsShapeKind : int32_t {
  PHYSICS_SHAPE_NONE = 0,
  PHYSICS_SHAPE_CIRCLE,
  PHYSICS_SHAPE_BOX,
  PHYSICS_SHAPE_POLYGON,
  PHYSICS_SHAPE_EDGE,
  PHYSICS_SHAPE_CHAIN,
};

// Room in a new polygon's or chain's point list; a chain's list then grows to count x 3 / 2.
constexpr int32_t kPhysicsPointCapacity = 8;

class CPhysicsFixture {
 public:
  explicit CPhysicsFixture(int32_t id);
  ~CPhysicsFixture();
  CPhysicsFixture(const CPhysicsFixture&) = delete;
  CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

  // Every setter replaces the previous shape. A size or point that is not finite is refused
  // through Physics_ErrorCallback and changes nothing.
  // A circle of `radius` (its absolute value) centred on the body origin; the points go.
  void SetCircleShape(float radius);
  // The library's box of those half sizes centred on the body origin; each half size is taken
  // absolute and at least the library's linear slop, so a box always has an area. The points go.
  void SetBoxShape(float halfWidth, float halfHeight);
  // A two-sided edge from (x1, y1) to (x2, y2); the point list holds the two points.
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  // An empty polygon with room for 8 points.
  void SetPolygonShape();
  // An empty chain, closed on itself when `loop`, with room for 8 points.
  void SetChainShape(bool loop);
  // Appends a point (metres):
  // - no shape, or a circle, box or edge: false, nothing stored;
  // - polygon: false, nothing stored, with 8 points already; otherwise the point is kept and the
  //   answer is IsConvex over all points;
  // - chain: a full list grows to count x 3 / 2 (8, 12, 18, 27, ...); true.
  bool AddPoint(float x, float y);
  // True for 2 points or fewer, or when the points run clockwise on the screen (y down) around a
  // convex polygon. Otherwise reports "ERROR: The polygon shape for fixture <id> is concave or
  // ordered anti-clockwise" (not fatal) and answers false.
  bool IsConvex() const;
  // Makes the library shape from the points before a bind. A polygon needs 3 points that span a
  // real area (the library's hull of them); a chain at least 2 points (a loop 3), finite, each
  // further than the linear slop from the next (the last from the first in a loop); an edge two
  // such points. Otherwise "Too few vertices in polygon shape fixture for <object name>" is
  // reported as a fatal run-time error and the answer is false: no fixture may be made from it.
  // A chain is built twice, the points in both orders, since a library chain collides on one
  // side only; an open chain's ghost vertices continue its end segments. True otherwise.
  bool BuildShape(const CInstance* instance);

  PhysicsShapeKind Kind() const { return m_kind; }
  // The library shape, null before a shape is set.
  b2Shape* Shape() { return m_shape; }
  // A chain's copy with the points in the other order (built by BuildShape), null for the rest.
  b2Shape* TwinShape() { return m_kind == PHYSICS_SHAPE_CHAIN ? &m_twin : nullptr; }
  const std::vector<b2Vec2>& Points() const { return m_points; }
  int32_t PointCapacity() const { return m_capacity; }
  bool Loop() const { return m_loop; }

  float m_linearDamping = 0.0f;
  float m_angularDamping = 0.0f;
  bool m_awake = true;
  bool m_kinematic = false;
  int32_t m_id;
  b2FixtureDef m_definition;  // friction 0.2, restitution 0, density 0, no sensor, category 1, mask 0xFFFF

 private:
  void ReplaceShape(b2Shape* shape, PhysicsShapeKind kind, int32_t capacity);

  PhysicsShapeKind m_kind = PHYSICS_SHAPE_NONE;
  b2Shape* m_shape = nullptr;  // owned
  b2ChainShape m_twin;         // a chain's reversed copy
  std::vector<b2Vec2> m_points;
  int32_t m_capacity = 0;
  bool m_loop = false;
};

// Whether the library can build a polygon from these points (metres) without refusing them: 3 to
// 8 finite points which, once points closer than half the linear slop are welded, wrap into a
// convex hull of at least 3 corners with edges and an area above the library's epsilon.
bool Physics_PolygonIsBuildable(const std::vector<b2Vec2>& points);

// A new definition with the next id, filed in the table.
CPhysicsFixture* Physics_CreateFixture();
// The definition of that id, or null.
CPhysicsFixture* Physics_FindFixture(int32_t id);
// Unfiles and destroys the definition; false when the id is not filed.
bool Physics_DeleteFixture(int32_t id);
