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

#include "app/mpsave.h"
#include "core/ds_map.h"
#include "game/savegame.h"
#include "mpsave_file.h"
#include "../game/seats_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace mpfile;
using namespace seatfix;

// Each broken file has one deliberate defect, and the expected message shows which check catches
// it. The whole message is compared, so both its wording and the order of the checks are fixed
// here.
TEST(MpSave, CheckMessagesInOrder) {
  // Two ways to lose the last byte. Here it goes after assembly, so the humans' length still
  // announces 634 bytes with 633 left; in short_human it goes before, so the lengths agree and
  // only the record inside runs short.
  bytes cut = file(image(), humans(1));
  cut.pop_back();
  bytes short_human = humans(1);
  short_human.pop_back();
  bytes bad_magic = file(image(), humans(0));
  bad_magic[7] = '2';
  bytes big_desc = file(image(), humans(0));
  // This is the low byte of the description's length, so 3 becomes 255. A reader following the
  // lengths would then look for the image's length among the image's own 0x11 bytes.
  big_desc[8] = 0xFF;
  struct kase {
    const char* name;
    bytes f;
    const char* msg;  // "" = valid
  };
  // The limits are probed from both sides: 20 in the seventh count passes and 21 fails. For {201,
  // 0, 0} the body is 18 * 201 - 3600 = 18 bytes, which with the 12 byte header gives the 30 in
  // the message. The 4001 films (0x0FA1) are written as a bare header, because their 68418 byte
  // body would push the image past its own size limit; the count must therefore be refused before
  // the length is compared.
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
    // mpsave_check has to give the same verdict as parts_of for every case, valid or not.
    EXPECT_EQ(mpsave_check(k.f.data(), k.f.size(), msg, sizeof msg), ok) << k.name;
  }
  const bytes ok = file(image(), humans(2), "{\"day\": 3}\n");
  mpsave_parts p{};
  // A valid file must also be accepted when the caller passes no message buffer.
  ASSERT_EQ(parts_of(ok.data(), ok.size(), &p, nullptr, 0), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.desc), p.desc_len), "{\"day\": 3}\n");
  EXPECT_EQ(p.image_len, MPSAVE_IMAGE_MIN);
  // Three bytes of version and count, then for each human a 4 byte header (station, out, length)
  // and 627 bytes of data.
  EXPECT_EQ(p.humans_len, 3u + 2 * 631);
}

TEST(MpSave, JsonStringsAndTheDescriptionLimit) {
  char buf[MPSAVE_DESC_MAX + 1] = "";
  uint32_t pos = 0;
  jput_string(buf, &pos, "Ann \"A\" \\ \x84x\x1f", 40);
  EXPECT_STREQ(buf, "\"Ann \\\"A\\\" \\\\ \\u0084x\\u001f\"");
  pos = 0;
  jput_string(buf, &pos, "abcdef", 3);
  // The limit of 3 counts the text without its quotes. The buffer still held the longer first
  // string, so this also needs a terminator written behind the closing quote.
  EXPECT_STREQ(buf, "\"abc\"");
  pos = 0;
  // 5000 characters are offered; the position must stop exactly at the limit, which leaves the
  // buffer's one extra byte for the terminator.
  for (int i = 0; i < 500; ++i) jput(buf, &pos, "0123456789");
  EXPECT_EQ(pos, MPSAVE_DESC_MAX);
  EXPECT_EQ(std::strlen(buf), MPSAVE_DESC_MAX);
}

// Gives each test its own save folder. mkdtemp fills in the X's in place, so dir must be a
// writable array, and mp_save_dir is emptied again before the folder goes.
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
  // The day is part of the file's name, padded to three digits, so day 4 would have produced
  // exactly the path tested below.
  dg_set_word(ds::game_day, 4);
  mpsave_night();
  EXPECT_NE(access((std::string(dir) + "/tag-004.qlmmp").c_str(), F_OK), 0);
}

TEST_F(MpSaveNight, TheNightsFileWithTheHumansWhoJoined) {
  // Seats count from 0 and stations from 1: seat 0 plays station 1 and seat 1 station 2. Seat 1
  // never joins, so the night must report it and save a single human.
  seats_n = 2, seats_humans = 2, seat_cur = 0;
  seat_station[0] = 1, seat_station[1] = 2;
  dg_set_word(ds::game_day, 3);
  dg_set_word(ds::difficulty, 2);
  // Station 1's manager: a name with a quote and a byte beyond ASCII; cash -5.
  const char name[] = "Ann \"Q\" \x84";
  std::memcpy(host_addr(DGROUP_SEG, 0x7000), name, sizeof name);
  // The record starts with a far pointer to the name, the offset first and the segment in the next
  // word.
  dg_set_word(ds::player_record.at(1), 0x7000), dg_set_word(uint16_t(ds::player_record.at(1) + 2), DGROUP_SEG);
  // The cash is a 32 bit value written as two words, low word first: 0xFFFB and 0xFFFF together
  // make 0xFFFFFFFB, which is -5.
  dg_set_word(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), 0xFFFB), dg_set_word(uint16_t(ds::player_record.at(1) + 10), 0xFFFF);
  dg_set_dword(ds::credit, 4321);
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
  // rfind with position 0 matches only at the very start, so the order of these first fields is
  // fixed too.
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
  // Only the low word is compared, low byte first: 4321 is 0x10E1, stored as E1 10.
  EXPECT_EQ(data[627 - 200 - 4 - 8] | data[627 - 200 - 4 - 8 + 1] << 8, 4321);
  // No temporary file may stay behind beside the finished one.
  EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
}

