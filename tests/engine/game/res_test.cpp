// The resource table, the disk-access bracket, loading resources and the heap glue, on the test
// game's resource files.
#include "res_fixture.h"

namespace {


// A test game whose files hold only the given resources (and the kit's data image).
kit::TestGame only(std::initializer_list<std::pair<int, kit::Bytes>> res) {
  kit::TestGame g = kit::build_test_game();
  g.source1 = {}, g.source2 = {};
  for (auto& [n, b] : res) g.source1.set(n, b);
  return g;
}

struct ResTable : GameRes {};

TEST_F(ResTable, ListPresentAndExists) {
  start(only({{1, kit::Bytes{1}}, {3, kit::Bytes{3, 3, 3}}, {599, kit::Bytes{9, 9}}}));
  rtl_res_open_all();
  uint8_t list[8] = {};
  EXPECT_EQ(cost([&] { EXPECT_EQ(res_list_present(dg_ptr(ds::res_present_list)), 0); }), 14u + 18u * 600);
  std::memcpy(list, dg_host(ds::res_present_list), 8);
  const uint16_t want[4] = {3, 1, 3, 599};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list[2 * i] | list[2 * i + 1] << 8, want[i]) << i;
  EXPECT_EQ(res_exists(3, 0), 3);
  EXPECT_EQ(res_exists(2, 0), 0xFFFF);  // empty entry: never 0
  EXPECT_EQ(res_exists(0, 0), 0xFFFF);
}

TEST_F(ResTable, AccessOpensAroundItselfOnlyWhenClosed) {
  const auto want = resource(201);
  std::vector<uint8_t> buf(want.size());
  // Closed files: opened for the access and closed again, at the opening's and closing's costs.
  const uint64_t closed = cost([&] { EXPECT_EQ(res_read(201, buf.data(), 0), want.size()); });
  EXPECT_EQ(buf, want);
  EXPECT_EQ(dg_word(ds::res_open_flag), 0);
  EXPECT_EQ(dg_word(ds::res_file_count), 0);
  // Open files (inside a bracket): only the routine's own cost and its file calls.
  rtl_res_open_all();
  const uint16_t h = res_entry_handle(201);
  const uint64_t calls = cost([&] {
    rtl_lseek(h, res_entry_offset(201), 0);
    rtl_read(h, buf.data(), uint16_t(want.size()));
  });
  std::fill(buf.begin(), buf.end(), 0);
  const uint64_t open = cost([&] { res_read(201, buf.data(), 0); });
  EXPECT_EQ(open, 64 + calls);
  EXPECT_EQ(buf, want);
  EXPECT_EQ(dg_word(ds::res_open_flag), 1);
  // Opening measured from closed files: an opening over open files closes them first.
  res_close_all(0);
  const uint64_t opening = cost([] { rtl_res_open_all(); });
  const uint64_t closing = cost([] { res_close_all(0); });
  EXPECT_EQ(closed, open + opening + closing);
  EXPECT_EQ(closing, 10u + 9 * 2 + 2 * cost([] { rtl_close(0); }));
  // Parts read from their offset within the resource.
  rtl_res_open_all();
  uint8_t part[5] = {};
  res_read_part(201, part, 23 * 5, 5, 0);
  EXPECT_TRUE(std::equal(part, part + 5, want.begin() + 23 * 5));
}

TEST_F(ResTable, CloseAllWithoutFilesOnlyClears) {
  dg_set_word(ds::res_open_flag, 1);
  EXPECT_EQ(cost([] { res_close_all(0); }), 10u);
  EXPECT_EQ(dg_word(ds::res_open_flag), 0);
  EXPECT_EQ(seat_res_depth, 0);
}

TEST_F(ResTable, WritesStayInsideTheResource) {
  start(only({{5, kit::Bytes{1, 2, 3, 4}}, {6, kit::Bytes{60, 61}}}));
  uint8_t src[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const size_t file_len = file("SOURCE1.RSC").size();
  auto res_bytes = [&](int n) {
    rtl_res_open_all();
    std::vector<uint8_t> b(res_entry_size(uint16_t(n)));
    res_read(uint16_t(n), b.data(), 0);
    res_close_all(0);
    return b;
  };
  struct {
    uint16_t within, count, written;
    std::vector<uint8_t> want5;
  } cases[] = {
      {0, 10, 4, {10, 11, 12, 13}},  // whole: cut to the length
      {3, 5, 1, {1, 2, 3, 10}},      // part: cut at the end
      {4, 3, 0, {1, 2, 3, 4}},       // part at the end: nothing
      {9, 3, 0, {1, 2, 3, 4}},
  };
  for (auto& c : cases) {
    start(only({{5, kit::Bytes{1, 2, 3, 4}}, {6, kit::Bytes{60, 61}}}));
    if (c.within == 0) {
      EXPECT_EQ(res_write(5, src, c.count, 0), c.written);
    } else {
      const uint32_t far = dg_ptr(0x9500);
      std::memcpy(far_host(far), src, 10);
      res_write_part(5, uint16_t(far), uint16_t(far >> 16), c.within, c.count, 0);
    }
    EXPECT_EQ(res_bytes(5), c.want5) << c.within;
    EXPECT_EQ(res_bytes(6), (std::vector<uint8_t>{60, 61}));
    EXPECT_EQ(file("SOURCE1.RSC").size(), file_len);
  }
}

struct DiskAccess : GameRes {};

TEST_F(DiskAccess, BalancedBracketsFromTheStartKeepFilesOpenAndClockRunning) {
  res_init();
  ASSERT_EQ(dg_word(ds::res_open_flag), 1);
  const uint16_t running = clock_running();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cost([] { disk_access_begin(7); }), 6u);
    EXPECT_EQ(dg_s16(ds::disk_idle), -1);
    EXPECT_EQ(seat_disk_depth[0], 1);
    EXPECT_TRUE(seat_disk_busy_now());
    EXPECT_EQ(seat_disk_busy, 1);
    EXPECT_FALSE(seat_res_busy());
    EXPECT_EQ(disk_access_end(7), 7);
    EXPECT_EQ(dg_word(ds::disk_idle), 0);
    EXPECT_FALSE(seat_disk_busy_now());
  }
  EXPECT_EQ(clock_running(), running);
  EXPECT_EQ(dg_word(ds::res_open_flag), 1);
}

