// The one row loop of every layout.
#include "dayfile/rows.h"

#include <cstdint>

#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/row_batch.h"

namespace dayfile {
namespace {

// Writes the rows of whole batches of records while `reader` holds them,
// leaving the rest (fewer than a batch, or a short last record) to the row
// by row loop. A batch that does not fit goes row by row with
// `layout.format_row`. Buffers too small for a batch leave every row to the
// caller.
void WriteRowBatches(BlockReader* reader, const RowLayout& layout,
                     const BatchKernels& kernels, TextWriter* writer) {
  const size_t record_len = layout.record_len;
  if (writer->capacity < kBatchRows * kMaxRowSize ||
      reader->capacity < kBatchRows * record_len) {
    return;
  }
  void (*put)(const uint8_t*, size_t, RowBatch*) = kernels.put[layout.kind];
  const uint8_t* records;
  while (!writer->failed &&
         TakeRecords(reader, record_len, kBatchRows, &records)) {
    char* dst = Reserve(writer, kBatchRows * kMaxRowSize);
    RowBatch batch;
    put(records, record_len, &batch);
    char* end = kernels.format(batch, dst);
    if (end == nullptr) {
      end = dst;
      for (int r = 0; r < kBatchRows; ++r) {
        end = layout.format_row(records + r * record_len, end);
      }
    }
    Commit(writer, end);
  }
}

}  // namespace

void WriteRows(BlockReader* reader, const RowLayout& layout,
               const BatchKernels& kernels, TextWriter* writer) {
  // A batch decoder reads `decoded_bytes` of each record, the AVX2 one with
  // loads that no sanitizer checks: shorter records would have it read past
  // the records taken. They go row by row, each from a zero-filled copy.
  if (layout.record_len >= layout.decoded_bytes) {
    WriteRowBatches(reader, layout, kernels, writer);
  }
  uint8_t record[kMaxDecodedBytes];
  while (!writer->failed && ReadRecord(reader, layout.record_len, record,
                                       layout.decoded_bytes) != 0) {
    char* row = Reserve(writer, kMaxRowSize);
    Commit(writer, layout.format_row(record, row));
  }
}

}  // namespace dayfile
