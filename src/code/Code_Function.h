// The built-in function table: every function that script code can call without defining it is
// registered here under its script name at start-up. The compiler and the game data loader turn
// names into call numbers through it; the virtual machine and the tree interpreter reach each
// implementation straight from its call number; and every built-in reads its arguments through
// the argument accessors below.
//
// Call numbers:
//   0 .. count-1       the built-in at that index of the table
//   100,000 + i        script i of the game
//   499,999            script_execute (its first argument is the id of the script to run)
//   500,000 + i        extension function i
#pragma once

#include <cstdint>

#include "variable/ScriptValue.h"

class CInstance;

// The one signature of every built-in. `result` comes in as real 0 (all 16 bytes zero) and is
// left so by a built-in without an answer; `self` and `other` may be null; `args` points to
// `argc` values owned by the caller, which the built-in reads and never releases.
using BuiltinFunction = void (*)(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                 ScriptValue* args);

// A built-in's direct form, for the calls it can answer on its own: it either makes the whole
// call and answers true (the result written as the built-in would write it), or changes nothing
// and answers false, the built-in then being called as usual. It reports nothing, calls nothing
// but the memory manager (a text it answers is a new block the caller owns), reads no running
// state and changes nothing but the result and the containers it works on, so that a caller may
// make it without setting up a call (no current built-in, no call place). Text arguments are lent:
// it keeps none of them.
// One registered as taking a text (SetBuiltinDirect) may find `result` holding a text on entry:
// the block of the variable its answer is to be stored into, still that variable's, never one of
// the arguments. Answering a text, it may write it over that block where the block has the room
// (MemoryManager::FitText) and leave `result` so; any other answer is written over `result` as
// usual, the block left as it was.
using BuiltinDirect = bool (*)(ScriptValue* result, int32_t argc, const ScriptValue* args);

// A built-in's text form, for the calls whose answer is a short text it can write on its own: it
// writes the text the built-in would answer, without a terminator, so that it ends just before
// `end` (kBuiltinTextRoom bytes of room before it), and answers where it begins; or writes nothing
// and answers null, the built-in then being called as usual. It keeps to what a direct form keeps
// to (BuiltinDirect): a caller may use the text in place of the call's answer.
constexpr int32_t kBuiltinTextRoom = 64;
using BuiltinText = char* (*)(int32_t argc, const ScriptValue* args, char* end);

// A built-in's reals form, for calls whose arguments are all reals: a direct form (BuiltinDirect:
// it keeps to all a direct form keeps to) that is only ever handed exactly the count of arguments
// it was given for (SetBuiltinReals), each of kind VALUE_REAL (its kind word may carry marks), and
// that answers a plain real only: it does not look at their kinds or their count again. It answers
// {real, true}, or {0, false} having changed nothing for any call it leaves to the built-in (the
// pair comes back in registers).
struct BuiltinRealsAnswer {
  double real;
  bool answered;
};
using BuiltinReals = BuiltinRealsAnswer (*)(const ScriptValue* args);

// What a reals form of two arguments answers, where the step loop may work it out itself rather
// than call the form (SetBuiltinReals): nothing it knows (BUILTIN_REALS_CALLED), or, for a form
// handed args[0] and args[1] whose kind words are both exactly VALUE_REAL, args[1].real where it
// is below args[0].real (BUILTIN_REALS_SMALLER) or above it (BUILTIN_REALS_LARGER), else
// args[0].real, always answered. The form answers so for every such call.
enum BuiltinRealsOp : uint8_t { BUILTIN_REALS_CALLED = 0, BUILTIN_REALS_SMALLER = 1, BUILTIN_REALS_LARGER = 2 };

// The name field holds at most 63 bytes of name and its terminating NUL.
constexpr int32_t kBuiltinNameSize = 64;

struct BuiltinFunctionEntry {
  char name[kBuiltinNameSize];  // compared byte for byte: case matters
  BuiltinFunction func;
  int32_t argCount;   // declared number of arguments, -1 for any number
  int32_t callCount;  // -1: not counted; the tree interpreter adds one per call
  // The built-in only reads its arguments, during the call: it keeps no part of them and changes
  // none of them (nor any variable), so a caller may lend it texts it holds rather than copies
  // (MarkBuiltinReadsArguments).
  bool readsArguments;
  // Called with reals and texts, the built-in changes no variable or variable list, creates or
  // destroys no instance, and leaves the running code and its run as they were (it runs no script,
  // stops nothing, switches nothing): decoded steps go on after it with the variables they found
  // before the call (MarkBuiltinKeepsRun).
  bool keepsRun;
  // The direct form takes a text to write its answer over (BuiltinDirect).
  bool directTakesText;
  // The built-in's text form (SetBuiltinText) as its place in g_builtinTexts, 0 for none (a
  // place, not the routine, so that the entry keeps the size the call paths index it by).
  uint8_t textForm;
  // The built-in's reals form (SetBuiltinReals) as its place in g_builtinReals, 0 for none (a
  // place, as textForm), and the count of arguments it takes.
  uint8_t realsForm;
  uint8_t realsArgc;
  // What the reals form answers (a BuiltinRealsOp; BUILTIN_REALS_CALLED without a form).
  uint8_t realsOp;
  // The built-in's direct form (SetBuiltinDirect), or null.
  BuiltinDirect direct;
};

