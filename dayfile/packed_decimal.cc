// Packed decimal words: decoding, their double value, and their text.
#include "dayfile/packed_decimal.h"

#include "dayfile/number_text.h"

namespace dayfile {
namespace {

constexpr uint32_t kPow10[8] = {1,      10,      100,      1000,
                                10000, 100000, 1000000, 10000000};

// Division by 10^k as a multiply and a shift, for rounding half up as
// floor((n + half) / d): floor(n / d) is
// n * ceil(2^s / d) >> s for every n below 2^29 when s is 29 plus the bits
// of d, since the reciprocal is then too large by less than 2^-29 of it.
struct Divisor {
  uint64_t reciprocal;
  int shift;
  uint32_t half;
};

constexpr Divisor MakeDivisor(uint32_t d) {
  int bits = 0;
  while ((uint64_t{1} << bits) < d) ++bits;
  const int shift = 29 + bits;
  return {((uint64_t{1} << shift) + d - 1) / d, shift, d / 2};
}

constexpr Divisor kDivisors[8] = {
    MakeDivisor(kPow10[0]), MakeDivisor(kPow10[1]), MakeDivisor(kPow10[2]),
    MakeDivisor(kPow10[3]), MakeDivisor(kPow10[4]), MakeDivisor(kPow10[5]),
    MakeDivisor(kPow10[6]), MakeDivisor(kPow10[7])};

}  // namespace

PackedDecimal DecodePackedDecimal(uint32_t word) {
  return {word & kPackedMantissaMask,
          static_cast<int>((word >> kPackedExponentShift) & kPackedExponentMask),
          (word & kPackedFractionBit) != 0};
}

double IntPower(double x, int n) {
  double z = 1.0;
  for (;;) {
    if (n & 1) z *= x;
    n >>= 1;
    if (n == 0) return z;
    x *= x;
  }
}

double PackedDecimalValue(PackedDecimal value) {
  return static_cast<double>(value.mantissa) *
         IntPower(value.fraction ? 0.1 : 10.0, value.exponent);
}

namespace {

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
  if (!fraction) return {0, uint64_t{kPow10[e]} * kPow10[decimals], 0};
  if (e <= decimals) return {0, kPow10[decimals - e], 0};
  const Divisor& d = kDivisors[e - decimals];
  return {d.half, d.reciprocal, d.shift};
}

struct ScalingTable {
  Scaling entry[16];  // index: direction bit * 8 + exponent
};

constexpr ScalingTable MakeScalingTable(int decimals) {
  ScalingTable table{};
  for (int i = 0; i < 16; ++i) {
    table.entry[i] = MakeScaling(i >= 8, i & 7, decimals);
  }
  return table;
}

constexpr ScalingTable kWholeScaling = MakeScalingTable(0);
constexpr ScalingTable kCentsScaling = MakeScalingTable(2);

uint64_t Scale(PackedDecimal value, const ScalingTable& table) {
  const Scaling& s = table.entry[(value.fraction ? 8 : 0) + value.exponent];
  return ((value.mantissa + s.half) * s.multiplier) >> s.shift;
}

}  // namespace

uint64_t PackedCents(PackedDecimal value) {
  return Scale(value, kCentsScaling);
}

uint64_t PackedWhole(PackedDecimal value) {
  return Scale(value, kWholeScaling);
}

char* FormatPackedDecimal(PackedDecimal value, int decimals, char* dst) {
  // The columns' decimals take the tables; others (no column has them) the
  // general path, which gives the same text.
  if (decimals == 2) return FormatCents(PackedCents(value), dst);
  if (decimals == 0) return FormatWhole(PackedWhole(value), dst);
  return FormatFixed(PackedDecimalValue(value), decimals, dst);
}

}  // namespace dayfile
