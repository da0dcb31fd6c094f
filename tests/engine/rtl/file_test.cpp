// The runtime's file natives over the emulated DOS and a real game folder: text-mode reads and
// writes (carriage returns, Ctrl-Z, line feeds), binary reads and writes, the open flags, and
// failures mapped to error numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dos.h"
#include "kit.h"
#include "runtime_fixture.h"
#include "app/natives.h"

namespace {

constexpr uint32_t kPathLin = 0x60000, kBufLin = 0x61000;

// Gives the emulated DOS a temporary folder for each test. Tests prepare and inspect files
// straight on the host through file() and content(), so text translation can only come from the
// native under test.
struct Files : Runtime {
  kit::TempDir dir{"rtlfile"};
  void SetUp() override {
    Runtime::SetUp();
    dos_init(dir.path.c_str(), "QLM_U.EXE");
  }
  void TearDown() override {
    // Handles 0 to 4 are the DOS standard ones and stay open. The rest are closed here because
    // some tests leave files open, and dir is destroyed only after TearDown.
    for (int h = 5; h < 64; ++h)
      if (handles[h] >= 0) dos_close(h);
  }
  void file(const std::string& name, const std::string& text) {
    ASSERT_TRUE(kit::write_file(dir.path / name, kit::bytes_of(text)));
  }
  std::string content(const std::string& name) {
    kit::Bytes b = kit::read_file(dir.path / name);
    return std::string(b.begin(), b.end());
  }
  static uint8_t* path(const std::string& name) {
    std::memcpy(M + kPathLin, name.c_str(), name.size() + 1);
    return M + kPathLin;
  }
  static uint8_t* buf() { return M + kBufLin; }
  static std::string got(uint16_t n) { return std::string(reinterpret_cast<char*>(buf()), n); }
  static uint16_t flags(uint16_t h) { return dg_word(uint16_t(ds::rt_file_flags + 2 * h)); }
  static int16_t err() { return dg_s16(ds::rt_errno); }
  static int16_t dos_err() { return dg_s16(ds::rt_dos_error); }
  static uint16_t open(const std::string& name, uint16_t access, uint16_t perm = 0x0180) {
    return rtl_open(path(name), access, perm);
  }
};

TEST_F(Files, ReadsTranslateTextAndLeaveBinaryAlone) {
  struct Read {
    uint16_t n;
    std::string want;
  };
  // Text reads drop carriage returns. When a block ends in one, the next byte is fetched as well:
  // 3 bytes asked of the third text give "AB" and the line feed, with the position at 4. At the
  // end of the file nothing follows, and a zero byte takes its place.
  struct Case {
    const char* name;
    std::string text;
    uint16_t access;
    std::vector<Read> reads;
    // After a Ctrl-Z it is the file length less the bytes from the Ctrl-Z to the end of the block
    // read. With all 5 bytes read that is 5 - 3 = 2, the Ctrl-Z itself; with 4 of 8 bytes read it
    // is 8 - 2 = 6.
    long pos_after;  // the file position after the reads
  } cases[] = {
      {"carriage return and line feed", "AB\r\nC", RT_O_RDONLY, {{5, "AB\nC"}, {5, ""}}, 5},
      {"lone carriage return dropped", "A\rB", RT_O_RDONLY, {{3, "AB"}}, 3},
      {"block ends in carriage return, line feed follows", "AB\r\nX", RT_O_RDONLY, {{3, "AB\n"}, {5, "X"}}, 5},
      {"carriage return at end of file", "AB\r", RT_O_RDONLY, {{3, std::string("AB\0", 3)}}, 3},
      {"ctrl-z ends the text", "AB\x1a" "CD", RT_O_RDONLY, {{5, "AB"}, {5, ""}, {5, ""}}, 2},
      {"ctrl-z counted from the file's end", "AB\x1a" "CDEFG", RT_O_RDONLY, {{4, "AB"}}, 6},
      {"binary verbatim", "AB\r\n\x1a", RT_O_RDONLY | RT_O_BINARY, {{9, "AB\r\n\x1a"}, {9, ""}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file("T.TXT", c.text);
    const uint16_t h = open("T.TXT", c.access);
    ASSERT_NE(h, 0xFFFF);
    for (const Read& r : c.reads) {
      // Filler, so bytes left by an earlier read cannot pass for this one's.
      std::memset(buf(), 0xEE, 16);
      EXPECT_EQ(rtl_read(h, buf(), r.n), r.want.size());
      EXPECT_EQ(got(uint16_t(r.want.size())), r.want);
    }
    int e = 0;
    // Asks DOS directly for the position, moving by 0 from the current one; rtl_lseek would also
    // clear the handle's Ctrl-Z mark.
    EXPECT_EQ(dos_lseek(h, 0, 1, &e), c.pos_after);
    EXPECT_EQ(rtl_close(h), 0);
  }
}

TEST_F(Files, CtrlZStopsReadsUntilASeek) {
  file("T.TXT", "AB\x1a" "CD");
  const uint16_t h = open("T.TXT", RT_O_RDONLY);
  EXPECT_EQ(rtl_read(h, buf(), 5), 2);
  // On an open handle this bit serves as the mark that a Ctrl-Z was met: reads return 0 while it
  // is set, and a seek clears it. Seeking to 3 steps over the Ctrl-Z at 2, so the rest becomes
  // readable.
  EXPECT_TRUE(flags(h) & RT_O_TRUNC);
  EXPECT_EQ(rtl_read(h, buf(), 5), 0);
  EXPECT_EQ(rtl_lseek(h, 3, 0), 3u);
  EXPECT_FALSE(flags(h) & RT_O_TRUNC);
  EXPECT_EQ(rtl_read(h, buf(), 5), 2);
  EXPECT_EQ(got(2), "CD");
}

TEST_F(Files, WritesStageTextAndCountInputBytes) {
  std::string plain(200, 'x'), lines;
  // 200 input bytes with 50 line feeds grow to 250 on disk in text mode, yet the write must report
  // 200.
  for (int i = 0; i < 50; ++i) lines += "ab\nc";
  struct Case {
    const char* name;
    std::string data;
    uint16_t access;
    std::string file;
  } cases[] = {
      {"text without line feeds", plain, RT_O_WRONLY | RT_O_CREAT | RT_O_TRUNC, plain},
      {"text line feeds become CR LF", lines, RT_O_WRONLY | RT_O_CREAT | RT_O_TRUNC, [&] {
         std::string s;
         for (char ch : lines) s += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
         return s;
       }()},
      {"binary verbatim", lines, RT_O_WRONLY | RT_O_CREAT | RT_O_TRUNC | RT_O_BINARY, lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse one file, so truncation matters: without it the 200 bytes of the binary case
    // would leave the last 50 of the previous 250.
    const uint16_t h = open("OUT.TXT", c.access);
    ASSERT_NE(h, 0xFFFF);
    std::memcpy(buf(), c.data.data(), c.data.size());
    EXPECT_EQ(rtl_write(h, buf(), uint16_t(c.data.size())), c.data.size());
    EXPECT_TRUE(flags(h) & RT_O_CHANGED);
    EXPECT_EQ(rtl_close(h), 0);
    EXPECT_EQ(content("OUT.TXT"), c.file);
  }
}

TEST_F(Files, ZeroAndAllOnesCountsDoNothing) {
  file("T.TXT", "hello");
  const uint16_t h = open("T.TXT", RT_O_RDWR);
  // Both counts return before any transfer: the cost is the same 16, and neither the content nor
  // the position changes.
  for (uint16_t n : {uint16_t(0), uint16_t(0xFFFF)}) {
    uint64_t t0 = T;
    EXPECT_EQ(rtl_read(h, buf(), n), 0);
    EXPECT_EQ(T - t0, 16u);
    t0 = T;
    EXPECT_EQ(rtl_write(h, buf(), n), 0);
    EXPECT_EQ(T - t0, 16u);
  }
  EXPECT_EQ(content("T.TXT"), "hello");
  int e = 0;
  EXPECT_EQ(dos_lseek(h, 0, 1, &e), 0);
}

TEST_F(Files, AppendWritesAtTheEnd) {
  file("LOG.TXT", "one");
  const uint16_t h = open("LOG.TXT", RT_O_WRONLY | RT_O_APPEND | RT_O_BINARY);
  std::memcpy(buf(), "two", 3);
  EXPECT_EQ(rtl_write(h, buf(), 3), 3);
  rtl_close(h);
  EXPECT_EQ(content("LOG.TXT"), "onetwo");
}

TEST_F(Files, OpenStoresTheAccessBitsItWasGiven) {
  struct Case {
    const char* name;
    bool exists;
    uint16_t access;
    // With no mode named, the text bit 0x4000 is added, so RT_O_RDONLY is stored as 0x4001; binary
    // is 0x8000. The three cases with RT_O_CREAT also carry 0x1000, and sharing bits stay: 0x4000
    // + 0x1000 + 0x0040 + 4 = 0x5044.
    uint16_t flags;
    const char* content_after;
  } cases[] = {
      {"read only, default text mode", true, RT_O_RDONLY, 0x4001, "old"},
      {"read and write, binary", true, RT_O_RDWR | RT_O_BINARY, 0x8004, "old"},
      {"create and truncate an existing file", true, RT_O_RDWR | RT_O_BINARY | RT_O_CREAT | RT_O_TRUNC, 0x9004, ""},
      {"create a new file", false, RT_O_WRONLY | RT_O_CREAT, 0x5002, ""},
      {"create a new file with sharing bits", false, RT_O_RDWR | RT_O_CREAT | 0x0040, 0x5044, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.path / "F.DAT");
    if (c.exists) file("F.DAT", "old");
    const uint16_t h = open("F.DAT", c.access);
    ASSERT_NE(h, 0xFFFF);
    EXPECT_EQ(flags(h), c.flags);
    EXPECT_EQ(rtl_close(h), 0);
    EXPECT_EQ(flags(h), 0xFFFF);
    EXPECT_EQ(content("F.DAT"), c.content_after);
  }
  // The low-level open always marks the handle binary.
  file("F.DAT", "x");
  const uint16_t h = rtl_dos_open(path("F.DAT"), RT_O_RDONLY | RT_O_TEXT | RT_O_CREAT);
  EXPECT_EQ(flags(h), 0xC001);
}

TEST_F(Files, FailuresSetTheErrorNumbers) {
  file("HERE.DAT", "x");
  struct Case {
    const char* name;
    uint16_t (*call)(Files&);
    // The DOS error is kept as it came and also mapped: 80, file exists, becomes 35, and 18, no
    // more files, becomes 2, the same as a missing file.
    int16_t err, dos_err;
    uint64_t cost;  // 0: not checked
  } cases[] = {
      {"open of a missing file", [](Files&) { return open("GONE.DAT", RT_O_RDONLY); }, 2, 2, 0},
      {"exclusive create of an existing file",
       [](Files&) { return open("HERE.DAT", RT_O_RDWR | RT_O_CREAT | RT_O_EXCL); }, 35, 80, 0},
      {"close of handle 20", [](Files&) { return rtl_close(20); }, 6, 6, 11 + 20 + 4},
      {"close of handle -1", [](Files&) { return rtl_close(0xFFFF); }, 6, 6, 9 + 20 + 4},
      {"close of a handle DOS does not know", [](Files&) { return rtl_close(9); }, 6, 6, 0},
      {"read of a closed handle",
       [](Files&) {
         // Handle 9 is not open, so its flags word is planted as for a text file open for reading.
         // The two writes below plant the binary and the text bit in turn.
         dg_set_word(ds::rt_file_flags + 2 * 9, 0x4001);
         return rtl_read(9, buf(), 4);
       },
       6, 6, 0},
      {"binary write to a closed handle",
       [](Files&) {
         dg_set_word(ds::rt_file_flags + 2 * 9, 0x8002);
         return rtl_write(9, buf(), 4);
       },
       6, 6, 0},
      {"text write to a closed handle",
       [](Files&) {
         dg_set_word(ds::rt_file_flags + 2 * 9, 0x4002);
         return rtl_write(9, buf(), 4);
       },
       6, 6, 0},
      {"seek on a closed handle", [](Files&) { return uint16_t(rtl_lseek(9, 0, 0)); }, 6, 6, 0},
      {"find without a match", [](Files&) { return rtl_findfirst(path("*.XYZ"), buf(), 0); }, 2, 18, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, since several expect the same numbers and a stale one would pass.
    dg_set_word(ds::rt_errno, 0);
    dg_set_word(ds::rt_dos_error, 0);
    const uint64_t t0 = T;
    EXPECT_EQ(c.call(*this), 0xFFFF);
    EXPECT_EQ(R.AX, 0xFFFF);
    if (c.cost) {
      EXPECT_EQ(T - t0, c.cost);
    }
    EXPECT_EQ(err(), c.err);
    EXPECT_EQ(dos_err(), c.dos_err);
  }
  EXPECT_EQ(rtl_lseek(9, 0, 0), 0xFFFFFFFFu) << "a failed seek is -1 in DX:AX";
}

TEST_F(Files, FindListsMatchingNamesInOrder) {
  file("b.rsc", "1");
  file("A.RSC", "22");
  file("c.txt", "3");
  std::vector<std::string> names;
  for (uint16_t r = rtl_findfirst(path("*.rsc"), buf(), 0); r == 0; r = rtl_findnext(buf())) {
    // The name sits at offset 30 of the DOS find record, zero-terminated. Both matches arrive in
    // upper case and sorted, though b.rsc was created first.
    names.emplace_back(reinterpret_cast<char*>(buf() + 30));
    EXPECT_EQ(R.CF, 0);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.RSC", "B.RSC"}));
  EXPECT_EQ(R.CF, 1);
}

}  // namespace
