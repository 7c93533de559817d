/*
 * Simulates a particle fluid and soft or rigid particle groups alongside a Box2D world. Each
 * particle's flags, position, velocity, colour, category, group and rigid offset live in parallel
 * arrays that share one index. Groups are contiguous index ranges filled on a grid from a shape,
 * optionally bonded by springs and triads, and Compact and Permute keep those ranges, springs and
 * triads in step whenever particles are removed or reordered. Each Step purges zombie particles,
 * adds gravity, finds touching pairs through a sorted cell grid, applies pressure and bond forces,
 * caps speed, collides particles with world fixtures, moves rigid groups as single bodies and
 * integrates positions. FindBodyContacts reuses the sorted cells that FindContacts built earlier
 * in the same step.
 */
#include "physics/Physics_Particles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/VCL.h"

namespace {

// Stiffness figures of the solver, as fractions of one diameter per step.
constexpr float kPressure = 0.05f;
constexpr float kPowder = 0.5f;
constexpr float kTensile = 0.2f;
constexpr float kSolidEjection = 0.5f;
constexpr float kViscous = 0.25f;
constexpr float kSpring = 0.25f;
constexpr float kElastic = 0.25f;
constexpr float kColourMixing = 0.5f;
// Passes SolveRigid makes over a rigid group's fixture contacts each step, so the impulse from one
// contact can be corrected by the others.
constexpr int32_t kRigidIterations = 8;
// Most grid rows one group fill examines, so that a huge thin shape cannot hang a fill.
constexpr int64_t kMaxFillRows = 4 * static_cast<int64_t>(kPhysicsMaxParticles);
// Offset added to signed cell coordinates so they fit an unsigned 32-bit half of a key; a
// neighbouring coordinate plus or minus one then never wraps.
constexpr int32_t kCellBias = 1 << 30;

bool Finite(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Example: v = 3.2 with cells 2 wide (inverseSize 0.5) gives floor(1.6) = 1, returned as 1 + 2^30;
// v = -0.1 gives floor(-0.05) = -1, returned as 2^30 - 1. Working in double and clamping to two
// short of the bias keeps huge or infinite positions in range, so the integer cast cannot
// overflow.
uint32_t CellCoord(float v, float inverseSize) {
  const double c = std::floor(static_cast<double>(v) * inverseSize);
  const double clamped = std::clamp(c, -static_cast<double>(kCellBias - 2), static_cast<double>(kCellBias - 2));
  return static_cast<uint32_t>(static_cast<int32_t>(clamped) + kCellBias);
}

// The row sits in the high half, so sorting keys orders cells row by row and by column within a
// row; the neighbour searches in FindContacts and FindBodyContacts depend on that order.
uint64_t CellKey(uint32_t column, uint32_t row) { return (static_cast<uint64_t>(row) << 32) | column; }

// The closest point to p on the segment a-b.
b2Vec2 ClosestOnSegment(b2Vec2 p, b2Vec2 a, b2Vec2 b) {
  const b2Vec2 e = b - a;
  const float length2 = b2Dot(e, e);
  // A zero-length segment has no direction, so its single point is the answer.
  if (length2 <= 0.0f) return a;
  const float t = std::clamp(b2Dot(p - a, e) / length2, 0.0f, 1.0f);
  return a + t * e;
}

// The distance from a local point to a shape child's surface (negative inside a polygon or
// circle) and the normal out of the shape, in the shape's frame.
void ShapeDistance(const b2Shape& shape, int32_t child, b2Vec2 p, float* distance, b2Vec2* normal) {
  switch (shape.GetType()) {
    case b2Shape::e_circle: {
      const auto& circle = static_cast<const b2CircleShape&>(shape);
      b2Vec2 d = p - circle.m_p;
      const float length = d.Length();
      *normal = length > b2_epsilon ? (1.0f / length) * d : b2Vec2(0.0f, 1.0f);
      *distance = length - circle.m_radius;
      return;
    }
    case b2Shape::e_polygon: {
      const auto& polygon = static_cast<const b2PolygonShape&>(shape);
      // The largest signed distance over all faces; the last face reaching that maximum supplies
      // the normal.
      float maxSeparation = -b2_maxFloat;
      int32_t face = 0;
      for (int32_t i = 0; i < polygon.m_count; ++i) {
        const float s = b2Dot(polygon.m_normals[i], p - polygon.m_vertices[i]);
        if (s > maxSeparation) maxSeparation = s;
        if (s == maxSeparation) face = i;
      }
      // Inside or on every face's plane, the face distance is exact; beyond the faces the nearest
      // point may be a vertex, so the edge segments are searched instead.
      if (maxSeparation <= 0.0f) {
        *distance = maxSeparation - polygon.m_radius;
        *normal = polygon.m_normals[face];
        return;
      }
      float best = b2_maxFloat;
      for (int32_t i = 0; i < polygon.m_count; ++i) {
        const b2Vec2 c = ClosestOnSegment(p, polygon.m_vertices[i], polygon.m_vertices[(i + 1) % polygon.m_count]);
        const float d = b2Distance(p, c);
        if (d < best) {
          best = d;
          *normal = d > b2_epsilon ? (1.0f / d) * (p - c) : polygon.m_normals[i];
        }
      }
      *distance = best - polygon.m_radius;
      return;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
      b2EdgeShape edge;
      if (shape.GetType() == b2Shape::e_chain) {
        static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
      } else {
        edge = static_cast<const b2EdgeShape&>(shape);
      }
      const b2Vec2 c = ClosestOnSegment(p, edge.m_vertex1, edge.m_vertex2);
      const float d = b2Distance(p, c);
      // A point lying exactly on the edge has no direction to it, so the edge's right-hand
      // perpendicular is used.
      if (d > b2_epsilon) {
        *normal = (1.0f / d) * (p - c);
      } else {
        b2Vec2 e = edge.m_vertex2 - edge.m_vertex1;
        e.Normalize();
        *normal = b2Vec2(e.y, -e.x);
      }
      *distance = d;
      return;
    }
    // Unhandled shape types report an unreachable distance, so FindBodyContacts never records a
    // contact for them.
    default:
      *distance = b2_maxFloat;
      *normal = b2Vec2(0.0f, 1.0f);
      return;
  }
}

// The x range of a convex shape (circle or polygon) on the line y, false when the line misses.
bool RowSpan(const b2Shape& shape, float y, float* low, float* high) {
  // Example: a circle at the origin of radius 1 on the line y = 0.6 gives h = 1 - 0.36 = 0.64 and
  // half = 0.8, so the span is [-0.8, 0.8]; a line above y = 1 makes h negative and misses.
  if (shape.GetType() == b2Shape::e_circle) {
    const auto& circle = static_cast<const b2CircleShape&>(shape);
    const double dy = static_cast<double>(y) - circle.m_p.y;
    const double h = static_cast<double>(circle.m_radius) * circle.m_radius - dy * dy;
    if (h < 0.0) return false;
    const double half = std::sqrt(h);
    *low = static_cast<float>(circle.m_p.x - half);
    *high = static_cast<float>(circle.m_p.x + half);
    return true;
  }
  if (shape.GetType() != b2Shape::e_polygon) return false;
  const auto& polygon = static_cast<const b2PolygonShape&>(shape);
  bool any = false;
  float lo = b2_maxFloat, hi = -b2_maxFloat;
  for (int32_t i = 0; i < polygon.m_count; ++i) {
    const b2Vec2 a = polygon.m_vertices[i];
    const b2Vec2 b = polygon.m_vertices[(i + 1) % polygon.m_count];
    // Each edge crossing the line adds its crossing x; a horizontal edge lying on the line adds
    // both of its ends, since interpolating along it would divide by zero.
    if ((a.y <= y && y <= b.y) || (b.y <= y && y <= a.y)) {
      const float x = a.y == b.y ? a.x : a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
      lo = std::min({lo, x, a.y == b.y ? b.x : x});
      hi = std::max({hi, x, a.y == b.y ? b.x : x});
      any = true;
    }
  }
  *low = lo;
  *high = hi;
  return any;
}

// Only a circle's centre or a polygon's vertices are checked beyond the radius; other shape types
// pass on their radius alone.
bool ShapeFinite(const b2Shape& shape) {
  if (!std::isfinite(shape.m_radius)) return false;
  if (shape.GetType() == b2Shape::e_circle) return Finite(static_cast<const b2CircleShape&>(shape).m_p);
  if (shape.GetType() == b2Shape::e_polygon) {
    const auto& polygon = static_cast<const b2PolygonShape&>(shape);
    for (int32_t i = 0; i < polygon.m_count; ++i) {
      if (!Finite(polygon.m_vertices[i])) return false;
    }
  }
  return true;
}

uint8_t Blend(uint8_t from, uint8_t to, float amount) {
  const float v = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * amount;
  // Rounds to nearest and clamps, so an amount outside 0 to 1 still yields a valid channel.
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

// ---- Particles ----

bool PhysicsParticleSystem::AtLimit() {
  // The world-wide cap always applies and its message is printed once per system; m_maxCount is an
  // extra cap only when positive, so zero means no extra cap.
  const int32_t count = Count();
  if (count >= kPhysicsMaxParticles) {
    if (!m_limitReported) {
      DebugConsole->Output("Physics: a world holds at most %d particles; no more are made\n", kPhysicsMaxParticles);
      m_limitReported = true;
    }
    return true;
  }
  return m_maxCount > 0 && count >= m_maxCount;
}

// Every per-particle array gets exactly one element here, keeping their indices aligned; Compact
// and Permute must touch the same seven arrays.
int32_t PhysicsParticleSystem::Append(const PhysicsParticleDef& def, int32_t group) {
  const int32_t index = Count();
  m_flags.push_back(def.flags);
  m_position.push_back(def.position);
  m_velocity.push_back(def.velocity);
  m_colour.push_back(def.colour);
  m_category.push_back(def.category);
  m_group.push_back(group);
  m_rigidLocal.push_back(b2Vec2(0.0f, 0.0f));
  // A particle created as a zombie still needs Step to purge it.
  if ((def.flags & kParticleZombie) != 0) m_zombies = true;
  return index;
}

int32_t PhysicsParticleSystem::CreateParticle(const PhysicsParticleDef& def) {
  // Non-finite input is refused rather than stored, since one NaN would spread through contacts;
  // -1 reports failure, and an accepted particle belongs to no group.
  if (!Finite(def.position) || !Finite(def.velocity) || AtLimit()) return -1;
  return Append(def, -1);
}

void PhysicsParticleSystem::DestroyParticle(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // Removal waits for the next Step, so indices stay valid until then.
  m_flags[index] |= kParticleZombie;
  m_zombies = true;
}

void PhysicsParticleSystem::SetFlags(int32_t index, uint32_t flags) {
  if (index < 0 || index >= Count()) return;
  m_flags[index] = flags;
  if ((flags & kParticleZombie) != 0) m_zombies = true;
}

void PhysicsParticleSystem::SetVelocity(int32_t index, b2Vec2 velocity) {
  if (index < 0 || index >= Count() || !Finite(velocity)) return;
  m_velocity[index] = velocity;
}

int32_t PhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform) {
  if (!ShapeFinite(shape) || !Finite(transform.p) || !std::isfinite(transform.q.s) || !std::isfinite(transform.q.c)) {
    return 0;
  }
  // Unlike DestroyParticle, this removes at once: every index past the first removed particle
  // changes on return.
  std::vector<uint8_t> remove(m_flags.size(), 0);
  int32_t removed = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    if (shape.TestPoint(transform, m_position[i])) {
      remove[i] = 1;
      ++removed;
    }
  }
  if (removed > 0) Compact(remove);
  return removed;
}

void PhysicsParticleSystem::Compact(const std::vector<uint8_t>& remove) {
  const int32_t count = Count();
  // renumber maps each old index to its new one, or to -1 for a removed particle, so springs and
  // triads can be rewritten and dropped when any member goes.
  std::vector<int32_t> renumber(count, -1);
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (remove[i] != 0) continue;
    renumber[i] = kept;
    m_flags[kept] = m_flags[i];
    m_position[kept] = m_position[i];
    m_velocity[kept] = m_velocity[i];
    m_colour[kept] = m_colour[i];
    m_category[kept] = m_category[i];
    m_group[kept] = m_group[i];
    m_rigidLocal[kept] = m_rigidLocal[i];
    ++kept;
  }
  m_flags.resize(kept);
  m_position.resize(kept);
  m_velocity.resize(kept);
  m_colour.resize(kept);
  m_category.resize(kept);
  m_group.resize(kept);
  m_rigidLocal.resize(kept);
  // Renumbering happens inside the predicate, which erase_if calls once per element, so each kept
  // spring ends up holding its new indices.
  std::erase_if(m_springs, [&](Spring& s) {
    s.a = renumber[s.a];
    s.b = renumber[s.b];
    return s.a < 0 || s.b < 0;
  });
  std::erase_if(m_triads, [&](Triad& t) {
    t.a = renumber[t.a];
    t.b = renumber[t.b];
    t.c = renumber[t.c];
    return t.a < 0 || t.b < 0 || t.c < 0;
  });
  // Kept particles stay in their old order, so a group's survivors stay contiguous and its new
  // start is its first survivor's new index. Example: a group at 4..7 losing particle 5, with
  // particle 0 also removed, becomes first 3, count 3.
  for (Group& group : m_groups) {
    if (!group.alive) continue;
    int32_t first = -1, n = 0;
    for (int32_t i = group.first; i < group.first + group.count; ++i) {
      if (renumber[i] < 0) continue;
      if (first < 0) first = renumber[i];
      ++n;
    }
    if (n == 0) {
      // The range starts where the next kept particle sits, so an empty group stays ordered.
      Kill(group);
    } else {
      group.first = first;
      group.count = n;
    }
  }
}

