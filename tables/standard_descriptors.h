// The run's standard input, output and error are descriptors 0, 1 and 2.
// A process started with one of them closed would hand that number to the
// next file it opens, and the error box would then be drawn into a table,
// or a table's bytes read as the user's keys. And one of them may be a pipe
// whose reader has gone (standard error piped to a program that ended):
// the first box drawn there would raise SIGPIPE and end the run, although
// the answers on standard input would let it go on. So both are seen to
// before any file is opened or written.
#ifndef TABLES_STANDARD_DESCRIPTORS_H_
#define TABLES_STANDARD_DESCRIPTORS_H_

namespace tables {

// Opens every closed one of descriptors 0, 1 and 2 on the null device: a
// closed standard input then reads as end of input, and what goes to a
// closed standard output or error is dropped. Ignores SIGPIPE for the whole
// process, so that a write to a pipe nobody reads fails with EPIPE as any
// failed write does; the console then has nowhere to draw, and a file's
// writer reports it. False when a descriptor could not be opened; the run
// must then not go on.
bool PrepareStandardDescriptors();

}  // namespace tables

#endif  // TABLES_STANDARD_DESCRIPTORS_H_
