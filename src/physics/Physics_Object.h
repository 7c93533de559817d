// The body of one instance: the library body an instance takes part in the physics world
// through, made by CPhysicsWorld::BindFixture (Physics_World.h). The instance owns its
// CPhysicsObject; the library world owns the body and its fixtures. Positions are in metres,
// angles in degrees at this interface. Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>

class CPhysicsWorld;

// The collision filter of one bound fixture, kept on the fixture's user data (the library's own
// filter bits are 16 wide): 32-bit category and mask bits and the group index. Two fixtures with
// the same positive group always collide, with the same negative group never; otherwise both
// masks must meet the other's category.
struct PhysicsFixtureFilter {
  uint32_t categoryBits = 0;
  uint32_t maskBits = 0;
  int16_t groupIndex = 0;
};
// Whether two fixtures with these filters may collide.
bool PhysicsFilter_ShouldCollide(const PhysicsFixtureFilter& a, const PhysicsFixtureFilter& b);

class CPhysicsObject {
 public:
  // Wraps `body` (its user data is the instance) of `world` (null for a body made outside a
  // world wrapper); the previous position is the body's now.
  CPhysicsObject(b2Body* body, int32_t category, float offsetX, float offsetY, CPhysicsWorld* world = nullptr);
  // Has the world forget the body's fixtures in its waiting contacts, then destroys the body in
  // the world that holds it (joints are not made yet, so none go with it).
  ~CPhysicsObject();
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  // Files a library fixture of this body under the next fixture index and answers that index;
  // the fixture's user data becomes its filter record (bits 0, the given group).
  int32_t AddFixture(b2Fixture* fixture, int16_t groupIndex = 0);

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
  std::map<int32_t, b2Fixture*> m_fixtures;  // fixture index -> library fixture (not owned)
  std::map<int32_t, PhysicsFixtureFilter> m_filters;  // fixture index -> its filter (stable nodes)
  CPhysicsWorld* m_world;  // the wrapper of the body's world, null when none
};