void PhysicsParticleSystem::Permute(const std::vector<int32_t>& order) {
  const int32_t count = Count();
  std::vector<int32_t> renumber(count);
  // order[i] names the old index that lands at new index i; renumber is its inverse, used to
  // rewrite bond endpoints. order must be a full permutation of 0..count-1.
  for (int32_t i = 0; i < count; ++i) renumber[order[i]] = i;
  auto apply = [&](auto& array) {
    // Each array is copied first, so reads come from the old layout while the new one is written.
    auto copy = array;
    for (int32_t i = 0; i < count; ++i) array[i] = copy[order[i]];
  };
  apply(m_flags);
  apply(m_position);
  apply(m_velocity);
  apply(m_colour);
  apply(m_category);
  apply(m_group);
  apply(m_rigidLocal);
  for (Spring& s : m_springs) {
    s.a = renumber[s.a];
    s.b = renumber[s.b];
  }
  for (Triad& t : m_triads) {
    t.a = renumber[t.a];
    t.b = renumber[t.b];
    t.c = renumber[t.c];
  }
}

// ---- Groups ----

int32_t PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def) {
  // Any non-finite input rejects the whole group with -1 before any state changes.
  if (!Finite(def.position) || !std::isfinite(def.angle) || !Finite(def.linearVelocity) ||
      !std::isfinite(def.angularVelocity) || !std::isfinite(def.strength) ||
      (def.shape != nullptr && !ShapeFinite(*def.shape))) {
    return -1;
  }
  // Group ids are slots: the first released slot is reused, otherwise a new one is appended. A
  // slot is released only through ReleaseGroup, so a held id keeps naming its group until then.
  int32_t id = 0;
  while (id < static_cast<int32_t>(m_groups.size()) && !m_groups[id].released) ++id;
  if (id == static_cast<int32_t>(m_groups.size())) m_groups.emplace_back();
  Group& group = m_groups[id];
  group = Group{};
  // New particles are appended at the end, so the group's range runs contiguously from the current
  // count.
  group.first = Count();
  group.groupFlags = def.groupFlags;
  group.strength = def.strength;
  group.alive = true;
  group.released = false;
  group.position = def.position;
  group.angle = def.angle;
  group.velocity = def.linearVelocity;
  group.angularVelocity = def.angularVelocity;

  const b2Transform transform(def.position, b2Rot(def.angle));
  // Grid spacing is three quarters of a diameter, so neighbours in a fresh fill overlap with
  // contact weight 1 - 0.75 = 0.25.
  const float stride = 0.75f * 2.0f * m_radius;
  // Grid coordinates of each particle made, for the springs and triads.
  std::unordered_map<uint64_t, int32_t> grid;
  // The grid map is filled only when springs or triads are needed.
  const bool bonds = (def.flags & (kParticleSpring | kParticleElastic)) != 0;
  if (def.shape != nullptr &&
      (def.shape->GetType() == b2Shape::e_circle || def.shape->GetType() == b2Shape::e_polygon)) {
    b2AABB box;
    def.shape->ComputeAABB(&box, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), 0);
    // Rows and columns sit at whole multiples of the stride in the shape's own frame, inside its
    // bounding box. Example: stride 0.75 and a box from y = -1 to 1 give rows -1, 0 and 1, at y =
    // -0.75, 0 and 0.75.
    const double rowLow = std::ceil(static_cast<double>(box.lowerBound.y) / stride);
    const double rowHigh = std::floor(static_cast<double>(box.upperBound.y) / stride);
    int64_t examined = 0;
    bool full = false;
    // The fill stops at the row cap or once the particle limit is hit; rows the shape misses are
    // skipped but still count toward the cap.
    for (double row = rowLow; row <= rowHigh && !full && examined < kMaxFillRows; row += 1.0, ++examined) {
      const float y = static_cast<float>(row * stride);
      float low, high;
      if (!RowSpan(*def.shape, y, &low, &high)) continue;
      for (double column = std::ceil(static_cast<double>(low) / stride); column * stride <= high; column += 1.0) {
        if (AtLimit()) {
          full = true;
          break;
        }
        const b2Vec2 local(static_cast<float>(column * stride), y);
        PhysicsParticleDef particle;
        particle.flags = def.flags;
        particle.position = b2Mul(transform, local);
        const b2Vec2 r = particle.position - def.position;
        // Each particle starts with the rigid-body velocity at its place: the linear velocity plus
        // the angular velocity crossed with its offset from the group position.
        particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, r);
        particle.colour = def.colour;
        particle.category = def.category;
        const int32_t index = Append(particle, id);
        if (bonds) {
          // Keys use the same bias as CellKey so negative grid coordinates fit; neighbour lookups
          // add their offsets to these biased values.
          grid[CellKey(static_cast<uint32_t>(static_cast<int64_t>(column) + kCellBias),
                       static_cast<uint32_t>(static_cast<int64_t>(row) + kCellBias))] = index;
        }
      }
    }
  }
  group.count = Count() - group.first;
  if (bonds) {
    // Springs along the grid's rows, columns and diagonals; triads over each grid square's two
    // triangles.
    auto at = [&](uint64_t key, int32_t dc, int32_t dr) {
      // A dc or dr of -1 converts to unsigned and wraps, which still lands on the neighbouring
      // coordinate because of the bias.
      const auto it =
          grid.find(CellKey(static_cast<uint32_t>(key & 0xffffffffu) + dc, static_cast<uint32_t>(key >> 32) + dr));
      return it == grid.end() ? -1 : it->second;
    };
    for (const auto& [key, i] : grid) {
      // Only right, up and the two upper diagonals are looked up, so each neighbouring pair is
      // bonded once, from its lower member or, within a row, its left one.
      const int32_t right = at(key, 1, 0), up = at(key, 0, 1), diagonal = at(key, 1, 1), back = at(key, -1, 1);
      if ((def.flags & kParticleSpring) != 0) {
        for (int32_t j : {right, up, diagonal, back}) {
          // The rest length is the present distance, so a new group starts unstressed.
          if (j >= 0) m_springs.push_back({i, j, b2Distance(m_position[i], m_position[j])});
        }
      }
      if ((def.flags & kParticleElastic) != 0) {
        // Each triad stores its corners' offsets from their centroid as the rest shape that
        // SolveContacts turns back toward; a missing corner skips the triad.
        auto triad = [&](int32_t a, int32_t b, int32_t c) {
          if (a < 0 || b < 0 || c < 0) return;
          const b2Vec2 centre = (1.0f / 3.0f) * (m_position[a] + m_position[b] + m_position[c]);
          m_triads.push_back({a, b, c, m_position[a] - centre, m_position[b] - centre, m_position[c] - centre});
        };
        // Two triangles cover the grid square whose lower-left corner is i.
        triad(i, right, up);
        triad(right, diagonal, up);
      }
    }
  }
  // Rigidity is set up only after all particles exist, since it needs their centre.
  if ((group.groupFlags & kParticleGroupRigid) != 0) MakeRigid(group);
  return id;
}

