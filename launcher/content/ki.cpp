/*
 * Makes upscaled picture sets for the game: it downloads a runtime library, a model and a palette,
 * checks them by size and SHA-256, and runs the engine as a child process that writes a .ki file.
 * kiMake validates the request, claims the one global job and starts a detached thread, in which
 * kiRun fetches, unpacks, makes and records the set. Progress and the outcome travel only through
 * that job, guarded by its mutex, and kiStatus combines it with the files on disk and the
 * settings. kiUse, kiUnuse and kiDelete keep the settings in step with the sets, and kiGet and
 * kiPost expose all this as routes.
 */
#include "content/ki.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "embed.h"
#include "core/browser.h"
#include "content/api.h"
#include "content/game_hash.h"
#include "core/content_api.h"
#include "core/curl_lib.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/play.h"
#include "core/server.h"
#include "core/settings.h"
#include "core/text.h"

#ifdef ZORBEL_KI_TABLE_EMBEDDED
ZORBEL_EMBEDDED(ki_table_json)
#endif

extern char** environ;

namespace content {

namespace {

using Clock = std::chrono::steady_clock;

// ---- the tables ----

KiTable builtinTable() {
  // The digests are empty here, so setUp refuses every download until overlay has filled them in.
  KiTable t;
  t.models = {
      {"rebout", "Rebout-Blend", "CC BY-NC-SA 4.0", "", "", {"models/4x-Rebout-Blend.onnx", 67132607, ""},
       {"models/4x-Rebout-Blend.pal", 768, ""}},
      {"msu", "MS-Unpainter", "CC BY-NC-SA 4.0", "", "", {"models/8x-MS-Unpainter-De-Dither.onnx", 67281091, ""},
       {"models/8x-MS-Unpainter-De-Dither.pal", 768, ""}},
  };
  t.runtimes = {
      {"windows/amd64", {"ort-1.31.0/windows-amd64.gz", 6310381, ""}, "onnxruntime.dll", {"", 17253176, ""}},
      {"darwin/arm64", {"ort-1.31.0/darwin-arm64.gz", 12536414, ""}, "libonnxruntime.1.31.0.dylib", {"", 44830288, ""}},
      {"linux/amd64", {"ort-1.31.0/linux-amd64.gz", 11115163, ""}, "libonnxruntime.so.1.31.0", {"", 29345384, ""}},
  };
  return t;
}

// A missing member, one of the wrong type or a negative size leaves the earlier value in place.
void overlayFile(KiFile& f, const Json* j) {
  if (!j || !j->isObject()) return;
  if (auto* p = j->get("path"); p && p->isString()) f.path = *p->str();
  if (auto* s = j->get("size"); s && s->integer() && *s->integer() >= 0) f.size = *s->integer();
  if (auto* h = j->get("sha"); h && h->isString()) f.sha = *h->str();
}

// The deployment data: {"endpoint", "models": {id: {"author", "link", "model", "pal"}},
// "runtime": {key: {"file", "name", "lib"}}}; every member optional.
void overlay(KiTable& t, const Json& d) {
  if (auto* e = d.get("endpoint"); e && e->isString()) t.endpoint = *e->str();
  // Only models already in the table are changed; an unknown id in the data adds nothing.
  if (auto* ms = d.get("models"))
    for (KiModel& m : t.models)
      if (auto* r = ms->get(m.id)) {
        if (auto* a = r->get("author"); a && a->isString()) m.author = *a->str();
        if (auto* l = r->get("link"); l && l->isString()) m.link = *l->str();
        overlayFile(m.model, r->get("model"));
        overlayFile(m.pal, r->get("pal"));
      }
  if (auto* rs = d.get("runtime"))
    for (KiRuntime& rt : t.runtimes)
      if (auto* r = rs->get(rt.key)) {
        overlayFile(rt.file, r->get("file"));
        // The name must be a bare file name because kiLib joins it to a folder: "x/lib.so" is
        // ignored, since its base name differs.
        if (auto* n = r->get("name"); n && n->isString() && baseName(*n->str()) == *n->str()) rt.name = *n->str();
        overlayFile(rt.lib, r->get("lib"));
      }
}

std::mutex tableMu;
std::shared_ptr<const KiTable> table;

std::shared_ptr<const KiTable> loadTable() {
  auto t = std::make_shared<KiTable>(builtinTable());
  std::string text;
#ifdef ZORBEL_KI_TABLE_EMBEDDED
  auto b = ki_table_json();
  text.assign(b.begin(), b.end());
#endif
  // A readable file named by the variable replaces the embedded text as a whole; the two are not
  // merged. If the chosen text does not parse, the built-in table stands alone.
  if (const char* p = std::getenv("ZORBEL_KI_TABLE"); p && *p)
    if (auto r = readFile(p, kSmallFileMax)) text = *r;
  if (!text.empty()) {
    if (auto d = parseJSON(text)) overlay(*t, *d);
    else consoleWrite(stderr, "AI pictures: the download table does not read: " + d.error().what() + "\n");
  }
  return t;
}

// ---- the job ----

struct KiJob {
  // Guards every field below, which the worker thread writes and the request handlers read.
  std::mutex mu;
  std::string model, phase, error;
  // done and total count bytes while downloading; in the make phase they and the work counts come
  // from the maker's progress lines.
  std::int64_t done = 0, total = 0, workDone = 0, workTotal = 0;
  Clock::time_point start{};
  // Shared with the worker, so the flag outlives whichever side lets go first; empty when no job
  // is running.
  std::shared_ptr<KiCancel> cancel;
  // The caller must hold mu. An empty phase, "done", "failed" and "cancelled" all count as not
  // running.
  bool running() const { return phase == "download" || phase == "make"; }
  // Takes mu itself, so calling it while already holding the lock would deadlock.
  template <class F>
  void set(F&& change) {
    std::lock_guard lock(mu);
    change(*this);
  }
};
KiJob job;

Error cancelledError() { return Error::plain("cancelled"); }

// Digits are lowercase and digests are compared as plain text, so the table's digests must be
// lowercase too.
std::string hexDigest(const unsigned char* d, unsigned n) {
  static const char* hx = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < n; ++i) s += hx[d[i] >> 4], s += hx[d[i] & 15];
  return s;
}

struct Sha256 {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Sha256() { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(ctx); }
  void add(const void* p, std::size_t n) { EVP_DigestUpdate(ctx, p, n); }
  // Finishes the digest, so it is called once, after the last add.
  std::string hex() {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_DigestFinal_ex(ctx, d, &n);
    return hexDigest(d, n);
  }
};

// The result is put directly before a file's path with no separator, so a folder address needs its
// closing slash. The environment variable goes before the table.
std::string downloadBase() {
  if (const char* b = std::getenv("KI_BASE"); b && *b) return b;
  return kiTable().endpoint;
}

// Whether the build can fetch the model's files and the runtime: digests and an address.
bool setUp(const KiModel& m, const KiRuntime* rt) {
  // A null runtime passes, which lets kiMake report an unsupported system with a message of its
  // own.
  return !m.model.sha.empty() && !m.pal.sha.empty() && (!rt || (!rt->file.sha.empty() && !rt->lib.sha.empty())) &&
         !downloadBase().empty();
}

std::string setPath(const std::string& id) { return joinPath(kiDir(), id + ".ki"); }
std::string recordPath(const std::string& id) { return joinPath(kiDir(), id + ".json"); }
std::string downloadDir() { return joinPath(kiDir(), "download"); }

// ---- downloads ----

struct Fetch {
  // cancel and file are borrowed from kiFetch's arguments and stay valid for the whole transfer.
  const KiCancel* cancel;
  const KiFile* file;
  std::string part;
  // Stays null until the first piece of a body arrives, so a transfer that sends none leaves no
  // part file.
  FILE* out = nullptr;
  Sha256 sha;
  std::int64_t count = 0;
  // These record why a callback stopped the transfer; curl's own result says only that a callback
  // did.
  bool tooLong = false, stalled = false, cancelled = false;
  Error writeError;
  bool failedWrite = false;
  std::string statusLine;
  Clock::time_point lastData = Clock::now();
};

std::size_t onHeader(char* p, std::size_t size, std::size_t n, void* ud) {
  auto* f = static_cast<Fetch*>(ud);
  std::string line(p, size * n);
  // Every answer in a chain of redirects brings a status line, and the last one stays: "HTTP/1.1
  // 404 Not Found" is kept as "404 Not Found".
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    auto sp = line.find(' ');
    f->statusLine = sp == std::string::npos ? "" : line.substr(sp + 1);
  }
  f->lastData = Clock::now();
  return size * n;
}

