// The debugger link's replies (debug/Debug_NetworkInterface.h): the reply writer every reply body
// uses, the dispatch of the read commands and the bodies this folder writes itself (status).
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

#include "base/BoundedReader.h"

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
void Debug_WriteF64(IBuffer* reply, double value);
void Debug_WriteString(IBuffer* reply, const char* text);
void Debug_WriteBlock(IBuffer* reply, const void* bytes, int32_t length);
// A u32 placeholder written now (its position answered) and filled in later.
int32_t Debug_WritePlaceholder(IBuffer* reply);
void Debug_FillPlaceholder(IBuffer* reply, int32_t position, uint32_t value);

// One read command's body (status here; the others are not answered by this build and write
// nothing); any unknown type logs "Debug_ReadCommand: unknown command %d\n" on the debug console
// and writes nothing.
void Debug_ReadCommand(int32_t type, IBuffer* reply, DebugRequest* request);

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
