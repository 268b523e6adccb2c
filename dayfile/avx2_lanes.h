// Vector constants for the AVX2 kernels, read from memory.
//
// GCC builds a vector constant from an immediate wherever it is used: three
// instructions, two of them on the port that the kernels' shuffles need.
// Read from memory, through a pointer the compiler cannot follow, it costs
// one load, or nothing where the instruction that uses it takes its operand
// from memory. In the digit kernel that was a tenth of the instructions.
#ifndef READZEMLO_DAYFILE_AVX2_LANES_H_
#define READZEMLO_DAYFILE_AVX2_LANES_H_

#include <cstdint>

#include "dayfile/row_batch.h"  // READZEMLO_AVX2_KERNELS

#if defined(READZEMLO_AVX2_KERNELS)
#include <immintrin.h>

namespace dayfile {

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

}  // namespace dayfile

#endif  // READZEMLO_AVX2_KERNELS
#endif  // READZEMLO_DAYFILE_AVX2_LANES_H_
