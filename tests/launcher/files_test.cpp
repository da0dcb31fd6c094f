#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/files.h"

namespace fs = std::filesystem;

namespace {
struct TempDir {
  std::string path;
  TempDir() {
    path = (fs::temp_directory_path() / ("lcore_files_" + std::to_string(::getpid()) + "_" +
                                         std::to_string(reinterpret_cast<uintptr_t>(this))))
               .string();
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string& n) const { return path + "/" + n; }
};
}  // namespace

TEST(Files, CleanJoinResolve) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"", "."},          {"a//b/", "a/b"}, {"/../a", "/a"},     {"a/../../b", "../b"},
               {"/x/./y/..", "/x"}, {"./", "."},      {"a/b/../..", "."}, {"/", "/"}};
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
  EXPECT_EQ(resolve("/root", "g/../games"), "/root/games");
  EXPECT_EQ(resolve("/root", "/abs//x"), "/abs/x");
  EXPECT_EQ(relPath("/r", "/r/build/x"), "build/x");
  EXPECT_EQ(relPath("/r", "/rx/y"), "");
  EXPECT_EQ(rootOfProgram("/r/build/bin/launcher"), "/r");
  EXPECT_EQ(rootOfProgram("/r/build/launcher"), "/r");
}

TEST(Files, ReplaceFileIsWholeAndLeavesNothingBehind) {
  TempDir d;
  std::string f = d / "settings.ini";
  ASSERT_TRUE(replaceFile(f, "one"));
  ASSERT_TRUE(replaceFile(f, "two"));
  EXPECT_EQ(*readFile(f), "two");
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  // Failing calls name their temporary file: process id and a counter that goes up by one.
  auto a = replaceFile(d / "missing/x", "1"), b = replaceFile(d / "missing/x", "1");
  ASSERT_FALSE(a);
  ASSERT_FALSE(b);
  // The counter in ".../missing/x.<pid>-<counter>.new: ...", or -1 where the text has no such name.
  auto counter = [](const std::string& text) -> long long {
    std::string head = "/missing/x." + std::to_string(::getpid()) + "-";
    size_t p = text.find(head);
    if (p == std::string::npos) return -1;
    p += head.size();
    size_t e = text.find(".new: ", p);
    if (e == std::string::npos || e == p) return -1;
    for (size_t i = p; i < e; ++i)
      if (text[i] < '0' || text[i] > '9') return -1;
    return std::stoll(text.substr(p, e - p));
  };
  long long ca = counter(a.error().text), cb = counter(b.error().text);
  ASSERT_GE(ca, 0) << a.error().text;
  ASSERT_GE(cb, 0) << b.error().text;
  EXPECT_EQ(cb, ca + 1);
  EXPECT_TRUE(a.error().isSystem());

  // Renaming over a folder fails: the folder stays and no temporary file is left.
  fs::create_directories(d / "dir/sub");
  EXPECT_FALSE(replaceFile(d / "dir", "x"));
  EXPECT_TRUE(fs::is_directory(d / "dir/sub"));
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 2);
}

// A file written in pieces takes its path only at the commit; one given up leaves the old file
// and no temporary.
TEST(Files, StagedFileTakesThePathOnlyAtItsCommit) {
  TempDir d;
  std::string f = d / "films.json";
  ASSERT_TRUE(replaceFile(f, "old"));
  auto count = [&] { return std::distance(fs::directory_iterator(d.path), fs::directory_iterator()); };
  {
    auto s = StagedFile::open(f);
    ASSERT_TRUE(s);
    s->write("ne");
    s->write("w");
    EXPECT_EQ(*readFile(f), "old");
    EXPECT_EQ(count(), 2);
  }
  EXPECT_EQ(*readFile(f), "old");
  EXPECT_EQ(count(), 1);
  auto s = StagedFile::open(f);
  s->write("ne");
  s->write("w");
  ASSERT_TRUE(s->commit());
  EXPECT_EQ(*readFile(f), "new");
  EXPECT_EQ(count(), 1);
}

