/*
 * Implements the body wrapper of an instance. Every script value is checked for being finite (and
 * for sign where the library asserts) before any library call, and a refusal is reported through
 * Physics_ErrorCallback. AddFixture files each fixture in m_fixtures and points its user data, and
 * a chain twin's, at that entry's filter record, which PhysicsFilter_Of and PhysicsFixture_Visible
 * read back. The record therefore must outlive both library fixtures, so RemoveFixture and the
 * destructor have the world forget fixtures before the library destroys them. RemoveFixture,
 * SetFixtureDensity, SetMassProperties, SetPosition and SetRotation do nothing while the world is
 * locked inside a step.
 */
#include "physics/Physics_Object.h"

#include <cmath>
#include <initializer_list>

#include "physics/Physics_Main.h"
#include "physics/Physics_World.h"
#include "variable/Instance_Class.h"

namespace {

// pi as the single-precision value.
constexpr float kPiF = 3.14159274f;

// True for an empty list; one NaN or infinity anywhere makes it false.
bool AllFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Whether the values may reach the library; reports `what` when not.
bool Accept(std::initializer_list<float> values, const char* what) {
  if (AllFinite(values)) return true;
  Physics_ErrorCallback(what);
  return false;
}

// Both library fixtures of an index (the twin may be null).
template <typename Apply>
void ForBoth(PhysicsBoundFixture* bound, Apply apply) {
  // The twin shares the record, so each material change is mirrored on it to keep the chain acting
  // as one fixture.
  apply(bound->fixture);
  if (bound->twin != nullptr) apply(bound->twin);
}

}  // namespace

// Example: groups 3 and 3 always collide, and -3 and -3 never do. Group 0, or two different
// groups, falls to the bits: category 0x2 with mask 0x4 against category 0x4 with mask 0x2
// collides, since both ANDs are non-zero.
bool PhysicsFilter_ShouldCollide(const PhysicsFixtureFilter& a, const PhysicsFixtureFilter& b) {
  if (a.groupIndex == b.groupIndex && a.groupIndex != 0) return a.groupIndex > 0;
  return (a.maskBits & b.categoryBits) != 0 && (a.categoryBits & b.maskBits) != 0;
}

PhysicsFixtureFilter* PhysicsFilter_Of(const b2Fixture* fixture) {
  // Reads back the address AddFixture stored in the user data; a pointer left at 0 gives null.
  return reinterpret_cast<PhysicsFixtureFilter*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

b2Fixture* PhysicsFixture_Visible(b2Fixture* fixture) {
  if (fixture == nullptr) return nullptr;
  const PhysicsFixtureFilter* filter = PhysicsFilter_Of(fixture);
  // A record whose fixture is null, as when an index is filed with only a twin, falls back to the
  // fixture itself.
  return filter != nullptr && filter->fixture != nullptr ? filter->fixture : fixture;
}

CPhysicsObject::CPhysicsObject(b2Body* body, int32_t category, float offsetX, float offsetY, CPhysicsWorld* world)
    : m_body(body),
      m_offsetX(offsetX),
      m_offsetY(offsetY),
      m_previousX(body != nullptr ? body->GetPosition().x : 0.0f),
      m_previousY(body != nullptr ? body->GetPosition().y : 0.0f),
      m_category(category),
      m_world(world) {}

CPhysicsObject::~CPhysicsObject() {
  // The body is destroyed in its own world: an instance of a room that is not the current one
  // never reaches into another room's world.
  if (m_body == nullptr) return;
  // Twins are in the body's fixture list too, so each library fixture is forgotten before
  // DestroyBody frees it.
  if (m_world != nullptr) {
    for (b2Fixture* fixture = m_body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
      m_world->ForgetFixture(fixture);
    }
  }
  // GetWorld rather than m_world, so the body is destroyed even when m_world is null.
  m_body->GetWorld()->DestroyBody(m_body);
}

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture, b2Fixture* twin, int16_t groupIndex, uint32_t categoryBits,
                                   uint32_t maskBits) {
  // Indices count up from 0 per body and are never reused: after filing 0 and 1 and removing 0,
  // the next index is 2.
  const int32_t index = m_nextIndex++;
  PhysicsBoundFixture& bound = m_fixtures[index];
  bound.fixture = fixture;
  bound.twin = twin;
  bound.filter = PhysicsFixtureFilter{categoryBits, maskBits, groupIndex, fixture};
  // std::map nodes stay put when other entries are inserted or erased, so this address holds until
  // this index is erased.
  const auto record = reinterpret_cast<uintptr_t>(&bound.filter);
  if (fixture != nullptr) fixture->GetUserData().pointer = record;
  if (twin != nullptr) twin->GetUserData().pointer = record;
  return index;
}

