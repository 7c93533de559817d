// The machine's decoded steps: a code buffer is translated once, at its first run on the fast
// paths, into steps that each do the work of several instructions with their operands already
// decoded: `x = <expression>` (pushes of constants and whole variables, the arithmetic operators
// on them, and the pop that stores the result) as one step, `if <expression> <comparison>
// <expression>` with its branch as one step, and the plain branch. The words stay as they are;
// the steps are kept beside them, with, for each word that starts a step, the step to run. The
// end of a counting loop (the increment, the branch back and the loop's test) is one step.
// A step holds at most kVMStepMaxNodes nodes once element indexes are folded into index nodes;
// the translator follows an expression through up to kVMTranslateMaxNodes before that, so a
// long expression of elements (`a[i - 1, j] + a[i + 1, j] + ...`) is one step.
//
// Element reads and stores whose selector is a constant and whose index is a raw int computed in
// the step (`a[i, j]` with i and j variables) are part of steps too; the index of two whole
// variables, each plus or minus a constant, is one node, and so is the index of one. A whole
// user variable of an instance named by an id the step computed (`p.value`, the selector taken
// from the stack) is read and stored by steps too. An element read stored as it is into a whole
// variable (`x = a[i]`) may be a text: the step copies it into a variable that holds a text already.
//
// Conditions that join comparisons with `&&`, `||`, `^^` and `!` are steps too: the comparisons,
// the truth conversions and the logical operators are nodes leaving truth values, and the branch
// takes the last one. Both sides of `&&` and `||` are computed, as the words compute them; a side
// holding a call is no step (the call runs as its words).
//
// Intermediates live in the step's own registers, never on the value stack. A step checks every
// guard (value kinds, division by zero, a variable not set yet under the option, a store into a
// text or an array, the branch that pumps the window's messages) before it changes anything; when
// one fails it changes nothing and the instructions run one by one through the fast loop and the
// general handlers, which stay the only producers of error texts. Whole variables are found
// through per-site caches of {list, list epoch, node} (CVariableList::m_Epoch); a site checked
// once in a run of steps carries that run's mark and is not checked again in it (steps call no
// script, so no list changes while they run). Longer expressions on doubles run in register form
// (VMChainOp): operators read their operands where they are and pass results in registers.
// Built-in variables of self and other (x, speed, ...) are read through their getters and written
// through their setters, as the general reads and stores reach them; neither changes a variable
// list. A step whose guards keep failing is passed over for a while (VMStep::rest).
//
// A step may start with items already on the stack (a built-in's result, with what was pushed
// under its arguments): `s += f(a)` is a built-in call step, then `add.v.v; pop.v.v s` a store
// step taking its two items off the stack (STEP_NODE_STACK), and `x = f(a)` moves the result,
// a real or a text, into x as the pop does. `x = "text" + f(a)` joins the text and the result into
// x with the call as one unit, the constant text read from the string table (STEP_JOIN_TOP).
//
// Decoded steps run only inside the fast loop (never with a debugger connected or -trace on) and
// only while g_VM.decodedSteps is set.
#pragma once

#include <cstdint>

#include "platform/GrowArray.h"

class CCode;
class CVariableList;
class VMBuffer;
struct VMDecoded;
struct ScriptValue;
struct VariableNode;
struct VMStep;

constexpr int32_t kVMStepMaxNodes = 16;
constexpr int32_t kVMTranslateMaxNodes = 64;
constexpr uint16_t kVMStepMissLimit = 8;
constexpr uint16_t kVMStepRest = 256;
// The most steps run one after another by lean routines going on into the step after them
// (VMStep::followNext), each a call deeper.
constexpr int32_t kVMFollowDepth = 16;
constexpr int32_t kVMStepMaxTexts = 2;  // constant texts among a built-in call step's items
// A site's epoch before any look-up (VMVarSite::epoch): no list's epoch, and never 0, which the
// steps' context holds for an argument site's missing instance.
constexpr uint64_t kVMSiteNoEpoch = ~uint64_t{0};

// A built-in call step's successor (VMStep::fuseState): not looked at yet; looked at; or looked at
// and the call of the form its lean unit runs (LeanNativeRun): items that are reals computed, real
// constants or whole variables (arguments that are texts of variables or constants too, for a
// built-in that only reads its arguments), none taken off the stack, and a successor running with
// the call that takes every item under the arguments; the lean form once such a text has been
// found among the arguments (its unit then looks for texts in every run). A text found anywhere
// else, or a built-in that does not keep the run, turns it back to looked at.
// Or (kVMFusePair) looked at, and the successor is a built-in call step taking this call's result alone off the
// stack (`f(k, g(k) + 1)`): the two run as one unit (PairNativeRun), the result handed over in a
// register. A built-in of either that does not keep the run turns it back to looked at.
// The lean form whose items and successor have shapes worked out once
// (VM_Steps.cpp: the lean unit's plan, kept in the step's chain, which a built-in call step has no
// other use for) is planned: kVMFusePlanned and above, the value choosing the plan's routine by its
// item and argument counts. A guard of the plan failing runs that step as the lean form runs it.
// Or (kVMFuseJoin) looked at, and the successor is a join (STEP_JOIN_TOP) of the result to the raw
// text pushed before the call's items, none of which lie under its arguments: the call, on reals,
// and the join run as one unit (JoinNativeRun).
constexpr uint8_t kVMFuseUnseen = 0;
constexpr uint8_t kVMFuseSeen = 1;
constexpr uint8_t kVMFusePair = 2;
constexpr uint8_t kVMFuseLean = 3;
constexpr uint8_t kVMFuseLeanTexts = 4;
constexpr uint8_t kVMFuseJoin = 5;
constexpr uint8_t kVMFusePlanned = 6;