// Returning fewer bytes than were passed in makes curl end the transfer, which is how each failure
// below stops it.
std::size_t onBody(char* p, std::size_t size, std::size_t n, void* ud) {
  auto* f = static_cast<Fetch*>(ud);
  const std::size_t len = size * n;
  f->lastData = Clock::now();
  if (!f->out) {
    // The part file only once a 200 answer sends its body.
    if (auto s = mkdirAll(dirName(f->part), 0755); !s) {
      f->writeError = s.error(), f->failedWrite = true;
      return 0;
    }
    f->out = std::fopen(f->part.c_str(), "wb");
    if (!f->out) {
      f->writeError = Error::system("open", f->part, errno), f->failedWrite = true;
      return 0;
    }
  }
  f->count += std::int64_t(len);
  // Checked before writing, so an answer longer than the table's size is cut off at once instead
  // of filling the disk.
  if (f->count > f->file->size) {
    f->tooLong = true;
    return 0;
  }
  // Hashing the data as it passes saves reading the file again afterwards.
  f->sha.add(p, len);
  if (std::fwrite(p, 1, len, f->out) != len) {
    f->writeError = Error::system("write", f->part, errno), f->failedWrite = true;
    return 0;
  }
  job.set([&](KiJob& j) { j.done += std::int64_t(len); });
  return len;
}

