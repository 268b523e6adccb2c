// Holds a file open as many viewers and log tools do: for reading, sharing
// reading and writing with other programs but not deletion. While it holds
// the file, another program may still write or truncate it, but cannot
// delete it nor open it for deletion.
//   hold_open.exe FILE
// Prints "holding FILE" once the file is open, then keeps it open until a
// line (or the end) comes on standard input. Exit status 1 if the file
// cannot be opened.
#include <windows.h>

#include <cstdio>

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count != 2) {
    std::fputs("usage: hold_open.exe FILE\n", stderr);
    return 2;
  }
  HANDLE file = CreateFileW(args[1], GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %ls: error %lu\n", args[1],
                 GetLastError());
    return 1;
  }
  std::printf("holding %ls\n", args[1]);
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
  CloseHandle(file);
  std::puts("released");
  return 0;
}
