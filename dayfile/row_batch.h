// Rows in batches: the digits of eight rows' columns found at once.
//
// Nearly every row of a real table has a date of eight digits, prices below
// a million and amounts and volumes below 10^16. For a batch of such rows
// the values are put column by column, as numbers below 10^8 (an amount or
// a volume as its high and low eight digits); the decimal digits of each
// column are then found for the eight rows together (four or eight values
// to a vector register), and the rows are laid out from those digits with
// fixed-width stores. The text is the one the one-row formatters give; a
// batch with a value beyond these bounds goes through them instead.
#ifndef READZEMLO_DAYFILE_ROW_BATCH_H_
#define READZEMLO_DAYFILE_ROW_BATCH_H_

#include <cstddef>
#include <cstdint>

#include "dayfile/byte_stream.h"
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

struct RowBatch {
  uint32_t values[kBatchColumns][kBatchRows];
  uint32_t negative_volumes;  // bit r set: row r's volume is negative
  uint64_t largest;           // the largest value put, to tell whether all fit
};

inline void StartBatch(RowBatch* batch) {
  batch->negative_volumes = 0;
  batch->largest = 0;
}

// Puts a date, or a price in hundredths, in its column.
inline void PutBatchValue(RowBatch* batch, int column, int row,
                          uint64_t value) {
  batch->values[column][row] = static_cast<uint32_t>(value);
  batch->largest = value > batch->largest ? value : batch->largest;
}

// Puts a whole number (an amount or a volume) in its two columns, from
// `high_column` on. A negative volume is put as its magnitude, and marked
// with MarkNegativeVolume.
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

// True when every value put since StartBatch is within the bounds.
inline bool BatchFits(const RowBatch& batch) {
  return batch.largest < kBatchLimit;
}

// The longest row a batch writes (date, four prices of nine characters, two
// numbers of sixteen digits and a sign, commas, CR LF), and the room a batch
// needs, with what its fixed-width stores may touch past the last row.
constexpr size_t kMaxBatchRowSize = 11 + 4 * 10 + 17 + 1 + 16 + 2;
constexpr size_t kBatchRoom = kBatchRows * kMaxBatchRowSize + 16;

// What finds the digits: the widest vectors the processor has (AVX2, where
// it has them), those every processor of its kind has (SSE2 on x86-64), or
// none. All give the same text.
enum class BatchVectors { kWidest, kBaseline, kNone };

// The vectors batches use: kWidest, unless a test has set others so that
// each kind is taken in turn. Set before any conversion starts.
BatchVectors BatchVectorsInUse();
void SetBatchVectorsForTesting(BatchVectors vectors);

// True when batches go through AVX2: in use, and on this processor. The
// layouts' record decoders take them then too.
bool BatchesUseAvx2();

#if defined(__x86_64__) && defined(__GNUC__)
// Marks a function built for AVX2, run only where BatchesUseAvx2().
#define READZEMLO_BATCH_AVX2 __attribute__((target("avx2")))
#endif

// Writes the batch's rows, each with its CR LF, at dst, which has kBatchRoom
// bytes of room; the batch must fit. Returns the end.
char* FormatBatch(const RowBatch& batch, char* dst,
                  BatchVectors vectors = BatchVectorsInUse());

// One row of a batch as the one-row formatters write it: the text
// FormatBatch gives for it.
char* FormatBatchRowSlowly(const RowBatch& batch, int row, char* dst);

static_assert(kBatchRoom <= kBatchRows * kMaxRowSize, "a batch fits its rows");

// Writes the rows of whole batches of records, of `record_len` bytes each,
// while `reader` holds them, leaving the rest (fewer than a batch, or a
// short last record) to the caller's one-row loop.
// `put(records, record_len, batch)` puts a batch of records' values in the
// started batch; `format_row(record, dst)` writes the one row of a record, for
// a batch with a row beyond the bounds. Records shorter than `decoded_size`,
// and buffers too small for a batch, are all left to the caller.
template <typename Put, typename FormatRow>
void WriteRowBatches(BlockReader* reader, size_t record_len,
                     size_t decoded_size, TextWriter* writer, Put put,
                     FormatRow format_row) {
  if (record_len < decoded_size ||
      writer->capacity < kBatchRows * kMaxRowSize ||
      reader->capacity < kBatchRows * record_len) {
    return;
  }
  const uint8_t* records;
  while (!writer->failed &&
         TakeRecords(reader, record_len, kBatchRows, &records)) {
    char* dst = Reserve(writer, kBatchRows * kMaxRowSize);
    RowBatch batch;
    StartBatch(&batch);
    put(records, record_len, &batch);
    if (BatchFits(batch)) {
      dst = FormatBatch(batch, dst);
    } else {
      for (int r = 0; r < kBatchRows; ++r) {
        dst = format_row(records + r * record_len, dst);
      }
    }
    Commit(writer, dst);
  }
}

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_ROW_BATCH_H_
