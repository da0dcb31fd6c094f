// Vector tests where our CPU is defined differently from the 8086, each with its reason.
#pragma once

#include <cstddef>
#include <string>

// The reason a test is skipped, or nullptr to run it. Tests are named FILE#INDEX plus their name.
const char* vector_skip_reason(const std::string& file, size_t index, const std::string& name);
