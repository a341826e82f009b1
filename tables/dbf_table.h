// One open table file. The records are held in memory while the table is
// open; the file on disk is rewritten whole (a new file put in the old one's
// place) when the table is packed or closed after a change, so a failure
// half-way never leaves a damaged table. Exclusive and shared use are
// enforced against other programs with the operating system's file locks.
#ifndef TABLES_DBF_TABLE_H_
#define TABLES_DBF_TABLE_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf_format.h"
#include "tables/failure.h"
#include "tables/field_changes.h"
#include "tables/memo_file.h"
#include "tables/record_store.h"
#include "tables/value.h"

namespace tables {

enum class ShareMode { kExclusive, kShared };

enum class OpenStatus {
  kOpened,
  kMissing,   // no such file, or it cannot be opened for reading and writing
  kLocked,    // another program holds it in a way that keeps us out
  kRefused,   // a version byte that is not accepted (reported)
  kDamaged,   // not a readable table file (reported)
};

class DbfTable {
 public:
  // Opens an existing table file for reading and writing. Reports, through
  // `sink`, run-time error 326 from the table driver (operation "Init()",
  // text "the file has 0x%x as version code") for a refused version byte,
  // run-time error 901 for the byte 0x8B (then opens), and a driver failure
  // for a file that is not a table. Missing and locked files are silent.
  // Returns null unless `*status` (when given) is kOpened.
  static std::unique_ptr<DbfTable> Open(const std::string& path, ShareMode mode, FailureSink& sink,
                                        OpenStatus* status = nullptr);

  // Opens the file for exclusive use as Open does, with the same reports,
  // but reads none of its records: a trial that only asks whether it is a
  // table that can be used exclusively. The table it gives must only be
  // closed; it holds no records and writes nothing.
  static std::unique_ptr<DbfTable> OpenForTrial(const std::string& path, FailureSink& sink,
                                                OpenStatus* status = nullptr);

  // Writes a new table file without records, with its ".dbt" or ".dbv"
  // companion when a field needs one. `fields` are already normalised (names
  // upper case and at most 10 bytes, types upper case, character widths
  // whole); fixed-size types get their fixed width and 0 decimals. Refusals
  // and creation failures are reported through `sink` in the table driver's
  // form, operation "CreateDB()"; returns false when nothing was created.
  static bool Create(const std::string& path, const std::vector<FieldSpec>& fields, FailureSink& sink);

  ~DbfTable();
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  // Writes the table out when it changed (records, then the header with the
  // record count and today's date) and releases the file and its lock.
  // Returns false when the file could not be written. Idempotent.
  bool Close();

  const std::string& path() const { return path_; }
  uint8_t version() const { return version_; }
  ShareMode share_mode() const { return share_mode_; }
  const std::vector<Field>& fields() const { return fields_; }
  size_t record_length() const { return record_length_; }
  uint32_t record_count() const;

  // The index of the field whose name matches without regard to case, or -1.
  int FindField(std::string_view name) const;

  // Appends a blank record (live flag, blanks; zero bytes in binary fields)
  // and returns its number.
  uint32_t AppendBlank();

  // REQUIRES: 1 <= recno <= record_count() + 1; record_count() + 1 is the
  // blank record that stands beyond the last one (end of file).
  bool IsDeleted(uint32_t recno) const;
  void SetDeleted(uint32_t recno, bool deleted);

  // The value of field `index` in record `recno`: text for C (and M, V), a
  // numeric with the field's width and decimals for N and F (blank reads 0),
  // a Date for D, a logical for L, numbers for the binary types.
  // REQUIRES: 1 <= recno <= record_count() + 1.
  Value GetField(uint32_t recno, size_t index) const;

  // The value of field `index`, as GetField gives it, in a record given as
  // its bytes (flag first, record_length() of them).
  Value FieldOfRecord(std::string_view record, size_t index) const;

  // Hands every record in order to `visit` as its bytes (flag first), valid
  // during the call, until `visit` returns false. Records that are still
  // only in the file are read from it a few at a time and not kept: a
  // table read once, front to back, is never held whole.
  void ForEachRecord(const std::function<bool(std::string_view record)>& visit) const;

  // The bytes of field `index` in record `recno` when GetField gives them
  // unchanged as text (a character field), viewed without a copy of their
  // own; nullopt for the other types. The view stays valid until the table
  // is next read or changed. REQUIRES as for GetField.
  std::optional<std::string_view> TextFieldView(uint32_t recno, size_t index) const;

  // Writes a value into field `index` of record `recno` by the field rules:
  // texts cut or padded to the width, numbers rounded half away from zero
  // and right-aligned. An overflow is reported through `sink` as run-time
  // error 205 from the table driver, operation "FieldPut()"; then the first
  // width bytes of a text are stored, or a numeric field is set to blanks.
  // REQUIRES: 1 <= recno <= record_count().
  void PutField(uint32_t recno, size_t index, const Value& value, FailureSink& sink);

