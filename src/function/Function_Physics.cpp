/*
 * Implements the script built-ins for physics: the current room's world, fixture definitions, the
 * bodies bound to instances, and joints, all registered as one table by RegisterPhysicsFunctions.
 * Every built-in has the same signature (result, self, other, argc, args). Small lookup helpers
 * find the current world, a definition, the caller's body or a joint, report through
 * ReportRuntimeError when it is missing, and return null or false so the built-in does nothing.
 * Pixel arguments become metres by multiplying by the world's m_scale. Binding, fixture removal
 * and overlap tests share WalkTargets, and the joint creators share CreateJoint.
 */
#include "function/Function_Physics.h"

#include <cmath>
#include <cstdio>

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_World.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "variable/Instance_Class.h"
#include "variable/Instance_Select.h"

namespace {

// Reported by the world built-ins when the current room is null; kNoWorld is reported when the
// room exists but has no world.
constexpr const char* kNoRoomForWorld = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

// Reads argument i as a double through Real::Read. Every numeric argument in this file goes
// through this or through Arg<>.
double Argument(int32_t argc, ScriptValue* args, int32_t i) { return Real::Read(argc, args, i); }

// The current room's world; null after reporting the missing room or world.
CPhysicsWorld* WorldOrReport(const char* noRoom, const char* noWorld) {
  // Reads the room at call time, so the answer follows whichever room is current when the built-in
  // runs.
  CRoom* room = g_room.run.current;
  if (room == nullptr || room->m_PhysicsWorld == nullptr) {
    // Picks the message by cause: the noRoom text when there is no room, otherwise the noWorld
    // text.
    ReportRuntimeError(room == nullptr ? noRoom : noWorld, false);
    return nullptr;
  }
  return room->m_PhysicsWorld;
}

// Creates the room's world, or rescales the world that already exists. The scale is validated
// first, so a refused scale leaves any existing world unchanged.
void F_PhysicsWorldCreate(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CRoom* room = g_room.run.current;
  if (room == nullptr) {
    ReportRuntimeError(kNoRoomForWorld, false);
    return;
  }
  const double scale = Argument(argc, args, 0);
  // A refused scale goes through Physics_ErrorCallback rather than ReportRuntimeError, unlike the
  // missing-room case above.
  if (!PhysicsWorld_ValidScale(scale)) {
    Physics_ErrorCallback("physics_world_create: the scale is not a number above 0");
    return;
  }
  // A second create keeps the same world object. It replaces only the scale and resets the update
  // speed to the room's speed.
  if (room->m_PhysicsWorld != nullptr) {
    room->m_PhysicsWorld->m_scale = num::ToFloat(scale);
    room->m_PhysicsWorld->m_updateSpeed = room->m_Speed;
    return;
  }
  // The new world is stored on the room, and every later lookup in this file finds it through
  // room->m_PhysicsWorld.
  room->m_PhysicsWorld = new CPhysicsWorld(num::ToFloat(scale), room->m_Speed);
}

void F_PhysicsWorldGravity(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsWorld* world = WorldOrReport(kNoRoomForWorld, kNoWorld);
  // Both gravity components are passed as given, narrowed to float. They are not converted by the
  // world's scale.
  if (world != nullptr) world->SetGravity(num::ToFloat(Argument(argc, args, 0)), num::ToFloat(Argument(argc, args, 1)));
}

void F_PhysicsWorldUpdateSpeed(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsWorld* world = WorldOrReport(kNoRoomForWorld, kNoWorld);
  // The argument is rounded to an int32 before it is stored, so 59.6 becomes 60.
  if (world != nullptr) world->m_updateSpeed = num::RoundInt32(Argument(argc, args, 0));
}

void F_PhysicsWorldUpdateIterations(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsWorld* world = WorldOrReport(kNoRoomForWorld, kNoWorld);
  if (world != nullptr) world->m_iterations = num::RoundInt32(Argument(argc, args, 0));
}

void F_PhysicsPauseEnable(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  constexpr const char* kMessage =
      "physics_pause_enable() The current room does not have a physics world representation";
  // The same message is used whether the room or the world is missing.
  CPhysicsWorld* world = WorldOrReport(kMessage, kMessage);
  // Pausing uses a strict threshold: 0.5 leaves the world running, and 0.51 pauses it.
  if (world != nullptr) world->m_paused = Argument(argc, args, 0) > 0.5;
}

void F_PhysicsWorldDrawDebug(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Unlike the other world built-ins, a missing room is reported with the no-world text.
  CPhysicsWorld* world = WorldOrReport(kNoWorld, kNoWorld);
  if (world != nullptr) world->DrawDebug(Arg<RoundFromReal>(argc, args, 0));
}

// ---- Fixture definitions ----

constexpr const char* kNoFixture = "The physics fixture does not exist";
// Reported when the caller has no physics object, or has one whose m_body is null.
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
// Used by binding and by fixture removal, which check the world before they walk any targets.
constexpr const char* kNoWorldToBind = "Cannot bind a fixture if no physics world exists for the current room";
// The leading spaces are part of the message as reported.
constexpr const char* kNotValid = "  is not valid.";

// pi as the single-precision value, widened.
constexpr double kPi = static_cast<double>(3.14159274f);

// Silent lookup: null both when there is no room and when the room has no world. Callers choose
// their own message.
CPhysicsWorld* CurrentWorld() {
  CRoom* room = g_room.run.current;
  return room != nullptr ? room->m_PhysicsWorld : nullptr;
}

// The definition argument 0 names; null after "The physics fixture does not exist".
CPhysicsFixture* FixtureOrReport(int32_t argc, ScriptValue* args) {
  // The id is argument 0, rounded to an integer.
  CPhysicsFixture* fixture = Physics_FindFixture(Arg<RoundFromReal>(argc, args, 0));
  if (fixture == nullptr) ReportRuntimeError(kNoFixture, false);
  return fixture;
}

// The definition and the current world, for the built-ins that convert pixels; false after the
// report of the missing definition, then of the missing world.
bool FixtureAndWorld(int32_t argc, ScriptValue* args, CPhysicsFixture** fixture, CPhysicsWorld** world) {
  *fixture = FixtureOrReport(argc, args);
  // The definition is checked first, so a missing definition is reported even when the world is
  // missing too, and the world is then not looked up.
  if (*fixture == nullptr) return false;
  *world = CurrentWorld();
  if (*world == nullptr) ReportRuntimeError(kNoWorld, false);
  // On false, *world may be null, and callers must not use either output.
  return *world != nullptr;
}

// Whether a material or damping value may reach the library: finite, and not negative when
// `signless`. Refused values are reported through the physics error hook.
bool MaterialAccepted(float value, bool signless, const char* what) {
  // isfinite rejects NaN and both infinities. When signless is set, negative values are also
  // rejected, while -0.0f passes because it compares equal to 0. For example, -1 is refused as a
  // density but accepted as a restitution.
  if (std::isfinite(value) && (!signless || value >= 0.0f)) return true;
  Physics_ErrorCallback(what);
  return false;
}

// The setters of a definition's settings from argument 1.
void SetKinematic(CPhysicsFixture* f, double) { f->m_kinematic = true; }
// Awake, sensor and chain take num::IsTrueStrict of the raw double. This is a different test from
// the > 0.5 used by physics_pause_enable.
void SetAwake(CPhysicsFixture* f, double v) { f->m_awake = num::IsTrueStrict(v); }
void SetSensor(CPhysicsFixture* f, double v) { f->m_definition.isSensor = num::IsTrueStrict(v); }
void SetGroup(CPhysicsFixture* f, double v) {
  // The rounded value is narrowed to int16_t, so values outside -32768..32767 wrap. For example,
  // 40000 is stored as -25536.
  f->m_definition.filter.groupIndex = static_cast<int16_t>(num::RoundInt32(v));
}
void SetDensity(CPhysicsFixture* f, double v) {
  const float density = num::ToFloat(v);
  // A refused density leaves the definition's previous density in place. Only accepted values are
  // written.
  if (MaterialAccepted(density, true, "physics_fixture_set_density: the density is negative or not a number")) {
    f->m_definition.density = density;
  }
}
void SetRestitution(CPhysicsFixture* f, double v) {
  const float restitution = num::ToFloat(v);
  // Restitution is only required to be finite, so negative values are stored.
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
    // The damping values are kept on the fixture object rather than in m_definition, unlike
    // density, friction and restitution.
    f->m_linearDamping = damping;
  }
}
void SetAngularDamping(CPhysicsFixture* f, double v) {
  const float damping = num::ToFloat(v);
  if (MaterialAccepted(damping, true, "physics_fixture_set_angular_damping: the damping is negative or not a number")) {
    f->m_angularDamping = damping;
  }
}
// The argument is ignored; the call switches the definition to a polygon shape.
void SetPolygon(CPhysicsFixture* f, double) { f->SetPolygonShape(); }
void SetChain(CPhysicsFixture* f, double v) { f->SetChainShape(num::IsTrueStrict(v)); }

