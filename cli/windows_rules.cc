// The Windows decisions that need no system to make.
#include "cli/windows_rules.h"

#include <windows.h>

namespace platform {
namespace {

// Below this the classic forms work everywhere: CreateFileW takes up to
// MAX_PATH - 1 characters, CreateDirectoryW 12 fewer, so that a directory
// still leaves room for an 8.3 name inside it.
constexpr size_t kClassicLimit = MAX_PATH - 12;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

bool SameLetter(wchar_t a, wchar_t b) {
  return CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring ExtendedLengthForm(const std::wstring& path,
                                const std::wstring& full) {
  // The limit applies to the full path, which the system builds from the
  // name: a short name in a deep folder passes it too.
  const bool classic =
      full.size() < kClassicLimit && path.size() < kClassicLimit;
  if (classic || StartsWith(path, L"\\\\?\\") ||
      StartsWith(path, L"\\\\.\\")) {
    return path;
  }
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring ExtendedLengthPath(const std::wstring& path) {
  // The extended form is taken literally, so it is made of the full path:
  // relative and drive-relative names, "." and ".." and forward slashes
  // resolved. Most paths fit the first buffer: one call.
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, &full[0], nullptr);
  if (length >= MAX_PATH) {
    full.resize(length);
    length = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
  }
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  return ExtendedLengthForm(path, full);
}

bool MatchesWildcard(const std::wstring& pattern, const std::wstring& name) {
  // Greedy matching with one backtrack point: the last "*" seen.
  size_t p = 0, n = 0;
  size_t star = std::wstring::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == L'?' || SameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

namespace {

// No id: 0 where a file system has none, all ones (FILE_INVALID_FILE_ID)
// where ReFS cannot give its id in 64 bits.
bool IsNoId(const FileId& id) {
  constexpr uint64_t kAllOnes = ~uint64_t{0};
  return (id.low == 0 && id.high == 0) ||
         (id.low == kAllOnes && (id.high == 0 || id.high == kAllOnes));
}

}  // namespace

Sameness CompareFileIds(const FileId& a, const FileId& b) {
  if (IsNoId(a) || IsNoId(b)) return Sameness::kUnknown;
  const bool same =
      a.volume == b.volume && a.high == b.high && a.low == b.low;
  return same ? Sameness::kSame : Sameness::kDifferent;
}

bool RetryWithoutDelete(unsigned long error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

bool EndsKeyWait(unsigned short virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
    case VK_MENU: case VK_LMENU: case VK_RMENU:
    case VK_LWIN: case VK_RWIN:
    case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
      return false;
    default:
      return true;
  }
}

}  // namespace platform
