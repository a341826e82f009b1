#include "tables/imported_record_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "tables/file_io.h"

namespace tables {
namespace {

// Bytes read at once for records built again in file order (a table
// written out); a record asked for out of order reads its own text alone.
constexpr size_t kWindowBytes = size_t{64} << 10;
// A record whose text starts this close after the last one's end follows it.
constexpr uint64_t kNearBytes = 8;

}  // namespace

std::shared_ptr<ImportedRecordSource> ImportedRecordSource::Open(int fd, ImportLayout layout) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return nullptr;
  return std::shared_ptr<ImportedRecordSource>(new ImportedRecordSource(own, std::move(layout)));
}

ImportedRecordSource::~ImportedRecordSource() { close(fd_); }

void ImportedRecordSource::Rebuild(uint64_t position, uint32_t length, char* body) {
  const bool held = position >= window_start_ && position + length <= window_start_ + window_.size();
  if (!held) {
    const bool in_order = position >= last_end_ && position - last_end_ <= kNearBytes;
    window_.resize(in_order ? std::max<size_t>(length, kWindowBytes) : length);
    size_t got = 0;
    while (got < window_.size()) {
      const ssize_t n = ReadSome(fd_, window_.data() + got, window_.size() - got, static_cast<off_t>(position + got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    window_.resize(got);
    window_start_ = position;
  }
  // A file cut short since the import gives what is left of the text.
  const size_t from = static_cast<size_t>(position - window_start_);
  const size_t available = from < window_.size() ? std::min<size_t>(length, window_.size() - from) : 0;
  last_end_ = position + length;
  BuildImportedRecord(layout_, std::string_view(window_.data() + from, available), scratch_);
  std::memcpy(body, scratch_.record.data() + 1, scratch_.record.size() - 1);
}

}  // namespace tables
