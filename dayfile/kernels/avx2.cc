// The AVX2 batch kernels: the same steps as the portable ones, on eight
// lanes at once. Every intrinsic of the program is here, each function built
// for AVX2 on its own (READZEMLO_AVX2), so that no code shared with other
// files is built for it; the table at the end is handed out only where the
// processor has AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "dayfile/hd_day_file.h"
#include "dayfile/kernels/avx2_lanes.h"
#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/kernels/pieces.h"
#include "dayfile/packed_decimal.h"
#include "dayfile/plain_day_file.h"
#include "dayfile/row_batch.h"

namespace dayfile {
namespace avx2 {
namespace {

using namespace batch;  // NOLINT: the pieces every kind of kernel shares

// Packed decimal words, eight at a time.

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

// Cents: MakeScaling with two decimals. Every multiplier is below 2^32.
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
// m rounded as PackedWhole does it) and a count k of zeros after it.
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

// PackedCents and PackedWhole for a column of eight words, as a row batch
// takes them: PackedCents of each, from kBatchLimit on as kBatchLimit; and
// the high and low eight digits of PackedWhole of each, which is always
// below 10^16. The results may take the words' place.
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

// The digits of eight rows' fields, and the pieces of their text.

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

READZEMLO_AVX2 char* FormatBatchAvx2(const RowBatch& batch, char* dst) {
  const Avx2Constants& constants = Unseen(kAvx2Constants);
  if (!BatchFitsAvx2(constants, batch)) return nullptr;
  Pieces pieces;
  FindPiecesAvx2(constants, batch, &pieces);
  return PutRows(pieces, dst);
}

// The decoders: records into a batch's columns.

// Each record is one register of eight 32-bit fields, and the eight
// registers turned into columns are the fields of the rows. Plain records
// are always kDayRecordSize bytes long, the last one too.
READZEMLO_AVX2 void PutPlainBatchAvx2(const uint8_t* records, size_t,
                                      RowBatch* batch) {
  static_assert(kDayRecordSize == 32 && kBatchRows == 8,
                "a record is one register");
  __m256i field[8];
  RecordsToColumns(records, kDayRecordSize,
                   LoadRecord(records + 7 * kDayRecordSize), field);
  // field[0] is the dates, 1 to 4 the prices, 5 the amounts, 6 the volumes.
  StoreColumn(batch, kBatchDate, field[0]);
  for (int p = 0; p < 4; ++p) StoreColumn(batch, kBatchOpen + p, field[1 + p]);

  // Amounts: rounded half up as RoundFloatMagnitude does, in doubles, four
  // at a time; one that is negative (-0 too), a NaN or from 1e16 up is put
  // as too large for a batch. A float from 2^24 on is whole already, and adding
  // the half gives it back after the floor: the sum is exact below 2^53, and
  // rounds back to it above. Then the high and the low eight digits. The
  // quotient by 10^8 may round up to the next whole number, never down past
  // one: a negative low part takes one back. Every product and difference here
  // is exact.
  const __m256 amounts = _mm256_castsi256_ps(field[5]);
  const __m256i amounts_fit = _mm256_castps_si256(
      _mm256_and_ps(_mm256_cmp_ps(amounts, _mm256_set1_ps(1e16f), _CMP_LT_OQ),
                    _mm256_castsi256_ps(
                        _mm256_cmpgt_epi32(field[5], _mm256_set1_epi32(-1)))));
  __m128i high[2], low[2];
  for (int h = 0; h < 2; ++h) {
    const __m256d amount =
        _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(amounts)
                               : _mm256_extractf128_ps(amounts, 1));
    const __m256d whole =
        _mm256_floor_pd(_mm256_add_pd(amount, _mm256_set1_pd(0.5)));
    __m256d top = _mm256_floor_pd(_mm256_div_pd(whole, _mm256_set1_pd(1e8)));
    __m256d rest =
        _mm256_sub_pd(whole, _mm256_mul_pd(top, _mm256_set1_pd(1e8)));
    const __m256d over = _mm256_cmp_pd(rest, _mm256_setzero_pd(), _CMP_LT_OQ);
    top = _mm256_sub_pd(top, _mm256_and_pd(over, _mm256_set1_pd(1.0)));
    rest = _mm256_add_pd(rest, _mm256_and_pd(over, _mm256_set1_pd(1e8)));
    high[h] = _mm256_cvttpd_epi32(top);
    low[h] = _mm256_cvttpd_epi32(rest);
  }
  StoreColumn(
      batch, kBatchAmountHigh,
      _mm256_blendv_epi8(_mm256_set1_epi32(kBatchLimit),
                         _mm256_set_m128i(high[1], high[0]), amounts_fit));
  StoreColumn(batch, kBatchAmountLow, _mm256_set_m128i(low[1], low[0]));

