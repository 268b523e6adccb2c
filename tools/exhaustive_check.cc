// exhaustive_check: proves the formatters' fast paths over their whole
// domains against FormatFixed, the general exact path (itself checked
// against a big-number reference by the unit tests).
//
//   exhaustive_check hundredths   every uint32 n: n / 100.0 with 2 decimals
//   exhaustive_check floats       every float amount with 0 decimals
//   exhaustive_check packed       every packed word with 0 and 2 decimals
//   exhaustive_check dates        every date of the fast date path, and past
//                                 its ends, against the general date path
//   exhaustive_check batch        every value below 10^8 in every column of
//                                 a row batch against the one-row formatters
//   exhaustive_check plain        every float amount and every volume in a
//                                 plain day file, as the converter writes it,
//                                 against the one-row formatter
//   exhaustive_check hd           every packed word in every column of an
//                                 hd1.0 day file, likewise
//
// Each takes minutes on two cores (dates: seconds); prints the count checked
// and any mismatch. batch, plain and hd run every kind of batch kernels this
// processor has, or those a second argument names ("portable,avx2"), and
// say which; a kind the processor lacks is an error.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/csv_table.h"
#include "dayfile/day_file.h"
#include "dayfile/hd_day_file.h"
#include "dayfile/number_text.h"
#include "dayfile/packed_decimal.h"
#include "dayfile/plain_day_file.h"
#include "dayfile/row_batch.h"
#include "tools/day_bytes.h"

namespace {

using dayfile::kMaxNumberText;

// Checks indexes [begin, end) with `check`, which returns false on mismatch.
template <typename Check>
uint64_t Sweep(uint64_t begin, uint64_t end, Check check) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  std::vector<uint64_t> failures(threads);
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (uint64_t i = begin + t; i < end; i += threads) {
        if (!check(i) && ++failures[t] > 10) return;
      }
    });
  }
  uint64_t total = 0;
  for (unsigned t = 0; t < threads; ++t) {
    pool[t].join();
    total += failures[t];
  }
  return total;
}

bool Same(const char* what, uint64_t i, char* a, char* a_end, char* b,
          char* b_end) {
  if (a_end - a == b_end - b && std::memcmp(a, b, a_end - a) == 0) return true;
  std::printf("MISMATCH %s %llu: %.*s vs %.*s\n", what,
              static_cast<unsigned long long>(i), static_cast<int>(a_end - a),
              a, static_cast<int>(b_end - b), b);
  return false;
}

// Converts the day file `file` in memory and compares the table with
// `want`; prints the first difference.
// Every packed word once, over i from 0 to 2^32 - 1: the mantissa i / 16,
// the direction bit i % 2 and the exponent (i % 16) / 2, so that eight
// records in a row take both directions and four exponents.
uint32_t LaneWord(uint64_t i) {
  const uint32_t t = static_cast<uint32_t>(i % 16);
  return (((t & 1) << 3 | t >> 1) << dayfile::kPackedExponentShift) |
         static_cast<uint32_t>(i / 16);
}

// The batch kernels to check with: those named in `names`, or all.
std::vector<const dayfile::BatchKernels*> g_kernels;

bool SameConversion(const char* what, uint64_t i, const std::string& file,
                    const std::string& want) {
  dayfile::ConvertBuffers buffers = dayfile::MakeConvertBuffers();
  for (const dayfile::BatchKernels* kernels : g_kernels) {
    dayfile::MemoryCursor cursor{reinterpret_cast<const uint8_t*>(file.data()),
                                 file.size(), 0};
    std::string got, console;
    dayfile::ConvertDayFile(dayfile::MemorySource(&cursor), file.size(),
                            dayfile::StringSink(&got),
                            dayfile::StringSink(&console), &buffers, *kernels);
    if (got == want) continue;
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    std::printf("MISMATCH %s (%s) file %llu at byte %zu: %.60s vs %.60s\n",
                what, kernels->name, static_cast<unsigned long long>(i), at,
                got.c_str() + at, want.c_str() + at);
    return false;
  }
  return true;
}

