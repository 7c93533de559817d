#include "function/Function_Physics.h"

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_World.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"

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

}  // namespace

void RegisterPhysicsFunctions() {
  static const BuiltinSpec kRows[] = {
      {"physics_world_create", F_PhysicsWorldCreate, 1},
      {"physics_world_gravity", F_PhysicsWorldGravity, 2},
      {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
      {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
      {"physics_pause_enable", F_PhysicsPauseEnable, 1},
  };
  RegisterBuiltinTable(kRows);
}
