// An HTTP/1.1 server for the HTTP tests, the HTTP benchmark and the HTTP game's tool: a socket on
// 127.0.0.1 at a port the system picks, one thread accepting and one thread per connection. Each
// request is recorded (method, target, headers, body) and answered as the handler says: a sized,
// chunked or absent body, a body cut short by closing, or one ended by closing; after a delay, or
// held until Release. One request per connection (answers carry "Connection: close").
// Depends on nothing of the runtime. Any thread may call anything.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testhttp {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  HeaderList headers;  // in the order sent
  std::string body;
  // Whether a header of that name (any letter case) was sent, and the first one's value.
  bool Has(const std::string& name) const;
  std::string Header(const std::string& name) const;
};

struct Response {
  enum class Body {
    kSized,       // Content-Length and the whole body
    kChunked,     // Transfer-Encoding: chunked, the body in chunks of `chunk` bytes
    kNone,        // no Content-Length and no body: the connection closes after the headers
    kCut,         // Content-Length of the whole body, `cutAfter` bytes of it, then closing
    kUntilClose,  // no Content-Length: the body, then closing
  };
  int status = 200;
  std::string reason = "OK";
  HeaderList headers;  // sent as given (repeats included)
  std::string body;
  // When set, sent in place of `body` (large shared bodies are not copied per request).
  std::shared_ptr<const std::string> sharedBody;
  Body mode = Body::kSized;
  size_t chunk = 4096;
  size_t cutAfter = 0;
  int delayMs = 0;         // before answering
  int betweenChunksMs = 0; // kChunked: a pause after each chunk
  bool hold = false;       // wait for Release (or the server's end) before answering
};

class Server {
 public:
  using Handler = std::function<Response(const Request&)>;

  // Listening at once; throws std::runtime_error when the socket cannot be made.
  explicit Server(Handler handler);
  // Releases held answers, closes every connection and joins every thread.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;
  // Copies of the requests received so far, in the order their headers were complete.
  std::vector<Request> Requests() const;
  size_t RequestCount() const;
  // Waits until `count` requests have arrived; false after `timeoutMs` without.
  bool WaitForRequests(size_t count, int timeoutMs) const;
  // Lets every held answer (now and later) go.
  void Release();

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler m_handler;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  std::vector<Request> m_requests;
  std::vector<int> m_connections;
  std::vector<std::thread> m_threads;
  bool m_released = false;
  std::thread m_acceptor;
};

}  // namespace testhttp
