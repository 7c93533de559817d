// The body of one instance: the library body an instance takes part in the physics world
// through, made by CPhysicsWorld::BindFixture (Physics_World.h). The instance owns its
// CPhysicsObject; the library world owns the body and its fixtures. Positions are in metres,
// angles in degrees at this interface unless said. Every value is checked before it reaches the
// library (whose failed assertions end the process): a call with a value it would refuse changes
// nothing and is reported through Physics_ErrorCallback. Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>

class CInstance;
class CPhysicsWorld;

// The record a bound library fixture's user data points to: the collision filter (the library's
// own filter bits are 16 wide: 32-bit category and mask bits and the group index) and the fixture
// scripts see. A chain is two library fixtures sharing one record, so contacts, filters and
// removal treat them as one. Two fixtures with the same positive group always collide, with the
// same negative group never; otherwise both masks must meet the other's category.
struct PhysicsFixtureFilter {
  uint32_t categoryBits = 0;
  uint32_t maskBits = 0;
  int16_t groupIndex = 0;
  b2Fixture* fixture = nullptr;  // the script-visible fixture (a chain's first)
};
// Whether two fixtures with these filters may collide.
bool PhysicsFilter_ShouldCollide(const PhysicsFixtureFilter& a, const PhysicsFixtureFilter& b);
// The record of a library fixture, null for a fixture made outside a body wrapper.
PhysicsFixtureFilter* PhysicsFilter_Of(const b2Fixture* fixture);
// The script-visible fixture a library fixture belongs to: itself, or the first of a chain.
b2Fixture* PhysicsFixture_Visible(b2Fixture* fixture);

// One fixture index of a body: the library fixture, a chain's reversed twin (null otherwise) and
// the record both point to.
struct PhysicsBoundFixture {
  b2Fixture* fixture = nullptr;
  b2Fixture* twin = nullptr;
  PhysicsFixtureFilter filter;
};

class CPhysicsObject {
 public:
  // Wraps `body` (its user data is the instance) of `world` (null for a body made outside a
  // world wrapper); the previous position is the body's now.
  CPhysicsObject(b2Body* body, int32_t category, float offsetX, float offsetY, CPhysicsWorld* world = nullptr);
  // Has the world forget the body's fixtures in its waiting contacts, then destroys the body in
  // the world that holds it.
  ~CPhysicsObject();
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  // Files a library fixture of this body (with a chain's twin, or null) under the next fixture
  // index and answers that index; both fixtures' user data becomes the index's record, which
  // takes the given group and bits.
  int32_t AddFixture(b2Fixture* fixture, b2Fixture* twin = nullptr, int16_t groupIndex = 0, uint32_t categoryBits = 0,
                     uint32_t maskBits = 0);
  // The fixture filed under the index, null when none is.
  PhysicsBoundFixture* FindFixture(int32_t index);
  // Removes the fixture of that index: the world forgets it in its waiting contacts first, then
  // the library destroys it (and a chain's twin). False when the index is not filed.
  bool RemoveFixture(int32_t index);

  // The fixture's material; 0 when the index is not filed.
  float GetFixtureFriction(int32_t index);
  float GetFixtureDensity(int32_t index);
  float GetFixtureRestitution(int32_t index);
  // Set the fixture's material; nothing when the index is not filed. A negative or non-finite
  // friction or density, or a non-finite restitution, is refused. The density also makes the
  // library compute the body's mass again at once.
  void SetFixtureFriction(int32_t index, float value);
  void SetFixtureDensity(int32_t index, float value);
  void SetFixtureRestitution(int32_t index, float value);

  // The library's force (impulse) at a world point, waking the body; only dynamic bodies respond.
  void ApplyForce(float x, float y, float forceX, float forceY);
  void ApplyImpulse(float x, float y, float impulseX, float impulseY);
  // The same with the point and the vector given in the body's frame.
  void ApplyLocalForce(float x, float y, float forceX, float forceY);
  void ApplyLocalImpulse(float x, float y, float impulseX, float impulseY);
  // The library's torque and angular impulse, waking the body.
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  // The body's mass, centre (body frame) and rotational inertia about the body origin; refused
  // when a value is not finite or when a positive inertia is not above mass x |centre|^2 (a mass
  // not above 0 counts as 1, as the library takes it).
  void SetMassProperties(float mass, float centreX, float centreY, float inertia);

  // Moves the body to (x, y) keeping its angle, then wakes it.
  void SetPosition(float x, float y);
  // Turns the body to `degrees` keeping its position, then wakes it.
  void SetRotation(float degrees);
  // Sets the velocity (metres per second). A static body given a non-zero velocity becomes
  // kinematic first; a body that is still static keeps its zero velocity. The body is woken.
  void SetLinearVelocity(float x, float y);
  // Sets the angular velocity (degrees per second, stored in radians) unless the body is
  // static; the body is woken.
  void SetAngularVelocity(float degrees);

  b2Body* m_body;
  float m_offsetX;        // pixels, the offset given when the body was made
  float m_offsetY;
  float m_previousX;      // metres, the body position before the last world step
  float m_previousY;
  int32_t m_category;     // collision-category slot, -1 for none
  int32_t m_nextIndex = 0;
  std::map<int32_t, PhysicsBoundFixture> m_fixtures;  // fixture index -> fixture (stable nodes)
  CPhysicsWorld* m_world;  // the wrapper of the body's world, null when none
};

// Whether a fixture of the instance's body, placed at (x, y) metres turned by `angle` radians,
// overlaps a fixture of the other instance's body where that body is now (each shape's first
// child; a chain counts once). False when either has no body or a value is not finite.
bool Physics_TestOverlap(const CInstance* instance, const CInstance* other, float x, float y, float angle);
