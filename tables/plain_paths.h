// The switch that turns every fast path of the table runtime off. Each fast
// path gives what a plain way beside it gives, byte for byte, only sooner;
// with the switch on, every operation takes its plain way instead, so that
// a test can run the same inputs both ways and compare what they leave. It
// is for tests: the platform takes it as its command-line switch
// "--plain-paths", before the runtime starts and before any thread does.
//
// The plain ways: the import reads and stores each read on the table's own
// thread, value by value; an index runs its key block on every record and
// sorts its entries by key, then record number, with the standard sort; a
// count by trimmed value compares every record each time, and so does the
// comparison of one record's trimmed field.
#ifndef TABLES_PLAIN_PATHS_H_
#define TABLES_PLAIN_PATHS_H_

namespace tables {

// Whether every operation takes its plain way. Off unless switched on.
bool PlainPathsOnly();
// REQUIRES: no runtime operation is under way.
void SetPlainPathsOnly(bool on);

}  // namespace tables

#endif  // TABLES_PLAIN_PATHS_H_
