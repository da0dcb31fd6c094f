/*
 * Hashes the head of a screenplay record, writes such a hash as text and returns the embedded rule
 * text.
 */
#include "origscripts.h"

#include <cstdio>

#include "embed.h"

ZORBEL_EMBEDDED(origscripts_rule_json)

namespace zorbel {

uint32_t head_hash(std::span<const unsigned char> rec) {
  uint32_t h = 0x811C9DC5u;
  auto step = [&](size_t i) { h = (h ^ (i < rec.size() ? rec[i] : 0u)) * 16777619u; };
  for (size_t i = 0; i < 4; ++i) step(i);
  for (size_t i = 5; i < 8; ++i) step(i);
  for (size_t i = 358; i < kScreenplayRecord; ++i) step(i);
  return h;
}

std::string head_hash_hex(uint32_t h) {
  char buf[12];
  // Zero padding turns 0xBEEF into 0000beef; eight digits and the terminator fit in buf.
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(h));
  return buf;
}

std::string_view origscripts_rule_text() { return ::origscripts_rule_json_text(); }

}  // namespace zorbel
