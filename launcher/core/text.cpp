/*
 * Independent helpers for trimming, splitting, lowering, number reading and time text, with no
 * state of their own. trimText returns a view into the caller's text, which must outlive it.
 */
#include "core/text.h"

#include <charconv>
#include <ctime>

std::string_view trimText(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string> splitAt(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    auto p = s.find(sep, i);
    out.emplace_back(s.substr(i, p == std::string_view::npos ? std::string_view::npos : p - i));
    // A separator at the end leaves a last empty piece: "a," gives "a" and "".
    if (p == std::string_view::npos) return out;
    i = p + 1;
  }
}

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::optional<std::int64_t> parseWhole(std::string_view s, std::int64_t lo, std::int64_t hi, int base) {
  // from_chars takes a '-' but no '+' and skips no white space: the sign and digits must be all.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    // With the plus gone, from_chars would read "+-5" as -5.
    if (!s.empty() && s[0] == '-') return std::nullopt;
  }
  std::int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The end pointer check refuses leftovers such as the "x" in "12x".
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::string localTimeText(std::int64_t t, const char* fmt) {
  std::time_t tt = std::time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[64];
  // A result that does not fit the 64 bytes with its terminator gives empty text.
  if (std::strftime(buf, sizeof buf, fmt, &tm) == 0) return "";
  return buf;
}