  // Volumes: the sign apart, the magnitude's high and low eight digits;
  // m / 10^8 is m * 2882303762 >> 58 for every 32-bit m.
  const __m256i volumes = field[6];
  batch->negative_volumes =
      static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(volumes)));
  const __m256i magnitude = _mm256_abs_epi32(volumes);
  const __m256i by_10e8 = _mm256_set1_epi64x(2882303762);
  const __m256i even =
      _mm256_srli_epi64(_mm256_mul_epu32(magnitude, by_10e8), 58);
  const __m256i odd = _mm256_srli_epi64(
      _mm256_mul_epu32(_mm256_srli_epi64(magnitude, 32), by_10e8), 58);
  const __m256i volume_high = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
  StoreColumn(batch, kBatchVolumeHigh, volume_high);
  StoreColumn(batch, kBatchVolumeLow,
              _mm256_sub_epi32(
                  magnitude, _mm256_mullo_epi32(volume_high,
                                                _mm256_set1_epi32(100000000))));
}

// Each record's first 32 bytes are one register of eight 32-bit words (the
// date, the six values and four bytes no column takes), and the eight
// registers turned into columns are the fields of the rows. A record may be
// as short as kHdDecodedSize: the last of the batch is read under a mask,
// its decoded bytes only, so that nothing past the batch is read.
READZEMLO_AVX2 void PutHdBatchAvx2(const uint8_t* records, size_t record_len,
                                   RowBatch* batch) {
  static_assert(kHdDateOffset == 0 && kHdValuesOffset == 4 &&
                    kHdDecodedSize == 7 * 4 && kBatchRows == 8,
                "a record's decoded words are seven lanes of a register");
  batch->negative_volumes = 0;
  const __m256i decoded = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
  const __m256i last = _mm256_maskload_epi32(
      reinterpret_cast<const int*>(records + 7 * record_len), decoded);
  __m256i column[8];
  RecordsToColumns(records, record_len, last, column);
  // A negative date, whose text has signs, reads as 2^31 or more here: as
  // beyond the bounds.
  StoreColumn(batch, kBatchDate,
              _mm256_min_epu32(
                  column[0], _mm256_set1_epi32(static_cast<int>(kBatchLimit))));
  // Column 1 + i holds value i: the four prices, then amount and volume.
  // The words go into their columns, and their values take their place.
  for (int p = 0; p < kHdPriceCount; ++p) {
    uint32_t* cents = batch->values[kBatchOpen + p];
    StoreColumn(batch, kBatchOpen + p, column[1 + p]);
    PackedCentsOfEight(cents, cents);
  }
  const int wholes[2] = {kBatchAmountHigh, kBatchVolumeHigh};
  for (int i = 0; i < 2; ++i) {
    const int c = wholes[i];
    StoreColumn(batch, c, column[1 + kHdPriceCount + i]);
    PackedWholesOfEight(batch->values[c], batch->values[c],
                        batch->values[c + 1]);
  }
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

constexpr BatchKernels kAvx2Kernels = {
    "avx2", {PutPlainBatchAvx2, PutHdBatchAvx2}, FormatBatchAvx2};

}  // namespace
}  // namespace avx2

const BatchKernels* Avx2Kernels() {
  static const bool has_avx2 = avx2::HasAvx2();
  return has_avx2 ? &avx2::kAvx2Kernels : nullptr;
}

}  // namespace dayfile
