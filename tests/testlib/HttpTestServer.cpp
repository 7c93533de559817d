#include "testlib/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace testhttp {

namespace {

// Compares header names ignoring ASCII letter case; lengths are checked first so std::equal never
// reads past the end of b, and the unsigned char cast keeps tolower defined for bytes above 127.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Loops because send may write fewer bytes than asked; MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE, and the first error or zero-byte send returns false with the
// rest unsent.
bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

// Reads the request head and its sized body; false when the peer closes first or sends more
// than 1 MiB of head.
bool ReadRequest(int fd, Request* request) {
  std::string data;
  char buffer[65536];
  size_t headEnd;
  // The whole buffer is searched again on each pass, so a CRLFCRLF split across two reads is still
  // found; the size check runs before each read, so the head can pass 1 MiB by up to one buffer
  // before being refused.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > (1u << 20)) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
  const std::string head = data.substr(0, headEnd);
  size_t lineEnd = head.find("\r\n");
  const std::string first = head.substr(0, lineEnd);
  // The request line is split on its first two spaces: "GET /a?b HTTP/1.1" gives method GET and
  // target /a?b, and a line with fewer than two spaces is refused.
  const size_t space1 = first.find(' ');
  const size_t space2 = first.find(' ', space1 + 1);
  if (space1 == std::string::npos || space2 == std::string::npos) return false;
  request->method = first.substr(0, space1);
  request->target = first.substr(space1 + 1, space2 - space1 - 1);
  // lineEnd starts at the end of the request line and each pass moves it to the next CRLF, the
  // last header running to the end of the head (npos); lines without a colon are skipped, and only
  // leading spaces of the value are trimmed.
  while (lineEnd != std::string::npos && lineEnd < head.size()) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t value = colon + 1;
    while (value < line.size() && line[value] == ' ') ++value;
    request->headers.emplace_back(line.substr(0, colon), line.substr(value));
  }
  // No Content-Length means no body, and strtoull gives 0 for a non-numeric value; bytes read past
  // the head in the same recv calls start the body, and reading goes on until at least length
  // bytes are held.
  const size_t length = request->Has("Content-Length") ? std::strtoull(request->Header("Content-Length").c_str(), nullptr, 10) : 0;
  request->body = data.substr(headEnd + 4);
  while (request->body.size() < length) {
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    request->body.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool Request::Has(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return SameName(h.first, name); });
}

// Returns the first match in sent order; an absent header and an empty value both give an empty
// string, which is what Has tells apart.
std::string Request::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (SameName(h.first, name)) return h.second;
  }
  return "";
}

Server::Server(Handler handler) : m_handler(std::move(handler)) {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) throw std::runtime_error("socket");
  const int yes = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname reads the chosen port back into address. On failure
  // the socket is closed before throwing, since no destructor runs for a constructor that throws.
  address.sin_port = 0;
  socklen_t size = sizeof(address);
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_listen, 64) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(m_listen);
    throw std::runtime_error("bind");
  }
  m_port = ntohs(address.sin_port);
  // The accept thread starts last, once m_listen and m_port are set.
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

Server::~Server() {
  // Order matters: shutting the listener makes the blocking accept4 return so the accept thread
  // can be joined before close, and only after that join does m_threads stop growing.
  m_stopping = true;
  ::shutdown(m_listen, SHUT_RDWR);
  m_acceptor.join();
  ::close(m_listen);
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_released = true;
    // Under m_lock, m_released frees held answers and shutting each open connection wakes Serve
    // threads blocked in recv; the threads are moved out and joined without the lock, which Serve
    // needs to finish.
    for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
    threads.swap(m_threads);
  }
  m_changed.notify_all();
  for (std::thread& t : threads) t.join();
}

std::string Server::Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

std::vector<Request> Server::Requests() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_requests;
}

size_t Server::RequestCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_requests.size();
}

bool Server::WaitForRequests(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> hold(m_lock);
  // The predicate is rechecked under m_lock after each notify from Serve, so a count already
  // reached returns true at once; false only when the timeout passes with fewer requests.
  return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

void Server::Release() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // m_released is never cleared again, so answers that ask to hold later pass straight through.
    m_released = true;
  }
  m_changed.notify_all();
}

void Server::AcceptLoop() {
  while (!m_stopping) {
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (m_stopping) return;
      continue;
    }
    // m_stopping is checked again under m_lock so no connection is registered after the destructor
    // has taken the thread list; a connection accepted that late is closed instead.
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopping) {
      ::close(fd);
      return;
    }
    m_connections.push_back(fd);
    m_threads.emplace_back([this, fd] { Serve(fd); });
  }
}

void Server::Serve(int fd) {
  Request request;
  if (ReadRequest(fd, &request)) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      // The request is recorded and waiters notified before the handler runs, so a test sees a
      // request whose answer is still held.
      m_requests.push_back(request);
    }
    m_changed.notify_all();
    const Response response = m_handler(request);
    if (response.hold) {
      std::unique_lock<std::mutex> hold(m_lock);
      // Waits until Release or the destructor; the lock is dropped when this block ends, before
      // the delay and the sends.
      m_changed.wait(hold, [&] { return m_released || m_stopping.load(); });
    }
    if (response.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(response.delayMs));
    const std::string& body = response.sharedBody ? *response.sharedBody : response.body;
    using Body = Response::Body;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // kCut announces the whole body's length but sends fewer bytes; kUntilClose and kNone send no
    // length, leaving the close to mark the end.
    if (response.mode == Body::kSized || response.mode == Body::kCut) {
      head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    } else if (response.mode == Body::kChunked) {
      head += "Transfer-Encoding: chunked\r\n";
    }
    head += "Connection: close\r\n\r\n";
    bool ok = SendAll(fd, head);
    switch (response.mode) {
      case Body::kSized:
      case Body::kUntilClose:
        ok = ok && SendAll(fd, body);
        break;
      case Body::kCut:
        ok = ok && SendAll(fd, body.data(), std::min(response.cutAfter, body.size()));
        break;
      case Body::kChunked:
        // Each chunk is its hex size line, the bytes and CRLF: 10000 bytes with chunk 4096 go as
        // 1000, 1000 and 710 (hex), then the zero-size terminator; a failed send stops the loop
        // and skips the terminator.
        for (size_t at = 0; ok && at < body.size(); at += response.chunk) {
          const size_t n = std::min(response.chunk, body.size() - at);
          char size[32];
          std::snprintf(size, sizeof(size), "%zx\r\n", n);
          ok = SendAll(fd, size) && SendAll(fd, body.data() + at, n) && SendAll(fd, "\r\n");
          if (response.betweenChunksMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(response.betweenChunksMs));
        }
        ok = ok && SendAll(fd, "0\r\n\r\n");
        break;
      case Body::kNone:
        break;
    }
  }
  ::shutdown(fd, SHUT_WR);
  // Lets the peer read everything before the socket goes.
  char drain[4096];
  // Reads until the peer closes or errors, including after the destructor's shutdown, so no unread
  // input is pending at close, where TCP may reset the connection.
  while (::recv(fd, drain, sizeof(drain), 0) > 0) {
  }
  std::lock_guard<std::mutex> hold(m_lock);
  // The descriptor leaves m_connections under m_lock before close, so the destructor never shuts a
  // descriptor number that has been reused.
  m_connections.erase(std::find(m_connections.begin(), m_connections.end(), fd));
  ::close(fd);
}

}  // namespace testhttp
