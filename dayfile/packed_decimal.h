// The packed decimal values of hd1.0 day files.
//
// One 32-bit word holds a 28-bit mantissa, a 3-bit power-of-ten exponent and
// a direction bit: bit 31 set means m * 0.1^e, clear means m * 10^e. The
// value is the double product of m and IntPower(base, e), so a scale built
// from 0.1 carries its rounding error into the value, and the text follows
// that double, not the decimal the word seems to spell.
#ifndef READZEMLO_DAYFILE_PACKED_DECIMAL_H_
#define READZEMLO_DAYFILE_PACKED_DECIMAL_H_

#include <cstddef>
#include <cstdint>

#include "dayfile/digits.h"

namespace dayfile {

constexpr uint32_t kPackedMantissaMask = 0x0fffffff;  // bits 0 to 27
constexpr int kPackedExponentShift = 28;              // bits 28 to 30
constexpr uint32_t kPackedExponentMask = 7;
constexpr uint32_t kPackedFractionBit = 0x80000000;  // bit 31

struct PackedDecimal {
  uint32_t mantissa;  // 0 to 2^28 - 1
  int exponent;       // 0 to 7
  bool fraction;      // true: m * 0.1^e; false: m * 10^e
};

PackedDecimal DecodePackedDecimal(uint32_t word);

// x^n by binary exponentiation in double arithmetic (n from 0 to 7):
// IntPower(0.1, 3) is 0.1 * (0.1 * 0.1) rounded at each step.
double IntPower(double x, int n);

// The double the word stands for: m * IntPower(0.1 or 10.0, e).
double PackedDecimalValue(PackedDecimal value);

// The integer whose text with two decimals (cents) or none (whole) is the
// text of PackedDecimalValue(value) with as many decimals under the table's
// number rule: m * 10^(e + 2) for m * 10^e, m / 10^(e - 2) rounded half up
// for m * 0.1^e, and so on. Below 2^59; no branch on the word.
uint64_t PackedCents(PackedDecimal value);
uint64_t PackedWhole(PackedDecimal value);

// The rule behind PackedCents and PackedWhole, which the vector kernels
// follow too.

// Division by 10^k as a multiply and a shift, for rounding half up as
// floor((n + half) / d): floor(n / d) is
// n * ceil(2^s / d) >> s for every n below 2^29 when s is 29 plus the bits
// of d, since the reciprocal is then too large by less than 2^-29 of it.
struct Divisor {
  uint64_t reciprocal;
  int shift;
  uint32_t half;
};

constexpr Divisor MakeDivisor(uint64_t d) {
  int bits = 0;
  while ((uint64_t{1} << bits) < d) ++bits;
  const int shift = 29 + bits;
  return {((uint64_t{1} << shift) + d - 1) / d, shift,
          static_cast<uint32_t>(d / 2)};
}

// How a word's text with a given number of decimals comes from its
// mantissa: scaled = (m + half) * multiplier >> shift, then that integer is
// printed with the decimals. One entry per direction and exponent, so a
// column whose exponents change from row to row takes no branch on them.
//  - Direction bit clear: m * 10^e is below 2^53, so the double product is
//    this exact integer; scaled = m * 10^(e + decimals).
//  - Bit set and e <= decimals: the double lies within a few units of the
//    16th digit of m / 10^e, which already has no more decimals than print:
//    scaled = m * 10^(decimals - e).
//  - Bit set and e > decimals: m / 10^e has more decimals than print. Away
//    from a half of the last printed decimal, the tiny error of the double
//    cannot change the rounding, so m / 10^e itself is rounded. Exactly on a
//    half, the double lies on or above it, so it rounds up as the half
//    itself would: for e = 1 the half is a double and 0.1 exceeds a tenth,
//    so the product cannot round below it; from e = 2 on, 0.1^e made by
//    repeated multiplication exceeds 10^-e by more than the product's
//    rounding can take away. So scaled = RoundHalfUp(m, e - decimals).
// tools/exhaustive_check confirms it for every word. Every product stays
// below 2^59: m < 2^28 times at most 10^9 < 2^30, or m + half < 2^29 times
// a reciprocal below 2^30.
struct Scaling {
  uint64_t half;
  uint64_t multiplier;
  int shift;
};

constexpr Scaling MakeScaling(bool fraction, int e, int decimals) {
  if (!fraction) return {0, kPow10[e] * kPow10[decimals], 0};
  if (e <= decimals) return {0, kPow10[decimals - e], 0};
  const Divisor d = MakeDivisor(kPow10[e - decimals]);
  return {d.half, d.reciprocal, d.shift};
}

// Writes PackedDecimalValue(value) with `decimals` (0 to 2) decimals under
// the table's number rule: the text FormatFixed gives, found in integer
// arithmetic on the word alone.
char* FormatPackedDecimal(PackedDecimal value, int decimals, char* dst);

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_PACKED_DECIMAL_H_
