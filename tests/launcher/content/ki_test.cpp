// AI picture sets in the launcher: downloads with their checks against a loopback file server,
// unpacking, the status document, using and deleting sets, and whole jobs with a fake maker and
// with the engine's real maker on the test game.
#include "content/ki.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "core/files.h"
#include "core/settings.h"
#include "kit.h"
#include "../launcher_run.h"
#include "mp/mpsaves.h"

namespace {

namespace fs = std::filesystem;
using namespace content;

// Follows picture sets from download to use. FileServer hands out bodies from a map, table() names
// them with size and digest in a download table, and kiMake starts a background job that the tests
// watch through kiJobNow and kiStatus. A shell script in the engine's place decides how a job
// ends, and the last tests run the real maker and a whole launcher server. Job, times and table
// belong to the process, so the fixture sets the times and the environment before each test and
// ends any job before it clears them.
std::string sha256(std::string_view b) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(b.data()), b.size(), d);
  static const char* hx = "0123456789abcdef";
  std::string s;
  for (unsigned char c : d) s += hx[c >> 4], s += hx[c & 15];
  return s;
}

std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Makes the parent folders and replaces an existing file, so tests can rewrite a record, a script
// or the table in place.
void put(const std::string& p, std::string_view b) {
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << b;
}

std::string gzipOf(std::string_view b) {
  // The buffer has room for the worst case plus the gzip header and trailer, so a single deflate
  // call with Z_FINISH completes the stream.
  std::string out(compressBound(uLong(b.size())) + 64, '\0');
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data()));
  z.avail_in = uInt(b.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A file server on 127.0.0.1: each path answers its body, or 404, or headers and then silence.
struct FileServer {
  struct Entry {
    std::string body;
    // Sends headers that promise the full length, then no body until the server stops, which
    // leaves the client waiting for data.
    bool silent = false;
  };
  // Connection threads read this without a lock, so entries have to be in place before a request
  // can arrive.
  std::map<std::string, Entry> files;
  // Raised on connection threads and read on the test's thread, hence atomic.
  std::atomic<int> requests{0};
  std::atomic<bool> stopping{false};
  int fd = -1, port = 0;
  std::thread loop;
  std::mutex mu;
  std::vector<std::thread> conns;

  FileServer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one, and getsockname below reads back which.
    // Tests running side by side don't collide.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    ::listen(fd, 16);
    // Each connection gets its own thread, so a silent one doesn't hold up the others. The loop
    // ends when accept fails, which the destructor brings about.
    loop = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) return;
        std::lock_guard lock(mu);
        conns.emplace_back([this, c] { serve(c); });
      }
    });
  }
  ~FileServer() {
    // The order matters: the flag frees silent connections from their wait, and the shutdown makes
    // the blocked accept return. The accept thread is joined before conns is walked, because it is
    // the one that adds to it.
    stopping = true;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    loop.join();
    for (auto& t : conns) t.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/ki/1/"; }
  void serve(int c) {
    std::string req;
    char buf[4096];
    // One recv may bring only part of the request, so it reads on to the blank line that ends the
    // headers.
    while (req.find("\r\n\r\n") == std::string::npos) {
      const ssize_t k = ::recv(c, buf, sizeof buf, 0);
      if (k <= 0) break;
      req.append(buf, size_t(k));
    }
    ++requests;
    const auto sp = req.find(' '), sp2 = req.find(' ', sp + 1);
    std::string path = req.substr(sp + 1, sp2 - sp - 1);
    // base() ends in this prefix, so a request for /ki/1/a.bin looks up "a.bin", the same path the
    // download table uses.
    if (path.rfind("/ki/1/", 0) == 0) path = path.substr(6);
    auto it = files.find(path);
    std::string head;
    if (it == files.end()) {
      head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
    } else {
      head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.body.size()) + "\r\nConnection: close\r\n\r\n";
      ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
      if (it->second.silent) {
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else {
        ::send(c, it->second.body.data(), it->second.body.size(), MSG_NOSIGNAL);
      }
    }
    ::close(c);
  }
};

void setEnv(const char* name, const std::string& v) { ::setenv(name, v.c_str(), 1); }

