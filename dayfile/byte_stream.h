// Byte sources and sinks, and the buffered reader and writer the converters
// use on them.
//
// A converter reads from a ByteSource and writes to a ByteSink, so the same
// code runs on files, on memory in tests and under a fuzzer. Both move data in
// large blocks, so the indirect call costs nothing per record.
#ifndef READZEMLO_DAYFILE_BYTE_STREAM_H_
#define READZEMLO_DAYFILE_BYTE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dayfile {

// Working memory is written before it is read, so it is not zeroed when
// made: zeroing would touch every page of buffers that a small file never
// reaches, and page faults are most of a short run's cost.
template <typename T>
struct UnzeroedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnzeroedAllocator<U>;
  };
  UnzeroedAllocator() = default;
  template <typename U>
  UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ByteBuffer = std::vector<uint8_t, UnzeroedAllocator<uint8_t>>;
using TextBuffer = std::vector<char, UnzeroedAllocator<char>>;

struct ByteSource {
  // Reads up to `size` bytes into `dst`: the count read, 0 at the end, or -1
  // on a read error.
  int64_t (*read)(void* context, uint8_t* dst, size_t size);
  void* context;
};

struct ByteSink {
  // Writes all `size` bytes; false when they could not be written.
  bool (*write)(void* context, const char* data, size_t size);
  void* context;
  // Ends the sink where the writes ended, cutting off whatever lay beyond,
  // then writes `size` bytes of `first_bytes` over its first ones; false on
  // failure. Null where the sink takes bytes only in order (a pipe).
  bool (*finish)(void* context, const char* first_bytes, size_t size) =
      nullptr;
};

// A source over bytes in memory; `cursor` must outlive the source.
struct MemoryCursor {
  const uint8_t* data;
  size_t size;
  size_t position;
};
ByteSource MemorySource(MemoryCursor* cursor);

// A sink that appends to `text`, which must outlive the sink.
ByteSink StringSink(std::string* text);

// Writes a whole string to a sink; false on failure.
bool WriteText(ByteSink sink, const std::string& text);

// Reads a source in blocks of up to `capacity` bytes. Once `at_end` is set
// the source is not read again; `failed` tells a read error from the end.
struct BlockReader {
  ByteSource source;
  uint8_t* buffer;
  size_t capacity;
  size_t begin;  // first unconsumed byte
  size_t end;    // one past the last buffered byte
  bool at_end;
  bool failed;
};

// Starts reading `source` into `buffer` (`capacity` bytes, at least 64).
void StartReader(BlockReader* reader, ByteSource source, uint8_t* buffer,
                 size_t capacity);

// Buffers up to `size` (<= capacity) bytes without consuming them and points
// `*bytes` at them. Returns the count buffered, below `size` only at the end.
size_t Peek(BlockReader* reader, size_t size, const uint8_t** bytes);

// Consumes up to `length` bytes, as one fread of that length would. The first
// `decoded_size` of them, those a row is made from, are copied to `decoded`,
// zero-filled when fewer came. Returns the count consumed, below `length`
// only at the end.
size_t ReadRecordSlowly(BlockReader* reader, size_t length, uint8_t* decoded,
                        size_t decoded_size);
inline size_t ReadRecord(BlockReader* reader, size_t length, uint8_t* decoded,
                         size_t decoded_size) {
  // The common case, inline in the converters' loops: a whole record of at
  // least the decoded size is buffered.
  if (reader->end - reader->begin >= length && length >= decoded_size) {
    std::memcpy(decoded, reader->buffer + reader->begin, decoded_size);
    reader->begin += length;
    return length;
  }
  return ReadRecordSlowly(reader, length, decoded, decoded_size);
}

// Consumes up to `length` bytes, unread; returns the count, below `length`
// only at the end.
inline size_t SkipBytes(BlockReader* reader, size_t length) {
  uint8_t none;  // no byte is copied to it
  return ReadRecord(reader, length, &none, 0);
}

// When `count` whole records of `length` bytes (count * length <= capacity)
// are left, points `*records` at them in the buffer, consumes them and
// returns true; else consumes nothing and returns false.
inline bool TakeRecords(BlockReader* reader, size_t length, size_t count,
                        const uint8_t** records) {
  const size_t size = length * count;
  if (Peek(reader, size, records) < size) return false;
  reader->begin += size;
  return true;
}

// Consumes up to `size` bytes into `dst`: first what is buffered, then
// straight from the source, without the buffer. `dst` may be in the buffer
// itself, before the unconsumed bytes. Returns the count, below `size` only
// at the end (or on a read error, which sets `failed`).
size_t ReadBytes(BlockReader* reader, uint8_t* dst, size_t size);

// Consumes up to `size` bytes where they stand in the buffer, reading what
// is missing behind the buffered bytes, and points `*bytes` at them; `size`
// must fit between the first unconsumed byte and the buffer's end. Returns
// the count, below `size` only at the end (or on a read error).
size_t TakeInPlace(BlockReader* reader, size_t size, const uint8_t** bytes);

// Starts a reader over `size` bytes already in `bytes`, which is all there
// is to read.
void StartReaderOver(BlockReader* reader, uint8_t* bytes, size_t size);

// Collects text in a buffer of `capacity` bytes and hands it to the sink in
// large writes. After a failed write, `failed` is set and nothing more is
// written.
struct TextWriter {
  ByteSink sink;
  char* buffer;
  size_t capacity;
  size_t used;
  bool failed;
};

void StartWriter(TextWriter* writer, ByteSink sink, char* buffer,
                 size_t capacity);

// Returns room for at least `size` (<= capacity) bytes at the end of the
// buffered text; fill it, then hand the new end to Commit.
char* Reserve(TextWriter* writer, size_t size);
inline void Commit(TextWriter* writer, char* end) {
  writer->used = static_cast<size_t>(end - writer->buffer);
}

// Appends bytes, flushing as needed.
void Append(TextWriter* writer, const char* data, size_t size);

// Writes out everything buffered; false if any write failed.
bool Flush(TextWriter* writer);

// How a conversion ended.
enum class ConvertResult {
  kDone,         // the whole input was converted
  kReadFailed,   // the source reported an error; the output is incomplete
  kWriteFailed,  // the sink refused bytes; the output is incomplete
};

// Flushes the writer and tells how the conversion over both ended.
ConvertResult EndConversion(BlockReader* reader, TextWriter* writer);

}  // namespace dayfile

#endif  // READZEMLO_DAYFILE_BYTE_STREAM_H_