// A built-in that finds the definition and hands it argument 1.
template <void (*Set)(CPhysicsFixture*, double)>
void F_FixtureSet(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // One instantiation per setter fills the registration table. Argument 1 is read even for setters
  // that ignore it, and the setter runs only when the definition exists.
  if (CPhysicsFixture* fixture = FixtureOrReport(argc, args)) Set(fixture, Argument(argc, args, 1));
}

void F_PhysicsFixtureCreate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  // Needs neither a room nor a world. The new definition's id is the result.
  SetResult(result, Physics_CreateFixture()->m_id);
}

// Argument i in metres: pixels times the world's scale, in single precision.
float Metres(int32_t argc, ScriptValue* args, int32_t i, const CPhysicsWorld* world) {
  // The value is read as a float and multiplied in single precision. For example, with m_scale
  // 0.1, 32 pixels becomes 3.2 metres.
  return Arg<Single>(argc, args, i) * world->m_scale;
}

void F_PhysicsFixtureSetCircleShape(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsFixture* fixture = nullptr;
  CPhysicsWorld* world = nullptr;
  // The only pixel argument is argument 1, converted to metres before SetCircleShape sees it.
  if (FixtureAndWorld(argc, args, &fixture, &world)) fixture->SetCircleShape(Metres(argc, args, 1, world));
}

