// The platform seam on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include "cli/platform.h"

namespace platform {

struct InputFile {
  int fd;
  uint64_t size;  // its length when it was opened
  dev_t device;   // its identity, asked of each table
  ino_t inode;
  std::string name;  // as opened, for its table's checks
  bool read_before;
  bool cold;
  int error;
};

struct OutputFile {
  int fd;
  bool rewritable;
  int error;
  uint64_t written;  // bytes written from its start
  uint64_t earlier;  // bytes an earlier file of its name held
};

namespace {

// The interrupts that remove the pending output before the process ends.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// What the interrupt handler may have to undo. The name and identity change
// only while the interrupts are blocked, so the handler never sees them half
// written and never needs to allocate; the flags are single stores.
struct PendingOutput {
  std::string name;
  dev_t device;
  ino_t inode;
  volatile sig_atomic_t fd = -1;  // -1 once closed
};
PendingOutput g_output;
volatile sig_atomic_t g_output_pending = 0;
struct termios g_saved_terminal;
volatile sig_atomic_t g_terminal_changed = 0;

// Holds back the interrupts for the life of the object.
struct InterruptsBlocked {
  sigset_t saved;
  InterruptsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kInterrupts) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &saved);
  }
  ~InterruptsBlocked() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
};

// True when `st` is the pending output: a regular file, that very one.
bool IsPendingOutput(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_dev == g_output.device &&
         st.st_ino == g_output.inode;
}

// True when `name`, asked with `ask` (stat, or lstat for the name itself
// rather than what a link names), is the pending output. Async-signal-safe.
bool IsPendingOutput(const char* name, int (*ask)(const char*, struct stat*)) {
  struct stat st;
  return ask(name, &st) == 0 && IsPendingOutput(st);
}

// Cuts the open file `fd` to no bytes if it is the pending output; true if
// it was cut. Async-signal-safe.
bool CutIfPending(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && IsPendingOutput(st) && ftruncate(fd, 0) == 0;
}

// Discards the pending output as a converter writing in order would: closes
// it, then unlinks its name if that is still that very regular file, not a
// link to it nor whatever replaced it. Closed first, since some file systems
// cannot unlink a file that is open (FUSE hides it by a rename, which not
// every one allows). Where the name stays (a link, a folder that lets files
// be written but not removed), the file it names, if it is still that very
// file, is cut to no bytes: its earlier bytes are gone, and what is left
// must not pass for a table. Async-signal-safe.
void DiscardPendingOutput() {
  const int fd = g_output.fd;
  g_output.fd = -1;
  if (fd >= 0) close(fd);
  if (IsPendingOutput(g_output.name.c_str(), lstat) &&
      unlink(g_output.name.c_str()) == 0) {
    return;
  }
  if (!IsPendingOutput(g_output.name.c_str(), stat)) return;
  const int again =
      open(g_output.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (again < 0) return;
  CutIfPending(again);
  close(again);
}

// Undoes what a run in progress leaves behind, then ends the process by the
// same signal with its default action, so the caller sees how it ended.
extern "C" void OnInterrupt(int sig) {
  if (g_output_pending) DiscardPendingOutput();
  if (g_terminal_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  }
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached
}

// Opens /dev/null on each closed standard descriptor: otherwise the next
// file opened takes its number, and console text would land in it.
bool FillStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null_fd = open("/dev/null", O_RDWR);  // the lowest free: fd
    if (null_fd != fd) return false;
  }
  return true;
}

// True when `st` is the file `input`.
bool IsFile(const struct stat& st, const InputFile& input) {
  return st.st_dev == input.device && st.st_ino == input.inode;
}

