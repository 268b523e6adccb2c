// Ends a program as Task Manager's "End task" and `taskkill /F` do: by
// TerminateProcess, which runs none of the program's handlers.
//   end_task.exe FILE SIZE PROGRAM [ARG...]
// Starts PROGRAM with its arguments, watches FILE until it holds at least
// SIZE bytes, then ends the program at once. Prints "ended" when it did, or
// "finished" when the program ended first. Exit status 2 on bad arguments or
// a program that cannot be started.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The size of `name` now, or -1 while it does not exist.
long long SizeOf(const wchar_t* name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(name, GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) |
         data.nFileSizeLow;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count < 4) {
    std::fputs("usage: end_task.exe FILE SIZE PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const long long size = std::wcstoll(args[2], nullptr, 10);
  std::wstring command;
  for (int i = 3; i < count; ++i) {
    if (i > 3) command += L' ';
    command += L'"';
    command += args[i];
    command += L'"';
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start %ls: error %lu\n", args[3],
                 GetLastError());
    return 2;
  }
  // Looks every millisecond: the program writes on its own, and only its
  // file shows how far it has come.
  while (SizeOf(args[1]) < size) {
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) {
      std::puts("finished");
      return 0;
    }
  }
  TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, INFINITE);
  std::puts("ended");
  return 0;
}
