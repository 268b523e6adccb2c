// The kernels of row batches, one table for each kind of processor: a
// decoder of eight records for each kind of record, and the formatter of a
// batch. The front end picks a table once, at start, and hands it to the row
// loop; every table gives the same text. Each kind lives in a file of its
// own beside this one: portable.cc, and avx2.cc on x86-64.
#ifndef READZEMLO_DAYFILE_KERNELS_BATCH_KERNELS_H_
#define READZEMLO_DAYFILE_KERNELS_BATCH_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dayfile/csv_table.h"
#include "dayfile/row_batch.h"

namespace dayfile {

struct BatchKernels {
  const char* name;  // "portable", "avx2"
  // Put the values of eight records of a kind, `record_len` bytes apart, in
  // `batch`.
  void (*put[kRecordKinds])(const uint8_t* records, size_t record_len,
                            RowBatch* batch);
  // Writes the rows of a batch, each with its CR LF, at dst, which has
  // kBatchRoom bytes of room, and returns the end; or returns null, writing
  // nothing, when the batch does not fit (BatchFits).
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

#endif  // READZEMLO_DAYFILE_KERNELS_BATCH_KERNELS_H_
