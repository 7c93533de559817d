/*
 * Writes the machine's state into an IBuffer for the debugger link: single values, data structure
 * contents, instances, variable lists, the call stack, and the running and paused summaries. The
 * debugger can also overwrite data structure entries and evaluate watches. When a count is not
 * known in advance, a placeholder is written and filled in once the items are out. Paused
 * summaries and watches read g_VM.current only while the debugger's pause loop holds the machine.
 * A watch's code is copied and patched with the current variable ids, function indexes and string
 * pushes, then run with errors suppressed, after which the machine's flags and current context are
 * put back.
 */
#include "code/VM_Debug.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Base_State.h"
#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/VM_Breakpoints.h"
#include "code/VM_Exec.h"
#include "code/VM_Format.h"
#include "code/VM_State.h"
#include "debug/Debug_GameData.h"
#include "debug/Debug_State.h"
#include "platform/Hash.h"
#include "support/Support_Data_Structures.h"
#include "variable/Instance_Class.h"
#include "variable/Instance_Select.h"
#include "variable/Variable_Main.h"

namespace {

// VMCodeAddress never produces this value: its high half is at most 0x80000000.
constexpr uint64_t kNoCodeRunning = 0xFFFFFFFFFFFFFFFFull;
// The word count written ahead of the graphics hook's output.
constexpr uint32_t kGraphicsStateWords = 35;
constexpr uint32_t kWatchStringPush = 0xC0070000u;
// Every bit outside the id; PatchWatch keeps these when it writes a new id.
constexpr uint32_t kVariableFlagBits = ~kVarIdMask;
const char kUnableToEvaluate[] = "Unable to evaluate";

// Debugger flags of the state summaries.
constexpr uint32_t kSendInstances = 0x01;
constexpr uint32_t kSendGraphics = 0x02;
constexpr uint32_t kSendSurfaces = 0x04;
constexpr uint32_t kSendGlobals = 0x08;
constexpr uint32_t kSendLocals = 0x10;
constexpr uint32_t kSendSelf = 0x20;
constexpr uint32_t kSendCallStack = 0x40;

uint32_t InstanceId(const CInstance* instance) {
  return instance != nullptr ? static_cast<uint32_t>(instance->i_id) : 0;
}

DataStructureState& Ds() { return DsState(); }

}  // namespace

// ---- Values ----

void WriteValueForDebugger(const ScriptValue* value, IBuffer* buffer) {
  // The kind always comes first, and the payload depends on it. For any other kind, only the kind
  // is sent.
  Debug_WriteU32(buffer, value->kind);
  switch (value->Kind()) {
    case VALUE_REAL: Debug_WriteF64(buffer, value->real); return;
    // A null string is sent as an empty one.
    case VALUE_STRING: Debug_WriteString(buffer, value->str != nullptr ? value->str : ""); return;
    case VALUE_ARRAY: Debug_WriteU64(buffer, Debug_ArrayId(value)); return;
    case VALUE_INT64: Debug_WriteU64(buffer, static_cast<uint64_t>(value->i64)); return;
    case VALUE_INT32: Debug_WriteS32(buffer, value->i32); return;
    case VALUE_PTR: Debug_WriteU64(buffer, value->bits); return;
    default: return;
  }
}

int32_t WriteRangeHeader(IBuffer* buffer, int32_t total, int32_t* start) {
  Debug_WriteU32(buffer, static_cast<uint32_t>(total));
  int32_t count = 0;
  // A negative start asks for everything. That is sent only when total is at most
  // kDebugRangeLimit; otherwise the count is 0.
  if (*start < 0) {
    *start = 0;
    count = total <= kDebugRangeLimit ? total : 0;
  } else {
    const int64_t left = int64_t{total} - *start;
    // For a total of 10 and a start of 4, the count is 6, capped at kDebugRangeLimit.
    count = static_cast<int32_t>(left > kDebugRangeLimit ? kDebugRangeLimit : left);
  }
  Debug_WriteU32(buffer, static_cast<uint32_t>(count));
  return count;
}

// ---- Containers ----

