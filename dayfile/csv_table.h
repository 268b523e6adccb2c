// Pieces shared by every CSV table: the header line, the line end, the
// longest row, the trading date column, and what a layout's rows are.
#ifndef READZEMLO_DAYFILE_CSV_TABLE_H_
#define READZEMLO_DAYFILE_CSV_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dayfile/digits.h"

namespace dayfile {

// The first line of every table. "Colse" is how stored tables spell it, and
// scripts that read them match on it.
constexpr char kCsvHeader[] = "Date,Open,High,Low,Colse,Amount,Volume\r\n";
constexpr size_t kCsvHeaderSize = sizeof kCsvHeader - 1;

// No row of either layout is longer: a date of three signed 32-bit parts and
// six numbers of at most 40 characters each, with commas and CR LF.
constexpr size_t kMaxRowSize = 512;

// A TradingDate holds year * 10000 + month * 100 + day. The parts come from
// truncating division, so a negative date gives parts that are negative or 0.
struct DateParts {
  int64_t year;
  int64_t month;
  int64_t day;
};

inline DateParts SplitTradingDate(int64_t date) {
  return {date / 10000, date % 10000 / 100, date % 100};
}

// Any date outside 0 to 99999999: signed or with a year beyond 9999.
char* FormatOtherTradingDate(int64_t date, char* dst);

// Writes the date column: year with at least four digits, month and day with
// at least two, zero-padded after any sign, joined by "/". Returns the end.
inline char* FormatTradingDate(int64_t date, char* dst) {
  if (date < 0 || date > 99999999) return FormatOtherTradingDate(date, dst);
  // Every real date: its eight digits at once, then "YYYY/MM/" in one
  // store and "DD" after it.
  const uint64_t digits = EightDigits(static_cast<uint32_t>(date));
  StoreEight(DateHead(digits), dst);
  const uint64_t day = DateDay(digits);
  dst[8] = static_cast<char>(day);
  dst[9] = static_cast<char>(day >> 8);
  return dst + 10;
}

// The kinds of records, each with a batch decoder of its own.
enum RecordKind { kPlainRecord, kHdRecord, kRecordKinds };

// The most bytes of a record that any row is formatted from.
constexpr size_t kMaxDecodedBytes = 32;

// A layout's rows: records of `record_len` bytes, each of which
// `format_row` writes as one row from its first `decoded_bytes` (zero past the
// end of a short record). A batch of records goes through the batch
// kernels' decoder for `kind` where each record holds `decoded_bytes`.
struct RowLayout {
  size_t record_len;  // 0: no rows, nor even the header line
  RecordKind kind;
  size_t decoded_bytes;  // at most kMaxDecodedBytes
  char* (*format_row)(const uint8_t* record, char* dst);
};

// A table with no rows, nor even the header line.
constexpr RowLayout kNoRows = {0, kPlainRecord, 0, nullptr};

// Ends a row: every line of a table ends in CR LF, on every system.
inline char* EndRow(char* dst) {
  std::memcpy(dst, "\r\n", 2);
  return dst + 2;
}

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_CSV_TABLE_H_
