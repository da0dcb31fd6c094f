// The test game's content for the rules: the records the rules single out (Vizar's culture film 58,
// the live show 164 with no length, screenplay 20 whose two roles ask nothing, films 140 and 145 of
// the unfinished shows), the 23 screenplays and 14 series the game never finished, and the start
// books every station opens with (ad contracts, news subscriptions and a production under way beside
// the transmitters, live films, rented studios, actor pools and credit that other builders lay out).
#include <algorithm>
#include <cstddef>

#include "../../src/core/ds_map.h"
#include "kit.h"
#include "origscripts.h"

namespace kit {

namespace {

// Offsets in the start savegame's image: the ad holders, then the data-segment blocks of the
// contracts and their counts.
constexpr size_t kSaveAdHolders = 23300, kSaveContracts = 28892, kSaveContractCounts = 29372;
constexpr size_t kSavePlayer = 25237, kPlayerSave = 15;  // player record bytes 8..22, station p at +15p
constexpr size_t kSaveStudios = 34642;

bool unfinished_show(int n) { return n >= 25 && n <= 33; }
bool unfinished_serial(int n) { return n >= 37 && n <= 50; }

}  // namespace

bool unfinished_screenplay(int n) { return unfinished_show(n) || unfinished_serial(n); }

void put_rules_records(Bytes& films, Bytes& series, Bytes& screenplays) {
  using film = ds::film_rec;
  auto fb = [&](int f, size_t field) -> uint8_t& { return films.at(23 * size_t(f) + field); };
  // Film 58, Vizar's culture film: with nobody and on no shelf, so the first night puts it up.
  fb(58, offsetof(film, owner)) = 0;
  fb(58, offsetof(film, flags)) &= uint8_t(~0x20);
  // Film 164, the live show sold only at the auction, as long as no hour.
  fb(164, offsetof(film, genre)) = 7;
  fb(164, offsetof(film, quality)) = 50;
  fb(164, offsetof(film, topicality)) = 45;
  fb(164, offsetof(film, blocks)) = 0;
  fb(164, offsetof(film, flags)) = uint8_t((fb(164, offsetof(film, flags)) & 0x1F) | 0x40);
  put_u32(films, 23 * 164 + offsetof(film, price), 700000);
  put_u16(films, 23 * 164 + offsetof(film, live_day), 3);
  put_u16(films, 23 * 164 + offsetof(film, live_slot), 2);
  // The films two of the unfinished shows would make: made from a screenplay, genre 8.
  for (const auto& f : zorbel::origscripts_films) {
    fb(f.number, offsetof(film, genre)) = f.genre;
    fb(f.number, offsetof(film, flags2)) = uint8_t(f.flags2_orig | (fb(f.number, offsetof(film, flags2)) & 3));
  }

  // The series the unfinished screenplays would make: genre and episode count, nothing else.
  using ser = ds::series_rec;
  for (const auto& e : zorbel::origscripts_series) {
    const size_t b = 57 * size_t(e.number);
    series.at(b + offsetof(ser, genre)) = e.genre;
    series.at(b + offsetof(ser, episodes)) = e.episodes_orig;
    series.at(b + offsetof(ser, blocks)) = 0;
    series.at(b + offsetof(ser, flags)) &= 0xC0;  // no family, never on the market
    put_u32(series, b + offsetof(ser, price), 0);
    put_u32(series, b + offsetof(ser, episode_price), 0);
    series.at(b + offsetof(ser, critics)) = 0;
    series.at(b + offsetof(ser, press)) = 0;
  }

  // The unfinished screenplays: no price, roles, shopping lists or length, and not in the agency's
  // pool; a show aims at its film 139.., a serial at its own series.
  using sp = ds::screenplay_rec;
  for (int n = 1; n <= 50; ++n) {
    if (!unfinished_screenplay(n)) continue;
    const size_t b = 435 * size_t(n);
    std::fill_n(screenplays.begin() + ptrdiff_t(b), 435, 0);
    screenplays[b + offsetof(sp, flags)] = unfinished_show(n) ? 4 : 1;
    put_u16(screenplays, b + offsetof(sp, target), uint16_t(unfinished_show(n) ? 139 + (n - 25) : n));
  }
  // Screenplay 4 is being shot in station 2's studio (add_rules_books).
  screenplays[435 * 4 + offsetof(sp, state)] = 99;
  // Screenplay 20, a show for film 134 whose two roles (categories 5 and 7) ask nothing.
  const size_t b20 = 435 * 20;
  put_u16(screenplays, b20 + offsetof(sp, target), 134);
  std::fill_n(screenplays.begin() + ptrdiff_t(b20 + offsetof(sp, role_req)), 60, 0);
  std::fill_n(screenplays.begin() + ptrdiff_t(b20 + offsetof(sp, role_category)), 15, 0);
  screenplays[b20 + offsetof(sp, role_category)] = 5;
  screenplays[b20 + offsetof(sp, role_category) + 1] = 7;
}

void add_rules_books(TestGame& g) {
  Bytes& save = g.source1.res[43];
  Bytes& ads = g.source2.res[204];
  for (size_t p = 1; p <= 3; ++p) {
    // Three of the agency's ads under contract (11.. are not on offer), due on days 4 + i + p.
    for (size_t i = 0; i < 3; ++i) {
      const size_t c = kSaveContracts + 70 * p + 7 * i;
      const uint16_t ad = uint16_t(11 + 3 * p + 10 * i);
      put_u16(save, c + offsetof(ds::contract_rec, ad), ad);
      save[c + offsetof(ds::contract_rec, spots_aired)] = 0;
      put_u16(save, c + offsetof(ds::contract_rec, deadline), uint16_t(4 + i + p));
      save[kSaveAdHolders + ad - 1] = uint8_t(p);
      ads.at(24 * size_t(ad) + offsetof(ds::ad_rec, holder)) = uint8_t(p);
    }
    put_u16(save, kSaveContractCounts + 2 * p, 3);
    // News subscriptions: station p takes categories 1..p.
    for (size_t c = 1; c <= 3; ++c)
      save[kSavePlayer + kPlayerSave * p + offsetof(ds::player_rec, subscription) - 8 + c] = c <= p ? 1 : 0;
  }
  // Station 2's studio shoots screenplay 4 (a show for film 154): done on day 3 at 20:00.
  using st = ds::studio_rec;
  const size_t studio = kSaveStudios + 16 * 2;
  put_u16(save, studio + offsetof(st, screenplay), 4);
  save[studio + offsetof(st, episode)] = 2;
  save[studio + offsetof(st, lists_made)] = 1;
  put_u16(save, studio + offsetof(st, end_day), 3);
  put_u16(save, studio + offsetof(st, end_hour), 20);
  save[studio + offsetof(st, running)] = 1;
}

}  // namespace kit