// In a seat other than the world's the bracket leaves the game clock alone.
TEST_F(DiskAccess, AfterAnUnpairedEndEachPairOpensAndCloses) {
  res_init();
  seat_cur = 1;
  disk_access_end(0);  // lifts the counter to 1 and closes the files
  EXPECT_EQ(dg_word(ds::res_open_flag), 0);
  EXPECT_EQ(dg_word(ds::res_open_count), 0);
  const uint16_t running = clock_running();
  disk_access_begin(0);
  disk_access_begin(0);  // nested: no second opening
  EXPECT_EQ(dg_word(ds::res_open_flag), 1);
  EXPECT_EQ(seat_disk_depth[1], 2);
  EXPECT_FALSE(seat_disk_busy_now()) << "only seat 0's work counts";
  disk_access_end(0);
  EXPECT_EQ(dg_word(ds::res_open_flag), 1);
  disk_access_end(0);
  EXPECT_EQ(dg_word(ds::res_open_flag), 0);
  EXPECT_EQ(clock_running(), running);
  // Open files outside an acting bracket keep the scheduler from switching.
  rtl_res_open_all();
  EXPECT_TRUE(seat_res_busy());
}

TEST_F(DiskAccess, LoadsAndDiskMode) {
  res_init();
  const uint32_t p = res_load_raw(201, 0);
  EXPECT_EQ(bytes_at(p, resource(201).size()), resource(201));
  EXPECT_EQ(res_disk_mode(), 2);
  kit::TestGame g = game;
  g.source2.set(500, kit::Bytes{1});
  start(g);
  res_init();
  EXPECT_EQ(res_disk_mode(), 1);
}

// A resource the prompt cannot bring ends the run, named with its file: absent with no input to
// come, an entry that is there but empty (a damaged file, which no disk mends), or a prompt that
// would draw before the start-up has made the bitmaps it draws into (a script's clicks waiting).
TEST_F(DiskAccess, MissingResourceTheWaitCannotBringEndsNamingIt) {
  // Each death ends a process that removes the test folder on its way out: the files are written
  // again before each.
  auto fresh = [&](bool headless) {
    start(game);
    auto one = kit::read_file(dir() / "SOURCE1.RSC");
    zorbel::rsc_put_entry(one, 201, {(*zorbel::rsc_dir(one))[201].offset, 0});
    kit::write_file(dir() / "SOURCE1.RSC", one);
    res_init();
    host_headless = headless;
    script_path.clear();
  };
  uint8_t u[2];
  fresh(true);
  EXPECT_EXIT(res_query_wait(400, u, 0), ::testing::ExitedWithCode(1),
              "\\[res\\] resource 400 is in none of the game's resource files \\(SOURCE1.RSC, SOURCE2.RSC\\)");
  fresh(true);
  EXPECT_EXIT(res_query_wait(201, u, 0), ::testing::ExitedWithCode(1),
              "\\[res\\] SOURCE1.RSC is damaged: resource 201 is empty");
  fresh(false);
  EXPECT_EXIT(res_query_wait(201, u, 0), ::testing::ExitedWithCode(1), "SOURCE1.RSC is damaged: resource 201 is empty");
  fresh(false);
  EXPECT_EXIT(res_query_wait(400, u, 0), ::testing::ExitedWithCode(1),
              "resource 400 is in none(.|\n)*the game cannot go on without resource 400");
}

struct HeapGlue : GameRes {};