// Fills g_kernels from a comma-separated list of names ("" for every kind
// this processor has); false when one is missing.
bool ChooseKernels(const std::string& names) {
  if (names.empty()) {
    g_kernels = dayfile::AvailableKernels();
  }
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find(',', at);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(at, end - at);
    const dayfile::BatchKernels* kernels = dayfile::KernelsNamed(name);
    if (kernels == nullptr) {
      std::fprintf(stderr, "no %s kernels in this build or processor\n",
                   name.c_str());
      return false;
    }
    g_kernels.push_back(kernels);
    at = end + 1;
  }
  std::printf("batch kernels:");
  for (const dayfile::BatchKernels* kernels : g_kernels) {
    std::printf(" %s", kernels->name);
  }
  std::printf("\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc >= 2 && argc <= 3 ? argv[1] : "";
  if (!ChooseKernels(argc == 3 ? argv[2] : "")) return 2;
  uint64_t failures = 0, checked = 0;
  if (what == "hundredths") {
    checked = uint64_t{1} << 32;
    failures = Sweep(0, checked, [](uint64_t n) {
      char a[kMaxNumberText], b[kMaxNumberText];
      return Same("hundredths", n, a,
                  dayfile::FormatHundredths(static_cast<uint32_t>(n), a), b,
                  dayfile::FormatFixed(static_cast<uint32_t>(n) / 100.0, 2, b));
    });
  } else if (what == "floats") {
    checked = uint64_t{1} << 32;
    failures = Sweep(0, checked, [](uint64_t bits) {
      const uint32_t b32 = static_cast<uint32_t>(bits);
      float f;
      std::memcpy(&f, &b32, sizeof f);
      char a[kMaxNumberText], b[kMaxNumberText];
      return Same("float bits", bits, a, dayfile::FormatWholeFloat(f, a), b,
                  dayfile::FormatFixed(static_cast<double>(f), 0, b));
    });
  } else if (what == "packed") {
    checked = uint64_t{1} << 32;
    failures = Sweep(0, checked, [](uint64_t bits) {
      const dayfile::PackedDecimal p =
          dayfile::DecodePackedDecimal(static_cast<uint32_t>(bits));
      const double value = dayfile::PackedDecimalValue(p);
      for (int decimals : {0, 2}) {
        char a[kMaxNumberText], b[kMaxNumberText];
        if (!Same("packed word", bits, a,
                  dayfile::FormatPackedDecimal(p, decimals, a), b,
                  dayfile::FormatFixed(value, decimals, b))) {
          return false;
        }
      }
      return true;
    });
  } else if (what == "dates") {
    // Every date from -10^6 to 10^8 + 10^6: the fast path's whole domain,
    // with margins on both sides.
    const int64_t first = -1000000;
    checked = 100000000 + 2000000;
    failures = Sweep(0, checked, [first](uint64_t i) {
      const int64_t date = first + static_cast<int64_t>(i);
      char a[dayfile::kMaxRowSize], b[dayfile::kMaxRowSize];
      return Same("date", i, a, dayfile::FormatTradingDate(date, a), b,
                  dayfile::FormatOtherTradingDate(date, b));
    });
  } else if (what == "batch") {
    // Batch b holds the values 8b to 8b + 7: as the date, the four prices
    // and the low digits of the amount, and as the high digits of the
    // volume (over low digits that change with them).
    using dayfile::kBatchLimit;
    using dayfile::kBatchRows;
    checked = kBatchLimit;
    failures = Sweep(0, kBatchLimit / kBatchRows, [](uint64_t b) {
      dayfile::RowBatch batch{};
      for (int r = 0; r < kBatchRows; ++r) {
        const uint64_t v = b * kBatchRows + r;
        dayfile::PutBatchValue(&batch, dayfile::kBatchDate, r, v);
        for (int p = 0; p < 4; ++p) {
          dayfile::PutBatchValue(&batch, dayfile::kBatchOpen + p, r, v);
        }
        dayfile::PutBatchWhole(&batch, dayfile::kBatchAmountHigh, r, v);
        dayfile::PutBatchWhole(&batch, dayfile::kBatchVolumeHigh, r,
                               v * kBatchLimit + (v * 7919) % kBatchLimit);
        dayfile::MarkNegativeVolume(&batch, r, v % 3 == 0);
      }
      char want[dayfile::kBatchRoom], got[dayfile::kBatchRoom];
      char* want_end = want;
      for (int r = 0; r < kBatchRows; ++r) {
        want_end = dayfile::FormatBatchRowSlowly(batch, r, want_end);
      }
      for (const dayfile::BatchKernels* kernels : g_kernels) {
        if (!Same(kernels->name, b, got, kernels->format(batch, got), want,
                  want_end)) {
          return false;
        }
      }
      return true;
    });
  } else if (what == "hd") {
    // File f holds the records 2^16 f to 2^16 (f + 1) - 1; record i has the
    // word LaneWord(i) in every value column, and a date that changes with
    // it. Each batch's lanes hold both directions and four exponents, so a
    // lane that took another lane's scaling would show.
    constexpr uint64_t kPerFile = uint64_t{1} << 16;
    checked = uint64_t{1} << 32;
    failures = Sweep(0, checked / kPerFile, [](uint64_t f) {
      std::string file = daybytes::HdHeader(0, 0, 28) + std::string(28, 'x');
      std::string want = dayfile::kCsvHeader;
      for (uint64_t i = f * kPerFile; i < (f + 1) * kPerFile; ++i) {
        const uint32_t word = LaneWord(i);
        const uint32_t words[6] = {word, word, word, word, word, word};
        const std::string record = daybytes::HdRecord(
            static_cast<int32_t>(word % 100000000), words, 28);
        file += record;
        char row[dayfile::kMaxRowSize];
        want.append(row,
                    dayfile::FormatHdRow(
                        reinterpret_cast<const uint8_t*>(record.data()), row));
      }
      return SameConversion("hd", f, file, want);
    });
  } else if (what == "plain") {
    // File f holds the records 2^16 f to 2^16 (f + 1) - 1; record i has the
    // amount bits i and the volume i, and a date and prices below 10^8 that
    // change with it, so that its batch fits unless the amount does not.
    constexpr uint64_t kPerFile = uint64_t{1} << 16;
    checked = uint64_t{1} << 32;
    failures = Sweep(0, checked / kPerFile, [](uint64_t f) {
      std::string file, want = dayfile::kCsvHeader;
      for (uint64_t i = f * kPerFile; i < (f + 1) * kPerFile; ++i) {
        const uint32_t bits = static_cast<uint32_t>(i);
        float amount;
        std::memcpy(&amount, &bits, sizeof amount);
        const dayfile::DayRecord r{bits % 100000000,
                                   bits % 99999989,
                                   bits % 1000,
                                   bits % 10,
                                   0,
                                   amount,
                                   static_cast<int32_t>(bits)};
        file += daybytes::PlainRecord(r.date, r.open, r.high, r.low, r.close,
                                      r.amount, r.volume);
        char row[dayfile::kMaxRowSize];
        want.append(row, dayfile::FormatDayRow(r, row));
      }
      return SameConversion("plain", f, file, want);
    });
  } else {
    std::fprintf(stderr,
                 "usage: exhaustive_check hundredths|floats|packed|dates|"
                 "batch|plain|hd [KERNELS,...]\n");
    return 2;
  }
  std::printf("%s: %llu values checked, %llu mismatches\n", what.c_str(),
              static_cast<unsigned long long>(checked),
              static_cast<unsigned long long>(failures));
  return failures == 0 ? 0 : 1;
}
