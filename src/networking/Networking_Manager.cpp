/*
 * Keeps the 64 script-visible slots that name sockets and servers in g_network, polls them once
 * per step and turns what the polls find into networking events, performed with one reused ds_map
 * as async_load. Freeing is done in two phases. DestroyNetworkSlot empties the slot and closes its
 * object at once. Network_DeleteSocket and Network_DeleteServer delete at once only while
 * pollDepth, counted by NetworkPollScope, is zero; otherwise they queue the object, and the
 * outermost scope's end drains the queue. An event handler can therefore free slots in the middle
 * of PollNetwork without the rest of that poll reaching freed memory.
 */
#include "networking/Networking_Manager.h"

#include <algorithm>
#include <utility>

#include "networking/Networking_State.h"
#include "networking/qxServer.h"
#include "networking/qxSocket.h"
#include "support/Support_Data_Structures.h"

namespace {

// The networking event (other event 68) and its types.
constexpr int32_t kEventTypeConnect = 1;
constexpr int32_t kEventTypeDisconnect = 2;
constexpr int32_t kEventTypeData = 3;
constexpr int32_t kEventTypeConnectResult = 4;

bool InRange(int32_t slot) { return slot >= 0 && slot < kNetSlotCount; }

// Deletes what waited for the end of the polls; deleting a server may add its listener.
void DeleteTheDead() {
  // Both lists are swapped into locals before deleting, so deletes that queue more objects (a
  // server may add its listener) append to the emptied lists instead of the vectors being walked;
  // the outer loop runs again until nothing more was queued.
  while (!g_network.deadSockets.empty() || !g_network.deadServers.empty()) {
    std::vector<qxServer*> servers;
    std::vector<qxSocket*> sockets;
    servers.swap(g_network.deadServers);
    sockets.swap(g_network.deadSockets);
    for (qxServer* server : servers) delete server;
    for (qxSocket* socket : sockets) delete socket;
  }
}

// async_load is the event map while every instance listed for the networking event runs it.
void Perform(bool data) {
  g_networkProcess.hooks.setAsyncLoad(g_network.eventMap);
  g_networkProcess.hooks.performEvent(data);
  // Resetting to -1 afterwards means async_load names the map only while the event runs.
  g_networkProcess.hooks.setAsyncLoad(-1);
}

}  // namespace

NetworkState::~NetworkState() {
  // Only the runtime's record exists, so g_network is this one.
  pollDepth = 0;
  // With pollDepth forced to 0, each DestroyNetworkSlot deletes its socket or server directly;
  // DeleteTheDead then frees whatever earlier polls had left queued.
  for (int32_t slot = 0; slot < kNetSlotCount; ++slot) DestroyNetworkSlot(slot);
  DeleteTheDead();
}

void Network_SetEventHooks(const NetworkEventHooks* hooks) {
  g_networkProcess.hooks = hooks != nullptr ? *hooks : NetworkEventHooks{};
}

int32_t AllocNetworkSlot() {
  for (int32_t slot = 0; slot < kNetSlotCount; ++slot) {
    if (!g_network.slots[slot].inUse) {
      // The whole record is reset, so no socket, server or accepted flag from an earlier use
      // survives into the new slot.
      g_network.slots[slot] = NetworkSlot{};
      g_network.slots[slot].inUse = true;
      return slot;
    }
  }
  return -1;
}

void DestroyNetworkSlot(int32_t slot) {
  if (!InRange(slot) || !g_network.slots[slot].inUse) return;
  // The slot is copied and cleared before anything is closed, so code reached from Close or the
  // deletes already sees the slot as free.
  const NetworkSlot taken = g_network.slots[slot];
  g_network.slots[slot] = NetworkSlot{};
  if (taken.server != nullptr) {
    // Its accepted clients stay open as script sockets.
    for (NetworkSlot& other : g_network.slots) {
      // With the flag cleared, PollNetwork reads these sockets itself once their server is gone,
      // instead of skipping them as accepted clients.
      if (other.inUse && other.acceptedClient && taken.server->HasClient(other.socket)) other.acceptedClient = false;
    }
    taken.server->Close();
    Network_DeleteServer(taken.server);
  }
  if (taken.socket != nullptr) {
    // The socket leaves every server's client set before it is deleted, so no later server Poll
    // reaches it.
    for (NetworkSlot& other : g_network.slots) {
      if (other.inUse && other.server != nullptr) other.server->RemoveClient(taken.socket);
    }
    taken.socket->Shutdown();
    taken.socket->m_state = kNetStateClosed;
    Network_DeleteSocket(taken.socket);
  }
}

int32_t DestroyClientSocket(qxSocket* socket) {
  for (int32_t slot = 0; slot < kNetSlotCount; ++slot) {
    if (g_network.slots[slot].inUse && g_network.slots[slot].socket == socket) {
      DestroyNetworkSlot(slot);
      return slot;
    }
  }
  return -1;
}

void ShutdownNetwork() {
  for (int32_t slot = 0; slot < kNetSlotCount; ++slot) DestroyNetworkSlot(slot);
  // Inside a poll, the queued objects are left for the outermost NetworkPollScope to delete.
  if (g_network.pollDepth == 0) DeleteTheDead();
}

void Network_ClearSlots() {
  ShutdownNetwork();
  // Clearing restores the defaults of a 5000 ms connect timeout and a blocking connect.
  g_network.connectTimeout = 5000;
  g_network.nonBlockingConnect = false;
}

