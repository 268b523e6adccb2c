// The tables of batch kernels, and the choice among them.
#include "dayfile/batch_kernels.h"

#include "dayfile/hd_day_file.h"
#include "dayfile/plain_day_file.h"

namespace dayfile {
namespace {

// The portable table needs nothing of the processor, so AvailableKernels always starts with it and
// never returns an empty list.
constexpr BatchKernels kPortable = {"portable", PutPlainBatch, PutHdBatch,
                                    FormatBatch};

#if defined(READZEMLO_AVX2_KERNELS)
constexpr BatchKernels kAvx2 = {"avx2", PutPlainBatchAvx2, PutHdBatchAvx2,
                                FormatBatchAvx2};

// __builtin_cpu_init fills in the data that __builtin_cpu_supports reads, so the answer holds even
// when this runs before the runtime's own setup.
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#endif

}  // namespace

std::vector<const BatchKernels*> AvailableKernels() {
  std::vector<const BatchKernels*> kernels = {&kPortable};
#if defined(READZEMLO_AVX2_KERNELS)
  if (HasAvx2()) kernels.push_back(&kAvx2);
#endif
  return kernels;
}

const BatchKernels& BestKernels() {
  // Chosen once, on the first call: the last table pushed, AVX2 where present, else the portable
  // one.
  static const BatchKernels* const best = AvailableKernels().back();
  return *best;
}

// An unknown name and a table this processor cannot run both give null.
const BatchKernels* KernelsNamed(const std::string& name) {
  for (const BatchKernels* kernels : AvailableKernels()) {
    if (name == kernels->name) return kernels;
  }
  return nullptr;
}

}  // namespace dayfile
