// A batch's rows one at a time, through the one-row formatters.
#include "dayfile/row_batch.h"

#include "dayfile/csv_table.h"
#include "dayfile/number_text.h"

namespace dayfile {

char* FormatBatchRowSlowly(const RowBatch& batch, int row, char* dst) {
  auto whole = [&](int high_column) {
    // Rejoins a whole number from its high and low eight digits: high 12 and low 345 give 12 *
    // 100000000 + 345 = 1200000345, computed in 64 bits.
    return batch.values[high_column][row] * kBatchLimit +
           batch.values[high_column + 1][row];
  };
  dst = FormatTradingDate(batch.values[kBatchDate][row], dst);
  for (int p = 0; p < 4; ++p) {
    *dst++ = ',';
    dst = FormatCents(batch.values[kBatchOpen + p][row], dst);
  }
  *dst++ = ',';
  dst = FormatWhole(whole(kBatchAmountHigh), dst);
  *dst++ = ',';
  // The volume columns hold only its magnitude, so the sign comes from bit `row` of
  // negative_volumes.
  if ((batch.negative_volumes >> row) & 1) *dst++ = '-';
  dst = FormatWhole(whole(kBatchVolumeHigh), dst);
  return EndRow(dst);
}

}  // namespace dayfile
