// The network built-ins with a server and clients of the same game over loopback: the login
// handshake inside network_connect, client limits and refusals, failed logins, raw servers,
// disconnects (also mid-frame), non-blocking connects, the argument checks and defaults, and
// handlers that destroy what is being polled. The networking event runs on a real instance; every
// wait is a bounded number of polls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "function/Function_Network.h"
#include "networking/Networking_Manager.h"
#include "networking/qxServer.h"
#include "object/Event_Names.h"
#include "object/Object_Lists.h"
#include "room/Room_Class.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "testlib/DsMapFixtures.h"
#include "testlib/NetPeers.h"

namespace builtintest {
namespace {

using namespace nettest;
using testsupport::MapValue;

// One networking event as the instance saw it: "type id socket size port ip payload" with the
// keys a type does not carry left out.
struct Seen {
  // Each field is the map's value as text, so tests compare against strings such as "3".
  std::string type, id, socket, size, port, ip, succeeded, payload;
  // Set only for data events (type "3"), from the map's buffer key. Otherwise it stays -1.
  int32_t buffer = -1;
  // True when the event was raised while Connect was running, that is, inside network_connect.
  bool inCall = false;
};

class NetworkBuiltinsTest : public BuiltinTest {
 protected:
  // The networking event runs on a real instance: a room with one instance of object "net". Its
  // EVENT_OTHER 68 handler records each event.
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterNetworkFunctions();
    m_savedDebug = DebugConsole;
    DebugConsole = &m_log;
    // Instance ids start at 100000, above anything else the test creates.
    Room_SetLastInstanceId(100000);
    g_room.run.current = new CRoom();
    const int32_t object = testsupport::AddObject(-1, "net");
    testsupport::AddHandler(object, EVENT_OTHER, 68, [this](CInstance*, CInstance*, ScriptValue*) { Record(); });
    g_room.run.current->AddInstance(0, 0, object);
    // The lists are built after the instance is added, so event dispatch can find the handler.
    ObjectLists_Build();
  }
  void TearDown() override {
    // Peers kept with Keep are closed before ShutdownNetwork. DebugConsole is put back last.
    for (int handle : m_handles) close(handle);
    ShutdownNetwork();
    delete g_room.run.current;
    g_room.run.current = nullptr;
    DebugConsole = m_savedDebug;
    BuiltinTest::TearDown();
  }

  void Record() {
    // The async map of the event being raised. It is read inside the handler, before the runner
    // clears it; after the event it reads as -1.
    const int32_t map = Run_GetAsyncLoad();
    Seen seen{MapValue(map, "type"), MapValue(map, "id"), MapValue(map, "socket"),    MapValue(map, "size"),
              MapValue(map, "port"), MapValue(map, "ip"), MapValue(map, "succeeded"), ""};
    seen.inCall = m_inCall;
    if (seen.type == "3") {
      seen.buffer = std::stoi(MapValue(map, "buffer"));
      // Payload is copied from the buffer while it still exists. An unknown buffer leaves the
      // payload empty.
      if (IBuffer* b = GetBuffer(seen.buffer)) seen.payload.assign(reinterpret_cast<char*>(b->GetData()), b->m_Size);
    }
    m_events.push_back(seen);
    // Lets a test act inside the event, such as sending or destroying a socket during a poll.
    if (m_onEvent) m_onEvent(seen);
  }

