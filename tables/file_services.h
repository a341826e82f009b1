// Whole-file services: read a file as text, write a text as a file, delete
// a file, append one file to another. Their failures go to the failure sink
// with the general error routine's codes; most of them pass silently.
#ifndef TABLES_FILE_SERVICES_H_
#define TABLES_FILE_SERVICES_H_

#include <string>

#include "tables/failure.h"

namespace tables {

// The file's bytes; "" when it cannot be read (nothing is reported).
std::string MemoRead(const std::string& name);

// Writes the file whole with exactly the text's bytes, as a new file that
// takes the place of any of that name (see own_files.h). True only when
// every byte was written. A file that cannot be created is I/O error 105
// with the create error text.
bool MemoWrit(const std::string& name, const std::string& text, FailureSink& sink);

// Deletes the file. A failure is error 321, whose report level lets it pass.
void FErase(const std::string& name, FailureSink& sink);

// Appends the bytes of `source` to `target` (created when missing): the
// two files' bytes make a new file that takes the place of `target`. Any
// failure leaves `target` as it was and is error 321.
void CopyFileAppend(const std::string& source, const std::string& target, FailureSink& sink);

}  // namespace tables

#endif  // TABLES_FILE_SERVICES_H_
