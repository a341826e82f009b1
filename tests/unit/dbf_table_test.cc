/*
 * Tests of DbfTable against the bytes of the files it writes and reads. Tables are built with
 * MakeTable, which calls DbfTable::Create and can fill in blank records, or they are made by hand.
 * They are then opened, changed with PutField, AppendBlank, SetDeleted and Pack, and written by
 * Close. The results are compared with golden bytes through ReadFile, or read back field by field.
 * Every report goes to a RecordingSink, and Describe turns each one into a line so that expected
 * reports compare as plain string vectors. Damaged and foreign files come from patching the bytes
 * of SampleBytes or HandMadeTable output before an open.
 */
#include "tables/dbf_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/table_open_check.h"
#include "tests/support.h"
#include "tests/unit/sinks.h"

namespace tables {
namespace {

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

using testing_support::RecordingSink;

// A failure in one line: "I/O" or "Run-time", the code, the source
// ("driver OPERATION" or "general") and the text.
std::string Describe(const Failure& f) {
  // A severity other than the two named ones prints as "other", so it fails a comparison instead
  // of passing as I/O or Run-time.
  std::string kind = f.severity == Severity::kIo ? "I/O" : f.severity == Severity::kRunTime ? "Run-time" : "other";
  // Only driver failures show their operation, e.g. "driver FieldPut()"; a general one shows no
  // operation at all.
  std::string source = f.source == FailureSource::kDriver ? "driver " + f.operation : "general";
  return kind + " " + std::to_string(f.code) + " " + source + " " + f.text;
}

// Keeps the sink's order, so tests that expect two reports also check which came first.
std::vector<std::string> Describe(const std::vector<Failure>& failures) {
  std::vector<std::string> lines;
  for (const Failure& f : failures) lines.push_back(Describe(f));
  return lines;
}

// bytes.at throws on an index past the end, so a file shorter than a test expects fails loudly.
// The cast to unsigned char keeps bytes above 0x7F from sign-extending.
unsigned Byte(const std::string& bytes, size_t i) { return static_cast<unsigned char>(bytes.at(i)); }

// Little-endian: bytes 0xA1 0x00 give 161.
size_t Le16(const std::string& bytes, size_t i) { return Byte(bytes, i) | Byte(bytes, i + 1) << 8; }

// Today's date as the header stores it.
using testing_support::TodayBytes;

std::unique_ptr<DbfTable> OpenOrFail(const std::string& path, FailureSink& sink,
                                     ShareMode mode = ShareMode::kExclusive) {
  // kMissing to start with, so Open has to set kOpened for the check below to pass.
  OpenStatus status = OpenStatus::kMissing;
  std::unique_ptr<DbfTable> table = DbfTable::Open(path, mode, sink, &status);
  // EXPECT rather than ASSERT, because this helper returns a value. The path in the message names
  // the table that failed to open.
  EXPECT_EQ(status, OpenStatus::kOpened) << path;
  return table;
}

// A created table with `fields` and `records` blank records; returns its path.
std::string MakeTable(const ScratchDir& dir, const std::vector<FieldSpec>& fields, int records = 0,
                      const std::string& name = "t.dbf") {
  const std::string path = dir / name;
  RecordingSink sink;
  EXPECT_TRUE(DbfTable::Create(path, fields, sink));
  // Blank records go in through an exclusive open and reach the file at Close. With records 0 the
  // file stays exactly as Create left it.
  if (records > 0) {
    auto table = OpenOrFail(path, sink);
    for (int i = 0; i < records; ++i) table->AppendBlank();
    EXPECT_TRUE(table->Close());
  }
  // One sink serves the create, the open and the close, so a report from any of them fails the
  // test that built the table.
  EXPECT_TRUE(sink.failures.empty());
  return path;
}

TEST(DbfTableTest, GoldenBytesOfATwoFieldTable) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, {{"NAME", 'C', 5, 0}, {"QTY", 'N', 4, 1}});
  RecordingSink sink;
  auto table = OpenOrFail(path, sink);
  // AppendBlank returns the number of the new record; on a table created empty that is 1.
  const uint32_t recno = table->AppendBlank();
  table->PutField(recno, 0, Value("Ab"), sink);
  // 12.34 does not fit one decimal; the record bytes below expect "12.3" in the four-character
  // field.
  table->PutField(recno, 1, Value(Number::Numeric(12.34, 2)), sink);
  ASSERT_TRUE(table->Close());
  EXPECT_TRUE(sink.failures.empty());

  const std::string today = TodayBytes();
  const unsigned char expected[] = {
      // Header: version, date (filled in below), 1 record, header length 97,
      // record length 10, zeros, change counter 1.
      0x03, 0, 0, 0, 0x01, 0x00, 0x00, 0x00, 0x61, 0x00, 0x0A, 0x00,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01,
      // NAME: C, width 5.
      'N', 'A', 'M', 'E', 0, 0, 0, 0, 0, 0, 0, 'C', 0, 0, 0, 0, 5, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      // QTY: N, width 4, 1 decimal.
      'Q', 'T', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 'N', 0, 0, 0, 0, 4, 1,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x0D,
      // The record: live flag, "Ab" padded, 12.34 rounded to one decimal.
      ' ', 'A', 'b', ' ', ' ', ' ', '1', '2', '.', '3'};
  std::string golden(reinterpret_cast<const char*>(expected), sizeof expected);
  // Close stamps the header with the current date, so offsets 1 to 3 of the golden bytes come from
  // TodayBytes.
  golden.replace(1, 3, today);
  // Comparing the whole file also proves that nothing follows the single record.
  EXPECT_EQ(ReadFile(path), golden);
}

TEST(DbfTableTest, StructureTableShape) {
  ScratchDir dir;
  const std::string path =
      MakeTable(dir, {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0},
                      {"FIELD_DEC", 'N', 4, 0}});
  const std::string bytes = ReadFile(path);
  // 161 = 32 + 4 × 32 descriptors + 1 terminator byte.
  EXPECT_EQ(bytes.size(), 161u);  // no record, nothing after the terminator
  EXPECT_EQ(Le16(bytes, 8), 161u);
  // The record length is 19: 1 flag byte + 10 + 1 + 3 + 4.
  EXPECT_EQ(Le16(bytes, 10), 19u);
  // The 10-character name fills the name area up to a single NUL.
  EXPECT_EQ(bytes.substr(32, 11), std::string("FIELD_NAME\0", 11));
  EXPECT_EQ(Byte(bytes, 160), 0x0Du);

  RecordingSink sink;
  auto table = OpenOrFail(path, sink);
  ASSERT_EQ(table->fields().size(), 4u);
  const Field& dec = table->fields()[3];
  EXPECT_EQ(dec.name, "FIELD_DEC");
  EXPECT_EQ(dec.type, 'N');
  EXPECT_EQ(dec.width, 4);
  // Offsets count the flag byte: 1 + 10 + 1 + 3 = 15.
  EXPECT_EQ(dec.offset, 15u);
  EXPECT_EQ(table->record_length(), 19u);
  // Looked up in lower case, the name still finds index 2; an unknown name gives -1.
  EXPECT_EQ(table->FindField("field_len"), 2);
  EXPECT_EQ(table->FindField("count"), -1);
}

