// Decimal digits, eight at a time: the powers of ten, digit counts, the
// eight digits of a value in one word, and the date's "YYYY/MM/" piece. Every
// formatter of the table, one row or a batch, builds its text from these.
#ifndef READZEMLO_DAYFILE_DIGITS_H_
#define READZEMLO_DAYFILE_DIGITS_H_

#include <cstdint>
#include <cstring>

namespace dayfile {

// kPow10[n] = 10^n, up to the largest that fits 64 bits.
constexpr uint64_t kPow10[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
    10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
    100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull,
    100000000000000000ull, 1000000000000000000ull, 10000000000000000000ull};

// Eight ASCII zeros, one in each byte.
constexpr uint64_t kAsciiZeros = 0x3030303030303030ull;

// Index of the highest set bit of a nonzero value.
inline int TopBit(uint64_t value) {
#if defined(__GNUC__)
  return 63 - __builtin_clzll(value);
#else
  int bit = 63;
  while ((value >> bit) == 0) --bit;
  return bit;
#endif
}

// The number of decimal digits of value (1 for 0). log10 from the bit length
// (1233 / 4096 is just above log10(2)), then one comparison to settle it,
// with no branch. Setting the lowest bit makes 0 count as 1 and moves no
// other value past a power of ten.
inline int CountDigits(uint64_t value) {
  value |= 1;
  const int guess = ((TopBit(value) + 1) * 1233) >> 12;
  return guess + (value >= kPow10[guess] ? 1 : 0);
}

// Stores eight bytes at dst, the lowest byte of `bytes` first.
inline void StoreEight(uint64_t bytes, char* dst) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  bytes = __builtin_bswap64(bytes);
#endif
  std::memcpy(dst, &bytes, sizeof bytes);
}

// The eight decimal digits of value (below 10^8), zero-padded, each as a
// number 0 to 9 in a byte of the result, the first digit lowest. Every
// step works on all lanes at once, with no branch: halves of four digits in
// 32-bit lanes, pairs in 16-bit lanes, digits in bytes. x / 100 is
// x * 5243 >> 19 below 43699, and x / 10 is x * 103 >> 10 below 179; no
// product leaves its lane.
inline uint64_t EightDigitValues(uint32_t value) {
  const uint64_t halves =
      (value / 10000) | (static_cast<uint64_t>(value % 10000) << 32);
  const uint64_t hundreds = ((halves * 5243) >> 19) & 0x0000007F0000007Full;
  const uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
  return tens | ((pairs - tens * 10) << 8);
}

// The same eight digits as ASCII.
inline uint64_t EightDigits(uint32_t value) {
  return EightDigitValues(value) | kAsciiZeros;
}

// A date's text from its eight ASCII digits "YYYYMMDD": "YYYY/MM/" in one
// word, and the "DD" that follows it in the low two bytes of the other.
inline uint64_t DateHead(uint64_t digits) {
  return (digits & 0xFFFFFFFFull) | (uint64_t{'/'} << 32) |
         ((digits & 0x0000FFFF00000000ull) << 8) | (uint64_t{'/'} << 56);
}
inline uint64_t DateDay(uint64_t digits) { return digits >> 48; }

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_DIGITS_H_
