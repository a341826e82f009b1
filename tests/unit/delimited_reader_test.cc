/*
 * Tests a reader that cuts the bytes of a file descriptor into texts of at most a limit, one per
 * line or per piece of a long line, and a splitter that cuts one text into per-column values.
 * Helper functions drain a DelimitedReader from a descriptor, a path, or bytes written to a
 * scratch file, and copy each text into a string. CountReads predicts the number of reads from the
 * whole input by itself. Each input is read with several block sizes, through a pipe, and in
 * ranges that begin at ReadStartAtOrAfter, and each way must give the same texts. Tests on real
 * exports skip when their data directory is absent.
 */
#include "tables/delimited_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"

namespace tables {
namespace {

using testing_support::ScratchDir;
using testing_support::WriteFile;

// The columns of the journal table: two character fields of width 254 and a
// numeric field of width 5.
const std::vector<ImportColumn> kDownld = {{304, true}, {304, true}, {10, false}};
// The read limit for kDownld, as MaxReadBytes returns it; the lengths 1647, 1648, 2000 and 3400 in
// the cases below sit around it.
constexpr size_t kRead = 1648;

// Each view is copied into a string, so the returned texts outlive the reader, which ends with
// this function.
std::vector<std::string> ReadFd(int fd, size_t block = kDefaultReadBlockBytes) {
  DelimitedReader reader(fd, kRead, block);
  std::vector<std::string> texts;
  std::string_view text;
  while (reader.Next(&text)) texts.emplace_back(text);
  return texts;
}

std::vector<std::string> ReadPath(const std::filesystem::path& path,
                                  size_t block = kDefaultReadBlockBytes) {
  int fd = open(path.c_str(), O_RDONLY);
  // EXPECT rather than ASSERT, so a failed open records a failure and goes on with fd -1, which
  // ReadErrorEndsTheInput shows reads as no texts.
  EXPECT_GE(fd, 0) << path;
  std::vector<std::string> texts = ReadFd(fd, block);
  close(fd);
  return texts;
}

// Writing the bytes to a real file lets any string, NULs included, be read with the given block
// size.
std::vector<std::string> ReadBytes(const std::string& bytes, size_t block) {
  ScratchDir dir;
  WriteFile(dir / "in.csv", bytes);
  return ReadPath(dir / "in.csv", block);
}

// Letters that differ from one position to the next, so a misplaced cut
// shows in the text.
std::string Pattern(size_t length, size_t offset = 0) {
  std::string s;
  // Example: Pattern(352, 1648) starts at letter 1648 % 26 = 10, 'k', exactly where Pattern(1648)
  // stops, so the two joined equal Pattern(2000).
  for (size_t i = 0; i < length; ++i) s += static_cast<char>('a' + (i + offset) % 26);
  return s;
}

// Checks the splitter's rules on every call: one value per column, none longer than its
// reader_width, and each non-empty value a view into text itself.
std::vector<std::string> Split(std::string_view text,
                               const std::vector<ImportColumn>& columns = kDownld) {
  std::vector<std::string_view> views;
  SplitColumns(text, columns, &views);
  EXPECT_EQ(views.size(), columns.size());
  for (size_t i = 0; i < views.size() && i < columns.size(); ++i) {
    EXPECT_LE(views[i].size(), columns[i].reader_width);
    if (!views[i].empty()) {  // every value lies inside the text
      EXPECT_GE(views[i].data(), text.data());
      EXPECT_LE(views[i].data() + views[i].size(), text.data() + text.size());
    }
  }
  return {views.begin(), views.end()};
}

// The number of reads a file gives, counted from the whole file at once:
// every segment that ends at an LF (LF included), and a last one without
// it, takes one read per started 1,648 bytes.
size_t CountReads(const std::string& bytes) {
  size_t reads = 0;
  size_t start = 0;
  // Only LF positions count; by the cases below, CR, 0x1a and NUL change what a read holds but not
  // how many reads there are.
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    // Ceiling division. Example: Pattern(2000) and its LF make 2001 bytes, and (2001 + 1647) /
    // 1648 = 2 reads; 1649 bytes also give 2, the second holding only the LF.
    reads += (end - start + kRead - 1) / kRead;
    start = end;
  }
  return reads;
}

TEST(DelimitedReaderTest, MaxReadBytesOfTheJournalTable) {
  EXPECT_EQ(MaxReadBytes(kDownld), kRead);
  // With no columns the limit is 1024.
  EXPECT_EQ(MaxReadBytes({}), 1024u);
}

TEST(DelimitedReaderTest, ReadsFollowLineFeedsAndTheReadLimit) {
  // 500 lines of 6 bytes joined by CR alone make 3000 bytes with no LF. The reader cuts them at
  // kRead into 1648 and 1352 bytes, and the last loses its trailing CR, which leaves 1351.
  const std::string cr_lines = [] {
    std::string s;
    for (int i = 0; i < 500; ++i) s += "x,y,1\r";
    return s;
  }();
  // A line of exactly kRead bytes fills a read, so its LF begins the next read as an empty text.
  // CR and 0x1a are dropped only from a read's end. A NUL drops itself and the rest of its line
  // before that trimming. A last line needs no LF.
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> expected;
  } cases[] = {
      {"empty file", "", {}},
      {"lf", "a,b,1\nc,d,2\n", {"a,b,1", "c,d,2"}},
      {"crlf gives the same", "a,b,1\r\nc,d,2\r\n", {"a,b,1", "c,d,2"}},
      {"cr alone is one long line", cr_lines, {cr_lines.substr(0, kRead), cr_lines.substr(kRead, 3000 - kRead - 1)}},
      {"1647 bytes and lf fit one read", Pattern(1647) + "\n", {Pattern(1647)}},
      {"1648 bytes then the lf alone", Pattern(1648) + "\nz\n", {Pattern(1648), "", "z"}},
      {"2000 bytes", Pattern(2000) + "\n", {Pattern(1648), Pattern(352, 1648)}},
      {"two full reads and a tail", Pattern(3400), {Pattern(1648), Pattern(1648, 1648), Pattern(104, 3296)}},
      {"blank lines", "a\n\n\r\n\x1a\nb\n", {"a", "", "", "", "b"}},
      {"0x1a alone after the last line end", "a\n\x1a", {"a", ""}},
      {"last line without lf", "a\nb", {"a", "b"}},
      {"line end bytes in any mix at the end", "a\x1a\r\r\x1a\n", {"a"}},
      {"line end bytes inside stay", "a\rb\x1a" "c\n", {"a\rb\x1a" "c"}},
      {"nul cuts the rest of the line", std::string("ab\0cd,e\nf\n", 10), {"ab", "f"}},
      {"nul then trailing cr", std::string("ab\r\0x\n", 6), {"ab"}},
      {"nul first", std::string("\0abc\ndef", 8), {"", "def"}},
  };
  for (const Case& c : cases) {
    // Blocks of 1, 5, kRead and the default byte count put line ends, CRs and NULs on block
    // boundaries, and none of these may change the texts.
    for (size_t block : {size_t{1}, size_t{5}, kRead, kDefaultReadBlockBytes}) {
      EXPECT_EQ(ReadBytes(c.input, block), c.expected) << c.name << ", block " << block;
    }
  }
}

