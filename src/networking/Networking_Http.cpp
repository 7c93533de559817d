/*
 * Runs HTTP requests through libcurl, one worker thread per transfer. Http_Get, Http_Post and
 * Http_Request build a request record and start a worker, or mark the request queued when the
 * worker limit is reached. Inside a worker the libcurl callbacks share a Transfer record on its
 * stack: they collect the header text, grow the body buffer and watch for abort or idle time. On
 * the main thread, Http_PollThreads reaps each finished worker, logs its error, fills the header
 * ds map, marks the request finished and starts a queued request in the freed place. The text
 * helpers at the end convert between URLs, header text and ds maps.
 */
#include "networking/Networking_Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "base/VCL.h"
#include "networking/Networking_State.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_State.h"

namespace {

using Clock = std::chrono::steady_clock;

uint8_t* CopyBytes(const uint8_t* bytes, int64_t length) {
  // A missing or empty body gives null, and the constructor then stores a body length of 0.
  if (bytes == nullptr || length <= 0) return nullptr;
  auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(length), __FILE__, __LINE__, false));
  std::memcpy(copy, bytes, static_cast<size_t>(length));
  return copy;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The value of the first header line named `name` (any case) in CR LF separated `text`, without
// the blanks around it; false when there is none.
bool FindHeader(std::string_view text, std::string_view name, std::string_view* value) {
  // Lines end at CR or LF alone, so a CR LF pair leaves an empty line between, which has no colon
  // and is skipped. "Content-Length:  42 \r\n" answers "42".
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsIgnoringCase(line.substr(0, colon), name)) {
      std::string_view v = line.substr(colon + 1);
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
      *value = v;
      return true;
    }
    start = end + 1;
  }
  return false;
}

// A Content-Length value: digits only, or -1.
int64_t ContentLength(std::string_view text) {
  std::string_view value;
  // At most 18 digits keeps length * 10 + 9 inside int64_t; the largest value accepted is
  // 999,999,999,999,999,999.
  if (!FindHeader(text, "Content-Length", &value) || value.empty() || value.size() > 18) return -1;
  int64_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    length = length * 10 + (c - '0');
  }
  return length;
}

// ---- libcurl ----

// libcurl's process-wide start, once, on the main thread: 1 ready, -1 failed, 0 not tried.
bool CurlReady() {
  int8_t& state = g_networkProcess.curlState;
  // The result is kept, so a failed start is never retried and every later request answers false.
  if (state == 0) state = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? 1 : -1;
  return state == 1;
}

// One transfer's worker-side state.
struct Transfer {
  HTTP_REQ_CONTEXT_WIN32* request;
  CURL* curl;
  Clock::time_point lastActivity;
  // The -1 starting counts make the first progress report count as activity.
  curl_off_t lastDown = -1;
  curl_off_t lastUp = -1;
  // The idle clock only starts once a connection exists; before that the connect time limit
  // applies.
  bool connected = false;
  bool headersDone = false;
  bool tooLarge = false;
  bool idle = false;
};

void StoreError(HTTP_REQ_CONTEXT_WIN32* request, const char* phase, const char* text) {
  // Only the first error is kept.
  if (!request->m_error.empty()) return;
  request->m_error = std::string(phase) + ": " + text + "\n";
}