// A name matches without regard to case; of two fields whose names differ
// only in case, the first is found.
TEST(DbfTableTest, FindFieldMatchesNamesWithoutRegardToCase) {
  ScratchDir dir;
  // The first and third fields differ only in case, so "jn" must resolve to index 0.
  const std::string path = MakeTable(dir, {{"JN", 'C', 5, 0}, {"COUNT", 'N', 5, 0}, {"jn", 'C', 5, 0}});
  RecordingSink sink;
  auto table = OpenOrFail(path, sink);
  for (const auto& [name, index] : std::vector<std::pair<std::string, int>>{
           {"count", 1}, {"COUNT", 1}, {"jn", 0}, {"Jn", 0}, {"cnt", -1}, {"counts", -1}, {"", -1}}) {
    EXPECT_EQ(table->FindField(name), index) << name;
  }
}

TEST(DbfTableTest, CharacterWidthAbove255UsesTheDecimalsByte) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, {{"JN", 'C', 300, 0}});
  const std::string bytes = ReadFile(path);
  // 300 = 44 + 1 × 256. The low byte goes in the width byte (descriptor offset 16) and the high
  // byte in the decimals byte (offset 17).
  EXPECT_EQ(Byte(bytes, 32 + 16), 44u);
  EXPECT_EQ(Byte(bytes, 32 + 17), 1u);
  RecordingSink sink;
  auto table = OpenOrFail(path, sink);
  EXPECT_EQ(table->fields()[0].width, 300);
  // 301 = the flag byte plus the 300-character field.
  EXPECT_EQ(table->record_length(), 301u);
}

TEST(DbfTableTest, NumericWrites) {
  struct Case {
    int width, decimals;
    Number value;
    std::string stored;
    std::string report;  // text of error 205, or empty
    double reads;
  } cases[] = {
      {6, 2, Number::Numeric(66.666, 3), " 66.67", "", 66.67},
      {5, 0, Number::Integer(5), "    5", "", 5},
      {4, 0, Number::Integer(2), "   2", "", 2},
      {6, 2, Number::Numeric(-0.005, 3), " -0.01", "", -0.01},
      {4, 0, Number::Integer(-999), "-999", "", -999},
      {5, 0, Number::Integer(100000), "     ", "numeric field overflow in assign;100000.00 = 100000 > N5.0 field", 0},
      // Rounding is what makes this one too wide.
      {3, 0, Number::Numeric(999.5, 1), "   ", "numeric field overflow in assign;999.50 = 1000 > N3.0 field", 0},
      {6, 2, Number::Numeric(-123.456, 3), "      ",
       "numeric field overflow in assign;-123.4560 = -123.46 > N6.2 field", 0},
  };
  // Each case gets its own one-record table. The -0.005 case shows rounding away from zero to
  // -0.01, and the 999.5 case overflows only once rounded to 1000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " / " + c.report);
    ScratchDir dir;
    const std::string path = MakeTable(dir, {{"N", 'N', c.width, c.decimals}}, 1);
    RecordingSink sink;
    auto table = OpenOrFail(path, sink);
    // Record 1 exists because MakeTable appended one blank record.
    table->PutField(1, 0, Value(c.value), sink);
    // substr(1) drops the deletion flag, leaving just the field. After an overflow the field is
    // all blanks.
    EXPECT_EQ(table->RecordBytes(1).substr(1), c.stored);
    if (c.report.empty()) {
      EXPECT_TRUE(sink.failures.empty());
    } else {
      // An overflow gives exactly one report of code 205 from FieldPut(). The expected text quotes
      // the value, its rounded form and the field's type and size.
      EXPECT_EQ(Describe(sink.failures),
                std::vector<std::string>{"Run-time 205 driver FieldPut() " + c.report});
    }
    // Whatever was written, the read-back is a non-integer Number with the field's own width and
    // decimals. A blanked field reads as 0.
    const Value read = table->GetField(1, 0);
    ASSERT_TRUE(read.IsNumber());
    EXPECT_DOUBLE_EQ(read.Num().value, c.reads);
    EXPECT_FALSE(read.Num().integer);
    EXPECT_EQ(read.Num().width, c.width);
    EXPECT_EQ(read.Num().decimals, c.decimals);
  }
}