// ---- loading at the start ----

// What the stand-in game_load saw, and whether it changes the day (a load that does not round trip).
uint32_t load_seen_len = 0;
bool load_seen_image = false;
bool load_changes_day = false;
bool load_refuses = false;
// The value of seat_clock_world at the moment the clock is stopped; -1 means that game_clock_stop
// was not called.
int clock_world_at_stop = -1;
bytes loaded_image;

// Runs mpsave_load_start against planted game routines that record their calls. The planted
// game_load reads nothing into the world: it notes what it was offered, so the world already in
// memory plays the loaded one. The planted functions capture nothing, hence the globals above,
// which SetUp resets for each test.
struct MpSaveLoad : MpSaveNight {
  void SetUp() override {
    MpSaveNight::SetUp();
    calls.clear();
    load_seen_len = 0, load_seen_image = false, load_changes_day = false, load_refuses = false;
    clock_world_at_stop = -1;
    plant<"cursor_hide">();
    plant<"figures_load_sprites">();
    plant<"figure_load_sprite_slot">();
    plant<"game_clock_start">();
    native_plant(rt::game_clock_stop.seg, rt::game_clock_stop.off, [] {  // game_clock_stop
      clock_world_at_stop = seat_clock_world;
      calls.push_back("game_clock_stop");
      stub_run<"", 16>(+[]() -> uint16_t { return 0; });
    }, 1);
    native_plant(rt::game_load.seg, rt::game_load.off, [] {  // game_load
      calls.push_back("game_load " + std::to_string(stub_word(4, 0)));
      load_seen_len = mp_load_len;
      load_seen_image = mp_load_buf && bytes(mp_load_buf, mp_load_buf + mp_load_len) == loaded_image;
      if (load_changes_day) dg_set_word(ds::game_day, 99);
      load_refused = load_refuses ? 1 : 0;
      stub_run<"", 16>(+[]() -> uint16_t { return 0; });
    }, 1);
    seats_n = 2, seats_humans = 2, seat_cur = 0;
    seat_station[0] = 1, seat_station[1] = 3;
    dg_set_word(ds::game_day, 6);
    // Taken after the day is set, so that the image and the memory agree on day 6.
    loaded_image = world();
  }
  // The savegame image of the world in memory.
  static bytes world() {
    bytes b(65536);
    // The buffer has room for the largest image and is then shrunk to the length the writer
    // returns.
    b.resize(mp_savegame_write(b.data(), 65536));
    return b;
  }
  void TearDown() override {
    // The environment and the load's globals outlive a test, so they are cleared here or the next
    // test would start as if a file were loaded.
    unsetenv("MPSAVE_CHECK");
    load_refused = 0;
    mp_loaded = 0;
    mp_load_data.clear();
    mp_load_size = 0;
    seed_opt = 0;
    MpSaveNight::TearDown();
  }
  // The file with human records for these stations and out bytes; station s's bytes are all s.
  void use(const std::vector<std::pair<int, int>>& records, const bytes& img) {
    bytes h;
    put16(h, 1);
    h.push_back(uint8_t(records.size()));
    for (auto [station, out] : records) {
      h.push_back(uint8_t(station)), h.push_back(uint8_t(out));
      put16(h, MPSAVE_HUMAN_BYTES);
      h.resize(h.size() + MPSAVE_HUMAN_BYTES, uint8_t(station));
    }
    const bytes f = file(img, h);
    mp_load_data.assign(f.begin(), f.end());
    mp_load_size = f.size();
  }
};