// Curl calls this even while no data flows, so a cancel or a silent server is noticed without
// onBody; a nonzero return aborts the transfer.
int onProgress(void* ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* f = static_cast<Fetch*>(ud);
  if (f->cancel->isCancelled()) {
    f->cancelled = true;
    return 1;
  }
  if (Clock::now() - f->lastData > std::chrono::milliseconds(kiTimes().idleMs)) {
    f->stalled = true;
    return 1;
  }
  return 0;
}

Error notLoaded(const KiFile& f, const std::string& why) {
  return msgError("{file}: not loaded ({why})", {{"file", f.path}, {"why", why}});
}
Error badChecksum(const std::string& file) { return msgError("{file}: not the file it should be (its checksum)", {{"file", file}}); }

// ---- the maker ----

struct MakerRun {
  // The raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS.
  int status = -1;
  bool stalled = false, cancelled = false;
  // Not empty when the maker could not be started; status then means nothing.
  std::string startError;
};

// Runs the engine's maker: progress lines from standard output into the job, the last 8,000 bytes
// of standard error kept, killed on cancellation or when no line came for the stall time.
MakerRun runMaker(const std::vector<std::string>& argv, const KiCancel& c, TailWriter& tail) {
  MakerRun r;
  int out[2], err[2];
  // Close-on-exec keeps the pipes' own descriptors out of the child; the copies made by dup2 as 1
  // and 2 do not carry the flag and survive.
  if (pipe2(out, O_CLOEXEC) != 0) {
    r.startError = std::strerror(errno);
    return r;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    r.startError = std::strerror(errno);
    close(out[0]), close(out[1]);
    return r;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself instead of setting errno, and args[0] is used as a
  // path without a search.
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must close its write ends, or the reads below would never reach the end of the
  // pipes.
  close(out[1]), close(err[1]);
  if (rc != 0) {
    r.startError = std::string("fork/exec ") + argv[0] + ": " + std::strerror(rc);
    close(out[0]), close(err[0]);
    return r;
  }
  std::string line;
  auto deadline = Clock::now() + std::chrono::milliseconds(kiTimes().stallMs);
  bool outOpen = true, errOpen = true, killed = false;
  char buf[65536];
  auto onLine = [&](const std::string& l) {
    // Any complete line on standard output renews the deadline, even one that does not parse;
    // standard error does not.
    deadline = Clock::now() + std::chrono::milliseconds(kiTimes().stallMs);
    long long n[4] = {0, 0, 0, 0};
    // The part in brackets is optional: "ki 3 of 10" sets done 3 and total 10 and leaves the work
    // counts at 0.
    if (std::sscanf(l.c_str(), "ki %lld of %lld (%lld of %lld)", &n[0], &n[1], &n[2], &n[3]) >= 2)
      job.set([&](KiJob& j) { j.done = n[0], j.total = n[1], j.workDone = n[2], j.workTotal = n[3]; });
  };
  // Runs until both pipes are closed, also after a kill, so the last of standard error is still
  // collected.
  while (outOpen || errOpen) {
    if (!killed && (c.isCancelled() || Clock::now() > deadline)) {
      if (c.isCancelled()) r.cancelled = true;
      else r.stalled = true;
      kill(pid, SIGKILL);
      killed = true;
    }
    // poll skips a negative descriptor, which takes a closed pipe out of the wait. The 100 ms
    // limit bounds how late a cancel or the deadline is seen.
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, 100) < 0 && errno != EINTR) break;
    if (outOpen && fds[0].revents) {
      const ssize_t k = read(out[0], buf, sizeof buf);
      if (k <= 0) {
        outOpen = false;
      } else if (!killed) {
        for (ssize_t i = 0; i < k; ++i) {
          if (buf[i] == '\n') {
            onLine(line);
            line.clear();
          } else if (line.size() < 65536) {
            // Characters past the cap are dropped, so output without a line break cannot grow the
            // buffer without end.
            line += buf[i];
          }
        }
      }
    }
    if (errOpen && fds[1].revents) {
      const ssize_t k = read(err[0], buf, sizeof buf);
      if (k <= 0) errOpen = false;
      else tail.write(std::string_view(buf, size_t(k)));
    }
  }
  close(out[0]), close(err[0]);
  int ws = 0;
  // Collects the child so that no zombie stays behind, and tries again when a signal interrupts
  // the wait.
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  r.status = ws;
  return r;
}

std::string trimSpace(std::string s) {
  const char* ws = " \t\r\n\v\f";
  s.erase(0, s.find_first_not_of(ws));
  const auto e = s.find_last_not_of(ws);
  s.erase(e == std::string::npos ? 0 : e + 1);
  return s;
}

std::string localStamp() { return localTimeText(std::time(nullptr)); }

std::string madeRecord(const KiModel& m, const std::string& game, std::int64_t size) {
  std::string s = "{\n \"model\": ";
  goString(s, m.name, true);
  s += ",\n \"sha256\": ";
  goString(s, m.model.sha, true);
  s += ",\n \"game\": ";
  goString(s, game, true);
  // This number must match the one kiStatus compares with; a record with another number shows its
  // set as old.
  s += ",\n \"tool\": 3,\n \"made\": ";
  goString(s, localStamp(), true);
  s += ",\n \"size\": " + std::to_string(size) + "\n}";
  return s;
}