void F_PhysicsFixtureSetBoxShape(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsFixture* fixture = nullptr;
  CPhysicsWorld* world = nullptr;
  if (FixtureAndWorld(argc, args, &fixture, &world)) {
    // Arguments 1 and 2 are both converted by the same scale.
    fixture->SetBoxShape(Metres(argc, args, 1, world), Metres(argc, args, 2, world));
  }
}

void F_PhysicsFixtureSetEdgeShape(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsFixture* fixture = nullptr;
  CPhysicsWorld* world = nullptr;
  if (FixtureAndWorld(argc, args, &fixture, &world)) {
    // Arguments 1 to 4 are four pixel coordinates, each converted to metres.
    fixture->SetEdgeShape(Metres(argc, args, 1, world), Metres(argc, args, 2, world), Metres(argc, args, 3, world),
                          Metres(argc, args, 4, world));
  }
}

void F_PhysicsFixtureAddPoint(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsFixture* fixture = nullptr;
  CPhysicsWorld* world = nullptr;
  if (!FixtureAndWorld(argc, args, &fixture, &world)) return;
  // AddPoint answers false when the point is refused. The message names the conditions a polygon
  // definition must meet.
  if (!fixture->AddPoint(Metres(argc, args, 1, world), Metres(argc, args, 2, world))) {
    ReportRuntimeError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points",
                       false);
  }
}

void F_PhysicsFixtureDelete(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Needs no world and reports nothing here; the lookup and any failure are left to
  // Physics_DeleteFixture.
  Physics_DeleteFixture(Arg<RoundFromReal>(argc, args, 0));
}

// ---- Bodies ----

// How a walk over a physics built-in's targets ended.
enum class TargetWalk { kWalked, kNoObject, kNoInstance };

