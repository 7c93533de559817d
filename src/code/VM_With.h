// With-blocks: pushenv chooses the instances an instance selector names and starts the first
// pass of the body with the first of them as self and the entering instance as other; popenv
// moves to the next one or ends the block and restores self and other.
//
// The block's state is a record of 4-byte items on the value stack (top item first):
//   single: 0, saved other, saved self
//   pair:   the second instance, 0, saved other, saved self
//   list:   -1, entries left, list block, saved other, saved self
// Items that stand for an instance or for the list block are references into the run's
// reference table; a list block holds one pointer-sized entry per instance, entry 0 the number of
// entries in place of an instance, and is walked from its end.
#pragma once

#include <cstdint>

#include "code/VM_Exec.h"

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// The next instance of a pass over a list whose record is at the top of the stack (sp), as popenv
// moves to it: the entry taken off the record, and the instance answered (the caller makes it
// self and jumps back to the body). Null, with nothing changed, when the top is no list's record,
// the list is at its end or its next entry is null: popenv itself then runs.
CInstance* VMWithNextInstance(VMExecContext* context, uint8_t* sp);
