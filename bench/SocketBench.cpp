// The socket benchmark: 64 KB framed packets from a script socket to a server of the same process
// whose data event sends each one back (network_send_packet from the event, as a game's handler
// does), against a plain echo of the same frames over a loopback TCP pair of blocking sockets in
// the same run. Each side makes its round trips in turn, several runs each; the ratio is of the
// two median times. Exits non-zero when ours takes more than twice the plain echo's time (fewer
// than half its round trips a second) or an echo comes back different. Loopback only. Run by
// BENCH=sockets bash scripts/bench.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Buffer.h"
#include "function/Function_Network.h"
#include "networking/Networking_Manager.h"
#include "run/Run_Hooks.h"
#include "support/Support_Data_Structures.h"

#include "BenchBuiltins.h"
#include "BenchRatio.h"

namespace {

constexpr int kPayload = 64 * 1024;
constexpr int kRoundTrips = 2000;
// Polls one run may make before it gives up (a broken path fails, never hangs).
constexpr int kMaxPolls = 100 * kRoundTrips;

double MapReal(int32_t map, const char* key) {
  const CDS_Map* m = DsMap_Get(map);
  ScriptValue k{};
  SetString(&k, key);
  const DsMapEntry* entry = m != nullptr ? m->Find(&k) : nullptr;
  ReleaseValue(&k);
  return entry != nullptr ? entry->value.real : -1;
}

// What the event handler of the benchmark's game knows.
struct Game {
  int32_t map = -1;
  int32_t client = -1;
  int32_t packet = -1;  // the buffer the client sends
  int32_t echoes = 0;
  int32_t target = 0;
  bool same = true;
} g_game;

// The data event: the server's connection sends the packet back; the client counts the echo,
// checks it and sends the next packet.
void OnEvent(bool data) {
  if (!data) return;
  const int32_t from = static_cast<int32_t>(MapReal(g_game.map, "id"));
  const int32_t buffer = static_cast<int32_t>(MapReal(g_game.map, "buffer"));
  const double size = MapReal(g_game.map, "size");
  if (from != g_game.client) {
    Bench_CallBuiltin("network_send_packet", {RealValue(from), RealValue(buffer), RealValue(size)});
    return;
  }
  ++g_game.echoes;
  const IBuffer* echo = GetBuffer(buffer);
  g_game.same = g_game.same && echo != nullptr && size == kPayload &&
                std::memcmp(echo->GetData(), GetBuffer(g_game.packet)->GetData(), kPayload) == 0;
  if (g_game.echoes < g_game.target) {
    Bench_CallBuiltin("network_send_packet", {RealValue(g_game.client), RealValue(g_game.packet), RealValue(kPayload)});
  }
}

int32_t FreePort() {
  const int handle = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
  close(handle);
  return ntohs(address.sin_port);
}

// Ours: the round trips through the script socket, the server and the two data events.
void OursRun() {
  g_game.echoes = 0;
  g_game.target = kRoundTrips;
  Bench_CallBuiltin("network_send_packet", {RealValue(g_game.client), RealValue(g_game.packet), RealValue(kPayload)});
  for (int poll = 0; poll < kMaxPolls && g_game.echoes < g_game.target; ++poll) PollNetwork();
  if (g_game.echoes < g_game.target) g_game.same = false;
}

// The plain echo: a frame written on one end of a loopback pair, read whole and written back on
// the other, read whole again.
struct Pair {
  int a = -1, b = -1;
};

bool ReadAll(int handle, uint8_t* to, size_t count) {
  size_t at = 0;
  while (at < count) {
    const ssize_t n = recv(handle, to + at, count - at, 0);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}
bool WriteAll(int handle, const uint8_t* from, size_t count) {
  size_t at = 0;
  while (at < count) {
    const ssize_t n = send(handle, from + at, count - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

Pair MakePair() {
  Pair pair;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  listen(listener, 1);
  socklen_t length = sizeof(address);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  pair.a = socket(AF_INET, SOCK_STREAM, 0);
  connect(pair.a, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  pair.b = accept(listener, nullptr, nullptr);
  close(listener);
  const int on = 1;
  setsockopt(pair.a, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  setsockopt(pair.b, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  return pair;
}

bool ReferenceRun(const Pair& pair, const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> middle(frame.size()), back(frame.size());
  for (int i = 0; i < kRoundTrips; ++i) {
    if (!WriteAll(pair.a, frame.data(), frame.size()) || !ReadAll(pair.b, middle.data(), middle.size()) ||
        !WriteAll(pair.b, middle.data(), middle.size()) || !ReadAll(pair.a, back.data(), back.size())) {
      return false;
    }
  }
  return std::memcmp(back.data(), frame.data(), frame.size()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("RUNNER_NET_LOOPBACK", "1", 1);
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 7);
  if (runs < 0) return 2;
  RegisterBufferFunctions();
  RegisterNetworkFunctions();
  const NetworkEventHooks hooks{[](int32_t map) {
                                  if (map >= 0) g_game.map = map;
                                },
                                OnEvent, [] { return false; }};
  Network_SetEventHooks(&hooks);

  const int32_t port = FreePort();
  const int32_t server =
      static_cast<int32_t>(Bench_CallBuiltin("network_create_server", {RealValue(0), RealValue(port), RealValue(4)}));
  g_game.client = static_cast<int32_t>(Bench_CallBuiltin("network_create_socket", {RealValue(0)}));
  ScriptValue host{};
  SetString(&host, "127.0.0.1");
  const double connected = Bench_CallBuiltin("network_connect", {RealValue(g_game.client), host, RealValue(port)});
  ReleaseValue(&host);
  if (server < 0 || connected != 0) {
    std::fprintf(stderr, "socket_bench: the server or the connect failed\n");
    return 2;
  }
  g_game.packet = CreateBuffer(kPayload, BUFFER_FIXED, 1);
  std::vector<uint8_t> frame(12 + kPayload);
  const uint32_t header[3] = {0xDEADC0DE, 12, kPayload};
  std::memcpy(frame.data(), header, sizeof(header));
  for (int i = 0; i < kPayload; ++i) {
    const auto byte = static_cast<uint8_t>(i * 31 + (i >> 9));
    GetBuffer(g_game.packet)->GetData()[i] = byte;
    frame[12 + i] = byte;
  }
  const Pair pair = MakePair();

  std::vector<double> ours, reference;
  bool agree = true;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(Bench_TimeMs(OursRun));
    reference.push_back(Bench_TimeMs([&] { agree = ReferenceRun(pair, frame) && agree; }));
  }
  agree = agree && g_game.same;
  const double oursMs = Bench_Median(ours), referenceMs = Bench_Median(reference);
  const bool ok = Bench_Report(7, "echo", oursMs, referenceMs, 2.0, agree);
  std::printf(
      "round trips a second: ours %.0f, plain echo %.0f (%d round trips of %d-byte packets, medians of %d runs)\n",
      kRoundTrips * 1000.0 / oursMs, kRoundTrips * 1000.0 / referenceMs, kRoundTrips, kPayload, runs);
  close(pair.a);
  close(pair.b);
  ShutdownNetwork();
  return ok ? 0 : 1;
}