  int Keep(int handle) {
    m_handles.push_back(handle);
    return handle;
  }
  // A port nobody listens on right now.
  int32_t FreePort() {
    // A loopback socket is bound to get a port and closed at once, so the port is free but not
    // reserved.
    int32_t port = 0;
    close(LoopbackSocket(SOCK_STREAM, &port));
    return port;
  }
  int32_t Server(int32_t port, int32_t maxClients, bool raw = false) {
    // Argument 0 is the server kind: 0 is TCP here and 1 is UDP in the UDP test. It is followed by
    // port and client limit.
    return static_cast<int32_t>(CallReal(raw ? "network_create_server_raw" : "network_create_server",
                                         {RealValue(0), RealValue(port), RealValue(maxClients)}));
  }
  double Connect(int32_t slot, int32_t port, const char* name = "network_connect") {
    // m_inCall brackets the call so Record can mark events raised before network_connect returns.
    m_inCall = true;
    const double answer = CallReal(name, {RealValue(slot), Str("127.0.0.1"), RealValue(port)});
    m_inCall = false;
    return answer;
  }
  int32_t BufferWith(const std::string& text) {
    const int32_t index = CreateBuffer(static_cast<int>(text.size()), BUFFER_FIXED, 1);
    std::memcpy(GetBuffer(index)->GetData(), text.data(), text.size());
    return index;
  }
  // Polls until `count` events were seen (at most 100 polls).
  void PollFor(size_t count) {
    // Settle runs before each poll, and the loop stops early once enough events arrived. The
    // 100-poll cap keeps a missing event from hanging the test.
    for (int i = 0; i < 100 && m_events.size() < count; ++i) {
      Settle();
      PollNetwork();
    }
  }
  void PollTimes(int times) {
    for (int i = 0; i < times; ++i) {
      Settle();
      PollNetwork();
    }
  }
  // A plain client that passed the login.
  int LoggedInPeer(int32_t port) {
    // One poll lets the server accept and send the 18-byte greeting. The four-word login is then
    // answered with a 12-byte reply.
    const int peer = Keep(ConnectTo(port));
    PollTimes(1);
    EXPECT_EQ(ReadBytes(peer, 18), Bytes(kGreeting, kGreeting + 18));
    SendBytes(peer, Words({0xCAFEBABE, 0xDEADB00B, 16, 0}));
    PollTimes(1);
    EXPECT_EQ(ReadBytes(peer, 12), Words({0xDEAFBEAD, 0xF00DBEEB, 12}));
    return peer;
  }
  std::string Message() {
    // Error reports carry the message on the line after a blank gap. For "head\n\n\nIllegal Buffer
    // ID\nrest" this returns "Illegal Buffer ID". A report without the gap is returned whole.
    const std::string report = TakeError();
    const size_t start = report.find("\n\n\n");
    if (start == std::string::npos) return report;
    const size_t end = report.find('\n', start + 3);
    return report.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
  }

  // Seventeen characters and a terminating zero, all 18 sent as the greeting.
  static constexpr uint8_t kGreeting[18] = {'T', 'W', ':', 'S', 'm', 'i', 't', 'h', 'y',
                                            '-', 'C', 'o', 'n', 'n', 'e', 'c', 't', 0};
  // Set for the whole fixture, for every test that uses it.
  testsupport::EnvOverride m_loopback{"RUNNER_NET_LOOPBACK", "1"};
  testsupport::RecordingConsole m_log;
  tagIConsole* m_savedDebug = nullptr;
  std::vector<Seen> m_events;
  std::function<void(const Seen&)> m_onEvent;
  std::vector<int> m_handles;
  bool m_inCall = false;
};

TEST_F(NetworkBuiltinsTest, AClientLogsInDuringConnectExchangesPacketsAndLeaves) {
  const int32_t port = FreePort();
  const int32_t server = Server(port, 4);
  // Slot 0 goes to the server and slot 1 to the client socket. The connection the server accepts
  // takes slot 2, which is why its id and socket read "2".
  ASSERT_EQ(server, 0);
  const int32_t client = static_cast<int32_t>(CallReal("network_create_socket", {RealValue(0)}));
  ASSERT_EQ(client, 1);
  // The server echoes every packet it receives.
  m_onEvent = [&](const Seen& seen) {
    if (seen.type == "3" && seen.id == "2") {
      CallReal("network_send_packet", {RealValue(2), RealValue(seen.buffer), RealValue(std::stod(seen.size))});
    }
  };
  // The login completes inside network_connect. The server's connect event is raised during the
  // call and it answers 0.
  EXPECT_EQ(Connect(client, port), 0.0);
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].type, "1");
  EXPECT_TRUE(m_events[0].inCall);
  EXPECT_EQ(m_events[0].id, "0");
  EXPECT_EQ(m_events[0].socket, "2");
  EXPECT_EQ(m_events[0].port, std::to_string(port));
  EXPECT_EQ(m_events[0].ip, "127.0.0.1");
  EXPECT_EQ(m_log.Count("Socket Connected.\n"), 1);
  EXPECT_EQ(m_log.Count("Client(2) Connected: 127.0.0.1\n"), 1);
  EXPECT_EQ(Run_GetAsyncLoad(), -1);

  const int32_t buffer = BufferWith("ping");
  // The size is cut to the buffer.
  EXPECT_EQ(CallReal("network_send_packet", {RealValue(client), RealValue(buffer), RealValue(100)}), 16.0);
  PollFor(3);
  ASSERT_EQ(m_events.size(), 3u);
  EXPECT_EQ(m_events[1].type, "3");
  EXPECT_EQ(m_events[1].id, "2");
  EXPECT_EQ(m_events[1].payload, "ping");
  EXPECT_EQ(m_events[1].port, std::to_string(port));
  // Event 1 is the server side receiving "ping". Event 2 is the echo arriving at the client in
  // slot 1.
  EXPECT_EQ(m_events[2].id, "1");
  EXPECT_EQ(m_events[2].payload, "ping");
  EXPECT_EQ(m_events[2].size, "4");

  EXPECT_EQ(CallReal("network_destroy", {RealValue(client)}), -1.0);
  PollFor(4);
  ASSERT_EQ(m_events.size(), 4u);
  EXPECT_EQ(m_events[3].type, "2");
  EXPECT_EQ(m_events[3].socket, "2");
  EXPECT_EQ(m_events[3].ip, "127.0.0.1");
  // After the disconnect event, the accepted connection's slot 2 is free again.
  EXPECT_FALSE(Network_SlotInUse(2));
}

