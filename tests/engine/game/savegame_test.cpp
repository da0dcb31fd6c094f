// Savegames on the test game's files: the walker both ways, the trailer, refusals of images that
// do not fit this game or are damaged, failed writes, the network image and the slot names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "save_image.h"

#include "ai/ai.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "core/options.h"
#include "game/clock.h"
#include "game/res.h"
#include "game/saverules.h"
#include "game/savegame.h"
#include "game_fixture.h"
#include "rtl/conv.h"
#include "rules/option_hooks.h"
#include "app/natives.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace {

using kit::Bytes;

// The text the screens' warning box was given.
std::string warning;

// The after-load steps as the engine ran them, in order (the binary is linked with --wrap for the
// three, tests/CMakeLists.txt: each is noted here and then run as it is).
std::vector<std::string> after_load;
const std::vector<std::string> kAfterLoad = {"speed4", "scripts", "rules"};

// The rules line a save carries for the test game's options with the fourth speed on.
const std::string kSpeed4Rules =
    "fixes=classic speed4=1 aiimp=0 credit=-1 terror=-1 rudar=0,0,0,0 offers=10 filmoffers=10 lots=10 sertop=0 "
    "scripts=0 adfit=0";

// Host writes end at limit bytes into any file while it lives (SIGXFSZ ignored, so a write past it
// fails with EFBIG instead of ending the run); as root too, which file modes would not stop.
struct FileSizeLimit {
  rlimit old{};
  struct sigaction old_action{};
  explicit FileSizeLimit(rlim_t limit) {
    struct sigaction ign{};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ign, &old_action);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit now = old;
    now.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &now);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &old_action, nullptr);
  }
};

// The engine test binary is linked with --wrap=write (tests/CMakeLists.txt): every write(2) the
// engine's code makes goes through __wrap_write, which passes it on unless fail_write armed it.
std::atomic<bool> write_armed{false};
pthread_t write_thread;
int write_calls, write_fail_at;
size_t write_failed_bytes;

// Runs f with the n-th write(2) of this thread failing as on a full disk (ENOSPC, nothing
// written); gives the byte count that write was asked for (0: f made fewer than n writes).
size_t fail_write(int n, const std::function<void()>& f) {
  write_thread = pthread_self();
  write_calls = 0, write_fail_at = n, write_failed_bytes = 0;
  write_armed = true;
  f();
  write_armed = false;
  return write_failed_bytes;
}

struct Save : ::testing::Test {
  // The savegame's services as the start installs them (the rules' own, the market's and the
  // computer players'), left installed as the start leaves them.
  void SetUp() override {
    gfix::setup_game();
    warning.clear();
    load_refused = save_refused = 0;
    mp_load_buf = nullptr;
    mp_load_len = 0;
    // The game's own rules: no save needs a rules line.
    fourth_speed_opt = ai_improve_opt = 0;
    rules_options_install();
    ai_improve_install();
    // The screens' warning box: the text it is given.
    native_plant(rt::ui_warning_str.seg, rt::ui_warning_str.off, +[] {
      stub_run<"ww", 0>(+[](uint16_t off, uint16_t seg) {
        warning.clear();
        for (uint8_t c; (c = host_read8(seg, off)) != 0; ++off) warning.push_back(char(c));
      });
    }, 1);
  }
  void TearDown() override {
    native_unplant_all();
    // A slot's load took that save's rules; a new game's puts the start's back for the tests after.
    testing::internal::CaptureStderr();
    saverules_apply(SAVE_RES_START, nullptr, 0);
    saverules_after_load();
    testing::internal::GetCapturedStderr();
    fourth_speed_opt = ai_improve_opt = 0;
    gfix::teardown_game();
    g_nfilms = 200;
    g_nseries = 50;
    g_nads = 50;
    g_nadoffers = g_nfilmoffers = g_nlots = 10;
  }
  static Bytes save(uint16_t r = 210) {
    game_save(r, 0);
    return gfix::resource(r);
  }
  static void load(uint16_t r, const Bytes& img) {
    gfix::set_resource(r, img);
    game_load(r, 0);
  }
  static Bytes dgroup() { return Bytes(g_dgroup, g_dgroup + DGROUP_SIZE); }
  // The data segment without the stream's own words (its heap block, position and mode), which
  // every walk sets.
  static Bytes dgroup_but_stream() {
    Bytes d = dgroup();
    std::fill(d.begin() + ds::save_buffer, d.begin() + ds::save_mode + 2, 0);
    return d;
  }
  // Random bytes; an image of them keeps what every image the game writes has (a station up to 3,
  // an animation rate that is not 0), else the load refuses it as damaged.
  static Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(rng());
    if (n >= SAVE_IMAGE_SIZE) {
      kit::put_u16(b, zorbel::kSaveStationAt, uint16_t(b[zorbel::kSaveStationAt] % 4));
      if (kit::get_u16(b, zorbel::kSaveAnimRateAt) == 0) kit::put_u16(b, zorbel::kSaveAnimRateAt, 1);
    }
    return b;
  }
  // An image as a save would give it back: the bytes the format keeps at zero cleared.
  static Bytes canonical(Bytes img) {
    for (int i = 0; i < 200; ++i) {
      uint8_t* e = &img[18 * i];
      e[2] = 0;
      e[4] &= 15;
      std::memset(e + 9, 0, 4);
    }
    for (int i = 0; i < 50; ++i) img[3600 + 41 * i + 34] &= 15;
    for (int i = 0; i < 50; ++i) img[5650 + 353 * i + 351] = img[5650 + 353 * i + 352] = 0;
    // Two rows lie inside the four bytes at 0x7245, which are loaded after them.
    img[28891] = img[36812];
    img[34636] = img[36813];
    return img;
  }
  static Bytes trailer(const Bytes& img) { return Bytes(img.begin() + SAVE_IMAGE_SIZE, img.end()); }
  static Bytes films_table() { return gfix::far_bytes(dg_far(ds::films_ptr), 201 * 23); }
};