// The headers of a final response have ended (not a 1xx, not a redirect that is followed): its
// status and length are taken and the body is about to arrive.
void EndOfHeaders(Transfer* t) {
  long code = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
  // A 1xx interim response, or no status yet, waits for the next header block.
  if (code < 200) return;
  std::string_view location;
  // A 304 has no new location to follow, so it is taken as the final response.
  if (code / 100 == 3 && code != 304 && FindHeader(t->request->m_headerText, "Location", &location)) return;
  HTTP_REQ_CONTEXT_WIN32* r = t->request;
  r->m_httpStatus = static_cast<int32_t>(code);
  const int64_t length = ContentLength(r->m_headerText);
  r->m_contentLength = length;
  // With Content-Length 5000 and a larger presize limit, the buffer grows to 5001 bytes. A missing
  // length (-1) or a buffer already big enough leaves it as it is.
  const int64_t wanted = std::min(length, kHttpPresizeLimit) + 1;
  if (length >= 0 && wanted > r->m_dataSize) {
    r->m_data = static_cast<uint8_t*>(
        MemoryManager::ReAlloc(r->m_data, static_cast<uint32_t>(wanted), __FILE__, __LINE__, false));
    r->m_dataSize = static_cast<int32_t>(wanted);
  }
  t->headersDone = true;
  r->m_status = kRequestProgress;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t length = size * count;
  std::string& text = t->request->m_headerText;
  t->lastActivity = Clock::now();
  // Each new status line starts the text again, so after redirects or interim responses only the
  // final response's headers remain.
  if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0) text.clear();
  // The empty line that closes a header block is not stored; it ends the block.
  if (length == 0 || data[0] == '\r' || data[0] == '\n') {
    EndOfHeaders(t);
  } else {
    text.append(data, length);
  }
  // Answering the whole length lets libcurl go on.
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  HTTP_REQ_CONTEXT_WIN32* r = t->request;
  const int64_t length = static_cast<int64_t>(size * count);
  const int64_t received = r->m_bytesReceived;
  t->lastActivity = Clock::now();
  if (received + length > kHttpMaxBody) {
    t->tooLarge = true;
    // Answering less than was given makes libcurl stop with a write error; tooLarge later picks
    // the error text.
    return 0;
  }
  // A body that arrives before EndOfHeaders has run still moves the request to the progress state.
  if (!t->headersDone) {
    t->headersDone = true;
    r->m_status = kRequestProgress;
  }
  if (r->m_dataSize - received < length) {
    // The buffer grows by half or to the exact size needed, whichever is larger, capped at
    // kHttpMaxBody + 1. Size 1000 holding 900 bytes with 300 arriving grows to 1500.
    const int64_t grown = std::min(std::max<int64_t>(r->m_dataSize + r->m_dataSize / 2, received + length), kHttpMaxBody + 1);
    r->m_data = static_cast<uint8_t*>(
        MemoryManager::ReAlloc(r->m_data, static_cast<uint32_t>(grown), __FILE__, __LINE__, false));
    r->m_dataSize = static_cast<int32_t>(grown);
  }
  std::memcpy(r->m_data + received, data, static_cast<size_t>(length));
  r->m_bytesReceived = received + length;
  return static_cast<size_t>(length);
}

int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  // A nonzero answer aborts the transfer; the abort flag is set from the main thread.
  if (t->request->m_abort.load() != 0) return 1;
  const Clock::time_point now = Clock::now();
  if (!t->connected) {
    curl_off_t connectTime = 0;
    // Until libcurl reports a connect time the idle clock does not run.
    if (curl_easy_getinfo(t->curl, CURLINFO_CONNECT_TIME_T, &connectTime) != CURLE_OK || connectTime <= 0) return 0;
    t->connected = true;
    t->lastActivity = now;
  }
  if (down != t->lastDown || up != t->lastUp) {
    t->lastDown = down;
    t->lastUp = up;
    t->lastActivity = now;
  }
  // With an idle limit of 5000, more than 5 s without a byte moving, or a header or body callback,
  // aborts the transfer as idle.
  if (now - t->lastActivity > std::chrono::milliseconds(t->request->m_idleLimit)) {
    t->idle = true;
    return 1;
  }
  return 0;
}

// A null method matches nothing; the comparison is case-sensitive.
bool IsMethod(const char* method, const char* name) { return method != nullptr && std::strcmp(method, name) == 0; }

