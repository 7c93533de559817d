/*
 * Keeps fixture definitions and turns their point lists into library shapes. Each setter goes
 * through ReplaceShape, which frees the owned shape, clears the chain twin, points m_definition at
 * the new shape and starts a fresh point list. AddPoint then fills polygon and chain lists.
 * BuildShape must run before a bind: it checks the points against the same rules the library
 * enforces, so a bad list becomes a run-time error here rather than a refusal inside the library.
 * Definitions are owned by unique pointers in g_physics.fixtures, keyed by ids from
 * g_physics.lastFixtureId.
 */
#include "physics/Physics_Fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <unordered_map>

#include "base/ErrorSink.h"
#include "object/Object_Class.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_State.h"
#include "variable/Instance_Class.h"

PhysicsState::PhysicsState() = default;
PhysicsState::~PhysicsState() = default;

namespace {

// The library's limit on one polygon's vertices, which the header gives as 8; AddPoint stops a
// polygon there and the buildability check refuses more.
constexpr size_t kMaxPolygonPoints = b2_maxPolygonVertices;

}  // namespace

// The library's welding, hull and area steps in the same single-precision arithmetic, with a
// margin on the two thresholds.
bool Physics_PolygonIsBuildable(const std::vector<b2Vec2>& points) {
  // Checked before any arithmetic: fewer than 3 points can never wrap a hull.
  if (points.size() < 3 || points.size() > kMaxPolygonPoints) return false;
  for (const b2Vec2& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  std::vector<b2Vec2> welded;
  // Welding keeps the first of any points closer than half the linear slop; distances are compared
  // squared, so no square root is taken.
  const float weld = 0.5f * b2_linearSlop;
  for (const b2Vec2& v : points) {
    bool unique = true;
    for (const b2Vec2& w : welded) {
      if (b2DistanceSquared(v, w) < weld * weld) {
        unique = false;
        break;
      }
    }
    if (unique) welded.push_back(v);
  }
  const int32_t n = static_cast<int32_t>(welded.size());
  // Welding can leave fewer than 3 distinct points; three points all within half a slop of the
  // first collapse to one.
  if (n < 3) return false;
  // Gift wrapping from the rightmost (then lowest) point, as the library does.
  int32_t i0 = 0;
  for (int32_t i = 1; i < n; ++i) {
    const float x = welded[static_cast<size_t>(i)].x;
    const float x0 = welded[static_cast<size_t>(i0)].x;
    if (x > x0 || (x == x0 && welded[static_cast<size_t>(i)].y < welded[static_cast<size_t>(i0)].y)) i0 = i;
  }
  std::vector<int32_t> hull;
  int32_t ih = i0;
  // Each pass records the current corner and walks to the next; the guard ends the walk after n +
  // 1 corners, so rounding that never leads back to the start cannot loop forever, and such a walk
  // is refused below.
  for (int32_t guard = 0; guard <= n; ++guard) {
    hull.push_back(ih);
    int32_t ie = 0;
    for (int32_t j = 1; j < n; ++j) {
      // ie starts at 0, which may be the current corner itself; then the next point becomes the
      // candidate instead of being compared.
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = welded[static_cast<size_t>(ie)] - welded[static_cast<size_t>(ih)];
      const b2Vec2 v = welded[static_cast<size_t>(j)] - welded[static_cast<size_t>(ih)];
      const float c = b2Cross(r, v);
      // A point on the clockwise side of the candidate direction replaces it; on a tie the farther
      // point wins, so with points 1 m and 2 m out along one line the 2 m point becomes the corner
      // and the middle one is dropped.
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ih = ie;
    if (ie == i0) break;
  }
  const size_t m = hull.size();
  // Refuses a hull of under 3 corners, one over the limit, or a walk the guard ended before it
  // came back to the first corner.
  if (m < 3 || m > kMaxPolygonPoints || ih != i0) return false;
  std::vector<b2Vec2> corners;
  for (int32_t h : hull) corners.push_back(welded[static_cast<size_t>(h)]);
  for (size_t i = 0; i < m; ++i) {
    const b2Vec2 edge = corners[(i + 1) % m] - corners[i];
    // Each edge must be longer than twice the epsilon (both sides squared, hence 4 x epsilon
    // squared); the negated test also refuses a NaN length.
    if (!(edge.LengthSquared() > 4.0f * b2_epsilon * b2_epsilon)) return false;
  }
  // Sums the triangle areas fanning from the first corner; a sliver of nearly collinear points
  // gives an area at or below four epsilons and is refused.
  float area = 0.0f;
  const b2Vec2 s = corners[0];
  for (size_t i = 0; i < m; ++i) {
    const b2Vec2 e1 = corners[i] - s;
    const b2Vec2 e2 = (i + 1 < m ? corners[i + 1] : corners[0]) - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  return area > 4.0f * b2_epsilon;
}

namespace {

// Whether a chain can be built from these points: finite, at least 2 (a loop 3), each further
// than the linear slop from the next (in a loop the last from the first too), as the library
// requires of every segment.
bool ChainIsBuildable(const std::vector<b2Vec2>& points, bool loop) {
  const size_t n = points.size();
  // A loop needs 3 points to make three segments; an open chain needs only one segment.
  if (n < (loop ? 3u : 2u)) return false;
  for (const b2Vec2& p : points) {
    if (!p.IsValid()) return false;
  }
  const float slop = b2_linearSlop * b2_linearSlop;
  for (size_t i = 1; i < n; ++i) {
    // The negated test also fails a distance exactly equal to the slop.
    if (!(b2DistanceSquared(points[i - 1], points[i]) > slop)) return false;
  }
  return !loop || b2DistanceSquared(points[n - 1], points[0]) > slop;
}

// Builds the chain from the points, clearing what it held; an open chain's ghost vertices
// continue its end segments.
void BuildChain(b2ChainShape* chain, const b2Vec2* points, int32_t count, bool loop) {
  // Clear frees whatever an earlier build left, so BuildShape can run again on the same
  // definition.
  chain->Clear();
  if (loop) {
    chain->CreateLoop(points, count);
    return;
  }
  // Each ghost mirrors the neighbouring point through the end point: for points (0,0), (1,0), ...
  // the ghost before is (-1,0). count is at least 2 here, since the points passed
  // ChainIsBuildable.
  const b2Vec2 before = points[0] + (points[0] - points[1]);
  const b2Vec2 after = points[count - 1] + (points[count - 1] - points[count - 2]);
  chain->CreateChain(points, count, before, after);
}

bool AllFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

// Category 1 with mask 0xFFFF lets the fixture meet every category in the 16 filter bits; group 0
// adds no group rule.
CPhysicsFixture::CPhysicsFixture(int32_t id) : m_id(id) {
  m_definition.friction = 0.2f;
  m_definition.restitution = 0.0f;
  m_definition.density = 0.0f;
  m_definition.isSensor = false;
  m_definition.filter.categoryBits = 1;
  m_definition.filter.maskBits = 0xFFFF;
  m_definition.filter.groupIndex = 0;
}

CPhysicsFixture::~CPhysicsFixture() { delete m_shape; }

void CPhysicsFixture::ReplaceShape(b2Shape* shape, PhysicsShapeKind kind, int32_t capacity) {
  // The old shape goes first; m_definition.shape must then point at the new one, because a fixture
  // is made from the definition's shape.
  delete m_shape;
  // Otherwise a twin from an earlier chain build would outlive the chain it mirrored.
  m_twin.Clear();
  m_shape = shape;
  m_kind = kind;
  m_definition.shape = shape;
  // Assigning a new vector drops the old storage, where clear would keep it; the reserve then sets
  // this kind's room.
  m_points = std::vector<b2Vec2>();
  m_points.reserve(static_cast<size_t>(capacity));
  m_capacity = capacity;
}

void CPhysicsFixture::SetCircleShape(float radius) {
  // Refused before anything is allocated, so the previous shape stays.
  if (!std::isfinite(radius)) {
    Physics_ErrorCallback("physics_fixture_set_circle_shape: the radius is not a finite number");
    return;
  }
  auto* circle = new b2CircleShape();
  circle->m_radius = std::fabs(radius);
  ReplaceShape(circle, PHYSICS_SHAPE_CIRCLE, 0);
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  if (!AllFinite({halfWidth, halfHeight})) {
    Physics_ErrorCallback("physics_fixture_set_box_shape: a size is not a finite number");
    return;
  }
  auto* box = new b2PolygonShape();
  // Half sizes 0 and -2, for example, give a box of the slop by 2.
  box->SetAsBox(std::max(std::fabs(halfWidth), b2_linearSlop), std::max(std::fabs(halfHeight), b2_linearSlop));
  ReplaceShape(box, PHYSICS_SHAPE_BOX, 0);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  if (!AllFinite({x1, y1, x2, y2})) {
    Physics_ErrorCallback("physics_fixture_set_edge_shape: a point is not a finite number");
    return;
  }
  auto* edge = new b2EdgeShape();
  edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
  // Room for exactly the two points pushed next, which BuildShape checks as an open chain.
  ReplaceShape(edge, PHYSICS_SHAPE_EDGE, 2);
  m_points.push_back(b2Vec2(x1, y1));
  m_points.push_back(b2Vec2(x2, y2));
}

void CPhysicsFixture::SetPolygonShape() {
  ReplaceShape(new b2PolygonShape(), PHYSICS_SHAPE_POLYGON, kPhysicsPointCapacity);
}

void CPhysicsFixture::SetChainShape(bool loop) {
  ReplaceShape(new b2ChainShape(), PHYSICS_SHAPE_CHAIN, kPhysicsPointCapacity);
  // Set after ReplaceShape, which leaves m_loop as it was.
  m_loop = loop;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
  if (m_kind == PHYSICS_SHAPE_POLYGON) {
    if (m_points.size() >= kMaxPolygonPoints) return false;
    m_points.push_back(b2Vec2(x, y));
    // The new point stays even when the answer is false, and every edge is rechecked, not only
    // those touching the new point.
    return IsConvex();
  }
  if (m_kind != PHYSICS_SHAPE_CHAIN) return false;
  // Points are not checked for finiteness here; BuildShape does that. Growth is worked in 64 bits
  // and held at INT32_MAX, so the x 3 / 2 step cannot overflow: 8 becomes 12, then 18.
  if (static_cast<int32_t>(m_points.size()) >= m_capacity) {
    const int64_t grown = static_cast<int64_t>(m_points.size()) * 3 / 2;
    m_capacity = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
    m_points.reserve(static_cast<size_t>(m_capacity));
  }
  m_points.push_back(b2Vec2(x, y));
  return true;
}

bool CPhysicsFixture::IsConvex() const {
  const size_t count = m_points.size();
  if (count <= 2) return true;
  for (size_t i = 0; i < count; ++i) {
    const size_t next = (i + 1) % count;
    for (size_t j = 0; j < count; ++j) {
      if (j == i || j == next) continue;
      const float dyj = m_points[j].y - m_points[i].y;
      const float dxn = m_points[next].x - m_points[i].x;
      const float dxj = m_points[j].x - m_points[i].x;
      const float dyn = m_points[next].y - m_points[i].y;
      // value is the cross product of edge i to next with i to j, worked in double and rounded to
      // float. For (0,0), (1,0), (1,1), (0,1), edge 0 gives 1 for j = 2 and j = 3, so it passes;
      // the reverse order gives -1.
      const float value = static_cast<float>(static_cast<double>(dyj) * dxn - static_cast<double>(dxj) * dyn);
      // Zero fails too, so a point on an edge's line counts as concave.
      if (!(value > 0.0f)) {
        char message[128];
        std::snprintf(message, sizeof(message),
                      "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
        ReportRuntimeError(message, false);
        return false;
      }
    }
  }
  return true;
}

bool CPhysicsFixture::BuildShape(const CInstance* instance) {
  bool buildable = true;
  switch (m_kind) {
    // Only polygons, chains and edges have point lists; circles, boxes and no shape pass without a
    // build.
    case PHYSICS_SHAPE_POLYGON: buildable = Physics_PolygonIsBuildable(m_points); break;
    case PHYSICS_SHAPE_CHAIN: buildable = ChainIsBuildable(m_points, m_loop); break;
    // An edge's shape was already made by SetEdgeShape; here its two points are only checked, as
    // an open chain.
    case PHYSICS_SHAPE_EDGE: buildable = ChainIsBuildable(m_points, false); break;
    default: return true;
  }
  if (!buildable) {
    char message[512];
    std::snprintf(message, sizeof(message), "Too few vertices in polygon shape fixture for %s",
                  Object_GetName(instance != nullptr ? instance->i_objindex : -1));
    ReportRuntimeError(message, true);
    return false;
  }
  const int32_t count = static_cast<int32_t>(m_points.size());
  if (m_kind == PHYSICS_SHAPE_POLYGON) {
    // The library runs its own welding and hull here, on points that have already passed the same
    // steps above.
    static_cast<b2PolygonShape*>(m_shape)->Set(m_points.data(), count);
  } else if (m_kind == PHYSICS_SHAPE_CHAIN) {
    BuildChain(static_cast<b2ChainShape*>(m_shape), m_points.data(), count, m_loop);
    // The twin takes the points in reverse order, so the pair of chains collides on both sides.
    const std::vector<b2Vec2> reversed(m_points.rbegin(), m_points.rend());
    BuildChain(&m_twin, reversed.data(), count, m_loop);
  }
  return true;
}

CPhysicsFixture* Physics_CreateFixture() {
  // Pre-increment makes the first id 1; ids are never handed back.
  const int32_t id = ++g_physics.lastFixtureId;
  auto fixture = std::make_unique<CPhysicsFixture>(id);
  CPhysicsFixture* made = fixture.get();
  g_physics.fixtures[id] = std::move(fixture);
  return made;
}

CPhysicsFixture* Physics_FindFixture(int32_t id) {
  const auto found = g_physics.fixtures.find(id);
  return found != g_physics.fixtures.end() ? found->second.get() : nullptr;
}

// Erasing destroys the definition, and with it its shape, through the owning pointer.
bool Physics_DeleteFixture(int32_t id) { return g_physics.fixtures.erase(id) > 0; }