// The text forms given to entries (BuiltinFunctionEntry::textForm); place 0 stays null. Forms are
// routines of the program, kept for the whole process.
constexpr int32_t kBuiltinTextForms = 8;
extern BuiltinText g_builtinTexts[kBuiltinTextForms];
// An entry's text form, or null.
inline BuiltinText BuiltinTextOf(const BuiltinFunctionEntry& entry) { return g_builtinTexts[entry.textForm]; }

// The reals forms given to entries (BuiltinFunctionEntry::realsForm), as the text forms are kept.
constexpr int32_t kBuiltinRealsForms = 16;
extern BuiltinReals g_builtinReals[kBuiltinRealsForms];
// An entry's reals form for a call with `argc` arguments, or null.
inline BuiltinReals BuiltinRealsOf(const BuiltinFunctionEntry& entry, int32_t argc) {
  return entry.realsArgc == argc ? g_builtinReals[entry.realsForm] : nullptr;
}

// The table grows by this many entries whenever a registration finds it full.
constexpr int32_t kBuiltinTableStep = 500;

constexpr int32_t kScriptCallBase = 100000;
constexpr int32_t kScriptExecuteCall = 499999;
constexpr int32_t kExtensionCallBase = 500000;
// The argument count answered for a call number that designates nothing.
constexpr int32_t kNoFunctionArgCount = -100;

// The table (g_VM.functions, functionCount and functionCapacity) and the name of the built-in
// being called (g_VM.CurrentBuiltinName) are in the engines' record, code/VM_State.h.

// Appends an entry with call counter -1; the index it gets is its call number. A name already
// present is not tested for: the later entry is then never found by name. A null name, or one of
// 64 bytes or more (it would not fit the name field), is rejected with a line on DebugConsole and
// takes no call number, so the entries registered after it are numbered as if it had never been
// asked for. Answers whether the entry was added.
bool RegisterBuiltinFunction(const char* name, BuiltinFunction func, int32_t argCount);

// One row of a group's registration table.
struct BuiltinSpec {
  const char* name;
  BuiltinFunction func;
  int32_t argCount;
};
// Registers the rows in order, as RegisterBuiltinFunction does one by one.
void RegisterBuiltinTable(const BuiltinSpec* specs, int32_t count);
// Registers every row of a table whose length the compiler knows.
template <int32_t N>
void RegisterBuiltinTable(const BuiltinSpec (&specs)[N]) {
  RegisterBuiltinTable(specs, N);
}

// Replaces the implementation of the first entry named exactly `name`; its index, argument count
// and counter stay, so already compiled calls reach the new implementation. An unknown name
// changes nothing. The new implementation is not taken to read its arguments only.
void ReplaceBuiltinFunction(const char* name, BuiltinFunction func);

// Marks every entry named exactly `name` as reading its arguments only (readsArguments): decoded
// built-in call steps then pass a variable's text without copying it. ReplaceBuiltinFunction and
// a new registration clear the mark. An unknown name changes nothing.
void MarkBuiltinReadsArguments(const char* name);

// Marks the first entry named exactly `name` (the one calls by name reach) as keeping the run
// (keepsRun): decoded built-in call steps then go on after it without finding their variables
// again. ReplaceBuiltinFunction and a new registration clear the mark. An unknown name, or an
// entry without an implementation, changes nothing.
void MarkBuiltinKeepsRun(const char* name);

// Gives the first entry named exactly `name` (the one calls by name reach) its direct form, which
// takes a text to write its answer over where `takesText` says so (BuiltinDirect).
// ReplaceBuiltinFunction and a new registration clear it. An unknown name changes nothing.
void SetBuiltinDirect(const char* name, BuiltinDirect direct, bool takesText = false);

