// What differs between Linux and Windows, behind one small seam: starting
// the process safely, opening and identifying files, the output being
// written (which a failure or an interrupt removes), the console and the key
// wait. Names are UTF-8 (on Linux, whatever bytes the system passed).
#ifndef READZEMLO_CLI_PLATFORM_H_
#define READZEMLO_CLI_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Why a call on a file failed: the system's error code (errno, or
// GetLastError's), or one of the tool's own, below 0.
constexpr int kNotAFile = -1;  // a FIFO, a device or a socket
constexpr int kOtherRun = -2;  // another run is writing that table
constexpr int kReadOnly = -3;  // marked read-only (Windows)
// A lock that another run or another program may hold: a network file
// system answers for both alike (POSIX only).
constexpr int kLockedByAnother = -4;
constexpr int kNothingWritten = -5;  // a write took no byte, with no reason
constexpr int kIsInput = -6;  // CreateOutput's name is the input; no reason

// An open day file, read with ReadInput; the seam keeps its handle.
struct InputFile;

// An output being written, with WriteOutput, then SealOutput where it is
// rewritable; the seam keeps its handle.
struct OutputFile;

// Called first in main(): no closed standard descriptor can take a file's
// place, failed writes fail rather than end the process, and an interrupt
// removes the pending output. False if the process cannot run safely.
bool StartProcess();

// The command line as UTF-8 strings, the program's name first.
std::vector<std::string> Arguments(int argc, char** argv);

// True when the system finds an entry named `name`: a file, a folder, a
// device or a link, even a broken one. False where it finds none or cannot
// look, where no file could be opened under that name either.
bool NameExists(const std::string& name);

// True where the system's users ask a console program for its help with
// "/?" (Windows); elsewhere "/?" is a name like any other.
bool TakesSlashHelp();

// Opens `name` for binary reading if it is a regular file; directories,
// FIFOs and devices are refused unopened. Null with `*error` set.
InputFile* OpenInput(const std::string& name, int* error);

// Its length when it was opened.
uint64_t InputSize(const InputFile* input);

// Its first read found none of its bytes in the system's cache: the run
// meets its inputs cold, as after a restart. Never on Windows.
bool InputCameCold(const InputFile* input);

// Why the last ReadInput failed.
int InputError(const InputFile* input);

// One read of up to `size` bytes: the count read, 0 at the end, -1 on an
// error.
int64_t ReadInput(InputFile* input, uint8_t* dst, size_t size);

// Moves `input` back to its first byte, to be read again; false if it
// cannot be.
bool RewindInput(InputFile* input);

// Closes and frees `input`.
void CloseInput(InputFile* input);

// Asks the system to fetch the first `most` bytes of `name` into its cache,
// for a turn still to come; returns at once. Opens only a regular file, reads
// no byte of it, and does nothing on Windows.
void HintInput(const std::string& name, uint64_t most);

// The output being written. CreateOutput makes a file the one pending
// output; until KeepOutput or DiscardOutput, an interrupt discards it. Only
// one output is pending at a time.

// Opens `name`, pending, for the table of `input`: created, or written over
// once known not to be `input` under any name nor another run's table.
// Null with `*error` set, kIsInput where `name` is the input itself.
OutputFile* CreateOutput(const std::string& name, const InputFile* input,
                         int* error);

// A file on disk, whose start can be written over; not a pipe or a device.
bool OutputRewritable(const OutputFile* output);

// Why the last call on `output` failed.
int OutputError(const OutputFile* output);

// Writes all `size` bytes after those written before; false if they could
// not be.
bool WriteOutput(OutputFile* output, const char* data, size_t size);

// Seals a rewritable output: ends it where the writes ended, cutting off the
// rest of an earlier file, then writes `size` bytes of `header_line` (0 for
// none) over its first bytes; false if that failed.
bool SealOutput(OutputFile* output, const char* header_line, size_t size);

// After a write or seal of `output` failed for want of room (a full disk, a
// quota) while an earlier file was written over in place: empties it, to be
// written again from its start as if emptied first. False otherwise.
bool EmptyToWriteAgain(OutputFile* output);

// Closes the whole output and keeps it: nothing removes it any more. 0, or
// why the close failed, and the output is then discarded. Frees `output`.
int KeepOutput(OutputFile* output);

// Closes and discards the output: removes its name if that still names this
// very file (a link stays); where it cannot be removed, cuts that very file
// to nothing. Nothing else is ever removed or cut. Frees `output`.
void DiscardOutput(OutputFile* output);

// Why a call failed, in one line of the user's words.
std::string ReasonText(int error);

// The processors this process may run on (1 when that cannot be told): two
// threads pay only with two of them.
int UsableProcessors();

// A lock, and a condition that its holder waits on until another thread
// wakes it: the system's own.
struct Monitor;
Monitor* MakeMonitor();
void FreeMonitor(Monitor* monitor);
void Enter(Monitor* monitor);
void Leave(Monitor* monitor);
// Called in the monitor: leaves it until woken (or for no reason; check
// again), then enters it again.
void Wait(Monitor* monitor);
void WakeAll(Monitor* monitor);

// Starts `run(arg)` on a thread of its own, with the interrupts left to the
// main thread; false if no thread can be had. JoinThread waits for it. Every
// thread of the run starts here.
bool StartThread(void (*run)(void*), void* arg, void** thread);
void JoinThread(void* thread);

// Ends a thread that waits in `monitor` until `*stop`: sets it there, wakes
// the thread and waits for it to end.
inline void StopThread(Monitor* monitor, bool* stop, void* thread) {
  Enter(monitor);
  *stop = true;
  Leave(monitor);
  WakeAll(monitor);
  JoinThread(thread);
}

// Console text on standard output and standard error.
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

// Waits for one key press on a console, read without echo and discarded;
// returns at once when standard input is not a console.
void WaitForKey();

}  // namespace platform

#endif  // READZEMLO_CLI_PLATFORM_H_
