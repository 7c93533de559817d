// Loopback peers for the socket tests: a plain listener, a plain client and byte helpers, written
// straight on POSIX sockets so the runtime's sockets meet something that is not themselves. Every
// wait is bounded: a broken path fails, never hangs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline Bytes Frame(const std::string& payload, uint32_t announced = UINT32_MAX) {
  Bytes out;
  PutU32(&out, 0xDEADC0DE);
  PutU32(&out, 12);
  PutU32(&out, announced == UINT32_MAX ? static_cast<uint32_t>(payload.size()) : announced);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
inline Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words) PutU32(&out, w);
  return out;
}

// The port a socket is bound to.
inline int32_t BoundPort(int handle) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// A TCP or UDP socket bound to 127.0.0.1 on a free port (TCP: listening).
inline int LoopbackSocket(int type, int32_t* port) {
  const int handle = socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  if (type == SOCK_STREAM) listen(handle, 8);
  *port = BoundPort(handle);
  return handle;
}

// A plain TCP client connected to 127.0.0.1:port (-1 when it fails).
inline int ConnectTo(int32_t port) {
  const int handle = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    close(handle);
    return -1;
  }
  return handle;
}

inline void SendBytes(int handle, const Bytes& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

inline void SendDatagram(int handle, int32_t port, const Bytes& bytes) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

// Up to `count` bytes that arrive within `ms` milliseconds (fewer when the peer stops sending).
inline Bytes ReadBytes(int handle, size_t count, int ms = 2000) {
  Bytes out;
  while (out.size() < count) {
    pollfd p{handle, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) break;
    uint8_t chunk[65536];
    const ssize_t n = recv(handle, chunk, std::min(sizeof(chunk), count - out.size()), 0);
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

// The peer's side waits until the bytes sent have surely reached the other end's queue.
inline void Settle() { usleep(20000); }

}  // namespace nettest
