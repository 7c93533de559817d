// The machine's number rules: what add, sub, mul, div, rem and mod give on reals and raw 32-bit
// ints, how the six comparisons decide on two numbers and on two texts, and what and, or, xor and the truth
// conversion give on truth values. The general handlers (VM_Ops.cpp), the
// word loop (VM_WordLoop.cpp), the decoded steps (VM_Steps.cpp) and the loop passes
// (VM_LoopPass.cpp) all compute through these functions, so every path gives the same bits.
//
// A function here answers false where the machine reports an error instead of a result (a
// division by zero); the caller then leaves the operator to the general handler, which reports
// it. Nothing here touches the stack, a variable or a lock; everything is safe on any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "code/VM_Format.h"
#include "platform/Numeric.h"

// Real divisors whose absolute value is below this are a division by zero.
constexpr double kVMDivideThreshold = 1e-10;

// The six comparisons on the difference g of two operands, with the epsilon band e: values
// whose difference lies within the band are equal. The opcode chooses the comparison.
[[gnu::always_inline]] inline bool VMCompareDifference(uint8_t opcode, double g, double e) {
  switch (opcode) {
    case OP_SLT: return g < -e;
    case OP_SLE: return g <= e;
    case OP_SEQ: return -e <= g && g <= e;
    case OP_SNE: return g < -e || g > e;
    case OP_SGE: return g >= -e;
    default: return g > e;
  }
}

// VMCompareDifference's answer as a 0/1 value computed without a branch, so that it costs no
// prediction where it follows the data: == and != test the difference's size against the band
// in one comparison (the same answers for any band, NaN and infinities included).
[[gnu::always_inline]] inline bool VMCompareDifferenceFlat(uint8_t opcode, double g, double e) {
  switch (opcode) {
    case OP_SLT: return g < -e;
    case OP_SLE: return g <= e;
    case OP_SEQ: return std::fabs(g) <= e;
    case OP_SNE: return std::fabs(g) > e;
    case OP_SGE: return g >= -e;
    default: return g > e;
  }
}

// The six comparisons on two texts (the opcode chooses), in strcmp order, with a null text equal
// to an empty one and, against a non-empty text, above it on either side.
inline bool VMCompareTexts(uint8_t opcode, const char* a, const char* b) {
  const bool emptyA = a == nullptr || *a == '\0', emptyB = b == nullptr || *b == '\0';
  int r;
  if (emptyA && emptyB) {
    r = 0;
  } else if (a == nullptr || b == nullptr) {
    r = 1;
  } else {
    r = std::strcmp(a, b);
  }
  switch (opcode) {
    case OP_SLT: return r < 0;
    case OP_SLE: return r <= 0;
    case OP_SEQ: return r == 0;
    case OP_SNE: return r != 0;
    case OP_SGE: return r >= 0;
    default: return r > 0;
  }
}

// and, or and xor (the opcode chooses) on two truth values: and and or take 1 as true, xor any
// value but 0; the result is 0 or 1.
[[gnu::always_inline]] inline int32_t VMTruthLogic(uint8_t opcode, int32_t a, int32_t b) {
  switch (opcode) {
    case OP_AND: return a == 1 && b == 1 ? 1 : 0;
    case OP_OR: return a == 1 || b == 1 ? 1 : 0;
    default: return (a != 0) != (b != 0) ? 1 : 0;
  }
}

// A real as a truth value (conv to .b): true above one half.
[[gnu::always_inline]] inline int32_t VMRealTruth(double v) { return num::IsTrueStrict(v) ? 1 : 0; }

// The difference the comparisons decide on: two raw ints subtract exactly (in 64 bits), anything
// else as doubles. `li`/`ri` are read when the side is a raw int, `ld`/`rd` otherwise.
[[gnu::always_inline]] inline double VMNumberDifference(bool leftInt, bool rightInt, int32_t li, double ld, int32_t ri,
                                                        double rd) {
  if (leftInt && rightInt) return static_cast<double>(static_cast<int64_t>(li) - ri);
  return (leftInt ? li : ld) - (rightInt ? ri : rd);
}

