// Plain day files to CSV rows.
#include "dayfile/plain_day_file.h"

#include <cmath>
#include <cstring>
#include <string>

#if defined(READZEMLO_AVX2_KERNELS)
#include <immintrin.h>
#endif

#include "dayfile/avx2_lanes.h"
#include "dayfile/batch_kernels.h"
#include "dayfile/coding.h"
#include "dayfile/csv_table.h"
#include "dayfile/number_text.h"
#include "dayfile/row_batch.h"

namespace dayfile {

DayRecord DecodeDayRecord(const uint8_t* bytes) {
  DayRecord record;
  record.date = DecodeFixed32(bytes + kDayDateOffset);
  record.open = DecodeFixed32(bytes + kDayOpenOffset);
  record.high = DecodeFixed32(bytes + kDayHighOffset);
  record.low = DecodeFixed32(bytes + kDayLowOffset);
  record.close = DecodeFixed32(bytes + kDayCloseOffset);
  const uint32_t amount_bits = DecodeFixed32(bytes + kDayAmountOffset);
  std::memcpy(&record.amount, &amount_bits, sizeof record.amount);
  record.volume = AsSigned32(DecodeFixed32(bytes + kDayVolumeOffset));
  return record;
}

char* FormatDayRow(const DayRecord& record, char* dst) {
  dst = FormatTradingDate(record.date, dst);
  *dst++ = ',';
  dst = FormatHundredths(record.open, dst);
  *dst++ = ',';
  dst = FormatHundredths(record.high, dst);
  *dst++ = ',';
  dst = FormatHundredths(record.low, dst);
  *dst++ = ',';
  dst = FormatHundredths(record.close, dst);
  *dst++ = ',';
  dst = FormatWholeFloat(record.amount, dst);
  *dst++ = ',';
  dst = FormatSigned(record.volume, dst);
  return EndRow(dst);
}

namespace {

// Puts a record's values in row `row` of the batch.
void PutBatchRecord(const uint8_t* bytes, int row, RowBatch* batch) {
  const DayRecord record = DecodeDayRecord(bytes);
  PutBatchValue(batch, kBatchDate, row, record.date);
  PutBatchValue(batch, kBatchOpen, row, record.open);
  PutBatchValue(batch, kBatchOpen + 1, row, record.high);
  PutBatchValue(batch, kBatchOpen + 2, row, record.low);
  PutBatchValue(batch, kBatchOpen + 3, row, record.close);
  // A negative amount (-0 too), a NaN or one from 1e16 up has a sign or
  // more digits: it is put as too large for a batch.
  const bool amount_fits =
      !std::signbit(record.amount) && record.amount < 1e16f;
  PutBatchWhole(batch, kBatchAmountHigh, row,
                amount_fits ? RoundFloatMagnitude(record.amount)
                            : kBatchLimit * kBatchLimit);
  const int64_t volume = record.volume;
  MarkNegativeVolume(batch, row, volume < 0);
  PutBatchWhole(batch, kBatchVolumeHigh, row,
                static_cast<uint64_t>(volume < 0 ? -volume : volume));
}

}  // namespace

void PutPlainBatch(const uint8_t* records, size_t record_len, RowBatch* batch) {
  PutRecordByRecord(records, record_len, batch, PutBatchRecord);
}

#if defined(READZEMLO_AVX2_KERNELS)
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
#endif

namespace {

void WritePlainRows(BlockReader* input, size_t record_len,
                    const BatchKernels& kernels, TextWriter* output) {
  WriteRowBatches(input, record_len, kernels.put_plain, kernels.format, output,
                  [](const uint8_t* record, char* dst) {
                    return FormatDayRow(DecodeDayRecord(record), dst);
                  });
  uint8_t record[kDayRecordSize];
  while (!output->failed &&
         ReadRecord(input, record_len, record, sizeof record) != 0) {
    char* row = Reserve(output, kMaxRowSize);
    Commit(output, FormatDayRow(DecodeDayRecord(record), row));
  }
}

}  // namespace

RowLayout ConvertPlainDayFile(uint64_t input_size, TextWriter* output,
                              ByteSink console) {
  WriteText(console,
            "iFileLen:" + std::to_string(input_size / kDayRecordSize) + "\n");
  Append(output, kCsvHeader, kCsvHeaderSize);
  return {kDayRecordSize, WritePlainRows};
}

}  // namespace dayfile
