#include "debug/Debug_GameData.h"

#include <malloc.h>

#include <cmath>
#include <cstring>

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

void WriteRaw(IBuffer* reply, const void* bytes, int32_t length) {
  if (length > 0) reply->WriteBytes(bytes, 1, length);
}

void WriteText(IBuffer* reply, const std::string& text) {
  Debug_WriteU32(reply, static_cast<uint32_t>(text.size() + 1));
  WriteRaw(reply, text.data(), static_cast<int32_t>(text.size()));
  const uint8_t zero = 0;
  WriteRaw(reply, &zero, 1);
}

}  // namespace

DebugRequest::DebugRequest(const uint8_t* bytes, int32_t length)
    : m_reader(const_cast<uint8_t*>(bytes), length > 0 && bytes != nullptr ? static_cast<uint64_t>(length) : 0) {
  m_reader.Skip(16);
}

void Debug_BeginReply(IBuffer* reply, uint32_t command) {
  reply->Seek(0, 0);
  Debug_WriteU32(reply, kDebugMagic);
  Debug_WriteU32(reply, 0);
  Debug_WriteU32(reply, command);
}

int32_t Debug_EndReply(IBuffer* reply) {
  const int32_t length = reply->m_Position;
  Debug_FillPlaceholder(reply, 4, static_cast<uint32_t>(length));
  return length;
}

void Debug_WriteU32(IBuffer* reply, uint32_t value) { WriteRaw(reply, &value, 4); }
void Debug_WriteS32(IBuffer* reply, int32_t value) { WriteRaw(reply, &value, 4); }
void Debug_WriteU64(IBuffer* reply, uint64_t value) { WriteRaw(reply, &value, 8); }
void Debug_WriteF64(IBuffer* reply, double value) { WriteRaw(reply, &value, 8); }

void Debug_WriteString(IBuffer* reply, const char* text) { WriteText(reply, text != nullptr ? text : "<null>"); }

void Debug_WriteBlock(IBuffer* reply, const void* bytes, int32_t length) {
  if (length < 0 || bytes == nullptr) length = 0;
  Debug_WriteU32(reply, static_cast<uint32_t>(length));
  WriteRaw(reply, bytes, length);
  const uint8_t zeros[4] = {};
  WriteRaw(reply, zeros, (4 - (length & 3)) & 3);
}

int32_t Debug_WritePlaceholder(IBuffer* reply) {
  const int32_t position = reply->m_Position;
  Debug_WriteU32(reply, 0);
  return position;
}

void Debug_FillPlaceholder(IBuffer* reply, int32_t position, uint32_t value) {
  if (position < 0 || int64_t{position} + 4 > reply->m_Size) return;
  std::memcpy(reply->GetData() + position, &value, 4);
}

void Debug_ReadCommand(int32_t type, IBuffer* reply, DebugRequest* request) {
  switch (type) {
    case 1: Debug_WriteStatus(request, reply); return;
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 15:
    case 16:
    case 17: return;  // read commands this build does not answer: no body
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
    if (mean >= INT32_MIN && mean <= INT32_MAX) rate = static_cast<int32_t>(mean);
  }
  d.frameRateSum = 0.0;
  d.frameCount = 0;
  Debug_WriteS32(reply, rate);
  Debug_WriteU32(reply, Debug_MemoryInUse(reply));
  Debug_WriteU64(reply, 0);
  Debug_WriteLog(reply);
  CProfiler::SetEnabled((switches & kStatusProfilerBit) != 0);
  FrameLoop_SetSleep((switches & kStatusNoSleepBit) == 0);
  CProfiler::SendToDebugger(reply);
}

int64_t Debug_GetHeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks) + static_cast<int64_t>(info.hblkhd);
}

uint32_t Debug_MemoryInUse(const IBuffer* reply) {
  int64_t bytes = Debug_GetHeapInUse();
  bytes -= Debug_ServerBufferBytes();
  bytes -= reply != nullptr ? reply->m_Size : 0;
  bytes -= Debug_LogCapacity();
  if (bytes < 0) bytes = 0;
  if (bytes > UINT32_MAX) bytes = UINT32_MAX;
  return static_cast<uint32_t>(bytes);
}

void Debug_WriteLog(IBuffer* reply) { WriteText(reply, Debug_TakeLog()); }

void Debug_WriteLastError(IBuffer* reply) {
  std::string text;
  text.swap(g_Debug.debugger.lastError);
  WriteText(reply, text);
}
