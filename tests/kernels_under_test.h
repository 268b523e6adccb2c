// The batch kernels a test runs: every kind this processor has, or the kinds
// READZEMLO_KERNELS names (comma-separated, "portable,avx2"), so that a run
// that means to prove a kind fails where the processor lacks it instead of
// quietly proving another.
#ifndef READZEMLO_TESTS_KERNELS_UNDER_TEST_H_
#define READZEMLO_TESTS_KERNELS_UNDER_TEST_H_

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "dayfile/kernels/batch_kernels.h"
#include "gtest/gtest.h"

namespace testing_support {

// Says on stdout, the first time, which kinds run.
inline std::vector<const dayfile::BatchKernels*> KernelsUnderTest() {
  std::vector<const dayfile::BatchKernels*> kernels;
  const char* asked = std::getenv("READZEMLO_KERNELS");
  if (asked == nullptr || *asked == '\0') {
    kernels = dayfile::AvailableKernels();
  } else {
    std::stringstream names(asked);
    std::string name;
    while (std::getline(names, name, ',')) {
      const dayfile::BatchKernels* found = dayfile::KernelsNamed(name);
      if (found == nullptr) {
        ADD_FAILURE() << "kernels \"" << name
                      << "\" asked for, but this build or processor lacks them";
      } else {
        kernels.push_back(found);
      }
    }
  }
  static bool said = false;
  if (!said) {
    said = true;
    std::printf("batch kernels under test:");
    for (const dayfile::BatchKernels* k : kernels) std::printf(" %s", k->name);
    std::printf("\n");
  }
  return kernels;
}

}  // namespace testing_support

#endif  // READZEMLO_TESTS_KERNELS_UNDER_TEST_H_
