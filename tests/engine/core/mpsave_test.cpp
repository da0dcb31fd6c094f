// The network savegame: the file check's messages in their order, the description's JSON
// strings, and the night's file as the launcher and a later --mp-load read it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/mpsave.h"
#include "game/ds_map.h"
#include "seats_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;
using namespace seatfix;

void put16(bytes& v, uint16_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); }
void put32(bytes& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> 8 * i));
}

// A trailer "QLMX" with these counts and as many bytes as they announce (plus extra).
bytes trailer(std::vector<uint16_t> counts, int32_t extra = 0) {
  bytes t = {'Q', 'L', 'M', 'X'};
  put16(t, uint16_t(counts.size()));
  for (uint16_t c : counts) put16(t, c);
  uint32_t c[7] = {0, 0, 0, 0, 10, 10, 10};
  for (size_t i = 0; i < counts.size() && i < 7; ++i) c[i] = counts[i];
  uint32_t body = (c[0] > 200 ? 18 * c[0] - 3600 : 0) + (c[1] > 50 ? 41 * c[1] - 2050 : 0) + (c[2] > 50 ? c[2] - 50 : 0) +
                  c[3] + (c[4] > 10 ? 7 * c[4] - 70 : 0) + (c[5] > 10 ? 8 * c[5] - 80 : 0) + (c[6] > 10 ? 9 * c[6] - 90 : 0);
  t.resize(size_t(int32_t(t.size() + body) + extra), 0);
  return t;
}

bytes humans(int n, uint16_t len = 627, uint16_t version = 1) {
  bytes h;
  put16(h, version);
  h.push_back(uint8_t(n));
  for (int i = 0; i < n; ++i) {
    h.push_back(uint8_t(i + 1)), h.push_back(0);
    put16(h, len);
    h.resize(h.size() + len, uint8_t(i));
  }
  return h;
}

bytes file(const bytes& image, const bytes& hum, const std::string& desc = "{}\n") {
  bytes f = {'Q', 'L', 'M', 'M', 'P', 'S', 'V', '1'};
  put32(f, uint32_t(desc.size()));
  f.insert(f.end(), desc.begin(), desc.end());
  put32(f, uint32_t(image.size()));
  f.insert(f.end(), image.begin(), image.end());
  put32(f, uint32_t(hum.size()));
  f.insert(f.end(), hum.begin(), hum.end());
  return f;
}

bytes image(const bytes& tail = {}) {
  bytes i(MPSAVE_IMAGE_MIN, 0x11);
  i.insert(i.end(), tail.begin(), tail.end());
  return i;
}

TEST(MpSave, CheckMessagesInOrder) {
  bytes cut = file(image(), humans(1));
  cut.pop_back();
  bytes short_human = humans(1);
  short_human.pop_back();
  bytes bad_magic = file(image(), humans(0));
  bad_magic[7] = '2';
  bytes big_desc = file(image(), humans(0));
  big_desc[8] = 0xFF;
  struct kase {
    const char* name;
    bytes f;
    const char* msg;  // "" = valid
  };
  const std::vector<kase> cases = {
      {"too short", bytes{'Q', 'L', 'M'}, "not a network game's savegame"},
      {"magic", bad_magic, "not a network game's savegame"},
      {"description past the end", big_desc, "the file is cut short"},
      {"image one short", file(bytes(MPSAVE_IMAGE_MIN - 1, 0), humans(0)), "the savegame part has 37604 bytes"},
      {"image too long", file(bytes(65536, 0), humans(0)), "the savegame part has 65536 bytes"},
      {"image without trailer, no humans", file(image(), humans(0)), ""},
      {"trailer of 3 counts", file(image(trailer({201, 0, 0})), humans(2)), ""},
      {"trailer of 7 counts", file(image(trailer({0, 51, 60, 5, 17, 11, 20})), humans(1)), ""},
      {"trailer of 8 counts (rules text)", file(image(trailer({0, 0, 0, 0, 10, 10, 10, 4})), humans(0)),
       "the savegame's extension is not QLMX with 3 to 7 counts"},
      {"trailer below 12 bytes", file(image({'Q', 'L', 'M', 'X', 3, 0}), humans(0)),
       "the savegame's extension is not QLMX with 3 to 7 counts"},
      {"too many films", file(image({'Q', 'L', 'M', 'X', 3, 0, 0xA1, 0x0F, 0, 0, 0, 0}), humans(0)),
       "the savegame's extension counts too many"},
      {"too many lots", file(image(trailer({0, 0, 0, 0, 10, 10, 21})), humans(0)),
       "the savegame's extension counts too many"},
      {"trailer one byte long", file(image(trailer({201, 0, 0}, 1)), humans(0)),
       "the savegame's extension has 31 bytes, its counts 30"},
      {"humans version 2", file(image(), humans(0, 627, 2)), "the humans' part is of another version"},
      {"humans header cut", file(image(), bytes{1, 0, 1, 1}), "the humans' part is cut short"},
      {"human of 626 bytes", file(image(), humans(1, 626)), "a human's data has 626 bytes, not 627"},
      {"humans' part past the end", cut, "the file is cut short"},
      {"human data cut", file(image(), short_human), "a human's data has 627 bytes, not 627"},
  };
  for (const kase& k : cases) {
    char msg[200] = "";
    mpsave_parts p{};
    const int ok = parts_of(k.f.data(), k.f.size(), &p, msg, sizeof msg);
    EXPECT_EQ(ok, *k.msg ? 0 : 1) << k.name;
    if (*k.msg) {
      EXPECT_STREQ(msg, k.msg) << k.name;
    }
    EXPECT_EQ(mpsave_check(k.f.data(), k.f.size(), msg, sizeof msg), ok) << k.name;
  }
  const bytes ok = file(image(), humans(2), "{\"day\": 3}\n");
  mpsave_parts p{};
  ASSERT_EQ(parts_of(ok.data(), ok.size(), &p, nullptr, 0), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.desc), p.desc_len), "{\"day\": 3}\n");
  EXPECT_EQ(p.image_len, MPSAVE_IMAGE_MIN);
  EXPECT_EQ(p.humans_len, 3u + 2 * 631);
}

