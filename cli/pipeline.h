// The ordered pipeline: a table at a time converted in pieces on up to two
// threads, the main thread reading and writing in file order, a worker
// formatting pieces beside it.
#ifndef READZEMLO_CLI_PIPELINE_H_
#define READZEMLO_CLI_PIPELINE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "dayfile/byte_stream.h"

namespace dayfile {
struct BatchKernels;
}

namespace cli {

// How a pipeline cuts tables: a piece holds up to `piece_records` records
// (at least one) and up to `piece_bytes` bytes of them, and `pieces` of them
// are in flight.
struct PipelineShape {
  size_t piece_records;
  size_t piece_bytes;  // raised to kHdLongestRecord, the longest record
  int pieces;          // 1 to 4; others are brought within
  bool worker;         // a second thread formats pieces too
  // The worker is woken for a table of one piece too; else the main thread
  // formats it, unless the worker is awake already.
  bool worker_for_one_piece;
};

// The tool's shape: a day file of real length (up to about 8,000 trading
// days) is one piece, and a piece and its rows stay within a core's cache.
// Whether there is a worker is decided at the front, by the processors.
constexpr PipelineShape kToolShape = {.piece_records = 8192,
                                      .piece_bytes = 256 * 1024,
                                      .pieces = 3,
                                      .worker = true,
                                      .worker_for_one_piece = false};

// Calls that let a test decide how the threads interleave, with the piece's
// number in its table (0 first); any may be null. `collecting` and `taken`
// are made without the pipeline's lock held and may wait for the other
// thread; `formatted` is made with it held and must not wait.
struct PipelineHooks {
  void* context;
  // The main thread is about to collect piece `number` for writing.
  void (*collecting)(void* context, uint64_t number);
  // A thread has taken piece `number` to format it, and is about to.
  void (*taken)(void* context, uint64_t number, bool by_worker);
  // A thread has formatted piece `number`, which is ready for writing.
  void (*formatted)(void* context, uint64_t number, bool by_worker);
};

// The pipeline: its pieces, the table being converted, and the worker.
struct Pipeline;

// Makes the pieces and starts the worker if the shape asks for one and a
// thread can be had. Every piece is formatted with `kernels`.
Pipeline* MakePipeline(const PipelineShape& shape,
                       const dayfile::BatchKernels& kernels,
                       const PipelineHooks& hooks = {});

// Ends the worker and frees the pipeline.
void FreePipeline(Pipeline* pipeline);

// Converts what comes before the rows of the day file read from `input`
// (`input_size` bytes, as the record count is printed from) and reads and
// queues its first pieces of records. Returns the console text of the
// layout, which stays until the next table begins.
const std::string& BeginTable(Pipeline* pipeline, dayfile::ByteSource input,
                              uint64_t input_size);

// How far the table begun last has read its input: a table read whole needs
// its input no more; one whose input failed is not to be written at all.
enum class InputRead { kInPart, kWhole, kFailed };
InputRead InputReadSoFar(const Pipeline* pipeline);

// Writes the table begun last to `output`: its rows in order, behind room
// that `output.finish` fills with the header line if no read or write failed
// (without `finish`, the header line first). kWriteFailed over kReadFailed.
dayfile::ConvertResult WriteTable(Pipeline* pipeline, dayfile::ByteSink output);

// Drops the table begun last, unwritten, once no thread formats its pieces.
void DropTable(Pipeline* pipeline);

}  // namespace cli

#endif  // READZEMLO_CLI_PIPELINE_H_