void PhysicsParticleSystem::MakeRigid(Group& group) {
  // An empty group has no centre to divide by, so it is left as is.
  if (group.count == 0) return;
  b2Vec2 centre(0.0f, 0.0f);
  for (int32_t i = group.first; i < group.first + group.count; ++i) centre += m_position[i];
  centre *= 1.0f / static_cast<float>(group.count);
  // The group's frame is its centre of mass at its angle; the transform read by scripts keeps
  // the place it was made, carried with the centre.
  const b2Rot q(group.angle);
  // Offsets are stored with the group angle taken out, so SolveRigid rebuilds positions by
  // rotating them by the current angle about the current centre.
  for (int32_t i = group.first; i < group.first + group.count; ++i) m_rigidLocal[i] = b2MulT(q, m_position[i] - centre);
  group.position = centre + (group.position - centre);
}

const PhysicsParticleSystem::Group* PhysicsParticleSystem::Live(int32_t group) const {
  if (group < 0 || group >= static_cast<int32_t>(m_groups.size())) return nullptr;
  const Group& g = m_groups[group];
  return g.alive ? &g : nullptr;
}

bool PhysicsParticleSystem::GroupAlive(int32_t group) const { return Live(group) != nullptr; }

void PhysicsParticleSystem::JoinGroups(int32_t a, int32_t b) {
  // Both groups must be live and distinct; a keeps its flags, strength and id, and b is killed.
  if (a == b || Live(a) == nullptr || Live(b) == nullptr) return;
  Group& ga = m_groups[a];
  Group& gb = m_groups[b];
  // New order: b's particles move to just after a's.
  std::vector<int32_t> order;
  order.reserve(m_flags.size());
  // The new order keeps every particle outside b in place and inserts b's block right after a's
  // last particle.
  for (int32_t i = 0; i < Count(); ++i) {
    if (i >= gb.first && i < gb.first + gb.count) continue;
    order.push_back(i);
    if (i == ga.first + ga.count - 1) {
      for (int32_t j = gb.first; j < gb.first + gb.count; ++j) order.push_back(j);
    }
  }
  Permute(order);
  for (int32_t i = 0; i < Count(); ++i) {
    if (m_group[i] == b) m_group[i] = a;
  }
  Kill(gb);
  // Every group's range from the new order.
  for (Group& g : m_groups) g.count = 0;
  // Scanning backwards leaves each group's first at its lowest index, with count the number of its
  // particles; this relies on every group being contiguous after the permutation.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (m_group[i] < 0) continue;
    Group& g = m_groups[m_group[i]];
    g.first = i;
    ++g.count;
  }
  // Rigid offsets are rebuilt because the merged group has a new centre.
  if ((ga.groupFlags & kParticleGroupRigid) != 0) MakeRigid(ga);
}

