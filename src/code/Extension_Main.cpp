#include "code/Extension_Main.h"

#include <algorithm>
#include <utility>

#include "base/ErrorSink.h"
#include "code/Code_Error.h"
#include "code/Code_State.h"
#include "code/Script_Main.h"
#include "support/PendingChunk.h"

int32_t Extension_FunctionAdd(const char* name, int32_t argumentCount) {
  g_code.extension.argumentCounts.Push(argumentCount);
  return g_code.extension.names.Add(name ? name : "");
}

void Extension_SetCallsDisabled(uint8_t disabled) { g_code.extension.ExternalCallsDisabled = disabled; }

void Extension_SetCallsOff(bool off) { g_code.extension.ExternalCallsOff = off; }

int32_t Extension_FunctionCount() { return g_code.extension.names.Count(); }

int32_t Extension_FindFunction(const char* name) { return g_code.extension.names.FindFirst(name); }

int32_t Extension_GetArgumentCount(int32_t index) {
  if (index < 0 || index >= g_code.extension.argumentCounts.Count()) return kNoExtensionFunction;
  return g_code.extension.argumentCounts[index];
}

void Extension_FreeAll() {
  g_code.extension.names.FreeAll();
  g_code.extension.argumentCounts.Free();
}

bool Extension_Load(BoundedReader& chunk) {
  PendingChunk_Record("Extension_Load", chunk);
  return true;
}

bool Extension_Prepare() { return true; }

bool Extension_Initialise() { return true; }

bool Extension_Finalise() { return true; }

DeferredScriptQueue::~DeferredScriptQueue() {
  for (DeferredScriptCall& call : calls)
    for (ScriptValue& v : call.arguments) ReleaseValue(&v);
}

void DeferredScriptQueue_Push(int32_t script, int32_t count, const ScriptValue* arguments) {
  DeferredScriptCall call;
  call.script = script;
  const int32_t kept = count < 0 || arguments == nullptr ? 0 : std::min(count, kDeferredScriptArguments);
  call.arguments.resize(static_cast<size_t>(kept));
  for (int32_t i = 0; i < kept; ++i) CopyValue(&call.arguments[i], &arguments[i]);
  DeferredScriptQueue& queue = g_code.extension.deferred;
  const std::lock_guard<std::mutex> hold(queue.lock);
  queue.calls.push_back(std::move(call));
}

int32_t DeferredScriptQueue_Count() {
  DeferredScriptQueue& queue = g_code.extension.deferred;
  const std::lock_guard<std::mutex> hold(queue.lock);
  return static_cast<int32_t>(queue.calls.size());
}

void DeferredScriptQueue_Process() {
  DeferredScriptQueue& queue = g_code.extension.deferred;
  if (std::this_thread::get_id() != queue.owner) return;
  std::deque<DeferredScriptCall> taken;
  {
    const std::lock_guard<std::mutex> hold(queue.lock);
    taken.swap(queue.calls);
  }
  for (DeferredScriptCall& call : taken) {
    if (Script_Exists(call.script)) {
      ScriptValue result{};
      const bool ran = Script_Execute(call.script, nullptr, nullptr, static_cast<int32_t>(call.arguments.size()),
                                      &result, call.arguments.data());
      if (!ran) {
        const char* error = Code_GetLastError();
        ReportRuntimeError(error != nullptr ? error : "", false);
      }
      ReleaseValue(&result);
    }
    for (ScriptValue& v : call.arguments) ReleaseValue(&v);
  }
}
