/*
 * Registers the motion, path, motion-planning, collision, instance, room, saved-game, transition
 * and geometry built-ins as one table of rows. RegisterMotionFunctions passes the table to
 * RegisterBuiltinTable, and the row order fixes the call numbers. Most rows bind a Command_,
 * Grid_, Instance_ or Room_ routine directly through Bind, with argument rules that convert each
 * script argument: I, T, S and F stand for RoundFromReal, TruncFromReal, Single and
 * FlagFromSingle. The small wrappers above the table add what those routines lack: a null-self
 * guard, self/other resolution, a check that a path exists, and conversion of an instance answer
 * into its id. The file keeps no state of its own.
 */
#include "function/Function_Motion.h"

#include <algorithm>

#include "base/ErrorSink.h"
#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "graphics/Graphics_Transition.h"
#include "motion/Motion_Grid.h"
#include "motion/Motion_Step.h"
#include "os/OS_Clock.h"
#include "path/Path_Main.h"
#include "platform/Numeric.h"
#include "variable/Instance_Select.h"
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
  // Takes any argument list and forwards it unchanged to Query, so one wrapper serves every
  // collision and instance query row whatever its parameters.
  template <typename... A>
  double operator()(A... a) const {
    const CInstance* instance = Query(a...);
    // A found instance gives its i_id as a real; a null answer gives kQueryNoOne, so scripts never
    // receive a pointer.
    return instance != nullptr ? instance->i_id : kQueryNoOne;
  }
};

// ---- Places and moves ----

bool PlaceMeeting(CInstance* self, CInstance* other, double x, double y, int32_t obj) {
  // The object argument goes through Query_ResolveSelfOther with both self and other before the
  // meeting test, so that test receives the resolved target rather than the raw number.
  return Command_PlaceMeeting(self, Query_ResolveSelfOther(obj, self, other), x, y);
}

// With no self there is nothing to move, so the call does nothing.
void MoveContact(CInstance* self, double direction) {
  if (self == nullptr) return;
  // The choice depends on where self stands now. From a free place it moves into contact; from an
  // occupied one it moves outside. Both use -1.0 as the distance and false as the flag, the same
  // flag the _solid rows fix.
  if (Command_PlaceFree(self, self->i_x, self->i_y)) {
    Command_MoveContact(self, direction, -1.0, false);
  } else {
    Command_MoveOutside(self, direction, -1.0, false);
  }
}

void MotionSet(CInstance* self, double direction, double speed) {
  if (self == nullptr) return;
  // A null self returns before either setter runs, so a partial update cannot happen.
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
  // The relative flag passed on is the negation of absolute. The 1.0 and 0.0 are fixed values that
  // script code cannot set through this built-in.
  Instance_PathStart(self, path, speed, 1.0, 0.0, !absolute, endAction);
}

void PathEnd(CInstance* self) {
  // Goes through the same call as PathStart, with path -1, speed 0 and a false relative flag.
  if (self != nullptr) Instance_PathStart(self, -1, 0.0, 1.0, 0.0, false, 0);
}

// ---- Motion planning ----

// The path of a path index, or null after "Trying to assign to a non-existing path.".
CPath* PathToFill(int32_t path) {
  // The mp_*path wrappers call this before they test self. A bad path index therefore reports the
  // error even when self is null.
  if (Path_Exists(path)) return Path_Data(path);
  ReportRuntimeError("Trying to assign to a non-existing path.", false);
  return nullptr;
}

using StepFunction = bool (*)(CInstance*, float, float, float, int32_t, bool);

template <StepFunction Step>
bool MotionStep(CInstance* self, float x, float y, float step, int32_t obj, bool checkAll) {
  // The && stops the call when self is null, so Step never sees a null instance and the answer is
  // false.
  return self != nullptr && Step(self, x, y, step, obj, checkAll);
}

bool MotionLinearPath(CInstance* self, int32_t path, float x, float y, float step, int32_t obj, bool checkAll) {
  CPath* target = PathToFill(path);
  // The path is checked first, then self, then the planner runs. A planning failure and a missing
  // path both answer false.
  return target != nullptr && self != nullptr && LinearPath(self, target, x, y, step, obj, checkAll);
}

bool MotionPotentialPath(CInstance* self, int32_t path, float x, float y, float step, float factor, int32_t obj,
                         bool checkAll) {
  CPath* target = PathToFill(path);
  return target != nullptr && self != nullptr && PotentialPath(self, target, x, y, step, factor, obj, checkAll);
}

