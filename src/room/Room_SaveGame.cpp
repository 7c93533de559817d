#include "room/Room_SaveGame.h"

#include <memory>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "buffer/Buffer_Typed.h"
#include "buffer/IBuffer.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "io/IO_Main.h"
#include "object/Object_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "room/Room_View.h"
#include "support/GameHeader.h"
#include "support/LoadSave.h"
#include "variable/Instance_Class.h"
#include "variable/Variable_Main.h"

namespace {

// ---- Section 1: the run state ----

// The values of section 1, read whole before any is applied.
struct RunValues {
  int32_t room = 0;
  int32_t newRoom = kNewRoomNone;
  int32_t transitionKind = 0;
  int32_t score = 0;
  uint8_t showScore = 0;
  uint8_t captionSet = 0;
  std::string captionScore;
  int32_t lives = 0;
  uint8_t showLives = 0;
  std::string captionLives;
  double health = 0.0;
  uint8_t showHealth = 0;
  std::string captionHealth;
  int32_t cursorSprite = -1;
  int32_t stepCounter = 0;
  bool drawEvents = true;
};

void SaveRunState(BufferWriter& out) {
  const RoomRunState& run = g_room.run;
  out.S32(kSavedGameMarker);
  out.S32(GameHeader_Loaded().gameId);
  out.S32(run.currentIndex);
  out.S32(Run_GetNewRoom());
  out.S32(run.transitionKind);
  out.S32(run.score);
  out.S32(run.showScore);
  out.S32(run.captionSet);
  out.String(run.captionScore.c_str());
  out.S32(run.lives);
  out.S32(run.showLives);
  out.String(run.captionLives.c_str());
  out.F64(run.health);
  out.S32(run.showHealth);
  out.String(run.captionHealth.c_str());
  out.S32(g_room.draw.cursorSprite);
  out.S32(run.stepCounter);
  out.S32(g_graphics.renderStates.drawEvents ? 1 : 0);
}

// A saved text as a caption (a null text as the empty one).
std::string TakeText(BufferReader& in) {
  char* text = in.String();
  std::string result = text != nullptr ? text : "";
  MemoryManager::Free(text);
  return result;
}

bool LoadRunState(BufferReader& in) {
  if (in.S32() != kSavedGameMarker || !in.Ok()) return false;
  RunValues v;
  in.S32();  // the game id: the loaded game's own header keeps it
  v.room = in.S32();
  v.newRoom = in.S32();
  v.transitionKind = in.S32();
  v.score = in.S32();
  v.showScore = in.Flag();
  v.captionSet = in.Flag();
  v.captionScore = TakeText(in);
  v.lives = in.S32();
  v.showLives = in.Flag();
  v.captionLives = TakeText(in);
  v.health = in.F64();
  v.showHealth = in.Flag();
  v.captionHealth = TakeText(in);
  v.cursorSprite = in.S32();
  v.stepCounter = in.S32();
  v.drawEvents = in.Flag() != 0;
  if (!in.Ok()) return false;

  RoomRunState& run = g_room.run;
  run.currentIndex = v.room;
  Run_SetNewRoom(v.newRoom);
  run.transitionKind = v.transitionKind;
  run.score = v.score;
  run.showScore = v.showScore;
  run.captionSet = v.captionSet;
  run.captionScore = std::move(v.captionScore);
  run.lives = v.lives;
  run.showLives = v.showLives;
  run.captionLives = std::move(v.captionLives);
  run.health = v.health;
  run.showHealth = v.showHealth;
  run.captionHealth = std::move(v.captionHealth);
  g_room.draw.cursorSprite = v.cursorSprite;
  run.stepCounter = v.stepCounter;
  GR_SetDrawEvents(v.drawEvents);
  return true;
}

// ---- Section 3: the rooms ----

void SaveRooms(BufferWriter& out) {
  GrowArray<CRoom*>& rooms = g_room.run.rooms;
  out.S32(rooms.Count());
  out.S32(Room_GetLastInstanceId());
  out.S32(Room_GetLastTileId());
  for (int32_t i = 0; i < rooms.Count(); ++i) {
    out.S32(rooms[i] != nullptr ? 1 : 0);
    if (rooms[i] != nullptr) rooms[i]->SaveState(out);
  }
}

// The running rooms go only once the whole section has been read into new rooms, which stay
// out of the object lists and the id map until one of them becomes the current room.
bool LoadRooms(BufferReader& in) {
  const int32_t slots = in.Count(4);
  const int32_t lastInstanceId = in.S32();
  const int32_t lastTileId = in.S32();
  if (!in.Ok()) return false;
  std::vector<std::unique_ptr<CRoom>> loaded(static_cast<size_t>(slots));
  for (std::unique_ptr<CRoom>& slot : loaded) {
    if (in.S32() == 0) continue;
    if (!in.Ok() || in.BytesLeft() < kSavedRoomBytes) return false;
    slot = std::make_unique<CRoom>();
    if (!slot->LoadState(in)) return false;
  }
  if (!in.Ok()) return false;

  // The running instances go: the current room's (out of the id map), whatever else the id map
  // holds, then every room of the array with the instances stored in it. The object lists are
  // emptied first, so no instance has to be looked for in them.
  Object_ClearInstanceLists();
  if (CRoom* current = g_room.run.current) {
    current->DeleteActiveInstances();
    current->DeleteDeactivatedInstances();
  }
  Instance_DeleteAll();
  Room_DeleteLiveRooms();

  GrowArray<CRoom*>& rooms = g_room.run.rooms;
  rooms.SetCount(slots);
  for (int32_t i = 0; i < slots; ++i) rooms[i] = loaded[static_cast<size_t>(i)].release();
  Room_SetLastInstanceId(lastInstanceId);
  Room_SetLastTileId(lastTileId);
  const int32_t index = g_room.run.currentIndex;
  g_room.run.current = index >= 0 && index < slots ? rooms[index] : nullptr;
  Room_UpdateWindowSize();
  if (g_room.run.current != nullptr) Room_EnterStoredRoom(g_room.run.current);
  return true;
}

// The buffer the queue names, when it is still the one that was queued.
IBuffer* QueuedBuffer(int32_t index, uint64_t serial) {
  return index >= 0 && GetBufferSerial(index) == serial ? GetBuffer(index) : nullptr;
}

}  // namespace

