// The reading side of the delimited import, on a thread of its own: it reads
// the file, splits each read into its columns and builds the record the read
// gives, already encoded as the table stores it, while the table takes the
// records before. A read with a value whose storing would be reported is
// handed over as its text instead, and the table stores it value by value
// at its turn, so that every report comes in its place.
#ifndef TABLES_IMPORT_PIPELINE_H_
#define TABLES_IMPORT_PIPELINE_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tables/dbf_format.h"
#include "tables/delimited_reader.h"
#include "tables/value.h"

namespace tables {

// The value a column's raw text gives its field, in `value`; a text reuses
// the room of the one before it, so that the import does not allocate for
// every name it reads.
void ImportedValue(const Field& field, std::string_view raw, Value& value);

// What the reading side needs to know of the table, copied: it must not
// touch the table itself.
struct ImportLayout {
  std::vector<ImportColumn> columns;
  std::vector<Field> fields;  // the field of each column
  std::string blank_record;   // flag included
};

// Reads in file order: each either a record's encoding or the read's text.
struct ImportBatch {
  struct Read {
    bool encoded = false;
    uint32_t offset = 0;  // in bytes
    uint32_t length = 0;
  };
  std::vector<Read> reads;
  std::vector<char> bytes;
  size_t used = 0;

  std::string_view BytesOf(const Read& read) const { return std::string_view(bytes.data() + read.offset, read.length); }
  void Clear() {
    reads.clear();
    used = 0;
  }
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

  // The next batch, in file order, swapped into `batch` (whose old content
  // is given back for reuse); false at the end of the input.
  bool Next(ImportBatch* batch);

 private:
  void Produce();
  void Build(std::string_view text, ImportBatch& batch);
  // Hands a full batch over; false when the pipeline is stopping.
  bool Hand(ImportBatch& batch);

  const int fd_;
  const ImportLayout layout_;
  // Reading-side scratch.
  std::string record_;
  std::vector<std::string_view> values_;
  std::vector<Value> column_values_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ImportBatch> ready_;  // full batches, in order
  std::vector<ImportBatch> spare_;  // emptied batches to fill again
  bool finished_ = false;          // the reading side has handed its last batch
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tables

#endif  // TABLES_IMPORT_PIPELINE_H_