TEST_F(NetworkBuiltinsTest, AClientOverTheLimitIsToldByeAndTheNextGetsInOnceTheFirstLeft) {
  const int32_t port = FreePort();
  ASSERT_EQ(Server(port, 1), 0);
  const int32_t first = static_cast<int32_t>(CallReal("network_create_socket", {RealValue(0)}));
  ASSERT_EQ(Connect(first, port), 0.0);
  ASSERT_EQ(m_events.size(), 1u);

  const int refused = Keep(ConnectTo(port));
  // The client limit is 1, so the second peer is refused. It gets the six bytes "TW:BYE", and no
  // event is raised for it.
  PollTimes(2);
  EXPECT_EQ(ReadBytes(refused, 100), (Bytes{'T', 'W', ':', 'B', 'Y', 'E'}));
  EXPECT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_log.Count("Client Refused: 127.0.0.1\n"), 1);

  CallReal("network_destroy", {RealValue(first)});
  PollFor(2);
  ASSERT_EQ(m_events.size(), 2u);
  EXPECT_EQ(m_events[1].type, "2");
  // Once the first client's disconnect event is seen, a new peer is greeted again.
  const int next = Keep(ConnectTo(port));
  PollTimes(1);
  EXPECT_EQ(ReadBytes(next, 18), Bytes(kGreeting, kGreeting + 18));
}

TEST_F(NetworkBuiltinsTest, OnlyThreeRightLoginWordsLogIn) {
  const int32_t port = FreePort();
  ASSERT_EQ(Server(port, 8), 0);
  const struct {
    Bytes login;
    bool readGreetingFirst;
    bool accepted;
    const char* why;
  } kCases[] = {
      {Words({0xCAFEBABE, 0xDEADB00B, 16, 0}), true, true, "the login block"},
      {Words({0xCAFEBABE, 0xDEADB00B, 16, 0}), false, true, "sent before the greeting was read"},
      {Words({0xCAFEBABE, 0xDEADB00B, 16, 77}), true, true, "the fourth word is not read"},
      {Words({0xCAFEBABE, 0xDEADB00B, 17}), true, false, "a wrong third word"},
      {Words({0xCAFEBABE, 0xDEADB00B}), true, false, "fewer than twelve bytes"},
  };
  for (const auto& c : kCases) {
    m_events.clear();
    m_log.Clear();
    const int peer = Keep(ConnectTo(port));
    if (c.readGreetingFirst) {
      PollTimes(1);
      EXPECT_EQ(ReadBytes(peer, 18).size(), 18u) << c.why;
    }
    SendBytes(peer, c.login);
    // Two polls: one to read the login and one to act on it.
    PollTimes(2);
    if (c.accepted) {
      ASSERT_EQ(m_events.size(), 1u) << c.why;
      EXPECT_EQ(m_events[0].type, "1") << c.why;
    } else {
      EXPECT_TRUE(m_events.empty()) << c.why;
      EXPECT_EQ(m_log.Count("ERROR: login failed\n"), 1) << c.why;
      EXPECT_TRUE(ReadBytes(peer, 1, 200).empty()) << c.why;  // closed
    }
  }
}

