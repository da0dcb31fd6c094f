/*
 * Checks the emulated DOS against a real temporary folder, by direct dos_* calls and by INT 21h
 * with its arguments in the registers R and the memory M. Each test starts from a fresh machine
 * with dos_init pointed at its own folder. Within a test the order of calls matters, because open
 * handles, file positions, the running search and registers carry over from one call to the next.
 * The later tests build resource files, let the engine tidy or hash them, and compare the result
 * with files read back or a hash worked out separately.
 */
#include <filesystem>
#include <string>

#include "fixture.h"
#include "kit.h"
#include "state_hash.h"

namespace fs = std::filesystem;

namespace {

// The base SetUp must run first: it resets the machine and its memory, and dos_init then sets DOS
// up on top of that for this folder.
struct Dos : Devices {
  kit::TempDir dir{"dos"};
  void SetUp() override {
    Devices::SetUp();
    dos_init(dir.path.c_str(), "QLM.EXE");
  }
  // The handle table is global and outlives a test. Files left open here would push up the numbers
  // in later tests, which expect the first handle to be 5.
  void TearDown() override {
    for (int h = 5; h < 64; ++h)
      if (handles[h] >= 0) dos_close(h);
  }
  void file(const std::string& name, std::string_view content) {
    kit::write_file(dir.path / name, kit::bytes_of(content));
  }
  // A DOS name placed in emulated memory at 0900:0000 for INT 21h.
  void name_in_m(const char* s) {
    // Segment 900 times 16 gives linear 9000. DS stays at 900 afterwards, so a later DX of 100
    // addresses M + 0x9100.
    std::strcpy(reinterpret_cast<char*>(M + 0x9000), s);
    R.DS = 0x900;
    R.DX = 0;
  }
  // The default DTA is at offset 80h of the program prefix (segment 1A0), which is linear 1A80,
  // and the found name starts 30 bytes into it. This helper is of no use once a test has moved the
  // DTA.
  std::string dta_name() const { return reinterpret_cast<const char*>(M + 0x1A80 + 30); }
};

TEST_F(Dos, NamesMapIntoTheGameFolderIgnoringCaseAndDirectories) {
  file("SOURCE1.RSC", "x");
  char p[1200];
  // With a last argument of 1 the file must exist and is matched whatever its case. With 0 a
  // missing file is accepted and gets an upper-case name.
  ASSERT_EQ(host_path("c:\\games\\Source1.rsc", p, sizeof p, 1), 1);
  EXPECT_EQ(std::string(p), (dir.path / "SOURCE1.RSC").string());
  EXPECT_EQ(host_path("save.tmp", p, sizeof p, 1), 0);
  ASSERT_EQ(host_path("save.tmp", p, sizeof p, 0), 1);
  EXPECT_EQ(std::string(p), (dir.path / "SAVE.TMP").string());
  // Nothing leaves the folder: directories are dropped, a name of dots is no name.
  ASSERT_EQ(host_path("..\\../evil.txt", p, sizeof p, 0), 1);
  EXPECT_EQ(std::string(p), (dir.path / "EVIL.TXT").string());
  EXPECT_EQ(host_path("c:..", p, sizeof p, 0), 0);
  EXPECT_EQ(host_path("", p, sizeof p, 0), 0);
}

// Failures come back as the negated DOS error code: -2 file not found, -3 path not found, -4 no
// free handle, -6 invalid handle.
TEST_F(Dos, HandlesFromFiveUpAndTheirErrors) {
  int h = dos_create("save.tmp");
  EXPECT_EQ(h, 5);
  EXPECT_TRUE(fs::exists(dir.path / "SAVE.TMP"));
  EXPECT_EQ(dos_open("SAVE.TMP", 2), 6);
  EXPECT_EQ(dos_open("missing.dat", 0), -2);
  EXPECT_EQ(dos_close(6), 0);
  EXPECT_EQ(dos_close(6), -6);
  EXPECT_EQ(dos_close(3), 0);  // standard devices: nothing to do
  uint8_t b[4];
  EXPECT_EQ(dos_read(6, b, 4), -6);
  EXPECT_EQ(dos_read(0, b, 4), 0);
  EXPECT_EQ(dos_write(3, b, 4), -6);
  EXPECT_EQ(dos_write(64, b, 4), -6);
  int err = 0;
  // A failed seek returns -1 for any reason and stores the positive error code through the
  // pointer.
  EXPECT_EQ(dos_lseek(40, 0, 0, &err), -1);
  EXPECT_EQ(err, 6);
  // Once the directories are dropped nothing is left to serve as a file name.
  EXPECT_EQ(dos_create("c:\\sub\\"), -3);

  // Handle 5 is still open from the create above, so 6 to 63 fill the table, and both open and
  // create must then fail.
  for (int i = 6; i < 64; ++i) ASSERT_EQ(dos_open("SAVE.TMP", 0), i);
  EXPECT_EQ(dos_open("SAVE.TMP", 0), -4);
  EXPECT_EQ(dos_create("other.tmp"), -4);
}

TEST_F(Dos, ReadWriteSeekAndTruncate) {
  int h = dos_create("data.bin");
  const uint8_t src[] = "0123456789";
  EXPECT_EQ(dos_write(h, src, 10), 10);
  int err = 0;
  // Four back from the end of 10 bytes is position 6, which is where the empty write then cuts the
  // file.
  EXPECT_EQ(dos_lseek(h, -4, 2, &err), 6);
  EXPECT_EQ(dos_write(h, src, 0), 0);  // a write of 0 bytes truncates here
  EXPECT_EQ(fs::file_size(dir.path / "DATA.BIN"), 6u);
  EXPECT_EQ(dos_lseek(h, 2, 0, &err), 2);
  uint8_t b[8] = {};
  uint64_t t0 = T;
  EXPECT_EQ(dos_read(h, b, 8), 4);
  // The cost follows the 8 bytes asked for, not the 4 delivered: 8 / 4 = 2.
  EXPECT_EQ(T, t0 + 2);  // a read costs count / 4
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), "2345");
  // The read stopped at the end, position 6, so one back from there is 5.
  EXPECT_EQ(dos_lseek(h, -1, 1, &err), 5);
  EXPECT_EQ(dos_lseek(h, -100, 0, &err), -1);
  // A position before the start of the file is refused with DOS error 25, seek error.
  EXPECT_EQ(err, 25);
}

