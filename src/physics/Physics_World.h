// The physics world of a room and the bodies bound to its instances. A world wraps one library
// world; an instance takes part through one library body held by its CPhysicsObject, made the
// first time a fixture definition (Physics_Fixture.h) is bound to it. The library world owns the
// bodies; the instance owns its CPhysicsObject, whose destruction destroys the body. Once a frame
// PhysicsWorldUpdate steps the world, writes the bodies back to their instances and turns the
// contacts gathered in the steps into collision events. Every value from a script or game file is
// checked here before it reaches the library, whose failed assertions end the process. Main
// thread only; no script runs inside a library step.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "physics/Physics_Object.h"
#include "physics/Physics_Particles.h"

class CInstance;
class IBuffer;
struct TPageEntry;
class CPhysicsDebugRender;
class CPhysicsFixture;
class CPhysicsJoint;
struct CollisionPair;

// One contact between two fixtures gathered during a world step: up to kMaxManifolds manifolds
// of the same fixture pair, each with its world manifold (metres). Only the first
// `manifoldCount` entries are meaningful; a fixture pointer is null once its fixture is gone.
struct PhysicsContactRecord {
  static constexpr int32_t kMaxManifolds = 8;
  int32_t manifoldCount = 0;
  b2Fixture* fixtureA = nullptr;
  b2Fixture* fixtureB = nullptr;
  b2Manifold manifolds[kMaxManifolds] = {};
  b2WorldManifold worldManifolds[kMaxManifolds] = {};
};

// One of the 32 collision categories of a world: the object owning the slot (-1: free), the
// slot's bit and the bits of the partner slots linked to it so far.
struct CollisionCategory {
  int32_t object = -1;
  uint32_t categoryBits = 0;
  uint32_t maskBits = 0;
};
constexpr int32_t kCollisionCategoryCount = 32;

// What a group query of a slot answers (CPhysicsWorld::GroupValue).
enum class PhysicsGroupValue {
  kCount,
  kMass,
  kInertia,
  kCentreX,
  kCentreY,
  kVelocityX,
  kVelocityY,
  kAngularVelocity,
  kX,
  kY,
  kAngle,
};

// How the particles of one drawing look: the frame (a page entry whose texture id is checked at
// the draw), the sprite origin, and for the _ext form the scales, the angle (radians, turning
// counter-clockwise on the screen) and one vertex colour for every particle.
struct PhysicsParticleLook {
  TPageEntry* frame = nullptr;
  float xOrigin = 0.0f, yOrigin = 0.0f;
  bool ext = false;
  float xScale = 1.0f, yScale = 1.0f;
  float angle = 0.0f;
  uint32_t colour = 0;  // 0xAARRGGBB
};

// Most library steps one frame's update makes, and most iterations of one step: a larger update
// speed or iteration count is cut to this (one DebugConsole line per world).
constexpr int32_t kPhysicsMaxStepsPerFrame = 1000;
constexpr int32_t kPhysicsMaxIterations = 1000;

class CPhysicsWorld {
 public:
  // A world with gravity (0, 10) whose scale is `pixelsToMetres` (metres = pixels x scale),
  // stepping `updateSpeed` times per simulated second, 10 iterations, unpaused, with all 32
  // collision categories free. The caller checks the scale (PhysicsWorld_ValidScale).
  CPhysicsWorld(float pixelsToMetres, int32_t updateSpeed);
  // A fresh world with the other world's update speed, iterations, scale and current gravity;
  // nothing else (pause, categories, bodies, contacts) is copied.
  static CPhysicsWorld* CopyConstruct(const CPhysicsWorld& other);
  // Destroys the particle groups still filed in the group table, deletes the world's joints from
  // the joint table (gears first), takes every body's
  // CPhysicsObject from its instance (the instance keeps no body), then destroys the library world
  // with its bodies. This also holds for instances of rooms that are
  // not current (a persistent room's world destroyed at game end).
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  // Binds the definition to the instance and answers the new fixture index, or -1:
  // - the definition's shape is built first (a polygon that cannot be built was reported there:
  //   -1, no body);
  // - a definition without a shape shows "No fixture shape data present for <object name>\n" as a
  //   fatal run-time error: -1;
  // - an instance with a body gets one more fixture on it (the body's type, category and offset
  //   stay);
  // - a chain is two library fixtures (its points in both orders) under one index;
  // - otherwise a body is made at the instance's position less the offset (pixels) turned by the
  //   body angle, all times the scale; the body angle is the image angle negated, in radians;
  //   dynamic when the definition's density is above 0, else kinematic when it says so, else
  //   static; damping (a negative or non-finite value taken as 0) and awake from the definition;
  // - a negative or non-finite density or friction, or a non-finite restitution, is taken as 0.
  //   An instance whose position or angle is not finite gets no body: -1 after a line on
  //   DebugConsole.
  // The instance's object gets its collision category first (GetCollisionCategory) and the new
  // fixture that slot's bits (0 and 0 without a slot); afterwards the filters are refreshed
  // (RefreshCollisionFilters).
  int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
  // Destroys the object's body (its joints first) and the object.
  void DestroyBody(CPhysicsObject* object);

