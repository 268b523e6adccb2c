// Rows in batches: digits column by column, then rows laid out from them.
#include "dayfile/row_batch.h"

#include <initializer_list>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "dayfile/csv_table.h"
#include "dayfile/number_text.h"

namespace dayfile {
namespace {

constexpr uint64_t kAsciiZeros = 0x3030303030303030ull;

// Index of the lowest set bit of a nonzero value.
inline int BottomBit(uint64_t value) {
#if defined(__GNUC__)
  return __builtin_ctzll(value);
#else
  int bit = 0;
  while (((value >> bit) & 1) == 0) ++bit;
  return bit;
#endif
}

// Digits of every column: for each value (below 10^8) its eight decimal
// digits as EightDigitValues gives them, zero-padded, numbers 0 to 9 in
// bytes, the first digit lowest. The vector versions take every step on
// all lanes as EightDigitValues does on one: v / 10000 is
// v * 0xD1B71759 >> 45 for every 32-bit v, x / 100 is x * 5243 >> 19 below
// 43699, and x / 10 is x * 6554 >> 16 below 100.
using Digits = uint64_t[kBatchColumns][kBatchRows];

void FindDigitsOneByOne(const RowBatch& batch, Digits& digits) {
  for (int c = 0; c < kBatchColumns; ++c) {
    for (int r = 0; r < kBatchRows; ++r) {
      digits[c][r] = EightDigitValues(batch.values[c][r]);
    }
  }
}

// On x86-64: SSE2, which every such processor has, and AVX2 where it has it.
#if defined(READZEMLO_BATCH_AVX2)

// With SSE2: four values to a register.
void FindDigitsSse2(const RowBatch& batch, Digits& digits) {
  const __m128i by_10000 = _mm_set1_epi64x(0xD1B71759);
  const __m128i ten_thousand = _mm_set1_epi32(10000);
  const __m128i by_100 = _mm_set1_epi16(5243);
  const __m128i hundred = _mm_set1_epi16(100);
  const __m128i by_10 = _mm_set1_epi16(6554);
  const __m128i ten = _mm_set1_epi16(10);
  const __m128i zero = _mm_setzero_si128();
  for (int c = 0; c < kBatchColumns; ++c) {
    for (int i = 0; i < kBatchRows; i += 4) {
      const __m128i v = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(batch.values[c] + i));
      // The multiply takes the even 32-bit lanes, so the odd ones go twice.
      const __m128i even = _mm_srli_epi64(_mm_mul_epu32(v, by_10000), 45);
      const __m128i odd =
          _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), by_10000), 45);
      const __m128i high = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
      // high * 10000 by a multiply-add of 16-bit halves: high < 10^4.
      const __m128i low = _mm_sub_epi32(v, _mm_madd_epi16(high, ten_thousand));
      // Four-digit halves in 16-bit lanes, the high one first.
      const __m128i halves = _mm_or_si128(high, _mm_slli_epi32(low, 16));
      const __m128i hundreds =
          _mm_srli_epi16(_mm_mulhi_epu16(halves, by_100), 3);
      const __m128i rest =
          _mm_sub_epi16(halves, _mm_mullo_epi16(hundreds, hundred));
      // Digit pairs in bytes, four to a value; each widened to 16 bits and
      // split into its two digits, two values to a register.
      const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi16(rest, 8));
      const __m128i wide[2] = {_mm_unpacklo_epi8(pairs, zero),
                               _mm_unpackhi_epi8(pairs, zero)};
      for (int half = 0; half < 2; ++half) {
        const __m128i tens = _mm_mulhi_epu16(wide[half], by_10);
        const __m128i ones =
            _mm_sub_epi16(wide[half], _mm_mullo_epi16(tens, ten));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(digits[c] + i + 2 * half),
                         _mm_or_si128(tens, _mm_slli_epi16(ones, 8)));
      }
    }
  }
}
#endif

void FindDigits(const RowBatch& batch, BatchVectors vectors, Digits& digits) {
#if defined(READZEMLO_BATCH_AVX2)
  if (vectors != BatchVectors::kNone) return FindDigitsSse2(batch, digits);
#else
  (void)vectors;
#endif
  FindDigitsOneByOne(batch, digits);
}

// "YYYY/MM/DD," from the date's digits.
char* LayOutDate(uint64_t digits, char* dst) {
  const uint64_t text = digits | kAsciiZeros;
  StoreEight((text & 0xFFFFFFFFull) | (uint64_t{'/'} << 32) |
                 ((text & 0x0000FFFF00000000ull) << 8) | (uint64_t{'/'} << 56),
             dst);
  StoreEight((text >> 48) | (uint64_t{','} << 16), dst + 8);
  return dst + 11;
}