// Walks one file through create, write, seek, read, close and delete. On failure CF is 1 and AX
// holds the error code, so AX must be loaded anew before the next call.
TEST_F(Dos, Int21FileCallsSetCarryAndErrorCodes) {
  name_in_m("nothere.txt");
  R.AX = 0x3D00;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 1);
  EXPECT_EQ(R.AX, 2);

  name_in_m("new.dat");
  R.AX = 0x3C00;
  bios_dispatch(0x21);
  ASSERT_EQ(R.CF, 0);
  uint16_t h = R.AX;
  std::memcpy(M + 0x9100, "hello", 5);
  R.AX = 0x4000;
  R.BX = h;
  R.CX = 5;
  R.DX = 0x100;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 0);
  EXPECT_EQ(R.AX, 5);
  R.AX = 0x4200;  // seek to 1 from the start: DX:AX
  R.BX = h;
  R.CX = 0;
  R.DX = 1;
  bios_dispatch(0x21);
  EXPECT_EQ(R.AX, 1);
  EXPECT_EQ(R.DX, 0);
  R.AX = 0x3F00;
  R.BX = h;
  R.CX = 10;
  R.DX = 0x200;
  bios_dispatch(0x21);
  // Ten bytes are asked for, but from position 1 of a 5-byte file only 4 remain, and a short read
  // is no error.
  EXPECT_EQ(R.AX, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(M + 0x9200), 4), "ello");
  R.AX = 0x3F00;  // a read that would run past the end of M is cut there, not beyond
  R.BX = h;
  R.CX = 0xFFFF;
  R.DS = 0xFFFF;
  R.DX = 0xFFFF;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 0);
  R.AX = 0x4400;
  R.BX = h;
  bios_dispatch(0x21);
  EXPECT_EQ(R.AX, 2);
  // For a disk file the low bits of the information word give the drive, and 2 is C:. Bit 7 marks
  // a character device, hence 82h for standard output below.
  EXPECT_EQ(R.DX, 2);
  R.AX = 0x3E00;
  R.BX = h;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 0);
  // BX still holds the closed handle, so this read must fail with 6.
  R.AX = 0x3F00;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 1);
  EXPECT_EQ(R.AX, 6);

  R.AX = 0x4400;
  R.BX = 1;
  bios_dispatch(0x21);
  EXPECT_EQ(R.DX, 0x82);
  R.AX = 0x4407;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 1);
  EXPECT_EQ(R.AX, 1);
  // Rename (56h) answers with error 5 and duplicate handle (45h) with error 4.
  R.AX = 0x5600;
  bios_dispatch(0x21);
  EXPECT_EQ(R.AX, 5);
  R.AX = 0x4500;
  bios_dispatch(0x21);
  EXPECT_EQ(R.AX, 4);
  name_in_m("NEW.DAT");
  R.AX = 0x4300;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 0);
  // 20h is the archive attribute, the same value a search puts into the DTA.
  EXPECT_EQ(R.CX, 0x20);
  R.AX = 0x4100;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 0);
  EXPECT_FALSE(fs::exists(dir.path / "NEW.DAT"));
  R.AX = 0x4100;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 1);
  EXPECT_EQ(R.AX, 2);
  R.AX = 0x4300;
  bios_dispatch(0x21);
  EXPECT_EQ(R.AX, 2);
}