  // The joint creators (Physics_Joint.cpp). Values are already converted (metres, radians);
  // each wakes both bodies, makes the library joint and answers its new joint id, or -1 making
  // nothing when the library would refuse the values: both bodies the same, a body of another
  // world, a value not finite, a negative maximum force or torque, a lower limit above the
  // upper, a zero axis, a pulley ratio not above the library's epsilon (reported through
  // Physics_ErrorCallback), or a world locked in a step.
  // A rigid distance joint between the world anchors (its length theirs, at least the slop).
  int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide);
  // A rope: a library distance joint between the world anchors with no spring, from the slop up
  // to `maxLength` (which the record reads back as field 22).
  int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB, float maxLength,
                          bool collide);
  int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float lower, float upper, bool limit,
                              float maxMotorTorque, float motorSpeed, bool motor, bool collide);
  int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, float lower,
                               float upper, bool limit, float maxMotorForce, float motorSpeed, bool motor,
                               bool collide);
  // The body anchors are points in each body's own frame (metres).
  int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 groundA, b2Vec2 groundB, b2Vec2 localA,
                            b2Vec2 localB, float ratio, bool collide);
  int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, bool motor,
                           float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio, bool collide);
  // -1 unless both joints are revolute or prismatic.
  int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2,
                          float ratio);
  // Body B held at `referenceAngle` (library radians) from body A.
  int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float referenceAngle, float frequency,
                          float dampingRatio, bool collide);
  int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float maxForce, float maxTorque,
                              bool collide);
  // Physics_DeleteJoint in this world.
  bool DeleteJoint(int32_t id);

  // Draws the world through its debug renderer (Physics_Debug.h) with the library flags that the
  // script flags map to; the library flags are 0 again afterwards.
  void DrawDebug(int32_t scriptFlags);
  CPhysicsDebugRender* DebugRender() { return m_debugRender; }

  // Stores the gravity (a non-finite component is refused, changing nothing); a non-zero gravity
  // wakes every sleeping dynamic body, (0, 0) wakes none.
  void SetGravity(float x, float y);

  // The collision-category slot of the object, or -1 (no collision partners, or all 32 slots
  // owned by others: then "Unable to assign a collision category for object <name>..." is
  // reported, not fatal). An object shares the slot of its highest ancestor with as many
  // collision-pair entries as the object has partners; the slot is linked both ways to every slot
  // a partner object owns itself.
  int32_t GetCollisionCategory(int32_t objectIndex);
  // Gives every fixture of the bodies whose category slot's bits changed since the last refresh
  // that slot's bits (its own group index stays) and has the library filter its contacts again.
  // A fixture takes its slot's bits when it is bound, so the other bodies are already right.
  void RefreshCollisionFilters();
  const CollisionCategory& Category(int32_t slot) const { return m_categories[slot]; }

  // Files one contact of a library step: its manifold joins the waiting record of the same
  // fixture pair (either order; "WARNING: Too many manifolds in collision\n" on DebugConsole
  // past 8, dropped), else a new record goes on top. Called by the world's contact listener.
  void PushContact(b2Contact* contact);
  // The top waiting record, taken off the stack; null when none waits. The record stays valid
  // until the next PushContact.
  PhysicsContactRecord* PopContact();
  int32_t ContactCount() const { return m_contactCount; }
  // Clears the fixture from every waiting record and from the current contact; a body about to
  // lose fixtures calls it for each first (CPhysicsObject does).
  void ForgetFixture(b2Fixture* fixture);
  // Pops every waiting record, last filed first; a record whose fixtures are both still on
  // bodies of existing instances becomes the current contact while the collision event of the
  // instance of fixture A's body (other: B's instance) and then that of B's run, through the
  // event hook (Physics_SetEventHook).
  void DispatchContacts();

  b2World* World() { return m_world; }
  const b2World* World() const { return m_world; }
  // The world's liquid particles, stepped before each library step with the same length.
  PhysicsParticleSystem& Particles() { return *m_particles; }

  // ---- Particles for scripts (Physics_WorldParticles.cpp). Positions, sizes and velocities
  // are metres; colours are script colours 0xBBGGRR with an alpha 0..1 that becomes the byte
  // trunc(alpha x 255) kept to its low 8 bits. ----
  // The new particle's index, or -1 when none was made.
  int32_t CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, uint32_t colour, float alpha,
                         int32_t category);
  // Removes every particle inside the circle, the box of those half sizes, or the polygon of the
  // points (at most 8 are used; points the library could not make a polygon of remove nothing).
  void DeleteParticlesInCircle(b2Vec2 centre, float radius);
  void DeleteParticlesInBox(b2Vec2 centre, float halfWidth, float halfHeight);
  void DeleteParticlesInPolygon(const std::vector<b2Vec2>& points);
  // Every particle of that category (every particle for category 0) takes the flags.
  void SetCategoryFlags(int32_t category, uint32_t flags);

  // The group definition: BeginParticleGroup sets everything but the shape (angle in the
  // script's degrees, negated; angular velocity in degrees a second, not negated). The shape
  // calls replace the shape: a circle of |radius|, a box of |half sizes| where a half size of 0
  // is one pixel, an empty polygon. AddGroupPoint appends to a polygon of fewer than 8 points and
  // otherwise does nothing. The definition stays for the next group.
  void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, b2Vec2 position, float angleDegrees, b2Vec2 velocity,
                          float angularVelocityDegrees, uint32_t colour, float alpha, float strength, int32_t category);
  void SetGroupCircle(float radius);
  void SetGroupBox(float halfWidth, float halfHeight);
  void SetGroupPolygon();
  void AddGroupPoint(b2Vec2 point);
  // Makes a group from the definition and files it in the first free slot (the table grows to
  // (length x 3 + 3) / 2 slots when full); the slot, or -1 when a value of the definition is not
  // finite (nothing made). A polygon the library could not build, or no shape at all, makes an
  // empty group.
  int32_t EndParticleGroup();
  // Joins the group of slot b into that of slot a and frees slot b. A slot whose group has died
  // (all its particles gone) is freed too; nothing for an empty or out-of-range slot.
  void JoinParticleGroups(int32_t a, int32_t b);
  // Destroys the slot's group (its particles go at the next step) and frees the slot.
  void DeleteParticleGroup(int32_t slot);
  // The group id filed in the slot, -1 for an empty or out-of-range slot.
  int32_t GroupInSlot(int32_t slot) const;
  int32_t GroupSlotCount() const { return static_cast<int32_t>(m_groupSlots.size()); }
  // A group query in script units (pixels, pixels a second, degrees): 0 for an empty or
  // out-of-range slot, or a group that has died.
  double GroupValue(int32_t slot, PhysicsGroupValue what) const;
  uint32_t GroupFlags(int32_t slot) const;
  void SetGroupFlags(int32_t slot, uint32_t flags);

  // Draws every selected particle (flags 0, or flags AND mask not 0; category 0 or equal) as the
  // look's frame, 6 vertices a particle in a triangle list at the 2-D depth. Nothing when the
  // frame's texture does not exist or no particle is selected. A target size of 0 in the frame
  // is set to 1 in the entry itself.
  void DrawParticles(uint32_t mask, int32_t category, const PhysicsParticleLook& look);
  // Writes the selected fields (data flags 1 flags u32, 2 position f32 x 2, 4 velocity f32 x 2,
  // 8 colour u32 0xAARRGGBB, 16 category s32) of particles first .. end - 1 through the buffer's
  // Write from its position, then seeks back to that position. Nothing unless
  // 0 <= first < count and first <= end <= count.
  void ReadParticles(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end);

  // The contact whose collision events are being performed, null outside them. The record
  // belongs to whoever dispatches it and must outlive the events.
  void SetCurrentContact(PhysicsContactRecord* contact) { m_currentContact = contact; }
  const PhysicsContactRecord* CurrentContact() const { return m_currentContact; }
  // The number of points of the current contact (all its manifolds); 0 when there is none or
  // when the instance is not the instance of either fixture's body.
  int32_t GetCollisionPointCount(const CInstance* instance) const;
  // Point `n` of the current contact in room pixels (world-manifold metres times the
  // single-precision reciprocal of the scale). False, leaving the outputs alone, when there is
  // no current contact, the instance is not one of its two, or n is outside 0..count-1.
  bool GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const;
  // The world-manifold normal of the manifold that holds point `n` (a unit vector from fixture
  // A's body towards fixture B's, unconverted); the same failures.
  bool GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const;

  // One frame's steps: the body wrappers' previous positions are stored, then the library steps
  // so that the frame simulates 1 / roomSpeed seconds at the update speed (at most
  // kPhysicsMaxStepsPerFrame steps), each just after a particle step of the same length, then the
  // accumulated forces are cleared.
  void StepFrame(int32_t roomSpeed);
  // Writes every bound body back to its instance: x, y = position / scale plus the bind offset
  // turned by the body angle; image angle = -(angle x 180 / pi), single precision.
  void UpdateInstances();
  // Moves the instances on paths (the active list from `first` on) along them, with the
  // end-of-path event; bodies that are not dynamic follow their instances.
  void SyncPathInstances(CInstance* first);

  int32_t m_updateSpeed;
  int32_t m_iterations = 10;
  float m_scale;  // metres per pixel
  bool m_paused = false;

 private:
  // The manifold holding point n of the current contact and the point's index in it; false
  // under the failures above.
  bool FindCollisionPoint(const CInstance* instance, int32_t n, int32_t* manifold, int32_t* point) const;
  void Init(b2Vec2 gravity);
  // The slot the object shares (see GetCollisionCategory).
  int32_t FindCategoryOwner(int32_t objectIndex, int32_t partners) const;
  // GetCollisionCategory without the memo.
  int32_t FindCollisionCategory(int32_t objectIndex);
  int32_t AssignCategorySlot(int32_t owner);

  b2World* m_world = nullptr;                          // owned
  std::unique_ptr<PhysicsParticleSystem> m_particles;  // owned; goes before the library world
  // The group definition being built; its shape pointer is set while a group is made.
  PhysicsParticleGroupDef m_groupDef;
  std::unique_ptr<b2Shape> m_groupShape;  // circle or box; null for a polygon or none
  bool m_groupPolygon = false;
  std::vector<b2Vec2> m_groupPoints;  // the polygon's points
  std::vector<int32_t> m_groupSlots;  // the group id of each slot, -1 free
  PhysicsContactRecord* m_currentContact = nullptr;
  std::vector<PhysicsContactRecord> m_contacts;  // the block: capacity = size, grown geometrically
  int32_t m_contactCount = 0;
  // A fixture pair, the lower address first, and its hash.
  struct FixturePair {
    const b2Fixture* low;
    const b2Fixture* high;
    bool operator==(const FixturePair& other) const { return low == other.low && high == other.high; }
  };
  struct FixturePairHash {
    size_t operator()(const FixturePair& pair) const;
  };
  static FixturePair PairOf(const b2Fixture* a, const b2Fixture* b) {
    return a < b ? FixturePair{a, b} : FixturePair{b, a};
  }
  // The waiting record of each fixture pair, emptied with the stack.
  std::unordered_map<FixturePair, int32_t, FixturePairHash> m_contactIndex;
  b2ContactListener* m_listener = nullptr;       // owned
  b2ContactFilter* m_filter = nullptr;           // owned
  CPhysicsDebugRender* m_debugRender = nullptr;  // owned
  CollisionCategory m_categories[kCollisionCategoryCount];
  // The last answer of GetCollisionCategory for each object, good while no slot has been given
  // out since (the generation), the collision pairs are the same list and the parents were not
  // linked again; a refusal for want of a free slot is not kept, so that it is reported at every
  // bind.
  struct CategoryMemo {
    int32_t slot;
    uint32_t generation;
    const CollisionPair* pairs;
    int32_t pairCount;
    uint32_t parentLinks;
  };
  std::unordered_map<int32_t, CategoryMemo> m_categoryMemo;
  uint32_t m_categoryGeneration = 0;
  bool m_categoryExhausted = false;  // the last search found no free slot
  uint32_t m_changedSlots = 0;       // slots whose bits changed since the last filter refresh
  bool m_stepLimitReported = false;
  bool m_iterationLimitReported = false;
};

// Whether a scale can make a world (finite, above 0).
bool PhysicsWorld_ValidScale(double scale);

// One frame of the room's world (the motion phase): nothing at room speed 0 or below; the
// instances on paths follow them when `anyOnPath`; unless paused, StepFrame, UpdateInstances
// and DispatchContacts. Timed under the profiler label "PhysicsWorldUpdate".
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t roomSpeed, bool anyOnPath);
