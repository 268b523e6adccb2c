// Decisions of the Windows seam that need no system to make: path forms,
// wildcards, file identity, which open to try next and which keys end the
// key wait. Windows only; kept apart from the rest of the seam so that a
// test under Wine can check each case by case, even where Wine itself never
// meets the case (long paths refused, ids missing, modifier keys).
#ifndef READZEMLO_CLI_WINDOWS_RULES_H_
#define READZEMLO_CLI_WINDOWS_RULES_H_

#include <cstdint>
#include <string>

namespace platform {

// Windows refuses names whose full path has MAX_PATH (260) characters or
// more unless they come in the extended-length form, which the system takes
// literally. `full` is what GetFullPathNameW makes of `path`: while both
// are short, `path` is returned as it is; else `full` as "\\?\C:\..." or, for
// a share, "\\?\UNC\server\...". Paths in a "\\?\" or "\\.\" form stay.
std::wstring ExtendedLengthForm(const std::wstring& path,
                                const std::wstring& full);

// ExtendedLengthForm of `path` and its full path, as the system resolves it
// now (relative names against the current directory).
std::wstring ExtendedLengthPath(const std::wstring& path);

// True when `name` matches `pattern`, in which "*" stands for any run of
// characters and "?" for one, letter case ignored as the file system does.
bool MatchesWildcard(const std::wstring& pattern, const std::wstring& name);

// A file's id as one query of the system tells it: a 64-bit file index
// (high 0) or a 128-bit id, on a volume (0 where not yet asked).
struct FileId {
  uint64_t volume;
  uint64_t high;
  uint64_t low;
};

enum class Sameness { kDifferent, kSame, kUnknown };

// What two ids tell of their files. An id of 0 or all ones is none (a file
// system or network redirector without ids reports 0; ReFS all ones where
// its id does not fit in 64 bits): kUnknown, never kSame.
Sameness CompareFileIds(const FileId& a, const FileId& b);

// True when a table that could not be opened with DELETE access, after
// `error`, may still be opened to be written alone: another program holds
// it without sharing deletion, or the folder lets the user write but not
// delete.
bool RetryWithoutDelete(unsigned long error);

// True when a press of `virtual_key` ends the key wait: a key that types
// something or acts (Enter, Esc, letters, function keys, arrows, Ctrl-C),
// not Shift, Ctrl, Alt, a Windows key or a lock key, which on a terminal
// send nothing.
bool EndsKeyWait(unsigned short virtual_key);

}  // namespace platform

#endif  // READZEMLO_CLI_WINDOWS_RULES_H_
