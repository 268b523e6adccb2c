// hd1.0 day files to CSV rows.
#include "dayfile/hd_day_file.h"

#include <cstring>
#include <initializer_list>
#include <string>

#if defined(READZEMLO_AVX2_KERNELS)
#include <immintrin.h>
#endif

#include "dayfile/batch_kernels.h"
#include "dayfile/coding.h"
#include "dayfile/csv_table.h"
#include "dayfile/number_text.h"
#include "dayfile/packed_decimal.h"
#include "dayfile/row_batch.h"

namespace dayfile {
namespace {

// Decimals of the value columns: four prices, then amount and volume.
constexpr int kHdPriceCount = 4;
constexpr int kPriceDecimals = 2;
constexpr int kWholeDecimals = 0;

}  // namespace

bool HasHdMagic(const uint8_t* probe) {
  return std::memcmp(probe, kHdMagic, kHdMagicSize) == 0;
}

HdHeader DecodeHdHeader(const uint8_t* probe) {
  const uint32_t low = DecodeFixed16(probe + kHdRecordNumLowOffset);
  const uint32_t high = DecodeFixed16(probe + kHdRecordNumHighOffset);
  return {AsSigned32(low | (high << 16)),
          DecodeFixed16(probe + kHdRecordStartOffset),
          DecodeFixed16(probe + kHdRecordLenOffset)};
}

char* FormatHdRow(const uint8_t* record, char* dst) {
  dst =
      FormatTradingDate(AsSigned32(DecodeFixed32(record + kHdDateOffset)), dst);
  // Two loops, so that each call's decimals are a constant.
  for (int i = 0; i < kHdPriceCount; ++i) {
    const uint32_t word = DecodeFixed32(record + kHdValuesOffset + 4 * i);
    *dst++ = ',';
    dst = FormatPackedDecimal(DecodePackedDecimal(word), kPriceDecimals, dst);
  }
  for (int i = kHdPriceCount; i < kHdValueCount; ++i) {
    const uint32_t word = DecodeFixed32(record + kHdValuesOffset + 4 * i);
    *dst++ = ',';
    dst = FormatPackedDecimal(DecodePackedDecimal(word), kWholeDecimals, dst);
  }
  return EndRow(dst);
}

namespace {

// Puts a record's values in row `row` of the batch.
void PutBatchRecord(const uint8_t* record, int row, RowBatch* batch) {
  // A negative date, whose text has signs, reads as 2^31 or more here: as
  // beyond the bounds.
  PutBatchValue(batch, kBatchDate, row, DecodeFixed32(record + kHdDateOffset));
  for (int i = 0; i < kHdPriceCount; ++i) {
    const uint32_t word = DecodeFixed32(record + kHdValuesOffset + 4 * i);
    PutBatchValue(batch, kBatchOpen + i, row,
                  PackedCents(DecodePackedDecimal(word)));
  }
  const uint8_t* whole = record + kHdValuesOffset + 4 * kHdPriceCount;
  PutBatchWhole(batch, kBatchAmountHigh, row,
                PackedWhole(DecodePackedDecimal(DecodeFixed32(whole))));
  PutBatchWhole(batch, kBatchVolumeHigh, row,
                PackedWhole(DecodePackedDecimal(DecodeFixed32(whole + 4))));
}

}  // namespace

void PutHdBatch(const uint8_t* records, size_t record_len, RowBatch* batch) {
  PutRecordByRecord(records, record_len, batch, PutBatchRecord);
}

#if defined(READZEMLO_AVX2_KERNELS)
READZEMLO_AVX2 void PutHdBatchAvx2(const uint8_t* records, size_t record_len,
                                   RowBatch* batch) {
  batch->negative_volumes = 0;
  // Each column eight words at a time, gathered from the records at these
  // offsets.
  const __m256i offset_lanes =
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                         _mm256_set1_epi32(static_cast<int>(record_len)));
  int32_t offsets[kBatchRows];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets), offset_lanes);
  // A negative date, whose text has signs, reads as 2^31 or more here: as
  // beyond the bounds.
  const __m256i dates = _mm256_i32gather_epi32(
      reinterpret_cast<const int*>(records + kHdDateOffset), offset_lanes, 1);
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(batch->values[kBatchDate]),
      _mm256_min_epu32(dates,
                       _mm256_set1_epi32(static_cast<int>(kBatchLimit))));
  const uint8_t* words = records + kHdValuesOffset;
  for (int p = 0; p < kHdPriceCount; ++p, words += 4) {
    PackedCentsOfEight(words, offsets, batch->values[kBatchOpen + p]);
  }
  for (const int column : {kBatchAmountHigh, kBatchVolumeHigh}) {
    PackedWholesOfEight(words, offsets, batch->values[column],
                        batch->values[column + 1]);
    words += 4;
  }
}
#endif

namespace {

void WriteHdRows(BlockReader* input, size_t record_len,
                 const BatchKernels& kernels, TextWriter* output) {
  // A batch decoder reads kHdDecodedSize bytes of each record, the AVX2 one
  // with gathers that no sanitizer checks: shorter records would have it
  // read past the records taken. They go row by row, each from a zero-filled
  // copy.
  if (record_len >= kHdDecodedSize) {
    WriteRowBatches(input, record_len, kernels.put_hd, kernels.format, output,
                    FormatHdRow);
  }
  uint8_t record[kHdDecodedSize];
  while (!output->failed &&
         ReadRecord(input, record_len, record, sizeof record) != 0) {
    char* row = Reserve(output, kMaxRowSize);
    Commit(output, FormatHdRow(record, row));
  }
}

}  // namespace

RowLayout ConvertHdDayFile(BlockReader* input, const uint8_t* probe,
                           TextWriter* output, ByteSink console) {
  const HdHeader header = DecodeHdHeader(probe);
  WriteText(console,
            "RecordNum=" + std::to_string(header.record_num) +
                "\nRecordStart=" + std::to_string(header.record_start) +
                "\nRecordLen=" + std::to_string(header.record_len) + "\n");
  uint8_t record[kHdDecodedSize];
  // The block after the header is one record long and holds nothing we use.
  if (ReadRecord(input, header.record_len, record, 0) == 0) return kNoRows;
  Append(output, kCsvHeader, kCsvHeaderSize);
  return {header.record_len, WriteHdRows};
}

}  // namespace dayfile
