/*
 * Answers the debugger link's read commands. Debug_ReadCommand picks a body by command number;
 * each body reads its fields from a DebugRequest and writes little-endian fields into the reply
 * buffer. Anything that needs values, instances, containers or pixels goes through the installed
 * reply hooks. A reply is framed by Debug_BeginReply, which rewinds the buffer and writes a zero
 * length, and Debug_EndReply, which patches that length in, so every body must be written between
 * the two. File-local state holds the hooks, the thread that installed them (the only one where
 * watches run) and the array-id table, whose entries keep their arrays referenced until
 * Debug_ForgetReplyIds.
 */
#include "debug/Debug_GameData.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "debug/Debug_Log.h"
#include "debug/Debug_NetworkInterface.h"
#include "debug/Debug_State.h"
#include "debug/Profiler.h"
#include "support/FrameLoop.h"

namespace {

constexpr int32_t kStatusFrameRateNone = INT32_MIN;
constexpr uint32_t kStatusProfilerBit = 0x1;
constexpr uint32_t kStatusNoSleepBit = 0x2;
// Sent in place of a buffer's size when the index names no buffer, or names the reply buffer
// itself.
constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;

// A length of zero or less writes nothing, so callers can pass a computed padding of 0 or an empty
// text without a check.
void WriteRaw(IBuffer* reply, const void* bytes, int32_t length) {
  if (length > 0) reply->WriteBytes(bytes, 1, length);
}

// The length field counts the closing zero byte: "abc" is sent as u32 4, the three bytes and a 0,
// and an empty text as u32 1 and a lone 0.
void WriteText(IBuffer* reply, const std::string& text) {
  Debug_WriteU32(reply, static_cast<uint32_t>(text.size() + 1));
  WriteRaw(reply, text.data(), static_cast<int32_t>(text.size()));
  const uint8_t zero = 0;
  WriteRaw(reply, &zero, 1);
}

// The reply hooks, the thread that installed them and the array-id table.
struct DebugRepliesState {
  DebugReplyHooks hooks;
  std::thread::id mainThread = std::this_thread::get_id();
  std::vector<ScriptValue> arrays;  // id - 1 -> a value holding one reference to the array
  // Maps each array to its id, so asking again for an array already in the table answers its id
  // without taking another reference.
  std::unordered_map<const ValueArray*, uint64_t> ids;
};
DebugRepliesState g_replies;

constexpr int32_t kArrayRowsSent = 10;
constexpr int32_t kBufferPageBytes = 1024;
const char kUnableToEvaluate[] = "Unable to evaluate";

// A count read from the request, cut to the items of at least `itemBytes` bytes that can follow.
uint32_t BoundedCount(DebugRequest* request, uint64_t itemBytes) {
  int32_t count = 0;
  request->S32(&count);
  if (count <= 0) return 0;
  // Each item needs at least itemBytes bytes, so the count is cut to what could still arrive: a
  // count of 100 with 40 bytes left and 8-byte items answers 5. A failed or non-positive count
  // answers 0.
  const uint64_t fit = request->Remaining() / itemBytes;
  return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(count), fit));
}

}  // namespace

const uint8_t* DebugRequest::Bytes(uint64_t count, uint64_t* answered) {
  const uint64_t n = std::min<uint64_t>(count, m_reader.Remaining());
  // Null when the reader has no data. Otherwise the position is taken before the skip, so the
  // pointer is at the first of the n answered bytes.
  const uint8_t* at = m_reader.Data() != nullptr ? m_reader.Data() + m_reader.Position() : nullptr;
  m_reader.Skip(n);
  *answered = n;
  return at;
}

DebugRequest::DebugRequest(const uint8_t* bytes, int32_t length)
    : m_reader(const_cast<uint8_t*>(bytes), length > 0 && bytes != nullptr ? static_cast<uint64_t>(length) : 0) {
  m_reader.Skip(16);
}

void Debug_BeginReply(IBuffer* reply, uint32_t command) {
  // Rewinding lets the same buffer be reused: each reply overwrites the last one from offset 0.
  // The second word is the length placeholder at offset 4 that Debug_EndReply fills.
  reply->Seek(0, 0);
  Debug_WriteU32(reply, kDebugMagic);
  Debug_WriteU32(reply, 0);
  Debug_WriteU32(reply, command);
}

int32_t Debug_EndReply(IBuffer* reply) {
  // The position counts every byte written since the rewind, header included, so it is the reply's
  // total length.
  const int32_t length = reply->m_Position;
  Debug_FillPlaceholder(reply, 4, static_cast<uint32_t>(length));
  return length;
}

