/*
 * Runs the transitions between rooms over g_room.run: the live room copies by room index, the
 * current room and the carried persistent instances. StartGame resets the game values and enters
 * the first room of the order. GotoRoom is EndRoom followed by StartRoom. EndRoom moves persistent
 * instances into the carried array and then either sets a persistent room aside or deletes it.
 * StartRoom re-enters a stored room or copies a fresh one from the table, places the carried
 * instances, then runs the create, game start and room start events, removing marked instances
 * after each pass.
 */
#include "room/Room_Run.h"

#include <utility>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Main.h"
#include "code/Extension_Main.h"
#include "debug/Debug_NetworkInterface.h"
#include "extension/Extension_Main.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"
#include "object/Event_Names.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "option/Option_Main.h"
#include "particle/Particle_Effect.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"
#include "room/Event_Dispatch.h"
#include "room/Room_Class.h"
#include "room/Room_Draw.h"
#include "room/Room_Main.h"
#include "room/Room_State.h"
#include "room/Room_View.h"
#include "variable/ScriptValue.h"

namespace {

// The other-event numbers of the transitions.
constexpr int32_t kEventGameStart = 2;
constexpr int32_t kEventGameEnd = 3;
constexpr int32_t kEventRoomStart = 4;
constexpr int32_t kEventRoomEnd = 5;

void EmptyCarried() {
  GrowArray<CInstance*>& carried = g_room.run.carried;
  for (int32_t i = 0; i < carried.Count(); ++i) Instance_Delete(carried[i]);
  carried.Clear();
}

// The code runs with the instance as both self and other; the result is released because no caller
// reads it.
void RunCode(CInstance* self, CCode* code) {
  ScriptValue result{};
  Code_ExecuteAndReport(self, self, code, &result);
  ReleaseValue(&result);
}

// The instance of `room`'s active list with `id`, or null.
CInstance* FindInRoom(CRoom* room, int32_t id) {
  // Only the active list is searched, so deactivated instances are never matched.
  for (CInstance* instance = room->m_Active.first; instance != nullptr; instance = instance->i_next) {
    if (instance->i_id == id) return instance;
  }
  return nullptr;
}

// A persistent room left: its instances leave their objects' lists and the id map, and stay in
// the room.
void SetStoredRoomAside(CRoom* room) {
  for (CInstance* instance = room->m_Active.first; instance != nullptr; instance = instance->i_next) {
    // Skipped instances keep their object-list places and ids.
    if (instance->i_marked != 0 || instance->i_persistent != 0) continue;
    if (instance->i_object != nullptr) instance->i_object->RemoveInstance(instance);
    Instance_ForgetId(instance);
  }
  // Deactivated instances are only taken out of the id map, since Room_EnterStoredRoom never puts
  // them in object lists.
  for (CInstance* instance = room->m_Deactivated.first; instance != nullptr; instance = instance->i_next) {
    Instance_ForgetId(instance);
  }
}

// The carried instances join `room`: an instance of the same id takes their state, else a new
// instance is made from them. Each is marked as carried, so that it gets no create event.
void PlaceCarried(CRoom* room) {
  GrowArray<CInstance*>& carried = g_room.run.carried;
  for (int32_t i = 0; i < carried.Count(); ++i) {
    CInstance* from = carried[i];
    // An instance of the same id already in the room takes the carried state instead of being
    // duplicated.
    CInstance* instance = FindInRoom(room, from->i_id);
    if (instance != nullptr) {
      instance->Copy(from, true);
      instance->RebuildPhysicsBody(room);
    } else {
      instance = new CInstance(from->i_x, from->i_y, from->i_id, from->i_objindex, false);
      instance->Copy(from, true);
      instance->RebuildPhysicsBody(room);
      room->m_Active.Insert(instance);
      g_room.instances.idMap.Insert(instance->i_id, instance);
    }
    // The flag tells CreateNewInstances to skip this instance's create event and to clear the
    // flag.
    instance->i_carriedover = 1;
    Instance_Delete(from);
  }
  carried.Free();
}

// The create event and creation code of each instance the fresh copy made, in definition order.
void CreateNewInstances(CRoom* room) {
  // Moving the ids out empties the room's pending list. Lookup by id skips instances that an
  // earlier create event removed from the id map.
  GrowArray<int32_t> ids = std::move(room->m_PendingCreateIds);
  for (int32_t i = 0; i < ids.Count(); ++i) {
    CInstance* instance = Instance_Find(ids[i]);
    if (instance == nullptr) continue;
    if (instance->i_carriedover != 0) {
      instance->i_carriedover = 0;
      continue;
    }
    // Instances marked by earlier create events get neither a create event nor creation code.
    if (instance->i_marked != 0) continue;
    PerformObjectEvent(instance, instance, instance->i_objindex, EVENT_CREATE, 0);
    if (instance->i_creationcode != nullptr) RunCode(instance, instance->i_creationcode);
    instance->i_createdone = 1;
  }
  ids.Free();
}

}  // namespace

