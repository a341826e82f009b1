#include "tables/delimited_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "tables/file_io.h"

namespace tables {
namespace {

constexpr size_t kReadBufferExtra = 1024;
constexpr size_t kPerColumnBytes = 2;

bool IsLineEndByte(char c) { return c == '\r' || c == '\n' || c == '\x1a'; }

// Offset of the first `c` in text[from, end), or text.size() when none.
size_t Find(std::string_view text, char c, size_t from) {
  if (from >= text.size()) return text.size();
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit == nullptr ? text.size() : static_cast<const char*>(hit) - text.data();
}

}  // namespace

size_t MaxReadBytes(const std::vector<ImportColumn>& columns) {
  // The buffer is 1 + widths + per-column bytes + the extra; a read leaves
  // its last byte free, so the leading 1 cancels out.
  size_t bytes = kReadBufferExtra;
  for (const ImportColumn& column : columns) bytes += column.reader_width + kPerColumnBytes;
  return bytes;
}

DelimitedReader::DelimitedReader(int fd, size_t max_read_bytes, size_t block_bytes)
    : fd_(fd),
      max_read_(std::max<size_t>(max_read_bytes, 1)),
      block_(std::max<size_t>(block_bytes, 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(block_ + max_read_)),
      buffer_size_(block_ + max_read_) {}

// A range smaller than a block needs no more room than the range.
DelimitedReader::DelimitedReader(int fd, size_t max_read_bytes, int64_t start, int64_t end, size_t block_bytes)
    : DelimitedReader(fd, max_read_bytes,
                      end >= start ? std::min<size_t>(block_bytes, static_cast<size_t>(end - start) + 1)
                                   : block_bytes) {
  positional_ = true;
  offset_ = start;
  end_offset_ = end;
}

void DelimitedReader::Refill() {
  // Keep at least a block of room behind the unread bytes; moving them is
  // the only copy, and it happens once per block.
  if (buffer_size_ - end_ < block_) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  size_t want = buffer_size_ - end_;
  if (positional_ && end_offset_ >= 0) {
    want = std::min(want, static_cast<size_t>(std::max<int64_t>(end_offset_ - offset_, 0)));
  }
  const ssize_t got = want > 0 ? ReadSome(fd_, buffer_.get() + end_, want, positional_ ? offset_ : -1) : 0;
  if (got <= 0) {
    eof_ = true;  // a read error ends the input as end of file does
    stopped_early_ = got < 0 || (positional_ && end_offset_ >= 0 && offset_ < end_offset_);
    return;
  }
  end_ += static_cast<size_t>(got);
  offset_ += got;
}

int64_t ReadStartAtOrAfter(int fd, int64_t position) {
  if (position <= 0) return 0;
  char block[64 * 1024];
  for (int64_t at = position - 1;;) {
    const ssize_t got = ReadSome(fd, block, sizeof block, at);
    if (got <= 0) {
      // The end: where the file ends, when the search began past it.
      struct stat status {};
      if (fstat(fd, &status) == 0 && status.st_size < at) return status.st_size;
      return at;
    }
    const void* lf = std::memchr(block, '\n', static_cast<size_t>(got));
    if (lf != nullptr) return at + (static_cast<const char*>(lf) - block) + 1;
    at += got;
  }
}

bool DelimitedReader::Next(std::string_view* text) {
  size_t length = 0;
  for (;;) {
    const size_t window = std::min(end_ - begin_, max_read_);
    if (scanned_ < window) {
      const char* from = buffer_.get() + begin_;
      const void* lf = std::memchr(from + scanned_, '\n', window - scanned_);
      if (lf != nullptr) {
        length = static_cast<const char*>(lf) - from + 1;
        break;
      }
      scanned_ = window;
    }
    if (window == max_read_ || eof_) {
      length = window;
      break;
    }
    Refill();
  }
  if (length == 0) return false;

  const char* read = buffer_.get() + begin_;
  begin_ += length;
  scanned_ = 0;

  const void* nul = std::memchr(read, '\0', length);
  if (nul != nullptr) length = static_cast<const char*>(nul) - read;
  while (length > 0 && IsLineEndByte(read[length - 1])) --length;
  *text = std::string_view(read, length);
  return true;
}

void SplitColumns(std::string_view text, const std::vector<ImportColumn>& columns,
                  std::vector<std::string_view>* values) {
  values->clear();
  size_t pos = 0;
  for (const ImportColumn& column : columns) {
    size_t start;
    size_t stop;
    size_t comma;
    if (column.character && pos < text.size() && text[pos] == '"') {
      // No escapes: the value ends at the next quote, and whatever follows
      // it up to the comma is dropped.
      start = pos + 1;
      stop = Find(text, '"', start);
      comma = Find(text, ',', stop + 1);
    } else {
      if (column.character) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
      }
      start = pos;
      stop = Find(text, ',', pos);
      comma = stop;
    }
    values->push_back(text.substr(start, std::min(stop - start, column.reader_width)));
    pos = comma < text.size() ? comma + 1 : text.size();
  }
}

}  // namespace tables