// A launcher root of its own: the settings in cfg, the game files in game, the programs in bin, the
// download table in table.json.
struct KiRoot : ::testing::Test {
  kit::TempDir dir{"ki_launcher"};
  std::string bin, game, cfg;
  FileServer server;
  void SetUp() override {
    bin = (dir.path / "root/build/bin").string();
    game = (dir.path / "game").string();
    cfg = (dir.path / "cfg").string();
    // Only the folder is made. No engine is in it until a test puts one there, and one test relies
    // on that.
    fs::create_directories(bin);
    ASSERT_TRUE(kit::write_test_game(kit::build_test_game(), game));
    setLauncherRoot((dir.path / "root").string());
    setProgramDir(bin);
    setEnv("XDG_CONFIG_HOME", cfg);
    setEnv("GAME", game);
    setEnv("KI_BASE", server.base());
    kiTimes() = KiTimes{};
  }
  void TearDown() override {
    // The job runs in the background, so it has to end before the variables and the table change
    // under it and before the temporary folder goes.
    kiCancelJob();
    waitJob();
    for (const char* v : {"XDG_CONFIG_HOME", "GAME", "KI_BASE", "ZORBEL_KI_TABLE"}) ::unsetenv(v);
    kiTableReload();
    kiTimes() = KiTimes{};
  }
  // Serves the files and names them in the download table (model "rebout", this system's runtime).
  void table(const std::string& model, const std::string& pal, const std::string& lib, bool digests = true) {
    // The packed library is what gets downloaded, so it has its own size and digest in the table,
    // apart from those of the unpacked library under "lib".
    const std::string gz = gzipOf(lib);
    server.files["m/model.onnx"] = {model};
    server.files["m/model.pal"] = {pal};
    server.files["ort/lib.gz"] = {gz};
    auto f = [&](const std::string& path, const std::string& b) {
      // Without digests the sha fields are empty strings, which stands for a build whose downloads
      // are not set up.
      return "{\"path\": \"" + path + "\", \"size\": " + std::to_string(b.size()) + ", \"sha\": \"" + (digests ? sha256(b) : "") + "\"}";
    };
    const std::string t = "{\"models\": {\"rebout\": {\"author\": \"someone\", \"link\": \"http://127.0.0.1:1/\", \"model\": " +
                          f("m/model.onnx", model) + ", \"pal\": " + f("m/model.pal", pal) + "}}, \"runtime\": {\"" + kiOsKey() +
                          "\": {\"file\": " + f("ort/lib.gz", gz) + ", \"name\": \"libort.so\", \"lib\": " + f("", lib) + "}}}";
    put((dir.path / "table.json").string(), t);
    setEnv("ZORBEL_KI_TABLE", (dir.path / "table.json").string());
    // The table is kept once read, so a changed file or variable takes effect through this call.
    kiTableReload();
  }
  void fakeMaker(const std::string& script) {
    put(bin + "/qlm-dec", "#!/bin/sh\n" + script);
    ::chmod((bin + "/qlm-dec").c_str(), 0755);
  }
  // Up to five minutes: the real maker under the thread sanitizer takes minutes; every other job
  // here ends in well under a second.
  KiJobView waitJob() {
    // If the time runs out, the view of the still running job is returned, so the caller's check
    // of the phase fails instead of the test hanging.
    for (int i = 0; i < 30000 && kiJobRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return kiJobNow();
  }
  std::string K() const { return cfg + "/zorbel/ki"; }
};

TEST_F(KiRoot, DownloadsAreCheckedAndReused) {
  const std::string body(100000, 'x');
  server.files["a.bin"] = {body};
  // One byte longer than the size its row below states, so the transfer itself succeeds and the
  // check has to catch it.
  server.files["long.bin"] = {body + "y"};
  server.files["quiet.bin"] = {body, true};
  const KiCancel c;
  const std::string dest = dir.path.string() + "/d/a.bin";
  const KiFile a{"a.bin", std::int64_t(body.size()), sha256(body)};
  ASSERT_TRUE(kiFetch(c, a, dest));
  EXPECT_EQ(readAll(dest), body);
  const int before = server.requests;
  // The progress count is taken before the second fetch, because a file that is already there must
  // still add its full size. Otherwise a job that reuses downloads would never reach its total.
  const auto done = kiJobNow().done;
  ASSERT_TRUE(kiFetch(c, a, dest));  // complete already: no new request, done still grows
  EXPECT_EQ(server.requests, before);
  EXPECT_EQ(kiJobNow().done, done + std::int64_t(body.size()));

  // Lets the silent file fail after 0.3 seconds. The message speaks of a minute whatever value is
  // set here.
  kiTimes().idleMs = 300;
  const struct {
    KiFile f;
    std::string want;
  } rows[] = {
      {{"long.bin", std::int64_t(body.size()), sha256(body)}, "long.bin: not the file it should be (its checksum)"},
      {{"a.bin", std::int64_t(body.size()), sha256("other")}, "a.bin: not the file it should be (its checksum)"},
      {{"none.bin", 5, sha256("x")}, "none.bin: not loaded (404 Not Found)"},
      {{"quiet.bin", std::int64_t(body.size()), sha256(body)}, "quiet.bin: not loaded (no data for a minute)"},
  };
  for (const auto& r : rows) {
    // Each row has its own target, so the good a.bin from above can't be taken for a finished
    // download of the row with the wrong digest.
    const std::string d = dir.path.string() + "/d/" + r.f.path + ".out";
    auto s = kiFetch(c, r.f, d);
    ASSERT_FALSE(s) << r.f.path;
    EXPECT_EQ(kiErrText(s.error(), "en"), r.want);
    // A failed download may leave neither the partial file nor the target, or a later run could
    // take it up as good.
    EXPECT_FALSE(fs::exists(d + ".part")) << r.f.path;
    EXPECT_FALSE(fs::exists(d));
  }
}

TEST_F(KiRoot, UnpackingStopsPastTheExpectedSize) {
  const std::string lib(5000, 'L');
  put(dir.path.string() + "/lib.gz", gzipOf(lib));
  const std::string dest = dir.path.string() + "/out/libort.so";
  fs::create_directories(dir.path / "out");
  ASSERT_TRUE(kiUnpack(dir.path.string() + "/lib.gz", dest, 5000));
  EXPECT_EQ(readAll(dest), lib);
  // One byte less than the content: unpacking has to stop at the limit and drop its partial file.
  // The message names the target file, here libort.so2.
  auto s = kiUnpack(dir.path.string() + "/lib.gz", dest + "2", 4999);
  ASSERT_FALSE(s);
  EXPECT_EQ(kiErrText(s.error(), "en"), "libort.so2: not the file it should be (its checksum)");
  EXPECT_FALSE(fs::exists(dest + "2.part"));
  EXPECT_FALSE(kiUnpack(dir.path.string() + "/nothing.gz", dest + "3", 10));
}

TEST_F(KiRoot, StatusStatesAndUsingAndDeleting) {
  table("model", std::string(768, 'p'), "lib");
  Json st = kiStatus();
  EXPECT_EQ(st.get("job")->text("phase"), "");
  EXPECT_EQ(*st.get("job")->get("total")->integer(), 0);
  EXPECT_TRUE(st.get("supported")->truth());
  // Returns the first model by value, because most callers pass a temporary status document that
  // is gone after the statement.
  auto model = [&](const Json& doc) { return (*doc.get("models")->list())[0]; };
  EXPECT_EQ(model(st).text("state"), "none");

  // A set with no record beside it counts as ready, since there is nothing to compare it with.
  put(K() + "/rebout.ki", "SET");
  EXPECT_EQ(model(kiStatus()).text("state"), "ready");
  auto record = [&](const std::string& sha, const std::string& g, int tool) {
    put(K() + "/rebout.json", "{\n \"model\": \"Rebout-Blend\",\n \"sha256\": \"" + sha + "\",\n \"game\": \"" + g +
                                  "\",\n \"tool\": " + std::to_string(tool) + ",\n \"made\": \"2025-12-31 09:05\",\n \"size\": 3\n}");
  };
  const std::string sha = kiModelOf("rebout")->model.sha;
  // Model digest and tool number match here, so the foreign game hash alone has to make the set
  // stale.
  record(sha, "0000000000000000", 3);
  EXPECT_EQ(model(kiStatus()).text("state"), "stale");  // another game's set
  EXPECT_EQ(model(kiStatus()).text("made"), "2025-12-31 09:05");
  // The record holds this hash of the game folder as 16 hex digits, and the state depends on it
  // matching.
  const auto [h, hashed] = mp::contentHash(game);
  ASSERT_TRUE(hashed);
  // The game matches in all three rows. A differing model digest gives "stale", and a lower tool
  // number with the right digest gives "old".
  const struct {
    std::string sha;
    int tool;
    std::string want;
  } states[] = {
      {sha, 3, "ready"},
      {sha, 2, "old"},  // made by an older maker for this game and model
      {std::string(64, '0'), 3, "stale"},  // another model's set
  };
  for (const auto& c : states) {
    record(c.sha, mp::hex16(h), c.tool);
    EXPECT_EQ(model(kiStatus()).text("state"), c.want) << c.tool;
  }

  // Using: both settings files name the set, the filter becomes hr-pixel.
  ASSERT_FALSE(kiUse("nope"));
  ASSERT_TRUE(kiUse("rebout"));
  for (const std::string& f : {settingsPath(), mpSettingsPath()}) {
    EXPECT_EQ(settingsValue(f, "display", "ai_pictures"), K() + "/rebout.ki") << f;
    EXPECT_EQ(settingsValue(f, "display", "filter"), "hr-pixel") << f;
  }
  EXPECT_TRUE(model(kiStatus()).get("used")->truth());
  // Stands for a filter the player chose later. Switching the set off empties ai_pictures but must
  // leave this choice alone.
  ASSERT_TRUE(writeSettings({{"display", "filter", "crt"}}, settingsPath()));
  ASSERT_TRUE(kiUse(""));
  EXPECT_EQ(settingsValue(settingsPath(), "display", "ai_pictures"), "");
  EXPECT_EQ(settingsValue(settingsPath(), "display", "filter"), "crt");

  // Deleting a set in use empties both settings files first.
  ASSERT_TRUE(kiUse("rebout"));
  ASSERT_TRUE(kiDelete("rebout"));
  EXPECT_FALSE(fs::exists(K() + "/rebout.ki"));
  EXPECT_FALSE(fs::exists(K() + "/rebout.json"));
  EXPECT_EQ(settingsValue(mpSettingsPath(), "display", "ai_pictures"), "");
  // Set and record were the last files in the folder, so the folder goes with them.
  EXPECT_FALSE(fs::exists(K()));
  // With its file deleted the set can't be chosen again. The error takes its language when it is
  // turned into text, not when it arises.
  auto u = kiUse("rebout");
  ASSERT_FALSE(u);
  EXPECT_EQ(kiErrText(u.error(), "de"), "erst den Bildersatz machen");
  // Only the record: deleting still succeeds.
  record(sha, "0", 2);
  EXPECT_TRUE(kiDelete("rebout"));
}

TEST_F(KiRoot, JobsWithAFakeMaker) {
  const std::string lib(3000, 'l');
  table(std::string(2000, 'm'), std::string(768, 'p'), lib);
  // A maker that reports progress and writes its set.
  fakeMaker(
      "out=\nwhile [ $# -gt 0 ]; do [ \"$1\" = --ki-out ] && out=$2; shift; done\n"
      "echo 'ki 3 of 40 (1200 of 96000)'\necho 'ki 5 of 40'\nprintf SET > \"$out\"\n");
  // The script picks the argument after --ki-out as its output file, reports progress twice and
  // writes the three bytes SET there.
  ASSERT_TRUE(kiMake("rebout", "en"));
  KiJobView j = waitJob();
  ASSERT_EQ(j.phase, "done") << j.error;
  // These come from the last line, "ki 5 of 40". It has no work units, so the 1200 from the line
  // before must not linger.
  EXPECT_EQ(j.done, 5);
  EXPECT_EQ(j.total, 40);
  EXPECT_EQ(j.workDone, 0);  // the last line carried only two numbers
  EXPECT_EQ(readAll(K() + "/rebout.ki"), "SET");
  const std::string rec = readAll(K() + "/rebout.json");
  EXPECT_EQ(rec.rfind("{\n \"model\": \"Rebout-Blend\",\n \"sha256\": \"", 0), 0u);
  EXPECT_NE(rec.find(",\n \"tool\": 3,\n \"made\": \""), std::string::npos);
  // The tail is 14 characters long, and the size of 3 is the length of "SET".
  EXPECT_EQ(rec.substr(rec.size() - 14), ",\n \"size\": 3\n}");
  EXPECT_EQ((*kiStatus().get("models")->list())[0].text("state"), "ready");
  // The downloads are cleared away once the set is made.
  EXPECT_FALSE(fs::exists(K() + "/download"));

  // With error output, its last line is shown, without the option's prefix and outer blanks. With
  // none, the exit status has to do.
  const struct {
    std::string script;
    std::string want;
  } fails[] = {
      {"echo '--make-ki: first' >&2\necho '--make-ki:  the last one ' >&2\nexit 1\n", "AI upscaling failed: the last one"},
      {"exit 3\n", "AI upscaling failed: exit status 3"},
  };
  for (const auto& f : fails) {
    fakeMaker(f.script);
    ASSERT_TRUE(kiMake("rebout", "en"));
    j = waitJob();
    EXPECT_EQ(j.phase, "failed");
    EXPECT_EQ(j.error, f.want);
    EXPECT_FALSE(fs::exists(K() + "/rebout.ki.part"));
  }

  // "left" appears once the maker has run long enough and reported its work units: the time so far
  // scaled by the units still to do.
  kiTimes().leftAfterMs = 0;
  // The maker loops until this file exists, which keeps the job in its "make" phase for as long as
  // the test needs.
  const std::string go = (dir.path / "go").string();
  fakeMaker("echo 'ki 3 of 40 (1200 of 96000)'\nwhile [ ! -e " + go + " ]; do sleep 0.05; done\n");
  ASSERT_TRUE(kiMake("rebout", "en"));
  // Points into st, so st has to outlive it and must not be assigned again while it is in use. The
  // loop ends as soon as it is set.
  const Json* left = nullptr;
  Json st;
  for (int i = 0; i < 3000 && !left; ++i) {
    st = kiStatus();
    left = st.get("job")->get("left");
    if (!left) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(st.get("job")->text("phase"), "make");
  EXPECT_GE(*left->integer(), 0);
  // Lets the maker end with status 0 but without an output file, which must still count as a
  // failure.
  put(go, "");
  j = waitJob();
  EXPECT_EQ(j.phase, "failed");  // it wrote no set
  EXPECT_EQ(kiStatus().get("job")->get("left"), nullptr);
  kiTimes().leftAfterMs = KiTimes{}.leftAfterMs;

  // A silent maker is stopped; a second make while one runs is refused; cancelling kills the maker.
  kiTimes().stallMs = 300;
  // exec replaces the shell with sleep, so stopping the process the launcher started stops the
  // sleeper itself and leaves no child behind.
  fakeMaker("exec sleep 30\n");
  ASSERT_TRUE(kiMake("rebout", "de"));
  j = waitJob();
  EXPECT_EQ(j.phase, "failed");
  // The limit is shown in whole minutes, and 300 ms is 0 of them.
  EXPECT_EQ(j.error, "KI-Upscaling abgebrochen: 0 min ohne Fortschritt");
  // Ten minutes, so the stall limit can't end the job before the cancel below does.
  kiTimes().stallMs = 600000;
  ASSERT_TRUE(kiMake("rebout", "en"));
  auto again = kiMake("rebout", "en");
  ASSERT_FALSE(again);
  EXPECT_EQ(kiErrText(again.error(), "en"), "a picture set is being made already");
  // Waits until the downloads are over, so that the cancel meets a running maker.
  for (int i = 0; i < 3000 && kiJobNow().phase != "make"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(kiJobNow().phase, "make") << "the maker never ran";
  kiCancelJob();
  j = waitJob();
  EXPECT_EQ(j.phase, "cancelled");
  EXPECT_FALSE(fs::exists(K() + "/rebout.ki.part"));
  // The set of the earlier good run stays.
  EXPECT_EQ(readAll(K() + "/rebout.ki"), "SET");
}

TEST_F(KiRoot, MakingIsRefusedWithoutDigestsOrModel) {
  // The status tells it before a click.
  auto reboutSetUp = [] { return (*kiStatus().get("models")->list())[0].get("set_up")->truth(); };
  table("m", "p", "l", false);
  EXPECT_FALSE(reboutSetUp());
  // The job's language is English and the text is asked for in German, which shows that the
  // refusal itself carries no fixed language.
  auto s = kiMake("rebout", "en");
  ASSERT_FALSE(s);
  EXPECT_EQ(kiErrText(s.error(), "de"), "die KI-Downloads sind in diesem Build nicht eingerichtet");
  table("m", "p", "l");
  EXPECT_TRUE(reboutSetUp());
  s = kiMake("nope", "en");
  ASSERT_FALSE(s);
  EXPECT_EQ(kiErrText(s.error(), "en"), "no such thing");
  // Digests and model are right this time, so the check gets as far as the missing program.
  s = kiMake("rebout", "en");  // no engine in bin
  ASSERT_FALSE(s);
  EXPECT_NE(kiErrText(s.error(), "en").find("qlm-dec is not built yet (make)"), std::string::npos);
}

TEST_F(KiRoot, TheRealMakerMakesASetTheEngineCanUse) {
  // The real maker loads this as its runtime, so it has to be the genuine library. It is packed,
  // served, checked and unpacked like any download.
  const std::string lib = readAll(ZORBEL_SOURCE_DIR "/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1");
  ASSERT_FALSE(lib.empty());
  table(readAll(std::string(ZORBEL_BINARY_DIR) + "/tests/ki_models/up4-nearest.onnx"), std::string(768, '\x20'), lib);
  // Puts the built engine where the launcher looks for its programs, under the name the scripts
  // use in the other tests.
  fs::create_symlink(std::string(ZORBEL_BINARY_DIR) + "/bin/qlm-dec", bin + "/qlm-dec");
  ASSERT_TRUE(kiMake("rebout", "en"));
  const KiJobView j = waitJob();
  ASSERT_EQ(j.phase, "done") << j.error;
  EXPECT_GT(j.total, 100);
  EXPECT_EQ(j.done, j.total);
  const std::string set = readAll(K() + "/rebout.ki");
  ASSERT_GT(set.size(), 1000u);
  EXPECT_EQ(set.substr(0, 6), "TRSKKI");
  EXPECT_NE(set.find("{\"model\": \"model\", \"colours\": 254"), std::string::npos);
  EXPECT_EQ((*kiStatus().get("models")->list())[0].text("state"), "ready");
  ASSERT_TRUE(kiUse("rebout"));
  EXPECT_EQ(settingsValue(mpSettingsPath(), "display", "ai_pictures"), K() + "/rebout.ki");
  // The engine started on these settings, as the launcher starts it, loads the set.
  put(dir.path / "q.txt", "1 quit\n");
  // The dummy drivers let the engine run without a screen or sound device. The cd makes the script
  // and output names relative to the test's folder, and the single quotes keep paths with blanks
  // whole.
  const std::string cmd = "cd '" + dir.path.string() + "' && XDG_CONFIG_HOME='" + cfg + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" +
                          std::string(ZORBEL_BINARY_DIR) + "/bin/qlm-dec' --headless --nosound --settings '" + settingsPath() + "' --game '" + game +
                          "' --script q.txt >out.txt 2>err.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string err = readAll((dir.path / "err.txt").string());
  // An exit status of 0 doesn't show that the set was used, so the engine's own report has to name
  // the file.
  EXPECT_NE(err.find("[hr] AI pictures: " + K() + "/rebout.ki ("), std::string::npos) << err;
}

// The local server's idle watch counts a making job as activity: a server whose pages are gone
// stays up until the job ends (here a maker that works longer than the idle time and the watch's
// period), and only then ends for idleness. Had it ended earlier, its stop would have cancelled the
// job and no set would exist.
TEST_F(KiRoot, TheServerStaysUpWhileASetIsMade) {
  table(std::string(2000, 'm'), std::string(768, 'p'), std::string(3000, 'l'));
  lt::LauncherRun run;
  // This launcher is a separate process with its own root and configuration folder, so the maker
  // goes under run.root and the set is read from run.config, not from the fixture's folders.
  lt::put(run.root / "build/bin/qlm-dec",
          "#!/bin/sh\nout=\nwhile [ $# -gt 0 ]; do [ \"$1\" = --ki-out ] && out=$2; shift; done\n"
          "echo 'ki 1 of 2'\nsleep 8\necho 'ki 2 of 2'\nprintf SET > \"$out\"\n");
  fs::permissions(run.root / "build/bin/qlm-dec", fs::perms::owner_all);
  ASSERT_TRUE(run.serve({"--game", game, "--idle", "1"}, {"GAME=" + game})) << run.out;
  // The single request to the server. No page follows it, so from here on the job is the one thing
  // that can hold off the idle limit of 1 second.
  const lt::HttpResult r = run.send("POST", "/api/ki/make", "{\"model\": \"rebout\"}");
  ASSERT_EQ(r.status, 200) << r.body;
  // The status arrives when the server ends by itself. The minute leaves room for the maker's 8
  // seconds and the idle time after it.
  EXPECT_EQ(run.wait(60000), 0) << run.out;
  EXPECT_NE(run.out.find("Tarvisk: no page for 1s, ended\n"), std::string::npos) << run.out;
  EXPECT_EQ(readAll((run.config / "zorbel/ki/rebout.ki").string()), "SET");
}

}  // namespace