TEST_F(Save, StartSavegameSavedAndLoadedBackLeavesTheDataSegmentAlone) {
  // The start-up loaded the init data, the texts and the tables; now the start savegame.
  ASSERT_EQ(gfix::far_bytes(dg_far(ds::player_record.at(1)), 8), kit::bytes_of(std::string_view("Marlene", 8)));
  game_load(SAVE_RES_START, 0);
  ASSERT_EQ(load_refused, 0);
  EXPECT_EQ(dg_word(ds::game_day), 0);  // the day before the first: the new game's day change counts it
  EXPECT_EQ(dg_word(ds::current_player), 1);
  EXPECT_EQ(dg_dword(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, cash))), 500000u);
  EXPECT_EQ(gfix::far_bytes(dg_far(ds::player_record.at(2)), 11), kit::bytes_of(std::string_view("Boris\0\0\0\0\0", 11)));
  const Bytes after_start = dgroup();
  const Bytes films = films_table();
  Bytes img = save(SAVE_RES_SLOT1);
  ASSERT_EQ(img.size(), SAVE_IMAGE_SIZE);
  EXPECT_EQ(dg_word(ds::save_failed), 0);
  EXPECT_EQ(img, canonical(gfix::resource(SAVE_RES_START)));
  // Anything else in every saved place, then the slot again.
  load(212, random_bytes(SAVE_IMAGE_SIZE, 7));
  ASSERT_NE(dgroup(), after_start);
  game_load(SAVE_RES_SLOT1, 0);
  EXPECT_EQ(load_refused, 0);
  // Every byte, even save_buffer, the stale pointer to the last walk's heap block: both loads take
  // a block of the image's size from the same heap, every block between them given back.
  EXPECT_EQ(dgroup(), after_start);
  EXPECT_EQ(films_table(), films);
}

// The game rewrites a station's transmitter totals (slot 0) only when its transmitters change, so
// every save of the test game carries them as the recalculation leaves them: a reach (the ad
// agency's cards divide by it) and the summed prices.
TEST_F(Save, SavesCarryTheTransmitterTotalsTheRecalculationGives) {
  gfix::start_maps();
  for (uint16_t r : {uint16_t(SAVE_RES_START), uint16_t(SAVE_RES_SLOT1), uint16_t(kit::kScreensSlotRes)}) {
    game_load(r, 0);
    ASSERT_EQ(load_refused, 0) << r;
    for (uint16_t p = 1; p <= 3; ++p) {
      const uint16_t slot0 = ds::transmitter_slot.at(p);
      const uint32_t price = dg_far(slot0), reach = dg_far(uint16_t(slot0 + 4));
      EXPECT_GT(int32_t(reach), 0) << "save " << r << " station " << p;
      transmitters_recalc(p);
      EXPECT_EQ(dg_far(slot0), price) << "save " << r << " station " << p;
      EXPECT_EQ(dg_far(uint16_t(slot0 + 4)), reach) << "save " << r << " station " << p;
    }
  }
}

