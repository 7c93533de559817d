/*
 * Keeps the extension function table indexed by id (argument counts, definitions, call kinds and
 * owned compiled code) plus a name list that maps names to ids, and dispatches calls through it.
 * Extension_ReserveIds grows every per-id array together, so HasId, which checks only the call
 * kinds' count, guards them all; Extension_AddFunction reserves its id before writing. A call runs
 * compiled code with the caller's instances, hands off to a registered library callback, or does
 * nothing. A separate queue takes script calls under a lock, and only its owner thread drains and
 * runs them.
 */
#include "code/Extension_Main.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/ErrorSink.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_State.h"
#include "code/Script_Main.h"
#include "code/VM_State.h"
#include "platform/MemoryManager.h"

namespace {

ExtensionState& State() { return g_code.extension; }

bool HasId(int32_t id) { return id >= 0 && id < State().callKinds.Count(); }

}  // namespace

ExtensionState::~ExtensionState() {
  for (int32_t i = 0; i < codes.Count(); ++i) delete codes[i];
}

// Clamps the id to 0 .. kExtensionMaxId and only ever grows: with 3 ids reserved, highestId 5
// gives count 6 and marks ids 3 to 5 as library calls with no function and definition -1, while
// highestId 2 returns at once.
void Extension_ReserveIds(int32_t highestId) {
  if (highestId < 0) highestId = 0;
  if (highestId > kExtensionMaxId) highestId = kExtensionMaxId;
  ExtensionState& s = State();
  const int32_t from = s.callKinds.Count();
  if (highestId < from) return;
  const int32_t count = highestId + 1;
  s.argumentCounts.SetCount(count);
  s.definitions.SetCount(count);
  s.callKinds.SetCount(count);
  s.codes.SetCount(count);
  for (int32_t id = from; id < count; ++id) {
    s.argumentCounts[id] = kNoExtensionFunction;
    s.definitions[id] = -1;
    s.callKinds[id] = EXTENSION_CALL_LIBRARY;
  }
  // Setting the last slot is what extends the id name list to count entries.
  if (s.idNames.Count() < count) s.idNames.Set(count - 1, nullptr);
}

bool Extension_AddFunction(const char* name, int32_t id, int32_t argumentCount) {
  if (id < 0 || id > kExtensionMaxId) return false;
  ExtensionState& s = State();
  Extension_ReserveIds(id);
  // Names and their ids grow in step, so a position found in names indexes nameIds; a name added
  // twice stays twice, and lookup returns the first.
  s.names.Add(name != nullptr ? name : "");
  s.nameIds.Push(id);
  // The first argument count given for an id is kept, and likewise the first non-empty name; later
  // adds of the same id don't replace them.
  if (s.argumentCounts[id] == kNoExtensionFunction) s.argumentCounts[id] = argumentCount;
  const char* known = s.idNames.Name(id);
  if ((known == nullptr || known[0] == '\0') && name != nullptr && name[0] != '\0') s.idNames.Set(id, name);
  return true;
}

// The code is owned here: for an unknown id it is deleted at once, and the code it replaces is
// deleted unless it is the very same pointer, so setting the current code again does not free it.
void Extension_SetCall(int32_t id, int32_t kind, int32_t definition, CCode* code) {
  ExtensionState& s = State();
  if (!HasId(id)) {
    delete code;
    return;
  }
  if (s.codes[id] != code) delete s.codes[id];
  s.callKinds[id] = kind;
  s.definitions[id] = definition;
  s.codes[id] = code;
}

void Extension_SetLibraryCall(ExtensionLibraryCall call) { State().libraryCall = call; }

void Extension_FreeFunctions() {
  ExtensionState& s = State();
  for (int32_t i = 0; i < s.codes.Count(); ++i) delete s.codes[i];
  s.codes.Free();
  s.names.FreeAll();
  s.nameIds.Free();
  s.argumentCounts.Free();
  s.idNames.FreeAll();
  s.definitions.Free();
  s.callKinds.Free();
}

int32_t Extension_IdCount() { return State().callKinds.Count(); }

int32_t Extension_FindFunction(const char* name) {
  const int32_t position = State().names.FindFirst(name);
  return position < 0 ? -1 : State().nameIds[position];
}

int32_t Extension_GetArgumentCount(int32_t id) { return HasId(id) ? State().argumentCounts[id] : kNoExtensionFunction; }

