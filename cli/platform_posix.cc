// The platform seam on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <new>

#include "cli/platform.h"

namespace platform {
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

// Unlinks the pending output if its name is still that very regular file,
// not a link to it nor whatever replaced it. Async-signal-safe.
void UnlinkPendingOutput() {
  struct stat st;
  if (lstat(g_output.name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_dev == g_output.device && st.st_ino == g_output.inode) {
    unlink(g_output.name.c_str());
  }
}

// Undoes what a run in progress leaves behind, then ends the process by the
// same signal with its default action, so the caller sees how it ended.
extern "C" void OnInterrupt(int sig) {
  if (g_output_pending) UnlinkPendingOutput();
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

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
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

// pwrite of all `size` bytes at `at`, or write where `at` is negative.
bool WriteAllAt(int fd, const char* data, size_t size, off_t at) {
  while (size != 0) {
    const ssize_t n =
        at < 0 ? write(fd, data, size) : pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    if (at >= 0) at += n;
  }
  return true;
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

bool OpenInput(const std::string& name, InputFile* input) {
  struct stat st;
  const int fd = OpenNonBlocking(name, O_RDONLY, &st);
  if (fd < 0) return false;
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  *input = {fd, static_cast<uint64_t>(st.st_size), IdentityOf(st), false,
            false};
  return true;
}

int64_t ReadInput(InputFile* input, uint8_t* dst, size_t size) {
  const int fd = static_cast<int>(input->handle);
  ssize_t n;
#if defined(RWF_NOWAIT)
  if (!input->read_before) {
    // The first read takes only bytes already in the system's cache, in the
    // one call a read costs anyway; none there means the file came cold.
    input->read_before = true;
    struct iovec into = {dst, size};
    do {
      n = preadv2(fd, &into, 1, -1, RWF_NOWAIT);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) return n;
    input->cold = errno == EAGAIN;
  }
#endif
  do {
    n = read(fd, dst, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

void CloseInput(InputFile* input) {
  close(static_cast<int>(input->handle));
  input->handle = -1;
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

Created CreateOutput(const std::string& name, const InputFile& input,
                     OutputFile* output) {
  // The interrupts wait until the handler knows the file it may remove.
  InterruptsBlocked blocked;
  struct stat st;
  // Not truncated on opening: the name may be the input itself.
  const int fd = OpenNonBlocking(name, O_WRONLY | O_CREAT, &st);
  if (fd < 0) {
    // A read-only input under the output's name cannot be opened for
    // writing; it is still reported as the input.
    return stat(name.c_str(), &st) == 0 && IdentityOf(st) == input.identity
               ? Created::kIsInput
               : Created::kFailed;
  }
  if (S_ISREG(st.st_mode) && IdentityOf(st) == input.identity) {
    close(fd);
    return Created::kIsInput;
  }
  g_output.name = name;
  g_output.device = st.st_dev;
  g_output.inode = st.st_ino;
  g_output_pending = 1;
  // An earlier table is written over, not emptied first: its blocks are
  // used again, and FinishOutput cuts off what the new one leaves of it.
  const bool regular = S_ISREG(st.st_mode);
  *output = {fd, 0, regular ? static_cast<uint64_t>(st.st_size) : 0, regular};
  return Created::kYes;
}

bool WriteOutput(OutputFile* output, const char* data, size_t size) {
  output->written += size;
  return WriteAllAt(static_cast<int>(output->handle), data, size, -1);
}

bool FinishOutput(OutputFile* output, const char* head, size_t size) {
  const int fd = static_cast<int>(output->handle);
  if (output->written < output->earlier &&
      ftruncate(fd, static_cast<off_t>(output->written)) != 0) {
    return false;
  }
  return WriteAllAt(fd, head, size, 0);
}

bool CloseOutput(OutputFile* output) {
  const bool closed = close(static_cast<int>(output->handle)) == 0;
  output->handle = -1;
  return closed;
}

void KeepOutput() { g_output_pending = 0; }

void RemoveOutput() {
  InterruptsBlocked blocked;
  if (g_output_pending) UnlinkPendingOutput();
  g_output_pending = 0;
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
  struct termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  g_saved_terminal = saved;
  g_terminal_changed = 1;  // an interrupt from here on puts it back
  struct termios raw = saved;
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
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  // TCSAFLUSH also drops the rest of a key that sends several bytes.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  g_terminal_changed = 0;
}

}  // namespace platform
