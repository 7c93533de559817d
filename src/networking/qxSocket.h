// One TCP or UDP endpoint over POSIX sockets: a socket a script made (network_create_socket), a
// connection a server accepted (networking/qxServer.h), or a server's listener. Sockets are read
// by polling, never by blocking the frame: once per frame step (networking/Networking_Manager.h)
// or by their server's poll. Over TCP packets are framed by a 12-byte header (magic 0xDEADC0DE,
// header size 12, payload length, all little-endian u32); bytes that arrive without it are raw
// data. Every received packet ends as a network data event with a buffer that lives only while
// the event runs.
//
// Error numbers that scripts and the log see are the ones of the original socket library: the
// POSIX errno and getaddrinfo codes are mapped (Net_ErrorCode). Addresses are IPv4. With
// RUNNER_NET_LOOPBACK=1 listeners bind 127.0.0.1 and broadcasts go to 127.0.0.1.
//
// Peer bytes are untrusted: a frame length is a 64-bit sum, a payload above kNetMaxPayload (or a
// debugger length below 12) closes the connection with a log line, and the receive buffer grows
// only with bytes that arrived. A socket owns its buffers and both OS handles. Main thread only.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <vector>

class IBuffer;
class qxServer;
struct iovec;

constexpr uint32_t kNetFrameMagic = 0xDEADC0DE;
constexpr uint32_t kNetFrameHeaderSize = 12;
constexpr uint32_t kNetDebugMagic = 0xBE11C0DE;
constexpr uint32_t kNetDebugHeaderSize = 44;
// The largest payload a peer may announce; a larger one closes the connection.
constexpr int64_t kNetMaxPayload = int64_t{64} << 20;
// Receive buffer of a script socket and of an accepted connection.
constexpr int32_t kNetScriptReceiveSize = 64 * 1024;
constexpr int32_t kNetAcceptedReceiveSize = 4096;

// Connection states of an accepted socket.
constexpr int32_t kNetStateNone = 0;
constexpr int32_t kNetStateLogin = 1;
constexpr int32_t kNetStateConnected = 2;
constexpr int32_t kNetStateClosed = 3;

// Socket types.
constexpr int32_t kNetTcp = 0;
constexpr int32_t kNetUdp = 1;

// The socket library's number for a POSIX errno (EAGAIN and EINPROGRESS 10035, ECONNREFUSED
// 10061, ...); an errno with no counterpart keeps its own value.
int32_t Net_ErrorCode(int errnoValue);
// The number for a getaddrinfo failure (EAI_NONAME 11001, EAI_AGAIN 11002, ...).
int32_t Net_LookupErrorCode(int eaiValue);
// The last socket error: set by every failing socket call of this folder.
int32_t Net_LastError();
void Net_SetLastError(int32_t code);
// Logs the text of the last socket error on the debug console; codes without a text log nothing.
void Winsock_LogError();
// Nothing to start with POSIX sockets.
void Winsock_Init();
// The hex dump of -networkdebug: per 16 bytes "%08x :: ", " %02x" per byte, "\t", " %c" per byte
// (letters and digits, others "."), "\n".
void DumpBytes(const uint8_t* bytes, int32_t length);
// Word `index` (little-endian u32) of a block that holds it.
uint32_t Net_Word(const uint8_t* bytes, int32_t index);
// "%d.%d.%d.%d" of an IPv4 address.
void Net_FormatAddress(const sockaddr_in& address, char out[16]);
// True when -networkdebug asked for traffic dumps (through the hooks, Networking_Manager.h).
bool Net_DumpTraffic();
// True when RUNNER_NET_LOOPBACK=1: nothing binds or broadcasts beyond 127.0.0.1.
bool Net_LoopbackOnly();

// The IPv4 address of `host` ("localhost" is 127.0.0.1, dotted text is taken as it is, anything
// else is looked up and the first IPv4 answer taken) with `port` in network order; false after
// setting the last error to the look-up's code. No text or an empty one is not looked up (11001).
bool ResolveAddress(const char* host, int32_t port, sockaddr_in* out);
// "%d.%d.%d.%d" of `host`, or empty when it does not resolve.
void ResolveAddressText(const char* host, char out[16]);

class qxSocket {
 public:
  // No OS socket yet (a TCP script socket gets one at connect).
  explicit qxSocket(int32_t type);
  // An accepted connection: owns `handle`, with a 4096-byte receive buffer.
  qxSocket(int handle, int32_t type);
  // Close.
  ~qxSocket();
  qxSocket(const qxSocket&) = delete;
  qxSocket& operator=(const qxSocket&) = delete;

