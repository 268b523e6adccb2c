#include "cli/pipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dayfile/hd_day_file.h"
#include "gtest/gtest.h"
#include "tests/convert_in_memory.h"
#include "tools/day_bytes.h"

namespace cli {
namespace {

using testing_support::ConvertBytes;
using testing_support::ConvertInPieces;
using testing_support::Converted;

// Three records to a piece, three pieces in flight: the tables below cross
// many piece boundaries and wrap the ring of pieces several times. The
// worker is woken for every table, so that the schedules below reach it.
constexpr size_t kRecordsPerPiece = 3;
constexpr PipelineShape kShape = {.piece_records = kRecordsPerPiece,
                                  .piece_bytes = dayfile::kHdLongestRecord,
                                  .pieces = 3,
                                  .worker = true,
                                  .worker_for_one_piece = true};

struct Table {
  std::string label;
  std::string bytes;
  size_t pieces;  // how many pieces its records make
};

size_t PiecesOf(size_t records) {
  return (records + kRecordsPerPiece - 1) / kRecordsPerPiece;
}

std::string PlainRecords(int records, std::mt19937* random) {
  std::string file;
  for (int i = 0; i < records; ++i) {
    const uint32_t price = 500 + (*random)() % 20000;
    file += daybytes::PlainRecord(20100104 + i, price, price + 7, price - 3,
                                  price + 1, (*random)() % 100000000 / 7.0f,
                                  static_cast<int32_t>((*random)()));
  }
  return file;
}

std::string HdFile(int records, uint16_t record_len, std::mt19937* random) {
  std::string file = daybytes::HdHeader(static_cast<uint32_t>(records), 99,
                                        record_len) +
                     std::string(record_len, 'x');
  for (int i = 0; i < records; ++i) {
    uint32_t words[6];
    for (uint32_t& w : words) w = (*random)();
    file += daybytes::HdRecord(20100104 + i, words, record_len);
  }
  return file;
}

// Tables that end on a piece boundary, inside a piece and inside a record,
// of both layouts, with records shorter and longer than what is decoded.
std::vector<Table> Tables() {
  std::mt19937 random(11);
  std::vector<Table> tables = {{"empty", "", 0}};
  for (const int records : {1, 2, 3, 8, 9, 25, 40}) {
    tables.push_back({"plain " + std::to_string(records),
                      PlainRecords(records, &random), PiecesOf(records)});
  }
  tables.push_back({"plain 17 and a short record",
                    PlainRecords(17, &random) + "abcdefghij", PiecesOf(18)});
  for (const uint16_t record_len : {32, 27, 41}) {
    tables.push_back({"hd 20 of " + std::to_string(record_len),
                      HdFile(20, record_len, &random), PiecesOf(20)});
  }
  tables.push_back({"hd without records", HdFile(0, 32, &random), 0});
  tables.push_back(
      {"hd cut in its header", HdFile(3, 32, &random).substr(0, 10), 0});
  tables.push_back(
      {"hd cut in its skipped block", HdFile(3, 32, &random).substr(0, 30), 0});
  tables.push_back(
      {"hd 7 and a short record", HdFile(7, 32, &random) + "12345", 3});
  return tables;
}

// Orders the two threads: a thread waits at a hook until the pieces it
// names have been taken or formatted by the thread it names. A schedule the
// pipeline cannot follow fails the test after a bound, rather than hang it.
struct Schedule {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::pair<uint64_t, bool>> formatted;  // (piece, by_worker)
  std::set<std::pair<uint64_t, bool>> taken;
  size_t pieces = 0;  // of the table being written

  template <typename Done>
  void Await(const char* what, Done done) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(10), done)) {
      ADD_FAILURE() << "the pipeline never got to " << what;
    }
  }
  void WaitFor(uint64_t number, bool by_worker) {
    Await("a piece formatted",
          [&] { return formatted.count({number, by_worker}) != 0; });
  }
  void WaitForWorkerToTakeOne() {
    Await("a piece taken by the worker", [&] {
      for (const auto& piece : taken) {
        if (piece.second) return true;
      }
      return false;
    });
  }
};

Schedule* Of(void* context) { return static_cast<Schedule*>(context); }

void Formatted(void* context, uint64_t number, bool by_worker) {
  Schedule* s = Of(context);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->formatted.insert({number, by_worker});
  s->changed.notify_all();
}

void Taken(void* context, uint64_t number, bool by_worker) {
  Schedule* s = Of(context);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->taken.insert({number, by_worker});
  s->changed.notify_all();
}

// The main thread writes no piece before the worker has formatted it, so
// the worker formats every piece.
void WorkerFormatsAll(void* context, uint64_t number) {
  Of(context)->WaitFor(number, /*by_worker=*/true);
}