void PhysicsParticleSystem::DestroyGroup(int32_t group) {
  const Group* g = Live(group);
  if (g == nullptr) return;
  // As with DestroyParticle, the particles go at the next Step, where Compact kills the group once
  // none remain.
  for (int32_t i = g->first; i < g->first + g->count; ++i) m_flags[i] |= kParticleZombie;
  m_zombies = true;
}

// A live group is only marked, and its slot frees when Kill runs; a dead group's slot frees at
// once for CreateGroup to reuse.
void PhysicsParticleSystem::ReleaseGroup(int32_t group) {
  if (group < 0 || group >= static_cast<int32_t>(m_groups.size())) return;
  Group& g = m_groups[group];
  if (g.alive) {
    g.releaseWhenDead = true;
  } else {
    g.released = true;
  }
}

// A dead group's range is cleared so it claims no particles.
void PhysicsParticleSystem::Kill(Group& group) {
  group.first = 0;
  group.count = 0;
  group.alive = false;
  if (group.releaseWhenDead) group.released = true;
}

uint32_t PhysicsParticleSystem::GroupFlags(int32_t group) const {
  const Group* g = Live(group);
  return g != nullptr ? g->groupFlags : 0;
}

void PhysicsParticleSystem::SetGroupFlags(int32_t group, uint32_t flags) {
  if (Live(group) == nullptr) return;
  Group& g = m_groups[group];
  // Only a change from not rigid to rigid sets up the frame, and the group's present mean linear
  // and angular velocities are taken first so the new body keeps its motion.
  const bool becomesRigid = (flags & kParticleGroupRigid) != 0 && (g.groupFlags & kParticleGroupRigid) == 0;
  g.groupFlags = flags;
  if (becomesRigid) {
    g.velocity = GroupLinearVelocity(group);
    g.angularVelocity = GroupAngularVelocity(group);
    MakeRigid(g);
  }
}