qxSocket* Network_SlotSocket(int32_t slot) { return Network_SlotInUse(slot) ? g_network.slots[slot].socket : nullptr; }
qxServer* Network_SlotServer(int32_t slot) { return Network_SlotInUse(slot) ? g_network.slots[slot].server : nullptr; }
bool Network_SlotInUse(int32_t slot) { return InRange(slot) && g_network.slots[slot].inUse; }

void Network_SetSlotSocket(int32_t slot, qxSocket* socket, bool acceptedClient) {
  if (!Network_SlotInUse(slot)) return;
  g_network.slots[slot].socket = socket;
  g_network.slots[slot].acceptedClient = acceptedClient;
}

void Network_SetSlotServer(int32_t slot, qxServer* server) {
  if (Network_SlotInUse(slot)) g_network.slots[slot].server = server;
}

int32_t Network_ConnectTimeout() { return g_network.connectTimeout; }
bool Network_NonBlockingConnect() { return g_network.nonBlockingConnect; }
void Network_SetConnectTimeout(int32_t ms) { g_network.connectTimeout = ms; }
void Network_SetNonBlockingConnect(bool on) { g_network.nonBlockingConnect = on; }

void PollNetwork() {
  // The scope holds back deletions that event handlers ask for until the whole loop has finished.
  NetworkPollScope scope;
  for (int32_t slot = 0; slot < kNetSlotCount; ++slot) {
    if (!g_network.slots[slot].inUse) continue;
    if (qxSocket* socket = g_network.slots[slot].socket) {
      socket->FlushPending();
      socket->CheckConnect();
    }
    // The connect-result event may have changed the slot.
    const NetworkSlot& now = g_network.slots[slot];
    if (!now.inUse) continue;
    if (now.server != nullptr) {
      now.server->Poll();
    } else if (now.socket != nullptr && !now.acceptedClient && !now.socket->m_receive.empty()) {
      if (now.socket->m_type == kNetTcp) {
        now.socket->ReadTcp(nullptr);
      } else if (now.socket->m_type == kNetUdp) {
        now.socket->ReceiveUdp();
      }
    }
  }
}

void PollAllServers() {
  // Same deferral as in PollNetwork, since a server's Poll may perform events that free slots.
  NetworkPollScope scope;
  for (int32_t slot = 0; slot < kNetSlotCount; ++slot) {
    if (g_network.slots[slot].inUse && g_network.slots[slot].server != nullptr) g_network.slots[slot].server->Poll();
  }
}

NetworkPollScope::NetworkPollScope() { ++g_network.pollDepth; }

NetworkPollScope::~NetworkPollScope() {
  // Only the outermost scope drains, so nested polls keep objects alive until every poll has
  // returned.
  if (--g_network.pollDepth == 0) DeleteTheDead();
}

void Network_DeleteSocket(qxSocket* socket) {
  if (socket == nullptr) return;
  if (g_network.pollDepth == 0) {
    delete socket;
  } else if (std::find(g_network.deadSockets.begin(), g_network.deadSockets.end(), socket) ==
             g_network.deadSockets.end()) {
    g_network.deadSockets.push_back(socket);
  }
}

void Network_DeleteServer(qxServer* server) {
  if (server == nullptr) return;
  if (g_network.pollDepth == 0) {
    delete server;
  } else if (std::find(g_network.deadServers.begin(), g_network.deadServers.end(), server) ==
             g_network.deadServers.end()) {
    g_network.deadServers.push_back(server);
  }
}

int32_t PrepareNetworkEventMap() {
  CDS_Map* map = DsMap_Get(g_network.eventMap);
  // A map found at the index with another serial is not this one (the index was freed and reused),
  // so a new map is registered instead of clearing it.
  if (map != nullptr && DsMap_Serial(g_network.eventMap) == g_network.eventMapSerial) {
    map->Clear();
  } else {
    g_network.eventMap = DsMap_Register(new CDS_Map(8));
    g_network.eventMapSerial = DsMap_Serial(g_network.eventMap);
  }
  return g_network.eventMap;
}

void PostNetworkConnectEvent(int32_t serverSlot, int32_t clientSlot, int32_t port, const char* address,
                             bool connected) {
  const int32_t map = PrepareNetworkEventMap();
  DsMap_AddReal(map, "type", connected ? kEventTypeConnect : kEventTypeDisconnect);
  DsMap_AddReal(map, "id", serverSlot);
  DsMap_AddReal(map, "socket", clientSlot);
  DsMap_AddReal(map, "port", port);
  DsMap_AddString(map, "ip", address);
  Perform(false);
}

void PostNetworkDataEvent(int32_t slot, int32_t buffer, int32_t size) {
  const qxSocket* from = Network_SlotSocket(slot);
  // A server slot has no socket, so its listener supplies the address and port; with neither, "ip"
  // is empty and "port" is 0.
  if (from == nullptr && Network_SlotServer(slot) != nullptr) from = Network_SlotServer(slot)->m_listener;
  const int32_t map = PrepareNetworkEventMap();
  DsMap_AddReal(map, "type", kEventTypeData);
  DsMap_AddReal(map, "id", slot);
  DsMap_AddReal(map, "buffer", buffer);
  DsMap_AddReal(map, "size", size);
  DsMap_AddString(map, "ip", from != nullptr ? from->m_address : "");
  DsMap_AddReal(map, "port", from != nullptr ? from->m_port : 0);
  // The true argument lets data events run while a room change is pending.
  Perform(true);
}

void PostNetworkConnectResultEvent(int32_t slot, bool succeeded) {
  const int32_t map = PrepareNetworkEventMap();
  DsMap_AddReal(map, "type", kEventTypeConnectResult);
  DsMap_AddReal(map, "socket", slot);
  DsMap_AddReal(map, "succeeded", succeeded ? 1 : 0);
  Perform(false);
}
