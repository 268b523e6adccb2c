// Reading ahead for a run that meets its inputs cold (their bytes not in the
// system's cache, as after a restart): while one table converts, the system
// is asked to fetch the next inputs of the walk, so that the disk works on
// several at once. Each input is still read only at its turn, and is what it
// is then: the system's cache always holds what is on disk.
#ifndef READZEMLO_CLI_READ_AHEAD_H_
#define READZEMLO_CLI_READ_AHEAD_H_

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

struct ReadAhead;

// Reads ahead over `names`, which are converted from the last to names[1]
// and must outlive it. A warm run starts nothing and pays nothing.
ReadAhead* MakeReadAhead(const std::vector<std::string>* names);

// At names[n]'s turn: once `cold` has been true for any turn, the next
// inputs after names[n] not yet asked for are hinted, from a thread of its
// own, so that the run never waits on a hint.
void ReadAheadOf(ReadAhead* ahead, size_t n, bool cold);

// Ends the thread, if one was started, and frees `ahead`.
void FreeReadAhead(ReadAhead* ahead);

}  // namespace cli

#endif  // READZEMLO_CLI_READ_AHEAD_H_
