// The machine's computing instructions: binary operators, unary operators, comparisons and type
// conversion. Each reads its operand types from the instruction word, consumes its operands
// from the stack and leaves the result in their place.
#pragma once

#include <cstdint>
#include <cstring>

#include "code/VM_Arith.h"
#include "code/VM_Exec.h"
#include "code/VM_Format.h"
#include "platform/MemoryManager.h"

// The longest text a script operator builds (joining, repetition); a longer result is refused
// with the operator's error below, by the machine, the compiler's folding and the tree
// interpreter alike.
constexpr int64_t kVMMaxTextLength = static_cast<int64_t>(INT32_MAX) - 64;
constexpr const char* kVMRepeatTooLong = "DoMul :: Execution Error - repeated text too long";
constexpr const char* kVMJoinTooLong = "DoAdd :: Execution Error - joined text too long";

// The two texts (null is empty) joined in a new block the caller owns; null where the joined text
// would be longer than kVMMaxTextLength.
[[gnu::always_inline]] inline char* VMJoinTexts(const char* left, const char* right) {
  const size_t leftLength = left != nullptr ? std::strlen(left) : 0;
  const size_t rightLength = right != nullptr ? std::strlen(right) : 0;
  if (static_cast<int64_t>(leftLength + rightLength) > kVMMaxTextLength) return nullptr;
  char* text = MemoryManager::NewText(leftLength + rightLength);
  if (leftLength > 0) std::memcpy(text, left, leftLength);
  if (rightLength > 0) std::memcpy(text + leftLength, right, rightLength);
  return text;
}

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// slt, sle, seq, sne, sge and sgt: the opcode chooses the comparison.
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