// In a table of two pieces or more, the main thread collects nothing until
// the worker has taken a piece, and the worker holds each piece it takes
// until the main thread has formatted the next one itself: both format, and
// the main thread writes a piece of its own after waiting for one of the
// worker's.
void MainWaitsForTheWorkerToTakeOne(void* context, uint64_t number) {
  if (number == 0 && Of(context)->pieces >= 2) {
    Of(context)->WaitForWorkerToTakeOne();
  }
}

void WorkerHoldsUntilMainFormatsNext(void* context, uint64_t number,
                                     bool by_worker) {
  Taken(context, number, by_worker);
  if (by_worker && number + 1 < Of(context)->pieces) {
    Of(context)->WaitFor(number + 1, /*by_worker=*/false);
  }
}

// Which thread formats the pieces of a table under a schedule.
enum class Formats { kMain, kWorker, kBoth, kEither };

struct Case {
  const char* label;
  bool worker;
  bool worker_for_one_piece;
  void (*collecting)(void*, uint64_t);
  void (*taken)(void*, uint64_t, bool);
  Formats formats;
};

// Whichever thread formats a piece, and in whatever order they finish, the
// table is the one a single thread makes from the whole input.
TEST(PipelineTest, SameTableWhicheverThreadFormats) {
  const Case cases[] = {
      {"one thread", false, true, nullptr, Taken, Formats::kMain},
      {"worker formats all", true, true, WorkerFormatsAll, Taken,
       Formats::kWorker},
      {"both format", true, true, MainWaitsForTheWorkerToTakeOne,
       WorkerHoldsUntilMainFormatsNext, Formats::kBoth},
      // As the tool runs: the worker is not woken for a table of one piece.
      {"worker for longer tables", true, false, nullptr, Taken,
       Formats::kEither},
  };
  const std::vector<Table> tables = Tables();
  for (const Case& c : cases) {
    Schedule schedule;
    PipelineShape shape = kShape;
    shape.worker = c.worker;
    shape.worker_for_one_piece = c.worker_for_one_piece;
    Pipeline* pipeline = MakePipeline(
        shape, dayfile::BestKernels(),
        {&schedule, c.collecting, c.taken, Formatted});
    // One pipeline for all the tables, as a run reuses it.
    for (const Table& table : tables) {
      {
        std::lock_guard<std::mutex> lock(schedule.mutex);
        schedule.formatted.clear();
        schedule.taken.clear();
        schedule.pieces = table.pieces;
      }
      const Converted want = ConvertBytes(table.bytes);
      const Converted got = ConvertInPieces(table.bytes, pipeline);
      EXPECT_EQ(got.result, dayfile::ConvertResult::kDone)
          << c.label << ", " << table.label;
      EXPECT_EQ(got.console, want.console) << c.label << ", " << table.label;
      EXPECT_EQ(got.csv, want.csv) << c.label << ", " << table.label;
      // Each piece was formatted once, by the thread the schedule names.
      std::lock_guard<std::mutex> lock(schedule.mutex);
      EXPECT_EQ(schedule.taken.size(), table.pieces)
          << c.label << ", " << table.label;
      EXPECT_EQ(schedule.formatted, schedule.taken)
          << c.label << ", " << table.label;
      size_t by_worker = 0;
      for (const auto& piece : schedule.taken) by_worker += piece.second;
      const size_t by_main = schedule.taken.size() - by_worker;
      switch (c.formats) {
        case Formats::kMain:
          EXPECT_EQ(by_worker, 0u) << c.label << ", " << table.label;
          break;
        case Formats::kWorker:
          EXPECT_EQ(by_main, 0u) << c.label << ", " << table.label;
          break;
        case Formats::kBoth:
          if (table.pieces >= 2) {
            EXPECT_NE(by_main, 0u) << c.label << ", " << table.label;
            EXPECT_NE(by_worker, 0u) << c.label << ", " << table.label;
          }
          break;
        case Formats::kEither:
          break;
      }
    }
    FreePipeline(pipeline);
  }
}

// A shape asking for no pieces, or more than there are, gets what there is.
TEST(PipelineTest, PiecesInFlightAreBroughtWithinBounds) {
  const std::vector<Table> tables = Tables();
  for (const int pieces : {-1, 0, 5, 1000}) {
    PipelineShape shape = kShape;
    shape.pieces = pieces;
    Pipeline* pipeline = MakePipeline(shape, dayfile::BestKernels());
    for (const Table& table : tables) {
      const Converted want = ConvertBytes(table.bytes);
      const Converted got = ConvertInPieces(table.bytes, pipeline);
      EXPECT_EQ(got.result, dayfile::ConvertResult::kDone)
          << pieces << " pieces, " << table.label;
      EXPECT_EQ(got.csv, want.csv) << pieces << " pieces, " << table.label;
    }
    FreePipeline(pipeline);
  }
}