// Opens with O_NONBLOCK, so that a FIFO without a peer cannot stall the run,
// and fills `st`. The flag means nothing to a regular file; anything else
// gets ordinary blocking I/O back.
int OpenNonBlocking(const std::string& name, int flags, struct stat* st) {
  int fd;
  do {
    fd = open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0) {
    close(fd);
    return -1;
  }
  if (S_ISREG(st->st_mode)) return fd;
  const int current = fcntl(fd, F_GETFL);
  if (current < 0 || fcntl(fd, F_SETFL, current & ~O_NONBLOCK) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Opens blocking a name that is a regular file before the open (`st`) and
// after it; -1 with errno set otherwise.
int OpenRegularBlocking(const char* name, int flags, struct stat* st) {
  if (stat(name, st) != 0) return -1;
  if (!S_ISREG(st->st_mode)) {
    errno = EWOULDBLOCK;
    return -1;
  }
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    errno = EWOULDBLOCK;
    return -1;
  }
  return fd;
}

// Opens a regular file blocking, which breaks the lease (an oplock, a
// delegation) that made a non-blocking open answer EWOULDBLOCK. Pinned by
// O_PATH and opened through /proc/self/fd, so that a FIFO put under the name
// is never opened; without either, by name, a regular file before and after.
int OpenBreakingLease(const std::string& name, int flags, struct stat* st) {
#if defined(O_PATH)
  const int pinned = open(name.c_str(), O_PATH | O_CLOEXEC);
  if (pinned >= 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(pinned);
    const int fd = OpenRegularBlocking(self.c_str(), flags, st);
    const int error = errno;
    close(pinned);
    if (fd >= 0 || access("/proc/self/fd", F_OK) == 0) {
      errno = error;
      return fd;
    }
  }
#endif
  return OpenRegularBlocking(name.c_str(), flags, st);
}

// Opens without blocking, and through a lease where one answers.
int OpenWithoutStalling(const std::string& name, int flags, struct stat* st) {
  const int fd = OpenNonBlocking(name, flags, st);
  if (fd >= 0 || errno != EWOULDBLOCK) return fd;
  return OpenBreakingLease(name, flags & ~O_CREAT, st);
}

// The type of the file system `fd` lies on (`statfs`'s magic number), or 0
// where it cannot be told.
unsigned long FileSystemType(int fd) {
#if defined(__linux__)
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return 0;
  return static_cast<unsigned long>(fs.f_type);
#else
  (void)fd;
  return 0;
#endif
}

// True where the file system copies a block on every write to it (btrfs,
// bcachefs, ZFS): there, writing a table over its earlier copy needs new
// blocks while the old ones are held, and is slower than writing it anew.
// Asked once per device.
bool IsCopyOnWrite(int fd, dev_t device) {
  static dev_t known_device;
  static int known = -1;
  if (known >= 0 && device == known_device) return known == 1;
  constexpr unsigned long kBtrfs = 0x9123683e;
  constexpr unsigned long kBcachefs = 0xca451a4e;
  constexpr unsigned long kZfs = 0x2fc12fc1;
  const unsigned long type = FileSystemType(fd);
  if (type == 0) return false;
  known = type == kBtrfs || type == kBcachefs || type == kZfs;
  known_device = device;
  return known == 1;
}

bool SameTime(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Where names differ only in letter case, a file system that ignores case
// but gives each spelling its own inode number (exFAT through FUSE) makes
// the table `name` the input itself with another identity. It is judged by
// what it holds: the input's size, modification time and first bytes. On a
// file system that keeps case, only a copy of the input made with its time
// kept would match, and refusing that loses nothing.
bool IsCaseTwin(const std::string& name, const InputFile& input,
                const struct stat& table) {
  if (name.size() != input.name.size() || name == input.name ||
      strncasecmp(name.c_str(), input.name.c_str(), name.size()) != 0) {
    return false;
  }
  struct stat in;
  const int input_fd = input.fd;
  if (fstat(input_fd, &in) != 0 || in.st_size != table.st_size ||
      !SameTime(in, table)) {
    return false;
  }
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char first[2][4096];
  const ssize_t n = pread(fd, first[0], sizeof first[0], 0);
  close(fd);
  return n >= 0 && pread(input_fd, first[1], sizeof first[1], 0) == n &&
         std::memcmp(first[0], first[1], static_cast<size_t>(n)) == 0;
}

// Where the runs of ReadZemlo lock a table: one byte far past the end of
// any table, which no other program locks, as a database locks bytes past
// its file's end. A lock anything else holds (a backup tool's flock, a
// script's, an office program's on a share) is no business of this tool's.
constexpr off_t kRunLockAt = off_t{1} << 62;

// True for network file systems, whose servers answer a lock test with the
// range asked, not the one held, or carry flock as these locks.
bool OnNetwork(int fd) {
  const unsigned long type = FileSystemType(fd);
  return type == 0x6969 /* NFS */ || type == 0xff534d42 /* CIFS */ ||
         type == 0xfe534d42 /* SMB2 */ || type == 0x517b /* SMB */;
}

// One run at a time writes a table: a table another run is writing is
// refused (the reason: kOtherRun, or kLockedByAnother where the system
// cannot tell a run from another program), never written into nor removed.
// 0 to go on: locked, or where the file system keeps no locks, or where
// the lock that stands in the way is plainly another program's.
int LockTable(int fd) {
  struct flock wanted = {};
  wanted.l_type = F_WRLCK;
  wanted.l_whence = SEEK_SET;
  wanted.l_start = kRunLockAt;
  wanted.l_len = 1;
  // A lock of the open file, not of the process: closing another
  // descriptor of the file does not drop it.
#if defined(F_OFD_SETLK)
  int set = F_OFD_SETLK, test = F_OFD_GETLK;
#else
  int set = F_SETLK, test = F_GETLK;
#endif
  for (int tries = 0; tries < 3; ++tries) {
    struct flock lock = wanted;
    if (fcntl(fd, set, &lock) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EINVAL && set != F_SETLK) {  // a kernel before 3.15
      set = F_SETLK;
      test = F_GETLK;
      continue;
    }
    if (errno != EAGAIN && errno != EACCES) return 0;  // no locks here
    lock = wanted;
    if (fcntl(fd, test, &lock) != 0) return 0;
    if (lock.l_type == F_UNLCK) continue;  // let go meanwhile
    if (lock.l_start != kRunLockAt || lock.l_len != 1) return 0;
    return OnNetwork(fd) ? kLockedByAnother : kOtherRun;
  }
  return 0;
}

// pwrite of all `size` bytes at `at`, or write where `at` is negative: 0,
// or why not.
int WriteAllAt(int fd, const char* data, size_t size, off_t at) {
  while (size != 0) {
    const ssize_t n =
        at < 0 ? write(fd, data, size) : pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return kNothingWritten;
    data += n;
    size -= static_cast<size_t>(n);
    if (at >= 0) at += n;
  }
  return 0;
}

// Notes `error` as why the last call on `output` failed; true if none.
bool Succeeded(OutputFile* output, int error) {
  if (error != 0) output->error = error;
  return error == 0;
}

bool IsOutOfRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// True when `name`, a regular file as `st` tells, is `input`: that very
// file, or its case twin.
bool IsInput(const std::string& name, const InputFile& input,
             const struct stat& st) {
  return S_ISREG(st.st_mode) &&
         (IsFile(st, input) || IsCaseTwin(name, input, st));
}

// Opens `name` emptied, for a table whose open without truncation ran out of
// room: an earlier table in an overlay's lower layer is copied up whole by
// such an open, and emptied by this one. -1 with errno set, and `*is_input`
// where `name` is `input`, which is never opened.
int OpenEmptied(const std::string& name, const InputFile& input,
                struct stat* st, bool* is_input) {
  if (stat(name.c_str(), st) == 0 && IsInput(name, input, *st)) {
    *is_input = true;
    return -1;
  }
  return OpenWithoutStalling(name, O_WRONLY | O_CREAT | O_TRUNC, st);
}

// Opens the table `name` and fills `st`: not truncated, for the name may be
// the input itself, or emptied where that runs out of room. -1 with errno
// set, and `*is_input` where the emptying open found the input.
int OpenTableFile(const std::string& name, const InputFile& input,
                  struct stat* st, bool* is_input) {
  const int fd = OpenWithoutStalling(name, O_WRONLY | O_CREAT, st);
  if (fd >= 0 || !IsOutOfRoom(errno)) return fd;
  return OpenEmptied(name, input, st, is_input);
}

// True when `name`, which could not be opened for writing, is the input: a
// read-only input under the table's name is reported as the input.
bool NamesInput(const std::string& name, const InputFile& input) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && IsFile(st, input);
}

// Makes the open table `fd` (`st`, named `name`) the one an interrupt or a
// failure discards. The interrupts wait until the handler knows all of it.
void MakePending(const std::string& name, const struct stat& st, int fd) {
  InterruptsBlocked blocked;
  g_output.name = name;
  g_output.device = st.st_dev;
  g_output.inode = st.st_ino;
  g_output.fd = fd;
  g_output_pending = 1;
}

// Empties the earlier table under `output` where writing over it costs new
// blocks anyway (`device` is copy-on-write). Should that fail, it is written
// over, and emptied should room run out.
void EmptyIfCopyOnWrite(OutputFile* output, dev_t device) {
  const int fd = output->fd;
  if (output->earlier != 0 && IsCopyOnWrite(fd, device) &&
      ftruncate(fd, 0) == 0) {
    output->earlier = 0;
  }
}

}  // namespace

