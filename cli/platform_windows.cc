// The platform seam on Windows: wide-character file names, file identity by
// volume serial and file index, wildcard expansion, the output that a
// console interrupt removes, console text and the console key wait.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "cli/platform.h"
#include "cli/windows_rules.h"

// The C runtime's split of the wide command line (msvcrt.dll), the one it
// makes for a program that starts at wmain; the runtime's headers do not
// declare it. No wildcards expanded: AppendExpanded does that.
struct CrtStartupInfo {
  int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                              int expand_wildcards, CrtStartupInfo* start);

namespace platform {

struct InputFile {
  HANDLE handle;
  uint64_t size;  // its length when it was opened
  int error;
};

struct OutputFile {
  HANDLE handle;  // the pending output's, which g_output holds too
  bool rewritable;
  int error;
};

namespace {

// The file's 64-bit index within its volume, asked of the file system
// alone; the volume is left 0.
bool FileIndexOf(HANDLE handle, FileId* id) {
  FILE_INTERNAL_INFORMATION info;
  IO_STATUS_BLOCK status;
  if (!NT_SUCCESS(NtQueryInformationFile(handle, &status, &info, sizeof info,
                                         FileInternalInformation))) {
    return false;
  }
  *id = {0, 0, static_cast<uint64_t>(info.IndexNumber.QuadPart)};
  return true;
}

// The volume's serial number, which GetFileInformationByHandle asks of the
// volume, at far greater cost (under Wine, hundreds of microseconds).
bool VolumeOf(HANDLE handle, uint64_t* volume) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  *volume = info.dwVolumeSerialNumber;
  return true;
}

// The 128-bit id with its volume (Windows 8 and later), which ReFS gives
// where its 64-bit index cannot.
bool FileId128Of(HANDLE handle, FileId* id) {
  FILE_ID_INFO info;
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) {
    return false;
  }
  uint64_t half[2];
  static_assert(sizeof half == sizeof info.FileId.Identifier);
  std::memcpy(half, info.FileId.Identifier, sizeof half);
  *id = {info.VolumeSerialNumber, half[1], half[0]};
  return true;
}

// The file's path on its volume, every link and letter case resolved as the
// file system has them; empty where it cannot be told.
std::wstring FinalName(HANDLE handle) {
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_NT;
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, &name[0], MAX_PATH, kFlags);
  if (length >= MAX_PATH) {
    name.resize(length);
    length = GetFinalPathNameByHandleW(handle, &name[0], length, kFlags);
  }
  name.resize(length < name.size() ? length : 0);
  return name;
}

// True when two open files are one file. The 64-bit index is asked first,
// of the file system alone: two that differ are two files, and only equal
// ones cost the volumes' serial numbers. Where that cannot tell (some
// network redirectors give index 0 for every file), the 128-bit id decides,
// and where that is missing too, the files' final paths: one path is one
// file, while two links of one file then pass for two.
bool AreOneFile(HANDLE a, HANDLE b) {
  FileId first, second;
  if (FileIndexOf(a, &first) && FileIndexOf(b, &second)) {
    const Sameness sameness = CompareFileIds(first, second);
    if (sameness == Sameness::kDifferent) return false;
    if (sameness == Sameness::kSame && VolumeOf(a, &first.volume) &&
        VolumeOf(b, &second.volume)) {
      return first.volume == second.volume;
    }
  }
  if (FileId128Of(a, &first) && FileId128Of(b, &second)) {
    const Sameness sameness = CompareFileIds(first, second);
    if (sameness != Sameness::kUnknown) return sameness == Sameness::kSame;
  }
  const std::wstring name = FinalName(a);
  return !name.empty() && name == FinalName(b);
}

