#include "function/Function_Physics.h"

#include <cmath>

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_World.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "variable/Instance_Class.h"
#include "variable/Instance_Select.h"

namespace {

constexpr const char* kNoRoomForWorld = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

double Argument(int32_t argc, ScriptValue* args, int32_t i) { return Real::Read(argc, args, i); }

// The current room's world; null after reporting the missing room or world.
CPhysicsWorld* WorldOrReport(const char* noRoom, const char* noWorld) {
  CRoom* room = g_room.run.current;
  if (room == nullptr || room->m_PhysicsWorld == nullptr) {
    ReportRuntimeError(room == nullptr ? noRoom : noWorld, false);
    return nullptr;
  }
  return room->m_PhysicsWorld;
}

void F_PhysicsWorldCreate(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CRoom* room = g_room.run.current;
  if (room == nullptr) {
    ReportRuntimeError(kNoRoomForWorld, false);
    return;
  }
  const double scale = Argument(argc, args, 0);
  if (!PhysicsWorld_ValidScale(scale)) {
    Physics_ErrorCallback("physics_world_create: the scale is not a number above 0");
    return;
  }
  if (room->m_PhysicsWorld != nullptr) {
    room->m_PhysicsWorld->m_scale = num::ToFloat(scale);
    room->m_PhysicsWorld->m_updateSpeed = room->m_Speed;
    return;
  }
  room->m_PhysicsWorld = new CPhysicsWorld(num::ToFloat(scale), room->m_Speed);
}

void F_PhysicsWorldGravity(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsWorld* world = WorldOrReport(kNoRoomForWorld, kNoWorld);
  if (world != nullptr) world->SetGravity(num::ToFloat(Argument(argc, args, 0)), num::ToFloat(Argument(argc, args, 1)));
}

void F_PhysicsWorldUpdateSpeed(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsWorld* world = WorldOrReport(kNoRoomForWorld, kNoWorld);
  if (world != nullptr) world->m_updateSpeed = num::RoundInt32(Argument(argc, args, 0));
}

void F_PhysicsWorldUpdateIterations(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsWorld* world = WorldOrReport(kNoRoomForWorld, kNoWorld);
  if (world != nullptr) world->m_iterations = num::RoundInt32(Argument(argc, args, 0));
}

void F_PhysicsPauseEnable(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  constexpr const char* kMessage = "physics_pause_enable() The current room does not have a physics world representation";
  CPhysicsWorld* world = WorldOrReport(kMessage, kMessage);
  if (world != nullptr) world->m_paused = Argument(argc, args, 0) > 0.5;
}

// ---- Fixture definitions ----

constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoWorldToBind = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kNotValid = "  is not valid.";

// pi as the single-precision value, widened.
constexpr double kPi = static_cast<double>(3.14159274f);

CPhysicsWorld* CurrentWorld() {
  CRoom* room = g_room.run.current;
  return room != nullptr ? room->m_PhysicsWorld : nullptr;
}

// The definition argument 0 names; null after "The physics fixture does not exist".
CPhysicsFixture* FixtureOrReport(int32_t argc, ScriptValue* args) {
  CPhysicsFixture* fixture = Physics_FindFixture(Arg<RoundFromReal>(argc, args, 0));
  if (fixture == nullptr) ReportRuntimeError(kNoFixture, false);
  return fixture;
}

// The definition and the current world, for the built-ins that convert pixels; false after the
// report of the missing definition, then of the missing world.
bool FixtureAndWorld(int32_t argc, ScriptValue* args, CPhysicsFixture** fixture, CPhysicsWorld** world) {
  *fixture = FixtureOrReport(argc, args);
  if (*fixture == nullptr) return false;
  *world = CurrentWorld();
  if (*world == nullptr) ReportRuntimeError(kNoWorld, false);
  return *world != nullptr;
}

// Whether a material or damping value may reach the library: finite, and not negative when
// `signless`. Refused values are reported through the physics error hook.
bool MaterialAccepted(float value, bool signless, const char* what) {
  if (std::isfinite(value) && (!signless || value >= 0.0f)) return true;
  Physics_ErrorCallback(what);
  return false;
}

// The setters of a definition's settings from argument 1.
void SetKinematic(CPhysicsFixture* f, double) { f->m_kinematic = true; }
void SetAwake(CPhysicsFixture* f, double v) { f->m_awake = num::IsTrueStrict(v); }
void SetSensor(CPhysicsFixture* f, double v) { f->m_definition.isSensor = num::IsTrueStrict(v); }
void SetGroup(CPhysicsFixture* f, double v) {
  f->m_definition.filter.groupIndex = static_cast<int16_t>(num::RoundInt32(v));
}
void SetDensity(CPhysicsFixture* f, double v) {
  const float density = num::ToFloat(v);
  if (MaterialAccepted(density, true, "physics_fixture_set_density: the density is negative or not a number")) {
    f->m_definition.density = density;
  }
}
void SetRestitution(CPhysicsFixture* f, double v) {
  const float restitution = num::ToFloat(v);
  if (MaterialAccepted(restitution, false, "physics_fixture_set_restitution: the restitution is not a number")) {
    f->m_definition.restitution = restitution;
  }
}
void SetFriction(CPhysicsFixture* f, double v) {
  const float friction = num::ToFloat(v);
  if (MaterialAccepted(friction, true, "physics_fixture_set_friction: the friction is negative or not a number")) {
    f->m_definition.friction = friction;
  }
}
void SetLinearDamping(CPhysicsFixture* f, double v) {
  const float damping = num::ToFloat(v);
  if (MaterialAccepted(damping, true, "physics_fixture_set_linear_damping: the damping is negative or not a number")) {
    f->m_linearDamping = damping;
  }
}
void SetAngularDamping(CPhysicsFixture* f, double v) {
  const float damping = num::ToFloat(v);
  if (MaterialAccepted(damping, true, "physics_fixture_set_angular_damping: the damping is negative or not a number")) {
    f->m_angularDamping = damping;
  }
}
void SetPolygon(CPhysicsFixture* f, double) { f->SetPolygonShape(); }
void SetChain(CPhysicsFixture* f, double v) { f->SetChainShape(num::IsTrueStrict(v)); }

// A built-in that finds the definition and hands it argument 1.
template <void (*Set)(CPhysicsFixture*, double)>
void F_FixtureSet(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (CPhysicsFixture* fixture = FixtureOrReport(argc, args)) Set(fixture, Argument(argc, args, 1));
}

void F_PhysicsFixtureCreate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  SetResult(result, Physics_CreateFixture()->m_id);
}

