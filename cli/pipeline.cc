// The ordered pipeline: pieces read, formatted on either thread, written in
// order.
#include "cli/pipeline.h"

#include <algorithm>
#include <cstring>

#include "cli/platform.h"
#include "dayfile/csv_table.h"
#include "dayfile/day_file.h"
#include "dayfile/hd_day_file.h"
#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/rows.h"

namespace cli {
namespace {

constexpr int kMaxPieces = 4;

enum class PieceState { kFree, kQueued, kTaken, kDone };

struct Piece {
  // A table's first piece holds the bytes before the records too: they come
  // in the same read (kLongestHeader bytes of room).
  dayfile::ByteBuffer records;
  size_t start;  // where its records begin in `records`
  size_t size;   // bytes of records from there
  dayfile::TextBuffer rows;  // kRowsOffset bytes of room, then the rows
  size_t rows_end;
  bool overflowed;  // the rows did not fit; never for a real layout
  PieceState state;
  uint64_t number;
};

// Room in front of a piece's rows: in the first piece, the table's header
// line, or zero bytes where the line goes in last.
constexpr size_t kRowsOffset = 64;

}  // namespace

struct Pipeline {
  PipelineShape shape;
  const dayfile::BatchKernels* kernels;
  PipelineHooks hooks;
  Piece pieces[kMaxPieces];

  // The table being converted, set by BeginTable.
  dayfile::BlockReader reader;  // over the first piece's `records`
  char header_line[dayfile::kMaxRowSize];  // what goes before the rows
  dayfile::TextWriter header_writer;
  std::string console;  // what the conversion prints
  dayfile::RowLayout layout;
  size_t piece_len;    // bytes of records a piece takes
  uint64_t read;       // pieces read so far; piece n is pieces[n % pieces]
  uint64_t written;    // pieces written (or dropped) so far

  bool wake_worker;  // the worker is woken for this table's pieces