TEST(DbfTableTest, CharacterWrites) {
  struct Case {
    int width;
    std::string value;
    std::string stored;
    std::string report;  // text of error 205, or empty
  } cases[] = {
      {5, "Ab", "Ab   ", ""},
      {7, "ABCDEFG   ", "ABCDEFG", ""},  // only trailing blanks go
      {254, std::string(300, 'A'), std::string(254, 'A'),
       "Character field overflow, loosing data;'AAAAAAAAAAAAAAAAAAAA...' trimmed lenght=300 > C254.0 field"},
      {3, "ABCDEF    ", "ABC", "Character field overflow, loosing data;'ABCDEF...' trimmed lenght=6 > C3.0 field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ScratchDir dir;
    const std::string path = MakeTable(dir, {{"C", 'C', c.width, 0}}, 1);
    RecordingSink sink;
    auto table = OpenOrFail(path, sink);
    // Trailing blanks are trimmed before the length is checked: "ABCDEF    " is reported as length
    // 6 against C3, and its first 3 characters are kept. The report quotes at most 20 characters,
    // followed by "...".
    table->PutField(1, 0, Value(c.value), sink);
    // Read back, the text keeps its padding: "Ab" in C5 comes back as "Ab   ".
    EXPECT_EQ(table->GetField(1, 0).Text(), c.stored);
    if (c.report.empty()) {
      EXPECT_TRUE(sink.failures.empty());
    } else {
      EXPECT_EQ(Describe(sink.failures),
                std::vector<std::string>{"Run-time 205 driver FieldPut() " + c.report});
    }
  }
}

// A field's bytes are the same whichever way they are read (as a value, as a
// view, copied) and wherever the table holds the record: being changed,
// read whole last, or neither; past the last record they are blank.
TEST(DbfTableTest, EveryWayOfReadingAFieldGivesTheRecordsBytes) {
  ScratchDir dir;
  // CITY is 130 wide and is left empty in record 2, so one record holds a blank field between two
  // filled ones.
  const std::string path = MakeTable(dir, {{"NAME", 'C', 20, 0}, {"CITY", 'C', 130, 0}, {"TAG", 'C', 4, 0}}, 3);
  RecordingSink sink;
  auto table = OpenOrFail(path, sink);
  for (uint32_t recno = 1; recno <= 3; ++recno) {
    table->PutField(recno, 0, Value("Journal " + std::to_string(recno)), sink);
    table->PutField(recno, 1, Value(recno == 2 ? "" : "Leiden"), sink);
    table->PutField(recno, 2, Value("t" + std::to_string(recno)), sink);
  }
  // TAG of record 3 is rewritten before the snapshot, so records[2] already holds "last".
  table->PutField(3, 2, Value("last"), sink);
  std::vector<std::string> records;
  // Record 4 lies past the last one; its bytes are taken as the expected blank record.
  for (uint32_t recno = 1; recno <= 4; ++recno) records.emplace_back(table->RecordBytes(recno));
  // Record 1 read whole last, record 3 being changed, record 2 neither.
  table->RecordBytes(1);
  // This repeated write makes record 3 the one being changed, and the read of record 1 just before
  // makes it the one read whole last. The bytes stay as in records[2].
  table->PutField(3, 2, Value("last"), sink);
  // The changed record and the one read whole are visited before the others, while the table is
  // still in the state just set up.
  for (const uint32_t recno : {3u, 1u, 2u, 4u}) {
    for (size_t i = 0; i < table->fields().size(); ++i) {
      const Field& f = table->fields()[i];
      const std::string expected = records[recno - 1].substr(f.offset, f.width);
      SCOPED_TRACE(testing::Message() << "record " << recno << ", field " << f.name);
      EXPECT_EQ(table->GetField(recno, i).Text(), expected);
      EXPECT_EQ(table->TextFieldView(recno, i).value(), expected);
      std::string copied(f.width, '?');
      // ReadBytes copies width bytes from the field's offset within the record into the buffer.
      table->ReadBytes(recno, f.offset, f.width, copied.data());
      EXPECT_EQ(copied, expected);
    }
  }
  // Checks that the snapshot itself holds the last write, so the comparisons above do not pass
  // against old bytes.
  EXPECT_EQ(records[2].substr(table->fields()[2].offset, 4), "last");
  EXPECT_TRUE(sink.failures.empty());
}

TEST(DbfTableTest, EveryFieldTypeKeepsWhatWasWritten) {
  ScratchDir dir;
  const std::vector<FieldSpec> fields = {
      {"D", 'D', 0, 0}, {"L", 'L', 0, 0}, {"M", 'M', 0, 0}, {"V", 'V', 0, 0},
      {"I2", '2', 0, 0}, {"I4", '4', 0, 0}, {"R8", '8', 9, 3}, {"F", 'F', 8, 3}};
  const std::string path = MakeTable(dir, fields, 2);
  EXPECT_EQ(ReadFile(dir / "t.dbv"), "");
  std::string memo = ReadFile(dir / "t.dbt");
  // The memo file starts as one 512-byte block whose first four bytes hold 1. After two memos they
  // hold 3, the number of blocks the file then has.
  ASSERT_EQ(memo.size(), 512u);
  EXPECT_EQ(memo.substr(0, 4), std::string("\x01\0\0\0", 4));

  RecordingSink sink;
  {
    auto table = OpenOrFail(path, sink);
    EXPECT_EQ(table->version(), 0x03 | 0x80 | 0x10 | 0x20);
    std::vector<int> widths;
    for (const Field& f : table->fields()) widths.push_back(f.width);
    // The 8-byte type asked for width 9 gets 8; F keeps the 8 it was given.
    EXPECT_EQ(widths, (std::vector<int>{8, 1, 10, 10, 2, 4, 8, 8}));
    EXPECT_EQ(table->fields()[6].decimals, 0);  // fixed types lose theirs
    // The blank record: blanks, and zero bytes in the binary fields.
    EXPECT_EQ(table->RecordBytes(1), std::string(1 + 8 + 1 + 10 + 10, ' ') + std::string(14, '\0') + "        ");

    table->PutField(1, 0, Value(Date{"20240305"}), sink);
    table->PutField(1, 1, Value(true), sink);
    table->PutField(1, 2, Value("first memo\r\nline two"), sink);
    table->PutField(1, 3, Value("0123456789"), sink);
    table->PutField(1, 4, Value(Number::Integer(-1234)), sink);
    table->PutField(1, 5, Value(Number::Integer(2000000000)), sink);
    // Read back below with exact equality, so the 8-byte field must keep this value unrounded.
    table->PutField(1, 6, Value(Number::Numeric(-2.5e-7, 9)), sink);
    // In F8.3 this reads back as 3.142: rounded to three decimals.
    table->PutField(1, 7, Value(Number::Numeric(3.14159, 5)), sink);
    table->PutField(2, 2, Value("second"), sink);
    table->PutField(2, 1, Value(false), sink);
    // Values of the wrong kind leave the field blank, unreported.
    table->PutField(2, 0, Value(Number::Integer(3)), sink);
    table->PutField(2, 7, Value("text"), sink);
    EXPECT_TRUE(sink.failures.empty());
    ASSERT_TRUE(table->Close());
  }
  auto table = OpenOrFail(path, sink);
  EXPECT_EQ(table->GetField(1, 0).DateValue().digits, "20240305");
  EXPECT_TRUE(table->GetField(1, 1).Logical());
  EXPECT_EQ(table->GetField(1, 2).Text(), "first memo\r\nline two");
  EXPECT_EQ(table->GetField(1, 3).Text(), "0123456789");
  EXPECT_EQ(table->GetField(1, 4).Num().value, -1234);
  EXPECT_TRUE(table->GetField(1, 4).Num().integer);
  EXPECT_EQ(table->GetField(1, 5).Num().value, 2000000000);
  EXPECT_EQ(table->GetField(1, 6).Num().value, -2.5e-7);
  EXPECT_DOUBLE_EQ(table->GetField(1, 7).Num().value, 3.142);
  EXPECT_EQ(table->GetField(2, 2).Text(), "second");
  EXPECT_FALSE(table->GetField(2, 1).Logical());
  EXPECT_EQ(table->GetField(2, 0).DateValue().digits, "        ");
  // The F field given text reads as 0, the blank numeric value.
  EXPECT_EQ(table->GetField(2, 7).Num().value, 0);
  // The memo fields hold block numbers; the texts and their terminators
  // stand in the memo file only.
  EXPECT_EQ(table->RecordBytes(1).substr(10, 10), "         1");
  // Memo blocks are handed out in the order of writing and stored right-aligned in 10 characters:
  // record 1's memo got block 1, record 2's got block 2.
  EXPECT_EQ(table->RecordBytes(2).substr(10, 10), "         2");
  EXPECT_EQ(table->RecordBytes(1).find('\x1A'), std::string_view::npos);
  memo = ReadFile(dir / "t.dbt");
  // The header now holds 3, the block after the two in use.
  EXPECT_EQ(memo.substr(0, 4), std::string("\x03\0\0\0", 4));
  // Block 1 starts at byte 512; the text is stored unchanged, followed by two 0x1A bytes.
  EXPECT_EQ(memo.substr(512, 22), "first memo\r\nline two\x1A\x1A");
  // Each memo takes a whole 512-byte block, so the file is the header block plus two.
  EXPECT_EQ(memo.size(), 3 * 512u);
}

// A small valid table file, for tests that damage or relabel it.
std::string SampleBytes(const ScratchDir& dir) {
  // Header 32 + 2 × 32 + 1 = 97, record 1 + 10 + 3 = 14, three blank records: 139 bytes, with the
  // memo field placed first.
  const std::string path = MakeTable(dir, {{"MEMO", 'M', 0, 0}, {"NAME", 'C', 3, 0}}, 3, "sample.dbf");
  return ReadFile(path);
}

TEST(DbfTableTest, VersionBytes) {
  enum Outcome { kAll, kForeign, kWarned, kRefused };
  struct Case {
    unsigned char version;
    Outcome outcome;
    std::string text;  // of the refusal
  } cases[] = {
      {0x03, kAll, ""},     {0x83, kAll, ""},     {0xB3, kAll, ""},    {0x04, kForeign, ""},
      {0x05, kForeign, ""}, {0x06, kForeign, ""}, {0xF5, kForeign, ""}, {0x8B, kWarned, ""},
      {0x30, kRefused, "the file has 0x30 as version code"},
      {0x02, kRefused, "the file has 0x2 as version code"},
      {0x43, kRefused, "the file has 0x43 as version code"},
      {0x07, kRefused, "the file has 0x7 as version code"},
      {0xFB, kRefused, "the file has 0xfb as version code"},
  };
  ScratchDir dir;
  // The same sample is relabelled for each case by overwriting byte 0 only.
  std::string bytes = SampleBytes(dir);
  const std::string path = dir / "v.dbf";
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    bytes[0] = static_cast<char>(c.version);
    WriteFile(path, bytes);
    RecordingSink sink;
    OpenStatus status;
    auto table = DbfTable::Open(path, ShareMode::kExclusive, sink, &status);
    if (c.outcome == kRefused) {
      EXPECT_EQ(status, OpenStatus::kRefused);
      EXPECT_EQ(table, nullptr);
      // A refusal gives one report, code 326, with the version in lowercase hex without leading
      // zeros: 0x2, 0xfb.
      EXPECT_EQ(Describe(sink.failures), std::vector<std::string>{"Run-time 326 driver Init() " + c.text});
      continue;
    }
    ASSERT_EQ(status, OpenStatus::kOpened);
    EXPECT_EQ(table->version(), c.version);
    if (c.outcome == kWarned) {
      ASSERT_EQ(sink.failures.size(), 1u);
      // rfind with position 0 succeeds only at the start, so this checks that the warning begins
      // with the given text.
      EXPECT_EQ(Describe(sink.failures[0]).rfind(
                    "Run-time 901 driver Init() 'dBASE IV/V' file format - some fields may be ignored;"
                    "and the .dbt memo file needs conversion to dBase3+;",
                    0),
                0u);
    } else {
      EXPECT_TRUE(sink.failures.empty());
    }
    std::vector<std::string> names;
    for (const Field& f : table->fields()) names.push_back(f.name);
    if (c.outcome == kAll) {
      EXPECT_EQ(names, (std::vector<std::string>{"MEMO", "NAME"}));
    } else {
      // The memo field is not used, but its bytes still stand in the record.
      EXPECT_EQ(names, std::vector<std::string>{"NAME"});
      // The memo field is dropped from the list but not from the record: NAME still sits at 1 + 10
      // = 11.
      EXPECT_EQ(table->fields()[0].offset, 11u);
    }
    // Every case that opens still sees the sample's three records.
    EXPECT_EQ(table->record_count(), 3u);
  }
}