// A file as the tool reads it: each read gives at most `most` bytes (as a
// file partly in the system's cache answers a read that takes only cached
// bytes), and the reads that cost a system call are counted: at the length
// the file had when opened, the tool knows its end without one.
struct CountedFile {
  dayfile::MemoryCursor cursor;
  size_t most;
  int reads;
};

int64_t ReadCounted(void* context, uint8_t* dst, size_t size) {
  auto* file = static_cast<CountedFile*>(context);
  if (file->cursor.position == file->cursor.size) return 0;
  ++file->reads;
  return dayfile::MemorySource(&file->cursor)
      .read(&file->cursor, dst, std::min(size, file->most));
}

// A table's header and its first piece come in one read, whatever the
// layout; a longer table takes a read a piece. Short reads change nothing
// but their count.
TEST(PipelineTest, HeaderAndFirstPieceInOneRead) {
  std::mt19937 random(5);
  const size_t kPlainPiece = kToolShape.piece_bytes / 32;  // records
  const struct {
    std::string label;
    std::string bytes;
    int reads;
  } cases[] = {
      {"plain of 8,000", PlainRecords(8000, &random), 1},
      {"plain of one whole piece", PlainRecords(kPlainPiece, &random), 1},
      {"hd 8,000 of 32", HdFile(8000, 32, &random), 1},
      {"hd 6,000 of 41", HdFile(6000, 41, &random), 1},
      {"hd 5 of the longest", HdFile(5, 0xFFFF, &random), 2},
      {"plain of five pieces and a record",
       PlainRecords(5 * kPlainPiece + 1, &random), 6},
      {"hd 20,000 of 32 and a short record",
       HdFile(20000, 32, &random) + "123", 3},
  };
  for (const bool worker : {false, true}) {
    PipelineShape shape = kToolShape;
    shape.worker = worker;
    Pipeline* pipeline = MakePipeline(shape, dayfile::BestKernels());
    for (const auto& c : cases) {
      const Converted want = ConvertBytes(c.bytes);
      for (const size_t most : {size_t{1} << 30, size_t{4096}, size_t{7}}) {
        const std::string label = c.label + ", reads of at most " +
                                  std::to_string(most) +
                                  (worker ? ", worker" : ", one thread");
        CountedFile file = {
            {reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
             0},
            most,
            0};
        Converted got;
        got.console =
            BeginTable(pipeline, dayfile::ByteSource{ReadCounted, &file},
                       c.bytes.size());
        got.result = WriteTable(pipeline, dayfile::StringSink(&got.csv));
        EXPECT_EQ(got.result, dayfile::ConvertResult::kDone) << label;
        EXPECT_EQ(got.console, want.console) << label;
        EXPECT_EQ(got.csv, want.csv) << label;
        if (most > c.bytes.size()) {
          EXPECT_EQ(file.reads, c.reads) << label;
        }
      }
    }
    FreePipeline(pipeline);
  }
}

// Reads the bytes it holds, then fails.
int64_t ReadThenFail(void* context, uint8_t* dst, size_t size) {
  auto* cursor = static_cast<dayfile::MemoryCursor*>(context);
  if (cursor->position == cursor->size) return -1;
  const size_t n = std::min(size, cursor->size - cursor->position);
  std::memcpy(dst, cursor->data + cursor->position, n);
  cursor->position += n;
  return static_cast<int64_t>(n);
}

// Accepts `budget` writes, then refuses; a file's sink, whose start could
// be written over at the end.
bool WriteWhileBudget(void* context, const char* data, size_t size) {
  auto* budget = static_cast<std::pair<int, std::string>*>(context);
  if (budget->first-- <= 0) return false;
  budget->second.append(data, size);
  return true;
}

bool SealWhileBudget(void* context, const char*, size_t) {
  return static_cast<std::pair<int, std::string>*>(context)->first-- > 0;
}