bool StartProcess() {
  if (!FillStandardDescriptors()) return false;
  // A reader that goes away, or a file-size limit, makes the write fail
  // instead, and the run reports and cleans up as for any failed write.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int sig : kInterrupts) sigaddset(&action.sa_mask, sig);
  for (const int sig : kInterrupts) {
    struct sigaction old;
    // One ignored from the start (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(sig, &action, nullptr);
  }
  return true;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool NameExists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

bool TakesSlashHelp() { return false; }

InputFile* OpenInput(const std::string& name, int* error) {
  struct stat st;
  // Asked before opening: a FIFO's writer sees even a non-blocking open and
  // close, and may lose its data or die of SIGPIPE.
  int fd = -1;
  if (stat(name.c_str(), &st) != 0) {
    *error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? EISDIR : kNotAFile;
  } else if ((fd = OpenWithoutStalling(name, O_RDONLY, &st)) < 0) {
    *error = errno;
  } else if (!S_ISREG(st.st_mode)) {  // the name was replaced meanwhile
    close(fd);
    fd = -1;
    *error = kNotAFile;
  }
  if (fd < 0) return nullptr;
  return new InputFile{.fd = fd,
                       .size = static_cast<uint64_t>(st.st_size),
                       .device = st.st_dev,
                       .inode = st.st_ino,
                       .name = name,
                       .read_before = false,
                       .cold = false,
                       .error = 0};
}

uint64_t InputSize(const InputFile* input) { return input->size; }
bool InputCameCold(const InputFile* input) { return input->cold; }
int InputError(const InputFile* input) { return input->error; }

int64_t ReadInput(InputFile* input, uint8_t* dst, size_t size) {
  const int fd = input->fd;
  ssize_t n;
#if defined(RWF_NOWAIT)
  // The device whose file system last refused such a read: its files are
  // read the ordinary way at once, a call fewer each.
  static dev_t refusing_device;
  static bool refused = false;
  if (!input->read_before &&
      !(refused && input->device == refusing_device)) {
    // The first read takes only bytes already in the system's cache, in the
    // one call a read costs anyway; EAGAIN, none there, means the file came
    // cold. Only bytes are an answer: Linux 5.9 and 5.10 may return 0 before
    // the end, FUSE (and tmpfs on some kernels) answers EOPNOTSUPP and older
    // kernels EINVAL, and each is read again the ordinary way.
    input->read_before = true;
    struct iovec into = {dst, size};
    do {
      n = preadv2(fd, &into, 1, -1, RWF_NOWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) return n;
    input->cold = n < 0 && errno == EAGAIN;
    if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL)) {
      refused = true;
      refusing_device = input->device;
    }
  }
#endif
  do {
    n = read(fd, dst, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) input->error = errno;
  return n;
}

bool RewindInput(InputFile* input) {
  return lseek(input->fd, 0, SEEK_SET) == 0;
}

void CloseInput(InputFile* input) {
  close(input->fd);
  delete input;
}

void HintInput(const std::string& name, uint64_t most) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int fd =
      open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  // The name may have been replaced since.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    posix_fadvise(fd, 0, static_cast<off_t>(most), POSIX_FADV_WILLNEED);
  }
  close(fd);
}

