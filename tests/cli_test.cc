// End-to-end tests: the built ReadZemlo binary, run in a fresh temporary
// directory, checked by its console text, exit status and files.
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dayfile/csv_table.h"
#include "gtest/gtest.h"
#include "tools/day_bytes.h"

namespace {

using daybytes::HdHeader;
using daybytes::HdRecord;
using daybytes::Packed;
using daybytes::PlainRecord;

const std::string kHeader = dayfile::kCsvHeader;
const std::string kUsage =
    "Usage: ReadZemlo day_file(*.day) or \nUsing default name:example.day\n";

// The binary under test: the native build, or the Windows build run by Wine
// when READZEMLO_WINDOWS_EXE names it.
const char* WindowsExe() {
  const char* exe = std::getenv("READZEMLO_WINDOWS_EXE");
  return exe != nullptr && *exe != '\0' ? exe : nullptr;
}

#define SKIP_UNDER_WINE(why) \
  if (WindowsExe() != nullptr) GTEST_SKIP() << why

// For what root passes through (folder modes), the binary runs as the
// user nobody: only natively, as root. Wine runs only as its prefix's owner,
// and under an emulator setpriv would start the emulator's own binary.
#ifdef READZEMLO_EMULATOR
#define SKIP_UNLESS_NOBODY_CAN_RUN() \
  GTEST_SKIP() << "setpriv would start the emulator's binary, not this one"
#else
#define SKIP_UNLESS_NOBODY_CAN_RUN()                       \
  SKIP_UNDER_WINE("Wine runs only as its prefix's owner"); \
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user"
#endif

// The binary with `args`, as the user nobody.
std::vector<std::string> AsNobody(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"setpriv", "--reuid=65534",
                                      "--regid=65534", "--clear-groups",
                                      READZEMLO_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

#define SKIP_WHERE_NONE(kind, what) \
  if (!Holds(kind)) GTEST_SKIP() << "no " what " on this file system"

// The command that starts the binary under test, before its arguments. A
// cross build's tests run under an emulator (qemu-user, with the words of
// CMAKE_CROSSCOMPILING_EMULATOR in READZEMLO_EMULATOR), and so does the
// binary they start: exec would refuse a program of another processor.
std::vector<const char*> BinaryCommand() {
  if (WindowsExe() != nullptr) return {"wine", WindowsExe()};
#ifdef READZEMLO_EMULATOR
  return {READZEMLO_EMULATOR, READZEMLO_BINARY};
#else
  return {READZEMLO_BINARY};
#endif
}

// Console text as it reaches a pipe: on Windows every line ends in CR LF.
std::string Console(const std::string& text) {
  if (WindowsExe() == nullptr) return text;
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

// The line that says why a file failed, on standard error: the system's
// words, which differ between Linux and Windows.
std::string Reason(const std::string& name, const std::string& posix,
                   const std::string& windows) {
  return Console("ReadZemlo: " + name + ": " +
                 (WindowsExe() == nullptr ? posix : windows) + "\n");
}

// Entries that some file systems cannot hold: exFAT has no links and no
// FIFOs.
enum class Entry { kSymbolicLink, kHardLink, kFifo };

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 if killed or timed out
  int signal = 0;   // the signal that ended the process, if one did
};

// How the binary is started, beyond its arguments.
struct Limits {
  long file_size = -1;      // RLIMIT_FSIZE in bytes, -1 for none
  bool closed_std = false;  // descriptors 0, 1 and 2 closed, as some
                            // schedulers start programs
  int out_pipe_size = 0;    // the console pipe's capacity, 0 for the default
  bool nohup = false;       // SIGHUP ignored from the start, as nohup does
  bool one_processor = false;  // allowed one processor, as `taskset -c 0`
  std::vector<std::string> env = {};  // NAME=VALUE set for the binary
};

// A started binary, with the read ends of its console pipes.
struct Child {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Whether `path` kept the mode it was given: ntfs-3g and exfat-fuse show
// every file as 0777, and their chmod succeeds without changing that.
bool KeepsMode(const std::string& path, mode_t mode) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == mode;
}

off_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Drops the bytes of `path` from the system's cache, as a restart or memory
// pressure does, so that a run meets it cold and reads ahead of it. False
// where the file system keeps no cache apart from the file (tmpfs).
bool Evict(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  fdatasync(fd);  // only clean pages can be dropped
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  unsigned char resident = 1;
  void* map = mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0);
  if (map != MAP_FAILED) {
    mincore(map, 1, &resident);
    munmap(map, 1);
  }
  close(fd);
  return (resident & 1) == 0;
}

// Waits until `done()` holds, looking again every 200 microseconds, for at
// most ten seconds: the binary runs on its own, so its progress can only be
// watched from outside.
template <typename Done>
bool WaitUntil(Done done) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Waits until `path` holds at least `size` bytes.
bool WaitForSize(const std::string& path, off_t size) {
  return WaitUntil([&] { return SizeOf(path) >= size; });
}

// Waits until `size` bytes of console text wait, unread, in the pipe `fd`.
bool WaitForConsole(int fd, int size) {
  return WaitUntil([&] {
    int held = 0;
    return ioctl(fd, FIONREAD, &held) == 0 && held >= size;
  });
}

#ifndef READZEMLO_EMULATOR  // an emulator's calls are numbered as the host's
// Waits until process `pid` waits in the system call whose number and first
// argument start `call` ("0 0x0 " on x86-64: a read of descriptor 0), as
// /proc shows it: the call it blocks in, seen from outside.
bool WaitUntilInCall(pid_t pid, const std::string& call) {
  const std::string file = "/proc/" + std::to_string(pid) + "/syscall";
  return WaitUntil([&] { return ReadFile(file).rfind(call, 0) == 0; });
}
#endif

// Drains both pipes (a closed one is -1) until the child closes them, for at
// most ten seconds: a run that blocks fails the test instead of hanging it.
Result Collect(Child child) {
  Result r;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  struct pollfd fds[2] = {{child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}};
  int open_fds = (child.out_fd >= 0) + (child.err_fd >= 0);
  while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  if (open_fds > 0) kill(child.pid, SIGKILL);
  int wstatus = 0;
  waitpid(child.pid, &wstatus, 0);
  r.status = (open_fds == 0 && WIFEXITED(wstatus)) ? WEXITSTATUS(wstatus) : -1;
  if (open_fds == 0 && WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
  return r;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under TMPDIR where it is set: the same tests run again on other file
    // systems by pointing it at a folder on them.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0' ? base : "/tmp");
    pattern += "/readzemlo_cli_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
    dir_ = pattern;
  }
  void TearDown() override {
    if (!fuse_.empty()) Unmount();
    const std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
  }
  std::string Read(const std::string& name) const {
    return ReadFile(Path(name));
  }

  // Whether the file system under the test's folder holds `kind`: a refusal
  // that says it has none (EPERM, EOPNOTSUPP, ENOSYS, or EIO as exfat-fuse
  // answers mkfifo) is a no; any other failure is left for the test to meet.
  bool Holds(Entry kind) const {
    const std::string target = Path("holds_target");
    const std::string probe = Path("holds_probe");
    WriteFile(target, "");
    const int made =
        kind == Entry::kSymbolicLink ? symlink(target.c_str(), probe.c_str())
        : kind == Entry::kHardLink   ? link(target.c_str(), probe.c_str())
                                     : mkfifo(probe.c_str(), 0644);
    const int error = errno;
    unlink(probe.c_str());
    unlink(target.c_str());
    return made == 0 || (error != EPERM && error != EOPNOTSUPP &&
                         error != ENOSYS && error != EIO);
  }

  // Starts the binary in the test's directory with standard input from
  // /dev/null. Signals keep the dispositions the test runner has.
  Child Start(const std::vector<std::string>& args, Limits limits = {}) const {
    std::vector<std::string> command;
    for (const char* word : BinaryCommand()) command.push_back(word);
    command.insert(command.end(), args.begin(), args.end());
    return StartCommand(command, limits);
  }

  // Starts `command` (its program first) as Start starts the binary.
  Child StartCommand(const std::vector<std::string>& command,
                     Limits limits = {}) const {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    if (limits.out_pipe_size > 0) {
      fcntl(out_pipe[1], F_SETPIPE_SZ, limits.out_pipe_size);
    }
    const pid_t pid = fork();
    if (pid == 0) {
      if (limits.closed_std) {
        // Wine's own start-up breaks ("Protocol error") when descriptor 0
        // is closed with another, before the program runs; it then gets
        // no standard output or error handle at all.
        const int first = WindowsExe() != nullptr ? 1 : 0;
        if (first == 1) dup2(open("/dev/null", O_RDONLY), 0);
        for (int fd = first; fd <= 2; ++fd) close(fd);
      } else {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
      }
      for (const int fd :
           {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
        if (fd > 2) close(fd);
      }
      if (chdir(dir_.c_str()) != 0) _exit(127);
      if (limits.nohup) signal(SIGHUP, SIG_IGN);
      // A test may hold back SIGIO for itself, to learn of a lease break.
      sigset_t io;
      sigemptyset(&io);
      sigaddset(&io, SIGIO);
      sigprocmask(SIG_UNBLOCK, &io, nullptr);
      for (const std::string& setting : limits.env) {
        putenv(strdup(setting.c_str()));
      }
      if (limits.one_processor) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(127);
      }
      if (limits.file_size >= 0) {
        struct rlimit rl = {static_cast<rlim_t>(limits.file_size),
                            static_cast<rlim_t>(limits.file_size)};
        setrlimit(RLIMIT_FSIZE, &rl);
      }
      std::vector<const char*> argv;
      for (const std::string& word : command) argv.push_back(word.c_str());
      argv.push_back(nullptr);
      execvp(argv[0], const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    return {pid, out_pipe[0], err_pipe[0]};
  }

  Result Run(const std::vector<std::string>& args, Limits limits = {}) const {
    return Collect(Start(args, limits));
  }

  // Appends to `args` files whose console text ("name\n", "iFileLen:1\n")
  // comes to `text_size` bytes: run with a 4096-byte console pipe that
  // nobody reads, the run then blocks on the first console line that does
  // not fit: with 4094, on printing the next name of 3 or more characters,
  // before that file's turn and those after it.
  void AddFillersOfThePipe(const std::string& prefix,
                           std::vector<std::string>* args,
                           size_t text_size = 4094) const;

  // Mounts the test's folder "under" at "fuse" through a FUSE passthrough
  // (tools/passthrough_fs.py) given `options`, which can make it behave as
  // some users' file systems do. False, with `*why`, where it cannot be had.
  bool MountPassthrough(const std::vector<std::string>& options,
                        std::string* why);
  void Unmount();

  std::string dir_;
  std::string fuse_;  // the passthrough's mount point while mounted
  pid_t fuse_server_ = -1;
};

bool CliTest::MountPassthrough(const std::vector<std::string>& options,
                               std::string* why) {
  if (geteuid() != 0) {
    *why = "mounting needs root";
    return false;
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    *why = "no /dev/fuse";
    return false;
  }
  if (std::system("/usr/bin/python3 -c 'import fusepy' 2>/dev/null") != 0) {
    *why = "no fusepy for /usr/bin/python3 (Debian's python3-fusepy)";
    return false;
  }
  mkdir(Path("under").c_str(), 0755);
  mkdir(Path("fuse").c_str(), 0755);
  std::vector<std::string> command = {"/usr/bin/python3",
                                      READZEMLO_PASSTHROUGH_FS};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(Path("under"));
  command.push_back(Path("fuse"));
  Child server = StartCommand(command);
  close(server.out_fd);
  close(server.err_fd);
  // Mounted once the folder is on a device of its own: the test's folder
  // may itself be on FUSE (ntfs-3g, exfat-fuse).
  struct stat folder;
  if (stat(dir_.c_str(), &folder) != 0) return false;
  const bool mounted = WaitUntil([&] {
    struct stat st;
    return stat(Path("fuse").c_str(), &st) == 0 && st.st_dev != folder.st_dev;
  });
  if (!mounted) {
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    *why = "the passthrough did not mount";
    return false;
  }
  fuse_ = Path("fuse");
  fuse_server_ = server.pid;
  return true;
}

void CliTest::Unmount() {
  if (umount(fuse_.c_str()) != 0) umount2(fuse_.c_str(), MNT_DETACH);
  waitpid(fuse_server_, nullptr, 0);
  fuse_.clear();
}

const std::string kRecordA = PlainRecord(20240102, 1005, 1100, 995, 1050, 2.5f, 100);
const std::string kRowA = "2024/01/02,10.05,11.00,9.95,10.50,3,100\r\n";
const std::string kRecordB = PlainRecord(20240103, 5, 105, 0, 4294967295u, 1e20f, -1);
const std::string kRowB =
    "2024/01/03,0.05,1.05,0.00,42949672.95,100000002004087730000,-1\r\n";

std::string SomeHdFile() {
  const uint32_t words[6] = {Packed(true, 3, 125), Packed(true, 2, 125),
                             Packed(false, 0, 125), Packed(false, 2, 5),
                             Packed(true, 1, 25), Packed(false, 3, 7)};
  return HdHeader(1, 48, 32) + std::string(32, '\0') +
         HdRecord(-20240102, words, 32);
}
const std::string kHdConsole = "RecordNum=1\nRecordStart=48\nRecordLen=32\n";
const std::string kHdRow = "-2024/-1/-2,0.13,1.25,125.00,500.00,3,7000\r\n";

TEST_F(CliTest, NoArgumentsAndNoDefaultFile) {
  const Result r = Run({});
  EXPECT_EQ(r.out, Console(kUsage));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(Exists(Path("exmaple.csv")));
}

TEST_F(CliTest, NoArgumentsConvertsTheDefaultFile) {
  Write("example.day", kRecordA + kRecordB);
  const Result r = Run({});
  EXPECT_EQ(r.out, Console(kUsage + "iFileLen:2\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("exmaple.csv"), kHeader + kRowA + kRowB);
}

TEST_F(CliTest, ConvertsLastArgumentFirstAndSkipsMissingInputs) {
  Write("a.day", kRecordA);
  Write("b.DAY", SomeHdFile());
  const Result r = Run({"a.day", "missing.day", "b.DAY"});
  EXPECT_EQ(r.out, Console("b.DAY\n" + kHdConsole + "missing.day\n" +
                       "can't open file missing.day\n" + "a.day\n" +
                       "iFileLen:1\n"));
  EXPECT_EQ(r.err, Reason("missing.day", "No such file or directory",
                          "the file does not exist"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("a.csv"), kHeader + kRowA);
  EXPECT_EQ(Read("b.csv"), kHeader + kHdRow);
  EXPECT_FALSE(Exists(Path("missing.csv")));
}

TEST_F(CliTest, EmptyInputGivesEmptyTable) {
  Write("empty.day", "");
  const Result r = Run({"empty.day"});
  EXPECT_EQ(r.out, Console("empty.day\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Exists(Path("empty.csv")));
  EXPECT_EQ(Read("empty.csv"), "");
}

TEST_F(CliTest, CsvInputIsRefused) {
  Write("first.day", kRecordA);
  Write("data.csv", "keep");
  const Result r = Run({"first.day", "data.csv"});
  EXPECT_EQ(r.out, Console("data.csv\n"));
  EXPECT_EQ(r.err, "Input and output filenames (data.csv) are the same.");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("data.csv"), "keep");
  EXPECT_FALSE(Exists(Path("first.csv")));  // arguments to its left wait
}

TEST_F(CliTest, OutputThatCannotBeCreatedEndsTheRun) {
  Write("first.day", kRecordA);
  Write("z.day", kRecordA);
  ASSERT_EQ(mkdir(Path("z.csv").c_str(), 0755), 0);
  const Result r = Run({"first.day", "z.day"});
  EXPECT_EQ(r.out, Console("z.day\ncan't open file z.csv\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Exists(Path("first.csv")));
}

TEST_F(CliTest, DefaultOutputThatCannotBeCreated) {
  Write("example.day", kRecordA);
  ASSERT_EQ(mkdir(Path("exmaple.csv").c_str(), 0755), 0);
  const Result r = Run({});
  EXPECT_EQ(r.out, Console(kUsage + "can't open file exmaple.csv\n"));
  EXPECT_EQ(r.status, 0);
}

// What a user types first: --help, -h, --version, and on Windows /?. Each
// prints its text alone, with status 0, whatever else is named; help
// outranks the version. A day file of such a name is converted as any other,
// and then the name is no option.
TEST_F(CliTest, HelpAndVersionOptions) {
  enum class Want { kHelp, kVersion, kConversion };
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> day_files;  // written before the run
    Want want;
    std::string out = "";  // what a conversion prints, and why on stderr
    std::string err = "";
    std::vector<std::string> tables = {};  // made, from one record each
  };
  const bool windows = WindowsExe() != nullptr;
  const std::vector<Case> cases = {
      {"--help", {"--help"}, {}, Want::kHelp},
      {"-h", {"-h"}, {}, Want::kHelp},
      {"--version", {"--version"}, {}, Want::kVersion},
      {"help among day files", {"a.day", "--help", "b.day"}, {"a.day", "b.day"},
       Want::kHelp},
      {"version among day files", {"a.day", "--version"}, {"a.day"},
       Want::kVersion},
      {"help outranks the version", {"--version", "-h"}, {}, Want::kHelp},
      {"a day file named --help", {"--help"}, {"--help"}, Want::kConversion,
       "--help\niFileLen:1\n", "", {"--help.csv"}},
      {"a day file named -h, beside --version", {"-h", "--version"}, {"-h"},
       Want::kVersion},
      windows ? Case{"/? on Windows", {"/?"}, {}, Want::kHelp}
              : Case{"/? elsewhere, a name", {"/?"}, {}, Want::kConversion,
                     "/?\ncan't open file /?\n",
                     "ReadZemlo: /?: No such file or directory\n"},
  };
  std::string help;
  for (const Case& c : cases) {
    for (const std::string& name : c.day_files) Write(name, kRecordA);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 0) << c.label;
    switch (c.want) {
      case Want::kHelp:
        if (help.empty()) help = r.out;  // the first one, --help
        EXPECT_EQ(r.out.rfind(Console(kUsage), 0), 0u) << c.label;
        EXPECT_NE(r.out.find("--version"), std::string::npos) << c.label;
        EXPECT_EQ(r.out, help) << c.label;
        EXPECT_EQ(r.err, "") << c.label;
        break;
      case Want::kVersion:
        EXPECT_EQ(r.out, Console("ReadZemlo " READZEMLO_VERSION "\n"))
            << c.label;
        EXPECT_EQ(r.err, "") << c.label;
        break;
      case Want::kConversion:
        EXPECT_EQ(r.out, Console(c.out)) << c.label;
        EXPECT_EQ(r.err, c.err) << c.label;
        break;
    }
    for (const std::string& table : c.tables) {
      EXPECT_EQ(Read(table), kHeader + kRowA) << c.label;
      unlink(Path(table).c_str());
    }
    for (const std::string& name : c.day_files) {  // and no other table
      const std::string table = name.substr(0, name.rfind('.')) + ".csv";
      EXPECT_FALSE(Exists(Path(table))) << c.label << ": " << table;
      unlink(Path(name).c_str());
    }
  }
}

// Inputs that are not regular files are refused at once, never read from:
// a FIFO would otherwise block the run.
// So are they when the run reads ahead of them: converted first, first.day
// comes cold, and the names after it are hinted to the system before their
// turns, a missing one too.
TEST_F(CliTest, NonRegularInputsAreSkipped) {
  ASSERT_EQ(mkdir(Path("dir.day").c_str(), 0755), 0);
  Write("good.day", kRecordA);
  Write("first.day", kRecordB);
  std::vector<std::string> args = {"good.day", "dir.day"};
  std::string expected_out = "dir.day\ncan't open file dir.day\n";
  std::string expected_err = Reason("dir.day", "Is a directory", "");
  // Wine itself opens a Unix FIFO with a blocking open(), so these two are
  // for the native build only, where the file system holds FIFOs.
  if (WindowsExe() == nullptr && Holds(Entry::kFifo)) {
    ASSERT_EQ(mkfifo(Path("pipe.day").c_str(), 0644), 0);
    args.insert(args.end(), {"pipe.day", "/dev/zero"});
    expected_out = "/dev/zero\ncan't open file /dev/zero\n"
                   "pipe.day\ncan't open file pipe.day\n" + expected_out;
    expected_err = Reason("/dev/zero", "Not a regular file", "") +
                   Reason("pipe.day", "Not a regular file", "") +
                   expected_err;
  }
  args.insert(args.end(), {"missing.day", "first.day"});
  expected_out = "first.day\niFileLen:1\nmissing.day\n"
                 "can't open file missing.day\n" + expected_out;
  expected_err =
      Reason("missing.day", "No such file or directory", "") + expected_err;
  Evict(Path("good.day"));
  Evict(Path("first.day"));
  const Result r = Run(args);
  EXPECT_EQ(r.out, Console(expected_out + "good.day\niFileLen:1\n"));
  if (WindowsExe() == nullptr) {
    EXPECT_EQ(r.err, expected_err);
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(Exists(Path("dir.csv")));
  EXPECT_FALSE(Exists(Path("pipe.csv")));
  EXPECT_EQ(Read("good.csv"), kHeader + kRowA);
  EXPECT_EQ(Read("first.csv"), kHeader + kRowB);
}

// A table named as a FIFO goes down the pipe to the program reading it,
// the header line first: only a file's start can be written over last.
TEST_F(CliTest, TableIntoAPipe) {
  SKIP_UNDER_WINE("a Unix FIFO");
  SKIP_WHERE_NONE(Entry::kFifo, "FIFOs");
  Write("p.day", kRecordA + kRecordB);
  ASSERT_EQ(mkfifo(Path("p.csv").c_str(), 0644), 0);
  const int reader = open(Path("p.csv").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Result r = Run({"p.day"});
  EXPECT_EQ(r.status, 0);
  char table[4096];
  const ssize_t n = read(reader, table, sizeof table);
  close(reader);
  EXPECT_EQ(std::string(table, n > 0 ? n : 0), kHeader + kRowA + kRowB);
}

// An output name that reaches the input through a link must not truncate it.
TEST_F(CliTest, OutputThatIsTheInputIsRefused) {
  SKIP_WHERE_NONE(Entry::kSymbolicLink, "symbolic links");
  SKIP_WHERE_NONE(Entry::kHardLink, "hard links");
  Write("sym.day", kRecordA);
  ASSERT_EQ(symlink("sym.day", Path("sym.csv").c_str()), 0);
  Write("hard.day", kRecordB);
  ASSERT_EQ(link(Path("hard.day").c_str(), Path("hard.csv").c_str()), 0);
  for (const char* name : {"sym", "hard"}) {
    const std::string input = std::string(name) + ".day";
    const std::string before = Read(input);
    const Result r = Run({input});
    EXPECT_EQ(r.out, Console(input + "\n"));
    EXPECT_EQ(r.err, "Input and output filenames (" + std::string(name) +
                         ".csv) are the same.");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Read(input), before);
  }
}

void CliTest::AddFillersOfThePipe(const std::string& prefix,
                                  std::vector<std::string>* args,
                                  size_t text_size) const {
  size_t text = 0;
  for (int i = 0; text < text_size; ++i) {
    // Names of 184 characters, the last fewer, so the text comes to
    // `text_size`.
    const size_t size = std::min<size_t>(184, text_size - text - 12);
    const std::string stem = prefix + "f" + std::to_string(i) + "_";
    const std::string name =
        stem + std::string(size - 4 - stem.size(), 'n') + ".day";
    text += name.size() + 12;
    Write(name, kRecordA);
    args->push_back(name);
  }
}

// An input that is, through a link, the table the argument to its right
// makes is read as that table once written.
TEST_F(CliTest, InputThatIsTheTableMadeJustBefore) {
  SKIP_UNDER_WINE("the pipe-capacity trick needs a POSIX console pipe");
  SKIP_WHERE_NONE(Entry::kSymbolicLink, "symbolic links");
  SKIP_WHERE_NONE(Entry::kHardLink, "hard links");
  const std::string made = kHeader + kRowA;  // what b.day makes
  for (const bool hard : {false, true}) {
    const std::string p = hard ? "h" : "s";
    // From an earlier run, the table is there with other bytes of its size.
    Write(p + "b.day", kRecordA);
    Write(p + "b.csv", std::string(made.size(), 'x'));
    ASSERT_EQ(hard ? link(Path(p + "b.csv").c_str(), Path(p + "t.day").c_str())
                   : symlink((p + "b.csv").c_str(), Path(p + "t.day").c_str()),
              0);
    std::vector<std::string> args = {p + "t.day", p + "b.day"};
    AddFillersOfThePipe(p, &args);
    Child child = Start(args, Limits{-1, false, 4096});
    ASSERT_TRUE(WaitForConsole(child.out_fd, 4094)) << p;
    const Result r = Collect(child);
    ASSERT_EQ(r.status, 0) << p;
    ASSERT_EQ(Read(p + "b.csv"), made) << p;
    // What the table converts to, read from a copy by a run of its own.
    Write(p + "copy.day", made);
    ASSERT_EQ(Run({p + "copy.day"}).status, 0);
    EXPECT_EQ(Read(p + "t.csv"), Read(p + "copy.csv")) << p;
  }
}

// A day file that grows while the run works to its right (a feed appending
// the day's quote) is converted as it is at its turn.
TEST_F(CliTest, InputThatGrowsBeforeItsTurn) {
  SKIP_UNDER_WINE("the pipe-capacity trick needs a POSIX console pipe");
  Write("t.day", kRecordA);
  std::vector<std::string> args = {"t.day", "b.day"};
  Write("b.day", kRecordA);
  AddFillersOfThePipe("", &args);
  Child child = Start(args, Limits{-1, false, 4096});
  ASSERT_TRUE(WaitForConsole(child.out_fd, 4094));
  std::ofstream(Path("t.day"), std::ios::binary | std::ios::app) << kRecordB;
  const Result r = Collect(child);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Read("t.csv"), kHeader + kRowA + kRowB);
}

// A quote feed rewrites today's record in place, at the same size, while
// the run works on the files to its right: the table is made from the new
// bytes, with one processor and with two.
TEST_F(CliTest, InputRewrittenInPlaceBeforeItsTurn) {
  SKIP_UNDER_WINE("the pipe-capacity trick needs a POSIX console pipe");
  for (const bool one_processor : {false, true}) {
    Write("t.day", kRecordA);
    Write("b.day", kRecordA);
    std::vector<std::string> args = {"t.day", "b.day"};
    AddFillersOfThePipe("", &args);
    // Cold, so that the run reads ahead of t.day before it is rewritten.
    for (const std::string& name : args) Evict(Path(name));
    Limits limits{-1, false, 4096};
    limits.one_processor = one_processor;
    Child child = Start(args, limits);
    ASSERT_TRUE(WaitForConsole(child.out_fd, 4094)) << one_processor;
    {
      std::fstream day(Path("t.day"),
                       std::ios::binary | std::ios::in | std::ios::out);
      day << kRecordB;
    }
    const Result r = Collect(child);
    ASSERT_EQ(r.status, 0) << one_processor;
    EXPECT_EQ(Read("t.csv"), kHeader + kRowB) << one_processor;
  }
}

// A day file replaced under its name (a new file renamed over it) after the
// run has read ahead of it, and before its turn: the table is the new file's.
TEST_F(CliTest, InputReplacedAfterItWasReadAhead) {
  SKIP_UNDER_WINE("the pipe-capacity trick needs a POSIX console pipe");
  Write("t.day", kRecordA);
  Write("b.day", kRecordA);
  std::vector<std::string> args = {"t.day", "b.day"};
  AddFillersOfThePipe("", &args);
  for (const std::string& name : args) {
    if (!Evict(Path(name))) GTEST_SKIP() << "no cache to drop " << name << " from";
  }
  Child child = Start(args, Limits{-1, false, 4096});
  ASSERT_TRUE(WaitForConsole(child.out_fd, 4094));
  Write("new.day", kRecordB + kRecordA);
  ASSERT_EQ(rename(Path("new.day").c_str(), Path("t.day").c_str()), 0);
  const Result r = Collect(child);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Read("t.csv"), kHeader + kRowB + kRowA);
}


// A read that may not wait is answered in ways of each system's own; only
// bytes count as an answer, and any other is read again the ordinary way.
// Answered 0 (Linux 5.9 and 5.10), a day file once became an empty table.
TEST_F(CliTest, ReadThatMayNotWaitIsReadAgainUnlessItGaveBytes) {
#ifndef READZEMLO_NO_WAIT_ANSWER
  GTEST_SKIP() << "the preload library is built for native Linux builds";
#else
  SKIP_UNDER_WINE("Windows has no such read");
  std::string day, table = kHeader;
  for (int i = 0; i < 3000; ++i) {
    day += i % 2 == 0 ? kRecordA : kRecordB;
    table += i % 2 == 0 ? kRowA : kRowB;
  }
  // Two inputs: where the file system refuses such reads, the second is
  // read the ordinary way at once.
  Write("q.day", day);
  Write("r.day", day);
  const char* asan = std::getenv("ASAN_OPTIONS");
  for (const char* answer : {"0", "EOPNOTSUPP", "EINVAL", "EAGAIN"}) {
    Write("q.csv", std::string(142930, 'x'));
    Write("r.csv", "");
    Limits limits;
    limits.env = {"LD_PRELOAD=" READZEMLO_NO_WAIT_ANSWER,
                  std::string("READZEMLO_NO_WAIT_ANSWER=") + answer,
                  // A sanitizer's runtime otherwise refuses to come second.
                  std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                      ":verify_asan_link_order=0"};
    const Result r = Run({"q.day", "r.day"}, limits);
    EXPECT_EQ(r.out, "r.day\niFileLen:3000\nq.day\niFileLen:3000\n")
        << answer;
    EXPECT_EQ(r.err, "") << answer;
    EXPECT_EQ(r.status, 0) << answer;
    EXPECT_TRUE(Read("q.csv") == table) << answer;
    EXPECT_TRUE(Read("r.csv") == table) << answer;
  }
#endif
}

// A regular file that fails its first read, as a failing disk or a kernel
// attribute answers: it is judged before its table is touched, so the
// earlier table stays byte for byte, and the run ends there.
TEST_F(CliTest, InputThatCannotBeReadLeavesItsEarlierTable) {
  SKIP_WHERE_NONE(Entry::kSymbolicLink, "symbolic links");
  std::string unreadable, why;
  glob_t found;
  if (glob("/sys/devices/*/power/autosuspend_delay_ms", 0, nullptr,
           &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc && unreadable.empty(); ++i) {
      const int fd = open(found.gl_pathv[i], O_RDONLY | O_NONBLOCK);
      char byte;
      if (fd >= 0 && read(fd, &byte, 1) < 0) {
        unreadable = found.gl_pathv[i];
        why = std::strerror(errno);
      }
      if (fd >= 0) close(fd);
    }
    globfree(&found);
  }
  if (unreadable.empty()) GTEST_SKIP() << "no file here fails its first read";
  ASSERT_EQ(symlink(unreadable.c_str(), Path("bad.day").c_str()), 0);
  const std::string earlier = kHeader + kRowA;
  Write("bad.csv", earlier);
  Write("good.day", kRecordA);
  const Result r = Run({"good.day", "bad.day"});
  EXPECT_EQ(r.out, Console("bad.day\ncan't read file bad.day\n"));
  if (WindowsExe() == nullptr) {
    EXPECT_EQ(r.err, Reason("bad.day", why, ""));
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("bad.csv"), earlier);
  EXPECT_FALSE(Exists(Path("good.csv")));
}


// What a file server (Samba's oplocks, the NFS server's delegations) or an
// indexer holds: a lease, broken by an open that conflicts with it. The
// tool's open breaks it and waits for the holder to give it up, as any
// program's open does: an input under a write lease and a table under a
// read lease both convert, also without /proc (a minimal container). An
// interrupt while the open waits ends the run at once, and the table that
// was never written stays as it was.
TEST_F(CliTest, LeasesAreBrokenNotRefused) {
  SKIP_UNDER_WINE("Wine opens files blocking, and leases are Linux's");
  Write("in.day", kRecordA);
  Write("t.day", kRecordB);
  sigset_t io;
  sigemptyset(&io);
  sigaddset(&io, SIGIO);
  sigset_t saved;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &io, &saved), 0);
  struct Leased {
    const char* label;
    const char* file;
    const char* arg;
    int open_flags;
    int lease;
    bool without_proc;  // run where /proc is not mounted
    bool interrupted;   // the holder keeps its lease; Ctrl-C meanwhile
  };
  const Leased cases[] = {
      {"the input", "in.day", "in.day", O_RDWR, F_WRLCK, false, false},
      {"the table", "t.csv", "t.day", O_RDONLY, F_RDLCK, false, false},
      {"the table without /proc", "t.csv", "t.day", O_RDONLY, F_RDLCK, true,
       false},
      {"the table, interrupted", "t.csv", "t.day", O_RDONLY, F_RDLCK, false,
       true},
  };
  for (const Leased& c : cases) {
    if (c.without_proc && geteuid() != 0) {
      std::cout << "needs root to unmount /proc for \"" << c.label << "\"\n";
      continue;
    }
#if defined(READZEMLO_EMULATOR) || defined(__SANITIZE_ADDRESS__) || \
    defined(__SANITIZE_THREAD__)
    // The emulator and the sanitizers' runtimes need /proc themselves.
    if (c.without_proc) continue;
#endif
    Write("t.csv", "an older table");
    const int fd = open(Path(c.file).c_str(), c.open_flags);
    ASSERT_GE(fd, 0) << c.label;
    if (fcntl(fd, F_SETLEASE, c.lease) != 0) {
      close(fd);
      sigprocmask(SIG_SETMASK, &saved, nullptr);
      GTEST_SKIP() << "no leases here: " << std::strerror(errno);
    }
    std::vector<std::string> command;
    if (c.without_proc) {
      command = {"unshare", "-m", "--propagation", "private", "sh", "-c",
                 "umount -l /proc && exec \"$0\" \"$@\""};
    }
    for (const char* word : BinaryCommand()) command.push_back(word);
    command.push_back(c.arg);
    const Child child = StartCommand(command);
    // The holder is told of the break: the run waits in its open.
    const struct timespec ten_seconds = {10, 0};
    EXPECT_EQ(sigtimedwait(&io, nullptr, &ten_seconds), SIGIO) << c.label;
    if (c.interrupted) kill(child.pid, SIGINT);
    if (!c.interrupted) fcntl(fd, F_SETLEASE, F_UNLCK);
    const Result r = Collect(child);
    close(fd);
    if (c.interrupted) {
      EXPECT_EQ(r.signal, SIGINT) << c.label << ": " << r.out << r.err;
      EXPECT_EQ(Read("t.csv"), "an older table") << c.label;
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.label << ": " << r.out << r.err;
    if (c.file == std::string("in.day")) {
      EXPECT_EQ(Read("in.csv"), kHeader + kRowA) << c.label;
    } else {
      EXPECT_EQ(Read("t.csv"), kHeader + kRowB) << c.label;
    }
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// A FIFO named as an input is never opened: its writer, waiting for a
// reader, would otherwise be let through by the open and then write into a
// pipe that the close has broken, dying of SIGPIPE with its data lost.
TEST_F(CliTest, FifoInputIsNeverOpened) {
  SKIP_UNDER_WINE("a Unix FIFO");
  SKIP_WHERE_NONE(Entry::kFifo, "FIFOs");
#ifdef READZEMLO_EMULATOR
  GTEST_SKIP() << "the writer's system call is the emulator's";
#else
  ASSERT_EQ(mkfifo(Path("feed.day").c_str(), 0644), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(Path("feed.day").c_str(), O_WRONLY);
    _exit(fd >= 0 && write(fd, "feed", 4) == 4 ? 0 : 1);
  }
  // The writer waits in its open, as a feed does until a reader comes.
  const bool waiting =
      WaitUntilInCall(writer, std::to_string(SYS_openat) + " ");
  const Result r = Run({"feed.day"});
  // Now a reader comes: the writer, still waiting, hands it the feed.
  const int reader = open(Path("feed.day").c_str(), O_RDONLY | O_NONBLOCK);
  int wstatus = 0;
  waitpid(writer, &wstatus, 0);
  char feed[8] = {};
  const ssize_t n = read(reader, feed, sizeof feed);
  close(reader);
  if (!waiting) GTEST_SKIP() << "cannot see the writer wait in its open";
  EXPECT_EQ(r.out, "feed.day\ncan't open file feed.day\n");
  EXPECT_EQ(r.err, Reason("feed.day", "Not a regular file", ""));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
      << "the writer was let through, then lost its reader";
  EXPECT_EQ(std::string(feed, n > 0 ? n : 0), "feed");
#endif
}

// A table that another run is writing is refused: never written into, nor
// removed by an interrupt of this run, so the other run's table stays
// whole. A lock that another program holds (a backup tool's flock, a
// script's, a whole-file lock) is none of the tool's business: the table is
// written, as by a converter that takes no lock.
TEST_F(CliTest, OnlyAnotherRunsLockRefusesATable) {
  SKIP_UNDER_WINE("the pipe-capacity trick needs a POSIX console pipe");
  Write("t.day", kRecordA);
  struct Lock {
    const char* label;
    bool (*take)(int fd);
  };
  const Lock others[] = {
      {"flock", [](int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }},
      {"a whole-file lock",
       [](int fd) {
         struct flock whole = {};
         whole.l_type = F_WRLCK;
         whole.l_whence = SEEK_SET;
         return fcntl(fd, F_SETLK, &whole) == 0;
       }},
  };
  for (const Lock& lock : others) {
    Write("t.csv", "another program's table");
    const int fd = open(Path("t.csv").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(lock.take(fd)) << lock.label << ": " << std::strerror(errno);
    const Result r = Run({"t.day"});
    close(fd);
    EXPECT_EQ(r.out, "t.day\niFileLen:1\n") << lock.label;
    EXPECT_EQ(r.err, "") << lock.label;
    EXPECT_EQ(r.status, 0) << lock.label;
    EXPECT_EQ(Read("t.csv"), kHeader + kRowA) << lock.label;
  }
  // The first run holds its table open and locked while its console line
  // waits in a full pipe; a second run of the same day file meanwhile.
  Write("t.csv", "an earlier table");
  std::vector<std::string> args = {"t.day"};
  AddFillersOfThePipe("", &args, 4096 - 6);
  const Child first = Start(args, Limits{-1, false, 4096});
  ASSERT_TRUE(WaitForConsole(first.out_fd, 4096));
  const Result second = Run({"t.day"});
  EXPECT_EQ(second.out, "t.day\ncan't open file t.csv\n");
  EXPECT_EQ(second.err,
            Reason("t.csv", "Another run of ReadZemlo is writing it", ""));
  EXPECT_EQ(second.status, 1);
  const Result r = Collect(first);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("t.csv"), kHeader + kRowA);
}

// Each failure message on standard output gains, on standard error, one
// line that says why, in the system's words; the message itself stays as
// scripts read it.
TEST_F(CliTest, FailuresSayWhy) {
  std::string day;
  for (int i = 0; i < 3000; ++i) day += kRecordA;
  struct Cause {
    const char* label;
    std::string made;  // what the table's name is: "folder", "link", "full"
    std::string out;
    std::string posix;
    std::string windows;
  };
  const Cause causes[] = {
      {"a folder under the table's name", "folder",
       "can't open file folder/q.csv\n", "Is a directory",
       "access is denied"},
      // Wine reports a link into a missing folder as a missing file.
      {"a link into a missing folder", "link",
       "can't open file link/q.csv\n", "No such file or directory",
       "the file does not exist"},
      {"a full disk", "full",
       "iFileLen:3000\ncan't write file full/q.csv\n",
       "No space left on device", "the disk is full"},
  };
  for (const Cause& c : causes) {
    const std::string folder = Path(c.made);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << c.label;
    Write(c.made + "/q.day", day);
    if (c.made == "folder") {
      ASSERT_EQ(mkdir((folder + "/q.csv").c_str(), 0755), 0);
    } else if (c.made == "link" && Holds(Entry::kSymbolicLink)) {
      ASSERT_EQ(symlink("gone/q.csv", (folder + "/q.csv").c_str()), 0);
    } else if (c.made == "link") {
      std::cout << "no symbolic links on this file system for \""
                << c.label << "\"\n";
      continue;
    } else if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=160k") == 0) {
      Write(c.made + "/q.day", day);  // and 123,000 bytes of rows do not
    } else {
      std::cout << "no small file system could be mounted for \""
                << c.label << "\"\n";
      continue;
    }
    const Result r = Run({c.made + "/q.day"});
    if (c.made == "full") umount(folder.c_str());
    EXPECT_EQ(r.out, Console(c.made + "/q.day\n" + c.out)) << c.label;
    EXPECT_EQ(r.err, Reason(c.made + "/q.csv", c.posix, c.windows))
        << c.label;
    EXPECT_EQ(r.status, 1) << c.label;
  }
}

// A folder the user may not write in, as a user other than root.
TEST_F(CliTest, FolderWithoutWritePermissionSaysWhy) {
  SKIP_UNLESS_NOBODY_CAN_RUN();
  ASSERT_EQ(mkdir(Path("locked").c_str(), 0755), 0);
  Write("locked/q.day", kRecordA);
  ASSERT_EQ(chmod(Path("locked").c_str(), 0555), 0);
  if (!KeepsMode(Path("locked"), 0555)) {
    GTEST_SKIP() << "no folder modes on this file system";
  }
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const Result r = Collect(StartCommand(AsNobody({"locked/q.day"})));
  EXPECT_EQ(r.out, "locked/q.day\ncan't open file locked/q.csv\n");
  EXPECT_EQ(r.err, Reason("locked/q.csv", "Permission denied", ""));
  EXPECT_EQ(r.status, 1);
  chmod(Path("locked").c_str(), 0755);
}

// On a file system that ignores letter case, an input Q.CSV is its own
// table Q.csv; FUSE file systems (exFAT) give the two spellings different
// inode numbers. Where case is kept, they are two files, and a table of the
// input's bytes, size and time is made.
TEST_F(CliTest, InputWhoseTableDiffersOnlyInCase) {
  Write("case.probe", "");
  const bool folds_case =
      WindowsExe() != nullptr || Exists(Path("CASE.PROBE"));
  Write("Q.CSV", kRecordA);
  const Result r = Run({"Q.CSV"});
  if (folds_case) {
    EXPECT_EQ(r.err, "Input and output filenames (Q.csv) are the same.");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Read("Q.CSV"), kRecordA);
    return;
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("Q.csv"), kHeader + kRowA);
  // Even an earlier table that is a copy of the input, made without its
  // time, is written over.
  Write("Q.csv", kRecordA);
  EXPECT_EQ(Run({"Q.CSV"}).status, 0);
  EXPECT_EQ(Read("Q.csv"), kHeader + kRowA);
}

// In a folder where the user may write files but not remove them (mode
// 555, or another's sticky folder), a failed or interrupted table cannot be
// removed; it is cut to no bytes instead, since its earlier bytes are gone
// and what is left must not pass for a table.
TEST_F(CliTest, TableThatCannotBeRemovedIsCutToNothing) {
  SKIP_UNLESS_NOBODY_CAN_RUN();
  ASSERT_EQ(mkdir(Path("kept").c_str(), 0755), 0);
  std::string day;
  for (int i = 0; i < 20000; ++i) day += kRecordA;
  Write("kept/big.day", day);
  Write("kept/big.csv", std::string(800000, 'x'));
  ASSERT_EQ(chmod(Path("kept/big.csv").c_str(), 0666), 0);
  ASSERT_EQ(chmod(Path("kept").c_str(), 0555), 0);
  if (!KeepsMode(Path("kept"), 0555)) {
    GTEST_SKIP() << "no folder modes on this file system";
  }
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const std::vector<std::string> as_nobody = AsNobody({"kept/big.day"});
  // A write refused by the file size limit.
  Result r = Collect(StartCommand(as_nobody, Limits{100000}));
  EXPECT_EQ(r.out, "kept/big.day\niFileLen:20000\n"
                   "can't write file kept/big.csv\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(SizeOf(Path("kept/big.csv")), 0);
  // An interrupt in the middle of the table.
  ASSERT_EQ(truncate(Path("kept/big.day").c_str(), off_t{4000000} * 32), 0);
  const Child child = StartCommand(as_nobody);
  ASSERT_TRUE(WaitForSize(Path("kept/big.csv"), 4 << 20));
  kill(child.pid, SIGTERM);
  r = Collect(child);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(SizeOf(Path("kept/big.csv")), 0);
  chmod(Path("kept").c_str(), 0755);
}

// File systems that cannot remove a file while it is open (FUSE hides one
// unlinked while open by renaming it, and some cannot rename), or whose
// close fails (a share's write-behind error): a failed or interrupted table
// is closed first, then removed, as a converter writing in order would;
// where the folder lets it be written but not removed, it is cut to
// nothing, even once its close has failed.
TEST_F(CliTest, FailedTableIsClosedThenRemoved) {
  SKIP_UNDER_WINE("Wine's file calls, not the tool's, meet these faults");
  enum class Fault { kWriteRefused, kInterrupt, kCloseFails };
  struct Case {
    const char* label;
    std::vector<std::string> options;
    Fault fault;
  };
  const Case cases[] = {
      {"no rename, a write refused", {"--no-rename"}, Fault::kWriteRefused},
      {"no rename, interrupted", {"--no-rename"}, Fault::kInterrupt},
      {"the close fails, no removal",
       {"--fail-close", ".csv", "--no-remove", ".csv"},
       Fault::kCloseFails},
  };
  for (const Case& c : cases) {
    std::string why;
    if (!MountPassthrough(c.options, &why)) GTEST_SKIP() << why;
    const off_t records = c.fault == Fault::kInterrupt    ? 4000000
                          : c.fault == Fault::kCloseFails ? 1
                                                          : 20000;
    Write("under/q.day", "");
    ASSERT_EQ(truncate(Path("under/q.day").c_str(), records * 32), 0);
    Write("under/q.csv", "an older table");
    Limits limits;
    if (c.fault == Fault::kWriteRefused) limits.file_size = 100000;
    const Child child = Start({"fuse/q.day"}, limits);
    if (c.fault == Fault::kInterrupt) {
      EXPECT_TRUE(WaitForSize(Path("under/q.csv"), 4 << 20)) << c.label;
      kill(child.pid, SIGTERM);
    }
    const Result r = Collect(child);
    Unmount();
    if (c.fault == Fault::kInterrupt) {
      EXPECT_EQ(r.signal, SIGTERM) << c.label;
    } else {
      EXPECT_EQ(r.out, "fuse/q.day\niFileLen:" + std::to_string(records) +
                           "\ncan't write file fuse/q.csv\n")
          << c.label;
      EXPECT_EQ(r.status, 1) << c.label;
    }
    if (c.fault == Fault::kCloseFails) {
      EXPECT_EQ(r.err, Reason("fuse/q.csv", "Input/output error", ""));
      EXPECT_EQ(SizeOf(Path("under/q.csv")), 0) << c.label;
    } else {
      EXPECT_FALSE(Exists(Path("under/q.csv"))) << c.label;
    }
  }
}

// A rerun on a nearly full disk: the earlier table's own room takes the new
// one, on every file system, copy-on-write ones (btrfs) included, where
// writing over a table would need new blocks while its old ones are held.
// (Full to the last block, btrfs refuses even the header line's rewrite of
// the first block; the disk here keeps a few blocks free.)
TEST_F(CliTest, RerunOnAFullDisk) {
  SKIP_UNDER_WINE("the native file systems' case");
  struct statfs fs;
  ASSERT_EQ(statfs(dir_.c_str(), &fs), 0);
  const uint64_t free_bytes = uint64_t{fs.f_bavail} * fs.f_bsize;
  if (free_bytes > (uint64_t{1} << 30)) {
    GTEST_SKIP() << "a file system this large is not filled for a test";
  }
  std::string day, table = kHeader;
  for (int i = 0; i < 20000; ++i) {
    day += kRecordA;
    table += kRowA;
  }
  Write("q.day", day);
  ASSERT_EQ(Run({"q.day"}).status, 0);
  // Filled to the last block, then 64 KiB given back (a file of its own:
  // btrfs frees no part of a longer file's extent), far less than the
  // table's 980 KB.
  const std::string block(1 << 16, 'f');
  Write("spare", block);
  const int filler = open(Path("filler").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(filler, 0);
  syncfs(filler);
  while (write(filler, block.data(), block.size()) > 0) {
  }
  fsync(filler);
  unlink(Path("spare").c_str());
  syncfs(filler);
  close(filler);
  const Result r = Run({"q.day"});
  unlink(Path("filler").c_str());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Read("q.csv") == table);
}

// An overlay (container storage) whose earlier table lies in its lower,
// read-only layer: opening it for writing as it stands copies it up whole,
// for which the upper layer may have no room; emptied on opening, as a
// converter that empties its table opens it, it takes none. The new table
// is written where the earlier one could not be copied.
TEST_F(CliTest, EarlierTableInAnOverlaysLowerLayer) {
  SKIP_UNDER_WINE("the native file systems' case");
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  std::string day, table = kHeader;
  for (int i = 0; i < 3000; ++i) {
    day += kRecordA;
    table += kRowA;
  }
  for (const char* folder : {"lower", "upper", "merged"}) {
    ASSERT_EQ(mkdir(Path(folder).c_str(), 0755), 0) << folder;
  }
  Write("lower/q.day", day);
  Write("lower/q.csv", std::string(400000, 'x'));
  if (mount("tmpfs", Path("upper").c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "no small file system could be mounted";
  }
  mkdir(Path("upper/u").c_str(), 0755);
  mkdir(Path("upper/w").c_str(), 0755);
  const std::string layers = "lowerdir=" + Path("lower") + ",upperdir=" +
                             Path("upper/u") + ",workdir=" + Path("upper/w");
  if (mount("overlay", Path("merged").c_str(), "overlay", 0,
            layers.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    umount(Path("upper").c_str());
    GTEST_SKIP() << "no overlay could be mounted here: " << why;
  }
  const Result r = Run({"merged/q.day"});
  const std::string made = Read("merged/q.csv");
  umount(Path("merged").c_str());
  umount(Path("upper").c_str());
  EXPECT_EQ(r.out, "merged/q.day\niFileLen:3000\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(made == table);
}

// A file-size limit is a POSIX one: it ends Wine itself by SIGXFSZ, and a
// Windows program never meets it.
#define SKIP_FILE_SIZE_LIMIT_UNDER_WINE() \
  SKIP_UNDER_WINE("SIGXFSZ ends Wine itself; Windows has no such limit")

TEST_F(CliTest, FailedWriteIsReportedAndRemoved) {
  SKIP_FILE_SIZE_LIMIT_UNDER_WINE();
  std::string big;
  for (int i = 0; i < 2000; ++i) big += kRecordA;
  Write("first.day", kRecordA);
  Write("big.day", big);
  const Result r = Run({"first.day", "big.day"}, Limits{10000});
  EXPECT_EQ(r.out,
            Console("big.day\niFileLen:2000\ncan't write file big.csv\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Exists(Path("big.csv")));
  EXPECT_FALSE(Exists(Path("first.csv")));
}

// Through a link the write still fails, but the link is left alone and so
// is what it points to.
TEST_F(CliTest, FailedWriteThroughLinkKeepsTheLink) {
  SKIP_WHERE_NONE(Entry::kSymbolicLink, "symbolic links");
  Write("full.day", kRecordA);
  ASSERT_EQ(symlink("/dev/full", Path("full.csv").c_str()), 0);
  const Result r = Run({"full.day"});
  EXPECT_EQ(r.out,
            Console("full.day\niFileLen:1\ncan't write file full.csv\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Exists(Path("full.csv")));
  EXPECT_TRUE(Exists("/dev/full"));
}

// A sparse file past 4 GiB: its records are counted in 64 bits. The output
// is cut off early by a file size limit, which also shows the write failure
// after a long run.
TEST_F(CliTest, HugeInputIsCountedIn64Bits) {
  SKIP_FILE_SIZE_LIMIT_UNDER_WINE();
  const std::string name = Path("huge.day");
  Write("huge.day", "");
  const int grown = truncate(name.c_str(), (int64_t{1} << 32) + 64);
  // Without sparse files (exFAT) the volume needs room for 4 GiB of zeros.
  if (grown != 0 && (errno == ENOSPC || errno == EFBIG)) {
    GTEST_SKIP() << "no sparse files on this file system";
  }
  ASSERT_EQ(grown, 0);
  const Result r = Run({"huge.day"}, Limits{1 << 20});
  EXPECT_EQ(r.out, Console("huge.day\niFileLen:134217730\n"
                           "can't write file huge.csv\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Exists(Path("huge.csv")));
}

// Stopped from outside in the middle of a long file, by each signal a user,
// a scheduler or a closed terminal sends: no partial table stays behind, a
// table finished earlier in the run is whole, and the caller sees the signal.
TEST_F(CliTest, InterruptRemovesThePartialTable) {
  SKIP_UNDER_WINE("a POSIX signal; the Windows console has its own test");
  Write("small.day", kRecordA);
  Write("big.day", "");
  // Four million records of zeros, sparse: a table of 144 MB.
  ASSERT_EQ(truncate(Path("big.day").c_str(), off_t{4000000} * 32), 0);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    Write("big.csv", "an older table");
    unlink(Path("small.csv").c_str());
    const Child child = Start({"big.day", "small.day"});
    ASSERT_TRUE(WaitForSize(Path("big.csv"), 4 << 20)) << sig;
    kill(child.pid, sig);
    const Result r = Collect(child);
    EXPECT_EQ(r.signal, sig);
    EXPECT_EQ(r.out, "small.day\niFileLen:1\nbig.day\niFileLen:4000000\n")
        << sig;
    EXPECT_FALSE(Exists(Path("big.csv"))) << sig;
    EXPECT_EQ(Read("small.csv"), kHeader + kRowA) << sig;
  }
}

// The end_task helper beside the Windows build: it ends a program by
// TerminateProcess, as Task Manager's "End task" and taskkill /F do.
std::string EndTaskExe() {
  const std::string exe = WindowsExe();
  return exe.substr(0, exe.find_last_of('/') + 1) + "end_task.exe";
}

// Killed by a hand that no handler sees (SIGKILL; on Windows, "End task"),
// at points all through a big table: what is left never starts with the
// header line unless it is the whole table, which then is what it says.
TEST_F(CliTest, UncatchableKillLeavesNoTableThatPassesForWhole) {
  Write("big.day", "");
  // Four million records of zeros, sparse: a table of 144 MB.
  ASSERT_EQ(truncate(Path("big.day").c_str(), off_t{4000000} * 32), 0);
  const off_t whole = static_cast<off_t>(kHeader.size()) + off_t{4000000} * 36;
  for (int part = 1; part < 16; part += 2) {
    const off_t at = whole / 16 * part;
    Write("big.csv", "an older table");
    if (WindowsExe() == nullptr) {
      const Child child = Start({"big.day"});
      ASSERT_TRUE(WaitForSize(Path("big.csv"), at)) << at;
      kill(child.pid, SIGKILL);
      const Result r = Collect(child);
      EXPECT_TRUE(r.signal == SIGKILL || r.status == 0) << at;
    } else {
      const Result r = Collect(StartCommand(
          {"wine", EndTaskExe(), "big.csv", std::to_string(at), WindowsExe(),
           "big.day"}));
      // "finished" where the run ended before the helper saw the size.
      EXPECT_TRUE(r.out.find("ended") != std::string::npos ||
                  r.out.find("finished") != std::string::npos)
          << at << ": " << r.out << r.err << " status " << r.status;
    }
    char start[64] = {};
    std::ifstream(Path("big.csv"), std::ios::binary).read(start, sizeof start);
    if (SizeOf(Path("big.csv")) == whole) continue;  // it finished first
    EXPECT_NE(std::string(start, kHeader.size()), kHeader) << at;
  }
}

// A table made before, longer or shorter than the new one, is replaced
// whole, where the new one has rows and where it has none or no bytes.
TEST_F(CliTest, EarlierTableIsReplacedWhole) {
  struct Case {
    std::string label;
    std::string day;
    std::string table;
  };
  const Case cases[] = {
      {"plain", kRecordA + kRecordB, kHeader + kRowA + kRowB},
      {"hd", SomeHdFile(), kHeader + kHdRow},
      {"hd_without_rows", HdHeader(0, 48, 32) + std::string(32, '\0'),
       kHeader},
      {"empty", "", ""},
  };
  std::vector<std::string> args;
  for (const Case& c : cases) {
    for (const size_t earlier : {size_t{3}, size_t{100000}}) {
      const std::string stem = c.label + std::to_string(earlier);
      Write(stem + ".day", c.day);
      Write(stem + ".csv", std::string(earlier, 'x'));
      args.push_back(stem + ".day");
    }
  }
  ASSERT_EQ(Run(args).status, 0);
  for (const Case& c : cases) {
    for (const size_t earlier : {size_t{3}, size_t{100000}}) {
      EXPECT_EQ(Read(c.label + std::to_string(earlier) + ".csv"), c.table)
          << c.label << ", earlier " << earlier;
    }
  }
}

// Under nohup, a closed terminal does not stop the run.
TEST_F(CliTest, HangupIgnoredFromTheStartStaysIgnored) {
  SKIP_UNDER_WINE("a POSIX signal");
  Write("big.day", "");
  ASSERT_EQ(truncate(Path("big.day").c_str(), off_t{1000000} * 32), 0);
  Limits nohup;
  nohup.nohup = true;
  const Child child = Start({"big.day"}, nohup);
  ASSERT_TRUE(WaitForSize(Path("big.csv"), 1 << 20));
  kill(child.pid, SIGHUP);
  const Result r = Collect(child);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(SizeOf(Path("big.csv")),
            static_cast<off_t>(kHeader.size() + 1000000 * 36));
}

// `ReadZemlo *.day | head -1`: the console goes away after its first byte,
// and every table is still written whole.
TEST_F(CliTest, ConsoleThatGoesAwayDoesNotStopTheRun) {
  std::vector<std::string> args;
  for (int i = 0; i < 400; ++i) {  // more console text than the pipe holds
    args.push_back("f" + std::to_string(1000 + i) + ".day");
    Write(args.back(), kRecordA);
  }
  Child child = Start(args, Limits{-1, false, 4096});
  char first;
  ASSERT_EQ(read(child.out_fd, &first, 1), 1);
  close(child.out_fd);
  child.out_fd = -1;
  const Result r = Collect(child);
  EXPECT_EQ(r.status, 0);
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(Read("f" + std::to_string(1000 + i) + ".csv"), kHeader + kRowA)
        << i;
  }
}

// Started with no standard descriptors at all: the input and output must
// not take the console's numbers, or console text lands in the table.
TEST_F(CliTest, ClosedStandardDescriptors) {
  Write("a.day", kRecordA + kRecordB);
  const Result r = Run({"a.day"}, Limits{-1, true, 0});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("a.csv"), kHeader + kRowA + kRowB);
}

TEST_F(CliTest, LongNames) {
  const std::string name(200, 'n');
  ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0);
  const std::string input = name + "/" + name + ".day";
  Write(input, kRecordA);
  const Result r = Run({input});
  EXPECT_EQ(r.out, Console(input + "\niFileLen:1\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read(name + "/" + name + ".csv"), kHeader + kRowA);
}

// A short file after a longer one is judged by its own bytes: three bytes
// "hd1" must not borrow ".0\0" from the hd1.0 file converted before it.
TEST_F(CliTest, ShortFileAfterLongerOne) {
  Write("short.day", "hd1");
  Write("long.day", SomeHdFile());
  const Result r = Run({"short.day", "long.day"});
  EXPECT_EQ(r.out,
            Console("long.day\n" + kHdConsole + "short.day\niFileLen:0\n"));
  EXPECT_EQ(Read("short.csv"),
            kHeader + "0323/69/68,0.00,0.00,0.00,0.00,0,0\r\n");
}

// Names in any script: found, converted beside the input, echoed intact.
TEST_F(CliTest, NamesOutsideAscii) {
  const std::string folder = "\xe8\x82\xa1\xe7\xa5\xa8";  // Chinese
  const std::string stem = "\xe6\x97\xa5\xe7\xba\xbf";
  ASSERT_EQ(mkdir(Path(folder).c_str(), 0755), 0);
  Write(folder + "/" + stem + ".day", kRecordA);
  const Result r = Run({folder + "/" + stem + ".day"});
  EXPECT_EQ(r.out, Console(folder + "/" + stem + ".day\niFileLen:1\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read(folder + "/" + stem + ".csv"), kHeader + kRowA);
}

// Windows shells leave wildcards to the program.
TEST_F(CliTest, WildcardsAreExpandedOnWindows) {
  if (WindowsExe() == nullptr) GTEST_SKIP() << "POSIX shells expand them";
  Write("a.day", kRecordA);
  Write("B.DAY", kRecordB);  // letter case does not matter
  Write("other.txt", "not a day file");
  // Their short names end in .DAY too, but "*.day" means the long names.
  for (const char* name : {"c.dayz", "d.days", "longer name file.dayold"}) {
    Write(name, kRecordA);
  }
  const Result r = Run({"*.day"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Read("a.csv"), kHeader + kRowA);
  EXPECT_EQ(Read("B.csv"), kHeader + kRowB);
  for (const char* name : {"other", "c", "d", "longer name file"}) {
    EXPECT_FALSE(Exists(Path(std::string(name) + ".csv"))) << name;
  }
  const Result none = Run({"*.nothing"});
  EXPECT_EQ(none.out, Console("*.nothing\ncan't open file *.nothing\n"))
      << none.err << " status " << none.status;
}

// On a case-insensitive file system A.CSV and a.csv are one file: the
// output of A.CSV would truncate it.
TEST_F(CliTest, CaseOnlyNameClashOnWindows) {
  if (WindowsExe() == nullptr) GTEST_SKIP() << "needs case-insensitive names";
  Write("a.csv", kRecordA);
  const Result r = Run({"A.CSV"});
  EXPECT_EQ(r.out, Console("A.CSV\n"));
  EXPECT_EQ(r.err, "Input and output filenames (A.csv) are the same.");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("a.csv"), kRecordA);
}

// A table's name that is the input's 8.3 short name, in another letter
// case, names the input: it is refused, and the input left as it was.
TEST_F(CliTest, ShortNameOfTheInputOnWindows) {
  if (WindowsExe() == nullptr) GTEST_SKIP() << "needs 8.3 short names";
  Write("table.csvdata", kRecordA);
  // The short name, as `dir /x` shows it before the long one.
  const Result dir = Collect(
      StartCommand({"wine", "cmd", "/c", "dir", "/x", "table.csvdata"}));
  const size_t at = dir.out.find(" table.csvdata");
  ASSERT_NE(at, std::string::npos) << dir.out;
  const size_t begin = dir.out.rfind(' ', at - 1) + 1;
  const std::string short_name = dir.out.substr(begin, at - begin);
  ASSERT_EQ(short_name.substr(short_name.size() - 4), ".CSV") << short_name;
  const std::string output = short_name.substr(0, short_name.size() - 3) + "csv";
  const Result r = Run({short_name});
  EXPECT_EQ(r.err, "Input and output filenames (" + output + ") are the same.");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("table.csvdata"), kRecordA);
}

// The bundled examples convert to the tables kept beside the tests.
TEST_F(CliTest, BundledExamples) {
  for (const char* name : {"example", "hd_example"}) {
    Write(std::string(name) + ".day",
          ReadFile(std::string(READZEMLO_EXAMPLES) + "/" + name + ".day"));
  }
  const Result r = Run({"example.day", "hd_example.day"});
  EXPECT_EQ(r.status, 0);
  for (const char* name : {"example", "hd_example"}) {
    EXPECT_EQ(Read(std::string(name) + ".csv"),
              ReadFile(std::string(READZEMLO_GOLDEN) + "/" + name + ".csv"))
        << name;
  }
}

// The binary without arguments on a pseudo-terminal, and what it printed.
struct Terminal {
  pid_t pid = -1;
  int master = -1;
  std::string seen;

  // Reads until `want` has been printed, the child closes the terminal, or
  // ten seconds pass; true when `want` came.
  bool ReadUntil(const std::string& want) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find(want) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[256];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
      }
    }
    return seen.find(want) != std::string::npos;
  }
  tcflag_t LocalModes() const {
    struct termios t;
    return tcgetattr(master, &t) == 0 ? t.c_lflag : 0;
  }
};

Terminal StartOnTerminal(const std::string& dir,
                         const std::vector<std::string>& args = {}) {
  Terminal t;
  t.pid = forkpty(&t.master, nullptr, nullptr, nullptr);
  if (t.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<const char*> argv = BinaryCommand();
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  return t;
}

// On a terminal the run waits for one key, needs no Enter, echoes nothing
// and leaves the terminal as it found it.
TEST_F(CliTest, KeyWaitOnTerminal) {
  SKIP_UNDER_WINE("a pseudo-terminal is no Windows console");
  Terminal t = StartOnTerminal(dir_);
  ASSERT_GE(t.pid, 0);
  ASSERT_TRUE(t.ReadUntil("Using default name:example.day")) << t.seen;
  // The wait has begun once line mode and echo are off.
  EXPECT_TRUE(
      WaitUntil([&] { return (t.LocalModes() & (ICANON | ECHO)) == 0; }));
  // The run still waits, blocked in a read of the terminal: the key has
  // not come.
#ifdef READZEMLO_EMULATOR
  // The emulator's calls are the host's, numbered as the host numbers them:
  // there only time can show the run does not end on its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
#else
  EXPECT_TRUE(WaitUntilInCall(t.pid, std::to_string(SYS_read) + " 0x0 "))
      << ReadFile("/proc/" + std::to_string(t.pid) + "/syscall");
#endif
  int wstatus = 0;
  EXPECT_EQ(waitpid(t.pid, &wstatus, WNOHANG), 0);
  EXPECT_EQ(t.LocalModes() & (ICANON | ECHO), 0u);
  ASSERT_EQ(write(t.master, "k", 1), 1);
  t.ReadUntil("never printed");  // drains until the child closes the pty
  ASSERT_EQ(waitpid(t.pid, &wstatus, 0), t.pid);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  EXPECT_EQ(t.seen.find('k'), std::string::npos) << "the key was echoed";
  EXPECT_EQ(t.LocalModes() & (ICANON | ECHO), ICANON | ECHO);
  close(t.master);
}

// Asked for help on a terminal, the run prints it and ends: no key wait,
// and the terminal's modes untouched.
TEST_F(CliTest, HelpOnTerminalWaitsForNoKey) {
  SKIP_UNDER_WINE("a pseudo-terminal is no Windows console");
  Terminal t = StartOnTerminal(dir_, {"--help"});
  ASSERT_GE(t.pid, 0);
  t.ReadUntil("never printed");  // drains until the child closes the pty
  int wstatus = 0;
  const bool ended =
      WaitUntil([&] { return waitpid(t.pid, &wstatus, WNOHANG) == t.pid; });
  if (!ended) {
    kill(t.pid, SIGKILL);
    waitpid(t.pid, &wstatus, 0);
  }
  EXPECT_TRUE(ended) << "still waiting after: " << t.seen;
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  EXPECT_NE(t.seen.find("Using default name:example.day"), std::string::npos);
  EXPECT_EQ(t.LocalModes() & (ICANON | ECHO), ICANON | ECHO);
  close(t.master);
}

// Killed while it waits for the key: the terminal gets its echo and line
// mode back.
TEST_F(CliTest, InterruptDuringKeyWaitRestoresTheTerminal) {
  SKIP_UNDER_WINE("a pseudo-terminal is no Windows console");
  Terminal t = StartOnTerminal(dir_);
  ASSERT_GE(t.pid, 0);
  ASSERT_TRUE(t.ReadUntil("Using default name:example.day")) << t.seen;
  // The settings change right after the text: wait for them, not a guess.
  WaitUntil([&] { return (t.LocalModes() & ECHO) == 0; });
  ASSERT_EQ(t.LocalModes() & (ICANON | ECHO), 0u);
  kill(t.pid, SIGTERM);
  int wstatus = 0;
  ASSERT_EQ(waitpid(t.pid, &wstatus, 0), t.pid);
  EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGTERM);
  EXPECT_EQ(t.LocalModes() & (ICANON | ECHO), ICANON | ECHO);
  close(t.master);
}

}  // namespace
