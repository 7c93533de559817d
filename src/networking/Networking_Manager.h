// The network slots that name sockets and servers to scripts (64, indices 0..63), the process's
// network settings, the per-step poll and the network events. Events are not queued: they are
// performed during the poll (or during a script's network_connect), with one reused ds_map of 8
// buckets as async_load, on every instance listed for the networking event (other event 68):
//   type 1 a client connected ("id" server slot, "socket", "port", "ip")
//   type 2 a client that had logged in went away (the same keys, as kept before the close)
//   type 3 a packet arrived ("id", "buffer", "size", "ip", "port")
//   type 4 a non-blocking connect finished ("socket", "succeeded")
// What an event handler destroys while a poll runs is closed at once but deleted when the
// outermost poll ends, so no poll reads a socket or server that is gone. The state is the
// runtime's NetworkState (networking/Networking_State.h). Main thread only.
#pragma once

#include <cstdint>

class qxServer;
class qxSocket;

constexpr int32_t kNetSlotCount = 64;

// What the network asks of the layers above, installed at start-up (Run_InstallHooks):
// async_load set to a map (and back to -1), the networking event performed on every instance
// listed for it (`data`: also while a room change is pending), and whether -networkdebug asked
// for traffic dumps. Until then no event runs.
struct NetworkEventHooks {
  void (*setAsyncLoad)(int32_t map) = [](int32_t) {};
  void (*performEvent)(bool data) = [](bool) {};
  bool (*dumpTraffic)() = [] { return false; };
};
// Installs the hooks (copied); null restores the defaults.
void Network_SetEventHooks(const NetworkEventHooks* hooks);

// The first free slot, now in use with its other fields cleared; -1 when all are in use.
int32_t AllocNetworkSlot();
// Frees a slot in use (nothing otherwise). A server first hands its accepted clients over as
// script sockets, then is closed; a socket leaves every server's set and is closed.
void DestroyNetworkSlot(int32_t slot);
// Frees the slot holding `socket` with the socket; that slot, or -1 when none holds it.
int32_t DestroyClientSocket(qxSocket* socket);
// DestroyNetworkSlot for every slot: the program's end.
void ShutdownNetwork();
// Clears every slot and the settings (the built-ins' registration).
void Network_ClearSlots();

// The slot's socket, server, in-use and accepted flags (null / false outside 0..63).
qxSocket* Network_SlotSocket(int32_t slot);
qxServer* Network_SlotServer(int32_t slot);
bool Network_SlotInUse(int32_t slot);
void Network_SetSlotSocket(int32_t slot, qxSocket* socket, bool acceptedClient);
void Network_SetSlotServer(int32_t slot, qxServer* server);
// Settings: the connect timeout (milliseconds) and the non-blocking connect.
int32_t Network_ConnectTimeout();
bool Network_NonBlockingConnect();
void Network_SetConnectTimeout(int32_t ms);
void Network_SetNonBlockingConnect(bool on);

// Once per frame step, after the begin-step events: for every slot in use, in slot order, its
// socket's CheckConnect, then its server's Poll or (a script socket) the read of its type.
void PollNetwork();
// Poll of every slot that holds a server.
void PollAllServers();

// A poll in progress: deletions wait until the outermost one ends.
class NetworkPollScope {
 public:
  NetworkPollScope();
  ~NetworkPollScope();
  NetworkPollScope(const NetworkPollScope&) = delete;
  NetworkPollScope& operator=(const NetworkPollScope&) = delete;
};
// Deletes `socket` / `server` now, or when the outermost poll ends.
void Network_DeleteSocket(qxSocket* socket);
void Network_DeleteServer(qxServer* server);

// The event map: made the first time (8 buckets), emptied every later time; its index.
int32_t PrepareNetworkEventMap();
// Type 1 when `connected`, else 2.
void PostNetworkConnectEvent(int32_t serverSlot, int32_t clientSlot, int32_t port, const char* address, bool connected);
// Type 3 with the slot's address and port.
void PostNetworkDataEvent(int32_t slot, int32_t buffer, int32_t size);
// Type 4.
void PostNetworkConnectResultEvent(int32_t slot, bool succeeded);
