#include "tables/own_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support.h"

namespace tables {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedFileAttribute;
using testing_support::ScratchDir;
using testing_support::WriteFile;

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

WriteResult WriteNew(const fs::path& path, bool append) {
  const auto write = [](int fd) { return ::write(fd, "new", 3) == 3; };
  return append ? AppendToOwnFile(path.string(), write) : WriteOwnFile(path.string(), write);
}

TEST(OwnFilesTest, PartialNamesAreTheirOwnForm) {
  struct Case {
    const char* name;
    bool partial;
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
  for (const Case& c : cases) EXPECT_EQ(IsPartialName(c.name, "t.dbf"), c.partial) << c.name;
}

// The file beside the name has the form that is cleaned up, and goes when
// it is not put in place.
TEST(OwnFilesTest, PartialFileHasTheFormThatIsCleanedUp) {
  ScratchDir dir;
  {
    PartialFile file;
    ASSERT_TRUE(file.Create((dir / "t.dbf").string()));
    const std::vector<std::string> names = Listing(dir.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsPartialName(names[0], "t.dbf")) << names[0];
  }
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
}

TEST(OwnFilesTest, CleanUpRemovesOnlyPartialFilesOfTheNamesGiven) {
  ScratchDir dir;
  for (const char* name : {".t.dbf.tarnvel-partial-Xy12Ab", ".map.htm.tarnvel-partial-000000",
                           ".u.dbf.tarnvel-partial-Xy12Ab", "t.dbf.Xy12Ab", "t.dbf.backup", "t.dbf"}) {
    WriteFile(dir / name, "x");
  }
  fs::create_directory(dir / ".t.dbf.tarnvel-partial-dir123");
  fs::create_symlink("t.dbf", dir / ".t.dbf.tarnvel-partial-link12");
  RemoveLeftoverPartials({(dir / "t.dbf").string(), (dir / "map.htm").string()});
  EXPECT_EQ(Listing(dir.path()),
            (std::vector<std::string>{".t.dbf.tarnvel-partial-dir123", ".t.dbf.tarnvel-partial-link12",
                                      ".u.dbf.tarnvel-partial-Xy12Ab", "t.dbf", "t.dbf.Xy12Ab", "t.dbf.backup"}));
}

// Whatever stands under the name, a file that shares it with another name
// (a hard link), a symbolic link, a FIFO with no reader, the name gets a
// new regular file, written whole or appended to what the file held; the
// other name, the link's target and the place a link points to stay as
// they were, and nothing is left beside.
TEST(OwnFilesTest, TheNameGetsANewFileWhateverStoodUnderIt) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "whole");
    ScratchDir dir;
    WriteFile(dir / "input", "input");
    fs::create_hard_link(dir / "input", dir / "hard");
    WriteFile(dir / "target", "keep");
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
    for (const char* name : {"hard", "link", "dangling", "fifo"}) {
      EXPECT_EQ(WriteNew(dir / name, append), WriteResult::kWritten) << name;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
      EXPECT_EQ(ReadFile(dir / name), append && name == std::string("hard") ? "inputnew" : "new") << name;
    }
    EXPECT_EQ(ReadFile(dir / "input"), "input");
    EXPECT_EQ(ReadFile(dir / "target"), "keep");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"dangling", "fifo", "hard", "input", "link", "target"}));
  }
}

// The new file takes the permissions of the file it replaces, or else
// those a plain creation gives.
TEST(OwnFilesTest, NewFileKeepsThePermissionsOfTheOld) {
  ScratchDir dir;
  WriteFile(dir / "old", "old");
  ASSERT_EQ(chmod((dir / "old").c_str(), 0640), 0);
  const mode_t mask = umask(022);
  EXPECT_EQ(WriteNew(dir / "old", false), WriteResult::kWritten);
  EXPECT_EQ(WriteNew(dir / "fresh", false), WriteResult::kWritten);
  umask(mask);
  EXPECT_EQ(fs::status(dir / "old").permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(dir / "fresh").permissions(), fs::perms(0644));
}

// What keeps a name from getting a new file is told as opening it to write
// would have told it; the name keeps what it held and nothing is left
// beside it, even in a directory that would keep a partial file for good.
TEST(OwnFilesTest, NamesThatCannotGetANewFile) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<ScopedFileAttribute>(const ScratchDir&)> setup;
    const char* path;
    int error;
  };
  const auto attribute = [](const char* path, int flag) {
    return [path, flag](const ScratchDir& dir) { return std::make_unique<ScopedFileAttribute>(dir / path, flag); };
  };
  const Case cases[] = {
      {"a directory under the name",
       [](const ScratchDir& dir) {
         fs::create_directory(dir / "folder");
         return nullptr;
       },
       "folder", EISDIR},
      {"a directory that is missing", [](const ScratchDir&) { return nullptr; }, "missing/own", ENOENT},
      {"an immutable file", attribute("own", FS_IMMUTABLE_FL), "own", EPERM},
      {"an append-only directory", attribute(".", FS_APPEND_FL), "own", EPERM},
      {"an append-only directory, no file of the name", attribute(".", FS_APPEND_FL), "other", EPERM},
  };
  for (const Case& c : cases) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (append ? ", append" : ", whole"));
      ScratchDir dir;
      WriteFile(dir / "own", "old");
      const std::unique_ptr<ScopedFileAttribute> set = c.setup(dir);
      if (set && !set->set()) {
        GTEST_SKIP() << "file attributes cannot be set here";
      }
      const std::vector<std::string> before = Listing(dir.path());
      errno = 0;
      EXPECT_EQ(WriteNew(dir / c.path, append), WriteResult::kNotCreated);
      EXPECT_EQ(errno, c.error);
      EXPECT_EQ(Listing(dir.path()), before);
      if (fs::is_regular_file(dir / "own")) {
        EXPECT_EQ(ReadFile(dir / "own"), "old");
      }
    }
  }
}

// A file that the user may not write keeps what it holds, as when it was
// opened to write: EACCES. Root, whom no permission stops, checks it as
// another user.
TEST(OwnFilesTest, FileTheUserMayNotWriteKeepsWhatItHolds) {
  ScratchDir dir;
  WriteFile(dir / "own", "old");
  ASSERT_EQ(chmod((dir / "own").c_str(), 0444), 0);
  const auto refused = [&dir] {
    errno = 0;
    return WriteNew(dir / "own", true) == WriteResult::kNotCreated && errno == EACCES &&
           ReadFile(dir / "own") == "old" && Listing(dir.path()) == std::vector<std::string>{"own"};
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(refused());
    return;
  }
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown((dir / "own").c_str(), kNobody, kNobody), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(refused() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A write that fails leaves the name as it was, and nothing beside it.
TEST(OwnFilesTest, WriteThatFailsLeavesTheNameAsItWas) {
  ScratchDir dir;
  WriteFile(dir / "own", "old");
  EXPECT_EQ(WriteOwnFile((dir / "own").string(), [](int fd) { return ::write(fd, "ne", 2) < 0; }),
            WriteResult::kNotWritten);
  EXPECT_EQ(ReadFile(dir / "own"), "old");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"own"});
}

}  // namespace
}  // namespace tables
