// Saved games: the whole running game written into a buffer, and a buffer queued to replace it.
//
// A saved game is four sections of typed values (buffer/Buffer_Typed.h), in order:
//   1. run state: s32 851, game_id, room, the new-room code, transition_kind, score, show_score,
//      the score-caption-set flag, caption_score (string), lives, show_lives, caption_lives
//      (string), health (f64), show_health, caption_health (string), cursor_sprite, the step
//      counter, draw events enabled (all s32 unless said);
//   2. the global variables (SaveGlobalVariables, variable/Variable_Main.h);
//   3. the rooms: s32 slots of the live room array, s32 last instance id, s32 last tile id, then
//      per slot s32 present (1 or 0) and, when present, the room's record (CRoom::SaveState);
//   4. the virtual keys (SaveVirtualKeys, io/IO_Main.h).
//
// A load is never applied while event code runs: game_load and game_load_buffer queue a buffer
// and the frame step applies it first thing in the next step (ApplyQueuedGameLoad).
//
// Ownership: the queue names its buffer by index and serial, so a buffer deleted after it was
// queued is never read. A buffer game_load made from a file is the queue's and is deleted once
// applied; a buffer given to game_load_buffer stays the caller's. Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

// The queue (a member of the room folder's record, room/Room_State.h).
struct SavedGameQueue {
  int32_t queuedIndex = -1;  // the buffer to load at the next step, -1 when none
  uint64_t queuedSerial = 0;
  int32_t fileLoadIndex = -1;  // the queued buffer when game_load made it from a file, else -1
  uint64_t fileLoadSerial = 0;
};

// The first word of sections 1 and 4.
constexpr int32_t kSavedGameMarker = 851;
// The first size of the buffer a save to a file is written into (it grows).
constexpr int32_t kSaveFileBufferSize = 131072;

// Writes the four sections at the buffer's position, each value placed by the buffer's
// alignment. Writes a full fixed-size buffer refuses are lost; the save goes on.
void SaveGame_Write(IBuffer* buffer);
// Applies a saved game read from the buffer's position, section by section, stopping at the
// first that fails; sections read before it stay applied. Section 1 fails on a first word other
// than 851 and changes nothing then; section 3 is read whole before any running room or
// instance is touched, so a damaged one leaves them as they were; section 4 fails on a marker
// other than 851. True when every section loaded.
bool SaveGame_Read(IBuffer* buffer);

// game_save: the sections into a new grow buffer of kSaveFileBufferSize bytes (alignment 1),
// whose bytes up to its position are written to the name in the save area. False when the name
// is refused or the file cannot be written.
bool SaveGameToFile(const char* name);
// game_save_buffer: the sections at the position of buffer `index`; false when no buffer has
// that index.
bool SaveGameToBuffer(int32_t index);
// game_load: the file (the save area's when it exists there, else the game folder's) read into
// a new grow buffer of its size, which is queued. A missing file prints "WARNING: Game load
// failed, %s not found\n" (the path, empty when the file is in neither place) on DebugConsole;
// a buffer the queue refuses is deleted.
void LoadGameFromFile(const char* name);
// game_load_buffer: queues buffer `index`, replacing a buffer queued earlier in the step. While a
// file load is queued it prints "WARNING: Load game being ignored due to load game already
// queued\n", and for an index naming no buffer "WARNING: No buffer available for %d\n", on
// DebugConsole, and answers false.
bool QueueLoadGameFromBuffer(int32_t index);
// The frame step's first act: applies the queued buffer (when it still exists) and empties the
// queue; a buffer made by game_load is deleted. False when nothing was queued or a section
// failed.
bool ApplyQueuedGameLoad();