// Argument i in metres: pixels times the world's scale, in single precision.
float Metres(int32_t argc, ScriptValue* args, int32_t i, const CPhysicsWorld* world) {
  return Arg<Single>(argc, args, i) * world->m_scale;
}

void F_PhysicsFixtureSetCircleShape(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsFixture* fixture = nullptr;
  CPhysicsWorld* world = nullptr;
  if (FixtureAndWorld(argc, args, &fixture, &world)) fixture->SetCircleShape(Metres(argc, args, 1, world));
}

void F_PhysicsFixtureSetBoxShape(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsFixture* fixture = nullptr;
  CPhysicsWorld* world = nullptr;
  if (FixtureAndWorld(argc, args, &fixture, &world)) {
    fixture->SetBoxShape(Metres(argc, args, 1, world), Metres(argc, args, 2, world));
  }
}

void F_PhysicsFixtureSetEdgeShape(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsFixture* fixture = nullptr;
  CPhysicsWorld* world = nullptr;
  if (FixtureAndWorld(argc, args, &fixture, &world)) {
    fixture->SetEdgeShape(Metres(argc, args, 1, world), Metres(argc, args, 2, world), Metres(argc, args, 3, world),
                          Metres(argc, args, 4, world));
  }
}

void F_PhysicsFixtureAddPoint(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsFixture* fixture = nullptr;
  CPhysicsWorld* world = nullptr;
  if (!FixtureAndWorld(argc, args, &fixture, &world)) return;
  if (!fixture->AddPoint(Metres(argc, args, 1, world), Metres(argc, args, 2, world))) {
    ReportRuntimeError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points",
                       false);
  }
}

void F_PhysicsFixtureDelete(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Physics_DeleteFixture(Arg<RoundFromReal>(argc, args, 0));
}

// ---- Bodies ----

// How a walk over a physics built-in's targets ended.
enum class TargetWalk { kWalked, kNoObject, kNoInstance };

// Visits the instances `target` names (see Physics_BindFixtureToTargets), in order, while the
// visitor answers true.
template <typename Visit>
TargetWalk WalkTargets(int32_t target, CInstance* caller, Visit visit) {
  if (target == -1 && caller != nullptr) target = caller->i_id;
  if (target == kSelectAll) {
    Instance_WalkRoomLive(visit);
    return TargetWalk::kWalked;
  }
  if (target >= kSelectFirstInstanceId) {
    CInstance* instance = Instance_Find(target);
    if (instance == nullptr) return TargetWalk::kNoInstance;
    visit(instance);
    return TargetWalk::kWalked;
  }
  if (Instance_ObjectInstances(target) == nullptr) return TargetWalk::kNoObject;
  Instance_WalkObjectLive(target, SelectQueues::kNone, visit);
  return TargetWalk::kWalked;
}

