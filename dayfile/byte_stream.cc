// Byte sources and sinks, and block-buffered reading and writing over them.
#include "dayfile/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace dayfile {
namespace {

int64_t ReadMemory(void* context, uint8_t* dst, size_t size) {
  auto* cursor = static_cast<MemoryCursor*>(context);
  // The count is clipped to what is left, so once position reaches size every read returns 0, the
  // end; this source never reports -1.
  const size_t n = std::min(size, cursor->size - cursor->position);
  if (n != 0) std::memcpy(dst, cursor->data + cursor->position, n);
  cursor->position += n;
  return static_cast<int64_t>(n);
}

bool WriteString(void* context, const char* data, size_t size) {
  static_cast<std::string*>(context)->append(data, size);
  return true;
}

// The string only grows by appends, so nothing lies beyond the writes; the finish only overwrites
// the first `size` bytes, and fails if fewer than that were written.
bool FinishString(void* context, const char* first_bytes, size_t size) {
  auto* text = static_cast<std::string*>(context);
  if (text->size() < size) return false;
  text->replace(0, size, first_bytes, size);
  return true;
}

// One read of up to `room` bytes into `dst`: the count read, 0 when the
// source has ended (at_end set, and failed on a read error).
size_t ReadOnce(BlockReader* reader, uint8_t* dst, size_t room) {
  const int64_t n = reader->source.read(reader->source.context, dst, room);
  // Zero and -1 both end the reader; `failed` alone tells them apart.
  if (n > 0) return static_cast<size_t>(n);
  reader->at_end = true;
  reader->failed = n < 0;
  return 0;
}

// Moves the unconsumed bytes to the front and reads until `size` bytes are
// buffered, the buffer is full, or the source ends.
void Fill(BlockReader* reader, size_t size) {
  // Unconsumed bytes move to the front to free the tail: with capacity 64, begin 60 and end 64,
  // four bytes move and up to 60 can be read.
  if (reader->begin != 0) {
    const size_t held = reader->end - reader->begin;
    std::memmove(reader->buffer, reader->buffer + reader->begin, held);
    reader->begin = 0;
    reader->end = held;
  }
  // A source may return fewer bytes than asked, so reads repeat; each asks for all the free room,
  // which may buffer more than `size`.
  while (!reader->at_end && reader->end < size) {
    reader->end += ReadOnce(reader, reader->buffer + reader->end,
                            reader->capacity - reader->end);
  }
}

}  // namespace

ByteSource MemorySource(MemoryCursor* cursor) { return {ReadMemory, cursor}; }
ByteSink StringSink(std::string* text) {
  return {WriteString, text, FinishString};
}

bool WriteText(ByteSink sink, const std::string& text) {
  return sink.write(sink.context, text.data(), text.size());
}

void StartReader(BlockReader* reader, ByteSource source, uint8_t* buffer,
                 size_t capacity) {
  *reader = {source, buffer, capacity, 0, 0, false, false};
}

size_t Peek(BlockReader* reader, size_t size, const uint8_t** bytes) {
  if (reader->end - reader->begin < size) Fill(reader, size);
  *bytes = reader->buffer + reader->begin;
  // Less than `size` comes back only after the source has ended.
  return std::min(size, reader->end - reader->begin);
}

