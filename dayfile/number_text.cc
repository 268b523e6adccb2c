// Number text of the CSV table: the one rounding rule and its fast paths.
#include "dayfile/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dayfile/digits.h"

namespace dayfile {
namespace {

// 5^27 is the largest power of five that fits below 2^63; with a 53-bit
// mantissa the product stays below 2^116, so the scaling is exact in 128 bits.
constexpr int kMaxExactScale = 27;

struct U128 {
  uint64_t hi;
  uint64_t lo;
};

U128 Multiply(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
#else
  const uint64_t a_lo = a & 0xffffffffu, a_hi = a >> 32;
  const uint64_t b_lo = b & 0xffffffffu, b_hi = b >> 32;
  const uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi;
  const uint64_t hl = a_hi * b_lo, hh = a_hi * b_hi;
  const uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
  return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32),
          (mid << 32) | (ll & 0xffffffffu)};
#endif
}

// kPow5[n] = 5^n for n up to kMaxExactScale.
constexpr auto kPow5 = [] {
  struct Table {
    uint64_t value[kMaxExactScale + 1];
  } t{};
  t.value[0] = 1;
  for (int i = 1; i <= kMaxExactScale; ++i) t.value[i] = t.value[i - 1] * 5;
  return t;
}();

// value == mantissa * 2^exponent exactly, for a finite value > 0.
void Decompose(double value, uint64_t* mantissa, int* exponent) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0) {  // subnormal
    *mantissa = fraction;
    *exponent = -1074;
  } else {
    *mantissa = fraction | (uint64_t{1} << 52);
    *exponent = biased - 1075;
  }
}

// round_half_up(mantissa * 2^exponent * 10^scale) when 128-bit integer
// arithmetic does it exactly and the result fits 64 bits; false otherwise.
bool ScaleExactly(uint64_t mantissa, int exponent, int scale,
                  uint64_t* result) {
  if (scale < 0 || scale > kMaxExactScale) return false;
  const U128 x = Multiply(mantissa, kPow5.value[scale]);
  const int shift = exponent + scale;  // the power of two left over
  if (shift >= 0) {
    if (x.hi != 0 || shift >= 64 || (x.lo >> (63 - shift)) != 0) return false;
    *result = x.lo << shift;
    return true;
  }
  const int k = -shift;
  if (k > 127) return false;
  // Add half of the last kept unit, then drop k bits: half rounds up.
  uint64_t lo = x.lo, hi = x.hi;
  if (k - 1 < 64) {
    const uint64_t half = uint64_t{1} << (k - 1);
    lo += half;
    if (lo < half) ++hi;
  } else {
    hi += uint64_t{1} << (k - 1 - 64);
  }
  if (k < 64) {
    if ((hi >> k) != 0) return false;
    *result = (lo >> k) | (hi << (64 - k));
  } else {
    *result = hi >> (k - 64);
  }
  return true;
}

// A positive finite value rounded to 17 significant digits:
// value ~= digits * 10^(exponent - 16), with 10^16 <= digits < 10^17.
struct Decimal17 {
  uint64_t digits;
  int exponent;
};

// to_chars rounds ties to even, ours go away from zero. Outside the decades
// the exact path covers (values below 1e-11 or from 1e17 up) no double lies
// exactly halfway between two 17-digit decimals, so both agree there.
Decimal17 RoundWithToChars(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value,
                                    std::chars_format::scientific, 16);
  // text is "d.dddddddddddddddde[+-]x..."
  uint64_t digits = static_cast<uint64_t>(text[0] - '0');
  for (int i = 2; i < 18; ++i) digits = digits * 10 + (text[i] - '0');
  int exponent = 0;
  std::from_chars(text + 19 + (text[19] == '+' ? 1 : 0), result.ptr, exponent);
  return {digits, exponent};
}

char* WriteLongDigits(uint64_t value, int count, char* dst);

// The one digit writer: value (below 10^count) as exactly `count` digits,
// zero-padded; returns the end. Eight digits are made at once in a word
// (EightDigits) and stored shifted so that the padding falls away: no
// branch on the digits, only on whether the count is up to 8, up to 16 or
// more. A count below 8 still stores a whole word, up to 7 bytes past the
// end: every destination leaves that room (see kMaxNumberText).
inline char* WriteDigits(uint64_t value, int count, char* dst) {
  if (count > 16) return WriteLongDigits(value, count, dst);
  if (count > 8) {
    const int high_count = count - 8;
    StoreEight(EightDigits(static_cast<uint32_t>(value / 100000000)) >>
                   (8 * (8 - high_count)),
               dst);
    dst += high_count;
    value %= 100000000;
    count = 8;
  }
  StoreEight(EightDigits(static_cast<uint32_t>(value)) >> (8 * (8 - count)),
             dst);
  return dst + count;
}

