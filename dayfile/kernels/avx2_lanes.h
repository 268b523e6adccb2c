// What the AVX2 kernels use throughout, for avx2.cc alone: vector constants
// read from memory, loads and stores of eight values, and records turned
// into columns.
//
// GCC builds a vector constant from an immediate wherever it is used: three
// instructions, two of them on the port that the kernels' shuffles need.
// Read from memory, through a pointer the compiler cannot follow, it costs
// one load, or nothing where the instruction that uses it takes its operand
// from memory. In the digit kernel that was a tenth of the instructions.
#ifndef READZEMLO_DAYFILE_KERNELS_AVX2_LANES_H_
#define READZEMLO_DAYFILE_KERNELS_AVX2_LANES_H_

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "dayfile/row_batch.h"

// Built for AVX2, function by function; run only where the processor has it.
#define READZEMLO_AVX2 __attribute__((target("avx2")))

namespace dayfile {
namespace avx2 {

// The 32 bytes of a vector constant.
struct alignas(32) Lanes {
  uint8_t byte[32];
};

// `value` in every lane of its width (8, 16, 32 or 64 bits).
template <typename T>
constexpr Lanes Splat(T value) {
  Lanes lanes{};
  for (int i = 0; i < 32; ++i) {
    lanes.byte[i] = static_cast<uint8_t>(value >> (8 * (i % sizeof(T))));
  }
  return lanes;
}

// `constants` (a struct of Lanes) where the compiler cannot see what they
// hold, so that it reads them.
template <typename Constants>
inline const Constants& Unseen(const Constants& constants) {
  const Constants* unseen = &constants;
  asm("" : "+r"(unseen));
  return *unseen;
}

// An unaligned load, which costs nothing more on aligned bytes: MinGW's GCC
// does not promise 32-byte alignment.
READZEMLO_AVX2 inline __m256i Get(const Lanes& lanes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.byte));
}

// Eight 32-bit values from memory, and back, at any alignment.
READZEMLO_AVX2 inline __m256i Load8(const uint32_t* values) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
}

READZEMLO_AVX2 inline void Store8(__m256i lanes, uint32_t* values) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(values), lanes);
}

// Stores two registers of four 64-bit lanes as eight values.
READZEMLO_AVX2 inline void Store8(const __m256i (&halves)[2],
                                  uint64_t* values) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(values), halves[0]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + 4), halves[1]);
}

// Puts eight 32-bit lanes in column `column` of the batch, row r from lane r.
READZEMLO_AVX2 inline void StoreColumn(RowBatch* batch, int column,
                                       __m256i values) {
  Store8(values, batch->values[column]);
}

// The 32 bytes at `record`, at any alignment.
READZEMLO_AVX2 inline __m256i LoadRecord(const uint8_t* record) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(record));
}

// The first 32 bytes of eight records, `record_len` bytes apart, as eight
// 32-bit words each, turned into columns: columns[w] holds word w of every
// record. Records 0 to 6 are read here; the last comes as `last`, loaded by
// the caller, who knows how much of it may be read. Each record is loaded
// where it is used: GCC made an array of the loads a copy to the stack in
// 16-byte halves, each read back whole, and a load that spans two earlier
// stores waits for both to reach the cache.
READZEMLO_AVX2 inline void RecordsToColumns(const uint8_t* records,
                                            size_t record_len, __m256i last,
                                            __m256i (&columns)[8]) {
  // Pairs of records, then quarters, then halves of the register swapped.
  __m256i pair[8], quarter[8];
  for (int i = 0; i < 8; i += 2) {
    const __m256i first = LoadRecord(records + i * record_len);
    const __m256i second =
        i + 1 == 7 ? last : LoadRecord(records + (i + 1) * record_len);
    pair[i] = _mm256_unpacklo_epi32(first, second);
    pair[i + 1] = _mm256_unpackhi_epi32(first, second);
  }
  for (int i = 0; i < 8; i += 4) {
    for (int j = 0; j < 2; ++j) {
      quarter[i + 2 * j] = _mm256_unpacklo_epi64(pair[i + j], pair[i + j + 2]);
      quarter[i + 2 * j + 1] =
          _mm256_unpackhi_epi64(pair[i + j], pair[i + j + 2]);
    }
  }
  for (int w = 0; w < 4; ++w) {
    columns[w] = _mm256_permute2x128_si256(quarter[w], quarter[w + 4], 0x20);
    columns[w + 4] =
        _mm256_permute2x128_si256(quarter[w], quarter[w + 4], 0x31);
  }
}

}  // namespace avx2
}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_KERNELS_AVX2_LANES_H_
