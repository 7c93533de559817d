// The liquid particles of a physics world: single particles and particle groups simulated beside
// the library's bodies. A CPhysicsWorld owns one PhysicsParticleSystem and steps it once per
// library step, with the same step length, just before that step, so the impulses it gives
// dynamic bodies act in the step. Positions are metres, velocities metres per second.
//
// Particles live in parallel arrays indexed 0 .. Count() - 1. Removing particles renumbers the
// later ones and keeps the particles of every group one contiguous range. Groups are named by a
// group id (their place in the group list); a group whose particles are all gone is marked dead
// and keeps its id until ReleaseGroup gives the id back for reuse (a group released while alive
// gives its id back as it dies).
//
// Every value reaching the arrays is checked: non-finite positions, velocities, radii and
// strengths are refused. A world holds at most kPhysicsMaxParticles particles whatever the
// maximum count says; creation beyond it makes nothing (one DebugConsole line per system).
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

// Behaviour flags of a particle (scripts pass these values).
enum : uint32_t {
  kParticleWater = 0,
  kParticleZombie = 2,
  kParticleWall = 4,
  kParticleSpring = 8,
  kParticleElastic = 16,
  kParticleViscous = 32,
  kParticlePowder = 64,
  kParticleTensile = 128,
  kParticleColourMixing = 256,
  kParticleDestructionListener = 512,  // kept as a flag; no callback ever runs
};
// Flags of a particle group.
enum : uint32_t {
  kParticleGroupSolid = 1,
  kParticleGroupRigid = 2,
};

// Most particles one world holds, whatever its maximum count.
constexpr int32_t kPhysicsMaxParticles = 1000000;

struct PhysicsParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct PhysicsParticleDef {
  uint32_t flags = 0;
  b2Vec2 position{0.0f, 0.0f};
  b2Vec2 velocity{0.0f, 0.0f};
  PhysicsParticleColour colour;
  int32_t category = 0;
};

// A group is filled from `shape` (a circle or polygon in the group's own frame, null for none)
// on a square grid of spacing 0.75 x diameter, then placed at `position` turned by `angle`;
// each particle moves with linearVelocity + angularVelocity x (its offset from `position`).
struct PhysicsParticleGroupDef {
  uint32_t flags = 0;
  uint32_t groupFlags = 0;
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  b2Vec2 linearVelocity{0.0f, 0.0f};
  float angularVelocity = 0.0f;
  PhysicsParticleColour colour;
  float strength = 1.0f;  // scales the spring and elastic stiffness, 0 .. 1 useful
  int32_t category = 0;
  const b2Shape* shape = nullptr;  // not owned; read only while CreateGroup runs
};

class PhysicsParticleSystem {
 public:
  // A system whose fixture contacts and gravity come from `world` (not owned; outlives this).
  explicit PhysicsParticleSystem(b2World* world) : m_world(world) {}

  int32_t Count() const { return static_cast<int32_t>(m_flags.size()); }

