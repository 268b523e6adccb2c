// Loaded into the binary under test with LD_PRELOAD: every read that may
// not wait (RWF_NOWAIT) gives the answer READZEMLO_NO_WAIT_ANSWER names, as
// some systems do: "0" (Linux 5.9 and 5.10, before a file's end),
// "EOPNOTSUPP" (FUSE), "EINVAL" (kernels before the flag), "EAGAIN" (the
// bytes are not in the cache). Other reads go to the system.
#include <dlfcn.h>
#include <errno.h>
#include <sys/uio.h>

#include <cstdlib>
#include <cstring>

extern "C" ssize_t preadv2(int fd, const struct iovec* iov, int count,
                           off_t offset, int flags) {
  const char* answer = std::getenv("READZEMLO_NO_WAIT_ANSWER");
  if ((flags & RWF_NOWAIT) != 0 && answer != nullptr) {
    if (std::strcmp(answer, "0") == 0) return 0;
    errno = std::strcmp(answer, "EOPNOTSUPP") == 0 ? EOPNOTSUPP
            : std::strcmp(answer, "EINVAL") == 0   ? EINVAL
                                                   : EAGAIN;
    return -1;
  }
  using Preadv2 = ssize_t (*)(int, const struct iovec*, int, off_t, int);
  static const auto next =
      reinterpret_cast<Preadv2>(dlsym(RTLD_NEXT, "preadv2"));
  return next(fd, iov, count, offset, flags);
}
