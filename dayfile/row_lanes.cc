// Two lanes taking chunks of rows, and taking over a late one's chunk.
#include "dayfile/row_lanes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "dayfile/csv_table.h"

namespace dayfile {
namespace {

using Clock = std::chrono::steady_clock;

// A lane's chunk, as the other lane sees it.
struct LaneChunk {
  uint64_t chunk = 0;
  size_t got = 0;            // bytes of it in the lane's input
  bool formatting = false;   // being formatted, none of its rows written yet
  Clock::time_point since;   // when its formatting began
  bool taken_over = false;   // the other lane formats and writes it instead
  bool input_lent = false;   // the other lane still reads the lane's input
  Clock::duration took{0};   // how long the lane's last whole chunk took
};

// What the lanes share, all under `mutex`. Chunks are numbered in file
// order as they are read; chunk c is written when `write_turn` is c.
struct Lanes {
  BlockReader* reader;
  const RowLayout* layout;
  ByteSink sink;
  size_t chunk_bytes;
  LaneBuffers* buffers;
  std::mutex mutex;
  std::condition_variable turned;
  uint64_t next_chunk = 0;
  bool reading = false;
  uint64_t write_turn = 0;
  bool input_ended = false;  // the chunk read last was the final one
  bool write_failed = false;
  LaneChunk lane[2];
};

// How long a lane lets the chunk that is due go on formatting before it
// takes it over: twice its own last chunk and a margin, far beyond what a
// lane that runs needs, so that only a lane that stopped is taken over.
Clock::duration Patience(const LaneChunk& own) {
  return own.took * 2 + std::chrono::microseconds(100);
}

// Formats the rows of the `got` bytes of a chunk in `input`, in `buffer`,
// and hands them to `sink`; false if a write failed or was refused.
bool WriteChunkRows(const Lanes& lanes, uint8_t* input, size_t got,
                    ByteSink sink, TextBuffer* buffer) {
  BlockReader rows;
  StartReaderOver(&rows, input, got);
  TextWriter writer;
  StartWriter(&writer, sink, buffer->data(), buffer->size());
  lanes.layout->write_rows(&rows, lanes.layout->record_len, &writer);
  return Flush(&writer);
}

// Formats the other lane's chunk (the one due) from its input and writes
// it, then passes the write turn on. Called and returns with `lock` held.
void TakeOver(Lanes* lanes, int lane, std::unique_lock<std::mutex>* lock) {
  LaneChunk& late = lanes->lane[1 - lane];
  late.taken_over = true;
  late.formatting = false;
  late.input_lent = true;
  const uint64_t chunk = late.chunk;
  const size_t got = late.got;
  ++lanes->buffers->chunks_taken_over;
  if (!lanes->write_failed) {
    // The write turn is this chunk's, and the late lane will not write it:
    // the rows go straight to the sink.
    lock->unlock();
    const bool written =
        WriteChunkRows(*lanes, lanes->buffers->input[1 - lane].data(), got,
                       lanes->sink, &lanes->buffers->spare);
    lock->lock();
    if (!written) lanes->write_failed = true;
  }
  late.input_lent = false;
  lanes->write_turn = chunk + 1;
  lanes->turned.notify_all();
}

// Waits, with `lock` held, until `chunk` is due; meanwhile takes over the
// chunk before it if the other lane is late with it.
void WaitForWriteTurn(Lanes* lanes, int lane, uint64_t chunk,
                      std::unique_lock<std::mutex>* lock) {
  while (lanes->write_turn != chunk) {
    const LaneChunk& other = lanes->lane[1 - lane];
    const LaneChunk& own = lanes->lane[lane];
    const bool other_due = other.formatting &&
                           other.chunk == lanes->write_turn &&
                           own.took.count() != 0;
    if (!other_due) {
      lanes->turned.wait(*lock);
      continue;
    }
    const Clock::time_point deadline = other.since + Patience(own);
    if (Clock::now() >= deadline) {
      TakeOver(lanes, lane, lock);
    } else {
      lanes->turned.wait_until(*lock, deadline);
    }
  }
}

// Ends the formatting of a lane's own chunk: from here on its rows go out
// (or there are none), and no one takes it over.
void EndFormatting(LaneChunk* own) {
  if (!own->formatting) return;
  own->formatting = false;
  own->took = Clock::now() - own->since;
}

// One lane's sink: writes at its chunk's turn, unless the chunk was taken
// over (then it reports a failure that ends the lane's formatting, and the
// lane knows it was not one).
struct LaneSink {
  Lanes* lanes;
  int lane;
};

bool WriteInTurn(void* context, const char* data, size_t size) {
  auto* own = static_cast<LaneSink*>(context);
  Lanes* lanes = own->lanes;
  LaneChunk& chunk = lanes->lane[own->lane];
  std::unique_lock<std::mutex> lock(lanes->mutex);
  if (chunk.taken_over) return false;
  EndFormatting(&chunk);
  WaitForWriteTurn(lanes, own->lane, chunk.chunk, &lock);
  if (lanes->write_failed) return false;
  // Only the lane whose turn it is writes, so the lock need not be held
  // while it does: the other lane may take the next chunk meanwhile.
  lock.unlock();
  const bool written = lanes->sink.write(lanes->sink.context, data, size);
  lock.lock();
  if (!written) lanes->write_failed = true;
  return written;
}

void RunLane(Lanes* lanes, int lane) {
  LaneChunk& own = lanes->lane[lane];
  ByteBuffer& input = lanes->buffers->input[lane];
  TextBuffer& output = lanes->buffers->output[lane];
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(lanes->mutex);
      // One read at a time keeps the reads, and so the chunk numbers, in
      // file order; a lent input is still being formatted by the other lane.
      lanes->turned.wait(lock,
                         [&] { return !lanes->reading && !own.input_lent; });
      if (lanes->input_ended || lanes->write_failed) {
        // No chunk from here on. The chunks still held are written by the
        // lane that holds them, or taken over.
        lanes->turned.notify_all();
        return;
      }
      lanes->reading = true;
      own.chunk = lanes->next_chunk++;
      // As for writes: the flag, not the lock, keeps the reads in order.
      lock.unlock();
      own.got = ReadBytes(lanes->reader, input.data(), lanes->chunk_bytes);
      lock.lock();
      lanes->reading = false;
      if (own.got < lanes->chunk_bytes) lanes->input_ended = true;
      own.formatting = true;
      own.taken_over = false;
      own.since = Clock::now();
      lanes->turned.notify_all();
    }
    // A failed write shows in `write_failed`, a refused one in `taken_over`.
    LaneSink sink{lanes, lane};
    WriteChunkRows(*lanes, input.data(), own.got,
                   ByteSink{WriteInTurn, &sink}, &output);
    {
      std::unique_lock<std::mutex> lock(lanes->mutex);
      if (own.taken_over) continue;  // the other lane wrote it
      // Waits for the turn even when the chunk gave no row, then passes it.
      EndFormatting(&own);
      WaitForWriteTurn(lanes, lane, own.chunk, &lock);
      lanes->write_turn = own.chunk + 1;
      lanes->turned.notify_all();
    }
  }
}