void GetDSList(IBuffer* buffer, int32_t index, int32_t start) {
  const CDS_List* list = Ds().lists.Get(index);
  // A missing structure gets only kDebugMissing, with no range header.
  if (list == nullptr) return Debug_WriteU32(buffer, kDebugMissing);
  const int32_t count = WriteRangeHeader(buffer, list->Size(), &start);
  for (int32_t i = 0; i < count; ++i) WriteValueForDebugger(list->GetItem(start + i), buffer);
}

void GetDSStack(IBuffer* buffer, int32_t index, int32_t start) {
  const CDS_Stack* stack = Ds().stacks.Get(index);
  if (stack == nullptr) return Debug_WriteU32(buffer, kDebugMissing);
  const int32_t count = WriteRangeHeader(buffer, stack->Size(), &start);
  // Position 0 is the top of the stack. For size 5 and start 0, slots 4, 3, 2 and so on are sent.
  for (int32_t i = 0; i < count; ++i) WriteValueForDebugger(&stack->Slot(stack->Size() - 1 - start - i), buffer);
}

void GetDSQueue(IBuffer* buffer, int32_t index, int32_t start) {
  const CDS_Queue* queue = Ds().queues.Get(index);
  if (queue == nullptr) return Debug_WriteU32(buffer, kDebugMissing);
  const int32_t count = WriteRangeHeader(buffer, queue->Size(), &start);
  // Positions count from the head index, so position 0 is the front of the queue.
  for (int32_t i = 0; i < count; ++i) WriteValueForDebugger(&queue->Slot(queue->HeadIndex() + start + i), buffer);
}

void GetDSPriority(IBuffer* buffer, int32_t index, int32_t start) {
  const CDS_Priority* priority = Ds().priorities.Get(index);
  if (priority == nullptr) return Debug_WriteU32(buffer, kDebugMissing);
  const int32_t count = WriteRangeHeader(buffer, priority->Size(), &start);
  for (int32_t i = 0; i < count; ++i) {
    WriteValueForDebugger(&priority->Value(start + i), buffer);
    // The priority's eight payload bytes as a real, whatever its kind.
    double real = 0;
    // memcpy reinterprets the bits as a double without breaking aliasing rules.
    std::memcpy(&real, &priority->Priority(start + i).bits, sizeof(real));
    Debug_WriteF64(buffer, real);
  }
}

void GetDSMap(IBuffer* buffer, int32_t index, int32_t start) {
  const CDS_Map* map = Ds().maps.Get(index);
  if (map == nullptr) return Debug_WriteU32(buffer, kDebugMissing);
  const int32_t size = map->Size();
  // The requested start is kept for the log line, because WriteRangeHeader may rewrite start.
  const int32_t first = start;
  const int32_t count = WriteRangeHeader(buffer, size, &start);
  HashIterator<DsMapEntry> it;
  DsMapEntry* entry = it.Begin(map->GetHash());
  // A map has no positions of its own. Skipping start entries in iteration order gives the same
  // positions that SetDSMapEntry counts.
  for (int32_t skipped = 0; entry != nullptr && skipped < start; ++skipped) entry = it.Next();
  for (int32_t i = 0; i < count; ++i) {
    if (entry == nullptr) {
      DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, first, count);
      // An iteration that ends early is logged, and nothing is written for the remaining counted
      // pairs.
      continue;
    }
    WriteValueForDebugger(&entry->key, buffer);
    WriteValueForDebugger(&entry->value, buffer);
    entry = it.Next();
  }
}

void GetDSGrid(IBuffer* buffer, int32_t index, int32_t column) {
  const CDS_Grid* grid = Ds().grids.Get(index);
  if (grid == nullptr) return Debug_WriteU32(buffer, kDebugMissing);
  const int32_t width = grid->Width(), height = grid->Height();
  int32_t first = 0, columns = 0;
  if (column < 0) {
    // A negative column asks for all columns, but only when width × height is within
    // kDebugGridCellLimit. A column inside the grid sends just that column. A column past the
    // width sends none.
    columns = int64_t{width} * height <= kDebugGridCellLimit ? width : 0;
  } else if (column < width) {
    first = column;
    columns = 1;
  }
  Debug_WriteU32(buffer, static_cast<uint32_t>(width));
  Debug_WriteU32(buffer, static_cast<uint32_t>(height));
  Debug_WriteU32(buffer, static_cast<uint32_t>(columns));
  for (int32_t x = first; x < first + columns; ++x) {
    // Cells are written column by column, each column from top to bottom.
    for (int32_t y = 0; y < height; ++y) WriteValueForDebugger(&grid->Cell(x, y), buffer);
  }
}

