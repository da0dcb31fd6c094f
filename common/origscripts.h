// The original screenplays: 23 screenplays the game's data holds unfinished (shows 25-33, series
// 37-50), their 14 series and two films, with the completion both programs use. The one authored
// source is common/origscripts.json; tools/gen_origscripts.py checks it and makes, at build time,
// the engine's tables below and the launcher's rule (origscripts_rule_text). Nothing here reads files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorbel {

inline constexpr size_t kScreenplayRecord = 435;

// The head hash of a screenplay record: 32-bit FNV-1a (basis 0x811C9DC5, prime 16777619) over the
// record bytes 0..3, 5..7 and 358..434 in that order (price, flags, target, duration, role
// requirements and categories; the state byte and the episode blocks do not count). rec is the
// record in its stored 435-byte form; bytes a shorter span lacks count as 0.
uint32_t head_hash(std::span<const unsigned char> rec);
// 8 lower-case hex digits, leading zeros kept (the rule's "head").
std::string head_hash_hex(uint32_t h);

// The launcher's rule, UTF-8 JSON with one space of indentation per level: {"about", "screenplays":
// [{"id", "head", "record": {"price", "state", "flags", "target", "duration_hours", "unknown":
// {"0x08", "0x168"}}, "text": {"de": [16], "en": [16]}}], "series": [{"id", "genre",
// "episodes_orig", "blocks", "episodes", "family", "critics", "press", "episode_price", "price"}],
// "films": [{"id", "genre", "flags2_orig", "flags2"}]}. Each "head" is the head hash of a blank
// record; the game's unfinished records may differ there, so the launcher takes the expected head
// from the opened original's record while that record is unfinished (price 0, role requirements
// all 0), as the engine does.
std::string_view origscripts_rule_text();

// The engine's tables, in the rule's order.
inline constexpr int kOrigScriptsScreenplays = 23, kOrigScriptsSeries = 14, kOrigScriptsFilms = 2;
struct origscripts_screenplay {
  uint16_t number;
  // The completed record; its state byte (4) is 0 and carries no new value.
  unsigned char rec[kScreenplayRecord];
};
struct origscripts_serie {
  uint16_t number;
  uint8_t genre, episodes_orig, episodes, family, critics, press;  // family: the low 5 flag bits
  int32_t price, episode_price;
};
struct origscripts_film {
  uint16_t number;
  uint8_t genre, flags2_orig, flags2;
};
extern const origscripts_screenplay origscripts_sp[kOrigScriptsScreenplays];
extern const origscripts_serie origscripts_series[kOrigScriptsSeries];
extern const origscripts_film origscripts_films[kOrigScriptsFilms];
// Per screenplay [0] German, [1] English: slot 0 the description, slots 1..15 the role names; code
// page 437, at most 255 bytes; nullptr where the content has no text.
extern const char* const origscripts_txt[kOrigScriptsScreenplays][2][16];

}  // namespace zorbel