void Room_DeleteLiveRooms() {
  GrowArray<CRoom*>& rooms = g_room.run.rooms;
  for (int32_t i = 0; i < rooms.Count(); ++i) {
    // The current room is cleared when it is deleted here, so it never points at a deleted room;
    // the slots stay, set to null.
    if (rooms[i] == g_room.run.current) g_room.run.current = nullptr;
    delete rooms[i];
    rooms[i] = nullptr;
  }
}

void Room_EnterStoredRoom(CRoom* room) {
  for (CInstance* instance = room->m_Active.first; instance != nullptr; instance = instance->i_next) {
    // This mirrors SetStoredRoomAside: deactivated instances rejoin only the id map.
    if (instance->i_deactivated == 0 && instance->i_object != nullptr) instance->i_object->AddInstance(instance);
    g_room.instances.idMap.Insert(instance->i_id, instance);
  }
  for (CInstance* instance = room->m_Deactivated.first; instance != nullptr; instance = instance->i_next) {
    g_room.instances.idMap.Insert(instance->i_id, instance);
  }
}

void FreeCarriedInstances() {
  EmptyCarried();
  g_room.run.carried.Free();
}

RoomRunState::~RoomRunState() {
  for (int32_t i = 0; i < rooms.Count(); ++i) {
    if (rooms[i] == current) current = nullptr;
    delete rooms[i];
    rooms[i] = nullptr;
  }
  for (int32_t i = 0; i < carried.Count(); ++i) Instance_Delete(carried[i]);
  carried.Clear();
}

void Room_RunReset() { Renew(g_room.run); }

int32_t Room_TickSpeed(int32_t noRoom) {
  CRoom* room = g_room.run.current;
  if (room == nullptr) return noRoom;
  // The fix is stored in the room, so a speed of 0 answers 1 and stays 1.
  if (room->m_Speed <= 0) room->m_Speed = 1;
  return room->m_Speed;
}

void Room_CountStep() { ++g_room.run.stepCounter; }

void StartGame() {
  DebugConsole->Output("StartGame()\n");
  ObjectLists_Build();
  RoomRunState& run = g_room.run;
  run.score = 0;
  run.lives = -1;
  g_room.draw.cursorSprite = -1;
  run.stepCounter = 0;
  run.transitionKind = 0;
  RunLibraryInitCode();
  // A failed extension start returns before `started` is set, so a later EndGame does nothing.
  if (!Extension_Initialise()) return;
  run.started = true;
  GR_Window_SetCursor(g_Options.showCursor ? 0 : -1);
  // Each room index gets an empty live slot.
  Room_DeleteLiveRooms();
  run.rooms.SetCount(Room_Count());
  EmptyCarried();
  const int32_t first = Room_First();
  if (first < 0) {
    ShowRuntimeError("The game has no room to start: its room order is empty.", false);
    Run_SetNewRoom(kNewRoomQuit);
    return;
  }
  // A game started for the debugger enters its first room at the debugger's first resume.
  if (!Debug_IsWaitingForStart()) StartRoom(first, true);
  DebugConsole->Output("StartGame() - DONE\n");
  MemoryManager::ReportTotal();
}