TEST_F(NetworkBuiltinsTest, ARawServerConnectsOnAcceptAndAServerReportsLeavingOnlyAfterLogin) {
  const int32_t rawPort = FreePort();
  // On a raw server, the connect event is raised at accept. No greeting bytes are sent.
  const int32_t raw = Server(rawPort, 4, true);
  ASSERT_EQ(raw, 0);
  const int peer = ConnectTo(rawPort);
  PollFor(1);
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].type, "1");
  EXPECT_EQ(ReadBytes(peer, 1, 100).size(), 0u);  // no greeting
  close(peer);
  PollFor(2);
  ASSERT_EQ(m_events.size(), 2u);
  EXPECT_EQ(m_events[1].type, "2");

  // A client that leaves before its login raises nothing.
  m_events.clear();
  const int32_t port = FreePort();
  // Slot 0 is still held by the raw server, so this server takes slot 1.
  ASSERT_EQ(Server(port, 4), 1);
  const int quitter = ConnectTo(port);
  PollTimes(1);
  close(quitter);
  PollTimes(3);
  // The peer left before sending a login, so neither a connect nor a disconnect event is raised.
  EXPECT_TRUE(m_events.empty());
}

TEST_F(NetworkBuiltinsTest, APeerGoneMidFrameDeliversTheEarlierFramesAndStillLeaves) {
  const int32_t port = FreePort();
  ASSERT_EQ(Server(port, 4), 0);
  const int peer = LoggedInPeer(port);
  Bytes bytes = Frame("whole");
  const Bytes cut = Frame("never finished");
  // Only 16 of the second frame's 26 bytes are sent: a 12-byte framing plus the 14 bytes of "never
  // finished".
  bytes.insert(bytes.end(), cut.begin(), cut.begin() + 16);
  SendBytes(peer, bytes);
  close(peer);
  // The peer was closed by hand, so it is dropped from m_handles and TearDown does not close it
  // again.
  m_handles.pop_back();
  PollFor(3);
  ASSERT_EQ(m_events.size(), 3u);
  EXPECT_EQ(m_events[1].payload, "whole");
  EXPECT_EQ(m_events[2].type, "2");
  EXPECT_EQ(m_log.Count("Partial packet dropped: 16 of 26 bytes\n"), 1);
}

TEST_F(NetworkBuiltinsTest, ANonBlockingConnectAnswersAtOnceAndReportsLater) {
  const int32_t port = FreePort();
  ASSERT_EQ(Server(port, 4, true), 0);
  // Setting 1 with value 1 makes connects non-blocking. The call answers at once and raises no
  // event during the call.
  EXPECT_EQ(CallReal("network_set_config", {RealValue(1), RealValue(1)}), 0.0);
  const int32_t client = static_cast<int32_t>(CallReal("network_create_socket", {RealValue(0)}));
  EXPECT_EQ(Connect(client, port, "network_connect_raw"), 0.0);
  EXPECT_TRUE(m_events.empty());
  PollFor(2);
  // The server (slot 0) accepts in the same poll, before the client's slot is looked at.
  ASSERT_EQ(m_events.size(), 2u);
  EXPECT_EQ(m_events[0].type, "1");
  // Type 4 reports the outcome of the connect for socket 1, with succeeded 1.
  EXPECT_EQ(m_events[1].type, "4");
  EXPECT_EQ(m_events[1].socket, "1");
  EXPECT_EQ(m_events[1].succeeded, "1");
}