enum VMNodeKind : uint8_t {
  STEP_NODE_INT,     // a raw int constant (push.e, push.i)
  STEP_NODE_DOUBLE,  // a raw double constant (push.d), or with isValue a constant made a whole
                     // value holding it as a real (push.d or push.e, then conv.d.v or conv.i.v)
  STEP_NODE_VAR,     // a whole variable holding a real (push.v)
  STEP_NODE_OP,      // add, sub, mul, div, rem or mod on the two items below it
  STEP_NODE_CONV,    // conv.v.i: the real below it truncated to a raw int
  STEP_NODE_ELEM,    // push.v of an element: the raw int index below it, and below that the raw
                     // int selector (a constant the site was resolved with), read as a real
  STEP_NODE_INDEX,   // the raw int `int(v + d) * i + int(w + d2)` of two whole variables (sites
                     // `site` and `site2`) and constant offsets (0 for none): a two-index
                     // element's index, as the nodes it stands for compute it (each variable
                     // pushed, added to or less its constant, conv.v.i; push.i, mul.i.i, add.i.i)
  // Nodes leaving a truth value (a raw int 0 or 1, typed .b on the stack):
  STEP_NODE_COMPARE,  // slt, sle, seq, sne, sge or sgt on the two items below it (two numbers, or
                      // two truth values)
  STEP_NODE_LOGIC,    // and, or or xor on the two truth values below it
  STEP_NODE_NOT,      // not.b: the truth value below it negated
  STEP_NODE_TRUTH,    // conv.v.b, conv.d.b or conv.i.b: the number below it as a truth value
  STEP_NODE_NEG,      // neg.v or neg.d: the real or double below it negated (same type)
  // push.v of a whole user variable (id in i) of the instance the raw int below it names (an
  // instance id taken from the stack, as in `p.value`), read as a real.
  STEP_NODE_FIELD,
  // The raw int `int(v + d)` of a whole variable (site `site`) and a constant offset (0 for
  // none): a one-index element's index, as the nodes it stands for compute it (the variable
  // pushed, added to or less its constant, conv.v.i). Made only where an element is read or
  // stored at it.
  STEP_NODE_INDEX1,
  // A whole value already on the stack when the step starts (left there by the words before it,
  // such as a built-in's result), `i` items below the top, read as a real. A step's stack leaves
  // are its first nodes; it takes the items off the stack (VMStep::taken) once it has run.
  STEP_NODE_STACK,
  // `push.v s; push.s k; s<comparison>.s.v`: the text whole variable s (site `site`) holds compared
  // with the constant text k (string index in i), op the comparison, leaving its truth value; the
  // variable must hold a text.
  STEP_NODE_TEXT_COMPARE,
  // `push.s k; conv.s.v`: a whole value holding a copy of the constant text k (string index in
  // i). Only a built-in call step's item of its own: lent to a built-in that only reads its
  // arguments, copied onto the stack for any other, as the words copy it.
  STEP_NODE_TEXT,
};

// A whole variable named in a step, with what was found for it last.
enum VMSiteList : uint8_t {
  SITE_LOCALS,    // the running code's locals
  SITE_GLOBALS,   // the global variables
  SITE_SELF,      // self's variables (none for a built-in's id)
  SITE_OTHER,     // other's variables (none for a built-in's id)
  SITE_DECLARED,  // the globals when the id is declared global, else as SITE_SELF
  // argumentN read through self, other or no selector: the argument slot `argument`, while the
  // built-in registry is the one the slot was found in and the instance the selector names exists
  // (self for no selector): `epoch` holds the look-up's mark for the site's instance
  // (VMArgumentIds::keys), which the steps' context holds while that instance exists.
  SITE_ARGUMENT,
  // A built-in variable kept in a float field of the instance (BuiltinVariableEntry::floatField)
  // read through self, other or no selector: the field of self or other (argumentOfOther), read
  // straight while the registry still names a field for the id and the instance exists. Set at
  // the first read that found the field, or the first store through the setter of a field that
  // has a real setter (BuiltinVariableEntry::realSetter): a store into such a site calls the real
  // setter straight. Any other outcome reads and stores as the site's selector says.
  SITE_FIELD,
};

struct VMVarSite {
  int32_t id = 0;
  int32_t selector = 0;
  uint8_t listKind = SITE_LOCALS;  // the selector's list, decided at translation
  bool builtin = false;            // the id is a built-in variable's
  uint8_t argumentOfOther = 0;     // SITE_ARGUMENT, SITE_FIELD: 1 when read through other, 0 through self
  uint8_t place = 0;               // where the node last found sits in CVariableList::m_Placed (a guess)
  // A local variable's site (SITE_LOCALS, a user id): 1 + its group in VMDecoded::localGroups once
  // those are built; 0 before, and for any other site or a group past the table's reach.
  uint16_t localGroup = 0;
  // A user variable's site of the globals, self's or other's variables (SITE_GLOBALS, SITE_SELF,
  // SITE_OTHER, SITE_DECLARED): 1 + its group in VMDecoded::listGroups once those are built; 0
  // before, and for any other site or a group past the table's reach.
  uint16_t listGroup = 0;
  const CVariableList* list = nullptr;  // the list the node was found in
  uint64_t epoch = kVMSiteNoEpoch;      // that list's epoch then (SITE_ARGUMENT: the look-up's mark)
  union {
    VariableNode* node = nullptr;  // the node found (a list's site)
    const ScriptValue* argument;   // SITE_ARGUMENT: the slot read (in VMState::argumentSlots)
  };
  uint64_t stamp = 0;  // the run of steps that last checked the node (the fast loop's mark)
};
static_assert(sizeof(VMVarSite) == 48, "a step's sites are reached by index arithmetic on this size");

