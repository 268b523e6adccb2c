// hd1.0 day files to CSV rows.
#include "dayfile/hd_day_file.h"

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
#endif

namespace {

void WriteHdRows(BlockReader* input, size_t record_len,
                 const BatchKernels& kernels, TextWriter* output) {
  // A batch decoder reads kHdDecodedSize bytes of each record, the AVX2 one
  // with a masked load that no sanitizer checks: shorter records would have
  // it read past the records taken. They go row by row, each from a
  // zero-filled copy.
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