// Without heap room the game would read and unpack through a null pointer, over the interrupt
// vectors: a raw load gives 0 and reads nothing, a bank load stops naming the size.
TEST_F(HeapGlue, LoadsWithoutHeapRoomLeaveLowMemoryAlone) {
  res_init();
  dg_set_far(ds::rt_heap_end, dg_far(ds::rt_break) + (0x0010u << 16));
  const std::vector<uint8_t> low(M, M + 0x2000);
  EXPECT_EQ(res_load_raw(201, 0), 0u);
  EXPECT_TRUE(std::equal(low.begin(), low.end(), M));
  EXPECT_EXIT(res_load(kit::kFigureBankFirst), ::testing::ExitedWithCode(3), "res_load: the game heap has no room for");
}

TEST_F(HeapGlue, FreePtrZeroesTheVariable) {
  const uint32_t p = mem_calloc(10, 2);
  dg_set_far(0x9600, p);
  mem_free_ptr(dg_host(0x9600));
  EXPECT_EQ(dg_far(0x9600), 0u);
}

TEST_F(HeapGlue, BankFixupPointsEachPictureAtItsPixels) {
  const uint32_t bank = mem_calloc(200, 1);
  // Count 0 (and negative): nothing changes.
  for (uint16_t count : {uint16_t(0), uint16_t(0xFFFF)}) {
    far_set_word(bank, 0, count);
    const auto before = bytes_at(bank, 40);
    EXPECT_EQ(cost([&] { sprite_bank_fixup(bank); }), 29u);
    EXPECT_EQ(bytes_at(bank, 40), before);
  }
  far_set_word(bank, 0, 2);
  far_set_word(bank, 2, 2), far_set_word(bank, 4, 3);    // 2 columns x 3 rows = 48 bytes
  far_set_word(bank, 10, 1), far_set_word(bank, 12, 1);  // 8 bytes
  EXPECT_EQ(cost([&] { sprite_bank_fixup(bank); }), 29u + 2 * 17);
  EXPECT_EQ(far_far(bank, 6), far_plus(bank, 18));
  EXPECT_EQ(far_far(bank, 14), far_plus(bank, 18 + 48));
}

TEST_F(HeapGlue, FigureStrideIsSignedAndTruncates) {
  struct {
    uint16_t a, b, w, flag, want;
  } cases[] = {{4, 4, 304, 1, 304}, {4, 4, 304, 0, 152}, {0xFFFF, 0, 3, 0, 0}, {0xFFFD, 0, 3, 0, 0xFFFF}};
  for (auto& c : cases) {
    dg_set_word(ds::figure_size_a, c.a), dg_set_word(ds::figure_size_b, c.b);
    EXPECT_EQ(figure_sprite_stride(c.w, c.flag), c.want) << c.a << " " << c.w;
  }
}

struct FigureSlots : GameRes {
  void SetUp() override {
    GameRes::SetUp();
    if (HasFatalFailure()) return;
    res_init();
    dg_set_word(ds::figure_size_a, 4), dg_set_word(ds::figure_size_b, 4);  // 304 bytes a picture
    dg_set_far(ds::figure_sprites, mem_calloc(482 + 6 * 10 * 304, 1));
    dg_set_word(ds::own_figure, 1);
  }
  static uint8_t slot_pixel(int slot, int pic) {
    return far_host(dg_far(ds::figure_sprites))[482 + (slot * 10 + pic) * 304];
  }
};

TEST_F(FigureSlots, LoadOnlyWhatChangedAndTheEventFigure) {
  dg_set_word(ds::npc_event_kind, 3);
  dg_set_word(uint16_t(ds::figures + 30 * 1 + 26), 2);  // the own figure (slot 1) in its second dress
  figures_load_sprites();
  const int want[6] = {17, 24, 19, 20, 21, 22};
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(dg_word(uint16_t(ds::figure_slot_set + 2 * s)), want[s]) << s;
    EXPECT_EQ(slot_pixel(s, 0), want[s]) << s;  // column 0 of each picture names its set
    EXPECT_EQ(slot_pixel(s, 9), want[s]) << s;
  }
  // Again: no resource is loaded, only the routine's and the slots' own costs.
  const uint64_t again = cost([] { figures_load_sprites(); });
  EXPECT_EQ(again, 38u + 3 * 26 + 6 * (65 + 41));
  // Without an event the sixth slot keeps its pictures.
  dg_set_word(ds::npc_event_kind, 0);
  figures_load_sprites();
  EXPECT_EQ(dg_word(uint16_t(ds::figure_slot_set + 10)), 22);
}

TEST_F(FigureSlots, BothBankLoadsGiveTheSameBank) {
  const uint32_t a = res_load(kit::kFigureBankFirst), b = res_load0(kit::kFigureBankFirst);
  EXPECT_EQ(far_word(a), 10);
  EXPECT_EQ(bytes_at(far_plus(a, 82), 10 * 304), bytes_at(far_plus(b, 82), 10 * 304));
  for (uint16_t i = 0; i < 10; ++i) {  // the same sizes, each picture's pointer into its own bank
    EXPECT_EQ(far_word(a, uint16_t(2 + 8 * i)), far_word(b, uint16_t(2 + 8 * i)));
    EXPECT_EQ(far_far(a, uint16_t(6 + 8 * i)) - a, far_far(b, uint16_t(6 + 8 * i)) - b);
  }
}

}  // namespace
