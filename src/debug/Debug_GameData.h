// The debugger link's replies (debug/Debug_NetworkInterface.h): the reply writer every reply body
// uses, the dispatch of the read commands and their bodies. The bodies read their requests here
// and write what needs the layers above (values, instances, containers, the machine's state,
// pixels) through the reply hooks that run/ installs (code/VM_Debug.h holds the writers).
//
// A reply is written into the debugger connection's reply buffer (a grow buffer of alignment 1,
// so nothing is padded): 0xBE11C0DE, the reply's total length (filled in last), the command, then
// the body. Fields are little-endian; a "string" is a u32 holding the text's length plus one, the
// text and a zero byte (a null text is "<null>"); a "block" is a u32 length, the bytes and zero
// bytes up to a multiple of 4. Requests are read through a DebugRequest, a bounded window over
// the request's bytes: a read past the end fails and answers 0, so a short request never reads
// beyond what arrived.
//
// Threading: whichever thread polls the server (debug/Debug_NetworkInterface.h), under the link's
// lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/BoundedReader.h"
#include "variable/ScriptValue.h"

class CInstance;
class IBuffer;

constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr uint32_t kDebugRequestHeaderSize = 44;
constexpr int32_t kDebugReplyHeaderBytes = 12;

// A game-structure chunk tag: the u32 whose big-endian spelling is the four characters, so the
// bytes on the wire are reversed ('CODE' is 0x434F4445, sent as "EDOC").
constexpr uint32_t DebugTag(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// The request being answered: a bounded window over its bytes, positioned after the four header
// words (magic, 44, length, command).
class DebugRequest {
 public:
  DebugRequest(const uint8_t* bytes, int32_t length);
  bool U32(uint32_t* out) { return m_reader.U32(out); }
  bool S32(int32_t* out) { return m_reader.I32(out); }
  bool U64(uint64_t* out) { return m_reader.U64(out); }
  bool F64(double* out) { return m_reader.Read(out); }
  // Up to `count` bytes at the read position (fewer when the request ends first); the position
  // moves past what was answered.
  const uint8_t* Bytes(uint64_t count, uint64_t* answered);
  uint64_t Remaining() const { return m_reader.Remaining(); }
  bool Ok() const { return m_reader.Ok(); }

 private:
  BoundedReader m_reader;
};

// Reply writing. Begin writes the header with a zero length; End writes the length (the reply
// buffer's position) at offset 4 and answers it.
void Debug_BeginReply(IBuffer* reply, uint32_t command);
int32_t Debug_EndReply(IBuffer* reply);
void Debug_WriteU32(IBuffer* reply, uint32_t value);
void Debug_WriteS32(IBuffer* reply, int32_t value);
void Debug_WriteU64(IBuffer* reply, uint64_t value);
void Debug_WriteF32(IBuffer* reply, float value);
void Debug_WriteF64(IBuffer* reply, double value);
void Debug_WriteString(IBuffer* reply, const char* text);
void Debug_WriteBlock(IBuffer* reply, const void* bytes, int32_t length);
// A u32 placeholder written now (its position answered) and filled in later.
int32_t Debug_WritePlaceholder(IBuffer* reply);
void Debug_FillPlaceholder(IBuffer* reply, int32_t position, uint32_t value);

// A block the debugger sent: u32 length and that many bytes (a text block includes its NUL). The
// text, cut at its first NUL and at the end of the request; false when not even the length came.
bool Debug_ReadBlock(DebugRequest* request, std::string* text);

// One read command's body; any unknown type logs "Debug_ReadCommand: unknown command %d\n" on the
// debug console and writes nothing. Every count in a request is bounded by what follows it: a
// count larger than what arrived ends that command's body at the last whole item (the count
// written first is then patched to the items answered).
void Debug_ReadCommand(int32_t type, IBuffer* reply, DebugRequest* request);

// ---- What the bodies need of the layers above ----

// A watch record of command 9, read from the request: its bytecode and what is patched into it
// before it runs (each offset as the debugger sent it; code/VM_Debug.h checks them).
struct DebugWatchPatch {
  std::string name;
  std::vector<uint32_t> offsets;
};
struct DebugWatch {
  uint32_t id = 0;
  std::vector<uint8_t> code;
  std::vector<DebugWatchPatch> variables;  // word at offset + 4: low 29 bits become the id
  std::vector<DebugWatchPatch> functions;  // word at offset + 4 becomes the function index
  std::vector<std::string> strings;        // the watch string table
  std::vector<uint32_t> stringOffsets;     // word at offset - 4 becomes the watch-string push
};

// The sprite sizes (scaled) and the physics body of an instance for its debugger record: zeros
// where there is no sprite or no body. Angles in degrees.
struct DebugInstanceExtras {
  float spriteWidth = 0, spriteHeight = 0, spriteXOffset = 0, spriteYOffset = 0;
  uint32_t bodyActive = 0, bodyFixedRotation = 0;
  float bodyAngle = 0;
  float linearVelocityX = 0, linearVelocityY = 0, speedX = 0, speedY = 0, positionX = 0, positionY = 0;
  float angularVelocity = 0;
  uint32_t bullet = 0;
  float centreX = 0, centreY = 0;
  uint32_t dynamic = 0, kinematic = 0;
  float inertia = 0, mass = 0;
  uint32_t asleep = 0;
};

// Each default writes nothing and answers "none"; run/ installs the real ones
// (run/Run_Debugger.cpp) at start-up.
struct DebugReplyHooks {
  // Command 7: u32 1 and the instance record when an instance has the id (true), else nothing
  // (false).
  bool (*writeInstance)(IBuffer* reply, int32_t id) = [](IBuffer*, int32_t) { return false; };
  // Command 9: the value of one watch (after its id); main thread only.
  void (*evaluateWatch)(const DebugWatch& watch, IBuffer* reply) = [](const DebugWatch&, IBuffer*) {};
  // Command 10: the running and the paused state summaries for the flags.
  void (*writeRunningState)(IBuffer* reply, uint32_t flags) = [](IBuffer*, uint32_t) {};
  void (*writePausedState)(IBuffer* reply, uint32_t flags) = [](IBuffer*, uint32_t) {};
  // One value (commands 11 and 12).
  void (*writeValue)(IBuffer* reply, const ScriptValue* value) = [](IBuffer*, const ScriptValue*) {};
  // Command 12: a container's contents; command 16: replaces one entry (true when done).
  void (*writeContents)(IBuffer* reply, int32_t kind, int32_t index, int32_t start) = [](IBuffer*, int32_t,
                                                                                         int32_t, int32_t) {};
  bool (*setEntry)(int32_t kind, int32_t index, int32_t entry, int32_t second, const ScriptValue* value) =
      [](int32_t, int32_t, int32_t, int32_t, const ScriptValue*) { return false; };
  // Command 17: the five header fields and the pixels of a texture (`texture`) or a surface's
  // texture; false, writing nothing, when there is no device, no such texture or surface, or the
  // read-back fails.
  bool (*writePixels)(IBuffer* reply, int32_t id, bool texture) = [](IBuffer*, int32_t, bool) { return false; };
  // The instance record's sprite sizes and body fields (code/VM_Debug.h).
  void (*instanceExtras)(CInstance* instance, DebugInstanceExtras* out) = [](CInstance*, DebugInstanceExtras*) {};
  // The graphics state's 35 words after their count (WriteGraphicsStateForDebugger).
  void (*writeGraphicsState)(IBuffer* reply) = [](IBuffer*) {};
  // The texture-entry count, the application surface's id and every surface id in table order.
  int32_t (*textureCount)() = [] { return int32_t{0}; };
  int32_t (*applicationSurface)() = [] { return int32_t{-1}; };
  void (*surfaceIds)(std::vector<int32_t>* out) = [](std::vector<int32_t>*) {};
};
// Installs the hooks (copied; null restores the defaults). The installing thread counts as the
// main thread: watches run only there.
void Debug_SetReplyHooks(const DebugReplyHooks* hooks);
const DebugReplyHooks& Debug_ReplyHooks();
// True on the thread that installed the hooks.
bool Debug_OnMainThread();

// ---- Array ids ----

// Arrays are named in replies by ids from a table the link keeps while a debugger is connected:
// the same array gets the same id; each entry holds a reference to its array; ids start at 1.
// The table is emptied (Debug_ForgetReplyIds) when the game resumes or steps, at a disconnect,
// and when an entry would pass 65,536 (the new array then takes id 1).
constexpr int32_t kDebugArrayIdLimit = 65536;
uint64_t Debug_ArrayId(const ScriptValue* array);
// The array of an id, or null for an id the table does not hold.
ValueArray* Debug_ArrayById(uint64_t id);
// Releases every entry's reference and empties the table.
void Debug_ForgetReplyIds();
int32_t Debug_ArrayIdCount();

// ---- The command bodies ----

// Command 7: u32 N, then per id u32 id and u32 1 with the instance, or u32 0.
void Debug_WriteInstances(DebugRequest* request, IBuffer* reply);
// Command 9: u32 N, then per watch u32 id and the value. A watch with a patch offset outside its
// code or not 4-aligned, or asked for off the main thread, is "Unable to evaluate".
void Debug_EvaluateWatches(DebugRequest* request, IBuffer* reply);
// Command 10: u32 paused; running: the running state; paused: u32 memory in use, u64 0, the
// paused state.
void Debug_WriteGameState(DebugRequest* request, IBuffer* reply);
// Command 11: u32 N; per array u64 id, u32 rows, u32 first row sent, u32 rows sent, then per row
// u32 length and the values. A negative first row sends every row from 0 when there are at most
// 10, else none; otherwise min(max(rows - first, 0), 10) rows. An unknown id answers 0 rows.
void Debug_WriteArrays(DebugRequest* request, IBuffer* reply);
// Command 12: u32 N; per item u32 kind, u32 index, u32 start (0 when negative), the contents.
void Debug_WriteDataStructures(DebugRequest* request, IBuffer* reply);
// Command 15: u32 N (nothing more when N <= 0); per item u32 index, then u32 size, kind,
// alignment, position, offset, count and count bytes of 1,024-byte page `page` (a page past the
// end gives the last one); 0xFFFFFFFF for an index that names no buffer.
void Debug_WriteBufferPages(DebugRequest* request, IBuffer* reply);
// Command 16: u32 1 when the entry was replaced, else 0. Value kind 1 reads a block as a string,
// any other an f64 real.
void Debug_SetDataStructureEntry(DebugRequest* request, IBuffer* reply);
// Command 17: u32 N; per item s32 texture id, s32 surface id, u32 width, u32 height, u32 byte
// count and the pixels (blue, green, red, alpha; rows from the top); or s32 -1 alone.
void Debug_WritePixels(DebugRequest* request, IBuffer* reply);
// u32 0 when not wanted; else s32 the texture-entry count and, when above 0, s32 the application
// surface's id, u32 the surface count and each surface id.
void Debug_WriteSurfaceInfo(IBuffer* reply, bool wanted);

// Status (command 1): request u32 A, u32 switches; body u32 paused (0 or 1), u32 A, s32 the mean
// frame rate over the frames counted since the last status (-2147483648 when none was counted),
// u32 memory in use, u64 0, string the captured log (then emptied), the profiler's block. The
// switches: bit 0 enables the profiler, bit 1 turns pacing by sleeping off (clear: on).
void Debug_WriteStatus(DebugRequest* request, IBuffer* reply);
// The C heap's bytes in use less the debugger's own buffers (the server's receive capacity, the
// reply buffer and the captured log's 32 KB once made), never below 0.
uint32_t Debug_MemoryInUse(const IBuffer* reply);
int64_t Debug_GetHeapInUse();

// The captured console log as a reply string, after which it is emptied (the empty string when
// nothing was captured); the run-time error the game stopped on, likewise.
void Debug_WriteLog(IBuffer* reply);
void Debug_WriteLastError(IBuffer* reply);
