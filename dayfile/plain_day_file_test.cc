#include "dayfile/plain_day_file.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "dayfile/csv_table.h"
#include "dayfile/row_batch.h"
#include "gtest/gtest.h"
#include "tests/convert_in_memory.h"
#include "tests/kernels_under_test.h"
#include "tools/day_bytes.h"

namespace dayfile {
namespace {

using daybytes::PlainRecord;
using testing_support::ConvertBytes;
using testing_support::Converted;

const std::string kHeader = kCsvHeader;

TEST(PlainDayFileTest, ThreeRecords) {
  const std::string file =
      PlainRecord(20240102, 1005, 1100, 995, 1050, 123456.5f, 1000) +
      PlainRecord(20240103, 1050, 1060, 1040, 1045, 2.5f, 0) +
      PlainRecord(20240104, 0, 5, 105, 4294967295u, -2.5f, -1);
  const Converted out = ConvertBytes(file);
  EXPECT_EQ(out.result, ConvertResult::kDone);
  EXPECT_EQ(out.console, "iFileLen:3\n");
  EXPECT_EQ(out.csv, kHeader +
                         "2024/01/02,10.05,11.00,9.95,10.50,123457,1000\r\n"
                         "2024/01/03,10.50,10.60,10.40,10.45,3,0\r\n"
                         "2024/01/04,0.00,0.05,1.05,42949672.95,-3,-1\r\n");
}

TEST(PlainDayFileTest, FieldsAtTheirLimits) {
  struct Case {
    std::string record;
    const char* row;
  } cases[] = {
      // A volume with its top bit set is negative; prices never are.
      {PlainRecord(0, 2147483648u, 0, 0, 0, 0, -2147483647 - 1),
       "0000/00/00,21474836.48,0.00,0.00,0.00,0,-2147483648\r\n"},
      // The date is unsigned: its year may run to six digits.
      {PlainRecord(4294967295u, 1, 10, 100, 1000, 0.49999997f, 7),
       "429496/72/95,0.01,0.10,1.00,10.00,0,7\r\n"},
      {PlainRecord(19991231, 0, 0, 0, 0, 1e20f, 0),
       "1999/12/31,0.00,0.00,0.00,0.00,100000002004087730000,0\r\n"},
      {PlainRecord(20000101, 0, 0, 0, 0,
                   std::numeric_limits<float>::quiet_NaN(), 0),
       "2000/01/01,0.00,0.00,0.00,0.00,nan,0\r\n"},
      {PlainRecord(20000101, 0, 0, 0, 0,
                   -std::numeric_limits<float>::infinity(), 0),
       "2000/01/01,0.00,0.00,0.00,0.00,-inf,0\r\n"},
      {PlainRecord(20000101, 0, 0, 0, 0,
                   std::numeric_limits<float>::infinity(), 0),
       "2000/01/01,0.00,0.00,0.00,0.00,inf,0\r\n"},
  };
  for (const Case& c : cases) {
    const Converted out = ConvertBytes(c.record);
    EXPECT_EQ(out.csv, kHeader + c.row) << c.row;
  }
}

// A length that is no multiple of 32 still gives a row for its tail, and
// the bytes the tail lacks are zero.
TEST(PlainDayFileTest, PartialLastRecord) {
  const std::string full =
      PlainRecord(20240102, 100, 200, 300, 400, 5.0f, 6, 0xffffffffu);
  struct Case {
    std::string file;
    const char* console;
    std::string csv;
  } cases[] = {
      {full + full.substr(0, 8), "iFileLen:1\n",
       kHeader + "2024/01/02,1.00,2.00,3.00,4.00,5,6\r\n" +
           "2024/01/02,1.00,0.00,0.00,0.00,0,0\r\n"},
      {full.substr(0, 10), "iFileLen:0\n",
       kHeader + "2024/01/02,1.00,2.00,0.00,0.00,0,0\r\n"},
      {std::string(1, '\x01'), "iFileLen:0\n",
       kHeader + "0000/00/01,0.00,0.00,0.00,0.00,0,0\r\n"},
  };
  for (const Case& c : cases) {
    const Converted out = ConvertBytes(c.file);
    EXPECT_EQ(out.console, c.console) << c.file.size() << " bytes";
    EXPECT_EQ(out.csv, c.csv) << c.file.size() << " bytes";
  }
}

// The buffers of one run serve every file: a short file after a full one
// must not pick up the earlier file's bytes.
TEST(PlainDayFileTest, ReusedBuffersLeakNothing) {
  ConvertBuffers buffers = MakeConvertBuffers();
  ConvertBytes(PlainRecord(20240102, 9, 9, 9, 9, 9.0f, 9, 9), &buffers);
  const Converted out = ConvertBytes(std::string(4, '\0'), &buffers);
  EXPECT_EQ(out.csv, kHeader + "0000/00/00,0.00,0.00,0.00,0.00,0,0\r\n");
}

TEST(PlainDayFileTest, EmptyInputWritesNothing) {
  const Converted out = ConvertBytes("");
  EXPECT_EQ(out.result, ConvertResult::kDone);
  EXPECT_EQ(out.console, "");
  EXPECT_EQ(out.csv, "");
}

// Many blocks' worth of records: the same rows as one record at a time.
TEST(PlainDayFileTest, LongFileCrossesBlocks) {
  std::string file, expected = kHeader;
  for (uint32_t i = 0; i < 20001; ++i) {
    const DayRecord r{20000101 + i, i, i * 3, i * 7, i * 11,
                      static_cast<float>(i) * 0.75f,
                      static_cast<int32_t>(i) - 10000};
    file += PlainRecord(r.date, r.open, r.high, r.low, r.close, r.amount,
                        r.volume);
    char row[kMaxRowSize];
    expected.append(row, FormatDayRow(r, row));
  }
  const Converted out = ConvertBytes(file);
  EXPECT_EQ(out.console, "iFileLen:20001\n");
  EXPECT_EQ(out.csv, expected);
}

// Rows go out in batches of eight where every value of the batch is within
// the batch's bounds; a batch with a row beyond them (a price from a
// million, a negative, huge or not-a-number amount, a date past 99999999)
// goes row by row. Either way, and with every kind of vectors, the text is
// the one-row text.
TEST(PlainDayFileTest, BatchesMatchOneRowAtATime) {
  std::mt19937 generator(11);
  auto random = [&] { return static_cast<uint32_t>(generator()); };
  // Amounts on both sides of every rounding and digit-count edge, and past
  // the batch's bounds.
  const float edge_amounts[] = {
      0.0f, -0.0f, 1.4e-45f, 0.49999997f, 0.5f, 1.5f, 2.5f, -2.5f,
      8388607.5f, 16777215.0f, 16777216.0f, 16777218.0f, 99999992.0f,
      1e8f, 100000008.0f, 9999999198822400.0f, 1e16f, 3e38f,
      std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN()};
  const int32_t edge_volumes[] = {0, -1, 99999999, 100000000, -100000000,
                                  2147483647, -2147483647 - 1};
  std::string file, expected = kHeader;
  auto add = [&](const DayRecord& r) {
    file += PlainRecord(r.date, r.open, r.high, r.low, r.close, r.amount,
                        r.volume);
    char row[kMaxRowSize];
    expected.append(row, FormatDayRow(r, row));
  };
  auto ordinary = [&](int i) {
    return DayRecord{20100104u + static_cast<uint32_t>(i) % 900,
                     random() % 100000000u, random() % 100000u,
                     random() % 1000u, random() % 10u,
                     static_cast<float>(uint64_t{random()} * 3),
                     static_cast<int32_t>(random())};
  };
  // Each edge value in a batch of ordinary rows, at a place that moves on
  // from batch to batch.
  int i = 0;
  for (size_t k = 0; k < std::size(edge_amounts); ++k) {
    for (size_t place = 0; place < 8; ++place, ++i) {
      DayRecord r = ordinary(i);
      if (place == k % 8) r.amount = edge_amounts[k];
      if (place == (k + 3) % 8) {
        r.volume = edge_volumes[k % std::size(edge_volumes)];
      }
      add(r);
    }
  }
  // Then random rows, now and then one beyond the bounds; the file ends
  // inside a batch.
  for (; i < 1003; ++i) {
    DayRecord r = ordinary(i);
    switch (random() % 64) {
      case 0: r.high = 100000000u + random() % 1000u; break;
      case 1: r.date = 100000000u + random() % 1000u; break;
      default: break;
    }
    add(r);
  }
  for (const BatchKernels* kernels : testing_support::KernelsUnderTest()) {
    EXPECT_EQ(ConvertBytes(file, *kernels).csv, expected) << kernels->name;
  }
}

}  // namespace
}  // namespace dayfile
