// Recording stand-ins for what the tooltip cards ask of the game data and the rules: titles and
// descriptions, prices, millions, per cents, shopping-list marks, transmitter reach and text copies.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "room_fixture.h"
#include "stubs/routine_addrs.h"

namespace cardfix {

using namespace roomfix;

// The answer target_standin gives; a case sets it to 0 for an ad that does not fit, and planting
// puts it back to 1.
inline uint16_t target_ok = 1;
// One pair of arguments per call, in call order, so a test can check both how often a card asked
// and with what.
inline std::vector<std::vector<uint16_t>> episode_asks, transmitter_asks;

inline uint32_t fixed(const char* s) { return heap_text(s); }
inline void title_standin() {
  stub_run<"w", 32>(+[](uint16_t) -> uint32_t { return fixed("TITLE"); });
}
inline void desc_standin() {
  stub_run<"w", 32>(+[](uint16_t) -> uint32_t { return fixed("DESC"); });
}
inline void episode_standin() {
  stub_run<"ww", 32>(+[](uint16_t s, uint16_t e) -> uint32_t {
    episode_asks.push_back({s, e});
    return fixed("EP");
  });
}
inline void price_standin() {
  stub_run<"w", 32>(+[](uint16_t) -> uint32_t { return 1234; });
}
inline void millions_standin() {
  // The value is printed as a signed number in plain digits and the second word is ignored, so
  // 300000 reads "300000" on a card.
  stub_run<"lw", 32>(+[](uint32_t v, uint16_t) -> uint32_t {
    return fixed(std::to_string(int32_t(v)).c_str());
  });
}
inline void pct_standin() {
  stub_run<"wl", 16>(+[](uint16_t, uint32_t) -> uint16_t { return 42; });
}
inline void target_standin() {
  stub_run<"ww", 16>(+[](uint16_t, uint16_t) -> uint16_t { return target_ok; });
}
inline void bought_standin() {
  // Odd episodes count as bought: on the production card episode 3 reads "ok", while 2 and 6 read
  // "---".
  stub_run<"ww", 16>(+[](uint16_t, uint16_t e) -> uint16_t { return e % 2; });
}
inline void reach_standin() {
  stub_run<"ww", 32>(+[](uint16_t x, uint16_t y) -> uint32_t {
    transmitter_asks.push_back({x, y});
    return 10;
  });
}
inline void text_dup_standin() {
  stub_run<"w", 32>(+[](uint16_t n) -> uint32_t {
    // Copies text n byte by byte up to its zero byte and hands back a new text, so the card never
    // gets the pointer in game_texts itself.
    const uint32_t t = dg_far(ds::game_texts.at(n));
    std::string s;
    for (uint16_t o = off_of(t); rb(seg_of(t), o); ++o) s += char(rb(seg_of(t), o));
    return heap_text(s.c_str());
  });
}
// Planted whether or not this build has the routines' natives.
inline void plant_card_standins() {
  // The answer and the logs are globals that outlive a test; without this reset one test's asks
  // would count in the next one's sizes.
  target_ok = 1;
  episode_asks.clear(), transmitter_asks.clear();
  for (uint16_t off : {0x33A6, 0x344E, 0x35B2}) native_plant(0x1DA8, off, title_standin, 1);
  for (uint16_t off : {0x33FA, 0x34A2}) native_plant(0x1DA8, off, desc_standin, 1);
  for (uint16_t off : {0x34F6, 0x3554, 0x35F6}) native_plant(0x1DA8, off, episode_standin, 1);
  for (uint16_t off : {0x3F5B, 0x4035, 0x2293}) native_plant(0x1DA8, off, price_standin, 1);
  native_plant(rt::format_millions.seg, rt::format_millions.off, millions_standin, 1);
  native_plant(rt::viewers_to_pct.seg, rt::viewers_to_pct.off, pct_standin, 1);
  native_plant(rt::ad_target_group_ok.seg, rt::ad_target_group_ok.off, target_standin, 1);
  native_plant(rt::script_items_bought.seg, rt::script_items_bought.off, bought_standin, 1);
  for (uint16_t off : {0x2036, 0x17E3, 0x3F0D}) native_plant(0x1DA8, off, reach_standin, 1);
  native_plant(rt::text_dup.seg, rt::text_dup.off, text_dup_standin, 1);
  native_plant(rt::actor_text.seg, rt::actor_text.off, title_standin, 1);  // actor_text
}

}  // namespace cardfix