// True when `name` is the open file `handle`: asked of an output name that
// could not be opened, which may be a read-only input under another name,
// and of a table about to be removed.
bool NamesFile(const std::wstring& name, HANDLE handle) {
  HANDLE other = CreateFileW(
      name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool same = AreOneFile(other, handle);
  CloseHandle(other);
  return same;
}

// A thread of StartThread's, listed from its start until it is joined.
struct Thread {
  HANDLE handle;
  void (*run)(void*);
  void* arg;
  Thread* next;
};

DWORD WINAPI RunThread(LPVOID thread) {
  auto* t = static_cast<Thread*>(thread);
  t->run(t->arg);
  return 0;
}

// What the console control handler may have to undo is kept by three
// owners below. The handler runs on a thread of its own while the main
// thread may still write, and needs all three at once: one lock guards
// them all, taken by every change and held by the handler until the
// process is gone.
CRITICAL_SECTION g_lock;

struct Locked {
  Locked() { EnterCriticalSection(&g_lock); }
  ~Locked() { LeaveCriticalSection(&g_lock); }
};

// The pending output. Its handle is held until it is kept or discarded, so
// that whatever removes it goes through the handle, never by name: a file
// that took the name meanwhile is left alone.
struct PendingOutput {
  std::wstring name;
  HANDLE handle = nullptr;  // null while none is pending
};
PendingOutput g_output;

// The console input mode that the key wait changed, to be put back.
struct ConsoleMode {
  HANDLE input = nullptr;
  DWORD saved = 0;
  bool changed = false;
};
ConsoleMode g_console;

// Every thread that may write the output: the main thread and those
// StartThread runs.
struct Writers {
  HANDLE main_thread = nullptr;
  Thread* threads = nullptr;
};
Writers g_writers;

// Marks the pending output for deletion, which takes the name it was opened
// by once its last handle closes: only while that name is still this very
// file, and a file itself, not a link (whose target is not removed either),
// a directory or a device. False where it is to be cut instead, as where
// the handle lacks DELETE access.
bool MarkForDeletion() {
  const DWORD attributes = GetFileAttributesW(g_output.name.c_str());
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY |
                              FILE_ATTRIBUTE_REPARSE_POINT |
                              FILE_ATTRIBUTE_DEVICE;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kNotAFile) ||
      !NamesFile(g_output.name, g_output.handle)) {
    return false;
  }
  FILE_DISPOSITION_INFO info = {TRUE};
  return SetFileInformationByHandle(g_output.handle, FileDispositionInfo,
                                    &info, sizeof info) != 0;
}

// Cuts an open file to no bytes; false if it cannot be (a view of it is
// mapped into memory). A failed table is cut where it cannot be removed
// (another program holds it open without sharing deletion, as many viewers
// and log tools hold the old table, or its name now names another file or a
// link): not even the header line is left, so it cannot pass for a table.
bool CutToNothing(HANDLE handle) {
  FILE_END_OF_FILE_INFO end = {};
  return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end,
                                    sizeof end) != 0;
}

// Ends every thread that may write the output and waits until each is gone,
// its writes with it: a write still under way could otherwise land after
// the output is cut. Called with the lock held, so no thread starts
// meanwhile; the process ends right after, so what they held does not
// matter, as long as nothing after this takes a lock of the C runtime or
// the heap.
void EndWriters() {
  TerminateThread(g_writers.main_thread, STATUS_CONTROL_C_EXIT);
  for (Thread* t = g_writers.threads; t != nullptr; t = t->next) {
    TerminateThread(t->handle, STATUS_CONTROL_C_EXIT);
  }
  WaitForSingleObject(g_writers.main_thread, INFINITE);
  for (Thread* t = g_writers.threads; t != nullptr; t = t->next) {
    WaitForSingleObject(t->handle, INFINITE);
  }
}

// Ctrl-C, Ctrl-Break, a closed console window, logoff and shutdown: remove
// the pending output (or, where it cannot be removed, cut it to nothing),
// put the console input mode back, and end as a program stopped by Ctrl-C
// does, never with 0.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(&g_lock);  // held until the process is gone
  // The handle is marked, and the file goes when the process ends.
  if (g_output.handle != nullptr && !MarkForDeletion()) {
    // Cut through the handle instead. The writers go first, or their next
    // write would fill it again.
    EndWriters();
    CutToNothing(g_output.handle);
  }
  if (g_console.changed) SetConsoleMode(g_console.input, g_console.saved);
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      &wide[0], n);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                          nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                      &utf8[0], n, nullptr, nullptr);
  return utf8;
}