  // The field rules of PutField without a table, for records built away
  // from it: writes the bytes that `value` gives field `f` into `bytes` (the
  // field's width), and gives the text of the report that PutField would
  // raise before storing them, if any. REQUIRES: f is not a memo field.
  static std::optional<std::string> FieldBytes(const Field& f, const Value& value, char* bytes);
  // The rest of PutField, for bytes that FieldBytes gave: raises `report`
  // (when given) through `sink`, then stores `bytes` into field `index` of
  // record `recno`. REQUIRES as for PutField; not a memo field.
  void PutFieldBytes(uint32_t recno, size_t index, const char* bytes, const std::optional<std::string>& report,
                     FailureSink& sink);

  // The blank record that AppendBlank appends, flag included.
  const std::string& blank_record() const { return blank_record_; }

  // Records built away from the table come as the encodings of their
  // bodies (record_codec.h) in a block of at most
  // RecordStore::kMaxTakenBytes used bytes, which the table takes over
  // (RecordStore::TakeEncodings); each is then appended by its place there.
  // AppendEncodedAt returns the record's number.
  RecordStore::EncodingsAt TakeRecordEncodings(std::unique_ptr<char[]>& block, size_t used) {
    return Records().TakeEncodings(block, used);
  }
  uint32_t AppendEncodedAt(char flag, uint32_t chunk, uint32_t offset, uint32_t bytes);

  // The bytes of a whole record, flag included. REQUIRES as for GetField.
  std::string_view RecordBytes(uint32_t recno) const;

  // Copies `bytes` bytes of record `recno` from `offset` (the flag is byte
  // 0) into `out`, as GetField takes a field's bytes: decoding no more of
  // the record than needed, and without allocating. REQUIRES as for
  // GetField, and offset + bytes <= record_length().
  void ReadBytes(uint32_t recno, size_t offset, size_t bytes, char* out) const {
    if (recno >= 1 && recno <= record_count()) {
      const char* at = Records().Part(recno - 1, offset, bytes, out);
      if (at != out) std::memcpy(out, at, bytes);
    } else {
      std::memcpy(out, blank_record_.data() + offset, bytes);
    }
  }

  // Asks for the memory of record `recno` to be brought near: it is read
  // soon. Changes nothing.
  void Prefetch(uint32_t recno) const {
    if (unread_records_ == 0 && recno >= 1 && recno <= records_.size()) records_.Prefetch(recno - 1);
  }

  // The state of field `index` across the records: it moves on with every
  // store into that field and every record added or removed, not with a
  // deletion mark.
  FieldMark MarkOfField(size_t index) const { return changes_.Mark(index); }

  // Removes the records marked deleted; the others keep their order and are
  // numbered again from 1. The new content is written to a new file that
  // then takes the place of the old one: at once for a shared table, at the
  // close for an exclusive one (until then the file keeps its last whole
  // state). Returns false when writing failed (the table in memory is packed
  // all the same).
  bool Pack();

 private:
  DbfTable() = default;
  // The records, read from the file first when they are not yet.
  RecordStore& Records() const {
    if (unread_records_ > 0) ReadRecords();
    return records_;
  }
  void ReadRecords() const;
  // Reads the first `count` records of the file, a few at a time, handing
  // each batch to `take` (records end to end, and their number); records
  // that can no longer be read come as blank ones. Stops when `take`
  // returns false.
  void ReadFileRecords(size_t count, const std::function<bool(const char* records, size_t n)>& take) const;
  Value ValueOfBytes(const Field& f, std::string_view bytes) const;
  // The bytes of field `f` in record `recno`, as GetField takes them: where
  // the table holds them, or decoded into field_view_. REQUIRES as for
  // GetField.
  std::string_view FieldBytesOf(uint32_t recno, const Field& f) const;
  static std::unique_ptr<DbfTable> OpenFile(const std::string& path, ShareMode mode, FailureSink& sink,
                                            OpenStatus* status, bool with_records);

  std::string path_;
  int fd_ = -1;
  ShareMode share_mode_ = ShareMode::kExclusive;
  uint8_t version_ = kVersionBase;
  std::vector<Field> fields_;
  size_t header_length_ = 0;
  size_t record_length_ = 0;
  std::string header_bytes_;  // header and descriptors as read or written
  // record_count() records of record_length_ bytes, read from the file when
  // first needed (Records()): a table opened only for its structure, or to
  // be replaced, is never read whole.
  mutable RecordStore records_;
  mutable size_t unread_records_ = 0;  // in the file, not yet in records_
  std::string blank_record_;
  std::string field_scratch_;  // a field's bytes on their way into a record
  mutable std::string field_view_;  // a field's bytes decoded for reading
  bool changed_ = false;
  FieldChanges changes_;
  std::unique_ptr<MemoFile> memo_;  // null without memo fields or memo file

  // Writes header and records to a new file beside the table and puts it in
  // the table's place. On success the new file, locked as the old one was,
  // replaces fd_.
  bool WriteOut();
  const char* RecordPointer(uint32_t recno) const;
  MemoFile* Memo();
};

}  // namespace tables

#endif  // TABLES_DBF_TABLE_H_