namespace {

// Replaces a slot's value with a copy of `value` (copied first: `value` may live in the slot).
void Replace(ScriptValue* slot, const ScriptValue* value) {
  ScriptValue copy{};
  CopyValue(&copy, value);
  ReleaseValue(slot);
  *slot = copy;
}

bool InRange(int32_t position, int32_t size) { return position >= 0 && position < size; }

}  // namespace

bool SetDSListEntry(int32_t index, int32_t position, const ScriptValue* value) {
  CDS_List* list = Ds().lists.Get(index);
  if (list == nullptr || !InRange(position, list->Size())) return false;
  Replace(list->ItemToWrite(position), value);
  return true;
}

bool SetDSStackEntry(int32_t index, int32_t position, const ScriptValue* value) {
  CDS_Stack* stack = Ds().stacks.Get(index);
  if (stack == nullptr || !InRange(position, stack->Size())) return false;
  // Positions count from the top, as in GetDSStack.
  stack->Slots().Store(stack->Size() - 1 - position, value);
  return true;
}

bool SetDSQueueEntry(int32_t index, int32_t position, const ScriptValue* value) {
  CDS_Queue* queue = Ds().queues.Get(index);
  if (queue == nullptr || !InRange(position, queue->Size())) return false;
  queue->Slots().Store(queue->HeadIndex() + position, value);
  return true;
}

bool SetDSPriorityEntry(int32_t index, int32_t position, const ScriptValue* value) {
  CDS_Priority* priority = Ds().priorities.Get(index);
  if (priority == nullptr || !InRange(position, priority->Size())) return false;
  priority->Values().Store(position, value);
  return true;
}

bool SetDSMapEntry(int32_t index, int32_t position, const ScriptValue* value) {
  CDS_Map* map = Ds().maps.Get(index);
  if (map == nullptr || !InRange(position, map->Size())) return false;
  HashIterator<DsMapEntry> it;
  DsMapEntry* entry = it.Begin(map->GetHash());
  // The walk uses the same order as GetDSMap, so the position the debugger saw is the entry that
  // gets replaced.
  for (int32_t i = 0; entry != nullptr && i < position; ++i) entry = it.Next();
  if (entry == nullptr) return false;
  Replace(&entry->value, value);
  return true;
}

bool SetDSGridEntry(int32_t index, int32_t x, int32_t y, const ScriptValue* value) {
  CDS_Grid* grid = Ds().grids.Get(index);
  if (grid == nullptr || !grid->InRange(x, y)) return false;
  grid->SetCell(x, y, value);
  return true;
}

// Kinds: 0 list, 1 map, 2 stack, 3 queue, 4 priority, 5 grid. Any other kind writes nothing.
void GetDSContents(IBuffer* buffer, int32_t kind, int32_t index, int32_t start) {
  switch (kind) {
    case 0: return GetDSList(buffer, index, start);
    case 1: return GetDSMap(buffer, index, start);
    case 2: return GetDSStack(buffer, index, start);
    case 3: return GetDSQueue(buffer, index, start);
    case 4: return GetDSPriority(buffer, index, start);
    case 5: return GetDSGrid(buffer, index, start);
    default: return;
  }
}

bool SetDSEntry(int32_t kind, int32_t index, int32_t entry, int32_t second, const ScriptValue* value) {
  switch (kind) {
    case 0: return SetDSListEntry(index, entry, value);
    case 1: return SetDSMapEntry(index, entry, value);
    case 2: return SetDSStackEntry(index, entry, value);
    case 3: return SetDSQueueEntry(index, entry, value);
    case 4: return SetDSPriorityEntry(index, entry, value);
    // Only grids use `second`, as the y of the cell.
    case 5: return SetDSGridEntry(index, entry, second, value);
    default: return false;
  }
}