// Empty text means the game files are missing or unreadable, which kiMake takes as a reason to
// refuse.
std::string gameHashText() {
  auto [h, ok] = content::contentHash(gameDir());
  return ok ? content::hex16(h) : std::string();
}

Status removeIfThere(const std::string& p) {
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return fail(Error::system("remove", p, errno));
  return {};
}

// Runs on the worker thread and works in the download folder, which kiMake's thread removes
// afterwards whatever the result.
Status kiRun(const KiCancel& c, const KiModel& m, const KiRuntime& rt) {
  const std::string D = downloadDir();
  // 1. The runtime library, reused when a complete one is there.
  const std::string lib = kiLib(rt);
  // kiMake counted the archive's size in the total, so a reused library adds the same amount and
  // the progress still adds up.
  if (kiChecked(rt.lib, lib)) {
    job.set([&](KiJob& j) { j.done += rt.file.size; });
  } else {
    const std::string archive = joinPath(D, baseName(rt.file.path));
    if (auto s = kiFetch(c, rt.file, archive); !s) return s;
    if (auto s = mkdirAll(dirName(lib), 0755); !s) return s;
    if (auto s = kiUnpack(archive, lib, rt.lib.size); !s) return s;
    ::unlink(archive.c_str());
    // The archive's digest was checked by kiFetch; the unpacked library has its own, which must
    // match before its path goes to the maker.
    if (!kiChecked(rt.lib, lib)) {
      ::unlink(lib.c_str());
      return fail(badChecksum(baseName(lib)));
    }
  }
  // 2. The model and its palette.
  const std::string model = joinPath(D, baseName(m.model.path)), pal = joinPath(D, baseName(m.pal.path));
  if (auto s = kiFetch(c, m.model, model); !s) return s;
  if (auto s = kiFetch(c, m.pal, pal); !s) return s;
  // 3. Making.
  job.set([](KiJob& j) {
    // The counters change meaning here, from bytes to the maker's units, and start becomes the
    // base for the time left in kiStatus.
    j.phase = "make";
    j.done = 0, j.total = 1, j.workDone = 0, j.workTotal = 0;
    j.start = Clock::now();
  });
  const std::string cache = joinPath(D, "coreml");
  if (auto s = mkdirAll(cache, 0755); !s) return s;
  std::string name = baseName(m.model.path);
  // "4x-Rebout-Blend.onnx" becomes "4x-Rebout-Blend".
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".onnx") == 0) name.resize(name.size() - 5);
  // Written beside the final file, so the rename below stays within one folder and an earlier set
  // remains usable until the new one is complete.
  const std::string part = setPath(m.id) + ".part";
  const std::vector<std::string> argv = {enginePath(), "--make-ki", model, "--game", gameDir(), "--ki-out", part,
                                         "--ki-palette", pal, "--ki-model", name, "--ki-ort", lib,
                                         "--ki-parent", std::to_string(getpid()), "--ki-gpu", "--ki-cache", cache};
  TailWriter tail;
  const MakerRun r = runMaker(argv, c, tail);
  if (!r.startError.empty()) return fail(Error::plain(r.startError));
  if (!(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)) {
    ::unlink(part.c_str());
    // A killed maker also looks like a failed one, so cancel and stall are asked about before its
    // messages are searched.
    if (c.isCancelled() || r.cancelled) return fail(cancelledError());
    if (r.stalled) return fail(msgError("AI upscaling stopped: no progress in {min} min", {{"min", std::to_string(kiTimes().stallMs / 60000)}}));
    std::string why;
    std::size_t at = 0;
    // The last line with the maker's prefix gives the reason: "--make-ki: no memory" yields "no
    // memory". Without such a line the exit state is used.
    while (at <= tail.b.size()) {
      std::size_t nl = tail.b.find('\n', at);
      if (nl == std::string::npos) nl = tail.b.size();
      const std::string l = tail.b.substr(at, nl - at);
      if (l.rfind("--make-ki: ", 0) == 0) why = trimSpace(l.substr(11));
      at = nl + 1;
    }
    if (why.empty()) why = exitStateText(r.status);
    return fail(msgError("AI upscaling failed: {why}", {{"why", why}}));
  }
  const std::string set = setPath(m.id);
  if (std::rename(part.c_str(), set.c_str()) != 0) {
    // Saved first because unlink may change errno.
    const int e = errno;
    ::unlink(part.c_str());
    return fail(Error::system("rename", part, e));
  }
  std::string game = gameHashText();
  // If the game files became unreadable since kiMake looked, zeros are recorded; they differ from
  // the empty text that kiStatus gets for missing files.
  if (game.empty()) game = "0000000000000000";
  struct stat st {};
  ::stat(set.c_str(), &st);
  const std::string rec = madeRecord(m, game, std::int64_t(st.st_size));
  const std::string recPath = recordPath(m.id);
  FILE* f = std::fopen(recPath.c_str(), "wb");
  if (!f) return fail(Error::system("open", recPath, errno));
  const bool ok = std::fwrite(rec.data(), 1, rec.size(), f) == rec.size();
  // fclose writes out the buffered rest, so its result counts as much as that of fwrite.
  if ((std::fclose(f) != 0) | !ok) return fail(Error::system("write", recPath, errno));
  ::chmod(recPath.c_str(), 0644);
  return {};
}