// Visits the instances `target` names (see Physics_BindFixtureToTargets), in order, while the
// visitor answers true.
template <typename Visit>
TargetWalk WalkTargets(int32_t target, CInstance* caller, Visit visit) {
  // -1 means the caller. Without a caller it stays -1 and falls through to the object-index lookup
  // below.
  if (target == -1 && caller != nullptr) target = caller->i_id;
  // Walks the room's live instances, and the visitor's false answer ends the walk early.
  if (target == kSelectAll) {
    Instance_WalkRoomLive(visit);
    return TargetWalk::kWalked;
  }
  // An instance id visits exactly one instance, once, whatever the visitor answers. Liveness is
  // not checked here.
  if (target >= kSelectFirstInstanceId) {
    CInstance* instance = Instance_Find(target);
    // kNoInstance is the only outcome that callers turn into a message.
    if (instance == nullptr) return TargetWalk::kNoInstance;
    visit(instance);
    return TargetWalk::kWalked;
  }
  // An unknown object index ends as kNoObject. The callers then keep their preset results and
  // report nothing.
  if (Instance_ObjectInstances(target) == nullptr) return TargetWalk::kNoObject;
  Instance_WalkObjectLive(target, SelectQueues::kNone, visit);
  return TargetWalk::kWalked;
}

void F_PhysicsFixtureBind(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  // Plain binding uses a zero offset.
  SetResult(result, Physics_BindFixtureToTargets(Arg<RoundFromReal>(argc, args, 0), Arg<RoundFromReal>(argc, args, 1),
                                                 self, 0.0f, 0.0f));
}

void F_PhysicsFixtureBindExt(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  // The offsets (arguments 2 and 3) are passed in pixels, unconverted.
  SetResult(result, Physics_BindFixtureToTargets(Arg<RoundFromReal>(argc, args, 0), Arg<RoundFromReal>(argc, args, 1),
                                                 self, Arg<Single>(argc, args, 2), Arg<Single>(argc, args, 3)));
}

// The caller's body; null after "The instance does not have an associated physics
// representation".
CPhysicsObject* BodyOrReport(CInstance* self) {
  // A null caller is treated like a caller without a body.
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
  // The body is checked first, so a missing body is reported even when there is no world, and the
  // world lookup is then skipped.
  if (*object == nullptr) return false;
  *world = CurrentWorld();
  if (*world == nullptr) ReportRuntimeError(kNoWorld, false);
  // On false, *world may be null.
  return *world != nullptr;
}

// A push at a point: arguments 0 and 1 the point in pixels, 2 and 3 the vector as given.
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
void F_ApplyAtPoint(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  // Only the point is converted. The vector is passed as given, so with m_scale 0.1 the point (50,
  // 20) becomes (5, 2), while a vector (0, -100) stays (0, -100).
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  if (!BodyAndWorld(self, &object, &world)) return;
  (object->*Apply)(Metres(argc, args, 0, world), Metres(argc, args, 1, world), Arg<Single>(argc, args, 2),
                   Arg<Single>(argc, args, 3));
}

void F_PhysicsApplyAngularImpulse(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  // Requires a world even though no conversion is made. Torque below needs only the body.
  if (BodyAndWorld(self, &object, &world)) object->ApplyAngularImpulse(Arg<Single>(argc, args, 0));
}

void F_PhysicsApplyTorque(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  // Works without a current world, because no lookup of the world is made.
  if (CPhysicsObject* object = BodyOrReport(self)) object->ApplyTorque(Arg<Single>(argc, args, 0));
}

void F_PhysicsMassProperties(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsObject* object = nullptr;
  CPhysicsWorld* world = nullptr;
  if (!BodyAndWorld(self, &object, &world)) return;
  // Arguments 0 and 3 pass unchanged, while 1 and 2 are pixel values converted to metres.
  object->SetMassProperties(Arg<Single>(argc, args, 0), Metres(argc, args, 1, world), Metres(argc, args, 2, world),
                            Arg<Single>(argc, args, 3));
}

// A material of the caller's fixture (argument 0): the value, 0 for an index not filed, -1
// without a body.
template <float (CPhysicsObject::*Get)(int32_t)>
void F_GetMaterial(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsObject* object = BodyOrReport(self);
  // -1 is returned only for a missing body. Any value for an index is whatever the getter answers.
  SetResult(result, object != nullptr ? (object->*Get)(Arg<RoundFromReal>(argc, args, 0)) : -1.0f);
}

