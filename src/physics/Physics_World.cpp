/*
 * Runs one physics world and ties its bodies to game instances. BindFixture gives an instance a
 * library body on its first fixture, at the instance's position in metres and its negated angle.
 * GetCollisionCategory turns the object collision-pair list into category and mask bits, which
 * RefreshCollisionFilters copies onto fixtures already bound. Each frame PhysicsWorldUpdate syncs
 * bodies that follow paths, then takes particle and library steps, writes body poses back to
 * instances, and dispatches collision events. The contact listener files contacts onto a stack
 * during the steps, and DispatchContacts empties it. m_currentContact is set only while an event
 * runs, and the collision-point queries read from it.
 */
#include "physics/Physics_World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "debug/Profiler.h"
#include "object/Event_Names.h"
#include "object/Object_Class.h"
#include "object/Object_State.h"
#include "physics/Physics_Debug.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_State.h"
#include "variable/Instance_Class.h"
#include "variable/Instance_Select.h"

namespace {

// pi as the single-precision value, widened.
constexpr double kPi = static_cast<double>(3.14159274f);

// A negative or non-finite damping becomes 0. For example, -1 and NaN both give 0, and 0.5 stays
// 0.5.
float Damping(float value) { return (std::isfinite(value) && value >= 0.0f) ? value : 0.0f; }

// The end-of-path event number of the other events.
constexpr int32_t kOtherEndOfPath = 8;

// The collision rule over the filter records; fixtures without one follow the library's rule.
class RunnerContactFilter : public b2ContactFilter {
 public:
  // Both fixtures need a filter record for the category and mask rule to apply. If either lacks
  // one, the library's own filter data decides.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const PhysicsFixtureFilter* fa = PhysicsFilter_Of(a);
    const PhysicsFixtureFilter* fb = PhysicsFilter_Of(b);
    if (fa == nullptr || fb == nullptr) return b2ContactFilter::ShouldCollide(a, b);
    return PhysicsFilter_ShouldCollide(*fa, *fb);
  }
};

// Files solved contacts, and sensor contacts when they begin, into the world's contact stack.
class RunnerContactListener : public b2ContactListener {
 public:
  explicit RunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
  // A sensor contact is filed only when it begins, because the library solves no sensor contacts
  // and so PostSolve never sees them. A solid contact is filed on every step it is solved, so one
  // frame of several steps adds several manifolds to the same record.
  void BeginContact(b2Contact* contact) override {
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->PushContact(contact);
  }
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { m_world->PushContact(contact); }

 private:
  CPhysicsWorld* m_world;
};

// The instance a library body is bound to, null for none.
CInstance* BodyInstance(b2Body* body) {
  // The pointer was stored as the body's user data by BindFixture.
  return body != nullptr ? reinterpret_cast<CInstance*>(body->GetUserData().pointer) : nullptr;
}

// The wrapper of a body bound to an instance, null when the body is not (or no longer) bound.
CPhysicsObject* BoundObject(b2Body* body) {
  CInstance* instance = BodyInstance(body);
  // The instance must still point back at this very body. An instance that has since lost its
  // body, or got a new one, no longer owns this body.
  if (instance == nullptr || instance->i_physicsobject == nullptr || instance->i_physicsobject->m_body != body) {
    return nullptr;
  }
  return instance->i_physicsobject;
}

// The step used when no step function is installed in g_physics.
void LibraryStep(b2World* world, float dt, int32_t velocityIterations, int32_t positionIterations) {
  world->Step(dt, velocityIterations, positionIterations);
}

}  // namespace

CPhysicsWorld::CPhysicsWorld(float pixelsToMetres, int32_t updateSpeed)
    : m_updateSpeed(updateSpeed), m_scale(pixelsToMetres) {
  // The default gravity is 10 along +y, which is downward on screen.
  Init(b2Vec2(0.0f, 10.0f));
}

// Only the scale, update speed, iteration count and gravity carry over. Bodies, joints, particles
// and collision categories start empty in the copy.
CPhysicsWorld* CPhysicsWorld::CopyConstruct(const CPhysicsWorld& other) {
  auto* world = new CPhysicsWorld(other.m_scale, other.m_updateSpeed);
  world->m_iterations = other.m_iterations;
  world->m_world->SetGravity(other.m_world->GetGravity());
  return world;
}