void SaveGame_Write(IBuffer* buffer) {
  BufferWriter out(buffer);
  SaveRunState(out);
  SaveGlobalVariables(buffer);
  SaveRooms(out);
  SaveVirtualKeys(buffer);
}

bool SaveGame_Read(IBuffer* buffer) {
  BufferReader in(buffer);
  return LoadRunState(in) && in.Nested(LoadGlobalVariables) && LoadRooms(in) && LoadVirtualKeys(in);
}

bool SaveGameToFile(const char* name) {
  const int32_t index = CreateBuffer(kSaveFileBufferSize, BUFFER_GROW, 1);
  IBuffer* buffer = GetBuffer(index);
  if (buffer == nullptr) return false;
  SaveGame_Write(buffer);
  // Written through the save area's own resolver, which never follows a link out of it.
  const bool written = LoadSave_WriteSaveFile(name, buffer->GetData(), buffer->m_Position);
  DeleteBuffer(index);
  return written;
}

bool SaveGameToBuffer(int32_t index) {
  IBuffer* buffer = GetBuffer(index);
  if (buffer == nullptr) return false;
  SaveGame_Write(buffer);
  return true;
}

void LoadGameFromFile(const char* name) {
  int32_t length = 0;
  void* bytes = nullptr;
  char path[kLoadSavePathSize] = "";
  if (LoadSave_SaveFileExists(name)) {
    bytes = LoadSave_ReadSaveFile(name, &length);
    if (bytes == nullptr) LoadSave_ResolveSavePath(path, sizeof(path), name);
  } else if (LoadSave_GameFileExists(name)) {
    bytes = LoadSave_ReadGameFile(name, &length);
    if (bytes == nullptr) LoadSave_ResolveGamePath(path, sizeof(path), name);
  }
  if (bytes == nullptr) {
    DebugConsole->Output("WARNING: Game load failed, %s not found\n", path);
    return;
  }
  const int32_t index = CreateBuffer(length, BUFFER_GROW, 1);
  if (IBuffer* buffer = GetBuffer(index)) buffer->LoadFromMemory(bytes, length, 0, length, 0);
  MemoryManager::Free(bytes);
  if (!QueueLoadGameFromBuffer(index)) {
    DeleteBuffer(index);
    return;
  }
  g_room.savedGame.fileLoadIndex = index;
  g_room.savedGame.fileLoadSerial = GetBufferSerial(index);
}

bool QueueLoadGameFromBuffer(int32_t index) {
  SavedGameQueue& queue = g_room.savedGame;
  if (queue.fileLoadIndex != -1) {
    DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (GetBuffer(index) == nullptr) {
    DebugConsole->Output("WARNING: No buffer available for %d\n", index);
    return false;
  }
  queue.queuedIndex = index;
  queue.queuedSerial = GetBufferSerial(index);
  return true;
}

bool ApplyQueuedGameLoad() {
  SavedGameQueue& queue = g_room.savedGame;
  if (queue.queuedIndex < 0) return false;
  IBuffer* buffer = QueuedBuffer(queue.queuedIndex, queue.queuedSerial);
  const SavedGameQueue taken = queue;
  queue = SavedGameQueue{};
  const bool loaded = buffer != nullptr && SaveGame_Read(buffer);
  if (QueuedBuffer(taken.fileLoadIndex, taken.fileLoadSerial) != nullptr) DeleteBuffer(taken.fileLoadIndex);
  return loaded;
}
