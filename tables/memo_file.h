// The memo file beside a table with memo fields: 512-byte blocks, the first
// holding the number of the next free block; each text starts a block and
// ends with two 0x1A bytes. A record's memo field holds the number of the
// text's first block as ten right-aligned digits.
#ifndef TABLES_MEMO_FILE_H_
#define TABLES_MEMO_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tables {

inline constexpr size_t kMemoBlockSize = 512;

class MemoFile {
 public:
  // Writes a new memo file holding only its first block, in place of any
  // of that name (see own_files.h); false with errno set when the file
  // cannot be written.
  static bool Create(const std::string& path);

  // Opens an existing memo file for reading and writing; null when it
  // cannot be opened.
  static std::unique_ptr<MemoFile> Open(const std::string& path);

  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  // The text that starts at `block`, up to its terminator or the end of the
  // file; "" for block 0 or one beyond the end.
  std::string Read(uint32_t block) const;

  // Stores `text` in new blocks at the end and returns the first of them,
  // or 0 when it could not be written.
  uint32_t Append(std::string_view text);

 private:
  explicit MemoFile(int fd) : fd_(fd) {}

  int fd_ = -1;
};

// The memo file's path for a table file's path: its extension replaced by
// `extension` (such as ".dbt"), or `extension` added when it has none.
std::string CompanionPath(const std::string& table_path, const std::string& extension);

}  // namespace tables

#endif  // TABLES_MEMO_FILE_H_
