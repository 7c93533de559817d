// The socket and server built-ins. Each row of kNetworkBuiltins gives a built-in's argument kinds
// and its default result; one adapter sets the default, checks the count and the kinds against
// the row ("Illegal argument count", "Illegal argument type") and only then runs the body.
// Numbers are rounded to the nearest integer, halves to even. A socket argument outside 0..63 or
// naming a free slot leaves the default; a slot holding a server is served by its listener.
#include "function/Function_Network.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/ErrorSink.h"
#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "networking/Networking_Manager.h"
#include "networking/qxServer.h"
#include "networking/qxSocket.h"

namespace {

using Default = BuiltinDefault;

struct NetworkCall;
using NetworkBody = void (*)(const NetworkCall& c);

struct NetworkBuiltin {
  const char* name;
  NetworkBody body;
  const char* kinds;  // one letter per argument: 'r' a number, 's' a string
  Default result;
};

struct NetworkCall {
  const NetworkBuiltin& row;
  ScriptValue* result;
  ScriptValue* args;

  int32_t Int(int32_t i) const { return Arg<RoundFromReal>(static_cast<int32_t>(std::strlen(row.kinds)), args, i); }
  double Number(int32_t i) const { return Arg<Real>(static_cast<int32_t>(std::strlen(row.kinds)), args, i); }
  const char* Text(int32_t i) const { return args[i].str; }
  void Answer(double value) const { SetReal(result, value); }
};

void Report(const char* message) { ReportRuntimeError(message, false); }

// The socket that serves slot `slot`: its own, or its server's listener; null when none.
qxSocket* SlotSocket(int32_t slot) {
  if (qxSocket* socket = Network_SlotSocket(slot)) return socket;
  qxServer* server = Network_SlotServer(slot);
  return server != nullptr ? server->m_listener : nullptr;
}

// The first `size` bytes of the buffer, cut to the buffer; false when there is no buffer.
bool BufferBytes(int32_t index, int32_t size, const uint8_t** bytes, int32_t* length) {
  IBuffer* buffer = GetBuffer(index);
  if (buffer == nullptr) return false;
  *bytes = buffer->GetData();
  *length = std::clamp(size, 0, std::max(buffer->m_Size, 0));
  return true;
}

void CreateSocket(const NetworkCall& c) {
  Winsock_Init();
  const int32_t type = c.Int(0);
  if (type == 2) Report("Error: Bluetooth not yet implemented");
  const int32_t slot = AllocNetworkSlot();
  if (slot < 0) return;
  auto* socket = new qxSocket(type);
  socket->AllocBuffer(kNetScriptReceiveSize);
  socket->m_slot = slot;
  if (type == kNetUdp) socket->CreateForType();
  Network_SetSlotSocket(slot, socket, false);
  c.Answer(slot);
}

void CreateServer(const NetworkCall& c, bool raw) {
  const int32_t type = c.Int(0), port = c.Int(1), maxClients = c.Int(2);
  if (maxClients < 1 || maxClients > kNetMaxClients) return Report("Illegal number of clients for server");
  if (type == 2) Report("Error: Bluetooth not yet implemented");
  const int32_t slot = AllocNetworkSlot();
  if (slot < 0) return;
  auto* server = new qxServer(raw);
  if (server->Start(type, port, maxClients, false) != 0) {
    Network_DeleteServer(server);
    DestroyNetworkSlot(slot);
    return;
  }
  server->SetId(slot);
  Network_SetSlotServer(slot, server);
  c.Answer(slot);
}

// network_connect and network_connect_raw: events may run meanwhile (a server of this game
// answering), so what they destroy waits until the call ends.
void Connect(const NetworkCall& c, bool handshake) {
  const int32_t slot = c.Int(0);
  qxSocket* socket = Network_SlotSocket(slot);
  if (socket == nullptr) return;
  socket->m_slot = slot;
  NetworkPollScope scope;
  c.Answer(handshake ? socket->ConnectHandshake(c.Text(1), c.Int(2)) : socket->Connect(c.Text(1), c.Int(2)));
}

void Send(const NetworkCall& c, bool framed) {
  qxSocket* socket = SlotSocket(c.Int(0));
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  if (socket == nullptr || !BufferBytes(c.Int(1), c.Int(2), &bytes, &length)) return;
  c.Answer(framed ? socket->SendPacket(bytes, length) : socket->Send(bytes, length));
}

void SendBroadcast(const NetworkCall& c) {
  qxSocket* socket = SlotSocket(c.Int(0));
  if (socket == nullptr) return;
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  if (!BufferBytes(c.Int(2), c.Int(3), &bytes, &length)) return Report("Illegal Buffer ID");
  const int32_t sent = socket->SendBroadcast(c.Int(1), bytes, length);
  c.Answer(sent == 0 ? length : sent);
}

void SendUdp(const NetworkCall& c, bool framed) {
  qxSocket* socket = SlotSocket(c.Int(0));
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  if (socket == nullptr || !BufferBytes(c.Int(3), c.Int(4), &bytes, &length)) return;
  c.Answer(socket->SendUdp(c.Text(1), c.Int(2), bytes, length, framed));
}

void Resolve(const NetworkCall& c) {
  char text[16];
  ResolveAddressText(c.Text(0), text);
  SetString(c.result, text);
}

void ReceivePacket(const NetworkCall& c) {
  if (GetBuffer(c.Int(1)) == nullptr) Report("Illegal Buffer ID");
  c.Answer(0);
}

void Destroy(const NetworkCall& c) { DestroyNetworkSlot(c.Int(0)); }

void SetTimeout(const NetworkCall& c) {
  qxSocket* socket = SlotSocket(c.Int(0));
  if (socket == nullptr) return;
  c.Answer(socket->SetTimeouts(c.Int(1), c.Int(2)) != 0 ? -1 : 0);
}

void SetConfig(const NetworkCall& c) {
  switch (c.Int(0)) {
    case 0: Network_SetConnectTimeout(c.Int(1)); break;
    case 1: Network_SetNonBlockingConnect(c.Number(1) > 0.5); break;
    default: return Report("network_set_config : unknown parameter");
  }
  c.Answer(0);
}

constexpr NetworkBuiltin kNetworkBuiltins[] = {
    {"network_create_socket", CreateSocket, "r", Default::MinusOne},
    {"network_create_server", [](const NetworkCall& c) { CreateServer(c, false); }, "rrr", Default::MinusOne},
    {"network_create_server_raw", [](const NetworkCall& c) { CreateServer(c, true); }, "rrr", Default::MinusOne},
    {"network_connect", [](const NetworkCall& c) { Connect(c, true); }, "rsr", Default::MinusOne},
    {"network_connect_raw", [](const NetworkCall& c) { Connect(c, false); }, "rsr", Default::MinusOne},
    {"network_send_packet", [](const NetworkCall& c) { Send(c, true); }, "rrr", Default::MinusOne},
    {"network_send_raw", [](const NetworkCall& c) { Send(c, false); }, "rrr", Default::MinusOne},
    {"network_send_broadcast", SendBroadcast, "rrrr", Default::Zero},
    {"network_send_udp", [](const NetworkCall& c) { SendUdp(c, true); }, "rsrrr", Default::MinusOne},
    {"network_send_udp_raw", [](const NetworkCall& c) { SendUdp(c, false); }, "rsrrr", Default::MinusOne},
    {"network_resolve", Resolve, "s", Default::NoText},
    {"network_receive_packet", ReceivePacket, "rrr", Default::Zero},
    {"network_destroy", Destroy, "r", Default::MinusOne},
    {"network_set_timeout", SetTimeout, "rrr", Default::Zero},
    {"network_set_config", SetConfig, "rr", Default::MinusOne},
};
constexpr size_t kNetworkBuiltinCount = sizeof(kNetworkBuiltins) / sizeof(kNetworkBuiltins[0]);

bool IsNumber(const ScriptValue& v) {
  const int32_t k = v.Kind();
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

// The one adapter of row I: the default, the count, the kinds, then the body.
template <size_t I>
void Run(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const NetworkBuiltin& row = kNetworkBuiltins[I];
  SetBuiltinDefault(result, row.result);
  const size_t count = std::strlen(row.kinds);
  if (argc < 0 || static_cast<size_t>(argc) != count) return Report("Illegal argument count");
  for (size_t i = 0; i < count; ++i) {
    const char want = row.kinds[i];
    if ((want == 'r' && !IsNumber(args[i])) || (want == 's' && args[i].Kind() != VALUE_STRING)) {
      return Report("Illegal argument type");
    }
  }
  row.body(NetworkCall{row, result, args});
}

template <size_t... I>
void RegisterRows(std::index_sequence<I...>) {
  const BuiltinSpec specs[] = {{kNetworkBuiltins[I].name, &Run<I>,
                                static_cast<int32_t>(std::char_traits<char>::length(kNetworkBuiltins[I].kinds))}...};
  RegisterBuiltinTable(specs);
}

}  // namespace

void RegisterNetworkFunctions() {
  Network_ClearSlots();
  RegisterRows(std::make_index_sequence<kNetworkBuiltinCount>{});
}