  // Gives the socket a receive buffer of `size` bytes (network_create_socket: 64 KB).
  void AllocBuffer(int32_t size);
  // A UDP socket for type 1, otherwise TCP, with no options; false (logged) when none is made.
  bool CreateForType();
  // The listener's socket: TCP with no-delay on and linger off, then non-blocking, then the
  // stored timeouts. 0, or -1 ("Error: Can't create socket\n") or an option's error.
  int32_t Create();
  // Stores both timeouts (milliseconds) and sets them on the OS socket; 0 or the first error.
  int32_t SetTimeouts(int32_t receiveMs, int32_t sendMs);
  // Bind to the port on any address (127.0.0.1 when `loopback` or loopback only); listen with a
  // backlog.
  // 0 or -1 with the last error set (bind logs "Error (0x%8x): Can't bind port\n").
  int32_t Bind(int32_t port, bool loopback = false);
  int32_t Listen(int32_t backlog);
  // Accepts one connection, non-blocking, filling the peer address: its handle or -1.
  int Accept();
  // Bytes pending on the main handle (0 on an error or with none).
  int32_t Available() const;
  // Shuts the main handle down both ways and closes it: 0, or -1 when there was none.
  int32_t Shutdown();
  // Shutdown, then frees the buffers and closes the broadcast handle.
  void Close();

  // Connects to host:port (resolve, TCP with no-delay, non-blocking connect; then either the
  // non-blocking option's "connecting" state, or a wait of at most the connect timeout after
  // which the socket is blocking with its timeouts). 0, or the look-up's or the connect's error;
  // a refused connect closes the socket and logs its error.
  int32_t Connect(const char* host, int32_t port);
  // Connect and the client side of the login handshake: 0 or -1 (or Connect's error).
  int32_t ConnectHandshake(const char* host, int32_t port);
  // Every poll while connecting: finishes a non-blocking connect with the connect-result event.
  void CheckConnect();

  // One framed packet of `length` bytes: the bytes taken (header included), or -1. A frame the
  // OS takes only in part is finished before anything else goes out (FlushPending).
  int32_t SendPacket(const uint8_t* bytes, int32_t length);
  // The bytes as they are, under the same rule.
  int32_t Send(const uint8_t* bytes, int32_t length);
  // Sends what is left of a frame the OS took in part, without waiting; true when nothing is left.
  bool FlushPending();
  // One datagram to host:port, framed or not: its length, the look-up's error, -2 when sendto
  // failed, -3 when fewer bytes went out.
  int32_t SendUdp(const char* host, int32_t port, const uint8_t* bytes, int32_t length, bool framed);
  // The bytes unframed to the broadcast address on `port`: 0, -1 (no broadcast socket), -2, -3.
  int32_t SendBroadcast(int32_t port, const uint8_t* bytes, int32_t length);

  // Reads what is pending over TCP and delivers every whole packet (to the server's HandleData
  // when `server` is given, else as a data event), in order; a packet not yet whole waits in the
  // buffer for the next call. Fewer than 12 bytes at the start of a packet, or 12 that are no
  // header, start raw data, which takes every byte pending and is delivered at the end of the
  // call. True when anything was read. A frame that is too long closes the connection: with a
  // server the result is false (the server drops it), without one the socket is shut here.
  bool ReadTcp(qxServer* server);
  // Reads every pending datagram and delivers each as a data event.
  void ReceiveUdp();
  // Delivers one block as a data event (the header cut off when it begins with one).
  void ReceivePacket(const uint8_t* bytes, int32_t length);
  // Reads what arrives (at most `limit` bytes) for at most `ms` milliseconds, polling the servers
  // of the slots meanwhile (never one that is in its own poll); the bytes read, from the start of
  // the receive buffer. A partly received packet is forgotten.
  int32_t WaitForData(int32_t ms, int32_t limit = INT32_MAX);
  // Drops a partly received TCP packet with a log line (the peer went away mid-frame).
  void DropPartial();
  // True while the socket is closed, by its peer's fault or by a script during a poll.
  bool IsClosed() const { return m_handle < 0; }

  int m_handle = -1;
  int m_broadcastHandle = -1;
  int32_t m_type = kNetTcp;
  int32_t m_flags = 0;
  sockaddr_in m_peer{};
  int32_t m_state = kNetStateNone;
  bool m_debugger = false;
  bool m_connecting = false;
  int64_t m_connectStart = 0;         // milliseconds of the monotonic clock
  IBuffer* m_replyBuffer = nullptr;   // debugger connections and UDP listeners: owned
  std::vector<uint8_t> m_receive;     // its size is the receive capacity
  std::vector<uint8_t> m_pendingOut;  // a frame the OS took in part: what is left
  int32_t m_slot = -1;
  char m_address[16] = "";
  int32_t m_port = 0;
  int32_t m_receiveTimeout = 120;
  int32_t m_sendTimeout = 120;
  int64_t m_expected = 0;     // 0 no packet, -1 raw data, else the packet's total length
  int64_t m_received = 0;     // bytes held in the receive buffer: the current packet and what follows
  bool m_drained = false;     // the last read took all that was pending
  uint32_t m_generation = 0;  // counts the OS sockets this one has closed

 private:
  int32_t StartPacket();
  // Receives what is pending, without waiting, into the free room after the bytes held (the
  // buffer doubles first when it is full, so it grows only with bytes that arrived); the count,
  // 0 when nothing came. Notes whether the socket was drained.
  int64_t Pull();
  bool Deliver(qxServer* server, const uint8_t* bytes, int64_t length);
  // Sends the parts as one block (what the OS does not take waits in the pending output): their
  // length, or -1.
  int32_t SendAll(const iovec* parts, int32_t count);
  int32_t ReceiveAvailable(int32_t limit);
  void GrowReceive(int64_t atLeast);
};