// A table that ends in a read or a write error reports it as one thread
// would, and leaves nothing behind: the next table is whole.
TEST(PipelineTest, FailedTableLeavesTheNextWhole) {
  std::mt19937 random(3);
  const std::string bytes = PlainRecords(30, &random);
  const Converted want = ConvertBytes(bytes);
  for (const bool worker : {false, true}) {
    PipelineShape shape = kShape;
    shape.worker = worker;
    Pipeline* pipeline = MakePipeline(shape, dayfile::BestKernels());

    // The first read fails, or a later one.
    for (const size_t good : {0, 100}) {
      dayfile::MemoryCursor cursor{
          reinterpret_cast<const uint8_t*>(bytes.data()), good, 0};
      BeginTable(pipeline, dayfile::ByteSource{ReadThenFail, &cursor},
                 bytes.size());
      std::string csv;
      EXPECT_EQ(WriteTable(pipeline, dayfile::StringSink(&csv)),
                dayfile::ConvertResult::kReadFailed)
          << worker << ", " << good;
      EXPECT_EQ(csv.find("Date"), std::string::npos) << worker << ", " << good;
      EXPECT_EQ(ConvertInPieces(bytes, pipeline).csv, want.csv)
          << worker << ", " << good;
    }

    dayfile::MemoryCursor whole{
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0};
    BeginTable(pipeline, dayfile::MemorySource(&whole), bytes.size());
    std::pair<int, std::string> budget = {2, ""};
    EXPECT_EQ(WriteTable(pipeline,
                         dayfile::ByteSink{WriteWhileBudget, &budget,
                                           SealWhileBudget}),
              dayfile::ConvertResult::kWriteFailed)
        << worker;
    // The rows that went out, behind zeros where the header line goes last.
    std::string cut = want.csv.substr(0, budget.second.size());
    cut.replace(0, dayfile::kCsvHeaderSize, dayfile::kCsvHeaderSize, '\0');
    EXPECT_EQ(budget.second, cut) << worker;
    EXPECT_EQ(ConvertInPieces(bytes, pipeline).csv, want.csv) << worker;

    // Begun and dropped, as when its output cannot be made.
    whole.position = 0;
    BeginTable(pipeline, dayfile::MemorySource(&whole), bytes.size());
    DropTable(pipeline);
    EXPECT_EQ(ConvertInPieces(bytes, pipeline).csv, want.csv) << worker;
    FreePipeline(pipeline);
  }
}

// Every write a table made, in order; the sealing one as "seal:" and
// the bytes written over the start.
std::vector<std::string>* Log(void* context) {
  return static_cast<std::vector<std::string>*>(context);
}

bool LogWrite(void* context, const char* data, size_t size) {
  Log(context)->emplace_back(data, size);
  return true;
}

bool LogSeal(void* context, const char* header_line, size_t size) {
  Log(context)->push_back("seal:" + std::string(header_line, size));
  return true;
}

// With rows, the header line goes in last, over zero bytes that the first
// rows left for it: a table cut short after any write does not start with
// the column names. Without rows it is the whole table, and goes in alone.
// Either way the output is sealed once all is written.
TEST(PipelineTest, HeaderLineGoesInLast) {
  const std::string header = dayfile::kCsvHeader;
  const std::string room(header.size(), '\0');
  for (const bool worker : {false, true}) {
    PipelineShape shape = kShape;
    shape.worker = worker;
    Pipeline* pipeline = MakePipeline(shape, dayfile::BestKernels());
    for (const Table& table : Tables()) {
      const std::string label =
          table.label + (worker ? ", worker" : ", one thread");
      const std::string want = ConvertBytes(table.bytes).csv;
      dayfile::MemoryCursor cursor{
          reinterpret_cast<const uint8_t*>(table.bytes.data()),
          table.bytes.size(), 0};
      BeginTable(pipeline, dayfile::MemorySource(&cursor), table.bytes.size());
      std::vector<std::string> log;
      ASSERT_EQ(WriteTable(pipeline, dayfile::ByteSink{LogWrite, &log,
                                                        LogSeal}),
                dayfile::ConvertResult::kDone)
          << label;
      if (table.pieces == 0) {
        std::vector<std::string> whole = {"seal:"};
        if (!want.empty()) whole.insert(whole.begin(), want);
        EXPECT_EQ(log, whole) << label;
        continue;
      }
      ASSERT_EQ(log.size(), table.pieces + 1) << label;
      EXPECT_EQ(log.back(), "seal:" + header) << label;
      std::string rows;
      for (size_t i = 0; i + 1 < log.size(); ++i) rows += log[i];
      EXPECT_EQ(rows, room + want.substr(header.size())) << label;

      // An output that takes bytes only in order (a pipe) gets the header
      // line first, with the first rows.
      cursor.position = 0;
      BeginTable(pipeline, dayfile::MemorySource(&cursor), table.bytes.size());
      std::vector<std::string> in_order;
      ASSERT_EQ(WriteTable(pipeline,
                           dayfile::ByteSink{LogWrite, &in_order, nullptr}),
                dayfile::ConvertResult::kDone)
          << label;
      ASSERT_EQ(in_order.size(), table.pieces) << label;
      rows.clear();
      for (const std::string& write : in_order) rows += write;
      EXPECT_EQ(rows, want) << label;
    }
    FreePipeline(pipeline);
  }
}

}  // namespace
}  // namespace cli