// std::fmod(x, y), bit for bit, for a divisor that is not zero: when both are integers of
// magnitude below 2^53 (exact in a double and in an int64) the remainder comes from the integer
// division, which is exact as fmod is, with a zero remainder taking the dividend's sign as fmod
// gives it (-6 mod 3 is -0); anything else (fractions, NaN, infinities) goes to fmod itself.
[[gnu::always_inline]] inline double VMRealMod(double x, double y) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  if (x > -kExact && x < kExact && y > -kExact && y < kExact) {
    const int64_t a = static_cast<int64_t>(x), b = static_cast<int64_t>(y);
    if (static_cast<double>(a) == x && static_cast<double>(b) == y && b != 0) {
      // The 32-bit division where both fit (a positive divisor: never INT32_MIN by -1) is the
      // same remainder, much sooner.
      const int64_t r = a >= INT32_MIN && a <= INT32_MAX && b > 0 && b <= INT32_MAX
                            ? static_cast<int32_t>(a) % static_cast<int32_t>(b)
                            : a % b;
      if (r != 0) return static_cast<double>(r);
      return std::signbit(x) ? -0.0 : 0.0;
    }
  }
  return std::fmod(x, y);
}

// Whether x is an integer in the 32-bit range, with that integer in *whole. One truncation
// answers for any x: the x86 conversion gives the most negative integer for NaN and for values
// out of range, which converts back to x only where x is that integer itself.
[[gnu::always_inline]] inline bool VMWholeInt32(double x, int32_t* whole) {
  *whole = _mm_cvttsd_si32(_mm_set_sd(x));
  return static_cast<double>(*whole) == x;
}

// VMModByConstant for an x that is the integer `whole` (VMWholeInt32): the result as that integer
// (0 for -0).
[[gnu::always_inline]] inline int32_t VMModWholeByConstant(int32_t whole, uint32_t divisor, uint64_t magic) {
  const uint32_t magnitude = whole < 0 ? 0u - static_cast<uint32_t>(whole) : static_cast<uint32_t>(whole);
  const uint32_t m = num::ModByReciprocal(magnitude, magic, divisor);
  return whole < 0 ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
}

// VMModWholeByConstant's remainder `m` of the integer x as the real VMModByConstant answers: a zero
// takes x's sign.
[[gnu::always_inline]] inline double VMWholeRemainderReal(int32_t m, double x) {
  return m == 0 && std::signbit(x) ? -0.0 : static_cast<double>(m);
}

// x mod k for a positive integer constant k (`divisor`, with its reciprocal `magic` from
// num::ModReciprocal and its value as a double `k`), as VMRealMod gives it: through the
// reciprocal when x is an integer in the 32-bit range.
[[gnu::always_inline]] inline double VMModByConstant(double x, uint32_t divisor, uint64_t magic, double k) {
  int32_t whole;
  if (VMWholeInt32(x, &whole)) return VMWholeRemainderReal(VMModWholeByConstant(whole, divisor, magic), x);
  return VMRealMod(x, k);
}

// rem on reals: the integer quotient of the truncated operands, as a real; false for a zero
// divisor.
[[gnu::always_inline]] inline bool VMRealRem(int64_t dividend, int64_t divisor, double* out) {
  if (divisor == 0) return false;
  *out = static_cast<double>(num::DivInt64(dividend, divisor));
  return true;
}

