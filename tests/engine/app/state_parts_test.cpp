// State parts: the order and names of the parts, each hash recomputed here from the bytes it
// covers, the snapshot file's layout, the ring of eight and the multiplayer state text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "state_hash.h"
#include "core/machine.h"
#include "app/state_parts.h"
#include "core/ds_map.h"
#include "../game/seats_fixture.h"

namespace {

// Hashes one contiguous run from the start value, so a part made of several pieces has to be
// joined in order before it is passed here.
uint64_t fnv(const uint8_t* p, size_t n) { return zorbel::state_hash_update(zorbel::kStateHashStart, p, n); }

// The text is whitespace-separated name=hash pairs. Each name ends at the first '=', so the colon
// in "ds:0000" stays part of it.
std::vector<std::string> pair_names(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) names.push_back(pair.substr(0, pair.find('=')));
  return names;
}

struct StateParts : SeatsFixture {
  // mkdtemp replaces the X's in place, so this must be a writable array. Each test gets a new
  // fixture object and with it a fresh template.
  char dir[64] = "/tmp/state_parts_XXXXXX";
  void SetUp() override {
    SeatsFixture::SetUp();
    state_parts_reset();
    // These options are globals that decide what the offers part covers, so every test starts and
    // ends with them off.
    ad_offers_opt = film_offers_opt = auction_lots_opt = 0;
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Byte i becomes 7i + 3 modulo 256 (3, 10, 17, ...), giving the hashes known content to cover.
    for (uint32_t i = 0; i < game_image::DATA_BYTES; ++i) M[DGROUP_LIN + i] = uint8_t(i * 7 + 3);
  }
  void TearDown() override {
    state_parts_reset();
    ad_offers_opt = film_offers_opt = auction_lots_opt = 0;
    std::system(("rm -rf " + std::string(dir)).c_str());
    SeatsFixture::TearDown();
  }
  // Gives -1 for an absent name, so check the result before indexing with it unless the part is in
  // every snapshot.
  int index_of(const parts_snapshot& s, const char* name) {
    for (int i = 0; i < s.count; ++i)
      if (std::strcmp(s.names[i], name) == 0) return i;
    return -1;
  }
};

TEST_F(StateParts, PartsInOrderPerSeatCount) {
  struct kase {
    int seats;
    std::vector<std::string> tail;
  };
  // Seat counts 0 and 1 give the same list: only seats from 1 up get a part of their own, placed
  // between "data" and "c".
  const std::vector<kase> cases = {{0, {"tables", "offers", "data", "c"}},
                                   {1, {"tables", "offers", "data", "c"}},
                                   {2, {"tables", "offers", "data", "seat1", "c"}},
                                   {3, {"tables", "offers", "data", "seat1", "seat2", "c"}}};
  for (const kase& k : cases) {
    seats_n = k.seats;
    char text[1024];
    state_parts_take(70, text, sizeof text);
    std::vector<std::string> want;
    for (int i = 0; i < 11; ++i) {
      char n[12];
      std::snprintf(n, sizeof n, "ds:%04X", i * 0x1000);
      want.push_back(n);
    }
    want.insert(want.end(), k.tail.begin(), k.tail.end());
    EXPECT_EQ(pair_names(text), want) << k.seats;
    EXPECT_EQ(std::string(text).rfind("ds:0000=", 0), 0u);
  }
  seats_n = 0;
}

