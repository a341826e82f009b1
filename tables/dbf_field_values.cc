// Reading and writing the values of single fields of a DbfTable: the rules
// by which each field type stores a value, and the overflow reports.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "tables/byte_order.h"
#include "tables/dbf_table.h"
#include "tables/formatted_text.h"
#include "tables/number.h"

namespace tables {
namespace {

constexpr size_t kOverflowQuoteLength = 20;

bool IsBinaryType(char type) { return type == '2' || type == '4' || type == '8'; }

// The size a binary type needs; a field of another width is read and
// written as plain bytes.
size_t BinarySize(char type) { return type == '2' ? 2 : type == '4' ? 4 : 8; }

// Bytes of `text`, cut to the width or padded with blanks.
void PutPadded(char* field, size_t width, std::string_view text) {
  const size_t n = std::min(width, text.size());
  std::memcpy(field, text.data(), n);
  std::memset(field + n, ' ', width - n);
}

std::string NumericOverflowText(double value, double rounded, int width, int decimals) {
  return FormattedText("numeric field overflow in assign;%.*f = %.*f > N%d.%d field", decimals + 2, value,
                       decimals, rounded, width, decimals);
}

uint32_t MemoBlock(std::string_view digits) {
  uint64_t block = 0;
  size_t i = 0;
  while (i < digits.size() && digits[i] == ' ') ++i;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
    block = block * 10 + static_cast<uint64_t>(digits[i] - '0');
    if (block > std::numeric_limits<uint32_t>::max()) return 0;
  }
  return static_cast<uint32_t>(block);
}

Failure FieldPutFailure(std::string text) {
  return Failure::Driver(Severity::kRunTime, 205, "FieldPut()", std::move(text));
}

// True when GetField gives the field's bytes unchanged as text.
bool ReadsAsBytes(const Field& f) {
  if (IsBinaryType(f.type) && static_cast<size_t>(f.width) == BinarySize(f.type)) return false;
  switch (f.type) {
    case 'N':
    case 'F':
    case 'D':
    case 'L':
    case 'M':
      return false;
    default:
      return true;
  }
}

}  // namespace

// Only the field's bytes are decoded, where the store does not hold the
// record decoded already.
std::string_view DbfTable::FieldBytesOf(uint32_t recno, const Field& f) const {
  const size_t width = static_cast<size_t>(f.width);
  if (recno < 1 || recno > record_count()) return std::string_view(blank_record_.data() + f.offset, width);
  if (field_view_.size() < width) field_view_.resize(width);
  return std::string_view(Records().Part(recno - 1, f.offset, width, field_view_.data()), width);
}

std::optional<std::string_view> DbfTable::TextFieldView(uint32_t recno, size_t index) const {
  const Field& f = fields_[index];
  if (!ReadsAsBytes(f)) return std::nullopt;
  return FieldBytesOf(recno, f);
}

Value DbfTable::GetField(uint32_t recno, size_t index) const {
  const Field& f = fields_[index];
  const std::string_view bytes = FieldBytesOf(recno, f);
  if (ReadsAsBytes(f)) return std::string(bytes);
  return ValueOfBytes(f, bytes);
}

Value DbfTable::FieldOfRecord(std::string_view record, size_t index) const {
  const Field& f = fields_[index];
  const std::string_view bytes = record.substr(f.offset, static_cast<size_t>(f.width));
  if (ReadsAsBytes(f)) return std::string(bytes);
  return ValueOfBytes(f, bytes);
}

Value DbfTable::ValueOfBytes(const Field& f, std::string_view bytes) const {
  const size_t width = static_cast<size_t>(f.width);
  if (IsBinaryType(f.type) && width == BinarySize(f.type)) {
    if (f.type == '2') return Number::Integer(static_cast<int16_t>(GetLe16(bytes.data())));
    if (f.type == '4') return Number::Integer(static_cast<int32_t>(GetLe32(bytes.data())));
    return Number::Numeric(GetLeDouble(bytes.data()), f.decimals);
  }
  switch (f.type) {
    case 'N':
    case 'F':
      return Number::Numeric(ParseNumberPrefix(bytes), f.decimals, f.width);
    case 'D':
      return Date{std::string(bytes)};
    case 'L':
      return !bytes.empty() && std::strchr("TtYy", bytes[0]) != nullptr && bytes[0] != '\0';
    case 'M': {
      const uint32_t block = MemoBlock(bytes);
      return memo_ != nullptr ? memo_->Read(block) : std::string();
    }
    default:
      return std::string(bytes);
  }
}

