#include "tables/memo_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tables/byte_order.h"
#include "tables/file_io.h"
#include "tables/own_files.h"

namespace tables {
namespace {

constexpr char kMemoTerminator = 0x1A;

}  // namespace

bool MemoFile::Create(const std::string& path) {
  std::string first(kMemoBlockSize, '\0');
  PutLe32(first.data(), 1);
  return WriteOwnFile(path, first) == WriteResult::kWritten;
}

std::unique_ptr<MemoFile> MemoFile::Open(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<MemoFile>(new MemoFile(fd));
}

MemoFile::~MemoFile() {
  if (fd_ >= 0) close(fd_);
}

std::string MemoFile::Read(uint32_t block) const {
  std::string text;
  if (block == 0) return text;
  off_t offset = static_cast<off_t>(block) * static_cast<off_t>(kMemoBlockSize);
  char buf[kMemoBlockSize];
  for (;;) {
    const ssize_t n = ReadSome(fd_, buf, sizeof buf, offset);
    if (n <= 0) break;
    const char* begin = buf;
    const char* end = buf + n;
    const char* stop = std::find(begin, end, kMemoTerminator);
    text.append(begin, stop);
    if (stop != end) break;
    offset += n;
  }
  return text;
}

uint32_t MemoFile::Append(std::string_view text) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return 0;
  // New texts go at the file's end whatever its next-block number says: one
  // that points into the file would overwrite texts, and one far beyond it
  // (a damaged or foreign file) would make a file of hundreds of gigabytes.
  const uint64_t blocks_in_file = (static_cast<uint64_t>(st.st_size) + kMemoBlockSize - 1) / kMemoBlockSize;
  const uint64_t block = std::max<uint64_t>(blocks_in_file, 1);
  std::string bytes(text);
  bytes.append(2, kMemoTerminator);
  bytes.resize((bytes.size() + kMemoBlockSize - 1) / kMemoBlockSize * kMemoBlockSize, '\0');
  const uint64_t next = block + bytes.size() / kMemoBlockSize;
  if (next > UINT32_MAX) return 0;
  if (!WriteAllAt(fd_, bytes.data(), bytes.size(), static_cast<off_t>(block * kMemoBlockSize))) return 0;
  char header[4];
  PutLe32(header, static_cast<uint32_t>(next));
  if (!WriteAllAt(fd_, header, sizeof header, 0)) return 0;
  return static_cast<uint32_t>(block);
}

std::string CompanionPath(const std::string& table_path, const std::string& extension) {
  // A dot that starts the name is part of the name.
  const std::string_view base = SplitPath(table_path).base;
  const size_t dot = base.rfind('.');
  const size_t extension_length = dot != std::string_view::npos && dot > 0 ? base.size() - dot : 0;
  return table_path.substr(0, table_path.size() - extension_length) + extension;
}

}  // namespace tables