void Debug_WriteU32(IBuffer* reply, uint32_t value) { WriteRaw(reply, &value, 4); }
void Debug_WriteS32(IBuffer* reply, int32_t value) { WriteRaw(reply, &value, 4); }
void Debug_WriteU64(IBuffer* reply, uint64_t value) { WriteRaw(reply, &value, 8); }
void Debug_WriteF64(IBuffer* reply, double value) { WriteRaw(reply, &value, 8); }
void Debug_WriteF32(IBuffer* reply, float value) { WriteRaw(reply, &value, 4); }

void Debug_WriteString(IBuffer* reply, const char* text) { WriteText(reply, text != nullptr ? text : "<null>"); }

void Debug_WriteBlock(IBuffer* reply, const void* bytes, int32_t length) {
  if (length < 0 || bytes == nullptr) length = 0;
  Debug_WriteU32(reply, static_cast<uint32_t>(length));
  WriteRaw(reply, bytes, length);
  const uint8_t zeros[4] = {};
  // Pads to a multiple of 4: length 5 adds (4 - 1) & 3 = 3 zero bytes, and length 8 adds (4 - 0) &
  // 3 = 0.
  WriteRaw(reply, zeros, (4 - (length & 3)) & 3);
}

int32_t Debug_WritePlaceholder(IBuffer* reply) {
  const int32_t position = reply->m_Position;
  Debug_WriteU32(reply, 0);
  return position;
}

void Debug_FillPlaceholder(IBuffer* reply, int32_t position, uint32_t value) {
  // Does nothing unless all four bytes lie inside the buffer's size. The sum is taken in 64 bits
  // so a position near INT32_MAX cannot wrap.
  if (position < 0 || int64_t{position} + 4 > reply->m_Size) return;
  std::memcpy(reply->GetData() + position, &value, 4);
}

void Debug_ReadCommand(int32_t type, IBuffer* reply, DebugRequest* request) {
  switch (type) {
    case 1: Debug_WriteStatus(request, reply); return;
    case 7: Debug_WriteInstances(request, reply); return;
    case 9: Debug_EvaluateWatches(request, reply); return;
    case 10: Debug_WriteGameState(request, reply); return;
    case 11: Debug_WriteArrays(request, reply); return;
    case 12: Debug_WriteDataStructures(request, reply); return;
    case 15: Debug_WriteBufferPages(request, reply); return;
    case 16: Debug_SetDataStructureEntry(request, reply); return;
    case 17: Debug_WritePixels(request, reply); return;
    default: DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", type); return;
  }
}

void Debug_WriteStatus(DebugRequest* request, IBuffer* reply) {
  uint32_t a = 0, switches = 0;
  request->U32(&a);
  request->U32(&switches);
  DebuggerState& d = g_Debug.debugger;
  Debug_WriteU32(reply, Debug_IsPaused() ? 1 : 0);
  Debug_WriteU32(reply, a);
  // With no frame counted the mean is not a number, which truncates to the most negative integer.
  int32_t rate = kStatusFrameRateNone;
  if (d.frameCount > 0) {
    const double mean = std::trunc(d.frameRateSum / d.frameCount);
    // Converts only in-range means, because converting an out-of-range double to int32_t is
    // undefined.
    if (mean >= INT32_MIN && mean <= INT32_MAX) rate = static_cast<int32_t>(mean);
  }
  // Reset so the next status averages only the frames counted after this one.
  d.frameRateSum = 0.0;
  d.frameCount = 0;
  Debug_WriteS32(reply, rate);
  Debug_WriteU32(reply, Debug_MemoryInUse(reply));
  Debug_WriteU64(reply, 0);
  Debug_WriteLog(reply);
  // The switches are applied after the frame-rate fields are written. The profiler's block comes
  // last, after its enable state has been set.
  CProfiler::SetEnabled((switches & kStatusProfilerBit) != 0);
  FrameLoop_SetSleep((switches & kStatusNoSleepBit) == 0);
  CProfiler::SendToDebugger(reply);
}

int64_t Debug_GetHeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  // glibc's mallinfo2: bytes in allocated chunks plus bytes in mmapped blocks.
  return static_cast<int64_t>(info.uordblks) + static_cast<int64_t>(info.hblkhd);
}