void CPhysicsWorld::Init(b2Vec2 gravity) {
  // The contact stack starts with room for 10 records, and PushContact doubles it when it is full.
  m_contacts.resize(10);
  m_contactCount = 0;
  m_world = new b2World(gravity);
  m_particles = std::make_unique<PhysicsParticleSystem>(m_world);
  m_listener = new RunnerContactListener(this);
  m_filter = new RunnerContactFilter();
  m_world->SetContactListener(m_listener);
  m_world->SetContactFilter(m_filter);
  m_debugRender = new CPhysicsDebugRender(this);
  m_world->SetDebugDraw(m_debugRender);
  for (int32_t i = 0; i < kCollisionCategoryCount; ++i) m_categories[i] = CollisionCategory{};
}

// Particle groups and joints go first, while the bodies they refer to still exist. The debug draw,
// listener and filter are detached from the library world before they are deleted, so nothing
// calls into freed objects.
CPhysicsWorld::~CPhysicsWorld() {
  for (int32_t slot = 0; slot < GroupSlotCount(); ++slot) DeleteParticleGroup(slot);
  Physics_DeleteWorldJoints(this);
  m_particles.reset();
  m_world->SetDebugDraw(nullptr);
  delete m_debugRender;
  m_world->SetContactListener(nullptr);
  m_world->SetContactFilter(nullptr);
  delete m_listener;
  delete m_filter;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CPhysicsObject* object = BoundObject(body);
    if (object == nullptr) continue;
    // Deleting m_world frees every body. The wrapper is therefore cut loose from its body before
    // it is deleted, and the instance loses its pointer afterwards.
    object->m_body = nullptr;  // the world below takes the body with it
    delete object;
    BodyInstance(body)->i_physicsobject = nullptr;
  }
  delete m_world;
}

// The scale must be positive both as a double and after narrowing to float. For example, 1e-50
// becomes 0 as a float and 1e40 becomes infinity, so both are refused.
bool PhysicsWorld_ValidScale(double scale) {
  return std::isfinite(scale) && scale > 0.0 && std::isfinite(static_cast<float>(scale)) &&
         static_cast<float>(scale) > 0.0f;
}

void CPhysicsWorld::SetGravity(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    Physics_ErrorCallback("physics_world_gravity: the gravity is not a finite number");
    return;
  }
  m_world->SetGravity(b2Vec2(x, y));
  // Zero gravity wakes no one. Any other gravity wakes the sleeping dynamic bodies so they respond
  // to it at once.
  if (x == 0.0f && y == 0.0f) return;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
  }
}

