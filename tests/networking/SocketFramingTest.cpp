// Sockets and packet framing over loopback: frames that arrive in parts or together, raw data,
// datagrams with and without a header, lengths a peer must not be trusted with, the temporary
// event buffer, sends the OS takes in part, connects, and the socket library's error numbers.
// The network events are caught by recording hooks (no instances involved).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "networking/Networking_Manager.h"
#include "networking/Networking_State.h"
#include "networking/qxServer.h"
#include "networking/qxSocket.h"
#include "run/Run_Hooks.h"
#include "support/Support_Data_Structures.h"
#include "testlib/DsMapFixtures.h"
#include "testlib/NetPeers.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using namespace nettest;
using testsupport::MapValue;

namespace {

struct Seen {
  std::string type, id, socket, size, ip, port, succeeded;
  std::string payload;  // the event buffer's bytes
  int32_t buffer = -1;
  bool data = false;
};

std::vector<Seen> g_events;
int32_t g_map = -1;

void RecordEvent(bool data) {
  Seen seen;
  seen.type = MapValue(g_map, "type");
  seen.id = MapValue(g_map, "id");
  seen.socket = MapValue(g_map, "socket");
  seen.size = MapValue(g_map, "size");
  seen.ip = MapValue(g_map, "ip");
  seen.port = MapValue(g_map, "port");
  seen.succeeded = MapValue(g_map, "succeeded");
  seen.data = data;
  if (seen.type == "3") {
    seen.buffer = std::stoi(MapValue(g_map, "buffer"));
    if (IBuffer* b = GetBuffer(seen.buffer)) seen.payload.assign(reinterpret_cast<char*>(b->GetData()), b->m_Size);
  }
  g_events.push_back(seen);
}

class SocketFramingTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_events.clear();
    const NetworkEventHooks hooks{[](int32_t map) { g_map = map; }, RecordEvent, [] { return false; }};
    Network_SetEventHooks(&hooks);
    m_savedDebug = DebugConsole;
    DebugConsole = &m_log;
  }
  void TearDown() override {
    for (int handle : m_handles) close(handle);
    DebugConsole = m_savedDebug;
    RuntimeTest::TearDown();
    Run_InstallHooks();
  }
  int Keep(int handle) {
    m_handles.push_back(handle);
    return handle;
  }
  // A TCP script socket in a slot, connected to a plain listener; answers the listener's end.
  int ConnectedScriptSocket(qxSocket** out, int peerReceiveBuffer = 0) {
    int32_t port = 0;
    const int listener = Keep(LoopbackSocket(SOCK_STREAM, &port));
    if (peerReceiveBuffer > 0) {
      setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &peerReceiveBuffer, sizeof(peerReceiveBuffer));
    }
    const int32_t slot = AllocNetworkSlot();
    auto* socket = new qxSocket(kNetTcp);
    socket->AllocBuffer(kNetScriptReceiveSize);
    socket->m_slot = slot;
    Network_SetSlotSocket(slot, socket, false);
    EXPECT_EQ(socket->Connect("127.0.0.1", port), 0);
    *out = socket;
    return Keep(accept(listener, nullptr, nullptr));
  }
  void Poll() {
    Settle();
    PollNetwork();
  }

  testsupport::EnvOverride m_loopback{"RUNNER_NET_LOOPBACK", "1"};
  testsupport::RecordingConsole m_log;
  tagIConsole* m_savedDebug = nullptr;
  std::vector<int> m_handles;
};

TEST_F(SocketFramingTest, AFrameInThreePartsRaisesOneEventAfterTheLastPart) {
  qxSocket* socket = nullptr;
  const int peer = ConnectedScriptSocket(&socket);
  const Bytes frame = Frame("hello, framed world");
  // The header comes whole with the first part (fewer than 12 bytes at first would be raw data).
  SendBytes(peer, Bytes(frame.begin(), frame.begin() + 15));
  Poll();
  SendBytes(peer, Bytes(frame.begin() + 15, frame.begin() + 20));
  Poll();
  EXPECT_TRUE(g_events.empty());
  SendBytes(peer, Bytes(frame.begin() + 20, frame.end()));
  Poll();
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].type, "3");
  EXPECT_EQ(g_events[0].id, "0");
  EXPECT_EQ(g_events[0].size, "19");
  EXPECT_EQ(g_events[0].payload, "hello, framed world");
  EXPECT_EQ(g_events[0].ip, "127.0.0.1");
  EXPECT_TRUE(g_events[0].data);
  // The buffer lived only while the event ran.
  EXPECT_EQ(GetBuffer(g_events[0].buffer), nullptr);
}

