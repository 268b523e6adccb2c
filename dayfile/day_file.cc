// Layout detection and dispatch for one day file.
#include "dayfile/day_file.h"

#include <cstring>

#include "dayfile/hd_day_file.h"
#include "dayfile/plain_day_file.h"
#include "dayfile/rows.h"

namespace dayfile {

ConvertBuffers MakeConvertBuffers() {
  return {ByteBuffer(kInputBlockSize), TextBuffer(kOutputBlockSize)};
}

namespace {

enum class Layout { kNone, kPlain, kHd };

// Reads the probe, the first kHdHeaderSize bytes of `input` (zero beyond a
// shorter file), and tells the layout: hd1.0 with its header consumed, plain
// with nothing consumed (its first bytes are its first record), or none for
// an empty input. The probe is cleared for every file, so a short file is
// judged by its own bytes and zeros, never by what an earlier file left.
Layout ReadProbe(BlockReader* input, uint8_t (&probe)[kHdHeaderSize]) {
  std::memset(probe, 0, sizeof probe);
  const uint8_t* head;
  const size_t probed = Peek(input, kHdHeaderSize, &head);
  if (probed == 0) return Layout::kNone;
  std::memcpy(probe, head, probed);
  if (!HasHdMagic(probe)) return Layout::kPlain;
  SkipBytes(input, probed);
  return Layout::kHd;
}

}  // namespace

RowLayout StartDayTable(BlockReader* input, uint64_t input_size,
                        TextWriter* output, ByteSink console) {
  uint8_t probe[kHdHeaderSize];
  switch (ReadProbe(input, probe)) {
    case Layout::kHd:
      return StartHdTable(input, probe, output, console);
    case Layout::kPlain:
      return StartPlainTable(input_size, output, console);
    case Layout::kNone:
      break;
  }
  return kNoRows;
}

ConvertResult ConvertDayFile(ByteSource input, uint64_t input_size,
                             ByteSink output, ByteSink console,
                             ConvertBuffers* buffers,
                             const BatchKernels& kernels) {
  BlockReader reader;
  StartReader(&reader, input, buffers->input.data(), buffers->input.size());
  TextWriter writer;
  StartWriter(&writer, output, buffers->output.data(), buffers->output.size());
  const RowLayout rows = StartDayTable(&reader, input_size, &writer, console);
  if (HasRows(rows)) WriteRows(&reader, rows, kernels, &writer);
  return EndConversion(&reader, &writer);
}

}  // namespace dayfile
