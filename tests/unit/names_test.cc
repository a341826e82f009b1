// The rule for names (a field of the selected table before a variable),
// private variables, and the frames that blocks run under.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "tables/dbf_table.h"
#include "tables/runtime.h"
#include "tables/text_functions.h"
#include "tarnvel/blocks.h"
#include "tests/support.h"
#include "tests/unit/sinks.h"

namespace tables {
namespace {

using testing_support::ScopedCurrentDir;
using testing_support::ScratchDir;

using testing_support::NoFailures;

// A console whose keys come from `keys` and whose drawing is collected.
struct PipeConsole {
  explicit PipeConsole(const std::string& keys) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe2(out, O_NONBLOCK), 0);
    EXPECT_EQ(write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(in[1]);
    in_fd = in[0];
    out_read = out[0];
    out_write = out[1];
    console = NewFdConsole(in_fd, out_write);
  }
  ~PipeConsole() {
    for (int fd : {in_fd, out_read, out_write}) close(fd);
  }
  std::string Drawn() {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out_read, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
  }
  int in_fd, out_read, out_write;
  std::unique_ptr<Console> console;
};

TEST(NamesTest, AFieldOfTheSelectedTableGoesBeforeAVariable) {
  ScratchDir dir;
  ScopedCurrentDir in_dir(dir.path());
  NoFailures sink;
  ASSERT_TRUE(DbfTable::Create("t.dbf", {{"COUNTER", 'N', 5, 0}}, sink));
  PipeConsole console("");
  Runtime rt(*console.console);
  rt.EnterRoutine("tarnvel", "tarnvel", 3);
  rt.DbSelectArea("2");
  rt.DbUseArea("t");
  rt.DbAppend();
  rt.FieldPut("counter", Value(Number::Integer(7)));
  rt.Set("counter", Value(Number::Integer(1)));  // assignment goes to the variable
  EXPECT_EQ(rt.Get("counter").Num().value, 7);
  EXPECT_EQ(rt.Get("Counter").Num().width, 5);  // the field, found without regard to case
  rt.DbSelectArea("1");
  EXPECT_EQ(rt.Get("COUNTER").Num().value, 1);  // no table here: the variable
  rt.ReleaseMemvars();
  EXPECT_TRUE(rt.Get("counter").IsNil());  // released: neither field nor variable
  rt.LeaveRoutine();
}

// A character field is viewed in place, padded as Get reads it; every other
// name is left to Get.
TEST(NamesTest, FieldTextViewsOnlyACharacterFieldOfTheSelectedTable) {
  ScratchDir dir;
  ScopedCurrentDir in_dir(dir.path());
  NoFailures sink;
  ASSERT_TRUE(DbfTable::Create("t.dbf", {{"JN", 'C', 6, 0}, {"COUNTER", 'N', 5, 0}}, sink));
  PipeConsole console("");
  Runtime rt(*console.console);
  rt.EnterRoutine("tarnvel", "tarnvel", 3);
  rt.Set("jn", Value("variable"));
  rt.Set("vx", Value("1"));
  rt.DbSelectArea("2");
  rt.DbUseArea("t");
  rt.DbAppend();
  rt.FieldPut("jn", Value("ab"));
  EXPECT_EQ(rt.FieldText("Jn"), std::optional<std::string_view>("ab    "));
  EXPECT_EQ(rt.FieldText("Jn"), std::optional<std::string_view>(rt.Get("jn").Text()));
  EXPECT_FALSE(rt.FieldText("counter"));  // a number
  EXPECT_FALSE(rt.FieldText("vx"));       // a variable only
  rt.DbSkip();                            // end of file reads blank
  EXPECT_EQ(rt.FieldText("jn"), std::optional<std::string_view>("      "));
  rt.DbSelectArea("1");                   // no table here
  EXPECT_FALSE(rt.FieldText("jn"));
  rt.LeaveRoutine();
}

TEST(NamesTest, AFailureInsideABlockNamesTheBlockAndItsLine) {
  ScratchDir dir;
  ScopedCurrentDir in_dir(dir.path());
  PipeConsole console("iy");
  Runtime rt(*console.console);
  rt.EnterRoutine("tarnvel", "tarnvel", 3);
  rt.SetLine(42);
  const Block key{"tarnvel", "cb_1_42_21", 42, [](Runtime& r) {
                    return Substr(r, Value(Number::Integer(5)), Value(Number::Integer(1)));
                  }};
  EXPECT_EQ(rt.Eval(key).Text(), "");
  const std::string drawn = console.Drawn();
  EXPECT_NE(drawn.find("Run-time error 312 in CB_1_42_21(42)"), std::string::npos) << drawn;
  EXPECT_EQ(rt.failures_raised(), 1);
  rt.LeaveRoutine();
}

// The routine's key block says that it reads the first bytes of `jn`; over
// a numeric `jn` it is run all the same, and fails in its own frame.
TEST(NamesTest, AKeyBlockThatSaysWhatItReadsStillFailsInItsOwnFrame) {
  ScratchDir dir;
  ScopedCurrentDir in_dir(dir.path());
  NoFailures sink;
  ASSERT_TRUE(DbfTable::Create("analyze.dbf", {{"JN", 'N', 5, 0}}, sink));
  PipeConsole console("iy");
  Runtime rt(*console.console);
  rt.EnterRoutine("tarnvel", "tarnvel", 3);
  rt.DbUseArea("analyze");
  rt.DbAppend();
  rt.SetLine(42);
  rt.DbCreateIndex("jn2", tarnvel::kJournalKeyText, tarnvel::AnalyzeKeyBlock());
  const std::string drawn = console.Drawn();
  EXPECT_NE(drawn.find("Run-time error 312 in CB_1_42_21(42)"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("SUBSTR: argument types should be 'C, N', not 'N, N'"), std::string::npos) << drawn;
  EXPECT_EQ(rt.failures_raised(), 1);
  rt.LeaveRoutine();
}

}  // namespace
}  // namespace tables