// -1 means there is no such file, which keeps it apart from an empty one.
std::int64_t fileSize(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? std::int64_t(st.st_size) : -1;
}

}  // namespace

// ---- tables ----

const KiTable& kiTable() {
  // The table is loaded on first use under the lock, so nothing loadTable calls may come back to
  // kiTable.
  std::lock_guard lock(tableMu);
  if (!table) table = loadTable();
  return *table;
}

// Replaces the whole table; references and row pointers obtained earlier end with the old one.
void kiTableReload() {
  std::lock_guard lock(tableMu);
  table = loadTable();
}

const KiModel* kiModelOf(const std::string& id) {
  for (const KiModel& m : kiTable().models)
    if (m.id == id) return &m;
  return nullptr;
}

// The processor the program was built for goes before what uname reports, so an x86-64 build gives
// "linux/amd64". kiRuntimeRow looks for exactly this text, and without a row the system counts as
// unsupported.
std::string kiOsKey() {
  std::string os = "linux", cpu;
  utsname u{};
  if (uname(&u) == 0) cpu = u.machine;
#if defined(__x86_64__)
  cpu = "amd64";
#elif defined(__aarch64__)
  cpu = "arm64";
#endif
  return os + "/" + cpu;
}

const KiRuntime* kiRuntimeRow() {
  const std::string key = kiOsKey();
  for (const KiRuntime& r : kiTable().runtimes)
    if (r.key == key) return &r;
  return nullptr;
}

// Returns the one shared object, so a change made through the reference applies to later checks
// everywhere.
KiTimes& kiTimes() {
  static KiTimes t;
  return t;
}

// ---- files ----

std::string kiDir() { return joinPath(dirName(settingsPath()), "ki"); }

// Keeps the archive's folder, so each runtime version has its own:
// download/ort-1.31.0/libonnxruntime.so.1.31.0.
std::string kiLib(const KiRuntime& rt) { return joinPath(joinPath(downloadDir(), dirName(rt.file.path)), rt.name); }

bool kiChecked(const KiFile& f, const std::string& path) {
  // An entry without a full digest never matches, so a file is not accepted on its size alone.
  if (f.sha.size() != 64) return false;
  // Only a regular file of the size it should have is read: nothing waits on a FIFO or reads a device.
  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != f.size) {
    ::close(in);
    return false;
  }
  Sha256 sha;
  std::int64_t n = 0;
  char buf[65536];
  ssize_t k;
  bool bad = false;
  // Stops once more than the expected size was read, in case the file grows after fstat.
  while (n <= f.size && (k = ::read(in, buf, sizeof buf)) != 0) {
    if (k < 0) {
      if (errno == EINTR) continue;
      bad = true;
      break;
    }
    sha.add(buf, std::size_t(k)), n += std::int64_t(k);
  }
  ::close(in);
  return !bad && n == f.size && sha.hex() == f.sha;
}

// Compares device and inode, so two spellings of a path or a link and its target count as equal;
// false when either is missing.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat x {}, y {};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