// ---- Variables and instances ----

void WriteVariableListForDebugger(IBuffer* buffer, const CVariableList* list, bool send) {
  // The count slot is written even when nothing is sent, so the record keeps its shape. It is then
  // left as Debug_WritePlaceholder wrote it.
  const int32_t countAt = Debug_WritePlaceholder(buffer);
  if (!send || list == nullptr) return;
  uint32_t count = 0;
  // Variables are sent bucket by bucket, following each bucket's chain.
  for (const VariableNode* head : list->m_Buckets) {
    for (const VariableNode* node = head; node != nullptr; node = node->bucketNext) {
      Debug_WriteU32(buffer, static_cast<uint32_t>(node->id));
      WriteValueForDebugger(&node->value, buffer);
      ++count;
    }
  }
  Debug_FillPlaceholder(buffer, countAt, count);
}

void WriteInstanceForDebugger(IBuffer* buffer, CInstance* in) {
  // A dirty bounding box is recomputed first, so the box fields sent are current.
  if (in->i_bboxdirty != 0) Compute_BoundingBox(in);
  DebugInstanceExtras extra;
  // Sprite and physics-body values come from the reply hook, not from the instance.
  Debug_ReplyHooks().instanceExtras(in, &extra);
  auto u32 = [buffer](uint32_t v) { Debug_WriteU32(buffer, v); };
  auto s32 = [buffer](int32_t v) { Debug_WriteS32(buffer, v); };
  auto f32 = [buffer](float v) { Debug_WriteF32(buffer, v); };
  u32(static_cast<uint32_t>(in->i_id));
  u32(static_cast<uint32_t>(in->i_objindex));
  // The record's field order is fixed; reordering any write shifts every field after it.
  for (float v : {in->i_x, in->i_y, in->i_direction, in->i_friction, in->i_gravity, in->i_gravitydir, in->i_hspeed,
                  in->i_vspeed, in->i_speed, in->i_xprevious, in->i_yprevious}) {
    f32(v);
  }
  u32(static_cast<uint32_t>(in->i_spriteindex));
  f32(in->i_imagealpha);
  f32(in->i_imageangle);
  u32(static_cast<uint32_t>(in->i_imageblend));
  f32(in->i_imageindex);
  u32(static_cast<uint32_t>(in->GetImageNumber()));
  f32(in->i_imagespeed);
  f32(in->i_imagescalex);
  f32(in->i_imagescaley);
  for (int32_t alarm = 0; alarm < kAlarmCount; ++alarm) u32(static_cast<uint32_t>(in->GetAlarm(alarm)));
  u32(static_cast<uint32_t>(in->i_pathindex));
  f32(in->i_pathposition);
  f32(in->i_pathpositionprevious);
  u32(static_cast<uint32_t>(in->i_pathend));
  f32(in->i_pathscale);
  f32(in->i_pathspeed);
  f32(in->i_pathorientation);
  f32(in->i_xstart);
  f32(in->i_ystart);
  u32(in->i_persistent);
  f32(in->i_depth);
  u32(in->i_visible);
  s32(in->i_maskindex);
  u32(in->i_solid);
  // The box is kept as left, top, right, bottom; the record sends top, bottom, left, right.
  s32(in->i_bbox[1]);
  s32(in->i_bbox[3]);
  s32(in->i_bbox[0]);
  s32(in->i_bbox[2]);
  for (float v : {extra.spriteWidth, extra.spriteHeight, extra.spriteXOffset, extra.spriteYOffset}) f32(v);
  u32(extra.bodyActive);
  u32(extra.bodyFixedRotation);
  f32(extra.bodyAngle);
  for (float v : {extra.linearVelocityX, extra.linearVelocityY, extra.speedX, extra.speedY, extra.positionX,
                  extra.positionY, extra.angularVelocity}) {
    f32(v);
  }
  u32(extra.bullet);
  f32(extra.centreX);
  f32(extra.centreY);
  u32(extra.dynamic);
  u32(extra.kinematic);
  f32(extra.inertia);
  f32(extra.mass);
  u32(extra.asleep);
  u32(static_cast<uint32_t>(in->i_timelineindex));
  u32(in->i_timelinerunning);
  f32(in->i_timelinespeed);
  f32(in->i_timelineposition);
  u32(in->i_timelineloop);
  WriteVariableListForDebugger(buffer, in->i_variables, true);
}