// A UTF-8 name in the form the wide-character calls take at any length.
std::wstring SystemName(const std::string& utf8) {
  return ExtendedLengthPath(Widen(utf8));
}

// Opens `name` as a table, creating it if missing but never truncating it
// (it may be the input under another name); `*existed` tells whether it was
// there, `*error` why it failed. It shares what the C runtime's fopen
// shares, reading and writing: a program that holds the earlier table open
// for writing, sharing both, lets it be written, as it lets any converter.
// DELETE lets a failure or an interrupt mark the open file for deletion. A
// reader that holds the old table without sharing deletion refuses it, and
// so does a folder where the user may write but not delete; then the table
// is still written, and a failure or an interrupt cuts it to no bytes
// instead.
HANDLE OpenTableFile(const std::wstring& name, bool* existed, DWORD* error) {
  for (const DWORD access :
       {DWORD{GENERIC_WRITE | DELETE}, DWORD{GENERIC_WRITE}}) {
    HANDLE handle = CreateFileW(name.c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    *error = GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
      *existed = *error == ERROR_ALREADY_EXISTS;
      return handle;
    }
    if (!RetryWithoutDelete(*error)) break;
  }
  return INVALID_HANDLE_VALUE;
}

// The byte a run of ReadZemlo locks in the table it writes, the same as on
// POSIX: far past any table's end, where no other program locks it alone.
// The system lets go of it when the handle closes, however the run ends.
constexpr uint64_t kRunLockAt = uint64_t{1} << 62;

// Where a byte lock starts: `at`, as LockFileEx and UnlockFileEx take it.
OVERLAPPED At(uint64_t at) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(at);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  return where;
}

// Locks the one byte at `at` for this handle alone, not waiting; false with
// the system's reason if another handle holds a lock over it.
bool LockByte(HANDLE handle, uint64_t at) {
  OVERLAPPED where = At(at);
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    0, 1, 0, &where) != 0;
}

void UnlockByte(HANDLE handle, uint64_t at) {
  OVERLAPPED where = At(at);
  UnlockFileEx(handle, 0, 1, 0, &where);
}

// Locks the run's byte of the table open as `handle`: 0, or kOtherRun where
// another run of ReadZemlo is writing the table. A lock of another program's
// is none of the tool's business: one that covers the run's byte covers a
// neighbour too (a program locks every byte of a file it updates), while a
// run locks that byte alone. The table is then written as by a converter
// that takes no lock; so it is where the file system keeps no locks.
int LockTable(HANDLE handle) {
  if (LockByte(handle, kRunLockAt) || GetLastError() != ERROR_LOCK_VIOLATION) {
    return 0;
  }
  for (const uint64_t neighbour : {kRunLockAt - 1, kRunLockAt + 1}) {
    if (!LockByte(handle, neighbour)) return 0;
    UnlockByte(handle, neighbour);
  }
  return kOtherRun;
}

// Why a table could not be opened: a read-only file refuses access as a
// folder does, but is worth its own words; a run of ReadZemlo writing it
// holds it without sharing deletion, a sharing violation as another
// program's, and is asked for its lock through a handle that shares all.
int OpenError(const std::wstring& name, DWORD error) {
  if (error == ERROR_SHARING_VIOLATION) {
    HANDLE other = CreateFileW(
        name.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return static_cast<int>(error);
    const int locked = LockTable(other);  // let go with the handle
    CloseHandle(other);
    return locked != 0 ? locked : static_cast<int>(error);
  }
  if (error != ERROR_ACCESS_DENIED) return static_cast<int>(error);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & FILE_ATTRIBUTE_READONLY) &&
                         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  return read_only ? kReadOnly : static_cast<int>(error);
}

