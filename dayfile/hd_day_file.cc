// hd1.0 day files to CSV rows.
#include "dayfile/hd_day_file.h"

#include <cstring>
#include <string>

#include "dayfile/coding.h"
#include "dayfile/csv_table.h"
#include "dayfile/packed_decimal.h"

namespace dayfile {
namespace {

// Decimals of the value columns: the prices, then amount and volume.
constexpr int kPriceDecimals = 2;
constexpr int kWholeDecimals = 0;

}  // namespace

bool HasHdMagic(const uint8_t* probe) {
  return std::memcmp(probe, kHdMagic, kHdMagicSize) == 0;
}

HdHeader DecodeHdHeader(const uint8_t* probe) {
  const uint32_t low = DecodeFixed16(probe + kHdRecordNumLowOffset);
  const uint32_t high = DecodeFixed16(probe + kHdRecordNumHighOffset);
  return {AsSigned32(low | (high << 16)),
          DecodeFixed16(probe + kHdRecordStartOffset),
          DecodeFixed16(probe + kHdRecordLenOffset)};
}

char* FormatHdRow(const uint8_t* record, char* dst) {
  dst =
      FormatTradingDate(AsSigned32(DecodeFixed32(record + kHdDateOffset)), dst);
  // Two loops, so that each call's decimals are a constant.
  for (int i = 0; i < kHdPriceCount; ++i) {
    const uint32_t word = DecodeFixed32(record + kHdValuesOffset + 4 * i);
    *dst++ = ',';
    dst = FormatPackedDecimal(DecodePackedDecimal(word), kPriceDecimals, dst);
  }
  for (int i = kHdPriceCount; i < kHdValueCount; ++i) {
    const uint32_t word = DecodeFixed32(record + kHdValuesOffset + 4 * i);
    *dst++ = ',';
    dst = FormatPackedDecimal(DecodePackedDecimal(word), kWholeDecimals, dst);
  }
  return EndRow(dst);
}

RowLayout StartHdTable(BlockReader* input, const uint8_t* probe,
                       TextWriter* output, ByteSink console) {
  const HdHeader header = DecodeHdHeader(probe);
  WriteText(console,
            "RecordNum=" + std::to_string(header.record_num) +
                "\nRecordStart=" + std::to_string(header.record_start) +
                "\nRecordLen=" + std::to_string(header.record_len) + "\n");
  // The block after the header is one record long and holds nothing we use.
  if (SkipBytes(input, header.record_len) == 0) return kNoRows;
  Append(output, kCsvHeader, kCsvHeaderSize);
  return {header.record_len, kHdRecord, kHdDecodedSize, FormatHdRow};
}

}  // namespace dayfile