void WriteInstanceListForDebugger(IBuffer* buffer, bool send) {
  const int32_t countAt = Debug_WritePlaceholder(buffer);
  if (!send) return;
  uint32_t count = 0;
  // Instances are sent in room order, with the id and object index of each.
  for (const CInstance* instance = Instance_RoomFirst(); instance != nullptr; instance = instance->i_next) {
    Debug_WriteU32(buffer, static_cast<uint32_t>(instance->i_id));
    Debug_WriteU32(buffer, static_cast<uint32_t>(instance->i_objindex));
    ++count;
  }
  Debug_FillPlaceholder(buffer, countAt, count);
}

void WriteDsCountsForDebugger(IBuffer* buffer) {
  const DataStructureState& ds = Ds();
  // This order (lists, stacks, maps, queues, priorities, grids) differs from the kind numbers of
  // GetDSContents.
  for (int32_t count : {ds.lists.Count(), ds.stacks.Count(), ds.maps.Count(), ds.queues.Count(),
                        ds.priorities.Count(), ds.grids.Count()}) {
    Debug_WriteU32(buffer, static_cast<uint32_t>(count));
  }
}

void WriteGraphicsStateForDebugger(IBuffer* buffer, bool send) {
  // When not sending, a single 0 stands for an empty state.
  if (!send) return Debug_WriteU32(buffer, 0);
  Debug_WriteU32(buffer, kGraphicsStateWords);
  Debug_ReplyHooks().writeGraphicsState(buffer);
}

// A linear search for the entry whose words are these. The answer names that entry's offset 0, or
// 0 when none matches, which no entry's address can be.
uint64_t VMDebugCodeAddress(const uint32_t* words) {
  if (words == nullptr) return 0;
  for (int32_t i = 0; i < Code_DebugCount(); ++i) {
    const char* name = nullptr;
    uint32_t* entryWords = nullptr;
    int32_t size = 0;
    if (Code_DebugEntry(i, &name, &entryWords, &size) && entryWords == words) return VMCodeAddress(i, 0);
  }
  return 0;
}

void WriteCallStackForDebugger(IBuffer* buffer, const VMExecContext* c, bool send) {
  // With no context, or no call stack asked for, only kDebugMissing is sent.
  if (!send || c == nullptr) return Debug_WriteU32(buffer, kDebugMissing);
  Debug_WriteU32(buffer, static_cast<uint32_t>(g_VM.argumentCount));
  // The full count is written, but values only for up to kArgumentSlotCount slots.
  for (int32_t i = 0; i < g_VM.argumentCount && i < kArgumentSlotCount; ++i) {
    WriteValueForDebugger(&g_VM.argumentSlots[i], buffer);
  }
  const int32_t countAt = Debug_WritePlaceholder(buffer);
  uint32_t frames = 0;
  const uint8_t* frame = c->frame;
  for (int32_t depth = 0; depth < c->callDepth; ++depth) {
    VMCallFrame record;
    // The record is copied out of the raw frame bytes instead of being read in place.
    std::memcpy(static_cast<void*>(&record), frame, sizeof(record));
    // A frame with no code ends the walk before callDepth is reached.
    if (record.code == nullptr) break;
    Debug_WriteU64(buffer, VMDebugCodeAddress(record.code->m_data));
    Debug_WriteU32(buffer, static_cast<uint32_t>(record.callPc));
    Debug_WriteU32(buffer, InstanceId(record.self));
    Debug_WriteU32(buffer, InstanceId(record.other));
    // Clamped to 0..kArgumentSlotCount: a saved count of -2 sends 0 arguments, and 40 sends
    // kArgumentSlotCount.
    const int32_t arguments = std::min(std::max(static_cast<int32_t>(record.argumentCount), 0), kArgumentSlotCount);
    Debug_WriteU32(buffer, static_cast<uint32_t>(arguments));
    // Slots at or past the saved high-water mark were not saved: they are real 0.
    const ScriptValue zero = RealValue(0);
    for (int32_t a = 0; a < arguments; ++a) {
      WriteValueForDebugger(a < record.savedSlots ? &record.arguments[a] : &zero, buffer);
    }
    WriteVariableListForDebugger(buffer, record.locals, true);
    ++frames;
    // Frames are chained by a byte distance stored in each record.
    frame += record.frameDistance;
  }
  Debug_FillPlaceholder(buffer, countAt, frames);
}