TEST(DbfTableTest, CreateRefusals) {
  struct Case {
    std::vector<FieldSpec> fields;
    std::vector<std::string> reports;
    bool created;
  } cases[] = {
      {{{"A", 'C', 1, 0}, {"B", 'X', 1, 0}}, {"Run-time 317 driver CreateDB() unknown field type 'X'"}, false},
      {{{"A", 'C', 1, 0}, {"B", 'C', 0, 0}}, {"Run-time 313 driver CreateDB() Field# 2: Size must be > 0"}, false},
      {{{"A", 'N', 0, 0}}, {"Run-time 313 driver CreateDB() Field# 1: Size must be > 0"}, false},
      {{{"A", 'C', 65536, 0}}, {"Run-time 320 driver CreateDB() character field exceeds 64Kb"}, false},
      {{{"A", 'N', 21, 0}}, {"Run-time 320 driver CreateDB() numeric field size exceeds 20 chars"}, false},
      {{{"A", 'F', 20, 19}}, {"Run-time 320 driver CreateDB() numeric field size exceeds 20 chars"}, false},
      {{{"A", 'C', 40000, 0}, {"B", 'C', 25535, 0}},
       {"Run-time 320 driver CreateDB() record size exceeds 64Kb"}, false},
      // 1 + 40000 + 25534 is the largest record there is.
      {{{"A", 'C', 40000, 0}, {"B", 'C', 25534, 0}}, {}, true},
      // The widest character field leaves no room for the deletion flag.
      {{{"A", 'C', 65535, 0}}, {"Run-time 320 driver CreateDB() record size exceeds 64Kb"}, false},
      {{{"A", 'N', 20, 18}, {"D", 'D', 99, 7}}, {}, true},
      {{{"COUNT", 'N', 5, 0}, {"PERC", 'N', 6, 2}, {"COUNT", 'N', 5, 0}},
       {"Run-time 313 driver CreateDB() Field# 3: field 'COUNT' already available"}, true},
  };
  // The size limits meet at 65535: 1 + 40000 + 25534 fits, while one byte more, or a 65535-wide
  // field plus its flag byte, makes 65536 and is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reports.empty() ? "accepted" : c.reports[0]);
    ScratchDir dir;
    RecordingSink sink;
    const std::string path = dir / "t.dbf";
    // Every refused case returns false except the duplicate name, which is reported and still
    // created with all three fields.
    EXPECT_EQ(DbfTable::Create(path, c.fields, sink), c.created);
    EXPECT_EQ(Describe(sink.failures), c.reports);
    // A refused Create leaves no file behind.
    EXPECT_EQ(std::filesystem::exists(path), c.created);
    if (!c.created) continue;
    auto table = OpenOrFail(path, sink);
    ASSERT_EQ(table->fields().size(), c.fields.size());
    for (size_t i = 0; i < c.fields.size(); ++i) {
      const FieldSpec& f = c.fields[i];
      EXPECT_EQ(table->fields()[i].name, f.name);
      // A date field comes back 8 wide with 0 decimals, whatever was asked: the case that asks D
      // 99.7 proves it.
      EXPECT_EQ(table->fields()[i].width, f.type == 'D' ? 8 : f.width);
      EXPECT_EQ(table->fields()[i].decimals, f.type == 'D' ? 0 : f.decimals);
    }
  }
}