TEST_F(NetworkBuiltinsTest, ArgumentsSlotsAndSettingsAreChecked) {
  const int32_t port = FreePort();
  EXPECT_EQ(CallReal("network_set_config", {RealValue(2), RealValue(0)}), -1.0);
  EXPECT_EQ(Message(), "network_set_config : unknown parameter");
  // Setting 0 is the connect timeout, read back as 2000.
  EXPECT_EQ(CallReal("network_set_config", {RealValue(0), RealValue(2000)}), 0.0);
  EXPECT_EQ(Network_ConnectTimeout(), 2000);
  // A limit of 119 and a limit of 0 are both refused with -1, and no slot is taken.
  EXPECT_EQ(Server(port, 119), -1);
  EXPECT_EQ(Message(), "Illegal number of clients for server");
  EXPECT_EQ(Server(port, 0), -1);
  EXPECT_FALSE(Network_SlotInUse(0));
  EXPECT_EQ(CallReal("network_connect", {RealValue(0), RealValue(1), RealValue(port)}), -1.0);
  EXPECT_EQ(Message(), "Illegal argument type");
  EXPECT_EQ(CallReal("network_destroy", {}), -1.0);
  EXPECT_EQ(Message(), "Illegal argument count");

  // A slot without a socket, an unknown buffer: the defaults, nothing sent.
  const int32_t buffer = BufferWith("data");
  // Slot 60 holds no socket, so both connect forms answer -1, as does the send. set_timeout and a
  // broadcast on slots without a socket answer 0.
  EXPECT_EQ(Connect(60, port), -1.0);
  EXPECT_EQ(Connect(60, port, "network_connect_raw"), -1.0);
  EXPECT_EQ(CallReal("network_send_packet", {RealValue(60), RealValue(buffer), RealValue(4)}), -1.0);
  EXPECT_EQ(CallReal("network_send_raw", {RealValue(-1), RealValue(buffer), RealValue(4)}), -1.0);
  EXPECT_EQ(CallReal("network_set_timeout", {RealValue(64), RealValue(1), RealValue(1)}), 0.0);
  EXPECT_EQ(CallReal("network_send_broadcast", {RealValue(3), RealValue(port), RealValue(buffer), RealValue(4)}), 0.0);
  const int32_t client = static_cast<int32_t>(CallReal("network_create_socket", {RealValue(0)}));
  EXPECT_EQ(CallReal("network_send_packet", {RealValue(client), RealValue(buffer + 5), RealValue(4)}), -1.0);
  EXPECT_EQ(CallReal("network_send_packet", {RealValue(client), RealValue(buffer), RealValue(4)}),
            -1.0);  // not connected
  EXPECT_EQ(CallReal("network_receive_packet", {RealValue(client), RealValue(buffer + 5), RealValue(4)}), 0.0);
  EXPECT_EQ(Message(), "Illegal Buffer ID");
  EXPECT_EQ(Call("network_resolve", {Str("localhost")}).text, "127.0.0.1");
  // The Bluetooth kind still answers 1, with an error message beside it.
  EXPECT_EQ(Call("network_create_socket", {RealValue(2)}).real, 1.0);
  EXPECT_EQ(Message(), "Error: Bluetooth not yet implemented");

  // A UDP socket sends framed and raw datagrams to a UDP server of the game.
  const int32_t udpPort = FreePort();
  const int32_t udpServer =
      static_cast<int32_t>(CallReal("network_create_server", {RealValue(1), RealValue(udpPort), RealValue(4)}));
  const int32_t udp = static_cast<int32_t>(CallReal("network_create_socket", {RealValue(1)}));
  // The framed UDP send answers 4 + 12 = 16. The raw send answers just the 2 bytes it sent.
  EXPECT_EQ(CallReal("network_send_udp",
                     {RealValue(udp), Str("127.0.0.1"), RealValue(udpPort), RealValue(buffer), RealValue(4)}),
            16.0);
  EXPECT_EQ(CallReal("network_send_udp_raw",
                     {RealValue(udp), Str("127.0.0.1"), RealValue(udpPort), RealValue(buffer), RealValue(2)}),
            2.0);
  // A broadcast stays on this machine (loopback only) and answers the size it sent.
  EXPECT_EQ(CallReal("network_send_broadcast", {RealValue(udp), RealValue(udpPort), RealValue(buffer), RealValue(3)}),
            3.0);
  PollFor(3);
  ASSERT_EQ(m_events.size(), 3u);
  EXPECT_EQ(m_events[0].id, std::to_string(udpServer));
  EXPECT_EQ(m_events[0].payload, "data");
  EXPECT_EQ(m_events[1].payload, "da");
  EXPECT_EQ(m_events[2].payload, "dat");
  EXPECT_EQ(m_events[2].ip, "127.0.0.1");
  // Every slot is taken: no more sockets.
  while (Network_SlotInUse(0) && AllocNetworkSlot() >= 0) {}
  EXPECT_EQ(CallReal("network_create_socket", {RealValue(0)}), -1.0);
}

