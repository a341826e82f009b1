/*
 * Builds dBase III table files as bytes, reads table files back into the same structures, and
 * starts the tarnvel binary in a directory, either plainly or with a preloaded shim that makes one
 * file creation fail or kills the run. TableBytes and ReadTable share one layout: a 32-byte
 * header, then one 32-byte descriptor per field, then a 0x0D byte, then fixed-length records. Each
 * record begins with a flag byte that is '*' when the row is deleted. A C field keeps its width as
 * a little-endian pair in descriptor bytes 16 and 17; any other field keeps its width and its
 * decimals there. InputsSnapshot captures the state of the three inputs so a test can compare them
 * before and after a run.
 */
#include "tests/e2e/e2e_support.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace e2e {
namespace {

// Writes the low `bytes` bytes of value, least significant first; operator[] does not check
// bounds, so the string must already reach offset + bytes.
void PutLe(std::string* out, size_t offset, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) (*out)[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetLe(const std::string& in, size_t offset, int bytes) {
  uint64_t v = 0;
  // The unsigned char cast stops bytes of 0x80 and above from sign-extending; at() throws on a
  // string that is too short.
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(in.at(offset + i))) << (8 * i);
  return v;
}

}  // namespace

std::string TodayBytes() { return testing_support::TodayBytes(); }

std::string TableBytes(const std::vector<FieldDef>& fields, const std::vector<Row>& rows, const std::string& date,
                       uint8_t version) {
  // The 1 is the deletion flag byte; BasicFields(150) gives 1 + 10 + 150 + 20 + 15 = 196.
  size_t record_length = 1;
  for (const FieldDef& f : fields) record_length += static_cast<size_t>(f.width);
  // 32 header bytes, 32 per descriptor, and 1 terminator byte; four fields give 161.
  const size_t header_length = 32 * fields.size() + 33;
  std::string out(header_length, '\0');
  out[0] = static_cast<char>(version);
  // Replaces exactly bytes 1 to 3 with the whole of date, so date must be three bytes long or
  // every later offset moves.
  out.replace(1, 3, date);
  PutLe(&out, 4, rows.size(), 4);
  PutLe(&out, 8, header_length, 2);
  PutLe(&out, 10, record_length, 2);
  out[31] = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t d = 32 + 32 * i;
    // The rest of the 11-byte name slot stays zero, and ReadTable cuts the name at the first zero
    // byte.
    out.replace(d, fields[i].name.size(), fields[i].name);
    out[d + 11] = fields[i].type;
    // Splitting the width into two bytes lets a C field exceed 255; a width of 300 is stored as
    // 44, 1.
    if (fields[i].type == 'C') {
      out[d + 16] = static_cast<char>(fields[i].width & 0xFF);
      out[d + 17] = static_cast<char>(fields[i].width >> 8);
    } else {
      out[d + 16] = static_cast<char>(fields[i].width);
      out[d + 17] = static_cast<char>(fields[i].decimals);
    }
  }
  out[header_length - 1] = 0x0D;
  for (const Row& row : rows) {
    std::string record(1, row.deleted ? '*' : ' ');
    for (const std::string& v : row.values) record += v;
    // A value not padded to its width, such as an overlong Num, changes the record length and
    // makes this throw.
    if (record.size() != record_length) throw std::logic_error("row does not fit the fields");
    out += record;
  }
  return out;
}

std::string Chars(const std::string& text, int width) {
  // Truncates, then pads with blanks: Chars("Nature", 3) is "Nat" and Chars("J1", 4) is "J1  ".
  std::string v = text.substr(0, static_cast<size_t>(width));
  v.resize(static_cast<size_t>(width), ' ');
  return v;
}