uint32_t Debug_MemoryInUse(const IBuffer* reply) {
  int64_t bytes = Debug_GetHeapInUse();
  bytes -= Debug_ServerBufferBytes();
  bytes -= reply != nullptr ? reply->m_Size : 0;
  bytes -= Debug_LogCapacity();
  if (bytes < 0) bytes = 0;
  // Clamped into u32 range, because the debugger's buffers and the log are subtracted from a heap
  // figure that may be smaller.
  if (bytes > UINT32_MAX) bytes = UINT32_MAX;
  return static_cast<uint32_t>(bytes);
}

void Debug_WriteLog(IBuffer* reply) { WriteText(reply, Debug_TakeLog()); }

void Debug_WriteLastError(IBuffer* reply) {
  std::string text;
  // Swapping empties the stored error, so each error is sent at most once.
  text.swap(g_Debug.debugger.lastError);
  WriteText(reply, text);
}

bool Debug_ReadBlock(DebugRequest* request, std::string* text) {
  uint32_t length = 0;
  if (!request->U32(&length)) return false;
  uint64_t answered = 0;
  const uint8_t* bytes = request->Bytes(length, &answered);
  const char* chars = reinterpret_cast<const char*>(bytes);
  // Returns true even when fewer bytes came than the length claimed; the text is cut at the first
  // NUL within what came, so a 6-byte block "abc\0xy" gives "abc".
  text->assign(chars != nullptr ? chars : "", chars != nullptr ? strnlen(chars, answered) : 0);
  return true;
}

// ---- Hooks ----

void Debug_SetReplyHooks(const DebugReplyHooks* hooks) {
  g_replies.hooks = hooks != nullptr ? *hooks : DebugReplyHooks{};
  // Watches are evaluated only on the thread recorded here.
  g_replies.mainThread = std::this_thread::get_id();
}

const DebugReplyHooks& Debug_ReplyHooks() { return g_replies.hooks; }

bool Debug_OnMainThread() { return std::this_thread::get_id() == g_replies.mainThread; }

// ---- Array ids ----

uint64_t Debug_ArrayId(const ScriptValue* array) {
  // Non-arrays answer 0, which never names an entry because ids start at 1.
  if (array == nullptr || array->Kind() != VALUE_ARRAY || array->arr == nullptr) return 0;
  const auto found = g_replies.ids.find(array->arr);
  if (found != g_replies.ids.end()) return found->second;
  // A full table is emptied first: every earlier id stops resolving and the new array gets id 1.
  if (static_cast<int32_t>(g_replies.arrays.size()) >= kDebugArrayIdLimit) Debug_ForgetReplyIds();
  ScriptValue held{};
  CopyValue(&held, array);
  g_replies.arrays.push_back(held);
  // The id is the table's new size, so entry id - 1 holds the array.
  const uint64_t id = g_replies.arrays.size();
  g_replies.ids.emplace(array->arr, id);
  return id;
}

ValueArray* Debug_ArrayById(uint64_t id) {
  // Id 0 and any id past the table's size answer null, which the array command reports as 0 rows.
  if (id == 0 || id > g_replies.arrays.size()) return nullptr;
  return g_replies.arrays[id - 1].arr;
}

void Debug_ForgetReplyIds() {
  g_replies.ids.clear();
  std::vector<ScriptValue> arrays;
  arrays.swap(g_replies.arrays);
  for (ScriptValue& value : arrays) ReleaseValue(&value);
}

int32_t Debug_ArrayIdCount() { return static_cast<int32_t>(g_replies.arrays.size()); }

// ---- Command bodies ----

void Debug_WriteInstances(DebugRequest* request, IBuffer* reply) {
  const uint32_t count = BoundedCount(request, 4);
  Debug_WriteU32(reply, count);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    request->S32(&id);
    Debug_WriteU32(reply, static_cast<uint32_t>(id));
    // When the hook writes nothing, a lone u32 0 follows the id.
    if (!g_replies.hooks.writeInstance(reply, id)) Debug_WriteU32(reply, 0);
  }
}

