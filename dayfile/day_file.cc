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

RowLayout StartDayTable(BlockReader* input, uint64_t input_size,
                        TextWriter* output, ByteSink console) {
  // The probe is cleared for every file, so a short file is judged by its
  // own bytes and zeros, never by what an earlier file left behind.
  uint8_t probe[kHdHeaderSize] = {};
  const uint8_t* head;
  const size_t probed = Peek(input, kHdHeaderSize, &head);
  if (probed == 0) return kNoRows;
  std::memcpy(probe, head, probed);

  if (HasHdMagic(probe)) {
    SkipBytes(input, probed);  // the header, which the probe holds
    return StartHdTable(input, probe, output, console);
  }
  // A plain file has no header: its first bytes are the first record.
  return StartPlainTable(input_size, output, console);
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
  return FinishConversion(&reader, &writer);
}

}  // namespace dayfile
