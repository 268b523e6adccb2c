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

#include "dayfile/byte_stream.h"
#include "dayfile/csv_table.h"

// On x86-64 the batch kernels come in an AVX2 kind too, built for it
// function by function and run only where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define READZEMLO_AVX2_KERNELS 1
#define READZEMLO_AVX2 __attribute__((target("avx2")))
#endif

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

// The portable decoders: puts kBatchRows records, `record_len` bytes apart,
// one at a time with `put_record(record, row, batch)`.
template <typename PutRecord>
void PutRecordByRecord(const uint8_t* records, size_t record_len,
                       RowBatch* batch, PutRecord put_record) {
  batch->negative_volumes = 0;
  for (int r = 0; r < kBatchRows; ++r) {
    put_record(records + r * record_len, r, batch);
  }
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
// needs, with what its fixed-width stores may touch past the last row.
constexpr size_t kMaxBatchRowSize = 11 + 4 * 10 + 17 + 1 + 16 + 2;
constexpr size_t kBatchRoom = kBatchRows * kMaxBatchRowSize + 16;
static_assert(kBatchRoom <= kBatchRows * kMaxRowSize, "a batch fits its rows");

// Writes the rows of a batch, each with its CR LF, at dst, which has
// kBatchRoom bytes of room, and returns the end; or returns null, writing
// nothing, when the batch does not fit. The portable kernel is the
// reference: the vector kernels build the same pieces of text.
char* FormatBatch(const RowBatch& batch, char* dst);
#if defined(READZEMLO_AVX2_KERNELS)
char* FormatBatchAvx2(const RowBatch& batch, char* dst);
#endif

// One row of a batch as the one-row formatters write it: the text the batch
// kernels give for it.
char* FormatBatchRowSlowly(const RowBatch& batch, int row, char* dst);

// Writes the rows of whole batches of records, of `record_len` bytes each
// (at least what `put` reads of a record), while `reader` holds them,
// leaving the rest (fewer than a batch, or a short last record) to the
// caller's one-row loop. `put(records, record_len, batch)` puts a batch of
// records' values in a batch; `format(batch, dst)` writes a batch that fits;
// `format_row(record, dst)` writes the one row of a record, for a batch that
// does not. Buffers too small for a batch leave every row to the caller.
template <typename FormatRow>
void WriteRowBatches(BlockReader* reader, size_t record_len,
                     void (*put)(const uint8_t*, size_t, RowBatch*),
                     char* (*format)(const RowBatch&, char*),
                     TextWriter* writer, FormatRow format_row) {
  if (writer->capacity < kBatchRows * kMaxRowSize ||
      reader->capacity < kBatchRows * record_len) {
    return;
  }
  const uint8_t* records;
  while (!writer->failed &&
         TakeRecords(reader, record_len, kBatchRows, &records)) {
    char* dst = Reserve(writer, kBatchRows * kMaxRowSize);
    RowBatch batch;
    put(records, record_len, &batch);
    char* end = format(batch, dst);
    if (end == nullptr) {
      end = dst;
      for (int r = 0; r < kBatchRows; ++r) {
        end = format_row(records + r * record_len, end);
      }
    }
    Commit(writer, end);
  }
}

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_ROW_BATCH_H_
