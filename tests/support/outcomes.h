// Lets a test assert that an operation succeeded, its fault told when it did
// not: ASSERT_TRUE(succeeded(job->finish())).
#pragma once

#include <gtest/gtest.h>

namespace gs::testing {

// Gives success for an Outcome or a Result that is ok, else a failure that
// shows the fault's code and text.
template <class Outcome>
::testing::AssertionResult succeeded(const Outcome& outcome) {
  if (outcome.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fault " << outcome.code() << ": " << outcome.text();
}

}  // namespace gs::testing