PhysicsBoundFixture* CPhysicsObject::FindFixture(int32_t index) {
  const auto found = m_fixtures.find(index);
  // An index filed with a null fixture counts as not filed, so the getters never dereference null.
  return found != m_fixtures.end() && found->second.fixture != nullptr ? &found->second : nullptr;
}

bool CPhysicsObject::RemoveFixture(int32_t index) {
  PhysicsBoundFixture* bound = FindFixture(index);
  // The library forbids destroying fixtures during a step; in a locked world the call fails and
  // the entry stays filed.
  if (bound == nullptr || m_body == nullptr || m_body->GetWorld()->IsLocked()) return false;
  // Erasing comes after this, because ForBoth still reads bound->twin from the map node after
  // handling the first fixture.
  ForBoth(bound, [&](b2Fixture* fixture) {
    if (m_world != nullptr) m_world->ForgetFixture(fixture);
    m_body->DestroyFixture(fixture);
  });
  m_fixtures.erase(index);
  return true;
}

float CPhysicsObject::GetFixtureFriction(int32_t index) {
  const PhysicsBoundFixture* bound = FindFixture(index);
  return bound != nullptr ? bound->fixture->GetFriction() : 0.0f;
}

float CPhysicsObject::GetFixtureDensity(int32_t index) {
  const PhysicsBoundFixture* bound = FindFixture(index);
  return bound != nullptr ? bound->fixture->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFixtureRestitution(int32_t index) {
  const PhysicsBoundFixture* bound = FindFixture(index);
  return bound != nullptr ? bound->fixture->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFixtureFriction(int32_t index, float value) {
  PhysicsBoundFixture* bound = FindFixture(index);
  if (bound == nullptr) return;
  // Negated so that NaN, which fails every comparison, is refused along with negatives.
  if (!(std::isfinite(value) && value >= 0.0f)) {
    Physics_ErrorCallback("physics_set_friction: the friction is negative or not a finite number");
    return;
  }
  ForBoth(bound, [&](b2Fixture* fixture) { fixture->SetFriction(value); });
}

void CPhysicsObject::SetFixtureDensity(int32_t index, float value) {
  PhysicsBoundFixture* bound = FindFixture(index);
  // The locked check comes before the value check, so a bad density in a locked world is dropped
  // without a report.
  if (bound == nullptr || m_body->GetWorld()->IsLocked()) return;
  if (!(std::isfinite(value) && value >= 0.0f)) {
    Physics_ErrorCallback("physics_set_density: the density is negative or not a finite number");
    return;
  }
  ForBoth(bound, [&](b2Fixture* fixture) { fixture->SetDensity(value); });
  m_body->ResetMassData();
}

void CPhysicsObject::SetFixtureRestitution(int32_t index, float value) {
  PhysicsBoundFixture* bound = FindFixture(index);
  if (bound == nullptr || !Accept({value}, "physics_set_restitution: the restitution is not a finite number")) return;
  ForBoth(bound, [&](b2Fixture* fixture) { fixture->SetRestitution(value); });
}

void CPhysicsObject::ApplyForce(float x, float y, float forceX, float forceY) {
  if (m_body == nullptr || !Accept({x, y, forceX, forceY}, "physics_apply_force: a value is not a finite number"))
    return;
  // The library takes the force first and the point second, the reverse of this method's
  // arguments.
  m_body->ApplyForce(b2Vec2(forceX, forceY), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyImpulse(float x, float y, float impulseX, float impulseY) {
  if (m_body == nullptr ||
      !Accept({x, y, impulseX, impulseY}, "physics_apply_impulse: a value is not a finite number")) {
    return;
  }
  m_body->ApplyLinearImpulse(b2Vec2(impulseX, impulseY), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyLocalForce(float x, float y, float forceX, float forceY) {
  if (m_body == nullptr ||
      !Accept({x, y, forceX, forceY}, "physics_apply_local_force: a value is not a finite number")) {
    return;
  }
  // GetWorldVector only rotates; GetWorldPoint rotates and translates. Example: a body at (2, 0)
  // turned 90 degrees maps local point (1, 0) to (2, 1) and local force (5, 0) to (0, 5).
  m_body->ApplyForce(m_body->GetWorldVector(b2Vec2(forceX, forceY)), m_body->GetWorldPoint(b2Vec2(x, y)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float x, float y, float impulseX, float impulseY) {
  if (m_body == nullptr ||
      !Accept({x, y, impulseX, impulseY}, "physics_apply_local_impulse: a value is not a finite number")) {
    return;
  }
  m_body->ApplyLinearImpulse(m_body->GetWorldVector(b2Vec2(impulseX, impulseY)), m_body->GetWorldPoint(b2Vec2(x, y)),
                             true);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (m_body == nullptr || !Accept({torque}, "physics_apply_torque: the torque is not a finite number")) return;
  m_body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (m_body == nullptr || !Accept({impulse}, "physics_apply_angular_impulse: the impulse is not a finite number")) {
    return;
  }
  m_body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia) {
  if (m_body == nullptr || m_body->GetWorld()->IsLocked()) return;
  if (!Accept({mass, centreX, centreY, inertia}, "physics_mass_properties: a value is not a finite number")) return;
  b2MassData data;
  data.mass = mass;
  data.center.Set(centreX, centreY);
  data.I = inertia;
  // The library's own steps: a mass not above 0 becomes 1, and a positive inertia must stay
  // positive about the centre of mass.
  const float taken = mass > 0.0f ? mass : 1.0f;
  // Example: mass 2 with centre (3, 4) gives 2 x 25 = 50, so inertia 50 is refused and 51
  // accepted; mass -1 counts as 1, giving 25. A fixed-rotation body, or an inertia of 0 or below,
  // skips the test.
  if (inertia > 0.0f && !m_body->IsFixedRotation() && !(inertia - taken * b2Dot(data.center, data.center) > 0.0f)) {
    Physics_ErrorCallback("physics_mass_properties: the inertia is not above mass x centre distance squared");
    return;
  }
  m_body->SetMassData(&data);
}

void CPhysicsObject::SetPosition(float x, float y) {
  if (m_body == nullptr || m_body->GetWorld()->IsLocked()) return;
  if (!Accept({x, y}, "phy_position: the position is not a finite number")) return;
  m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
  m_body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
  if (m_body == nullptr || m_body->GetWorld()->IsLocked()) return;
  // The conversion comes before the check, so a finite degree value whose product overflows float
  // is refused as well; 90 degrees gives about 1.5708.
  const float radians = degrees * kPiF / 180.0f;
  if (!Accept({radians}, "phy_rotation: the angle is not a finite number")) return;
  m_body->SetTransform(m_body->GetPosition(), radians);
  m_body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float x, float y) {
  if (m_body == nullptr || !Accept({x, y}, "phy_linear_velocity: the velocity is not a finite number")) return;
  const b2Vec2 velocity(x, y);
  // A squared length of 0 counts as not moving, so a zero velocity leaves a static body static.
  const bool moving = b2Dot(velocity, velocity) != 0.0f;
  // The type change is skipped inside a step; the body then stays static and the velocity below is
  // ignored.
  if (moving && m_body->GetType() == b2_staticBody && !m_body->GetWorld()->IsLocked()) {
    m_body->SetType(b2_kinematicBody);
  }
  if (m_body->GetType() != b2_staticBody) m_body->SetLinearVelocity(velocity);
  m_body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degrees) {
  if (m_body == nullptr) return;
  const float radians = degrees * kPiF / 180.0f;
  if (!Accept({radians}, "phy_angular_velocity: the velocity is not a finite number")) return;
  // A static body keeps zero angular velocity but is still woken.
  if (m_body->GetType() != b2_staticBody) m_body->SetAngularVelocity(radians);
  m_body->SetAwake(true);
}

bool Physics_TestOverlap(const CInstance* instance, const CInstance* other, float x, float y, float angle) {
  if (instance == nullptr || other == nullptr || instance->i_physicsobject == nullptr ||
      other->i_physicsobject == nullptr) {
    return false;
  }
  const b2Body* a = instance->i_physicsobject->m_body;
  const b2Body* b = other->i_physicsobject->m_body;
  // Non-finite trial values answer false without a report, so they never reach b2Rot or the shape
  // test.
  if (a == nullptr || b == nullptr || !AllFinite({x, y, angle})) return false;
  // The trial transform stands in for the body's own only in this test; the body is not moved.
  const b2Transform trial(b2Vec2(x, y), b2Rot(angle));
  for (const b2Fixture* fa = a->GetFixtureList(); fa != nullptr; fa = fa->GetNext()) {
    if (PhysicsFixture_Visible(const_cast<b2Fixture*>(fa)) != fa) continue;  // a chain's twin
    for (const b2Fixture* fb = b->GetFixtureList(); fb != nullptr; fb = fb->GetNext()) {
      if (PhysicsFixture_Visible(const_cast<b2Fixture*>(fb)) != fb) continue;
      // Child index 0 tests a chain's first edge only; circles and polygons have one child, so
      // they are tested whole.
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, trial, b->GetTransform())) return true;
    }
  }
  return false;
}
