// Asynchronous buffer saves and loads: files saved from or loaded into buffers as one request of
// the asynchronous queue, whose result arrives as other event 72 with "id", "status" (1, or 0
// when a file failed) and "error" (0). Calls made between opening and closing a group gather into
// one request; a call outside a group is a request of its own in the group "default".
//
// The file work runs on the main thread, in the queue's pump (AsyncSaveLoad_Process). A save
// copies its bytes when it is called; a load names its buffer by index and serial and is skipped
// (status 0) when that buffer is gone by the pump. Saves land in the save area (a group name is a
// folder there, or a temporary folder the game named); loads read the save area, then the game
// folder. Main thread only.
#pragma once

#include <cstdint>

class HTTP_REQ_CONTEXT;
struct AsyncFileEntry;

// The event number of a finished save or load.
constexpr int32_t kAsyncSaveLoadEvent = 72;

// The open group and the calls gathered for it (one of the two lists at most is not empty), and
// the values kept by the group options. The record owns its texts and lists.
struct BufferAsyncState {
  char* groupName = nullptr;  // null: no group open
  AsyncFileEntry* pendingSaves = nullptr;
  AsyncFileEntry* pendingLoads = nullptr;
  char* subtitle = nullptr;
  char* slotTitle = nullptr;
  bool showDialog = false;
  int32_t savePadIndex = 0;
  int32_t saveSlotSize = 0;

  BufferAsyncState() = default;
  ~BufferAsyncState();
  BufferAsyncState(const BufferAsyncState&) = delete;
  BufferAsyncState& operator=(const BufferAsyncState&) = delete;
};

// Opens a group named `name` (copied). With a group open already: the fatal error "only one
// buffer group at a time", and the open group stays.
void Buffer_AsyncGroupBegin(const char* name);
// Closes the open group and queues its loads, or else its saves, as one request; the request id.
// Fatal, and -1: "no matching buffer_group_begin" with no group open, "no content in group to
// save" with nothing gathered (the group is closed all the same).
int32_t Buffer_AsyncGroupEnd();

// Gathers a save of the buffer's bytes from `offset`, `size` of them (all from the offset when
// negative; the region clamped into the buffer as ExtractRegion clamps it), copied now, into the
// file `name` of the group. Outside a group the request is made at once and its id answered;
// inside, 0. -1 when the index names no buffer, and, after the fatal error "mixing async save
// and loads in the same group", when loads are gathered.
int32_t Buffer_SaveAsync(int32_t buffer, const char* name, int32_t offset, int32_t size);
// Gathers a load of the file `name` of the group into the buffer at `offset` (clamped into
// 0 .. the buffer's size), `size` bytes of it (all when negative); the buffer grows to take them
// whatever its kind. Answers as Buffer_SaveAsync, the fatal error when saves are gathered.
int32_t Buffer_LoadAsync(int32_t buffer, const char* name, int32_t offset, int32_t size);

// The group options: what each takes and what setting it answers.
enum class AsyncOptionValue { Text, Number };
struct AsyncGroupOption {
  const char* name;
  AsyncOptionValue value;
  int32_t result;
};
// The option named exactly `name`; null for none.
const AsyncGroupOption* Buffer_FindAsyncGroupOption(const char* name);
// Keeps the value of an option (`text` for a text option, `number` for the others). "temprloc"
// permits writing below the folder `text` when it lies in the save area or in the game's
// temporary folder, and logs a line and changes nothing for any other folder.
void Buffer_SetAsyncGroupOption(const AsyncGroupOption* option, const char* text, double number);

// The request's hook at every pump: does every file of the request in list order, each failure
// setting the status to 0 while the others are still done, then marks the request finished.
// Nothing once it is finished.
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request);
// The request's completion: the map of "id", "status" and "error" in *outMap; answers 72.
int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap);