void F_PhysicsFixtureBind(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetResult(result, Physics_BindFixtureToTargets(Arg<RoundFromReal>(argc, args, 0), Arg<RoundFromReal>(argc, args, 1),
                                                 self, 0.0f, 0.0f));
}

void F_PhysicsFixtureBindExt(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetResult(result, Physics_BindFixtureToTargets(Arg<RoundFromReal>(argc, args, 0), Arg<RoundFromReal>(argc, args, 1),
                                                 self, Arg<Single>(argc, args, 2), Arg<Single>(argc, args, 3)));
}

// The caller's body; null after "The instance does not have an associated physics
// representation".
CPhysicsObject* BodyOrReport(CInstance* self) {
  CPhysicsObject* object = self != nullptr ? self->i_physicsobject : nullptr;
  if (object == nullptr || object->m_body == nullptr) {
    ReportRuntimeError(kNoBody, false);
    return nullptr;
  }
  return object;
}

// The caller's body and the current world; false after the report of the missing body, then of
// the missing world.
bool BodyAndWorld(CInstance* self, CPhysicsObject** object, CPhysicsWorld** world) {
  *object = BodyOrReport(self);
  if (*object == nullptr) return false;
  *world = CurrentWorld();
  if (*world == nullptr) ReportRuntimeError(kNoWorld, false);
  return *world != nullptr;
}

// A push at a point: arguments 0 and 1 the point in pixels, 2 and 3 the vector as given.
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
void F_ApplyAtPoint(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  if (!BodyAndWorld(self, &object, &world)) return;
  (object->*Apply)(Metres(argc, args, 0, world), Metres(argc, args, 1, world), Arg<Single>(argc, args, 2),
                   Arg<Single>(argc, args, 3));
}

void F_PhysicsApplyAngularImpulse(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  if (BodyAndWorld(self, &object, &world)) object->ApplyAngularImpulse(Arg<Single>(argc, args, 0));
}

void F_PhysicsApplyTorque(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  if (CPhysicsObject* object = BodyOrReport(self)) object->ApplyTorque(Arg<Single>(argc, args, 0));
}

void F_PhysicsMassProperties(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  if (!BodyAndWorld(self, &object, &world)) return;
  object->SetMassProperties(Arg<Single>(argc, args, 0), Metres(argc, args, 1, world), Metres(argc, args, 2, world),
                            Arg<Single>(argc, args, 3));
}

// A material of the caller's fixture (argument 0): the value, 0 for an index not filed, -1
// without a body.
template <float (CPhysicsObject::*Get)(int32_t)>
void F_GetMaterial(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsObject* object = BodyOrReport(self);
  SetResult(result, object != nullptr ? (object->*Get)(Arg<RoundFromReal>(argc, args, 0)) : -1.0f);
}

// Sets a material of the caller's fixture (argument 0) to argument 1; answers 0.
template <void (CPhysicsObject::*Set)(int32_t, float)>
void F_SetMaterial(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetResult(result, 0);
  if (CPhysicsObject* object = BodyOrReport(self))
    (object->*Set)(Arg<RoundFromReal>(argc, args, 0), Arg<Single>(argc, args, 1));
}

// (target, index): removes the index from each target's body; 1 or 0 for the last target with a
// body, -1 when none had one.
void F_PhysicsRemoveFixture(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetResult(result, -1);
  if (CurrentWorld() == nullptr) {
    ReportRuntimeError(kNoWorldToBind, false);
    return;
  }
  const int32_t index = Arg<RoundFromReal>(argc, args, 1);
  int32_t removed = -1;
  const TargetWalk walk = WalkTargets(Arg<RoundFromReal>(argc, args, 0), self, [&](CInstance* instance) {
    CPhysicsObject* object = instance->i_physicsobject;
    if (object != nullptr && object->m_body != nullptr) removed = object->RemoveFixture(index) ? 1 : 0;
    return true;
  });
  if (walk == TargetWalk::kNoInstance) {
    ReportRuntimeError(kNotValid, false);
    return;
  }
  SetResult(result, removed);
}