// The safe's slot 10 holds the screens' state (the building in motion): loaded, the figures, the
// elevator's queue, the floors, the door index and the block of the building's words are the slot's
// bytes; saved and loaded back after another state, they are again.
TEST_F(Save, ScreensSlotComesBackThroughASave) {
  struct range {
    uint16_t ds;
    size_t at, len;  // in the image
  };
  const size_t figures = kit::kSaveFloors - 2 - 12 - 180;
  const range places[] = {{ds::figures.off, figures, 180},
                          {ds::elevator_queue.off, figures + 180, 12},
                          {ds::elevator_queue_count.off, figures + 192, 2},
                          {ds::floors.off, kit::kSaveFloors, 1708},
                          {ds::door_index.at(1), 25617, 104},
                          {ds::planner_day_offset.off, 25297, 240}};
  const auto state = [&] {
    Bytes b;
    for (const range& r : places) {
      const Bytes p = gfix::far_bytes(far_make(DGROUP_SEG, r.ds), uint32_t(r.len));
      b.insert(b.end(), p.begin(), p.end());
    }
    return b;
  };
  const Bytes slot = gfix::resource(kit::kScreensSlotRes);
  Bytes want;
  for (const range& r : places) want.insert(want.end(), slot.begin() + ptrdiff_t(r.at), slot.begin() + ptrdiff_t(r.at + r.len));
  game_load(kit::kScreensSlotRes, 0);
  ASSERT_EQ(load_refused, 0);
  EXPECT_EQ(dg_word(ds::game_day), 3);
  ASSERT_EQ(state(), want);
  save(213);
  ASSERT_EQ(save_refused, 0);
  game_load(SAVE_RES_START, 0);
  ASSERT_NE(state(), want);
  game_load(213, 0);
  ASSERT_EQ(load_refused, 0);
  EXPECT_EQ(state(), want);
}

TEST_F(Save, EveryImageByteComesBackThroughTheRecords) {
  const Bytes img = random_bytes(SAVE_IMAGE_SIZE, 11);
  load(212, img);
  ASSERT_EQ(load_refused, 0);
  EXPECT_EQ(save(213), canonical(img));
  // The places outside readers rely on.
  EXPECT_EQ(dg_word(ds::game_day), kit::get_u16(img, SAVE_AT_DAY));
  EXPECT_EQ(dg_word(ds::current_player), kit::get_u16(img, SAVE_AT_STATION));
  EXPECT_EQ(dg_far(ds::clock_acc), kit::get_u32(img, SAVE_AT_CLOCK));
  for (int s = 1; s <= 3; ++s) {
    EXPECT_EQ(dg_dword(uint16_t(ds::player_record.at(s) + offsetof(ds::player_rec, cash))), kit::get_u32(img, save_at_cash(s)));
    EXPECT_EQ(gfix::far_bytes(dg_far(ds::player_record.at(s)), 40),
              Bytes(img.begin() + save_at_manager(s), img.begin() + save_at_manager(s) + 40));
  }
}

TEST_F(Save, FlagBitsLeaveTheOtherBitsOfTheirBytes) {
  Bytes img = canonical(random_bytes(SAVE_IMAGE_SIZE, 3));
  img[4] = 0x0F;  // film 1: all four bits set
  uint8_t* rec = gfix::film(1);
  rec[6] = 0x5F;  // bits 5 and 7 clear
  rec[7] = 0xF0;
  load(212, img);
  EXPECT_EQ(rec[6], 0x5F | 0x20 | 0x80);
  EXPECT_EQ(rec[7], 0xF3);
  img[4] = 0;
  load(212, img);
  EXPECT_EQ(rec[6], 0x5F);
  EXPECT_EQ(rec[7], 0xF0);
}

