// The physics folder's state: the fixture definitions by id, and the last id given out (ids are
// not reused until the record is renewed; the first is 1); the joint table. The record owns the
// definitions and the joint records (the library joints belong to their worlds).
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

class CInstance;
class CPhysicsFixture;
class CPhysicsJoint;

// Runs one library step of a world (physics/Physics_Main.h: Physics_SetStepFunction).
using PhysicsStepFunction = void (*)(b2World* world, float dt, int32_t velocityIterations, int32_t positionIterations);
// Performs an event of an instance (kind, number) with `other` as the other instance.
using PhysicsEventHook = void (*)(CInstance* self, CInstance* other, int32_t kind, int32_t number);

struct PhysicsState {
  PhysicsState();
  // Destroys every definition.
  ~PhysicsState();
  PhysicsState(const PhysicsState&) = delete;
  PhysicsState& operator=(const PhysicsState&) = delete;

  std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> fixtures;
  int32_t lastFixtureId = 0;
  // Joint id -> record (physics/Physics_Joint.h). Emptied by the worlds before they go.
  std::unordered_map<int32_t, std::unique_ptr<CPhysicsJoint>> joints;
  PhysicsStepFunction step = nullptr;  // null: the library's own step
};
extern PhysicsState& g_physics;

// The process's own part, kept by every reset: whether the physics error hook is installed and
// the event hook of the layers above (physics/Physics_Main.h), and the last joint id given out
// (joint ids run on for the whole run and are never given twice; the first is 1).
struct PhysicsProcess {
  bool errorHandlerInstalled = false;
  int32_t lastJointId = 0;
  PhysicsEventHook performEvent = nullptr;
};
extern PhysicsProcess& g_physicsProcess;
