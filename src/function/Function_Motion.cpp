#include "function/Function_Motion.h"

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "platform/Numeric.h"
#include "room/Instance_Query.h"
#include "room/Room_Command.h"
#include "room/Room_Main.h"
#include "room/Room_SaveGame.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"

namespace {

// An instance answer: its id, or -4 for none.
template <auto Query>
struct InstanceAnswer {
  template <typename... A>
  double operator()(A... a) const {
    const CInstance* instance = Query(a...);
    return instance != nullptr ? instance->i_id : kQueryNoOne;
  }
};

// ---- Places and moves ----

bool PlaceMeeting(CInstance* self, CInstance* other, double x, double y, int32_t obj) {
  return Command_PlaceMeeting(self, Query_ResolveSelfOther(obj, self, other), x, y);
}

void MoveContact(CInstance* self, double direction) {
  if (self == nullptr) return;
  if (Command_PlaceFree(self, self->i_x, self->i_y)) {
    Command_MoveContact(self, direction, -1.0, false);
  } else {
    Command_MoveOutside(self, direction, -1.0, false);
  }
}

void MotionSet(CInstance* self, double direction, double speed) {
  if (self == nullptr) return;
  self->SetDirection(direction);
  self->SetSpeed(speed);
}

void MotionAdd(CInstance* self, double direction, double speed) {
  if (self != nullptr) self->AddMotion(direction, speed);
}

// ---- Paths ----

// An absolute start puts the instance on the path's first point (its last for a negative speed);
// a relative one leads it along the path from where it is.
void PathStart(CInstance* self, int32_t path, double speed, int32_t endAction, bool absolute) {
  if (self == nullptr) return;
  Instance_PathStart(self, path, speed, 1.0, 0.0, !absolute, endAction);
}

void PathEnd(CInstance* self) {
  if (self != nullptr) Instance_PathStart(self, -1, 0.0, 1.0, 0.0, false, 0);
}

// ---- Collision and instance queries ----

CInstance* CollisionCircle(CInstance* self, float x, float y, float r, int32_t obj, bool precise, bool notMe) {
  return Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, obj, precise, notMe);
}

// -1 and -2 ask whether self or other is live.
double InstanceNumber(CInstance* self, CInstance* other, int32_t obj) {
  if (obj == -1 || obj == -2) {
    const CInstance* instance = obj == -1 ? self : other;
    return instance != nullptr && instance->IsLive() ? 1.0 : 0.0;
  }
  return Command_InstanceNumber(obj);
}

// ---- Instances ----

void InstanceCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  for (int32_t i = 0; i < 3; ++i) {
    if (Arg<Value>(argc, args, i)->Kind() == VALUE_STRING) {
      ReportRuntimeError("instance_create( ) error: Illegal type", false);
      SetReal(result, -1.0);
      return;
    }
  }
  const BuiltinArgs a{argc, args};
  CInstance* instance = Command_CreateInstance(a.Get<TruncFromReal>(2), a.Get<Single>(0), a.Get<Single>(1));
  SetReal(result, instance != nullptr ? instance->i_id : -1.0);
}

double InstanceCopy(CInstance* self, bool perform) {
  CInstance* copy = Command_CopyInstance(self, perform);
  return copy != nullptr ? copy->i_id : 0.0;
}

bool PositionEmpty(float x, float y) { return Command_InstancePosition(x, y, kSelectAll) == nullptr; }

bool PositionMeeting(CInstance* self, CInstance* other, float x, float y, int32_t obj) {
  return Command_PositionMeeting(x, y, Query_ResolveSelfOther(obj, self, other));
}

// ---- Saved games (each answers -1; an argument of the wrong kind does nothing) ----

void GameSave(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc == 1 && args[0].Kind() == VALUE_STRING) SaveGameToFile(args[0].str);
  SetReal(result, -1.0);
}

void GameLoad(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc >= 1 && args[0].Kind() == VALUE_STRING) LoadGameFromFile(args[0].str);
  SetReal(result, -1.0);
}

// The buffer forms take a real buffer index.
template <bool (*Operation)(int32_t)>
void WithBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc >= 1 && args[0].Kind() == VALUE_REAL) Operation(Arg<RoundFromReal>(argc, args, 0));
  SetReal(result, -1.0);
}

// ---- Rooms ----

// The room before or after an existing room; -1 for any other index.
template <int32_t (*Neighbour)(int32_t)>
int32_t RoomNeighbour(int32_t room) {
  return Room_Exists(room) ? Neighbour(room) : -1;
}

// Short names for the rules of the table below.
using I = RoundFromReal;
using T = TruncFromReal;
using S = Single;
using F = FlagFromSingle;

