/*
 * Checks StartDayTable and ConvertDayFile on tiny malformed files and on records that end right
 * against an unreadable page. HostileFiles pins the exact console text and table of each file.
 * BatchesReadNothingPastTheRecords runs the conversion steps by hand (StartDayTable, then
 * WriteRows, then EndConversion) over guarded bytes for every kernel set under test, and compares
 * each table with the one ConvertBytes gives.
 */
#include "dayfile/day_file.h"

#include <string>
#include <vector>

#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/csv_table.h"
#include "dayfile/plain_day_file.h"
#include "dayfile/rows.h"
#include "gtest/gtest.h"
#include "tests/convert_in_memory.h"
#include "tests/guarded_bytes.h"
#include "tests/kernels_under_test.h"
#include "tools/day_bytes.h"

namespace dayfile {
namespace {

using daybytes::HdHeader;
using testing_support::ConvertBytes;
using testing_support::Converted;

const std::string kHeader = kCsvHeader;
// The row of an all-zero record, as both the plain and the hd1.0 cases below expect it.
const std::string kZeroRow = "0000/00/00,0.00,0.00,0.00,0.00,0,0\r\n";

// The console lines StartHdTable writes for a header with these three fields.
std::string HdLines(int num, int start, int len) {
  return "RecordNum=" + std::to_string(num) +
         "\nRecordStart=" + std::to_string(start) +
         "\nRecordLen=" + std::to_string(len) + "\n";
}

// Tiny files as they arrive truncated, padded or garbled: each gives exactly
// this console text and this table.
TEST(DayFileTest, HostileFiles) {
  // The row a plain record of 32 0xFF bytes gives, as the "0xFF bytes" case expects.
  const std::string ff_row =
      "429496/72/95,42949672.95,42949672.95,42949672.95,42949672.95,nan,-1\r\n";
  // For plain files the console count covers whole records only (33 bytes give "iFileLen:1"), yet
  // a trailing partial record still gives a zero-padded row. hd1.0 files print their header lines
  // and write nothing when the skipped block is empty.
  struct Case {
    const char* label;
    std::string file;
    std::string console;
    std::string csv;
  } cases[] = {
      {"empty", "", "", ""},
      {"1 byte", "\x01", "iFileLen:0\n",
       kHeader + "0000/00/01,0.00,0.00,0.00,0.00,0,0\r\n"},
      // Judged with zeros for the missing sixth byte, it carries the magic.
      {"5 bytes of the magic", "hd1.0", HdLines(0, 0, 0), ""},
      {"the magic alone", std::string("hd1.0\0", 6), HdLines(0, 0, 0), ""},
      {"RecordLen 0", HdHeader(9, 16, 0) + std::string(64, '\x01'),
       HdLines(9, 16, 0), ""},
      {"RecordLen 1", HdHeader(3, 17, 1) + "\x63\x05\x06\x07",
       HdLines(3, 17, 1),
       kHeader + "0000/00/05,0.00,0.00,0.00,0.00,0,0\r\n" +
           "0000/00/06,0.00,0.00,0.00,0.00,0,0\r\n" +
           "0000/00/07,0.00,0.00,0.00,0.00,0,0\r\n"},
      // The 28th byte is missing: the volume word keeps only its low bytes.
      {"RecordLen 27", HdHeader(1, 43, 27) + std::string(54, '\xff'),
       HdLines(1, 43, 27),
       kHeader + "0000/00/-1,26.84,26.84,26.84,26.84,27,16777215\r\n"},
      {"RecordLen 65535",
       HdHeader(1, 0, 65535) + std::string(65535, '\xff') +
           std::string(100, '\0'),
       HdLines(1, 0, 65535), kHeader + kZeroRow},
      {"skipped block cut short", HdHeader(4, 48, 32) + "12345",
       HdLines(4, 48, 32), kHeader},
      {"not a whole number of records", std::string(33, '\0'), "iFileLen:1\n",
       kHeader + kZeroRow + kZeroRow},
      {"0xFF bytes", std::string(64, '\xff'), "iFileLen:2\n",
       kHeader + ff_row + ff_row},
      {"NUL bytes", std::string(64, '\0'), "iFileLen:2\n",
       kHeader + kZeroRow + kZeroRow},
  };
  // Every case must end in kDone: malformed input changes the table, never the result.
  for (const Case& c : cases) {
    const Converted out = ConvertBytes(c.file);
    EXPECT_EQ(out.result, ConvertResult::kDone) << c.label;
    EXPECT_EQ(out.console, c.console) << c.label;
    EXPECT_EQ(out.csv, c.csv) << c.label;
  }
}

// The batch kernels read each record where the reader holds it: records
// that end right before an unreadable page fault if any kernel reads past
// them (hd1.0 records shorter than what a batch decodes, say). Every table
// must be the one the whole conversion gives.
TEST(DayFileTest, BatchesReadNothingPastTheRecords) {
  // 24 records, so with batches of eight the last record ends a full batch.
  std::string plain;
  for (int i = 0; i < 24; ++i) {
    plain += daybytes::PlainRecord(20240101 + i, 1234, 1250, 1200, 1240, 9.5e6f,
                                   i * 1000);
  }
  struct Case {
    std::string label;
    std::string file;
  };
  std::vector<Case> cases = {{"plain", plain}};
  // 28 is exactly kHdDecodedSize; 27, 20 and 4 are shorter. A kernel that decoded 28 bytes of the
  // last record would touch the guard page.
  for (const int len : {28, 27, 20, 4}) {
    // RecordStart is the 16-byte header plus the skipped block of len bytes.
    std::string file = HdHeader(24, 16 + len, len) + std::string(len, 'x');
    for (int i = 0; i < 24; ++i) {
      const uint32_t words[6] = {daybytes::Packed(true, 2, 1234 + i),
                                 daybytes::Packed(true, 3, 12340),
                                 daybytes::Packed(false, 1, 123),
                                 daybytes::Packed(true, 0, 12),
                                 daybytes::Packed(false, 3, 95000),
                                 daybytes::Packed(false, 0, 1000u * i)};
      // Each record is cut to len bytes, so shorter records lose the tail of their value words.
      file += daybytes::HdRecord(20240101 + i, words).substr(0, len);
    }
    cases.push_back({"hd RecordLen " + std::to_string(len), file});
  }
  for (const BatchKernels* kernels : testing_support::KernelsUnderTest()) {
    for (const Case& c : cases) {
      // The file's last byte sits right before an unreadable page.
      testing_support::GuardedBytes bytes =
          testing_support::CopyBeforeGuardPage(c.file);
      ASSERT_NE(bytes.data, nullptr);
      BlockReader reader;
      // The reader works directly over the guarded bytes, so the kernels read each record in place
      // next to the guard.
      StartReaderOver(&reader, bytes.data, bytes.size);
      std::string csv, console;
      // 16 rows' worth of minimum output blocks, 8192 bytes on the stack.
      char buffer[kMinOutputBlockSize * 16];
      TextWriter writer;
      StartWriter(&writer, StringSink(&csv), buffer, sizeof buffer);
      const RowLayout layout =
          StartDayTable(&reader, bytes.size, &writer, StringSink(&console));
      // Runs the same steps as ConvertDayFile, writing rows only when the layout has them.
      if (HasRows(layout)) WriteRows(&reader, layout, *kernels, &writer);
      EXPECT_EQ(EndConversion(&reader, &writer), ConvertResult::kDone);
      // The reference is the ordinary conversion of the same bytes, with no guard page after them.
      EXPECT_EQ(csv, ConvertBytes(c.file).csv)
          << kernels->name << " " << c.label;
      // Frees the guarded copy before the next case so each case gets its own.
      testing_support::Release(&bytes);
    }
  }
}

}  // namespace
}  // namespace dayfile
