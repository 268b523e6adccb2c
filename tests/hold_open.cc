// Helpers of the console test under Wine.
//   hold_open.exe FILE
// Holds FILE open as many viewers and log tools do: for reading, sharing
// reading and writing with other programs but not deletion. While it holds
// the file, another program may still write or truncate it, but cannot
// delete it nor open it for deletion. Prints "holding FILE" once the file is
// open, then keeps it open until a line (or the end) comes on standard
// input. Exit status 1 if the file cannot be opened.
//   hold_open.exe --locked FILE
// The same, sharing reading alone, as a spreadsheet holds a table it shows:
// no other program may write it.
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

}  // namespace

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args != nullptr && count == 2 && lstrcmpW(args[1], L"--keys") == 0) {
    return PressKeys();
  }
  const bool locked =
      args != nullptr && count == 3 && lstrcmpW(args[1], L"--locked") == 0;
  if (args == nullptr || (count != 2 && !locked)) {
    std::fputs("usage: hold_open.exe [--locked] FILE | --keys\n", stderr);
    return 2;
  }
  const wchar_t* name = args[count - 1];
  const DWORD share =
      locked ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE file = CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %ls: error %lu\n", name,
                 GetLastError());
    return 1;
  }
  std::printf("holding %ls\n", name);
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
  CloseHandle(file);
  std::puts("released");
  return 0;
}