int32_t PhysicsParticleSystem::GroupFirst(int32_t group) const {
  const Group* g = Live(group);
  return g != nullptr ? g->first : 0;
}

int32_t PhysicsParticleSystem::GroupCount(int32_t group) const {
  const Group* g = Live(group);
  return g != nullptr ? g->count : 0;
}

float PhysicsParticleSystem::ParticleMass() const {
  // Each particle stands for one grid square of the fill, stride by stride. Example: radius 0.5
  // gives stride 0.75 and a mass of 0.5625 times the density.
  const float stride = 0.75f * 2.0f * m_radius;
  return m_density * stride * stride;
}

float PhysicsParticleSystem::GroupMass(int32_t group) const {
  return ParticleMass() * static_cast<float>(GroupCount(group));
}

b2Vec2 PhysicsParticleSystem::GroupCentre(int32_t group) const {
  const Group* g = Live(group);
  if (g == nullptr || g->count == 0) return b2Vec2(0.0f, 0.0f);
  b2Vec2 sum(0.0f, 0.0f);
  for (int32_t i = g->first; i < g->first + g->count; ++i) sum += m_position[i];
  return (1.0f / static_cast<float>(g->count)) * sum;
}

float PhysicsParticleSystem::GroupInertia(int32_t group) const {
  const Group* g = Live(group);
  if (g == nullptr) return 0.0f;
  const b2Vec2 centre = GroupCentre(group);
  float sum = 0.0f;
  // Point masses about the centre of mass: particle mass times the sum of squared distances.
  for (int32_t i = g->first; i < g->first + g->count; ++i) sum += (m_position[i] - centre).LengthSquared();
  return ParticleMass() * sum;
}

b2Vec2 PhysicsParticleSystem::GroupLinearVelocity(int32_t group) const {
  const Group* g = Live(group);
  if (g == nullptr || g->count == 0) return b2Vec2(0.0f, 0.0f);
  b2Vec2 sum(0.0f, 0.0f);
  for (int32_t i = g->first; i < g->first + g->count; ++i) sum += m_velocity[i];
  return (1.0f / static_cast<float>(g->count)) * sum;
}

float PhysicsParticleSystem::GroupAngularVelocity(int32_t group) const {
  const Group* g = Live(group);
  if (g == nullptr || g->count == 0) return 0.0f;
  const b2Vec2 centre = GroupCentre(group);
  const b2Vec2 v = GroupLinearVelocity(group);
  float momentum = 0.0f, inertia = 0.0f;
  for (int32_t i = g->first; i < g->first + g->count; ++i) {
    const b2Vec2 r = m_position[i] - centre;
    // Angular momentum about the centre, relative to the mean velocity, divided by the summed
    // squared distances gives the best-fit angular velocity; a lone particle, or all particles at
    // the centre, gives zero.
    momentum += b2Cross(r, m_velocity[i] - v);
    inertia += r.LengthSquared();
  }
  return inertia > 0.0f ? momentum / inertia : 0.0f;
}

b2Vec2 PhysicsParticleSystem::GroupPosition(int32_t group) const {
  const Group* g = Live(group);
  return g != nullptr ? g->position : b2Vec2(0.0f, 0.0f);
}

float PhysicsParticleSystem::GroupAngle(int32_t group) const {
  const Group* g = Live(group);
  return g != nullptr ? g->angle : 0.0f;
}

// ---- Parameters ----

void PhysicsParticleSystem::SetRadius(float radius) {
  // The step squares the diameter: a radius whose square overflows is refused too.
  if (std::isfinite(radius) && radius > 0.0f && std::isfinite(4.0f * radius * radius)) m_radius = radius;
}
// Non-finite or non-positive values are ignored and the old value kept.
void PhysicsParticleSystem::SetDensity(float density) {
  if (std::isfinite(density) && density > 0.0f) m_density = density;
}
// Any finite value is kept; SolveContacts uses at most 1 of it.
void PhysicsParticleSystem::SetDamping(float damping) {
  if (std::isfinite(damping)) m_damping = damping;
}
void PhysicsParticleSystem::SetGravityScale(float scale) {
  if (std::isfinite(scale)) m_gravityScale = scale;
}

// ---- The step ----

void PhysicsParticleSystem::FindContacts() {
  // Particles are bucketed into cells one diameter wide, so any pair closer than a diameter lies
  // in the same cell or an adjacent one.
  const float diameter = 2.0f * m_radius;
  const float inverse = 1.0f / diameter;
  const int32_t count = Count();
  m_cells.resize(count);
  for (int32_t i = 0; i < count; ++i) {
    m_cells[i] = {CellKey(CellCoord(m_position[i].x, inverse), CellCoord(m_position[i].y, inverse)), i};
  }
  // Ties sort by particle index, so contacts come out in the same order every step.
  std::sort(m_cells.begin(), m_cells.end(),
            [](const Cell& a, const Cell& b) { return a.key != b.key ? a.key < b.key : a.particle < b.particle; });
  m_contacts.clear();
  const float diameter2 = diameter * diameter;
  auto consider = [&](int32_t a, int32_t b) {
    const b2Vec2 d = m_position[b] - m_position[a];
    const float distance2 = b2Dot(d, d);
    // Pairs at one diameter or more apart do not touch.
    if (distance2 >= diameter2) return;
    const int32_t ga = m_group[a];
    // Two particles of one rigid group never push each other; their layout is fixed by SolveRigid.
    if (ga >= 0 && ga == m_group[b] && (m_groups[ga].groupFlags & kParticleGroupRigid) != 0) return;
    const float distance = std::sqrt(distance2);
    const b2Vec2 normal = distance > b2_epsilon ? (1.0f / distance) * d : b2Vec2(0.0f, 1.0f);
    // Weight grows from 0 at touching to 1 when coincident, and the normal points from a to b.
    // Example: centres half a diameter apart give weight 0.5.
    m_contacts.push_back({a, b, 1.0f - distance * inverse, normal});
  };
  auto lower = [&](uint64_t key) {
    return std::lower_bound(m_cells.begin(), m_cells.end(), key, [](const Cell& c, uint64_t k) { return c.key < k; }) -
           m_cells.begin();
  };
  const int64_t cells = static_cast<int64_t>(m_cells.size());
  // Each cell looks only forward, to the rest of itself, the cell to its right and the three
  // above, so every pair within reach is found once; the cells to the left and below see this one
  // from their side.
  for (int64_t n = 0; n < cells; ++n) {
    const uint64_t key = m_cells[n].key;
    const int32_t a = m_cells[n].particle;
    const uint32_t column = static_cast<uint32_t>(key & 0xffffffffu);
    const uint32_t row = static_cast<uint32_t>(key >> 32);
    // The rest of the same cell and the cell to the right.
    for (int64_t m = n + 1; m < cells && m_cells[m].key <= CellKey(column + 1, row); ++m)
      consider(a, m_cells[m].particle);
    // The three cells of the row above.
    for (int64_t m = lower(CellKey(column - 1, row + 1)); m < cells && m_cells[m].key <= CellKey(column + 1, row + 1);
         ++m) {
      // lower finds the first occupied cell at or after column - 1 in the row above, and the walk
      // ends after column + 1 of that row.
      consider(a, m_cells[m].particle);
    }
  }
  // m_weight sums each particle's contact weights as a measure of crowding; SolveContacts treats a
  // total above 1 as compressed.
  m_weight.assign(count, 0.0f);
  for (const Contact& c : m_contacts) {
    m_weight[c.a] += c.weight;
    m_weight[c.b] += c.weight;
  }
}