TEST_F(SocketFramingTest, TwoFramesInOneReadRaiseTwoEventsInOrderAndShortReadsAreRaw) {
  qxSocket* socket = nullptr;
  const int peer = ConnectedScriptSocket(&socket);
  Bytes both = Frame("first");
  const Bytes second = Frame("second");
  both.insert(both.end(), second.begin(), second.end());
  SendBytes(peer, both);
  Poll();
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].payload, "first");
  EXPECT_EQ(g_events[1].payload, "second");

  // Eight bytes that begin like a header are raw data when nothing else is there.
  g_events.clear();
  const Bytes start(second.begin(), second.begin() + 8);
  SendBytes(peer, start);
  Poll();
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].size, "8");
  EXPECT_EQ(g_events[0].payload, std::string(start.begin(), start.end()));

  // Twelve bytes that are no header start raw data, which takes what follows in the same read.
  g_events.clear();
  SendBytes(peer, Bytes{'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't', ' ', 'i', 's', ' ', 'r', 'a', 'w'});
  Poll();
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].payload, "plain text is raw");
}

TEST_F(SocketFramingTest, APeerCannotMakeTheBufferGrowOrAnnounceTooMuch) {
  qxSocket* socket = nullptr;
  const int peer = ConnectedScriptSocket(&socket);
  // 60 MiB announced, 100 bytes sent: the buffer grows only with what arrived.
  Bytes frame = Frame(std::string(100, 'x'), 60u << 20);
  SendBytes(peer, frame);
  Poll();
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(socket->m_receive.size(), static_cast<size_t>(kNetScriptReceiveSize));
  EXPECT_EQ(socket->m_received, 112);

  // A payload above 64 MiB closes the connection with a log line; nothing is delivered.
  qxSocket* second = nullptr;
  const int other = ConnectedScriptSocket(&second);
  SendBytes(other, Frame("", (64u << 20) + 1));
  Poll();
  EXPECT_TRUE(g_events.empty());
  EXPECT_TRUE(second->IsClosed());
  EXPECT_EQ(m_log.Count("Packet of 67108865 bytes refused: connection closed\n"), 1);
  // So does a debugger header whose length is shorter than the header.
  qxSocket* third = nullptr;
  const int debuggerPeer = ConnectedScriptSocket(&third);
  SendBytes(debuggerPeer, Words({0xBE11C0DE, 44, 11}));
  Poll();
  EXPECT_TRUE(g_events.empty());
  EXPECT_TRUE(third->IsClosed());
  EXPECT_EQ(m_log.Count("Debugger packet of 11 bytes refused: connection closed\n"), 1);
  // A frame with no payload carries no buffer.
  SendBytes(peer, Frame(""));
}

TEST_F(SocketFramingTest, DatagramsLoseTheirHeaderOrArriveWholeAndAHeaderIsCutToItsDatagram) {
  qxServer server(false);
  ASSERT_EQ(server.Start(kNetUdp, 0, 4, false), 0);
  const int32_t slot = AllocNetworkSlot();
  server.SetId(slot);
  const int32_t port = BoundPort(server.m_listener->m_handle);
  int32_t senderPort = 0;
  const int sender = Keep(LoopbackSocket(SOCK_DGRAM, &senderPort));
  SendDatagram(sender, port, Frame("framed"));
  SendDatagram(sender, port, Bytes{'w', 'h', 'o', 'l', 'e'});
  SendDatagram(sender, port, Frame("short", 5000));
  Settle();
  server.Poll();
  ASSERT_EQ(g_events.size(), 3u);
  EXPECT_EQ(g_events[0].payload, "framed");
  EXPECT_EQ(g_events[0].size, "6");
  EXPECT_EQ(g_events[1].payload, "whole");
  EXPECT_EQ(g_events[2].payload, "short");
  EXPECT_EQ(g_events[2].size, "5");
  // The slot has no server in the table, so the sender is read from the listener itself.
  EXPECT_EQ(server.m_listener->m_port, senderPort);
  EXPECT_STREQ(server.m_listener->m_address, "127.0.0.1");
  Network_SetSlotServer(slot, nullptr);
  DestroyNetworkSlot(slot);
}

