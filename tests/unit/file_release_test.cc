#include "tables/file_release.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tables/own_files.h"
#include "tests/support.h"

namespace tables {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

const std::string kLarge(1 << 20, 'x');

ino_t Inode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Opened to be emptied, a large file of one's own and of one name is
// replaced by an empty one with its permissions; one of other names, of
// another owner, or a small one is emptied in place as ever, so that every
// name of it sees the same. Whoever has the old large file open keeps
// reading what it held.
TEST(FileReleaseTest, EmptyingReplacesALargeFileOfOnesOwnOfOneName) {
  struct Case {
    const char* name;
    std::string bytes;
    bool second_name;
    bool other_owner;
    bool replaced;
  };
  const Case cases[] = {
      {"large", kLarge, false, false, true},
      {"large_with_second_name", kLarge, true, false, false},
      {"large_of_another_owner", kLarge, false, true, false},
      {"small", "small bytes", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path path = dir / "map2.txt";
    WriteFile(path, c.bytes);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    if (c.second_name) fs::create_hard_link(path, dir / "other");
    if (c.other_owner && chown(path.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
      continue;  // only a privileged user can give a file away
    }
    const ino_t before = Inode(path);
    const int reader = open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    const int fd = OpenOwnFile(path.string(), O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "new", 3), 3);
    close(fd);
    WaitForReleases();

    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Inode(path) != before, c.replaced);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    if (c.second_name) {
      EXPECT_EQ(ReadFile(dir / "other"), "new");
    }
    char first[3] = {};
    ASSERT_EQ(pread(reader, first, 3, 0), 3);
    EXPECT_EQ(std::string(first, 3), c.replaced ? "xxx" : "new");
    close(reader);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), c.second_name ? 2 : 1);
  }
}

// Removing gives what unlink gives, and only the name removed goes.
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
  WaitForReleases();
  EXPECT_EQ(ReadFile(dir / "kept"), kLarge);
}

}  // namespace
}  // namespace tables