TEST_F(Dos, FindDeliversRegularFilesInCaseInsensitiveOrder) {
  file("source2.rsc", "22");
  file("SOURCE1.RSC", "1");
  // A directory whose name fits the pattern must be skipped, so the search ends after the two
  // files.
  fs::create_directory(dir.path / "x.rsc");
  ASSERT_EQ(dos_findfirst("C:\\GAME\\*.RSC"), 0);
  EXPECT_EQ(dta_name(), "SOURCE1.RSC");
  EXPECT_EQ(M[0x1A80 + 21], 0x20);
  // The packed date has the year since 1980 above bit 9, the month above bit 5 and the day below:
  // 1A21 is 13, 1, 1, which is 1 January 1993. It is fixed, though the file was made just now.
  EXPECT_EQ(rw(0x1A8, 24), 0x1A21);
  EXPECT_EQ(rw(0x1A8, 26), 1);
  ASSERT_EQ(dos_findnext(), 0);
  EXPECT_EQ(dta_name(), "SOURCE2.RSC");
  EXPECT_EQ(rw(0x1A8, 26), 2);
  EXPECT_EQ(dos_findnext(), -18);
}

TEST_F(Dos, FindPatterns) {
  // The last two names do not fit the 8.3 form and are found by no pattern, not even *.*.
  for (const char* n : {"A.TXT", "AB.TXT", "ABC.TXT", "NOEXT", "B", ".hidden", "LONGNAME1234.TXT"}) file(n, "");
  struct Case {
    const char* pat;
    std::vector<std::string> want;
  } cases[] = {
      {"A?.*", {"A.TXT", "AB.TXT"}},
      {"*", {"B", "NOEXT"}},
      {"*.*", {"A.TXT", "AB.TXT", "ABC.TXT", "B", "NOEXT"}},
      {"a*.txt", {"A.TXT", "AB.TXT", "ABC.TXT"}},
      {"?", {"B"}},
      {"Z*", {}},
  };
  // A ? also matches the end of a name, so A?.* finds A.TXT. A pattern without a dot finds only
  // names without an extension, while *.* finds those as well.
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // Any nonzero result ends the loop, so a pattern without a match gives an empty list.
    for (int r = dos_findfirst(c.pat); r == 0; r = dos_findnext()) got.push_back(dta_name());
    EXPECT_EQ(got, c.want) << c.pat;
  }
}

TEST_F(Dos, FindWritesIntoTheDtaSetByInt21) {
  file("ONE.DAT", "abc");
  // Sets the DTA to 0800:0010, linear 8010. This has to come before name_in_m, since both calls
  // take their address in DS:DX.
  R.AX = 0x1A00;
  R.DS = 0x800;
  R.DX = 0x10;
  bios_dispatch(0x21);
  M[0x8010 + 20] = 0x77;  // bytes 0..20 are not written
  name_in_m("*.DAT");
  R.AX = 0x4E00;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(M + 0x8010 + 30)), "ONE.DAT");
  EXPECT_EQ(M[0x8010 + 20], 0x77);
  R.AX = 0x2F00;
  bios_dispatch(0x21);
  EXPECT_EQ(R.ES, 0x800);
  EXPECT_EQ(R.BX, 0x10);
  R.AX = 0x4F00;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 1);
  // ONE.DAT was the only match, so the next search reports 18, no more files.
  EXPECT_EQ(R.AX, 18);
}