TEST(DbfTableTest, FileThatCannotBeCreatedIsReportedTwice) {
  ScratchDir dir;
  RecordingSink sink;
  // The parent directory does not exist, so creating the file fails before any write.
  const std::string path = dir / "missing" / "t.dbf";
  EXPECT_FALSE(DbfTable::Create(path, {{"A", 'C', 1, 0}}, sink));
  // Two I/O 105 reports, first the general one naming the path twice, then the driver's.
  EXPECT_EQ(Describe(sink.failures),
            (std::vector<std::string>{
                "I/O 105 general Create error for '" + path + "';(requested '" + path + "');Path name not found",
                "I/O 105 driver CreateDB() " + path}));
}

TEST(DbfTableTest, DeletionFlagsAndPack) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, {{"N", 'N', 3, 0}});
  RecordingSink sink;
  auto table = OpenOrFail(path, sink);
  // Each AppendBlank returns the next number, 1 to 5, and each record gets its own number as its
  // value.
  for (int i = 1; i <= 5; ++i) table->PutField(table->AppendBlank(), 0, Value(Number::Integer(i)), sink);
  table->SetDeleted(2, true);
  table->SetDeleted(4, true);
  table->SetDeleted(5, true);
  // Clearing the flag undoes the deletion, so record 5 survives the pack.
  table->SetDeleted(5, false);
  EXPECT_TRUE(table->IsDeleted(2));
  EXPECT_FALSE(table->IsDeleted(5));
  // The deleted record keeps its value: '*' and then 4 right-aligned in three characters.
  EXPECT_EQ(table->RecordBytes(4), "*  4");
  // The record beyond the last is blank and live.
  EXPECT_FALSE(table->IsDeleted(6));
  EXPECT_EQ(table->RecordBytes(6), "    ");

  // Records 2 and 4 are dropped and the rest renumbered 1 to 3 in their old order.
  ASSERT_TRUE(table->Pack());
  ASSERT_EQ(table->record_count(), 3u);
  std::vector<double> values;
  for (uint32_t r = 1; r <= 3; ++r) values.push_back(table->GetField(r, 0).Num().value);
  EXPECT_EQ(values, (std::vector<double>{1, 3, 5}));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  // The pack leaves no other file in the directory.
  EXPECT_EQ(files, std::vector<std::string>{"t.dbf"});
  // Until the close, the file keeps its last whole state: the table as
  // created, without records.
  std::string bytes = ReadFile(path);
  // 33 + 32 is the header of one descriptor with its terminator, and the count byte is 0, so the
  // pack did not write to the file.
  EXPECT_EQ(bytes.size(), 33 + 32u);
  EXPECT_EQ(Byte(bytes, 4), 0u);

  // The packed table is still ours: others stay out, and the packed records
  // with later changes reach the file at the close.
  RecordingSink other;
  OpenStatus status;
  // An open from elsewhere is refused with kLocked, since the packed table is still held.
  EXPECT_EQ(DbfTable::Open(path, ShareMode::kShared, other, &status), nullptr);
  EXPECT_EQ(status, OpenStatus::kLocked);
  table->SetDeleted(1, true);
  // Record 1 deleted and a blank record 4 added after the pack, both to appear in the written
  // file.
  table->AppendBlank();
  ASSERT_TRUE(table->Close());
  EXPECT_TRUE(table->Close());  // a second close does nothing
  bytes = ReadFile(path);
  // 65 header bytes plus 4 records of 4 bytes.
  EXPECT_EQ(bytes.size(), 33 + 32 + 4 * 4u);
  EXPECT_EQ(bytes.back(), ' ');  // no end-of-file byte after the records
  // Deleted record 1, then 3 and 5, then the blank record.
  EXPECT_EQ(bytes.substr(65), "*  1   3   5    ");
  EXPECT_EQ(Byte(bytes, 4), 4u);
  // The close stamps today's date as well as the new count.
  EXPECT_EQ(bytes.substr(1, 3), TodayBytes());
  EXPECT_TRUE(sink.failures.empty());
}

TEST(DbfTableTest, CloseRewritesOnlyAChangedTable) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, {{"C", 'C', 2, 0}}, 1);
  struct stat before, after;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  RecordingSink sink;
  // Closing an unchanged table leaves the same inode, so the file was not replaced.
  OpenOrFail(path, sink)->Close();
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // A mode other than the default, to see that the replacement keeps it.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  auto table = OpenOrFail(path, sink);
  table->PutField(1, 0, Value("xy"), sink);
  ASSERT_TRUE(table->Close());
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A changed table is written as a new file that takes the old one's place: new inode, same mode
  // bits.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  // 65 = 32 + 32 + 1, where the single record starts.
  EXPECT_EQ(ReadFile(path).substr(65), " xy");
}

TEST(DbfTableTest, LocksOfAnotherProcess) {
  struct Case {
    int other_lock;  // held by another process
    ShareMode mode;
    OpenStatus expected;
  } cases[] = {
      {LOCK_EX, ShareMode::kExclusive, OpenStatus::kLocked},
      {LOCK_EX, ShareMode::kShared, OpenStatus::kLocked},
      {LOCK_SH, ShareMode::kExclusive, OpenStatus::kLocked},
      {LOCK_SH, ShareMode::kShared, OpenStatus::kOpened},
  };
  ScratchDir dir;
  const std::string path = MakeTable(dir, {{"C", 'C', 2, 0}}, 1);
  for (const Case& c : cases) {
    // ready tells the parent that the child holds its lock; release keeps the child, and so the
    // lock, alive until the parent's open is done.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = open(path.c_str(), O_RDWR);
      // 'y' only when both the open and the flock succeeded, so a child that holds no lock fails
      // the test in the parent.
      const char ok = fd >= 0 && flock(fd, c.other_lock) == 0 ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      char done;
      (void)!read(release[0], &done, 1);
      // _exit leaves the child without running the test process's exit handlers or destructors.
      _exit(0);
    }
    char ok = 'n';
    // Waiting for the child's byte ensures the lock is held before the parent opens.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    RecordingSink sink;
    OpenStatus status;
    auto table = DbfTable::Open(path, c.mode, sink, &status);
    // Only a shared open beside a shared lock succeeds. A conflict gives kLocked with no report,
    // as the check after this one expects.
    EXPECT_EQ(status, c.expected);
    EXPECT_TRUE(sink.failures.empty());
    // The table is released before the child, so any lock it holds is gone before the next case.
    table.reset();
    (void)!write(release[1], "x", 1);
    int wstatus;
    waitpid(child, &wstatus, 0);
    // All four pipe ends are closed each round, so the loop leaves no descriptors behind.
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  }
  RecordingSink sink;
  OpenStatus status;
  // A missing file gives a null table and kMissing, with nothing reported.
  EXPECT_EQ(DbfTable::Open(dir / "none.dbf", ShareMode::kExclusive, sink, &status), nullptr);
  EXPECT_EQ(status, OpenStatus::kMissing);
  EXPECT_TRUE(sink.failures.empty());
}

