// Tables of cases for the Windows seam's decisions (path forms, wildcards,
// file ids, the open without DELETE, the keys of the key wait, the reasons
// given for failures), run under
// Wine (no test framework is cross-built, so this is a plain program:
// it prints each failure and a count, and exits 1 on a failure).
#include <windows.h>

#include <cstdio>
#include <string>

#include "cli/platform.h"
#include "cli/windows_rules.h"

namespace {

int g_passed = 0;
int g_failed = 0;

std::string Narrow(const std::wstring& wide) {
  std::string out;
  for (const wchar_t c : wide) out += c < 128 ? static_cast<char>(c) : '#';
  return out;
}

void Expect(bool ok, const char* label,
            const std::wstring& detail = std::wstring()) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    std::printf("FAILED: %s: %s\n", label, Narrow(detail).c_str());
  }
}

void ExtendedLengthPaths() {
  const std::wstring part(100, L'x');  // three of them pass MAX_PATH
  const std::wstring deep = part + L"\\" + part + L"\\" + part + L".day";
  const std::wstring slashed = part + L"/" + part + L"/" + part + L".day";
  const std::wstring extended = L"\\\\?\\C:\\" + deep;
  struct Case {
    const char* label;
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {"short relative", L"data.day", L"data.day"},
      {"short absolute", L"C:\\quotes\\..\\data.day",
       L"C:\\quotes\\..\\data.day"},
      {"relative", deep, extended},
      {"absolute", L"C:\\" + deep, extended},
      {"drive-relative", L"C:" + deep, extended},
      {"rooted, no drive", L"\\" + deep, extended},
      {"forward slashes", L"C:/" + slashed, extended},
      {"dot dot", L"C:\\old\\..\\" + deep, extended},
      {"dot", L"C:\\.\\" + deep, extended},
      {"share", L"\\\\server\\share\\" + deep,
       L"\\\\?\\UNC\\server\\share\\" + deep},
      {"share, forward slashes", L"//server/share/" + slashed,
       L"\\\\?\\UNC\\server\\share\\" + deep},
      {"already extended", L"\\\\?\\C:\\a\\..\\" + deep,
       L"\\\\?\\C:\\a\\..\\" + deep},
      {"device namespace", L"\\\\.\\C:\\" + deep, L"\\\\.\\C:\\" + deep},
  };
  for (const Case& c : cases) {
    const std::wstring got = platform::ExtendedLengthPath(c.path);
    Expect(got == c.expected, c.label, got);
  }
}

// A short name in a current folder so deep that the full path passes
// MAX_PATH (Wine, unlike Windows without long paths, lets the process
// enter it): the name is given as that full path. Made in the temporary
// folder and removed after.
void ShortNameInDeepFolder() {
  wchar_t temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  std::wstring levels[4] = {L"\\\\?\\" + std::wstring(temp, length) + L"deep"};
  for (int i = 1; i < 4; ++i) {
    levels[i] = levels[i - 1] + L"\\" + std::wstring(100, L'd');
  }
  bool entered = true;
  for (const std::wstring& level : levels) {
    entered = entered && (CreateDirectoryW(level.c_str(), nullptr) ||
                          GetLastError() == ERROR_ALREADY_EXISTS);
  }
  entered = entered && SetCurrentDirectoryW(levels[3].c_str());
  Expect(entered, "enter a deep folder", levels[3]);
  if (entered) {
    const std::wstring got = platform::ExtendedLengthPath(L"data.day");
    Expect(got == levels[3] + L"\\data.day", "short name, deep folder", got);
  }
  SetCurrentDirectoryW(L"C:\\");
  for (int i = 3; i >= 0; --i) RemoveDirectoryW(levels[i].c_str());
}