// A price and its comma from the digits of its hundredths: at least "0.dd".
char* LayOutCents(uint64_t digits, char* dst) {
  // Leading zeros to drop, at most five.
  const int zeros = BottomBit(digits | (uint64_t{1} << 40)) >> 3;
  const uint64_t text = digits | kAsciiZeros;
  // Six digits, the point, the seventh digit; then the eighth and a comma.
  const uint64_t pointed = (text & 0x0000FFFFFFFFFFFFull) |
                           (uint64_t{'.'} << 48) |
                           (((text >> 48) & 0xFF) << 56);
  StoreEight(pointed >> (8 * zeros), dst);
  StoreEight((text >> 56) | (uint64_t{','} << 8), dst + 8 - zeros);
  return dst + 10 - zeros;
}

// A whole number from the digits of its high and low eight digits, in two
// fixed-width stores shifted so that the leading zeros fall away. Without
// high digits the second store covers the first entirely, so its shift
// (then 64 bits, masked to 0) does not matter.
char* LayOutWhole(uint64_t high, uint64_t low, char* dst) {
  // A digit is below 10, so bit 63 is never the lowest set bit of high.
  const int zeros = high != 0 ? BottomBit(high | (uint64_t{1} << 63)) >> 3
                              : 8 + (BottomBit(low | (uint64_t{1} << 56)) >> 3);
  const int count = 16 - zeros;
  const int high_count = count > 8 ? count - 8 : 0;
  StoreEight((high | kAsciiZeros) >> ((8 * (8 - high_count)) & 63), dst);
  StoreEight((low | kAsciiZeros) >> (8 * (8 - (count - high_count))),
             dst + high_count);
  return dst + count;
}

#if defined(READZEMLO_BATCH_AVX2)

// With AVX2, where the processor has it, eight values go to a register, and
// the text of each field is laid out in registers too: as two fixed-width
// stores, `first` at the field's start and `second` `second_at` bytes on,
// the field taking `length` bytes. Only those stores are left per row.
enum Field {
  kDateField,
  kFirstPriceField,
  kAmountField = 5,
  kVolumeField,
  kFields
};

struct Pieces {
  uint64_t first[kFields][kBatchRows];
  uint64_t second[kFields][kBatchRows];
  uint32_t second_at[kFields][kBatchRows];
  uint32_t length[kFields][kBatchRows];
};

READZEMLO_BATCH_AVX2 inline __m256i Load8(const uint32_t* values) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
}

READZEMLO_BATCH_AVX2 inline void Store8(__m256i lanes, uint32_t* values) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(values), lanes);
}

// Stores two registers of four 64-bit lanes as eight values.
READZEMLO_BATCH_AVX2 inline void Store8(const __m256i (&halves)[2],
                                        uint64_t* values) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(values), halves[0]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + 4), halves[1]);
}

// Eight 32-bit lanes widened to two registers of four 64-bit lanes.
READZEMLO_BATCH_AVX2 inline void Widen(__m256i lanes, __m256i (&halves)[2]) {
  halves[0] = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(lanes));
  halves[1] = _mm256_cvtepu32_epi64(_mm256_extracti128_si256(lanes, 1));
}

// The digits of eight values (below 10^8), as EightDigitValues gives them,
// in two registers of four 64-bit lanes, each step as FindDigitsSse2 takes
// it.
READZEMLO_BATCH_AVX2 inline void DigitsAvx2(__m256i v, __m256i (&digits)[2]) {
  const __m256i by_10000 = _mm256_set1_epi64x(0xD1B71759);
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(v, by_10000), 45);
  const __m256i odd = _mm256_srli_epi64(
      _mm256_mul_epu32(_mm256_srli_epi64(v, 32), by_10000), 45);
  const __m256i high = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
  const __m256i low =
      _mm256_sub_epi32(v, _mm256_madd_epi16(high, _mm256_set1_epi32(10000)));
  const __m256i halves = _mm256_or_si256(high, _mm256_slli_epi32(low, 16));
  const __m256i hundreds =
      _mm256_srli_epi16(_mm256_mulhi_epu16(halves, _mm256_set1_epi16(5243)), 3);
  const __m256i rest = _mm256_sub_epi16(
      halves, _mm256_mullo_epi16(hundreds, _mm256_set1_epi16(100)));
  const __m256i pairs = _mm256_or_si256(hundreds, _mm256_slli_epi16(rest, 8));
  // Unpacking works within each 128-bit half: values 0, 1, 4, 5 in the
  // first register, 2, 3, 6, 7 in the second.
  __m256i split[2] = {_mm256_unpacklo_epi8(pairs, _mm256_setzero_si256()),
                      _mm256_unpackhi_epi8(pairs, _mm256_setzero_si256())};
  for (__m256i& wide : split) {
    const __m256i tens = _mm256_mulhi_epu16(wide, _mm256_set1_epi16(6554));
    const __m256i ones =
        _mm256_sub_epi16(wide, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
    wide = _mm256_or_si256(tens, _mm256_slli_epi16(ones, 8));
  }
  digits[0] = _mm256_permute2x128_si256(split[0], split[1], 0x20);
  digits[1] = _mm256_permute2x128_si256(split[0], split[1], 0x31);
}