TEST(DbfTableTest, EveryTruncationOpensOrIsReportedDamaged) {
  ScratchDir dir;
  const std::string bytes = SampleBytes(dir);
  // 97 bytes: the fixed header, two descriptors and the terminator.
  const size_t header_length = 32 + 2 * 32 + 1;
  const size_t record_length = 14;
  ASSERT_EQ(bytes.size(), header_length + 3 * record_length);
  const std::string path = dir / "cut.dbf";
  // Every cut shorter than the whole file, from 0 bytes up.
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    WriteFile(path, bytes.substr(0, length));
    RecordingSink sink;
    OpenStatus status;
    auto table = DbfTable::Open(path, ShareMode::kExclusive, sink, &status);
    if (length < header_length) {
      EXPECT_EQ(status, OpenStatus::kDamaged);
      ASSERT_EQ(sink.failures.size(), 1u);
      EXPECT_EQ(Describe(sink.failures[0]),
                "Run-time 1012 driver Init() table file '" + path + "' is damaged: file is shorter than its header");
    } else {
      ASSERT_EQ(status, OpenStatus::kOpened);
      EXPECT_TRUE(sink.failures.empty());
      // Only whole records count, whatever the header says: at length 130, (130 - 97) / 14 = 2.
      EXPECT_EQ(table->record_count(), (length - header_length) / record_length);
    }
  }
}

TEST(DbfTableTest, RecordCountAndFileLengthDisagree) {
  ScratchDir dir;
  const std::string bytes = SampleBytes(dir);  // 3 records
  struct Case {
    char count;
    std::string tail;
    uint32_t records;
  } cases[] = {
      {3, "\x1A", 3},        // an end-of-file byte is read over
      {9, "", 3},            // a count that ran ahead of the records
      {2, "", 2},            // records beyond the count are not the table's
      {3, "  partial", 3},  // a record cut short
  };
  const std::string path = dir / "c.dbf";
  for (const Case& c : cases) {
    std::string file = bytes + c.tail;
    // Byte 4 is the low byte of the header's record count.
    file[4] = c.count;
    WriteFile(path, file);
    RecordingSink sink;
    auto table = OpenOrFail(path, sink);
    // The smaller of the header's count and the whole records present: 9 gives 3, 2 gives 2. The 9
    // bytes of "  partial" are no whole 14-byte record.
    EXPECT_EQ(table->record_count(), c.records);
    EXPECT_TRUE(sink.failures.empty());
    table->SetDeleted(1, true);
    ASSERT_TRUE(table->Close());
    // After a change the close writes exactly 97 + records × 14: the end-of-file byte, records
    // beyond the count and a partial tail are all dropped.
    EXPECT_EQ(ReadFile(path).size(), 97 + c.records * 14u);
  }
}

TEST(DbfTableTest, DamagedHeaders) {
  ScratchDir dir;
  const std::string bytes = SampleBytes(dir);
  struct Case {
    size_t offset;
    std::string patch;
    std::string reason;
  } cases[] = {
      {8, std::string("\x1F\x00", 2), "header length 31 is below 32"},
      {8, std::string("\xFF\x00", 2), "file is shorter than its header"},
      {10, std::string("\x00\x00", 2), "record length is 0"},
      {10, std::string("\x0D\x00", 2), "record length 13 is shorter than the 14 bytes of its fields"},
      // A descriptor that claims a huge character field.
      {64 + 17, "\xFF", "record length 14 is shorter than the 65294 bytes of its fields"},
  };
  const std::string path = dir / "d.dbf";
  for (const Case& c : cases) {
    std::string file = bytes;
    // Offsets 8 and 10 hold the header and record lengths. 64 + 17 is the second descriptor's
    // decimals byte, the high byte of a character width: 255 × 256 + 3 = 65283, and with the
    // memo's 10 and the flag byte that makes 65294.
    file.replace(c.offset, c.patch.size(), c.patch);
    WriteFile(path, file);
    RecordingSink sink;
    OpenStatus status;
    // Damage refuses even a shared open: null table, kDamaged, and one report of code 1012.
    EXPECT_EQ(DbfTable::Open(path, ShareMode::kShared, sink, &status), nullptr);
    EXPECT_EQ(status, OpenStatus::kDamaged);
    EXPECT_EQ(Describe(sink.failures),
              std::vector<std::string>{"Run-time 1012 driver Init() table file '" + path + "' is damaged: " +
                                       c.reason});
  }
}

}  // namespace
}  // namespace tables

namespace tables {
namespace {

// While an overflow is reported the field still holds its old value, so a
// run aborted at the report keeps it; only after the report is it blanked.
TEST(DbfTableTest, OverflowReportSeesTheOldValue) {
  testing_support::ScratchDir dir;
  class Peek : public FailureSink {
   public:
    // Raise reads record 1 during the report, recording the bytes the field holds at that moment.
    void Raise(const Failure&) override { seen = std::string(table->RecordBytes(1)); }
    DbfTable* table = nullptr;
    std::string seen;
  } sink;
  ASSERT_TRUE(DbfTable::Create((dir / "t.dbf").string(), {{"COUNT", 'N', 5, 0}}, sink));
  // No status pointer here; a null table fails the ASSERT below.
  auto table = DbfTable::Open((dir / "t.dbf").string(), ShareMode::kExclusive, sink);
  ASSERT_NE(table, nullptr);
  // The table is known only after the open; Raise runs only on a report, which comes later.
  sink.table = table.get();
  table->PutField(table->AppendBlank(), 0, Value(Number::Integer(12)), sink);
  // 100000 does not fit N5.0, so this write raises the report.
  table->PutField(1, 0, Value(Number::Integer(100000)), sink);
  // The flag and then 12 right-aligned in five characters: the old value, still in place.
  EXPECT_EQ(sink.seen, "    12");
  EXPECT_EQ(table->RecordBytes(1), "      ");
}

}  // namespace
}  // namespace tables

