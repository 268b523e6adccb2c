// Number text of the CSV table.
//
// Every number in a table is printed from its value rounded to 17 significant
// decimal digits (half away from zero); digit positions past those 17 print as
// 0, and the digit string is then rounded half away from zero to the decimals
// the column shows. This is neither glibc's nor any other C library's printf:
// 2.5 with no decimals is "3", the float 1e20 is "100000002004087730000".
// The formatters below all follow that one rule; the narrow ones are fast
// paths that give the same text as FormatFixed for the values they accept.
#ifndef READZEMLO_DAYFILE_NUMBER_TEXT_H_
#define READZEMLO_DAYFILE_NUMBER_TEXT_H_

#include <cstddef>
#include <cstdint>

namespace dayfile {

// Room any formatter below may need: 309 integer digits of the largest double,
// sign, point and kMaxDecimals decimals. The formatters write digits in
// eight-byte words and may store up to 7 bytes past the end they return;
// this room and every row's (kMaxRowSize) include those bytes.
constexpr size_t kMaxNumberText = 340;

// The most decimals FormatFixed accepts.
constexpr int kMaxDecimals = 17;

// Writes `value` with `decimals` (0..kMaxDecimals) decimals under the table's
// rule. NaN prints "nan", infinities "inf" and "-inf"; a negative value keeps
// its sign even when it rounds to zero ("-0"), as printf does. Returns the end.
char* FormatFixed(double value, int decimals, char* dst);

// n / 100 with two decimals: the text FormatFixed gives for n / 100.0.
char* FormatHundredths(uint32_t n, char* dst);

// A float widened to double, without decimals: FormatFixed(value, 0).
char* FormatWholeFloat(float value, char* dst);

// The whole number FormatWholeFloat prints for a float of this magnitude
// (below 1e17). Below 1e17 the 17 digits hold the whole integer part, and a
// float is either exactly on a half or much farther from it than the
// 17-digit rounding moves it, so rounding the float itself half up is the
// rule. From 2^24 on every float is a whole number; below it,
// magnitude + 0.5 is exact or at least lands on the same side of the next
// whole number. Truncation is floor here: the magnitude is not negative.
inline uint64_t RoundFloatMagnitude(double magnitude) {
  const double rounded = magnitude >= 16777216.0 ? magnitude : magnitude + 0.5;
  return static_cast<uint64_t>(rounded);
}

// `value * 10^-decimals` for an exact integer value, e.g. (125, 2) -> "1.25".
char* FormatScaled(uint64_t value, int decimals, char* dst);

// FormatScaled for the two column kinds: no decimals (amounts and volumes),
// and two (prices). Small, so that the row formatters can take them inline.
char* FormatWhole(uint64_t value, char* dst);
char* FormatCents(uint64_t value, char* dst);

// A decimal integer, as "%lld" prints it.
char* FormatSigned(int64_t value, char* dst);

// A signed integer zero-padded to at least `width` characters, sign included,
// as "%0*ld" prints it: (-3, 4) -> "-003".
char* FormatZeroPadded(int64_t value, int width, char* dst);

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_NUMBER_TEXT_H_