// The request header list: the Accept line, no "Expect", the body's type, the request's own
// lines.
curl_slist* RequestHeaders(const HTTP_REQ_CONTEXT_WIN32* r, const char* method, bool sendsBody) {
  // A header name with no value removes libcurl's own header, so a GET sends no Accept line;
  // "Expect:" likewise stops libcurl asking for 100-continue.
  curl_slist* list = curl_slist_append(nullptr, IsMethod(method, "GET") ? "Accept:" : "Accept: */*");
  list = curl_slist_append(list, "Expect:");
  std::string_view own;
  if (r->m_kind == HttpWorkerKind::kPost) {
    list = curl_slist_append(list, "Content-Type: application/x-www-form-urlencoded");
  } else if (r->m_kind == HttpWorkerKind::kRequest) {
    own = static_cast<const HTTP_REQ_CONTEXT_FULL*>(r)->m_headers != nullptr
              ? static_cast<const HTTP_REQ_CONTEXT_FULL*>(r)->m_headers
              : "";
    std::string_view type;
    // libcurl would mark a body as a form; a body sent without a type of its own has none.
    if (sendsBody && !FindHeader(own, "Content-Type", &type)) list = curl_slist_append(list, "Content-Type:");
    size_t start = 0;
    while (start < own.size()) {
      size_t end = own.find_first_of("\r\n", start);
      if (end == std::string_view::npos) end = own.size();
      // Each non-empty line of the caller's headers is passed as it stands.
      if (end > start) list = curl_slist_append(list, std::string(own.substr(start, end - start)).c_str());
      start = end + 1;
    }
  }
  return list;
}