// The open may wait (a lease, a slow file server), and an interrupt
// meanwhile finds nothing to undo: the table is pending only once open.
OutputFile* CreateOutput(const std::string& name, const InputFile* input,
                         int* error) {
  struct stat st;
  bool is_input = false;
  const int fd = OpenTableFile(name, *input, &st, &is_input);
  if (fd < 0) {
    *error = errno;
    if (is_input || NamesInput(name, *input)) *error = kIsInput;
    return nullptr;
  }
  if (IsInput(name, *input, st)) {
    close(fd);
    *error = kIsInput;
    return nullptr;
  }
  const bool regular = S_ISREG(st.st_mode);
  const int locked = regular ? LockTable(fd) : 0;
  if (locked != 0) {
    close(fd);
    *error = locked;
    return nullptr;
  }
  MakePending(name, st, fd);
  // An earlier table is written over, not emptied first: its blocks are
  // used again, and SealOutput cuts off what the new one leaves of it.
  auto* output = new OutputFile{
      .fd = fd,
      .rewritable = regular,
      .error = 0,
      .written = 0,
      .earlier = regular ? static_cast<uint64_t>(st.st_size) : 0};
  EmptyIfCopyOnWrite(output, st.st_dev);
  return output;
}

bool OutputRewritable(const OutputFile* output) { return output->rewritable; }
int OutputError(const OutputFile* output) { return output->error; }

