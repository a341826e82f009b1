// The run's standard input, output and error are descriptors 0, 1 and 2.
// A process started with one of them closed would hand that number to the
// next file it opens, and the error box would then be drawn into a table,
// or a table's bytes read as the user's keys. So they are made to exist
// before any file is opened.
#ifndef TABLES_STANDARD_DESCRIPTORS_H_
#define TABLES_STANDARD_DESCRIPTORS_H_

namespace tables {

// Opens every closed one of descriptors 0, 1 and 2 on the null device: a
// closed standard input then reads as end of input, and what goes to a
// closed standard output or error is dropped. False when one of them could
// not be opened; the run must then not go on.
bool OpenClosedStandardDescriptors();

}  // namespace tables

#endif  // TABLES_STANDARD_DESCRIPTORS_H_