struct VMNode {
  uint8_t kind = STEP_NODE_INT;
  uint8_t op = 0;          // STEP_NODE_OP, STEP_NODE_COMPARE, STEP_NODE_LOGIC: the opcode
  bool isInt = false;      // the item the node leaves is a raw int (else a double or a real value)
  bool isValue = false;    // the item is a whole value (a real)
  bool isBool = false;     // the item is a truth value (a raw int 0 or 1; isInt is set too)
  bool leftInt = false;    // STEP_NODE_OP, STEP_NODE_COMPARE: the left operand is a raw int;
                           // STEP_NODE_TRUTH: the operand is a raw int
  bool rightInt = false;   // STEP_NODE_OP, STEP_NODE_COMPARE: the right operand is a raw int
  uint8_t site = 0;        // STEP_NODE_VAR, STEP_NODE_ELEM, STEP_NODE_INDEX: its (first) site
  uint8_t site2 = 0;       // STEP_NODE_INDEX: the second variable's site
  uint8_t micro = 0;       // the fast loop's case for the node (kind, operator and operand types)
  int32_t i = 0;           // STEP_NODE_INT; STEP_NODE_INDEX: the row stride
  double d = 0.0;          // STEP_NODE_DOUBLE; STEP_NODE_INDEX, STEP_NODE_INDEX1: v's offset
  double d2 = 0.0;         // STEP_NODE_INDEX: w's offset
  // STEP_NODE_OP of mod by a positive integer constant (the evaluator's case for it): the
  // constant's reciprocal (num::ModReciprocal); the constant is in i then.
  uint64_t magic = 0;
};

// The most steps a chain of STEP_SELECT_RETURN holds. A chain hands over to the words where the
// message pump's branch falls among its branches, and the words run one branch before the next
// step of the chain tries again: short chains keep that cheap.
constexpr int32_t kVMSelectChainMax = 8;