namespace tables {
namespace {

// Bytes after the last field of each record, as some writers leave them,
// are carried along unread.
TEST(DbfTableTest, RecordsLongerThanTheirFieldsOpen) {
  testing_support::ScratchDir dir;
  // 65 = 32 fixed bytes, one 32-byte descriptor and the terminator.
  std::string file(65, '\0');
  file[0] = 0x03;
  file[4] = 2;                     // two records
  file[8] = 65;                    // header length: one field
  file[10] = 5;                    // record length: flag, N 3, one spare byte
  file.replace(32, 1, "N");
  // The type sits at descriptor offset 11 and the width at 16.
  file[32 + 11] = 'N';
  file[32 + 16] = 3;
  file[64] = 0x0D;
  file += "  12X";                 // flag, " 12", spare byte
  file += "*  7Y";
  const std::string path = (dir / "p.dbf").string();
  testing_support::WriteFile(path, file);
  class Sink : public FailureSink {
   public:
    void Raise(const Failure& f) override { ADD_FAILURE() << f.text; }
  } sink;
  auto table = DbfTable::Open(path, ShareMode::kExclusive, sink);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetField(1, 0).Num().value, 12);
  EXPECT_EQ(table->GetField(2, 0).Num().value, 7);
  EXPECT_TRUE(table->IsDeleted(2));
  // The spare byte comes back in place, carried along though no field covers it.
  EXPECT_EQ(table->RecordBytes(1), "  12X");
  EXPECT_EQ(table->RecordBytes(2), "*  7Y");
}

}  // namespace
}  // namespace tables

namespace tables {
namespace {

// A field descriptor of 32 bytes.
std::string Descriptor(const std::string& name, char type, int width, int decimals = 0) {
  std::string d(kDbfDescriptorSize, '\0');
  d.replace(0, name.size(), name);
  d[kFieldTypeOffset] = type;
  d[kFieldWidthOffset] = static_cast<char>(width & 0xFF);
  // For a character field the decimals byte takes the high byte of the width, as
  // CharacterWidthAbove255UsesTheDecimalsByte shows.
  d[kFieldDecimalsOffset] = static_cast<char>(type == 'C' ? width >> 8 : decimals);
  return d;
}

// A table file made by hand: the fixed part of the header, then `rest` as
// the header's remainder (its length gives the header length), then the
// records, each cut to `record_length`.
std::string HandMadeTable(const std::string& rest, size_t record_length, const std::vector<std::string>& records) {
  std::string file(kDbfHeaderSize, '\0');
  file[0] = 0x03;
  // Only the count's low byte is set; the two sample records fit it.
  file[4] = static_cast<char>(records.size());
  const size_t header_length = kDbfHeaderSize + rest.size();
  file[8] = static_cast<char>(header_length & 0xFF);
  file[9] = static_cast<char>(header_length >> 8);
  // The record length is written to one byte only; every layout used here is shorter than 256.
  file[10] = static_cast<char>(record_length);
  file[31] = 2;  // even: the fuzz check puts no memo file beside it
  file += rest;
  // Records are cut to record_length, so the 7-byte samples serve the narrower layouts too.
  for (const std::string& record : records) file += record.substr(0, record_length);
  return file;
}

// Flag, three letters, a two-character number and one more byte. A NOTE field at offset 6 reads
// 'Z' and 'Y'; record 2 is deleted.
const std::vector<std::string> kHandMadeRecords = {" abc12Z", "*xyz 7Y"};

// The header length counts (header length - 32) / 32 descriptor slots,
// whole part. A slot that starts with 0x0D ends the descriptors early and
// what follows it is skipped; without one, every slot is a field, whatever
// the byte at header length - 1 holds and whether or not there is room for
// a terminator. The table then reads and writes as any other.
TEST(DbfTableTest, HeaderWithoutItsTerminatorOpens) {
  const std::string name = Descriptor("NAME", 'C', 3);
  const std::string qty = Descriptor("QTY", 'N', 2);
  const std::string note = Descriptor("NOTE", 'C', 1);
  struct Case {
    const char* what;
    std::string rest;
    size_t record_length;
    std::vector<std::string> fields;  // names, in order
  } cases[] = {
      {"terminator after the last descriptor", name + qty + "\x0D", 6, {"NAME", "QTY"}},
      {"terminator replaced by a NUL", name + qty + std::string(1, '\0'), 6, {"NAME", "QTY"}},
      {"terminator replaced by a blank", name + qty + " ", 6, {"NAME", "QTY"}},
      {"terminator replaced by a letter", name + qty + "X", 6, {"NAME", "QTY"}},
      {"no room for a terminator", name + qty, 6, {"NAME", "QTY"}},
      {"header length not 32-aligned, no terminator", name + qty + std::string(5, '\0'), 6, {"NAME", "QTY"}},
      {"31 bytes beyond the last slot, no terminator", name + qty + std::string(31, 'P'), 6, {"NAME", "QTY"}},
      {"a third slot, a field, without terminator", name + qty + note, 7, {"NAME", "QTY", "NOTE"}},
      {"a third slot, a field, terminator replaced", name + qty + note + " ", 7, {"NAME", "QTY", "NOTE"}},
      {"terminator then a slot of padding", name + qty + "\x0D" + std::string(32, 'P'), 6, {"NAME", "QTY"}},
      {"terminator in the second slot", name + "\x0D" + qty.substr(1) + " ", 4, {"NAME"}},
      {"no fields, header length 32", "", 1, {}},
      {"no fields, header length 33 without terminator", std::string(1, '\0'), 1, {}},
  };
  ScratchDir dir;
  const std::string path = dir / "h.dbf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same two records in every case, cut to that case's record length.
    const std::string file = HandMadeTable(c.rest, c.record_length, kHandMadeRecords);
    WriteFile(path, file);
    RecordingSink sink;
    OpenStatus status = OpenStatus::kMissing;
    auto table = DbfTable::Open(path, ShareMode::kExclusive, sink, &status);
    ASSERT_EQ(status, OpenStatus::kOpened);
    // No report at all, not even a warning, for any of these headers.
    EXPECT_EQ(Describe(sink.failures), std::vector<std::string>{});
    std::vector<std::string> names;
    for (const Field& f : table->fields()) names.push_back(f.name);
    EXPECT_EQ(names, c.fields);
    ASSERT_EQ(table->record_count(), 2u);
    EXPECT_EQ(table->record_length(), c.record_length);
    EXPECT_EQ(table->RecordBytes(1), kHandMadeRecords[0].substr(0, c.record_length));
    EXPECT_FALSE(table->IsDeleted(1));
    EXPECT_TRUE(table->IsDeleted(2));
    if (!c.fields.empty()) {
      EXPECT_EQ(table->GetField(1, 0).Text(), "abc");
      EXPECT_EQ(table->GetField(2, 0).Text(), "xyz");
    }
    if (c.fields.size() >= 2) {
      // QTY starts at 4: the flag byte plus NAME's 3.
      EXPECT_EQ(table->fields()[1].offset, 4u);
      EXPECT_EQ(table->GetField(1, 1).Num().value, 12);
      EXPECT_EQ(table->GetField(2, 1).Num().value, 7);
    }
    if (c.fields.size() == 3) {
      EXPECT_EQ(table->GetField(2, 2).Text(), "Y");
    }

    // Written out after a change, the header keeps its bytes as read (but
    // the record count and the date), so the table opens again the same.
    table->SetDeleted(2, false);
    // Undeleting record 2 changes the table, so Close writes the file anew.
    ASSERT_TRUE(table->Close());
    table.reset();
    const std::string written = ReadFile(path);
    // Same size: no terminator is added and the header is not rewritten in another shape.
    ASSERT_EQ(written.size(), file.size());
    // The range runs from the header-length field to just before the two records, so the date and
    // count bytes before it, and record 2's changed flag, are left out.
    EXPECT_EQ(written.substr(kDbfHeaderLengthOffset, file.size() - kDbfHeaderLengthOffset - 2 * c.record_length),
              file.substr(kDbfHeaderLengthOffset, file.size() - kDbfHeaderLengthOffset - 2 * c.record_length));
    auto again = OpenOrFail(path, sink);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->fields().size(), c.fields.size());
    EXPECT_FALSE(again->IsDeleted(2));
    again.reset();

