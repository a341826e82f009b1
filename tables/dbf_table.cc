#include "tables/dbf_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tables/byte_order.h"
#include "tables/dbf_header.h"
#include "tables/file_errors.h"
#include "tables/file_io.h"
#include "tables/formatted_text.h"
#include "tables/own_files.h"
#include "tables/text_functions.h"

namespace tables {
namespace {

// Takes the lock for `mode` without waiting. False only when another
// holder keeps us out; a file system without locks is used unlocked.
bool Lock(int fd, ShareMode mode) {
  const int operation = (mode == ShareMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (flock(fd, operation) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

// The fixed width of a type, 0 for the types whose width is given, -1 for
// a letter that is no field type.
int FixedWidth(char type) {
  switch (type) {
    case 'C':
    case 'N':
    case 'F':
      return 0;
    case 'D':
      return 8;
    case 'L':
      return 1;
    case 'M':
    case 'V':
      return 10;
    case '2':
      return 2;
    case '4':
      return 4;
    case '8':
      return 8;
    default:
      return -1;
  }
}

void ReportCreateFailure(FailureSink& sink, const std::string& name, int error_number) {
  sink.Raise(Failure::General(Severity::kIo, 105, CreateErrorText(name, name, error_number)));
  sink.Raise(Failure::Driver(Severity::kIo, 105, "CreateDB()", name));
}

}  // namespace

std::unique_ptr<DbfTable> DbfTable::Open(const std::string& path, ShareMode mode, FailureSink& sink,
                                         OpenStatus* status) {
  return OpenFile(path, mode, sink, status, /*with_records=*/true);
}

std::unique_ptr<DbfTable> DbfTable::OpenForTrial(const std::string& path, FailureSink& sink, OpenStatus* status) {
  return OpenFile(path, ShareMode::kExclusive, sink, status, /*with_records=*/false);
}

std::unique_ptr<DbfTable> DbfTable::OpenFile(const std::string& path, ShareMode mode, FailureSink& sink,
                                             OpenStatus* status, bool with_records) {
  OpenStatus ignored;
  OpenStatus& result = status != nullptr ? *status : ignored;
  auto damaged = [&](const std::string& reason) {
    sink.Raise(Failure::Driver(Severity::kRunTime, 1012, "Init()",
                               "table file '" + path + "' is damaged: " + reason));
    result = OpenStatus::kDamaged;
    return nullptr;
  };

  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    result = OpenStatus::kMissing;
    return nullptr;
  }
  // From here the table owns the descriptor and closes it on every return.
  std::unique_ptr<DbfTable> table(new DbfTable);
  table->fd_ = fd;
  table->path_ = path;
  table->share_mode_ = mode;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = OpenStatus::kMissing;
    return nullptr;
  }
  if (!Lock(fd, mode)) {
    result = OpenStatus::kLocked;
    return nullptr;
  }
  const size_t file_size = static_cast<size_t>(st.st_size);

  std::string fixed(kDbfHeaderSize, '\0');
  if (file_size < kDbfHeaderSize || !ReadAllAt(fd, fixed.data(), fixed.size(), 0)) {
    return damaged("file is shorter than its header");
  }
  const uint8_t version = static_cast<uint8_t>(fixed[kDbfVersionOffset]);
  const VersionKind kind = ClassifyVersion(version);
  if (kind == VersionKind::kRefused) {
    sink.Raise(Failure::Driver(Severity::kRunTime, 326, "Init()",
                               FormattedText("the file has 0x%x as version code", static_cast<unsigned>(version))));
    result = OpenStatus::kRefused;
    return nullptr;
  }
  if (kind == VersionKind::kForeignMemo) {
    sink.Raise(Failure::Driver(
        Severity::kRunTime, 901, "Init()",
        "'dBASE IV/V' file format - some fields may be ignored;and the .dbt memo file needs conversion to "
        "dBase3+;its memo fields are left out: save the table in dBase III form to use them"));
  }

  const size_t header_length = GetLe16(&fixed[kDbfHeaderLengthOffset]);
  std::string header = fixed;
  if (header_length > kDbfHeaderSize) {
    if (header_length > file_size) return damaged("file is shorter than its header");
    header.resize(header_length);
    if (!ReadAllAt(fd, header.data() + kDbfHeaderSize, header_length - kDbfHeaderSize, kDbfHeaderSize)) {
      return damaged("file is shorter than its header");
    }
  }
  HeaderLayout layout;
  const std::string reason = DecodeHeader(header, &layout);
  if (!reason.empty()) return damaged(reason);

  // A run that stopped half-way may leave a count that the file does not
  // hold, or a partial record: only whole records that the count covers.
  const size_t whole_records = (file_size - layout.header_length) / layout.record_length;
  const size_t count = with_records ? std::min<size_t>(layout.record_count, whole_records) : 0;
  // The plain form of a small table is a fast path: with plain paths only,
  // every table is held in the compact form.
  table->records_.Reset(layout.record_length);
  table->unread_records_ = count;

  table->version_ = version;
  table->header_length_ = layout.header_length;
  table->record_length_ = layout.record_length;
  table->header_bytes_ = std::move(header);
  table->blank_record_.assign(layout.record_length, ' ');
  for (const Field& field : layout.fields) {
    if (field.type == '2' || field.type == '4' || field.type == '8') {
      std::fill_n(table->blank_record_.begin() + static_cast<ptrdiff_t>(field.offset), field.width, '\0');
    }
    if (kind == VersionKind::kNative || IsForeignTypeUsed(field.type)) table->fields_.push_back(field);
  }
  const bool has_memo = std::any_of(table->fields_.begin(), table->fields_.end(),
                                    [](const Field& f) { return f.type == 'M'; });
  if (has_memo) table->memo_ = MemoFile::Open(CompanionPath(path, ".dbt"));
  result = OpenStatus::kOpened;
  return table;
}

bool DbfTable::Create(const std::string& path, const std::vector<FieldSpec>& specs, FailureSink& sink) {
  auto refuse = [&](int code, const std::string& text) {
    sink.Raise(Failure::Driver(Severity::kRunTime, code, "CreateDB()", text));
    return false;
  };
  std::vector<FieldSpec> fields = specs;
  size_t record_length = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    FieldSpec& f = fields[i];
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    const int number = static_cast<int>(i + 1);
    const int fixed = FixedWidth(f.type);
    if (fixed < 0) {
      return refuse(317, FormattedText("unknown field type '%c'", f.type));
    }
    if (fixed > 0) {
      f.width = fixed;
      f.decimals = 0;
    } else {
      if (f.width < 1) return refuse(313, FormattedText("Field# %d: Size must be > 0", number));
      if (f.type == 'C') {
        if (f.width > kMaxCharacterWidth) return refuse(320, "character field exceeds 64Kb");
        f.decimals = 0;
      } else if (f.width > kMaxNumericWidth || f.decimals > kMaxNumericDecimals) {
        return refuse(320, "numeric field size exceeds 20 chars");
      }
      f.decimals = std::max(f.decimals, 0);
    }
    for (size_t j = 0; j < i; ++j) {
      if (fields[j].name == f.name) {
        sink.Raise(Failure::Driver(Severity::kRunTime, 313, "CreateDB()",
                                   FormattedText("Field# %d: field '%s' already available", number, f.name.c_str())));
        break;
      }
    }
    record_length += static_cast<size_t>(f.width);
  }
  if (record_length > static_cast<size_t>(kMaxRecordLength)) return refuse(320, "record size exceeds 64Kb");
  // The header length is a 16-bit number too: at most 2046 descriptors.
  if (kDbfHeaderSize + kDbfDescriptorSize * fields.size() + 1 > 0xFFFF) {
    return refuse(320, "header size exceeds 64Kb");
  }