bool WriteOutput(OutputFile* output, const char* data, size_t size) {
  output->written += size;
  return Succeeded(output, WriteAllAt(output->fd, data, size, -1));
}

bool SealOutput(OutputFile* output, const char* header_line, size_t size) {
  const int fd = output->fd;
  if (output->written < output->earlier &&
      ftruncate(fd, static_cast<off_t>(output->written)) != 0) {
    return Succeeded(output, errno);
  }
  return Succeeded(output, WriteAllAt(fd, header_line, size, 0));
}

bool EmptyToWriteAgain(OutputFile* output) {
  if (output->earlier == 0 || !IsOutOfRoom(output->error)) return false;
  const int fd = output->fd;
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
    return Succeeded(output, errno);
  }
  output->written = output->earlier = 0;
  output->error = 0;
  return true;
}

int KeepOutput(OutputFile* output) {
  g_output.fd = -1;  // first: an interrupt never closes a number reused since
  const int error = close(output->fd) == 0 ? 0 : errno;
  if (error == 0) {
    g_output_pending = 0;
    delete output;
  } else {
    DiscardOutput(output);
  }
  return error;
}

void DiscardOutput(OutputFile* output) {
  {
    InterruptsBlocked blocked;
    if (g_output_pending) DiscardPendingOutput();
    g_output_pending = 0;
  }
  delete output;
}

std::string ReasonText(int error) {
  switch (error) {
    case kNotAFile:
      return "Not a regular file";
    case kOtherRun:
      return "Another run of ReadZemlo is writing it";
    case kLockedByAnother:
      return "Another program, or another run of ReadZemlo, is writing it";
    case kNothingWritten:
      return "No bytes were written";
    default:
      return strerror(error);
  }
}

namespace {

struct Thread {
  pthread_t id;
  void (*run)(void*);
  void* arg;
};

extern "C" void* RunThread(void* thread) {
  auto* t = static_cast<Thread*>(thread);
  t->run(t->arg);
  return nullptr;
}

}  // namespace

int UsableProcessors() {
#if defined(CPU_COUNT)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

struct Monitor {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

Monitor* MakeMonitor() {
  return new Monitor{PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER};
}

void FreeMonitor(Monitor* monitor) {
  if (monitor == nullptr) return;
  pthread_cond_destroy(&monitor->condition);
  pthread_mutex_destroy(&monitor->mutex);
  delete monitor;
}

void Enter(Monitor* monitor) { pthread_mutex_lock(&monitor->mutex); }
void Leave(Monitor* monitor) { pthread_mutex_unlock(&monitor->mutex); }
void Wait(Monitor* monitor) {
  pthread_cond_wait(&monitor->condition, &monitor->mutex);
}
void WakeAll(Monitor* monitor) {
  pthread_cond_broadcast(&monitor->condition);
}

bool StartThread(void (*run)(void*), void* arg, void** thread) {
  auto* t = new (std::nothrow) Thread{pthread_t(), run, arg};
  if (t == nullptr) return false;
  // The new thread starts with the interrupts blocked, so their handler
  // always runs on the main thread.
  InterruptsBlocked blocked;
  if (pthread_create(&t->id, nullptr, RunThread, t) != 0) {
    delete t;
    return false;
  }
  *thread = t;
  return true;
}

void JoinThread(void* thread) {
  auto* t = static_cast<Thread*>(thread);
  pthread_join(t->id, nullptr);
  delete t;
}

// A closed console is no reason to stop converting: its text is dropped.
void WriteOut(const std::string& text) {
  WriteAllAt(STDOUT_FILENO, text.data(), text.size(), -1);
}

void WriteErr(const std::string& text) {
  WriteAllAt(STDERR_FILENO, text.data(), text.size(), -1);
}

void WaitForKey() {
  if (!isatty(STDIN_FILENO)) return;  // scripts and pipes never wait
  // Straight into the global: the opaque call's stores come before the flag's.
  if (tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
  g_terminal_changed = 1;  // an interrupt from here on puts it back
  struct termios raw = g_saved_terminal;
  // One key, no echo, no Enter needed; Ctrl-C counts as a key, as it does
  // for a console key read, so the settings are always put back.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    g_terminal_changed = 0;
    return;
  }
  unsigned char key;
  ssize_t n;
  do {
    n = read(STDIN_FILENO, &key, 1);
  } while (n < 0 && errno == EINTR);
  // TCSAFLUSH also drops the rest of a key that sends several bytes.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
  g_terminal_changed = 0;
}

}  // namespace platform