    // And the fuzz target's checks hold for it.
    ScratchDir scratch;
    // CheckTableOpen returns "" when all its checks pass.
    EXPECT_EQ(fuzz_checks::CheckTableOpen(file, scratch.path()), "");
  }
}

// Without a terminator the fields are still checked against the record:
// fields that run past it are damage, as they are with one.
TEST(DbfTableTest, HeaderWithoutItsTerminatorIsStillCheckedAgainstTheRecord) {
  const std::string name = Descriptor("NAME", 'C', 3);
  const std::string qty = Descriptor("QTY", 'N', 2);
  struct Case {
    std::string rest;
    size_t record_length;
    std::string reason;
  } cases[] = {
      {name + qty + "X", 5, "record length 5 is shorter than the 6 bytes of its fields"},
      {name + qty, 5, "record length 5 is shorter than the 6 bytes of its fields"},
      {name + qty + std::string(17, '\0'), 5, "record length 5 is shorter than the 6 bytes of its fields"},
      // The third slot, without a terminator before it, is a field.
      {name + qty + Descriptor("BIG", 'C', 300), 6, "record length 6 is shorter than the 306 bytes of its fields"},
      {name + qty + Descriptor("BIG", 'C', 300) + " ", 6,
       "record length 6 is shorter than the 306 bytes of its fields"},
  };
  ScratchDir dir;
  const std::string path = dir / "h.dbf";
  for (const Case& c : cases) {
    // (97 - 32) / 32 = 2 slots for name + qty + "X". With 17 NULs, (113 - 32) / 32 is still 2, so
    // those extra bytes stay no field.
    SCOPED_TRACE(c.reason + " / header length " + std::to_string(32 + c.rest.size()));
    WriteFile(path, HandMadeTable(c.rest, c.record_length, kHandMadeRecords));
    RecordingSink sink;
    OpenStatus status = OpenStatus::kMissing;
    EXPECT_EQ(DbfTable::Open(path, ShareMode::kExclusive, sink, &status), nullptr);
    EXPECT_EQ(status, OpenStatus::kDamaged);
    EXPECT_EQ(Describe(sink.failures),
              std::vector<std::string>{"Run-time 1012 driver Init() table file '" + path + "' is damaged: " +
                                       c.reason});
  }
}

// A table this runtime writes has its terminator; one whose terminator was
// overwritten reads the same fields and records.
TEST(DbfTableTest, OverwrittenTerminatorReadsAsTheWrittenTable) {
  ScratchDir dir;
  const std::string bytes = SampleBytes(dir);  // header length 97
  for (const char replacement : {'\0', ' ', '\x1A'}) {
    SCOPED_TRACE(static_cast<int>(replacement));
    std::string file = bytes;
    // Byte 96, the last of the 97 header bytes, is the terminator.
    file[96] = replacement;
    const std::string path = dir / "o.dbf";
    WriteFile(path, file);
    RecordingSink sink;
    // Both tables are open at once in shared mode, so two shared opens can coexist.
    auto plain = OpenOrFail(dir / "sample.dbf", sink, ShareMode::kShared);
    auto patched = OpenOrFail(path, sink, ShareMode::kShared);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(patched, nullptr);
    ASSERT_EQ(patched->fields().size(), plain->fields().size());
    for (size_t i = 0; i < plain->fields().size(); ++i) {
      EXPECT_EQ(patched->fields()[i].name, plain->fields()[i].name);
      EXPECT_EQ(patched->fields()[i].type, plain->fields()[i].type);
      EXPECT_EQ(patched->fields()[i].width, plain->fields()[i].width);
      EXPECT_EQ(patched->fields()[i].offset, plain->fields()[i].offset);
    }
    ASSERT_EQ(patched->record_count(), plain->record_count());
    // Record bytes compare equal, flag included, for every record.
    for (uint32_t r = 1; r <= plain->record_count(); ++r) EXPECT_EQ(patched->RecordBytes(r), plain->RecordBytes(r));
    EXPECT_TRUE(sink.failures.empty());
  }
}

}  // namespace
}  // namespace tables

namespace tables {
namespace {

// The trial before a table is replaced reads the header only: it holds the
// file exclusively, reports a refused version byte as an open does, and
// leaves the file as it was.
TEST(DbfTableTest, TrialOpenReadsNoRecordsAndChangesNothing) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, {{"N", 'N', 3, 0}}, 3);
  const std::string before = ReadFile(path);
  RecordingSink sink;
  OpenStatus status = OpenStatus::kMissing;
  std::unique_ptr<DbfTable> trial = DbfTable::OpenForTrial(path, sink, &status);
  ASSERT_NE(trial, nullptr);
  EXPECT_EQ(status, OpenStatus::kOpened);
  // The file holds three records, but the trial reads none.
  EXPECT_EQ(trial->record_count(), 0u);
  // The trial holds the file exclusively, so even a shared open is refused.
  EXPECT_EQ(DbfTable::Open(path, ShareMode::kShared, sink, &status), nullptr);
  EXPECT_EQ(status, OpenStatus::kLocked);
  EXPECT_TRUE(trial->Close());
  // After the trial's Close the file is unchanged, byte for byte.
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_TRUE(sink.failures.empty());

  std::string refused = before;
  // A version byte that Open refuses: the trial refuses it the same way, with the same 326 report.
  refused[0] = 0x02;
  WriteFile(path, refused);
  EXPECT_EQ(DbfTable::OpenForTrial(path, sink, &status), nullptr);
  EXPECT_EQ(status, OpenStatus::kRefused);
  EXPECT_EQ(Describe(sink.failures),
            std::vector<std::string>{"Run-time 326 driver Init() the file has 0x2 as version code"});
}

}  // namespace
}  // namespace tables
