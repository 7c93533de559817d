/*
 * Registers the push-notification built-ins, which on this platform only answer that the feature
 * is absent. It also keeps a mutex-guarded queue of notifications, which QueuePushEvent fills from
 * any thread with the newest event at the front. ProcessPushEvents leaves that queue untouched.
 */
#include "function/Function_Push.h"

#include <utility>

#include "base/VCL.h"
#include "function/Function_Args.h"
#include "variable/ScriptValue.h"

namespace {

void PushLocalNotification(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  SetReal(result, 0.0);
  DebugConsole->Output("Push notification functionality not supported on this platform\n");
}

// The three query and cancel built-ins all answer -1 and read none of their arguments.
void PushAbsent(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { SetReal(result, -1.0); }

const BuiltinSpec kPushFunctions[] = {
    {"push_local_notification", PushLocalNotification, 4},
    {"push_get_first_local_notification", PushAbsent, 1},
    {"push_get_next_local_notification", PushAbsent, 1},
    {"push_cancel_local_notification", PushAbsent, 1},
};

}  // namespace

void RegisterPushFunctions() {
  DebugConsole->Output("InitPushFunctions...");
  RegisterBuiltinTable(kPushFunctions);
}

void QueuePushEvent(PushEvent event) {
  DebugConsole->Output("Queue PushEvent: type=%d\n", static_cast<int32_t>(event.data));
  PushQueue& q = g_function.push;
  // The lock serialises producers on any thread. push_front keeps the newest event first.
  const std::lock_guard<std::mutex> hold(q.lock);
  q.events.push_front(std::move(event));
}

void QueuePushEvent(int32_t remote, intptr_t data, const char* text) {
  PushEvent event;
  // Any nonzero `remote` is stored as 1.
  event.remote = remote != 0 ? 1 : 0;
  event.data = data;
  event.hasText = text != nullptr;
  if (text != nullptr) event.text = text;
  QueuePushEvent(std::move(event));
}

void ProcessPushEvents() {}