void WriteRunningStateForDebugger(IBuffer* buffer, uint32_t flags) {
  WriteVariableListForDebugger(buffer, Variable_GlobalList(), (flags & kSendGlobals) != 0);
  WriteDsCountsForDebugger(buffer);
  WriteInstanceListForDebugger(buffer, (flags & kSendInstances) != 0);
}

void WritePausedStateForDebugger(IBuffer* buffer, uint32_t flags, const VMExecContext* c) {
  if (c != nullptr) {
    // (the code buffer's words: the step loop's calls and returns leave the context's behind)
    const uint64_t address = VMDebugCodeAddress(c->code != nullptr ? c->code->m_data : c->words);
    Debug_WriteU64(buffer, address);
    Debug_WriteU32(buffer, static_cast<uint32_t>(c->pc));
    Debug_WriteU32(buffer, InstanceId(c->self));
    Debug_WriteU32(buffer, InstanceId(c->other));
    WriteVariableListForDebugger(buffer, c->locals, (flags & kSendLocals) != 0);
    if ((flags & kSendSelf) != 0 && c->self != nullptr) {
      Debug_WriteU32(buffer, 1);
      WriteInstanceForDebugger(buffer, c->self);
    } else {
      Debug_WriteU32(buffer, 0);
    }
    WriteCallStackForDebugger(buffer, c, (flags & kSendCallStack) != 0);
  } else {
    Debug_WriteU64(buffer, kNoCodeRunning);
  }
  WriteVariableListForDebugger(buffer, Variable_GlobalList(), (flags & kSendGlobals) != 0);
  Debug_WriteLog(buffer);
  WriteDsCountsForDebugger(buffer);
  WriteInstanceListForDebugger(buffer, (flags & kSendInstances) != 0);
  WriteGraphicsStateForDebugger(buffer, (flags & kSendGraphics) != 0);
  Debug_WriteSurfaceInfo(buffer, (flags & kSendSurfaces) != 0);
  Debug_WriteLastError(buffer);
}

// ---- Watches ----

void EvaluateWatch(const uint32_t* words, int32_t sizeBytes, const VMExecContext* context, ScriptValue* out) {
  // out holds real 0 from here on, so every path leaves it with a value.
  ReleaseValue(out);
  *out = RealValue(0);
  // Errors are suppressed and the flag cleared, so that any error the watch raises shows in the
  // flag afterwards. The earlier values of both come back below.
  const bool wasSuppressed = g_base.errorSuppressed.exchange(true);
  const bool hadFlag = g_base.errorFlag.exchange(false);
  const bool fastPaths = g_VM.fastPaths;
  VMExecContext* const current = g_VM.current;
  // Fast paths are off while the watch runs and are put back afterwards.
  g_VM.fastPaths = false;
  // With no code held, a dummy instance with every field at its default stands for self and other.
  std::unique_ptr<CInstance> dummy;
  CInstance* self = context != nullptr ? context->self : nullptr;
  CInstance* other = context != nullptr ? context->other : nullptr;
  if (context == nullptr) {
    dummy = std::make_unique<CInstance>(0.0f, 0.0f, 0, -1, false);
    self = other = dummy.get();
  }
  VMBuffer code(words, sizeBytes, false);
  const bool ran = VMExecute("watch", self, other, &code, out, nullptr, nullptr,
                             context != nullptr ? context->locals : nullptr);
  // A watch fails if VMExecute answers false, or if it raised an error even while answering true.
  const bool failed = !ran || g_base.errorFlag.load();
  // Running the watch can replace g_VM.current, and the held context must be current again when
  // the pause loop resumes.
  g_VM.current = current;
  g_VM.fastPaths = fastPaths;
  g_base.errorFlag.store(hadFlag);
  g_base.errorSuppressed.store(wasSuppressed);
  if (failed) {
    ReleaseValue(out);
    SetString(out, kUnableToEvaluate);
  }
}

