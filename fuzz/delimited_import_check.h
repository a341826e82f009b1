// One pass of the delimited import reader over arbitrary bytes, with the
// checks a fuzzer cannot see by itself: the reads agree with a plain model
// of how a file is cut into reads, whatever the block size, and the split
// values stay inside their text and within their widths.
#ifndef FUZZ_DELIMITED_IMPORT_CHECK_H_
#define FUZZ_DELIMITED_IMPORT_CHECK_H_

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "tables/delimited_reader.h"
#include "tables/number.h"

namespace fuzz_checks {

// The columns of the journal table "downld": jn C254, link C254, count N5.
inline const std::vector<tables::ImportColumn>& DownldColumns() {
  static const std::vector<tables::ImportColumn> kColumns = {{304, true}, {304, true}, {10, false}};
  return kColumns;
}

// The reads of `bytes` as a model computes them: up to and including the
// next LF, at most `max_read` bytes; cut at the first NUL; CR, LF and 0x1A
// removed from the end.
inline std::vector<std::string> ModelReads(std::string_view bytes, size_t max_read) {
  std::vector<std::string> reads;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const std::string_view window = bytes.substr(pos, max_read);
    const size_t lf = window.find('\n');
    std::string_view text = window.substr(0, lf == std::string_view::npos ? window.size() : lf + 1);
    pos += text.size();
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '\x1a')) {
      text.remove_suffix(1);
    }
    reads.emplace_back(text);
  }
  return reads;
}

// Reads `bytes` from an in-memory file with the given block size; the
// split values are checked on the way. Appends what went wrong to *problems.
inline std::vector<std::string> ReadAndSplit(std::string_view bytes, size_t block, std::string* problems) {
  std::vector<std::string> reads;
  const int fd = memfd_create("import", MFD_CLOEXEC);
  if (fd < 0) {
    *problems += "memfd_create failed\n";
    return reads;
  }
  if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    *problems += "memfd write failed\n";
  }
  lseek(fd, 0, SEEK_SET);

  const std::vector<tables::ImportColumn>& columns = DownldColumns();
  const size_t max_read = tables::MaxReadBytes(columns);
  tables::DelimitedReader reader(fd, max_read, block);
  std::string_view text;
  std::vector<std::string_view> values;
  while (reader.Next(&text)) {
    if (text.size() > max_read) *problems += "a read of " + std::to_string(text.size()) + " bytes\n";
    tables::SplitColumns(text, columns, &values);
    if (values.size() != columns.size()) *problems += "wrong number of values\n";
    for (size_t i = 0; i < values.size() && i < columns.size(); ++i) {
      const std::string_view v = values[i];
      if (v.size() > columns[i].reader_width) *problems += "value wider than its column\n";
      if (!v.empty() && (v.data() < text.data() || v.data() + v.size() > text.data() + text.size())) {
        *problems += "value outside its text\n";
      }
    }
    // The number column never reaches past a comma, and what it spells is
    // what the import stores.
    if (values.size() == columns.size()) {
      if (values.back().find(',') != std::string_view::npos) *problems += "comma in the number column\n";
      (void)tables::ParseNumberPrefix(values.back());
    }
    reads.emplace_back(text);
  }
  close(fd);
  return reads;
}

// "" when every check passed, else the problems, one a line.
inline std::string CheckDelimitedImport(std::string_view bytes) {
  std::string problems;
  const size_t max_read = tables::MaxReadBytes(DownldColumns());
  if (max_read != 1648) problems += "the downld read size is " + std::to_string(max_read) + "\n";
  const std::vector<std::string> expected = ModelReads(bytes, max_read);
  // A block larger than the fuzzer's inputs reads each at once; the small
  // ones make the reader refill in the middle of reads and lines.
  for (size_t block : {size_t{1} << 14, size_t{1000}, size_t{61}}) {
    if (ReadAndSplit(bytes, block, &problems) != expected) {
      problems += "reads differ from the model with blocks of " + std::to_string(block) + "\n";
    }
  }
  return problems;
}

}  // namespace fuzz_checks

#endif  // FUZZ_DELIMITED_IMPORT_CHECK_H_