TEST_F(NetworkBuiltinsTest, WhatAHandlerDestroysDuringAPollGoesAfterIt) {
  const int32_t port = FreePort();
  const int32_t server = Server(port, 4);
  // The connect event destroys the server inside network_connect; the data event destroys the
  // connection that delivered it while a second frame waits in the same read.
  m_onEvent = [&](const Seen& seen) {
    // The server is destroyed from inside the connect event, which itself is raised inside
    // network_connect.
    if (seen.type == "1") CallReal("network_destroy", {RealValue(server)});
  };
  const int32_t client = static_cast<int32_t>(CallReal("network_create_socket", {RealValue(0)}));
  EXPECT_EQ(Connect(client, port), 0.0);
  EXPECT_FALSE(Network_SlotInUse(server));
  // The accepted client in slot 2 is kept after its server is gone.
  EXPECT_TRUE(Network_SlotInUse(2));  // the accepted client stays, read as a script socket

  const int32_t second = Server(FreePort(), 4);
  // The second server's port is read from its listener, falling back to 0 if the slot has no
  // server.
  const int32_t secondPort = Network_SlotServer(second) != nullptr ? Network_SlotServer(second)->m_listener->m_port : 0;
  m_onEvent = [&](const Seen& seen) {
    // Destroys the connection that delivered the data, while the second frame is still in the same
    // read.
    if (seen.type == "3") CallReal("network_destroy", {RealValue(std::stod(seen.id))});
  };
  m_events.clear();
  const int peer = LoggedInPeer(secondPort);
  Bytes two = Frame("one");
  const Bytes more = Frame("two");
  two.insert(two.end(), more.begin(), more.end());
  SendBytes(peer, two);
  PollTimes(3);
  // The connect event and the first frame only. The second frame goes with the destroyed
  // connection.
  ASSERT_EQ(m_events.size(), 2u);
  EXPECT_EQ(m_events[1].payload, "one");
}

TEST_F(NetworkBuiltinsTest, AConnectInsideAnEventLogsInToAnotherServerOfTheGame) {
  const int32_t portA = FreePort();
  const int32_t portB = FreePort();
  ASSERT_EQ(Server(portA, 4), 0);
  ASSERT_EQ(Server(portB, 4), 1);
  const int32_t first = static_cast<int32_t>(CallReal("network_create_socket", {RealValue(0)}));
  const int32_t second = static_cast<int32_t>(CallReal("network_create_socket", {RealValue(0)}));
  double nested = -2;
  m_onEvent = [&](const Seen& seen) {
    // A connect to server B from inside the event of server A's connect. The nested login runs and
    // answers 0 before the outer connect returns.
    if (seen.type == "1" && seen.id == "0") nested = Connect(second, portB);
  };
  EXPECT_EQ(Connect(first, portA), 0.0);
  EXPECT_EQ(nested, 0.0);
  ASSERT_EQ(m_events.size(), 2u);
  EXPECT_EQ(m_events[0].id, "0");
  // Events are recorded in the order they were raised. A's event (id 0) comes first; B's event (id
  // 1) is raised while A's handler is still running.
  EXPECT_EQ(m_events[1].id, "1");
  EXPECT_EQ(m_events[1].type, "1");
}

}  // namespace
}  // namespace builtintest
