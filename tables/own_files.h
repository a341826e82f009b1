// The files the run writes under its own fixed names in the current
// directory: tables, indexes, the page and its body, the printer output.
// Such a name is never written through: a symbolic link standing under it
// is replaced, not followed, so that nothing outside the run's own files is
// written or created. A file written whole is first written beside its name
// under a replacement name that no user would choose, and only files of
// that form are ever cleaned up.
#ifndef TABLES_OWN_FILES_H_
#define TABLES_OWN_FILES_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace tables {

// Opens the file `path` for writing with `flags` (O_CREAT, O_TRUNC,
// O_APPEND and the like, beside the access mode). A symbolic link named
// `path` is removed and a regular file made in its place. An open that
// would wait, as for a FIFO without a reader, fails instead. A large file
// of the user's own, of one name, that could be written and is to be
// emptied is replaced by an empty one with its permissions instead (see
// file_release.h). -1 with errno set on failure.
int OpenOwnFile(const std::string& path, int flags);

// Makes a new, empty file beside `path` that is to take its place once
// written (by rename), with permissions `mode` or else those a plain
// creation would give, and puts its name in `replacement_path`. -1 with
// errno set on failure.
int CreateReplacement(const std::string& path, std::string* replacement_path,
                      std::optional<mode_t> mode = std::nullopt);

// Whether `name` (a bare file name) has the form of a replacement made for
// the file whose bare name is `base`.
bool IsReplacementName(std::string_view name, std::string_view base);

// Removes the replacements for `path` that an interrupted run left behind.
// Regular files of the replacement form only; nothing else is touched.
void RemoveStaleReplacements(const std::string& path);

}  // namespace tables

#endif  // TABLES_OWN_FILES_H_