// The digit count (1 to 8) of each of eight values below 10^8.
READZEMLO_BATCH_AVX2 inline __m256i DigitCountsAvx2(__m256i v) {
  __m256i count = _mm256_set1_epi32(1);
  for (uint32_t bound = 9; bound < 99999999; bound = bound * 10 + 9) {
    // A true lane is -1: subtracting it counts one more digit.
    count = _mm256_sub_epi32(count,
                             _mm256_cmpgt_epi32(v, _mm256_set1_epi32(bound)));
  }
  return count;
}

READZEMLO_BATCH_AVX2 void FindPiecesAvx2(const RowBatch& batch,
                                         Pieces* pieces) {
  const __m256i ascii = _mm256_set1_epi8('0');
  __m256i digits[2];
  {
    // "YYYY/MM/" and "DD,".
    DigitsAvx2(Load8(batch.values[kBatchDate]), digits);
    __m256i first[2], second[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i text = _mm256_or_si256(digits[h], ascii);
      first[h] = _mm256_or_si256(
          _mm256_or_si256(
              _mm256_and_si256(text, _mm256_set1_epi64x(0xFFFFFFFF)),
              _mm256_slli_epi64(_mm256_and_si256(text, _mm256_set1_epi64x(
                                                           0x0000FFFF00000000)),
                                8)),
          _mm256_set1_epi64x((uint64_t{'/'} << 32) | (uint64_t{'/'} << 56)));
      second[h] = _mm256_or_si256(_mm256_srli_epi64(text, 48),
                                  _mm256_set1_epi64x(uint64_t{','} << 16));
    }
    Store8(first, pieces->first[kDateField]);
    Store8(second, pieces->second[kDateField]);
    Store8(_mm256_set1_epi32(8), pieces->second_at[kDateField]);
    Store8(_mm256_set1_epi32(11), pieces->length[kDateField]);
  }
  for (int p = 0; p < 4; ++p) {
    // At least "0.dd": the integer digits, the point, the first decimal
    // in the first store; the second decimal and the comma after them.
    const __m256i v = Load8(batch.values[kBatchOpen + p]);
    const __m256i count =
        _mm256_max_epi32(DigitCountsAvx2(v), _mm256_set1_epi32(3));
    __m256i drop[2];
    Widen(_mm256_slli_epi32(_mm256_sub_epi32(_mm256_set1_epi32(8), count), 3),
          drop);
    DigitsAvx2(v, digits);
    __m256i first[2], second[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i text = _mm256_or_si256(digits[h], ascii);
      const __m256i pointed = _mm256_or_si256(
          _mm256_or_si256(
              _mm256_and_si256(text, _mm256_set1_epi64x(0x0000FFFFFFFFFFFF)),
              _mm256_slli_epi64(_mm256_srli_epi64(text, 48), 56)),
          _mm256_set1_epi64x(uint64_t{'.'} << 48));
      first[h] = _mm256_srlv_epi64(pointed, drop[h]);
      second[h] = _mm256_or_si256(_mm256_srli_epi64(text, 56),
                                  _mm256_set1_epi64x(uint64_t{','} << 8));
    }
    Store8(first, pieces->first[kFirstPriceField + p]);
    Store8(second, pieces->second[kFirstPriceField + p]);
    Store8(count, pieces->second_at[kFirstPriceField + p]);
    Store8(_mm256_add_epi32(count, _mm256_set1_epi32(2)),
           pieces->length[kFirstPriceField + p]);
  }
  for (const Field field : {kAmountField, kVolumeField}) {
    // The high digits that print, shifted into place, then the low eight
    // after them. Without high digits the shift of 64 bits leaves the first
    // store empty, and the second, at the same place, covers it.
    const int column =
        field == kAmountField ? kBatchAmountHigh : kBatchVolumeHigh;
    const __m256i high = Load8(batch.values[column]);
    const __m256i low = Load8(batch.values[column + 1]);
    const __m256i has_high = _mm256_cmpgt_epi32(high, _mm256_setzero_si256());
    const __m256i high_count =
        _mm256_and_si256(DigitCountsAvx2(high), has_high);
    const __m256i low_count = _mm256_blendv_epi8(
        DigitCountsAvx2(low), _mm256_set1_epi32(8), has_high);
    __m256i high_drop[2], low_drop[2], high_digits[2];
    Widen(_mm256_slli_epi32(_mm256_sub_epi32(_mm256_set1_epi32(8), high_count),
                            3),
          high_drop);
    Widen(
        _mm256_slli_epi32(_mm256_sub_epi32(_mm256_set1_epi32(8), low_count), 3),
        low_drop);
    DigitsAvx2(high, high_digits);
    DigitsAvx2(low, digits);
    __m256i first[2], second[2];
    for (int h = 0; h < 2; ++h) {
      first[h] = _mm256_srlv_epi64(_mm256_or_si256(high_digits[h], ascii),
                                   high_drop[h]);
      second[h] =
          _mm256_srlv_epi64(_mm256_or_si256(digits[h], ascii), low_drop[h]);
    }
    Store8(first, pieces->first[field]);
    Store8(second, pieces->second[field]);
    Store8(high_count, pieces->second_at[field]);
    Store8(_mm256_add_epi32(high_count, low_count), pieces->length[field]);
  }
}

