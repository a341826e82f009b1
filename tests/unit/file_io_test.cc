#include "tables/file_io.h"

#include <gtest/gtest.h>

#include <string>

#include "tables/memo_file.h"

namespace tables {
namespace {

// A path splits at its last slash; only a dot in the last part starts an
// extension, and the memo file's name replaces an extension that does not
// start the name.
TEST(FileIoTest, PathPartsAndExtensions) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
    bool has_extension;
    const char* memo;
  };
  const Case cases[] = {
      {"t.dbf", "", "t.dbf", true, "t.dbt"},
      {"t", "", "t", false, "t.dbt"},
      {"dir/t.dbf", "dir/", "t.dbf", true, "dir/t.dbt"},
      {"d.x/t", "d.x/", "t", false, "d.x/t.dbt"},
      {"/a/b.c.dbf", "/a/", "b.c.dbf", true, "/a/b.c.dbt"},
      {"dir/.t", "dir/", ".t", true, "dir/.t.dbt"},
      {"dir/", "dir/", "", false, "dir/.dbt"},
  };
  for (const Case& c : cases) {
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.base, c.base) << c.path;
    EXPECT_EQ(HasExtension(c.path), c.has_extension) << c.path;
    EXPECT_EQ(CompanionPath(c.path, ".dbt"), c.memo) << c.path;
  }
}

}  // namespace
}  // namespace tables
