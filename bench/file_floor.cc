// file_floor: what any converter of day files must do per file, and no
// conversion: opens the day file, reads it whole, opens its table beside it
// (the name with ".csv" for its last extension), writes a table's worth of
// bytes and closes both, last argument first. A day file and a table of up
// to kChunk bytes (every real day file's) take one read and one write;
// longer ones go through a buffer of that size, as a converter's pieces do.
// The benchmark times ReadZemlo against it, natively and, built for
// Windows, under Wine, where every call into the file system is dear.
//
// An earlier table is emptied on opening, or with --in-place written over
// as it stands: opened without truncation, its length asked, and cut after
// the writes only if it was longer, as ReadZemlo's reruns do. Which costs
// less depends on the file system.
//
//   file_floor [--in-place] RATIO FILE.day...
//
// Each table is RATIO times its day file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr uint64_t kChunk = uint64_t{1} << 20;

std::string TableName(const std::string& day) {
  const size_t dot = day.find_last_of('.');
  return (dot == std::string::npos ? day : day.substr(0, dot)) + ".csv";
}

#if defined(_WIN32)
using File = HANDLE;
const File kNoFile = INVALID_HANDLE_VALUE;

// Names are ASCII in the benchmark: the ANSI calls take them as they are.
File OpenDay(const std::string& name, uint64_t* size) {
  HANDLE in = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  LARGE_INTEGER bytes;
  if (in == INVALID_HANDLE_VALUE || !GetFileSizeEx(in, &bytes)) return kNoFile;
  *size = static_cast<uint64_t>(bytes.QuadPart);
  return in;
}

// `earlier` is the length of a table that was there, or 0.
File OpenTable(const std::string& name, bool in_place, uint64_t* earlier) {
  HANDLE out = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, in_place ? OPEN_ALWAYS : CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool existed = in_place && GetLastError() == ERROR_ALREADY_EXISTS;
  LARGE_INTEGER bytes;
  bytes.QuadPart = 0;
  if (out == INVALID_HANDLE_VALUE || (existed && !GetFileSizeEx(out, &bytes))) {
    return kNoFile;
  }
  *earlier = static_cast<uint64_t>(bytes.QuadPart);
  return out;
}

bool Read(File file, char* data, uint64_t size) {
  DWORD got = 0;
  return ReadFile(file, data, static_cast<DWORD>(size), &got, nullptr) &&
         got == size;
}

bool Write(File file, const char* data, uint64_t size) {
  DWORD put = 0;
  return WriteFile(file, data, static_cast<DWORD>(size), &put, nullptr) &&
         put == size;
}

// The writes left the file pointer at the new end.
bool CutAt(File file, uint64_t) { return SetEndOfFile(file); }
bool Close(File file) { return CloseHandle(file); }
#else
using File = int;
const File kNoFile = -1;

File OpenDay(const std::string& name, uint64_t* size) {
  const int in = open(name.c_str(), O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) return kNoFile;
  *size = static_cast<uint64_t>(st.st_size);
  return in;
}

File OpenTable(const std::string& name, bool in_place, uint64_t* earlier) {
  const int out =
      open(name.c_str(), O_WRONLY | O_CREAT | (in_place ? 0 : O_TRUNC), 0666);
  struct stat st;
  st.st_size = 0;
  if (out < 0 || (in_place && fstat(out, &st) != 0)) return kNoFile;
  *earlier = static_cast<uint64_t>(st.st_size);
  return out;
}

bool Read(File file, char* data, uint64_t size) {
  return read(file, data, size) == static_cast<ssize_t>(size);
}

bool Write(File file, const char* data, uint64_t size) {
  return write(file, data, size) == static_cast<ssize_t>(size);
}

bool CutAt(File file, uint64_t size) {
  return ftruncate(file, static_cast<off_t>(size)) == 0;
}
bool Close(File file) { return close(file) == 0; }
#endif

bool Copy(const std::string& day, double ratio, bool in_place,
          std::vector<char>* buffer) {
  uint64_t size = 0;
  const File in = OpenDay(day, &size);
  if (in == kNoFile) return false;
  const uint64_t table = static_cast<uint64_t>(size * ratio);
  const uint64_t room = std::min(std::max(size, table), kChunk);
  if (buffer->size() < room) buffer->resize(room, 'x');
  for (uint64_t at = 0; at < size; at += kChunk) {
    if (!Read(in, buffer->data(), std::min(size - at, kChunk))) return false;
  }
  uint64_t earlier = 0;
  const File out = OpenTable(TableName(day), in_place, &earlier);
  if (out == kNoFile) return false;
  for (uint64_t at = 0; at < table; at += kChunk) {
    if (!Write(out, buffer->data(), std::min(table - at, kChunk))) return false;
  }
  return (earlier <= table || CutAt(out, table)) && Close(out) && Close(in);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool in_place = argc > 1 && std::strcmp(argv[1], "--in-place") == 0;
  if (in_place) ++first;
  if (argc - first < 1) {
    std::fprintf(stderr, "usage: file_floor [--in-place] RATIO FILE.day...\n");
    return 2;
  }
  const double ratio = std::atof(argv[first]);
  std::vector<char> buffer;
  for (int n = argc - 1; n > first; --n) {
    if (!Copy(argv[n], ratio, in_place, &buffer)) {
      std::fprintf(stderr, "file_floor: %s failed\n", argv[n]);
      return 1;
    }
  }
  return 0;
}