TEST_F(SocketFramingTest, AFrameTheOsTakesInPartIsFinishedBeforeTheNextOneGoesOut) {
  qxSocket* socket = nullptr;
  const int small = 4096;
  const int peer = ConnectedScriptSocket(&socket, small);
  setsockopt(socket->m_handle, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
  ASSERT_EQ(socket->SetTimeouts(120, 20), 0);
  const std::string payload(64 * 1024, 'a');
  constexpr int kFrames = 40;
  for (int i = 0; i < kFrames; ++i) {
    std::string p = payload;
    p[0] = static_cast<char>('A' + i);
    EXPECT_EQ(socket->SendPacket(reinterpret_cast<const uint8_t*>(p.data()), static_cast<int32_t>(p.size())),
              static_cast<int32_t>(p.size() + 12));
  }
  EXPECT_FALSE(socket->m_pendingOut.empty());
  const int large = 1 << 20;
  setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &large, sizeof(large));
  // The peer reads while the polls flush what is left; every frame comes whole and in order.
  Bytes received;
  const size_t total = kFrames * (payload.size() + 12);
  for (int round = 0; round < 2000 && received.size() < total; ++round) {
    PollNetwork();
    const Bytes part = ReadBytes(peer, total - received.size(), 5);
    received.insert(received.end(), part.begin(), part.end());
  }
  ASSERT_EQ(received.size(), total);
  for (int i = 0; i < kFrames; ++i) {
    const size_t at = i * (payload.size() + 12);
    EXPECT_EQ(Bytes(received.begin() + at, received.begin() + at + 12), Frame(std::string(), 65536)) << i;
    EXPECT_EQ(received[at + 12], 'A' + i);
  }
  EXPECT_TRUE(socket->m_pendingOut.empty());
}

TEST_F(SocketFramingTest, ConnectsThatFailCloseTheSocketAndNonBlockingOnesReportTheirResult) {
  int32_t port = 0;
  const int listener = LoopbackSocket(SOCK_STREAM, &port);
  close(listener);  // nobody listens there now
  // Refused while waiting: the socket is closed, the error logged, and the answer is still 0.
  qxSocket blocking(kNetTcp);
  blocking.AllocBuffer(64);
  EXPECT_EQ(blocking.Connect("localhost", port), 0);
  EXPECT_TRUE(blocking.IsClosed());
  EXPECT_EQ(m_log.Count("Error (WSAECONNREFUSED): Connection refused.\n"), 1);
  EXPECT_EQ(Net_LastError(), 10061);

  // Non-blocking: the answer is at once, the result an event of a later poll (refused: 0).
  Network_SetNonBlockingConnect(true);
  const int32_t slot = AllocNetworkSlot();
  auto* socket = new qxSocket(kNetTcp);
  socket->AllocBuffer(64);
  socket->m_slot = slot;
  Network_SetSlotSocket(slot, socket, false);
  EXPECT_EQ(socket->Connect("127.0.0.1", port), 0);
  EXPECT_TRUE(socket->m_connecting);
  for (int i = 0; i < 100 && g_events.empty(); ++i) Poll();
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].type, "4");
  EXPECT_EQ(g_events[0].socket, std::to_string(slot));
  EXPECT_EQ(g_events[0].succeeded, "0");
  // Its error was read once: later polls report nothing more.
  Poll();
  EXPECT_EQ(g_events.size(), 1u);

  // A host that does not resolve answers the look-up's code.
  EXPECT_EQ(socket->Connect("", port), 11001);
  EXPECT_EQ(Net_LastError(), 11001);
}

TEST_F(SocketFramingTest, ErrorNumbersTextsDumpsAndAddresses) {
  const struct {
    int errnoValue;
    int32_t code;
  } kCodes[] = {{EAGAIN, 10035},     {EINPROGRESS, 10035}, {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},
                {EADDRINUSE, 10048}, {ECONNRESET, 10054},  {EMSGSIZE, 10040}};
  for (const auto& row : kCodes) EXPECT_EQ(Net_ErrorCode(row.errnoValue), row.code) << row.errnoValue;
  Net_SetLastError(10043);
  Winsock_LogError();
  Net_SetLastError(10048);  // no text for this one
  Winsock_LogError();
  DumpBytes(reinterpret_cast<const uint8_t*>("Hello, world! 0123456789"), 18);
  EXPECT_EQ(m_log.lines,
            (std::vector<std::string>{
                "Error (WSAEPROTONOSUPPORT): protocol not suppported\n",
                "00000000 ::  48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 20 30 31\t H e l l o . . w o r l d . . 0 1\n",
                "00000010 ::  32 33\t 2 3\n"}));
  char text[16];
  ResolveAddressText("localhost", text);
  EXPECT_STREQ(text, "127.0.0.1");
  ResolveAddressText("10.1.2.3", text);
  EXPECT_STREQ(text, "10.1.2.3");
}

}  // namespace
