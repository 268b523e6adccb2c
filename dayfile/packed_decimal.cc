// Packed decimal words: decoding, their double value, and their text.
#include "dayfile/packed_decimal.h"

#include "dayfile/avx2_lanes.h"
#include "dayfile/number_text.h"
#include "dayfile/row_batch.h"

#if defined(READZEMLO_AVX2_KERNELS)
#include <immintrin.h>
#endif

namespace dayfile {
namespace {

constexpr uint32_t kPow10[8] = {1,     10,     100,     1000,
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

#if defined(READZEMLO_AVX2_KERNELS)
namespace {

// A table of sixteen 32-bit entries, one per direction bit and exponent, in
// two registers for lookups with a permute.
struct Table16 {
  uint32_t entry[16];
};

template <typename Entry>
constexpr Table16 MakeTable16(Entry entry) {
  Table16 table{};
  for (int i = 0; i < 16; ++i) table.entry[i] = entry(i >= 8, i & 7);
  return table;
}

// Cents: the scaling of kCentsScaling. Every multiplier is below 2^32.
constexpr Table16 kCentsHalf = MakeTable16([](bool f, int e) {
  return static_cast<uint32_t>(MakeScaling(f, e, 2).half);
});
constexpr Table16 kCentsMultiplier = MakeTable16([](bool f, int e) {
  return static_cast<uint32_t>(MakeScaling(f, e, 2).multiplier);
});
constexpr Table16 kCentsShift = MakeTable16([](bool f, int e) {
  return static_cast<uint32_t>(MakeScaling(f, e, 2).shift);
});

// Whole numbers, as high and low eight digits: m * 10^e is m's digits and
// e zeros, so its high digits are m / 10^(8 - e) and its low ones the rest
// of m times 10^e; m * 0.1^e rounds to a whole below 2^28, whose high
// digits are its quotient by 10^8. So every word gives x below 2^28 (m, or
// m rounded as kWholeScaling does it) and a count k of zeros after it.
constexpr Table16 kWholeHalf = MakeTable16([](bool f, int e) {
  return static_cast<uint32_t>(f ? MakeScaling(f, e, 0).half : 0);
});
constexpr Table16 kWholeMultiplier = MakeTable16([](bool f, int e) {
  return static_cast<uint32_t>(f ? MakeScaling(f, e, 0).multiplier : 1);
});
constexpr Table16 kWholeShift = MakeTable16([](bool f, int e) {
  return static_cast<uint32_t>(f ? MakeScaling(f, e, 0).shift : 0);
});
constexpr int Zeros(bool f, int e) { return f ? 0 : e; }
constexpr uint32_t kTenTo8 = 100000000;
// The divisor 10^(8 - k) of the high digits, its reciprocal and shift (for
// x below 2^29), and the factor 10^k of the low ones.
constexpr Table16 kHighDivisor =
    MakeTable16([](bool f, int e) { return kTenTo8 / kPow10[Zeros(f, e)]; });
constexpr Table16 kHighReciprocal = MakeTable16([](bool f, int e) {
  return static_cast<uint32_t>(
      MakeDivisor(kTenTo8 / kPow10[Zeros(f, e)]).reciprocal);
});
constexpr Table16 kHighShift = MakeTable16([](bool f, int e) {
  return static_cast<uint32_t>(
      MakeDivisor(kTenTo8 / kPow10[Zeros(f, e)]).shift);
});
constexpr Table16 kLowFactor =
    MakeTable16([](bool f, int e) { return kPow10[Zeros(f, e)]; });

// The other constants of the AVX2 kernels (see avx2_lanes.h).
struct PackedLanes {
  Lanes mantissa = Splat(kPackedMantissaMask);
  Lanes low32 = Splat(uint64_t{0xFFFFFFFF});
  Lanes limit = Splat(kTenTo8);
};

constexpr PackedLanes kPackedLanes;

// The entries for each lane's word: index bits 0 to 2 pick within a half of
// the table, bit 3 (the direction bit, the word's sign) the half.
READZEMLO_AVX2 inline __m256i Lookup(const Table16& table, __m256i words) {
  const __m256i index = _mm256_srli_epi32(words, kPackedExponentShift);
  const __m256i low = _mm256_permutevar8x32_epi32(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table.entry)), index);
  const __m256i high = _mm256_permutevar8x32_epi32(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table.entry + 8)),
      index);
  return _mm256_blendv_epi8(low, high, _mm256_srai_epi32(words, 31));
}

// a * b >> shift in each lane, the product in 64 bits; `wide` gets the bits
// of each lane's result beyond 32.
READZEMLO_AVX2 inline __m256i MultiplyShift(const PackedLanes& k, __m256i a,
                                            __m256i b, __m256i shift,
                                            __m256i* wide) {
  const __m256i low32 = Get(k.low32);
  const __m256i even =
      _mm256_srlv_epi64(_mm256_mul_epu32(a, b), _mm256_and_si256(shift, low32));
  const __m256i odd = _mm256_srlv_epi64(
      _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)),
      _mm256_srli_epi64(shift, 32));
  *wide = _mm256_or_si256(_mm256_srli_epi64(even, 32),
                          _mm256_andnot_si256(low32, odd));
  return _mm256_or_si256(_mm256_and_si256(even, low32),
                         _mm256_slli_epi64(odd, 32));
}

}  // namespace

READZEMLO_AVX2 void PackedCentsOfEight(const uint32_t* words_in,
                                       uint32_t* cents) {
  const PackedLanes& k = Unseen(kPackedLanes);
  const __m256i words = Load8(words_in);
  const __m256i mantissas = _mm256_and_si256(words, Get(k.mantissa));
  __m256i wide;
  const __m256i scaled = MultiplyShift(
      k, _mm256_add_epi32(mantissas, Lookup(kCentsHalf, words)),
      Lookup(kCentsMultiplier, words), Lookup(kCentsShift, words), &wide);
  const __m256i limit = Get(k.limit);
  Store8(_mm256_blendv_epi8(limit, _mm256_min_epu32(scaled, limit),
                            _mm256_cmpeq_epi32(wide, _mm256_setzero_si256())),
         cents);
}

READZEMLO_AVX2 void PackedWholesOfEight(const uint32_t* words_in,
                                        uint32_t* high, uint32_t* low) {
  const PackedLanes& k = Unseen(kPackedLanes);
  const __m256i words = Load8(words_in);
  const __m256i mantissas = _mm256_and_si256(words, Get(k.mantissa));
  __m256i wide;  // never: x is below 2^28, the high digits below 2^28 too
  const __m256i x = MultiplyShift(
      k, _mm256_add_epi32(mantissas, Lookup(kWholeHalf, words)),
      Lookup(kWholeMultiplier, words), Lookup(kWholeShift, words), &wide);
  const __m256i top = MultiplyShift(k, x, Lookup(kHighReciprocal, words),
                                    Lookup(kHighShift, words), &wide);
  Store8(top, high);
  Store8(_mm256_mullo_epi32(
             _mm256_sub_epi32(
                 x, _mm256_mullo_epi32(top, Lookup(kHighDivisor, words))),
             Lookup(kLowFactor, words)),
         low);
}
#endif

char* FormatPackedDecimal(PackedDecimal value, int decimals, char* dst) {
  // The columns' decimals take the tables; others (no column has them) the
  // general path, which gives the same text.
  if (decimals == 2) return FormatCents(PackedCents(value), dst);
  if (decimals == 0) return FormatWhole(PackedWhole(value), dst);
  return FormatFixed(PackedDecimalValue(value), decimals, dst);
}

}  // namespace dayfile