// The form is chosen by the full path's length, whatever the system makes
// of the name: a full path is given here.
void ExtendedLengthForms() {
  const std::wstring folder = L"C:\\" + std::wstring(250, L'f');
  const std::wstring share = L"\\\\server\\" + std::wstring(250, L's');
  const std::wstring long_name =
      std::wstring(100, L'x') + L"\\..\\" + std::wstring(200, L'y');
  struct Case {
    const char* label;
    std::wstring path;
    std::wstring full;
    std::wstring expected;
  } cases[] = {
      {"short name, short folder", L"data.day", L"C:\\q\\data.day",
       L"data.day"},
      {"short name, deep folder", L"data.day", folder + L"\\data.day",
       L"\\\\?\\" + folder + L"\\data.day"},
      {"short name, deep share", L"data.day", share + L"\\data.day",
       L"\\\\?\\UNC\\server\\" + std::wstring(250, L's') + L"\\data.day"},
      {"long name, short full path", long_name,
       L"C:\\" + std::wstring(200, L'y'),
       L"\\\\?\\C:\\" + std::wstring(200, L'y')},
      {"just under the limit", L"a.day", L"C:\\" + std::wstring(244, L'z'),
       L"a.day"},
      {"at the limit", L"a.day", L"C:\\" + std::wstring(245, L'z'),
       L"\\\\?\\C:\\" + std::wstring(245, L'z')},
      {"already extended", L"\\\\?\\" + folder, folder, L"\\\\?\\" + folder},
      {"device namespace", L"\\\\.\\" + folder, folder, L"\\\\.\\" + folder},
  };
  for (const Case& c : cases) {
    const std::wstring got = platform::ExtendedLengthForm(c.path, c.full);
    Expect(got == c.expected, c.label, got);
  }
}

void Wildcards() {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
  } cases[] = {
      {L"*.day", L"a.day", true},
      {L"*.day", L"C.DAY", true},
      {L"*.day", L"b.dayz", false},
      {L"*.day", L"d.days", false},
      {L"*.day", L"longer name file.dayold", false},
      {L"*.day", L"a.day.day", true},
      {L"?.day", L"a.day", true},
      {L"?.day", L"ab.day", false},
      {L"a*b*c", L"aXbYc", true},
      {L"a*b*c", L"aXbYcb", false},
      {L"*", L"", true},
      {L"", L"", true},
      {L"", L"a", false},
      {L"*.*", L"noext", false},
      {L"\u65e5*.day", L"\u65e5\u7ebf.day", true},      // Chinese
      {L"*\u00e4*", L"x\u00c4y", true},                 // case beyond ASCII
  };
  for (const Case& c : cases) {
    Expect(platform::MatchesWildcard(c.pattern, c.name) == c.matches,
           "wildcard", std::wstring(c.pattern) + L" ~ " + c.name);
  }
}

// Whether two files are one is never decided by an id that is none.
void FileIds() {
  using platform::Sameness;
  constexpr uint64_t kOnes = ~uint64_t{0};
  struct Case {
    const char* label;
    platform::FileId a, b;
    Sameness expected;
  } cases[] = {
      {"one index, one volume", {7, 0, 42}, {7, 0, 42}, Sameness::kSame},
      {"one index, two volumes", {7, 0, 42}, {8, 0, 42}, Sameness::kDifferent},
      {"two indexes", {7, 0, 42}, {7, 0, 43}, Sameness::kDifferent},
      {"both index 0", {7, 0, 0}, {7, 0, 0}, Sameness::kUnknown},
      {"one index 0", {7, 0, 0}, {7, 0, 42}, Sameness::kUnknown},
      {"both index 0, volumes not asked", {0, 0, 0}, {0, 0, 0},
       Sameness::kUnknown},
      {"both 64-bit all ones", {7, 0, kOnes}, {7, 0, kOnes},
       Sameness::kUnknown},
      {"one 128-bit id", {7, 5, 42}, {7, 5, 42}, Sameness::kSame},
      {"128-bit ids differing high", {7, 5, 42}, {7, 6, 42},
       Sameness::kDifferent},
      {"both 128-bit 0", {7, 0, 0}, {7, 0, 0}, Sameness::kUnknown},
      {"both 128-bit all ones", {7, kOnes, kOnes}, {7, kOnes, kOnes},
       Sameness::kUnknown},
  };
  for (const Case& c : cases) {
    Expect(platform::CompareFileIds(c.a, c.b) == c.expected, c.label);
  }
}

void RetriesWithoutDelete() {
  struct Case {
    const char* label;
    DWORD error;
    bool retries;
  } cases[] = {
      {"held without shared deletion", ERROR_SHARING_VIOLATION, true},
      {"no right to delete", ERROR_ACCESS_DENIED, true},
      {"no such folder", ERROR_PATH_NOT_FOUND, false},
      {"bad name", ERROR_INVALID_NAME, false},
      {"disk full", ERROR_DISK_FULL, false},
  };
  for (const Case& c : cases) {
    Expect(platform::RetryWithoutDelete(c.error) == c.retries, c.label);
  }
}