TEST(DelimitedReaderTest, PipeDeliveredInSmallPiecesReadsLikeAFile) {
  std::string input;
  // Lines of 0 to 2499 letters, some longer than kRead, end in CR LF except when i is a multiple
  // of 3.
  for (int i = 0; i < 200; ++i) input += Pattern(i * 17 % 2500) + (i % 3 ? "\r\n" : "\n");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The input is written from another thread in 333-byte pieces, so pipe reads return partial
  // data. Closing the write end gives the reader its end of input.
  std::thread writer([&] {
    for (size_t at = 0; at < input.size(); at += 333) {
      size_t n = std::min<size_t>(333, input.size() - at);
      ASSERT_EQ(write(fds[1], input.data() + at, n), static_cast<ssize_t>(n));
    }
    close(fds[1]);
  });
  std::vector<std::string> from_pipe = ReadFd(fds[0]);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(from_pipe, ReadBytes(input, kDefaultReadBlockBytes));
  EXPECT_EQ(from_pipe.size(), CountReads(input));
}

TEST(DelimitedReaderTest, ReadErrorEndsTheInput) {
  ScratchDir dir;
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // read() fails on it
  ASSERT_GE(fd, 0);
  // A failing read ends the input with no texts, and so does an invalid descriptor.
  EXPECT_TRUE(ReadFd(fd).empty());
  close(fd);
  EXPECT_TRUE(ReadFd(-1).empty());
}

