/*
 * Checks that ConvertDayFile gives the same table whatever pieces the input arrives in, and that
 * it reports a failed read or a refused write. A Trickle holds the bytes and read position that
 * ReadTrickle serves as a ByteSource. ConvertTrickle runs one conversion with fresh buffers and
 * BestKernels, keeping the console text and the result. The tables are compared with
 * testing_support::ConvertBytes of the same bytes.
 */
#include "dayfile/byte_stream.h"

#include <algorithm>
#include <string>

#include "dayfile/csv_table.h"
#include "dayfile/day_file.h"
#include "gtest/gtest.h"
#include "tests/convert_in_memory.h"
#include "tools/day_bytes.h"

namespace dayfile {
namespace {

// Hands out at most `step` bytes per read, then fails after `fail_after`.
struct Trickle {
  std::string data;
  size_t position;
  size_t step;
  size_t fail_after;
};

int64_t ReadTrickle(void* context, uint8_t* dst, size_t size) {
  auto* t = static_cast<Trickle*>(context);
  // Once position reaches fail_after, this read and every later one return -1. A fail_after of 0
  // fails the first read, and SIZE_MAX never fails.
  if (t->position >= t->fail_after) return -1;
  // Takes the smallest of the request, the step and what is left. At the end of data it returns 0;
  // with step 7 and 3 bytes left it returns 3.
  size_t n = std::min({size, t->step, t->data.size() - t->position});
  std::copy(t->data.begin() + t->position, t->data.begin() + t->position + n,
            dst);
  t->position += n;
  return static_cast<int64_t>(n);
}

struct Converted {
  std::string console, csv;
  ConvertResult result;
};

Converted ConvertTrickle(Trickle* trickle, ByteSink output) {
  // Fresh buffers for each call, so no conversion starts from what another left in them.
  ConvertBuffers buffers = MakeConvertBuffers();
  Converted out;
  out.result = ConvertDayFile(ByteSource{ReadTrickle, trickle},
                              trickle->data.size(), output,
                              StringSink(&out.console), &buffers,
                              BestKernels());
  return out;
}

std::string SomeHdFile() {
  const uint32_t words[6] = {daybytes::Packed(true, 2, 12345), 1, 2, 3, 4, 5};
  // Header fields 3, 0, 50, then a 50-byte block of 'x' that StartHdTable skips.
  std::string file = daybytes::HdHeader(3, 0, 50) + std::string(50, 'x');
  for (int i = 0; i < 3; ++i) file += daybytes::HdRecord(20240101 + i, words, 50);
  // The 4-byte "tail" is a short last record, which still gives a row.
  return file + "tail";
}

// Records and the header split across reads of any size convert as if the
// file came in one piece.
TEST(ByteStreamTest, ReadsOfAnySizeGiveTheSameTable) {
  for (const std::string& file :
       {SomeHdFile(),
        daybytes::PlainRecord(20240102, 1, 2, 3, 4, 5, 6) + "partial"}) {
    const std::string whole = testing_support::ConvertBytes(file).csv;
    // Steps of 1, 3 and 7 split the 16-byte probe and every record at shifting places.
    for (size_t step : {1u, 3u, 7u, 16u, 31u}) {
      Trickle trickle{file, 0, step, SIZE_MAX};
      std::string csv;
      const Converted out = ConvertTrickle(&trickle, StringSink(&csv));
      EXPECT_EQ(out.result, ConvertResult::kDone);
      EXPECT_EQ(csv, whole) << "step " << step;
    }
  }
}

TEST(ByteStreamTest, ReadErrorIsReported) {
  // With 4-byte reads: 0 fails before the probe, 10 fails inside the header, and 100 fails among
  // the records.
  for (size_t fail_after : {0u, 10u, 100u}) {
    Trickle trickle{SomeHdFile(), 0, 4, fail_after};
    std::string csv;
    EXPECT_EQ(ConvertTrickle(&trickle, StringSink(&csv)).result,
              ConvertResult::kReadFailed)
        << fail_after;
  }
}

// Refuses every write, so the first flush of output fails.
bool RefuseWrite(void*, const char*, size_t) { return false; }

TEST(ByteStreamTest, WriteErrorIsReported) {
  // One read of up to 1 MiB delivers the whole file, so only the sink can fail.
  Trickle trickle{SomeHdFile(), 0, 1 << 20, SIZE_MAX};
  EXPECT_EQ(ConvertTrickle(&trickle, ByteSink{RefuseWrite, nullptr}).result,
            ConvertResult::kWriteFailed);
}

}  // namespace
}  // namespace dayfile