void RunTransfer(HTTP_REQ_CONTEXT_WIN32* r) {
  const char* method = "GET";
  // GET and POST records set the sending state up front; a full request does so only for the
  // methods GET and POST.
  if (r->m_kind == HttpWorkerKind::kGet) {
    r->m_status = kHttpSending;
  } else if (r->m_kind == HttpWorkerKind::kPost) {
    method = "POST";
    r->m_status = kHttpSending;
  } else {
    method = static_cast<const HTTP_REQ_CONTEXT_FULL*>(r)->m_method;
    if (IsMethod(method, "POST")) r->m_status = kHttpSendingPost;
    if (IsMethod(method, "GET")) r->m_status = kHttpSending;
  }
  if (method == nullptr || method[0] == '\0') method = "GET";

  HttpUrlParts parts;
  // The URL is parsed and rebuilt by Http_TransferUrl, so libcurl always gets an explicit scheme
  // and port.
  if (!Http_CrackUrl(r->m_url, &parts)) {
    StoreError(r, "InternetConnect", curl_easy_strerror(CURLE_URL_MALFORMAT));
    return;
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    StoreError(r, "InternetConnect", curl_easy_strerror(CURLE_FAILED_INIT));
    return;
  }
  // The callbacks receive &t, which stays valid because curl_easy_perform returns before this
  // frame ends.
  Transfer t{r, curl, Clock::now()};
  const std::string url = Http_TransferUrl(parts);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tallowick HTTP");
  // libcurl must not use signals for its timeouts on a worker thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only http and https are allowed, for the first request and for up to 10 followed redirects.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r->m_connectLimit));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // Progress reports must be on, or OnProgress never runs and neither abort nor the idle limit
  // takes effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (!parts.user.empty()) curl_easy_setopt(curl, CURLOPT_USERNAME, parts.user.c_str());
  if (!parts.password.empty()) curl_easy_setopt(curl, CURLOPT_PASSWORD, parts.password.c_str());

  // A GET record never sends a body; other records send one when they have bytes or the method is
  // POST, which then posts zero bytes.
  const bool sendsBody = r->m_kind != HttpWorkerKind::kGet && (r->m_bodyLength > 0 || IsMethod(method, "POST"));
  if (sendsBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->m_bodyLength));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r->m_body != nullptr ? reinterpret_cast<const char*>(r->m_body) : "");
    // A custom method keeps the body but replaces the POST verb.
    if (!IsMethod(method, "POST")) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  } else if (IsMethod(method, "HEAD")) {
    // HEAD sets no-body so that libcurl does not wait for a body that never comes.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (!IsMethod(method, "GET")) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  }
  curl_slist* headers = RequestHeaders(r, method, sendsBody);
  // The list must stay alive until curl_easy_perform returns; it is freed after.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  const CURLcode result = curl_easy_perform(curl);
  // An aborted transfer stores no error.
  if (result != CURLE_OK && r->m_abort.load() == 0) {
    curl_off_t connectTime = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
    // The phase names where the transfer stopped: after headers it was reading, after a connection
    // it was sending, otherwise connecting.
    const char* phase = t.headersDone ? "InternetReadFile" : (connectTime > 0 ? "HttpSendRequest" : "InternetConnect");
    const std::string tooLarge = "the response body passes " + std::to_string(kHttpMaxBody) + " bytes";
    StoreError(r, phase,
               t.tooLarge ? tooLarge.c_str() : curl_easy_strerror(t.idle ? CURLE_OPERATION_TIMEDOUT : result));
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

int32_t HttpWorker(Thread* thread) {
  // The thread's user data is the request given to Thread::Start.
  RunTransfer(static_cast<HTTP_REQ_CONTEXT_WIN32*>(thread->UserData()));
  return 0;
}

// Unlinks and deletes a request that never ran, with its cleanup and no event.
void Http_DropRequest(HTTP_REQ_CONTEXT* request) {
  AsyncQueue_Unlink(request);
  // The cleanup runs before the delete, so it still sees the whole record.
  if (request->m_cleanup != nullptr) request->m_cleanup(request);
  delete request;
}

// False when the limit of workers run; otherwise the request runs on a new worker (or, when
// no thread can be made, is dropped after a log line) and the answer is true.
bool Http_StartThread(HTTP_REQ_CONTEXT_WIN32* request) {
  HttpWorkers& workers = g_network.http;
  // No thread is made when the limit is reached; Start then marks the request queued.
  if (workers.count >= workers.limit) return false;
  auto* thread = new Thread();
  if (!thread->Start(HttpWorker, request)) {
    DebugConsole->Output("Create Http Thread: %s\n", std::strerror(thread->LastError()));
    delete thread;
    Http_DropRequest(request);
    // A dropped request counts as handled, so Start does not queue a record that was already
    // deleted.
    return true;
  }
  // The worker record keeps the request, which Http_PollThreads marks finished.
  workers.entries[workers.count++] = {thread, request};
  return true;
}

// Starts the oldest request waiting in the queue, if any.
void Http_StartQueued() {
  HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
  // The whole queue is walked and the last match in list order is kept. dynamic_cast skips async
  // records of other kinds.
  for (HTTP_REQ_CONTEXT* r = g_support.asyncQueue.head; r != nullptr; r = r->m_next) {
    const int32_t status = r->m_status;
    if (r->m_active != 0 && (status == kHttpQueued || status == kHttpQueuedPost)) {
      if (auto* http = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(r)) oldest = http;
    }
  }
  if (oldest == nullptr) return;
  oldest->m_status = kRequestRunning;
  Http_StartThread(oldest);
}

bool Start(HTTP_REQ_CONTEXT_WIN32* request) {
  // Start always answers true, so callers see false only for a null URL or when libcurl cannot
  // start.
  if (!Http_StartThread(request)) request->m_status = request->m_kind == HttpWorkerKind::kPost ? kHttpQueuedPost : kHttpQueued;
  return true;
}

}  // namespace

// ---- Records ----

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* url, HttpCompletion completion, HttpCleanup cleanup,
                                               void* userData, const uint8_t* body, int64_t length,
                                               HttpWorkerKind kind)
    : HTTP_REQ_CONTEXT(url, kHttpDataCapacity, completion, cleanup, userData),
      m_kind(kind),
      m_body(CopyBytes(body, length)),
      m_bodyLength(m_body != nullptr ? length : 0),
      m_connectLimit(g_network.http.connectLimit),
      m_idleLimit(g_network.http.idleLimit) {}

