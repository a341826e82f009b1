#include "tables/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support.h"

namespace tables {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OwnFilesTest, ReplacementNamesAreTheirOwnForm) {
  struct Case {
    const char* name;
    bool replacement;
  };
  const Case cases[] = {
      {".t.dbf.tarnvel-partial-Xy12Ab", true},  {".t.dbf.tarnvel-partial-000000", true},
      {"t.dbf.Xy12Ab", false},                  {"t.dbf.backup", false},
      {"t.dbf.saved1", false},                  {".t.dbf.Xy12Ab", false},
      {".t.dbf.tarnvel-partial-Xy12A", false},  {".t.dbf.tarnvel-partial-Xy12Abc", false},
      {".t.dbf.tarnvel-partial-Xy-2Ab", false}, {".u.dbf.tarnvel-partial-Xy12Ab", false},
      {"t.dbf.tarnvel-partial-Xy12Ab", false},  {".t.dbf.tarnvel-partial", false},
      {".t.dbfXtarnvel-partial-Xy12Ab", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsReplacementName(c.name, "t.dbf"), c.replacement) << c.name;
}

TEST(OwnFilesTest, CreatedReplacementHasTheFormThatIsCleanedUp) {
  ScratchDir dir;
  const std::string path = (dir / "t.dbf").string();
  std::string replacement;
  const int fd = CreateReplacement(path, &replacement);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(IsReplacementName(fs::path(replacement).filename().string(), "t.dbf")) << replacement;
  EXPECT_EQ(fs::path(replacement).parent_path(), dir.path());
  RemoveStaleReplacements(path);
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
}

TEST(OwnFilesTest, CleanUpRemovesOnlyItsOwnReplacements) {
  ScratchDir dir;
  for (const char* name :
       {".t.dbf.tarnvel-partial-Xy12Ab", "t.dbf.Xy12Ab", "t.dbf.backup", ".u.dbf.tarnvel-partial-Xy12Ab", "t.dbf"}) {
    WriteFile(dir / name, "x");
  }
  fs::create_directory(dir / ".t.dbf.tarnvel-partial-dir123");
  fs::create_symlink("t.dbf", dir / ".t.dbf.tarnvel-partial-link12");
  RemoveStaleReplacements((dir / "t.dbf").string());
  EXPECT_EQ(Listing(dir.path()),
            (std::vector<std::string>{".t.dbf.tarnvel-partial-dir123", ".t.dbf.tarnvel-partial-link12",
                                      ".u.dbf.tarnvel-partial-Xy12Ab", "t.dbf", "t.dbf.Xy12Ab", "t.dbf.backup"}));
}

// A link under the name is replaced by a regular file; what it pointed at,
// or would have pointed at, is neither written nor created.
TEST(OwnFilesTest, OpenReplacesASymbolicLinkInsteadOfFollowingIt) {
  for (const int flags : {O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND}) {
    ScratchDir dir;
    WriteFile(dir / "target", "keep");
    fs::create_symlink(dir / "target", dir / "own");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    for (const char* name : {"own", "dangling"}) {
      const int fd = OpenOwnFile((dir / name).string(), flags);
      ASSERT_GE(fd, 0) << name;
      ASSERT_EQ(write(fd, "new", 3), 3);
      close(fd);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
      EXPECT_EQ(ReadFile(dir / name), "new") << name;
    }
    EXPECT_EQ(ReadFile(dir / "target"), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere")));
  }
}

// A FIFO with no reader would make a plain open wait for ever.
TEST(OwnFilesTest, OpenOfAFifoWithoutReaderFailsAtOnce) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  EXPECT_EQ(OpenOwnFile((dir / "fifo").string(), O_WRONLY | O_CREAT | O_TRUNC), -1);
}

}  // namespace
}  // namespace tables
