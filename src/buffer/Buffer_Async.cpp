/*
 * Buffer save and load calls become entries that Gathered pushes onto the front of the pending
 * list of their kind in g_buffer.async. Because of that, a request works through its files in the
 * reverse order of the calls. With no group open, the list is handed at once to Queue under the
 * name "default"; otherwise it waits for Buffer_AsyncGroupEnd. Each request carries
 * AsyncSaveLoad_Process, which saves or loads every file and then marks the request finished, and
 * AsyncSaveLoad_Complete, which builds the result map. The group options write into the same
 * shared state.
 */
#include "buffer/Buffer_Async.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "buffer/Buffer_State.h"
#include "buffer/IBuffer.h"
#include "os/OS_Paths.h"
#include "platform/MemoryManager.h"
#include "support/LoadSave.h"
#include "support/LoadSave_Request.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_File.h"

namespace {

constexpr AsyncGroupOption kOptions[] = {
    {"subtitle", AsyncOptionValue::Text, 1},    {"slottitle", AsyncOptionValue::Text, 1},
    {"showdialog", AsyncOptionValue::Number, 1}, {"temprloc", AsyncOptionValue::Text, 0},
    {"savepadindex", AsyncOptionValue::Number, 0}, {"saveslotsize", AsyncOptionValue::Number, 0},
};

void ReplaceText(char** slot, const char* text) {
  // The old text is freed first, and a null text leaves the option empty.
  MemoryManager::Free(*slot);
  *slot = text != nullptr ? MemoryManager::DuplicateText(text) : nullptr;
}

// Queues the list as one request and answers its id; the list belongs to the request.
int32_t Queue(bool save, AsyncFileEntry* list, const char* groupName, bool group) {
  auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(list, groupName, save, group, AsyncSaveLoad_Complete,
                                                  AsyncSaveLoad_Process);
  return request->m_id;
}

// Takes the gathered list of one kind and makes the request; outside a group at once.
int32_t Gathered(AsyncFileEntry* entry, bool save) {
  BufferAsyncState& a = g_buffer.async;
  // A reference to the state's own pointer, so the assignments below change the pending list
  // itself.
  AsyncFileEntry*& list = save ? a.pendingSaves : a.pendingLoads;
  entry->next = list;
  list = entry;
  // Inside a group the entry waits on the list, and the caller is answered 0.
  if (a.groupName != nullptr) return 0;
  AsyncFileEntry* files = list;
  // The state lets go of the list before queuing, so the request alone holds the entries.
  list = nullptr;
  return Queue(save, files, "default", false);
}

// path = head + "/" + tail; false when it does not fit `capacity` bytes.
bool JoinPath(std::string* out, const char* head, const char* tail, size_t capacity) {
  *out = std::string(head != nullptr ? head : "") + "/" + (tail != nullptr ? tail : "");
  // A path exactly `capacity` characters long is refused: with capacity 8, "ab/cdef" (7) fits and
  // "ab/cdefg" (8) does not.
  return out->size() < capacity;
}

// Each file's path, the group's folder and its name, is mapped into the save area (or a folder
// the game was permitted to write into) as every save is; a refused path fails that file.
bool SaveFiles(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
  // Outside a group the folder is "default", so the file "slot1" is written as "default/slot1".
  bool ok = true;
  for (AsyncFileEntry* e = r->m_files; e != nullptr; e = e->next) {
    std::string path;
    if (!JoinPath(&path, r->m_groupName, e->fileName, kLoadSavePathSize) ||
        !LoadSave_WriteSaveFile(path.c_str(), e->data, e->size)) {
      ok = false;
    }
  }
  return ok;
}

bool LoadFiles(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
  bool ok = true;
  for (AsyncFileEntry* e = r->m_files; e != nullptr; e = e->next) {
    IBuffer* buffer = GetBuffer(e->buffer);
    // A buffer deleted since the call (its slot perhaps holding another by now) takes nothing.
    if (buffer == nullptr || GetBufferSerial(e->buffer) != e->bufferSerial) {
      ok = false;
      continue;
    }
    std::string path;
    if (!JoinPath(&path, r->m_groupName, e->fileName, kLoadSavePathSize)) {
      ok = false;
      continue;
    }
    int length = 0;
    // A file in the save area wins over a game file of the same path.
    void* bytes = LoadSave_SaveFileExists(path.c_str()) ? LoadSave_ReadSaveFile(path.c_str(), &length)
                                                        : LoadSave_ReadGameFile(path.c_str(), &length);
    if (bytes == nullptr) {
      ok = false;
      continue;
    }
    // Source offset 0 and a count of e->size, where a negative count means the whole file, copied
    // with growth allowed: a 10-byte buffer, offset 8 and a 6-byte file need 14 bytes, so the
    // buffer is resized to 14.
    CopyMemoryToBuffer(buffer, bytes, length, 0, e->size, e->offset, true, false, false);
    MemoryManager::Free(bytes);
  }
  return ok;
}

}  // namespace

// Frees whatever is still held when the state goes away, including the lists of a group never
// closed.
BufferAsyncState::~BufferAsyncState() {
  MemoryManager::Free(groupName);
  AsyncFileEntry_FreeList(pendingSaves);
  AsyncFileEntry_FreeList(pendingLoads);
  MemoryManager::Free(subtitle);
  MemoryManager::Free(slotTitle);
}

void Buffer_AsyncGroupBegin(const char* name) {
  BufferAsyncState& a = g_buffer.async;
  if (a.groupName != nullptr) {
    FatalError("only one buffer group at a time");
    return;
  }
  // A null name is stored as the empty text, so the non-null pointer alone marks a group as open.
  a.groupName = MemoryManager::DuplicateText(name != nullptr ? name : "");
}

