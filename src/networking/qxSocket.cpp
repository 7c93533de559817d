/*
 * Carries the socket layer under servers and client slots. Helpers map errno and getaddrinfo
 * results to the numeric codes kept as the last socket error, and resolve and format IPv4
 * addresses. qxSocket wraps one IPv4 handle. Connect waits for the connection up to the timeout,
 * or returns at once and leaves CheckConnect to finish later; ConnectHandshake adds the login.
 * Sends go through SendAll, which queues in m_pendingOut whatever the OS did not take. TCP reads
 * gather one frame at a time in m_receive, tracked by m_expected and m_received, and hand each
 * whole frame to the owning server or to ReceivePacket. Shutdown bumps m_generation so a reader
 * can tell that an event closed the socket under it.
 */
#include "networking/qxSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "networking/Networking_Manager.h"
#include "networking/Networking_State.h"
#include "networking/qxServer.h"
#include "platform/MemoryManager.h"

namespace {

// Datagrams read by one ReceiveUdp at most, so a flood cannot hold the frame.
constexpr int32_t kMaxDatagramsPerPoll = 1024;

// Monotonic milliseconds, so deadlines do not move when the wall clock is changed.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void PutWord(uint8_t* bytes, int32_t index, uint32_t value) {
  // Little-endian: the value 12 at index 2 fills bytes 8 to 11 with 0C 00 00 00.
  for (int32_t i = 0; i < 4; ++i) bytes[4 * index + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool IsFrameHeader(const uint8_t* bytes, int64_t length) {
  // The length check comes first, so Net_Word never reads past a short block.
  return length >= kNetFrameHeaderSize && Net_Word(bytes, 0) == kNetFrameMagic &&
         Net_Word(bytes, 1) == kNetFrameHeaderSize;
}

bool SetBlocking(int handle, bool blocking) {
  const int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0) return false;
  // The current flags are read and written back with only O_NONBLOCK changed.
  return fcntl(handle, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// The error of the last failing call, mapped, kept as the last socket error; answers it.
int32_t NoteErrno() {
  const int32_t code = Net_ErrorCode(errno);
  Net_SetLastError(code);
  return code;
}

// Whether `handle` is ready for `events` within `ms` milliseconds (0: at once).
bool Ready(int handle, short events, int ms) {
  pollfd p{handle, events, 0};
  // False on a timeout, on a poll error, or when poll returns without events for this handle.
  return poll(&p, 1, ms) > 0 && p.revents != 0;
}

struct ErrorText {
  int32_t code;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {10004, "Error (WSAEINTR): interrupted system call\n"},
    {10009, "Error (WSAEBADF): bad file number\n"},
    {10013, "Error (WSAEACCES): permission denied\n"},
    {10014, "Error (WSAEFAULT): bad address\n"},
    {10022, "Error (WSAEINVAL): invalid argument\n"},
    {10024, "Error (WSAEMFILE): too many open files\n"},
    {10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {10037, "Error (WSAEALREADY): operation already in progress\n"},
    {10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {10040, "Error (WSAEDESTADDRREQ): message too long\n"},
    {10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {10042, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
    {10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
    {10108, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
};

struct ErrnoCode {
  int errnoValue;
  int32_t code;
};
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},        {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},       {EAGAIN, 10035},          {EINPROGRESS, 10035},
    {EALREADY, 10037},     {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ECONNABORTED, 10053}, {ECONNRESET, 10054},      {ENOBUFS, 10055},
    {EISCONN, 10056},      {ENOTCONN, 10057},     {EPIPE, 10058},           {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065},
};

}  // namespace

uint32_t Net_Word(const uint8_t* bytes, int32_t index) {
  const uint8_t* p = bytes + 4 * index;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void Net_FormatAddress(const sockaddr_in& address, char out[16]) {
  const uint32_t a = ntohl(address.sin_addr.s_addr);
  std::snprintf(out, 16, "%d.%d.%d.%d", static_cast<int>(a >> 24), static_cast<int>((a >> 16) & 0xFF),
                static_cast<int>((a >> 8) & 0xFF), static_cast<int>(a & 0xFF));
}

int32_t Net_ErrorCode(int errnoValue) {
  for (const ErrnoCode& row : kErrnoCodes) {
    if (row.errnoValue == errnoValue) return row.code;
  }
  // An errno value with no row in the table is answered unchanged as the code.
  return errnoValue;
}

int32_t Net_LookupErrorCode(int eaiValue) {
  switch (eaiValue) {
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_NODATA: return 11004;
    case EAI_SERVICE: return 10109;
    case EAI_FAMILY: return 10047;
    // EAI_SYSTEM means the real cause is in errno, so it goes through the errno mapping instead.
    case EAI_SYSTEM: return Net_ErrorCode(errno);
    default: return 11003;
  }
}

int32_t Net_LastError() { return g_networkProcess.lastError; }
void Net_SetLastError(int32_t code) { g_networkProcess.lastError = code; }

void Winsock_LogError() {
  for (const ErrorText& row : kErrorTexts) {
    // Every row whose code matches is printed; a code with no row prints nothing.
    if (row.code == g_networkProcess.lastError) DebugConsole->Output("%s", row.text);
  }
}

void Winsock_Init() {}

void DumpBytes(const uint8_t* bytes, int32_t length) {
  // Sixteen bytes a line: the offset in hex, the bytes in hex, then letters and digits as they are
  // and any other byte as a dot. Twenty bytes make two lines, the second with four bytes.
  for (int32_t line = 0; line < length; line += 16) {
    const int32_t end = std::min(length, line + 16);
    std::string text;
    char piece[16];
    std::snprintf(piece, sizeof(piece), "%08x :: ", static_cast<unsigned>(line));
    text += piece;
    for (int32_t i = line; i < end; ++i) {
      std::snprintf(piece, sizeof(piece), " %02x", bytes[i]);
      text += piece;
    }
    text += "\t";
    for (int32_t i = line; i < end; ++i) {
      const unsigned char c = bytes[i];
      const bool shown = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      text += ' ';
      text += shown ? static_cast<char>(c) : '.';
    }
    text += "\n";
    DebugConsole->Output("%s", text.c_str());
  }
}

bool Net_DumpTraffic() { return g_networkProcess.hooks.dumpTraffic(); }

bool Net_LoopbackOnly() {
  // Loopback mode is on only when the variable is exactly "1"; it moves both Bind and
  // SendBroadcast to 127.0.0.1.
  const char* value = std::getenv("RUNNER_NET_LOOPBACK");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

bool ResolveAddress(const char* host, int32_t port, sockaddr_in* out) {
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(static_cast<uint16_t>(port));
  // A null or empty host fails with the code 11001 and no lookup is made.
  if (host == nullptr || host[0] == '\0') {
    Net_SetLastError(11001);
    return false;
  }
  // "localhost" is rewritten to the dotted address, so it is parsed directly and never looked up.
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  if (inet_pton(AF_INET, host, &out->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host, nullptr, &hints, &found);
  if (result != 0 || found == nullptr) {
    Net_SetLastError(Net_LookupErrorCode(result));
    return false;
  }
  // Only the first answer is used, and the list is freed after the copy.
  out->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

void ResolveAddressText(const char* host, char out[16]) {
  sockaddr_in address{};
  out[0] = '\0';
  if (ResolveAddress(host, 0, &address)) Net_FormatAddress(address, out);
}

// ---- qxSocket ----

qxSocket::qxSocket(int32_t type) : m_type(type) {}

// An accepted socket gets its receive buffer at once. The other constructor leaves m_receive empty
// for Pull and GrowReceive to size on demand.
qxSocket::qxSocket(int handle, int32_t type) : m_handle(handle), m_type(type) { AllocBuffer(kNetAcceptedReceiveSize); }

qxSocket::~qxSocket() { Close(); }

void qxSocket::AllocBuffer(int32_t size) { m_receive.assign(static_cast<size_t>(size), 0); }

bool qxSocket::CreateForType() {
  // SOCK_CLOEXEC keeps the handle from being inherited by child processes.
  m_handle = socket(AF_INET, (m_type == kNetUdp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  if (m_handle >= 0) return true;
  NoteErrno();
  DebugConsole->Output("Error: Can't create socket\n");
  return false;
}

int32_t qxSocket::Create() {
  if (!CreateForType()) return -1;
  if (m_type != kNetUdp) {
    const int on = 1;
    const linger off{0, 0};
    // TCP sockets get no Nagle delay, lingering off, and address reuse so a port can be bound
    // again while old connections on it are still closing.
    if (setsockopt(m_handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0 ||
        setsockopt(m_handle, SOL_SOCKET, SO_LINGER, &off, sizeof(off)) != 0 ||
        setsockopt(m_handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
      const int32_t code = NoteErrno();
      DebugConsole->Output("Error (0x%8x): Could not set socket option\n", static_cast<unsigned>(code));
      return code;
    }
  }
  // Failing to go non-blocking is only logged; Create goes on.
  if (!SetBlocking(m_handle, false)) DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
  return SetTimeouts(m_receiveTimeout, m_sendTimeout);
}

int32_t qxSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs) {
  m_receiveTimeout = receiveMs;
  m_sendTimeout = sendMs;
  // The values are stored even without a handle; Create and a successful Connect apply them to the
  // next handle.
  if (m_handle < 0) return 0;
  const auto asTime = [](int32_t ms) {
    // Negative values become 0, which SO_RCVTIMEO and SO_SNDTIMEO take as no limit. 1500 ms
    // becomes 1 s and 500000 us.
    ms = std::max(ms, 0);
    return timeval{ms / 1000, static_cast<suseconds_t>((ms % 1000) * 1000)};
  };
  const timeval receive = asTime(receiveMs), send = asTime(sendMs);
  if (setsockopt(m_handle, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof(receive)) != 0) return NoteErrno();
  if (setsockopt(m_handle, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof(send)) != 0) return NoteErrno();
  return 0;
}

int32_t qxSocket::Bind(int32_t port, bool loopback) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(loopback || Net_LoopbackOnly() ? INADDR_LOOPBACK : INADDR_ANY);
  if (bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return 0;
  const int32_t code = NoteErrno();
  DebugConsole->Output("Error (0x%8x): Can't bind port\n", static_cast<unsigned>(code));
  return -1;
}

int32_t qxSocket::Listen(int32_t backlog) {
  if (listen(m_handle, backlog) == 0) return 0;
  NoteErrno();
  return -1;
}

int qxSocket::Accept() {
  socklen_t length = sizeof(m_peer);
  // The accepted handle is already non-blocking and close-on-exec. The peer lands in this
  // listener's m_peer, which AcceptOne copies onto the connection.
  const int handle = accept4(m_handle, reinterpret_cast<sockaddr*>(&m_peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (handle < 0) NoteErrno();
  return handle;
}

int32_t qxSocket::Available() const {
  if (m_handle < 0) return 0;
  int pending = 0;
  // FIONREAD gives the bytes waiting; a failed query or a missing handle counts as 0.
  if (ioctl(m_handle, FIONREAD, &pending) != 0) return 0;
  return std::max(pending, 0);
}

int32_t qxSocket::Shutdown() {
  if (m_handle < 0) return -1;
  // Every real close bumps the generation, so ReadTcp can tell when an event closed or reconnected
  // the socket during a delivery.
  ++m_generation;
  shutdown(m_handle, SHUT_RDWR);
  close(m_handle);
  m_handle = -1;
  // A pending non-blocking connect ends with its handle, so CheckConnect stops.
  m_connecting = false;
  return 0;
}

void qxSocket::Close() {
  Shutdown();
  if (m_broadcastHandle >= 0) close(m_broadcastHandle);
  m_broadcastHandle = -1;
  // Swapping with empty vectors frees their memory, which clear would keep.
  std::vector<uint8_t>().swap(m_receive);
  std::vector<uint8_t>().swap(m_pendingOut);
  delete m_replyBuffer;
  m_replyBuffer = nullptr;
  m_expected = 0;
  m_received = 0;
}

int32_t qxSocket::Connect(const char* host, int32_t port) {
  sockaddr_in address{};
  // The address is resolved first, so a failed lookup leaves any current connection untouched and
  // answers the lookup error.
  if (!ResolveAddress(host, port, &address)) return Net_LastError();
  Net_FormatAddress(address, m_address);
  m_port = port;
  // Any earlier handle is closed and stale partial-frame state cleared before the new connection.
  Shutdown();
  m_pendingOut.clear();
  m_expected = 0;
  m_received = 0;
  m_handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_handle < 0) {
    const int32_t code = NoteErrno();
    DebugConsole->Output("Error: Can't create socket\n");
    return code;
  }
  const int on = 1;
  setsockopt(m_handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  if (!SetBlocking(m_handle, false))
    DebugConsole->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(NoteErrno()));
  // On a non-blocking socket EINPROGRESS is the normal answer; any other error closes the handle
  // and answers its code.
  if (connect(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS) {
    const int32_t code = NoteErrno();
    DebugConsole->Output("Error (0x%8x): Could not set socket option\n", static_cast<unsigned>(code));
    Shutdown();
    return code;
  }
  // In non-blocking mode the call answers 0 at once, and CheckConnect later ends it and posts the
  // result event.
  if (Network_NonBlockingConnect()) {
    m_connecting = true;
    m_connectStart = NowMs();
    return 0;
  }
  // Blocking mode waits up to the connect timeout, negative taken as 0, for the socket to become
  // readable or writable.
  if (!Ready(m_handle, POLLIN | POLLOUT, std::max(Network_ConnectTimeout(), 0))) {
    DebugConsole->Output("Socket timeout connecting\n");
    Shutdown();
    // A timeout answers 0 like success, but the socket is left closed.
    return 0;
  }
  int error = 0;
  socklen_t length = sizeof(error);
  getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &error, &length);
  if (error != 0) {
    // Refused or unreachable: nothing can be sent or read on it, so it is closed.
    Net_SetLastError(Net_ErrorCode(error));
    Winsock_LogError();
    Shutdown();
    return 0;
  }
  // Once connected the handle goes back to blocking mode, and the stored timeouts are applied to
  // it.
  SetBlocking(m_handle, true);
  SetTimeouts(m_receiveTimeout, m_sendTimeout);
  return 0;
}

int32_t qxSocket::ConnectHandshake(const char* host, int32_t port) {
  const int32_t result = Connect(host, port);
  // Connect can answer 0 with the socket closed. Then the greeting wait reads nothing, since
  // Available is 0 without a handle, so the handshake answers -1.
  if (result != 0) return result;
  // Each wait reads no more than the block it expects, so a packet that follows the login reply
  // stays for the socket's next read.
  if (WaitForData(5000, sizeof(kNetGreeting)) != static_cast<int32_t>(sizeof(kNetGreeting)) ||
      std::memcmp(m_receive.data(), kNetGreeting, sizeof(kNetGreeting)) != 0) {
    Shutdown();
    return -1;
  }
  // The fourth word stays zero; 16 bytes go out, of which the server reads 12.
  uint8_t login[16] = {};
  for (int32_t i = 0; i < 3; ++i) PutWord(login, i, kNetLoginWords[i]);
  Send(login, sizeof(login));
  // The reply must be exactly 12 bytes whose three words match; anything else, or nothing within
  // 5000 ms, closes the socket.
  if (WaitForData(5000, 12) == 12 && Net_Word(m_receive.data(), 0) == kNetLoginReplyWords[0] &&
      Net_Word(m_receive.data(), 1) == kNetLoginReplyWords[1] &&
      Net_Word(m_receive.data(), 2) == kNetLoginReplyWords[2]) {
    DebugConsole->Output("Socket Connected.\n");
    return 0;
  }
  Shutdown();
  return -1;
}

void qxSocket::CheckConnect() {
  if (!m_connecting) return;
  // A handle closed in the meantime ends the pending connect without any event.
  if (m_handle < 0) {
    m_connecting = false;
    return;
  }
  if (Ready(m_handle, POLLOUT, 0)) {
    int error = 0;
    socklen_t length = sizeof(error);
    getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &error, &length);
    m_connecting = false;
    if (error == 0) {
      SetTimeouts(m_receiveTimeout, m_sendTimeout);
      PostNetworkConnectResultEvent(m_slot, true);
      return;
    }
    // Reading the error clears it, so a later poll would see a writable socket: it ends here.
    Net_SetLastError(Net_ErrorCode(error));
    Winsock_LogError();
    Shutdown();
    PostNetworkConnectResultEvent(m_slot, false);
    return;
  }
  // The timeout counts from Connect: with 5000 ms, a socket still not writable 5000 ms later is
  // closed and a failure result is posted.
  if (NowMs() - m_connectStart >= Network_ConnectTimeout()) {
    Shutdown();
    PostNetworkConnectResultEvent(m_slot, false);
  }
}

// ---- Sending ----

bool qxSocket::FlushPending() {
  // Queued bytes go out without waiting. The loop stops at the first send that takes nothing or
  // fails, and answers true only when the queue is empty.
  while (!m_pendingOut.empty()) {
    if (m_handle < 0) return false;
    const ssize_t sent =
        send(m_handle, m_pendingOut.data(), m_pendingOut.size(), MSG_NOSIGNAL | MSG_DONTWAIT | m_flags);
    if (sent <= 0) return false;
    // Only what went out is removed: with 100 bytes queued and 60 sent, 40 stay at the front.
    m_pendingOut.erase(m_pendingOut.begin(), m_pendingOut.begin() + sent);
  }
  return true;
}

int32_t qxSocket::SendAll(const iovec* parts, int32_t count) {
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) total += static_cast<int64_t>(parts[i].iov_len);
  // One header plus the largest payload fits within twice kNetMaxPayload; anything larger, or a
  // closed socket, answers -1.
  if (m_handle < 0 || total > 2 * kNetMaxPayload) return -1;
  // What the OS did not take (from byte `from` of the parts on) waits in the pending output.
  const auto keep = [&](int64_t from) {
    for (int32_t i = 0; i < count; ++i) {
      const auto* base = static_cast<const uint8_t*>(parts[i].iov_base);
      const int64_t length = static_cast<int64_t>(parts[i].iov_len);
      // Parts of 12 and 100 bytes with from = 30: the first part is skipped (from becomes 18), and
      // bytes 18 to 99 of the second, 82 bytes, are queued.
      if (from < length) m_pendingOut.insert(m_pendingOut.end(), base + std::max<int64_t>(from, 0), base + length);
      from -= length;
    }
  };
  // New data never overtakes queued bytes, so frames keep their order on the wire.
  if (!FlushPending()) {
    // The earlier frame is still going out: this one follows it.
    if (static_cast<int64_t>(m_pendingOut.size()) + total > 2 * kNetMaxPayload) return -1;
    keep(0);
    // A frame that was only queued still counts as sent: the total is answered.
    return static_cast<int32_t>(total);
  }
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(parts);
  message.msg_iovlen = static_cast<size_t>(count);
  const ssize_t sent = sendmsg(m_handle, &message, MSG_NOSIGNAL | m_flags);
  if (sent < 0) {
    NoteErrno();
    return -1;
  }
  // After a short send the rest is queued, and the answer is still the full total.
  if (sent < total) keep(sent);
  return static_cast<int32_t>(total);
}

int32_t qxSocket::SendPacket(const uint8_t* bytes, int32_t length) {
  if (Net_DumpTraffic()) {
    DebugConsole->Output("WRI : ");
    DumpBytes(bytes, length);
  }
  // The dump runs before this check, so a refused payload is still logged.
  if (length < 0 || length > kNetMaxPayload) return -1;
  uint8_t header[kNetFrameHeaderSize];
  PutWord(header, 0, kNetFrameMagic);
  PutWord(header, 1, kNetFrameHeaderSize);
  PutWord(header, 2, static_cast<uint32_t>(length));
  // Header and payload go in one call, so a short send queues both in order. The header's three
  // words are the magic, the header size and the payload length.
  const iovec parts[2] = {{header, sizeof(header)}, {const_cast<uint8_t*>(bytes), static_cast<size_t>(length)}};
  return SendAll(parts, 2);
}

int32_t qxSocket::Send(const uint8_t* bytes, int32_t length) {
  if (length < 0) return -1;
  const iovec part{const_cast<uint8_t*>(bytes), static_cast<size_t>(length)};
  // Unframed: the bytes go out as they are, as the handshake needs.
  return SendAll(&part, 1);
}

int32_t qxSocket::SendUdp(const char* host, int32_t port, const uint8_t* bytes, int32_t length, bool framed) {
  if (m_handle < 0 || length < 0) return -1;
  sockaddr_in address{};
  if (!ResolveAddress(host, port, &address)) return Net_LastError();
  uint8_t header[kNetFrameHeaderSize];
  PutWord(header, 0, kNetFrameMagic);
  PutWord(header, 1, kNetFrameHeaderSize);
  PutWord(header, 2, static_cast<uint32_t>(length));
  iovec parts[2] = {{header, sizeof(header)}, {const_cast<uint8_t*>(bytes), static_cast<size_t>(length)}};
  msghdr message{};
  message.msg_name = &address;
  message.msg_namelen = sizeof(address);
  // A framed datagram sends the header and the payload; an unframed one sends only the payload.
  message.msg_iov = framed ? parts : parts + 1;
  message.msg_iovlen = framed ? 2 : 1;
  const size_t total = (framed ? sizeof(header) : 0) + static_cast<size_t>(length);
  const ssize_t sent = sendmsg(m_handle, &message, MSG_NOSIGNAL | m_flags);
  if (sent < 0) {
    NoteErrno();
    return -2;
  }
  // -2 for an OS error, -3 for a datagram the OS cut short, otherwise the bytes sent, the header
  // included when framed.
  if (static_cast<size_t>(sent) < total) return -3;
  return static_cast<int32_t>(sent);
}

int32_t qxSocket::SendBroadcast(int32_t port, const uint8_t* bytes, int32_t length) {
  // The broadcast handle is a separate datagram socket, made on first use and kept until Close.
  if (m_broadcastHandle < 0) {
    m_broadcastHandle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (m_broadcastHandle < 0 || setsockopt(m_broadcastHandle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
      NoteErrno();
      if (m_broadcastHandle >= 0) close(m_broadcastHandle);
      m_broadcastHandle = -1;
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(Net_LoopbackOnly() ? INADDR_LOOPBACK : INADDR_BROADCAST);
  const ssize_t sent = sendto(m_broadcastHandle, bytes, static_cast<size_t>(std::max(length, 0)), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (sent < 0) {
    NoteErrno();
    return -2;
  }
  // A negative length sends an empty datagram; a short send answers -3, otherwise 0.
  return sent < length ? -3 : 0;
}

// ---- Receiving ----

void qxSocket::GrowReceive(int64_t atLeast) {
  if (static_cast<int64_t>(m_receive.size()) >= atLeast) return;
  // The buffer at least doubles, with a floor of 12 bytes: size 0 asked for 1 gives 12, size 64
  // asked for 65 gives 128, size 64 asked for 500 gives 500.
  const int64_t doubled = std::max<int64_t>(static_cast<int64_t>(m_receive.size()) * 2, kNetFrameHeaderSize);
  m_receive.resize(static_cast<size_t>(std::max(doubled, atLeast)));
}

int64_t qxSocket::Pull() {
  // A full buffer grows, so each pull has at least one byte of room.
  if (m_received >= static_cast<int64_t>(m_receive.size())) GrowReceive(m_received + 1);
  const int64_t room = static_cast<int64_t>(m_receive.size()) - m_received;
  const ssize_t count =
      recv(m_handle, m_receive.data() + m_received, static_cast<size_t>(room), MSG_DONTWAIT | m_flags);
  // A closed peer, an error and nothing pending all read as drained with 0, which ends ReadTcp's
  // loop.
  if (count <= 0) {
    m_drained = true;
    return 0;
  }
  // A read that filled all the room may have left more pending, so only a shorter read marks the
  // socket drained.
  m_drained = count < room;
  m_received += count;
  return count;
}

// Takes the bytes at the front of the receive buffer as the start of a packet: fewer than 12, or
// 12 that are no header, start raw data; a frame or debugger header gives the packet's length.
// 0, or -1 when the header announces a packet the connection may not carry (logged).
int32_t qxSocket::StartPacket() {
  const uint8_t* header = m_receive.data();
  // -1 marks raw data, the case when neither header matches.
  m_expected = -1;
  if (m_received < kNetFrameHeaderSize) return 0;
  if (IsFrameHeader(header, m_received)) {
    const int64_t payload = Net_Word(header, 2);
    if (payload > kNetMaxPayload) {
      DebugConsole->Output("Packet of %lld bytes refused: connection closed\n", static_cast<long long>(payload));
      return -1;
    }
    // The expected count includes the header: a payload of 100 bytes expects 112.
    m_expected = payload + kNetFrameHeaderSize;
  } else if (Net_Word(header, 0) == kNetDebugMagic && Net_Word(header, 1) == kNetDebugHeaderSize) {
    // The debugger header's third word counts the whole packet, its header included, hence the
    // lower bound.
    const int64_t total = Net_Word(header, 2);
    if (total < kNetFrameHeaderSize || total > kNetMaxPayload + kNetFrameHeaderSize) {
      DebugConsole->Output("Debugger packet of %lld bytes refused: connection closed\n", static_cast<long long>(total));
      return -1;
    }
    m_expected = total;
  }
  return 0;
}

bool qxSocket::Deliver(qxServer* server, const uint8_t* bytes, int64_t length) {
  // Server connections go through HandleData for the login and debugger requests; other sockets
  // raise data events directly.
  if (server != nullptr) {
    server->HandleData(this, bytes, static_cast<int32_t>(length));
  } else {
    ReceivePacket(bytes, static_cast<int32_t>(length));
  }
  return !IsClosed();
}

bool qxSocket::ReadTcp(qxServer* server) {
  bool read = false;
  m_drained = false;
  while (!IsClosed()) {
    if (m_expected == 0) {
      // A packet starts: its header needs 12 bytes (one read takes all that is pending).
      if (m_received < kNetFrameHeaderSize && !m_drained && Pull() > 0) read = true;
      // Nothing held and nothing new: the read is done.
      if (m_received == 0) break;
      if (StartPacket() < 0) {
        m_expected = 0;
        m_received = 0;
        // The bytes held are dropped. A client socket is closed here; a server connection is left
        // to its server, which disconnects it because false is answered.
        if (server == nullptr) Shutdown();
        return false;
      }
    }
    if (m_expected < 0 || m_received < m_expected) {
      // Raw data stops gathering at kNetMaxPayload bytes and goes out below as one piece; the next
      // ReadTcp carries on.
      if (m_expected < 0 && m_received >= kNetMaxPayload) break;  // raw data is delivered in pieces
      // A packet still short of its length waits for more bytes; unless the OS is drained, it
      // pulls again.
      if (m_drained || Pull() == 0) break;
      read = true;
      continue;
    }
    // A whole packet; what follows it in the buffer is the start of the next one.
    const int64_t length = m_expected, held = m_received;
    // The counters are cleared before delivery, so a read nested in the event starts fresh. If the
    // event closed or reconnected the socket, any bytes after this packet belonged to the old
    // connection and are left.
    const uint32_t generation = m_generation;
    m_expected = 0;
    m_received = 0;
    if (!Deliver(server, m_receive.data(), length) || generation != m_generation) return read;
    // With 150 bytes held and a 112-byte packet, the other 38 bytes move to the front as the start
    // of the next packet.
    if (held > length) std::memmove(m_receive.data(), m_receive.data() + length, static_cast<size_t>(held - length));
    m_received = held - length;
  }
  // Raw data still held when the loop ends is delivered as one block.
  if (m_expected < 0 && m_received > 0 && !IsClosed()) {
    const int64_t length = m_received;
    m_expected = 0;
    m_received = 0;
    Deliver(server, m_receive.data(), length);
  }
  return read;
}

void qxSocket::DropPartial() {
  // Only a framed packet that was partly received is logged; raw data is reset silently.
  if (m_expected > 0 && m_received > 0) {
    DebugConsole->Output("Partial packet dropped: %lld of %lld bytes\n", static_cast<long long>(m_received),
                         static_cast<long long>(m_expected));
  }
  m_expected = 0;
  m_received = 0;
}

void qxSocket::ReceiveUdp() {
  // At most 1024 datagrams per call, as in the server's UDP poll.
  for (int32_t i = 0; i < kMaxDatagramsPerPoll && !IsClosed(); ++i) {
    if (!Ready(m_handle, POLLIN, 0)) break;
    const int32_t pending = Available();
    if (static_cast<int64_t>(m_receive.size()) < pending) m_receive.resize(m_receive.size() + 32768 + pending);
    // A buffer that is still empty gets 32768 bytes, so recvfrom always has room to read into.
    if (m_receive.empty()) m_receive.resize(32768);
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const ssize_t count = recvfrom(m_handle, m_receive.data(), m_receive.size(), MSG_DONTWAIT | m_flags,
                                   reinterpret_cast<sockaddr*>(&from), &length);
    if (count < 0) break;
    // The sender's address and port are kept on the socket for this datagram's event.
    Net_FormatAddress(from, m_address);
    m_port = ntohs(from.sin_port);
    ReceivePacket(m_receive.data(), static_cast<int32_t>(count));
  }
}

void qxSocket::ReceivePacket(const uint8_t* bytes, int32_t length) {
  if (Net_DumpTraffic()) {
    DebugConsole->Output("RCV : ");
    DumpBytes(bytes, length);
  }
  // The payload is copied out before any script runs, so a nested read may reuse the block.
  const uint8_t* payload = bytes;
  int64_t size = std::max(length, 0);
  // A framed block loses its header. With 112 bytes whose header announces 100, the payload is the
  // 100 bytes after the header; an announced 500 is cut to 100.
  if (IsFrameHeader(payload, size)) {
    // A header that announces more than the block holds is cut to the block.
    size = std::min<int64_t>(Net_Word(payload, 2), size - kNetFrameHeaderSize);
    payload += kNetFrameHeaderSize;
  }
  int32_t buffer = -1;
  uint64_t serial = 0;
  // An empty payload posts an event with buffer -1 and size 0.
  if (size > 0) {
    // A fixed buffer of alignment 1 over a copy of the payload (not cleared first).
    void* copy = MemoryManager::Alloc(static_cast<uint32_t>(size), __FILE__, __LINE__, false);
    std::memcpy(copy, payload, static_cast<size_t>(size));
    buffer = CreateBufferFromMemory(copy, static_cast<int>(size), true);
    serial = GetBufferSerial(buffer);
  }
  PostNetworkDataEvent(m_slot, buffer, static_cast<int32_t>(size));
  // The handler may have deleted the buffer, and its slot may hold another one by now.
  if (serial != 0 && GetBufferSerial(buffer) == serial) DeleteBuffer(buffer);
}

int32_t qxSocket::ReceiveAvailable(int32_t limit) {
  // At most the pending bytes and at most limit are read, always into offset 0. With 30 pending
  // and a limit of 18, 18 are read and 12 stay for the next read.
  const int32_t pending = std::min(Available(), limit);
  if (pending <= 0) return 0;
  GrowReceive(pending);
  const ssize_t count = recv(m_handle, m_receive.data(), static_cast<size_t>(pending), MSG_DONTWAIT | m_flags);
  return count > 0 ? static_cast<int32_t>(count) : 0;
}

int32_t qxSocket::WaitForData(int32_t ms, int32_t limit) {
  const int64_t deadline = NowMs() + std::max(ms, 0);
  // This read overwrites the front of the buffer, so any frame in progress is forgotten.
  m_expected = 0;
  m_received = 0;
  for (;;) {
    const int32_t count = ReceiveAvailable(limit);
    if (count > 0 || IsClosed()) return count;
    // Servers keep being polled while this socket waits, so a wait inside an event does not stall
    // the other connections.
    PollAllServers();
    const int64_t left = deadline - NowMs();
    if (left <= 0) return 0;
    // Each round sleeps at most 1 ms, or less when data arrives, before it retries and rechecks
    // the deadline.
    Ready(m_handle, POLLIN, static_cast<int>(std::min<int64_t>(left, 1)));
  }
}