TEST_F(StateParts, EachHashIsThatOfItsBytes) {
  ad_offers_opt = 12, auction_lots_opt = 11;
  // The fill spans both tables used below, ads from 0xEE000 and lots from 0xEE300.
  for (uint32_t i = 0; i < 0x400; ++i) M[0xEE000 + i] = uint8_t(i ^ 0x5A);
  parts_snapshot s;
  parts_take(s, 140);
  ASSERT_EQ(s.count, 15);
  for (int i = 0; i < 11; ++i) {
    // Ten full slices of 4,096 bytes and a last one of 1,840 cover 42,800 bytes of the data
    // segment.
    const uint32_t off = uint32_t(i) * 0x1000, n = i < 10 ? 0x1000 : 1840;
    EXPECT_EQ(s.hashes[i], fnv(M + DGROUP_LIN + off, n)) << i;
  }
  const uint32_t tables = uint32_t(LOADSEG) * 16 + 0x4DA50;
  EXPECT_EQ(s.hashes[index_of(s, "tables")], fnv(M + tables, 29761));
  // Ad offers 12: 14 bytes; auction lots 11: 9 bytes; film offers off.
  std::vector<uint8_t> offers(M + 0xEE000, M + 0xEE000 + 14);
  // The lots follow the ads directly; the gap between the two tables is not hashed.
  offers.insert(offers.end(), M + 0xEE300, M + 0xEE300 + 9);
  EXPECT_EQ(s.hashes[index_of(s, "offers")], fnv(offers.data(), offers.size()));
  // The "c" part: its text is the record's bytes.
  const std::string head = "seats 0 paused 0 0 0 out 0 0 0 gone 0 0 0 at 0 0 0\n";
  const uint8_t* r = s.buf.data();
  const uint8_t* c = nullptr;
  uint32_t clen = 0;
  // Records lie back to back, each with a 24-byte header: name at 0, kind at 12, address at 16,
  // little-endian length at 20. The bytes follow, so the next record is 24 + n further on.
  while (r < s.buf.data() + s.len) {
    const uint32_t n = r[20] | r[21] << 8 | r[22] << 16 | uint32_t(r[23]) << 24;
    if (std::strcmp(reinterpret_cast<const char*>(r), "c") == 0) {
      c = r + 24, clen = n;
      EXPECT_EQ(r[12], PART_TEXT);
    }
    r += 24 + n;
  }
  ASSERT_NE(c, nullptr);
  const std::string text(reinterpret_cast<const char*>(c), clen);
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  EXPECT_NE(text.find("day_over 0\nfired_first 0\nknock 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos) << text;
  EXPECT_EQ(s.hashes[index_of(s, "c")], fnv(c, clen));

  // Without an option above 10 the offers part has no records.
  ad_offers_opt = auction_lots_opt = 0;
  parts_take(s, 210);
  // A literal, not a value recomputed through fnv, so it does not move with the hash code.
  EXPECT_EQ(s.hashes[index_of(s, "offers")], 0x14650FB0739D0383ull);
}

TEST_F(StateParts, TheOtherSeatsPartIsItsSavedImage) {
  seats_n = 2;
  // The save must come before the write below; otherwise the image would hold the new word too and
  // could not be told from live memory.
  ctx_save(1);
  dg_set_word(ds::hotspot_table.at(0), 0xBEEF);  // changes the seat in memory, not seat 1's saved image
  uint32_t size = 0;
  const uint8_t* image = seat_saved_block(1, &size);
  ASSERT_NE(image, nullptr);
  uint16_t offs[128], lens[128];
  const int n = seat_game_ranges(offs, lens, 128);
  parts_snapshot s;
  parts_take(s, 70);
  const int i = index_of(s, "seat1");
  ASSERT_GE(i, 0);
  uint32_t covered = 0;
  // The saved image packs the ranges one after another, so their summed lengths give the number of
  // bytes hashed.
  for (int j = 0; j < n; ++j) covered += lens[j];
  EXPECT_EQ(s.hashes[i], fnv(image, covered));
  // Kind 2 records carry the range's data-segment offset.
  const uint8_t* r = s.buf.data();
  int seen = 0;
  while (r < s.buf.data() + s.len) {
    const uint32_t len = r[20] | r[21] << 8 | r[22] << 16 | uint32_t(r[23]) << 24;
    if (r[12] == PART_SEAT) {
      EXPECT_EQ(uint32_t(r[16] | r[17] << 8 | r[18] << 16), offs[seen]);
      EXPECT_EQ(len, lens[seen]);
      ++seen;
    }
    r += 24 + len;
  }
  // Without this count the loop would also pass if no seat record had been written.
  EXPECT_EQ(seen, n);
}

TEST_F(StateParts, SnapshotFileAndTheRingOfEight) {
  char text[1024];
  for (uint64_t f = 70; f <= 70 * 12; f += 70) state_parts_take(f, text, sizeof text);
  const std::string path = std::string(dir) + "/state-840.bin";
  EXPECT_EQ(state_parts_dump(840, path.c_str()), 1);
  EXPECT_EQ(state_parts_dump(70 * 5, (std::string(dir) + "/old.bin").c_str()), 1);
  // The ring keeps 350..840: 280 is the newest snapshot gone, 210 lies 9 x 70 back.
  EXPECT_EQ(state_parts_dump(70 * 4, (std::string(dir) + "/gone.bin").c_str()), 0);
  EXPECT_EQ(state_parts_dump(70 * 3, (std::string(dir) + "/gone.bin").c_str()), 0);
  // Frames match exactly: 841 was never taken, and the nearby 840 does not stand in for it.
  EXPECT_EQ(state_parts_dump(841, path.c_str()), 0);
  EXPECT_EQ(state_parts_dump(840, "/nonexistent/dir/x.bin"), 0);

  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(b.size(), 24u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "TRSKPRT1");
  const uint64_t frame = b[8] | b[9] << 8;
  const uint32_t parts = b[16], data = b[20] | b[21] << 8 | b[22] << 16 | uint32_t(b[23]) << 24;
  EXPECT_EQ(frame, 840u);
  EXPECT_EQ(parts, 15u);
  // A 24-byte header, then 20 bytes per part (12 of name, 8 of hash), then the records: 15 parts
  // put the data at offset 324.
  EXPECT_EQ(b.size(), 24 + 20 * parts + data);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24])), "ds:0000");
  uint64_t h = 0;
  // The hash is stored low byte first, so it is built from byte 7 down.
  for (int i = 7; i >= 0; --i) h = h << 8 | b[24 + 12 + i];
  EXPECT_EQ(h, fnv(M + DGROUP_LIN, 0x1000));

  // The scratch snapshot with a path writes a file too, and leaves the ring alone.
  const std::string now = std::string(dir) + "/now.bin";
  EXPECT_EQ(state_parts_now(now.c_str(), text, sizeof text), 1);
  EXPECT_EQ(access(now.c_str(), R_OK), 0);
  // Frame 350 is the oldest of the eight, so a single extra entry in the ring would have pushed it
  // out.
  EXPECT_EQ(state_parts_dump(70 * 5, path.c_str()), 1);
}

TEST_F(StateParts, TextStopsAtAPairThatDoesNotFit) {
  // Two pairs need 24 + 25 characters and a terminator, 50 bytes in all. With 40 the second is
  // dropped whole, not cut short.
  char text[40];
  state_parts_take(70, text, sizeof text);
  // One pair is "ds:0000=" and 16 digits (24 characters); the second would need 25 more.
  EXPECT_EQ(std::strlen(text), 24u) << text;
}

}  // namespace
