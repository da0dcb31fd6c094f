// The dispatcher's rows for every suite of this program: the engine's start hands them to the core
// (routine_rows_install, the first of engine_install's installers) before anything looks a routine
// up; the suites run the same installer once, before their first test.
#include <gtest/gtest.h>

#include "app/engine_main.h"

namespace {

struct RoutineRows : ::testing::Environment {
  void SetUp() override { routine_rows_install(); }
};

[[maybe_unused]] ::testing::Environment* const routine_rows =
    ::testing::AddGlobalTestEnvironment(new RoutineRows);

}  // namespace
