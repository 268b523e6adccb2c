#include "dayfile/row_batch.h"

#include <random>
#include <string>
#include <vector>

#include "dayfile/kernels/batch_kernels.h"
#include "gtest/gtest.h"
#include "tests/kernels_under_test.h"

namespace dayfile {
namespace {

// Values at every digit count and on both sides of each power of ten, up to
// each column's bound.
std::vector<uint64_t> EdgeValues(uint64_t limit) {
  std::vector<uint64_t> values = {0, limit - 1};
  for (uint64_t p = 1; p < limit; p *= 10) {
    for (const uint64_t v : {p - 1, p, p + 1, 2 * p + 3, 5 * p}) {
      if (v < limit) values.push_back(v);
    }
  }
  return values;
}

struct Row {
  uint32_t date;
  uint64_t cents[4];
  uint64_t amount;
  uint64_t volume;
  bool negative;
};

// Formats the rows in batches with each kind of kernels and compares every
// row with the one-row formatters.
void ExpectSameAsOneByOne(const std::vector<Row>& rows) {
  for (const BatchKernels* kernels : testing_support::KernelsUnderTest()) {
    for (size_t first = 0; first + kBatchRows <= rows.size();
         first += kBatchRows) {
      RowBatch batch{};
      for (int r = 0; r < kBatchRows; ++r) {
        const Row& row = rows[first + r];
        PutBatchValue(&batch, kBatchDate, r, row.date);
        for (int p = 0; p < 4; ++p) {
          PutBatchValue(&batch, kBatchOpen + p, r, row.cents[p]);
        }
        PutBatchWhole(&batch, kBatchAmountHigh, r, row.amount);
        PutBatchWhole(&batch, kBatchVolumeHigh, r, row.volume);
        MarkNegativeVolume(&batch, r, row.negative);
      }
      ASSERT_TRUE(BatchFits(batch));
      std::vector<char> text(kBatchRoom);
      const std::string got(text.data(),
                            kernels->format(batch, text.data()));
      std::string want;
      for (int r = 0; r < kBatchRows; ++r) {
        char row[kMaxBatchRowSize];
        want.append(row, FormatBatchRowSlowly(batch, r, row));
      }
      ASSERT_EQ(got, want) << kernels->name << ", rows from " << first;
    }
  }
}

// Every edge value in every column, beside other edge values, so each
// digit count meets each other in one register.
TEST(RowBatchTest, EdgeValuesInEveryColumn) {
  const std::vector<uint64_t> dates = EdgeValues(100000000);
  const std::vector<uint64_t> cents = EdgeValues(100000000);
  const std::vector<uint64_t> wholes = EdgeValues(10000000000000000);
  std::vector<Row> rows;
  const size_t count = kBatchRows * wholes.size();
  for (size_t i = 0; i < count; ++i) {
    rows.push_back(
        {static_cast<uint32_t>(dates[i % dates.size()]),
         {cents[i % cents.size()], cents[(i + 3) % cents.size()],
          cents[(i * 7) % cents.size()], cents[(i * 13 + 1) % cents.size()]},
         wholes[i % wholes.size()],
         wholes[(i * 5 + 2) % wholes.size()],
         i % 3 == 0});
  }
  ExpectSameAsOneByOne(rows);
}

TEST(RowBatchTest, RandomRows) {
  std::mt19937_64 random(7);
  // A digit count first, then a value of that many digits.
  auto value = [&](int max_digits) {
    uint64_t limit = 1;
    for (int d = static_cast<int>(random() % max_digits) + 1; d > 0; --d) {
      limit *= 10;
    }
    return random() % limit;
  };
  std::vector<Row> rows;
  for (int i = 0; i < 8000; ++i) {
    rows.push_back({static_cast<uint32_t>(value(8)),
                    {value(8), value(8), value(8), value(8)},
                    value(16),
                    value(16),
                    random() % 2 == 0});
  }
  ExpectSameAsOneByOne(rows);
}

TEST(RowBatchTest, ValuesBeyondTheBoundsDoNotFit) {
  // 2^32 would be 0 if it were cut to the column's 32 bits.
  for (const int column : {static_cast<int>(kBatchDate), kBatchOpen + 3}) {
    for (const uint64_t too_large : {kBatchLimit, uint64_t{1} << 32}) {
      RowBatch batch{};
      PutBatchValue(&batch, column, 5, kBatchLimit - 1);
      EXPECT_TRUE(BatchFits(batch));
      PutBatchValue(&batch, column, 6, too_large);
      EXPECT_FALSE(BatchFits(batch)) << column << " " << too_large;
    }
  }
  for (const uint64_t whole :
       {kBatchLimit * kBatchLimit, uint64_t{1} << 63, ~uint64_t{0}}) {
    RowBatch batch{};
    PutBatchWhole(&batch, kBatchAmountHigh, 0, kBatchLimit * kBatchLimit - 1);
    EXPECT_TRUE(BatchFits(batch));
    PutBatchWhole(&batch, kBatchVolumeHigh, 0, whole);
    EXPECT_FALSE(BatchFits(batch)) << whole;
  }
}

}  // namespace
}  // namespace dayfile