// Answers the fixture's index within the instance's physics object, or -1. The body is made only
// when the instance has no object, or an object without a body; later fixtures are added to the
// existing body.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY) {
  if (fixture == nullptr || instance == nullptr) return -1;
  if (!fixture->BuildShape(instance)) return -1;
  if (fixture->Shape() == nullptr) {
    char message[512];
    std::snprintf(message, sizeof(message), "No fixture shape data present for %s\n",
                  Object_GetName(instance->i_objindex));
    ShowRuntimeError(message, true);
    return -1;
  }
  // The library refuses to create bodies or fixtures while a step is running.
  if (m_world->IsLocked()) return -1;  // never from inside a library step
  const int32_t category = GetCollisionCategory(instance->i_objindex);
  // An object with no collision category (no pairs, or no free slot) gets zero category and mask
  // bits.
  const uint32_t categoryBits = category >= 0 ? m_categories[category].categoryBits : 0;
  const uint32_t maskBits = category >= 0 ? m_categories[category].maskBits : 0;
  // The material as the library accepts it (a definition filled from a game file may hold
  // anything): a negative or non-finite density or friction counts as 0, as does a non-finite
  // restitution.
  b2FixtureDef def = fixture->m_definition;
  if (!(std::isfinite(def.density) && def.density >= 0.0f)) def.density = 0.0f;
  if (!(std::isfinite(def.friction) && def.friction >= 0.0f)) def.friction = 0.0f;
  if (!std::isfinite(def.restitution)) def.restitution = 0.0f;
  // The group index is kept apart so AddFixture can store it in the fixture's filter record.
  const int16_t group = def.filter.groupIndex;

  CPhysicsObject* object = instance->i_physicsobject;
  if (object == nullptr || object->m_body == nullptr) {
    // The offset is turned by the body angle and subtracted from the instance position. For
    // example, an image angle of 90 gives -pi/2, and an offset of (10, 0) turns to (0, -10). The
    // body then sits at (x, y + 10) times the scale, and UpdateInstances adds the same turned
    // offset back.
    const double angle = -static_cast<double>(instance->i_imageangle) * kPi / 180.0;
    double ox = offsetX;
    double oy = offsetY;
    if (offsetX != 0.0f || offsetY != 0.0f) {
      const double c = std::cos(angle);
      const double s = std::sin(angle);
      const double rx = ox * c - oy * s;
      const double ry = oy * c + ox * s;
      ox = rx;
      oy = ry;
    }
    b2BodyDef body;
    body.position.Set(static_cast<float>((instance->i_x - ox) * m_scale),
                      static_cast<float>((instance->i_y - oy) * m_scale));
    body.angle = static_cast<float>(angle);
    if (!body.position.IsValid() || !std::isfinite(body.angle)) {
      DebugConsole->Output("Physics: %s has a position or angle that is not a number; it gets no body\n",
                           Object_GetName(instance->i_objindex));
      return -1;
    }
    // A positive density gives a dynamic body. Otherwise the kinematic flag chooses kinematic over
    // static, so a NaN density that was cleared to 0 gives a static or kinematic body.
    body.type = def.density > 0.0f ? b2_dynamicBody : fixture->m_kinematic ? b2_kinematicBody : b2_staticBody;
    body.linearDamping = Damping(fixture->m_linearDamping);
    body.angularDamping = Damping(fixture->m_angularDamping);
    body.allowSleep = true;
    body.awake = fixture->m_awake;
    body.fixedRotation = false;
    body.bullet = false;
    body.enabled = true;
    body.gravityScale = 1.0f;
    body.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    // Here object is null, or an object whose body was already taken.
    delete object;  // an object whose body was already taken
    object = new CPhysicsObject(m_world->CreateBody(&body), category, offsetX, offsetY, this);
    instance->i_physicsobject = object;
  }
  b2Fixture* made = object->m_body->CreateFixture(&def);
  b2Fixture* twin = nullptr;
  // A fixture with a twin shape gets a second library fixture from the same material. AddFixture
  // records both under one index.
  if (b2Shape* reversed = fixture->TwinShape()) {
    def.shape = reversed;
    twin = object->m_body->CreateFixture(&def);
  }
  const int32_t index = object->AddFixture(made, twin, group, categoryBits, maskBits);
  // Applies any mask bits that the category lookup above added to slots already in use.
  RefreshCollisionFilters();
  return index;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) { delete object; }

// The script flags are turned into library draw flags for this one draw only, then cleared again.
void CPhysicsWorld::DrawDebug(int32_t scriptFlags) {
  m_debugRender->SetFlags(PhysicsDebug_LibraryFlags(scriptFlags));
  m_world->DebugDraw();
  m_debugRender->SetFlags(0);
}

// ---- Collision categories ----

int32_t CPhysicsWorld::GetCollisionCategory(int32_t objectIndex) {
  const CollisionPairList& pairs = g_object.lists.collisionPairs;
  // Nothing an answer depends on changed since it was found: the same answer, and linking again
  // would change nothing.
  const auto memo = m_categoryMemo.find(objectIndex);
  // The memo holds while no slot has been assigned since (tracked by the generation) and the pair
  // list and parent links are unchanged.
  if (memo != m_categoryMemo.end() && memo->second.generation == m_categoryGeneration &&
      memo->second.pairs == pairs.pairs && memo->second.pairCount == pairs.count &&
      memo->second.parentLinks == g_object.parentLinks) {
    return memo->second.slot;
  }
  const int32_t slot = FindCollisionCategory(objectIndex);
  // A -1 caused by every slot being taken is not memoised, so each later call searches again. A -1
  // for an object with no pairs is memoised.
  if (slot >= 0 || !m_categoryExhausted) {
    m_categoryMemo[objectIndex] =
        CategoryMemo{slot, m_categoryGeneration, pairs.pairs, pairs.count, g_object.parentLinks};
  }
  return slot;
}

