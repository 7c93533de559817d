/*
 * Runs a compiled code unit for a self and an other instance and delivers its value. Code_Execute
 * chooses the path: a native function, the virtual machine when g_VM.UseVM is set, or the
 * tree-interpreter hooks installed through Code_SetTreeInterpreter; constants are copied straight
 * out. Code_ExecuteAndReport and Code_Evaluate wrap it to report a failure or to give the result
 * "ERROR". Code_EvaluateWithArguments swaps the machine's argument slots around a single
 * evaluation. Only the tree path can answer false; the native and virtual-machine paths always
 * answer true.
 */
#include "code/Code_Exec.h"

#include <cstring>

#include "code/Code_Error.h"
#include "code/Code_State.h"
#include "code/Code_TreeExec.h"
#include "code/VM_State.h"
#include "code/VM_Exec.h"
#include "debug/Profiler.h"

namespace {

bool ExecuteOnTree(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  if (!code->m_compiled) {
    Code_SetError(code, 0, "Internal Error: Executing non-compiled code->");
    return false;
  }
  // A constant needs no instances, so it is handled before the null-instance check.
  if (code->m_kind == CODE_CONSTANT) {
    Code_CopyConstant(code, result);
    return true;
  }
  if (self == nullptr || other == nullptr) {
    Code_SetError(code, 0, "Internal Error: Executing code for nil instance.");
    return false;
  }
  // The result starts out undefined, so a program that sets nothing leaves undefined behind, not a
  // stale value.
  ReleaseValue(result);
  SetUndefined(result);
  // Expressions and programs have separate hooks, and a missing one is recorded as an error
  // instead of being called.
  TreeRunHook run = code->m_kind == CODE_EXPRESSION ? g_code.tree.evalExpression : g_code.tree.execProgram;
  if (run == nullptr) {
    Code_SetError(code, 0, "Internal Error: No tree interpreter.");
    return false;
  }
  if (g_profilerFlag.active) CProfiler::Push(kProfileKindCode, code->m_profileId);
  // Only -1 from the hook means failure; the error text was already recorded through
  // Code_SetError.
  const bool ok = run(self, other, code, result) != -1;
  if (g_profilerFlag.active) CProfiler::Pop();
  return ok;
}
}  // namespace

void Code_SetTreeInterpreter(TreeRunHook execProgram, TreeRunHook evalExpression) {
  g_code.tree.execProgram = execProgram;
  g_code.tree.evalExpression = evalExpression;
}

void Code_CopyConstant(const CCode* code, ScriptValue* result) {
  // The old payload is released before the copy so it does not leak.
  ReleaseValue(result);
  CopyValue(result, &code->m_constant);
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  // Cleared first because Code_SetError keeps only the first error after a clear, so a failure
  // reports this run's error.
  Code_ClearErrorFlag();
  if (code == nullptr) return true;  // an empty slot: nothing to run
  if (code->m_native) {
    code->m_native(self, other, result);
    return true;
  }
  if (!g_VM.UseVM) return ExecuteOnTree(self, other, code, result);

  if (code->m_kind == CODE_CONSTANT) {
    Code_CopyConstant(code, result);
  } else if (code->m_code != nullptr && code->m_code->m_size > 0) {
    if (g_profilerFlag.active) CProfiler::Push(kProfileKindCode, code->m_profileId);
    VMExecute(code->m_name, self, other, code->m_code, result, code->m_lineInfo, code->m_sourceCopy);
    if (g_profilerFlag.active) CProfiler::Pop();
  }
  // Failures on the virtual machine are reported by the machine itself.
  return true;
}

bool Code_ExecuteAndReport(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  if (Code_Execute(self, other, code, result)) return true;
  ReportRuntimeError(Code_GetLastError(), false);
  // Cleared after reporting so the next run can record its own error.
  Code_ClearErrorFlag();
  return false;
}

bool Code_Evaluate(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  if (Code_Execute(self, other, code, result)) return true;
  ReleaseValue(result);
  // On failure the caller still receives a value: the string "ERROR".
  SetString(result, "ERROR");
  return false;
}

bool Code_EvaluateWithArguments(CInstance* self, CInstance* other, CCode* code, int32_t count,
                                const ScriptValue* arguments, ScriptValue* result) {
  // The caller's slots are moved aside whole and come back whole.
  ScriptValue saved[kArgumentSlotCount];
  // The raw bytes are moved without copying values, so `saved` holds the caller's payloads and
  // they are not released here.
  std::memcpy(static_cast<void*>(saved), g_VM.argumentSlots, sizeof(saved));
  const int32_t savedCount = g_VM.argumentCount, savedUsed = g_VM.argumentsUsed;
  // The count is clamped: -3 gives 0, and anything above kArgumentSlotCount gives
  // kArgumentSlotCount. Slots past `taken`, or every slot when `arguments` is null, are set to the
  // real 0.
  const int32_t taken = count < 0 ? 0 : (count > kArgumentSlotCount ? kArgumentSlotCount : count);
  for (int32_t i = 0; i < kArgumentSlotCount; ++i) {
    if (i < taken && arguments != nullptr) {
      // Slots are written over without a release, because their old payloads now live on in
      // `saved`.
      CopyValue(VM_ArgumentSlotToWrite(i), &arguments[i]);
    } else {
      SetReal(VM_ArgumentSlotToWrite(i), 0.0);
    }
  }
  g_VM.argumentCount = taken;

  const bool ok = Code_Evaluate(self, other, code, result);

  // Whatever the code left in any slot is released before the caller's slots come back.
  for (ScriptValue& slot : g_VM.argumentSlots) ReleaseValue(&slot);
  // Restoring the saved bytes gives the caller back its own payloads untouched.
  std::memcpy(static_cast<void*>(g_VM.argumentSlots), saved, sizeof(saved));
  g_VM.argumentCount = savedCount;
  g_VM.argumentsUsed = savedUsed;
  return ok;
}