TEST(MpSave, JsonStringsAndTheDescriptionLimit) {
  char buf[MPSAVE_DESC_MAX + 1] = "";
  uint32_t pos = 0;
  jput_string(buf, &pos, "Ann \"A\" \\ \x84x\x1f", 40);
  EXPECT_STREQ(buf, "\"Ann \\\"A\\\" \\\\ \\u0084x\\u001f\"");
  pos = 0;
  jput_string(buf, &pos, "abcdef", 3);
  EXPECT_STREQ(buf, "\"abc\"");
  pos = 0;
  for (int i = 0; i < 500; ++i) jput(buf, &pos, "0123456789");
  EXPECT_EQ(pos, MPSAVE_DESC_MAX);
  EXPECT_EQ(std::strlen(buf), MPSAVE_DESC_MAX);
}

struct MpSaveNight : SeatsFixture {
  char dir[64] = "/tmp/mpsave_XXXXXX";
  void SetUp() override {
    SeatsFixture::SetUp();
    ASSERT_NE(mkdtemp(dir), nullptr);
    mp_save_dir = dir;
  }
  void TearDown() override {
    mp_save_dir.clear();
    std::system(("rm -rf " + std::string(dir)).c_str());
    SeatsFixture::TearDown();
  }
  bytes read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
};

TEST_F(MpSaveNight, NothingWithoutHumanSeats) {
  dg_set_word(ds::game_day, 4);
  mpsave_night();
  EXPECT_NE(access((std::string(dir) + "/tag-004.qlmmp").c_str(), F_OK), 0);
}

TEST_F(MpSaveNight, TheNightsFileWithTheHumansWhoJoined) {
  seats_n = 2, seats_humans = 2, seat_cur = 0;
  seat_station[0] = 1, seat_station[1] = 2;
  dg_set_word(ds::game_day, 3);
  dg_set_word(ds::difficulty, 2);
  // Station 1's manager: a name with a quote and a byte beyond ASCII; cash -5.
  const char name[] = "Ann \"Q\" \x84";
  std::memcpy(host_addr(DGROUP_SEG, 0x7000), name, sizeof name);
  set(ds::player_record.at(1), 0x7000), set(uint16_t(ds::player_record.at(1) + 2), DGROUP_SEG);
  set(uint16_t(ds::player_record.at(1) + 8), 0xFFFB), set(uint16_t(ds::player_record.at(1) + 10), 0xFFFF);
  set(ds::credit, 4321);
  testing::internal::CaptureStdout();
  mpsave_night();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string path = std::string(dir) + "/tag-003.qlmmp";
  EXPECT_NE(out.find("[mpsave] seat 1 has not joined: its human is not saved\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[mpsave] day 3 saved at frame 0: " + path + "\n"), std::string::npos) << out;
  const bytes f = read(path);
  mpsave_parts p{};
  char msg[200] = "";
  ASSERT_EQ(parts_of(f.data(), f.size(), &p, msg, sizeof msg), 1) << msg;
  const std::string desc(reinterpret_cast<const char*>(p.desc), p.desc_len);
  EXPECT_EQ(desc.rfind("{\"format\": 1, \"day\": 3, \"difficulty\": 2, \"files\": \"", 0), 0u) << desc;
  EXPECT_NE(desc.find(", \"fixes\": \"classic\", \"speed4\": 0, "), std::string::npos) << desc;
  EXPECT_NE(desc.find("\"humans\": [{\"station\": 1, \"out\": false, \"name\": \"Ann \\\"Q\\\" \\u0084\", "
                      "\"money\": -5}]}\n"),
            std::string::npos)
      << desc;
  ASSERT_EQ(p.humans_len, 3u + 631);
  EXPECT_EQ(p.humans[2], 1);
  EXPECT_EQ(p.humans[3], 1);
  // The human's blocks in their order: the credit sits 627 - 200 - 4 - 8 bytes in.
  const uint8_t* data = p.humans + 3 + 4;
  EXPECT_EQ(data[627 - 200 - 4 - 8] | data[627 - 200 - 4 - 8 + 1] << 8, 4321);
  EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
}

}  // namespace