std::optional<std::string> DbfTable::FieldBytes(const Field& f, const Value& value, char* bytes) {
  const size_t width = static_cast<size_t>(f.width);
  // A value of a kind the field cannot hold leaves it empty, unreported.
  auto clear = [&]() -> std::optional<std::string> {
    std::memset(bytes, IsBinaryType(f.type) ? '\0' : ' ', width);
    return std::nullopt;
  };

  if (IsBinaryType(f.type) && width == BinarySize(f.type)) {
    if (!value.IsNumber() || !std::isfinite(value.Num().value)) return clear();
    if (f.type == '8') {
      PutLeDouble(bytes, value.Num().value);
      return std::nullopt;
    }
    const double whole = RoundHalfAway(value.Num().value, 0);
    const double limit = f.type == '2' ? 32768.0 : 2147483648.0;
    if (whole < -limit || whole >= limit) return clear();
    PutLe(bytes, static_cast<uint64_t>(static_cast<int64_t>(whole)), static_cast<int>(width));
    return std::nullopt;
  }
  switch (f.type) {
    case 'C': {
      if (!value.IsText()) return clear();
      const std::string& text = value.Text();
      PutPadded(bytes, width, text);
      if (text.size() <= width) return std::nullopt;
      const size_t last = text.find_last_not_of(' ');
      const size_t trimmed = last == std::string::npos ? 0 : last + 1;
      if (trimmed <= width) return std::nullopt;
      return "Character field overflow, loosing data;'" + text.substr(0, std::min(trimmed, kOverflowQuoteLength)) +
             "...' trimmed lenght=" + std::to_string(trimmed) + " > C" + std::to_string(width) + ".0 field";
    }
    case 'N':
    case 'F': {
      if (!value.IsNumber()) return clear();
      const double v = value.Num().value;
      const std::string text = FormatFixed(v, f.decimals);
      if (!std::isfinite(v) || text.size() > width) {
        clear();
        return NumericOverflowText(v, RoundHalfAway(v, f.decimals), f.width, f.decimals);
      }
      std::memset(bytes, ' ', width - text.size());
      std::memcpy(bytes + width - text.size(), text.data(), text.size());
      return std::nullopt;
    }
    case 'D':
      if (!value.IsDate()) return clear();
      PutPadded(bytes, width, value.DateValue().digits);
      return std::nullopt;
    case 'L':
      if (!value.IsLogical()) return clear();
      PutPadded(bytes, width, value.Logical() ? "T" : "F");
      return std::nullopt;
    default:  // V and the types of foreign tables: the bytes as they came
      if (!value.IsText()) return clear();
      PutPadded(bytes, width, value.Text());
      return std::nullopt;
  }
}

void DbfTable::PutField(uint32_t recno, size_t index, const Value& value, FailureSink& sink) {
  if (recno < 1 || recno > record_count()) return;
  const Field& f = fields_[index];
  const size_t width = static_cast<size_t>(f.width);
  if (f.type == 'M') {
    changed_ = true;
    changes_.FieldChanged(index);
    char* field = Records().Mutable(recno - 1) + f.offset;
    if (!value.IsText() || value.Text().empty()) {
      std::memset(field, ' ', width);
      return;
    }
    MemoFile* memo = Memo();
    const uint32_t block = memo != nullptr ? memo->Append(value.Text()) : 0;
    const std::string digits = std::to_string(block);
    // The record is fetched anew: the memo file's work may have moved it.
    field = Records().Mutable(recno - 1) + f.offset;
    if (block == 0 || digits.size() > width) {
      std::memset(field, ' ', width);
      return;
    }
    std::memset(field, ' ', width - digits.size());
    std::memcpy(field + width - digits.size(), digits.data(), digits.size());
    return;
  }
  field_scratch_.resize(width);
  const std::optional<std::string> report = FieldBytes(f, value, field_scratch_.data());
  PutFieldBytes(recno, index, field_scratch_.data(), report, sink);
}

// The bytes are stored after any report: the field keeps its value while
// the report is shown, and the record is fetched only then, since a report
// may read other records in between.
void DbfTable::PutFieldBytes(uint32_t recno, size_t index, const char* bytes, const std::optional<std::string>& report,
                             FailureSink& sink) {
  if (recno < 1 || recno > record_count()) return;
  const Field& f = fields_[index];
  changed_ = true;
  changes_.FieldChanged(index);
  if (report) sink.Raise(FieldPutFailure(*report));
  std::memcpy(Records().Mutable(recno - 1) + f.offset, bytes, static_cast<size_t>(f.width));
}

}  // namespace tables
