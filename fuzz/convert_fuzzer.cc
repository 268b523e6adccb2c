// Fuzzes the whole conversion of one day file: the probe's decision between
// the layouts, both converters and the CSV writer, on arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/csv_table.h"
#include "dayfile/day_file.h"
#include "dayfile/hd_day_file.h"
#include "dayfile/row_batch.h"
#include "tests/convert_in_memory.h"

namespace {

using testing_support::Converted;

Converted Convert(const uint8_t* data, size_t size,
                  dayfile::ConvertBuffers* buffers,
                  const dayfile::BatchKernels& kernels) {
  const Converted out =
      testing_support::ConvertBytes(data, size, buffers, kernels);
  if (out.result != dayfile::ConvertResult::kDone) std::abort();
  return out;
}

// Pieces of two records at most, three in flight: every input of more than
// a few records crosses piece boundaries and wraps the ring of pieces.
constexpr cli::PipelineShape kSmallPieces = {
    .piece_records = 2,
    .piece_bytes = dayfile::kHdLongestRecord,
    .pieces = 3,
    .worker = false,
    .worker_for_one_piece = true};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Buffers live for the whole run, as in the tool, so one input could
  // leak into the next if anything were left uncleared.
  static dayfile::ConvertBuffers normal = dayfile::MakeConvertBuffers();
  // The smallest buffers allowed put a block boundary inside most records.
  static dayfile::ConvertBuffers tiny = {
      dayfile::ByteBuffer(dayfile::kMinInputBlockSize),
      dayfile::TextBuffer(dayfile::kMinOutputBlockSize)};
  // Made once and never destroyed: the worker waits on the pipeline's
  // condition until the process ends.
  static cli::Pipeline* const one_thread =
      cli::MakePipeline(kSmallPieces, dayfile::BestKernels());
  static cli::Pipeline* const two_threads = [] {
    cli::PipelineShape with_worker = kSmallPieces;
    with_worker.worker = true;
    return cli::MakePipeline(with_worker, dayfile::BestKernels());
  }();
  const dayfile::BatchKernels& best = dayfile::BestKernels();
  const Converted a = Convert(data, size, &normal, best);
  // Buffers too small for a batch of rows take every row one by one: the
  // batches, with the widest vectors here, must give the very same bytes.
  const Converted b = Convert(data, size, &tiny, best);
  if (a.console != b.console || a.csv != b.csv) std::abort();
  // And so must every other kind of batch kernels this processor runs.
  for (const dayfile::BatchKernels* kernels : dayfile::AvailableKernels()) {
    if (kernels == &best) continue;
    const Converted c = Convert(data, size, &normal, *kernels);
    if (a.console != c.console || a.csv != c.csv) std::abort();
  }
  // Cut into pieces as the tool cuts files, formatted on one thread or, for
  // one input in four (by its size, so a failing input replays), on two.
  const Converted d = testing_support::ConvertInPieces(
      data, size, size % 4 == 0 ? two_threads : one_thread);
  if (d.result != dayfile::ConvertResult::kDone || a.console != d.console ||
      a.csv != d.csv) {
    std::abort();
  }
  // An empty table, or the header line and rows that all end in CR LF.
  if (!a.csv.empty()) {
    if (a.csv.compare(0, dayfile::kCsvHeaderSize, dayfile::kCsvHeader) != 0) {
      std::abort();
    }
    if (a.csv.size() < 2 || a.csv.compare(a.csv.size() - 2, 2, "\r\n") != 0) {
      std::abort();
    }
    for (size_t i = a.csv.find('\n'); i != std::string::npos;
         i = a.csv.find('\n', i + 1)) {
      if (a.csv[i - 1] != '\r') std::abort();
    }
  }
  if (size != 0 && (a.console.empty() || a.console.back() != '\n')) {
    std::abort();
  }
  return 0;
}