TEST_F(Save, TrailerCarriesWhatTheOwnImageCannot) {
  struct Case {
    const char* name;
    uint16_t films, series, ads, adoffers, filmoffers, lots;
    int speed4;  // the fourth speed's option: the rules go with the save
    Bytes head;  // count words after "QLMX" and n
    size_t trailer_len;
  };
  const uint8_t rules = uint8_t(kSpeed4Rules.size());
  const Case cases[] = {
      {"own counts", 200, 50, 50, 10, 10, 10, 0, {}, 0},
      {"eleven ad offers", 200, 50, 50, 11, 10, 10, 0, {5, 0, 200, 0, 50, 0, 50, 0, 0, 0, 11, 0}, 16 + 7},
      {"one film more", 201, 50, 50, 10, 10, 10, 0, {3, 0, 201, 0, 50, 0, 50, 0}, 12 + 18},
      {"rules", 200, 50, 50, 10, 10, 10, 1, {8, 0, 200, 0, 50, 0, 50, 0, 0, 0, 10, 0, 10, 0, 10, 0, rules, 0},
       22 + kSpeed4Rules.size()},
      {"series and lots", 200, 52, 50, 10, 10, 12, 0, {7, 0, 200, 0, 52, 0, 50, 0, 0, 0, 10, 0, 10, 0, 12, 0},
       20 + 2 * 41 + 2 * 9},
  };
  for (const Case& c : cases) {
    g_nfilms = c.films, g_nseries = c.series, g_nads = c.ads;
    g_nadoffers = c.adoffers, g_nfilmoffers = c.filmoffers, g_nlots = c.lots;
    fourth_speed_opt = c.speed4;
    Bytes img = save();
    ASSERT_EQ(img.size(), SAVE_IMAGE_SIZE + c.trailer_len) << c.name;
    if (!c.trailer_len) continue;
    Bytes t = trailer(img);
    EXPECT_EQ(Bytes(t.begin(), t.begin() + 4), kit::bytes_of("QLMX")) << c.name;
    EXPECT_EQ(Bytes(t.begin() + 4, t.begin() + 4 + ptrdiff_t(c.head.size())), c.head) << c.name;
    if (c.speed4) {
      EXPECT_EQ(std::string(t.end() - ptrdiff_t(kSpeed4Rules.size()), t.end()), kSpeed4Rules) << c.name;
    }
  }
}

TEST_F(Save, StreamBlockSizeFollowsTheTrailer) {
  // Heads of three counts (12 bytes) with films, series and ads beyond the game's own.
  struct Case {
    uint16_t films, series, ads;
    int32_t trailer;
    uint32_t block;
  };
  const Case cases[] = {{200, 50, 50, 0, 40000},
                        {251, 650, 55, 25535, 65535},
                        {251, 650, 56, 25536, 63141},
                        {201, 730, 55, 27915, 65520}};
  for (const Case& c : cases) {
    g_nfilms = c.films, g_nseries = c.series, g_nads = c.ads;
    EXPECT_EQ(savegame_extra_size(), c.trailer);
    game_save(214, 0);
    ASSERT_EQ(dg_word(ds::save_failed), 0);
    // The stream's heap block (stale now, its header still in place): 8 bytes of header, rounded
    // up to paragraphs.
    const uint32_t buf = dg_far(ds::save_buffer);
    const uint32_t head = (buf >> 16) * 16 + uint16_t(buf) - 8;
    EXPECT_EQ(kit::get_u32(Bytes(M + head, M + head + 4), 0) & ~1u, (c.block + 23) & ~15u) << c.block;
    EXPECT_EQ(gfix::resource(214).size(), SAVE_IMAGE_SIZE + uint32_t(c.trailer));
  }
}

TEST_F(Save, SaveAbove64KIsRefusedAndWritesNothing) {
  g_nfilms = 202, g_nseries = 730, g_nads = 55;  // 27,933 bytes of trailer
  dg_set_word(ds::save_mode, 7);
  const uintmax_t size = gfix::first_file_size();
  game_save(215, 0);
  EXPECT_EQ(savegame_save_refused(), SAVE_REFUSED_COUNTS);
  EXPECT_EQ(dg_word(ds::save_failed), 1);
  EXPECT_EQ(dg_word(ds::save_mode), 7);
  EXPECT_FALSE(gfix::has_resource(215));
  EXPECT_EQ(gfix::first_file_size(), size);
  dg_set_word(ds::text_language, 1);
  savegame_refused_warning(1);
  EXPECT_EQ(warning, "Too many films, series or ads: the savegame does not fit in 64 KB, not saved.");
}