enum VMStepKind : uint8_t {
  STEP_STORE,  // nodes, then the pop into sites[storeSite]
  // nodes (two items), the comparison, then bt or bf; or (compare 0) nodes leaving one truth
  // value, then bt or bf on it
  STEP_BRANCH,
  STEP_JUMP,  // b
  // The end of a counting loop: `x = x + k` (or - k) stored, the b back to the loop's test, and
  // the test `x <comparison> constant` with its bt or bf. Nodes 0-2 and sites 0-1 are the store's,
  // node 3 is the test's constant (both constants keep their value in d too); compare, jumpIfTrue,
  // target, next and lastPc are the test's.
  STEP_LOOP,
  // A script call: nodes leaving the call's arguments (each a real value: computed by an
  // operator, a constant made a value, or a whole variable), then call.i of a script (number in
  // callNumber). The arguments go straight into the argument slots; they never lie on the value
  // stack. With whole variables among them (callVars), argNodes gives each argument's node, and a
  // variable's kind word goes into its slot as its push would copy it. Items pushed before the
  // arguments (nativeItems of them in all, the arguments on top; each a real of the same shapes)
  // are pushed as their words push them and stay under the callee's frame; such a step runs as
  // one with callVars.
  STEP_CALL,
  // A return from a script: nodes leaving one whole value, or (returnOp set) add, sub or mul of
  // the two whole values on the stack, then ret.v.
  STEP_RETURN,
  // `if (v <comparison> constant)` with its bt or bf, fused with the return of v that follows it
  // when the branch falls through (`if (n < 2) return n`): the branch step's fields, plus the
  // return's last word and the word after it (returnLastPc, returnNext). When the return's
  // guards fail, the step is the branch alone and the return runs as its own step.
  STEP_TEST_RETURN,
  // A counting loop whose body is one store step: the body's expression stored, then the loop's
  // end (as STEP_LOOP), pass after pass for as long as the test sends the loop back to the body.
  // It stands at the body's first word. Nodes and sites are the body's, with each variable named
  // once (sites of the same variable merged); loopSite is the loop variable's site and body the
  // body's own step, which runs instead where the loop step cannot (a variable not set, a read of
  // an argument).
  STEP_LOOP_BODY,
  // A counting loop whose body is one element step (VMElementShape), or `y = y +/- k` and then one,
  // the body, then the loop's end (as STEP_LOOP), pass after pass for as long as the test sends the
  // loop back to the body. It stands at the body's first word; nodes and sites are the element
  // step's, with the loop variable's site after them (loopSite), then y's (preSite); loopPc,
  // bodyLastPc, loopOp, loopBy and loopLimit as for STEP_LOOP_BODY.
  STEP_ELEMENT_LOOP,
  // The case tests of a switch: optionally nodes leaving one computed real, or one whole
  // variable holding a real or a text (the switch's value, pushed as a whole value, as the words
  // push it: a variable's text is compared where it is, then copied onto the stack), then `dup.v; push k; s<comparison>.*.v; bt /
  // bf` once per case (VMDecoded::cases from caseFirst, caseCount of them), the constants all
  // numbers or all texts, and the b to the default that may follow them (caseDefault, its target
  // in `target`). The value is compared where it lies, without the dup's copy, case after case,
  // each branch counted; the step ends at the first branch taken, or after the last case (at the
  // default's target, or at the word after the last case's branch when there is no b).
  STEP_CASES,
  // popz.v of a whole value holding a real or a text (the end of a switch).
  STEP_DISCARD,
  // A built-in call: nodes leaving the call's arguments (each an operator's real, a constant made
  // a value, a constant text (at most kVMStepMaxTexts) or a whole variable holding a real or a
  // text), then call.i of a built-in function (number in callNumber).
  // The arguments are pushed as the words push them and the built-in is called as call.i calls
  // it. Items pushed before the arguments (nativeItems of them in all, the arguments on top) are
  // pushed too and stay under the result. The run of steps goes on after the call when the
  // built-in left the running code, its frame, locals, instances and stack where they were (else
  // it ends: the built-in may change anything).
  STEP_NATIVE,
  // pop.v.v, right after a call word, of the whole value on top of the stack (the call's result,
  // `x = f(...)`) into a whole variable (site 0): a real stored as the pop stores it (its bits and
  // kind word, the spare word staying) over a value that owns nothing, or a text moved over a text.
  STEP_STORE_TOP,
  // exit, or the end of the code (a step standing at pc == size): from a script frame holding no
  // items of its own, the return to the caller with real 0, as the word (or running off the end)
  // makes it; anywhere else (the end of the run, items to release) the words' own way.
  STEP_EXIT,
  // popenv that goes on with a with pass (not one that leaves it): while the record at the top of
  // the stack is a list's with a next instance (VMWithNextInstance), that instance becomes self
  // and the steps go on at the body's first word (target); otherwise popenv runs as its word.
  STEP_NEXT_INSTANCE,
  // A scan loop: `while (a[v + k] <comparison> w) x = x +/- c` as its words lie, an element
  // branch (the shape BranchElement runs: an element of a constant selector's array compared
  // with a leaf or another such element) whose fall-through is the increment `x = x +/- c`
  // followed by the b back to the branch. It stands at the branch's pc, with the branch's fields;
  // loopSite is x's site (after the branch's), loopOp and loopBy the increment's operator and
  // constant, loopPc the increment's first word, testPc the b's word. Pass after pass the branch
  // is tested, counted, and while it falls through x is stored and the b counted; it ends at the
  // branch taken. The branch, the increment and the b keep their own steps for when it cannot run.
  STEP_SCAN_LOOP,
  // ret.v right after a call word: the return of the one whole value the script's items hold (the
  // call's result, of any kind), moved to the caller as the word moves it. Where the frame holds
  // anything else, or there is no script frame, the word runs.
  STEP_RETURN_TOP,
  // b whose target holds a STEP_DISCARD (`break` to a switch's popz.v, in code with case tests):
  // the branch counted as STEP_JUMP counts it, then that popz.v run as its own step would run it
  // (where that step would not, the jump alone).
  STEP_JUMP_DISCARD,
  // `push k; sub.i.i; dup.i; conv.i.b; bt L` (or bf), k a raw int constant (push.e or push.i, in
  // nodes[0].i): the end of a pass of `repeat`, its counter the raw int on top of the stack. The
  // counter less k (wrapping 32-bit) is written in place, the branch counted, and the step goes
  // to L (target) while the counter stays above 0, as the branch takes it; otherwise on, past the
  // popz.i of the counter when one stands right after the branch (next is then the word after
  // that popz.i, and the step covers it), else at the word after the branch. lastPc is the
  // branch's word. Where the top is not a raw item or the branch pumps the window's messages, the
  // words run.
  STEP_COUNT_DOWN,
  // `dup.i; push c; s<comparison>.i.i; bt END` (or bf), c a raw int constant: a repeat's test of
  // its count before the first pass, the count a raw int; optionally with the count's push before
  // it, `push k` (k a raw int constant) or `push.v v; conv.v.i` (v a whole variable holding a real,
  // truncated as conv.v.i truncates it). Nodes: the count's (none where it lies on the stack
  // already: a raw item on top; else a STEP_NODE_INT or a STEP_NODE_VAR of site 0), then c (a
  // STEP_NODE_INT); compare, jumpIfTrue, target, lastPc (the branch) and next as in STEP_BRANCH.
  // The count is compared as the words compare it (under the math epsilon), the branch counted,
  // and the count pushed where the step pushes it; the dup's copy is never made.
  STEP_COUNT_TEST,
  // popz.i: the raw int item on top of the stack dropped, as the word drops it (a repeat's counter
  // where a break or a count the test refused jumps to the loop's end).
  STEP_DROP,
  // add.v.s and pop.v.v right after a call word (`x = "text" + f(...)`): the call's result on top
  // of the stack, a raw text item under it (taken: 2). When both are texts and the whole variable
  // (site 0) holds a text, the two texts are joined into one new block, both items are taken as
  // the add takes them and the joined text is moved over the variable's. Anything else (a number,
  // a variable holding another kind or not there yet) runs the words.
  STEP_JOIN_TOP,
  // `if (a <comparison> b)` with its bt or bf, a and b whole variables or constants, where the
  // branch falls through to the return of one whole variable and jumps to the return of another
  // (`if (v > hi) return hi; return v`) or to another such step (followTarget, else null; a
  // chain of them ends within kVMSelectChainMax steps): the return chosen by the comparisons, at
  // the branch's pc, each branch counted. Nodes and sites are the branch's, then the site returned where it falls through,
  // then (with no followTarget) the one returned where it jumps. The branch and the returns keep
  // their own steps, for when it cannot run.
  STEP_SELECT_RETURN,
  // The end of a counting loop whose limit is a whole variable (`i < n`, or `n > i` where
  // counterRight says so): STEP_LOOP's fields, with node 3 the limit's variable (its site after the
  // store's). The limit is never the counter's variable by name (nor the same name in another
  // instance's list), so that it reads the same before the store as after it.
  STEP_LOOP_VAR,
  STEP_KIND_COUNT,
};

