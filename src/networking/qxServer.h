// A server: a listener on a port that accepts TCP connections up to a client limit, or receives
// UDP datagrams, and turns what arrives into network events (networking/Networking_Manager.h) or,
// for the debugger's server, into debugger requests (debug/Debug_NetworkInterface.h). A TCP server that is not
// raw first runs the login handshake with each client:
//   server greeting  the 18 bytes "TW:Smithy-Connect" with its zero byte
//   client login     0xCAFEBABE, 0xDEADB00B, 16, 0 (16 bytes; the fourth word is not read)
//   server reply     0xDEAFBEAD, 0xF00DBEEB, 12 (12 bytes)
// A client over the limit is told "TW:BYE" (6 bytes) and closed. The server owns its listener
// and its socket sets; an accepted connection belongs to its network slot. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "networking/qxSocket.h"

constexpr char kNetGreeting[] = "TW:Smithy-Connect";  // sent with its zero byte: 18 bytes
constexpr char kNetRefusal[] = "TW:BYE";              // sent without it: 6 bytes
constexpr uint32_t kNetLoginWords[3] = {0xCAFEBABE, 0xDEADB00B, 16};
constexpr uint32_t kNetLoginReplyWords[3] = {0xDEAFBEAD, 0xF00DBEEB, 12};
constexpr int32_t kNetMaxClients = 118;

// Up to 128 sockets in a table of places (a removed one leaves an empty place); a poll asks the
// OS about the open handles of the sockets in place order.
class SocketSet {
 public:
  static constexpr int32_t kCapacity = 128;
  // Puts the pointer in the first empty place unless it is there; nothing when all are taken.
  void Add(qxSocket* socket);
  // Clears the pointer's place; true when it was there.
  bool Remove(qxSocket* socket);
  bool Contains(const qxSocket* socket) const;
  qxSocket* At(int32_t place) const { return m_sockets[place]; }

 private:
  qxSocket* m_sockets[kCapacity] = {};
};

class qxServer {
 public:
  explicit qxServer(bool raw);
  // Close.
  ~qxServer();
  qxServer(const qxServer&) = delete;
  qxServer& operator=(const qxServer&) = delete;

  // Makes the listener of `type` (0 TCP, 1 UDP) on `port`: 0, or -1 / the bind or listen error,
  // each logged; then no listener is left.
  int32_t Start(int32_t type, int32_t port, int32_t maxClients, bool debugger);
  // The server's slot, which is also its listener's.
  void SetId(int32_t slot);
  // Accepts, reads and closes what is ready, raising events; nothing without a listener, and
  // nothing while this server is already polling (a wait nested in one of its events).
  void Poll();
  // A block that arrived on `connection` (the login, a debugger request or a packet).
  void HandleData(qxSocket* connection, const uint8_t* bytes, int32_t length);
  // Takes `connection` out of the set; true (one client fewer) when it was there.
  bool RemoveClient(qxSocket* connection);
  // True while `connection` is one of this server's accepted connections.
  bool HasClient(const qxSocket* connection) const;
  // Closes and frees the listener and forgets every connection.
  void Close();
  // True once Close ran (a script destroyed the server during one of its events).
  bool IsClosed() const { return m_listener == nullptr; }

  qxSocket* m_listener = nullptr;
  SocketSet m_master;
  std::vector<uint8_t> m_receive;
  int32_t m_replyBufferSize = 131072;
  int32_t m_id = 0;
  bool m_raw = false;
  int32_t m_type = kNetTcp;
  int32_t m_maxClients = kNetMaxClients;
  int32_t m_clients = 0;
  bool m_polling = false;
  bool m_loopback = false;  // listen on 127.0.0.1 only (the debugger's server unless asked otherwise)

 private:
  void PollTcp();
  void PollUdp();
  void AcceptOne();
  void Disconnect(qxSocket* connection);
};