// An operator on its two operands, each a raw int (`kLeftInt`, `kRightInt`; read from li/ri) or a
// double (ld/rd). Two raw ints give a raw int in *oi (wrapping 32-bit arithmetic, div and rem
// the truncated quotient); otherwise both are read as doubles and the result is the double *od.
// False for a division by zero (a real divisor below kVMDivideThreshold, a zero int divisor, a
// rem divisor that truncates to 0).
template <uint8_t kOp, bool kLeftInt, bool kRightInt>
[[gnu::always_inline]] inline bool VMArith(int32_t li, double ld, int32_t ri, double rd, int32_t* oi, double* od) {
  if constexpr (kLeftInt && kRightInt) {
    if constexpr (kOp == OP_ADD) {
      *oi = num::WrapAdd32(li, ri);
    } else if constexpr (kOp == OP_SUB) {
      *oi = num::WrapSub32(li, ri);
    } else if constexpr (kOp == OP_MUL) {
      *oi = num::WrapMul32(li, ri);
    } else if constexpr (kOp == OP_MOD) {
      if (ri == 0) return false;
      *oi = num::ModInt32(li, ri);
    } else {  // div and rem
      if (ri == 0) return false;
      *oi = num::DivInt32(li, ri);
    }
    return true;
  } else {
    const double x = kLeftInt ? li : ld;
    const double y = kRightInt ? ri : rd;
    if constexpr (kOp == OP_ADD) {
      *od = x + y;
    } else if constexpr (kOp == OP_SUB) {
      *od = x - y;
    } else if constexpr (kOp == OP_MUL) {
      *od = x * y;
    } else if constexpr (kOp == OP_DIV) {
      if (std::fabs(y) < kVMDivideThreshold) return false;
      *od = x / y;
    } else if constexpr (kOp == OP_MOD) {
      if (std::fabs(y) < kVMDivideThreshold) return false;
      *od = VMRealMod(x, y);
    } else {  // rem
      const int64_t divisor = kRightInt ? ri : num::TruncInt64(rd);
      const int64_t dividend = kLeftInt ? li : num::TruncInt64(ld);
      return VMRealRem(dividend, divisor, od);
    }
    return true;
  }
}

// VMArith with the operand kinds known only at run time.
template <uint8_t kOp>
inline bool VMArithOn(bool leftInt, bool rightInt, int32_t li, double ld, int32_t ri, double rd, int32_t* oi,
                      double* od) {
  if (leftInt && rightInt) return VMArith<kOp, true, true>(li, ld, ri, rd, oi, od);
  if (leftInt) return VMArith<kOp, true, false>(li, ld, ri, rd, oi, od);
  if (rightInt) return VMArith<kOp, false, true>(li, ld, ri, rd, oi, od);
  return VMArith<kOp, false, false>(li, ld, ri, rd, oi, od);
}

// VMArith with the operator (add, sub, mul, div, rem or mod; any other opcode is rem) and the
// operand kinds known only at run time.
inline bool VMArithBy(uint8_t opcode, bool leftInt, bool rightInt, int32_t li, double ld, int32_t ri, double rd,
                      int32_t* oi, double* od) {
  switch (opcode) {
    case OP_ADD: return VMArithOn<OP_ADD>(leftInt, rightInt, li, ld, ri, rd, oi, od);
    case OP_SUB: return VMArithOn<OP_SUB>(leftInt, rightInt, li, ld, ri, rd, oi, od);
    case OP_MUL: return VMArithOn<OP_MUL>(leftInt, rightInt, li, ld, ri, rd, oi, od);
    case OP_DIV: return VMArithOn<OP_DIV>(leftInt, rightInt, li, ld, ri, rd, oi, od);
    case OP_MOD: return VMArithOn<OP_MOD>(leftInt, rightInt, li, ld, ri, rd, oi, od);
    default: return VMArithOn<OP_REM>(leftInt, rightInt, li, ld, ri, rd, oi, od);
  }
}

// An operator on two reals; false for a division by zero.
template <uint8_t kOp>
[[gnu::always_inline]] inline bool VMRealArith(double x, double y, double* out) {
  int32_t unused;
  return VMArith<kOp, false, false>(0, x, 0, y, &unused, out);
}

// add, sub, mul or div on two reals, the operator known at run time (any other opcode divides);
// false for a division by zero.
[[gnu::always_inline]] inline bool VMRealArithBy(uint8_t opcode, double x, double y, double* out) {
  switch (opcode) {
    case OP_ADD: return VMRealArith<OP_ADD>(x, y, out);
    case OP_SUB: return VMRealArith<OP_SUB>(x, y, out);
    case OP_MUL: return VMRealArith<OP_MUL>(x, y, out);
    default: return VMRealArith<OP_DIV>(x, y, out);
  }
}

// add, sub or mul on two reals, the operator known at run time (any other opcode multiplies).
[[gnu::always_inline]] inline double VMRealAddSubMul(uint8_t opcode, double x, double y) {
  double v = 0.0;
  if (opcode == OP_ADD) VMRealArith<OP_ADD>(x, y, &v);
  else if (opcode == OP_SUB) VMRealArith<OP_SUB>(x, y, &v);
  else VMRealArith<OP_MUL>(x, y, &v);
  return v;
}