// Gathers every partner of the object from the pair list, then finds the slot of the object's
// owner. Each partner that already holds a slot is linked both ways. For example, slot 0 (bits 1)
// meeting a partner in slot 2 (bits 4) gives slot 0 mask |= 4 and slot 2 mask |= 1. Slots whose
// masks gained bits are marked in m_changedSlots. A partner without a slot is linked later, when
// it is looked up itself.
int32_t CPhysicsWorld::FindCollisionCategory(int32_t objectIndex) {
  const CollisionPairList& pairs = g_object.lists.collisionPairs;
  m_categoryExhausted = false;
  std::vector<int32_t> partners;
  for (int32_t i = 0; i < pairs.count; ++i) {
    const CollisionPair& pair = pairs.pairs[i];
    if (pair.first == objectIndex) {
      partners.push_back(pair.second);
    } else if (pair.second == objectIndex) {
      partners.push_back(pair.first);
    }
  }
  if (partners.empty()) return -1;
  const int32_t owner = FindCategoryOwner(objectIndex, static_cast<int32_t>(partners.size()));
  const int32_t slot = AssignCategorySlot(owner);
  if (slot < 0) return -1;
  CollisionCategory& mine = m_categories[slot];
  for (int32_t partner : partners) {
    for (int32_t i = 0; i < kCollisionCategoryCount; ++i) {
      CollisionCategory& other = m_categories[i];
      if (other.object != partner) continue;
      if ((mine.maskBits & other.categoryBits) == 0) m_changedSlots |= 1u << slot;
      if ((other.maskBits & mine.categoryBits) == 0) m_changedSlots |= 1u << i;
      mine.maskBits |= other.categoryBits;
      other.maskBits |= mine.categoryBits;
    }
  }
  return slot;
}

// Climbs parents while each parent appears in exactly as many pairs as the object has partners.
// Such an object then shares its ancestor's slot. For example, an object with 2 partners and a
// parent in 2 pairs is owned by that parent. Only the counts are compared, not the partners
// themselves.
int32_t CPhysicsWorld::FindCategoryOwner(int32_t objectIndex, int32_t partners) const {
  const CollisionPairList& pairs = g_object.lists.collisionPairs;
  int32_t owner = objectIndex;
  // A parent chain that loops back is cut after as many links as there are objects to visit.
  for (int32_t guard = 0; guard <= pairs.count + 1; ++guard) {
    const CObject* object = Object_Find(owner);
    if (object == nullptr || object->m_ParentIndex < 0 || !Object_Exists(object->m_ParentIndex)) break;
    const int32_t parent = object->m_ParentIndex;
    int32_t entries = 0;
    for (int32_t i = 0; i < pairs.count; ++i) {
      if (pairs.pairs[i].first == parent || pairs.pairs[i].second == parent) ++entries;
    }
    if (entries != partners) break;
    owner = parent;
  }
  return owner;
}

// An owner keeps its existing slot. Otherwise it takes the first free slot, marked by object -1,
// and slot i gets the category bit 1 << i with an empty mask. The generation bump makes every memo
// stale.
int32_t CPhysicsWorld::AssignCategorySlot(int32_t owner) {
  for (int32_t i = 0; i < kCollisionCategoryCount; ++i) {
    if (m_categories[i].object == owner) return i;
  }
  for (int32_t i = 0; i < kCollisionCategoryCount; ++i) {
    if (m_categories[i].object != -1) continue;
    m_categories[i].object = owner;
    m_categories[i].categoryBits = 1u << i;
    m_categories[i].maskBits = 0;
    ++m_categoryGeneration;
    return i;
  }
  m_categoryExhausted = true;
  char message[512];
  std::snprintf(message, sizeof(message),
                "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                "overheads where possible.",
                Object_GetName(owner));
  ReportRuntimeError(message, false);
  return -1;
}

void CPhysicsWorld::RefreshCollisionFilters() {
  // The changed set is cleared before the walk, so a second call does nothing until a new link is
  // made.
  if (m_changedSlots == 0) return;
  const uint32_t changed = m_changedSlots;
  m_changedSlots = 0;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CPhysicsObject* object = BoundObject(body);
    if (object == nullptr || object->m_category < 0 || object->m_category >= kCollisionCategoryCount) continue;
    if ((changed & (1u << object->m_category)) == 0) continue;
    const CollisionCategory& slot = m_categories[object->m_category];
    // Only fixtures whose stored bits differ from their slot's are updated. Refilter makes the
    // library test their contacts again through ShouldCollide, and the twin is refiltered too.
    for (auto& [index, bound] : object->m_fixtures) {
      PhysicsFixtureFilter& filter = bound.filter;
      if (bound.fixture == nullptr) continue;
      if (filter.categoryBits == slot.categoryBits && filter.maskBits == slot.maskBits) continue;
      filter.categoryBits = slot.categoryBits;
      filter.maskBits = slot.maskBits;
      bound.fixture->Refilter();
      if (bound.twin != nullptr) bound.twin->Refilter();
    }
  }
}

