// Extension functions: native functions that the game's extensions declare. Extension function i
// is called by number 500,000 + i. For now the table holds each function's name and declared
// argument count; the extension loader fills it.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/GrowArray.h"
#include "platform/NameTable.h"
#include "variable/ScriptValue.h"

class BoundedReader;

// One deferred script call: the script's index and its argument values (owned).
struct DeferredScriptCall {
  int32_t script = -1;
  std::vector<ScriptValue> arguments;
};

// The deferred script calls and their lock. The calls still queued when the record goes are
// released with it. `owner` is the thread the record was made on, the main thread.
struct DeferredScriptQueue {
  DeferredScriptQueue() = default;
  ~DeferredScriptQueue();
  DeferredScriptQueue(const DeferredScriptQueue&) = delete;
  DeferredScriptQueue& operator=(const DeferredScriptQueue&) = delete;
  std::mutex lock;
  std::deque<DeferredScriptCall> calls;
  std::thread::id owner = std::this_thread::get_id();
};

// The extension layer's state, a part of the script engines' record (code/Code_State.h).
// Extension_FreeAll empties the table and keeps the two switches; a fresh record resets
// everything.
struct ExtensionState {
  // `ExternalCallsDisabled`: set (never cleared within a process) when the game may not call
  // external library functions (-steam, the header's flag, a switch with a game to return to);
  // the external built-ins and the calling convention constants are then not registered.
  uint8_t ExternalCallsDisabled = 0;
  // `ExternalCallsOff` (-ext): external library functions return at once without being called.
  bool ExternalCallsOff = false;
  // `IAPDataMap`: the ds_map index of the in-app purchase data the built-in iap_data reads, -1
  // when there is none.
  int32_t IAPDataMap = -1;
  // The function table: per function index its name and its declared argument count.
  NameTable names;
  GrowArray<int32_t> argumentCounts;
  DeferredScriptQueue deferred;
};

// The argument count answered for an index that designates no extension function.
constexpr int32_t kNoExtensionFunction = -100;

// Appends a function named `name` (copied; null counts as empty) declaring `argumentCount`
// arguments (-1: any number) and answers its index.
int32_t Extension_FunctionAdd(const char* name, int32_t argumentCount);
// The number of extension functions in the table.
int32_t Extension_FunctionCount();
// The index of the first function whose name equals `name` byte for byte, or -1 (also for null).
int32_t Extension_FindFunction(const char* name);
// The declared argument count of function `index`, or kNoExtensionFunction (-100) when there is
// no such function.
int32_t Extension_GetArgumentCount(int32_t index);
// Releases the table; it is empty afterwards.
void Extension_FreeAll();
// What the header and the command line choose: `disabled` refuses external calls (the header's
// flag; only the command line's reset clears it), `off` makes them return at once (-ext).
void Extension_SetCallsDisabled(uint8_t disabled);
void Extension_SetCallsOff(bool off);

// Game start: runs the initialisation function of every extension package. The table holds no
// packages, so there is none to run: true. False would stop the start of the game.
bool Extension_Initialise();
// Game end: runs the final function of every extension package; true on success (no packages:
// true).
bool Extension_Finalise();

// ---- Deferred script calls ----
//
// A platform callback on any thread asks for a script to run on the main thread: the call waits in
// the extension record's queue, under its lock, until the asynchronous phase of the next step runs
// it. Nothing pushes on this platform.

// Queues script `script` with `count` argument values (copied; at most kDeferredScriptArguments
// are kept). Any thread.
constexpr int32_t kDeferredScriptArguments = 16;
void DeferredScriptQueue_Push(int32_t script, int32_t count, const ScriptValue* arguments);
// Once per step, at the start of the asynchronous phase, on the main thread only (on any other
// thread it does nothing): runs every queued call, oldest first, with no self or other instance;
// a call whose index names no script is skipped, and an error a script left is reported as a
// non-fatal run-time error. Calls queued while it runs wait for the next step.
void DeferredScriptQueue_Process();
// The number of calls waiting. Any thread.
int32_t DeferredScriptQueue_Count();

// Reads the extension chunk ("EXTN") into the table.
// The payload is recorded as it stands (support/PendingChunk.h) and accepted.
bool Extension_Load(BoundedReader& chunk);

// Prepares the extension packages after loading, before any code is compiled. The table holds
// only functions and nothing of them needs preparing: true.
bool Extension_Prepare();
