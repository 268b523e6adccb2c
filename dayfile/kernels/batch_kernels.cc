// The choice among the tables of batch kernels.
#include "dayfile/kernels/batch_kernels.h"

namespace dayfile {

// The tables, each defined in the file of its kind; the AVX2 one where the
// build has it (x86-64), and null where the processor lacks it.
const BatchKernels* PortableKernels();
#if defined(READZEMLO_AVX2_KERNELS)
const BatchKernels* Avx2Kernels();
#endif

std::vector<const BatchKernels*> AvailableKernels() {
  std::vector<const BatchKernels*> kernels = {PortableKernels()};
#if defined(READZEMLO_AVX2_KERNELS)
  if (const BatchKernels* avx2 = Avx2Kernels()) kernels.push_back(avx2);
#endif
  return kernels;
}

const BatchKernels& BestKernels() {
  static const BatchKernels* const best = AvailableKernels().back();
  return *best;
}

const BatchKernels* KernelsNamed(const std::string& name) {
  for (const BatchKernels* kernels : AvailableKernels()) {
    if (name == kernels->name) return kernels;
  }
  return nullptr;
}

}  // namespace dayfile