// The element steps with routines of their own, by the shape of their nodes and sites: a[v, w] = x
// with x a raw int constant, a double constant or a variable (sites: x when a variable, v, w,
// a), and x = x op a[v, w] for add, sub and mul (sites: x, v, w, a, then the store's).
enum VMElementShape : uint8_t {
  ELEMENT_NONE,
  ELEMENT_STORE_INT,
  ELEMENT_STORE_DOUBLE,
  ELEMENT_STORE_VAR,
  ELEMENT_ADD,
  ELEMENT_SUB,
  ELEMENT_MUL,
};
VMElementShape VMElementShapeOf(const VMStep& step);
// Whether a branch step has the shape of an element branch (VM_Steps.cpp): an element of a
// constant selector's array at a whole variable's index (plus or minus a constant) compared with
// a whole variable, a constant or another such element.
bool VMIsElementBranch(const VMStep& step);

// A step's expression as operations on registers, chosen at the step's first run for steps whose
// operators all compute on doubles: each operator reads its operands straight from a variable, a
// constant or the register an earlier operator wrote, and writes the register of its left item.
// CHAIN_ACC is the result of the operator just before, which stays in a machine register.
// Elements at index nodes and user variables of instances named by ids are read into a register
// by operations of their own, and a store into such an element or variable ends the chain.
enum VMChainMode : uint8_t { CHAIN_REG, CHAIN_VAR, CHAIN_CONST, CHAIN_ACC, CHAIN_MODES };

struct VMChainOp {
  uint8_t code = 0;   // the fast loop's case (operator and operand modes)
  uint8_t dst = 0;    // the register written
  uint8_t left = 0;   // CHAIN_REG: the register read; CHAIN_VAR: the site
  uint8_t right = 0;
  uint32_t divisor = 0;  // mod by a positive integer constant: the constant; an element read or
                         // store, or a store into an instance's variable: what it takes from the
                         // read before it (flags, VM_Steps.cpp)
  uint64_t magic = 0;    // and its reciprocal (num::ModReciprocal)
  union {
    double leftConst = 0.0;  // CHAIN_CONST: the constant as a double
    // A condition's text comparison (VM_Steps.cpp): the constant text as the string table
    // answered it, in the table's generation held in magic.
    const char* text;
    // A slot the register form leaves unused, of a lean store ready for its run (VM_Steps.cpp):
    // where one of its leaves' reals lies.
    const double* leftReal;
    // A planned unit's note of a step it goes on to (VM_StepsPlans.cpp): a site of that step.
    const VMVarSite* leftSite;
    // CHAIN_VAR in a return's register form and a select-return's leaves and returns
    // (VM_Steps.cpp): the argument slot of self's that the step's site reads, once found so.
    const ScriptValue* leftSlot;
  };
  union {
    double rightConst = 0.0;
    const double* rightReal;
    const VMVarSite* rightSite;  // as leftSite
    const ScriptValue* rightSlot;  // as leftSlot
    // A built-in call step's slot noting how its built-in is called (VM_Steps.cpp): the table's
    // generation (VMState::builtinGeneration) the note was made in.
    uint64_t generation;
    // A planned unit's successor slot whose successor stores into a variable (VM_Steps.cpp): the
    // successor's site of that variable.
    VMVarSite* storeSite;
  };
};
constexpr int32_t kVMChainMaxOps = kVMStepMaxNodes / 2 + 1;  // the operators and the last case

// A case body run with a switch's tests (VMCase::body): the body's steps leave the stack as they
// find it, and it ends at the switch's popz.v (VMCase::end), straight or through a jump to it.
constexpr uint8_t kVMCaseBodyNone = 0;
constexpr uint8_t kVMCaseBodyEnd = 1;      // falls into the popz.v
constexpr uint8_t kVMCaseBodyJumpEnd = 2;  // a b to the popz.v (`break`), one branch counted

// One case test of a STEP_CASES. A STEP_CASES step's caseCount tests are followed by one more
// entry, standing for the default (the tests' end: only its body fields are set, and only where
// the b to the default follows the tests).
struct VMCase {
  uint8_t compare = 0;     // the comparison's opcode
  bool jumpIfTrue = false;  // bt (else bf)
  char first = 0;          // a text case: the first byte of `resolved` (0 for a null one)
  // Where the case's target holds one store step taking no items off the stack and the step at
  // its next word is a discard or a jump to one (`case k: x = ...; break;`), or holds that discard
  // or jump itself: how that body ends (kVMCaseBody...). The lean case routines run such a body
  // with the tests: the store through its copy (bodyStep), which goes on past the popz.v.
  uint8_t body = kVMCaseBodyNone;
  // The branches counted where the lean case routines stop at this test (the default's entry: at
  // none): the tests', and the jump to the switch's end of a body run with them. Set with
  // VMStep::caseForm; the default's entry then also gets the step's last word and next word (its
  // default's target, or the word after the tests) as branchPc and target.
  uint8_t branches = 0;
  union {
    int32_t text = 0;  // a text case: the constant's string index
    // A switch's first number case (VMDecoded::caseTables): 1 + where its table starts, or 0.
    int32_t table;
  };
  int32_t branchPc = 0;    // the branch word
  int32_t target = 0;      // where it goes (checked in range)
  double k = 0.0;          // a number case: the constant
  union {
    // A text case: the constant's text as StringTable_Get answered it, in the table generation
    // `resolvedIn` (0: not looked up yet).
    const char* resolved = nullptr;
    // A number case of a switch of the form kVMCaseFormWholes: the constant, an integer.
    int64_t whole;
  };
  uint64_t resolvedIn = 0;
  // With body: 1 + the index in VMDecoded::steps of the store's copy whose next word is the one
  // after the popz.v and whose last word is the popz.v (0: no store), and the popz.v's pc.
  int32_t bodyStep = 0;
  int32_t end = 0;
  // That store's copy, found once the case step's tests are first run (null before, or with no store).
  VMStep* bodyStore = nullptr;
};
constexpr int32_t kVMStepMaxCases = 32;
// A switch whose cases all test equality with integer constants (each jumping when it holds) has
// a table from the least constant to the greatest when they span at most this many values: at
// [at] that least constant, at [at + 1] the span, then per value the first case with it (-1 for
// none). A value that is an integer finds its case there while the math epsilon is at least 0
// and below 0.5 (an integer difference then matches only at 0, as the cases' walk compares);
// any other value, or epsilon, takes the walk.
constexpr int32_t kVMCaseTableSpan = 256;
// Only a switch of at least this many cases gets a table: over fewer the processor foresees the
// walk's few tests and runs on, where the case the table answers is a load the next step waits on
// (a switch over 7 values ran 8% slower with its table, on fewer instructions).
constexpr int32_t kVMCaseTableMinCases = 8;

