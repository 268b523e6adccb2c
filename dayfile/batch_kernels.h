// The kernels of row batches, one table for each kind of processor: the
// decoder of eight records for each layout, and the formatter of a batch.
// The front end picks a table once, at start, and hands it to the row loops;
// every table gives the same text.
#ifndef READZEMLO_DAYFILE_BATCH_KERNELS_H_
#define READZEMLO_DAYFILE_BATCH_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dayfile/row_batch.h"

namespace dayfile {

struct BatchKernels {
  const char* name;  // "portable", "avx2"
  // Put the values of eight records, `record_len` bytes apart, in `batch`.
  void (*put_plain)(const uint8_t* records, size_t record_len, RowBatch* batch);
  void (*put_hd)(const uint8_t* records, size_t record_len, RowBatch* batch);
  // Writes the rows of a batch that fits; see FormatBatch.
  char* (*format)(const RowBatch& batch, char* dst);
};

// The kernels of the widest vectors this processor has.
const BatchKernels& BestKernels();

// The kernels named `name`, or null when this build or this processor lacks
// them.
const BatchKernels* KernelsNamed(const std::string& name);

// Every kind this processor runs, the portable one first.
std::vector<const BatchKernels*> AvailableKernels();

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_BATCH_KERNELS_H_
