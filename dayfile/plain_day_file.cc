// Plain day files to CSV rows.
#include "dayfile/plain_day_file.h"

#include <cmath>
#include <cstring>
#include <string>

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
  // more digits: it is put as too large, for the one-row path.
  const bool amount_fits =
      !std::signbit(record.amount) && record.amount < 1e16f;
  PutBatchWhole(batch, kBatchAmountHigh, row,
                amount_fits ? RoundFloatMagnitude(record.amount)
                            : kBatchLimit * kBatchLimit);
  const int64_t volume = record.volume;
  batch->volume_negative[row] = volume < 0;
  PutBatchWhole(batch, kBatchVolumeHigh, row,
                static_cast<uint64_t>(volume < 0 ? -volume : volume));
}

void WritePlainRows(BlockReader* input, size_t record_len,
                    TextWriter* output) {
  WriteRowBatches(input, record_len, kDayRecordSize, output, PutBatchRecord,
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

ConvertResult ConvertPlainDayFile(BlockReader* input, uint64_t input_size,
                                  TextWriter* output, ByteSink console,
                                  LaneBuffers* lanes) {
  WriteText(console,
            "iFileLen:" + std::to_string(input_size / kDayRecordSize) + "\n");
  Append(output, kCsvHeader, kCsvHeaderSize);
  WriteRowsInLanes(input, {kDayRecordSize, WritePlainRows}, input_size,
                   output, lanes);
  return FinishConversion(input, output);
}

}  // namespace dayfile