std::string Num(const std::string& digits, int width) {
  if (digits.size() >= static_cast<size_t>(width)) return digits;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

std::vector<FieldDef> BasicFields(int jn_width) {
  return {{"ID", 'C', 10, 0}, {"JN", 'C', jn_width, 0}, {"TRANS", 'C', 20, 0}, {"RGB", 'C', 15, 0}};
}

std::string BasicBytes(const std::vector<Journal>& journals, int jn_width) {
  std::vector<Row> rows;
  for (const Journal& j : journals) {
    rows.push_back({{Chars(j.id, 10), Chars(j.jn, jn_width), Chars(j.trans, 20), Chars(j.rgb, 15)}, j.deleted});
  }
  // A fixed date rather than TodayBytes keeps the output identical on every day it runs.
  return TableBytes(BasicFields(jn_width), rows, std::string("\x7c\x01\x02", 3));
}

TableFile ReadTable(const std::filesystem::path& path) {
  const std::string bytes = testing_support::ReadFile(path);
  TableFile t;
  t.file_length = bytes.size();
  // A file shorter than a header yields only file_length; every other member keeps its default.
  if (bytes.size() < 32) return t;
  t.version = static_cast<uint8_t>(bytes[0]);
  t.date = bytes.substr(1, 3);
  t.record_count = static_cast<uint32_t>(GetLe(bytes, 4, 4));
  t.header_length = static_cast<uint16_t>(GetLe(bytes, 8, 2));
  t.record_length = static_cast<uint16_t>(GetLe(bytes, 10, 2));
  // Stops at the 0x0D terminator or at the end of the header; a 161-byte header allows d = 32 to
  // 128, which is four descriptors.
  for (size_t d = 32; d + 32 <= t.header_length && bytes[d] != 0x0D; d += 32) {
    FieldDef f;
    f.name = bytes.substr(d, 11);
    f.name = f.name.substr(0, f.name.find('\0'));
    f.type = bytes[d + 11];
    const int lo = static_cast<unsigned char>(bytes[d + 16]), hi = static_cast<unsigned char>(bytes[d + 17]);
    if (f.type == 'C') {
      f.width = hi * 256 + lo;
    } else {
      f.width = lo;
      f.decimals = hi;
    }
    t.fields.push_back(f);
  }
  for (uint32_t r = 0; r < t.record_count; ++r) {
    const size_t at = t.header_length + static_cast<size_t>(r) * t.record_length;
    // A truncated file stops at its last complete record, so rows can be fewer than record_count.
    if (at + t.record_length > bytes.size()) break;
    Row row;
    row.deleted = bytes[at] == '*';
    size_t offset = at + 1;
    for (const FieldDef& f : t.fields) {
      row.values.push_back(bytes.substr(offset, static_cast<size_t>(f.width)));
      offset += static_cast<size_t>(f.width);
    }
    t.rows.push_back(row);
  }
  return t;
}

testing_support::RunResult RunTarnvel(const std::filesystem::path& dir, const std::string& input,
                                      const std::vector<std::string>& args) {
  return testing_support::RunProgram(TARNVEL_BINARY, dir, input, args);
}

namespace {

// A run with the shim of tests/tools/fail_create.cc preloaded, given
// `setting` ("NAME=value").
testing_support::RunResult RunTarnvelWithShim(const std::filesystem::path& dir, const std::string& setting,
                                              const std::string& input) {
  // A sanitizer's runtime would refuse to come after a preloaded library.
  const char* asan = std::getenv("ASAN_OPTIONS");
  testing_support::RunOptions options;
  // Keeps any sanitizer options already set and appends the link-order setting after them.
  options.env = {std::string("LD_PRELOAD=") + TARNVEL_FAIL_CREATE, setting,
                 std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                     "verify_asan_link_order=0"};
  return testing_support::RunProgram(TARNVEL_BINARY, dir, input, options);
}

}  // namespace

testing_support::RunResult RunTarnvelFailingCreate(const std::filesystem::path& dir, const std::string& name,
                                                   const std::string& input) {
  return RunTarnvelWithShim(dir, "TARNVEL_TEST_FAIL_CREATE=" + name + ".", input);
}

testing_support::RunResult RunTarnvelKilledAfterCreate(const std::filesystem::path& dir, const std::string& name,
                                                       const std::string& input) {
  return RunTarnvelWithShim(dir, "TARNVEL_TEST_KILL_AFTER_CREATE=" + name + ".", input);
}

std::map<std::string, std::string> InputsSnapshot(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> snapshot;
  for (const char* name : {"scopus.csv", "basic.dbf", "header.txt"}) {
    const fs::path path = dir / name;
    std::error_code error;
    // symlink_status records a link itself rather than its target; errors other than a missing
    // entry fall to the default branch.
    const fs::file_status status = fs::symlink_status(path, error);
    std::string& entry = snapshot[name];
    switch (status.type()) {
      case fs::file_type::not_found:
        entry = "missing";
        break;
      case fs::file_type::regular:
        entry = "file:" + testing_support::ReadFile(path);
        break;
      case fs::file_type::directory: {
        std::vector<std::string> names;
        for (const auto& inner : fs::directory_iterator(path)) names.push_back(inner.path().filename().string());
        // directory_iterator gives no fixed order, so sorting makes identical directories compare
        // equal.
        std::sort(names.begin(), names.end());
        entry = "directory:";
        for (const std::string& inner : names) entry += inner + "/";
        break;
      }
      case fs::file_type::symlink:
        entry = "link:" + fs::read_symlink(path).string();
        break;
      default:
        entry = "special file of type " + std::to_string(static_cast<int>(status.type()));
        break;
    }
  }
  return snapshot;
}

std::string ExampleHeader() {
  return testing_support::ReadFile(std::filesystem::path(TARNVEL_SOURCE_DIR) / "examples" / "header.txt");
}

}  // namespace e2e
