// The files the run writes under its own fixed names: tables and their memo
// files, indexes, the page and its body, the printer output. Every one of
// them is written one way: into a new file beside its name, the partial
// file, which is then renamed over the name. So a name never holds half a
// file, whenever the run stops; nothing is ever written through a name that
// a file shares with another (a hard link to an input, a snapshot copied
// with `cp -al`); and a symbolic link standing under the name is replaced,
// never followed. Partial files have a form of their own that no user would
// choose, and only files of that form are ever cleaned up.
#ifndef TABLES_OWN_FILES_H_
#define TABLES_OWN_FILES_H_

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

// A file on its way to take the place of `path`. Removed unless it was put
// in place.
class PartialFile {
 public:
  PartialFile() = default;
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Makes the new, empty file beside `path`, with permissions `mode` or else
  // those a plain creation would give. Refused, with errno set, where the
  // name could not be given a new file: a directory stands under it
  // (EISDIR), the file under it may not be written by this user (as
  // opening it would say), or its directory only lets names be added
  // (EPERM), where a partial file could be neither renamed nor removed.
  bool Create(const std::string& path, std::optional<mode_t> mode = std::nullopt);

  // The descriptor to write the new file through.
  int fd() const { return fd_; }

  // Closes the descriptor before the rename; false (errno EIO) when the
  // closing reports that what was written did not all reach the file.
  bool CloseDescriptor();

  // Renames the written file over its name; the file it replaces, when
  // large, is freed on the releasing thread (see file_release.h). The
  // descriptor, where it was not closed, stays open on the new file, which
  // has that one name now. False with errno set when the
  // rename fails; the partial file is gone then.
  bool PutInPlace();

  // Gives up the descriptor to the caller, who closes it.
  int ReleaseDescriptor();

 private:
  void Discard();

  std::string path_;
  std::string partial_path_;  // empty once put in place or removed
  int fd_ = -1;
};

// How writing a file whole ended: in place; no new file could be made or
// put under the name, where opening it to write would have failed; or the
// bytes could not all be written. errno tells why, and the name holds what
// it held, unless it was written.
enum class WriteResult { kWritten, kNotCreated, kNotWritten };

// Writes the file `path` whole in the one way, with the bytes that `write`
// gives to the descriptor (false when it could not give them all).
WriteResult WriteOwnFile(const std::string& path, const std::function<bool(int fd)>& write);
WriteResult WriteOwnFile(const std::string& path, std::string_view bytes);

// As WriteOwnFile, the new file starting with the bytes of the regular file
// under the name, where there is one (a link under the name has none).
WriteResult AppendToOwnFile(const std::string& path, const std::function<bool(int fd)>& write);

// Whether `name` (a bare file name) has the form of a partial file made
// for the file whose bare name is `base`.
bool IsPartialName(std::string_view name, std::string_view base);

// Removes the partial files that a run stopped before their rename left
// beside any of `paths`. Regular files of the partial form only; nothing
// else is touched.
void RemoveLeftoverPartials(const std::vector<std::string>& paths);

}  // namespace tables

#endif  // TABLES_OWN_FILES_H_
