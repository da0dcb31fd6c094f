// The resource natives over real game folders: every "*.rsc" file merged into the index in
// case-insensitive name order (the shared overlay cases), the seats' save slots, the refusal of
// files beyond the handle list, files that fail to open or read short, and storing a resource.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/dos.h"
#include "kit.h"
#include "rtl/rtl.h"
#include "runtime_fixture.h"
#include "app/natives.h"

namespace {

constexpr uint16_t kIndexSeg = 0x7000;

struct IndexEntry {
  uint16_t h, len;
  uint32_t off;
  bool absent() const { return h == 0 && len == 0 && off == 0; }
};

struct Res : Runtime {
  std::unique_ptr<kit::TempDir> dir;
  void SetUp() override {
    Runtime::SetUp();
    native_unplant_all();
    R.SS = 0x5000, R.SP = 0xFF00;
    // A far heap for the directory buffer.
    heap_as_started(0x8000, far_make(0x9000, 0));
    fresh_folder();
    dg_set_far(ds::res_index_ptr, uint32_t(kIndexSeg) << 16);
    std::memset(M + kIndexSeg * 16, 0xAA, 4800);
  }
  void TearDown() override {
    native_unplant_all();
    seats_humans = 0;
    for (int h = 5; h < 64; ++h)
      if (handles[h] >= 0) dos_close(h);
  }
  void fresh_folder() {
    for (int h = 5; h < 64; ++h)
      if (handles[h] >= 0) dos_close(h);
    dir = std::make_unique<kit::TempDir>("rtlres");
    dos_init(dir->path.c_str(), "QLM_U.EXE");
  }
  void file(const std::string& name, const kit::Bytes& b) { ASSERT_TRUE(kit::write_file(dir->path / name, b)); }
  kit::Bytes bytes(const std::string& name) { return kit::read_file(dir->path / name); }
  static IndexEntry entry(int n) {
    const uint16_t o = uint16_t(8 * n);
    return {rw(kIndexSeg, o), rw(kIndexSeg, uint16_t(o + 2)),
            uint32_t(rw(kIndexSeg, uint16_t(o + 6))) << 16 | rw(kIndexSeg, uint16_t(o + 4))};
  }
  // The name of the host file behind an emulated DOS handle.
  static std::string file_of(uint16_t h) {
    if (h >= 64 || handles[h] < 0) return "";
    char link[64], target[1024] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", handles[h]);
    if (readlink(link, target, sizeof target - 1) < 0) return "";
    return std::filesystem::path(target).filename().string();
  }
  static kit::Bytes read_entry(const IndexEntry& e) {
    kit::Bytes b(e.len);
    if (e.len && pread(handles[e.h], b.data(), e.len, e.off) != e.len) return {};
    return b;
  }
  static uint16_t handle(int i) { return dg_word(uint16_t(ds::res_handles + 2 * i)); }
};

TEST_F(Res, OverlayCasesMergeInNameOrder) {
  for (const kit::OverlayCase& c : kit::read_overlay_cases(ZORBEL_SOURCE_DIR "/tests/vectors/rsc_overlay.txt")) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    for (const auto& [name, data] : c.files) file(name, data);
    std::memset(M + kIndexSeg * 16, 0xAA, 4800);
    rtl_res_open_all();
    EXPECT_EQ(dg_word(ds::res_open_flag), 1);
    EXPECT_EQ(seat_res_depth, 0);
    EXPECT_EQ(dg_far(ds::heap_first_block), 0u) << "the directory buffer is given back";
    for (const kit::OverlayExpect& x : c.expects) {
      SCOPED_TRACE(x.n);
      const IndexEntry e = entry(x.n);
      if (x.absent) {
        EXPECT_TRUE(e.absent());
        continue;
      }
      EXPECT_EQ(file_of(e.h), x.file);
      EXPECT_EQ(read_entry(e), x.bytes);
    }
  }
  ASSERT_FALSE(kit::read_overlay_cases(ZORBEL_SOURCE_DIR "/tests/vectors/rsc_overlay.txt").empty());
}

TEST_F(Res, WithoutHeapRoomTheDirectoriesStillMerge) {
  dg_set_far(ds::rt_heap_end, far_make(0x8000, 0));
  kit::Rsc a;
  a.set(5, "five");
  file("SOURCE1.RSC", a.image());
  const kit::Bytes low(M, M + 0x1000);
  rtl_res_open_all();
  EXPECT_EQ(read_entry(entry(5)), kit::bytes_of("five"));
  EXPECT_EQ(kit::Bytes(M, M + 0x1000), low) << "no directory read to address 0";
}