bool GridPath(int32_t id, int32_t path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
  CPath* target = PathToFill(path);
  // Needs no instance: the grid id names the grid, and only the path index is checked here.
  return target != nullptr && Grid_Path(id, target, xs, ys, xg, yg, diagonal);
}

// The grid id is rounded for -1 and -2 and truncated for every other target.
void GridAddInstances(ScriptValue*, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  // The object argument is read first because it decides how the grid id is converted. With obj -1
  // an id of 2.6 gives grid 3; with kSelectAll it gives grid 2.
  const int32_t obj = Arg<RoundFromReal>(argc, args, 1);
  const bool precise = Arg<Flag>(argc, args, 2);
  if (obj == -1 || obj == -2) {
    // For -1 the instance is self and for -2 it is other. Either may be null, and it is passed on
    // as it is.
    Grid_AddInstance(Arg<RoundFromReal>(argc, args, 0), obj == -1 ? self : other, precise);
    return;
  }
  const int32_t id = Arg<TruncFromReal>(argc, args, 0);
  if (obj == kSelectAll) {
    // Walks the room's instance list from Instance_RoomFirst along i_next, adding each instance it
    // reaches.
    for (CInstance* i = Instance_RoomFirst(); i != nullptr; i = i->i_next) Grid_AddInstance(id, i, precise);
  } else if (obj >= kSelectFirstInstanceId) {
    // An id at or above kSelectFirstInstanceId names one instance. If it is not live, nothing is
    // added.
    CInstance* instance = Instance_FindLive(obj);
    if (instance != nullptr) Grid_AddInstance(id, instance, precise);
  } else if (const SLinkedList<CInstance>* list = Instance_ObjectInstances(obj)) {
    for (auto* n = list->First(); n != nullptr; n = n->next) Grid_AddInstance(id, n->item, precise);
  }
}

// ---- Transitions and sleep ----

bool TransitionDefine(int32_t kind, const char* name) {
  if (name == nullptr) return false;
  int32_t callNumber = -1;
  // Resets callNumber to -1 when the lookup fails, so a value the lookup may have written is not
  // passed on. A name that is not a function still defines the transition, with call number -1.
  if (!FindFunctionIndex(name, &callNumber)) callNumber = -1;
  return GR_Transition_Define(kind, name, callNumber);
}

// Multiplies by 1000 and rounds to a whole 64-bit count, so 1.5 gives 1500 and 0.0004 gives 0.
void Sleep(double milliseconds) { Timing_Sleep(num::RoundInt64(milliseconds * 1000)); }

// ---- Geometry (single precision throughout) ----

bool PointInRectangle(float px, float py, float x1, float y1, float x2, float y2) {
  // Inclusive on every edge. The test assumes x1 <= x2 and y1 <= y2, so a rectangle given with
  // reversed corners holds no point.
  return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

bool PointInCircle(float px, float py, float cx, float cy, float r) {
  const float dx = px - cx, dy = py - cy;
  // A point exactly at distance r counts as inside.
  return r >= std::sqrt(dx * dx + dy * dy);
}

// Barycentric coordinates u, v: inside when both are at least 0 and u + v < 1 (the far edge is
// outside). A triangle of no area holds nothing.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  // Example with triangle (0,0), (1,0), (0,1) and point (0.25,0.25): e = (1,0), f = (0,1), w =
  // (0.25,0.25), so dEE = dFF = 1, dEF = 0, dWE = dWF = 0.25 and det = 1.
  const float ex = x2 - x1, ey = y2 - y1, fx = x3 - x1, fy = y3 - y1, wx = px - x1, wy = py - y1;
  const float dEE = ex * ex + ey * ey, dFF = fx * fx + fy * fy, dEF = ex * fx + ey * fy;
  const float dWE = wx * ex + wy * ey, dWF = wx * fx + wy * fy;
  const float det = dEE * dFF - dEF * dEF;
  // Collinear or coincident corners make det zero. Returning here avoids a division by zero.
  if (det == 0) return false;
  const float k = 1 / det;
  // In that example u = 0.25 and v = 0.25; their sum is 0.5, so the point is inside. For the point
  // (0.5,0.5) the sum is exactly 1, which counts as outside.
  const float u = (dEE * dWF - dWE * dEF) * k;
  const float v = (dFF * dWE - dWF * dEF) * k;
  return u >= 0 && v >= 0 && u + v < 1;
}

