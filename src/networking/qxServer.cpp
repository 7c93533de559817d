/*
 * Runs one server's listener and its accepted connections. Start opens a TCP or UDP listener,
 * binds it and puts it first in the master set. Poll dispatches to PollTcp or PollUdp under a
 * polling mark and a poll scope. PollTcp asks poll() about every open socket in the set, accepts
 * on the listener, and reads ready connections through qxSocket::ReadTcp, which calls back into
 * HandleData. HandleData runs the login, routes debugger requests, and hands everything else to
 * the socket's ReceivePacket. Any event may close the server or remove a connection, so each step
 * rechecks IsClosed and set membership before it touches a socket.
 */
#include "networking/qxServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/VCL.h"
#include "buffer/Buffer_Standard.h"
#include "debug/Debug_NetworkInterface.h"
#include "networking/Networking_Manager.h"

namespace {

// Datagrams one UDP poll reads at most, so a flood cannot hold the frame.
constexpr int32_t kMaxDatagramsPerPoll = 1024;

// Marks a server as polling for the life of the object.
class PollingMark {
 public:
  // The flag is set here and cleared by the destructor, so Poll's reentry guard resets on every
  // return path, early ones included.
  explicit PollingMark(bool* flag) : m_flag(flag) { *m_flag = true; }
  ~PollingMark() { *m_flag = false; }
  PollingMark(const PollingMark&) = delete;
  PollingMark& operator=(const PollingMark&) = delete;

 private:
  // Borrowed, not owned: it points at the polling server's m_polling, which outlives the mark.
  bool* m_flag;
};

}  // namespace

// ---- SocketSet ----

void SocketSet::Add(qxSocket* socket) {
  // A socket holds at most one place, so one Remove takes it out completely. When all 128 places
  // are taken, no empty place is found and the socket is silently not added.
  if (Contains(socket)) return;
  for (qxSocket*& place : m_sockets) {
    if (place == nullptr) {
      place = socket;
      return;
    }
  }
}

bool SocketSet::Remove(qxSocket* socket) {
  for (qxSocket*& place : m_sockets) {
    // A null argument never matches, so empty places are never reported as removed and
    // Remove(nullptr) answers false.
    if (place == socket && socket != nullptr) {
      place = nullptr;
      return true;
    }
  }
  return false;
}

bool SocketSet::Contains(const qxSocket* socket) const {
  // Null is rejected first because empty places hold null; the rest is a linear scan of all 128
  // places.
  return socket != nullptr && std::find(std::begin(m_sockets), std::end(m_sockets), socket) != std::end(m_sockets);
}

// ---- qxServer ----

qxServer::qxServer(bool raw) : m_receive(65536), m_raw(raw) { Winsock_Init(); }

qxServer::~qxServer() { Close(); }

int32_t qxServer::Start(int32_t type, int32_t port, int32_t maxClients, bool debugger) {
  // The limit and type are stored before the type is checked, so a rejected type still overwrites
  // them; it returns -1 before any listener exists.
  m_maxClients = maxClients;
  m_type = type;
  if (type != kNetTcp && type != kNetUdp) return -1;
  m_listener = new qxSocket(type);
  m_listener->m_debugger = debugger;
  m_listener->Create();
  if (m_listener->m_handle < 0) {
    DebugConsole->Output("Error: Can't open main server socket\n");
    // Close frees the listener and nulls it, so after any failed Start IsClosed is true and Poll
    // does nothing.
    Close();
    return -1;
  }
  // Bind and Listen answer -1 on failure (the mapped error stays as the last socket error), so
  // Start answers 0 or -1.
  const int32_t bound = m_listener->Bind(port, m_loopback);
  if (bound != 0) {
    DebugConsole->Output("cannot bind port ");
    Close();
    return bound;
  }
  if (type == kNetTcp) {
    const int32_t listening = m_listener->Listen(5);
    if (listening != 0) {
      DebugConsole->Output("Error: Can't listen to socket\n");
      DebugConsole->Output("cannot listen on selected port");
      Close();
      return listening;
    }
  } else {
    // Only a UDP listener gets a reply buffer here; a debugger's TCP connections get theirs in
    // AcceptOne.
    m_listener->m_replyBuffer = new Buffer_Standard(m_replyBufferSize, BUFFER_GROW, 1);
  }
  m_listener->m_port = port;
  // Resetting the set forgets connections from an earlier Start; the listener takes the first
  // place, so each TCP poll checks it first.
  m_master = SocketSet();
  m_master.Add(m_listener);
  return 0;
}

void qxServer::SetId(int32_t slot) {
  m_id = slot;
  // The listener carries the server's slot, so data events raised for UDP datagrams, which pass
  // through the listener, name this server.
  if (m_listener != nullptr) m_listener->m_slot = slot;
}

void qxServer::Poll() {
  // A script event that waits (WaitForData polls all servers) would otherwise re-enter this poll
  // while its loop still holds socket pointers.
  if (m_listener == nullptr || m_polling) return;
  // Nothing an event destroys is deleted before the poll ends.
  NetworkPollScope scope;
  PollingMark polling(&m_polling);
  if (m_type == kNetUdp) {
    PollUdp();
  } else {
    PollTcp();
  }
}