TEST_F(Dos, ProgramPrefixEnvironmentAndCommandTail) {
  // The prefix starts with the bytes CD 20, an INT 20h instruction, read here as a little-endian
  // word. Offset 2 holds the segment where memory ends, and offset 2C the environment's segment.
  EXPECT_EQ(rw(0x1A0, 0), 0x20CD);
  EXPECT_EQ(rw(0x1A0, 2), 0xA000);
  EXPECT_EQ(rw(0x1A0, 0x2C), 0x0180);
  EXPECT_EQ(M[0x1A80], 0);
  EXPECT_EQ(M[0x1A81], 0x0D);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(M + 0x1800)), "PATH=C:\\");
  EXPECT_EQ(M[0x1809], 0);
  EXPECT_EQ(rw(0x180, 10), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(M + 0x180C)), "C:\\QLM.EXE");
  dos_set_args("e");
  // A space is put before the arguments and counted. The closing carriage return is not counted.
  EXPECT_EQ(M[0x1A80], 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(M + 0x1A81), 3), " e\r");
  std::string long_tail(200, 'x');
  dos_set_args(long_tail.c_str());
  // The tail is cut so that it fits the prefix: a space and 125 letters, with the carriage return
  // in the prefix's last byte, 1AFF.
  EXPECT_EQ(M[0x1A80], 126);
  EXPECT_EQ(M[0x1A82 + 125], 0x0D);
}

TEST_F(Dos, ClockDateVersionAndMemory) {
  R.AX = 0x2C00;
  bios_dispatch(0x21);
  // The clock starts at noon when T is 0. CX holds hour and minute, DX seconds and hundredths.
  EXPECT_EQ(R.CX, 0x0C00);
  EXPECT_EQ(R.DX, 0x0000);
  // At 10 units per microsecond a hundredth of a second is 100000 units. 366150 of them are
  // 3661.50 s, so noon becomes 13:01:01.50.
  T = 3661'50ull * 10 * 10000;  // 1 h 1 min 1.50 s
  bios_dispatch(0x21);
  EXPECT_EQ(R.CX, 13 << 8 | 1);
  EXPECT_EQ(R.DX, 1 << 8 | 50);
  T = 12ull * 3600 * 100 * 10 * 10000;  // twelve hours later the hour is 12 again
  bios_dispatch(0x21);
  EXPECT_EQ(R.CX >> 8, 12);
  R.AX = 0x2A00;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CX, 1991);
  EXPECT_EQ(R.DX, 0x0601);
  // AL is the weekday counted from Sunday as 0, and 1 June 1991 was a Saturday.
  EXPECT_EQ(R.AX & 0xFF, 6);

  R.AX = 0x4A00;
  R.ES = 0x1A0;
  R.BX = 0x1000;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 0);
  EXPECT_EQ(mem_block_paras, 0x1000);
  // One paragraph too many: the block starts at 1A0 and memory ends at A000, which leaves 40960 -
  // 416 = 40544. The failed call reports that limit in BX.
  R.BX = 40545;
  bios_dispatch(0x21);
  EXPECT_EQ(R.CF, 1);
  EXPECT_EQ(R.AX, 8);
  EXPECT_EQ(R.BX, 40544);
  R.AX = 0x4A00;
  // Only the program's own block at 1A0 can be resized; another segment gives error 9.
  R.ES = 0x2000;
  bios_dispatch(0x21);
  EXPECT_EQ(R.AX, 9);
  R.AX = 0x4800;
  bios_dispatch(0x21);
  EXPECT_EQ(R.AX, 8);
  EXPECT_EQ(R.BX, 0);

  R.AX = 0x2508;
  R.DS = 0x1234;
  R.DX = 0x5678;
  bios_dispatch(0x21);
  R.AX = 0x3508;
  bios_dispatch(0x21);
  EXPECT_EQ(R.ES, 0x1234);
  EXPECT_EQ(R.BX, 0x5678);
  // The direct call packs the vector as segment in the high half and offset in the low half.
  EXPECT_EQ(dos_getvect(8), 0x12345678u);

  R.AX = 0x7700;
  testing::internal::CaptureStderr();
  bios_dispatch(0x21);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("int21 unhandled AH=77 AL=00"), std::string::npos);
  EXPECT_EQ(R.CF, 1);
  EXPECT_EQ(R.AX, 1);
}