namespace {

// The name-and-offsets lists of a watch record; false when the request ended inside them.
bool ReadPatches(DebugRequest* request, std::vector<DebugWatchPatch>* out) {
  // Each patch needs at least 8 bytes: its name's length and its offset count.
  const uint32_t count = BoundedCount(request, 8);
  for (uint32_t i = 0; i < count; ++i) {
    DebugWatchPatch patch;
    if (!Debug_ReadBlock(request, &patch.name)) return false;
    const uint32_t offsets = BoundedCount(request, 4);
    patch.offsets.resize(offsets);
    // Offsets start at 0 after the resize. A short request is caught by the Ok check that ends
    // this function, not per read.
    for (uint32_t& offset : patch.offsets) request->U32(&offset);
    out->push_back(std::move(patch));
  }
  return request->Ok();
}

// One watch record; false when the request ended before it was whole.
bool ReadWatch(DebugRequest* request, DebugWatch* watch) {
  std::string unused;
  // The block after the id is read only to skip it.
  if (!request->U32(&watch->id) || !Debug_ReadBlock(request, &unused)) return false;
  uint32_t length = 0;
  if (!request->U32(&length)) return false;
  uint64_t answered = 0;
  const uint8_t* code = request->Bytes(length, &answered);
  // Code shorter than its stated length makes the whole record fail.
  if (answered < length) return false;
  if (code != nullptr) watch->code.assign(code, code + answered);
  if (!ReadPatches(request, &watch->variables) || !ReadPatches(request, &watch->functions)) return false;
  const uint32_t strings = BoundedCount(request, 4);
  for (uint32_t i = 0; i < strings; ++i) {
    std::string text;
    if (!Debug_ReadBlock(request, &text)) return false;
    watch->strings.push_back(std::move(text));
  }
  const uint32_t offsets = BoundedCount(request, 4);
  watch->stringOffsets.resize(offsets);
  for (uint32_t& offset : watch->stringOffsets) request->U32(&offset);
  return request->Ok();
}

}  // namespace

void Debug_EvaluateWatches(DebugRequest* request, IBuffer* reply) {
  const uint32_t count = BoundedCount(request, 4);
  // The count is patched at the end to the records actually read: reading stops at the first
  // incomplete watch, so only whole watches are answered.
  const int32_t countAt = Debug_WritePlaceholder(reply);
  uint32_t written = 0;
  for (uint32_t i = 0; i < count; ++i) {
    DebugWatch watch;
    if (!ReadWatch(request, &watch)) break;
    ++written;
    Debug_WriteU32(reply, watch.id);
    // Off the main thread, no hook evaluates the watch; its value is written as the string "Unable
    // to evaluate".
    if (Debug_OnMainThread()) {
      g_replies.hooks.evaluateWatch(watch, reply);
    } else {
      // Script code never runs on the worker thread.
      ScriptValue text{};
      SetString(&text, kUnableToEvaluate);
      g_replies.hooks.writeValue(reply, &text);
      ReleaseValue(&text);
    }
  }
  Debug_FillPlaceholder(reply, countAt, written);
}

void Debug_WriteGameState(DebugRequest* request, IBuffer* reply) {
  uint32_t flags = 0;
  request->U32(&flags);
  const bool paused = Debug_IsPaused();
  Debug_WriteU32(reply, paused ? 1 : 0);
  if (!paused) {
    g_replies.hooks.writeRunningState(reply, flags);
    return;
  }
  Debug_WriteU32(reply, Debug_MemoryInUse(reply));
  Debug_WriteU64(reply, 0);
  g_replies.hooks.writePausedState(reply, flags);
}

void Debug_WriteArrays(DebugRequest* request, IBuffer* reply) {
  // 12 bytes per item: a u64 id and an s32 first row.
  const uint32_t count = BoundedCount(request, 12);
  Debug_WriteU32(reply, count);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t id = 0;
    int32_t first = 0;
    request->U64(&id);
    request->S32(&first);
    Debug_WriteU64(reply, id);
    const ValueArray* array = Debug_ArrayById(id);
    const int32_t rows = array != nullptr ? array->rowCount : 0;
    int32_t sent = 0;
    // With 25 rows, first 20 sends 5 rows and first 30 sends none. A negative first with 8 rows
    // sends all 8 from row 0, and with 25 rows sends none.
    if (first < 0) {
      first = 0;
      sent = rows <= kArrayRowsSent ? rows : 0;
    } else {
      sent = std::min(std::max(rows - first, 0), kArrayRowsSent);
    }
    Debug_WriteU32(reply, static_cast<uint32_t>(rows));
    Debug_WriteU32(reply, static_cast<uint32_t>(first));
    Debug_WriteU32(reply, static_cast<uint32_t>(sent));
    // The array is never null here: an unknown id gives rows 0, so sent is 0.
    for (int32_t r = first; r < first + sent; ++r) {
      const ValueRow& row = array->rows[r];
      Debug_WriteU32(reply, static_cast<uint32_t>(row.length));
      for (int32_t e = 0; e < row.length; ++e) g_replies.hooks.writeValue(reply, &row.elements[e]);
    }
  }
}

