// What the step files (VM_Steps.cpp, VM_StepsElements.cpp, VM_StepsRegister.cpp,
// VM_StepsPlans.cpp, VM_StepsCalls.cpp) share of the step routines: the routine type and the ids
// of the shapes RunSteps runs inline, the stores and branches that end a step (Commit...), the
// pieces of call and built-in steps that the planned runs take in, and the routines one file
// defines and another chooses, compares or runs. Internal to those files; nothing else includes it.
// The types, constants and helpers are each file's own (internal linkage, as when the step files
// were one): the helpers kept out of line are compiled with their callers, which fits the calls
// to them. The routines under "Routines across the step files" are each defined in one file.
// Everything here runs on the main thread, which is the only one that runs script code.
#pragma once

#include <cstdint>

#include "code/VM_Decoded.h"
#include "code/VM_Machine.h"
#include "code/VM_StepReads.h"

namespace vmrun {

namespace {

// Each step routine runs one step: on success it moves *pc past the step (or to its branch target)
// and sets *last to the step's last instruction; false when a guard failed (nothing changed then).
using StepRoutine = bool (*)(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// Leaves by kind, known at compile time.
enum LeafMode { LEAF_INT, LEAF_DOUBLE, LEAF_VAR, LEAF_MODES };

// The shapes run inline by RunSteps: x = v op k, x = v op w, and v compared with k or w. Ids from
// 15 on not listed here are the shapes below.
#define STEP_SHAPES(X)                                 \
  X(1, true, StoreBinaryBody, LEAF_VAR, LEAF_INT, OP_ADD)    \
  X(2, true, StoreBinaryBody, LEAF_VAR, LEAF_INT, OP_SUB)    \
  X(3, true, StoreBinaryBody, LEAF_VAR, LEAF_INT, OP_MUL)    \
  X(4, true, StoreBinaryBody, LEAF_VAR, LEAF_VAR, OP_ADD)    \
  X(5, true, StoreBinaryBody, LEAF_VAR, LEAF_VAR, OP_SUB)    \
  X(6, true, StoreBinaryBody, LEAF_VAR, LEAF_VAR, OP_MUL)    \
  X(7, false, BranchBinaryBody, LEAF_VAR, LEAF_INT, OP_SLT)   \
  X(8, false, BranchBinaryBody, LEAF_VAR, LEAF_INT, OP_SLE)   \
  X(9, false, BranchBinaryBody, LEAF_VAR, LEAF_INT, OP_SGT)   \
  X(10, false, BranchBinaryBody, LEAF_VAR, LEAF_INT, OP_SGE)  \
  X(11, false, BranchBinaryBody, LEAF_VAR, LEAF_INT, OP_SEQ)  \
  X(12, false, BranchBinaryBody, LEAF_VAR, LEAF_VAR, OP_SLT)  \
  X(13, false, BranchBinaryBody, LEAF_VAR, LEAF_VAR, OP_SLE)  \
  X(14, false, BranchBinaryBody, LEAF_VAR, LEAF_VAR, OP_SGT)  \
  X(30, true, StoreBinaryBody, LEAF_VAR, LEAF_INT, OP_REM)    \
  X(31, true, StoreBinaryBody, LEAF_VAR, LEAF_INT, OP_DIV)
constexpr uint8_t kShapeJump = 15;
constexpr uint8_t kShapeLoop = 16;
constexpr uint8_t kShapeLoopBelow = 17;  // a loop step testing x < constant
constexpr uint8_t kShapeCall = 18;        // RunCall
constexpr uint8_t kShapeCallOneSum = 19;  // RunCall of one argument `v + k` or `v - k`
constexpr uint8_t kShapeReturn = 20;      // RunReturn
constexpr uint8_t kShapeTestReturn = 21;  // RunTestReturn
constexpr uint8_t kShapeLoopBody = 22;    // LoopWithBody
constexpr uint8_t kShapeCases = 23;       // kCasesRoutines
constexpr uint8_t kShapeDiscard = 24;     // RunDiscard
constexpr uint8_t kShapeNative = 25;      // RunNative
constexpr uint8_t kShapeCallVars = 26;    // RunCallWithVariables
constexpr uint8_t kShapeStoreTop = 27;    // RunStoreTop
constexpr uint8_t kShapeTaken = 28;         // RunTaken
constexpr uint8_t kShapeExit = 29;          // RunExit
constexpr uint8_t kShapeNextInstance = 32;  // VMWithNextInstance
constexpr uint8_t kShapeJumpDiscard = 40;   // RunJumpDiscard
constexpr uint8_t kShapeCountDown = 41;     // CountDown
constexpr uint8_t kShapeCountTest = 42;     // CountTest
constexpr uint8_t kShapeDrop = 43;          // Drop
constexpr uint8_t kShapeCaseSum = 60;       // a case body's store copy RunCaseBody adds itself (MarkCaseStore)
constexpr uint8_t kShapeCaseSet = 61;       // a case body's store copy RunCaseBody stores itself (MarkCaseStore)
constexpr uint8_t kShapeCasePair = 62;      // a case body's store copy RunCasePair makes (MarkCaseStore)
static_assert(kShapeCasePair < UINT8_MAX, "no step has the shape byte's last value (RunSteps' switch)");

// The nodes of `a[v mod k]` (IsModIndexElement), the element last.
constexpr int kModIndexNodes = 6;

// The comparisons in table order.
constexpr uint8_t kStepCompares[] = {OP_SLT, OP_SLE, OP_SEQ, OP_SNE, OP_SGE, OP_SGT};

// The chain's cases: per operator in the order add, sub, mul, div, rem, mod, then mod by a
// positive integer constant, then the comparison, nine cases each (left mode * 3 + right mode);
// then the store. Then the leaves read into a register (the result of the operator just before,
// for what follows): an element at an index node (left: the array's site, right: the index
// node), a user variable of the instance a variable names (left: the field node, right: the
// variable's site); and the stores into an element at the last node's index and into a user
// variable of the instance the variable of the last nodes names.
constexpr int kChainModConst = 6, kChainCompare = 7;
constexpr uint8_t kChainStore = (kChainCompare + 1) * CHAIN_MODES * CHAIN_MODES;
constexpr uint8_t kChainElement = kChainStore + 1, kChainField = kChainElement + 1;
constexpr uint8_t kChainStoreElement = kChainField + 1, kChainStoreField = kChainStoreElement + 1;
// An element read at an index node of two indexes at the row stride, with the node's offsets in
// leftConst and rightConst: of the array the read before found, at the variables that read read
// (near: `g[i + 1, j]` after `g[i - 1, j]`), or one that reads both (cell: the first `g[i, j]`).
// Each is followed by the same read joined with the operator add, sub or mul after it, of the
// value before it (left mode, in VMChainOp::magic: a register or a site, or a constant's bits) and
// the element, one case per operator and left mode.
constexpr int kChainNearOps = 3;
constexpr uint8_t kChainElementNear = kChainStoreField + 1, kChainNearOp = kChainElementNear + 1;
constexpr uint8_t kChainElementCell = kChainNearOp + kChainNearOps * CHAIN_MODES, kChainCellOp = kChainElementCell + 1;

// The end of a return step's register form (BuildChain's `returned`): the result of the last
// operation is the value returned. Past every case ChainStep runs (it never runs a return step's
// form); BuildReturnChain gives it ReturnChainValue's own code.
constexpr uint8_t kChainReturn = kChainCellOp + kChainNearOps * CHAIN_MODES;

// ReturnChainValue's end: past the div cases, as it runs add, sub, mul and div alone.
constexpr uint8_t kReturnChainEnd = 4 * CHAIN_MODES * CHAIN_MODES;

// The truth form's operations (VMChainOp::code): a comparison by its operands' modes (variable or
// constant) plus the place of its opcode in kStepCompares (the opcode in dst too), the logical
// operators, and the branch on the last truth value.
// A text variable compared with a text constant (TRUTH_TEXT) is one operation too: the site in
// left, the opcode in dst, the constant's string index in divisor, and its text as looked up last
// in `text`, in the string table's generation `magic`.
enum TruthCode : uint8_t {
  TRUTH_VAR_VAR = 0,
  TRUTH_VAR_CONST = 6,
  TRUTH_CONST_VAR = 12,
  TRUTH_AND = 18,
  TRUTH_OR,
  TRUTH_XOR,
  TRUTH_NOT,
  TRUTH_BRANCH,
  TRUTH_TEXT
};

// How an element store finds its index (StoreElementValue): by the evaluator, or from the nodes
// below the element (IsModIndexElement, IsOneIndexElement, IsPairIndexElement).
enum ElementIndexForm { ELEMENT_INDEX_NODES, ELEMENT_INDEX_MOD, ELEMENT_INDEX_ONE, ELEMENT_INDEX_PAIR };

// The value form of a one-index element store (StoreElementOne): an element, a whole variable,
// or a constant.
enum ElementStoreValue { STORE_FROM_ELEMENT, STORE_FROM_VARIABLE, STORE_FROM_CONSTANT };

// The form of a one-index element read (ReadElementOne) among the element stores' value forms.
constexpr int kElementRead = STORE_FROM_CONSTANT + 1;

}  // namespace

// ---- Routines across the step files ----

bool Jump(const StepContext&, VMStep& step, int64_t* pc, int64_t* last);

// A jump's routine (the step loop runs the jump inline): the jump, then on into the step at its
// target when that stands further on (VMStep::followTarget).
bool JumpOn(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// The routine of a loop step testing x < constant (kShapeLoopBelow): LoopBelowMarked, anything
// else through LoopStep, which decides as before.
bool LoopBelowStep(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// Whether two sites name the same variable (so read in one step they give the same value).
bool SameVariable(const VMVarSite& a, const VMVarSite& b);

// The routine of a step passed over for now: its words run one by one, until its own routine and
// shape come back after VMStep::rest visits.
bool Resting(const StepContext&, VMStep& step, int64_t*, int64_t*);

// Whether the step's routine makes what the step loop makes of the step (the jump's inline case
// runs Jump, which JumpOn runs before it goes on): what a lean routine going on into the step may
// call in its place.
[[gnu::cold]] bool RunsAsRoutine(const VMStep& step);

// Gives a step its routine and inline shape at its first run.
[[gnu::cold]] void PrepareStep(VMStep& step);

// A script call folded: made without entering the script, where the script's first step is a
// return whose routine reads self's argument slots straight (a return of arguments and constants
// in register form, or a select-return chain; VM_Steps.cpp: GiveReturnRoutine), noted under the
// mark self's arguments hold now. The call's `argc` arguments (in the order pushed, the last
// argument0, with their kind words in `kinds`: reals) are written into the slots as the call
// writes them, the return's routine computes the value from them as it would in the script, and
// the caller's slots come back as the return gives them back; the value is pushed where the
// return would push it (the callee's frame would have been laid at sp - kVMFrameSize). Answers
// the new stack top, marked (VMFoldedTop); null, nothing changed, where the call is to be made
// (a profiler running, more than four slots or arguments, a guard of the return failing).
uint8_t* FoldLeafCallApart(const StepContext& c, const VMStep& call, uint8_t* sp, int32_t argc,
                           const double* arguments, const uint32_t* kinds);
[[gnu::always_inline]] inline uint8_t* FoldLeafCall(const StepContext& c, const VMStep& call, uint8_t* sp, int32_t argc,
                                                    const double* arguments, const uint32_t* kinds) {
  const VMDecoded* callee = call.calleeSteps;
  if (callee == nullptr || !callee->startsWithReturn) return nullptr;
  return FoldLeafCallApart(c, call, sp, argc, arguments, kinds);
}
// A call routine's answer for a folded call (the stack top plus one: a top is a multiple of four
// bytes, the smallest item's size), and back.
[[gnu::always_inline]] inline uint8_t* VMFoldedTop(uint8_t* top) { return top + 1; }
[[gnu::always_inline]] inline bool VMIsFoldedTop(const uint8_t* after) {
  return (reinterpret_cast<uintptr_t>(after) & 1) != 0;
}

// A call step with whole variables among its arguments (kShapeCallVars) run through its nodes:
// the one without a plan (RunCallWithVariables), or whose plan's guards failed.
[[gnu::noinline]] uint8_t* RunCallWithNodes(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp);

// A taken step's routine (kShapeTaken) on its items' reals, already in its stack nodes' `d`:
// true when it ran (*pc and *last set), false when a guard failed, nothing having changed then.
// Kept out of line: one copy serves RunTaken and CallFused.
[[gnu::noinline]] bool RunTakenOnReals(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// The call of a built-in whose arguments are all reals, or that reads its arguments only
// (readsArguments) with an argument being a text a variable holds: the items under the arguments
// pushed as their words push them, then the built-in called (InvokeBuiltin) and its result pushed
// in the arguments' place. Nothing but the built-in runs while a text is lent, and it keeps and
// changes nothing.
[[gnu::noinline]] uint8_t* CallLending(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp,
                                       const double* reals, const uint32_t* kinds, const VariableNode* const* texts,
                                       bool lent);

// Works out a script call step's plan (above): fuseState kVMFusePlanned + its items and the plan
// written when every item has a planned form, else kVMFuseSeen (the step runs through its nodes).
[[gnu::cold]] void BuildCallPlan(VMStep& step);

// A call step with whole variables among its arguments (kShapeCallVars): with the callee as it
// was found last, its fuseState's routine (kPlannedCallRoutines); else through its nodes
// (RunCallWithNodes), which looks the callee up again.
[[gnu::noinline]] uint8_t* RunCallWithVariables(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp);

// A built-in call step as the step loop runs it: its fuse state's routine (kNativeRoutines).
// Its own routine, so that the step loop pays no more than the call.
[[gnu::noinline]] uint8_t* LeanNativeStep(VMExecContext* context, StepContext& c, const Machine& m,
                                          VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last);

// The routine of x = a op b (the step loop runs the commonest shapes inline, StoreBinaryBody),
// which a routine before it may go on into: `x = x op k` and `x = x op w` on sites holding this
// run's mark are made here, then the step goes on into the one after it (VMStep::followNext);
// any other case as StoreBinaryBody makes it, which ends there.
template <int kLeft, int kRight, uint8_t kOp>
bool StoreBinary(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
// The ones the lean unit's plan takes apart (VM_StepsPlans.cpp).
extern template bool StoreBinary<LEAF_VAR, LEAF_INT, OP_ADD>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool StoreBinary<LEAF_VAR, LEAF_INT, OP_SUB>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool StoreBinary<LEAF_VAR, LEAF_DOUBLE, OP_ADD>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool StoreBinary<LEAF_VAR, LEAF_DOUBLE, OP_SUB>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

bool IsLeafNode(const VMNode& n);

// The opcode comparing the same two items the other way round (`a < b` is `b > a`); on a
// difference, the same comparison of the difference negated, which is exact.
uint8_t TurnedCompare(uint8_t opcode);

// kLeaves: the chain may read elements and instances' variables and store into them (a step
// without them runs the lighter form).
template <bool kLeaves>
bool ChainStep(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool ChainStep<false>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool ChainStep<true>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// The instance the id names: the kept one, or (an id missing it) the one the id map finds, kept
// from then on. Then on into ChainFieldRun.
[[gnu::noinline]] bool ChainFieldStep(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// Whether a register form BuildChain made has the shape ChainFieldStep runs: an instance's
// variable read first, then operators each on the result before and a variable or a constant
// (the comparison last), then a store into a variable or into the instance's variable read.
[[gnu::cold]] bool IsLeanFieldChain(const VMStep& step);

// Whether a lean field step (ChainFieldStep) may go on from the instance it found into the step it
// goes on into after a store (VMStep::followSameInstance): that one runs the same routine and
// names its instance by the same user variable, read the same way, and the store is into another
// variable (the variable stored, or the instance's variable read, has another id).
[[gnu::cold]] bool FollowsSameInstance(const VMStep& step);

// Builds the step's register form; false when the step has none (an operator on two raw ints, a
// conversion other than an instance id's, an element at an index no index node gives, or a store
// of anything but an operator's result or a leaf read into a register).
// `returned`: the form of a return step (STEP_RETURN) of an operator's result, which ends with
// kChainReturn; only that kind then.
[[gnu::cold]] bool BuildChain(VMStep* step, bool returned = false);

// Runs a truth form. TruthSteps<true> is the routine of a step that reads user variables only: it
// reads only sites that hold this run's mark, the common case once the run has passed the step,
// and so keeps nothing across a call and saves no register. At the first other site it hands the
// whole step to TruthSteps<false>, whose reads go every way ReadSite goes; that is safe because
// nothing is written before the branch is taken. A step reading a built-in (an argument, a float
// field), whose site never holds the mark, runs TruthSteps<false> from the start. kTexts: the form
// has text comparisons (a routine of its own, so that the forms on numbers keep their code).
template <bool kMarkedOnly, bool kTexts = false>
[[gnu::noinline]] bool TruthSteps(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool TruthSteps<false, false>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool TruthSteps<false, true>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool TruthSteps<true, false>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool TruthSteps<true, true>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// Builds a branch step's truth form; false when it has none (anything but variables and
// constants compared and truth values joined, or more operations than the chain holds).
[[gnu::cold]] bool BuildTruth(VMStep* step);

// The lean routine of a branch step whose register form (BuildChain) is `v mod k` of a user
// variable and a constant, compared with a constant; null for any other.
[[gnu::cold]] StepRoutine LeanModRoutine(VMStep* step);

// The lean routine of a store step whose register form is two operations of the kinds LeanStore
// runs, into a whole variable; null for any other.
[[gnu::cold]] StepRoutine LeanStoreRoutine(VMStep* step);

// The lean routine of a store step into an element whose register form is one operation of the
// kinds LeanStoreElement runs (a mod by a constant too); null for any other.
[[gnu::cold]] StepRoutine LeanStoreElementRoutine(VMStep* step);

// The lean routine of a store step whose register form is three operations of the forms
// LeanStore3 runs, into a whole variable; null for any other.
[[gnu::cold]] StepRoutine LeanStore3Routine(VMStep* step);

// Builds the lean form of a truth form that compares no texts, and answers its routine; null where
// the form has another number of comparisons or no room for them. `fields`: the form reads
// built-in variables kept in float fields (a form of two comparisons only).
[[gnu::cold]] StepRoutine LeanTruthRoutine(VMStep* step, bool fields);

// Builds the lean form of a truth form made only of text comparisons (LeanTextEquals,
// LeanTextTruthAll) and answers its routine; null where the form has another number of
// comparisons or no room for them.
[[gnu::cold]] StepRoutine LeanTextTruthRoutine(VMStep* step);

// Gives each node its case in the step evaluator.
[[gnu::cold]] void PrepareNodes(VMStep* step);

// The nodes of `a[v + k]` (the element last): the selector's constant, the one-index node of the
// whole variable v and the constant k.
bool IsOneIndexElement(const VMStep& step);

// The nodes of `a[v mod k]` (the element last, k a positive integer constant, PrepareNodes having
// chosen its mod's case): the selector's constant, the whole variable v, k, the mod, the conv.
bool IsModIndexElement(const VMStep& step);

// The nodes of `a[(u op v) op2 w]` (the element last, u, v and w constants or whole variables,
// op and op2 any of the six operators, op2 leaving a real for the conv): the selector's constant,
// u, v, op, w, op2, the conv. Each operator's operand kinds are the items' below it.
bool IsPairIndexElement(const VMStep& step);

// The value of a return step in register form (BuildReturnChain: add, sub, mul and div, then
// kReturnChainEnd), computed as ChainStep computes a store's, its leaves read argument-first (a
// return's most often are arguments): false where a read or an operation has no fast answer,
// nothing changed then but the sites' caches. The flags the reads clear are cleared.
[[gnu::noinline]] bool ReturnChainValue(const StepContext& c, VMStep& step, ScriptValue* out);

// x = a[...], the element a real or a text: the element read as the push reads it (a text
// copied, an array nobody owns made the variable's) and stored as the pop stores it. A text goes
// only over a text the variable holds, so a variable found holding a real in this run of steps
// still holds one (element steps rely on it); a real goes as CommitStore stores it.
// The index form chooses how the index is found: by the evaluator, or (ELEMENT_INDEX_MOD) as
// `int(v mod k)` (IsModIndexElement) or (ELEMENT_INDEX_ONE) as `int(v + d)` of a one-index node
// (IsOneIndexElement), or (ELEMENT_INDEX_PAIR) as `int((u op v) op2 w)` of three leaves
// (IsPairIndexElement), read and computed as the nodes below the element compute it, without the
// evaluator's loop.
template <int kIndexForm>
bool StoreElementValue(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool StoreElementValue<ELEMENT_INDEX_NODES>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// StoreElementValue's ELEMENT_INDEX_PAIR form where the index's item reads only constants and
// variables whose sites hold the run's mark and whose nodes hold reals, through operators that
// run with no call, and the store is one StoreElementLeanFind makes: the same store, calling
// nothing but in its last act. Anything else goes to StoreElementValue, which decides as before.
[[gnu::noinline]] bool StoreElementPairLean(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
// The routine of a step of IsPairIndexElement's shape: a form of StoreElementPairLean for an index
// `(u op v) op2 k` of two variables and an int constant (op add, sub or mul; op2 add, sub, mul, or
// div by a k of 2 or more, whose reciprocal it notes in op2's node), else StoreElementPairLean.
[[gnu::cold]] StepRoutine PairIndexElementRoutine(VMStep& step);

// The shape of BranchElement: `a[v + k] <comparison> w`, the element of a constant selector's
// array at a whole variable's index (plus or minus a constant), w a whole variable, a constant or
// another such element; or a leaf compared with such an element.
bool IsElementBranch(const VMStep& step);

// A STEP_SCAN_LOOP's routine: ScanCounted where its shape allows (one element and a leaf, the index
// the counter's variable plus a whole constant, a whole step, an array of a user variable, the sites
// in the translator's order), else ScanLoop. For ScanCounted it keeps the index's constant and the
// signed step as ints (scanOffset, scanBy).
StepRoutine ScanRoutine(VMStep& step);

// The shape of StoreElementOne: `a[v + k] = x` into an element of a constant selector's array at
// a whole variable's index (plus or minus a constant), x a whole variable, a constant or such an
// element (`a[j] = b[i]`).
bool IsElementStoreOne(const VMStep& step);

template <int kValue>
bool HasElementOneSites(const VMStep& step);
extern template bool HasElementOneSites<kElementRead>(const VMStep& step);

// x = a[v + k]: the checked form once the sites are checked in the run (then on into the step
// after it, VMStep::followNext), else StoreElementLean. kFixed: the sites lie as ElementOneSites
// gives them.
template <bool kFixed>
bool ReadElementOne(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool ReadElementOne<true>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool ReadElementOne<false>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// x = a[v mod k]: the nodes read straight once the sites are checked in the run (an index that is
// not a whole number in the 32-bit range, or below 0, goes to StoreElementValue), else
// StoreElementLean. A store made there goes on into the step after it (VMStep::followNext).
// kFirstRow: k is at most kArrayRowStride, so the index is in the first row.
template <bool kFirstRow>
bool ReadElementMod(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool ReadElementMod<true>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
extern template bool ReadElementMod<false>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// if a[v + k] <comparison> w: the checked form once the sites are checked in the run, else
// BranchElementChecked.
bool BranchElement(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
// BranchElement's routine for a step of IsElementBranch's shape: a form of it for the step's sides
// and comparison, where its sites lie in the translator's order (each side's in the order of its
// nodes), whose checked form reads them straight and goes on into the step after it
// (VMStep::followNext, followTarget); else BranchElement.
StepRoutine ElementBranchRoutine(const VMStep& step);

StepRoutine ElementStoreOneRoutine(const VMStep& step);
// For a prepared step whose followers are kept (VMStep::followNext): the routine running
// `x = a[v + k]` and the two element stores it goes on into as one (`t = a[i]; a[i] = a[j];
// a[j] = t`), when the three steps' routines are the ones it runs; null otherwise.
[[gnu::cold]] StepRoutine ReadStoreTwoRoutine(const VMStep& step);

// The routine for an element step or an element loop, when the step is one; null otherwise.
[[gnu::cold]] StepRoutine ElementRoutine(const VMStep& step);

namespace {

// A call's first store into a local: the running code's locals list taken from the pool, as the
// words' first reference to a local takes it, so that the store is made at once rather than
// failing and running again once the step loop has taken the list. The step loop's machine and
// step context (RunSteps' own, which it reads again after every routine) take it too. Null, with
// nothing taken, where the innermost running context is not the one the steps run over.
[[gnu::noinline]] inline CVariableList* TakeLocals(const StepContext& c) {
  VMExecContext* context = g_VM.current;
  if (context == nullptr || context->frame != c.m->frame || context->stackBase != c.m->base) return nullptr;
  CVariableList* list = context->locals;
  if (list == nullptr) {
    list = VMAcquirePooledLocals();
    if (list == nullptr) list = VMAcquireLocals();
    context->locals = list;
  }
  const_cast<Machine*>(c.m)->locals = list;
  const_cast<StepContext&>(c).lists[SITE_LOCALS] = list;
  return list;
}

// What the routines below take of a step's reads (StepReads::any): the step loop passes its record,
// the routines that end in a tail call pass the flag itself (Reads = bool), which needs no frame.
[[gnu::always_inline]] inline bool ReadsAny(const StepReads& reads) { return reads.any; }
[[gnu::always_inline]] inline bool ReadsAny(bool any) { return any; }

// The store's site keeps the node it made, for the rest of the run (a local's node goes to every
// site of its variable in the running translation: VMShareNewLocal, inline with kInline).
template <bool kInline>
[[gnu::always_inline]] inline bool KeepNewNode(const StepContext& c, const VMStep& step, VMVarSite& site,
                                               CVariableList* list, VariableNode* node) {
  if (site.listKind == SITE_LOCALS) {
    if constexpr (kInline) return VMShareNewLocalInline(step, site, list, node, c.stamp);
    return VMShareNewLocal(step, site, list, node, c.stamp);
  }
  site.list = list;
  site.epoch = list->m_Epoch;
  site.stamp = c.stamp;
  site.node = node;
  return true;
}

// The pop's store of the step's result into a user variable its list does not hold (CommitStore
// looked the site up and found none): the variable is added holding the real, as the pop adds it
// (VMStoreInList: a new node's value made the real, its spare word as a new node has it). Adding a
// node leaves every other node where it is, so the sites' caches stay good, and the site keeps the
// new node for its later reads in this run. False when the site reaches no list (a missing
// instance, locals not taken yet). CommitNewVariableAny serves any user variable's site;
// CommitNewVariable, the way a call's locals are made, fills and links a node from the free list
// in place for a site of a fixed list, and hands a new local's node on to its variable's other
// sites (VMShareNewLocal); a call's first local and any other case go through
// CommitNewVariableFirst.
template <typename Reads>
[[gnu::noinline, gnu::cold]] bool CommitNewVariableAny(const StepContext& c, VMStep& step, double value,
                                                       Reads reads, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  CVariableList* list = SiteList(c, site);
  if (list == nullptr) return false;
  if (ReadsAny(reads)) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = step.lastPc;
  *pc = step.next;
  // Adding a node leaves the list's epoch as it is.
  site.list = list;
  site.epoch = list->m_Epoch;
  site.stamp = c.stamp;
  site.node = list->AddAbsentReal(site.id, value);
  return true;
}

// CommitNewVariable where the fast way does not serve: a site of a list that is not fixed at
// translation, a call's first local (the running code's locals list taken here), or an empty
// free list. Apart, so that CommitNewVariable saves few registers and calls nothing but
// VMShareNewLocal, as its last act.
template <typename Reads>
[[gnu::noinline, gnu::cold]] bool CommitNewVariableFirst(const StepContext& c, VMStep& step, double value,
                                                         Reads reads, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  if (site.listKind > SITE_OTHER) return CommitNewVariableAny<Reads>(c, step, value, reads, pc, last);
  CVariableList* list = c.lists[site.listKind];
  if (list == nullptr) {
    if (site.listKind != SITE_LOCALS) return false;
    list = TakeLocals(c);
    if (list == nullptr) return false;
  }
  VariableNode* node = list->AddAbsentRealFromFree(site.id, value);
  if (node == nullptr) return CommitNewVariableAny<Reads>(c, step, value, reads, pc, last);
  if (ReadsAny(reads)) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = step.lastPc;
  *pc = step.next;
  return KeepNewNode<false>(c, step, site, list, node);
}

// CommitNewVariable's work once its guards have passed: the node linked into `list` (the free list
// holds one), the step's effects, and the node kept by the site (and handed to the variable's
// other sites). kLocal: the caller knows the site to be a local's (SITE_LOCALS), whose node is
// handed on inline; kEmptyList: the caller knows the list to hold no node and the free list one.
template <typename Reads, bool kLocal = false, bool kEmptyList = false>
[[gnu::always_inline]] inline bool AddNewVariable(const StepContext& c, VMStep& step, VMVarSite& site,
                                                  CVariableList* list, double value, Reads reads, int64_t* pc,
                                                  int64_t* last) {
  // Nothing can fail from here on. The step's own effects go first, so that few values stay live
  // across the node's linking and the routine saves no registers.
  if (ReadsAny(reads)) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = step.lastPc;
  *pc = step.next;
  VariableNode* node =
      kEmptyList ? list->AddRealToEmptyList(site.id, value) : list->AddAbsentRealFromFree(site.id, value);
  if constexpr (kLocal) return VMShareNewLocalInline(step, site, list, node, c.stamp);
  return KeepNewNode<std::is_same_v<Reads, bool>>(c, step, site, list, node);
}

// A call's first local, its site a user variable's of the running code's locals, which are not
// taken yet: the list taken from the pool where TakeLocals takes it (its usual case, which calls
// nothing), and the store made then as CommitNewVariable makes it; any other case through
// CommitNewVariableFirst.
[[gnu::always_inline]] inline bool AddFirstLocal(const StepContext& c, VMStep& step, double value, bool readsAny,
                                                 int64_t* pc, int64_t* last) {
  VMExecContext* context = g_VM.current;
  if (g_variable.freeNodes != nullptr && context != nullptr && context->frame == c.m->frame &&
      context->stackBase == c.m->base && context->locals == nullptr) [[likely]] {
    CVariableList* list = VMAcquirePooledLocals();
    if (list != nullptr) [[likely]] {
      context->locals = list;
      const_cast<Machine*>(c.m)->locals = list;
      const_cast<StepContext&>(c).lists[SITE_LOCALS] = list;
      // (The pool gives a list only when it is empty, and the free list was not.)
      return AddNewVariable<bool, true, true>(c, step, step.sites[step.storeSite], list, value, readsAny, pc, last);
    }
  }
  return CommitNewVariableFirst<bool>(c, step, value, readsAny, pc, last);
}

// AddFirstLocal for a routine that ends in a tail call, where the store's site is a user
// variable's (the site of a list not fixed at translation, and a list already taken, through
// CommitNewVariableFirst).
[[gnu::noinline]] inline bool CommitFirstLocal(const StepContext& c, VMStep& step, double value, bool readsAny, int64_t* pc,
                                        int64_t* last) {
  if (step.sites[step.storeSite].listKind == SITE_LOCALS && c.lists[SITE_LOCALS] == nullptr) [[likely]]
    return AddFirstLocal(c, step, value, readsAny, pc, last);
  return CommitNewVariableFirst<bool>(c, step, value, readsAny, pc, last);
}

// AddFirstLocal for a site known to be a user variable's of the running code's locals, which are
// not taken yet.
[[gnu::noinline]] inline bool CommitFirstOwnLocal(const StepContext& c, VMStep& step, double value, bool readsAny,
                                           int64_t* pc, int64_t* last) {
  return AddFirstLocal(c, step, value, readsAny, pc, last);
}

template <typename Reads>
[[gnu::noinline]] bool CommitNewVariable(const StepContext& c, VMStep& step, double value, Reads reads,
                                         int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  // A user variable's site of a list fixed at translation reaches c.lists[listKind] (SiteList).
  CVariableList* list = site.listKind <= SITE_OTHER ? c.lists[site.listKind] : nullptr;
  if (list == nullptr || g_variable.freeNodes == nullptr) [[unlikely]] {
    if constexpr (std::is_same_v<Reads, bool>) return CommitFirstLocal(c, step, value, reads, pc, last);
    return CommitNewVariableFirst<Reads>(c, step, value, reads, pc, last);
  }
  return AddNewVariable(c, step, site, list, value, reads, pc, last);
}

// The pop's store of the step's result into a built-in variable of self or other: its setter the
// step's last act. False when the site names none.
template <typename Reads>
[[gnu::noinline]] bool CommitBuiltinSetter(const StepContext& c, VMStep& step, double value, Reads reads,
                                           int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  if (SiteList(c, site) != nullptr) return false;
  if (!StoreBuiltinSite(c, site, value)) return false;
  if (ReadsAny(reads)) Variable_SetInstanceMissing(false);
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

// The pop's store of the step's result where its list holds no node for the site: a user variable
// added (CommitNewVariable), a built-in variable kept in a float field with a real setter
// (SITE_FIELD), or another built-in variable of self or other (CommitBuiltinSetter). False when
// the site names none. The step loop passes its record of the reads; the routines that end in
// it, as a tail call, pass StepReads::any itself, which leaves them without a frame for it (and a
// new local's node is handed to its sites inline then).
template <typename Reads>
[[gnu::noinline, gnu::cold]] bool CommitAbsentStore(const StepContext& c, VMStep& step, double value, Reads reads,
                                                    int64_t* pc, int64_t* last) {
  const VMVarSite& site = step.sites[step.storeSite];
  if (!site.builtin) return CommitNewVariable<Reads>(c, step, value, reads, pc, last);
  if (site.listKind == SITE_FIELD) {
    // The setter's work on the real, as the general store's setter does it once it has read the
    // value (it cannot refuse a real). It touches the instance only, so the step's own effects
    // go first and nothing is kept across the call.
    CInstance* instance = c.instances[site.argumentOfOther];
    const BuiltinVariableRealSetter store = g_variable.builtins[site.id].realSetter;
    if (instance != nullptr && store != nullptr) [[likely]] {
      Variable_ClearArrayIndexError();
      if (ReadsAny(reads)) Variable_SetInstanceMissing(false);
      *last = step.lastPc;
      *pc = step.next;
      store(instance, value);
      return true;
    }
  }
  return CommitBuiltinSetter<Reads>(c, step, value, reads, pc, last);
}

// The pop's store of the step's result into `node`, the stored variable's (a real over a value that
// owns nothing; the spare word stays); null where the list holds no node for it.
[[gnu::always_inline]] inline bool CommitStoreInto(const StepContext& c, VMStep& step, VariableNode* node, double value,
                                                   const StepReads& reads, int64_t* pc, int64_t* last) {
  if (node == nullptr) [[unlikely]]
    return CommitAbsentStore<const StepReads&>(c, step, value, reads, pc, last);
  if (!VMOwnsNothing(node->value)) return false;
  if (reads.any) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, value);
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

// The comparison's branch, counted as the general handlers count it.
[[gnu::always_inline]] inline bool CommitBranch(VMStep& step, bool truth, const StepReads& reads, int64_t* pc,
                                                int64_t* last) {
  if (!CountBranch()) return false;
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  *last = step.lastPc;
  *pc = truth == step.jumpIfTrue ? step.target : step.next;
  return true;
}

// A loop step testing x < constant (kShapeLoopBelow) made as LoopBody makes it, where the
// variable's site holds this run's mark and a real and no branch counted pumps the window's
// messages, calling nothing: true once made; false, nothing changed, for anything else.
[[gnu::always_inline]] inline bool LoopBelowMarked(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMVarSite& site = step.sites[0];
  const uint32_t counter = g_VM.branchCounter;
  // Neither counter + 1 nor counter + 2 is a multiple of the pump's period (a power of two, so that
  // the count's wrap keeps the remainders: counter + 1 is one where counter + 2 leaves 1).
  static_assert((kPumpEveryBranches & (kPumpEveryBranches - 1)) == 0);
  if (site.stamp == c.stamp && site.node->value.Kind() == VALUE_REAL && (counter + 2) % kPumpEveryBranches >= 2)
      [[likely]] {
    ScriptValue& held = site.node->value;
    const double value = step.nodes[2].op == OP_ADD ? held.real + step.nodes[1].d : held.real - step.nodes[1].d;
    g_VM.branchCounter = counter + 2;
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    SetReal(&held, value);
    const bool truth = VMCompareDifference(OP_SLT, value - step.nodes[3].d, g_variable.MathEpsilon);
    *last = step.lastPc;
    *pc = truth == step.jumpIfTrue ? step.target : step.next;
    return true;
  }
  return false;
}

// The string table's generation, as StringTable_Generation answers it, read in place: a text
// comparison checks it at every run, and a call there costs the truth form its registers.
[[gnu::always_inline]] inline uint64_t TextTableGeneration() { return g_code.strings.generation; }

// Whether the step's fields name steps it may go on into (VMStep::followNext, followTarget).
[[gnu::always_inline]] inline bool GoesOn(const VMStep& step) {
  return step.kind == STEP_STORE || step.kind == STEP_BRANCH || step.kind == STEP_JUMP ||
         step.kind == STEP_SCAN_LOOP;
}

// Whether the first unit of each of the `taken` items whose tags start at `tags` is tagged a
// value: for two to four items with two loads (the second overlapping the first for three).
[[gnu::always_inline]] inline bool TakenTagsAreValues(const uint8_t* tags, int32_t taken) {
  if (taken >= 2 && taken <= 4) {
    constexpr uint64_t kFirst = 0x000000FF000000FFu, kValues = uint64_t{0x0000000100000001u} * vm::TAG_VALUE;
    const uint64_t low = Load<uint64_t>(tags) & kFirst, high = Load<uint64_t>(tags + 4 * taken - 8) & kFirst;
    return ((low ^ kValues) | (high ^ kValues)) == 0;
  }
  for (int32_t k = 0; k < taken; ++k) {
    if (tags[4 * k] != vm::TAG_VALUE) return false;
  }
  return true;
}

// Reads the items a step takes off the stack (VMStep::taken) into its stack nodes' d: false
// (nothing changed) unless each is a whole value holding a real within the running code's items.
[[gnu::always_inline]] inline bool LoadTaken(const StepContext& c, VMStep& step, const uint8_t* sp) {
  const Machine& m = *c.m;
  if (m.Used(sp) < 16 * static_cast<int64_t>(step.taken)) return false;
  for (int32_t k = 0; k < step.taken; ++k) {
    const uint8_t* item = sp + 16 * static_cast<int64_t>(step.nodes[k].i);
    if (*m.TagAt(item) != vm::TAG_VALUE || (KindWordAt(item) & kValueKindMask) != VALUE_REAL) return false;
    step.nodes[k].d = Load<double>(item);
  }
  return true;
}

// Whether the `taken` items on top of the stack are each a whole value holding a real within the
// running code's items, as LoadTaken checks them, left where they lie: the kind words tested
// together, then the tags.
[[gnu::always_inline]] inline bool TakenHoldReals(const Machine& m, const uint8_t* sp, int32_t taken) {
  if (m.Used(sp) < 16 * static_cast<int64_t>(taken)) return false;
  uint32_t kinds = 0;
  for (int32_t k = 0; k < taken; ++k) kinds |= KindWordAt(sp + 16 * static_cast<int64_t>(k));
  if ((kinds & kValueKindMask) != VALUE_REAL) return false;
  return TakenTagsAreValues(m.TagAt(sp), taken);
}

// TakenHoldReals without the kind words, for callers that test each item's kind word as they
// read it: the room, and each item's first unit tagged a value. Answers the items' tags, or null
// where they do not hold.
[[gnu::always_inline]] inline uint8_t* TakenTagsHolding(const Machine& m, const uint8_t* sp, int32_t taken) {
  if (m.Used(sp) < 16 * static_cast<int64_t>(taken)) return nullptr;
  uint8_t* tags = m.TagAt(sp);
  return TakenTagsAreValues(tags, taken) ? tags : nullptr;
}

// Pushes a call step's first `count` items as their words push them: a variable's text
// copied, as the list's read copies it; a real with its kind word.
inline uint8_t* PushStepItems(const StepContext& c, uint8_t* sp, int32_t count, const double* reals,
                              const uint32_t* kinds, const VariableNode* const* texts) {
  for (int32_t k = 0; k < count; ++k) {
    if (texts[k] != nullptr) {
      ScriptValue copy = RealValue(0.0);
      GetValueElement(&copy, &texts[k]->value, kWholeValueIndex);
      sp = PushValue(*c.m, sp, copy);
      continue;
    }
    uint64_t bits;
    std::memcpy(&bits, &reals[k], sizeof(bits));
    sp = PushValueParts(*c.m, sp, bits, 0, kinds[k]);
  }
  return sp;
}

// The end of a call step with whole variables among its arguments, taking items off the stack or
// pushing items under its arguments (the reals of all it pushes already in `arguments`, the kind
// words its whole variables' pushes would copy in `kinds`, as the nodes' evaluation left them):
// the kind words of the other items set, the items taken, the items under the arguments pushed,
// then the call made. kStackKinds: the kind words of the items taken off the stack that are items
// of their own are still to be read from the stack (the evaluator's loop does not note them).
// kFew: the caller has seen that at most four arguments are passed and at most four slots in use,
// and that no profiler runs: nothing here makes a call. (Items taken past the fourth then keep
// their tags: they are popped, and nothing reads them.)
// kItems, kArgc: the caller has seen that the step has kItems items and passes kArgc arguments
// (0: both counts are read from the step). kNoneTaken: the step takes no items off the stack.
// `takenTags`, where not null: the tags of the items taken, found by the caller. `takenCount`, where
// not negative: the step's count of items taken, as the caller read it.
// kBelowLaid (with kNoneTaken): the caller wrote the items under the arguments where they go, tags
// aside (as LayBelowItem writes one).
template <bool kStackKinds = true, bool kFew = false, int32_t kItems = 0, int32_t kArgc = 0, bool kNoneTaken = false,
          bool kBelowLaid = false>
[[gnu::always_inline]] inline uint8_t* CallWithVariables(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp,
                                             CCode* callee, const double* arguments, uint32_t* kinds, StepReads reads,
                                             uint8_t* takenTags = nullptr, int32_t takenCount = -1) {
  static_assert((kItems == 0) == (kArgc == 0) && kArgc <= kItems, "both counts known, or neither");
  // The items under the arguments (nativeItems), then the arguments, in the order pushed.
  const int32_t argc = kArgc != 0 ? kArgc : step.argc;
  const int32_t items = kItems != 0 ? kItems : step.nativeItems != 0 ? step.nativeItems : step.argc;
  const int32_t below = items - argc;
  // The evaluator noted every item's kind word but a stack node's: a stack node is a leaf at its
  // own depth (nodes 0 to taken - 1), so item k is stack node k wherever it is an item at all.
  if constexpr (kStackKinds) {
    for (int32_t k = 0; k < step.taken; ++k) {
      const VMNode& n = step.nodes[k];
      if (step.argNodes[k] == k) kinds[k] = KindWordAt(sp + 16 * static_cast<int64_t>(n.i));  // as it lies there
    }
  }
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  // The items taken hold reals, which own nothing: their units become raw, an item's four tags at
  // once (an item's tags lie 4 bytes from the next one's; the tags are found once, as a store
  // through them could be the machine's for all the compiler knows).
  const int32_t taken = kNoneTaken ? 0 : takenCount >= 0 ? takenCount : step.taken;
  // (the usual call takes nothing and pushes nothing under its arguments: no tags to find)
  if (taken != 0 || below != 0) {
    uint8_t* tags = takenTags != nullptr ? takenTags : c.m->TagAt(sp);
    if (taken == 0) {
      // (only items under the arguments)
    } else if (kFew && taken == 1) {
      Store(tags, uint32_t{0x01010101u} * vm::TAG_RAW);
    } else if (taken >= 2 && taken <= 4) {
      // (the commonest counts: two stores, the second overlapping the first for three)
      constexpr uint64_t kRaw8 = uint64_t{0x0101010101010101u} * vm::TAG_RAW;
      Store(tags, kRaw8);
      Store(tags + 4 * taken - 8, kRaw8);
    } else if (!kFew) {
      for (int32_t k = 0; k < taken; ++k) Store(tags + 4 * k, uint32_t{0x01010101u} * vm::TAG_RAW);
    }
    sp += 16 * taken;
    tags += 4 * taken;
    // Reals only, each with its kind word, tagged as PushStepItems pushes them (TagValue).
    const uint8_t valueTags[4] = {vm::TAG_VALUE, vm::TAG_RAW, vm::TAG_RAW, vm::TAG_RAW};
    for (int32_t k = 0; k < below; ++k) {
      sp -= 16;
      tags -= 4;
      if constexpr (!kBelowLaid) {
        Store(sp, std::bit_cast<uint64_t>(arguments[k]));
        Store(sp + 8, uint32_t{0});
        Store(sp + 12, kinds[k]);
      }
      std::memcpy(tags, valueTags, sizeof(valueTags));
    }
  }
  if (uint8_t* folded = FoldLeafCall(c, step, sp, argc, arguments + below, kinds + below)) return folded;
  return vm::EnterScriptWithReals<true, kFew>(context, sp, step.lastPc, step.next, c.stamp, argc,
                                              arguments + below, callee, kinds + below);
}

// The built-in of a call step called as call.i calls it (CallNative), but with the arguments (the
// step's last argc items) put straight into the call's array (a variable's text lent to it rather
// than copied, `lent` saying whether any is) instead of onto the stack, which holds no arguments
// during the call and whose top is `sp`: answers the result, which the caller owns.
[[gnu::always_inline]] inline ScriptValue InvokeBuiltin(VMExecContext* context, const VMStep& step, uint8_t* sp,
                                                        const double* reals, const uint32_t* kinds,
                                                        const VariableNode* const* texts, bool lent) {
  const int32_t argc = step.argc;
  // As CallNative lays them: the last pushed first.
  ScriptValue args[kVMStepMaxNodes];
  const int32_t top = step.nativeItems - 1;
  for (int32_t j = 0; j < argc; ++j) {
    args[j].real = reals[top - j];
    args[j].flags = 0;
    args[j].kind = kinds[top - j];
  }
  if (lent) {
    for (int32_t j = 0; j < argc; ++j) {
      if (texts[top - j] != nullptr) {
        args[j].str = texts[top - j]->value.str;
        args[j].kind = VALUE_STRING;
      }
    }
  }
  context->pc = step.lastPc;
  context->nextPc = step.next;
  context->sp = sp;
  g_VM.current = context;
  const BuiltinFunctionEntry& entry = g_VM.functions[step.callNumber];
  g_VM.CurrentBuiltinName = entry.name;
  ScriptValue result = RealValue(0.0);
  if (g_profilerFlag.active) CProfiler::Push(kProfileKindBuiltin, step.callNumber);
  entry.func(&result, context->self, context->other, argc, argc > 0 ? args : nullptr);
  if (g_profilerFlag.active) CProfiler::Pop();
  // What the call's array owns (a built-in that does not only read its arguments may have put a
  // value of its own there), as CallNative frees it. Its arguments are all reals: no text is lent.
  if (!entry.readsArguments) {
    for (int32_t j = 0; j < argc; ++j) {
      if (!VMOwnsNothing(args[j])) ReleaseValue(&args[j]);
    }
  }
  g_VM.current = context;
  return result;
}

// A lean unit's call of its built-in (no profiler runs): the context says where the call stands,
// as a built-in's errors and the words after it read it, and the built-in is called on `args`
// (argc of them, the last item first). Answers the result, which the caller owns.
[[gnu::always_inline]] inline ScriptValue CallEntry(VMExecContext* context, const VMStep& step,
                                                    const BuiltinFunctionEntry& entry, uint8_t* sp, int32_t argc,
                                                    ScriptValue* args) {
  context->pc = step.lastPc;
  context->nextPc = step.next;
  context->sp = sp;
  g_VM.current = context;
  g_VM.CurrentBuiltinName = entry.name;
  ScriptValue result = RealValue(0.0);
  entry.func(&result, context->self, context->other, argc, argc > 0 ? args : nullptr);
  return result;
}

// STEP_STORE_TOP of a text over a text (`c = string_char_at(s, i)` in a loop): the variable's
// text freed for the one on the stack to be moved in. Answers the variable, or null (nothing
// changed) unless the value on the stack is a text and the variable is there and holds a text.
[[gnu::noinline]] inline VariableNode* FreeTextForTop(const StepContext& c, VMStep& step, uint32_t kind) {
  if ((kind & kValueKindMask) != VALUE_STRING) return nullptr;
  VariableNode* node = ListNode(c, step.sites[0]);
  if (node == nullptr || node->value.Kind() != VALUE_STRING) return nullptr;
  ReleaseValue(&node->value);
  return node;
}

// The variable of a STEP_STORE_TOP step ready to take a value of the kind word `kind`: a real over
// a value that owns nothing, a text over a text (freed here). Null, nothing changed, for anything
// else, or a variable that is not there yet, is built-in, or holds another kind.
[[gnu::always_inline]] inline VariableNode* StoreTopNode(const StepContext& c, VMStep& step, uint32_t kind) {
  VariableNode* node;
  if ((kind & kValueKindMask) == VALUE_REAL) [[likely]] {
    node = ListNode(c, step.sites[0]);
    if (node == nullptr || !VMOwnsNothing(node->value)) return nullptr;
  } else if ((node = FreeTextForTop(c, step, kind)) == nullptr) {
    return nullptr;
  }
  return node;
}

// The store of the whole value on top of the stack into a whole variable (STEP_STORE_TOP), run by
// the step loop, as it pops the value: answers the stack top after it, or null (nothing changed)
// where the pop must run as a word. It moves a real over a value that owns nothing or a text over a
// text; anything else on the stack, or a variable that is not there yet, is built-in, or holds
// another kind, goes to the pop (so a variable found holding a real in a run of steps still holds
// one).
[[gnu::always_inline]] inline uint8_t* RunStoreTop(const StepContext& c, VMStep& step, uint8_t* sp, int64_t* pc,
                                                   int64_t* last) {
  const Machine& m = *c.m;
  if (m.Used(sp) < 16 || *m.TagAt(sp) != vm::TAG_VALUE) return nullptr;
  const uint32_t kind = KindWordAt(sp);
  VariableNode* node = StoreTopNode(c, step, kind);
  if (node == nullptr) return nullptr;
  Variable_ClearArrayIndexError();
  node->value.bits = Load<uint64_t>(sp);
  node->value.kind = kind;
  m.TagRawBytes(sp, 16);
  *last = step.pc;
  *pc = step.next;
  return sp + 16;
}

// The pop's store of the step's result, its variable's node found through the site.
template <bool kPlaced = false>
[[gnu::always_inline]] inline bool CommitStore(const StepContext& c, VMStep& step, double value, const StepReads& reads,
                                               int64_t* pc, int64_t* last) {
  return CommitStoreInto(c, step, ListNode<kPlaced>(c, step.sites[step.storeSite]), value, reads, pc, last);
}

// CommitStore for the register form (ChainStep). Where the stored variable's site lacks the run's
// mark but the first node read that variable in this run (a with pass's body, which each
// instance's run marks afresh), the store takes the node the read found (the same variable, so
// the same list and node) rather than looking the variable up again.
[[gnu::always_inline]] inline bool CommitChainStore(const StepContext& c, VMStep& step, double value,
                                                    const StepReads& reads, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  VariableNode* node;
  if (site.stamp == c.stamp) [[likely]] {
    node = site.node;  // never null on a stamped site
  } else if (step.storeIsFirstRead && step.sites[0].stamp == c.stamp) {
    node = step.sites[0].node;
  } else {
    node = ListNode(c, site);
  }
  return CommitStoreInto(c, step, node, value, reads, pc, last);
}

// The pop's store of the step's result into an element that exists, or is the next of its row
// with room for it, of an array the variable holds and owns, and that holds nothing it owns (as
// VMStoreInList stores it in place); false otherwise (the store's own routine then claims, grows or
// converts the array, or reports the index). CommitElementAt stores into the element found (null
// for none).
[[gnu::always_inline]] inline bool CommitElementAt(VMStep& step, ScriptValue* element, double value,
                                                   const StepReads& reads, int64_t* pc, int64_t* last) {
  if (element == nullptr || !VMOwnsNothing(*element)) return false;
  if (reads.any) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(element, value);
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

// CommitCell takes the element's row and column (both 0 or more, the column below
// kArrayRowStride) in place of its index.
[[gnu::always_inline]] inline bool CommitCell(const StepContext& c, VMStep& step, double value, int32_t row,
                                              int32_t column, const StepReads& reads, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  if (site.builtin) return false;
  VariableNode* node = ListNode(c, site);
  if (node == nullptr || node->value.Kind() != VALUE_ARRAY) return false;
  return CommitElementAt(step, VMOwnElementAtCell(&node->value, row, column), value, reads, pc, last);
}

// The pop's store of the step's result into a user variable of the instance an id from the
// stack names, over a value that owns nothing; false otherwise (no such instance or variable, a
// text or an array held), which the general store deals with.
[[gnu::always_inline]] inline bool CommitFieldNode(VMStep& step, double value, VariableNode* node,
                                                   const StepReads& reads, int64_t* pc, int64_t* last) {
  if (node == nullptr || !VMOwnsNothing(node->value)) return false;
  if (reads.any) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, value);
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

// The end of a lean routine that ran: it goes on into the step now at *pc when the translator
// found it there and the step's first run kept it (VMStep::followNext or followTarget, as `then`),
// running that step's routine as the step loop would run it next, and answers what it answers.
// A step whose guards fail there changes nothing: the step loop hands over at its pc, and notes
// the failure as that step's (NoteMiss).
[[gnu::always_inline]] inline bool GoOn(const StepContext& c, VMStep* then, int64_t* pc, int64_t* last) {
  if (then != nullptr) return reinterpret_cast<StepRoutine>(then->handler)(c, *then, pc, last);
  return true;
}

// Whether two texts are equal as VMCompareTexts's OP_SEQ decides it (a null text equal to an
// empty one only).
[[gnu::always_inline]] inline bool TextsEqual(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return (a == nullptr || *a == '\0') && (b == nullptr || *b == '\0');
  return *a == *b && std::strcmp(a, b) == 0;
}

// CommitStoreInto for a node known to be there, with the flag of StepReads::any.
[[gnu::always_inline]] inline bool CommitStoreFound(const VMStep& step, VariableNode* node, double value,
                                                    bool readsAny, int64_t* pc, int64_t* last) {
  if (!VMOwnsNothing(node->value)) return false;
  if (readsAny) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, value);
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

// CommitAbsentStore as a tail call's last act, a user variable's straight to CommitNewVariable.
[[gnu::always_inline]] inline bool CommitAbsentTail(const StepContext& c, VMStep& step, double value, bool readsAny,
                                                    int64_t* pc, int64_t* last) {
  if (!step.sites[step.storeSite].builtin) return CommitNewVariable<bool>(c, step, value, readsAny, pc, last);
  return CommitAbsentStore<bool>(c, step, value, readsAny, pc, last);
}

// CommitStoreLooking for a site of a list that may hold its variable: as CommitStoreTail stores it.
[[gnu::noinline]] inline bool CommitStoreLookingUp(const StepContext& c, VMStep& step, double value, bool readsAny,
                                            int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  VariableNode* node = ListNode(c, site);
  if (node == nullptr) [[unlikely]]
    return CommitAbsentTail(c, step, value, readsAny, pc, last);
  return CommitStoreFound(step, node, value, readsAny, pc, last);
}

// A user variable's site of the running code's locals (SITE_LOCALS, not a built-in's id): the two
// bytes read as one.
[[gnu::always_inline]] inline bool IsUserLocalSite(const VMVarSite& site) {
  static_assert(offsetof(VMVarSite, builtin) == offsetof(VMVarSite, listKind) + 1 && SITE_LOCALS == 0 &&
                sizeof(site.listKind) == 1 && sizeof(site.builtin) == 1);
  uint16_t both;
  std::memcpy(&both, reinterpret_cast<const unsigned char*>(&site) + offsetof(VMVarSite, listKind), sizeof both);
  return both == 0;
}

// The store of CommitStoreMarked where the stored site lacks this run's mark. A user variable of
// the running code's locals the list lacks is made at once, in the routine that looked it up:
// linked into its bucket, which it finds empty (a bucket holding nodes goes on in
// CommitStoreLookingUp), or through CommitFirstOwnLocal where the locals are not taken yet. Any
// other site as CommitStore looks it up. It needs no frame, so the routines that end in it keep
// none.
[[gnu::always_inline]] inline bool CommitStoreLooking(const StepContext& c, VMStep& step, double value,
                                                            bool readsAny, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  if (IsUserLocalSite(site)) [[likely]] {
    CVariableList* list = c.lists[SITE_LOCALS];
    if (list == nullptr) return CommitFirstOwnLocal(c, step, value, readsAny, pc, last);
    VariableNode*& head = list->m_Buckets[static_cast<uint32_t>(site.id) & (CVariableList::kBucketCount - 1)];
    if (head != nullptr) return CommitStoreLookingUp(c, step, value, readsAny, pc, last);
    VariableNode* node = g_variable.freeNodes;
    if (node == nullptr) [[unlikely]]
      return CommitNewVariableFirst<bool>(c, step, value, readsAny, pc, last);
    // Nothing can fail from here on. The step's own effects go first, so that few values stay
    // live across the node's linking.
    if (readsAny) Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    *last = step.lastPc;
    *pc = step.next;
    list->AddRealToEmptyBucket(node, head, site.id, value);
    return VMShareNewLocalInline(step, site, list, node, c.stamp);
  }
  return CommitStoreLookingUp(c, step, value, readsAny, pc, last);
}

// CommitStoreTail for the stores that most often make a call's locals (a whole variable's or an
// element's value): a site without this run's mark goes on in CommitStoreLooking, inline.
[[gnu::always_inline]] inline bool CommitStoreMarked(const StepContext& c, VMStep& step, double value,
                                                     const StepReads& reads, int64_t* pc, int64_t* last) {
  const VMVarSite& site = step.sites[step.storeSite];
  if (site.stamp != c.stamp) [[unlikely]]
    return CommitStoreLooking(c, step, value, reads.any, pc, last);
  return CommitStoreFound(step, site.node, value, reads.any, pc, last);  // never null on a stamped site
}

[[gnu::always_inline]] inline bool CommitElement(const StepContext& c, VMStep& step, double value, int32_t index,
                                                 const StepReads& reads, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  if (index < 0 || site.builtin) return false;
  VariableNode* node = ListNode(c, site);
  if (node == nullptr || node->value.Kind() != VALUE_ARRAY) return false;
  // A row grown here by one element holds real 0, which the store below may overwrite.
  return CommitElementAt(step, VMOwnElement(&node->value, index), value, reads, pc, last);
}

template <int kMode, bool kPlaced = false>
[[gnu::always_inline]] inline bool LeafT(const StepContext& c, VMStep& step, const VMNode& n, int32_t* i, double* d,
                                         StepReads* reads) {
  if constexpr (kMode == LEAF_INT) {
    *i = n.i;
    return true;
  } else if constexpr (kMode == LEAF_DOUBLE) {
    *d = n.d;
    return true;
  } else {
    return ReadSite<kPlaced>(c, step.sites[n.site], d, reads);
  }
}

}  // namespace

}  // namespace vmrun
