// Bytes that end right before a page no one may read, so that a read past
// their end faults instead of quietly reading whatever follows: neither
// AddressSanitizer nor any other tool sees the reads of a masked vector
// load.
#ifndef READZEMLO_TESTS_GUARDED_BYTES_H_
#define READZEMLO_TESTS_GUARDED_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace testing_support {

struct GuardedBytes {
  uint8_t* data;  // the copy, its last byte just before the guard page
  size_t size;
  uint8_t* mapping;
  size_t mapping_size;
};

// A copy of `bytes` ending at a guard page; null data if memory or the
// protection could not be had.
inline GuardedBytes CopyBeforeGuardPage(const std::string& bytes) {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
#else
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
  const size_t pages = (bytes.size() + page - 1) / page + 1;
  GuardedBytes guarded = {nullptr, bytes.size(), nullptr, pages * page};
#if defined(_WIN32)
  void* mapping = VirtualAlloc(nullptr, guarded.mapping_size,
                               MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  DWORD old;
  if (mapping == nullptr ||
      !VirtualProtect(static_cast<uint8_t*>(mapping) + (pages - 1) * page, page,
                      PAGE_NOACCESS, &old)) {
    return guarded;
  }
#else
  void* mapping = mmap(nullptr, guarded.mapping_size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED ||
      mprotect(static_cast<uint8_t*>(mapping) + (pages - 1) * page, page,
               PROT_NONE) != 0) {
    return guarded;
  }
#endif
  guarded.mapping = static_cast<uint8_t*>(mapping);
  guarded.data = guarded.mapping + (pages - 1) * page - bytes.size();
  std::memcpy(guarded.data, bytes.data(), bytes.size());
  return guarded;
}

inline void Release(GuardedBytes* guarded) {
  if (guarded->mapping == nullptr) return;
#if defined(_WIN32)
  VirtualFree(guarded->mapping, 0, MEM_RELEASE);
#else
  munmap(guarded->mapping, guarded->mapping_size);
#endif
}

}  // namespace testing_support

#endif  // READZEMLO_TESTS_GUARDED_BYTES_H_