// The forms of STEP_CASES steps the step loop runs through a lean routine: every case tests
// equality and jumps when it holds, and the value is one whole variable's, or `v mod k` of one
// (numbers only). Any other form, and any step whose guards the lean routine does not meet, runs
// the general way.
enum VMCaseForm : uint8_t {
  kVMCaseFormUnseen = 0,  // not looked at yet
  kVMCaseFormGeneral,
  kVMCaseFormNumbers,      // by walking the cases
  kVMCaseFormNumberTable,  // by the switch's table (kVMCaseTableSpan) where the value allows
  kVMCaseFormTexts,
  // By walking the cases (no table), every constant an integer in the 32-bit range: an integer
  // value (VMWholeInt32) meets its case by comparing integers while the math epsilon is at least
  // 0 and below 0.5 (the difference of two integers is within it only at 0); any other value, or
  // epsilon, compares as kVMCaseFormNumbers does.
  kVMCaseFormWholes,
};

struct VMStep {
  uint8_t kind = STEP_JUMP;
  uint8_t nodeCount = 0;
  uint8_t siteCount = 0;
  uint8_t storeSite = 0;        // STEP_STORE
  uint8_t compare = 0;          // STEP_BRANCH: the comparison's opcode (0: the truth value left);
                                // STEP_CASES: OP_SEQ once found that every case tests equality
                                // and jumps when it holds (0: not looked at yet)
  bool jumpIfTrue = false;      // STEP_BRANCH: bt (else bf)
  bool leftInt = false;         // STEP_BRANCH: the compared items are raw ints
  bool rightInt = false;
  bool resultInt = false;       // STEP_STORE: the stored item is a raw int
  bool storeIsFirstRead = false;  // STEP_STORE: the stored variable is the first node's, read first
  bool storeElement = false;    // STEP_STORE: into an element (the value, the selector and the index
                                // are the items left, from the bottom)
  bool storeField = false;      // STEP_STORE: into the whole user variable fieldId of the instance the
                                // raw int item on top names (the value is the item under it)
  int32_t fieldId = 0;           // (STEP_NATIVE with nativeJoinText: the raw text's string index)
  bool general = false;         // nodes other than constants, whole variables and operators
  uint8_t returnOp = 0;         // STEP_RETURN: the operator on the stack's two values, or 0
  // STEP_NATIVE: constants among its items: 0 none, 1 reals only (constants made values), 2 texts
  // too (STEP_NODE_TEXT)
  uint8_t nativeConsts = 0;
  // STEP_NATIVE of a pair (kVMFusePair), both calls: the first of the nodes that are each an item
  // of their own and a leaf (a whole variable, a constant or a constant text), in order, up to the
  // last node; the nodes before it leave the items under those. Set when the pair is found; sits
  // where the struct had padding.
  uint8_t nativeLeafFrom = 0;
  int32_t peak = 0;             // the most stack bytes the covered words hold before any of them
  int32_t callNumber = 0;       // STEP_CALL: the call word's function number (a script's)
  int32_t argc = 0;             // STEP_CALL: the argument count
  bool callVars = false;        // STEP_CALL: whole variables among the arguments
  // STEP_NATIVE whose successor is a STEP_JOIN_TOP: the step covers the push.s of the raw text
  // before the call's items too (the text's string index in fieldId). It stands beside the call's
  // own step (at the push's pc) and runs only with the join (kVMFuseJoin). Sits in padding.
  bool nativeJoinText = false;
  // STEP_STORE run by the lean field routine: the step at `next` (followNext) runs by it too and
  // names its instance by the variable this one names its instance by, which this one does not
  // store into, so that it goes on from the instance this one found (VM_Steps.cpp). Sits in
  // padding.
  bool followSameInstance = false;
  // STEP_LOOP_VAR: the counter is the test's right operand and the limit its left (`i <= j` after
  // `j -= 1`). Sits in padding.
  bool counterRight = false;
  // The step at `next` (its place: VM_StepPlace) once the step loop found it, or 0; the same for
  // `target` in targetStep. Both sit where the struct had padding.
  int32_t nextStep = 0;
  // STEP_CALL: the callee's code entry and words as last checked, the steps of those words once
  // found (null before), and g_VM.scriptGeneration then: while it has not moved the step calls
  // them without looking the script or its steps up.
  union {
    CCode* callee = nullptr;
    // A return step whose value a routine of its own takes (VM_Steps.cpp: GiveReturnRoutine): the
    // routine.
    void (*returnRoutine)();
  };
  const VMBuffer* calleeWords = nullptr;
  uint64_t calleeGeneration = 0;
  union {
    VMDecoded* calleeSteps = nullptr;
    // STEP_CASES: its cases (VMDecoded::cases from caseFirst on), once its form is chosen.
    VMCase* caseList;
  };
  int32_t testPc = 0;           // STEP_LOOP, STEP_LOOP_BODY: the test's first word (where the b goes)
  // STEP_LOOP_BODY: the body's own step (its place), the increment's first word (the loop
  // step's pc), the body's last word, the loop variable's site, its operator (add or sub) and
  // constant, and the test's constant; the rest of the loop's end as in STEP_LOOP.
  int32_t body = 0;
  int32_t loopPc = 0;
  int32_t bodyLastPc = 0;
  uint8_t loopSite = 0;
  uint8_t loopOp = 0;
  bool loopReady = false;  // STEP_LOOP_BODY: its operations are built (chain) and it can run
  bool loopInts = false;   // and its constants allow running it on whole numbers
  uint32_t loopReads = 0;  // STEP_LOOP_BODY: the sites read (bit per site)
  uint32_t loopConsts = 0;  // the constant nodes (bit per node), chosen with the operations
  uint8_t storeFrom = 0;    // the registers holding the stored value and the loop variable
  uint8_t loopFrom = 0;     // once the body is stored
  bool loopOneList = false;  // every site is in the same list (so no two name the same node)
  // STEP_STORE, STEP_BRANCH and STEP_JUMP (which have no loop) in their place, STEP_SCAN_LOOP
  // (which has no limit, and ends at its target) in loopLimit's: the step at `next` and the one at
  // `target` that the step's routine goes on into once it ran (the step loop's
  // next step, run there without going back to the loop), or null. Set by the translator for a
  // step standing after this one in the code, at most kVMFollowDepth in a row; a step's first run
  // keeps those whose routine makes what the step loop would make of them (see VM_Steps.cpp).
  union {
    double loopBy = 0.0;
    VMStep* followNext;
  };  // STEP_SELECT_RETURN has followTarget alone: the next step of its chain (see its kind).
  union {
    double loopLimit = 0.0;
    VMStep* followTarget;
  };
  // STEP_ELEMENT_LOOP whose body starts with `y = y +/- k` (preOp not 0): y's site, the operator
  // and k, the increment's last word and the element step's first word.
  uint8_t preSite = 0;
  uint8_t preOp = 0;
  // STEP_SCAN_LOOP run by its counted form (whole constants; see ScanRoutine) in their place: the
  // constant added to the counter for the element's index, and the counter's signed step.
  union {
    int32_t preLastPc = 0;
    int32_t scanOffset;
  };
  union {
    int32_t elementPc = 0;
    int32_t scanBy;
  };
  int32_t targetStep = 0;  // (with nextStep above)
  double preBy = 0.0;
  // STEP_CASES: the first of its cases in VMDecoded::cases, how many, whether they are texts, and
  // whether the b to the default follows them.
  int32_t caseFirst = 0;
  uint8_t caseCount = 0;
  bool caseTexts = false;
  bool caseDefault = false;
  // STEP_NATIVE, STEP_CALL with callVars: per argument (in the order pushed), the node leaving it.
  uint8_t argNodes[kVMStepMaxNodes] = {};
  // STEP_CASES: the lean routine its form takes (VMCaseForm), chosen with `compare` at its first
  // run; sits where the struct had padding.
  uint8_t caseForm = 0;
  int32_t returnLastPc = 0;     // STEP_TEST_RETURN: the return's ret word
  int32_t returnNext = 0;       // STEP_TEST_RETURN: the word after it
  int32_t pc = 0;               // the first word covered
  int32_t lastPc = 0;           // the last word covered (the pop or the branch)
  int32_t next = 0;             // the word after the step
  int32_t target = 0;           // STEP_BRANCH, STEP_JUMP(_DISCARD): where the branch goes (checked in range)
  // Element steps and lean stores of three operators: the run of steps (its mark) that found every
  // site as the step's checked form needs it. Planned built-in call steps: the run that found their
  // built-in callable the planned way.
  uint64_t ready = 0;
  void (*handler)() = nullptr;    // the fast loop's routine for the step's shape, chosen at its first run
  uint8_t shape = 0;              // the fast loop's inline case for the step, chosen with the routine
  // For a step run through its routine (no inline shape): guard failures (those at the message
  // pump's branch aside), and how many more times it is passed over (its words run one by one)
  // once kVMStepMissLimit of them have come: a step whose guards keep failing (a text where it reads reals) costs little more than
  // its words, and is tried again now and then.
  uint16_t misses = 0;
  uint16_t rest = 0;
  VMNode nodes[kVMStepMaxNodes];
  VMVarSite sites[kVMStepMaxNodes + 1];
  VMChainOp chain[kVMChainMaxOps];  // the register form, when the step runs as one (a built-in call
                                    // step: its lean unit's plan, kVMFusePlanned)
  // While the step is passed over (rest not 0): its own routine and inline shape.
  void (*restHandler)() = nullptr;
  uint8_t restShape = 0;
  // The items the step takes off the stack (its STEP_NODE_STACK nodes, nodes 0 to taken - 1):
  // only branch steps, stores into a whole variable, built-in calls and script calls take any
  // (and STEP_JOIN_TOP, which has no nodes: its two items are a whole value and a raw text).
  uint8_t taken = 0;
  uint8_t nativeItems = 0;  // STEP_NATIVE, STEP_CALL: the items it pushes (argc arguments on top; 0 for a
                            // script call pushing its arguments only)
  bool nativeGoesOn = false;  // STEP_NATIVE: a step starts at the call's successor
  // STEP_CASES of one whole variable: from where the tests go on to the switch's popz.v, every
  // word is in a store, branch or jump step of its own items that jumps no further than that
  // popz.v, so nothing reads the value pushed under them before the popz.v drops it (or a stop
  // releases it): a text is pushed as real 0, owning nothing, rather than as a copy.
  bool valueUnread = false;
  // STEP_NATIVE: whether the step at the call's successor may run as one unit with the call (a
  // popz of the result, or a step taking the result and items pushed under the call's arguments
  // only), once looked at (fuseState not kVMFuseUnseen): 1 + its index in VMDecoded::steps, or 0
  // (also for an index past what the field holds). Both fit where the struct had padding: its
  // size stays (the step loop's index arithmetic depends on it).
  // STEP_CALL run by RunCallWithVariables: kVMFusePlanned and above once its items' plan is in
  // `chain`, the value telling its count of items and the plan's form (VM_Steps.cpp: a script
  // call's plan), kVMFuseSeen where it has none.
  uint8_t fuseState = kVMFuseUnseen;
  uint16_t fuseWith = 0;
};

