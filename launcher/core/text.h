// Small text helpers every launcher part shares: one trim, one lower case, one local time, one
// whole-number reader. The number reader never throws: a value outside the range is a failed read, so a
// stray 19-digit number in a file or request is a refusal, not a lost connection.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Without leading and trailing white space (space, tab, CR, LF, FF, VT).
std::string_view trimText(std::string_view s);

// ASCII letters lowered; other bytes (UTF-8 included) kept.
std::string lowerAscii(std::string_view s);
// The pieces between every sep, empty ones kept ("" gives one empty piece).
std::vector<std::string> splitAt(std::string_view s, char sep);

// The local time t (seconds since 1970) in strftime's format fmt; by default "2026-10-11 20:00".
std::string localTimeText(std::int64_t t, const char* fmt = "%Y-%m-%d %H:%M");

// A whole number: an optional sign and at least one digit of the base, nothing else (no white
// space, no "0x"). Empty when the text is not such a number or its value lies outside [lo, hi].
std::optional<std::int64_t> parseWhole(std::string_view s, std::int64_t lo = INT64_MIN, std::int64_t hi = INT64_MAX,
                                       int base = 10);