// Sets a material of the caller's fixture (argument 0) to argument 1; answers 0.
template <void (CPhysicsObject::*Set)(int32_t, float)>
void F_SetMaterial(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  // The result is set before the body lookup, so it is 0 even when the body is missing and a
  // report is made.
  SetResult(result, 0);
  if (CPhysicsObject* object = BodyOrReport(self))
    (object->*Set)(Arg<RoundFromReal>(argc, args, 0), Arg<Single>(argc, args, 1));
}

// (target, index): removes the index from each target's body; 1 or 0 for the last target with a
// body, -1 when none had one.
void F_PhysicsRemoveFixture(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  // The result stays -1 for a missing world, an unknown instance, an unknown object, or targets
  // that have no body.
  SetResult(result, -1);
  if (CurrentWorld() == nullptr) {
    ReportRuntimeError(kNoWorldToBind, false);
    return;
  }
  const int32_t index = Arg<RoundFromReal>(argc, args, 1);
  int32_t removed = -1;
  const TargetWalk walk = WalkTargets(Arg<RoundFromReal>(argc, args, 0), self, [&](CInstance* instance) {
    CPhysicsObject* object = instance->i_physicsobject;
    // Each target with a body overwrites removed, so the result reflects the last such target in
    // walk order. Targets without a body leave the previous value.
    if (object != nullptr && object->m_body != nullptr) removed = object->RemoveFixture(index) ? 1 : 0;
    return true;
  });
  // An unknown instance is reported and keeps -1. An unknown object falls through silently, also
  // with -1.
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
  // Degrees become radians using the single-precision pi. For example, 90 gives about 1.5708.
  const float angle = static_cast<float>(Argument(argc, args, 2) * kPi / 180.0);
  bool overlaps = false;
  const TargetWalk walk = WalkTargets(Arg<RoundFromReal>(argc, args, 3), self, [&](CInstance* instance) {
    // Answering false once an overlap is found stops a room or object walk at the first hit, so
    // overlaps keeps true.
    overlaps = Physics_TestOverlap(self, instance, x, y, angle);
    return !overlaps;
  });
  if (walk == TargetWalk::kNoInstance) {
    // The built-in's name is part of this message, unlike the shared kNotValid.
    ReportRuntimeError("physics_test_overlap:   is not valid.", false);
    return;
  }
  SetResult(result, overlaps);
}

void F_PhysicsDrawDebug(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*) {
  CPhysicsWorld* world = CurrentWorld();
  if (world == nullptr) {
    ReportRuntimeError(kNoWorld, false);
    return;
  }
  CPhysicsObject* object = self != nullptr ? self->i_physicsobject : nullptr;
  // Passes pixels per metre: with m_scale 0.1 the factor is 10. A caller without a physics object
  // draws nothing, and m_body is not checked here.
  if (object != nullptr) object->DrawDebug(1.0f / world->m_scale);
}

// ---- Joints ----

constexpr const char* kNoJoint = "A joint does not exist";

// A joint built-in's instance argument: -1 the caller, -2 the other instance, below 100000 the
// first instance of that object's list, else the instance of that id; null when there is none.
CInstance* JointInstance(int32_t value, CInstance* self, CInstance* other) {
  // -1 and -2 are resolved before any lookup and may still be null when self or other is null.
  if (value == -1) return self;
  if (value == -2) return other;
  // Values below the first instance id, including negatives other than -1 and -2, are treated as
  // object indices. They give the first entry of that object's list, or null.
  if (value < kSelectFirstInstanceId) {
    const SLinkedList<CInstance>* instances = Instance_ObjectInstances(value);
    return instances != nullptr && instances->First() != nullptr ? instances->First()->item : nullptr;
  }
  // At or above the first instance id, the instance is looked up by id.
  return Instance_Find(value);
}