// In registration order, which fixes the call numbers. The group's other families (motion
// planning, saved games, transitions, sleep, geometry) take their places between these.
const BuiltinSpec kMotionBuiltins[] = {
    Bind<"move_random", &Command_MoveRandom, Self, I, I>(),
    Bind<"place_free", &Command_PlaceFree, Self, Real, Real>(),
    Bind<"place_empty", &Command_PlaceEmpty, Self, Real, Real>(),
    Bind<"place_meeting", &PlaceMeeting, Self, Other, Real, Real, I>(),
    Bind<"place_snapped", &Command_PlaceSnapped, Self, Real, Real>(),
    Bind<"move_snap", &Command_MoveSnap, Self, S, S>(),
    Bind<"move_towards_point", &Command_MoveTowardsPoint, Self, S, S, S>(),
    Bind<"move_contact", &MoveContact, Self, Real>(),
    Bind<"move_contact_solid", &Command_MoveContact, Self, Real, Real, Fixed<false>>(),
    Bind<"move_contact_all", &Command_MoveContact, Self, Real, Real, Fixed<true>>(),
    Bind<"move_outside_solid", Discard<&Command_MoveOutside>{}, Self, Real, Real, Fixed<false>>(),
    Bind<"move_outside_all", Discard<&Command_MoveOutside>{}, Self, Real, Real, Fixed<true>>(),
    Bind<"move_bounce", &Command_MoveBounce, Self, Flag, Fixed<false>>(),
    Bind<"move_bounce_solid", &Command_MoveBounce, Self, Flag, Fixed<false>>(),
    Bind<"move_bounce_all", &Command_MoveBounce, Self, Flag, Fixed<true>>(),
    Bind<"move_wrap", &Command_MoveWrapMargin, Self, Flag, Flag, S>(),
    Bind<"motion_set", &MotionSet, Self, Real, Real>(),
    Bind<"motion_add", &MotionAdd, Self, Real, Real>(),
    Bind<"distance_to_point", &Instance_PointDistance, Self, Real, Real>(),
    Bind<"distance_to_object", &Command_DistanceToObject, Self, Other, T>(),
    Bind<"path_start", &PathStart, Self, I, Real, I, Flag>(),
    Bind<"path_end", &PathEnd, Self>(),
    Bind<"collision_point", InstanceAnswer<&Command_CollisionPoint>{}, Self, S, S, I, Flag, Flag>(),
    Bind<"collision_rectangle", InstanceAnswer<&Command_CollisionRectangle>{}, Self, S, S, S, S, I, Flag, Flag>(),
    Bind<"collision_circle", InstanceAnswer<&CollisionCircle>{}, Self, S, S, S, I, Flag, Flag>(),
    Bind<"collision_ellipse", InstanceAnswer<&Command_CollisionEllipse>{}, Self, S, S, S, S, I, Flag, Flag>(),
    Bind<"collision_line", InstanceAnswer<&Command_CollisionLine>{}, Self, S, S, S, S, I, Flag, Flag>(),
    Bind<"instance_find", InstanceAnswer<&Command_InstanceFind>{}, T, T>(),
    Bind<"instance_exists", &Command_InstanceExists, Self, Other, T>(),
    Bind<"instance_number", &InstanceNumber, Self, Other, I>(),
    Bind<"instance_position", InstanceAnswer<&Command_InstancePosition>{}, S, S, T>(),
    Bind<"instance_nearest", InstanceAnswer<&Command_InstanceNearest>{}, Real, Real, T>(),
    Bind<"instance_furthest", InstanceAnswer<&Command_InstanceFurthest>{}, Real, Real, T>(),
    Bind<"instance_place", InstanceAnswer<&Command_InstancePlace>{}, Self, Real, Real, T>(),
    {"instance_create", InstanceCreate, 3},
    Bind<"instance_copy", &InstanceCopy, Self, F>(),
    Bind<"instance_change", &Command_ChangeInstance, Self, T, F>(),
    Bind<"instance_destroy", &Command_DestroyInstance, Self>(),
    Bind<"instance_sprite", &Command_SetSprite, Self, T>(),
    Bind<"position_empty", &PositionEmpty, S, S>(),
    Bind<"position_meeting", &PositionMeeting, Self, Other, S, S, T>(),
    Bind<"position_destroy", &Command_PositionDestroy, S, S>(),
    Bind<"position_change", &Command_PositionChange, S, S, T, F>(),
    Bind<"instance_deactivate_all", &Command_DeactivateAll, Self, Flag>(),
    Bind<"instance_deactivate_object", &Command_DeactivateObject, Self, Other, I>(),
    Bind<"instance_deactivate_region", &Command_DeactivateRegion, Self, S, S, S, S, F, F>(),
    Bind<"instance_activate_all", &Command_ActivateAll>(),
    Bind<"instance_activate_object", &Command_ActivateObject, Self, Other, I>(),
    Bind<"instance_activate_region", &Command_ActivateRegion, S, S, S, S, F>(),
    Bind<"room_goto", &Command_GotoRoom, I>(),
    Bind<"room_goto_previous", &Command_PreviousRoom>(),
    Bind<"room_goto_next", &Command_NextRoom>(),
    Bind<"room_previous", &RoomNeighbour<Room_Previous>, I>(),
    Bind<"room_next", &RoomNeighbour<Room_Next>, I>(),
    Bind<"room_restart", &Command_RestartRoom>(),
    Bind<"game_end", &Command_EndGame>(),
    Bind<"game_restart", &Command_RestartGame>(),
    {"game_load", GameLoad, 1},
    {"game_save", GameSave, 1},
    {"game_save_buffer", WithBuffer<&SaveGameToBuffer>, 1},
    {"game_load_buffer", WithBuffer<&QueueLoadGameFromBuffer>, 1},
};

}  // namespace

void RegisterMotionFunctions() { RegisterBuiltinTable(kMotionBuiltins); }