void PhysicsParticleSystem::FindBodyContacts(float dt) {
  m_bodyContacts.clear();
  const int32_t count = Count();
  // Relies on m_cells as sorted by this step's FindContacts; positions have not moved since,
  // because SolveContacts changes only velocities.
  if (count == 0 || m_world == nullptr) return;
  const float diameter = 2.0f * m_radius;
  b2AABB all;
  // One box around every particle, widened by a diameter, limits the world query to fixtures that
  // could reach some particle.
  all.lowerBound = all.upperBound = m_position[0];
  for (int32_t i = 1; i < count; ++i) {
    all.lowerBound = b2Min(all.lowerBound, m_position[i]);
    all.upperBound = b2Max(all.upperBound, m_position[i]);
  }
  const b2Vec2 reach(diameter, diameter);
  all.lowerBound -= reach;
  all.upperBound += reach;
  struct Collect : b2QueryCallback {
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* fixture) override {
      // Sensors are skipped; returning true keeps the query going.
      if (!fixture->IsSensor()) fixtures.push_back(fixture);
      return true;
    }
  } collect;
  m_world->QueryAABB(&collect, all);
  // A fixture with several children, such as a chain, can be reported once per child, so
  // duplicates are removed to avoid visiting its children more than once.
  std::sort(collect.fixtures.begin(), collect.fixtures.end());
  collect.fixtures.erase(std::unique(collect.fixtures.begin(), collect.fixtures.end()), collect.fixtures.end());
  const float inverse = 1.0f / diameter;
  (void)dt;
  for (b2Fixture* fixture : collect.fixtures) {
    b2Body* body = fixture->GetBody();
    const b2Transform& xf = body->GetTransform();
    const b2Shape& shape = *fixture->GetShape();
    for (int32_t child = 0; child < shape.GetChildCount(); ++child) {
      b2AABB box;
      shape.ComputeAABB(&box, xf, child);
      // Cell ranges widened by one diameter on each side cover every particle whose centre could
      // lie within a diameter of the child.
      const uint32_t c0 = CellCoord(box.lowerBound.x - diameter, inverse);
      const uint32_t c1 = CellCoord(box.upperBound.x + diameter, inverse);
      const uint32_t r0 = CellCoord(box.lowerBound.y - diameter, inverse);
      const uint32_t r1 = CellCoord(box.upperBound.y + diameter, inverse);
      // Walk only the occupied cells: each row's range found by one search.
      for (auto it = std::lower_bound(m_cells.begin(), m_cells.end(), CellKey(c0, r0),
                                      [](const Cell&c, uint64_t k) { return c.key < k; });
           it != m_cells.end() && it->key <= CellKey(c1, r1);) {
        const uint32_t row = static_cast<uint32_t>(it->key >> 32);
        const uint32_t column = static_cast<uint32_t>(it->key & 0xffffffffu);
        // Still left of the range in this row: jump ahead to column c0 of the same row.
        if (column < c0) {
          it = std::lower_bound(it, m_cells.end(), CellKey(c0, row),
                                [](const Cell& c, uint64_t k) { return c.key < k; });
          continue;
        }
        // Past the range: jump to column c0 of the next row, skipping the cells outside the box in
        // between.
        if (column > c1) {
          it = std::lower_bound(it, m_cells.end(), CellKey(c0, row + 1),
                                [](const Cell& c, uint64_t k) { return c.key < k; });
          continue;
        }
        const int32_t i = it->particle;
        ++it;
        float distance;
        b2Vec2 normal;
        // The particle is brought into the body's frame for ShapeDistance, and the normal is
        // turned back to world space before storing.
        ShapeDistance(shape, child, b2MulT(xf, m_position[i]), &distance, &normal);
        // distance is measured to the particle's centre; SolveBodyContacts subtracts the radius.
        if (distance < diameter) m_bodyContacts.push_back({i, body, b2Mul(xf.q, normal), distance});
      }
    }
  }
}

