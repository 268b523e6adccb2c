// The ordered pipeline that converts one table at a time on up to two
// threads. The main thread reads a table's records into pieces; a worker
// turns pieces of records into pieces of rows, buffer to buffer; the main
// thread writes the pieces in file order, and formats itself any piece that
// no worker has begun. Only the main thread opens, reads, writes and closes
// files, and nothing waits on a clock: the order of the bytes never depends
// on which thread formatted a piece, or when.
//
// A table's header and its first pieces are read and queued before its
// output is made, so the worker formats them while the file system
// truncates the earlier table, which is where a run over many small files
// spends its time. They are read at the table's turn, after the run has
// printed its name: the table is always the input as it is then.
#ifndef READZEMLO_CLI_PIPELINE_H_
#define READZEMLO_CLI_PIPELINE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/platform.h"
#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/byte_stream.h"
#include "dayfile/csv_table.h"

namespace cli {

// How a pipeline cuts tables: a piece holds up to `piece_records` records
// (at least one) and up to `piece_bytes` bytes of them, and `pieces` of them
// are in flight.
struct PipelineShape {
  size_t piece_records;
  size_t piece_bytes;  // raised to kHdLongestRecord, the longest record
  int pieces;          // 1 to kMaxPieces
  bool worker;         // a second thread formats pieces too
  // Both threads convert a table of one piece on one processor, the main
  // thread's: the worker formats while the main thread waits for the file
  // system, and waking it takes no other processor's time (on a virtual
  // machine, waking an idle processor costs about what formatting a day
  // file does). Longer tables take every processor.
  bool one_processor_for_short;
};

constexpr int kMaxPieces = 4;

// The tool's shape: a day file of real length (up to about 8,000 trading
// days) is one piece, and a piece and its rows stay within a core's cache.
constexpr PipelineShape kToolShape = {8192, 256 * 1024, 3, true, true};

// Calls that let a test decide how the threads interleave, with the piece's
// number in its table (0 first); any may be null. `collecting` and `taken`
// are made without the pipeline's lock held and may wait for the other
// thread; `formatted` is made with it held and must not wait.
struct PipelineHooks {
  void* context;
  // The main thread is about to finish piece `number` for writing.
  void (*collecting)(void* context, uint64_t number);
  // A thread has taken piece `number` to format it, and is about to.
  void (*taken)(void* context, uint64_t number, bool by_worker);
  // A thread has formatted piece `number`, which is ready for writing.
  void (*formatted)(void* context, uint64_t number, bool by_worker);
};

enum class PieceState { kFree, kQueued, kTaken, kDone };

struct Piece {
  dayfile::ByteBuffer records;
  size_t size;  // bytes of records in `records`
  dayfile::TextBuffer rows;  // kRowsOffset bytes of room, then the rows
  size_t rows_end;
  bool overflowed;  // the rows did not fit; never for a real layout
  PieceState state;
  uint64_t number;
};

// Room in front of a piece's rows, where the first rows leave room for the
// table's header line, which is written last.
constexpr size_t kRowsOffset = 64;

struct Pipeline {
  PipelineShape shape;
  const dayfile::BatchKernels* kernels;
  PipelineHooks hooks;
  Piece pieces[kMaxPieces];

  // The table being converted, set by BeginTable.
  uint8_t header_bytes[4096];
  dayfile::BlockReader reader;
  char head[dayfile::kMaxRowSize];  // what goes before the rows
  dayfile::TextWriter head_writer;
  std::string console;  // what the conversion prints
  dayfile::RowLayout layout;
  size_t piece_len;    // bytes of records a piece takes
  uint64_t read;       // pieces read so far; piece n is pieces[n % pieces]
  uint64_t written;    // pieces written (or dropped) so far
  int main_processor;  // where the main thread is kept, -1 anywhere

  // Shared with the worker, in `monitor`: the pieces' states, `stop`, and
  // the processor the worker is to format the table's pieces on (-1 any).
  platform::Monitor* monitor;
  bool stop;
  int processor;
  void* worker;  // null without one
};

// Makes the pieces and starts the worker if the shape asks for one and a
// thread can be had. Every piece is formatted with `kernels`.
void StartPipeline(Pipeline* pipeline, const PipelineShape& shape,
                   const dayfile::BatchKernels& kernels,
                   const PipelineHooks& hooks = {});

// Ends the worker and frees what StartPipeline made.
void StopPipeline(Pipeline* pipeline);

// Converts what comes before the rows of the day file read from `input`
// (`input_size` bytes, as the record count is printed from) and reads and
// queues its first pieces of records. The console text of the layout is left
// in `pipeline->console`.
void BeginTable(Pipeline* pipeline, dayfile::ByteSource input,
                uint64_t input_size);

// True when the table begun last has read its input to the end: it needs
// its input no more.
bool InputAtEnd(const Pipeline* pipeline);

// Writes the table begun last to `output`: every row, in order, reading the
// rest of the input as pieces are written, then, through `output.finish`,
// its header line over the room the rows left for it at the start, so that a
// table cut short never starts with it. Ends as a conversion on one thread
// would: kWriteFailed first, then kReadFailed; finishes the output only when
// neither.
dayfile::ConvertResult WriteTable(Pipeline* pipeline, dayfile::ByteSink output);

// Drops the table begun last, unwritten, once no thread formats its pieces.
void DropTable(Pipeline* pipeline);

}  // namespace cli

#endif  // READZEMLO_CLI_PIPELINE_H_
