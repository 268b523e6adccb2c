// The one row loop of every layout: the records a reader holds turned into
// rows, in batches through the batch kernels, the rest one by one.
#ifndef READZEMLO_DAYFILE_ROWS_H_
#define READZEMLO_DAYFILE_ROWS_H_

#include "dayfile/byte_stream.h"
#include "dayfile/csv_table.h"

namespace dayfile {

struct BatchKernels;

// True when the layout has rows to write (and the table a header line).
inline bool HasRows(const RowLayout& layout) { return layout.record_len != 0; }

// Writes a row for every record of `layout` that `reader` holds, the last
// from a short read, until the reader ends or `writer` fails: whole batches
// with `kernels`, the rest row by row. Plain single-threaded code: whoever
// calls it decides whether the reader is a whole file or a piece of one in
// memory, and which kernels the processor runs.
void WriteRows(BlockReader* reader, const RowLayout& layout,
               const BatchKernels& kernels, TextWriter* writer);

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_ROWS_H_
