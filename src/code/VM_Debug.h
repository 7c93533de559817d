// The machine's side of the debugger's read and write commands (debug/Debug_GameData.h): the
// writers that put values, variable lists, instances, containers, the call stack and the state
// summaries into a reply, the setters that replace one container entry, and the watch runner.
//
// Wire form (little-endian, no padding): u32, s32, u64, f32, f64 as named; a string is u32 length
// + 1, the bytes and a NUL (null is "<null>"); a missing item is the u32 0xFFFFFFFF. A value is
// its whole u32 kind word, then by kind: real f64; string a string; array u64 the array's id in
// the link's table (debug/Debug_GameData.h: Debug_ArrayId), never an address; int64 u64; int32
// s32; pointer its 8 payload bytes (handles); undefined and any other kind nothing.
//
// Element lists are sent at most 50 at a time and whole grids only up to 400 cells; the debugger
// asks again with a later start.
//
// What these need of the layers above (sprite sizes, the physics body, the graphics state, the
// surfaces) comes through the link's reply hooks (debug/Debug_GameData.h), installed by run/.
//
// Threading: the thread that polls the debugger link, under the link's lock; the watch runner
// only on the main thread (it runs script code).
#pragma once

#include <cstdint>

#include "variable/ScriptValue.h"

class CInstance;
class CVariableList;
class IBuffer;
struct DebugWatch;
struct VMExecContext;

constexpr int32_t kDebugRangeLimit = 50;    // elements one reply sends of a container or list
constexpr int32_t kDebugGridCellLimit = 400;  // cells of a whole grid sent at once
constexpr uint32_t kDebugMissing = 0xFFFFFFFFu;

// One value as described above.
void WriteValueForDebugger(const ScriptValue* value, IBuffer* buffer);
// u32 total; a negative *start becomes 0 and the count is the total when it is at most 50, else
// 0; otherwise the count is total - *start, at most 50 (negative past the end). u32 count;
// answers the count (exactly that many elements follow when it is above 0).
int32_t WriteRangeHeader(IBuffer* buffer, int32_t total, int32_t* start);

// Container contents (the container named by its index in its kind's table; a missing one is
// 0xFFFFFFFF alone): the range header over the container's size, then the elements from
// `start`: a list in position order, a stack from the top down, a queue from the head, a
// priority queue in storage order as value and f64 priority, a map in iteration order as key and
// value. A map that runs out of entries logs "GetDSMap ERROR: mapSize=%d startIndex=%d
// count=%d\n" on the debug console for each missing one.
void GetDSList(IBuffer* buffer, int32_t index, int32_t start);
void GetDSStack(IBuffer* buffer, int32_t index, int32_t start);
void GetDSQueue(IBuffer* buffer, int32_t index, int32_t start);
void GetDSPriority(IBuffer* buffer, int32_t index, int32_t start);
void GetDSMap(IBuffer* buffer, int32_t index, int32_t start);
// u32 width, u32 height, u32 columns sent, then each sent column's cells from row 0: a negative
// column sends every column when width x height is at most 400, else none; a column of 0 or more
// sends that column (none when it lies outside the grid).
void GetDSGrid(IBuffer* buffer, int32_t index, int32_t column);

// Replace one element with a copy of `value` (the old one released). False, changing nothing,
// for a missing container or a position outside it. Stack positions count from the top, queue
// positions from the head; the priority setter replaces the value (not the priority) of the
// entry at that storage position; the map setter the value of the entry at that position of its
// iteration order.
bool SetDSListEntry(int32_t index, int32_t position, const ScriptValue* value);
bool SetDSStackEntry(int32_t index, int32_t position, const ScriptValue* value);
bool SetDSQueueEntry(int32_t index, int32_t position, const ScriptValue* value);
bool SetDSPriorityEntry(int32_t index, int32_t position, const ScriptValue* value);
bool SetDSMapEntry(int32_t index, int32_t position, const ScriptValue* value);
bool SetDSGridEntry(int32_t index, int32_t x, int32_t y, const ScriptValue* value);
// The container kinds of the debugger (0 list, 1 map, 2 stack, 3 queue, 4 priority, 5 grid):
// the contents writer, and the setter (`second` is the grid's y). A kind outside 0..5 writes
// nothing and sets nothing.
void GetDSContents(IBuffer* buffer, int32_t kind, int32_t index, int32_t start);
bool SetDSEntry(int32_t kind, int32_t index, int32_t entry, int32_t second, const ScriptValue* value);

