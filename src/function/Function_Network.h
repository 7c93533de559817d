// The socket and server built-ins (network_*), over the network slots of
// networking/Networking_Manager.h. Main thread only.
#pragma once

// Clears every network slot and the network settings, then registers this group's built-ins in
// their fixed order (their call numbers follow from it).
void RegisterNetworkFunctions();