void qxServer::PollTcp() {
  // The pointers are snapshotted beside their pollfd entries, so sockets[i] stays paired with
  // ready[i] even when events change m_master during dispatch.
  pollfd ready[SocketSet::kCapacity];
  qxSocket* sockets[SocketSet::kCapacity];
  nfds_t count = 0;
  for (int32_t place = 0; place < SocketSet::kCapacity; ++place) {
    qxSocket* socket = m_master.At(place);
    // Sockets whose handle was shut down are left out, so poll is never given -1.
    if (socket == nullptr || socket->IsClosed()) continue;
    ready[count] = pollfd{socket->m_handle, POLLIN, 0};
    sockets[count++] = socket;
  }
  // A zero timeout only reports what is ready now; the poll never blocks the frame.
  const int found = poll(ready, count, 0);
  if (found < 0) {
    Net_SetLastError(Net_ErrorCode(errno));
    Winsock_LogError();
  }
  if (found <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    // An event may have closed the server or taken the connection out.
    if (IsClosed()) return;
    qxSocket* socket = sockets[i];
    // A socket that an earlier event in this loop removed is skipped even if poll flagged it. A
    // hangup or error also sets revents, which leads to a read that takes nothing and a
    // disconnect.
    if (ready[i].revents == 0 || !m_master.Contains(socket)) continue;
    if (socket == m_listener) {
      AcceptOne();
    } else if (!socket->ReadTcp(this) && m_master.Contains(socket)) {
      Disconnect(socket);
    }
  }
}

void qxServer::AcceptOne() {
  // One connection is accepted per ready report; others still pending are reported again by the
  // next poll.
  const int handle = m_listener->Accept();
  if (handle < 0) return;
  char address[16];
  // Accept wrote the peer into the listener's m_peer, which is also copied onto the connection
  // below.
  Net_FormatAddress(m_listener->m_peer, address);
  // With m_maxClients 118 and 118 clients, the 119th gets the refusal and its handle is closed. It
  // never gets a qxSocket or a slot.
  if (m_clients >= m_maxClients) {
    DebugConsole->Output("Client Refused: %s\n", address);
    // MSG_NOSIGNAL keeps a peer that already left from raising SIGPIPE.
    const ssize_t sent = send(handle, kNetRefusal, std::strlen(kNetRefusal), MSG_NOSIGNAL);
    if (sent < static_cast<ssize_t>(std::strlen(kNetRefusal))) DebugConsole->Output("send error\n");
    shutdown(handle, SHUT_RDWR);
    close(handle);
    return;
  }
  auto* connection = new qxSocket(handle, m_type);
  int32_t slot = -1;
  // A debugger connection takes no network slot and keeps slot -1, which the log line then shows.
  if (m_listener->m_debugger) {
    connection->m_debugger = true;
  } else {
    slot = AllocNetworkSlot();
    // When no slot is free, deleting the connection closes the accepted handle through its
    // destructor.
    if (slot < 0) {
      delete connection;
      return;
    }
    // From here the slot owns the connection, marked as accepted by a server.
    Network_SetSlotSocket(slot, connection, true);
    connection->m_slot = slot;
  }
  // The count rises before the greeting is sent, so the decrement in RemoveClient on a failed send
  // balances it.
  ++m_clients;
  m_master.Add(connection);
  connection->m_peer = m_listener->m_peer;
  std::memcpy(connection->m_address, address, sizeof(address));
  connection->m_port = m_listener->m_port;
  DebugConsole->Output("Client(%d) Connected: %s\n", slot, address);
  if (connection->m_debugger) connection->m_replyBuffer = new Buffer_Standard(m_replyBufferSize, BUFFER_GROW, 1);
  // A raw server skips the handshake and announces the client at once; any other client waits in
  // the login state for HandleData.
  if (!m_raw) {
    connection->m_state = kNetStateLogin;
    if (connection->Send(reinterpret_cast<const uint8_t*>(kNetGreeting), sizeof(kNetGreeting)) <
        static_cast<int32_t>(sizeof(kNetGreeting))) {
      DebugConsole->Output("send error\n");
      // Scripts never heard of this connection: it goes with its slot.
      if (RemoveClient(connection)) connection->Shutdown();
      // A debugger connection has no slot, so it is deleted directly; any other connection goes
      // with its slot.
      if (connection->m_debugger) {
        Network_DeleteSocket(connection);
      } else {
        DestroyClientSocket(connection);
      }
    }
    return;
  }
  connection->m_state = kNetStateConnected;
  PostNetworkConnectEvent(m_id, slot, connection->m_port, connection->m_address, true);
}

