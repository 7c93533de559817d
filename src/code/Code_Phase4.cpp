/*
 * The last compiler phase walks a code tree children first. It folds unary and binary operations
 * on constants into constant nodes, gives the local instance to variables named by an earlier var
 * statement, turns a variable with only a constant instance child into a simple variable with a
 * fixed instance, and marks case labels with one constant child. Because children are checked
 * first, -(2+3) folds the sum before the minus sees a constant. The var ids live in
 * g_code.localIds, with a mark per id in localMarks. Phase4_Check clears them at the start of each
 * walk, and Phase4_FreeLocals releases them.
 */
#include "code/Code_Phase4.h"

#include "code/Code_Error.h"
#include "code/Code_Operator.h"
#include "code/Code_State.h"
#include "code/VM_Ops.h"
#include "platform/MemoryManager.h"
#include "platform/GrowArray.h"
#include "platform/Numeric.h"

namespace {

// The longest text folding builds at compile time.
constexpr uint64_t kFoldMaxTextLength = 1 << 20;

// Negative ids are ignored, the marks grow to cover the id, and an id named twice (var a, a) is
// listed once.
void AddLocal(int32_t id) {
  if (id < 0) return;
  if (id >= g_code.localMarks.Count()) g_code.localMarks.SetCount(static_cast<int64_t>(id) + 1);
  if (g_code.localMarks[id] != 0) return;
  g_code.localMarks[id] = 1;
  g_code.localIds.Push(id);
}

bool IsLocal(int32_t id) { return id >= 0 && id < g_code.localMarks.Count() && g_code.localMarks[id] != 0; }

// Forgets the ids of the last walk.
void ClearLocals() {
  // Only the listed ids are unmarked, so the cost follows the number of locals, not the size of
  // the marks.
  for (int32_t i = 0; i < g_code.localIds.Count(); ++i) g_code.localMarks[g_code.localIds[i]] = 0;
  g_code.localIds.Clear();
}

// Makes `node` a constant holding `value` (taken over: the caller gives up its payload).
void BecomeConstant(CodeNode* node, ScriptValue* value) {
  // The position survives the reset. The caller's value is left as real 0, so releasing it later
  // frees nothing the node now holds.
  const int32_t position = node->position;
  CodeNode_Reset(node, position);
  node->kind = NODE_CONSTANT;
  node->value = *value;
  SetReal(value, 0.0);
}

bool Check(CCode* code, CodeNode* node) {
  for (int32_t i = 0; i < node->childCount; ++i) {
    if (!Check(code, &node->children[i])) return false;
  }

  switch (node->kind) {
    case NODE_VAR:
      for (int32_t i = 0; i < node->childCount; ++i) AddLocal(node->children[i].operand);
      break;

    case NODE_VARIABLE: {
      if (node->childCount < 1) break;
      CodeNode* instance = &node->children[0];
      if (instance->kind != NODE_CONSTANT) break;
      // Only ids declared by a var statement met earlier in the walk count, since a var node is
      // handled after the nodes before it.
      if (instance->value.Kind() == VALUE_REAL && instance->value.real == kNoInstanceGiven && IsLocal(node->operand)) {
        instance->value.real = kLocalInstance;
      }
      // A second child means indices.
      if (node->childCount != 1) break;  // indexed: stays a full variable
      if (instance->value.Kind() != VALUE_REAL) {
        Code_SetError(code, instance->position, "Left hand side must be a real value.");
        return false;
      }
      node->kind = NODE_SIMPLE_VARIABLE;
      // The real is rounded to an int32 instance.
      node->instance = num::RoundInt32(instance->value.real);
      break;
    }

    case NODE_UNARY: {
      if (node->childCount != 1 || node->children[0].kind != NODE_CONSTANT) break;
      ScriptValue value;
      CopyValue(&value, &node->children[0].value);
      if (!EvalUnaryOperator(code, node->children[0].position, node->operand, &value)) {
        ReleaseValue(&value);
        return false;
      }
      BecomeConstant(node, &value);
      break;
    }

    case NODE_BINARY: {
      if (node->childCount != 2 || node->children[0].kind != NODE_CONSTANT || node->children[1].kind != NODE_CONSTANT) {
        break;
      }
      // A long text is left for run time, where it is built only when the code runs; one past
      // the machine's limit is still refused here.
      const uint64_t textLength = BinaryTextLength(node->operand, &node->children[0].value, &node->children[1].value);
      // Example: two constant texts that would join to 2 MB (over the 1 MB folding limit, under
      // the machine's limit) stay unfolded. Anything else goes to EvalBinaryOperator now.
      if (textLength > kFoldMaxTextLength && textLength <= static_cast<uint64_t>(kVMMaxTextLength)) break;
      ScriptValue value;
      CopyValue(&value, &node->children[0].value);
      // Errors are placed at the right operand.
      if (!EvalBinaryOperator(code, node->children[1].position, node->operand, &value, &node->children[1].value)) {
        ReleaseValue(&value);
        return false;
      }
      BecomeConstant(node, &value);
      break;
    }

    case NODE_CASE:
      if (node->childCount == 1 && node->children[0].kind == NODE_CONSTANT) node->kind = NODE_CONSTANT_CASE;
      break;

    default:
      break;
  }
  return true;
}

}  // namespace

bool Phase4_Check(CCode* code, CodeNode* root) {
  Code_ClearErrorFlag();
  ClearLocals();
  if (root == nullptr) return true;
  // The walk's own answer is not used; failures count through the error flag cleared above.
  Check(code, root);
  return !Code_GetErrorFlag();
}

void Phase4_FreeLocals() {
  g_code.localIds.Free();
  g_code.localMarks.Free();
}