// More than 16 digits (amounts from 10^16, 17 significant digits, wide
// zero padding), out of the way of the common counts.
__attribute__((noinline)) char* WriteLongDigits(uint64_t value, int count,
                                                char* dst) {
  dst = WriteDigits(value / kPow10[16], count - 16, dst);
  return WriteDigits(value % kPow10[16], 16, dst);
}

// Puts the point `decimals` digits before `end`, moving those digits one
// byte on; no point for no decimals. Returns the new end. Inline, so that
// the cents' constant 2 makes the move one two-byte copy.
inline char* InsertPoint(char* end, int decimals) {
  if (decimals <= 0) return end;
  std::memmove(end - decimals + 1, end - decimals,
               static_cast<size_t>(decimals));
  end[-decimals] = '.';
  return end + 1;
}

// value * 10^-decimals: all its digits at once, at least one before the
// point, then the point.
inline char* WriteScaled(uint64_t value, int decimals, char* dst) {
  const int count = std::max(CountDigits(value), decimals + 1);
  return InsertPoint(WriteDigits(value, count, dst), decimals);
}

// Rounds a finite value > 0 to 17 significant digits, half away from zero.
Decimal17 RoundTo17Digits(double value) {
  uint64_t mantissa;
  int exponent;
  Decompose(value, &mantissa, &exponent);
  // floor(log10(2^k)) by a fixed-point multiply: an estimate of the decade
  // within one or two, corrected below from the digit count.
  const int binary_exponent = exponent + TopBit(mantissa);
  int decade = (binary_exponent * 78913) >> 18;
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint64_t digits;
    if (!ScaleExactly(mantissa, exponent, 16 - decade, &digits)) break;
    if (digits >= kPow10[17]) {
      ++decade;
    } else if (digits < kPow10[16]) {
      --decade;
    } else {
      return {digits, decade};
    }
  }
  return RoundWithToChars(value);
}

}  // namespace

char* FormatWhole(uint64_t value, char* dst) {
  return WriteDigits(value, CountDigits(value), dst);
}

char* FormatCents(uint64_t value, char* dst) {
  return WriteScaled(value, 2, dst);
}

char* FormatScaled(uint64_t value, int decimals, char* dst) {
  if (decimals == 2) return FormatCents(value, dst);  // every price
  return WriteScaled(value, decimals, dst);
}

char* FormatFixed(double value, int decimals, char* dst) {
  if (std::isnan(value)) {
    std::memcpy(dst, "nan", 3);
    return dst + 3;
  }
  if (std::signbit(value)) *dst++ = '-';
  if (std::isinf(value)) {
    std::memcpy(dst, "inf", 3);
    return dst + 3;
  }
  const double magnitude = std::fabs(value);
  if (magnitude == 0) return FormatScaled(0, decimals, dst);
  const Decimal17 d = RoundTo17Digits(magnitude);
  // Significant digits that reach the last printed decimal.
  const int keep = d.exponent + 1 + decimals;
  if (keep >= 17) {
    // All 17 digits print, and every further position is a 0. A value
    // below 1 gets here only with 17 decimals, all digits after "0.".
    if (keep == decimals) *dst++ = '0';
    char* end = WriteDigits(d.digits, 17, dst);
    std::memset(end, '0', static_cast<size_t>(keep - 17));
    return InsertPoint(end + (keep - 17), decimals);
  }
  uint64_t kept = 0;
  if (keep >= 0) {
    kept = d.digits / kPow10[17 - keep];
    const uint64_t first_dropped = d.digits / kPow10[16 - keep] % 10;
    if (first_dropped >= 5) ++kept;
  }
  return FormatScaled(kept, decimals, dst);
}

char* FormatHundredths(uint32_t n, char* dst) {
  // The double nearest n/100 lies far closer to n/100 than the half
  // hundredth at which the two-decimal rounding would turn, so its text is
  // n's own hundredths (checked for every n by tools/exhaustive_check).
  return FormatCents(n, dst);
}

char* FormatWholeFloat(float value, char* dst) {
  const double widened = value;
  if (!std::isfinite(widened)) return FormatFixed(widened, 0, dst);
  if (std::signbit(widened)) *dst++ = '-';
  const double magnitude = std::fabs(widened);
  if (magnitude >= 1e17) return FormatFixed(magnitude, 0, dst);
  return FormatWhole(RoundFloatMagnitude(magnitude), dst);
}

char* FormatSigned(int64_t value, char* dst) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *dst++ = '-';
    magnitude = 0 - magnitude;
  }
  return FormatWhole(magnitude, dst);
}

char* FormatZeroPadded(int64_t value, int width, char* dst) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *dst++ = '-';
    magnitude = 0 - magnitude;
    --width;
  }
  return WriteDigits(magnitude, std::max(CountDigits(magnitude), width), dst);
}

}  // namespace dayfile