// (x, y, angle, target): 1 when the caller's body placed at (x, y) pixels turned by angle
// degrees overlaps a target's body, else 0.
void F_PhysicsTestOverlap(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetResult(result, 0);
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  if (!BodyAndWorld(self, &object, &world)) return;
  const float x = Metres(argc, args, 0, world);
  const float y = Metres(argc, args, 1, world);
  const float angle = static_cast<float>(Argument(argc, args, 2) * kPi / 180.0);
  bool overlaps = false;
  const TargetWalk walk = WalkTargets(Arg<RoundFromReal>(argc, args, 3), self, [&](CInstance* instance) {
    overlaps = Physics_TestOverlap(self, instance, x, y, angle);
    return !overlaps;
  });
  if (walk == TargetWalk::kNoInstance) {
    ReportRuntimeError("physics_test_overlap:   is not valid.", false);
    return;
  }
  SetResult(result, overlaps);
}

}  // namespace

int32_t Physics_BindFixtureToTargets(int32_t id, int32_t target, CInstance* caller, float offsetX, float offsetY) {
  CPhysicsFixture* fixture = Physics_FindFixture(id);
  if (fixture == nullptr) {
    ReportRuntimeError(kNoFixture, false);
    return -1;
  }
  CPhysicsWorld* world = CurrentWorld();
  if (world == nullptr) {
    ReportRuntimeError(kNoWorldToBind, false);
    return -1;
  }
  int32_t index = -1;
  const TargetWalk walk = WalkTargets(target, caller, [&](CInstance* instance) {
    index = world->BindFixture(fixture, instance, offsetX, offsetY);
    return true;
  });
  if (walk == TargetWalk::kNoInstance) {
    ReportRuntimeError(kNotValid, false);
    return -1;
  }
  return index;
}

void RegisterPhysicsFunctions() {
  static const BuiltinSpec kRows[] = {
      {"physics_world_create", F_PhysicsWorldCreate, 1},
      {"physics_world_gravity", F_PhysicsWorldGravity, 2},
      {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
      {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
      {"physics_pause_enable", F_PhysicsPauseEnable, 1},
      {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
      {"physics_fixture_set_kinematic", F_FixtureSet<SetKinematic>, 1},
      {"physics_fixture_set_awake", F_FixtureSet<SetAwake>, 2},
      {"physics_fixture_set_density", F_FixtureSet<SetDensity>, 2},
      {"physics_fixture_set_restitution", F_FixtureSet<SetRestitution>, 2},
      {"physics_fixture_set_friction", F_FixtureSet<SetFriction>, 2},
      {"physics_fixture_set_collision_group", F_FixtureSet<SetGroup>, 2},
      {"physics_fixture_set_sensor", F_FixtureSet<SetSensor>, 2},
      {"physics_fixture_set_linear_damping", F_FixtureSet<SetLinearDamping>, 2},
      {"physics_fixture_set_angular_damping", F_FixtureSet<SetAngularDamping>, 2},
      {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
      {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
      {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
      {"physics_fixture_set_polygon_shape", F_FixtureSet<SetPolygon>, 1},
      {"physics_fixture_set_chain_shape", F_FixtureSet<SetChain>, 2},
      {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3},
      {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
      {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
      {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
      {"physics_apply_force", F_ApplyAtPoint<&CPhysicsObject::ApplyForce>, 4},
      {"physics_apply_impulse", F_ApplyAtPoint<&CPhysicsObject::ApplyImpulse>, 4},
      {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
      {"physics_apply_local_force", F_ApplyAtPoint<&CPhysicsObject::ApplyLocalForce>, 4},
      {"physics_apply_local_impulse", F_ApplyAtPoint<&CPhysicsObject::ApplyLocalImpulse>, 4},
      {"physics_apply_torque", F_PhysicsApplyTorque, 1},
      {"physics_mass_properties", F_PhysicsMassProperties, 4},
      {"physics_test_overlap", F_PhysicsTestOverlap, 4},
      {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
      {"physics_get_friction", F_GetMaterial<&CPhysicsObject::GetFixtureFriction>, 1},
      {"physics_get_density", F_GetMaterial<&CPhysicsObject::GetFixtureDensity>, 1},
      {"physics_get_restitution", F_GetMaterial<&CPhysicsObject::GetFixtureRestitution>, 1},
      {"physics_set_friction", F_SetMaterial<&CPhysicsObject::SetFixtureFriction>, 2},
      {"physics_set_density", F_SetMaterial<&CPhysicsObject::SetFixtureDensity>, 2},
      {"physics_set_restitution", F_SetMaterial<&CPhysicsObject::SetFixtureRestitution>, 2},
  };
  RegisterBuiltinTable(kRows);
}
