// The markets' nightly refills: the ad agency's shelf (the audience class the stations reach, few
// and many fitting ads, the holders rebuilt), the film dealer's offers (the cheap quota of small
// stations, expired offers) and the screenplay agency's offers.
#include "day_fixture.h"

namespace {

using dayfix::Day;

// Fills a market with hand-made stock, runs its nightly refill once and checks which items reached
// the offers and how the stock was marked. Where the choice is fixed, exact numbers are expected;
// where it is drawn, the tests check membership, ranges and the absence of duplicates, so they do
// not depend on the random sequence. The stations' reach steers both the ad classes and the
// dealer's cheap quota. Tables and contract counts are zeroed before each test, because a leftover
// offer or contract would take a place or hold an ad.
struct Refill : Day {
  uint16_t saved[6] = {};
  void SetUp() override {
    Day::SetUp();
    saved[0] = g_nads, saved[1] = g_nadoffers, saved[2] = g_nfilms, saved[3] = g_nseries, saved[4] = g_nfilmoffers;
    g_nads = 50, g_nadoffers = 10, g_nfilms = 200, g_nseries = 50, g_nfilmoffers = 10;
    std::memset(day::dg_host(ds::ads.at(1)), 0, 50 * sizeof(ds::ad_rec));
    std::memset(day::dg_host(ds::ad_offer.at(1)), 0, 10 * 7);
    std::memset(day::dg_host(ds::dealer_offer.at(1)), 0, 10 * 8);
    std::memset(day::dg_host(ds::script_offer.at(1)), 0, 5 * 9);
    for (uint16_t p = 1; p <= 3; ++p) dg_set_word(ds::contract_count.at(p), 0);
    // The rules' prices: a film's price as stored.
    act("movie_price", [](const std::vector<uint16_t>& a) { return far_dword(film(a[0]), offsetof(ds::film_rec, price)); });
    act("series_price", [](const std::vector<uint16_t>&) { return 99000u; });
  }
  void TearDown() override {
    g_nads = saved[0], g_nadoffers = saved[1], g_nfilms = saved[2], g_nseries = saved[3], g_nfilmoffers = saved[4];
    Day::TearDown();
  }
  static uint32_t ad(uint16_t a) { return far_make(DGROUP_SEG, ds::ads.at(a)); }
  static void ad_is(uint16_t a, uint8_t cls, uint8_t holder = 0) {
    // The fee grows with the ad number and is never 0 for ads 1 to 50, since an ad without a fee
    // is not offered.
    put(ad(a), offsetof(ds::ad_rec, name), uint32_t(0x50000010));
    put(ad(a), offsetof(ds::ad_rec, fee), int32_t(1000 * a));
    put(ad(a), offsetof(ds::ad_rec, min_audience_class), cls);
    put(ad(a), offsetof(ds::ad_rec, holder), holder);
  }
  static uint8_t holder(uint16_t a) { return far_byte(ad(a), offsetof(ds::ad_rec, holder)); }
  static uint16_t shelf(uint16_t k) { return dg_word(ds::ad_offer.at(k)); }
  static void reach(uint16_t p, int32_t r) {
    // Writes the station's first transmitter slot; the others are left alone, so this one value
    // stands for the station's whole reach.
    dg_set_dword(uint16_t(ds::transmitter_slot.at(p) + offsetof(ds::transmitter_rec, reach)), uint32_t(r));
  }
  static void film_is(uint16_t f, int32_t price, uint8_t flags = 0x20) {
    put(film(f), offsetof(ds::film_rec, price), price);
    put(film(f), offsetof(ds::film_rec, flags), flags);
    put(film(f), offsetof(ds::film_rec, owner), uint8_t(0));
    put(film(f), offsetof(ds::film_rec, genre), uint8_t(1));
  }
  static uint16_t offer(uint16_t o) { return dg_word(ds::dealer_offer.at(o)); }
};

TEST_F(Refill, AdShelfFewFittingAdsInOrderHoldersRebuilt) {
  // The largest reach 300 makes 300 x 4928 / 5 = 295,680 viewers: class limit 3 (500,000 and on).
  reach(1, 100), reach(2, 300), reach(3, 200);
  for (uint16_t a = 1; a <= 50; ++a) ad_is(a, 5, a == 40 ? 3 : 0);  // ad 40: a stale holder
  // Overrides four of the class 5 ads from the loop above, so this must come after it. These four
  // are the candidates below the limit that have a fee.
  for (uint16_t a : {5, 9, 13, 17}) ad_is(a, 2);
  ad_is(21, 3);  // class 3 is not below the limit
  put(ad(22), offsetof(ds::ad_rec, min_audience_class), uint8_t(1));
  put(ad(22), offsetof(ds::ad_rec, fee), int32_t(0));  // no fee: never offered
  // Station 2's contract holds ad 9; the shelf's place 3 holds ad 30.
  dg_set_word(ds::contract_slot.at(2), 9);
  dg_set_word(ds::contract_count.at(2), 1);
  dg_set_word(ds::ad_offer.at(3), 30);
  // Ad 9's own holder field still says 0 at this point, so skipping it requires the holders to be
  // rebuilt from the contracts before places are filled. Ads 5, 13 and 17 then go in number order
  // to the free places 1, 2 and 4. Ad 30 stays although its class 5 would not qualify, because a
  // filled place is not judged again.
  adagency_refill();
  EXPECT_EQ(shelf(1), 5);
  EXPECT_EQ(shelf(2), 13);
  EXPECT_EQ(shelf(3), 30) << "a filled place stays";
  EXPECT_EQ(shelf(4), 17);
  for (uint16_t k = 5; k <= 10; ++k) EXPECT_EQ(shelf(k), 0) << "fewer fitting ads than places";
  EXPECT_EQ(holder(9), 2) << "a contract's ad is its station's";
  EXPECT_EQ(holder(30), 4);
  EXPECT_EQ(holder(5), 4);
  EXPECT_EQ(holder(40), 0) << "a holder no list names is freed";
}

TEST_F(Refill, AdShelfManyFittingAdsDrawnOnce) {
  reach(1, 1000), reach(2, 10), reach(3, 10);  // 985,600 viewers: class limit 4
  // Sixteen of the fifty ads are multiples of 3 and get class 9, which leaves 34 candidates for
  // ten places, so the choice has to be drawn.
  for (uint16_t a = 1; a <= 50; ++a) ad_is(a, uint8_t(a % 3 == 0 ? 9 : 2));
  adagency_refill();
  std::set<uint16_t> seen;
  for (uint16_t k = 1; k <= 10; ++k) {
    const uint16_t a = shelf(k);
    ASSERT_NE(a, 0) << k;
    EXPECT_NE(a % 3, 0) << "class 9 is above the stations' reach";
    // The set catches an ad drawn twice, which could happen if a chosen ad were not marked as held
    // before the next draw.
    EXPECT_TRUE(seen.insert(a).second) << "ad " << a << " twice";
    EXPECT_EQ(holder(a), 4);
  }
}

TEST_F(Refill, DealerCheapQuotaForSmallStationsAndExpiredOffers) {
  struct {
    int32_t reach;
    int cheap_first;
  } rows[] = {{1000, 3}, {5000, 0}};  // 1,000 x 2,464 is a small station; 5,000 x 2,464 is not
  for (const auto& r : rows) {
    for (uint16_t p = 1; p <= 3; ++p) reach(p, r.reach);
    // Takes all 200 films off the market first, which also undoes the changes of the previous row;
    // the next loop then puts films 101 to 120 on it.
    for (uint16_t f = 1; f <= 200; ++f) film_is(f, 0, 0);
    // Twenty films on the market: four cheap ones (60,000 at most), the rest dear.
    for (uint16_t f = 101; f <= 120; ++f) film_is(f, f % 5 == 0 ? 60000 : 200000);
    std::memset(day::dg_host(ds::dealer_offer.at(1)), 0, 10 * 8);
    // Offer 2 expired, offer 3 still running.
    dg_set_word(ds::dealer_offer.at(2), 7);
    // The days are signed, so 0xFF is -1 and the offer has run out. Its place is refilled like an
    // empty one.
    dg_set_byte(uint16_t(ds::dealer_offer.at(2) + offsetof(ds::dealer_offer_rec, days_left)), 0xFF);
    dg_set_word(ds::dealer_offer.at(3), 8);
    dg_set_byte(uint16_t(ds::dealer_offer.at(3) + offsetof(ds::dealer_offer_rec, days_left)), 2);
    dealer_refill();
    int cheap = 0;
    for (uint16_t o = 1; o <= 10; ++o) {
      const uint16_t f = offer(o);
      if (o == 3) {
        EXPECT_EQ(f, 8);
        continue;
      }
      ASSERT_GE(f, 101) << o;
      ASSERT_LE(f, 120) << o;
      const int32_t price = dg_s32(uint16_t(ds::dealer_offer.at(o) + 2));
      EXPECT_EQ(price, f % 5 == 0 ? 60000 : 200000);
      // Place 3 is still occupied, so the first three new offers are in places 1, 2 and 4; that is
      // why the test reaches to 4. Films 105, 110, 115 and 120 are the cheap ones, enough for the
      // quota of three.
      if (o <= 4 && price <= 60000) ++cheap;
      const int8_t days = dg_s8(uint16_t(ds::dealer_offer.at(o) + offsetof(ds::dealer_offer_rec, days_left)));
      EXPECT_GE(days, 4) << "3 + a draw of 1..7";
      EXPECT_LE(days, 10);
      EXPECT_EQ(far_byte(film(f), offsetof(ds::film_rec, flags)) & 0x20, 0) << "off the market";
    }
    // For large stations the number is left unchecked, since a free draw may also pick cheap films
    // by chance.
    if (r.cheap_first) {
      EXPECT_EQ(cheap, r.cheap_first) << "the first three new offers are cheap";
    }
  }
}

TEST_F(Refill, ScreenplayAgencyOffersTheFirstThenDrawsAndTakesBackFinished) {
  constexpr size_t STATE = offsetof(ds::screenplay_rec, state), FLAGS = offsetof(ds::screenplay_rec, flags);
  // State 4 keeps a screenplay out of the draw, so all fifty start there and the few set to 0
  // below form the pool. The price, 1,000 times the number, makes an offer traceable to its
  // screenplay.
  for (uint16_t s = 1; s <= 50; ++s) {
    put(screenplay(s), STATE, uint8_t(4));
    put(screenplay(s), FLAGS, uint8_t(2));
    put(screenplay(s), 0, int32_t(1000 * s));
  }
  for (uint16_t s : {24, 31, 32}) put(screenplay(s), STATE, uint8_t(0));
  // Screenplay 40 is finished; its film airs once (flags2 bit 2): back to the pool, items cleared.
  put(screenplay(40), STATE, uint8_t(0x63));
  put(screenplay(40), offsetof(ds::screenplay_rec, target), uint16_t(150));
  // One item byte, at offset 11 + 70 + 12 = 93, is made nonzero so that the clearing can be seen.
  put(screenplay(40), size_t(11 + 35 * 2 + 3 * 4), uint8_t(9));
  put(film(150), offsetof(ds::film_rec, flags2), uint8_t(4));
  act("script_count_scenes", [](const std::vector<uint16_t>& a) { return uint32_t(a[0] % 7 + 1); });
  // Fixed at 3 although four screenplays can end up in the pool, so the number of offers follows
  // this answer and stops after place 3.
  act("script_count_available", [](const std::vector<uint16_t>&) { return 3u; });
  scriptagency_refill();
  EXPECT_NE(far_byte(screenplay(40), STATE), 0x63) << "back in the pool (and perhaps drawn at once)";
  EXPECT_EQ(far_byte(screenplay(40), size_t(11 + 35 * 2 + 3 * 4)), 0);
  // The first place takes the lowest-numbered available screenplay without a draw, so its number,
  // price and scene count (24 % 7 + 1 = 4) can be checked exactly.
  EXPECT_EQ(dg_word(ds::script_offer.at(1)), 24);
  EXPECT_EQ(dg_s32(uint16_t(ds::script_offer.at(1) + offsetof(ds::script_offer_rec, price))), 24000);
  EXPECT_EQ(dg_byte(uint16_t(ds::script_offer.at(1) + offsetof(ds::script_offer_rec, scenes))), 24 % 7 + 1);
  std::set<uint16_t> drawn = {dg_word(ds::script_offer.at(2)), dg_word(ds::script_offer.at(3))};
  for (uint16_t s : drawn) EXPECT_TRUE(s == 31 || s == 32 || s == 40) << s;
  // A set drops duplicates, so a size of 2 proves that the two draws differ.
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_EQ(dg_word(ds::script_offer.at(4)), 0) << "three available: the first and two drawn";
  // An offered screenplay must leave state 0, or a later draw could pick it again.
  for (uint16_t s : drawn) EXPECT_EQ(far_byte(screenplay(s), STATE), 4);
}

}  // namespace