// How many locals the store steps of a translation add before it groups its local sites.
constexpr int32_t kVMLocalsBeforeSharing = 32;

// The sites of one local variable among VMDecoded::localSites: the entries from `first` to before
// `last`. A group has an even count of entries: a group of an odd count of sites lists its last
// site twice.
struct VMLocalGroup {
  VMVarSite* const* first = nullptr;
  VMVarSite* const* last = nullptr;
};

struct VMDecoded {
  const uint32_t* words = nullptr;  // the words and size it was translated from
  int32_t size = 0;
  GrowArray<VMStep> steps;
  // per byte of the code: the place of the step starting there (VM_StepPlace), or 0 (always 0
  // where no word starts); one entry more for the end of the code, where a STEP_EXIT stands when
  // the code is a whole number of words. Any pc in [0, size] is read as it is, with no shift and
  // no alignment test. (While VMTranslate runs, before its last pass, it holds one entry a word
  // and step numbers.)
  GrowArray<int32_t> stepAt;
  GrowArray<VMCase> cases;    // the case tests of STEP_CASES steps
  GrowArray<int32_t> caseTables;  // the tables of switches on integer constants (kVMCaseTableSpan)
  // The sites naming a local variable (SITE_LOCALS, a user id) that had found its node by the
  // time the table was built, grouped by the variable's id, one group per id: when a run of steps
  // adds a local, every site of its group takes the new node and the run's mark, as its own first
  // look-up in the run would. Steps overlap (one may start at any word), so most sites never run:
  // the table is built once kVMLocalsBeforeSharing locals were added by these steps, from the sites
  // that ran by then (the steps never move once translated).
  GrowArray<VMVarSite*> localSites;
  GrowArray<VMLocalGroup> localGroups;
  // The same for the user variables of the other lists a step names by its selector alone
  // (VMVarSite::listGroup), one group per list kind and id, built with the local groups: when a
  // look-up of the element steps finds such a variable's node, every site of its group takes the
  // node and the run's mark (the lists, and so the node a variable's site finds, stay the same
  // while the mark holds).
  GrowArray<VMVarSite*> listSites;
  GrowArray<VMLocalGroup> listGroups;
  int32_t localsAdded = 0;  // locals added by store steps, up to kVMLocalsBeforeSharing
  // The step at the code's first word is a return (STEP_RETURN of one value, STEP_SELECT_RETURN):
  // a call of the code may be made without entering it (VM_StepRoutines.h: FoldLeafCall).
  bool startsWithReturn = false;
};