size_t ReadRecordSlowly(BlockReader* reader, size_t length, uint8_t* decoded,
                        size_t decoded_size) {
  size_t held = reader->end - reader->begin;
  if (held >= length) {  // the common case: the whole record is buffered
    const uint8_t* record = reader->buffer + reader->begin;
    reader->begin += length;
    // A record shorter than the decoded size is padded: length 32 and decoded_size 40 copy 32
    // bytes and zero 8.
    if (length >= decoded_size) {
      std::memcpy(decoded, record, decoded_size);
    } else {
      std::memcpy(decoded, record, length);
      std::memset(decoded + length, 0, decoded_size - length);
    }
    return length;
  }
  // The record crosses a block boundary, or the source ends inside it.
  size_t consumed = 0;
  while (consumed < length) {
    // With the buffer drained, one more byte is enough to go on; at the end the loop stops short
    // of `length`.
    if (reader->begin == reader->end) {
      if (reader->at_end) break;
      Fill(reader, 1);
      continue;
    }
    held = std::min(reader->end - reader->begin, length - consumed);
    // Bytes past the decoded size are consumed but not copied.
    if (consumed < decoded_size) {
      const size_t n = std::min(held, decoded_size - consumed);
      std::memcpy(decoded + consumed, reader->buffer + reader->begin, n);
    }
    reader->begin += held;
    consumed += held;
  }
  // Zeroes what a record cut short by the end did not supply.
  if (consumed < decoded_size) {
    std::memset(decoded + consumed, 0, decoded_size - consumed);
  }
  return consumed;
}

size_t ReadBytes(BlockReader* reader, uint8_t* dst, size_t size) {
  size_t got = std::min(size, reader->end - reader->begin);
  // memmove, since `dst` may lie in the buffer itself.
  if (got != 0) std::memmove(dst, reader->buffer + reader->begin, got);
  reader->begin += got;
  // The rest goes straight into `dst`, bypassing the buffer, which is left with nothing
  // unconsumed.
  while (got < size && !reader->at_end) {
    got += ReadOnce(reader, dst + got, size - got);
  }
  return got;
}

size_t TakeInPlace(BlockReader* reader, size_t size, const uint8_t** bytes) {
  // As much as the buffer holds is asked for: bytes beyond `size` are
  // buffered for what comes next, rather than costing it a read.
  while (reader->end - reader->begin < size && !reader->at_end) {
    // Reads land behind `end` without moving bytes to the front, hence the rule that `size` fit
    // before the buffer's end.
    reader->end += ReadOnce(reader, reader->buffer + reader->end,
                            reader->capacity - reader->end);
  }
  const size_t got = std::min(size, reader->end - reader->begin);
  *bytes = reader->buffer + reader->begin;
  reader->begin += got;
  return got;
}

namespace {
// Returns 0, an end, should the reader over memory ever read its source.
int64_t ReadNothing(void*, uint8_t*, size_t) { return 0; }
}  // namespace

// The reader starts at the end of its source, with all `size` bytes buffered.
void StartReaderOver(BlockReader* reader, uint8_t* bytes, size_t size) {
  *reader = {ByteSource{ReadNothing, nullptr}, bytes, size, 0, size, true,
             false};
}

void StartWriter(TextWriter* writer, ByteSink sink, char* buffer,
                 size_t capacity) {
  *writer = {sink, buffer, capacity, 0, false};
}

bool Flush(TextWriter* writer) {
  if (!writer->failed && writer->used != 0 &&
      !writer->sink.write(writer->sink.context, writer->buffer,
                          writer->used)) {
    writer->failed = true;
  }
  // The buffer is emptied even after a failure, so Reserve and Append still find room while
  // nothing more is written.
  writer->used = 0;
  return !writer->failed;
}

char* Reserve(TextWriter* writer, size_t size) {
  if (writer->capacity - writer->used < size) Flush(writer);
  return writer->buffer + writer->used;
}

void Append(TextWriter* writer, const char* data, size_t size) {
  while (size != 0) {
    // A full buffer is flushed first, so data longer than the capacity goes out over several
    // writes.
    if (writer->used == writer->capacity) Flush(writer);
    const size_t n = std::min(size, writer->capacity - writer->used);
    std::memcpy(writer->buffer + writer->used, data, n);
    writer->used += n;
    data += n;
    size -= n;
  }
}

ConvertResult EndConversion(BlockReader* reader, TextWriter* writer) {
  // Flushing first sends the last buffered text even after a read error; a failed write is
  // reported ahead of a failed read.
  if (!Flush(writer)) return ConvertResult::kWriteFailed;
  if (reader->failed) return ConvertResult::kReadFailed;
  return ConvertResult::kDone;
}

}  // namespace dayfile