// Frees the record's own copy of the body.
HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() { MemoryManager::Free(m_body); }

// A null method or header text is stored as an empty copy; an empty method later runs as GET.
HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers,
                                             HttpCompletion completion, HttpCleanup cleanup, void* userData,
                                             const uint8_t* body, int64_t length)
    : HTTP_REQ_CONTEXT_WIN32(url, completion, cleanup, userData, body, length, HttpWorkerKind::kRequest),
      m_method(MemoryManager::DuplicateText(method != nullptr ? method : "")),
      m_headers(MemoryManager::DuplicateText(headers != nullptr ? headers : "")) {}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL() {
  MemoryManager::Free(m_method);
  MemoryManager::Free(m_headers);
}

HttpWorkers::~HttpWorkers() {
  // Every flag is set before any wait, so all transfers stop together; OnProgress sees the flag on
  // its next report.
  for (int32_t i = 0; i < count; ++i) entries[i].request->m_abort = 1;
  for (int32_t i = 0; i < count; ++i) {
    entries[i].thread->WaitForEnd();
    delete entries[i].thread;
  }
}

// ---- Starting and reaping ----

bool Http_Get(const char* url, int32_t, HttpCompletion completion, HttpCleanup cleanup, void* userData) {
  // The second argument is not used.
  if (url == nullptr || !CurlReady()) return false;
  return Start(new HTTP_REQ_CONTEXT_WIN32(url, completion, cleanup, userData, nullptr, 0, HttpWorkerKind::kGet));
}

bool Http_Post(const char* url, const char* body, HttpCompletion completion, HttpCleanup cleanup, void* userData) {
  if (url == nullptr || !CurlReady()) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(body);
  // The body runs only to its first NUL byte.
  const int64_t length = body != nullptr ? static_cast<int64_t>(std::strlen(body)) : 0;
  return Start(new HTTP_REQ_CONTEXT_WIN32(url, completion, cleanup, userData, bytes, length, HttpWorkerKind::kPost));
}

bool Http_Request(const char* url, const char* method, const char* headers, const uint8_t* body, int64_t length,
                  HttpCompletion completion, HttpCleanup cleanup, void* userData) {
  if (url == nullptr || !CurlReady()) return false;
  return Start(new HTTP_REQ_CONTEXT_FULL(url, method, headers, completion, cleanup, userData, body, length));
}

void Http_PollThreads() {
  HttpWorkers& workers = g_network.http;
  // A finished entry is replaced by the last entry and i is not advanced, so the moved entry is
  // checked next.
  for (int32_t i = 0; i < workers.count;) {
    HttpWorkers::Entry entry = workers.entries[i];
    if (entry.thread->IsRunning()) {
      ++i;
      continue;
    }
    entry.thread->WaitForEnd();
    delete entry.thread;
    HTTP_REQ_CONTEXT_WIN32* request = entry.request;
    if (!request->m_error.empty()) DebugConsole->Output("HttpError:%s\n", request->m_error.c_str());
    // The map is made only once per request; -1 means none has been made yet.
    if (!request->m_headerText.empty() && request->m_headerMap == -1) {
      request->m_headerMap = CreateDsMap({});
      Http_AddHeadersToDsMap(request->m_headerText.c_str(), request->m_headerMap);
    }
    request->m_status = kRequestFinished;
    workers.entries[i] = workers.entries[--workers.count];
    workers.entries[workers.count] = {};
    // Each freed worker place goes straight to a queued request.
    Http_StartQueued();
  }
}

void Http_SetTimeLimits(int32_t connectMs, int32_t idleMs) {
  // Both limits are at least 1 ms; a request takes them when it is created, so running requests
  // keep their old ones.
  g_network.http.connectLimit = std::max(connectMs, 1);
  g_network.http.idleLimit = std::max(idleMs, 1);
}

