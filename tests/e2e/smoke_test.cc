#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

// A run on the smallest complete input writes nothing on the screen, exits
// with 0 and leaves the page whole.
TEST(SmokeTest, NormalRunIsSilentAndEndsWithZero) {
  ScratchDir dir;
  WriteFile(dir / "basic.dbf", BasicBytes({{"J1", "Nature", "10,20", "1,2,3"}}));
  WriteFile(dir / "scopus.csv", "\"Source title\",\"Link\",\"Cited by\"\n\"Nature\",\"l\",1\n");
  WriteFile(dir / "header.txt", "<svg>");
  const testing_support::RunResult run = RunTarnvel(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::string page = ReadFile(dir / "map.htm");
  EXPECT_EQ(page.substr(0, 6), "<svg>\n");
  EXPECT_EQ(page.substr(page.size() - 9), "\n</html>\n");
}

}  // namespace
}  // namespace e2e