Status kiFetch(const KiCancel& c, const KiFile& f, const std::string& dest) {
  // A file that already matches is not fetched again, but its size is added so that the job's
  // progress reaches the total.
  if (kiChecked(f, dest)) {
    job.set([&](KiJob& j) { j.done += f.size; });
    return {};
  }
  auto lib = curlLib();
  if (!lib) return fail(notLoaded(f, lib.error().what()));
  const CurlLib& cl = **lib;
  Fetch st;
  st.cancel = &c;
  st.file = &f;
  st.part = dest + ".part";
  std::unique_ptr<CURL, void (*)(CURL*)> h(cl.easy_init(), cl.easy_cleanup);
  if (!h) return fail(notLoaded(f, "out of memory"));
  const std::string url = downloadBase() + f.path;
  cl.easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  cl.easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
  // Applies to the first address, and the next option to redirects, so a redirect to another
  // scheme such as file: fails.
  cl.easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  cl.easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its timeouts, which would be unsafe on this worker thread.
  cl.easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  cl.easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, onHeader);
  cl.easy_setopt(h.get(), CURLOPT_HEADERDATA, &st);
  cl.easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, onBody);
  cl.easy_setopt(h.get(), CURLOPT_WRITEDATA, &st);
  // Progress calls are off by default; without this, onProgress would never run and neither cancel
  // nor idle time would be noticed.
  cl.easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
  cl.easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
  cl.easy_setopt(h.get(), CURLOPT_XFERINFODATA, &st);
  // A status other than 200 sends no body to the part file.
  cl.easy_setopt(h.get(), CURLOPT_FAILONERROR, 0L);
  const CURLcode rc = cl.easy_perform(h.get());
  long code = 0;
  cl.easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &code);
  // Works whether or not the part file was opened, so every failure path below can call it.
  auto dropPart = [&] {
    if (st.out) std::fclose(st.out), st.out = nullptr;
    ::unlink(st.part.c_str());
  };
  // The causes noted by the callbacks are examined before rc, which would show them only as a
  // generic abort or write error.
  if (st.cancelled || c.isCancelled()) {
    dropPart();
    return fail(cancelledError());
  }
  if (st.failedWrite) {
    dropPart();
    return fail(st.writeError);
  }
  if (st.tooLong) {
    dropPart();
    return fail(badChecksum(f.path));
  }
  if (rc != CURLE_OK) {
    dropPart();
    if (st.stalled) return fail(msgError("{file}: not loaded (no data for a minute)", {{"file", f.path}}));
    return fail(notLoaded(f, cl.easy_strerror(rc)));
  }
  // A body that came with another status is thrown away together with the part file.
  if (code != 200) {
    dropPart();
    return fail(notLoaded(f, st.statusLine.empty() ? std::to_string(code) : st.statusLine));
  }
  // onBody never ran, so the part file is created here to let the size and digest checks below
  // treat this case like any other.
  if (!st.out) {  // an empty body
    if (auto s = mkdirAll(dirName(st.part), 0755); !s) return s;
    st.out = std::fopen(st.part.c_str(), "wb");
    if (!st.out) return fail(Error::system("open", st.part, errno));
  }
  // Buffered data may reach the disk only now, so a full disk can first show up here.
  const bool closed = std::fclose(st.out) == 0;
  st.out = nullptr;
  if (!closed) {
    const int e = errno;
    ::unlink(st.part.c_str());
    return fail(Error::system("close", st.part, e));
  }
  // Only a file of the right size and digest gets the final name; anything else is deleted as a
  // part file.
  if (st.count == f.size && st.sha.hex() == f.sha) {
    if (std::rename(st.part.c_str(), dest.c_str()) != 0) return fail(Error::system("rename", st.part, errno));
    return {};
  }
  ::unlink(st.part.c_str());
  return fail(badChecksum(f.path));
}

Status kiUnpack(const std::string& archive, const std::string& dest, std::int64_t expected) {
  gzFile in = gzopen(archive.c_str(), "rb");
  if (!in) return fail(Error::system("open", archive, errno ? errno : EIO));
  const std::string part = dest + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int e = errno;
    gzclose(in);
    return fail(Error::system("open", part, e));
  }
  // The error is built before this runs, so the closing calls cannot disturb its errno. It closes
  // both files and so must not be used once either is closed.
  auto failWith = [&](Error e) -> Status {
    ::close(fd);
    gzclose(in);
    ::unlink(part.c_str());
    return fail(std::move(e));
  };
  std::int64_t n = 0;
  char buf[65536];
  for (;;) {
    const int k = gzread(in, buf, sizeof buf);
    if (k < 0) {
      int zerr = 0;
      const char* why = gzerror(in, &zerr);
      return failWith(Error::plain(archive + ": " + (why ? why : "not a gzip file")));
    }
    if (k == 0) break;
    n += k;
    // Bounds what an archive can expand to. Output that is too short passes here and is caught by
    // kiChecked in kiRun.
    if (n > expected) return failWith(badChecksum(baseName(dest)));
    // write may take fewer bytes than offered, so the rest is offered again.
    for (ssize_t off = 0; off < k;) {
      const ssize_t w = ::write(fd, buf + off, size_t(k - off));
      if (w < 0) return failWith(Error::system("write", part, errno));
      off += w;
    }
  }
  // The data is forced to disk before the rename, so a crash cannot leave the final name on a
  // half-written library.
  if (::fsync(fd) != 0) return failWith(Error::system("sync", part, errno));
  gzclose(in);
  if (::close(fd) != 0) {
    ::unlink(part.c_str());
    return fail(Error::system("close", part, errno));
  }
  if (std::rename(part.c_str(), dest.c_str()) != 0) {
    const int e = errno;
    ::unlink(part.c_str());
    return fail(Error::system("rename", part, e));
  }
  return {};
}

std::string kiErrText(const Error& e, std::string_view lang) {
  // Errors made from messages can be translated; the others carry system text, which gets only a
  // German prefix.
  if (e.kind == Error::Kind::msg || e.kind == Error::Kind::joined) return render(e, lang);
  return lang == "de" ? "Systemfehler: " + e.what() : e.what();
}

// ---- the job ----

KiJobView kiJobNow() {
  std::lock_guard lock(job.mu);
  return {job.model, job.phase, job.error, job.done, job.total, job.workDone, job.workTotal};
}

// An empty model asks about any job.
bool kiJobRunning(const std::string& model) {
  std::lock_guard lock(job.mu);
  return job.running() && (model.empty() || job.model == model);
}

