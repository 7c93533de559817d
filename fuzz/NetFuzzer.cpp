// libFuzzer harness for the socket reader, over loopback only. The input's first byte chooses
// where the bytes go:
//   0  a script socket (the runtime connected out to a plain listener of the harness)
//   1  a connection a server accepted, still awaiting its login
//   2  a connection that logged in
//   3  a connection of a raw server (connected at accept)
//   4  UDP datagrams to a UDP server
// The rest is pieces, each a 16-bit little-endian length and its bytes (at most 64 pieces); the
// harness's peer sends each piece and the runtime polls once after each, so a frame may arrive
// split where the input says. Every event's map and buffer are read. Then the peer goes away with
// a reset, the runtime polls twice more and every slot is destroyed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCommon.h"
#include "buffer/IBuffer.h"
#include "networking/Networking_Manager.h"
#include "networking/qxServer.h"
#include "networking/qxSocket.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr int32_t kMaxPieces = 64;

fuzz::NullConsole g_quiet;
int32_t g_map = -1;
volatile uint32_t g_sink = 0;

// Reads what an event hands a script: the map's values and every byte of the buffer.
void ReadEvent(bool) {
  const CDS_Map* map = DsMap_Get(g_map);
  if (map == nullptr) return;
  g_sink = g_sink + static_cast<uint32_t>(map->Size());
  ScriptValue key{};
  SetString(&key, "buffer");
  const DsMapEntry* entry = map->Find(&key);
  ReleaseValue(&key);
  if (entry == nullptr) return;
  if (IBuffer* buffer = GetBuffer(static_cast<int>(entry->value.real))) {
    for (int i = 0; i < buffer->m_Size; ++i) g_sink = g_sink + buffer->GetData()[i];
  }
}

sockaddr_in Loopback(int32_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int32_t PortOf(int handle) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// Closing with a reset leaves no waiting connection behind on either side.
void CloseAbruptly(int handle) {
  const linger reset{1, 0};
  setsockopt(handle, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
  close(handle);
}

// A server of `type` in a slot; answers its port (0 when it did not start).
int32_t StartServer(int32_t type, bool raw) {
  const int32_t slot = AllocNetworkSlot();
  auto* server = new qxServer(raw);
  if (server->Start(type, 0, 8, false) != 0) {
    Network_DeleteServer(server);
    DestroyNetworkSlot(slot);
    return 0;
  }
  server->SetId(slot);
  Network_SetSlotServer(slot, server);
  return PortOf(server->m_listener->m_handle);
}

// The peer that talks to the runtime's end: -1 when it could not be made.
int MakePeer(int32_t mode) {
  if (mode == 4) {
    const int32_t port = StartServer(kNetUdp, false);
    const int peer = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in address = Loopback(port);
    if (port == 0 || connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      close(peer);
      return -1;
    }
    return peer;
  }
  if (mode == 0) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    listen(listener, 1);
    const int32_t slot = AllocNetworkSlot();
    auto* socket = new qxSocket(kNetTcp);
    socket->AllocBuffer(kNetScriptReceiveSize);
    socket->m_slot = slot;
    Network_SetSlotSocket(slot, socket, false);
    socket->Connect("127.0.0.1", PortOf(listener));
    const int peer = accept(listener, nullptr, nullptr);
    close(listener);
    return peer;
  }
  const int32_t port = StartServer(kNetTcp, mode == 3);
  const int peer = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port);
  if (port == 0 || connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    close(peer);
    return -1;
  }
  PollNetwork();  // the accept (and the greeting)
  if (mode == 2) {
    const uint8_t login[16] = {0xBE, 0xBA, 0xFE, 0xCA, 0x0B, 0xB0, 0xAD, 0xDE, 16, 0, 0, 0, 0, 0, 0, 0};
    send(peer, login, sizeof(login), MSG_NOSIGNAL);
    PollNetwork();
  }
  return peer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  setenv("RUNNER_NET_LOOPBACK", "1", 1);
  DebugConsole = &g_quiet;
  const NetworkEventHooks hooks{[](int32_t map) { g_map = map; }, ReadEvent, [] { return false; }};
  Network_SetEventHooks(&hooks);
  Network_SetConnectTimeout(1000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Input input(data + 1, size - 1);
  const int32_t mode = data[0] % 5;
  const int peer = MakePeer(mode);
  if (peer >= 0) {
    for (int32_t piece = 0; piece < kMaxPieces && !input.Empty(); ++piece) {
      const uint32_t length = input.Byte() | static_cast<uint32_t>(input.Byte()) << 8;
      const std::string bytes = input.Bytes(length);
      send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      PollNetwork();
    }
    CloseAbruptly(peer);
    PollNetwork();
    PollNetwork();
  }
  ShutdownNetwork();
  DataStructures_Reset();
  return 0;
}