// Writes a field from its pieces; returns its end.
inline char* PutPieces(const Pieces& pieces, int field, int row, char* dst) {
  StoreEight(pieces.first[field][row], dst);
  StoreEight(pieces.second[field][row], dst + pieces.second_at[field][row]);
  return dst + pieces.length[field][row];
}

char* FormatBatchAvx2(const RowBatch& batch, char* dst) {
  Pieces pieces;
  FindPiecesAvx2(batch, &pieces);
  for (int r = 0; r < kBatchRows; ++r) {
    for (int f = kDateField; f < kAmountField; ++f) {
      dst = PutPieces(pieces, f, r, dst);
    }
    dst = PutPieces(pieces, kAmountField, r, dst);
    *dst++ = ',';
    *dst = '-';
    dst += (batch.negative_volumes >> r) & 1;
    dst = EndRow(PutPieces(pieces, kVolumeField, r, dst));
  }
  return dst;
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

#endif

BatchVectors g_vectors = BatchVectors::kWidest;

}  // namespace

BatchVectors BatchVectorsInUse() { return g_vectors; }

void SetBatchVectorsForTesting(BatchVectors vectors) { g_vectors = vectors; }

bool BatchesUseAvx2() {
#if defined(READZEMLO_BATCH_AVX2)
  return g_vectors == BatchVectors::kWidest && HasAvx2();
#else
  return false;
#endif
}

char* FormatBatch(const RowBatch& batch, char* dst, BatchVectors vectors) {
#if defined(READZEMLO_BATCH_AVX2)
  if (vectors == BatchVectors::kWidest && HasAvx2()) {
    return FormatBatchAvx2(batch, dst);
  }
#endif
  Digits digits;
  FindDigits(batch, vectors, digits);
  for (int r = 0; r < kBatchRows; ++r) {
    dst = LayOutDate(digits[kBatchDate][r], dst);
    for (int p = 0; p < 4; ++p) {
      dst = LayOutCents(digits[kBatchOpen + p][r], dst);
    }
    dst = LayOutWhole(digits[kBatchAmountHigh][r], digits[kBatchAmountLow][r],
                      dst);
    *dst++ = ',';
    *dst = '-';
    dst += (batch.negative_volumes >> r) & 1;
    dst = LayOutWhole(digits[kBatchVolumeHigh][r], digits[kBatchVolumeLow][r],
                      dst);
    dst = EndRow(dst);
  }
  return dst;
}

char* FormatBatchRowSlowly(const RowBatch& batch, int row, char* dst) {
  auto whole = [&](int high_column) {
    return batch.values[high_column][row] * kBatchLimit +
           batch.values[high_column + 1][row];
  };
  dst = FormatTradingDate(batch.values[kBatchDate][row], dst);
  for (int p = 0; p < 4; ++p) {
    *dst++ = ',';
    dst = FormatCents(batch.values[kBatchOpen + p][row], dst);
  }
  *dst++ = ',';
  dst = FormatWhole(whole(kBatchAmountHigh), dst);
  *dst++ = ',';
  if ((batch.negative_volumes >> row) & 1) *dst++ = '-';
  dst = FormatWhole(whole(kBatchVolumeHigh), dst);
  return EndRow(dst);
}

}  // namespace dayfile