  const uint8_t version = VersionFor(fields);
  // Written whole beside its name and renamed into place (see own_files.h).
  if (WriteOwnFile(path, EncodeHeader(version, fields, record_length)) != WriteResult::kWritten) {
    ReportCreateFailure(sink, path, errno);
    return false;
  }
  auto companion_failed = [&](const std::string& companion) {
    const int error_number = errno;
    unlink(path.c_str());
    ReportCreateFailure(sink, companion, error_number);
    return false;
  };
  if (version & kVersionMemoBit) {
    const std::string memo_path = CompanionPath(path, ".dbt");
    if (!MemoFile::Create(memo_path)) return companion_failed(memo_path);
  }
  if (version & kVersionVariableBit) {
    const std::string variable_path = CompanionPath(path, ".dbv");
    if (WriteOwnFile(variable_path, "") != WriteResult::kWritten) return companion_failed(variable_path);
  }
  return true;
}

DbfTable::~DbfTable() { Close(); }

bool DbfTable::Close() {
  if (fd_ < 0) return true;
  const bool written = !changed_ || WriteOut();
  memo_.reset();
  close(fd_);
  fd_ = -1;
  return written;
}

bool DbfTable::WriteOut() {
  std::string header = header_bytes_;
  StampHeader(header, record_count());
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;

  // The new file is nobody else's yet, so its lock is ours at once; taking
  // it before the rename leaves no moment in which the table is unlocked.
  PartialFile file;
  if (!file.Create(path_, st.st_mode & 07777) || !Lock(file.fd(), share_mode_)) return false;
  const int fd = file.fd();
  const bool written = WriteAllBytes(fd, header.data(), header.size()) &&
                       Records().ForEachBatch([fd](const char* data, size_t bytes) {
                         return WriteAllBytes(fd, data, bytes);
                       });
  if (!written || !file.PutInPlace()) return false;
  close(fd_);
  fd_ = file.ReleaseDescriptor();
  header_bytes_ = std::move(header);
  changed_ = false;
  return true;
}

void DbfTable::ReadFileRecords(size_t count,
                               const std::function<bool(const char* records, size_t n)>& take) const {
  // A small buffer, read again and again: its pages are touched once.
  constexpr size_t kReadBytes = size_t{64} << 10;
  const size_t per_read = std::max<size_t>(1, kReadBytes / record_length_);
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(per_read * record_length_);
  off_t offset = static_cast<off_t>(header_length_);
  for (size_t done = 0; done < count;) {
    const size_t n = std::min(per_read, count - done);
    if (!ReadAllAt(fd_, buffer.get(), n * record_length_, offset)) {
      // The file held these records when it was opened; records that can
      // no longer be read stand blank, so that the table keeps the count
      // it was opened with.
      for (size_t i = 0; i < n; ++i) {
        std::memcpy(buffer.get() + i * record_length_, blank_record_.data(), record_length_);
      }
    }
    if (!take(buffer.get(), n)) return;
    offset += static_cast<off_t>(n * record_length_);
    done += n;
  }
}

void DbfTable::ReadRecords() const {
  // The records move from the file into the store: counted in one place or
  // the other, never both, whenever the reading stops.
  const size_t count = std::exchange(unread_records_, 0);
  records_.ReserveRecords(count);
  ReadFileRecords(count, [this](const char* records, size_t n) {
    for (size_t i = 0; i < n; ++i) records_.Append(records + i * record_length_);
    return true;
  });
}

void DbfTable::ForEachRecord(const std::function<bool(std::string_view record)>& visit) const {
  // Records are read from the file all at once, when first needed: either
  // none of them is in the store yet, or all are.
  if (unread_records_ > 0) {
    ReadFileRecords(unread_records_, [&](const char* records, size_t count) {
      for (size_t i = 0; i < count; ++i) {
        if (!visit(std::string_view(records + i * record_length_, record_length_))) return false;
      }
      return true;
    });
    return;
  }
  for (uint32_t recno = 1; recno <= record_count(); ++recno) {
    if (!visit(RecordBytes(recno))) return;
  }
}

uint32_t DbfTable::record_count() const {
  return static_cast<uint32_t>(records_.size() + unread_records_);
}

int DbfTable::FindField(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (EqualsIgnoreCaseAscii(fields_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

uint32_t DbfTable::AppendBlank() {
  Records().Append(blank_record_.data());
  changed_ = true;
  changes_.RecordsChanged();
  return record_count();
}

uint32_t DbfTable::AppendEncodedAt(char flag, uint32_t chunk, uint32_t offset, uint32_t bytes) {
  Records().AppendEncodedAt(flag, chunk, offset, bytes);
  changed_ = true;
  changes_.RecordsChanged();
  return record_count();
}

const char* DbfTable::RecordPointer(uint32_t recno) const {
  if (recno < 1 || recno > record_count()) return blank_record_.data();
  return Records().Get(recno - 1);
}

std::string_view DbfTable::RecordBytes(uint32_t recno) const {
  return std::string_view(RecordPointer(recno), record_length_);
}

bool DbfTable::IsDeleted(uint32_t recno) const {
  return recno >= 1 && recno <= record_count() && Records().Flag(recno - 1) == kDeletedFlag;
}

void DbfTable::SetDeleted(uint32_t recno, bool deleted) {
  if (recno < 1 || recno > record_count()) return;
  const char wanted = deleted ? kDeletedFlag : kLiveFlag;
  if (Records().Flag(recno - 1) == wanted) return;
  Records().SetFlag(recno - 1, wanted);
  changed_ = true;
}

bool DbfTable::Pack() {
  Records().Retain([this](size_t i) { return records_.Flag(i) != kDeletedFlag; });
  changed_ = true;
  changes_.RecordsChanged();
  // A table in exclusive use is ours alone: the packed records reach the
  // file, written whole beside it and put in its place, when it is closed,
  // so a large table is not written twice. A shared table is written now.
  if (share_mode_ == ShareMode::kExclusive) return true;
  return fd_ >= 0 && WriteOut();
}

MemoFile* DbfTable::Memo() {
  if (memo_ == nullptr) {
    const std::string memo_path = CompanionPath(path_, ".dbt");
    memo_ = MemoFile::Open(memo_path);
    if (memo_ == nullptr && access(memo_path.c_str(), F_OK) != 0 && MemoFile::Create(memo_path)) {
      memo_ = MemoFile::Open(memo_path);
    }
  }
  return memo_.get();
}

}  // namespace tables
