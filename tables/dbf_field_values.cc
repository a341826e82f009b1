// Reading and writing the values of single fields of a DbfTable: the rules
// by which each field type stores a value, and the overflow reports.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "tables/byte_order.h"
#include "tables/dbf_table.h"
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
  const char* format = "numeric field overflow in assign;%.*f = %.*f > N%d.%d field";
  const int n = std::snprintf(nullptr, 0, format, decimals + 2, value, decimals, rounded, width, decimals);
  std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, decimals + 2, value, decimals, rounded, width, decimals);
  text.pop_back();
  return text;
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

}  // namespace

Value DbfTable::GetField(uint32_t recno, size_t index) const {
  const Field& f = fields_[index];
  const size_t width = static_cast<size_t>(f.width);
  // Only this field's bytes are taken from the record.
  std::string field_bytes(width, ' ');
  if (recno >= 1 && recno <= record_count()) {
    records_.Read(recno - 1, f.offset, width, field_bytes.data());
  } else {
    field_bytes.assign(blank_record_, f.offset, width);
  }
  const std::string_view bytes(field_bytes);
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
      return field_bytes;
  }
}

void DbfTable::PutField(uint32_t recno, size_t index, const Value& value, FailureSink& sink) {
  if (recno < 1 || recno > record_count()) return;
  const Field& f = fields_[index];
  const size_t width = static_cast<size_t>(f.width);
  // The record is fetched anew at each write: a report may run in between.
  const auto field = [&] { return records_.Mutable(recno - 1) + f.offset; };
  changed_ = true;
  // A value of a kind the field cannot hold leaves it empty, unreported.
  auto clear = [&] { std::memset(field(), IsBinaryType(f.type) ? '\0' : ' ', width); };

  if (IsBinaryType(f.type) && width == BinarySize(f.type)) {
    if (!value.IsNumber() || !std::isfinite(value.Num().value)) return clear();
    if (f.type == '8') return PutLeDouble(field(), value.Num().value);
    const double whole = RoundHalfAway(value.Num().value, 0);
    const double limit = f.type == '2' ? 32768.0 : 2147483648.0;
    if (whole < -limit || whole >= limit) return clear();
    return PutLe(field(), static_cast<uint64_t>(static_cast<int64_t>(whole)), static_cast<int>(width));
  }
  switch (f.type) {
    case 'C': {
      if (!value.IsText()) return clear();
      const std::string& text = value.Text();
      if (text.size() > width) {
        const size_t last = text.find_last_not_of(' ');
        const size_t trimmed = last == std::string::npos ? 0 : last + 1;
        if (trimmed > width) {
          sink.Raise(FieldPutFailure("Character field overflow, loosing data;'" +
                                     text.substr(0, std::min(trimmed, kOverflowQuoteLength)) +
                                     "...' trimmed lenght=" + std::to_string(trimmed) + " > C" +
                                     std::to_string(width) + ".0 field"));
        }
      }
      return PutPadded(field(), width, text);
    }
    case 'N':
    case 'F': {
      if (!value.IsNumber()) return clear();
      const double v = value.Num().value;
      const std::string text = FormatFixed(v, f.decimals);
      if (!std::isfinite(v) || text.size() > width) {
        // The field keeps its value while the report is shown.
        sink.Raise(FieldPutFailure(NumericOverflowText(v, RoundHalfAway(v, f.decimals), f.width, f.decimals)));
        return clear();
      }
      std::memset(field(), ' ', width - text.size());
      std::memcpy(field() + width - text.size(), text.data(), text.size());
      return;
    }
    case 'D':
      if (!value.IsDate()) return clear();
      return PutPadded(field(), width, value.DateValue().digits);
    case 'L':
      if (!value.IsLogical()) return clear();
      return PutPadded(field(), width, value.Logical() ? "T" : "F");
    case 'M': {
      if (!value.IsText() || value.Text().empty()) return clear();
      MemoFile* memo = Memo();
      const uint32_t block = memo != nullptr ? memo->Append(value.Text()) : 0;
      const std::string digits = std::to_string(block);
      if (block == 0 || digits.size() > width) return clear();
      std::memset(field(), ' ', width - digits.size());
      std::memcpy(field() + width - digits.size(), digits.data(), digits.size());
      return;
    }
    default:  // V and the types of foreign tables: the bytes as they came
      if (!value.IsText()) return clear();
      return PutPadded(field(), width, value.Text());
  }
}

}  // namespace tables