void qxServer::Disconnect(qxSocket* connection) {
  // The slot, address and port are read before the socket is destroyed, because the event posted
  // afterwards needs them.
  const int32_t slot = connection->m_slot;
  DebugConsole->Output("Client(%d) Disconnected: %s\n", slot, connection->m_address);
  connection->DropPartial();
  // Losing the debugger's connection clears breakpoints, unpauses and marks the debugger
  // disconnected.
  if (connection->m_debugger) {
    Debug_ClearBreakpoints();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
  }
  RemoveClient(connection);
  connection->Shutdown();
  // Only a connection that had reached kNetStateConnected or beyond gets a disconnect event, so
  // scripts only see one after a connect.
  const int32_t state = connection->m_state;
  connection->m_state = kNetStateClosed;
  if (connection->m_debugger) {
    Network_DeleteSocket(connection);
    return;
  }
  char address[16];
  // Copied because DestroyClientSocket frees the connection that holds the address.
  std::memcpy(address, connection->m_address, sizeof(address));
  const int32_t port = connection->m_port;
  DestroyClientSocket(connection);
  if (state >= kNetStateConnected) PostNetworkConnectEvent(m_id, slot, port, address, false);
}

void qxServer::PollUdp() {
  // At most 1024 datagrams are read per poll. The loop also stops when none is ready, a read
  // fails, or an event closed the server.
  for (int32_t i = 0; i < kMaxDatagramsPerPoll && !IsClosed(); ++i) {
    pollfd ready{m_listener->m_handle, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return;
    const int32_t pending = m_listener->Available();
    // The shared buffer grows when the next datagram is larger, with 32768 bytes of headroom: size
    // 65536 and 70000 pending gives 65536 + 32768 + 70000 = 168304.
    if (static_cast<int32_t>(m_receive.size()) < pending) m_receive.resize(m_receive.size() + 32768 + pending);
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const ssize_t count = recvfrom(m_listener->m_handle, m_receive.data(), m_receive.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
    if (count < 0) return;
    // The sender's address and port are written onto the listener, so the event raised through it
    // names the sender; each datagram overwrites them.
    Net_FormatAddress(from, m_listener->m_address);
    m_listener->m_port = ntohs(from.sin_port);
    HandleData(m_listener, m_receive.data(), static_cast<int32_t>(count));
  }
}

void qxServer::HandleData(qxSocket* connection, const uint8_t* bytes, int32_t length) {
  if (connection->m_state == kNetStateLogin) {
    // The login is read only from a block that holds its three words.
    if (length >= 12 && Net_Word(bytes, 0) == kNetLoginWords[0] && Net_Word(bytes, 1) == kNetLoginWords[1] &&
        Net_Word(bytes, 2) == kNetLoginWords[2]) {
      uint8_t reply[12];
      for (int32_t w = 0; w < 3; ++w) {
        // The reply words are written least significant byte first, the order Net_Word reads them
        // in.
        for (int32_t b = 0; b < 4; ++b) reply[4 * w + b] = static_cast<uint8_t>(kNetLoginReplyWords[w] >> (8 * b));
      }
      connection->Send(reply, sizeof(reply));
      connection->m_state = kNetStateConnected;
      // A debugger login marks the debugger connected; any other client now raises the connect
      // event that a raw server raises on accept.
      if (connection->m_debugger) {
        DebuggerDestroyIPSocket();
        Debug_SetConnected(true);
      } else {
        PostNetworkConnectEvent(m_id, connection->m_slot, connection->m_port, connection->m_address, true);
      }
      return;
    }
    // Any other first block, including a login split across reads, ends the connection. No
    // disconnect event follows, since it never reached the connected state.
    DebugConsole->Output("ERROR: login failed\n");
    RemoveClient(connection);
    connection->Shutdown();
    if (connection->m_debugger) {
      Network_DeleteSocket(connection);
    } else {
      DestroyClientSocket(connection);
    }
    return;
  }
  if (connection->m_debugger && length >= 12 && Net_Word(bytes, 0) == kNetDebugMagic &&
      Net_Word(bytes, 1) == kNetDebugHeaderSize) {
    // The reply buffer is rewound so each debugger request's reply is written from offset 0.
    connection->m_replyBuffer->Seek(0, 0);
    ProcessDebugPacket(connection, connection->m_replyBuffer, bytes, length);
    return;
  }
  // Everything else becomes a data event for the connection's slot.
  connection->ReceivePacket(bytes, length);
}

bool qxServer::RemoveClient(qxSocket* connection) {
  // The listener is never counted as a client. A second removal of the same connection answers
  // false, so the count drops once per connection.
  if (connection == m_listener || !m_master.Remove(connection)) return false;
  --m_clients;
  return true;
}

bool qxServer::HasClient(const qxSocket* connection) const {
  return connection != m_listener && m_master.Contains(connection);
}

void qxServer::Close() {
  // Connections are only forgotten, not closed: they belong to their slots.
  m_master = SocketSet();
  m_clients = 0;
  if (m_listener != nullptr) {
    qxSocket* listener = m_listener;
    // The pointer is cleared before deletion, so IsClosed is already true for any code reached
    // while the listener is being freed.
    m_listener = nullptr;
    listener->Shutdown();
    Network_DeleteSocket(listener);
  }
}