TEST_F(Dos, ExitPrintsTheLineAndEndsWithTheCode) {
  T = 1234;
  // The call ends the process, so gtest runs it in a child. The exit code comes from AL.
  EXPECT_EXIT(
      {
        R.AX = 0x4C07;
        bios_dispatch(0x21);
      },
      testing::ExitedWithCode(7), "\n\\[DOS\\] program exit code 7 at T=1234\n");
}

// ---- resource files ----

kit::Bytes rsc_with(std::initializer_list<std::pair<int, std::string>> entries) {
  kit::Rsc r;
  for (auto& [n, s] : entries) r.set(n, s);
  return r.image();
}

TEST_F(Dos, SaveTidyMovesSavesIntoSourceOneOnce) {
  kit::write_file(dir.path / "SOURCE1.RSC", rsc_with({{1, "one"}}));
  // The lower-case file name shows that the tidy finds the file in any case. Entry 212 is a save
  // and has to move, while entry 2 has to stay.
  kit::write_file(dir.path / "source2.rsc", rsc_with({{2, "two"}, {212, "slot three"}}));
  testing::internal::CaptureStderr();
  dos_rsc_saves_tidy();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[saves] 1 savegame entries moved from SOURCE2.RSC into SOURCE1.RSC ("), std::string::npos)
      << err;
  auto s1 = kit::read_rsc(kit::read_file(dir.path / "SOURCE1.RSC"));
  auto s2 = kit::read_rsc(kit::read_file(dir.path / "source2.rsc"));
  ASSERT_TRUE(s1 && s2);
  EXPECT_EQ(kit::rsc_get(*s1, 212), kit::bytes_of("slot three"));
  EXPECT_EQ(kit::rsc_get(*s1, 1), kit::bytes_of("one"));
  EXPECT_FALSE(s2->has(212));
  EXPECT_EQ(kit::rsc_get(*s2, 2), kit::bytes_of("two"));

  // After the first run no save is left in SOURCE2.RSC, so a second run prints nothing.
  testing::internal::CaptureStderr();
  dos_rsc_saves_tidy();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Dos, SaveTidyLeavesTheFilesWhenOneIsMissing) {
  kit::write_file(dir.path / "SOURCE2.RSC", rsc_with({{212, "slot three"}}));
  auto before = kit::read_file(dir.path / "SOURCE2.RSC");
  dos_rsc_saves_tidy();
  EXPECT_EQ(kit::read_file(dir.path / "SOURCE2.RSC"), before);
}

// A SOURCE1.RSC cut inside its directory (or empty) takes no save: both files stay as they were,
// and the warning names the file.
TEST_F(Dos, SaveTidyLeavesBothFilesWhenSourceOneIsShort) {
  kit::write_file(dir.path / "SOURCE2.RSC", rsc_with({{212, "slot three"}}));
  auto two = kit::read_file(dir.path / "SOURCE2.RSC");
  auto whole = rsc_with({{1, "one"}});
  // Directory entries take 6 bytes each, so 212 * 6 = 1272 bytes end just before the entry the
  // save would need.
  for (size_t len : {size_t(0), size_t(6), size_t(212 * 6), size_t(3599)}) {
    kit::Bytes one(whole.begin(), whole.begin() + long(len));
    kit::write_file(dir.path / "SOURCE1.RSC", one);
    testing::internal::CaptureStderr();
    dos_rsc_saves_tidy();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(kit::read_file(dir.path / "SOURCE1.RSC"), one) << len;
    EXPECT_EQ(kit::read_file(dir.path / "SOURCE2.RSC"), two) << len;
    EXPECT_NE(err.find("[saves] "), std::string::npos) << len;
    EXPECT_NE(err.find("SOURCE1.RSC"), std::string::npos) << err;
    EXPECT_EQ(err.find("moved"), std::string::npos) << err;
  }
}

// A save whose data lies past the end of SOURCE2.RSC is not copied and its entry stays.
TEST_F(Dos, SaveTidyKeepsAnEntryWhoseDataCannotBeRead) {
  kit::write_file(dir.path / "SOURCE1.RSC", rsc_with({{1, "one"}}));
  auto two = rsc_with({{212, "slot three"}, {213, "slot four"}});
  // Only the last entry loses bytes. Slot three is still whole and must move, so one bad entry
  // does not stop the others.
  two.resize(two.size() - 3);  // slot four's data is cut
  kit::write_file(dir.path / "SOURCE2.RSC", two);
  testing::internal::CaptureStderr();
  dos_rsc_saves_tidy();
  std::string err = testing::internal::GetCapturedStderr();
  auto s1 = kit::read_rsc(kit::read_file(dir.path / "SOURCE1.RSC"));
  auto s2 = kit::read_rsc(kit::read_file(dir.path / "SOURCE2.RSC"));
  ASSERT_TRUE(s1 && s2);
  EXPECT_EQ(kit::rsc_get(*s1, 212), kit::bytes_of("slot three"));
  EXPECT_FALSE(s2->has(212));
  EXPECT_FALSE(s1->has(213));
  EXPECT_TRUE(s2->has(213));
  EXPECT_NE(err.find("SOURCE2.RSC"), std::string::npos) << err;
}

TEST_F(Dos, GameFilesHashCoversBothFilesWithoutSaves) {
  // A hash of 0 stands for a folder that cannot be hashed, here because both files are missing.
  EXPECT_EQ(dos_game_files_hash(), 0u);
  kit::write_file(dir.path / "SOURCE1.RSC", rsc_with({{1, "ab"}, {300, "old"}}));
  EXPECT_EQ(dos_game_files_hash(), 0u);  // without SOURCE2.RSC
  kit::write_file(dir.path / "SOURCE2.RSC", rsc_with({{300, "new"}}));

  // id and length little-endian, then the data; SOURCE2's entry wins.
  const uint8_t want_bytes[] = {1, 0, 2, 0, 'a', 'b', 300 & 0xFF, 300 >> 8, 3, 0, 'n', 'e', 'w'};
  uint64_t want = zorbel::state_hash({want_bytes, sizeof want_bytes});
  EXPECT_EQ(dos_game_files_hash(), want);

  // Saves and slot names (209..219) do not count.
  kit::write_file(dir.path / "SOURCE1.RSC", rsc_with({{1, "ab"}, {300, "old"}, {209, "names"}, {215, "save"}}));
  EXPECT_EQ(dos_game_files_hash(), want);

  // A directory that points past the end of the file gives 0.
  kit::Bytes bad = rsc_with({{300, "new"}});
  // Entry 300 starts at byte 1800 and its length field is 4 bytes in. A length of 500 runs far
  // beyond the 3 bytes stored.
  kit::put_u16(bad, 300 * 6 + 4, 500);
  kit::write_file(dir.path / "SOURCE2.RSC", bad);
  EXPECT_EQ(dos_game_files_hash(), 0u);
}

TEST_F(Dos, FilePositionsSnapshotAndRestore) {
  int h = dos_create("pos.bin");
  const uint8_t d[] = "abcdef";
  dos_write(h, d, 6);
  long pos[64];
  dos_snapshot_pos(pos, 64);
  EXPECT_EQ(pos[h], 6);
  // A handle that is not open is recorded as -1.
  EXPECT_EQ(pos[h + 1], -1);
  int err;
  dos_lseek(h, 1, 0, &err);
  dos_restore_pos(pos, 64);
  // Seeking by 0 from the current position reports it without moving, and 6 shows that the restore
  // undid the seek to 1.
  EXPECT_EQ(dos_lseek(h, 0, 1, &err), 6);
}

}  // namespace

namespace {

// The hash the launcher sends for a folder: present numbers of the overlay of both files, saves
// skipped, id and directory length of the providing file, then the resource's bytes. On the test
// game (well-formed files) the engine's hash is the same value.
TEST_F(Dos, GameFilesHashEqualsTheOverlayHashOnTheTestGame) {
  kit::TestGame g = kit::build_test_game();
  // One save that must not count and one id present in both files, so the two hashes agree only if
  // both apply the same skip and overlay rules.
  g.source2.set(212, "a save in SOURCE2");
  g.source1.set(300, "hidden by SOURCE2");
  g.source2.set(300, "wins");
  ASSERT_TRUE(kit::write_test_game(g, dir.path));
  auto res = kit::read_resources({dir.path / "SOURCE1.RSC", dir.path / "SOURCE2.RSC"});
  ASSERT_TRUE(res);
  uint64_t h = kit::game_files_hash(*res);
  EXPECT_EQ(dos_game_files_hash(), h);
  // Rules out that both sides agree merely because neither hashed anything.
  EXPECT_NE(h, zorbel::kStateHashStart);
}

}  // namespace
