// The reading side of the delimited import, on threads of their own: they
// read the file, split each read into its columns and build the record the
// read gives (ImportedRecord), already encoded as the table stores it,
// while the table takes the records before. A regular file is read in
// ranges that start where reads start, several at once; anything else is
// read front to back. A read whose record has reports is handed over as its
// text instead, and the table builds it again at its turn, so that every
// report comes in its place. A reading thread that runs out of memory
// stops, and the table's thread learns of it at the same turn.
#ifndef TABLES_IMPORT_PIPELINE_H_
#define TABLES_IMPORT_PIPELINE_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tables/imported_record.h"

namespace tables {

// Reads in file order, each either the encoding of a record's body or the
// read's text, laid out in a block that the table can take over whole: of
// RecordStore::kMaxTakenBytes, or of the bytes used when that leaves room
// for another read.
// A record encoded the same as the one before it in the batch is given the
// same bytes; a blank record has none.
struct ImportBatch {
  struct Read {
    uint32_t offset = 0;  // in bytes
    uint32_t length : 31 = 0;
    uint32_t encoded : 1 = 0;
  };
  std::unique_ptr<char[]> bytes;
  size_t used = 0;
  std::vector<Read> reads;
  bool ends_range = false;  // the last batch of its range of the file
  bool ends_input = false;  // reading failed after it: nothing follows
};

class ImportPipeline {
 public:
  // Starts reading `fd`, which stays open and belongs to the caller until
  // the pipeline is destroyed.
  ImportPipeline(int fd, ImportLayout layout);
  // Stops the reading side and waits for it.
  ~ImportPipeline();
  ImportPipeline(const ImportPipeline&) = delete;
  ImportPipeline& operator=(const ImportPipeline&) = delete;

  enum class Taken { kBatch, kEnd, kOutOfMemory };
  // The next batch, in file order: kBatch, or kEnd at the end of the input,
  // or kOutOfMemory where the thread reading it ran out of memory (nothing
  // follows). Anything else that ended that thread early is thrown here.
  Taken Next(ImportBatch* batch);

 private:
  void Work(size_t worker);
  // Reads one range into batches; false when the pipeline is stopping.
  bool ReadRange(size_t worker, size_t range, ImportedRecord& record, ImportBatch& batch);
  void Build(std::string_view text, ImportedRecord& record, ImportBatch& batch) const;
  // Hands a batch over and starts a new one; false when stopping.
  bool Hand(size_t worker, ImportBatch& batch);

  const int fd_;
  const ImportLayout layout_;
  const size_t max_read_;  // the most bytes of one read
  // The room a read may take in a batch: its encoding, or its text.
  const size_t room_per_read_;
  bool positional_ = false;  // a regular file, read in ranges by position
  size_t ranges_ = 1;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Range r is read by worker r % workers, which hands its batches over in
  // order; the table takes them range by range.
  std::vector<std::deque<ImportBatch>> ready_;
  // What ended each worker before its ranges were read: out of memory is a
  // std::bad_alloc; null while it reads.
  std::vector<std::exception_ptr> failures_;
  size_t range_taken_ = 0;  // the range whose batches come next
  bool input_ended_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tables

#endif  // TABLES_IMPORT_PIPELINE_H_
