// Helpers of the Wine tests: other programs holding a table, and a keyboard.
//   hold_open.exe [MODE] FILE
// Holds FILE as another program does, prints "holding FILE" once it holds
// it, then keeps holding it until a line (or the end) comes on standard
// input, and prints "released". Exit status 1 if FILE cannot be held. MODE:
//   (none)      open for reading, sharing reading and writing but not
//               deletion, as many viewers and log tools do: another program
//               may still write or cut it, but neither delete it nor open
//               it for deletion.
//   --locked    open for reading, sharing reading alone, as a spreadsheet
//               holds a table it shows: no other program may write it.
//   --writing   open for reading and writing, sharing both, as the C
//               runtime's fopen does for a program that appends to it.
//   --range     as --writing, and every byte of it locked (LockFileEx over
//               the whole range), as a program locks a file it updates.
//   --mapped    open sharing reading, writing and deletion, mapped into
//               memory, and both handles closed, as viewers do: the view
//               alone holds it, and it can neither be cut shorter nor
//               deleted.
//   hold_open.exe --keys
// Puts into the console's input what a keyboard would: a bare press of each
// modifier and lock key, which a terminal cannot send, then "q", then "ok"
// and Enter. A key wait that ends on "q" leaves the line "ok" to be read.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

INPUT_RECORD Key(WORD virtual_key, wchar_t typed, BOOL down) {
  INPUT_RECORD record = {};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.UnicodeChar = typed;
  return record;
}

int PressKeys() {
  std::vector<INPUT_RECORD> records;
  for (const WORD bare : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_CAPITAL,
                          VK_NUMLOCK, VK_SCROLL}) {
    records.push_back(Key(bare, 0, TRUE));
    records.push_back(Key(bare, 0, FALSE));
  }
  for (const wchar_t typed : {L'q', L'o', L'k', L'\r'}) {
    const WORD virtual_key = typed == L'\r' ? VK_RETURN : typed - L'a' + 'A';
    records.push_back(Key(virtual_key, typed, TRUE));
    records.push_back(Key(virtual_key, typed, FALSE));
  }
  DWORD written = 0;
  if (!WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), records.data(),
                          static_cast<DWORD>(records.size()), &written) ||
      written != records.size()) {
    std::fprintf(stderr, "cannot write the console's input: error %lu\n",
                 GetLastError());
    return 1;
  }
  return 0;
}

// How a mode holds its file.
struct Mode {
  const wchar_t* flag;
  DWORD access;
  DWORD share;
  bool range_locked;
  bool mapped;
};

constexpr DWORD kReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr Mode kModes[] = {
    {nullptr, GENERIC_READ, kReadWrite, false, false},
    {L"--locked", GENERIC_READ, FILE_SHARE_READ, false, false},
    {L"--writing", GENERIC_READ | GENERIC_WRITE, kReadWrite, false, false},
    {L"--range", GENERIC_READ | GENERIC_WRITE, kReadWrite, true, false},
    {L"--mapped", GENERIC_READ, kReadWrite | FILE_SHARE_DELETE, false, true},
};

// Holds `name` as `mode` says; false, with the reason printed, if it cannot.
bool Hold(const Mode& mode, const wchar_t* name) {
  HANDLE file = CreateFileW(name, mode.access, mode.share, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool held = file != INVALID_HANDLE_VALUE;
  if (held && mode.range_locked) {
    OVERLAPPED from_start = {};
    held = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD,
                      &from_start) != 0;
  }
  if (held && mode.mapped) {
    HANDLE mapping =
        CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    held = mapping != nullptr &&
           MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) != nullptr;
    if (mapping != nullptr) CloseHandle(mapping);
    CloseHandle(file);  // the view holds the file from now on
  }
  if (!held) {
    std::fprintf(stderr, "cannot hold %ls: error %lu\n", name, GetLastError());
  }
  return held;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args != nullptr && count == 2 && lstrcmpW(args[1], L"--keys") == 0) {
    return PressKeys();
  }
  const Mode* mode = nullptr;
  for (const Mode& m : kModes) {
    const bool flagged = m.flag != nullptr;
    if (args != nullptr && count == (flagged ? 3 : 2) &&
        (!flagged || lstrcmpW(args[1], m.flag) == 0)) {
      mode = &m;
    }
  }
  if (mode == nullptr) {
    std::fputs("usage: hold_open.exe [--locked|--writing|--range|--mapped] "
               "FILE | --keys\n", stderr);
    return 2;
  }
  const wchar_t* name = args[count - 1];
  if (!Hold(*mode, name)) return 1;
  std::printf("holding %ls\n", name);
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
  std::puts("released");  // the process's end lets go of the file
  return 0;
}
