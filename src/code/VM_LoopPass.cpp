// The machine's loop passes: a counting loop whose body is one store, run pass after pass with
// its variables in registers (see below).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>
#include <utility>

#include "code/Code_Function.h"
#include "code/GameData_Strings.h"
#include "code/Script_Main.h"
#include "code/VM_Arith.h"
#include "code/VM_Decoded.h"
#include "code/VM_Exec.h"
#include "code/VM_Format.h"
#include "code/VM_Frame.h"
#include "code/VM_Machine.h"
#include "code/VM_Ops.h"
#include "code/VM_Stack.h"
#include "code/VM_VariableRules.h"
#include "code/VM_Variables.h"
#include "debug/Debug_State.h"
#include "option/Option_Main.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"
#include "variable/Variable_Main.h"
#include "variable/Variable_Names.h"

namespace vmrun {
namespace {

// ---- Loops whose body is one store ----
//
// A STEP_LOOP_BODY runs pass after pass of `x = <expression>; v = v +/- k; if v <comparison>
// limit go on`, with the variables' values in registers: the nodes are found and their kinds
// checked once, when the step starts (nothing else runs while it loops, and its stores only ever
// store reals), and the values go back to the two variables stored when it stops. Each pass
// checks its own guards (an operator without a fast answer, a branch that would pump the window's
// messages) before it starts or while nothing of it is stored yet; a pass that cannot run stops
// the step at the body's first word with the passes before it done, as the words would have left
// them, so the word loop goes on from there.
//
// While every value read is a whole number within 2^53 and no result is -0.0, the passes run on
// 64-bit integers: every operator then gives exactly the double the general path computes. A
// result out of that range, a zero that would be -0.0 or an operator not done on integers sends
// the rest of the step to doubles, from the start of that pass.

// The operations (VMChainOp::code); add to mod in the order of kStepOps.
enum LoopCode : uint8_t { LOOP_ADD, LOOP_SUB, LOOP_MUL, LOOP_DIV, LOOP_REM, LOOP_MOD, LOOP_MODK, LOOP_STORE };
// Registers: a site's value at its site number, an operator's result at kLoopTemp + its node,
// a constant at kLoopConst + its node.
constexpr int kLoopTemp = kVMStepMaxNodes + 1;
constexpr int kLoopConst = kLoopTemp + kVMStepMaxNodes;
constexpr int kLoopRegisters = kLoopConst + kVMStepMaxNodes;
constexpr double kLoopExact = 9007199254740992.0;  // 2^53: every integer up to it is a double

// Whether a double is a whole number the integer passes carry exactly (not -0.0).
inline bool LoopWhole(double v) {
  if (!(v >= -kLoopExact && v <= kLoopExact)) return false;
  const int64_t i = static_cast<int64_t>(v);
  return static_cast<double>(i) == v && !(i == 0 && std::signbit(v));
}
[[gnu::always_inline]] inline bool LoopInRange(int64_t v) {
  return static_cast<uint64_t>(v + static_cast<int64_t>(kLoopExact)) <= 2 * static_cast<uint64_t>(kLoopExact);
}

}  // namespace

// Builds the step's operations: false (the body's own step then runs) for nodes other than
// constants, variables and operators on doubles or reals.
[[gnu::cold]] bool BuildLoopBody(VMStep* f) {
  f->loopReady = false;
  f->loopConsts = 0;
  f->loopInts = LoopWhole(f->loopBy);
  // Built-in variables (arguments) are read through their own routes.
  for (int s = 0; s < f->siteCount; ++s) {
    if (f->sites[s].builtin) return false;
  }
  uint8_t stack[kVMStepMaxNodes];
  int depth = 0, count = 0;
  for (int k = 0; k < f->nodeCount; ++k) {
    VMNode& n = f->nodes[k];
    switch (n.kind) {
      case STEP_NODE_INT:
        n.d = n.i;
        f->loopConsts |= 1u << k;
        stack[depth++] = static_cast<uint8_t>(kLoopConst + k);
        break;
      case STEP_NODE_DOUBLE:
        f->loopInts = f->loopInts && LoopWhole(n.d);
        f->loopConsts |= 1u << k;
        stack[depth++] = static_cast<uint8_t>(kLoopConst + k);
        break;
      case STEP_NODE_VAR: stack[depth++] = n.site; break;
      case STEP_NODE_OP: {
        const int opIndex = IndexIn(kStepOps, n.op);
        if (n.isInt || opIndex < 0 || depth < 2 || count >= kVMChainMaxOps - 1) return false;
        VMChainOp& op = f->chain[count++];
        op = VMChainOp{};
        op.right = stack[--depth];
        op.left = stack[--depth];
        op.dst = static_cast<uint8_t>(kLoopTemp + k);
        op.code = static_cast<uint8_t>(opIndex);
        if (op.right >= kLoopConst) {
          const double divisor = f->nodes[op.right - kLoopConst].kind == STEP_NODE_INT
                                     ? f->nodes[op.right - kLoopConst].i
                                     : f->nodes[op.right - kLoopConst].d;
          op.rightConst = divisor;
          if (n.op == OP_MOD && divisor >= 1.0 && divisor <= 2147483647.0 &&
              divisor == static_cast<double>(static_cast<int32_t>(divisor))) {
            op.code = LOOP_MODK;
            op.divisor = static_cast<uint32_t>(divisor);
            op.magic = num::ModReciprocal(op.divisor);
          }
        }
        if (op.code == LOOP_DIV || op.code == LOOP_REM) f->loopInts = false;
        stack[depth++] = op.dst;
        break;
      }
      default: return false;
    }
  }
  if (depth != 1) return false;
  VMChainOp& store = f->chain[count];
  store = VMChainOp{};
  store.code = LOOP_STORE;
  store.left = stack[0];
  f->storeFrom = stack[0];
  f->loopFrom = f->loopSite == f->storeSite ? f->storeFrom : f->loopSite;
  // Sites of one list with different ids never share a node; the lists of self and other, and
  // the globals reached directly and as declared, may be one list.
  f->loopOneList = f->sites[0].listKind != SITE_DECLARED;
  for (int s = 1; s < f->siteCount; ++s) {
    if (f->sites[s].listKind != f->sites[0].listKind) f->loopOneList = false;
  }
  f->loopReady = true;
  return true;
}

namespace {

// Where a run of passes stands.
struct LoopRun {
  uint32_t counter;  // the branch counter
  int64_t passes;    // passes done
  int64_t exit;      // where the loop went on after the last pass, when it left the body
};

enum LoopStatus { LOOP_ENDED, LOOP_STOPPED, LOOP_TO_DOUBLES };

// What a pass's end needs of the step, held in registers.
struct LoopEnd {
  double limit;
  double epsilon;
  bool goOnIfTrue;   // the test's truth value that sends the loop back to the body
  int64_t exitTo;    // where the other one goes
  int64_t allowed;   // passes whose branches do not pump the messages
  int storeSite;     // the body's variable
  int storeFrom;     // the register holding its new value
  int loopSite;      // the loop variable
  int loopFrom;      // the register holding the loop variable once the body is stored
};

// A loop whose test sends it back to the body either way runs through its separate steps.
inline bool LoopEndsAtAll(const VMStep& f) {
  return (f.jumpIfTrue ? f.target : f.next) != f.pc || (f.jumpIfTrue ? f.next : f.target) != f.pc;
}

[[gnu::always_inline]] inline LoopEnd LoopEndOf(const VMStep& f, uint32_t counter) {
  LoopEnd e;
  e.limit = f.loopLimit;
  e.epsilon = g_variable.MathEpsilon;
  const int64_t ifTrue = f.jumpIfTrue ? f.target : f.next, ifFalse = f.jumpIfTrue ? f.next : f.target;
  e.goOnIfTrue = ifTrue == f.pc;
  e.exitTo = e.goOnIfTrue ? ifFalse : ifTrue;
  // A pass counts two branches (the b back to the test, the test's own): the pass whose count
  // reaches a multiple of kPumpEveryBranches goes the general way.
  const uint32_t distance = (0u - counter) & (kPumpEveryBranches - 1);
  e.allowed = ((distance == 0 ? kPumpEveryBranches : distance) - 1) >> 1;
  e.storeSite = f.storeSite;
  e.loopSite = f.loopSite;
  e.storeFrom = f.storeFrom;
  e.loopFrom = f.loopFrom;
  return e;
}

// Whether the pass that left the loop variable at x sends the loop back to the body.
template <uint8_t kCompare>
[[gnu::always_inline]] inline bool LoopGoesOn(const LoopEnd& e, double x) {
  return VMCompareDifference(kCompare, x - e.limit, e.epsilon) == e.goOnIfTrue;
}

// Passes on whole numbers until the loop leaves its body (LOOP_ENDED), a branch would pump the
// messages (LOOP_STOPPED) or a value leaves what integers carry exactly (LOOP_TO_DOUBLES, the
// registers as the last pass left them).
template <uint8_t kCompare>
int LoopIntPasses(const VMStep& f, int64_t* r, LoopRun* run) {
  static const void* const kCodes[] = {&&add, &&sub, &&mul, &&leave, &&leave, &&mod, &&modk, &&store};
  const LoopEnd e = LoopEndOf(f, run->counter);
  const int64_t by = f.loopOp == OP_ADD ? static_cast<int64_t>(f.loopBy) : -static_cast<int64_t>(f.loopBy);
  int64_t left = e.allowed;
  int status;
  for (;;) {
    if (left == 0) {
      status = LOOP_STOPPED;
      break;
    }
    const VMChainOp* op = f.chain;
    goto* kCodes[op->code];
  add: {
    const int64_t v = r[op->left] + r[op->right];
    if (!LoopInRange(v)) goto leave;
    r[op->dst] = v;
    ++op;
    goto* kCodes[op->code];
  }
  sub: {
    const int64_t v = r[op->left] - r[op->right];
    if (!LoopInRange(v)) goto leave;
    r[op->dst] = v;
    ++op;
    goto* kCodes[op->code];
  }
  mul: {
    const int64_t a = r[op->left], b = r[op->right];
    int64_t v;
    if (__builtin_mul_overflow(a, b, &v) || !LoopInRange(v)) goto leave;
    if (v == 0 && (a | b) < 0) goto leave;  // -0.0
    r[op->dst] = v;
    ++op;
    goto* kCodes[op->code];
  }
  mod: {
    const int64_t a = r[op->left], b = r[op->right];
    if (b == 0) goto leave;
    const int64_t v = a % b;
    if (v == 0 && a < 0) goto leave;  // -0.0
    r[op->dst] = v;
    ++op;
    goto* kCodes[op->code];
  }
  modk: {
    const int64_t a = r[op->left];
    if (static_cast<uint64_t>(a) <= UINT32_MAX) [[likely]] {
      r[op->dst] = num::ModByReciprocal(static_cast<uint32_t>(a), op->magic, op->divisor);
    } else {
      const uint64_t magnitude = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
      const int64_t m = static_cast<int64_t>(magnitude % op->divisor);
      if (m == 0 && a < 0) goto leave;  // -0.0
      r[op->dst] = a < 0 ? -m : m;
    }
    ++op;
    goto* kCodes[op->code];
  }
  store: {
    const int64_t x = r[e.loopFrom] + by;
    if (!LoopInRange(x)) goto leave;
    r[e.storeSite] = r[e.storeFrom];
    r[e.loopSite] = x;
    --left;
    if (LoopGoesOn<kCompare>(e, static_cast<double>(x))) continue;
    run->exit = e.exitTo;
    status = LOOP_ENDED;
    break;
  }
  leave:
    status = LOOP_TO_DOUBLES;
    break;
  }
  const int64_t passes = e.allowed - left;
  run->counter += static_cast<uint32_t>(2 * passes);
  run->passes += passes;
  return status;
}

// Passes on doubles, as the body's step and the loop step compute them, until the loop leaves
// its body (LOOP_ENDED) or a pass cannot run (LOOP_STOPPED).
template <uint8_t kCompare>
int LoopDoublePasses(const VMStep& f, double* r, LoopRun* run) {
  static const void* const kCodes[] = {&&add, &&sub, &&mul, &&div, &&rem, &&mod, &&modk, &&store};
  const LoopEnd e = LoopEndOf(f, run->counter);
  const bool up = f.loopOp == OP_ADD;
  const double by = f.loopBy;
  int64_t left = e.allowed;
  int status;
  int32_t unused;
  for (;;) {
    if (left == 0) {
      status = LOOP_STOPPED;
      break;
    }
    const VMChainOp* op = f.chain;
    goto* kCodes[op->code];
#define LOOP_DOUBLE_OP(label, opcode)                                                               \
  label: {                                                                                          \
    if (!VMArith<opcode, false, false>(0, r[op->left], 0, r[op->right], &unused, &r[op->dst])) {   \
      status = LOOP_STOPPED;                                                                        \
      break;                                                                                        \
    }                                                                                               \
    ++op;                                                                                           \
    goto* kCodes[op->code];                                                                         \
  }
    LOOP_DOUBLE_OP(add, OP_ADD)
    LOOP_DOUBLE_OP(sub, OP_SUB)
    LOOP_DOUBLE_OP(mul, OP_MUL)
    LOOP_DOUBLE_OP(div, OP_DIV)
    LOOP_DOUBLE_OP(rem, OP_REM)
    LOOP_DOUBLE_OP(mod, OP_MOD)
#undef LOOP_DOUBLE_OP
  modk:
    r[op->dst] = ModConstant(r[op->left], *op);
    ++op;
    goto* kCodes[op->code];
  store: {
    const double x = up ? r[e.loopFrom] + by : r[e.loopFrom] - by;
    r[e.storeSite] = r[e.storeFrom];
    r[e.loopSite] = x;
    --left;
    if (LoopGoesOn<kCompare>(e, x)) continue;
    run->exit = e.exitTo;
    status = LOOP_ENDED;
    break;
  }
  }
  const int64_t passes = e.allowed - left;
  run->counter += static_cast<uint32_t>(2 * passes);
  run->passes += passes;
  return status;
}

template <bool kInts, typename T>
int LoopPasses(const VMStep& f, T* r, LoopRun* run) {
  auto passes = [&](auto compare) {
    constexpr uint8_t kCompare = decltype(compare)::value;
    if constexpr (kInts) return LoopIntPasses<kCompare>(f, r, run);
    else return LoopDoublePasses<kCompare>(f, r, run);
  };
  switch (f.compare) {
    case OP_SLT: return passes(std::integral_constant<uint8_t, OP_SLT>());
    case OP_SLE: return passes(std::integral_constant<uint8_t, OP_SLE>());
    case OP_SGT: return passes(std::integral_constant<uint8_t, OP_SGT>());
    case OP_SGE: return passes(std::integral_constant<uint8_t, OP_SGE>());
    case OP_SEQ: return passes(std::integral_constant<uint8_t, OP_SEQ>());
    default: return passes(std::integral_constant<uint8_t, OP_SNE>());
  }
}

}  // namespace

// Runs a STEP_LOOP_BODY (see above); where it cannot start, the body's own step runs instead.
[[gnu::noinline]] bool LoopWithBody(const StepContext& c, VMStep& f, VMStep& body, int64_t* pc, int64_t* last) {
  if (!f.loopReady || !LoopEndsAtAll(f)) return RunAlone(c, body, pc, last);
  VariableNode* nodes[kVMStepMaxNodes + 1];
  int64_t r[kLoopRegisters];
  double d[kLoopRegisters];
  const int sites = f.siteCount;
  bool ints = f.loopInts;
  for (int s = 0; s < sites; ++s) {
    VariableNode* node = ListNode(c, f.sites[s]);
    if (node == nullptr) return RunAlone(c, body, pc, last);
    const ValueKind kind = node->value.Kind();
    r[s] = 0;
    if ((f.loopReads >> s) & 1u) {
      if (kind != VALUE_REAL) return RunAlone(c, body, pc, last);
      const double v = node->value.real;
      ints = ints && LoopWhole(v);
      r[s] = static_cast<int64_t>(ints ? v : 0.0);
    } else if (kind == VALUE_STRING || kind == VALUE_ARRAY) {
      return RunAlone(c, body, pc, last);
    }
    // Two sites of one variable (through different selectors) would hold two copies.
    if (!f.loopOneList) {
      for (int t = 0; t < s; ++t) {
        if (nodes[t] == node) return RunAlone(c, body, pc, last);
      }
    }
    nodes[s] = node;
  }

  LoopRun run{g_VM.branchCounter, 0, 0};
  int status = LOOP_TO_DOUBLES;
  if (ints) {
    for (uint32_t consts = f.loopConsts; consts != 0; consts &= consts - 1) {
      const int k = __builtin_ctz(consts);
      r[kLoopConst + k] = static_cast<int64_t>(f.nodes[k].d);
    }
    status = LoopPasses<true>(f, r, &run);
    // The values as doubles (exact): the two stored, or all where the doubles go on.
    if (status == LOOP_TO_DOUBLES) {
      for (int s = 0; s < sites; ++s) d[s] = static_cast<double>(r[s]);
    } else {
      d[f.storeSite] = static_cast<double>(r[f.storeSite]);
      d[f.loopSite] = static_cast<double>(r[f.loopSite]);
    }
  } else {
    for (int s = 0; s < sites; ++s) d[s] = nodes[s]->value.real;
  }
  if (status == LOOP_TO_DOUBLES) {
    for (uint32_t consts = f.loopConsts; consts != 0; consts &= consts - 1) {
      const int k = __builtin_ctz(consts);
      d[kLoopConst + k] = f.nodes[k].d;
    }
    status = LoopPasses<false>(f, d, &run);
  }
  if (run.passes == 0) return false;  // nothing changed
  g_VM.branchCounter = run.counter;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  nodes[f.storeSite]->value.real = d[f.storeSite];
  nodes[f.storeSite]->value.kind = VALUE_REAL;
  nodes[f.loopSite]->value.real = d[f.loopSite];
  nodes[f.loopSite]->value.kind = VALUE_REAL;
  *last = f.lastPc;
  if (status != LOOP_ENDED) {
    *pc = f.pc;
    return false;
  }
  *pc = run.exit;
  return true;
}

}  // namespace vmrun
