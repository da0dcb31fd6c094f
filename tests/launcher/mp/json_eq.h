// Json in gtest assertions: equal by kind and value, printed as its compact text.
#pragma once
#include <ostream>

#include "core/json.h"

inline bool operator==(const Json& a, const Json& b) { return equal(a, b); }
inline void PrintTo(const Json& j, std::ostream* os) { *os << pyDump(j); }