// u32 count, then per variable in the list's iteration order u32 id and the value; with `send`
// false or no list only the count 0.
void WriteVariableListForDebugger(IBuffer* buffer, const CVariableList* list, bool send);
// One instance: the 79 fields of the debugger's instance record, then its variable list. The
// bounding box is recomputed first when it is out of date; the sprite sizes and the physics
// body's fields (zeros without a body) come from the reply hooks.
void WriteInstanceForDebugger(IBuffer* buffer, CInstance* instance);
// u32 count, then per instance of the current room's active list (destroyed and deactivated
// ones included) u32 id and u32 object index; with `send` false only the count 0.
void WriteInstanceListForDebugger(IBuffer* buffer, bool send);
// Six u32: the slots of the list, stack, map, queue, priority and grid tables.
void WriteDsCountsForDebugger(IBuffer* buffer);
// u32 0 when not sent; otherwise u32 35, the 32 render-state words, the draw colour, the draw
// alpha (0..255) and the 3-D flag (from the reply hooks).
void WriteGraphicsStateForDebugger(IBuffer* buffer, bool send);
// 0xFFFFFFFF when not sent; otherwise u32 the argument count and the current argument values,
// then u32 the frame count and per frame from the innermost outward (stopping at a frame without
// code): u64 the code address of its code, u32 its call offset, u32 self id, u32 other id, u32
// argument count n, n values, its locals.
void WriteCallStackForDebugger(IBuffer* buffer, const VMExecContext* context, bool send);
// The globals (flag 0x08), the container counts, the instance list (0x01).
void WriteRunningStateForDebugger(IBuffer* buffer, uint32_t flags);
// With code running (context not null): u64 its code address, u32 its offset, u32 self and other
// ids, its locals (0x10), u32 1 and the self instance (0x20) else u32 0, the call stack (0x40).
// Without: the u64 0xFFFFFFFFFFFFFFFF alone. Then the globals (0x08), the captured log, the
// container counts, the instance list (0x01), the graphics state (0x02), the surface information
// (0x04) and the pending error text.
void WritePausedStateForDebugger(IBuffer* buffer, uint32_t flags, const VMExecContext* context);

// The code address (code/VM_Breakpoints.h) of byte 0 of the code whose words these are; 0 for
// words that are no entry of the debugger's code list.
uint64_t VMDebugCodeAddress(const uint32_t* words);

// Runs watch code: `words` (sizeBytes bytes, already patched) on the machine's general handlers
// under the name "watch", with errors suppressed (no dialog; a fatal error only sets the error
// flag, which is cleared first). Self, other and locals are the running code's when `context` is
// not null, else a dummy instance's and a pooled list. `out` (holding a valid value) receives the
// result (real 0 when the code leaves none), or the string "Unable to evaluate" when the run
// failed. The error settings and the current context are put back as they were.
void EvaluateWatch(const uint32_t* words, int32_t sizeBytes, const VMExecContext* context, ScriptValue* out);

// The reply hooks' entries (run/Run_Debugger.cpp installs them): one watch record patched and
// run, its value written (a patch offset outside the code or not 4-aligned answers "Unable to
// evaluate" without running anything; while the machine is held in the debugger's pause loop the
// held code's self, other and locals are used); u32 1 and the instance record when an instance
// that is not destroyed has the id (else nothing, false); the paused state with the held code, if
// any.
void VMDebug_EvaluateWatch(const DebugWatch& watch, IBuffer* reply);
bool VMDebug_WriteInstance(IBuffer* reply, int32_t id);
void VMDebug_WritePausedState(IBuffer* reply, uint32_t flags);
