// The breakpoint table: words the debugger has replaced with the break word. Applying writes the
// break word over every set slot's instruction; restoring puts the saved instructions back. The
// debugger link (debug/Debug_NetworkInterface.h) fills the table through VMAddBreakpoint and
// VMRemoveBreakpoint, and lifts the break words around each of its polls, so the words are the
// saved ones whenever the link reads or sets them.
//
// A code address is an id, never a pointer: (code index + 1) << 32 plus the byte offset of an
// instruction in that entry of the debugger's code list (Code_DebugEntry, code/Code_Main.h). Main
// thread, or the link's worker thread while a dialog holds the main thread.
#pragma once

#include <cstdint>

constexpr int32_t kBreakpointSlots = 256;
// Adding and removing use slots 0 to 254; 255 answers "not recorded" / "not found".
constexpr int32_t kBreakpointNone = 255;

struct BreakpointSlot {
  uint32_t savedWord;   // the instruction the break word replaces
  uint32_t* address;    // the word in the code, null when the slot is free
  uint64_t id;          // the code address the debugger named it by
};
// The table itself is g_VM.breakpoints (code/VM_State.h).

// The code address of byte `offset` of code entry `codeIndex`.
constexpr uint64_t VMCodeAddress(int32_t codeIndex, uint32_t offset) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(codeIndex) + 1) << 32) | offset;
}
// The word a code address names: a live entry of the debugger's code list, an offset that is 4-aligned,
// inside the entry and on an instruction boundary (operands are not instructions). Null otherwise.
uint32_t* VMResolveCodeAddress(uint64_t address);

// Records a breakpoint: the slot that already holds the address, else the first free slot of
// 0..254 with the word now there. 255, and nothing written, for an address VMResolveCodeAddress
// refuses, a word that is the break word already, or a full table.
int32_t VMAddBreakpoint(uint64_t address);
// Frees the first slot of 0..254 holding the address, putting its saved word back if the break
// word is there; the slot, or 255 when none held it.
int32_t VMRemoveBreakpoint(uint64_t address);
// Frees every slot (saved word 0, no address), leaving the words in the code as they are: only
// for a table whose addresses no longer point at live code (start-up).
void VMClearBreakpoints();
// Every set slot's saved instruction goes back in place, then every slot is freed.
void VMLiftAndClearBreakpoints();
// A debugger disconnect: VMLiftAndClearBreakpoints (freeing the slots alone would leave break
// words in the code with nothing left to say what they replaced), and the debugger's connection,
// step and break request are cleared.
void VMDisconnectDebugger();
// Writes the break word over the instruction of every set slot.
void VMApplyBreakpoints();
// Puts the saved instruction of every set slot back in place, slot 255 down to slot 0.
void VMRestoreBreakpoints();
