/*
 * Keeps the game's room table in g_room.table: the definition rooms by room index, a name table of
 * the same length, and the room order. Room_LoadChunk replaces the whole table from the room
 * chunk. Room_Add and Room_Duplicate append a slot named "__newroom<index>", and Room_Assign swaps
 * a slot's room in place. Lookups go through Room_Data's range check, and first, last, previous
 * and next are linear searches of the order.
 */
#include "room/Room_Main.h"

#include <cstdio>

#include "base/BoundedReader.h"
#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/GameData_Code.h"
#include "platform/Renew.h"
#include "room/Room_Class.h"
#include "room/Room_Draw.h"
#include "room/Room_State.h"

namespace {

// Deletes each room, then frees the room array and the names; Room_LoadChunk calls it before
// refilling the table.
void DestroyRooms() {
  for (int32_t i = 0; i < g_room.table.rooms.Count(); ++i) delete g_room.table.rooms[i];
  g_room.table.rooms.Free();
  g_room.table.names.FreeAll();
}

// Appends `room` under "__newroom<index>" and answers its index.
int32_t AppendRoom(CRoom* room) {
  // The new index comes from the name count, and the room array is set to that count before the
  // push, so both arrays end one longer; with 5 names the room lands in slot 5 as "__newroom5".
  const int32_t index = g_room.table.names.Count();
  char name[128];
  std::snprintf(name, sizeof(name), "__newroom%d", index);
  g_room.table.names.Add(name);
  g_room.table.rooms.SetCount(index);
  g_room.table.rooms.Push(room);
  return index;
}

// Compiles `code` under `name`; on failure shows the compiler's error and answers false.
bool CompileRoomCode(CCode* code, const char* name) {
  // Null code or code already compiled counts as success, so rooms without code never fail here.
  if (code == nullptr || code->m_compiled) return true;
  if (code->Compile(name)) return true;
  char message[2048];
  const char* error = Code_GetLastError();
  // A null compiler error becomes an empty string, so the message still has its heading.
  std::snprintf(message, sizeof(message), "COMPILATION ERROR in room script\n%s", error != nullptr ? error : "");
  ShowRuntimeError(message, false);
  return false;
}

}  // namespace

RoomTableState::~RoomTableState() {
  for (int32_t i = 0; i < rooms.Count(); ++i) delete rooms[i];
}

bool Room_LoadChunk(BoundedReader& chunk, int32_t headerVersion) {
  uint32_t count = 0;
  // The count must fit the int32_t indexes used below, and chunk.Fits must accept that many 4-byte
  // entries.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the room chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  // The old table is destroyed only after the count checks pass, so a rejected count leaves the
  // previous rooms in place.
  DestroyRooms();
  g_room.table.rooms.SetCount(count);
  // Sizes the name table to the count, with null names until each room is read.
  g_room.table.names.Set(static_cast<int32_t>(count) - 1, nullptr);
  // LoadFromData is given a reader starting at position 0 over ImageSize bytes, and each entry's
  // offset is taken against it.
  const BoundedReader image = chunk.At(0, chunk.ImageSize());
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    // Entry i follows the 4-byte count at 4 + 4 * i, computed in 64 bits.
    chunk.ReadAt(4 + 4ull * i, &offset);
    // A zero offset leaves the slot null and its name null.
    if (offset == 0) continue;
    CRoom* room = new CRoom();
    g_room.table.rooms[static_cast<int32_t>(i)] = room;
    // On failure the rooms read so far, this one included, stay in the table.
    if (!room->LoadFromData(image, offset, headerVersion)) return false;
    g_room.table.names.Set(static_cast<int32_t>(i), room->m_Name);
  }
  return true;
}

void Room_ResetGlobals() {
  // Rebuilding the record runs its destructor, which deletes every room, and resets the order and
  // both id counters.
  Renew(g_room.table);
  g_room.draw.gui = GuiSettings{};
}

