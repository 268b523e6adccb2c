// What every kind of batch kernel finds for a batch, and how rows are laid
// out from it: each field's text as two fixed-width stores, and where each
// store goes in its row. The kinds differ only in how they find the pieces.
#ifndef READZEMLO_DAYFILE_KERNELS_PIECES_H_
#define READZEMLO_DAYFILE_KERNELS_PIECES_H_

#include <cstdint>
#include <cstring>

#include "dayfile/csv_table.h"
#include "dayfile/digits.h"
#include "dayfile/row_batch.h"

namespace dayfile {
namespace batch {

// The text of each field of each row as two fixed-width stores: `first` at
// the field's start and `second` further on. A store's bytes are the text's,
// the first character lowest; leading zeros are shifted out of the stores.
// A date's text is always "YYYY/MM/" and "DD,", the second piece at
// kDateSecondAt; a price's second piece is its last two characters; a whole
// number's second piece is its low eight digits.
enum Field {
  kDateField,
  kFirstPriceField,
  kAmountField = 5,
  kVolumeField,
  kFields
};

constexpr uint32_t kDateSecondAt = 8;
constexpr uint32_t kDateLength = 11;

// Where the pieces go, counted from the row's start: the starts of the
// high, low and close prices (the open starts at kDateLength) and of the
// amount, which ends the close; the amount's second piece; the comma and
// sign before the volume, which ends the amount; the volume and its second
// piece; and the row's end, after its CR LF. With every place known, laying
// out a row is stores at fixed offsets from its start, none waiting on the
// field before.
enum Place {
  kHighAt,
  kAmountAt = kHighAt + 3,
  kAmountSecondAt,
  kCommaAt,
  kVolumeAt,
  kVolumeSecondAt,
  kRowEnd,
  kPlaces
};

struct Pieces {
  uint64_t first[kFields][kBatchRows];
  uint64_t second[kFields][kBatchRows];
  uint32_t at[kPlaces][kBatchRows];
};

// Lays out the rows from their pieces, whichever kernel found them. Each
// store may run past its field; the next field's stores, which come later,
// write over that.
inline char* PutRows(const Pieces& pieces, char* dst) {
  for (int r = 0; r < kBatchRows; ++r) {
    StoreEight(pieces.first[kDateField][r], dst);
    StoreEight(pieces.second[kDateField][r], dst + kDateSecondAt);
    // A price ends where the next field starts, its last two characters
    // and the comma in the second piece.
    uint32_t start = kDateLength;
    for (int p = 0; p < 4; ++p) {
      const uint32_t end = pieces.at[kHighAt + p][r];
      StoreEight(pieces.first[kFirstPriceField + p][r], dst + start);
      StoreEight(pieces.second[kFirstPriceField + p][r], dst + end - 2);
      start = end;
    }
    StoreEight(pieces.first[kAmountField][r], dst + start);
    StoreEight(pieces.second[kAmountField][r],
               dst + pieces.at[kAmountSecondAt][r]);
    std::memcpy(dst + pieces.at[kCommaAt][r], ",-", 2);  // or the volume's
    StoreEight(pieces.first[kVolumeField][r], dst + pieces.at[kVolumeAt][r]);
    StoreEight(pieces.second[kVolumeField][r],
               dst + pieces.at[kVolumeSecondAt][r]);
    const uint32_t row_end = pieces.at[kRowEnd][r];
    EndRow(dst + row_end - 2);
    dst += row_end;
  }
  return dst;
}

}  // namespace batch
}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_KERNELS_PIECES_H_
