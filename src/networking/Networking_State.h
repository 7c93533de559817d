// The networking folder's state: the 64 network slots with their sockets and servers (owned), the
// network settings, the event map's index, and what waits for the end of a poll to be deleted.
// Renewing the record closes and frees everything. Beside it, the hooks and the last socket
// error, kept for the process.
#pragma once

#include <cstdint>
#include <vector>

#include "networking/Networking_Http.h"
#include "networking/Networking_Manager.h"

struct NetworkSlot {
  bool inUse = false;
  bool acceptedClient = false;  // the socket was accepted by a server, which reads it
  qxSocket* socket = nullptr;
  qxServer* server = nullptr;
};

struct NetworkState {
  NetworkState() = default;
  // Every slot destroyed, then whatever waits for deletion.
  ~NetworkState();
  NetworkState(const NetworkState&) = delete;
  NetworkState& operator=(const NetworkState&) = delete;

  NetworkSlot slots[kNetSlotCount];
  int32_t connectTimeout = 5000;
  bool nonBlockingConnect = false;
  int32_t eventMap = -1;
  uint64_t eventMapSerial = 0;
  int32_t pollDepth = 0;
  std::vector<qxSocket*> deadSockets;
  std::vector<qxServer*> deadServers;
  // The HTTP workers and their time limits: renewing aborts and joins running transfers.
  HttpWorkers http;
};
extern NetworkState& g_network;

struct NetworkProcess {
  NetworkEventHooks hooks;
  int32_t lastError = 0;
  // libcurl's process-wide start: 0 not tried yet, 1 done, -1 failed.
  int8_t curlState = 0;
};
extern NetworkProcess& g_networkProcess;