// ---- Contacts ----

size_t CPhysicsWorld::FixturePairHash::operator()(const FixturePair& pair) const {
  const auto low = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pair.low));
  const auto high = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pair.high));
  // Mixes both pointer values, so pairs that differ in either fixture spread over different
  // buckets.
  return static_cast<size_t>((low * 0x9E3779B97F4A7C15ull) ^ (high + 0x632BE59BD9B4E019ull + (low << 6) + (low >> 2)));
}

void CPhysicsWorld::PushContact(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  b2WorldManifold world;
  // The world manifold is built from the library fixtures, whose transforms and radii the manifold
  // belongs to, before they are mapped to the visible fixtures.
  world.Initialize(contact->GetManifold(), a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                   b->GetBody()->GetTransform(), b->GetShape()->m_radius);
  // A chain's two library fixtures file as the one fixture scripts see.
  a = PhysicsFixture_Visible(a);
  b = PhysicsFixture_Visible(b);
  const FixturePair key = PairOf(a, b);
  auto found = m_contactIndex.find(key);
  if (found != m_contactIndex.end()) {
    PhysicsContactRecord& record = m_contacts[static_cast<size_t>(found->second)];
    // A pair keeps at most kMaxManifolds manifolds a frame. Further ones are dropped with a
    // console warning.
    if (record.manifoldCount >= PhysicsContactRecord::kMaxManifolds) {
      DebugConsole->Output("WARNING: Too many manifolds in collision\n");
      return;
    }
    record.manifolds[record.manifoldCount] = *contact->GetManifold();
    record.worldManifolds[record.manifoldCount] = world;
    ++record.manifoldCount;
    return;
  }
  // A full stack doubles, for example from 10 records to 20.
  if (static_cast<size_t>(m_contactCount) == m_contacts.size()) m_contacts.resize(m_contacts.size() * 2);
  PhysicsContactRecord& record = m_contacts[static_cast<size_t>(m_contactCount)];
  record.manifoldCount = 1;
  record.fixtureA = a;
  record.fixtureB = b;
  record.manifolds[0] = *contact->GetManifold();
  record.worldManifolds[0] = world;
  m_contactIndex[key] = m_contactCount;
  ++m_contactCount;
}

// Records come off in the reverse of the order they were filed. The index entry is erased only
// while it still names this slot.
PhysicsContactRecord* CPhysicsWorld::PopContact() {
  if (m_contactCount <= 0) return nullptr;
  --m_contactCount;
  PhysicsContactRecord* record = &m_contacts[static_cast<size_t>(m_contactCount)];
  auto found = m_contactIndex.find(PairOf(record->fixtureA, record->fixtureB));
  if (found != m_contactIndex.end() && found->second == m_contactCount) m_contactIndex.erase(found);
  return record;
}

// Clears a fixture from every pending record, and from the record being dispatched, and drops
// their index entries. Dispatch then skips those records, and a new contact of the pair starts a
// fresh record.
void CPhysicsWorld::ForgetFixture(b2Fixture* fixture) {
  if (fixture == nullptr) return;
  for (int32_t i = 0; i < m_contactCount; ++i) {
    PhysicsContactRecord& record = m_contacts[static_cast<size_t>(i)];
    if (record.fixtureA != fixture && record.fixtureB != fixture) continue;
    auto found = m_contactIndex.find(PairOf(record.fixtureA, record.fixtureB));
    if (found != m_contactIndex.end() && found->second == i) m_contactIndex.erase(found);
    if (record.fixtureA == fixture) record.fixtureA = nullptr;
    if (record.fixtureB == fixture) record.fixtureB = nullptr;
  }
  if (m_currentContact != nullptr) {
    if (m_currentContact->fixtureA == fixture) m_currentContact->fixtureA = nullptr;
    if (m_currentContact->fixtureB == fixture) m_currentContact->fixtureB = nullptr;
  }
}