TEST_F(Save, FailedOrShortWritesAreFailuresAndTheOldSaveSurvives) {
  const Bytes old = save(216);
  ASSERT_EQ(old.size(), SAVE_IMAGE_SIZE);
  dg_set_word(ds::game_day, 77);  // a save now differs from the old one
  // The new place goes to the end of the first file: no byte of it, or only part of it.
  for (uintmax_t room : {uintmax_t(0), uintmax_t(1000), uintmax_t(SAVE_IMAGE_SIZE - 1)}) {
    {
      FileSizeLimit limit(gfix::first_file_size() + room);
      game_save(216, 0);
    }
    EXPECT_EQ(dg_word(ds::save_failed), 1) << room;
    EXPECT_EQ(gfix::resource(216), old) << room;
  }
  // The new place made whole, but the image's own write into it fails (a full disk): the save's
  // third host write, after the place's bytes and its directory entry.
  const size_t failed = fail_write(3, [] { game_save(216, 0); });
  EXPECT_EQ(failed, size_t(SAVE_IMAGE_SIZE)) << "the image's write, not the directory entry's";
  EXPECT_EQ(dg_word(ds::save_failed), 1);
  EXPECT_EQ(gfix::resource(216), old);  // in the file
  game_load(216, 0);                    // and in the running table
  EXPECT_EQ(dg_word(ds::game_day), kit::get_u16(old, SAVE_AT_DAY));
  dg_set_word(ds::game_day, 77);
  const Bytes now = save(216);
  EXPECT_EQ(dg_word(ds::save_failed), 0);
  EXPECT_EQ(kit::get_u16(now, SAVE_AT_DAY), 77);
}

TEST_F(Save, SaveWithoutHeapForItsStreamIsRefused) {
  const Bytes old = kit::bytes_of("the old save");
  gfix::set_resource(216, old);
  const uintmax_t size = gfix::first_file_size();
  // A heap that cannot grow by 40,000 bytes any more (no freed block of that size lies in it).
  dg_set_far(ds::rt_heap_end, dg_far(ds::rt_break) + (0x0800u << 16));
  game_save(216, 0);
  EXPECT_EQ(savegame_save_refused(), SAVE_REFUSED_MEMORY);
  EXPECT_EQ(dg_word(ds::save_failed), 1);
  EXPECT_EQ(gfix::first_file_size(), size);
  EXPECT_EQ(gfix::resource(216), old);
  struct Case {
    uint16_t language;
    const char* text;
  };
  for (const Case& c : {Case{0, "Zu wenig Speicher f\x81r den Spielstand: nicht gespeichert."},
                        Case{1, "Not enough memory for the savegame: not saved."}}) {
    dg_set_word(ds::text_language, c.language);
    savegame_refused_warning(1);
    EXPECT_EQ(warning, c.text);
  }
}