namespace {

// A patch offset names a whole word of the code: 4-aligned, and the word at offset + delta inside.
bool PatchFits(uint32_t offset, int32_t delta, size_t sizeBytes) {
  // For offset 8, delta 4 and size 16, at is 12 and 12 + 4 ≤ 16, so the patch fits.
  const int64_t at = int64_t{offset} + delta;
  return offset % 4 == 0 && at >= 0 && at + 4 <= static_cast<int64_t>(sizeBytes);
}

// Patches a watch's code as its record says; false when an offset lies outside the code or is
// not 4-aligned (nothing is run then).
bool PatchWatch(const DebugWatch& watch, std::vector<uint32_t>* words) {
  const size_t size = watch.code.size();
  // The code must be whole 4-byte words.
  if (size == 0 || size % 4 != 0) return false;
  words->resize(size / 4);
  std::memcpy(words->data(), watch.code.data(), size);
  for (const DebugWatchPatch& variable : watch.variables) {
    const uint32_t id = static_cast<uint32_t>(GetVariableId(variable.name.c_str()));
    for (uint32_t offset : variable.offsets) {
      if (!PatchFits(offset, 4, size)) return false;
      // The id goes in the word after the offset, and the word's flag bits are kept.
      uint32_t& word = (*words)[(offset + 4) / 4];
      word = (word & kVariableFlagBits) | (id & kVarIdMask);
    }
  }
  for (const DebugWatchPatch& function : watch.functions) {
    int32_t index = -1;
    // index starts at -1 and is written as is if the lookup leaves it alone.
    FindFunctionIndex(function.name.c_str(), &index);
    for (uint32_t offset : function.offsets) {
      if (!PatchFits(offset, 4, size)) return false;
      (*words)[(offset + 4) / 4] = static_cast<uint32_t>(index);
    }
  }
  for (uint32_t offset : watch.stringOffsets) {
    // A string offset patches the word before it, so PatchFits checks offset − 4.
    if (!PatchFits(offset, -4, size)) return false;
    (*words)[(offset - 4) / 4] = kWatchStringPush;
  }
  // A patch that fails partway leaves a half-patched copy, but it is never run.
  return true;
}

}  // namespace

void VMDebug_EvaluateWatch(const DebugWatch& watch, IBuffer* reply) {
  ScriptValue result = RealValue(0);
  std::vector<uint32_t> words;
  if (PatchWatch(watch, &words)) {
    std::vector<const char*> strings;
    // The c_str pointers stay valid while watch.strings lives, which covers the whole evaluation.
    for (const std::string& text : watch.strings) strings.push_back(text.c_str());
    Debug_SetWatchStrings(strings.data(), static_cast<int32_t>(strings.size()));
    // A watch asked for while the machine is held reads the held code's instances and locals.
    const VMExecContext* held = g_Debug.debugger.inPauseLoop ? g_VM.current : nullptr;
    EvaluateWatch(words.data(), static_cast<int32_t>(words.size() * 4), held, &result);
    // The strings are cleared once the watch has run.
    Debug_SetWatchStrings(nullptr, 0);
  } else {
    SetString(&result, kUnableToEvaluate);
  }
  WriteValueForDebugger(&result, reply);
  ReleaseValue(&result);
}

bool VMDebug_WriteInstance(IBuffer* reply, int32_t id) {
  // Destroyed instances count as missing; false writes nothing to the reply.
  CInstance* instance = Instance_FindNotDestroyed(id);
  if (instance == nullptr) return false;
  Debug_WriteU32(reply, 1);
  WriteInstanceForDebugger(reply, instance);
  return true;
}

void VMDebug_WritePausedState(IBuffer* reply, uint32_t flags) {
  // Outside the pause loop, the summary reports no running code.
  WritePausedStateForDebugger(reply, flags, g_Debug.debugger.inPauseLoop ? g_VM.current : nullptr);
}
