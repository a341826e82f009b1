// Failure sinks for unit tests that call the table runtime directly: one
// that fails the test on any failure, one that keeps every failure.
#ifndef TESTS_UNIT_SINKS_H_
#define TESTS_UNIT_SINKS_H_

#include <gtest/gtest.h>

#include <vector>

#include "tables/failure.h"

namespace testing_support {

class NoFailures : public tables::FailureSink {
 public:
  void Raise(const tables::Failure& f) override { ADD_FAILURE() << f.code << " " << f.text; }
};

class RecordingSink : public tables::FailureSink {
 public:
  void Raise(const tables::Failure& failure) override { failures.push_back(failure); }
  std::vector<tables::Failure> failures;
};

}  // namespace testing_support

#endif  // TESTS_UNIT_SINKS_H_