// The two bodies a creation built-in joins and the current world, checked in order: each
// instance ("Unable to find instance: %d"), each body ("<name>: An instance does not have an
// associated physics representation", or the missing world without one), the gear's joints when
// asked for ("A joint does not exist"), the world. False after the report.
struct JointParts {
  // The bodies of the instances that arguments 0 and 1 name, filled only after both pass the body
  // check.
  CPhysicsObject* a = nullptr;
  CPhysicsObject* b = nullptr;
  // The current world, read before the body check so that the body message can fall back to the
  // no-world text.
  CPhysicsWorld* world = nullptr;
  // The two joints that arguments 2 and 3 name, filled only for the gear joint.
  CPhysicsJoint* joint1 = nullptr;
  CPhysicsJoint* joint2 = nullptr;
};
bool JointPartsOrReport(const char* name, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args, bool gear,
                        JointParts* parts) {
  // Both instances are resolved before any body is checked, so a missing second instance is
  // reported even when the first has no body.
  CInstance* instances[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t value = Arg<RoundFromReal>(argc, args, i);
    instances[i] = JointInstance(value, self, other);
    if (instances[i] == nullptr) {
      char message[64];
      // The value as rounded is printed. A 64-byte buffer holds the fixed text plus any int32.
      std::snprintf(message, sizeof(message), "Unable to find instance: %d", value);
      ReportRuntimeError(message, false);
      return false;
    }
  }
  // Read before the bodies are checked, so a missing body in a room without a world reports the
  // world instead.
  parts->world = CurrentWorld();
  for (CInstance* instance : instances) {
    CPhysicsObject* object = instance->i_physicsobject;
    // The first instance without a usable body stops the check; the second is not examined.
    if (object != nullptr && object->m_body != nullptr) continue;
    if (parts->world == nullptr) {
      ReportRuntimeError(kNoWorld, false);
    } else {
      char message[128];
      std::snprintf(message, sizeof(message), "%s: An instance does not have an associated physics representation",
                    name);
      ReportRuntimeError(message, false);
    }
    return false;
  }
  parts->a = instances[0]->i_physicsobject;
  parts->b = instances[1]->i_physicsobject;
  // Only gear creation reads arguments 2 and 3 as joint ids. Both must exist, or the single
  // kNoJoint report is made.
  if (gear) {
    parts->joint1 = Physics_FindJoint(Arg<RoundFromReal>(argc, args, 2));
    parts->joint2 = Physics_FindJoint(Arg<RoundFromReal>(argc, args, 3));
    if (parts->joint1 == nullptr || parts->joint2 == nullptr) {
      ReportRuntimeError(kNoJoint, false);
      return false;
    }
  }
  // Checked last: with both bodies present, a missing world is reported only here.
  if (parts->world == nullptr) {
    ReportRuntimeError(kNoWorld, false);
    return false;
  }
  return true;
}

// The joint creators' argument readers: a point in pixels as metres, a direction as given,
// degrees as radians, a flag (> 0.5).
struct JointArgs {
  // The argument count and array that every reader indexes into.
  int32_t argc;
  ScriptValue* args;
  // The world whose scale Point and Length use. CreateJoint fills it only after the world check,
  // so it is never null there.
  const CPhysicsWorld* world;
  // Reads arguments i and i+1 as one pixel point, converted to metres.
  b2Vec2 Point(int32_t i) const { return b2Vec2(Metres(argc, args, i, world), Metres(argc, args, i + 1, world)); }
  // Reads arguments i and i+1 as a vector, without scaling.
  b2Vec2 Direction(int32_t i) const { return b2Vec2(Arg<Single>(argc, args, i), Arg<Single>(argc, args, i + 1)); }
  float Value(int32_t i) const { return Arg<Single>(argc, args, i); }
  float Length(int32_t i) const { return Metres(argc, args, i, world); }
  float Radians(int32_t i) const { return static_cast<float>(Argument(argc, args, i) * kPi / 180.0); }
  // Rounds half to even before the strict truth test, so 0.5 becomes 0 and 1.5 becomes 2, unlike
  // the > 0.5 test used for pausing.
  bool Flag(int32_t i) const { return num::IsTrueStrict(num::RoundHalfEven(Argument(argc, args, i))); }
};

// A creation built-in: checks its parts, then hands them and the arguments to `make`.
template <typename Make>
void CreateJoint(ScriptValue* result, const char* name, CInstance* self, CInstance* other, int32_t argc,
                 ScriptValue* args, bool gear, Make make) {
  // -1 stays as the result when any part is missing.
  SetResult(result, -1);
  JointParts parts;
  if (!JointPartsOrReport(name, self, other, argc, args, gear, &parts)) return;
  // The id that the world's create call answers becomes the result.
  SetResult(result, make(parts, JointArgs{argc, args, parts.world}));
}

