// The two halves of a script call the decoded steps make on every call and return, inline so
// that the step loop runs them without a call: laying the caller's frame and switching to the
// callee (EnterScriptWithReals), and unwinding the frame back to the caller (UnwindFrame). The
// frame's layout is VMCallFrame (code/VM_Exec.h); EnterScript (code/VM_Stack.h) lays the same
// frame over arguments pushed on the stack. Used by the machine's own files only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "code/Code_Main.h"
#include "code/VM_Exec.h"
#include "code/VM_Machine.h"
#include "code/VM_Stack.h"
#include "debug/Debug_State.h"
#include "debug/Profiler.h"

namespace vm {

// The two groups of context fields a frame keeps as they lie in the context: the code's entry
// and words, and the self, other and locals.
struct VMFrameGroups {
  static constexpr size_t kCodeBytes = offsetof(VMCallFrame, code) + sizeof(VMCallFrame::code);
  static constexpr size_t kInstanceBytes = offsetof(VMCallFrame, locals) + sizeof(VMCallFrame::locals) -
                                          offsetof(VMCallFrame, self);
  static_assert(offsetof(VMCallFrame, entry) == 0 && offsetof(VMCallFrame, code) == 8, "the frame's code group");
  static_assert(offsetof(VMExecContext, code) - offsetof(VMExecContext, entry) == 8,
                "the context's code group in the frame's order");
  static_assert(offsetof(VMCallFrame, other) - offsetof(VMCallFrame, self) == 8 &&
                    offsetof(VMCallFrame, locals) - offsetof(VMCallFrame, self) == 16 &&
                    offsetof(VMExecContext, other) - offsetof(VMExecContext, self) == 8 &&
                    offsetof(VMExecContext, locals) - offsetof(VMExecContext, self) == 16,
                "the instance group in the same order in both");
};

// Copies `count` argument slots of 16 bytes; one, the usual count, without a loop.
[[gnu::always_inline]] inline void CopySlots(uint8_t* to, const uint8_t* from, int32_t count) {
  if (count == 1) {
    std::memcpy(to, from, 16);
    return;
  }
  for (int32_t i = 0; i < count; ++i) std::memcpy(to + i * 16, from + i * 16, 16);
}

// Copies `count` (at most four) argument slots of 16 bytes, without a loop; none, a call from
// code that takes no arguments, tested first.
[[gnu::always_inline]] inline void CopyFewSlots(uint8_t* to, const uint8_t* from, int32_t count) {
  if (count == 0) return;
  switch (count) {
    case 4: std::memcpy(to + 48, from + 48, 16); [[fallthrough]];
    case 3: std::memcpy(to + 32, from + 32, 16); [[fallthrough]];
    case 2: std::memcpy(to + 16, from + 16, 16); [[fallthrough]];
    case 1: std::memcpy(to, from, 16); [[fallthrough]];
    default: break;
  }
}

// Writes a real with its kind word (its spare word 0) into the argument slot at `slot`.
// The spare word and the kind word go in as one 8-byte store.
[[gnu::always_inline]] inline void WriteRealSlot(uint8_t* slot, double real, uint32_t kind) {
  static_assert(offsetof(ScriptValue, kind) == offsetof(ScriptValue, flags) + 4, "the kind word after the spare word");
  Store(slot + offsetof(ScriptValue, real), real);
  Store(slot + offsetof(ScriptValue, flags), uint64_t{kind} << 32);
}

// Whether the argument slot at `slot` owns something: a text or an array (kinds 1 and 2).
[[gnu::always_inline]] inline bool SlotOwns(const uint8_t* slot) {
  return (Load<uint32_t>(slot + offsetof(ScriptValue, kind)) & kValueKindMask) - 1u <= 1u;
}

// The argument slots of a call of `argc` reals (in the order pushed, with their kind words when
// `kinds` is not null) over `used` slots in use, the caller's already saved: the reals written in,
// the slots past them up to `used` made real 0. Out of line: one argument over at most one slot,
// the usual call, is written inline (EnterScriptWithReals).
void WriteArgumentSlots(int32_t argc, int32_t used, const double* arguments, const uint32_t* kinds);
// WriteArgumentSlots for one real (its kind word VALUE_REAL), taken by value.
void WriteArgumentSlotsOfOne(double real, int32_t used);

// WriteArgumentSlots inline, for the call paths kept out of the step loop: each argument's slot
// written whole (payload, spare word 0, kind word), the slots past them up to `used` zeroed.
// kFew: the caller knows both counts are at most four.
template <bool kFew = false>
[[gnu::always_inline]] inline void WriteArgumentSlotsInline(int32_t argc, int32_t used, const double* arguments,
                                                           const uint32_t* kinds) {
  uint8_t* slots = reinterpret_cast<uint8_t*>(g_VM.argumentSlots);
  // The last pushed is argument0.
  const double* real = arguments + argc - 1;
  static_assert(4 <= kArgumentSlotCount, "four slots cleared whole");
  if (kFew || (argc <= 4 && used <= 4)) {
    // The usual call, without loops: the few slots cleared whole where the caller used more
    // than the arguments take, then each argument's slot written whole.
    const uint32_t* kind = kinds != nullptr ? kinds + argc - 1 : nullptr;
    auto write = [&](int32_t i) {
      Store(slots + i * 16 + offsetof(ScriptValue, real), real[-i]);
      Store(slots + i * 16 + offsetof(ScriptValue, flags),
            uint64_t{kind != nullptr ? kind[-i] : uint32_t{VALUE_REAL}} << 32);
    };
    if (used > argc) std::memset(slots, 0, 4 * 16);
    switch (argc) {
      case 4: write(3); [[fallthrough]];
      case 3: write(2); [[fallthrough]];
      case 2: write(1); [[fallthrough]];
      case 1: write(0); [[fallthrough]];
      default: break;
    }
    return;
  }
  if (kinds == nullptr) {
    for (int32_t i = 0; i < argc; ++i) WriteRealSlot(slots + i * 16, real[-i], VALUE_REAL);
  } else {
    const uint32_t* kind = kinds + argc - 1;
    for (int32_t i = 0; i < argc; ++i) WriteRealSlot(slots + i * 16, real[-i], kind[-i]);
  }
  for (int32_t i = argc; i < used; ++i) std::memset(slots + i * 16, 0, 16);
}

// The argument slots back as the caller had them at a return, `used` slots in use by the callee:
// what the callee's slots own released, the caller's `saved` slots copied back from `savedSlots`
// and the others up to `used` made real 0. Out of line: one slot in use, the usual return, is
// handled inline (UnwindFrame).
void RestoreArgumentSlots(int32_t used, const uint8_t* savedSlots, int32_t saved);
// Releases what the first `used` argument slots own (texts and arrays), leaving their bytes.
void ReleaseArgumentSlots(int32_t used);

// RestoreArgumentSlots inline for a callee of at most four slots in use, all holding reals (which
// own nothing; the slots past `used` are all zero, so the four kind words are tested at once),
// returning to a caller of at most four: the four slots cleared whole, then the caller's copied
// back. False, nothing changed, for any other return. (The two counts are tested at once, or-ed:
// four with one to three goes the out-of-line way too.)
[[gnu::always_inline]] inline bool RestoreFewArgumentSlots(int32_t used, const uint8_t* savedSlots, int32_t saved) {
  static_assert(4 <= kArgumentSlotCount && VALUE_REAL == 0, "four slots read and cleared, a real's kind is 0");
  uint8_t* slots = reinterpret_cast<uint8_t*>(g_VM.argumentSlots);
  if (static_cast<uint32_t>(used | saved) > 4u) return false;
  const uint32_t kinds = Load<uint32_t>(slots + 0 * 16 + offsetof(ScriptValue, kind)) |
                         Load<uint32_t>(slots + 1 * 16 + offsetof(ScriptValue, kind)) |
                         Load<uint32_t>(slots + 2 * 16 + offsetof(ScriptValue, kind)) |
                         Load<uint32_t>(slots + 3 * 16 + offsetof(ScriptValue, kind));
  if ((kinds & kValueKindMask) != VALUE_REAL) return false;
  std::memset(slots, 0, 4 * 16);
  CopyFewSlots(slots, savedSlots, saved);
  return true;
}

// Writes the caller's record into the frame at `frame`, its call word at `callPc` and its next
// at `returnPc`, the mark its steps ran with (`callerStamp`, 0 from the words), and saves its
// argument slots below the high-water mark `used` there.
// kFew: at most four slots in use.
template <bool kFew = false>
[[gnu::always_inline]] inline void LayFrame(VMExecContext* c, uint8_t* frame, int32_t used, int32_t callPc,
                                            int32_t returnPc, uint64_t callerStamp) {
  uint8_t* savedSlots = frame + offsetof(VMCallFrame, arguments);
  // The record is written field by field in place.
#define FRAME_FIELD(field, value) Store(frame + offsetof(VMCallFrame, field), value)
  FRAME_FIELD(callPc, callPc);
  FRAME_FIELD(returnPc, returnPc);
  FRAME_FIELD(argumentCount, static_cast<int16_t>(g_VM.argumentCount));
  FRAME_FIELD(savedSlots, static_cast<int16_t>(used));
  FRAME_FIELD(frameDistance, static_cast<int32_t>(c->frame - frame));
  FRAME_FIELD(callerStamp, callerStamp);
#undef FRAME_FIELD
  const uint8_t* context = reinterpret_cast<const uint8_t*>(c);
  std::memcpy(frame + offsetof(VMCallFrame, entry), context + offsetof(VMExecContext, entry), VMFrameGroups::kCodeBytes);
  std::memcpy(frame + offsetof(VMCallFrame, self), context + offsetof(VMExecContext, self),
              VMFrameGroups::kInstanceBytes);
  const uint8_t* slots = reinterpret_cast<const uint8_t*>(g_VM.argumentSlots);
  if constexpr (kFew) {
    CopyFewSlots(savedSlots, slots, used);
  } else {
    CopySlots(savedSlots, slots, used);
  }
}

// Switches the context to the script's code, its frame laid at `frame`, with `kept` arguments.
// The frame's units keep their tags: no walk over items ever enters a frame (each walks from the
// stack top up to the current frame, and a frame's items are released before it is unwound),
// and once the frame is gone its units lie below the stack top, where every push writes and
// tags each unit before anything reads it.
// A call of the running entry (recursion) finds the code group in place already: an entry's words
// stay as they are while it runs.
// `kPcsSet`: the context's pc and nextPc become the callee's start, and its words and size the
// callee's. The step loop's calls leave them: the loop hands the callee's pcs to the word loop
// itself (RunSteps' *last and pc) and takes the callee's size from its steps, and every step that
// lets anything else read the context (a built-in call) sets the pcs first, and the words where
// the call may enter a script (VMReadCodeWords).
// `kNoProfiler`: the caller has seen that no profiler runs.
template <bool kPcsSet = true, bool kNoProfiler = false>
[[gnu::always_inline]] inline uint8_t* SwitchToScript(VMExecContext* c, uint8_t* frame, int32_t kept, CCode* code) {
  if (c->entry != code) {
    VMBuffer* words = code->m_code;
    c->entry = code;
    c->code = words;
    if constexpr (kPcsSet) {
      c->words = words->m_data;
      c->codeSize = words->m_size;
    }
  }
  c->frame = frame;
  if constexpr (kPcsSet) {
    c->pc = 0;
    c->nextPc = 0;
  }
  g_VM.argumentCount = kept;
  // The callee takes its locals list from the pool when it first touches a local (VMLocalsOf).
  c->locals = nullptr;
  ++c->callDepth;
  if (!kNoProfiler && g_profilerFlag.active) CProfiler::Push(kProfileKindCode, code->m_profileId);
  c->sp = frame;
  return frame;
}

// EnterScript for `argc` (at most kArgumentSlotCount) arguments that are reals computed by the
// caller and were never pushed, from the call word at `callPc` whose next is `returnPc` (the
// context's pc and nextPc are not read): the frame goes where EnterScript would lay it had they been
// pushed at sp, and the reals are written into the argument slots. They come in the order they
// would have been pushed: the last is argument0. With `kinds` (in the same order), each slot takes
// its kind word, as the copy a push of a whole variable makes keeps it. `callerStamp`: the mark
// the calling steps ran with, kept in the frame (LayFrame). Only the step loop calls here: the
// context's pc, nextPc, words and size are left as they were (SwitchToScript's kPcsSet).
// `kInlineSlots`: every count of arguments written inline (WriteArgumentSlotsInline), for callers
// that are out of the step loop's body. `kFew`: the caller has seen that at most four slots are
// in use and that no profiler runs, and passes at most four arguments: the entry makes no call.
template <bool kInlineSlots = false, bool kFew = false>
[[gnu::always_inline]] inline uint8_t* EnterScriptWithReals(VMExecContext* c, uint8_t* sp, int32_t callPc, int32_t returnPc,
                                                             uint64_t callerStamp, int32_t argc,
                                                             const double* arguments, CCode* code,
                                                             const uint32_t* kinds = nullptr) {
  const int32_t used = g_VM.argumentsUsed;
  // Where EnterScript lays the frame over `argc` arguments pushed at sp.
  uint8_t* frame = sp - kVMFrameSize;
  LayFrame<kFew>(c, frame, used, callPc, returnPc, callerStamp);
  // The caller's slots are saved: those past the arguments become real 0, and the arguments are
  // written over the others; one argument over at most one slot in use, the usual case, inline.
  if constexpr (kInlineSlots || kFew) {
    WriteArgumentSlotsInline<kFew>(argc, used, arguments, kinds);
  } else if (argc == 1 && used <= 1) [[likely]] {
    WriteRealSlot(reinterpret_cast<uint8_t*>(g_VM.argumentSlots), arguments[0],
                  kinds != nullptr ? kinds[0] : static_cast<uint32_t>(VALUE_REAL));
  } else {
    WriteArgumentSlots(argc, used, arguments, kinds);
  }
  g_VM.argumentsUsed = argc;
  return SwitchToScript<false, kFew>(c, frame, argc, code);
}

// EnterScriptWithReals for one real argument, `real`, as the call of one computed argument makes
// it: its slot written inline over at most one slot in use, the argument kept out of memory.
[[gnu::always_inline]] inline uint8_t* EnterScriptWithReal(VMExecContext* c, uint8_t* sp, int32_t callPc, int32_t returnPc,
                                                           uint64_t callerStamp, double real, CCode* code) {
  const int32_t used = g_VM.argumentsUsed;
  uint8_t* frame = sp - kVMFrameSize;
  LayFrame(c, frame, used, callPc, returnPc, callerStamp);
  if (used <= 1) [[likely]] {
    WriteRealSlot(reinterpret_cast<uint8_t*>(g_VM.argumentSlots), real, VALUE_REAL);
  } else {
    WriteArgumentSlotsOfOne(real, used);
  }
  g_VM.argumentsUsed = 1;
  return SwitchToScript<false>(c, frame, 1, code);
}

// Unwinds the current script frame: the callee's locals, references and argument slots are
// released and the caller's code, instances, locals, argument count and slots come back, with
// the context's pc and nextPc at the caller's call word and the one after it. Answers
// the frame's start (the caller's items continue at start + kVMFrameSize). The callee's items
// must have been released or moved first. `changedCode`, when given, receives the caller's code
// buffer where the caller runs another entry than the callee (its words may be the same), else
// null. `kInstancesKept`: self and other are known to be the caller's still (a return step's: no
// with pass of the callee is open), only the locals come back.
// `kPcsSet`: the context's pc and nextPc are written, and its words and size where the code
// changes; the step loop's returns leave them and take the caller's pcs from the frame's record,
// which the unwind leaves whole, and its size from its steps (RunSteps).
// `kFewSlotsInline`: a callee and caller of at most four slots each, all the callee's holding
// reals, have their slots restored inline too (RestoreFewArgumentSlots), for the step loop, whose
// calls most often pass a few arguments.
template <bool kInstancesKept = false, bool kPcsSet = true, bool kFewSlotsInline = false>
[[gnu::always_inline]] inline uint8_t* UnwindFrame(VMExecContext* c, VMBuffer** changedCode = nullptr) {
  uint8_t* frame = c->frame;
  // The record's fields are read in place.
#define FRAME_FIELD(field) Load<decltype(VMCallFrame::field)>(frame + offsetof(VMCallFrame, field))
  if (c->refs.live > 0) RefReleaseFrom(c, c->callDepth);
  if (c->locals != nullptr) VMReleaseLocals();
  if (g_profilerFlag.active) CProfiler::Pop();
  --c->callDepth;
  uint8_t* context = reinterpret_cast<uint8_t*>(c);
  // The caller's code group, unless it runs the same entry (SwitchToScript).
  const CCode* entry = FRAME_FIELD(entry);
  VMBuffer* code = nullptr;
  if (entry != c->entry) {
    // (a frame's code is the code its caller ran, which has words: VMExecute runs none without,
    // and no call enters a script without)
    code = FRAME_FIELD(code);
    c->entry = entry;
    c->code = code;
    if constexpr (kPcsSet) {
      c->words = code->m_data;
      c->codeSize = code->m_size;
    }
  }
  if (changedCode != nullptr) *changedCode = code;
  if constexpr (!kInstancesKept) {
    std::memcpy(context + offsetof(VMExecContext, self), frame + offsetof(VMCallFrame, self),
                VMFrameGroups::kInstanceBytes);
  }
  if constexpr (kPcsSet) {
    c->pc = FRAME_FIELD(callPc);
    c->nextPc = FRAME_FIELD(returnPc);
  }
  if constexpr (!kInstancesKept) c->frame = frame + FRAME_FIELD(frameDistance);
  g_VM.argumentCount = FRAME_FIELD(argumentCount);
  const int32_t saved = FRAME_FIELD(savedSlots);
  // The callee's slots are overwritten or zeroed next: only what they own needs releasing. One
  // slot in use, the usual case, inline.
  const int32_t used = g_VM.argumentsUsed;
  const uint8_t* savedSlots = frame + offsetof(VMCallFrame, arguments);
  if (used == 1) [[likely]] {
    ScriptValue& slot = g_VM.argumentSlots[0];
    // (one test for a real, the usual value; the others out of line)
    if ((Load<uint32_t>(reinterpret_cast<const uint8_t*>(&slot) + offsetof(ScriptValue, kind)) & kValueKindMask) !=
        VALUE_REAL) [[unlikely]] {
      ReleaseArgumentSlots(1);
    }
    // A caller of one slot, as a callee of one calling again (recursion), first.
    if (saved == 1) [[likely]] {
      std::memcpy(&slot, savedSlots, 16);
    } else if (saved == 0) {
      std::memset(&slot, 0, 16);
    } else {
      CopySlots(reinterpret_cast<uint8_t*>(g_VM.argumentSlots), savedSlots, saved);
    }
  } else if (!kFewSlotsInline || !RestoreFewArgumentSlots(used, savedSlots, saved)) {
    RestoreArgumentSlots(used, savedSlots, saved);
  }
  g_VM.argumentsUsed = saved;
  if constexpr (kInstancesKept) {
    // The caller's locals and frame written last, read from the record only now, so that a
    // caller reading them back from the context finds them in registers.
    c->locals = FRAME_FIELD(locals);
    c->frame = frame + FRAME_FIELD(frameDistance);
  }
#undef FRAME_FIELD
  // The frame's units were tagged raw when it was laid and nothing is pushed there while it lives.
  return frame;
}

// Pushes the value a return hands its caller where the unwound frame ends (`end`), on the stack
// the loop's machine `m` holds: the value written whole, its first unit tagged a value and the
// other three raw with one store.
[[gnu::always_inline]] inline uint8_t* PushReturned(const vmrun::Machine& m, uint8_t* end, const ScriptValue& value) {
  static_assert(TAG_VALUE == 1 && TAG_RAW == 0, "one little-endian word tags the value's four units");
  uint8_t* sp = end - 16;
  Store(sp, value);
  Store(m.TagAt(sp), uint32_t{TAG_VALUE});
  return sp;
}

}  // namespace vm