// The reason line: plain words for what users meet most, the system's
// English text for the rest, always one line.
void ReasonsForFailures() {
  const std::string held =
      "it is open in another program; close it there and run again";
  struct Case {
    const char* label;
    int error;
    std::string text;  // empty: the system's text, one line
  } cases[] = {
      {"held by a spreadsheet", ERROR_SHARING_VIOLATION, held},
      {"locked part of it", ERROR_LOCK_VIOLATION, held},
      {"mapped by another program", ERROR_USER_MAPPED_FILE, held},
      {"read-only table", platform::kReadOnly,
       "it is read-only; clear its read-only attribute and run again"},
      {"missing folder", ERROR_PATH_NOT_FOUND, "the folder does not exist"},
      {"missing file", ERROR_FILE_NOT_FOUND, "the file does not exist"},
      {"disk full", ERROR_DISK_FULL, "the disk is full"},
      {"disk full on a handle", ERROR_HANDLE_DISK_FULL, "the disk is full"},
      {"no right", ERROR_ACCESS_DENIED, "access is denied"},
      {"a device", platform::kNotAFile, "Not a file on disk"},
      {"another run", platform::kOtherRun,
       "Another run of ReadZemlo is writing it"},
      {"a write that took no byte", platform::kNothingWritten,
       "No bytes were written"},
      {"bad name", ERROR_INVALID_NAME, ""},
      {"network gone", ERROR_NETNAME_DELETED, ""},
  };
  for (const Case& c : cases) {
    const std::string text = platform::ReasonText(c.error);
    const std::wstring shown(text.begin(), text.end());
    if (!c.text.empty()) {
      Expect(text == c.text, c.label, shown);
    } else {
      const bool one_line = text.find_first_of("\r\n") == std::string::npos;
      Expect(!text.empty() && one_line && text.back() != '.', c.label, shown);
    }
  }
}

// Every key the wait may meet; the console test puts only a bare press of
// each modifier and lock key into a real console.
void KeysThatEndTheWait() {
  struct Case {
    const char* label;
    WORD key;
    bool ends;
  } cases[] = {
      {"Shift", VK_SHIFT, false},     {"left Shift", VK_LSHIFT, false},
      {"right Shift", VK_RSHIFT, false}, {"Ctrl", VK_CONTROL, false},
      {"left Ctrl", VK_LCONTROL, false}, {"right Ctrl", VK_RCONTROL, false},
      {"Alt", VK_MENU, false},        {"left Alt", VK_LMENU, false},
      {"right Alt", VK_RMENU, false}, {"left Windows", VK_LWIN, false},
      {"right Windows", VK_RWIN, false}, {"Caps Lock", VK_CAPITAL, false},
      {"Num Lock", VK_NUMLOCK, false}, {"Scroll Lock", VK_SCROLL, false},
      {"Enter", VK_RETURN, true},     {"Esc", VK_ESCAPE, true},
      {"Space", VK_SPACE, true},      {"Q", 'Q', true},
      {"C, as in Ctrl-C", 'C', true}, {"7", '7', true},
      {"F1", VK_F1, true},            {"F12", VK_F12, true},
      {"Left", VK_LEFT, true},        {"Down", VK_DOWN, true},
      {"Tab", VK_TAB, true},          {"Backspace", VK_BACK, true},
      {"numpad 5", VK_NUMPAD5, true}, {"no key (typed text)", 0, true},
  };
  for (const Case& c : cases) {
    Expect(platform::EndsKeyWait(c.key) == c.ends, c.label);
  }
}

}  // namespace

int main() {
  // Relative names resolve against the current directory: make it known.
  if (!SetCurrentDirectoryW(L"C:\\")) {
    std::printf("cannot enter C:\\\n");
    return 1;
  }
  ExtendedLengthPaths();
  ShortNameInDeepFolder();
  ExtendedLengthForms();
  Wildcards();
  FileIds();
  RetriesWithoutDelete();
  KeysThatEndTheWait();
  ReasonsForFailures();
  std::printf("windows_rules: %d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
