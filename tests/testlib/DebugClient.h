// The debugger's side of the link, for the unit tests and tools/debugclient: the login, requests
// and replies, written on POSIX sockets (testlib/NetPeers.h) so the link meets something that is
// not itself. Nothing here depends on the runtime or on the test framework. Every wait is
// bounded. A reply is read whole: its header (magic, length, command) gives its length.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testlib/NetPeers.h"

namespace debugtest {

using nettest::Bytes;

constexpr uint32_t kRequestMagic = 0xBE11C0DE;

// A request: 0xBE11C0DE, 44, its total length, the command, then the argument words.
inline Bytes Request(uint32_t command, const Bytes& arguments = {}) {
  Bytes out;
  nettest::PutU32(&out, kRequestMagic);
  nettest::PutU32(&out, 44);
  nettest::PutU32(&out, static_cast<uint32_t>(16 + arguments.size()));
  nettest::PutU32(&out, command);
  out.insert(out.end(), arguments.begin(), arguments.end());
  return out;
}
inline void PutU64(Bytes* out, uint64_t v) {
  nettest::PutU32(out, static_cast<uint32_t>(v));
  nettest::PutU32(out, static_cast<uint32_t>(v >> 32));
}

// Reads fields of a reply in order; a read past the end sets `failed` and gives 0.
struct Reader {
  Bytes bytes;
  size_t at = 0;
  bool failed = false;
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() { return Take(8); }
  // A reply string: length + 1, the text, a zero byte.
  std::string String() {
    const uint32_t length = U32();
    if (length == 0 || length > bytes.size() - at) {
      failed = true;
      return {};
    }
    std::string text(reinterpret_cast<const char*>(bytes.data() + at), length - 1);
    at += length;
    return text;
  }
  // A block: a length, that many bytes and zero bytes up to a multiple of 4 (skipped).
  void Block() {
    const uint32_t length = U32();
    const size_t padded = (static_cast<size_t>(length) + 3) & ~size_t{3};
    if (failed || padded > bytes.size() - at) {
      failed = true;
      return;
    }
    at += padded;
  }
  bool AtEnd() const { return at == bytes.size(); }

 private:
  uint64_t Take(size_t n) {
    if (n > bytes.size() - at) {
      failed = true;
      return 0;
    }
    uint64_t v = 0;
    std::memcpy(&v, bytes.data() + at, n);
    at += n;
    return v;
  }
};

// The whole reply that arrives within `ms` (empty when none does): magic, length, command, body.
inline Bytes ReadReply(int handle, int ms = 2000) {
  Bytes header = nettest::ReadBytes(handle, 8, ms);
  if (header.size() < 8) return {};
  uint32_t length = 0;
  std::memcpy(&length, header.data() + 4, 4);
  if (length < 8) return header;
  Bytes rest = nettest::ReadBytes(handle, length - 8, ms);
  header.insert(header.end(), rest.begin(), rest.end());
  return header;
}

// The login words and the server's answer.
inline Bytes LoginWords() { return nettest::Words({0xCAFEBABE, 0xDEADB00B, 16, 0}); }
inline Bytes LoginReplyWords() { return nettest::Words({0xDEAFBEAD, 0xF00DBEEB, 12}); }
inline const Bytes& Greeting() {
  static const Bytes greeting = [] {
    const char text[] = "TW:Smithy-Connect";
    return Bytes(text, text + sizeof(text));
  }();
  return greeting;
}

// A free TCP port of 127.0.0.1 (bound, read and released).
inline int32_t FreePort() {
  int32_t port = 0;
  const int handle = nettest::LoopbackSocket(SOCK_STREAM, &port);
  close(handle);
  return port;
}

}  // namespace debugtest
