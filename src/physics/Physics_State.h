// The physics folder's state: the fixture definitions by id, and the last id given out (ids are
// not reused until the record is renewed; the first is 1). The record owns the definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

class CPhysicsFixture;

struct PhysicsState {
  PhysicsState();
  // Destroys every definition.
  ~PhysicsState();
  PhysicsState(const PhysicsState&) = delete;
  PhysicsState& operator=(const PhysicsState&) = delete;

  std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> fixtures;
  int32_t lastFixtureId = 0;
};
extern PhysicsState& g_physics;

// The process's own part, kept by every reset: whether the physics error hook is installed
// (physics/Physics_Main.h).
struct PhysicsProcess {
  bool errorHandlerInstalled = false;
};
extern PhysicsProcess& g_physicsProcess;