TEST(SplitColumnsTest, ValuesOfTheJournalTable) {
  const std::string long_text = Pattern(400);
  // In the two quoted columns, a quote opens a quoted value only as the field's first byte. A
  // comma inside it stays, the value ends at the next quote, and the bytes after that up to the
  // comma are dropped; an unclosed quote takes the rest of the text. Otherwise leading spaces and
  // tabs go and trailing ones stay. The third column keeps every byte and is cut at 10. Missing
  // values are empty, extra ones are ignored, and each value is cut to its width.
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {"a,b,12", {"a", "b", "12"}},
      {"", {"", "", ""}},
      {"a", {"a", "", ""}},
      {"a,b,1,2,3", {"a", "b", "1"}},
      {",,", {"", "", ""}},
      {"\"Nature, London\",x,1", {"Nature, London", "x", "1"}},
      {"a,\"b,c\",3", {"a", "b,c", "3"}},
      {"\"a\"\"b\",x,1", {"a", "x", "1"}},
      {"\"a\"junk,b", {"a", "b", ""}},
      {"  \"Nature, London\",x", {"\"Nature", "London\"", "x"}},
      {"\t\"x\",y", {"\"x\"", "y", ""}},
      {" \t a b ,\tc ", {"a b ", "c ", ""}},
      {"\"abc, def, 7", {"abc, def, 7", "", ""}},
      {"\"" + long_text + ",x,9", {long_text.substr(0, 304), "", ""}},
      {"a,\"", {"a", "", ""}},
      {"\"\",\"\",\"\"", {"", "", "\"\""}},
      {"a,b, \"12\" ,x", {"a", "b", " \"12\" "}},
      {"a,b,\"1,2\"", {"a", "b", "\"1"}},
      {"a,b,  \t1", {"a", "b", "  \t1"}},
      {"a,b,12345678901234", {"a", "b", "1234567890"}},
      {long_text + "," + long_text + ",7", {long_text.substr(0, 304), long_text.substr(0, 304), "7"}},
      {"\"" + long_text + "\"tail,b,7", {long_text.substr(0, 304), "b", "7"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.text), c.expected) << c.text;
  }
}

TEST(SplitColumnsTest, ReaderWidthsOfOtherTables) {
  // Widths apply after quotes and leading blanks are removed: the quoted abcdef gives abc, and '
  // xyz' gives xy.
  EXPECT_EQ(Split("\"abcdef\",  xyz,123", {{3, true}, {2, true}, {2, false}}),
            (std::vector<std::string>{"abc", "xy", "12"}));
  // A width of 0 gives an empty value even for a quoted field; with no columns there are no
  // values.
  EXPECT_EQ(Split("\"x\",y", {{0, true}, {5, true}}), (std::vector<std::string>{"", "y"}));
  EXPECT_EQ(Split("a,b", {}), std::vector<std::string>{});
}

// Any bytes, cut into blocks of any size, give the same reads; every read
// and every value stays within its limit and inside its text.
TEST(DelimitedReaderTest, RandomBytesReadTheSameInAnyBlockSize) {
  // A fixed seed gives each round the same bytes from run to run.
  std::mt19937 random(20240607);
  const char alphabet[] = {'a', 'b', ',', ',', '"', ' ', '\t', '\r', '\n', '\0', '\x1a'};
  for (int round = 0; round < 20; ++round) {
    std::string input;
    const size_t length = random() % 6000;
    // A byte comes from the alphabet with chance 1 in run_chance (2 to 201), else it is a, b or c.
    // With a high run_chance LFs are rare and lines run past kRead.
    const size_t run_chance = random() % 200 + 2;  // long lines in some rounds
    for (size_t i = 0; i < length; ++i) {
      input += random() % run_chance == 0 ? alphabet[random() % sizeof alphabet]
                                           : static_cast<char>('a' + random() % 3);
    }
    std::vector<std::string> whole = ReadBytes(input, kDefaultReadBlockBytes);
    // The whole-file read must match CountReads, and blocks of 1, 7 and 1000 must match the
    // whole-file read.
    EXPECT_EQ(whole.size(), CountReads(input));
    for (size_t block : {size_t{1}, size_t{7}, size_t{1000}}) {
      EXPECT_EQ(ReadBytes(input, block), whole) << "round " << round << ", block " << block;
    }
    for (const std::string& text : whole) {
      EXPECT_LE(text.size(), kRead);
      // Called only for the checks Split makes on widths and placement.
      Split(text);
    }
  }
}