// The system's reason for the last failed call.
int LastError() { return static_cast<int>(GetLastError()); }

// Windows shells pass wildcards through: expand each argument holding * or
// ? to the names it matches, in the order the system lists them, keeping
// the directory part. The system also matches the pattern against each
// file's 8.3 short name ("*.day" finds "b.dayz" as "B~1.DAY"), so only the
// long names that match it are kept. An argument that matches nothing stays
// as it is. "/?" is the help switch, never the root folder's one-letter
// names: no file name holds a "?".
void AppendExpanded(const std::wstring& argument,
                    std::vector<std::string>* args) {
  if (argument == L"/?" ||
      argument.find_first_of(L"*?") == std::wstring::npos) {
    args->push_back(Narrow(argument));
    return;
  }
  const size_t slash = argument.find_last_of(L"\\/:");
  std::wstring directory;
  if (slash != std::wstring::npos) directory = argument.substr(0, slash + 1);
  const std::wstring pattern = argument.substr(directory.size());
  const size_t before = args->size();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(ExtendedLengthPath(argument).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L".." && MatchesWildcard(pattern, name)) {
        args->push_back(Narrow(directory + name));
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  if (args->size() == before) args->push_back(Narrow(argument));
}

// WriteFile of all `size` bytes at the handle's position: 0, or why not.
int WriteWhole(HANDLE handle, const char* data, size_t size) {
  while (size != 0) {
    DWORD written = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(handle, data, ask, &written, nullptr)) return LastError();
    if (written == 0) return kNothingWritten;  // the last error is older
    data += written;
    size -= written;
  }
  return 0;
}

// A standard handle for console text, and whether it is a console, asked
// once: asking costs a call into the system (under Wine, tens of
// microseconds where it is no console), and the handles do not change.
struct ConsoleText {
  HANDLE handle;
  bool console;
};

ConsoleText ConsoleTextOf(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return {nullptr, false};
  }
  return {handle, GetConsoleMode(handle, &mode) != 0};
}

void WriteHandle(const ConsoleText& out, const std::string& text) {
  HANDLE handle = out.handle;
  if (handle == nullptr) return;
  if (out.console) {  // names in any script, whatever the code page
    const std::wstring wide = Widen(text);
    DWORD written;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                  &written, nullptr);
    return;
  }
  // Redirected to a file or a pipe, text ends its lines in CR LF, as a
  // Windows program's text output does: batch files and older tools that
  // read such logs expect it. It stays UTF-8 whatever the console's code
  // page, which would lose every character outside it.
  std::string lines;
  lines.reserve(text.size() + 4);
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  WriteWhole(handle, lines.data(), lines.size());
}

bool MoveTo(HANDLE handle, uint64_t at) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(at);
  return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != 0;
}

// Notes `error` as why the last call on `output` failed; true if none.
bool Succeeded(OutputFile* output, int error) {
  if (error != 0) output->error = error;
  return error == 0;
}

}  // namespace

