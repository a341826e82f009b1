#include "tables/file_release.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support.h"

namespace tables {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

const std::string kLarge(1 << 20, 'x');

// Only the large regular file of one name is held, and nothing else is
// opened: a FIFO with no reader would not even let the open return.
TEST(FileReleaseTest, OnlyALargeFileOfOneNameIsHeld) {
  ScratchDir dir;
  WriteFile(dir / "large", kLarge);
  WriteFile(dir / "small", "small");
  WriteFile(dir / "shared", kLarge);
  fs::create_hard_link(dir / "shared", dir / "second");
  fs::create_symlink("large", dir / "link");
  fs::create_directory(dir / "directory");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  const struct {
    const char* name;
    bool held;
  } cases[] = {{"large", true}, {"small", false},     {"shared", false}, {"link", false},
               {"fifo", false}, {"directory", false}, {"missing", false}};
  for (const auto& c : cases) {
    const int fd = HoldForRelease((dir / c.name).string());
    EXPECT_EQ(fd >= 0, c.held) << c.name;
    ReleaseLater(fd);
  }
}

// Removing answers as unlink does, and only the name removed goes: another
// name of the file keeps it whole, and a link's target stays.
TEST(FileReleaseTest, RemovingAnswersAsUnlink) {
  ScratchDir dir;
  WriteFile(dir / "large", kLarge);
  WriteFile(dir / "kept", kLarge);
  fs::create_hard_link(dir / "kept", dir / "second");
  fs::create_symlink("kept", dir / "link");
  for (const char* name : {"large", "second", "link"}) {
    EXPECT_EQ(RemoveReleasingLater((dir / name).string()), 0) << name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
  }
  errno = 0;
  EXPECT_EQ(RemoveReleasingLater((dir / "missing").string()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ReadFile(dir / "kept"), kLarge);
}

}  // namespace
}  // namespace tables