TEST_F(Res, ReopeningClosesTheFilesItHeld) {
  kit::Rsc a;
  a.set(5, "five");
  file("SOURCE1.RSC", a.image());
  rtl_res_open_all();
  const uint16_t first = handle(0);
  rtl_res_open_all();
  EXPECT_EQ(dg_word(ds::res_file_count), 1);
  EXPECT_EQ(handle(0), first) << "the closed handle is free for the new open";
  EXPECT_EQ(read_entry(entry(5)), kit::bytes_of("five"));
}

TEST_F(Res, HumanSeatsLeaveTheirSaveSlotsOut) {
  kit::Rsc a;
  for (int n = 209; n <= 220; ++n) a.set(n, "save" + std::to_string(n));
  file("SOURCE1.RSC", a.image());
  for (int humans : {0, 2}) {
    SCOPED_TRACE(humans);
    seats_humans = humans;
    rtl_res_open_all();
    for (int n = 209; n <= 220; ++n) EXPECT_EQ(entry(n).absent(), humans && n >= 211 && n <= 219) << n;
  }
}

TEST_F(Res, FilesBeyondTheHandleListAreRefused) {
  for (int i = 0; i <= RES_HANDLES_MAX; ++i) {
    kit::Rsc r;
    char text[24], name[24];
    std::snprintf(text, sizeof text, "r%d", i);
    r.set(100 + i, text);
    std::snprintf(name, sizeof name, "R%02d.RSC", i);
    file(name, r.image());
  }
  for (int i = 0; i < 64; ++i) dg_set_word(uint16_t(ds::rt_exit_table + 2 * i), 0x5A5A);
  testing::internal::CaptureStderr();
  rtl_res_open_all();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(dg_word(ds::res_file_count), RES_HANDLES_MAX);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(dg_word(uint16_t(ds::rt_exit_table + 2 * i)), 0x5A5A);
  EXPECT_NE(err.find("R10.RSC is not used"), std::string::npos) << err;
  EXPECT_EQ(file_of(entry(109).h), "R09.RSC");
  EXPECT_TRUE(entry(110).absent());
}

TEST_F(Res, AFileThatFailsOrReadsShortMergesOnlyWhatItRead) {
  kit::Rsc a, c;
  a.set(5, "aaa");
  a.set(500, "late");
  c.set(7, "ccc");
  file("A.RSC", a.image());
  // B.RSC holds only ten directory entries, the second of them present.
  kit::Bytes b(60, 0);
  kit::put_u32(b, 6, 50);
  kit::put_u16(b, 10, 4);
  std::memcpy(b.data() + 50, "bbbb", 4);
  file("B.RSC", b);
  file("C.RSC", c.image());
  // Every DOS handle above 6 is taken: A and B open, C does not.
  for (int h = 7; h < 64; ++h) handles[h] = 0;
  rtl_res_open_all();
  for (int h = 7; h < 64; ++h) handles[h] = -1;
  EXPECT_EQ(dg_word(ds::res_file_count), 3);
  EXPECT_EQ(handle(2), 0xFFFF);
  EXPECT_EQ(file_of(entry(5).h), "A.RSC");
  EXPECT_EQ(file_of(entry(500).h), "A.RSC") << "B's short directory must not re-merge A's entries";
  EXPECT_EQ(file_of(entry(1).h), "B.RSC");
  EXPECT_EQ(read_entry(entry(1)), kit::bytes_of("bbbb"));
  EXPECT_TRUE(entry(7).absent()) << "C could not be opened";
}

struct ResCreate : Res {
  kit::Rsc s1, s2;
  void SetUp() override {
    Res::SetUp();
    s1.set(43, "start");
    s1.set(212, "old save");
    s2.set(44, "other");
    s2.set(213, "second file's");
    file("SOURCE1.RSC", s1.image());
    file("SOURCE2.RSC", s2.image());
  }
};