bool StartProcess() {
  InitializeCriticalSection(&g_lock);
  // A handle of the main thread that other threads can use: the handler
  // may have to stop it.
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                       GetCurrentProcess(), &g_writers.main_thread, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  // A missing standard handle needs nothing: console text then goes nowhere,
  // since it is written to the handles, never to descriptor numbers. An
  // inherited "ignore Ctrl-C" stays in force: the handler is not called.
  return SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

std::vector<std::string> Arguments(int, char**) {
  // The wide command line, split as the C runtime splits it for wmain: argv
  // holds names in the ANSI code page, which loses every character outside
  // it. CommandLineToArgvW would cost an import of SHELL32, which loads
  // USER32, and a process with USER32 loaded gets no console event at
  // logoff or shutdown.
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  CrtStartupInfo start = {};
  std::vector<std::string> args;
  if (__wgetmainargs(&count, &wide, &environment, 0, &start) != 0 ||
      wide == nullptr) {
    return args;
  }
  for (int i = 0; i < count; ++i) {
    if (i == 0) {
      args.push_back(Narrow(wide[0]));
    } else {
      AppendExpanded(wide[i], &args);
    }
  }
  return args;
}

bool NameExists(const std::string& name) {
  return GetFileAttributesW(SystemName(name).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

bool TakesSlashHelp() { return true; }

InputFile* OpenInput(const std::string& name, int* error) {
  HANDLE handle = CreateFileW(SystemName(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = LastError();
    return nullptr;
  }
  // Only files on disk: consoles, NUL, pipes and other devices are refused.
  LARGE_INTEGER size;
  *error = 0;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    *error = kNotAFile;
  } else if (!GetFileSizeEx(handle, &size)) {
    *error = LastError();
  }
  if (*error != 0) {
    CloseHandle(handle);
    return nullptr;
  }
  return new InputFile{handle, static_cast<uint64_t>(size.QuadPart), 0};
}

uint64_t InputSize(const InputFile* input) { return input->size; }
bool InputCameCold(const InputFile*) { return false; }
int InputError(const InputFile* input) { return input->error; }

void HintInput(const std::string&, uint64_t) {}

int64_t ReadInput(InputFile* input, uint8_t* dst, size_t size) {
  DWORD got = 0;
  const DWORD ask = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(input->handle, dst, ask, &got, nullptr)) {
    input->error = LastError();
    return -1;
  }
  return got;
}

bool RewindInput(InputFile* input) { return MoveTo(input->handle, 0); }

void CloseInput(InputFile* input) {
  CloseHandle(input->handle);
  delete input;
}

OutputFile* CreateOutput(const std::string& name, const InputFile* input,
                         int* error) {
  const std::wstring wide = SystemName(name);
  HANDLE in = input->handle;
  // The open may wait (another program's oplock broken, a file server slow
  // to answer), outside the console handler's lock: an interrupt meanwhile
  // ends the run with nothing pending, and the earlier table as it was. An
  // earlier file is asked only what its handle tells, never looked up by
  // name again; whether the name is a link is asked only if it is to be
  // removed.
  bool existed = false;
  DWORD open_error = 0;
  HANDLE handle = OpenTableFile(wide, &existed, &open_error);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = OpenError(wide, open_error);
    if (NamesFile(wide, in)) *error = kIsInput;
    return nullptr;
  }
  // A device is written to in order, never identified, locked nor emptied.
  const bool disk = !existed || GetFileType(handle) == FILE_TYPE_DISK;
  if (existed && disk && AreOneFile(handle, in)) {
    CloseHandle(handle);
    *error = kIsInput;
    return nullptr;
  }
  int refused = disk ? LockTable(handle) : 0;
  // An earlier table is emptied before a byte of it is written over, as the
  // C runtime's open empties it, and refused untouched where it cannot be:
  // a viewer that has it mapped into memory keeps it from being cut shorter
  // or removed, and a table written over in place would keep its tail.
  if (refused == 0 && existed && disk && !CutToNothing(handle)) {
    refused = LastError();
  }
  if (refused != 0) {
    CloseHandle(handle);
    *error = refused;
    return nullptr;
  }
  {
    Locked locked;  // from here an interrupt discards it
    g_output.name = wide;
    g_output.handle = handle;
  }
  return new OutputFile{handle, disk, 0};
}

bool OutputRewritable(const OutputFile* output) { return output->rewritable; }
int OutputError(const OutputFile* output) { return output->error; }

bool WriteOutput(OutputFile* output, const char* data, size_t size) {
  return Succeeded(output, WriteWhole(output->handle, data, size));
}

// An earlier table was emptied when it was opened: nothing is left to cut.
bool SealOutput(OutputFile* output, const char* header_line, size_t size) {
  HANDLE handle = output->handle;
  if (size == 0) return true;
  // Moved to, rather than written at through an OVERLAPPED offset, which
  // Wine answers with one more call into its server.
  if (!MoveTo(handle, 0)) return Succeeded(output, LastError());
  return Succeeded(output, WriteWhole(handle, header_line, size));
}

// Nothing is ever written over in place: an earlier table was emptied when
// it was opened.
bool EmptyToWriteAgain(OutputFile*) { return false; }

// The handle is closed in the lock, as the handler holds it. Nothing is
// lost by not asking the close: on Windows it reports no failed write,
// every write has already reported its own.
int KeepOutput(OutputFile* output) {
  {
    Locked locked;
    g_output.handle = nullptr;
    CloseHandle(output->handle);
  }
  delete output;
  return 0;
}

void DiscardOutput(OutputFile* output) {
  {
    Locked locked;
    // No writer is left: the run removes an output only once its writes end.
    if (!MarkForDeletion()) CutToNothing(g_output.handle);
    g_output.handle = nullptr;
    CloseHandle(output->handle);
  }
  delete output;
}

int UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    return 1;
  }
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