// A slot's load takes the save's rules (without any, the start's again), a new game's load the
// start's, a network load none; the after-load work runs with the rules then in force: a game saved
// at the fourth speed keeps it only where the fourth speed is on.
TEST_F(Save, RulesGoOnlyToSlotLoads) {
  dg_set_word(ds::game_speed, SPEED_FOURTH);
  fourth_speed_opt = 1;
  const Bytes with_rules = save();
  fourth_speed_opt = 0;
  const Bytes without = save(217);
  ASSERT_EQ(with_rules.size(), SAVE_IMAGE_SIZE + 22 + kSpeed4Rules.size());
  ASSERT_EQ(without.size(), SAVE_IMAGE_SIZE);
  const std::string took = "[save-rules] slot 1: the savegame's rules: " + kSpeed4Rules + "\n";
  struct Case {
    uint16_t r;
    const Bytes* img;
    bool net;
    int speed4;
    std::string said;
  };
  const Case cases[] = {{210, &with_rules, false, 1, took},
                        {43, &with_rules, false, 0, "[save-rules] a new game: the start's rules again\n"},
                        {210, &with_rules, false, 1, took},
                        {217, &without, false, 0, "[save-rules] slot 8: no rules in the savegame -- the start's again\n"},
                        {210, &with_rules, true, 0, ""}};
  for (const Case& c : cases) {
    after_load.clear();
    testing::internal::CaptureStderr();
    if (c.net) {
      mp_load_buf = c.img->data();
      mp_load_len = uint32_t(c.img->size());
      game_load(c.r, 0);
      mp_load_buf = nullptr;
    } else {
      load(c.r, *c.img);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.r;
    EXPECT_EQ(load_refused, 0);
    EXPECT_EQ(after_load, kAfterLoad) << c.r;
    EXPECT_EQ(fourth_speed_opt, c.speed4) << c.r;
    EXPECT_EQ(dg_word(ds::game_speed), c.speed4 ? SPEED_FOURTH : SPEED_FASTEST) << c.r;
  }
}

TEST_F(Save, MoreRecordsThanThisGameAreRefusedFewerComeFromTheTables) {
  g_nfilms = 230;
  for (uint16_t i = 201; i <= 230; ++i) gfix::film(i)[1] = uint8_t(i);
  Bytes img = save();
  ASSERT_EQ(img.size(), SAVE_IMAGE_SIZE + 12 + 30 * 18);
  Bytes table(251 * 23);
  for (int i = 0; i < 251 * 23; ++i) table[i] = uint8_t(i * 7);
  gfix::set_resource(201, table);
  g_nfilms = 250;
  for (uint16_t i = 201; i <= 250; ++i) gfix::film(i)[1] = 0;
  load(210, img);
  EXPECT_EQ(load_refused, 0);
  EXPECT_EQ(gfix::film(230)[1], 230);
  EXPECT_EQ(Bytes(gfix::film(231), gfix::film(251)), Bytes(table.begin() + 23 * 231, table.end()));

  g_nfilms = 220;
  // The after-load work runs after a refusal too: a game at the fourth speed, which is off, goes to
  // the fastest.
  dg_set_word(ds::game_speed, SPEED_FOURTH);
  const Bytes before = dgroup_but_stream();
  after_load.clear();
  load(210, img);
  EXPECT_EQ(load_refused, SAVE_REFUSED_COUNTS);
  EXPECT_EQ(after_load, kAfterLoad);
  EXPECT_EQ(dg_word(ds::game_speed), SPEED_FASTEST);
  dg_set_word(ds::game_speed, SPEED_FOURTH);
  EXPECT_EQ(dgroup_but_stream(), before);
  dg_set_word(ds::text_language, 1);
  savegame_refused_warning(0);
  EXPECT_EQ(warning, "This savegame has more films, series or ads than this game: not loaded.");
}

// Lots the image holds beyond this game's count go back to the market: a programme loses its
// seller and is on the market again, a computer player's bid goes back into its account, and the
// computer players' bids on those lots are dropped. With a count that holds them they stay lots.
TEST_F(Save, LotsBeyondThisGameGoBackToTheMarket) {
  g_nlots = 15;
  std::memset(g_lots_extra, 0, sizeof g_lots_extra);
  for (int i = 0; i < 18; ++i) g_lots_extra[i] = uint8_t(100 + i);  // lots 11 and 12
  const auto put_lot = [](int lot, int16_t programme, int32_t bid, int8_t bidder) {
    Bytes b(9);
    kit::put_u16(b, 0, uint16_t(programme));
    kit::put_u32(b, 2, uint32_t(bid));
    b[6] = uint8_t(bidder), b[7] = 1, b[8] = 2;
    std::memcpy(g_lots_extra + 9 * (lot - 11), b.data(), 9);
  };
  put_lot(13, 5, 7000, 2);   // film 5, station 2's bid (a computer player: station 1 plays)
  put_lot(14, 1003, 0, 0);   // series 3, no bid
  uint8_t* film = gfix::film(5);
  uint8_t* series = gfix::record(ds::series_ptr, sizeof(ds::series_rec), 3);
  const auto sell = [&] {
    film[offsetof(ds::film_rec, owner)] = 4, film[offsetof(ds::film_rec, flags)] &= uint8_t(~0x20);
    series[offsetof(ds::series_rec, owner)] = 5, series[offsetof(ds::series_rec, flags)] &= uint8_t(~0x20);
    // Station 3 bids on lots 4 and 14.
    const uint16_t list = ds::ai_bid_list.at(3);
    dg_set_word(ds::ai_bid_count.at(3), 2);
    dg_set_word(list, 4);
    dg_set_word(uint16_t(list + 6), 14);
  };
  sell();
  const Bytes img = save();
  const uint16_t account = uint16_t(ds::budget_plan.at(2) + offsetof(ds::budget_plan_rec, account) + 8);
  int32_t kept_account = 0;
  for (uint16_t lots : {15, 12}) {
    const bool back = lots == 12;
    sell();
    std::memset(g_lots_extra, 0, sizeof g_lots_extra);
    g_nlots = lots;
    load(210, img);
    ASSERT_EQ(load_refused, 0);
    EXPECT_EQ(Bytes(g_lots_extra, g_lots_extra + 18), Bytes(img.end() - 45, img.end() - 27)) << lots;
    EXPECT_EQ(film[offsetof(ds::film_rec, owner)], back ? 0 : 4) << lots;
    EXPECT_EQ(film[offsetof(ds::film_rec, flags)] & 0x20, back ? 0x20 : 0) << lots;
    EXPECT_EQ(series[offsetof(ds::series_rec, owner)], back ? 0 : 5) << lots;
    EXPECT_EQ(series[offsetof(ds::series_rec, flags)] & 0x20, back ? 0x20 : 0) << lots;
    EXPECT_EQ(dg_word(ds::ai_bid_count.at(3)), back ? 1 : 2) << lots;
    EXPECT_EQ(dg_word(ds::ai_bid_list.at(3)), 4) << lots;
    if (back) {
      EXPECT_EQ(dg_s32(account), kept_account + 7000);
    } else {
      kept_account = dg_s32(account);
    }
  }
}

TEST_F(Save, ImagesThatRunPastTheirEndAreRefused) {
  const Bytes good = save();
  g_nfilms = 230;
  const Bytes films = save();  // 30 films beyond the own 200
  g_nfilms = 240;
  auto head = [](Bytes img, uint16_t n) {
    img.resize(SAVE_IMAGE_SIZE);
    Bytes t = kit::bytes_of("QLMX");
    t.push_back(uint8_t(n));
    t.push_back(uint8_t(n >> 8));
    img.insert(img.end(), t.begin(), t.end());
    return img;
  };
  struct Case {
    const char* name;
    Bytes img;
    int verdict;
  };
  const Case cases[] = {
      {"empty", {}, SAVE_REFUSED_DAMAGED},
      {"short", Bytes(good.begin(), good.begin() + 1000), SAVE_REFUSED_DAMAGED},
      {"one byte short", Bytes(good.begin(), good.end() - 1), SAVE_REFUSED_DAMAGED},
      {"count words past the end", head(good, 40000), SAVE_REFUSED_DAMAGED},
      {"film section cut", Bytes(films.begin(), films.end() - 1), SAVE_REFUSED_DAMAGED},
      // Not an image the game wrote: a slot overwritten with zeros would divide by its animation
      // rate at the clock's start.
      {"zeros", Bytes(SAVE_IMAGE_SIZE, 0), SAVE_REFUSED_DAMAGED},
      {"station 4", [&] {
         Bytes b = good;
         kit::put_u16(b, zorbel::kSaveStationAt, 4);
         return b;
       }(), SAVE_REFUSED_DAMAGED},
      {"animation rate 0", [&] {
         Bytes b = good;
         kit::put_u16(b, zorbel::kSaveAnimRateAt, 0);
         return b;
       }(), SAVE_REFUSED_DAMAGED},
      {"n is 0", head(good, 0), 0},
      {"legacy films", [&] {
         Bytes b = good;
         b.insert(b.end(), 18 * 2 + 5, 1);
         return b;
       }(), 0},
      {"whole", films, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(savegame_image_verdict(c.img.data(), uint32_t(c.img.size())), c.verdict) << c.name;
    if (c.img.empty()) continue;  // an absent resource waits for its disk
    load(218, good);
    const Bytes before = dgroup_but_stream();
    load(219, c.img);
    EXPECT_EQ(load_refused, c.verdict) << c.name;
    if (!c.verdict) continue;
    EXPECT_EQ(dgroup_but_stream(), before) << c.name;
  }
  // The network path checks the same.
  mp_load_buf = films.data();
  mp_load_len = uint32_t(films.size() - 3);
  game_load(210, 0);
  mp_load_buf = nullptr;
  EXPECT_EQ(load_refused, SAVE_REFUSED_DAMAGED);
  // What the player is told, in either language.
  struct Text {
    uint16_t language;
    const char* text;
  };
  for (const Text& t : {Text{0, "Dieser Spielstand ist besch\x84" "digt: nicht geladen."},
                        Text{1, "This savegame is damaged: not loaded."}}) {
    dg_set_word(ds::text_language, t.language);
    savegame_refused_warning(0);
    EXPECT_EQ(warning, t.text);
  }
}

TEST_F(Save, NetworkImageIsASlotSaveWithoutRules) {
  std::vector<uint8_t> buf(0x10000);
  game_load(SAVE_RES_START, 0);
  Bytes slot = save();
  const uint64_t t0 = T;
  ASSERT_EQ(mp_savegame_write(buf.data(), uint32_t(buf.size())), SAVE_IMAGE_SIZE);
  EXPECT_EQ(T, t0);  // no clock charge
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + SAVE_IMAGE_SIZE), slot);
  EXPECT_EQ(mp_savegame_write(buf.data(), SAVE_IMAGE_SIZE - 1), 0u);

  // Rules were the only reason for a trailer: none here.
  fourth_speed_opt = 1;
  EXPECT_EQ(mp_savegame_write(buf.data(), 0x10000), SAVE_IMAGE_SIZE);
  EXPECT_EQ(rules_len, 0);

  g_nlots = 12;
  g_nfilms = 203;
  fourth_speed_opt = 0;
  slot = save();
  ASSERT_EQ(mp_savegame_write(buf.data(), 0x10000), slot.size());
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + ptrdiff_t(slot.size())), slot);
  EXPECT_EQ(mp_savegame_write(buf.data(), uint32_t(slot.size() - 1)), 0u);  // the image fits, the trailer not
  // And it loads like a slot.
  mp_load_buf = buf.data();
  mp_load_len = uint32_t(slot.size());
  game_load(210, 0);
  mp_load_buf = nullptr;
  EXPECT_EQ(load_refused, 0);
}

