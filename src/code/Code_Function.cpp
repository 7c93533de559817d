/*
 * Keeps the built-in table in g_VM: each registration appends an entry to g_VM.functions and its
 * name to g_VM.functionNames in the same order, so an index found by name is also the entry's
 * index and its call number. The setters find an entry by name and attach marks and fast forms to
 * it. Text and reals forms are stored as small places into the shared arrays g_builtinTexts and
 * g_builtinReals, and each change ends with VM_NoteBuiltinChange. Builtins_MarkRegistered and
 * Builtins_Reuse let a completed table carry over to the next game when its key and entry count
 * still match. The argument accessors switch on the low kind bits and report a wrong kind through
 * FatalError, naming g_VM.CurrentBuiltinName and the argument's position.
 */
#include "code/Code_Function.h"

#include <emmintrin.h>

#include <cstring>
#include <limits>

#include "base/VCL.h"
#include "code/Code_Error.h"
#include "code/Extension_Main.h"
#include "code/Script_Main.h"
#include "code/VM_State.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "platform/NameTable.h"
#include "platform/Numeric.h"

namespace {

// The index of the first entry named exactly `name`, or -1.
int32_t FindBuiltin(const char* name) { return g_VM.functionNames.FindFirst(name); }

// The two values of every wrong-kind message: the built-in's name and the argument's position
// counted from 1.
const char* CallerName() { return g_VM.CurrentBuiltinName ? g_VM.CurrentBuiltinName : ""; }
// Index 0 is reported as argument 1, index 2 as argument 3.
int32_t Position(int32_t index) { return num::WrapAdd32(index, 1); }

// int64 to the nearest float in one rounding step (going through double could round twice).
float Int64ToFloat(int64_t v) { return _mm_cvtss_f32(_mm_cvtsi64_ss(_mm_setzero_ps(), v)); }

// The kinds that hold a number.
bool IsNumberKind(int32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

// The low 32 bits of a 64-bit payload.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

// Both rejections happen before the table grows or the name table changes, so a rejected name
// takes no index and leaves the two tables aligned.
bool RegisterBuiltinFunction(const char* name, BuiltinFunction func, int32_t argCount) {
  if (name == nullptr) {
    DebugConsole->Output("RegisterBuiltinFunction: a built-in without a name was not registered\n");
    return false;
  }
  size_t length = std::strlen(name);
  // The name field must also hold the terminator: 63 bytes fit (63 + 1 = 64), 64 bytes would need
  // 65 and are refused.
  if (length >= static_cast<size_t>(kBuiltinNameSize)) {
    DebugConsole->Output("RegisterBuiltinFunction: name of %zu bytes is too long (at most %d), not registered: %s\n",
                         length, kBuiltinNameSize - 1, name);
    return false;
  }
  // The memory manager keeps the old entries and zero-fills the new ones.
  Grow_Reserve(g_VM.functions, g_VM.functionCapacity, static_cast<int64_t>(g_VM.functionCount) + 1,
               kBuiltinTableStep);
  // The name is added to the name table before the entry takes index functionCount, keeping the
  // two in step; FindBuiltin's answer is used directly as an index into g_VM.functions.
  g_VM.functionNames.Add(name);
  BuiltinFunctionEntry& entry = g_VM.functions[g_VM.functionCount++];
  // Copies length + 1 bytes so the terminating NUL comes along; the length check above guarantees
  // it fits.
  std::memcpy(entry.name, name, length + 1);
  entry.func = func;
  entry.argCount = argCount;
  // Every field after the implementation is reset, so a new entry starts with no marks and no fast
  // forms.
  entry.callCount = -1;
  entry.readsArguments = false;
  entry.keepsRun = false;
  entry.directTakesText = false;
  entry.direct = nullptr;
  entry.textForm = 0;
  entry.realsForm = 0;
  entry.realsArgc = 0;
  entry.realsOp = BUILTIN_REALS_CALLED;
  VM_NoteBuiltinChange();
  return true;
}

void RegisterBuiltinTable(const BuiltinSpec* specs, int32_t count) {
  for (int32_t i = 0; i < count; ++i) RegisterBuiltinFunction(specs[i].name, specs[i].func, specs[i].argCount);
}

void ReplaceBuiltinFunction(const char* name, BuiltinFunction func) {
  if (name == nullptr) return;
  int32_t index = FindBuiltin(name);
  if (index >= 0) {
    g_VM.functions[index].func = func;
    g_VM.functions[index].readsArguments = false;
    g_VM.functions[index].keepsRun = false;
    g_VM.functions[index].directTakesText = false;
    g_VM.functions[index].direct = nullptr;
    g_VM.functions[index].textForm = 0;
    g_VM.functions[index].realsForm = 0;
    g_VM.functions[index].realsArgc = 0;
    g_VM.functions[index].realsOp = BUILTIN_REALS_CALLED;
    VM_NoteBuiltinChange();
  }
}

void MarkBuiltinReadsArguments(const char* name) {
  if (name == nullptr) return;
  // No entry before the first of that name has it.
  const int32_t first = FindBuiltin(name);
  // An unknown name starts the loop at functionCount, so it runs zero times, but
  // VM_NoteBuiltinChange below is still called.
  for (int32_t i = first < 0 ? g_VM.functionCount : first; i < g_VM.functionCount; ++i) {
    const char* held = g_VM.functions[i].name;
    // Comparing the first byte skips most strcmp calls; the loop marks every later duplicate of
    // the name too, not only the first.
    if (held[0] == name[0] && std::strcmp(held, name) == 0) g_VM.functions[i].readsArguments = true;
  }
  VM_NoteBuiltinChange();
}

void MarkBuiltinKeepsRun(const char* name) {
  if (name == nullptr) return;
  const int32_t index = FindBuiltin(name);
  // An entry without an implementation never keeps the run: a step may test the mark alone.
  if (index >= 0 && g_VM.functions[index].func != nullptr) g_VM.functions[index].keepsRun = true;
  VM_NoteBuiltinChange();
}

void SetBuiltinDirect(const char* name, BuiltinDirect direct, bool takesText) {
  if (name == nullptr) return;
  const int32_t index = FindBuiltin(name);
  if (index < 0) return;
  g_VM.functions[index].direct = direct;
  // The flag is kept only while a direct form exists, so passing a null form also clears
  // directTakesText.
  g_VM.functions[index].directTakesText = direct != nullptr && takesText;
  VM_NoteBuiltinChange();
}

namespace {

// The place of `form` among `forms`, which it takes at the first free place where it has none
// yet: 0 for no form, -1 where every place is another's.
template <typename Form, int32_t kCount>
int32_t PlaceOfForm(Form (&forms)[kCount], Form form) {
  // Place 0 is never written, so a null form answers 0, which reads back as null and so clears the
  // entry's form.
  if (form == nullptr) return 0;
  int32_t place = 1;
  while (place < kCount && forms[place] != nullptr && forms[place] != form) ++place;
  // With kCount 8, places 1 to 7 can hold forms. Giving an already stored routine again finds its
  // own place, while an eighth different routine finds all seven taken and gets -1.
  if (place == kCount) return -1;
  forms[place] = form;
  return place;
}

}  // namespace

BuiltinText g_builtinTexts[kBuiltinTextForms] = {};

void SetBuiltinText(const char* name, BuiltinText text) {
  if (name == nullptr) return;
  const int32_t index = FindBuiltin(name);
  if (index < 0) return;
  const int32_t form = PlaceOfForm(g_builtinTexts, text);
  if (form < 0) return;
  g_VM.functions[index].textForm = static_cast<uint8_t>(form);
  VM_NoteBuiltinChange();
}

BuiltinReals g_builtinReals[kBuiltinRealsForms] = {};

void SetBuiltinReals(const char* name, BuiltinReals reals, int32_t argc, BuiltinRealsOp op) {
  // realsArgc is a uint8_t, so a count must fit 1 to 255; 0 is refused because an entry with no
  // form stores count 0.
  if (name == nullptr || argc < 1 || argc > UINT8_MAX) return;
  const int32_t index = FindBuiltin(name);
  if (index < 0) return;
  const int32_t form = PlaceOfForm(g_builtinReals, reals);
  if (form < 0) return;
  g_VM.functions[index].realsForm = static_cast<uint8_t>(form);
  // A null form stores count 0, and BuiltinRealsOf then finds place 0, which is null.
  g_VM.functions[index].realsArgc = form == 0 ? 0 : static_cast<uint8_t>(argc);
  // An op is kept only for a real form of exactly two arguments; for example SMALLER with argc 3
  // is stored as BUILTIN_REALS_CALLED.
  const bool known = form != 0 && argc == 2 && (op == BUILTIN_REALS_SMALLER || op == BUILTIN_REALS_LARGER);
  g_VM.functions[index].realsOp = known ? op : BUILTIN_REALS_CALLED;
  VM_NoteBuiltinChange();
}

bool FindFunctionIndex(const char* name, int32_t* callNumber) {
  int32_t found = -1;
  if (name != nullptr && name[0] != '\0') {
    int32_t index;
    // Scripts are searched first, then extensions, then script_execute, then built-ins, so a
    // script named like a built-in takes its calls.
    if ((index = Script_FindByName(name)) >= 0) {
      found = kScriptCallBase + index;
    } else if ((index = Extension_FindFunction(name)) >= 0) {
      found = kExtensionCallBase + index;
    } else if (std::strcmp(name, "script_execute") == 0) {
      found = kScriptExecuteCall;
    } else {
      found = FindBuiltin(name);
    }
  }
  if (callNumber != nullptr) *callNumber = found;
  return found >= 0;
}

int32_t GetFunctionArgCount(int32_t callNumber) {
  // The tests run from the highest base down. Example: 499,999 (script_execute) is below 500,000
  // but at least 100,000, so it answers -1.
  if (callNumber >= kExtensionCallBase) return Extension_GetArgumentCount(callNumber - kExtensionCallBase);
  if (callNumber >= kScriptCallBase) return -1;
  if (callNumber >= 0 && callNumber < g_VM.functionCount) return g_VM.functions[callNumber].argCount;
  return kNoFunctionArgCount;
}

bool GetBuiltinFunctionInfo(int32_t index, const char** name, BuiltinFunction* func, int32_t* argCount) {
  if (index < 0 || index >= g_VM.functionCount) return false;
  const BuiltinFunctionEntry& entry = g_VM.functions[index];
  if (name != nullptr) *name = entry.name;
  if (func != nullptr) *func = entry.func;
  if (argCount != nullptr) *argCount = entry.argCount;
  return true;
}

void Builtins_MarkRegistered(uint32_t key) {
  // The count is recorded so Builtins_Reuse can tell whether entries were added after marking.
  g_VM.registeredCount = g_VM.functionCount;
  g_VM.registeredKey = key;
}

bool Builtins_Reuse(uint32_t key) {
  // A negative count means nothing was ever marked, so the table is left untouched.
  if (g_VM.registeredCount < 0) return false;
  if (g_VM.registeredCount != g_VM.functionCount || g_VM.registeredKey != key) {
    // A table marked for another key, or grown since marking, cannot serve; releasing it makes the
    // new registration start again at index 0.
    FreeBuiltinFunctions();
    return false;
  }
  // Only the call counters are reset; marks and forms set after registration carry over with the
  // table.
  for (int32_t i = 0; i < g_VM.functionCount; ++i) g_VM.functions[i].callCount = -1;
  return true;
}

void FreeBuiltinFunctions() {
  g_VM.functionNames.FreeAll();
  MemoryManager::Free(g_VM.functions);
  g_VM.functions = nullptr;
  g_VM.functionCount = 0;
  g_VM.functionCapacity = 0;
  VM_NoteBuiltinChange();
  // -1 makes the next Builtins_Reuse leave the new table alone until it is marked again.
  g_VM.registeredCount = -1;
  g_VM.registeredKey = 0;
  // It pointed into the released table.
  g_VM.CurrentBuiltinName = nullptr;
}

// The bits above the mask are not part of the kind, so kinds are compared only after masking.
int32_t GetValueKind(const ScriptValue* value) { return static_cast<int32_t>(value->kind & kValueKindMask); }

int64_t GetArgumentNumberOrPointer(const ScriptValue* args, int32_t index) {
  const ScriptValue& v = args[index];
  switch (GetValueKind(&v)) {
    // A real is truncated to 32 bits even though the answer is 64-bit, while an int64 passes
    // through whole.
    case VALUE_REAL: return num::TruncInt32(v.real);
    case VALUE_INT32: return v.i32;
    case VALUE_INT64: return v.i64;
    // The pointer's raw payload bits are answered as a number.
    case VALUE_PTR: return static_cast<int64_t>(v.bits);
    default: break;
  }
  // The return after FatalError is reached only if FatalError returns.
  FatalError("%s argument %d incorrect type expecting a Number or Pointer", CallerName(), Position(index));
  return -1;
}

int32_t GetArgumentInt(const ScriptValue* args, int32_t index) {
  const ScriptValue& v = args[index];
  switch (GetValueKind(&v)) {
    case VALUE_REAL: return num::TruncInt32(v.real);
    case VALUE_INT32: return v.i32;
    // Only the low 32 bits are kept: 0x100000005 gives 5.
    case VALUE_INT64: return Low32(v.i64);
    default: break;
  }
  FatalError("%s argument %d incorrect type expecting a Number", CallerName(), Position(index));
  return 0;
}

int64_t GetArgumentInt64(const ScriptValue* args, int32_t index) {
  const ScriptValue& v = args[index];
  switch (GetValueKind(&v)) {
    case VALUE_REAL: return num::TruncInt64(v.real);
    case VALUE_INT32: return v.i32;
    case VALUE_INT64: return v.i64;
    default: break;
  }
  FatalError("%s argument %d incorrect type expecting a Number", CallerName(), Position(index));
  return 0;
}

double GetArgumentNumber(const ScriptValue* args, int32_t index) {
  // The kind is tested first so that a wrong kind raises the error instead of answering NaN.
  if (IsNumberKind(GetValueKind(&args[index]))) return GetArgumentNumberOrNaN(args, index);
  FatalError("%s argument %d incorrect type expecting a Number", CallerName(), Position(index));
  return 0.0;
}

double GetArgumentNumberOrNaN(const ScriptValue* args, int32_t index) {
  const ScriptValue& v = args[index];
  switch (GetValueKind(&v)) {
    case VALUE_REAL: return v.real;
    case VALUE_INT32: return v.i32;
    // Int64 values above 2^53 in magnitude round to the nearest double.
    case VALUE_INT64: return static_cast<double>(v.i64);
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

float GetArgumentFloat(const ScriptValue* args, int32_t index) {
  const ScriptValue& v = args[index];
  switch (GetValueKind(&v)) {
    case VALUE_REAL: return num::ToFloat(v.real);
    case VALUE_INT32: return num::ToFloat(v.i32);  // exact in a double
    // Goes through Int64ToFloat so the value is rounded only once.
    case VALUE_INT64: return Int64ToFloat(v.i64);
    default: break;
  }
  FatalError("%s argument %d incorrect type expecting a Number", CallerName(), Position(index));
  return 0.0f;
}

void* GetArgumentPointer(const ScriptValue* args, int32_t index) {
  const ScriptValue& v = args[index];
  if (GetValueKind(&v) == VALUE_PTR) return v.ptr;
  FatalError("%s argument %d incorrect type expecting a Pointer", CallerName(), Position(index));
  return nullptr;
}

const char* GetArgumentString(const ScriptValue* args, int32_t index) {
  const ScriptValue& v = args[index];
  if (GetValueKind(&v) == VALUE_STRING) return v.str;
  FatalError("%s argument %d incorrect type expecting a String", CallerName(), Position(index));
  return nullptr;
}

double GetArgumentReal(const ScriptValue* args, int32_t index) {
  // Uses the same conversion as GetArgumentNumber, but any other kind gives 0.0 with no error.
  return IsNumberKind(GetValueKind(&args[index])) ? GetArgumentNumberOrNaN(args, index) : 0.0;
}

const char* GetArgumentText(const ScriptValue* args, int32_t index) {
  const ScriptValue& v = args[index];
  // Unlike GetArgumentString, a wrong kind answers null silently.
  return GetValueKind(&v) == VALUE_STRING ? v.str : nullptr;
}