// Gives the first entry named exactly `name` its reals form (BuiltinReals) for calls with exactly
// `argc` arguments (1 to 255), and what the form answers (`op`: BUILTIN_REALS_SMALLER and
// BUILTIN_REALS_LARGER only with two arguments, BUILTIN_REALS_CALLED for any other count or a
// null form). ReplaceBuiltinFunction and a new registration clear it. An unknown name or a count
// out of range changes nothing, and so does a new form once kBuiltinRealsForms - 1 different ones
// are given (the built-in is then called as usual).
void SetBuiltinReals(const char* name, BuiltinReals reals, int32_t argc, BuiltinRealsOp op = BUILTIN_REALS_CALLED);

// Gives the first entry named exactly `name` its text form (BuiltinText). ReplaceBuiltinFunction
// and a new registration clear it. An unknown name changes nothing, and so does a new form once
// kBuiltinTextForms - 1 different ones are given (the built-in is then called as usual).
void SetBuiltinText(const char* name, BuiltinText text);

// Turns a name into a call number, the first hit winning: a script of that name, an extension
// function of that name, "script_execute" (499,999), then the first built-in of that exact name.
// A null or empty name, or one not found, answers false with -1 in `callNumber` (which may be
// null when only the answer is wanted).
bool FindFunctionIndex(const char* name, int32_t* callNumber);

// The declared argument count of a callee: the extension layer's for 500,000 and above, -1 for
// scripts and script_execute (100,000 to 499,999), the entry's for a built-in, and -100 for any
// number that designates nothing.
int32_t GetFunctionArgCount(int32_t callNumber);

// For a built-in index in the table writes its name text, implementation and argument count (any
// output pointer may be null) and answers true; for another index writes nothing and answers false.
bool GetBuiltinFunctionInfo(int32_t index, const char** name, BuiltinFunction* func, int32_t* argCount);

// Releases the table and empties it (the next registration starts again from index 0).
void FreeBuiltinFunctions();

// The table the built-in registration makes depends only on what the registration says it
// depends on (`key`, never 0), so it is made once per process: the registration marks the table
// it completed, VM_Reset keeps a marked table, and the next game's registration reuses it.
// Marks the table as it stands now as the one registered for `key`.
void Builtins_MarkRegistered(uint32_t key);
// Whether the table is the one marked for `key` with no entry added since; then each entry's
// call counter goes back to -1, so that the table starts the game as a fresh one would. A table
// holding an earlier registration that cannot serve (marked for another key, or entries added
// since) is released, so that the registration starts again from index 0; a table nothing was
// ever marked in (a fixture's own built-ins) is left as it is. False for both.
bool Builtins_Reuse(uint32_t key);

// The ValueKind of a value: the low 24 bits of its kind word.
int32_t GetValueKind(const ScriptValue* value);

// The argument accessors: each converts argument `index` (zero-based) of `args`. Another kind of
// value is a fatal error, "<built-in> argument <index + 1> incorrect type expecting a ...", after
// which the accessor answers its fallback, reached only while errors are suppressed. Reals are
// truncated toward zero; NaN and reals outside the 32-bit range give -2147483648 (for the 64-bit
// accessor: outside the 64-bit range give its most negative value).

// Real: truncated to 32 bits, then widened; int32: sign-extended; int64: unchanged; pointer: the
// whole 8-byte payload. Fallback -1.
int64_t GetArgumentNumberOrPointer(const ScriptValue* args, int32_t index);
// Real: truncated; int32 and int64: the low 32 bits. Fallback 0.
int32_t GetArgumentInt(const ScriptValue* args, int32_t index);
// Real: truncated to 64 bits; int64: unchanged; int32: sign-extended. Fallback 0.
int64_t GetArgumentInt64(const ScriptValue* args, int32_t index);
// Real: unchanged; int32 and int64: the nearest double. Fallback 0.0.
double GetArgumentNumber(const ScriptValue* args, int32_t index);
// Real, int32 and int64: the nearest float. Fallback 0.0f.
float GetArgumentFloat(const ScriptValue* args, int32_t index);
// Pointer: its payload. Fallback null.
void* GetArgumentPointer(const ScriptValue* args, int32_t index);
// A number without a kind error, for arguments that name things (structure indices, positions):
// a real as it is, int32 and int64 as the nearest double; any other kind answers NaN, which
// converts to no index and no position, so another kind's bits are never read as a number.
double GetArgumentNumberOrNaN(const ScriptValue* args, int32_t index);
// String: the argument's own UTF-8 text (not a copy: valid as long as the argument value).
// Fallback null.
const char* GetArgumentString(const ScriptValue* args, int32_t index);

// The readers of built-ins that make no kind test: they never fail and never read a payload as
// another kind than it holds.
// Real: unchanged; int32 and int64: the nearest double; any other kind: 0.
double GetArgumentReal(const ScriptValue* args, int32_t index);
// String: its text, which may be null; any other kind: null.
const char* GetArgumentText(const ScriptValue* args, int32_t index);