TEST_F(Save, SlotNames) {
  Bytes names(400, 0);
  for (int i = 0; i < 10; ++i)
    for (int k = 0; k < (i == 3 ? 40 : 5); ++k) names[40 * i + k] = uint8_t('A' + i);
  gfix::set_resource(SAVE_RES_NAMES, names);
  savegame_names_alloc(0);
  savegame_names_load();
  const uint32_t fourth = dg_far(ds::slot_names + 12);
  EXPECT_EQ(gfix::far_bytes(fourth, 41), [] {
    Bytes b(41, 'D');
    b[40] = 0;
    return b;
  }());
  gfix::set_resource(SAVE_RES_NAMES, Bytes(400, 0xEE));
  savegame_names_store();
  EXPECT_EQ(gfix::resource(SAVE_RES_NAMES), names);
  // A damaged file with a shorter resource 209: neither read nor written past it.
  gfix::set_resource(SAVE_RES_NAMES, Bytes(50, 'z'));
  savegame_names_load();
  EXPECT_EQ(gfix::far_bytes(dg_far(ds::slot_names + 4), 12), (Bytes{'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 0, 0}));
  savegame_names_store();
  EXPECT_EQ(gfix::resource(SAVE_RES_NAMES).size(), 50u);
}

}  // namespace

extern "C" ssize_t __real_write(int fd, const void* buf, size_t n);
extern "C" ssize_t __wrap_write(int fd, const void* buf, size_t n) {
  if (write_armed && pthread_equal(pthread_self(), write_thread) && ++write_calls == write_fail_at) {
    write_failed_bytes = n;
    errno = ENOSPC;
    return -1;
  }
  return __real_write(fd, buf, n);
}

// The after-load steps, noted and run (--wrap: the engine's calls of them come here).
extern "C" void __real__Z17speed4_after_loadv();
extern "C" void __real__Z22origscripts_after_loadv();
extern "C" void __real__Z20saverules_after_loadv();
extern "C" void __wrap__Z17speed4_after_loadv() {
  after_load.push_back("speed4");
  __real__Z17speed4_after_loadv();
}
extern "C" void __wrap__Z22origscripts_after_loadv() {
  after_load.push_back("scripts");
  __real__Z22origscripts_after_loadv();
}
extern "C" void __wrap__Z20saverules_after_loadv() {
  after_load.push_back("rules");
  __real__Z20saverules_after_loadv();
}