bool Room_Prepare() {
  DebugConsole->Output("Room_Prepare() \n");
  // A code chunk in the game data means the code is already compiled.
  if (CodeChunkPresent()) return true;
  char name[1024];
  for (int32_t i = 0; i < g_room.table.rooms.Count(); ++i) {
    CRoom* room = g_room.table.rooms[i];
    if (room == nullptr) continue;
    const char* roomName = room->m_Name != nullptr ? room->m_Name : "";
    // Only non-empty creation code text is compiled.
    if (room->m_CreationCodeText != nullptr && room->m_CreationCodeText[0] != '\0') {
      std::snprintf(name, sizeof(name), "Room.%s", roomName);
      if (!CompileRoomCode(room->m_CreationCode, name)) return false;
    }
    const RoomDefinition* definition = room->Definition();
    if (definition == nullptr) continue;
    for (int32_t j = 0; j < definition->instances.Count(); ++j) {
      const int32_t codeIndex = definition->instances[j].codeIndex;
      // A negative code index means the instance definition has no creation code.
      if (codeIndex < 0) continue;
      std::snprintf(name, sizeof(name), "Instance.%s.%d", roomName, j);
      if (!CompileRoomCode(Code_Get(codeIndex), name)) return false;
    }
  }
  return true;
}

int32_t Room_Count() { return g_room.table.rooms.Count(); }

bool Room_Exists(int32_t index) { return Room_Data(index) != nullptr; }

CRoom* Room_Data(int32_t index) {
  if (index < 0 || index >= g_room.table.rooms.Count()) return nullptr;
  return g_room.table.rooms[index];
}

const char* Room_GetName(int32_t index) {
  if (!Room_Exists(index)) return "<undefined>";
  const char* name = g_room.table.names.Name(index);
  return name != nullptr ? name : "<undefined>";
}

int32_t Room_FindByName(const char* name) { return g_room.table.names.FindFirst(name); }

int32_t Room_First() { return g_room.table.order.GetLength() > 0 ? g_room.table.order[0] : -1; }

int32_t Room_Last() {
  return g_room.table.order.GetLength() > 0 ? g_room.table.order[g_room.table.order.GetLength() - 1] : -1;
}

int32_t Room_Previous(int32_t room) {
  // Starting at 1 gives the first entry no predecessor; the first match from the front wins.
  for (int32_t i = 1; i < g_room.table.order.GetLength(); ++i) {
    if (g_room.table.order[i] == room) return g_room.table.order[i - 1];
  }
  return -1;
}

int32_t Room_Next(int32_t room) {
  // Starting at the second-to-last entry gives the last entry no successor. The search runs
  // backwards, so with the order {3, 5, 3, 8}, Room_Next(3) answers 8.
  for (int32_t i = g_room.table.order.GetLength() - 2; i >= 0; --i) {
    if (g_room.table.order[i] == room) return g_room.table.order[i + 1];
  }
  return -1;
}

int32_t Room_Add() {
  CRoom* room = new CRoom();
  room->MakeBlankDefinition();
  return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t index) {
  const CRoom* source = Room_Data(index);
  if (source == nullptr) return -1;
  CRoom* room = new CRoom();
  // The room is flagged as owning its definition before the copy; Room_Assign leaves the flag
  // unset and shares the definitions.
  room->m_OwnsDefinition = 1;
  room->Copy(source, false);
  return AppendRoom(room);
}

bool Room_Assign(int32_t destination, int32_t source) {
  const CRoom* from = Room_Data(source);
  if (from == nullptr || !Room_Exists(destination)) return false;
  // The table room takes the settings and shares the definitions; instances are made from them
  // when the room starts, so none is made here.
  CRoom* room = new CRoom();
  // The copy is made before the old room is deleted, so assigning a room to itself reads from a
  // room that still exists.
  room->Copy(from, false);
  delete g_room.table.rooms[destination];
  g_room.table.rooms[destination] = room;
  return true;
}

void Room_SetLastInstanceId(int32_t id) { g_room.table.lastInstanceId = id; }

int32_t Room_GetLastInstanceId() { return g_room.table.lastInstanceId; }

void Room_SetLastTileId(int32_t id) { g_room.table.lastTileId = id; }

int32_t Room_GetLastTileId() { return g_room.table.lastTileId; }
