// Plain day files to CSV rows.
#include "dayfile/plain_day_file.h"

#include <cstring>
#include <string>

#include "dayfile/coding.h"
#include "dayfile/csv_table.h"
#include "dayfile/number_text.h"

namespace dayfile {

DayRecord DecodeDayRecord(const uint8_t* bytes) {
  DayRecord record;
  record.date = DecodeFixed32(bytes + kDayDateOffset);
  record.open = DecodeFixed32(bytes + kDayOpenOffset);
  record.high = DecodeFixed32(bytes + kDayHighOffset);
  record.low = DecodeFixed32(bytes + kDayLowOffset);
  record.close = DecodeFixed32(bytes + kDayCloseOffset);
  const uint32_t amount_bits = DecodeFixed32(bytes + kDayAmountOffset);
  // The amount's four bytes are a float's bits; copying them, rather than converting the integer,
  // keeps them bit for bit, so NaN and -0 survive to FormatWholeFloat.
  std::memcpy(&record.amount, &amount_bits, sizeof record.amount);
  // The volume is signed: FormatSigned prints its minus, and the batch kernels mark it negative
  // and put its magnitude.
  record.volume = AsSigned32(DecodeFixed32(bytes + kDayVolumeOffset));
  return record;
}

// Each formatter returns the end the next field starts from; dst needs room for the whole row plus
// up to 7 bytes the digit stores may write past it.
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

char* FormatPlainRow(const uint8_t* record, char* dst) {
  return FormatDayRow(DecodeDayRecord(record), dst);
}

RowLayout StartPlainTable(uint64_t input_size, TextWriter* output,
                          ByteSink console) {
  // The record count is integer division, so trailing bytes short of a whole record are not
  // counted.
  WriteText(console,
            "iFileLen:" + std::to_string(input_size / kDayRecordSize) + "\n");
  Append(output, kCsvHeader, kCsvHeaderSize);
  return {kDayRecordSize, kPlainRecord, kDayRecordSize, FormatPlainRow};
}

}  // namespace dayfile
