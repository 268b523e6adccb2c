// Micro-benchmarks of the row formatters, writing to memory only.
#include <cstdint>
#include <string>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/csv_table.h"
#include "dayfile/day_file.h"
#include "dayfile/hd_day_file.h"
#include "dayfile/number_text.h"
#include "dayfile/plain_day_file.h"
#include "tools/day_bytes.h"

namespace {

constexpr int kRecords = 4096;

void BM_PlainRow(benchmark::State& state) {
  std::mt19937 random(1);
  std::vector<dayfile::DayRecord> records;
  for (int i = 0; i < kRecords; ++i) {
    const uint32_t price = 500 + random() % 5000;
    records.push_back({20100104u + static_cast<uint32_t>(i), price, price + 30,
                       price - 20, price + 5,
                       static_cast<float>(random() % 100000000),
                       static_cast<int32_t>(random() % 5000000)});
  }
  char row[dayfile::kMaxRowSize];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dayfile::FormatDayRow(records[i++ % kRecords], row));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainRow);

// The packed words of one hd1.0 record: prices around `price` thousandths,
// amounts and volumes of any direction, exponent and digit count.
void HdWords(uint32_t price, std::mt19937* random, uint32_t (&words)[6]) {
  words[0] = daybytes::Packed(true, 3, price);
  words[1] = daybytes::Packed(true, 3, price + 300);
  words[2] = daybytes::Packed(true, 3, price - 200);
  words[3] = daybytes::Packed(true, 3, price + 55);
  words[4] = daybytes::Packed((*random)() % 2, (*random)() % 4,
                              (*random)() % 268435456);
  words[5] = daybytes::Packed((*random)() % 4 == 0, (*random)() % 3,
                              (*random)() % 200000000);
}

void BM_HdRow(benchmark::State& state) {
  std::mt19937 random(2);
  std::vector<std::string> records;
  for (int i = 0; i < kRecords; ++i) {
    uint32_t words[6];
    HdWords(5000 + random() % 50000, &random, words);
    records.push_back(daybytes::HdRecord(20100104 + i, words));
  }
  char row[dayfile::kMaxRowSize];
  size_t i = 0;
  for (auto _ : state) {
    const std::string& r = records[i++ % kRecords];
    benchmark::DoNotOptimize(
        dayfile::FormatHdRow(reinterpret_cast<const uint8_t*>(r.data()), row));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HdRow);

// Whole tables converted in memory on one thread: rows in batches, as a
// file's rows go, from varied quotes (amounts and volumes whose digit counts
// change from row to row). Reading the records from memory is counted too.
// The argument picks the batch kernels: 0 the portable ones, 1 the next kind
// this processor has.
bool Discard(void*, const char*, size_t) { return true; }

void ConvertTable(benchmark::State& state, const std::string& file,
                  size_t rows) {
  const std::vector<const dayfile::BatchKernels*> kinds =
      dayfile::AvailableKernels();
  if (static_cast<size_t>(state.range(0)) >= kinds.size()) {
    state.SkipWithError("no such kernels on this processor");
    return;
  }
  const dayfile::BatchKernels& kernels = *kinds[state.range(0)];
  state.SetLabel(kernels.name);
  dayfile::ConvertBuffers buffers = dayfile::MakeConvertBuffers();
  for (auto _ : state) {
    dayfile::MemoryCursor cursor{
        reinterpret_cast<const uint8_t*>(file.data()), file.size(), 0};
    dayfile::ConvertDayFile(dayfile::MemorySource(&cursor), file.size(),
                            {Discard, nullptr}, {Discard, nullptr}, &buffers,
                            kernels);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_PlainTable(benchmark::State& state) {
  std::mt19937 random(4);
  std::string file;
  for (int i = 0; i < 16 * kRecords; ++i) {
    const uint32_t price = 500 + random() % 20000;
    file += daybytes::PlainRecord(
        20100104u + static_cast<uint32_t>(i), price, price + 30, price - 20,
        price + 5, static_cast<float>(random() % 10000000000ull),
        static_cast<int32_t>(random() % 1000000000));
  }
  ConvertTable(state, file, 16 * kRecords);
}
BENCHMARK(BM_PlainTable)->Arg(1)->Arg(0);

void BM_HdTable(benchmark::State& state) {
  std::mt19937 random(5);
  std::string file = daybytes::HdHeader(16 * kRecords, 48, 32) +
                     std::string(32, '\0');
  for (int i = 0; i < 16 * kRecords; ++i) {
    uint32_t words[6];
    HdWords(5000 + random() % 200000, &random, words);
    file += daybytes::HdRecord(20100104 + i, words, 32);
  }
  ConvertTable(state, file, 16 * kRecords);
}
BENCHMARK(BM_HdTable)->Arg(1)->Arg(0);

// The general exact path, which the fast paths avoid for nearly every value.
void BM_FormatFixed(benchmark::State& state) {
  std::mt19937_64 random(3);
  std::vector<double> values;
  for (int i = 0; i < kRecords; ++i) values.push_back((random() % 100000000) / 1000.0);
  char text[dayfile::kMaxNumberText];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dayfile::FormatFixed(values[i++ % kRecords], 2, text));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatFixed);

}  // namespace

BENCHMARK_MAIN();
