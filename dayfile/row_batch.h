// Rows in batches: the digits of eight rows' columns found at once.
//
// Nearly every row of a real table has a date of eight digits, prices below
// a million and amounts and volumes below 10^16. For a batch of such rows
// the values are put column by column, as numbers below 10^8 (an amount or
// a volume as its high and low eight digits); the decimal digits of each
// column are then found for the eight rows together, and each field's text
// is cut into two fixed-width stores, so that laying out a row is a few
// stores. The text is the one the one-row formatters give; a batch with a
// value beyond these bounds goes through them instead.
#ifndef READZEMLO_DAYFILE_ROW_BATCH_H_
#define READZEMLO_DAYFILE_ROW_BATCH_H_

#include <cstddef>
#include <cstdint>

#include "dayfile/csv_table.h"

namespace dayfile {

constexpr int kBatchRows = 8;

// The columns of a batch, in the order of the row.
enum BatchColumn {
  kBatchDate,
  kBatchOpen,  // then high, low and close
  kBatchAmountHigh = kBatchOpen + 4,
  kBatchAmountLow,
  kBatchVolumeHigh,
  kBatchVolumeLow,
  kBatchColumns
};

constexpr uint64_t kBatchLimit = 100000000;  // every value is below it

// A value that cannot be laid out from a batch (a sign, or too many digits)
// is put as kBatchLimit or more, and the batch then goes row by row.
struct RowBatch {
  uint32_t values[kBatchColumns][kBatchRows];
  uint32_t negative_volumes;  // bit r set: row r's volume is negative
};

// Puts a date, or a price in hundredths, in its column; from kBatchLimit on
// as kBatchLimit.
inline void PutBatchValue(RowBatch* batch, int column, int row,
                          uint64_t value) {
  batch->values[column][row] =
      static_cast<uint32_t>(value < kBatchLimit ? value : kBatchLimit);
}

// Puts a whole number (an amount or a volume) in its two columns, from
// `high_column` on, as its high and low eight digits. A negative volume is
// put as its magnitude, and marked with MarkNegativeVolume.
inline void PutBatchWhole(RowBatch* batch, int high_column, int row,
                          uint64_t value) {
  const uint64_t high = value / kBatchLimit;
  PutBatchValue(batch, high_column, row, high);
  batch->values[high_column + 1][row] =
      static_cast<uint32_t>(value - high * kBatchLimit);
}

inline void MarkNegativeVolume(RowBatch* batch, int row, bool negative) {
  batch->negative_volumes |= static_cast<uint32_t>(negative) << row;
}

// The one rule for every kind of kernel: a batch is laid out as a batch when
// every value its decoder put is below kBatchLimit. (The AVX2 kernel checks
// it on eight lanes at once.)
inline bool BatchFits(const RowBatch& batch) {
  uint32_t largest = 0;
  for (const auto& column : batch.values) {
    for (const uint32_t value : column) {
      largest = value > largest ? value : largest;
    }
  }
  return largest < kBatchLimit;
}

// The longest row a batch writes (date, four prices of nine characters, two
// numbers of sixteen digits and a sign, commas, CR LF), and the room a batch
// needs, with what its fixed-width stores may touch past the last row. The
// batch kernels (kernels/) write the rows of a batch that fits.
constexpr size_t kMaxBatchRowSize = 11 + 4 * 10 + 17 + 1 + 16 + 2;
constexpr size_t kBatchRoom = kBatchRows * kMaxBatchRowSize + 16;
static_assert(kBatchRoom <= kBatchRows * kMaxRowSize, "a batch fits its rows");

// One row of a batch as the one-row formatters write it: the text the batch
// kernels give for it.
char* FormatBatchRowSlowly(const RowBatch& batch, int row, char* dst);

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_ROW_BATCH_H_
