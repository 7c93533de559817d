/*
 * Carries events to their handlers. The object and instance entries first test for a pending room
 * change, then PerformEvent looks the handler up through FindEventHandler and runs it inside a
 * nesting guard and an event scope. Whole-room walks and object-list walks feed that same path one
 * instance at a time. Time-line moments skip the lookup and run their script or handler directly.
 */
#include "room/Event_Dispatch.h"

#include "base/ErrorSink.h"
#include "code/Script_Main.h"
#include "object/Event_Class.h"
#include "object/Event_State.h"
#include "room/Room_Class.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "timeline/TimeLine_Main.h"
#include "variable/ScriptValue.h"

namespace {

// Whether a pending room change lets this event through.
bool PassesRoomChange(const CInstance* self, int32_t kind) {
  // With no change pending every event passes; while one is pending, a create event with a null
  // self is still held back.
  return !Event_RoomChangePending() || (kind == EVENT_CREATE && self != nullptr && self->i_persistent != 0);
}

}  // namespace

bool Event_RoomChangePending() { return Run_GetNewRoom() != kNewRoomNone; }

CEvent* FindEventHandler(int32_t objectIndex, int32_t kind, int32_t number, int32_t* found) {
  // Set before the lookup, so a missing object still leaves objectIndex in `found`.
  if (found != nullptr) *found = objectIndex;
  const CObject* object = Object_Find(objectIndex);
  if (object == nullptr) return nullptr;
  return object->FindHandler(kind, number, found);
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t number) {
  int32_t found = objectIndex;
  CEvent* handler = FindEventHandler(objectIndex, kind, number, &found);
  if (handler == nullptr) return;
  // The scope below is declared after the guard, so on return the previous event is restored
  // before the nesting count drops.
  EventNesting nesting(kMaxEventNesting);
  if (!nesting.Entered()) {
    ReportRuntimeError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                       true);
    return;
  }
  // Uses `found`, not objectIndex: a parent's handler run for a child names the parent as the
  // event's object.
  EventScope scope(found, kind, number);
  handler->Execute(self, other);
}

void PerformObjectEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t number) {
  if (!PassesRoomChange(self, kind)) return;
  PerformEvent(self, other, objectIndex, kind, number);
}

void PerformInstanceEvent(CInstance* self, CInstance* other, int32_t kind, int32_t number) {
  if (self == nullptr) return;
  PerformObjectEvent(self, other, self->i_objindex, kind, number);
}

void PerformEventAll(int32_t kind, int32_t number) {
  if (Event_RoomChangePending() || g_room.run.current == nullptr) return;
  for (CInstance* instance = g_room.run.current->m_Active.first; instance != nullptr;) {
    // Read before the event runs, so the walk goes on from the link as it stood before the
    // handler.
    CInstance* next = instance->i_next;
    // Tested per instance because a handler earlier in the walk may request a room change.
    if (instance->IsLive() && PassesRoomChange(instance, kind)) {
      PerformEvent(instance, instance, instance->i_objindex, kind, number);
    }
    instance = next;
  }
}

void PerformTimelineEvent(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment) {
  if (Event_RoomChangePending()) return;
  const CTimeLine* line = TimeLine_Data(timeLine);
  // `moment` indexes the line's entries; the event number below is that entry's time.
  if (line == nullptr || moment < 0 || moment >= line->GetCount()) return;
  const TimeLineAction action = line->GetEvent(moment);
  EventScope scope(timeLine, kEventTypeTimeLine, line->GetTime(moment));
  if (TimeLine_IsScriptAction(action)) {
    ScriptValue result{};
    Script_Execute(TimeLine_ActionScript(action), self, other, 0, &result, nullptr);
    // Frees whatever the script left in the result.
    ReleaseValue(&result);
  } else if (CEvent* event = TimeLine_ActionEvent(action)) {
    event->Execute(self, other);
  }
}

void Event_DispatchObjectList(int32_t kind, int32_t number) {
  // Taken before the walk, so instances that visited handlers create (stamped later) are passed
  // over in this phase.
  const int64_t stamp = Instance_TakeDispatchStamp();
  Event_WalkObjectList(kind, number, stamp,
                       [kind, number](CInstance* instance) { PerformInstanceEvent(instance, instance, kind, number); });
}

bool RunLibraryInitCode() { return false; }

void FreeLibraryInitCode() {}
