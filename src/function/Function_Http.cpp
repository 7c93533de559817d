// The HTTP built-ins (http_get, http_post_string, http_get_file, http_request) and the
// completions that turn a finished request into event 62's async_load map. Registered at the end
// of RegisterFileFunctions. Main thread only.
#include <cstring>
#include <string>

#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "function/Function_File.h"
#include "networking/Networking_Http.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "support/LoadSave.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_Directory.h"
#include "support/Support_State.h"

namespace {

// Each completion returns this as the event number for the map it builds.
constexpr int32_t kEventHttp = 62;

// Unlike IsString in the file data built-ins, a string whose text is null fails here.
bool IsText(int32_t argc, const ScriptValue* args, int32_t i) {
  return i < argc && args[i].Kind() == VALUE_STRING && args[i].str != nullptr;
}

// A URL the built-ins take: a text beginning with "http://" or "https://" (letter case counts).
bool IsHttpUrl(int32_t argc, const ScriptValue* args, int32_t i) {
  if (!IsText(argc, args, i)) return false;
  const char* url = args[i].str;
  return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

// Whether the transfer ended without an error.
bool Whole(const HTTP_REQ_CONTEXT* request) {
  // A request of another type counts as whole. For a HTTP_REQ_CONTEXT_WIN32, an empty m_error
  // means the transfer ended without an error.
  const auto* http = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(request);
  return http == nullptr || http->m_error.empty();
}

// The received bytes followed by a terminator, taken from the request (the data grows by one
// byte when it is full): the request has no data afterwards.
char* TakeBodyText(HTTP_REQ_CONTEXT* request) {
  const int64_t received = request->m_bytesReceived;
  // Grows the data when there is none or no room for the terminator. With 10 bytes received in a
  // 10-byte block, it grows to 11 and byte 10 becomes 0; in a 16-byte block, byte 10 is set in
  // place.
  if (request->m_data == nullptr || request->m_dataSize <= received) {
    request->m_data = static_cast<uint8_t*>(
        MemoryManager::ReAlloc(request->m_data, static_cast<uint32_t>(received + 1), __FILE__, __LINE__, false));
    request->m_dataSize = static_cast<int32_t>(received + 1);
  }
  request->m_data[received] = 0;
  char* text = reinterpret_cast<char*>(request->m_data);
  // The pointer is cleared so that the request no longer holds the bytes, and the returned text
  // belongs to the caller.
  request->m_data = nullptr;
  request->m_dataSize = 0;
  return text;
}

const char* UrlOf(const HTTP_REQ_CONTEXT* request) { return request->m_url != nullptr ? request->m_url : ""; }

int32_t Http_CompleteString(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  // Status 0 needs at least one byte received and no error, so an empty reply reports -1 even when
  // it ended well.
  const bool received = request->m_bytesReceived.load() > 0 && Whole(request);
  const int32_t map = CreateDsMap({{"id", static_cast<double>(request->m_id), nullptr}, {"url", 0, UrlOf(request)}});
  // The body goes into the map as it is, not copied (it may be hundreds of megabytes).
  DsMap_AddTakenString(map, "result", TakeBodyText(request));
  DsMap_AddReal(map, "http_status", request->m_httpStatus.load());
  // The request's header map is stored as a number under "response_headers".
  DsMap_AddReal(map, "response_headers", request->m_headerMap);
  DsMap_AddReal(map, "status", received ? 0.0 : -1.0);
  *outMap = map;
  return kEventHttp;
}

// http_get_file's user data: the file name and its save-area path.
struct FileTarget {
  std::string name;
  std::string path;
};

int32_t Http_CompleteFile(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  const auto* target = static_cast<const FileTarget*>(userData);
  // The received bytes are written even when the transfer failed. Status 0 needs both the write to
  // succeed and no transfer error.
  const bool written = LoadSave_WriteSaveFile(target->name.c_str(), request->m_data,
                                              static_cast<int>(request->m_bytesReceived.load()));
  const bool whole = Whole(request);
  *outMap = CreateDsMap({{"id", static_cast<double>(request->m_id), nullptr},
                         {"url", 0, UrlOf(request)},
                         {"result", 0, target->path.c_str()},
                         {"http_status", static_cast<double>(request->m_httpStatus.load()), nullptr},
                         {"response_headers", static_cast<double>(request->m_headerMap), nullptr},
                         {"status", written && whole ? 0.0 : -1.0, nullptr}});
  return kEventHttp;
}

// The free callback given to Http_Get. F_HttpGetFile deletes the target itself only when no
// request was made.
void Http_FreeFileTarget(HTTP_REQ_CONTEXT* request) { delete static_cast<FileTarget*>(request->m_userData); }

// http_request's buffer: its index and serial, so that a later buffer in the slot is not it.
struct BufferTarget {
  int32_t index;
  uint64_t serial;
};

int32_t Http_CompleteBuffer(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  const auto* target = static_cast<const BufferTarget*>(userData);
  const int64_t received = request->m_bytesReceived;
  // A buffer deleted and replaced in the same slot has another serial, so the data is dropped and
  // "result" stays -1.
  IBuffer* buffer = GetBufferSerial(target->index) == target->serial ? GetBuffer(target->index) : nullptr;
  double position = -1;
  if (buffer != nullptr) {
    if (received > 0) {
      // The received bytes are copied at the buffer's current position. The position moves to the
      // returned end only when that end is not negative.
      const int end = CopyMemoryToBuffer(buffer, request->m_data, static_cast<int>(received), 0,
                                         static_cast<int>(received), buffer->m_Position, true, false, false);
      if (end >= 0) buffer->m_Position = end;
    }
    // "result" is the buffer's position after the copy.
    position = buffer->m_Position;
  }
  *outMap = CreateDsMap({{"id", static_cast<double>(request->m_id), nullptr},
                         {"url", 0, UrlOf(request)},
                         {"result", position, nullptr},
                         {"http_status", static_cast<double>(request->m_httpStatus.load()), nullptr},
                         {"response_headers", static_cast<double>(request->m_headerMap), nullptr},
                         {"contentLength", static_cast<double>(received), nullptr},
                         {"sizeDownloaded", static_cast<double>(received), nullptr},
                         {"status", received > 0 && Whole(request) ? 0.0 : -1.0, nullptr}});
  return kEventHttp;
}

void Http_FreeBufferTarget(HTTP_REQ_CONTEXT* request) { delete static_cast<BufferTarget*>(request->m_userData); }

// The id a request just made got: the counter read before it, or -1 when none was made.
double Made(bool made, int32_t id) { return made ? id : -1.0; }

void F_HttpGet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (!IsHttpUrl(argc, args, 0)) return;
  // nextId is read before the request is made. A bad URL leaves -1 and makes no request.
  const int32_t id = g_support.asyncQueue.nextId;
  SetReal(result, Made(Http_Get(args[0].str, -1, Http_CompleteString, nullptr, nullptr), id));
}

void F_HttpPostString(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (!IsHttpUrl(argc, args, 0)) return;
  // A missing body, or one that is not text, is posted as "".
  const char* body = IsText(argc, args, 1) ? args[1].str : "";
  const int32_t id = g_support.asyncQueue.nextId;
  SetReal(result, Made(Http_Post(args[0].str, body, Http_CompleteString, nullptr, nullptr), id));
}

void F_HttpGetFile(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (!IsHttpUrl(argc, args, 0) || !IsText(argc, args, 1)) return;
  char path[kLoadSavePathSize];
  // An empty path skips creating the directory, but the request is still made.
  LoadSave_ResolveSavePath(path, sizeof(path), args[1].str);
  if (path[0] != '\0') CreateDirectoryForFile(path);
  // The target keeps its own std::string copies of the name and the path, since the arguments may
  // not outlive the request.
  auto* target = new FileTarget{args[1].str, path};
  const int32_t id = g_support.asyncQueue.nextId;
  const bool made = Http_Get(args[0].str, -1, Http_CompleteFile, Http_FreeFileTarget, target);
  if (!made) delete target;
  SetReal(result, Made(made, id));
}

void F_HttpRequest(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  // Fewer than four arguments, a bad URL or a non-text method answers -1.
  if (argc < 4 || !IsHttpUrl(argc, args, 0) || !IsText(argc, args, 1)) return;
  const std::string headers =
      args[2].Kind() == VALUE_REAL ? Http_HeadersFromDsMap(num::RoundInt32(args[2].real)) : std::string();
  const int32_t id = g_support.asyncQueue.nextId;
  const ScriptValue& body = args[3];
  bool made = false;
  if (body.Kind() == VALUE_STRING) {
    // strlen sets the length, so a text body stops at its first zero byte.
    const char* text = body.str != nullptr ? body.str : "";
    made = Http_Request(args[0].str, args[1].str, headers.c_str(), reinterpret_cast<const uint8_t*>(text),
                        static_cast<int64_t>(std::strlen(text)), Http_CompleteString, nullptr, nullptr);
  } else if (body.Kind() == VALUE_REAL) {
    const int32_t index = num::RoundInt32(body.real);
    IBuffer* buffer = GetBuffer(index);
    // A buffer with a nonzero position is sent as the body. A missing buffer, or one at position
    // 0, takes the download branch, which writes into the buffer at completion.
    if (buffer != nullptr && buffer->m_Position != 0) {
      // The buffer's bytes up to its first zero byte (or its end) are the body.
      const uint8_t* bytes = buffer->GetData();
      // The zero byte is searched over m_Size, not up to m_Position. An 8-byte buffer holding
      // "abc\0..." sends 3 bytes; with no zero, all 8 are sent.
      const void* zero = bytes != nullptr ? std::memchr(bytes, 0, static_cast<size_t>(buffer->m_Size)) : nullptr;
      const int64_t length = zero != nullptr ? static_cast<const uint8_t*>(zero) - bytes : buffer->m_Size;
      made = Http_Request(args[0].str, args[1].str, headers.c_str(), bytes, length, Http_CompleteString, nullptr,
                          nullptr);
    } else {
      // The serial is taken now, so Http_CompleteBuffer can tell whether the slot still holds this
      // buffer.
      auto* target = new BufferTarget{index, GetBufferSerial(index)};
      made = Http_Request(args[0].str, args[1].str, headers.c_str(), nullptr, 0, Http_CompleteBuffer,
                          Http_FreeBufferTarget, target);
      if (!made) delete target;
    }
  }
  // A body of another kind makes no request and answers -1.
  SetReal(result, Made(made, id));
}

// The counts are the arguments the handlers read. The row order sets the call numbers of this last
// group in RegisterFileFunctions.
constexpr BuiltinSpec kHttp[] = {
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_post_string", F_HttpPostString, 2},
    {"http_request", F_HttpRequest, 4},
};

}  // namespace

void RegisterHttpFunctions() { RegisterBuiltinTable(kHttp); }
