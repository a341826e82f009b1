// The platform's own switches come first on the command line: it takes
// them up to the first argument that is not one of them.
#include "tables/plain_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tables/runtime.h"
#include "tests/unit/plain_paths_scope.h"

namespace tables {
namespace {

TEST(PlatformSwitchesTest, AreTakenOnlyFromTheFrontOfTheCommandLine) {
  const struct {
    std::vector<std::string> args;  // after the program's name
    int first_of_routine;
    bool plain;
  } cases[] = {
      {{}, 1, false},
      {{"--plain-paths"}, 2, true},
      {{"--plain-paths", "--plain-paths", "map"}, 3, true},
      {{"map", "--plain-paths"}, 1, false},
      {{"--plain"}, 1, false},
      {{"--PLAIN-PATHS"}, 1, false},
      {{"--plain-paths=1"}, 1, false},
  };
  for (const auto& c : cases) {
    testing_support::PlainPathsScope scope(false);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "tarnvel");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(TakePlatformSwitches(static_cast<int>(args.size()), argv.data()), c.first_of_routine)
        << testing::PrintToString(c.args);
    EXPECT_EQ(PlainPathsOnly(), c.plain) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace tables