// A step's place, as VMDecoded::stepAt, VMStep::nextStep, targetStep and body hold it: its byte
// offset in VMDecoded::steps plus one step's size, so that 0 names no step and the step is reached
// by one addition. `number` is 1 + the step's index, at most kVMMaxSteps (a translation holds no
// more steps, so every place fits).
constexpr int32_t kVMMaxSteps = static_cast<int32_t>(INT32_MAX / sizeof(VMStep)) - 1;
constexpr int32_t VM_StepPlace(int32_t number) { return number * static_cast<int32_t>(sizeof(VMStep)); }
// 1 + the index of the step at `place` (0 for none).
constexpr int32_t VM_StepNumber(int32_t place) { return place / static_cast<int32_t>(sizeof(VMStep)); }
// The step at `place` (not 0) among `steps` (VMDecoded::steps).
inline VMStep& VM_StepAt(VMStep* steps, int32_t place) {
  // (widened before the subtraction, which then folds into the address)
  const intptr_t offset = static_cast<intptr_t>(place) - static_cast<intptr_t>(sizeof(VMStep));
  return *reinterpret_cast<VMStep*>(reinterpret_cast<char*>(steps) + offset);
}

// The decoded steps of a code buffer, translated now when it has none or its words changed.
VMDecoded* VMDecodedFor(VMBuffer* code);
// Translates the words into `out` (which must be empty). Any words are accepted: what is not
// understood gets no step.
void VMTranslate(const uint32_t* words, int32_t size, VMDecoded* out);
// Groups the sites of the steps that name a local variable (SITE_LOCALS, a user id) and have found
// a node by then, by the variable (VMDecoded::localSites, localGroups), and gives each its group
// (VMVarSite::localGroup). A variable whose group would be numbered past what localGroup holds
// keeps 0 there. Once per translation: the table is not built again. The sites of the user
// variables of the other lists a selector names (VMDecoded::listSites, listGroups) are grouped
// then too, by list kind and id (VMVarSite::listGroup).
void VMGroupLocalSites(VMDecoded* decoded);
// A local just added to the running code's locals list `list` by a store step through its site
// `stored`: the site keeps the new node with `stamp`, the run's mark, and so does every site of
// the variable's group in the running steps, as its own first look-up in the run would have found
// them (the node stays the variable's while the mark holds), so that the call's later reads of it
// find it at once. The group is the stored site's, of the translation holding `step` (the step
// running); when none is found, only the stored site keeps the node. Before the translation's sites
// are grouped, the local is counted towards kVMLocalsBeforeSharing instead. Always true: it ends the
// store's success.
bool VMShareNewLocal(const VMStep& step, VMVarSite& stored, const CVariableList* list, VariableNode* node,
                     uint64_t stamp);
// Frees a translation (null does nothing).
void VMFreeDecoded(VMDecoded* decoded);