int32_t Buffer_AsyncGroupEnd() {
  BufferAsyncState& a = g_buffer.async;
  if (a.groupName == nullptr) {
    FatalError("no matching buffer_group_begin");
    return -1;
  }
  int32_t id = -1;
  const bool empty = a.pendingLoads == nullptr && a.pendingSaves == nullptr;
  if (!empty) {
    // Saves and loads are never gathered together, so an absence of loads means these are saves.
    const bool save = a.pendingLoads == nullptr;
    AsyncFileEntry* files = save ? a.pendingSaves : a.pendingLoads;
    a.pendingSaves = nullptr;
    a.pendingLoads = nullptr;
    id = Queue(save, files, a.groupName, true);
  }
  MemoryManager::Free(a.groupName);
  a.groupName = nullptr;
  // The error comes after the group is freed, so the state is already closed if FatalError
  // returns.
  if (empty) FatalError("no content in group to save");
  return id;
}

int32_t Buffer_SaveAsync(int32_t index, const char* name, int32_t offset, int32_t size) {
  IBuffer* buffer = GetBuffer(index);
  if (buffer == nullptr) return -1;
  if (g_buffer.async.pendingLoads != nullptr) {
    FatalError("mixing async save and loads in the same group");
    return -1;
  }
  auto* entry = new AsyncFileEntry{};
  entry->fileName = MemoryManager::DuplicateText(name != nullptr ? name : "");
  int length = 0;
  // With wrap off, the offset is clamped into the buffer and the count cut to what follows it:
  // from a 100-byte buffer, offset 90 with size 20 gives 10 bytes.
  buffer->ExtractRegion(&entry->data, &length, offset, size, false);
  entry->size = length;
  return Gathered(entry, true);
}

int32_t Buffer_LoadAsync(int32_t index, const char* name, int32_t offset, int32_t size) {
  IBuffer* buffer = GetBuffer(index);
  if (buffer == nullptr) return -1;
  if (g_buffer.async.pendingSaves != nullptr) {
    FatalError("mixing async save and loads in the same group");
    return -1;
  }
  auto* entry = new AsyncFileEntry{};
  entry->buffer = index;
  // The serial is taken now, so LoadFiles can tell this buffer from a later one in the same slot.
  entry->bufferSerial = GetBufferSerial(index);
  entry->fileName = MemoryManager::DuplicateText(name != nullptr ? name : "");
  entry->size = size;
  // In a 50-byte buffer, offset 80 becomes 50 (the end) and -5 becomes 0.
  entry->offset = std::clamp(offset, 0, buffer->m_Size);
  return Gathered(entry, false);
}

const AsyncGroupOption* Buffer_FindAsyncGroupOption(const char* name) {
  if (name == nullptr) return nullptr;
  for (const AsyncGroupOption& o : kOptions) {
    // The name must match exactly, with case.
    if (std::strcmp(o.name, name) == 0) return &o;
  }
  return nullptr;
}

void Buffer_SetAsyncGroupOption(const AsyncGroupOption* option, const char* text, double number) {
  if (option == nullptr) return;
  BufferAsyncState& a = g_buffer.async;
  // The option is chosen by its name, not its address.
  const std::string name = option->name;
  if (name == "subtitle") {
    ReplaceText(&a.subtitle, text);
  } else if (name == "slottitle") {
    ReplaceText(&a.slotTitle, text);
  } else if (name == "showdialog") {
    // Any positive number turns the dialog on; zero and negatives turn it off.
    a.showDialog = number > 0.0;
  } else if (name == "savepadindex") {
    // The clamp comes before the cast because converting an out-of-range double to int32 is
    // undefined: 3e9 becomes 2147483647.
    a.savePadIndex = static_cast<int32_t>(std::clamp(number, -2147483648.0, 2147483647.0));
  } else if (name == "saveslotsize") {
    a.saveSlotSize = static_cast<int32_t>(std::clamp(number, -2147483648.0, 2147483647.0));
  } else if (name == "temprloc") {
    // Only the save area and the game's own temporary folder may be named: a game must not be
    // able to open any folder of the player's for writing.
    char full[kLoadSavePathSize];
    char* temp = File_GetTempDirectory();
    // The check runs on the form OS_FullPath gives, and that same form is what gets permitted.
    const bool inside = text != nullptr && OS_FullPath(text, full, sizeof(full)) &&
                        (LoadSave_InDirectory(full, GetSaveDirectory()) || LoadSave_InDirectory(full, temp));
    MemoryManager::Free(temp);
    if (inside) {
      LoadSave_PermitWrite(full, true);
    } else {
      DebugConsole->Output("temprloc '%s' is outside the save area and the temporary folder: ignored\n",
                           text != nullptr ? text : "");
    }
  }
}

void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  // A request pumped again after finishing does no file work twice.
  if (r->m_status == kRequestFinished) return;
  const bool ok = r->m_save ? SaveFiles(r) : LoadFiles(r);
  // Only a failure changes the file status; success keeps the request's own value.
  if (!ok) r->m_fileStatus = 0;
  r->m_status = kRequestFinished;
}

int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  const auto* r = static_cast<const ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  *outMap = CreateDsMap({{"id", static_cast<double>(r->m_id), nullptr},
                         {"status", static_cast<double>(r->m_fileStatus), nullptr},
                         {"error", static_cast<double>(r->m_error), nullptr}});
  return kAsyncSaveLoadEvent;
}
