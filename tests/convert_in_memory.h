// Runs the day file conversion on bytes in memory, for the unit tests and
// the fuzzer: on one thread, or cut into pieces as the tool converts files.
#ifndef READZEMLO_TESTS_CONVERT_IN_MEMORY_H_
#define READZEMLO_TESTS_CONVERT_IN_MEMORY_H_

#include <cstdint>
#include <string>

#include "cli/pipeline.h"
#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/day_file.h"

namespace testing_support {

struct Converted {
  std::string console;
  std::string csv;
  dayfile::ConvertResult result;
};

// Converts the `size` bytes at `data` with `buffers`, which a run reuses
// from file to file, and `kernels` (the tool's own choice unless a test asks
// for others).
inline Converted ConvertBytes(
    const uint8_t* data, size_t size, dayfile::ConvertBuffers* buffers,
    const dayfile::BatchKernels& kernels = dayfile::BestKernels()) {
  Converted out;
  dayfile::MemoryCursor cursor{data, size, 0};
  out.result = dayfile::ConvertDayFile(
      dayfile::MemorySource(&cursor), size, dayfile::StringSink(&out.csv),
      dayfile::StringSink(&out.console), buffers, kernels);
  return out;
}

inline Converted ConvertBytes(
    const std::string& bytes, dayfile::ConvertBuffers* buffers,
    const dayfile::BatchKernels& kernels = dayfile::BestKernels()) {
  return ConvertBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                      bytes.size(), buffers, kernels);
}

inline Converted ConvertBytes(
    const std::string& bytes,
    const dayfile::BatchKernels& kernels = dayfile::BestKernels()) {
  dayfile::ConvertBuffers buffers = dayfile::MakeConvertBuffers();
  return ConvertBytes(bytes, &buffers, kernels);
}

// Converts the `size` bytes at `data` through `pipeline`, as the tool
// converts a file: the console text is what it prints once the table is
// made.
inline Converted ConvertInPieces(const uint8_t* data, size_t size,
                                 cli::Pipeline* pipeline) {
  Converted out;
  dayfile::MemoryCursor cursor{data, size, 0};
  out.console = cli::BeginTable(pipeline, dayfile::MemorySource(&cursor), size);
  out.result = cli::WriteTable(pipeline, dayfile::StringSink(&out.csv));
  return out;
}

inline Converted ConvertInPieces(const std::string& bytes,
                                 cli::Pipeline* pipeline) {
  return ConvertInPieces(reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size(), pipeline);
}

}  // namespace testing_support

#endif  // READZEMLO_TESTS_CONVERT_IN_MEMORY_H_
