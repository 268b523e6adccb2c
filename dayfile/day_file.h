// One day file to one CSV table: reads the probe, tells the two layouts
// apart and starts the table of the layout found; and the whole conversion
// on one thread, for tests, fuzzers and benchmarks.
#ifndef READZEMLO_DAYFILE_DAY_FILE_H_
#define READZEMLO_DAYFILE_DAY_FILE_H_

#include <cstddef>
#include <cstdint>

#include "dayfile/byte_stream.h"
#include "dayfile/csv_table.h"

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

// Working memory, made once and reused for every file of a run; any sizes
// from the minimums up work.
struct ConvertBuffers {
  ByteBuffer input;
  TextBuffer output;
};
ConvertBuffers MakeConvertBuffers();

// Converts a day file read from `input` (of `input_size` bytes, the size the
// record count is printed from) up to its rows: the first 16 bytes (zero
// beyond a shorter file) decide the layout, the hd1.0 magic or plain; the
// layout's console lines go to `console` and its header line to `output`.
// Returns the layout of the rows left in `input`, for the caller to write;
// kNoRows when nothing at all is written (an empty input, say).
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