void F_PhysicsJointDistanceCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                  ScriptValue* args) {
  CreateJoint(result, "physics_joint_distance_create", self, other, argc, args, false,
              [](const JointParts& p, const JointArgs& a) {
                // Arguments 2–3 and 4–5 are two pixel points, and argument 6 is a flag.
                return p.world->CreateDistanceJoint(p.a, p.b, a.Point(2), a.Point(4), a.Flag(6));
              });
}

void F_PhysicsJointRopeCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  CreateJoint(result, "physics_rope_distance_create", self, other, argc, args, false,
              [](const JointParts& p, const JointArgs& a) {
                // Argument 6 is a pixel length converted to metres, and argument 7 is a flag.
                return p.world->CreateRopeJoint(p.a, p.b, a.Point(2), a.Point(4), a.Length(6), a.Flag(7));
              });
}

void F_PhysicsJointRevoluteCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                  ScriptValue* args) {
  CreateJoint(result, "physics_joint_revolute_create", self, other, argc, args, false,
              [](const JointParts& p, const JointArgs& a) {
                // Arguments 4 and 5 are converted from degrees to radians. Arguments 7 and 8 pass
                // as given, and 6, 9 and 10 are flags.
                return p.world->CreateRevoluteJoint(p.a, p.b, a.Point(2), a.Radians(4), a.Radians(5), a.Flag(6),
                                                    a.Value(7), a.Value(8), a.Flag(9), a.Flag(10));
              });
}

void F_PhysicsJointPrismaticCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                   ScriptValue* args) {
  CreateJoint(result, "physics_joint_prismatic_create", self, other, argc, args, false,
              [](const JointParts& p, const JointArgs& a) {
                // The direction (arguments 4–5) is unscaled, while arguments 6 and 7 are pixel
                // lengths converted to metres.
                return p.world->CreatePrismaticJoint(p.a, p.b, a.Point(2), a.Direction(4), a.Length(6), a.Length(7),
                                                     a.Flag(8), a.Value(9), a.Value(10), a.Flag(11), a.Flag(12));
              });
}

void F_PhysicsJointPulleyCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                ScriptValue* args) {
  CreateJoint(result, "physics_joint_pulley_create", self, other, argc, args, false,
              [](const JointParts& p, const JointArgs& a) {
                // Arguments 2–5 are pixel points. Arguments 6–9 pass unscaled as two vectors, and
                // 10 passes as given.
                return p.world->CreatePulleyJoint(p.a, p.b, a.Point(2), a.Point(4), a.Direction(6), a.Direction(8),
                                                  a.Value(10), a.Flag(11));
              });
}

void F_PhysicsJointWheelCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                               ScriptValue* args) {
  CreateJoint(result, "physics_joint_wheel_create", self, other, argc, args, false,
              [](const JointParts& p, const JointArgs& a) {
                // The direction (arguments 4–5) is unscaled, and arguments 7 to 10 pass as given.
                return p.world->CreateWheelJoint(p.a, p.b, a.Point(2), a.Direction(4), a.Flag(6), a.Value(7),
                                                 a.Value(8), a.Value(9), a.Value(10), a.Flag(11));
              });
}

void F_PhysicsJointGearCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  CreateJoint(result, "physics_joint_gear_create", self, other, argc, args, true,
              [](const JointParts& p, const JointArgs& a) {
                // Both bodies and both existing joints are passed, and argument 4 is passed as
                // given.
                return p.world->CreateGearJoint(p.a, p.b, p.joint1, p.joint2, a.Value(4));
              });
}

void F_PhysicsJointWeldCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  CreateJoint(result, "physics_joint_weld_create", self, other, argc, args, false,
              [](const JointParts& p, const JointArgs& a) {
                // The angle from argument 4 is converted to radians and then negated before the
                // world sees it.
                return p.world->CreateWeldJoint(p.a, p.b, a.Point(2), -a.Radians(4), a.Value(5), a.Value(6), a.Flag(7));
              });
}

