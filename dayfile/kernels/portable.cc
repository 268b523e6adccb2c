// The portable batch kernels, one lane at a time: the reference for the
// vector kernels, which build the same pieces on all lanes at once, and the
// kernels of every processor without them.
#include <cmath>
#include <cstdint>

#include "dayfile/coding.h"
#include "dayfile/digits.h"
#include "dayfile/hd_day_file.h"
#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/kernels/pieces.h"
#include "dayfile/number_text.h"
#include "dayfile/packed_decimal.h"
#include "dayfile/plain_day_file.h"
#include "dayfile/row_batch.h"

namespace dayfile {
namespace batch {
namespace {

// "YYYY/MM/" and "DD,".
void FindDatePieces(uint32_t value, Pieces* pieces, int r) {
  const uint64_t text = EightDigits(value);
  pieces->first[kDateField][r] = DateHead(text);
  pieces->second[kDateField][r] = DateDay(text) | (uint64_t{','} << 16);
}

// A price from its hundredths, at least "0.dd": the integer digits, the
// point and the first decimal in the first store; the second decimal and
// the comma in the second. Returns the text's length.
uint32_t FindPricePieces(uint32_t value, int field, Pieces* pieces, int r) {
  const int digits = CountDigits(value);
  const uint32_t count = digits > 3 ? digits : 3;
  const uint64_t text = EightDigits(value);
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
  *high_count = high > 0 ? CountDigits(high) : 0;
  const uint32_t low_count = high > 0 ? 8 : CountDigits(low);
  pieces->first[field][r] =
      *high_count > 0 ? EightDigits(high) >> (8 * (8 - *high_count)) : 0;
  pieces->second[field][r] = EightDigits(low) >> (8 * (8 - low_count));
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

char* FormatBatch(const RowBatch& batch, char* dst) {
  if (!BatchFits(batch)) return nullptr;
  Pieces pieces;
  FindPieces(batch, &pieces);
  return PutRows(pieces, dst);
}

// Puts kBatchRows records, `record_len` bytes apart, one at a time with
// `put_record(record, row, batch)`.
template <typename PutRecord>
void PutRecordByRecord(const uint8_t* records, size_t record_len,
                       RowBatch* batch, PutRecord put_record) {
  batch->negative_volumes = 0;
  for (int r = 0; r < kBatchRows; ++r) {
    put_record(records + r * record_len, r, batch);
  }
}

// Puts a plain record's values in row `row` of the batch.
void PutPlainRecord(const uint8_t* bytes, int row, RowBatch* batch) {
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

void PutPlainBatch(const uint8_t* records, size_t record_len, RowBatch* batch) {
  PutRecordByRecord(records, record_len, batch, PutPlainRecord);
}

// Puts an hd1.0 record's values in row `row` of the batch.
void PutHdRecord(const uint8_t* record, int row, RowBatch* batch) {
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

void PutHdBatch(const uint8_t* records, size_t record_len, RowBatch* batch) {
  PutRecordByRecord(records, record_len, batch, PutHdRecord);
}

constexpr BatchKernels kPortableKernels = {
    "portable", {PutPlainBatch, PutHdBatch}, FormatBatch};

}  // namespace
}  // namespace batch

const BatchKernels* PortableKernels() { return &batch::kPortableKernels; }

}  // namespace dayfile