  // Shared with the worker, in `monitor`: the pieces' states and `stop`.
  platform::Monitor* monitor;
  bool stop;
  void* worker;  // null without one
};

namespace {

using dayfile::ByteSink;
using dayfile::ConvertResult;
using dayfile::kMaxRowSize;

// A piece's rows never reach a sink: its buffer holds the rows of every
// record it can take. Should that ever be wrong, the table fails loudly.
bool Overflow(void*, const char*, size_t) { return false; }

Piece& PieceNumber(Pipeline* pipeline, uint64_t number) {
  return pipeline->pieces[number % static_cast<uint64_t>(
                                       pipeline->shape.pieces)];
}

// The oldest piece that no thread has begun, or null. In the monitor.
Piece* OldestQueued(Pipeline* pipeline) {
  Piece* oldest = nullptr;
  for (int i = 0; i < pipeline->shape.pieces; ++i) {
    Piece& piece = pipeline->pieces[i];
    if (piece.state == PieceState::kQueued &&
        (oldest == nullptr || piece.number < oldest->number)) {
      oldest = &piece;
    }
  }
  return oldest;
}

// Formats a piece taken by this thread; called and returns in the monitor.
void Format(Pipeline* pipeline, Piece* piece, bool by_worker) {
  piece->state = PieceState::kTaken;
  const dayfile::RowLayout layout = pipeline->layout;
  platform::Leave(pipeline->monitor);
  const PipelineHooks& hooks = pipeline->hooks;
  if (hooks.taken != nullptr) {
    hooks.taken(hooks.context, piece->number, by_worker);
  }
  dayfile::BlockReader records;
  dayfile::StartReaderOver(&records, piece->records.data() + piece->start,
                           piece->size);
  dayfile::TextWriter rows;
  dayfile::StartWriter(&rows, ByteSink{Overflow, nullptr},
                       piece->rows.data() + kRowsOffset,
                       piece->rows.size() - kRowsOffset);
  dayfile::WriteRows(&records, layout, *pipeline->kernels, &rows);
  piece->rows_end = kRowsOffset + rows.used;
  piece->overflowed = rows.failed;
  platform::Enter(pipeline->monitor);
  piece->state = PieceState::kDone;
  if (hooks.formatted != nullptr) {
    hooks.formatted(hooks.context, piece->number, by_worker);
  }
}

void RunWorker(void* arg) {
  auto* pipeline = static_cast<Pipeline*>(arg);
  platform::Monitor* monitor = pipeline->monitor;
  platform::Enter(monitor);
  for (;;) {
    Piece* piece = nullptr;
    while (!pipeline->stop && (piece = OldestQueued(pipeline)) == nullptr) {
      platform::Wait(monitor);
    }
    if (pipeline->stop) break;
    Format(pipeline, piece, /*by_worker=*/true);
    platform::Leave(monitor);
    platform::WakeAll(monitor);
    platform::Enter(monitor);
  }
  platform::Leave(monitor);
}

// Reads records into every free piece, in file order, and queues them for
// whichever thread comes first, until the input ends (once it has, reading
// costs no system call). The first piece's records stay where the table's
// first read put them, behind its header, in the reader's buffer; bytes
// read beyond them are copied into the next piece.
void ReadPieces(Pipeline* pipeline) {
  dayfile::BlockReader* reader = &pipeline->reader;
  while (pipeline->read <
         pipeline->written + static_cast<uint64_t>(pipeline->shape.pieces)) {
    Piece& piece = PieceNumber(pipeline, pipeline->read);
    if (pipeline->read == 0) {
      // The header took at most kLongestHeader bytes: the piece fits behind.
      const uint8_t* records;
      piece.size = dayfile::TakeInPlace(reader, pipeline->piece_len, &records);
      piece.start = static_cast<size_t>(records - piece.records.data());
    } else {
      piece.start = 0;
      piece.size = dayfile::ReadBytes(reader, piece.records.data(),
                                      pipeline->piece_len);
    }
    if (piece.size == 0) break;
    piece.number = pipeline->read++;
    platform::Enter(pipeline->monitor);
    piece.state = PieceState::kQueued;
    platform::Leave(pipeline->monitor);
    // After the monitor is left, so the woken worker does not wait for it.
    // A system call only if a thread waits.
    if (pipeline->wake_worker) platform::WakeAll(pipeline->monitor);
  }
}

// Waits until piece `number` is formatted, meanwhile formatting any piece
// that no thread has begun, that one first.
Piece& CollectPiece(Pipeline* pipeline, uint64_t number) {
  const PipelineHooks& hooks = pipeline->hooks;
  if (hooks.collecting != nullptr) hooks.collecting(hooks.context, number);
  Piece& piece = PieceNumber(pipeline, number);
  platform::Enter(pipeline->monitor);
  while (piece.state != PieceState::kDone) {
    Piece* todo =
        piece.state == PieceState::kQueued ? &piece : OldestQueued(pipeline);
    if (todo != nullptr) {
      Format(pipeline, todo, /*by_worker=*/false);
    } else {
      platform::Wait(pipeline->monitor);
    }
  }
  piece.state = PieceState::kFree;
  platform::Leave(pipeline->monitor);
  return piece;
}

}  // namespace

Pipeline* MakePipeline(const PipelineShape& shape,
                       const dayfile::BatchKernels& kernels,
                       const PipelineHooks& hooks) {
  auto* pipeline = new Pipeline;
  pipeline->shape = shape;
  pipeline->kernels = &kernels;
  // Room for at least one record of any length a header can give.
  pipeline->shape.piece_records = std::max<size_t>(shape.piece_records, 1);
  pipeline->shape.piece_bytes =
      std::max(shape.piece_bytes, dayfile::kHdLongestRecord);
  pipeline->shape.pieces = std::clamp(shape.pieces, 1, kMaxPieces);
  pipeline->hooks = hooks;
  pipeline->monitor = platform::MakeMonitor();
  pipeline->layout = dayfile::kNoRows;
  pipeline->read = pipeline->written = 0;
  pipeline->stop = false;
  for (Piece& piece : pipeline->pieces) piece.state = PieceState::kFree;
  pipeline->worker = nullptr;
  if (shape.worker &&
      !platform::StartThread(RunWorker, pipeline, &pipeline->worker)) {
    pipeline->worker = nullptr;
  }
  // Alone, the main thread reads a piece only when it is about to format
  // it: reading further ahead would only push its records out of the cache.
  if (pipeline->worker == nullptr) pipeline->shape.pieces = 1;
  for (int i = 0; i < pipeline->shape.pieces; ++i) {
    Piece& piece = pipeline->pieces[i];
    piece.records.resize((i == 0 ? dayfile::kLongestHeader : 0) +
                         pipeline->shape.piece_bytes);
    // Every row of a piece fits, however long; the buffer is touched only
    // as far as the rows reach.
    piece.rows.resize(kRowsOffset +
                      pipeline->shape.piece_records * kMaxRowSize);
  }
  return pipeline;
}

void FreePipeline(Pipeline* pipeline) {
  if (pipeline->worker != nullptr) {
    platform::StopThread(pipeline->monitor, &pipeline->stop, pipeline->worker);
  }
  platform::FreeMonitor(pipeline->monitor);
  delete pipeline;
}

const std::string& BeginTable(Pipeline* pipeline, dayfile::ByteSource input,
                              uint64_t input_size) {
  // The header and the first piece's records come in one read, into the
  // first piece (free, as every piece is between tables); the records of
  // later pieces go straight from the input into theirs.
  dayfile::ByteBuffer& first = pipeline->pieces[0].records;
  dayfile::StartReader(&pipeline->reader, input, first.data(), first.size());
  dayfile::StartWriter(&pipeline->header_writer, ByteSink{Overflow, nullptr},
                       pipeline->header_line, sizeof pipeline->header_line);
  pipeline->console.clear();
  pipeline->layout =
      dayfile::StartDayTable(&pipeline->reader, input_size,
                             &pipeline->header_writer,
                             dayfile::StringSink(&pipeline->console));
  pipeline->read = pipeline->written = 0;
  if (!dayfile::HasRows(pipeline->layout)) return pipeline->console;
  // Whole records, as many as the rows' room and the piece's bytes allow.
  const size_t record_len = pipeline->layout.record_len;
  size_t records = pipeline->shape.piece_bytes / record_len;
  if (records > pipeline->shape.piece_records) {
    records = pipeline->shape.piece_records;
  }
  pipeline->piece_len = records * record_len;
  pipeline->wake_worker = pipeline->shape.worker_for_one_piece ||
                          input_size > pipeline->piece_len;
  ReadPieces(pipeline);
  return pipeline->console;
}

InputRead InputReadSoFar(const Pipeline* pipeline) {
  const dayfile::BlockReader& reader = pipeline->reader;
  if (reader.failed) return InputRead::kFailed;
  return reader.at_end ? InputRead::kWhole : InputRead::kInPart;
}

ConvertResult WriteTable(Pipeline* pipeline, ByteSink output) {
  // What goes before the rows is the header line, which fits their room.
  const dayfile::TextWriter& header = pipeline->header_writer;
  bool ok = !header.failed && header.used <= kRowsOffset;
  // Without rows, the header line alone (or nothing) is the whole table.
  if (ok && header.used != 0 && pipeline->read == 0) {
    ok = output.write(output.context, header.buffer, header.used);
  }
  // With rows, the header line goes in last, over zero bytes sent with the
  // first rows, so that a table cut short never starts with the column
  // names; an output that cannot be written over takes it first, in order.
  static_assert(dayfile::kCsvHeaderSize <= kRowsOffset,
                "room for the header line");
  const bool header_last = output.finish != nullptr;
  size_t room = pipeline->read == 0 ? 0 : header.used;
  const size_t header_size = header_last ? room : 0;
  while (ok && pipeline->written < pipeline->read) {
    Piece& piece = CollectPiece(pipeline, pipeline->written++);
    char* begin = piece.rows.data() + kRowsOffset - room;
    if (header_last) {
      std::memset(begin, 0, room);
    } else {
      std::memcpy(begin, header.buffer, room);
    }
    const size_t size = piece.rows_end - kRowsOffset + room;
    room = 0;
    ok = !piece.overflowed && output.write(output.context, begin, size);
    if (ok) ReadPieces(pipeline);
  }
  if (ok && header_last && !pipeline->reader.failed) {
    ok = output.finish(output.context, header.buffer, header_size);
  }
  if (!ok) {
    DropTable(pipeline);
    return ConvertResult::kWriteFailed;
  }
  return pipeline->reader.failed ? ConvertResult::kReadFailed
                                 : ConvertResult::kDone;
}

void DropTable(Pipeline* pipeline) {
  platform::Enter(pipeline->monitor);
  for (int i = 0; i < pipeline->shape.pieces; ++i) {
    Piece& piece = pipeline->pieces[i];
    // A piece being formatted is the worker's until it is done.
    while (piece.state == PieceState::kTaken) platform::Wait(pipeline->monitor);
    piece.state = PieceState::kFree;
  }
  platform::Leave(pipeline->monitor);
  pipeline->read = pipeline->written = 0;
}

}  // namespace cli