void PhysicsParticleSystem::SolveContacts(float dt) {
  const float diameter = 2.0f * m_radius;
  const float critical = diameter / dt;  // one diameter a step
  // Every stiffness is a fraction of one diameter per step expressed as a speed, so forces scale
  // with particle size and time step.
  const float pressure = kPressure * critical;
  for (const Contact& c : m_contacts) {
    const uint32_t fa = m_flags[c.a], fb = m_flags[c.b];
    const uint32_t both = fa | fb;
    b2Vec2& va = m_velocity[c.a];
    b2Vec2& vb = m_velocity[c.b];
    // Pressure from how crowded the two are, then damping of their approach.
    float h = 0.0f;
    if ((both & kParticlePowder) != 0) {
      // Powder pushes only once closer than three quarters of a diameter, weight 0.25, the spacing
      // of a fresh fill.
      h = kPowder * critical * std::max(0.0f, c.weight - 0.25f);
    } else {
      // Pressure comes from each particle's crowding above a total weight of 1. Example: totals
      // 1.5 and 1.2 with pair weight 0.4 give h = 0.05 * critical * 0.7 * 0.4 = 0.014 * critical.
      h = pressure * (std::max(0.0f, m_weight[c.a] - 1.0f) + std::max(0.0f, m_weight[c.b] - 1.0f)) * c.weight;
      // Negative below weight 0.25, pulling loosely spaced pairs together, and positive above it.
      if ((both & kParticleTensile) != 0) h += kTensile * critical * c.weight * (c.weight - 0.25f);
    }
    const int32_t ga = m_group[c.a], gb = m_group[c.b];
    // Particles of different groups, either of them solid, are pushed apart harder; particles
    // sharing a group get no such push.
    if (ga != gb && ((ga >= 0 && (m_groups[ga].groupFlags & kParticleGroupSolid) != 0) ||
                     (gb >= 0 && (m_groups[gb].groupFlags & kParticleGroupSolid) != 0))) {
      h += kSolidEjection * critical * c.weight;
    }
    const float approach = b2Dot(vb - va, c.normal);
    // Only closing motion along the normal is damped.
    if (approach < 0.0f) h -= std::min(1.0f, m_damping) * c.weight * approach;
    // Half the change goes to each particle, equal and opposite, since all particles share one
    // mass.
    const b2Vec2 push = (0.5f * h) * c.normal;
    va -= push;
    vb += push;
    if ((both & kParticleViscous) != 0) {
      // Each velocity moves a fraction toward the other while their sum is kept.
      const b2Vec2 share = (kViscous * c.weight) * (vb - va);
      va += share;
      vb -= share;
    }
    // Only pairs where both particles carry the flag mix colours.
    if ((fa & fb & kParticleColourMixing) != 0) {
      PhysicsParticleColour& ca = m_colour[c.a];
      PhysicsParticleColour& cb = m_colour[c.b];
      const float amount = 0.5f * kColourMixing * c.weight;
      // a's old colour is kept so b blends toward what a was, not toward its new value.
      const PhysicsParticleColour oldA = ca;
      ca = {Blend(ca.r, cb.r, amount), Blend(ca.g, cb.g, amount), Blend(ca.b, cb.b, amount), Blend(ca.a, cb.a, amount)};
      cb = {Blend(cb.r, oldA.r, amount), Blend(cb.g, oldA.g, amount), Blend(cb.b, oldA.b, amount),
            Blend(cb.a, oldA.a, amount)};
    }
  }
  const float inverseDt = 1.0f / dt;
  for (const Spring& s : m_springs) {
    const b2Vec2 d = m_position[s.b] - m_position[s.a];
    const float length = d.Length();
    if (length <= b2_epsilon) continue;
    const float strength = m_group[s.a] >= 0 ? m_groups[m_group[s.a]].strength : 1.0f;
    // Relative stretch drives the change, split between both ends. Example: rest 1, now 1.2,
    // strength 1, dt 0.02: the factor 0.125 * 0.2 / 1.2 / 0.02 is about 1.04, and times the length
    // 1.2 gives 1.25 toward each other per particle.
    const b2Vec2 correction = (0.5f * kSpring * strength * (length - s.length) / length * inverseDt) * d;
    m_velocity[s.a] += correction;
    m_velocity[s.b] -= correction;
  }
  for (const Triad& t : m_triads) {
    const b2Vec2 pa = m_position[t.a], pb = m_position[t.b], pc = m_position[t.c];
    const b2Vec2 centre = (1.0f / 3.0f) * (pa + pb + pc);
    // The rotation that best carries the rest shape onto the present one.
    const b2Vec2 ra = pa - centre, rb = pb - centre, rc = pc - centre;
    // Summed dot and cross products of rest and present offsets give the angle of the best-fitting
    // rotation; dividing by their length makes it a unit rotation.
    const float cosine = b2Dot(t.pa, ra) + b2Dot(t.pb, rb) + b2Dot(t.pc, rc);
    const float sine = b2Cross(t.pa, ra) + b2Cross(t.pb, rb) + b2Cross(t.pc, rc);
    const float length = std::sqrt(cosine * cosine + sine * sine);
    // A triad collapsed to a point has no angle to fit.
    if (length <= b2_epsilon) continue;
    b2Rot q;
    q.s = sine / length;
    q.c = cosine / length;
    const float strength = m_group[t.a] >= 0 ? m_groups[m_group[t.a]].strength : 1.0f;
    // Each corner is nudged toward where the turned rest shape puts it about the present centroid.
    const float k = kElastic * strength * inverseDt;
    m_velocity[t.a] += k * (centre + b2Mul(q, t.pa) - pa);
    m_velocity[t.b] += k * (centre + b2Mul(q, t.pb) - pb);
    m_velocity[t.c] += k * (centre + b2Mul(q, t.pc) - pc);
  }
}

void PhysicsParticleSystem::SolveBodyContacts(float dt) {
  const float mass = ParticleMass();
  for (const BodyContact& c : m_bodyContacts) {
    const int32_t i = c.particle;
    const int32_t g = m_group[i];
    // Members of a rigid group get their body contacts in SolveRigid.
    if (g >= 0 && (m_groups[g].groupFlags & kParticleGroupRigid) != 0) continue;  // solved with the group
    b2Vec2& v = m_velocity[i];
    const b2Vec2 bodyVelocity = c.body->GetLinearVelocityFromWorldPoint(m_position[i]);
    const float gap = c.distance - m_radius;
    if (gap < 0.0f) m_position[i] -= gap * c.normal;  // pushed out along the normal
    // The approach allowed: what closes the gap in this step, nothing once touching.
    const float allowed = -std::max(0.0f, gap) / dt;
    // Example: a gap of 0.1 with dt 0.02 gives allowed = -5, so approaching at up to 5 is left
    // alone and anything faster is cut back to 5.
    const float vn = b2Dot(v - bodyVelocity, c.normal);
    if (vn >= allowed) continue;
    const b2Vec2 change = (allowed - vn) * c.normal;
    v += change;
    // The body receives the opposite momentum of one particle mass; static and kinematic bodies
    // are not pushed.
    if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(-mass * change, m_position[i], true);
  }
}

