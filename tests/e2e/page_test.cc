// Runs of the real binary that end normally, and the page they leave: the
// whole of "map.htm" and "map2.txt" compared with their expected bytes, the
// inputs untouched, the working tables whole, nothing on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/page_bytes.h"
#include "tests/e2e/table_checks.h"

namespace e2e {
namespace {

using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFile;

constexpr char kHeading[] = "\"Source title\",\"Link\",\"Cited by\"\n";
constexpr size_t kCountField = 4;  // after ID, JN, TRANS and RGB
constexpr size_t kPercField = 5;

// A page start with a CR LF, a NUL, a 0x1A and no final line break: copied
// byte for byte all the same.
const std::string kHeader = std::string("<html>\r\n<body>") + '\0' + "<svg>\x1a";

const std::vector<Journal> kJournals = {
    {"J1", "Nature", "412.5,118", "200,60,90"},
    {"J2", "Science", "30,40", "10,20,30"},
    {"J3", "Cell", "5,6", "1,2,3"},
    {"J4", "Lancet", "7,8", "9,9,9"},
};

struct Mention {
  std::string csv_name;  // the first column as the export writes it
  int times;
};

// The heading, then the mentions taken in turn, so that the lines of one
// journal do not stand together.
std::string Export(const std::vector<Mention>& mentions) {
  std::string csv = kHeading;
  for (int round = 0;; ++round) {
    bool any = false;
    for (const Mention& m : mentions) {
      if (round >= m.times) continue;
      csv += m.csv_name + ",\"https://example.org/" + std::to_string(round) + "\",3\n";
      any = true;
    }
    if (!any) return csv;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

std::set<std::string> FileNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Writes the inputs (no "header.txt" when `header` is null), runs the
// program and checks what every normal run leaves: exit code 0, nothing on
// the screen, exactly the working files beside the inputs, the inputs as
// they were, whole tables, and "map.htm" made of the header and "map2.txt".
// Returns "map2.txt".
std::string RunNormally(const ScratchDir& dir, const std::string& basic, const std::string& scopus,
                        const std::string* header, const std::vector<std::string>& args = {}) {
  WriteFile(dir / "basic.dbf", basic);
  WriteFile(dir / "scopus.csv", scopus);
  if (header != nullptr) WriteFile(dir / "header.txt", *header);
  const RunResult run = RunTarnvel(dir.path(), "", args);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::set<std::string> expected = {"analyze.dbf", "basic.dbf", "cntind.idx", "downld.dbf", "jn1.idx",
                                    "jn2.idx",     "map.htm",   "map2.txt",   "scopus.csv", "temp.dbf"};
  if (header != nullptr) expected.insert("header.txt");
  EXPECT_EQ(FileNames(dir.path()), expected);
  EXPECT_EQ(ReadFile(dir / "basic.dbf"), basic);
  EXPECT_EQ(ReadFile(dir / "scopus.csv"), scopus);
  if (header != nullptr) {
    EXPECT_EQ(ReadFile(dir / "header.txt"), *header);
  }
  EXPECT_EQ(TableFaults(dir.path()), "");
  const std::string body = ReadFile(dir / "map2.txt");
  EXPECT_EQ(ReadFile(dir / "map.htm"), (header != nullptr ? *header : "") + body);
  return body;
}

std::string Field(const std::filesystem::path& table, size_t row, size_t field) {
  const TableFile t = ReadTable(table);
  if (row >= t.rows.size() || field >= t.rows[row].values.size()) return "<none>";
  return t.rows[row].values[field];
}

TEST(PageTest, NormalRunWritesTheWholePage) {
  ScratchDir dir;
  const std::string scopus = Export({{"\"Science\"", 9}, {"\"Nature\"", 5}, {"\"Unknown Journal\"", 2}, {"Cell", 5}});
  const std::string body = RunNormally(dir, BasicBytes(kJournals), scopus, &kHeader);
  const std::string expected = R"(
<g id='J1' onmousemove='ShowTooltip(evt, "Nature",true)' onmouseout='HideTooltip(evt)' transform='translate(412.5,118)'>
<circle cx='0' cy='0' r='5' stroke='rgb(200,60,90)' fill='rgb(200,60,90)' fill-opacity='0.8'/>
</g>
<g id='J2' onmousemove='ShowTooltip(evt, "Science",true)' onmouseout='HideTooltip(evt)' transform='translate(30,40)'>
<circle cx='0' cy='0' r='9' stroke='rgb(10,20,30)' fill='rgb(10,20,30)' fill-opacity='0.8'/>
</g>
<g id='J3' onmousemove='ShowTooltip(evt, "Cell",true)' onmouseout='HideTooltip(evt)' transform='translate(5,6)'>
<circle cx='0' cy='0' r='5' stroke='rgb(1,2,3)' fill='rgb(1,2,3)' fill-opacity='0.8'/>
</g>
<g id='J4' onmousemove='ShowTooltip(evt, "Lancet",true)' onmouseout='HideTooltip(evt)' transform='translate(7,8)'>
<circle cx='0' cy='0' r='1' stroke='rgb(224,224,224)' fill='rgb(224,224,224)' fill-opacity='0.8'/>
</g>
<text id='0-5' x='412.5' y='118'  font-size='10' text-anchor='left' opacity='0.6' pointer-events='none'>
<tspan pointer-events='none' dy='4'>_Nature</tspan>
</text>
<text id='0-6' x='30' y='40'  font-size='10' text-anchor='left' opacity='0.67' pointer-events='none'>
<tspan pointer-events='none' dy='4'>_Science</tspan>
</text>
<text id='0-7' x='5' y='6'  font-size='10' text-anchor='left' opacity='0.6' pointer-events='none'>
<tspan pointer-events='none' dy='4'>_Cell</tspan>
</text>)" + kPageEnd;
  EXPECT_EQ(body, expected);
  // Counts 5, 9, 5 rank Science first, then Nature and Cell in record order.
  const std::filesystem::path analyze = dir / "analyze.dbf";
  EXPECT_EQ(Field(analyze, 0, kPercField), " 33.33");
  EXPECT_EQ(Field(analyze, 1, kPercField), " 66.67");
  EXPECT_EQ(Field(analyze, 2, kPercField), "  0.00");
  EXPECT_EQ(Field(analyze, 3, kPercField), "      ");
  EXPECT_EQ(Field(analyze, 3, kCountField), "     ");
}

// Header dates aside, the bytes of a file.
std::string WithoutDate(std::string bytes) {
  if (bytes.size() >= 4) bytes.replace(1, 3, "   ");
  return bytes;
}

TEST(PageTest, SecondRunReplacesEveryFileAndArgumentsChangeNothing) {
  ScratchDir dir;
  const std::string scopus = Export({{"Nature", 2}, {"Cell", 1}});
  const std::string first_body = RunNormally(dir, BasicBytes(kJournals), scopus, &kHeader);
  std::vector<std::string> first_tables;
  for (const char* table : {"temp.dbf", "downld.dbf", "analyze.dbf"}) {
    first_tables.push_back(WithoutDate(ReadFile(dir / table)));
  }
  const std::string second_body =
      RunNormally(dir, BasicBytes(kJournals), scopus, &kHeader, {"--flag", "map.htm", "basic"});
  EXPECT_EQ(second_body, first_body);
  std::vector<std::string> second_tables;
  for (const char* table : {"temp.dbf", "downld.dbf", "analyze.dbf"}) {
    second_tables.push_back(WithoutDate(ReadFile(dir / table)));
  }
  EXPECT_EQ(second_tables, first_tables);
}

TEST(PageTest, Scenarios) {
  std::vector<Journal> with_deleted = kJournals;
  with_deleted[1].deleted = true;
  with_deleted[2].deleted = true;
  const std::string all_dots = Dot("J1", "Nature", "412.5,118") + Dot("J2", "Science", "30,40") +
                               Dot("J3", "Cell", "5,6") + Dot("J4", "Lancet", "7,8");
  struct Case {
    std::string name;
    std::vector<Journal> journals;
    std::string scopus;
    bool header;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"journals missing from the reference table",
       kJournals,
       Export({{"nature", 2}, {"\" Nature\"", 1}, {"Nature Physics", 1}, {"Lancet.", 1}}),
       true,
       all_dots + kPageEnd},
      {"reference records marked deleted",
       with_deleted,
       Export({{"Science", 2}, {"Nature", 1}}),
       true,
       Circle("J1", "Nature", "412.5,118", "1", "200,60,90") + Circle("J2", "Science", "30,40", "2", "10,20,30") +
           Dot("J3", "Cell", "5,6") + Dot("J4", "Lancet", "7,8") + Label(5, "412.5", "118", "0.6", "Nature") +
           Label(6, "30", "40", "0.6", "Science") + kPageEnd},
      {"no header.txt",
       kJournals,
       Export({{"Nature", 1}}),
       false,
       Circle("J1", "Nature", "412.5,118", "1", "200,60,90") + Dot("J2", "Science", "30,40") +
           Dot("J3", "Cell", "5,6") + Dot("J4", "Lancet", "7,8") + Label(5, "412.5", "118", "0.6", "Nature") +
           kPageEnd},
      {"an export of its heading only", kJournals, kHeading, true, all_dots + kPageEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    EXPECT_EQ(RunNormally(dir, BasicBytes(c.journals), c.scopus, c.header ? &kHeader : nullptr), c.body);
  }
}

TEST(PageTest, EmptyReferenceTableGivesTheFixedEndAlone) {
  ScratchDir dir;
  const std::string body = RunNormally(dir, BasicBytes({}), Export({{"Nature", 3}}), &kHeader);
  EXPECT_EQ(body, kPageEnd);
  // The tooltip block and closing tags: six lines of fixed lengths, one TAB
  // in the fourth, then the empty line.
  const std::vector<std::string> lines = Lines(body);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines.front(), "");
  EXPECT_EQ(lines.back(), "");
  const std::vector<size_t> lengths = {73, 141, 143, 223, 7, 7};
  for (size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(lines[i + 1].size(), lengths[i]) << "line " << 137 + i;
  EXPECT_EQ(std::count(body.begin(), body.end(), '\t'), 1);
  EXPECT_EQ(std::count(lines[4].begin(), lines[4].end(), '\t'), 1);
}

// N journals named once each: equal counts rank in record order, so the
// journal of record k has rank k and `perc` (N - k) * 100 / N.
TEST(PageTest, RankPercentagesAndLabelOpacities) {
  struct Case {
    int n, rank;
    std::string perc, opacity;
  };
  const std::vector<Case> cases = {
      {1, 1, "  0.00", "0.6"},   {3, 1, " 66.67", "0.67"}, {3, 2, " 33.33", "0.6"},
      {3, 3, "  0.00", "0.6"},   {32, 3, " 90.63", "0.91"}, {5, 2, " 60.00", "0.60"},
      {8, 3, " 62.50", "0.63"},  {200, 1, " 99.50", "1.00"}, {7, 3, " 57.14", "0.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N " + std::to_string(c.n) + ", rank " + std::to_string(c.rank));
    ScratchDir dir;
    std::vector<Journal> journals;
    std::vector<Mention> mentions;
    for (int k = 1; k <= c.n; ++k) {
      const std::string k_text = std::to_string(k);
      journals.push_back({"J" + k_text, "Journal " + k_text, k_text + "," + k_text, "1,1,1"});
      mentions.push_back({"Journal " + k_text, 1});
    }
    const std::vector<std::string> lines = Lines(RunNormally(dir, BasicBytes(journals), Export(mentions), &kHeader));
    EXPECT_EQ(Field(dir / "analyze.dbf", static_cast<size_t>(c.rank - 1), kPercField), c.perc);
    const std::string k_text = std::to_string(c.rank);
    const std::string label = LabelTextLine(c.n + c.rank, k_text, k_text, c.opacity);
    EXPECT_NE(std::find(lines.begin(), lines.end(), label), lines.end()) << label;
  }
}

TEST(PageTest, LabelsAreNumberedOnFromTheRecordCount) {
  ScratchDir dir;
  std::vector<Journal> journals;
  for (int k = 1; k <= 250; ++k) {
    const std::string k_text = std::to_string(k);
    journals.push_back({"J" + k_text, "Journal " + k_text, k_text + ",-" + k_text, "5,5,5"});
  }
  const std::string scopus = Export({{"Journal 180", 3}, {"Journal 7", 1}, {"Journal 42", 2}});
  std::vector<std::string> labels;
  for (const std::string& line : Lines(RunNormally(dir, BasicBytes(journals), scopus, &kHeader))) {
    if (line.rfind("<text id=", 0) == 0) labels.push_back(line);
  }
  const std::vector<std::string> expected = {LabelTextLine(251, "7", "-7", "0.6"),
                                             LabelTextLine(252, "42", "-42", "0.6"),
                                             LabelTextLine(253, "180", "-180", "0.67")};
  EXPECT_EQ(labels, expected);
}

TEST(PageTest, MapPositionSplitsAtTheFirstComma) {
  struct Case {
    std::string trans, x, y;
  };
  const std::vector<Case> cases = {
      {"412.5,118", "412.5", "118"}, {"412.5", "", "412.5"}, {",5", "", "5"},   {"7,", "7", ""},
      {"1,2,3", "1", "2,3"},         {"1, 2", "1", " 2"},    {" 3,4", " 3", "4"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("trans '" + c.trans + "'");
    ScratchDir dir;
    const std::string body =
        RunNormally(dir, BasicBytes({{"J1", "Nature", c.trans, "1,2,3"}}), Export({{"Nature", 1}}), &kHeader);
    EXPECT_EQ(body, Circle("J1", "Nature", c.trans, "1", "1,2,3") + Label(2, c.x, c.y, "0.6", "Nature") + kPageEnd);
  }
}

// Reference values reach the page HTML-escaped after trimming; the name in
// the tooltip call is escaped as a script string first. A value without
// the escaped characters keeps its bytes.
TEST(PageTest, ReferenceValuesAreEscapedInThePage) {
  struct Case {
    Journal journal;
    std::string csv_name;
    // Expected: id, tooltip name, map position, colour, label x and y, label name.
    std::string id, tooltip, trans, rgb, x, y, label;
  };
  const std::vector<Case> cases = {
      {{"a&b", "Journal of \"X\" & <Y>'s", "1,<2>", "1&2"},
       "Journal of \"X\" & <Y>'s",
       "a&amp;b",
       "Journal of \\&quot;X\\&quot; &amp; &lt;Y&gt;&#39;s",
       "1,&lt;2&gt;",
       "1&amp;2",
       "1",
       "&lt;2&gt;",
       "Journal of &quot;X&quot; &amp; &lt;Y&gt;&#39;s"},
      {{"J2", "C:\\Maps\\Journal", "3,4", "1,2,3"},
       "C:\\Maps\\Journal",
       "J2",
       "C:\\\\Maps\\\\Journal",
       "3,4",
       "1,2,3",
       "3",
       "4",
       "C:\\Maps\\Journal"},
      {{"J3", "  \tAnnals (Basel): A/B; C-D, E+F", "5,6", "1,2,3"},
       "\"  \tAnnals (Basel): A/B; C-D, E+F\"",
       "J3",
       "  \tAnnals (Basel): A/B; C-D, E+F",
       "5,6",
       "1,2,3",
       "5",
       "6",
       "  \tAnnals (Basel): A/B; C-D, E+F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal.jn);
    ScratchDir dir;
    const std::string body = RunNormally(dir, BasicBytes({c.journal}), Export({{c.csv_name, 1}}), &kHeader);
    EXPECT_EQ(body, Circle(c.id, c.tooltip, c.trans, "1", c.rgb) + Label(2, c.x, c.y, "0.6", c.label) + kPageEnd);
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Reference fields of other types: a number keeps its leading blanks, a
// date or a logical field gives the empty text, and nothing is reported.
TEST(PageTest, ReferenceFieldsOfOtherTypes) {
  ScratchDir dir;
  const std::vector<FieldDef> fields = {{"ID", 'N', 5, 0}, {"JN", 'C', 20, 0}, {"TRANS", 'D', 8, 0}, {"RGB", 'L', 1, 0}};
  const std::string basic = TableBytes(fields, {{{Num("12", 5), Chars("Nature", 20), "20261212", "T"}}},
                                       std::string("\x7c\x01\x02", 3));
  const std::string body =
      RunNormally(dir, basic, "\"Source title\",\"Link\",\"Cited by\"\n\"Nature\",\"a\",1\n\"Nature\",\"b\",1\n", nullptr);
  EXPECT_EQ(body,
            "\n<g id='   12' onmousemove='ShowTooltip(evt, \"Nature\",true)' onmouseout='HideTooltip(evt)' "
            "transform='translate()'>"
            "\n<circle cx='0' cy='0' r='2' stroke='rgb()' fill='rgb()' fill-opacity='0.8'/>"
            "\n</g>"
            "\n<text id='0-2' x='' y=''  font-size='10' text-anchor='left' opacity='0.6' pointer-events='none'>"
            "\n<tspan pointer-events='none' dy='4'>_Nature</tspan>"
            "\n</text>" +
                kPageEnd);
}

}  // namespace
}  // namespace e2e