// Only raises the flag. The worker notices it in onProgress or in runMaker's loop, so the job is
// still running when this returns.
void kiCancelJob() {
  std::lock_guard lock(job.mu);
  if (job.cancel) job.cancel->cancel();
}

// Removes the unpacked runtime along with the downloads; a running job would lose its files.
void kiTidy() {
  if (auto s = removeAll(downloadDir()); !s) consoleWrite(stderr, "AI pictures: " + s.error().what() + "\n");
}

Json kiStatus() {
  const KiTable& t = kiTable();
  const KiRuntime* rt = kiRuntimeRow();
  const std::string used = settingsValue(settingsPath(), "display", "ai_pictures");
  const std::string game = gameHashText();
  JsonList models;
  for (const KiModel& m : t.models) {
    Json o;
    o["id"] = m.id, o["name"] = m.name, o["author"] = m.author, o["licence"] = m.licence, o["link"] = m.link;
    o["download"] = m.model.size + m.pal.size;
    // The page tells before any click that a plain build cannot fetch anything.
    o["set_up"] = setUp(m, rt);
    const std::string set = setPath(m.id);
    const std::int64_t size = fileSize(set);
    std::string state = "none";
    if (size >= 0) {
      state = "ready";
      o["size"] = size;
      o["used"] = !used.empty() && sameFile(used, set);
      auto recText = readFile(recordPath(m.id), kSmallFileMax);
      // A missing or unreadable record leaves the state at "ready", since the set itself is there.
      if (auto rec = recText ? parseJSON(*recText) : Result<Json>(fail(recText.error())); rec && rec->isObject()) {
        // Another model digest or another game makes a set stale, and that goes before the check
        // for an old tool number.
        if (rec->text("sha256") != m.model.sha || rec->text("game") != game) state = "stale";
        else if (auto* tool = rec->get("tool"); !tool || !tool->integer() || *tool->integer() != 3) state = "old";
        o["made"] = rec->text("made");
      }
    }
    o["state"] = state;
    models.push_back(std::move(o));
  }
  Json doc;
  doc["models"] = std::move(models);
  {
    std::lock_guard lock(job.mu);
    Json j;
    j["model"] = job.model, j["phase"] = job.phase, j["done"] = job.done, j["total"] = job.total, j["error"] = job.error;
    // The time left assumes a steady pace: 30 seconds for 25 of 100 units gives 30 * 75 / 25 = 90
    // seconds. It is held back until leftAfterMs has passed, as the first units say little about
    // the pace.
    if (job.phase == "make" && job.workDone > 0) {
      const double secs = std::chrono::duration<double>(Clock::now() - job.start).count();
      if (secs * 1000 > kiTimes().leftAfterMs)
        j["left"] = std::int64_t(secs * double(job.workTotal - job.workDone) / double(job.workDone));
    }
    doc["job"] = std::move(j);
  }
  doc["supported"] = rt != nullptr;
  doc["made_here"] = isRegularFile(enginePath());
  if (rt) {
    doc["runtime"] = rt->file.size;
    doc["runtime_here"] = isRegularFile(kiLib(*rt));
  }
  return doc;
}

Status kiMake(const std::string& id, const std::string& lang) {
  const KiModel* m = kiModelOf(id);
  const KiRuntime* rt = kiRuntimeRow();
  // The downloads run code: without the deployment's digests and address nothing is fetched.
  if (m && !setUp(*m, rt)) return fail(msgError("the AI downloads are not set up in this build"));
  if (!m) return fail(msgError("no such thing"));
  if (!rt) return fail(msgError("AI upscaling does not run on this system ({os})", {{"os", kiOsKey()}}));
  if (!isRegularFile(enginePath())) return fail(engineMissing(enginePath()));
  if (gameHashText().empty()) return fail(msgError("no game files"));
  std::shared_ptr<KiCancel> c;
  {
    // The check and the claim share one lock, so of two requests at once only one can start a job.
    std::lock_guard lock(job.mu);
    if (job.running()) return fail(msgError("a picture set is being made already"));
    c = std::make_shared<KiCancel>();
    job.model = id, job.phase = "download", job.error.clear(), job.cancel = c;
    // Counts the archive's size, not the unpacked library's, because only downloaded bytes are
    // added to done.
    job.done = 0, job.total = rt->file.size + m->model.size + m->pal.size;
    job.workDone = job.workTotal = 0;
  }
  // The thread outlives this call, so it gets copies that do not depend on the table.
  const KiModel model = *m;
  const KiRuntime runtime = *rt;
  std::thread([c, model, runtime, lang] {
    const Status s = kiRun(*c, model, runtime);
    // Tidying comes before the phase changes: the job still counts as running, so no new one can
    // start in a folder that is being deleted.
    kiTidy();
    job.set([&](KiJob& j) {
      // A cancelled run also returns an error, so the flag is asked first to avoid showing it as a
      // failure.
      if (c->isCancelled()) j.phase = "cancelled";
      else if (!s) j.phase = "failed", j.error = kiErrText(s.error(), lang);
      else j.phase = "done";
      j.cancel.reset();
    });
  }).detach();
  return {};
}

