// HTTP requests of the game, fetched by libcurl on worker threads. A request is a record of the
// asynchronous request queue (support/LoadSave_Request.h): Http_Get, Http_Post and Http_Request
// make it and start it on a worker, at most kHttpMaxWorkers at once; the others wait in the
// queue (status 8 or 9) and start oldest first, one per finished worker. While the body arrives
// the record is in status 3 (the pump reports progress); once its worker has ended,
// Http_PollThreads builds the "response_headers" map from the header text and sets status 7,
// and the pump completes it (its completion fills async_load on the main thread).
//
// Transfers: one libcurl easy handle per worker (curl_global_init once, on the main thread, by
// the first request); agent "Tallowick HTTP"; only http and https, for redirects too (at most
// 10 followed); an "http://" URL on port 443 goes over TLS; GET sends no Accept header, other
// methods "Accept: */*". A response body is capped at kHttpMaxBody bytes (past it the transfer
// ends with an error); a Content-Length pre-sizes the data up to kHttpPresizeLimit bytes. A
// failure is kept as "<phase>: <libcurl's text>\n" (phases InternetConnect, HttpSendRequest,
// InternetReadFile) and logged as "HttpError:%s\n" when the worker is reaped; the request still
// completes with what was received.
//
// Threads: the functions here are for the main thread. A worker writes only its own request's
// fields (the atomics, the data, the header and error texts); the main thread reads the data
// and texts only after the worker's running flag has cleared. The worker table lives in
// g_network (networking/Networking_State.h): renewing it aborts running transfers and joins
// their threads, before the queue's records go.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "support/LoadSave_Request.h"

class Thread;

constexpr int32_t kHttpMaxWorkers = 8;
constexpr int64_t kHttpMaxBody = 256ll * 1024 * 1024;
constexpr int64_t kHttpPresizeLimit = 16ll * 1024 * 1024;
// The data capacity a request starts with.
constexpr int32_t kHttpDataCapacity = 131072;

// Request states beside the queue's own (support/LoadSave_Request.h).
constexpr int32_t kHttpSending = 5;
constexpr int32_t kHttpSendingPost = 6;
constexpr int32_t kHttpQueuedPost = 8;
constexpr int32_t kHttpQueued = 9;

// The worker that runs a request.
enum class HttpWorkerKind : uint8_t { kGet, kPost, kRequest };

// A request with an optional body (a copy, sent whole) and the worker's results.
class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT {
 public:
  // Copies `length` bytes of `body` (none for null or a length of 0 or less); the data starts
  // with kHttpDataCapacity bytes.
  HTTP_REQ_CONTEXT_WIN32(const char* url, HttpCompletion completion, HttpCleanup cleanup, void* userData,
                         const uint8_t* body, int64_t length, HttpWorkerKind kind);
  ~HTTP_REQ_CONTEXT_WIN32() override;

  HttpWorkerKind m_kind;
  uint8_t* m_body = nullptr;  // owned (memory manager), or null
  int64_t m_bodyLength = 0;
  // Limits copied from the settings when the request is made (milliseconds).
  int32_t m_connectLimit = 0;
  int32_t m_idleLimit = 0;
  // Written by the worker.
  std::string m_headerText;  // the last response's header lines, each ending in CR LF
  std::string m_error;       // "<phase>: <text>\n", or empty
  // Set by the main thread: the worker ends its transfer at its next progress call.
  std::atomic<uint8_t> m_abort{0};
};

// A request with its own method and request header text ("key: value\r\n" lines).
class HTTP_REQ_CONTEXT_FULL : public HTTP_REQ_CONTEXT_WIN32 {
 public:
  HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers, HttpCompletion completion,
                        HttpCleanup cleanup, void* userData, const uint8_t* body, int64_t length);
  ~HTTP_REQ_CONTEXT_FULL() override;

  char* m_method = nullptr;   // owned
  char* m_headers = nullptr;  // owned
};

// The worker table: running workers and their requests. Renewing it (g_network) aborts every
// running transfer and waits for its thread.
struct HttpWorkers {
  struct Entry {
    Thread* thread = nullptr;
    HTTP_REQ_CONTEXT_WIN32* request = nullptr;
  };
  Entry entries[kHttpMaxWorkers];
  int32_t count = 0;
  // How many workers may run (at most kHttpMaxWorkers).
  int32_t limit = kHttpMaxWorkers;
  // Time limits of new requests, in milliseconds: to connect, and without a byte arriving.
  int32_t connectLimit = 60000;
  int32_t idleLimit = 30000;

  HttpWorkers() = default;
  ~HttpWorkers();
  HttpWorkers(const HttpWorkers&) = delete;
  HttpWorkers& operator=(const HttpWorkers&) = delete;
};

// ---- Starting requests (each answers true when the request was started or queued) ----

// A GET of `url` (the second argument is not used). False, with nothing made, for a null URL or
// when libcurl cannot start.
bool Http_Get(const char* url, int32_t unused, HttpCompletion completion, HttpCleanup cleanup, void* userData);
// A form POST of the body text, sent with "Content-Type: application/x-www-form-urlencoded".
bool Http_Post(const char* url, const char* body, HttpCompletion completion, HttpCleanup cleanup, void* userData);
// A request with the method, the header text (null: none) and `length` bytes of body (null:
// none).
bool Http_Request(const char* url, const char* method, const char* headers, const uint8_t* body, int64_t length,
                  HttpCompletion completion, HttpCleanup cleanup, void* userData);

// Once per step, at the start of the asynchronous phase: a worker whose running flag has cleared
// is joined, its request's error logged, its header map built and its status set to 7; each
// freed place starts the oldest waiting request.
void Http_PollThreads();
// The time limits of requests made from now on (milliseconds, at least 1): to connect, and
// without a byte arriving. Until the next reset.
void Http_SetTimeLimits(int32_t connectMs, int32_t idleMs);
// How many workers may run from now on, held to 0 .. kHttpMaxWorkers, until the next reset. With
// 0 every request waits in the queue and none is sent (for code that completes requests itself).
void Http_SetWorkerLimit(int32_t limit);

// ---- Texts (any thread; no state) ----

// The URL with spaces, control bytes and bytes above 0x7E percent-encoded.
std::string Http_CanonicalizeUrl(const char* url);

constexpr int32_t kHttpSchemeHttp = 3;
constexpr int32_t kHttpSchemeHttps = 4;

struct HttpUrlParts {
  std::string host;  // without brackets for an IPv6 literal
  std::string path;  // path and query, at least "/"
  std::string user;
  std::string password;
  int32_t port = 80;
  int32_t scheme = kHttpSchemeHttp;
};
// Canonicalises, then splits "scheme://[user[:password]@]host[:port][path][?query]". The scheme
// is http or https (either case); the port defaults to 80 or 443 and must be 1 to 65535. False,
// with the parts left empty, for anything else.
bool Http_CrackUrl(const char* url, HttpUrlParts* parts);
// The URL a transfer of the parts fetches: https when the scheme is https or the port 443.
std::string Http_TransferUrl(const HttpUrlParts& parts);

// Adds the header lines of `text` to map `mapIndex`: lines split at every CR and LF, empty ones
// skipped; a line holding ": " gives the key before its first ": " and the value after it (both
// strings; a key already present keeps its first value); other lines (status lines) are skipped.
void Http_AddHeadersToDsMap(const char* text, int32_t mapIndex);
// The text "key: value\r\n" of every entry of map `mapIndex` in its iteration order (keys and
// values in their text forms); empty when the index names no map or the map is empty.
std::string Http_HeadersFromDsMap(int32_t mapIndex);