TEST_F(ResCreate, StoresIntoAClosedSetAndReadsBack) {
  const size_t old_size = bytes("SOURCE1.RSC").size();
  // The reserved bytes are whatever lies below the caller's stack.
  for (int i = 0; i < 16; ++i) wb(R.SS, uint16_t(R.SP - 10 + i), uint8_t(0x40 + i));
  dg_set_word(ds::res_open_flag, 0);
  EXPECT_EQ(rtl_res_create(212, 16), 16);
  EXPECT_EQ(dg_word(ds::res_open_flag), 0) << "closed again";
  EXPECT_EQ(handles[5], -1);
  kit::Bytes f = bytes("SOURCE1.RSC");
  ASSERT_EQ(f.size(), old_size + 16);
  EXPECT_EQ(kit::get_u32(f, 1272), old_size);
  EXPECT_EQ(kit::get_u16(f, 1276), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[old_size + i], 0x40 + i);
  IndexEntry e = entry(212);
  EXPECT_EQ(e.len, 16);
  EXPECT_EQ(e.off, old_size);

  // The caller writes the real bytes through the index, then a reopen finds them.
  rtl_res_open_all();
  e = entry(212);
  std::memcpy(M + 0x62000, "the new savegame", 16);
  rtl_lseek(e.h, e.off, 0);
  EXPECT_EQ(rtl_write(e.h, M + 0x62000, 16), 16);
  rtl_res_open_all();
  EXPECT_EQ(read_entry(entry(212)), kit::bytes_of("the new savegame"));
  EXPECT_EQ(read_entry(entry(43)), kit::bytes_of("start"));
}

TEST_F(ResCreate, GivenBytesAreOnDiskBeforeTheDirectoryNamesThem) {
  // A savegame makes its place with the image itself: once the entry names the new place, the
  // file already holds the whole save there, so a process killed before the second write loses
  // nothing. The entry goes out in one write; the clock is charged as for the game's own create.
  for (int i = 0; i < 16; ++i) wb(R.SS, uint16_t(R.SP - 10 + i), uint8_t(0x40 + i));
  rtl_res_open_all();
  const uint64_t t0 = T;
  ASSERT_EQ(rtl_res_create(213, 16), 16);
  const uint64_t own = T - t0;
  // The game's create of 16 bytes into an open set, its directory entry in two writes.
  EXPECT_EQ(own, 293u);
  const kit::Bytes image = kit::bytes_of("the new savegame");
  const uint64_t t1 = T;
  ASSERT_EQ(rtl_res_create_with(212, 16, image.data()), 16);
  EXPECT_EQ(T - t1, own);
  const kit::Bytes f = bytes("SOURCE1.RSC");
  const uint32_t at = kit::get_u32(f, 1272);
  ASSERT_EQ(kit::get_u16(f, 1276), 16);
  EXPECT_EQ(kit::Bytes(f.begin() + at, f.begin() + at + 16), image);
}

TEST_F(ResCreate, AlwaysAppendsToTheFirstFile) {
  rtl_res_open_all();
  EXPECT_EQ(rtl_res_create(213, 4), 4);
  EXPECT_EQ(file_of(entry(213).h), "SOURCE1.RSC");
  EXPECT_EQ(dg_word(ds::res_open_flag), 1) << "left open as found";
  rtl_res_open_all();
  EXPECT_EQ(file_of(entry(213).h), "SOURCE2.RSC") << "the later file's entry wins again";
}

TEST_F(ResCreate, AFailedWriteKeepsTheOldResource) {
  rtl_res_open_all();
  const IndexEntry before = entry(212);
  const kit::Bytes file_before = bytes("SOURCE1.RSC");
  // A full disk: the file cannot grow, though its directory can still be rewritten in place.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit full = old;
  full.rlim_cur = file_before.size();
  auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  const uint16_t r = rtl_res_create(212, 8);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, xfsz);
  EXPECT_NE(r, 8);
  EXPECT_EQ(bytes("SOURCE1.RSC"), file_before) << "the slot still names the old save";
  const IndexEntry after = entry(212);
  EXPECT_EQ(after.off, before.off);
  EXPECT_EQ(after.len, before.len);
  EXPECT_EQ(read_entry(after), kit::bytes_of("old save"));
}

TEST_F(ResCreate, RefusesNumbersOutsideTheDirectory) {
  rtl_res_open_all();
  const kit::Bytes before = bytes("SOURCE1.RSC");
  EXPECT_NE(rtl_res_create(600, 4), 4);
  EXPECT_NE(rtl_res_create(0xFFFF, 4), 4);
  EXPECT_EQ(bytes("SOURCE1.RSC"), before);
}

}  // namespace