// Each pair that still has both fixtures and both instances gives two collision events, one for
// each instance, numbered by the other's object. m_currentContact points at the record only during
// those events.
void CPhysicsWorld::DispatchContacts() {
  const PhysicsEventHook perform = Physics_EventHook();
  while (PhysicsContactRecord* record = PopContact()) {
    if (record->fixtureA == nullptr || record->fixtureB == nullptr) continue;
    CInstance* a = BodyInstance(record->fixtureA->GetBody());
    CInstance* b = BodyInstance(record->fixtureB->GetBody());
    if (a == nullptr || b == nullptr) continue;
    m_currentContact = record;
    if (perform != nullptr) {
      perform(a, b, EVENT_COLLISION, b->i_objindex);
      perform(b, a, EVENT_COLLISION, a->i_objindex);
    }
    m_currentContact = nullptr;
  }
  // The index is emptied so the next frame files every pair afresh.
  m_contactIndex.clear();
}

// ---- The frame ----

void CPhysicsWorld::StepFrame(int32_t roomSpeed) {
  // Each bound body's position in metres is kept before the frame's steps.
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CPhysicsObject* object = BoundObject(body);
    if (object == nullptr) continue;
    object->m_previousX = body->GetPosition().x;
    object->m_previousY = body->GetPosition().y;
  }
  // The frame is split into updateSpeed / roomSpeed steps of 1 / updateSpeed seconds each, with a
  // shorter last step for a fraction. For example, 60 and 40 give 1.5: one step of 1/60 and one of
  // 1/120. Likewise 30 and 60 give 0.5: a single step of 1/60.
  float steps = static_cast<float>(m_updateSpeed) / static_cast<float>(roomSpeed);
  const float dt = 1.0f / static_cast<float>(m_updateSpeed);
  if (steps > static_cast<float>(kPhysicsMaxStepsPerFrame)) {
    if (!m_stepLimitReported) {
      DebugConsole->Output("Physics: an update speed of %d makes more than %d steps a frame; %d are made\n",
                           m_updateSpeed, kPhysicsMaxStepsPerFrame, kPhysicsMaxStepsPerFrame);
      m_stepLimitReported = true;
    }
    steps = static_cast<float>(kPhysicsMaxStepsPerFrame);
  }
  int32_t iterations = m_iterations;
  // An iteration count outside 0 .. kPhysicsMaxIterations is clamped. Both this and the step cap
  // are reported only once per world.
  if (iterations > kPhysicsMaxIterations || iterations < 0) {
    if (!m_iterationLimitReported) {
      DebugConsole->Output("Physics: %d iterations a step are cut to %d\n", iterations,
                           std::clamp(iterations, 0, kPhysicsMaxIterations));
      m_iterationLimitReported = true;
    }
    iterations = std::clamp(iterations, 0, kPhysicsMaxIterations);
  }
  const PhysicsStepFunction step = g_physics.step != nullptr ? g_physics.step : LibraryStep;
  while (steps > 0.0f) {
    const float length = steps > 1.0f ? dt : steps * dt;
    m_particles->Step(length);  // its impulses on bodies act in the library step
    step(m_world, length, iterations, iterations);
    steps -= 1.0f;
  }
  // Forces are cleared once, after the last step of the frame.
  m_world->ClearForces();
}

// Undoes BindFixture: pixels from metres, the instance offset added back turned by the body angle,
// and the angle in negated degrees. The bounding box is marked dirty because the pose changed.
void CPhysicsWorld::UpdateInstances() {
  const float toPixels = 1.0f / m_scale;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CPhysicsObject* object = BoundObject(body);
    if (object == nullptr) continue;
    CInstance* instance = BodyInstance(body);
    const float a = body->GetAngle();
    double ox = object->m_offsetX;
    double oy = object->m_offsetY;
    if (ox != 0.0 || oy != 0.0) {
      const double c = std::cos(static_cast<double>(a));
      const double s = std::sin(static_cast<double>(a));
      const double rx = ox * c - oy * s;
      const double ry = ox * s + oy * c;
      ox = rx;
      oy = ry;
    }
    const b2Vec2& p = body->GetPosition();
    instance->i_x = static_cast<float>(static_cast<double>(p.x * toPixels) + ox);
    instance->i_y = static_cast<float>(static_cast<double>(p.y * toPixels) + oy);
    instance->SetImageAngle(static_cast<float>(-(static_cast<double>(a) * 180.0 / kPi)));
    instance->i_bboxdirty = 1;
  }
}