// 1 when all four corners pass, 2 when some do, 0 when none does.
template <typename Inside>
int32_t CornersInside(float x1, float y1, float x2, float y2, Inside inside) {
  // Each test gives 0 or 1, so count ranges over 0..4. The corners are taken in the order (x1,y1),
  // (x2,y1), (x2,y2), (x1,y2). Three passing corners give 2.
  const int32_t count = inside(x1, y1) + inside(x2, y1) + inside(x2, y2) + inside(x1, y2);
  return count == 4 ? 1 : count > 0 ? 2 : 0;
}

// Only the source's corners are tested. A source that crosses the destination with no corner
// inside it gives 0, and a destination with reversed corners makes every corner fail.
int32_t RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2) {
  return CornersInside(sx1, sy1, sx2, sy2,
                       [&](float x, float y) { return int32_t{PointInRectangle(x, y, dx1, dy1, dx2, dy2)}; });
}

// The same corner count, with each corner tested against the triangle. A triangle of no area
// therefore gives 0.
int32_t RectangleInTriangle(float x1, float y1, float x2, float y2, float tx1, float ty1, float tx2, float ty2,
                            float tx3, float ty3) {
  return CornersInside(x1, y1, x2, y2, [&](float x, float y) {
    return int32_t{PointInTriangle(x, y, tx1, ty1, tx2, ty2, tx3, ty3)};
  });
}

int32_t RectangleInCircle(float x1, float y1, float x2, float y2, float cx, float cy, float r) {
  // The corners are sorted first so that the clamp below yields the point of the rectangle nearest
  // the centre.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const float r2 = r * r;
  const auto squared = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
  // If even the nearest point is farther than r, the shapes do not meet and the answer is 0. All
  // comparisons use squared distances.
  if (squared(std::min(std::max(x1, cx), x2), std::min(std::max(y1, cy), y2)) > r2) return 0;
  // Otherwise the answer is 1 when all four corners are within r and 2 for any other meeting.
  // Example: rectangle (0,0)-(10,10) and circle (5,5) with radius 1: the nearest point is the
  // centre itself, but every corner is at squared distance 50, above 1, so the answer is 2.
  return CornersInside(x1, y1, x2, y2, [&](float x, float y) { return int32_t{squared(x, y) <= r2}; }) == 1 ? 1 : 2;
}

// ---- Collision and instance queries ----

CInstance* CollisionCircle(CInstance* self, float x, float y, float r, int32_t obj, bool precise, bool notMe) {
  // The circle is tested as the ellipse whose bounding box is the square of side 2r around the
  // centre.
  return Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, obj, precise, notMe);
}

// -1 and -2 ask whether self or other is live.
double InstanceNumber(CInstance* self, CInstance* other, int32_t obj) {
  // -1 and -2 are answered here, not by Command_InstanceNumber. The answer is 1 for a live self or
  // other and 0 for a null or non-live one.
  if (obj == -1 || obj == -2) {
    const CInstance* instance = obj == -1 ? self : other;
    return instance != nullptr && instance->IsLive() ? 1.0 : 0.0;
  }
  return Command_InstanceNumber(obj);
}

// ---- Instances ----

void InstanceCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // All three arguments are checked before anything is created. A string in any of them reports
  // the error and answers -1, with no instance made.
  for (int32_t i = 0; i < 3; ++i) {
    if (Arg<Value>(argc, args, i)->Kind() == VALUE_STRING) {
      ReportRuntimeError("instance_create( ) error: Illegal type", false);
      SetReal(result, -1.0);
      return;
    }
  }
  const BuiltinArgs a{argc, args};
  // The object comes from argument 2, truncated; x and y come from arguments 0 and 1 in single
  // precision.
  CInstance* instance = Command_CreateInstance(a.Get<TruncFromReal>(2), a.Get<Single>(0), a.Get<Single>(1));
  // Answers the new instance's id, or -1 when creation gives no instance.
  SetReal(result, instance != nullptr ? instance->i_id : -1.0);
}

double InstanceCopy(CInstance* self, bool perform) {
  CInstance* copy = Command_CopyInstance(self, perform);
  // A failed copy answers 0, not the -1 that instance_create gives.
  return copy != nullptr ? copy->i_id : 0.0;
}

// Empty means that no instance at all, of any object, is found at the point.
bool PositionEmpty(float x, float y) { return Command_InstancePosition(x, y, kSelectAll) == nullptr; }

bool PositionMeeting(CInstance* self, CInstance* other, float x, float y, int32_t obj) {
  return Command_PositionMeeting(x, y, Query_ResolveSelfOther(obj, self, other));
}

