/*
 * Turns debugger code addresses into instruction words and keeps g_VM.breakpoints, where each slot
 * pairs a code word with the instruction saved from it. Adding and removing only use slots below
 * kUsableSlots. Applying and restoring write the break word or the saved word over every slot that
 * has an address.
 */
#include "code/VM_Breakpoints.h"

#include <cstring>

#include "code/Code_Main.h"
#include "code/VM_Format.h"
#include "code/VM_State.h"
#include "debug/Debug_State.h"

namespace {

// The last slot is never handed out, so its index can be kBreakpointNone.
constexpr int32_t kUsableSlots = kBreakpointSlots - 1;

// The instruction at `word`: the saved one when a breakpoint's break word is there.
uint32_t InstructionAt(const uint32_t* word) {
  // While breakpoints are applied, the code holds the break word. Reading the saved instruction
  // keeps the operand sizes right.
  for (const BreakpointSlot& slot : g_VM.breakpoints) {
    if (slot.address == word) return slot.savedWord;
  }
  return *word;
}

}  // namespace

uint32_t* VMResolveCodeAddress(uint64_t address) {
  const uint64_t entryId = address >> 32;
  const uint32_t offset = static_cast<uint32_t>(address);
  // Id 0 is refused because VMCodeAddress adds 1 to the index.
  if (entryId == 0 || entryId > static_cast<uint64_t>(INT32_MAX)) return nullptr;
  const char* name = nullptr;
  uint32_t* words = nullptr;
  int32_t size = 0;
  if (!Code_DebugEntry(static_cast<int32_t>(entryId - 1), &name, &words, &size) || (offset & 3) != 0) return nullptr;
  // The whole word must lie inside the entry: for a size of 8, only offsets 0 and 4 pass.
  if (int64_t{offset} + 4 > size) return nullptr;
  // Walk the instructions from the start: an operand word is no place for a break word.
  int64_t pc = 0;
  while (pc < offset) {
    const uint32_t word = InstructionAt(words + pc / 4);
    const uint8_t opcode = WordOpcode(word);
    // If the instruction at 0 takes 4 operand bytes, the next instruction starts at 8. Offset 4 is
    // then skipped and refused below.
    pc += 4 + (IsOperandForm(opcode) ? VMOperandSize(WordT1(word)) : 0);
  }
  if (pc != offset) return nullptr;
  return words + offset / 4;
}

int32_t VMAddBreakpoint(uint64_t address) {
  for (int32_t i = 0; i < kUsableSlots; ++i) {
    // A repeated address answers its existing slot instead of saving the word twice.
    if (g_VM.breakpoints[i].address != nullptr && g_VM.breakpoints[i].id == address) return i;
  }
  uint32_t* word = VMResolveCodeAddress(address);
  // A word that is already the break word would be saved as an instruction and later written back
  // by restore.
  if (word == nullptr || *word == kBreakpointWord) return kBreakpointNone;
  for (int32_t i = 0; i < kUsableSlots; ++i) {
    BreakpointSlot& slot = g_VM.breakpoints[i];
    if (slot.address != nullptr) continue;
    // Only the word is saved here; the code changes when VMApplyBreakpoints runs.
    slot = BreakpointSlot{*word, word, address};
    return i;
  }
  return kBreakpointNone;
}

int32_t VMRemoveBreakpoint(uint64_t address) {
  for (int32_t i = 0; i < kUsableSlots; ++i) {
    BreakpointSlot& slot = g_VM.breakpoints[i];
    if (slot.address == nullptr || slot.id != address) continue;
    // While lifted, the code already holds the saved word.
    if (*slot.address == kBreakpointWord) *slot.address = slot.savedWord;
    slot = BreakpointSlot{0, nullptr, 0};
    return i;
  }
  return kBreakpointNone;
}

void VMClearBreakpoints() {
  for (BreakpointSlot& slot : g_VM.breakpoints) slot = BreakpointSlot{0, nullptr, 0};
}

void VMApplyBreakpoints() {
  for (BreakpointSlot& slot : g_VM.breakpoints) {
    if (slot.address != nullptr) *slot.address = kBreakpointWord;
  }
}

void VMRestoreBreakpoints() {
  for (int32_t i = kBreakpointSlots - 1; i >= 0; --i) {
    const BreakpointSlot& slot = g_VM.breakpoints[i];
    if (slot.address != nullptr) *slot.address = slot.savedWord;
  }
}

void VMLiftAndClearBreakpoints() {
  // Restoring must come first, because clearing drops the saved words.
  VMRestoreBreakpoints();
  VMClearBreakpoints();
}

void VMDisconnectDebugger() {
  VMLiftAndClearBreakpoints();
  Debug_NoteDisconnect();
}
