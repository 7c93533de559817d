// Extension functions as the compiler and the machines see them. The extension packages
// (extension/Extension_Main.h) fill these tables when they are prepared: every function has a
// global id and is called by number 500,000 + id. The tables answer the compiler's questions (a
// name's id, an id's argument count) and dispatch a call by id: to a defined library function
// (through the caller the extension layer installs), to compiled script code, or to nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/GrowArray.h"
#include "platform/NameTable.h"
#include "variable/ScriptValue.h"

class CCode;
class CInstance;

// How a function with a given id is called.
enum ExtensionCallKind : int32_t {
  EXTENSION_CALL_LIBRARY = 0,  // a library definition (none: the answer is real 0)
  EXTENSION_CALL_CODE = 1,     // compiled script code
  EXTENSION_CALL_NONE = 2,     // no code on this platform: nothing is called
};

// Calls library definition `definition` (extension/Support_DLL.h, DLL_Call) with `argc` values
// of `args`, overwriting `result`; -1 or an unknown definition leaves real 0.
using ExtensionLibraryCall = void (*)(int32_t definition, int32_t argc, const ScriptValue* args, ScriptValue* result);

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
// Extension_FreeFunctions empties the function tables and keeps the switches; a fresh record
// resets everything.
struct ExtensionState {
  ExtensionState() = default;
  // Deletes the compiled code of every id.
  ~ExtensionState();
  ExtensionState(const ExtensionState&) = delete;
  ExtensionState& operator=(const ExtensionState&) = delete;

  // `ExternalCallsDisabled`: set (never cleared within a process) when the game may not call
  // external library functions (-steam, the header's flag, a switch with a game to return to);
  // the external built-ins and the calling convention constants are then not registered.
  uint8_t ExternalCallsDisabled = 0;
  // `ExternalCallsOff` (-ext): external library functions return at once without being called.
  bool ExternalCallsOff = false;
  // `IAPDataMap`: the ds_map index of the in-app purchase data the built-in iap_data reads, -1
  // when there is none.
  int32_t IAPDataMap = -1;
  // Every function's name in the order of the packages, their files and their functions, with
  // the function's id: a name's first hit wins.
  NameTable names;
  GrowArray<int32_t> nameIds;
  // Per id (0 to the highest id): the argument count of the first function with the id
  // (kNoExtensionFunction for none), the first non-empty name, the library definition (-1 for
  // none), the ExtensionCallKind and the compiled code (owned; null for none).
  GrowArray<int32_t> argumentCounts;
  NameTable idNames;
  GrowArray<int32_t> definitions;
  GrowArray<int32_t> callKinds;
  GrowArray<CCode*> codes;
  // The library caller, installed by the extension layer; null: library calls answer real 0.
  ExtensionLibraryCall libraryCall = nullptr;
  DeferredScriptQueue deferred;
};

// The argument count answered for an id that designates no extension function.
constexpr int32_t kNoExtensionFunction = -100;
// The largest function id the tables take.
constexpr int32_t kExtensionMaxId = 100000;

// Makes room for ids 0 to `highestId` (clamped to 0 .. kExtensionMaxId): new ids have no
// function, call kind 0 with no definition and no code.
void Extension_ReserveIds(int32_t highestId);
// Adds a function named `name` (copied; null counts as empty) with `id` declaring
// `argumentCount` arguments (-1: any number) after every function added so far; the id's table
// entries are made when missing. An id outside 0 .. kExtensionMaxId adds nothing: false.
bool Extension_AddFunction(const char* name, int32_t id, int32_t argumentCount);
// Sets how id `id` is called: `kind` with library definition `definition` and compiled code
// `code` (taken over; the id's earlier code is deleted). An id without table entries: nothing
// (the code is deleted).
void Extension_SetCall(int32_t id, int32_t kind, int32_t definition, CCode* code);
// Installs the library caller (null: library calls answer real 0).
void Extension_SetLibraryCall(ExtensionLibraryCall call);
// Forgets every function and deletes their code; the switches and the library caller stay.
void Extension_FreeFunctions();

// The number of ids (the highest id + 1), 0 before any function or id is made.
int32_t Extension_IdCount();
// The id of the first function whose name equals `name` byte for byte, or -1 (also for null).
int32_t Extension_FindFunction(const char* name);
// The argument count of the first function with id `id`, or kNoExtensionFunction (-100).
int32_t Extension_GetArgumentCount(int32_t id);
// A copy (memory manager; the caller frees it) of the first non-empty name of the functions with
// id `id`, or null.
char* Extension_GetFunctionName(int32_t id);
// The call kind and the compiled code of id `id` (EXTENSION_CALL_LIBRARY and null for an id
// without entries).
int32_t Extension_GetCallKind(int32_t id);
CCode* Extension_GetCode(int32_t id);

// The machine's call of id `id` with `argc` values of `args`; `result` comes in as real 0. False
// for an id outside the table and for compiled code (not run here). A library function answers
// through the library caller; a function with no code leaves the result as it came. True
// otherwise.
bool Extension_CallExternal(int32_t id, int32_t argc, const ScriptValue* args, ScriptValue* result);
// Extension_CallExternal with the id of call number `callNumber` (500,000 + id).
bool Extension_CallById(int32_t callNumber, int32_t argc, const ScriptValue* args, ScriptValue* result);
// The call of id `id` from running code, with `self` and `other`: library functions and
// functions with no code as Extension_CallExternal; compiled code runs with the call's arguments
// in argument0 .. argument15 (the rest real 0; the caller's sixteen values and argument count
// are put back afterwards). False for an id outside the table, compiled code missing, more than
// 16 arguments (nothing is copied), or code that fails, whose error text then becomes
// "In extension function <name>: \n<error>".
bool Extension_Call(int32_t id, CInstance* self, CInstance* other, int32_t argc, const ScriptValue* args,
                    ScriptValue* result);

// What the header and the command line choose: `disabled` refuses external calls (the header's
// flag; only the command line's reset clears it), `off` makes them return at once (-ext).
void Extension_SetCallsDisabled(uint8_t disabled);
void Extension_SetCallsOff(bool off);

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