// ---- Saved games (each answers -1; an argument of the wrong kind does nothing) ----

void GameSave(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Saving needs exactly one string argument, while loading below accepts extra arguments. The
  // answer is -1 either way.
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
  // Only a real buffer index is used, rounded. The operation's own result is discarded, so the
  // answer is always -1.
  if (argc >= 1 && args[0].Kind() == VALUE_REAL) Operation(Arg<RoundFromReal>(argc, args, 0));
  SetReal(result, -1.0);
}

// ---- Rooms ----

// The room before or after an existing room; -1 for any other index.
template <int32_t (*Neighbour)(int32_t)>
int32_t RoomNeighbour(int32_t room) {
  // The neighbour routine runs only for an existing room. Example: -1 or an index past the last
  // room answers -1 without calling it.
  return Room_Exists(room) ? Neighbour(room) : -1;
}

// Short names for the rules of the table below.
using I = RoundFromReal;
using T = TruncFromReal;
using S = Single;
using F = FlagFromSingle;

// In registration order, which fixes the call numbers.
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
    Bind<"mp_linear_step", &MotionStep<&LinearStep>, Self, S, S, S, Fixed<kMotionAnyObject>, Flag>(),
    Bind<"mp_linear_path", &MotionLinearPath, Self, I, S, S, S, Fixed<kMotionAnyObject>, Flag>(),
    Bind<"mp_linear_step_object", &MotionStep<&LinearStep>, Self, S, S, S, I, Fixed<true>>(),
    Bind<"mp_linear_path_object", &MotionLinearPath, Self, I, S, S, S, I, Fixed<true>>(),
    Bind<"mp_potential_settings", &PotentialSettings, S, S, S, Flag>(),
    Bind<"mp_potential_step", &MotionStep<&PotentialStep>, Self, S, S, S, Fixed<kMotionAnyObject>, Flag>(),
    Bind<"mp_potential_path", &MotionPotentialPath, Self, I, S, S, S, S, Fixed<kMotionAnyObject>, Flag>(),
    Bind<"mp_potential_step_object", &MotionStep<&PotentialStep>, Self, S, S, S, I, Fixed<true>>(),
    Bind<"mp_potential_path_object", &MotionPotentialPath, Self, I, S, S, S, S, I, Fixed<true>>(),
    Bind<"mp_grid_create", &Grid_Create, I, I, I, I, I, I>(),
    Bind<"mp_grid_destroy", &Grid_Destroy, I>(),
    Bind<"mp_grid_clear_all", &Grid_ClearAll, I>(),
    Bind<"mp_grid_clear_cell", &Grid_ClearCell, I, I, I>(),
    Bind<"mp_grid_clear_rectangle", &Grid_ClearRectangle, I, I, I, I, I>(),
    Bind<"mp_grid_add_cell", &Grid_AddCell, I, I, I>(),
    Bind<"mp_grid_get_cell", &Grid_GetCell, I, I, I>(),
    Bind<"mp_grid_add_rectangle", &Grid_AddRectangle, I, I, I, I, I>(),
    {"mp_grid_add_instances", GridAddInstances, 3},
    Bind<"mp_grid_path", &GridPath, I, I, I, I, I, I, Flag>(),
    Bind<"mp_grid_draw", &Grid_Draw, I>(),
    Bind<"mp_grid_to_ds_grid", &Grid_ToDsGrid, I, I>(),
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
    Bind<"transition_define", &TransitionDefine, I, Text>(),
    Bind<"transition_exists", &GR_Transition_Exists, I>(),
    Bind<"sleep", &Sleep, Real>(),
    Bind<"point_in_rectangle", &PointInRectangle, S, S, S, S, S, S>(),
    Bind<"point_in_triangle", &PointInTriangle, S, S, S, S, S, S, S, S>(),
    Bind<"point_in_circle", &PointInCircle, S, S, S, S, S>(),
    Bind<"rectangle_in_rectangle", &RectangleInRectangle, S, S, S, S, S, S, S, S>(),
    Bind<"rectangle_in_triangle", &RectangleInTriangle, S, S, S, S, S, S, S, S, S, S>(),
    Bind<"rectangle_in_circle", &RectangleInCircle, S, S, S, S, S, S, S>(),
};

}  // namespace

// Registers every row of the table in its order. Rows are added only here, so the call numbers
// depend on when this function runs.
void RegisterMotionFunctions() { RegisterBuiltinTable(kMotionBuiltins); }