void Debug_WriteDataStructures(DebugRequest* request, IBuffer* reply) {
  const uint32_t count = BoundedCount(request, 12);
  Debug_WriteU32(reply, count);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t kind = 0, index = 0, start = 0;
    request->S32(&kind);
    request->S32(&index);
    request->S32(&start);
    Debug_WriteU32(reply, static_cast<uint32_t>(kind));
    Debug_WriteU32(reply, static_cast<uint32_t>(index));
    // The reply shows a negative start as 0, but the hook receives the start as sent.
    Debug_WriteU32(reply, static_cast<uint32_t>(std::max(start, 0)));
    g_replies.hooks.writeContents(reply, kind, index, start);
  }
}

void Debug_WriteBufferPages(DebugRequest* request, IBuffer* reply) {
  const uint32_t count = BoundedCount(request, 8);
  Debug_WriteU32(reply, count);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t index = 0;
    uint32_t page = 0;
    request->S32(&index);
    request->U32(&page);
    Debug_WriteU32(reply, static_cast<uint32_t>(index));
    IBuffer* buffer = GetBuffer(index);
    // The reply itself is never copied into itself.
    if (buffer == nullptr || buffer == reply) {
      Debug_WriteU32(reply, kNoBuffer);
      continue;
    }
    const int64_t size = std::max(buffer->m_Size, 0);
    // A page past the end falls back to the last page: size 2500 with page 5 gives 5120 ≥ 2500, so
    // offset (2499 / 1024) * 1024 = 2048 and 452 bytes are sent. Size 0 gives offset 0 and no
    // bytes.
    int64_t offset = int64_t{page} * kBufferPageBytes;
    if (offset >= size) offset = size > 0 ? ((size - 1) / kBufferPageBytes) * kBufferPageBytes : 0;
    const int32_t bytes = static_cast<int32_t>(std::clamp<int64_t>(size - offset, 0, kBufferPageBytes));
    Debug_WriteU32(reply, static_cast<uint32_t>(size));
    Debug_WriteU32(reply, static_cast<uint32_t>(buffer->m_Type));
    Debug_WriteU32(reply, static_cast<uint32_t>(buffer->m_Alignment));
    Debug_WriteU32(reply, static_cast<uint32_t>(buffer->m_Position));
    Debug_WriteU32(reply, static_cast<uint32_t>(offset));
    Debug_WriteU32(reply, static_cast<uint32_t>(bytes));
    if (bytes > 0) WriteRaw(reply, buffer->GetData() + offset, bytes);
  }
}

void Debug_SetDataStructureEntry(DebugRequest* request, IBuffer* reply) {
  int32_t kind = 0, index = 0, entry = 0, second = 0, valueKind = 0;
  request->S32(&kind);
  request->S32(&index);
  request->S32(&entry);
  request->S32(&second);
  request->S32(&valueKind);
  ScriptValue value{};
  bool ok = false;
  if (valueKind == VALUE_STRING) {
    std::string text;
    ok = Debug_ReadBlock(request, &text);
    SetString(&value, text.c_str());
  } else {
    double real = 0;
    ok = request->F64(&real);
    SetReal(&value, real);
  }
  // The hook runs only when every read succeeded. The value is released after it returns, whatever
  // the outcome.
  ok = ok && request->Ok() && g_replies.hooks.setEntry(kind, index, entry, second, &value);
  ReleaseValue(&value);
  Debug_WriteU32(reply, ok ? 1 : 0);
}

void Debug_WritePixels(DebugRequest* request, IBuffer* reply) {
  const uint32_t count = BoundedCount(request, 8);
  Debug_WriteU32(reply, count);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    uint32_t texture = 0;
    request->S32(&id);
    request->U32(&texture);
    // A nonzero texture field selects a texture id, zero a surface id. When the hook writes
    // nothing, an s32 -1 stands alone for that item.
    if (!g_replies.hooks.writePixels(reply, id, texture != 0)) Debug_WriteS32(reply, -1);
  }
}

void Debug_WriteSurfaceInfo(IBuffer* reply, bool wanted) {
  if (!wanted) {
    Debug_WriteU32(reply, 0);
    return;
  }
  const int32_t textures = g_replies.hooks.textureCount();
  Debug_WriteS32(reply, textures);
  // Nothing follows a non-positive texture count.
  if (textures <= 0) return;
  Debug_WriteS32(reply, g_replies.hooks.applicationSurface());
  std::vector<int32_t> ids;
  g_replies.hooks.surfaceIds(&ids);
  Debug_WriteU32(reply, static_cast<uint32_t>(ids.size()));
  for (int32_t id : ids) Debug_WriteS32(reply, id);
}
