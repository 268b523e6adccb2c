// Packed decimal words: decoding, their double value, and their text.
#include "dayfile/packed_decimal.h"

#include "dayfile/number_text.h"

namespace dayfile {
PackedDecimal DecodePackedDecimal(uint32_t word) {
  return {
      word & kPackedMantissaMask,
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
