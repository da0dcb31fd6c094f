// The markets' night: offers not taken go back, and aired programmes win topicality back.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/rules_data.h"
#include "rules/natives.h"

using namespace rules;

namespace {

// Runs the nightly upkeep of the markets and of programme topicality. market_day_cleanup empties
// the ad, script and film offers in turn and frees the records they pointed to.
// programs_recover_topicality works on every second day and raises worn films and episodes towards
// their quality by way of recovered.
constexpr uint8_t FREE_ON_MARKET = 0x20;

// The smallest step * quality / parts above the topicality; each step tried is charged.
int8_t recovered(int8_t quality, int8_t topicality, int parts) {
  // Quality 50 and topicality 33 in 5 parts try 10, 20 and 30 and return 40. Callers pass a
  // topicality below the quality, so the loop ends at k = parts at the latest, where the value is
  // the quality itself; with both at 0 it would never end.
  for (int k = 1;; ++k) {
    loop_charge(15);
    const int16_t v = int16_t(as_s16(k * quality) / parts);
    if (v > topicality) return int8_t(v);
  }
}

}  // namespace

void market_day_cleanup() {
  native_prologue_a("market_day_cleanup", 14);
  for (uint16_t i = 1; i <= g_nadoffers; ++i) {
    loop_charge(29);
    const uint32_t o = rec_ad_offer(i);
    const uint16_t ad = far_word(o, REC_FIELD(ds::ad_offer_rec, ad));
    if (far_byte(o, REC_FIELD(ds::ad_offer_rec, byte2)) != 0 || ad == 0) continue;
    far_set_byte(rec_ad(ad), REC_FIELD(ds::ad_rec, holder), 0);
    far_set_word(o, REC_FIELD(ds::ad_offer_rec, ad), 0);
  }
  for (uint16_t i = 1; i <= 5; ++i) {
    loop_charge(32);
    const uint16_t o = uint16_t(ds::script_offer.at(i));
    const uint16_t sp = dg_word(o);
    if (dg_byte(uint16_t(o + 2)) != 0 || sp == 0) continue;
    const int8_t age = int8_t(dg_byte(uint16_t(o + 3)) + 1);
    dg_set_byte(uint16_t(o + 3), uint8_t(age));
    // The age is raised before the test, so an offer of age 0 stays for one more night and goes on
    // the second.
    if (age > 1) {
      far_set_byte(rec_screenplay(sp), REC_FIELD(ds::screenplay_rec, state), 0);
      dg_set_word(o, 0);
    }
  }
  for (uint16_t i = 1; i <= g_nfilmoffers; ++i) {
    loop_charge(36);
    const uint32_t o = rec_dealer_offer(i);
    const int16_t id = int16_t(far_word(o));
    if (id == 0) continue;
    if (id < 1000)
      film_set_byte(uint16_t(id), REC_FIELD(ds::film_rec, flags),
                    uint8_t(film_byte(uint16_t(id), REC_FIELD(ds::film_rec, flags)) | FREE_ON_MARKET));
    else
      series_set_byte(uint16_t(id - 1000), REC_FIELD(ds::series_rec, flags),
                      uint8_t(series_byte(uint16_t(id - 1000), REC_FIELD(ds::series_rec, flags)) | FREE_ON_MARKET));
    // Word 0 of the offer holds the id, and 0 marks the place as empty, which the test above skips
    // on later nights.
    far_set_word(o, 0, 0);
  }
}

void programs_recover_topicality() {
  native_prologue_a("programs_recover_topicality", 22);
  // Odd days change nothing.
  if (today() & 1) return;
  for (uint16_t f = 1; f <= g_nfilms; ++f) {
    loop_charge(44);
    const int8_t q = int8_t(film_byte(f, REC_FIELD(ds::film_rec, quality)));
    const int8_t t = int8_t(film_byte(f, REC_FIELD(ds::film_rec, topicality)));
    if (q >= 1 && t < q) film_set_byte(f, REC_FIELD(ds::film_rec, topicality), uint8_t(recovered(q, t, 5)));
  }
  for (uint16_t s = 1; s <= g_nseries; ++s) {
    loop_charge(60);
    const int8_t episodes = int8_t(series_byte(s, REC_FIELD(ds::series_rec, episodes)));
    for (int k = 1; k <= episodes; ++k) {
      loop_charge(48);
      const int8_t q = int8_t(series_byte(s, episode_field(k, 0)));
      const int8_t t = int8_t(series_byte(s, episode_field(k, 1)));
      // Episodes climb in twentieths where films climb in fifths: quality 60 and topicality 31
      // give 33.
      if (t < q) series_set_byte(s, episode_field(k, 1), uint8_t(recovered(q, t, 20)));
    }
  }
}