  // The new particle's index, or -1 (the maximum count or kPhysicsMaxParticles reached, or a
  // position or velocity not finite).
  int32_t CreateParticle(const PhysicsParticleDef& def);
  // Marks the particle a zombie; it goes at the next step. An index outside 0..Count()-1 does
  // nothing.
  void DestroyParticle(int32_t index);
  // Removes at once every particle whose position lies inside the shape at the transform;
  // answers how many went. A shape or transform that is not finite removes nothing.
  int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform);
  // The particle's flags become `flags`; an index out of range does nothing.
  void SetFlags(int32_t index, uint32_t flags);

  uint32_t Flags(int32_t index) const { return m_flags[index]; }
  b2Vec2 Position(int32_t index) const { return m_position[index]; }
  b2Vec2 Velocity(int32_t index) const { return m_velocity[index]; }
  PhysicsParticleColour Colour(int32_t index) const { return m_colour[index]; }
  int32_t Category(int32_t index) const { return m_category[index]; }
  // The group id of the particle, -1 for none.
  int32_t GroupOf(int32_t index) const { return m_group[index]; }
  // Sets a particle's velocity (a non-finite value is refused).
  void SetVelocity(int32_t index, b2Vec2 velocity);

  // A group filled from the definition, answering its id, or -1 when a value is not finite.
  // The fill stops at the maximum count (the group keeps what was made). Spring pairs (spring
  // flag) and elastic triads (elastic flag) join grid neighbours at their rest shape.
  int32_t CreateGroup(const PhysicsParticleGroupDef& def);
  // Moves group b's particles into group a (they follow a's range); b is dead afterwards.
  // Nothing when either is not a live group or a == b.
  void JoinGroups(int32_t a, int32_t b);
  // Marks every particle of a live group a zombie (gone at the next step).
  void DestroyGroup(int32_t group);
  // Gives a dead group's id back for reuse; a live group gives it back when its particles are
  // all gone (it stays alive and queryable until then). An unknown id is left alone.
  void ReleaseGroup(int32_t group);
  // Whether the id names a group whose particles are not all gone.
  bool GroupAlive(int32_t group) const;
  uint32_t GroupFlags(int32_t group) const;
  // Changes the group flags of a live group (a group becoming rigid takes its particles' present
  // layout as its shape).
  void SetGroupFlags(int32_t group, uint32_t flags);

  // Group queries; all 0 for a group that is not alive.
  int32_t GroupFirst(int32_t group) const;
  int32_t GroupCount(int32_t group) const;
  float GroupMass(int32_t group) const;
  // About the group's centre of mass.
  float GroupInertia(int32_t group) const;
  b2Vec2 GroupCentre(int32_t group) const;
  b2Vec2 GroupLinearVelocity(int32_t group) const;
  float GroupAngularVelocity(int32_t group) const;
  // The group's transform: where it was made, moved with the group while it is rigid.
  b2Vec2 GroupPosition(int32_t group) const;
  float GroupAngle(int32_t group) const;

  // Parameters. A setter refuses a value that is not finite, and a radius or density not above 0.
  int32_t MaxCount() const { return m_maxCount; }
  void SetMaxCount(int32_t count) { m_maxCount = count < 0 ? 0 : count; }  // 0: no limit
  float Radius() const { return m_radius; }
  void SetRadius(float radius);
  float Density() const { return m_density; }
  void SetDensity(float density);
  float Damping() const { return m_damping; }
  void SetDamping(float damping);
  float GravityScale() const { return m_gravityScale; }
  void SetGravityScale(float scale);
  // The mass of one particle: density x (0.75 x diameter) squared.
  float ParticleMass() const;

  // One step of `dt` seconds: zombies go, then gravity, particle pairs, fixture contacts and
  // rigid groups change velocities, then positions move. Nothing for dt not above 0 or not finite.
  void Step(float dt);

 private:
  struct Group {
    int32_t first = 0;
    int32_t count = 0;
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    bool alive = false;
    bool released = true;
    bool releaseWhenDead = false;  // ReleaseGroup was asked while the group was alive
    b2Vec2 position{0.0f, 0.0f};   // the group's transform
    float angle = 0.0f;
    b2Vec2 velocity{0.0f, 0.0f};  // a rigid group's motion
    float angularVelocity = 0.0f;
  };
  struct Contact {  // two particles closer than a diameter
    int32_t a, b;
    float weight;   // 1 - distance / diameter
    b2Vec2 normal;  // from a towards b
  };
  struct BodyContact {  // a particle near a fixture
    int32_t particle;
    b2Body* body;
    b2Vec2 normal;   // out of the fixture
    float distance;  // from the particle's centre to the fixture's surface
  };
  struct Spring {
    int32_t a, b;
    float length;
  };
  struct Triad {
    int32_t a, b, c;
    b2Vec2 pa, pb, pc;  // rest offsets from the triad's centre
  };

  bool AtLimit();
  int32_t Append(const PhysicsParticleDef& def, int32_t group);
  // Removes the particles whose flag `remove` is set from every array and renumbers springs,
  // triads and groups; a group left empty is dead.
  void Compact(const std::vector<uint8_t>& remove);
  // Reorders every particle array by `order` (new index -> old index).
  void Permute(const std::vector<int32_t>& order);
  void FindContacts();
  void FindBodyContacts(float dt);
  void SolveContacts(float dt);
  void SolveBodyContacts(float dt);
  void SolveRigid(Group& group, float dt);
  // The group's centre of mass and its local layout for a rigid group.
  void MakeRigid(Group& group);
  const Group* Live(int32_t group) const;
  // Marks the group dead with an empty range; released when that was asked for.
  static void Kill(Group& group);

  b2World* m_world;
  std::vector<uint32_t> m_flags;
  std::vector<b2Vec2> m_position;
  std::vector<b2Vec2> m_velocity;
  std::vector<PhysicsParticleColour> m_colour;
  std::vector<int32_t> m_category;
  std::vector<int32_t> m_group;
  std::vector<b2Vec2> m_rigidLocal;  // a rigid group particle's offset in its group's frame
  std::vector<float> m_weight;       // the sum of contact weights, per step
  std::vector<Group> m_groups;
  std::vector<Spring> m_springs;
  std::vector<Triad> m_triads;
  std::vector<Contact> m_contacts;
  std::vector<BodyContact> m_bodyContacts;
  struct Cell {
    uint64_t key;  // row << 32 | column, both biased to unsigned
    int32_t particle;
  };
  std::vector<Cell> m_cells;  // sorted by key, then particle
  int32_t m_maxCount = 0;
  float m_radius = 1.0f;
  float m_density = 1.0f;
  float m_damping = 1.0f;
  float m_gravityScale = 1.0f;
  bool m_limitReported = false;
  bool m_zombies = false;  // a zombie waits for the next step
};
