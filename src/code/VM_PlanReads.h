// What the planned runs (VM_StepsPlans.cpp: the lean unit's plan; VM_StepsCalls.cpp: a script
// call's plan) share: the codes of a planned item's forms, where a plan finds its sites, the
// leaves a plan is built from, and the reads of a planned item's whole variable (PlanSite and the
// routines it calls). Internal to those two files; nothing else includes it. As for
// VM_StepReads.h, each file keeps its own copy (internal linkage). Everything here runs on the
// main thread, which is the only one that runs script code.
#pragma once

#include <cstdint>

#include "code/VM_Decoded.h"
#include "code/VM_StepReads.h"

namespace vmrun {

namespace {

// An item's form (its chain slot's code): a variable (site in `left`), a constant (leftConst), or
// an operator (opcode in `dst`) on two leaves, each a variable (site in `left`, `right`) or a
// constant (leftConst, rightConst; kLeanPlanConstLeft, kLeanPlanConstRight in `divisor`). `magic`
// holds where the sites lie in the step's sites as byte offsets (PlanSiteOffsets), the left one
// in its low half, so that a read finds its site without working the index out.
constexpr uint8_t kLeanPlanVar = 1, kLeanPlanConst = 2, kLeanPlanOp = 3;
constexpr uint32_t kLeanPlanConstLeft = 1, kLeanPlanConstRight = 2;
constexpr uint64_t PlanSiteOffsets(uint8_t left, uint8_t right) {
  return (static_cast<uint64_t>(left) * sizeof(VMVarSite)) | ((static_cast<uint64_t>(right) * sizeof(VMVarSite)) << 32);
}
// The site at a byte offset PlanSiteOffsets gave.
[[gnu::always_inline]] inline VMVarSite& PlanSiteAt(VMStep& step, uint32_t offset) {
  return *reinterpret_cast<VMVarSite*>(reinterpret_cast<char*>(step.sites) + offset);
}

// A leaf of a planned item: a whole variable or a constant made a real (an int constant is one
// only as an operand, where the operator reads it as a double). False for any other node.
[[gnu::cold]] bool PlanLeaf(const VMNode& n, bool operand, uint8_t* site, double* constant, bool* isConst) {
  if (n.kind == STEP_NODE_VAR && n.micro == kMicroVar) {
    *site = n.site;
    *isConst = false;
    return true;
  }
  *isConst = true;
  if (n.kind == STEP_NODE_DOUBLE && n.micro == kMicroDouble) {
    *constant = n.d;
    return true;
  }
  if (operand && n.kind == STEP_NODE_INT && n.micro == kMicroInt) {
    *constant = static_cast<double>(n.i);
    return true;
  }
  return false;
}

// A planned item's whole variable read as ReadSite reads it, for a site without the run's mark:
// an argument site first, as the sites of a called script's steps never hold the run's mark and
// most often read its arguments.
// The read of any other site is a routine of its own, so that an argument's read needs no frame.
[[gnu::noinline]] bool ReadPlanSiteListed(const StepContext& c, VMVarSite& site, double* out, StepReads* reads,
                                          uint32_t* kindWord) {
  return ReadSite(c, site, out, reads, nullptr, kindWord);
}
[[gnu::noinline]] bool ReadPlanSite(const StepContext& c, VMVarSite& site, double* out, StepReads* reads,
                                    uint32_t* kindWord) {
  if (site.epoch == c.argumentGeneration[0]) [[likely]] {  // as ReadSiteArgumentFirst tells it
    reads->any = true;
    const ScriptValue& slot = *site.argument;
    if (slot.Kind() != VALUE_REAL) return false;
    *out = slot.real;
    *kindWord = slot.kind;
    return true;
  }
  return ReadPlanSiteListed(c, site, out, reads, kindWord);
}

// A planned item's whole variable: a site with the run's mark read where it is, any other
// through ReadPlanSite. False where the read is not a real.
// kArguments: an argument site is read here too, and first (as ReadPlanSite reads it), for steps
// that most often run in a called script, where no site holds the run's mark.
// kOwnAnswer: ReadPlanSite answers into values of its own, copied to *out and *kindWord where it
// read, so that a caller's item whose address is taken only here may stay in a register.
// `found`, where given (holding null): the node read, where the read found one through the mark.
// kNoCall: any other site answers false, nothing read (so that the caller makes no call).
template <bool kArguments = false, bool kOwnAnswer = false, bool kNoCall = false>
[[gnu::always_inline]] inline bool PlanSite(const StepContext& c, VMVarSite& site, double* out, StepReads* reads,
                                            uint32_t* kindWord, VariableNode** found = nullptr) {
  if constexpr (kArguments) {
    if (site.epoch == c.argumentGeneration[0]) [[likely]] {  // as ReadSiteArgumentFirst tells it
      reads->any = true;
      const ScriptValue& slot = *site.argument;
      if (slot.Kind() != VALUE_REAL) return false;
      *out = slot.real;
      *kindWord = slot.kind;
      return true;
    }
  }
  if (site.stamp == c.stamp) [[likely]] {
    VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
    reads->any = true;
    reads->list = true;
    if (node->value.Kind() != VALUE_REAL) return false;
    *out = node->value.real;
    *kindWord = node->value.kind;
    if (found != nullptr) *found = node;
    return true;
  }
  if constexpr (kNoCall) return false;
  // (its own flags, so that the caller's stay out of memory on the marked path)
  StepReads slow;
  bool read;
  if constexpr (kOwnAnswer) {
    double got = 0.0;
    uint32_t gotKind = VALUE_REAL;
    read = ReadPlanSite(c, site, &got, &slow, &gotKind);
    if (read) {
      *out = got;
      *kindWord = gotKind;
    }
  } else {
    read = ReadPlanSite(c, site, out, &slow, kindWord);
  }
  reads->any |= slow.any;
  reads->list |= slow.list;
  return read;
}

// PlanSite for a site that holds the run's mark only: false, nothing called, for any other.
// Only a plain real's kind word (VALUE_REAL, nothing in its upper byte) is taken, so that the
// kind word answered is known to be VALUE_REAL and needs no register; a real with more in its
// kind word answers false too (the caller's general path copies it).
[[gnu::always_inline]] inline bool MarkedPlanSite(const StepContext& c, const VMVarSite& site, double* out,
                                                  StepReads* reads, uint32_t* kindWord) {
  if (site.stamp != c.stamp) return false;
  const VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
  reads->any = true;
  reads->list = true;
  if (node->value.kind != VALUE_REAL) return false;
  *out = node->value.real;
  *kindWord = VALUE_REAL;
  return true;
}

}  // namespace

}  // namespace vmrun