// Runs the path step of every instance on a path. A static or kinematic body is then moved to the
// instance's new position; a dynamic body keeps its own motion.
void CPhysicsWorld::SyncPathInstances(CInstance* first) {
  const PhysicsEventHook perform = Physics_EventHook();
  for (CInstance* instance = first; instance != nullptr;) {
    // The next instance is taken first, because the event can change the instance list.
    CInstance* next = instance->i_next;
    if (instance->i_pathindex >= 0) {
      CPhysicsObject* object = instance->i_physicsobject;
      const bool follows =
          object != nullptr && object->m_body != nullptr && object->m_body->GetType() != b2_dynamicBody;
      if (instance->PathStep() && perform != nullptr) perform(instance, instance, EVENT_OTHER, kOtherEndOfPath);
      // The end-of-path event may have taken the body.
      object = instance->i_physicsobject;
      // Whether the body follows is decided before the event. The body is read again afterwards,
      // and no body is moved during a library step.
      if (follows && object != nullptr && object->m_body != nullptr && !m_world->IsLocked()) {
        const b2Vec2 to(instance->i_x * m_scale, instance->i_y * m_scale);
        if (to.IsValid()) object->SetPosition(to.x, to.y);
      }
    }
    instance = next;
  }
}

void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t roomSpeed, bool anyOnPath) {
  ProfilerScope scope(kProfilePhysicsWorldUpdate);
  // A room speed of 0 or less would divide by zero in StepFrame, so nothing happens.
  if (world == nullptr || roomSpeed <= 0) return;
  // Path instances are synced even while the world is paused.
  if (anyOnPath) world->SyncPathInstances(Instance_RoomFirst());
  if (world->m_paused) return;
  world->StepFrame(roomSpeed);
  world->UpdateInstances();
  world->DispatchContacts();
}

namespace {

// The instance whose body holds the fixture, null for a fixture without a body.
const CInstance* FixtureInstance(b2Fixture* fixture) {
  if (fixture == nullptr || fixture->GetBody() == nullptr) return nullptr;
  return reinterpret_cast<const CInstance*>(fixture->GetBody()->GetUserData().pointer);
}

// Whether the contact involves the instance (as the instance of either fixture's body).
bool Involves(const PhysicsContactRecord* contact, const CInstance* instance) {
  if (contact == nullptr || instance == nullptr) return false;
  return FixtureInstance(contact->fixtureA) == instance || FixtureInstance(contact->fixtureB) == instance;
}

int32_t ManifoldCount(const PhysicsContactRecord* contact) {
  // The counts are clamped to the array sizes before any indexing.
  return std::clamp(contact->manifoldCount, 0, PhysicsContactRecord::kMaxManifolds);
}

int32_t PointCount(const b2Manifold& manifold) { return std::clamp(manifold.pointCount, 0, b2_maxManifoldPoints); }

}  // namespace

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
  // The answer is 0 outside a collision event, and for an instance that is not part of the current
  // contact.
  if (!Involves(m_currentContact, instance)) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < ManifoldCount(m_currentContact); ++i) count += PointCount(m_currentContact->manifolds[i]);
  return count;
}

// Maps a flat point number across the manifolds in order. For example, manifolds of 2 and 1 points
// map n = 2 to manifold 1 point 0, and n = 3 finds nothing.
bool CPhysicsWorld::FindCollisionPoint(const CInstance* instance, int32_t n, int32_t* manifold, int32_t* point) const {
  if (!Involves(m_currentContact, instance) || n < 0) return false;
  int32_t first = 0;
  for (int32_t i = 0; i < ManifoldCount(m_currentContact); ++i) {
    const int32_t count = PointCount(m_currentContact->manifolds[i]);
    if (n < first + count) {
      *manifold = i;
      *point = n - first;
      return true;
    }
    first += count;
  }
  return false;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const {
  int32_t manifold = 0;
  int32_t point = 0;
  if (!FindCollisionPoint(instance, n, &manifold, &point)) return false;
  // The point is turned from metres into pixels.
  const float toPixels = 1.0f / m_scale;
  const b2Vec2& p = m_currentContact->worldManifolds[manifold].points[point];
  *x = p.x * toPixels;
  *y = p.y * toPixels;
  return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const {
  int32_t manifold = 0;
  int32_t point = 0;
  if (!FindCollisionPoint(instance, n, &manifold, &point)) return false;
  // The normal is a unit direction and is not scaled. Both instances of the contact read the same
  // normal.
  const b2Vec2& normal = m_currentContact->worldManifolds[manifold].normal;
  *x = normal.x;
  *y = normal.y;
  return true;
}