// Returns a fresh MemoryManager copy that the caller must free; null for an unknown id or an empty
// name.
char* Extension_GetFunctionName(int32_t id) {
  const char* name = HasId(id) ? State().idNames.Name(id) : nullptr;
  if (name == nullptr || name[0] == '\0') return nullptr;
  const size_t size = std::strlen(name) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(size), __FILE__, __LINE__));
  std::memcpy(copy, name, size);
  return copy;
}

int32_t Extension_GetCallKind(int32_t id) { return HasId(id) ? State().callKinds[id] : EXTENSION_CALL_LIBRARY; }

CCode* Extension_GetCode(int32_t id) { return HasId(id) ? State().codes[id] : nullptr; }

// Only library and none kinds complete here; a library call with no registered callback answers
// real 0, and a code kind returns false, so Extension_Call sends code ids elsewhere first.
bool Extension_CallExternal(int32_t id, int32_t argc, const ScriptValue* args, ScriptValue* result) {
  if (!HasId(id)) return false;
  const ExtensionState& s = State();
  switch (s.callKinds[id]) {
    case EXTENSION_CALL_LIBRARY:
      if (s.libraryCall != nullptr) {
        s.libraryCall(s.definitions[id], argc, args, result);
      } else {
        SetReal(result, 0.0);
      }
      return true;
    case EXTENSION_CALL_NONE: return true;
    default: return false;
  }
}

bool Extension_CallById(int32_t callNumber, int32_t argc, const ScriptValue* args, ScriptValue* result) {
  return Extension_CallExternal(callNumber - kExtensionCallBase, argc, args, result);
}

bool Extension_Call(int32_t id, CInstance* self, CInstance* other, int32_t argc, const ScriptValue* args,
                    ScriptValue* result) {
  if (!HasId(id)) return false;
  if (State().callKinds[id] != EXTENSION_CALL_CODE) return Extension_CallExternal(id, argc, args, result);
  CCode* code = State().codes[id];
  // A missing code or too many arguments fails without recording any error text.
  if (code == nullptr || argc < 0 || argc > kArgumentSlotCount) return false;

  const bool ran = Code_EvaluateWithArguments(self, other, code, argc, args, result);
  // On failure the last error gets a prefix, giving "In extension function <name>: \n" followed by
  // the earlier message.
  if (!ran) {
    const char* name = State().idNames.Name(id);
    const char* previous = Code_GetLastError();
    std::string text = "In extension function ";
    text += name != nullptr ? name : "";
    text += ": \n";
    text += previous != nullptr ? previous : "";
    Code_SetLastError(text.c_str());
  }
  return ran;
}

void Extension_SetCallsDisabled(uint8_t disabled) { g_code.extension.ExternalCallsDisabled = disabled; }

void Extension_SetCallsOff(bool off) { g_code.extension.ExternalCallsOff = off; }

DeferredScriptQueue::~DeferredScriptQueue() {
  for (DeferredScriptCall& call : calls)
    for (ScriptValue& v : call.arguments) ReleaseValue(&v);
}

// Copies at most kDeferredScriptArguments arguments, none for a negative count or a null array,
// and copies them before taking the lock.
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

// Does nothing on any thread but the owner. The queue is swapped out under the lock so scripts run
// unlocked; calls they push wait for the next pass.
void DeferredScriptQueue_Process() {
  DeferredScriptQueue& queue = g_code.extension.deferred;
  if (std::this_thread::get_id() != queue.owner) return;
  std::deque<DeferredScriptCall> taken;
  {
    const std::lock_guard<std::mutex> hold(queue.lock);
    taken.swap(queue.calls);
  }
  for (DeferredScriptCall& call : taken) {
    // A call to a script that no longer exists is dropped, though its arguments are still released
    // below.
    if (Script_Exists(call.script)) {
      ScriptValue result{};
      const bool ran = Script_Execute(call.script, nullptr, nullptr, static_cast<int32_t>(call.arguments.size()),
                                      &result, call.arguments.data());
      if (!ran) {
        const char* error = Code_GetLastError();
        // A failed script is reported and the remaining calls still run.
        ReportRuntimeError(error != nullptr ? error : "", false);
      }
      ReleaseValue(&result);
    }
    for (ScriptValue& v : call.arguments) ReleaseValue(&v);
  }
}
