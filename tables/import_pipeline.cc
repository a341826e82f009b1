#include "tables/import_pipeline.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tables/dbf_table.h"
#include "tables/number.h"
#include "tables/record_store.h"

namespace tables {
namespace {

// Reads or bytes per batch, and batches waiting at most: enough to keep
// both sides busy, little enough to keep a few megabytes in flight.
constexpr size_t kReadsPerBatch = 2048;
constexpr size_t kBytesPerBatch = size_t{1} << 20;
constexpr size_t kMaxReadyBatches = 4;

Value OtherImportedValue(const Field& field, std::string_view raw) {
  switch (field.type) {
    case 'D':
      return Value(Date{std::string(raw.substr(0, 8))});
    case 'L':
      return Value(!raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y'));
    default:
      return Value(Number::Numeric(ParseNumberPrefix(raw), field.decimals, field.width));
  }
}

// Room for `bytes` more bytes at the end of the batch; gives where they go.
char* Room(ImportBatch& batch, size_t bytes) {
  if (batch.used + bytes > batch.bytes.size()) batch.bytes.resize(std::max(batch.used + bytes, 2 * batch.bytes.size()));
  return batch.bytes.data() + batch.used;
}

}  // namespace

void ImportedValue(const Field& field, std::string_view raw, Value& value) {
  if (field.type == 'C') {
    if (std::string* text = std::get_if<std::string>(&value.v)) {
      text->assign(raw);
    } else {
      value = Value(raw);
    }
    return;
  }
  value = OtherImportedValue(field, raw);
}

ImportPipeline::ImportPipeline(int fd, ImportLayout layout)
    : fd_(fd), layout_(std::move(layout)), column_values_(layout_.columns.size()) {
  thread_ = std::thread([this] { Produce(); });
}

ImportPipeline::~ImportPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool ImportPipeline::Next(ImportBatch* batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
  if (ready_.empty()) return false;
  batch->Clear();
  spare_.push_back(std::move(*batch));  // its room is filled again
  *batch = std::move(ready_.front());
  ready_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool ImportPipeline::Hand(ImportBatch& batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return ready_.size() < kMaxReadyBatches || stopping_; });
  if (stopping_) return false;
  ready_.push_back(std::move(batch));
  if (!spare_.empty()) {
    batch = std::move(spare_.back());
    spare_.pop_back();
  } else {
    batch = ImportBatch{};
  }
  lock.unlock();
  changed_.notify_all();
  return true;
}

void ImportPipeline::Produce() {
  DelimitedReader reader(fd_, MaxReadBytes(layout_.columns));
  ImportBatch batch;
  std::string_view text;
  bool going = true;
  while (going && reader.Next(&text)) {
    Build(text, batch);
    if (batch.reads.size() == kReadsPerBatch || batch.used >= kBytesPerBatch) going = Hand(batch);
  }
  if (going && !batch.reads.empty()) Hand(batch);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void ImportPipeline::Build(std::string_view text, ImportBatch& batch) {
  const std::string& blank = layout_.blank_record;
  record_.assign(blank);
  bool quiet = true;
  if (!text.empty()) {  // a blank line gives a record all blank
    SplitColumns(text, layout_.columns, &values_);
    for (size_t c = 0; c < layout_.columns.size() && quiet; ++c) {
      const Field& field = layout_.fields[c];
      const std::string_view raw = c < values_.size() ? values_[c] : std::string_view();
      if (field.type == 'C' && raw.empty()) continue;  // the blank record is blank already
      ImportedValue(field, raw, column_values_[c]);
      quiet = !DbfTable::FieldBytes(field, column_values_[c], record_.data() + field.offset).has_value();
    }
  }
  ImportBatch::Read read;
  read.offset = static_cast<uint32_t>(batch.used);
  if (quiet) {
    char* out = Room(batch, RecordStore::MaxEncodedBytes(blank.size()));
    read.encoded = true;
    read.length = static_cast<uint32_t>(RecordStore::EncodeRecord(record_.data(), record_.size(), out));
  } else {
    std::memcpy(Room(batch, text.size()), text.data(), text.size());
    read.length = static_cast<uint32_t>(text.size());
  }
  batch.used += read.length;
  batch.reads.push_back(read);
}

}  // namespace tables
