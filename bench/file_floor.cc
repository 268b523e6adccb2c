// file_floor: what any converter of day files must do per file, and no
// conversion: opens the day file, reads it whole, creates its table beside
// it (the name with ".csv" for its last extension), writes a table's worth of
// bytes in one call and closes both, last argument first. The benchmark
// times ReadZemlo against it, natively and, built for Windows, under Wine,
// where every call into the file system is dear.
//
//   file_floor RATIO FILE.day...   each table is RATIO times its day file
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::string TableName(const std::string& day) {
  const size_t dot = day.find_last_of('.');
  return (dot == std::string::npos ? day : day.substr(0, dot)) + ".csv";
}

#if defined(_WIN32)
// Names are ASCII in the benchmark: the ANSI calls take them as they are.
bool Copy(const std::string& day, double ratio, std::vector<char>* buffer) {
  HANDLE in = CreateFileA(day.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(in, &size)) return false;
  const size_t table = static_cast<size_t>(size.QuadPart * ratio);
  if (buffer->size() < table + size.QuadPart) {
    buffer->resize(table + size.QuadPart, 'x');
  }
  DWORD got = 0;
  const bool read = ReadFile(in, buffer->data(),
                             static_cast<DWORD>(size.QuadPart), &got, nullptr);
  HANDLE out = CreateFileA(TableName(day).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!read || out == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool written = WriteFile(out, buffer->data(),
                                 static_cast<DWORD>(table), &put, nullptr);
  return written && CloseHandle(out) && CloseHandle(in);
}
#else
bool Copy(const std::string& day, double ratio, std::vector<char>* buffer) {
  const int in = open(day.c_str(), O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) return false;
  const size_t table = static_cast<size_t>(st.st_size * ratio);
  if (buffer->size() < table + st.st_size) {
    buffer->resize(table + st.st_size, 'x');
  }
  const bool read = ::read(in, buffer->data(), st.st_size) == st.st_size;
  const int out = open(TableName(day).c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                       0666);
  if (!read || out < 0) return false;
  const bool written =
      write(out, buffer->data(), table) == static_cast<ssize_t>(table);
  return written && close(out) == 0 && close(in) == 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: file_floor RATIO FILE.day...\n");
    return 2;
  }
  const double ratio = std::atof(argv[1]);
  std::vector<char> buffer;
  for (int n = argc - 1; n >= 2; --n) {
    if (!Copy(argv[n], ratio, &buffer)) {
      std::fprintf(stderr, "file_floor: %s failed\n", argv[n]);
      return 1;
    }
  }
  return 0;
}
