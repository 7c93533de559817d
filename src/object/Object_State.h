// The object folder's state: the object table with its names, the event object lists and the
// collision pairs built from it, the current event, and the buffers the event names are written
// into. One record; Renew puts it back to a fresh one, releasing the objects, their handlers and
// the lists. Main thread only.
#pragma once

#include <cstdint>

#include "object/Event_Names.h"
#include "platform/Hash.h"
#include "platform/NameTable.h"

class CObject;

// The event numbers kept per kind in the event object lists (0..255); a number outside them
// always has an empty list.
constexpr int32_t kEventObjectNumbers = 256;

// One collision pair: the first object has (or inherits) a collision handler for the second.
struct CollisionPair {
  int32_t first;
  int32_t second;
  CObject* firstObject;
  CObject* secondObject;  // null when that index has no record
};

struct CollisionPairList {
  int32_t count = 0;
  int32_t capacity = 0;
  CollisionPair* pairs = nullptr;  // memory-manager block of `capacity` records
};

// The objects listed for one (kind, number).
struct EventObjectEntry {
  int32_t* objects = nullptr;  // memory-manager block of `capacity` indices
  int32_t capacity = 0;
};

// The event object lists and the collision pairs (object/Object_Lists.h). Frees its blocks.
struct ObjectListState {
  ObjectListState() = default;
  ~ObjectListState();
  ObjectListState(const ObjectListState&) = delete;
  ObjectListState& operator=(const ObjectListState&) = delete;

  EventObjectEntry entries[kEventKindCount][kEventObjectNumbers];
  int32_t counts[kEventKindCount][kEventObjectNumbers] = {};
  CollisionPairList collisionPairs;
};

// The current event (object/Event_State.h).
struct EventState {
  int32_t type = 0;
  int32_t number = 0;
  int32_t object = 0;
  int32_t action = 0;  // stays 0 while events run
  int32_t nesting = 0;
};

// The buffers the event and key names are formatted into (object/Event_Names.h).
struct EventNameText {
  char event[512] = {};  // event names and descriptions
  char key[64] = {};
  // Mouse, other and asynchronous names are built into their own tables.
  char numbered[3][64][32] = {};
};

struct ObjectState {
  ObjectState();
  // Deletes every object (with its handlers) and frees the lists.
  ~ObjectState();
  ObjectState(const ObjectState&) = delete;
  ObjectState& operator=(const ObjectState&) = delete;

  // The object table: object index -> record (512 buckets), owning the records. Records go in and
  // out through Object_TableInsert, Object_TableRemove and Object_TableClear, which keep the name
  // of the record at each index in step (none for an index without a record or a name).
  Hash<CObject> table{512, kHashDelete};
  NameTable names;
  int32_t count = 0;         // object slots: the chunk's count plus objects added since
  uint32_t spriteFlags = 0;  // see Object_SpriteFlagBits
  // How many times the parent links were set (Object_LinkParents): whoever keeps an answer drawn
  // from the parents sees a change by it.
  uint32_t parentLinks = 0;
  ObjectListState lists;
  EventState event;
  // Set while an action runs relative to its instance; argument_relative reads it.
  bool actionRelative = false;
  EventNameText nameText;
};
extern ObjectState& g_object;