// Temporaries of writes that a kill cut (settings, a pack's SOURCE1.RSC) go with the next write of
// the file; a live process's and other files' stay.
TEST(Files, ReplaceFileRemovesStaleTemporaries) {
  TempDir d;
  std::string f = d / "SOURCE1.RSC";
  std::string stale = f + ".999999999-3.new", mine = f + "." + std::to_string(::getpid()) + "-9999.new";
  std::string other = d / "SOURCE2.RSC.999999999-1.new", odd = f + ".x-1.new";
  for (const auto& p : {stale, mine, other, odd}) std::ofstream(p) << "half";
  ASSERT_TRUE(replaceFile(f, "whole"));
  EXPECT_FALSE(fs::exists(stale));
  for (const auto& p : {mine, other, odd}) EXPECT_TRUE(fs::exists(p)) << p;
}

// What a kill leaves of a group replacement, as the next start finds it: with the journal written,
// the group is completed (one file renamed already, the other still staged); without one, the old
// files stand and the staged files of gone processes are removed.
TEST(Files, SettleFilesCompletesOrDropsAKilledGroup) {
  TempDir d;
  auto text = [](const std::string& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  std::string a = d / "settings.ini", b = d / "multiplayer.ini", journal = d / ".settings.journal";
  std::string stagedB = b + ".999999999-2.next";
  std::ofstream(a) << "new a";  // renamed before the kill
  std::ofstream(b) << "old b";
  std::ofstream(stagedB) << "new b";
  std::ofstream(journal) << a + ".999999999-1.next\n" + a + "\n" + stagedB + "\n" + b + "\n";
  ASSERT_TRUE(settleFiles(journal));
  EXPECT_EQ(text(a), "new a");
  EXPECT_EQ(text(b), "new b");
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_FALSE(fs::exists(stagedB));

  std::string stale = a + ".999999999-5.next", live = b + "." + std::to_string(::getpid()) + "-7.next";
  std::ofstream(stale) << "half";
  std::ofstream(live) << "mine";
  ASSERT_TRUE(settleFiles(journal));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  fs::remove(live);

  ASSERT_TRUE(replaceFiles(journal, {{a, "third a"}, {b, "third b"}}));
  EXPECT_EQ(text(a) + text(b), "third athird b");
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 2);
}

TEST(Files, LockDirIsOnePerCleanedLowerCasePath) {
  std::atomic<int> inside{0}, most{0};
  auto work = [&](std::string p) {
    for (int k = 0; k < 200; k++) {
      auto l = lockDir(p);
      int n = ++inside;
      most = std::max(most.load(), n);
      --inside;
    }
  };
  std::thread t1(work, "/tmp/Mods/x/../Pack/"), t2(work, "/tmp/mods/pack"), t3(work, "/tmp//MODS/./pack");
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(most.load(), 1);
  auto l = lockDir("/tmp/a");
  auto other = lockDir("/tmp/b");  // another folder does not wait
  EXPECT_TRUE(other.owns_lock());
}

TEST(Files, CopyKeepsPermissionBitsAndGameFilesTest) {
  TempDir d;
  std::ofstream(d / "a") << "data";
  ::chmod((d / "a").c_str(), 0640);
  ASSERT_TRUE(copyFile(d / "a", d / "b"));
  EXPECT_EQ(*readFile(d / "b"), "data");
  struct stat st;
  ::stat((d / "b").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(copyFile(d / "none", d / "c").error().isSystem());
  EXPECT_FALSE(hasGameFiles(d.path));
  std::ofstream(d / "SOURCE1.RSC") << "";
  EXPECT_FALSE(hasGameFiles(d.path));
  std::ofstream(d / "SOURCE2.RSC") << "";
  EXPECT_TRUE(hasGameFiles(d.path));
  ASSERT_TRUE(mkdirAll(d / "x/y/z"));
  EXPECT_TRUE(fs::is_directory(d / "x/y/z"));
  ASSERT_TRUE(removeAll(d / "x"));
  EXPECT_FALSE(fs::exists(d / "x"));
  EXPECT_TRUE(removeAll(d / "x"));
}
