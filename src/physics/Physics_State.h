// The physics folder's state: the fixture definitions by id, and the last id given out (ids are
// not reused until the record is renewed; the first is 1). The record owns the definitions.
// Whether the physics error hook is installed is the process's own (physics/Physics_Main.h).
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
