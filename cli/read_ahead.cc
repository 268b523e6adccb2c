// Reading ahead: the inputs to come hinted to the system from a thread of
// their own.
#include "cli/read_ahead.h"

#include <cstdint>

#include "cli/platform.h"

namespace cli {

// How far: the next kAheadFiles inputs, the first kAheadBytes of each,
// which hold a real day file whole; the system reads a bigger one ahead as
// it is read.
constexpr size_t kAheadFiles = 16;
constexpr uint64_t kAheadBytes = 1 << 20;

struct ReadAhead {
  const std::vector<std::string>* names;
  platform::Monitor* monitor;
  void* thread;  // null until the run first meets a cold input
  // In the monitor: names[wanted..] are to be hinted, names[hinted..] are.
  size_t wanted;
  size_t hinted;
  bool stop;
};

namespace {

// Hints each name as it is wanted, until told to stop. The hints' own work
// (the system's pages set up, reads started) runs beside the conversion,
// not in the main thread.
void RunHints(void* arg) {
  auto* ahead = static_cast<ReadAhead*>(arg);
  platform::Enter(ahead->monitor);
  for (;;) {
    while (!ahead->stop && ahead->hinted <= ahead->wanted) {
      platform::Wait(ahead->monitor);
    }
    if (ahead->stop) break;
    const size_t next = --ahead->hinted;
    platform::Leave(ahead->monitor);
    platform::HintInput((*ahead->names)[next], kAheadBytes);
    platform::Enter(ahead->monitor);
  }
  platform::Leave(ahead->monitor);
}

}  // namespace

ReadAhead* MakeReadAhead(const std::vector<std::string>* names) {
  return new ReadAhead{names, nullptr, nullptr, names->size(), names->size(),
                       false};
}

void ReadAheadOf(ReadAhead* ahead, size_t n, bool cold) {
  if (ahead->monitor == nullptr) {
    if (!cold || n <= 1) return;  // warm, or nothing to come
    ahead->monitor = platform::MakeMonitor();
    ahead->hinted = n;  // names[n] is being read already
    if (!platform::StartThread(RunHints, ahead, &ahead->thread)) {
      ahead->thread = nullptr;  // and the run goes on without hints
    }
  }
  if (ahead->thread == nullptr) return;
  const size_t wanted = n > kAheadFiles ? n - kAheadFiles : 1;
  platform::Enter(ahead->monitor);
  const bool more = wanted < ahead->wanted;
  if (more) ahead->wanted = wanted;
  platform::Leave(ahead->monitor);
  if (more) platform::WakeAll(ahead->monitor);
}

void FreeReadAhead(ReadAhead* ahead) {
  if (ahead->thread != nullptr) {
    platform::StopThread(ahead->monitor, &ahead->stop, ahead->thread);
  }
  platform::FreeMonitor(ahead->monitor);
  delete ahead;
}

}  // namespace cli