void RunSecondLane(void* lanes) { RunLane(static_cast<Lanes*>(lanes), 1); }

}  // namespace

LaneBuffers MakeLaneBuffers(size_t chunk_bytes) {
  LaneBuffers buffers;
  buffers.threads = {nullptr, nullptr};
  buffers.chunks_taken_over = 0;
  for (int lane = 0; lane < 2; ++lane) {
    buffers.input[lane].resize(chunk_bytes);
    // Room for the rows of a chunk of 32-byte records, most of them; a
    // chunk of longer rows writes them in more than one piece.
    buffers.output[lane].resize(chunk_bytes * 2 + kMaxRowSize);
  }
  buffers.spare.resize(chunk_bytes * 2 + kMaxRowSize);
  return buffers;
}

void WriteRowsInLanes(BlockReader* reader, const RowLayout& layout,
                      uint64_t remaining, TextWriter* writer,
                      LaneBuffers* lanes) {
  if (lanes == nullptr) {
    layout.write_rows(reader, layout.record_len, writer);
    return;
  }
  // Whole records only: a chunk of a layout's rows is as many records as
  // the lane's input holds.
  const size_t chunk_bytes =
      layout.record_len == 0
          ? 0
          : lanes->input[0].size() / layout.record_len * layout.record_len;
  const bool worth_it = lanes->threads.start != nullptr && chunk_bytes != 0 &&
                        remaining > chunk_bytes;
  // Whatever went before the rows (the header line) goes out first.
  if (!worth_it || !Flush(writer)) {
    layout.write_rows(reader, layout.record_len, writer);
    return;
  }
  Lanes shared;
  shared.reader = reader;
  shared.layout = &layout;
  shared.sink = writer->sink;
  shared.chunk_bytes = chunk_bytes;
  shared.buffers = lanes;
  void* thread = nullptr;
  const bool two = lanes->threads.start(RunSecondLane, &shared, &thread);
  if (!two) {
    layout.write_rows(reader, layout.record_len, writer);
    return;
  }
  RunLane(&shared, 0);
  lanes->threads.join(thread);
  if (shared.write_failed) writer->failed = true;
}

}  // namespace dayfile
