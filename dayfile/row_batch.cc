// Rows in batches: each field's text found for eight rows at once, as two
// fixed-width stores, then the rows laid out from those pieces.
#include "dayfile/row_batch.h"

#include <cstring>

#if defined(READZEMLO_AVX2_KERNELS)
#include <immintrin.h>
#endif

#include "dayfile/avx2_lanes.h"
#include "dayfile/csv_table.h"
#include "dayfile/number_text.h"

namespace dayfile {
namespace {

constexpr uint64_t kAsciiZeros = 0x3030303030303030ull;

// The text of each field of each row as two fixed-width stores: `first` at
// the field's start and `second` further on. A store's bytes are the text's,
// the first character lowest; leading zeros are shifted out of the stores.
// A date's text is always "YYYY/MM/" and "DD,", the second piece at
// kDateSecondAt; a price's second piece is its last two characters; a whole
// number's second piece is its low eight digits.
enum Field {
  kDateField,
  kFirstPriceField,
  kAmountField = 5,
  kVolumeField,
  kFields
};

constexpr uint32_t kDateSecondAt = 8;
constexpr uint32_t kDateLength = 11;

// Where the pieces go, counted from the row's start: the starts of the
// high, low and close prices (the open starts at kDateLength) and of the
// amount, which ends the close; the amount's second piece; the comma and
// sign before the volume, which ends the amount; the volume and its second
// piece; and the row's end, after its CR LF. With every place known, laying
// out a row is stores at fixed offsets from its start, none waiting on the
// field before.
enum Place {
  kHighAt,
  kAmountAt = kHighAt + 3,
  kAmountSecondAt,
  kCommaAt,
  kVolumeAt,
  kVolumeSecondAt,
  kRowEnd,
  kPlaces
};

struct Pieces {
  uint64_t first[kFields][kBatchRows];
  uint64_t second[kFields][kBatchRows];
  uint32_t at[kPlaces][kBatchRows];
};

// The portable kernel, one lane at a time: the reference for the vector
// kernels, which build the same pieces on all lanes at once.

// The digit count (1 to 8) of a value below 10^8, from its digits as
// EightDigitValues gives them: its leading zeros are the lowest zero bytes,
// and the last digit always counts.
inline uint32_t DigitCount(uint64_t digits) {
  digits |= uint64_t{1} << 56;
#if defined(__GNUC__)
  const uint32_t zero_bits = static_cast<uint32_t>(__builtin_ctzll(digits));
#else
  uint32_t zero_bits = 0;
  while (((digits >> zero_bits) & 1) == 0) ++zero_bits;
#endif
  return 8 - zero_bits / 8;
}

// "YYYY/MM/" and "DD,".
void FindDatePieces(uint32_t value, Pieces* pieces, int r) {
  const uint64_t text = EightDigitValues(value) | kAsciiZeros;
  pieces->first[kDateField][r] = (text & 0xFFFFFFFFull) |
                                 ((text & 0x0000FFFF00000000ull) << 8) |
                                 (uint64_t{'/'} << 32) | (uint64_t{'/'} << 56);
  pieces->second[kDateField][r] = (text >> 48) | (uint64_t{','} << 16);
}

// A price from its hundredths, at least "0.dd": the integer digits, the
// point and the first decimal in the first store; the second decimal and
// the comma in the second. Returns the text's length.
uint32_t FindPricePieces(uint32_t value, int field, Pieces* pieces, int r) {
  const uint64_t digits = EightDigitValues(value);
  const uint32_t count = DigitCount(digits) > 3 ? DigitCount(digits) : 3;
  const uint64_t text = digits | kAsciiZeros;
  const uint64_t pointed = (text & 0x0000FFFFFFFFFFFFull) |
                           ((text >> 48) << 56) | (uint64_t{'.'} << 48);
  pieces->first[field][r] = pointed >> (8 * (8 - count));
  pieces->second[field][r] = (text >> 56) | (uint64_t{','} << 8);
  return count + 2;
}

// A whole number from its high and low eight digits: the high digits that
// print, then the low eight after them. Without high digits the first store
// is empty, and the second, at the same place, covers it. Sets the count of
// high digits, where the second piece starts, and returns the text's length.
uint32_t FindWholePieces(uint32_t high, uint32_t low, int field, Pieces* pieces,
                         int r, uint32_t* high_count) {
  const uint64_t high_digits = EightDigitValues(high);
  const uint64_t low_digits = EightDigitValues(low);
  *high_count = high > 0 ? DigitCount(high_digits) : 0;
  const uint32_t low_count = high > 0 ? 8 : DigitCount(low_digits);
  pieces->first[field][r] =
      *high_count > 0 ? (high_digits | kAsciiZeros) >> (8 * (8 - *high_count))
                      : 0;
  pieces->second[field][r] =
      (low_digits | kAsciiZeros) >> (8 * (8 - low_count));
  return *high_count + low_count;
}

void FindPieces(const RowBatch& batch, Pieces* pieces) {
  for (int r = 0; r < kBatchRows; ++r) {
    FindDatePieces(batch.values[kBatchDate][r], pieces, r);
    uint32_t at = kDateLength;
    for (int p = 0; p < 4; ++p) {
      at += FindPricePieces(batch.values[kBatchOpen + p][r],
                            kFirstPriceField + p, pieces, r);
      pieces->at[kHighAt + p][r] = at;  // the last: kAmountAt
    }
    uint32_t high_count;
    at += FindWholePieces(batch.values[kBatchAmountHigh][r],
                          batch.values[kBatchAmountLow][r], kAmountField,
                          pieces, r, &high_count);
    pieces->at[kAmountSecondAt][r] = pieces->at[kAmountAt][r] + high_count;
    pieces->at[kCommaAt][r] = at;
    at += 1 + ((batch.negative_volumes >> r) & 1);
    pieces->at[kVolumeAt][r] = at;
    at += FindWholePieces(batch.values[kBatchVolumeHigh][r],
                          batch.values[kBatchVolumeLow][r], kVolumeField,
                          pieces, r, &high_count);
    pieces->at[kVolumeSecondAt][r] = pieces->at[kVolumeAt][r] + high_count;
    pieces->at[kRowEnd][r] = at + 2;
  }
}

// Lays out the rows from their pieces, whichever kernel found them. Each
// store may run past its field; the next field's stores, which come later,
// write over that.
inline char* PutRows(const Pieces& pieces, char* dst) {
  for (int r = 0; r < kBatchRows; ++r) {
    StoreEight(pieces.first[kDateField][r], dst);
    StoreEight(pieces.second[kDateField][r], dst + kDateSecondAt);
    // A price ends where the next field starts, its last two characters
    // and the comma in the second piece.
    uint32_t start = kDateLength;
    for (int p = 0; p < 4; ++p) {
      const uint32_t end = pieces.at[kHighAt + p][r];
      StoreEight(pieces.first[kFirstPriceField + p][r], dst + start);
      StoreEight(pieces.second[kFirstPriceField + p][r], dst + end - 2);
      start = end;
    }
    StoreEight(pieces.first[kAmountField][r], dst + start);
    StoreEight(pieces.second[kAmountField][r],
               dst + pieces.at[kAmountSecondAt][r]);
    std::memcpy(dst + pieces.at[kCommaAt][r], ",-", 2);  // or the volume's
    StoreEight(pieces.first[kVolumeField][r], dst + pieces.at[kVolumeAt][r]);
    StoreEight(pieces.second[kVolumeField][r],
               dst + pieces.at[kVolumeSecondAt][r]);
    const uint32_t row_end = pieces.at[kRowEnd][r];
    EndRow(dst + row_end - 2);
    dst += row_end;
  }
  return dst;
}

#if defined(READZEMLO_AVX2_KERNELS)
// The eight bytes of a text, the first lowest, in every 64-bit lane.
constexpr Lanes Text(const char* text) {
  uint64_t bytes = 0;
  for (int i = 0; i < 8 && text[i] != '\0'; ++i) {
    bytes |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
  }
  return Splat(bytes);
}

// Eight 32-bit lanes.
constexpr Lanes Lanes32(const uint32_t (&values)[8]) {
  Lanes lanes{};
  for (int i = 0; i < 32; ++i) {
    lanes.byte[i] = static_cast<uint8_t>(values[i / 4] >> (8 * (i % 4)));
  }
  return lanes;
}

// A byte shuffle that gives each 64-bit lane byte `pick[i]` of the same lane
// as its byte i, or zero for -1.
constexpr Lanes Pick(const int (&pick)[8]) {
  Lanes lanes{};
  for (int i = 0; i < 32; ++i) {
    const int from = pick[i % 8];
    lanes.byte[i] =
        static_cast<uint8_t>(from < 0 ? 0x80 : from + (i / 8) % 2 * 8);
  }
  return lanes;
}

// The constants of the digit kernel (see avx2_lanes.h).
struct Avx2Constants {
  // The digits: see DigitsAvx2.
  Lanes by_10000 = Splat(uint64_t{0xD1B71759});
  Lanes ten_thousand = Splat(uint32_t{10000});
  Lanes by_100 = Splat(uint16_t{5243});
  Lanes hundred = Splat(uint16_t{100});
  Lanes by_10 = Splat(uint16_t{6554});
  Lanes ten = Splat(uint16_t{10});
  // The digit counts 1 to 8. A value has one digit more than the number of
  // the nines it is above.
  Lanes counts[8] = {Splat(uint32_t{1}), Splat(uint32_t{2}), Splat(uint32_t{3}),
                     Splat(uint32_t{4}), Splat(uint32_t{5}), Splat(uint32_t{6}),
                     Splat(uint32_t{7}), Splat(uint32_t{8})};
  Lanes nines[7] = {Splat(uint32_t{9}),      Splat(uint32_t{99}),
                    Splat(uint32_t{999}),    Splat(uint32_t{9999}),
                    Splat(uint32_t{99999}),  Splat(uint32_t{999999}),
                    Splat(uint32_t{9999999})};
  Lanes one = Splat(uint32_t{1});
  Lanes two = Splat(uint32_t{2});
  Lanes eight = Splat(uint32_t{8});
  Lanes largest = Splat(static_cast<uint32_t>(kBatchLimit - 1));
  Lanes ascii = Text("00000000");
  Lanes date_length = Splat(kDateLength);
  Lanes lane_numbers = Lanes32({0, 1, 2, 3, 4, 5, 6, 7});
  // The pieces of a date's text: "YYYY/MM/" and "DD,".
  Lanes date_first = Pick({0, 1, 2, 3, -1, 4, 5, -1});
  Lanes date_first_text = Text("0000/00/");
  Lanes date_second = Pick({6, 7, -1, -1, -1, -1, -1, -1});
  Lanes date_second_text = Text("00,");
  // The pieces of a price's text from its hundredths: the integer digits,
  // the point and the first decimal; the second decimal and the comma.
  Lanes price_first = Pick({0, 1, 2, 3, 4, 5, -1, 6});
  Lanes price_first_text = Text("000000.0");
  Lanes price_second = Pick({7, -1, -1, -1, -1, -1, -1, -1});
  Lanes price_second_text = Text("0,");
};

constexpr Avx2Constants kAvx2Constants;

// Eight 32-bit lanes widened to two registers of four 64-bit lanes.
READZEMLO_AVX2 inline void Widen(__m256i lanes, __m256i (&halves)[2]) {
  halves[0] = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(lanes));
  halves[1] = _mm256_cvtepu32_epi64(_mm256_extracti128_si256(lanes, 1));
}

// The digits of eight values (below 10^8), as EightDigitValues gives them,
// in two registers of four 64-bit lanes. v / 10000 is v * 0xD1B71759 >> 45
// for every 32-bit v, x / 100 is x * 5243 >> 19 below 43699, and x / 10 is
// x * 6554 >> 16 below 100.
READZEMLO_AVX2 inline void DigitsAvx2(const Avx2Constants& k, __m256i v,
                                      __m256i (&digits)[2]) {
  const __m256i even =
      _mm256_srli_epi64(_mm256_mul_epu32(v, Get(k.by_10000)), 45);
  const __m256i odd = _mm256_srli_epi64(
      _mm256_mul_epu32(_mm256_srli_epi64(v, 32), Get(k.by_10000)), 45);
  const __m256i high = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
  const __m256i low =
      _mm256_sub_epi32(v, _mm256_madd_epi16(high, Get(k.ten_thousand)));
  const __m256i halves = _mm256_or_si256(high, _mm256_slli_epi32(low, 16));
  const __m256i hundreds =
      _mm256_srli_epi16(_mm256_mulhi_epu16(halves, Get(k.by_100)), 3);
  const __m256i rest =
      _mm256_sub_epi16(halves, _mm256_mullo_epi16(hundreds, Get(k.hundred)));
  const __m256i pairs = _mm256_or_si256(hundreds, _mm256_slli_epi16(rest, 8));
  // Unpacking works within each 128-bit half: values 0, 1, 4, 5 in the
  // first register, 2, 3, 6, 7 in the second.
  __m256i split[2] = {_mm256_unpacklo_epi8(pairs, _mm256_setzero_si256()),
                      _mm256_unpackhi_epi8(pairs, _mm256_setzero_si256())};
  for (__m256i& wide : split) {
    const __m256i tens = _mm256_mulhi_epu16(wide, Get(k.by_10));
    const __m256i ones =
        _mm256_sub_epi16(wide, _mm256_mullo_epi16(tens, Get(k.ten)));
    wide = _mm256_or_si256(tens, _mm256_slli_epi16(ones, 8));
  }
  digits[0] = _mm256_permute2x128_si256(split[0], split[1], 0x20);
  digits[1] = _mm256_permute2x128_si256(split[0], split[1], 0x31);
}

// The digit count of each of eight values below 10^8, or `least` (1 to 8)
// where that is more.
READZEMLO_AVX2 inline __m256i DigitCountsAvx2(const Avx2Constants& k, __m256i v,
                                              int least) {
  __m256i count = Get(k.counts[least - 1]);
  for (int digits = least; digits < 8; ++digits) {
    // A true lane is -1: subtracting it counts one more digit.
    count = _mm256_sub_epi32(count,
                             _mm256_cmpgt_epi32(v, Get(k.nines[digits - 1])));
  }
  return count;
}

// The bits to shift out of eight digits, in 64-bit lanes, to leave `count`.
READZEMLO_AVX2 inline void DropBits(const Avx2Constants& k, __m256i count,
                                    __m256i (&bits)[2]) {
  Widen(_mm256_slli_epi32(_mm256_sub_epi32(Get(k.eight), count), 3), bits);
}

// Bytes of each 64-bit lane of digits picked by `pick`, as text over
// `text`.
READZEMLO_AVX2 inline __m256i PickText(__m256i digits, const Lanes& pick,
                                       const Lanes& text) {
  return _mm256_or_si256(_mm256_shuffle_epi8(digits, Get(pick)), Get(text));
}

// BatchFits on all lanes at once.
READZEMLO_AVX2 bool BatchFitsAvx2(const Avx2Constants& k,
                                  const RowBatch& batch) {
  __m256i largest = Load8(batch.values[0]);
  for (int c = 1; c < kBatchColumns; ++c) {
    largest = _mm256_max_epu32(largest, Load8(batch.values[c]));
  }
  const __m256i limit = Get(k.largest);
  return _mm256_testc_si256(
      _mm256_cmpeq_epi32(_mm256_min_epu32(largest, limit), largest),
      _mm256_cmpeq_epi32(limit, limit));
}

// The pieces of a whole number from its high and low columns, from
// `high_column` on, in `field`, the field starting at `start`: the high
// digits that print, shifted into place, then the low eight after them.
// Without high digits the shift of 64 bits leaves the first store empty, and
// the second, at the same place, covers it. Puts where the second piece
// goes in `second_at`, and returns the field's end.
READZEMLO_AVX2 inline __m256i FindWholePiecesAvx2(
    const Avx2Constants& k, const RowBatch& batch, int high_column, Field field,
    __m256i start, uint32_t* second_at, Pieces* pieces) {
  const __m256i high = Load8(batch.values[high_column]);
  const __m256i low = Load8(batch.values[high_column + 1]);
  const __m256i has_high = _mm256_cmpgt_epi32(high, _mm256_setzero_si256());
  const __m256i high_count =
      _mm256_and_si256(DigitCountsAvx2(k, high, 1), has_high);
  const __m256i low_count =
      _mm256_blendv_epi8(DigitCountsAvx2(k, low, 1), Get(k.eight), has_high);
  __m256i high_drop[2], low_drop[2], high_digits[2], low_digits[2];
  DropBits(k, high_count, high_drop);
  DropBits(k, low_count, low_drop);
  DigitsAvx2(k, high, high_digits);
  DigitsAvx2(k, low, low_digits);
  __m256i first[2], second[2];
  for (int h = 0; h < 2; ++h) {
    first[h] = _mm256_srlv_epi64(_mm256_or_si256(high_digits[h], Get(k.ascii)),
                                 high_drop[h]);
    second[h] = _mm256_srlv_epi64(_mm256_or_si256(low_digits[h], Get(k.ascii)),
                                  low_drop[h]);
  }
  Store8(first, pieces->first[field]);
  Store8(second, pieces->second[field]);
  Store8(_mm256_add_epi32(start, high_count), second_at);
  return _mm256_add_epi32(start, _mm256_add_epi32(high_count, low_count));
}

READZEMLO_AVX2 void FindPiecesAvx2(const Avx2Constants& k,
                                   const RowBatch& batch, Pieces* pieces) {
  __m256i digits[2];
  {
    DigitsAvx2(k, Load8(batch.values[kBatchDate]), digits);
    __m256i first[2], second[2];
    for (int h = 0; h < 2; ++h) {
      first[h] = PickText(digits[h], k.date_first, k.date_first_text);
      second[h] = PickText(digits[h], k.date_second, k.date_second_text);
    }
    Store8(first, pieces->first[kDateField]);
    Store8(second, pieces->second[kDateField]);
  }
  // Each field's place, from the lengths of the fields before it.
  __m256i at = Get(k.date_length);
  for (int p = 0; p < 4; ++p) {
    // At least "0.dd", the leading zeros shifted out of the first piece.
    const __m256i v = Load8(batch.values[kBatchOpen + p]);
    const __m256i count = DigitCountsAvx2(k, v, 3);
    __m256i drop[2];
    DropBits(k, count, drop);
    DigitsAvx2(k, v, digits);
    __m256i first[2], second[2];
    for (int h = 0; h < 2; ++h) {
      first[h] = _mm256_srlv_epi64(
          PickText(digits[h], k.price_first, k.price_first_text), drop[h]);
      second[h] = PickText(digits[h], k.price_second, k.price_second_text);
    }
    Store8(first, pieces->first[kFirstPriceField + p]);
    Store8(second, pieces->second[kFirstPriceField + p]);
    at = _mm256_add_epi32(at, _mm256_add_epi32(count, Get(k.two)));
    Store8(at, pieces->at[kHighAt + p]);  // the last: kAmountAt
  }
  at = FindWholePiecesAvx2(k, batch, kBatchAmountHigh, kAmountField, at,
                           pieces->at[kAmountSecondAt], pieces);
  Store8(at, pieces->at[kCommaAt]);
  // The comma, and the sign of a negative volume: bit r of the mask in lane
  // r.
  const __m256i negative = _mm256_and_si256(
      _mm256_srlv_epi32(
          _mm256_set1_epi32(static_cast<int>(batch.negative_volumes)),
          Get(k.lane_numbers)),
      Get(k.one));
  at = _mm256_add_epi32(at, _mm256_add_epi32(negative, Get(k.one)));
  Store8(at, pieces->at[kVolumeAt]);
  at = FindWholePiecesAvx2(k, batch, kBatchVolumeHigh, kVolumeField, at,
                           pieces->at[kVolumeSecondAt], pieces);
  Store8(_mm256_add_epi32(at, Get(k.two)), pieces->at[kRowEnd]);  // CR LF
}

#endif

}  // namespace

char* FormatBatch(const RowBatch& batch, char* dst) {
  if (!BatchFits(batch)) return nullptr;
  Pieces pieces;
  FindPieces(batch, &pieces);
  return PutRows(pieces, dst);
}

#if defined(READZEMLO_AVX2_KERNELS)
char* FormatBatchAvx2(const RowBatch& batch, char* dst) {
  const Avx2Constants& constants = Unseen(kAvx2Constants);
  if (!BatchFitsAvx2(constants, batch)) return nullptr;
  Pieces pieces;
  FindPiecesAvx2(constants, batch, &pieces);
  return PutRows(pieces, dst);
}
#endif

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
