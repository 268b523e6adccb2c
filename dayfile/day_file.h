// One day file to one CSV table: reads the probe, tells the two layouts
// apart and starts the table of the layout found; and the whole conversion
// on one thread, for tests, fuzzers and benchmarks.
#ifndef READZEMLO_DAYFILE_DAY_FILE_H_
#define READZEMLO_DAYFILE_DAY_FILE_H_

#include <cstddef>
#include <cstdint>

#include "dayfile/byte_stream.h"
#include "dayfile/csv_table.h"
#include "dayfile/hd_day_file.h"

namespace dayfile {

struct BatchKernels;

// Large blocks keep system calls rare; two of them bound the memory a
// conversion uses, whatever the size of the input.
constexpr size_t kInputBlockSize = 256 * 1024;
constexpr size_t kOutputBlockSize = 256 * 1024;
// The smallest buffers that work: one probe in, one row out.
constexpr size_t kMinInputBlockSize = 64;
constexpr size_t kMinOutputBlockSize = 512;

static_assert(kMinOutputBlockSize >= kMaxRowSize, "a row must fit");

// The most bytes that come before a day file's records: an hd1.0 header and
// the block of one record's length that it skips. A plain file has none.
constexpr size_t kLongestHeader = kHdHeaderSize + kHdLongestRecord;

// Working memory, made once and reused for every file of a run; any sizes
// from the minimums up work.
struct ConvertBuffers {
  ByteBuffer input;
  TextBuffer output;
};
ConvertBuffers MakeConvertBuffers();

// Converts a day file of `input_size` bytes up to its rows: its first 16
// bytes tell the layout, whose console lines go to `console` and header line
// to `output`. Returns the layout of the rows left for the caller to write.
RowLayout StartDayTable(BlockReader* input, uint64_t input_size,
                        TextWriter* output, ByteSink console);

// The whole conversion on this thread: the probe tells the layout, whose
// converter then writes the table into `output`.
ConvertResult ConvertDayFile(ByteSource input, uint64_t input_size,
                             ByteSink output, ByteSink console,
                             ConvertBuffers* buffers,
                             const BatchKernels& kernels);

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_DAY_FILE_H_