void StartRoom(int32_t index, bool first) {
  // The request is cleared first, because pending requests hold back the events run below.
  Run_SetNewRoom(kNewRoomNone);
  if (first) IO_Clear();
  Effect_Clear();
  if (index < 0) return;
  RoomRunState& run = g_room.run;
  // A room index added after StartGame sized the array grows it; index 7 with 5 slots gives 8
  // slots.
  if (index >= run.rooms.Count()) run.rooms.SetCount(int64_t{index} + 1);
  run.currentIndex = index;
  CRoom* room = run.rooms[index];
  // A null slot means the room was never entered or was not persistent when it was left.
  const bool fresh = room == nullptr;
  if (fresh) {
    room = new CRoom();
    run.rooms[index] = room;
    run.current = room;
    room->Copy(Room_Data(index), true);
  } else {
    run.current = room;
    Room_EnterStoredRoom(room);
  }
  Room_UpdateWindowSize();
  PlaceCarried(room);
  if (fresh) CreateNewInstances(room);
  room->RemoveMarked();
  if (first) {
    PerformEventAll(EVENT_OTHER, kEventGameStart);
    room->RemoveMarked();
  }
  if (fresh && room->m_CreationCode != nullptr) {
    // The room creation code runs on a scratch instance with id 0 and object 0 at (0, 0), which is
    // deleted afterwards.
    CInstance* scratch = new CInstance(0.0f, 0.0f, 0, 0, false);
    RunCode(scratch, room->m_CreationCode);
    Instance_Delete(scratch);
  }
  PerformEventAll(EVENT_OTHER, kEventRoomStart);
  room->RemoveMarked();
}

void EndRoom(bool endingGame) {
  RoomRunState& run = g_room.run;
  CRoom* room = run.current;
  if (room == nullptr) return;
  room->RemoveMarked();
  // The pending request is saved and cleared so the end events are not held back, then restored at
  // 591 for the frame loop.
  const int32_t newRoom = Run_GetNewRoom();
  Run_SetNewRoom(kNewRoomNone);
  PerformEventAll(EVENT_OTHER, kEventRoomEnd);
  room->RemoveMarked();
  if (endingGame) {
    PerformEventAll(EVENT_OTHER, kEventGameEnd);
    room->RemoveMarked();
  }
  Run_SetNewRoom(newRoom);
  IO_ClearVirtualKeys();

  EmptyCarried();
  run.carried.Free();
  run.carried.Reserve(10);
  // Persistent instances that are active and unmarked are copied into the carried array and then
  // marked, so RemoveMarked takes them out of the room without a destroy event.
  for (CInstance* instance = room->m_Active.first; instance != nullptr; instance = instance->i_next) {
    if (instance->i_persistent == 0 || instance->i_marked != 0 || instance->i_deactivated != 0) continue;
    CInstance* copy = new CInstance(instance->i_x, instance->i_y, instance->i_id, instance->i_objindex, false);
    copy->Copy(instance, false);
    run.carried.Push(copy);
    instance->i_marked = 1;
  }
  room->RemoveMarked();

  if (room->m_Persistent) {
    SetStoredRoomAside(room);
  } else {
    // The slot is cleared only when it still holds this room, before the room is deleted.
    if (run.currentIndex >= 0 && run.currentIndex < run.rooms.Count() && run.rooms[run.currentIndex] == room) {
      run.rooms[run.currentIndex] = nullptr;
    }
    delete room;
  }
  run.current = nullptr;
}

void GotoRoom(int32_t index) {
  EndRoom(false);
  StartRoom(index, false);
}

void EndGame() {
  RoomRunState& run = g_room.run;
  if (!run.started) return;
  EndRoom(true);
  Room_DeleteLiveRooms();
  run.rooms.Free();
  FreeCarriedInstances();
  run.started = false;
  // The default cursor comes back only when the extensions finalise.
  if (Extension_Finalise()) GR_Window_SetCursor(0);
}

int32_t Run_GetNewRoom() { return g_room.requests.newRoom; }

void Run_SetNewRoom(int32_t code) { g_room.requests.newRoom = code; }

int32_t Run_GetAsyncLoad() { return g_room.requests.asyncLoad; }

void Run_SetAsyncLoad(int32_t mapIndex) { g_room.requests.asyncLoad = mapIndex; }