// The reads of a file cut into ranges at arbitrary places, each range moved
// to the start of the read there, are the reads of the whole file.
std::vector<std::string> ReadInRanges(int fd, const std::vector<int64_t>& cuts, size_t block) {
  // Each range starts where the previous one ended, and the last, with end -1, runs on to the end
  // of the input.
  std::vector<std::string> texts;
  int64_t start = 0;
  for (size_t i = 0; i <= cuts.size(); ++i) {
    // A cut moves forward to the next read start, and std::max stops a range from ending before it
    // starts, so a range may be empty. Example: in "ab\ncd\n\nef", cuts 1 and 2 both map to 3,
    // giving [0, 3), [3, 3) and [3, end).
    const int64_t end = i < cuts.size() ? std::max(start, ReadStartAtOrAfter(fd, cuts[i])) : -1;
    DelimitedReader reader(fd, kRead, start, end, block);
    std::string_view text;
    while (reader.Next(&text)) texts.emplace_back(text);
    start = std::max(start, end);
  }
  return texts;
}

TEST(DelimitedReaderTest, RangesFromReadStartsReadLikeTheWholeFile) {
  std::mt19937 random(20261212);
  for (int round = 0; round < 30; ++round) {
    std::string input;
    const size_t length = random() % 8000;
    // Every third round puts an LF about once in 3000 bytes, so lines pass kRead and read starts
    // fall mid-line; the other rounds have short lines.
    const size_t line_chance = round % 3 == 0 ? 3000 : random() % 100 + 2;  // reads cut at the limit in some
    for (size_t i = 0; i < length; ++i) {
      input += random() % line_chance == 0 ? '\n' : static_cast<char>('a' + random() % 3);
    }
    ScratchDir dir;
    WriteFile(dir / "in.csv", input);
    const int fd = open((dir / "in.csv").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::vector<std::string> whole = ReadFd(fd);
    std::vector<int64_t> cuts;
    // Up to five cuts, some past the end of the input, sorted so the ranges follow file order.
    for (int n = random() % 6; n > 0; --n) cuts.push_back(static_cast<int64_t>(random() % (length + 10)));
    std::sort(cuts.begin(), cuts.end());
    for (size_t block : {size_t{5}, kDefaultReadBlockBytes}) {
      EXPECT_EQ(ReadInRanges(fd, cuts, block), whole) << "round " << round << ", block " << block;
    }
    close(fd);
  }
}

TEST(DelimitedReaderTest, ReadStartAtOrAfter) {
  ScratchDir dir;
  WriteFile(dir / "in.csv", "ab\ncd\n\nef");
  const int fd = open((dir / "in.csv").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // position: where the first read at or after it starts
  const std::vector<std::pair<int64_t, int64_t>> cases = {{0, 0}, {1, 3}, {3, 3}, {4, 6}, {6, 6},
                                                          {7, 7}, {8, 9}, {9, 9}, {15, 9}};
  // Reads start at 0, 3, 6 and 7, and the end, 9, counts as a start. So 1 moves to 3, 8 inside
  // "ef" moves to 9, and 15 past the end gives 9.
  for (const auto& [position, start] : cases) EXPECT_EQ(ReadStartAtOrAfter(fd, position), start) << position;
  close(fd);
}

class RealExportTest : public ::testing::TestWithParam<const char*> {};

// Empty when the real exports are not beside the source tree.
const std::filesystem::path kRealData = testing_support::RealDataDir();

TEST_P(RealExportTest, ReadsMatchTheLineCountAndTheBlockSizeChangesNothing) {
  if (kRealData.empty()) GTEST_SKIP() << testing_support::MissingRealDataMessage();
  const std::filesystem::path path = kRealData / GetParam();
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " missing";
  const std::vector<std::string> texts = ReadPath(path);
  // Each export gives exactly as many texts as CountReads finds in its bytes, none is longer than
  // kRead, and blocks of 4093 bytes change nothing.
  EXPECT_EQ(texts.size(), CountReads(testing_support::ReadFile(path)));
  for (const std::string& text : texts) EXPECT_LE(text.size(), kRead);
  EXPECT_EQ(ReadPath(path, 4093), texts);
}

INSTANTIATE_TEST_SUITE_P(Files, RealExportTest,
                         ::testing::Values("scopus-export-bibx-docs.csv",
                                           "scopus-export-litstudy-joined.csv",
                                           "scopus-export-scientopy-ble.csv",
                                           "scopus-export-techminer-resaved.csv"));

std::vector<std::string> ReadRealFile(const char* name) {
  const std::filesystem::path path = kRealData / name;
  // A missing file gives no texts, so the size ASSERTs below stop the test before any indexing.
  if (!std::filesystem::exists(path)) return {};
  return ReadPath(path);
}

TEST(RealExportValuesTest, SpotValues) {
  if (kRealData.empty()) GTEST_SKIP() << testing_support::MissingRealDataMessage();
  using Values = std::vector<std::string>;

  // Every field quoted, after a byte order mark: the mark stays, and since
  // the line then does not start with a quote, the quotes are plain bytes.
  const Values bibx = ReadRealFile("scopus-export-bibx-docs.csv");
  ASSERT_EQ(bibx.size(), 2622u);
  // 13 bytes: the three-byte mark, the nine bytes of the quoted word Authors, and the comma.
  EXPECT_EQ(bibx[0].substr(0, 13), "\xEF\xBB\xBF\"Authors\",");
  // The second field starts with a quote, so its quotes are removed. The unquoted third column
  // takes raw bytes and cuts them at 10: a quote and Author(s).
  EXPECT_EQ(Split(bibx[0]), (Values{"\xEF\xBB\xBF\"Authors\"", "Author full names", "\"Author(s)"}));
  EXPECT_EQ(Split(bibx[1])[0], "Gong B.; Wang L.; Wang S.; Yu Z.; Xiong L.; Xiong R.; Liu Q.; Zhang Y.");

  const Values litstudy = ReadRealFile("scopus-export-litstudy-joined.csv");
  ASSERT_EQ(litstudy.size(), 409u);
  // The third value is cut at 10 bytes: a quote, Scalable, and its trailing space.
  EXPECT_EQ(Split(litstudy[1]),
            (Values{"Phillips J.C., Braun R., Wang W., Gumbart J., Tajkhorshid E., Villa E., "
                    "Chipot C., Skeel R.D., Kal\xC3\xA9 L., Schulten K.",
                    "57202138757;7402220509;56948551400;8553717000;6701753117;8412476700;"
                    "7003715790;7005206020;7005862685;7102415947;",
                    "\"Scalable "}));

  // Mixed quoting; line 86 has commas inside quotes in its title and its
  // source title.
  const Values scientopy = ReadRealFile("scopus-export-scientopy-ble.csv");
  ASSERT_EQ(scientopy.size(), 1831u);
  EXPECT_EQ(Split(scientopy[0])[0], "\xEF\xBB\xBF" "Authors");
  EXPECT_EQ(Split(scientopy[1])[0], "Xie, L., Jin, X., Zhou, M., Wang, Y., Tian, Z.");
  // Five quoted columns of width 304 reach the title and the source title, and the quoted commas
  // stay inside those values.
  const std::vector<ImportColumn> five(5, ImportColumn{304, true});
  EXPECT_EQ(Split(scientopy[85], five),
            (Values{"[No author name available]", "[No author id available]",
                    "11th International Conference on Wireless Internet , WiCON 2018", "2019",
                    "Lecture Notes of the Institute for Computer Sciences, Social-Informatics and "
                    "Telecommunications Engineering, LNICST"}));
  // With kDownld the third column does not treat quotes, so the same title comes out raw and cut
  // at 10 bytes.
  EXPECT_EQ(Split(scientopy[85])[2], "\"11th Inte");

  // Re-saved with CR LF line ends: no read keeps a CR at its end.
  const Values techminer = ReadRealFile("scopus-export-techminer-resaved.csv");
  ASSERT_EQ(techminer.size(), 641u);
  for (const std::string& text : techminer) {
    // A read ending in CR would mean the CR of a CR LF was kept.
    ASSERT_FALSE(!text.empty() && text.back() == '\r');
  }
  EXPECT_TRUE(techminer[0].ends_with(",Source,EID,calificacion")) << techminer[0];
  EXPECT_TRUE(techminer.back().ends_with(",2-s2.0-0024769420,1")) << techminer.back();
  EXPECT_EQ(Split(techminer[1]),
            (Values{"Alford P., Jones R.", "56696934900;55493298700;", "The lone d"}));
}

}  // namespace
}  // namespace tables