struct Monitor {
  SRWLOCK lock;
  CONDITION_VARIABLE condition;
};

Monitor* MakeMonitor() {
  return new Monitor{SRWLOCK_INIT, CONDITION_VARIABLE_INIT};
}

// Neither needs freeing on Windows.
void FreeMonitor(Monitor* monitor) { delete monitor; }

void Enter(Monitor* monitor) { AcquireSRWLockExclusive(&monitor->lock); }
void Leave(Monitor* monitor) { ReleaseSRWLockExclusive(&monitor->lock); }
void Wait(Monitor* monitor) {
  SleepConditionVariableSRW(&monitor->condition, &monitor->lock, INFINITE, 0);
}
void WakeAll(Monitor* monitor) {
  WakeAllConditionVariable(&monitor->condition);
}

bool StartThread(void (*run)(void*), void* arg, void** thread) {
  auto* t = new (std::nothrow) Thread{nullptr, run, arg, nullptr};
  if (t == nullptr) return false;
  // Listed before it runs, so that an interrupt can stop it.
  t->handle = CreateThread(nullptr, 0, RunThread, t, CREATE_SUSPENDED, nullptr);
  if (t->handle == nullptr) {
    delete t;
    return false;
  }
  {
    Locked locked;
    t->next = g_writers.threads;
    g_writers.threads = t;
  }
  ResumeThread(t->handle);
  *thread = t;
  return true;
}

void JoinThread(void* thread) {
  auto* t = static_cast<Thread*>(thread);
  WaitForSingleObject(t->handle, INFINITE);
  {
    Locked locked;
    Thread** link = &g_writers.threads;
    while (*link != t) link = &(*link)->next;
    *link = t->next;
  }
  CloseHandle(t->handle);
  delete t;
}

void WriteOut(const std::string& text) {
  static const ConsoleText out = ConsoleTextOf(STD_OUTPUT_HANDLE);
  WriteHandle(out, text);
}

void WriteErr(const std::string& text) {
  static const ConsoleText err = ConsoleTextOf(STD_ERROR_HANDLE);
  WriteHandle(err, text);
}

void WaitForKey() {
  // GetConsoleMode fails for pipes, files and NUL, for which _isatty would
  // wrongly say yes: only a real console waits.
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &saved)) return;
  {
    Locked locked;  // an interrupt from here on puts the mode back
    g_console = {input, saved, true};
  }
  // Without processed input Ctrl-C comes as a key, as it does on a terminal
  // in raw mode: it ends the wait and the run goes on.
  SetConsoleMode(input, saved & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                  ENABLE_PROCESSED_INPUT));
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) break;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (record.EventType == KEY_EVENT && key.bKeyDown &&
        EndsKeyWait(key.wVirtualKeyCode)) {
      break;
    }
  }
  Locked locked;
  SetConsoleMode(input, saved);
  g_console.changed = false;
}

}  // namespace platform
