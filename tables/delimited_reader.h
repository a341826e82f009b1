// The delimited import reader: turns the bytes of a comma-separated text file
// into "reads" (one line, or a piece of a long one, per record) and splits
// each read into the raw values of the table's columns. It stores nothing and
// reports nothing; the caller puts the values into the table.
#ifndef TABLES_DELIMITED_READER_H_
#define TABLES_DELIMITED_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tables {

// One column of the target table, in field order: character columns take
// quoted or unquoted values, numeric columns take raw bytes. The reader width
// is the most bytes the column contributes.
struct ImportColumn {
  size_t reader_width = 0;
  bool character = false;
};

// The most bytes one read takes for those columns: the read buffer is one
// byte plus the sum of the reader widths plus 2 per column plus 1,024, and a
// read fills at most all but one byte of it.
size_t MaxReadBytes(const std::vector<ImportColumn>& columns);

inline constexpr size_t kDefaultReadBlockBytes = size_t{1} << 20;

// Reads a file descriptor in large blocks and yields it one read at a time:
// the bytes up to and including the next LF, at most max_read_bytes of them;
// then that text cut at its first NUL, and every CR, LF and 0x1A at its end
// removed. Only LF ends a read. A read error ends the input as end of file
// does. The descriptor stays open and belongs to the caller.
class DelimitedReader {
 public:
  DelimitedReader(int fd, size_t max_read_bytes, size_t block_bytes = kDefaultReadBlockBytes);
  // Reads only the bytes from offset `start` to `end` of a file (to its end
  // when `end` is negative), by position, leaving the descriptor's own
  // offset alone. Every LF ends a read, so a range that starts at the
  // beginning or just after an LF gives the reads that the whole file gives
  // there.
  DelimitedReader(int fd, size_t max_read_bytes, int64_t start, int64_t end,
                  size_t block_bytes = kDefaultReadBlockBytes);
  DelimitedReader(const DelimitedReader&) = delete;
  DelimitedReader& operator=(const DelimitedReader&) = delete;

  // False at end of input. The view lives until the next call.
  bool Next(std::string_view* text);
  // Whether the input ended because reading failed, or, for a range, before
  // the range's end.
  bool stopped_early() const { return stopped_early_; }

 private:
  // Moves the unread bytes to the front and reads once more from the
  // descriptor; sets eof_ when nothing more comes.
  void Refill();

  int fd_;
  bool positional_ = false;
  int64_t offset_ = 0;      // positional: the next byte to read
  int64_t end_offset_ = -1;  // positional: where to stop; negative for the file's end
  size_t max_read_;
  size_t block_;
  // Filled only as far as reads reach: its pages are touched as they fill.
  std::unique_ptr<char[]> buffer_;
  size_t buffer_size_;
  size_t begin_ = 0;    // first unread byte
  size_t end_ = 0;      // one past the last byte read from the descriptor
  size_t scanned_ = 0;  // bytes after begin_ already known to hold no LF
  bool eof_ = false;
  bool stopped_early_ = false;
};

// The offset of the first read at or after `position` of a file: just after
// the first LF at or after position - 1, or the file's end when no LF
// follows. A read error counts as the end.
int64_t ReadStartAtOrAfter(int fd, int64_t position);

// Splits one read's text into the values of `columns`, views into `text`.
// A character column is quoted when its first byte is a double quote: the
// value runs to the next double quote or the end (no escapes), and the rest
// up to the next comma is skipped. Otherwise blanks and tabs are skipped and
// the value runs to the next comma. A numeric column takes its raw bytes up
// to the next comma. Each value keeps at most its reader width; a column the
// text lacks is empty, and columns past the last are ignored.
void SplitColumns(std::string_view text, const std::vector<ImportColumn>& columns,
                  std::vector<std::string_view>* values);

}  // namespace tables

#endif  // TABLES_DELIMITED_READER_H_
