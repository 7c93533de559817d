// The push-notification built-ins and the queue into which a platform layer puts the
// notifications it receives. This platform has no notifications: the built-ins answer that the
// feature is absent and nothing produces queued events.
#pragma once

#include <cstdint>

#include "function/Function_State.h"

// Prints "InitPushFunctions..." on the debug console and registers this group's built-ins in
// their fixed order (their call numbers follow from it): push_local_notification (4 arguments;
// prints that the feature is not supported, answers 0), push_get_first_local_notification,
// push_get_next_local_notification and push_cancel_local_notification (1 argument each; answer
// -1).
void RegisterPushFunctions();

// Queues a notification: prints "Queue PushEvent: type=%d\n" with the data word (as a 32-bit
// number) on the debug console and puts a node holding a copy of `text` (none when null) at the
// head of the queue. Any thread.
void QueuePushEvent(int32_t remote, intptr_t data, const char* text);
// Queues a node built elsewhere, as QueuePushEvent does. Any thread.
void QueuePushEvent(PushEvent event);

// Once per step, at the start of the asynchronous phase: would turn the queued notifications into
// events. This platform delivers none, so the queue is left as it is.
void ProcessPushEvents();