TEST_F(MpSaveLoad, TheWorldAndSeat0ComeFromTheFile) {
  dg_set_word(uint16_t(ds::figures.at(2) + 26), 2);  // station 3's manager needs sprite slot 24
  dg_set_far(ds::clock_acc, 1000);
  seed_opt = 5;
  // Taken again because the world was changed since SetUp; the round trip compares this image with
  // the memory written out anew.
  loaded_image = world();
  use({{1, 0}, {3, 1}}, loaded_image);
  const std::string bin = std::string(dir) + "/again.bin";
  setenv("MPSAVE_CHECK", bin.c_str(), 1);
  testing::internal::CaptureStdout();
  mpsave_load_start();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[mpsave] round trip: the same " + std::to_string(loaded_image.size()) +
                     " bytes\n[mpsave] loaded day 6, 2 humans\n");
  EXPECT_EQ(read(bin), loaded_image);
  ASSERT_GE(calls.size(), 6u);
  // The order matters: sprites are loaded only after game_load has run, and the clock is stopped
  // and started again last.
  EXPECT_EQ(names(), (std::vector<std::string>{"cursor_hide", "game_load", "figures_load_sprites",
                                               "figure_load_sprite_slot", "game_clock_stop", "game_clock_start"}));
  EXPECT_EQ(calls[1], "game_load 210");
  // The last argument is cut off before comparing; only the slot 24 and the figure 2 are checked.
  EXPECT_EQ(calls[3].substr(0, calls[3].rfind(' ')), "figure_load_sprite_slot 24 2");
  EXPECT_EQ(load_seen_len, loaded_image.size());
  EXPECT_TRUE(load_seen_image) << "game_load did not read the file's image";
  // The image is on offer only while game_load runs; afterwards the pointer and the length are
  // reset.
  EXPECT_EQ(mp_load_buf, nullptr);
  EXPECT_EQ(mp_load_len, 0u);
  EXPECT_EQ(clock_world_at_stop, 1);
  EXPECT_EQ(seat_clock_world, 0);
  // The clock's 1000 plus the seed option's 5.
  EXPECT_EQ(dg_far(ds::rand_base), 1005u);
  EXPECT_EQ(mp_loaded, 1);
  EXPECT_EQ(seat_out[0], 0);
  EXPECT_EQ(seat_out[1], 1);
  // Seat 0 sits on station 1, so the current player is 1, while its figure counts from 0.
  EXPECT_EQ(dg_word(ds::current_player), 1);
  EXPECT_EQ(dg_word(ds::own_figure), 0);
  EXPECT_EQ(dg_far(ds::current_player_record), uint32_t(DGROUP_SEG) << 16 | ds::player_record.at(1));
  EXPECT_EQ(dg_far(ds::credit), 0x01010101u) << "seat 0's private part was not applied";
  EXPECT_EQ(dg_word(ds::game_state), 2);

  // A joining seat's part: only a station the file holds.
  dg_set_far(ds::credit, 0);
  // Station 2 has no record in the file, so the call fails and must leave the credit untouched.
  EXPECT_FALSE(mpsave_apply_human(2));
  EXPECT_EQ(dg_far(ds::credit), 0u);
  EXPECT_TRUE(mpsave_apply_human(3));
  EXPECT_EQ(dg_far(ds::credit), 0x03030303u);
  // Two bytes elsewhere in the data segment take station 3's filler as well, so more than the
  // credit is applied.
  EXPECT_EQ(*host_addr(DGROUP_SEG, 0x2483), 3);
  EXPECT_EQ(*host_addr(DGROUP_SEG, 0x7247), 3);
  mp_loaded = 0;
  EXPECT_FALSE(mpsave_apply_human(3)) << "applied without a loaded file";
}

TEST_F(MpSaveLoad, ARoundTripThatDiffersSaysWhere) {
  use({{1, 0}, {3, 0}}, loaded_image);
  // Where the day word (99 after the load) lies in the image.
  dg_set_word(ds::game_day, 99);
  const bytes again = world();
  dg_set_word(ds::game_day, 6);
  // The expected offset is found by experiment: the same world is written once with day 99 and
  // once with day 6. The loop has no bound and ends because the two images differ in the day.
  size_t first = 0;
  while (again[first] == loaded_image[first]) ++first;
  setenv("MPSAVE_CHECK", "1", 1);
  load_changes_day = true;
  testing::internal::CaptureStdout();
  mpsave_load_start();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find('\n')), "[mpsave] round trip: " + std::to_string(again.size()) +
                                               " bytes written again, " + std::to_string(loaded_image.size()) +
                                               " loaded, the first difference at " + std::to_string(first));
  EXPECT_EQ(access((std::string(dir) + "/1").c_str(), F_OK), -1);
}

TEST_F(MpSaveLoad, AFileThatDoesNotFitEndsTheStartWithStatus2) {
  struct kase {
    const char* name;
    std::vector<std::pair<int, int>> records;
    bool bad_magic, refuse;
    const char* msg;
  };
  // The file's stations must be exactly those of the seats, here 1 and 3: none, too few or a
  // different one are all turned down. In the last case the file fits and the planted game_load
  // sets load_refused.
  const std::vector<kase> cases = {
      {"not a network savegame", {{1, 0}, {3, 0}}, true, false, "--mp-load: not a network game's savegame"},
      {"no humans", {}, false, false, "--mp-load: the savegame's humans are on other stations than --humans"},
      {"one human for two seats", {{1, 0}}, false, false,
       "--mp-load: the savegame's humans are on other stations than --humans"},
      {"another station", {{1, 0}, {2, 0}}, false, false,
       "--mp-load: the savegame's humans are on other stations than --humans"},
      {"refused by the game", {{1, 0}, {3, 0}}, false, true,
       "--mp-load: the savegame has more films, series or ads than this game"},
  };
  for (const kase& k : cases) {
    use(k.records, loaded_image);
    if (k.bad_magic) mp_load_data[0] = 'X';
    load_refuses = k.refuse;
    // The start exits the process, so it runs in a child; what it changes there does not reach the
    // next case.
    EXPECT_EXIT(mpsave_load_start(), ::testing::ExitedWithCode(2), std::string(k.msg) + "\n") << k.name;
  }
}

}  // namespace