void F_PhysicsJointFrictionCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                  ScriptValue* args) {
  CreateJoint(result, "physics_joint_friction_create", self, other, argc, args, false,
              [](const JointParts& p, const JointArgs& a) {
                // Arguments 4 and 5 pass as given, and argument 6 is a flag.
                return p.world->CreateFrictionJoint(p.a, p.b, a.Point(2), a.Value(4), a.Value(5), a.Flag(6));
              });
}

// The joint argument 0 names; null after "A joint does not exist".
CPhysicsJoint* JointOrReport(int32_t argc, ScriptValue* args) {
  // The joint id is argument 0, rounded.
  CPhysicsJoint* joint = Physics_FindJoint(Arg<RoundFromReal>(argc, args, 0));
  if (joint == nullptr) ReportRuntimeError(kNoJoint, false);
  return joint;
}

void F_PhysicsJointEnableMotor(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The raw double goes to IsTrueStrict without the half-even rounding that JointArgs::Flag
  // applies.
  if (CPhysicsJoint* joint = JointOrReport(argc, args)) joint->EnableMotor(num::IsTrueStrict(Argument(argc, args, 1)));
}

void F_PhysicsJointGetValue(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetResult(result, 0);
  if (CPhysicsJoint* joint = JointOrReport(argc, args)) {
    // The current world is passed as looked up and may be null. The result stays 0 when the joint
    // is missing.
    SetResult(result, joint->GetValue(Arg<RoundFromReal>(argc, args, 1), CurrentWorld()));
  }
}

void F_PhysicsJointSetValue(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (CPhysicsJoint* joint = JointOrReport(argc, args)) {
    // Argument 1 selects the value, and argument 2 is the new value as a float; no world is looked
    // up.
    joint->SetValue(Arg<RoundFromReal>(argc, args, 1), Arg<Single>(argc, args, 2));
  }
}

void F_PhysicsJointDelete(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CPhysicsWorld* world = CurrentWorld();
  if (world == nullptr) {
    ReportRuntimeError(kNoWorld, false);
    return;
  }
  // The id is handed to the world without the JointOrReport lookup, so this built-in never reports
  // kNoJoint itself.
  world->DeleteJoint(Arg<RoundFromReal>(argc, args, 0));
}

}  // namespace

// The definition is checked before the world, so with both missing only the fixture message is
// reported.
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
    // Each bind overwrites index, so the last instance bound in walk order decides the result.
    index = world->BindFixture(fixture, instance, offsetX, offsetY);
    return true;
  });
  // An unknown object index ends as kNoObject and keeps index at -1 without a message.
  if (walk == TargetWalk::kNoInstance) {
    ReportRuntimeError(kNotValid, false);
    return -1;
  }
  return index;
}

void RegisterPhysicsFunctions() {
  // Each row gives the script name, the handler and the argument count. For the joint creators,
  // the count is one more than the highest argument read; distance reads 0 to 6, so its count is
  // 7.
  static const BuiltinSpec kRows[] = {
      {"physics_world_create", F_PhysicsWorldCreate, 1},
      {"physics_world_gravity", F_PhysicsWorldGravity, 2},
      {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
      {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
      {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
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
      {"physics_draw_debug", F_PhysicsDrawDebug, 0},
      {"physics_test_overlap", F_PhysicsTestOverlap, 4},
      {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
      {"physics_get_friction", F_GetMaterial<&CPhysicsObject::GetFixtureFriction>, 1},
      {"physics_get_density", F_GetMaterial<&CPhysicsObject::GetFixtureDensity>, 1},
      {"physics_get_restitution", F_GetMaterial<&CPhysicsObject::GetFixtureRestitution>, 1},
      {"physics_set_friction", F_SetMaterial<&CPhysicsObject::SetFixtureFriction>, 2},
      {"physics_set_density", F_SetMaterial<&CPhysicsObject::SetFixtureDensity>, 2},
      {"physics_set_restitution", F_SetMaterial<&CPhysicsObject::SetFixtureRestitution>, 2},
      {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
      {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8},
      {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
      {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
      {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12},
      {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12},
      {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
      {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8},
      {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7},
      {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
      {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
      {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
      {"physics_joint_delete", F_PhysicsJointDelete, 1},
  };
  RegisterBuiltinTable(kRows);
  // The particle rows are registered after the joint rows, continuing the same order.
  RegisterPhysicsParticleFunctions();
}