void PhysicsParticleSystem::SolveRigid(Group& group, float dt) {
  if (group.count == 0) return;
  const float mass = ParticleMass();
  // Velocities projected onto one linear and one angular velocity.
  const b2Vec2 centre = GroupCentre(static_cast<int32_t>(&group - m_groups.data()));
  b2Vec2 v(0.0f, 0.0f);
  for (int32_t i = group.first; i < group.first + group.count; ++i) v += m_velocity[i];
  v *= 1.0f / static_cast<float>(group.count);
  float momentum = 0.0f, inertia = 0.0f;
  for (int32_t i = group.first; i < group.first + group.count; ++i) {
    const b2Vec2 r = m_position[i] - centre;
    momentum += b2Cross(r, m_velocity[i] - v);
    inertia += r.LengthSquared();
  }
  // The same fit as GroupAngularVelocity, taken from velocities after contacts, springs and the
  // speed cap.
  float w = inertia > 0.0f ? momentum / inertia : 0.0f;
  // The group's fixture contacts, solved on the group as one body.
  const float groupMass = mass * static_cast<float>(group.count);
  const float groupInertia = mass * inertia;
  for (int32_t iteration = 0; iteration < kRigidIterations; ++iteration) {
    for (const BodyContact& c : m_bodyContacts) {
      if (c.particle < group.first || c.particle >= group.first + group.count) continue;
      const b2Vec2 r = m_position[c.particle] - centre;
      const b2Vec2 bodyVelocity = c.body->GetLinearVelocityFromWorldPoint(m_position[c.particle]);
      const float gap = c.distance - m_radius;
      // Separated contacts may close their gap this step; overlapping ones must separate at a
      // fifth of the overlap per step. Example: gap -0.05 with dt 0.02 requires at least 0.5
      // outward.
      const float allowed = gap >= 0.0f ? -gap / dt : -0.2f * gap / dt;
      const float vn = b2Dot(v + b2Cross(w, r) - bodyVelocity, c.normal);
      if (vn >= allowed) continue;
      const float rn = b2Cross(r, c.normal);
      // Effective mass at the contact point, from the group's total mass and its inertia about the
      // centre.
      const float k = 1.0f / groupMass + (groupInertia > 0.0f ? rn * rn / groupInertia : 0.0f);
      // lambda is the impulse that raises the normal velocity at this point to the allowed value;
      // contacts already fast enough were skipped, so it only pushes.
      const float lambda = (allowed - vn) / k;
      v += (lambda / groupMass) * c.normal;
      if (groupInertia > 0.0f) w += lambda * rn / groupInertia;
      if (c.body->GetType() == b2_dynamicBody) {
        c.body->ApplyLinearImpulse(-lambda * c.normal, m_position[c.particle], true);
      }
    }
  }
  group.velocity = v;
  group.angularVelocity = w;
  // Move as one body: the centre and angle advance, the particles follow their layout.
  const b2Vec2 newCentre = centre + dt * v;
  // group.position keeps its offset from the centre and turns with it, so the transform reported
  // for the group follows the body.
  const b2Vec2 offset = group.position - centre;
  group.angle += dt * w;
  const b2Rot turn(dt * w);
  group.position = newCentre + b2Mul(turn, offset);
  const b2Rot q(group.angle);
  for (int32_t i = group.first; i < group.first + group.count; ++i) {
    // Positions are set from the stored offsets rather than integrated, so the shape never drifts;
    // velocities are the rigid-body ones at each point.
    const b2Vec2 r = b2Mul(q, m_rigidLocal[i]);
    m_position[i] = newCentre + r;
    m_velocity[i] = v + b2Cross(w, r);
  }
}

void PhysicsParticleSystem::Step(float dt) {
  // Zero, negative, NaN and infinite dt are all rejected.
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  // Zombies are removed before anything else so nothing below runs on destroyed particles.
  if (m_zombies) {
    std::vector<uint8_t> remove(m_flags.size(), 0);
    for (size_t i = 0; i < m_flags.size(); ++i) remove[i] = (m_flags[i] & kParticleZombie) != 0 ? 1 : 0;
    Compact(remove);
    m_zombies = false;
  }
  // Groups emptied since the last step stop being live here.
  for (Group& group : m_groups) {
    if (group.alive && group.count == 0) group.alive = false;
  }
  const int32_t count = Count();
  if (count == 0) return;
  const float diameter = 2.0f * m_radius;
  // Gravity is added as a velocity change; with no world there is none.
  const b2Vec2 gravity = m_world != nullptr ? dt * m_gravityScale * m_world->GetGravity() : b2Vec2(0.0f, 0.0f);
  for (int32_t i = 0; i < count; ++i) m_velocity[i] += gravity;
  FindContacts();
  SolveContacts(dt);
  // The speed limit: one diameter a step.
  const float limit = diameter / dt;
  for (int32_t i = 0; i < count; ++i) {
    b2Vec2& v = m_velocity[i];
    // Wall particles never move; a non-finite velocity is zeroed rather than left to spread
    // through later steps.
    if ((m_flags[i] & kParticleWall) != 0 || !Finite(v)) {
      v.SetZero();
      continue;
    }
    const float speed2 = v.LengthSquared();
    // Example: diameter 1 and dt 0.02 give a limit of 50, so a speed of 100 is halved.
    if (speed2 > limit * limit) v *= limit / std::sqrt(speed2);
  }
  // Body contacts come after the speed cap, so their corrections are not cut back by it.
  FindBodyContacts(dt);
  SolveBodyContacts(dt);
  // Rigid groups run after the particle-wise body contacts and place their own particles.
  for (Group& group : m_groups) {
    if (group.alive && (group.groupFlags & kParticleGroupRigid) != 0) SolveRigid(group, dt);
  }
  for (int32_t i = 0; i < count; ++i) {
    if ((m_flags[i] & kParticleWall) != 0) {
      m_velocity[i].SetZero();
      continue;
    }
    const int32_t g = m_group[i];
    if (g >= 0 && (m_groups[g].groupFlags & kParticleGroupRigid) != 0) continue;  // placed by SolveRigid
    // Explicit Euler position update from the solved velocity.
    m_position[i] += dt * m_velocity[i];
  }
}
