// A fixture for the physics built-ins: a current room at speed 60 with a world of scale 0.1
// (10 pixels a metre) stepping 60 times a second, the physics built-ins registered, one object
// "thing", and helpers that call a built-in by name and make definitions and instances.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Physics.h"
#include "physics/Physics_World.h"
#include "room/WorldFixture.h"
#include "testlib/TestHelpers.h"

class PhysicsBuiltinTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterPhysicsFunctions();
    Room()->m_Speed = 60;
    Room()->m_PhysicsWorld = new CPhysicsWorld(0.1f, 60);
    m_object = testsupport::AddObject(-1, "thing");
  }
  CPhysicsWorld* World() { return Room()->m_PhysicsWorld; }

  // Calls a registered built-in as `self` with real arguments; answers the real result.
  static double Call(const char* name, std::vector<double> args, CInstance* self = nullptr) {
    int32_t number = -1;
    EXPECT_TRUE(FindFunctionIndex(name, &number)) << name;
    if (number < 0) return NAN;
    std::vector<ScriptValue> values;
    for (double a : args) values.push_back(RealValue(a));
    ScriptValue result = RealValue(-999.0);
    g_VM.functions[number].func(&result, self, self, static_cast<int32_t>(values.size()), values.data());
    return result.real;
  }
  // A new definition through the built-in.
  static int32_t Create() { return static_cast<int32_t>(Call("physics_fixture_create", {})); }
  // A definition of a box of those half sizes (pixels) and density.
  static int32_t BoxDefinition(double halfWidth, double halfHeight, double density) {
    const int32_t id = Create();
    Call("physics_fixture_set_box_shape", {double(id), halfWidth, halfHeight});
    Call("physics_fixture_set_density", {double(id), density});
    return id;
  }
  // A definition of a circle of that radius (pixels) and density.
  static int32_t CircleDefinition(double radius, double density) {
    const int32_t id = Create();
    Call("physics_fixture_set_circle_shape", {double(id), radius});
    Call("physics_fixture_set_density", {double(id), density});
    return id;
  }
  CInstance* Instance(float x, float y) { return Room()->AddInstance(x, y, m_object); }
  static b2Body* BodyOf(CInstance* instance) { return instance->i_physicsobject->m_body; }
  static int32_t FixtureCount(b2Body* body) {
    int32_t n = 0;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) ++n;
    return n;
  }
  // Takes the world away for a call; puts it back afterwards.
  template <typename Do>
  void WithoutWorld(Do run) {
    CPhysicsWorld* world = Room()->m_PhysicsWorld;
    Room()->m_PhysicsWorld = nullptr;
    run();
    Room()->m_PhysicsWorld = world;
  }

  int32_t m_object = -1;
};