Status kiUse(const std::string& id) {
  std::string set;
  // An empty id skips the checks and clears the setting, which turns the pictures off.
  if (!id.empty()) {
    if (!kiModelOf(id)) return fail(msgError("no such thing"));
    set = setPath(id);
    if (!isRegularFile(set)) return fail(msgError("make the picture set first"));
  }
  const std::string base = settingsPath(), mp = mpSettingsPath();
  if (!pathExists(mp))
    if (auto s = ensureMP(mp, base); !s) return s;
  // Both settings files get the same choice; if the second write fails, the first keeps its
  // change.
  for (const std::string& path : {base, mp}) {
    std::vector<SettingChange> ch = {{"display", "ai_pictures", set}};
    // Choosing a set also switches the filter; turning the pictures off leaves the filter as it
    // is.
    if (!set.empty() && settingsValue(path, "display", "filter") != "hr-pixel") ch.push_back({"display", "filter", "hr-pixel"});
    if (auto s = writeSettings(ch, path); !s) return s;
  }
  return {};
}

Status kiUnuse(const std::string& set) {
  const std::string base = settingsPath();
  for (const std::string& path : {base, joinPath(dirName(base), "multiplayer.ini")}) {
    if (!pathExists(path)) continue;
    const std::string v = settingsValue(path, "display", "ai_pictures");
    // sameFile needs both files to exist, so the cleaned paths are compared as well for a set that
    // is already gone.
    if (v.empty() || !(sameFile(v, set) || cleanPath(v) == cleanPath(set))) continue;
    if (auto s = writeSettings({{"display", "ai_pictures", ""}}, path); !s) return s;
  }
  return {};
}

Status kiDelete(const std::string& id) {
  if (!kiModelOf(id)) return fail(msgError("no such thing"));
  // Held to the end so that no job can start between the check and the removal; nothing below may
  // lock the job again.
  std::lock_guard lock(job.mu);
  if (job.running() && job.model == id) return fail(msgError("a picture set is being made already"));
  const std::string set = setPath(id);
  // The settings are cleared first, so a failure later on cannot leave them pointing to a deleted
  // set.
  if (auto s = kiUnuse(set); !s) return s;
  for (const std::string& p : {set, recordPath(id), set + ".part"})
    if (auto s = removeIfThere(p); !s) return s;
  // Another model's job may be using the download folder, so it is left alone then. rmdir succeeds
  // only on an empty folder, so other sets keep theirs.
  if (!job.running()) {
    if (auto s = removeAll(downloadDir()); !s) return s;
    ::rmdir(kiDir().c_str());
  }
  return {};
}

}  // namespace content

// ---- the routes and the server's hooks ----

std::optional<Answer> kiGet(Server&, const Route& r, const std::string&) {
  if (r.size() == 1 && r[0] == "ki") return Answer::json(200, content::kiStatus());
  return std::nullopt;
}

std::optional<Answer> kiPost(Server&, const Route& r, const Json& body, const std::string& lang) {
  // No value means the route is not one of these, which is different from an unknown action under
  // "ki", answered with 404.
  if (r.size() != 2 || r[0] != "ki") return std::nullopt;
  const std::string id = body.text("model");
  const std::string& act = r[1];
  Status s;
  if (act == "make") s = content::kiMake(id, lang);
  else if (act == "use") s = content::kiUse(id);
  else if (act == "delete") s = content::kiDelete(id);
  else if (act == "cancel") content::kiCancelJob();
  else if (act == "link") {
    // The address comes from the table and not from the request, which can only choose the model;
    // without a link nothing opens.
    if (const content::KiModel* m = content::kiModelOf(id); m && !m->link.empty()) openBrowser(m->link);
  } else {
    return errorAnswer(404, render(msgError("no such thing"), lang));
  }
  if (!s) return failure(s.error(), lang);
  // Every action that succeeds answers with the fresh status, so the page needs no second request.
  return Answer::json(200, content::kiStatus());
}

namespace content {

void kiStop() {
  content::kiCancelJob();
  // The worker is detached and cannot be joined, so this looks 50 times at 100 ms intervals and
  // gives up after about five seconds.
  for (int i = 0; i < 50 && content::kiJobRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void kiLeftovers() {
  // Clears a download folder that a run ended early has left behind, but never one in use by a job
  // of this process.
  if (!content::kiJobRunning() && isDirectory(joinPath(content::kiDir(), "download"))) content::kiTidy();
}

bool kiRunning() { return content::kiJobRunning(); }

bool kiKnownSet(const std::string& path) {
  // By the file's real place, so neither ".." nor a link leads out of the folder.
  std::string inside = realPlaceIn(path, content::kiDir());
  std::error_code ec;
  // Only a regular .ki file directly in the folder counts: "sub/a.ki" is refused for its slash.
  // The error code keeps a failed lookup from throwing.
  return !inside.empty() && inside.find('/') == std::string::npos && std::filesystem::path(inside).extension() == ".ki" &&
         std::filesystem::is_regular_file(joinPath(content::kiDir(), inside), ec);
}

}  // namespace content