// A limit of 0 queues every new request.
void Http_SetWorkerLimit(int32_t limit) { g_network.http.limit = std::clamp(limit, 0, kHttpMaxWorkers); }

// ---- Texts ----

std::string Http_CanonicalizeUrl(const char* url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (url == nullptr) return out;
  for (const char* p = url; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Spaces, control bytes and bytes above 0x7E become %XX; a space gives %20. A % already
    // present is copied unchanged, so existing escapes stay.
    if (c <= 0x20 || c > 0x7E) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool Http_CrackUrl(const char* url, HttpUrlParts* parts) {
  *parts = HttpUrlParts{};
  const std::string text = Http_CanonicalizeUrl(url);
  const size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos) return false;
  HttpUrlParts out;
  const std::string_view scheme(text.data(), schemeEnd);
  if (EqualsIgnoringCase(scheme, "https")) {
    out.scheme = kHttpSchemeHttps;
    out.port = 443;
  } else if (!EqualsIgnoringCase(scheme, "http")) {
    return false;
  }
  const size_t authorityStart = schemeEnd + 3;
  size_t authorityEnd = text.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string::npos) authorityEnd = text.size();
  std::string_view authority(text.data() + authorityStart, authorityEnd - authorityStart);
  // User info ends at the last @; the password starts after the first colon in it.
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    out.user = std::string(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) out.password = std::string(userInfo.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority, port;
  // A bracketed host is taken without its brackets; after the closing bracket only nothing or a
  // colon and a port may follow.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else {
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
  }
  if (host.empty()) return false;
  if (!port.empty() || authority.find(':') != std::string_view::npos) {
    // Five digits at most keep the number inside int32_t before the 1..65535 range check.
    if (port.empty() || port.size() > 5) return false;
    int32_t number = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535) return false;
    out.port = number;
  }
  out.host = std::string(host);
  std::string path = text.substr(authorityEnd);
  const size_t fragment = path.find('#');
  if (fragment != std::string::npos) path.resize(fragment);
  out.path = path.empty() || path.front() != '/' ? "/" + path : path;
  *parts = std::move(out);
  return true;
}

std::string Http_TransferUrl(const HttpUrlParts& parts) {
  // Port 443 alone also selects https.
  const bool tls = parts.scheme == kHttpSchemeHttps || parts.port == 443;
  const bool literal6 = parts.host.find(':') != std::string::npos;
  return std::string(tls ? "https://" : "http://") + (literal6 ? "[" + parts.host + "]" : parts.host) + ":" +
         std::to_string(parts.port) + parts.path;
}

void Http_AddHeadersToDsMap(const char* text, int32_t mapIndex) {
  if (text == nullptr) return;
  const std::string_view all(text);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(start, end - start);
    // Only lines holding ": " are added, so the status line is skipped.
    const size_t separator = line.find(": ");
    if (separator != std::string_view::npos) {
      DsMap_AddString(mapIndex, std::string(line.substr(0, separator)).c_str(),
                      std::string(line.substr(separator + 2)).c_str());
    }
    start = end + 1;
  }
}

std::string Http_HeadersFromDsMap(int32_t mapIndex) {
  std::string text;
  // A missing map gives empty text.
  const CDS_Map* map = DsMap_Get(mapIndex);
  if (map == nullptr) return text;
  HashIterator<DsMapEntry> it;
  for (DsMapEntry* e = it.Begin(map->GetHash()); e; e = it.Next()) {
    for (const ScriptValue* v : {&e->key, &e->value}) {
      if (v->Kind() == VALUE_STRING) {
        text += v->str != nullptr ? v->str : "";
      } else {
        // Values other than strings are converted with ValueToString, and the copy is freed after
        // it is appended.
        char* form = ValueToString(v);
        text += form != nullptr ? form : "";
        MemoryManager::Free(form);
      }
      // Each entry becomes "key: value\r\n", in the map's hash order.
      text += v == &e->key ? ": " : "\r\n";
    }
  }
  return text;
}
