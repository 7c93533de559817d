// The room folder's state, one record that the runtime holds (run/Runtime.h): the instances of the
// world, the room table, the drawing state, the pass's requests and the running game. The members
// go in reverse order, so the running game's rooms and carried instances are deleted while the id
// map and the queues they leave are still there. Main thread only.
#pragma once

#include <cstdint>

#include "platform/Hash.h"
#include "room/Room_Draw.h"
#include "room/Room_Main.h"
#include "room/Room_Run.h"
#include "room/Room_SaveGame.h"
#include "variable/Instance_Class.h"

// The instances of the world beside the rooms that own them (room/Instance_Main.cpp).
struct InstanceBook {
  int64_t creationCounter = 0;
  InstanceQueue relink;            // Instance_RelinkQueue
  InstanceQueue depthChange;       // instances whose depth changed
  InstanceQueue activationChange;  // Instance_ActivationQueue
  CInstance* drawing = nullptr;
};

// The last id Instance_Find looked up and what the id map gave for it, good while the map's
// version is the one it was found at.
struct InstanceLookup {
  int32_t id = -1;
  uint64_t version = 0;
  CInstance* found = nullptr;
};

struct InstanceWorld {
  InstanceIdMap idMap{512, kHashKeep};  // entries never own their instances
  InstanceLookup lastFound;               // Instance_Find
  InstanceBook book;
};

// The requests of the pass (the restart loop sets them back at the start of every pass).
struct RoomRequests {
  int32_t newRoom = kNewRoomNone;
  int32_t asyncLoad = -1;  // async_load
};

struct RoomState {
  InstanceWorld instances;
  RoomTableState table;
  RoomDrawState draw;
  RoomRequests requests;
  RoomRunState run;
  SavedGameQueue savedGame;
};
extern RoomState& g_room;
