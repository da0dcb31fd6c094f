// Runs a test's body in a forked child that exits 0 when no expectation failed: what the body
// installs or starts (the seat scheduler, an installer's hooks) stays out of the tests after it.
// The child's failed expectations go to standard error, where the parent shows them.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace forked {

[[noreturn]] inline void child_end() {
  std::fflush(stdout);
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = 0; i < result->total_part_count(); ++i) {
    const ::testing::TestPartResult& part = result->GetTestPartResult(i);
    if (part.failed())
      std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                   part.message());
  }
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}
template <class F>
void in_child(F&& body) {
  EXPECT_EXIT((body(), child_end()), ::testing::ExitedWithCode(0), "");
}

}  // namespace forked
