// The maker's command line, the game's files and banks, the jobs, the run over the jobs and the
// set it writes.
#include "ki_make.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "host/hr/hr.h"
#include "host/hr/ki_set.h"
#include "regular_file.h"
#include "rsc_reader.h"
#include "stale_temps.h"

ki_options ki_opt;
// Eight bits a channel, three bytes a colour, widened by ki_read_game from the game's six-bit
// values. Colours beyond the game's own count stay black.
uint8_t ki_game_pal[768];
// Null leaves the film-offer tapes out: ki_make_tapes then returns false and the run goes on
// without them.
ki_tape_fn ki_tape_maker = nullptr;
// sp_tab and the jobs hold positions in this vector, so records are appended and never sorted in
// place here; ki_set_bytes sorts pointers instead. Growth moves the records, so a reference from
// sp_add or sp_find lasts only until the next sp_add.
std::vector<ki_pic> sp_list;
std::vector<ki_job> jobs;

namespace {

constexpr int kResources = 600;
constexpr const char* kUsageLong =
    "usage: --make-ki MODEL.onnx --game DIR --ki-out SET.ki [--ki-palette PAL] [--ki-model NAME] [--ki-ort LIBRARY] "
    "[--ki-threads N] [--ki-gpu] [--ki-cache DIR] [--ki-parent PID] [--ki-dump DIR] [--ki-from DIR] [--ki-limit N] "
    "[--ki-dump-out DIR] (not %s)";

std::vector<std::vector<uint8_t>> res_tab;  // the resources, SOURCE2 over SOURCE1
// Owns the decoded pixels that ki_lowpic and the low pointer of a record borrow. Clearing it
// before ki_set_bytes has hashed those pixels would leave the records dangling.
std::map<int, std::unique_ptr<std::vector<huff_picture>>> banks;  // tried banks; null: no bank
// The key is unique while pic stays below 256: 155/101 gives 155 * 256 + 101 = 39781.
std::map<int, int> sp_tab;                                         // res * 256 + pic -> record
// Set by room_jobs for resources it has used up, so that single_jobs passes over them.
bool done_res[kResources];

// The film-offer tapes: 155/101..107 once made.
bool tapes_made = false;
huff_picture tapes[7];

// Accepts a whole decimal number from 0 up. An empty value, trailing text as in "12x", a negative
// number or one too large for long long (strtoll sets errno) ends the run with the usage text.
long long parse_count(const char* v, const char* opt) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(v, &end, 10);
  if (!*v || *end || errno || n < 0) ki_die(kUsageLong, opt);
  return n;
}

// A game file read whole: a regular file of a size any game's resources have, never a FIFO or device.
std::vector<uint8_t> read_whole(const std::string& path) {
  constexpr uint64_t GAME_FILE_MAX = 256u << 20;
  std::string text, why;
  int error = 0;
  if (!zorbel::read_regular_file(path, GAME_FILE_MAX, text, why, &error))
    error == ENOENT ? ki_die("no %s", path.c_str()) : ki_die("%s", why.c_str());
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

// Takes exactly one string argument, so fmt needs one %s; a message with nothing to insert passes
// "" for it. Stdout is flushed first so that progress lines already printed are not lost behind
// the error.
[[noreturn]] void ki_die(const char* fmt, const char* arg) {
  std::fflush(stdout);
  std::fputs("--make-ki: ", stderr);
  std::fprintf(stderr, fmt, arg);
  std::fputc('\n', stderr);
  std::exit(1);
}

void* ki_xmalloc(size_t n) {
  // malloc(0) may return null without having failed, so at least one byte is requested and null
  // can only mean out of memory.
  void* p = std::malloc(n ? n : 1);
  if (!p) ki_die("out of memory%s", "");
  return p;
}

// Reading starts at argv[0], so the caller passes the options alone, without a program name.
// Options start from their defaults on each call, and a repeated option keeps its last value.
void ki_parse_args(int argc, char** argv) {
  ki_opt = ki_options{};
  struct Opt {
    const char* name;
    std::string* value;
  };
  // The two numeric options are held as text in these locals, because the table stores strings
  // only; parse_count converts them as soon as they are read.
  std::string threads, limit;
  const Opt opts[] = {{"--make-ki", &ki_opt.model},     {"--game", &ki_opt.game},         {"--ki-out", &ki_opt.out},
                      {"--ki-palette", &ki_opt.palette}, {"--ki-model", &ki_opt.model_name}, {"--ki-ort", &ki_opt.ort},
                      {"--ki-threads", &threads},       {"--ki-cache", &ki_opt.cache},     {"--ki-parent", &ki_opt.parent},
                      {"--ki-dump", &ki_opt.dump},      {"--ki-from", &ki_opt.from},       {"--ki-limit", &limit},
                      {"--ki-dump-out", &ki_opt.dump_out}};
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--ki-gpu") == 0) {
      ki_opt.gpu = true;
      continue;
    }
    const Opt* o = nullptr;
    for (const Opt& c : opts)
      if (std::strcmp(a, c.name) == 0) o = &c;
    // Ends the run on an unknown word and also on a known option that stands last, with no value
    // after it.
    if (!o || i + 1 >= argc) ki_die(kUsageLong, a);
    *o->value = argv[++i];
    // The cap of 1048576 is applied while the count is still a long long, so the cast to int
    // cannot overflow.
    if (o->value == &threads) ki_opt.threads = int(std::min<long long>(parse_count(argv[i], a), 1 << 20));
    if (o->value == &limit) ki_opt.limit = parse_count(argv[i], a);
  }
  // A dump run writes pictures instead of a set, so either output is enough; the model and the
  // game folder are needed in both cases.
  if (ki_opt.model.empty() || ki_opt.game.empty() || (ki_opt.out.empty() && ki_opt.dump.empty()))
    ki_die("usage: --make-ki MODEL.onnx --game DIR --ki-out SET.ki ... (%s)", "see src/host/ki_make");
}

// ---- game files ----

void ki_set_resources(std::vector<std::vector<uint8_t>> res) {
  res_tab = std::move(res);
  // Pads a shorter list with empty resources, so ki_read_game can index entry 1 and ki_bank finds
  // an empty resource rather than a missing one.
  res_tab.resize(kResources);
  // Banks already decoded, and failures already remembered, belong to the old resources.
  banks.clear();
}

void ki_read_game(const std::string& dir) {
  std::vector<std::vector<uint8_t>> res(kResources);
  // The game's two files, SOURCE2's entries over SOURCE1's; no other file of the folder counts.
  for (const std::string_view name : zorbel::kRscSources) {
    const std::string path = dir + "/" + std::string(name);
    const std::vector<uint8_t> file = read_whole(path);
    // The index takes the first 600 * 6 = 3600 bytes: for each resource a four-byte offset and a
    // two-byte length, low byte first.
    if (file.size() < kResources * 6) ki_die("%s: no index", path.c_str());
    for (int i = 0; i < kResources; ++i) {
      const uint8_t* e = &file[size_t(i) * 6];
      const uint32_t off = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
      const uint32_t len = uint32_t(e[4]) | uint32_t(e[5]) << 8;
      // Offset 0 means the file has no such resource. That entry, or one running past the end of
      // the file, leaves what the earlier file supplied. The sum is taken in 64 bits so a huge
      // offset cannot wrap round and pass the test.
      if (off && uint64_t(off) + len <= file.size()) res[size_t(i)].assign(file.begin() + off, file.begin() + off + len);
    }
  }
  ki_set_resources(std::move(res));
  const std::vector<uint8_t>& p = res_tab[1];
  if (p.size() < 2) ki_die("%s: no palette", dir.c_str());
  std::memset(ki_game_pal, 0, sizeof ki_game_pal);
  const unsigned count = unsigned(p[0]) | unsigned(p[1]) << 8;
  // The count word may claim more than 256 colours or more bytes than the resource holds; the loop
  // stops at 256 and bytes past the end read as 0.
  for (unsigned k = 0; k < 256 && k < count; ++k)
    for (unsigned c = 0; c < 3; ++c) {
      const size_t at = 2 + 3 * size_t(k) + c;
      // Scales 0..63 to 0..255, rounding down: 63 becomes 255 and 32 becomes 8160 / 63 = 129.
      ki_game_pal[3 * k + c] = at < p.size() ? uint8_t(unsigned(p[at] & 63) * 255 / 63) : 0;
    }
}

// Decodes a resource on first request and remembers the outcome. The returned pointer stays valid
// while other banks are added, since the map holds the vectors by unique_ptr, and ends with
// ki_set_resources or ki_reset.
const std::vector<huff_picture>* ki_bank(int res) {
  if (res < 0 || res >= int(res_tab.size())) return nullptr;
  auto it = banks.find(res);
  // A stored null is an answer too: the resource was tried and is no bank, so it is not decoded
  // again.
  if (it != banks.end()) return it->second.get();
  std::unique_ptr<std::vector<huff_picture>> b;
  const std::vector<uint8_t>& raw = res_tab[size_t(res)];
  auto pics = std::make_unique<std::vector<huff_picture>>();
  huff_options opt;
  opt.min_size = 7;
  opt.max_depth = 4000;
  if (!raw.empty() && huff_bank_decode(raw.data(), raw.size(), opt, *pics) == huff_error::none) b = std::move(pics);
  // Taken before the move on the next line, which leaves b empty.
  auto* got = b.get();
  banks[res] = std::move(b);
  return got;
}

// Looks up one picture without copying it: out borrows the pixels of the bank or of the made tape.
// False leaves out untouched.
bool ki_picture(int res, int pic, ki_lowpic& out) {
  // These seven numbers are answered from the made tapes before the bank of 155 is looked at, and
  // do not exist until ki_make_tapes has succeeded.
  if (res == 155 && pic >= 101 && pic <= 107) {
    if (!tapes_made) return false;
    const huff_picture& t = tapes[pic - 101];
    out = {t.w, t.h, t.pix.data()};
    return true;
  }
  const auto* b = ki_bank(res);
  if (!b || pic < 0 || pic >= int(b->size())) return false;
  const huff_picture& p = (*b)[size_t(pic)];
  out = {p.w, p.h, p.pix.data()};
  return true;
}

// Decides whether a picture gets enlarged: it must exist, measure 1 to 255 each way, have rule 1
// from hr_rule_of, and hold at least one pixel other than 0. Tapes skip the rule test because they
// are made here rather than read from the game.
bool ki_want(int res, int pic) {
  ki_lowpic p;
  if (!ki_picture(res, pic, p)) return false;
  if (p.w < 1 || p.w > 255 || p.h < 1 || p.h > 255) return false;
  const bool tape = res == 155 && pic > 100;
  if (!tape && hr_rule_of(uint16_t(res), unsigned(pic)) != 1) return false;
  const size_t n = size_t(p.w) * size_t(p.h);
  return std::any_of(p.px, p.px + n, [](uint8_t v) { return v != 0; });
}

// Builds the seven tapes from the first ten pictures of resource 155. It is all or nothing: a
// missing maker, a piece of unexpected size or one failed tape returns false and leaves tapes_made
// false, so ki_picture offers none of them.
bool ki_make_tapes() {
  static const int kH[10] = {36, 35, 33, 33, 32, 31, 30, 29, 27, 26};
  static const int kW[10] = {17, 16, 19, 17, 15, 16, 16, 18, 16, 14};
  tapes_made = false;
  const auto* b = ki_bank(155);
  if (!ki_tape_maker || !b || b->size() < 10) return false;
  std::vector<uint8_t> cut[10];
  const uint8_t* pieces[10];
  for (int i = 0; i < 10; ++i) {
    const huff_picture& p = (*b)[size_t(i)];
    // The height must match exactly, while a wider piece is accepted and cut to its left kW[i]
    // columns below.
    if (p.h != kH[i] || p.w < kW[i]) return false;
    // Rows are p.w apart in the source but kW[i] apart in the cut, so the copy goes row by row.
    for (int y = 0; y < p.h; ++y) cut[i].insert(cut[i].end(), p.pix.begin() + y * p.w, p.pix.begin() + y * p.w + kW[i]);
    pieces[i] = cut[i].data();
  }
  huff_picture made[7];
  for (int k = 1; k <= 7; ++k) {
    uint8_t buf[4096];
    int w = 0, h = 0;
    if (!ki_tape_maker(pieces, k, buf, &w, &h) || w < 1 || h < 1 || w * h > 4096) return false;
    made[k - 1].w = w;
    made[k - 1].h = h;
    made[k - 1].pix.assign(buf, buf + w * h);
  }
  // Moved over only after the seventh has succeeded, so a failure part way never leaves a mixture.
  for (int k = 0; k < 7; ++k) tapes[k] = std::move(made[k]);
  tapes_made = true;
  return true;
}

// ---- records and jobs ----

ki_pic* sp_find(int res, int pic) {
  auto it = sp_tab.find(res * 256 + pic);
  return it == sp_tab.end() ? nullptr : &sp_list[size_t(it->second)];
}

// Does not look for an existing record: adding the same picture twice would make the table point
// to the newer one and leave both in the list. Callers that may meet a picture again ask sp_find
// first.
ki_pic& sp_add(int res, int pic, int w, int h, const uint8_t* px) {
  // The size before the append is the index the new record will get.
  sp_tab[res * 256 + pic] = int(sp_list.size());
  ki_pic& p = sp_list.emplace_back();
  p.res = res, p.pic = pic, p.w = w, p.h = h, p.low = px;
  return p;
}

bool sp_cmp(const ki_pic& a, const ki_pic& b) { return a.res != b.res ? a.res < b.res : a.pic < b.pic; }

// Returns an index, not a reference, because the next added job may move the vector. The name
// becomes a file name in dumps and is cut to fit its array.
int ki_job_add(const char* name, int w, int h, bool mask) {
  if (jobs.capacity() == jobs.size()) jobs.reserve(std::max<size_t>(512, jobs.size() * 2));
  ki_job& j = jobs.emplace_back();
  std::snprintf(j.name, sizeof j.name, "%s", name);
  j.w = w, j.h = h, j.mask = mask;
  return int(jobs.size() - 1);
}

void ki_reset() {
  sp_list.clear();
  sp_tab.clear();
  jobs.clear();
  banks.clear();
  res_tab.clear();
  std::memset(done_res, 0, sizeof done_res);
  tapes_made = false;
  for (auto& t : tapes) t = huff_picture{};
  ki_found_reset();
}

bool ki_res_done(int res) { return res >= 0 && res < kResources && done_res[res]; }

namespace {

// Joins the two halves of a room on one canvas, so the model sees across the seam. Left halves are
// 101 to 127 and right halves 51 to 77, paired in order: 101 with 51, 102 with 52.
void room_jobs() {
  for (int i = 0; i <= 26; ++i) {
    const int left = 101 + i, right = 51 + i;
    const auto* l = ki_bank(left);
    const auto* r = ki_bank(right);
    if (!l || !r || l->size() != 1 || r->size() != 1) continue;
    const huff_picture &lp = (*l)[0], &rp = (*r)[0];
    // The right half is drawn at column 160, so a wider left half would be overlapped. A pair that
    // fails a test here is left for the later steps.
    if (lp.h != 109 || rp.h != 109 || lp.w > 160 || !ki_want(left, 0) || !ki_want(right, 0)) continue;
    char name[32];
    std::snprintf(name, sizeof name, "room%03d", left);
    // With a right half 160 wide the canvas is 320 x 109. A left half narrower than 160 leaves
    // columns of 0 before the seam.
    const int j = ki_job_add(name, rp.w + 160, 109, true);
    jobs[size_t(j)].parts[0] = {left, 0, 0, 0};
    jobs[size_t(j)].parts[1] = {right, 0, 160, 0};
    jobs[size_t(j)].nparts = 2;
    // Finish with this reference before the next sp_add, which may move the records.
    ki_pic& a = sp_add(left, 0, lp.w, lp.h, lp.pix.data());
    a.job = j;
    ki_pic& b = sp_add(right, 0, rp.w, rp.h, rp.pix.data());
    b.job = j, b.jx = 160;
    done_res[left] = done_res[right] = true;
  }
}

// Gives a picture a canvas of exactly its own size. The record keeps the pixel pointer of p, so
// those pixels must outlive the run.
void single_job(int res, int pic, const ki_lowpic& p) {
  char name[32];
  std::snprintf(name, sizeof name, "%03d_%d", res, pic);
  const int j = ki_job_add(name, p.w, p.h, true);
  jobs[size_t(j)].parts[0] = {res, pic, 0, 0};
  jobs[size_t(j)].nparts = 1;
  ki_pic& r = sp_add(res, pic, p.w, p.h, p.px);
  r.job = j, r.single = true;
}

void single_jobs() {
  for (int res = 0; res < kResources; ++res) {
    if (done_res[res]) continue;
    const auto* b = ki_bank(res);
    if (!b) continue;
    for (int pic = 0; pic < int(b->size()); ++pic) {
      ki_lowpic p;
      // Pictures that already have a record from an earlier step are skipped, so none is enlarged
      // twice.
      if (sp_find(res, pic) || !ki_want(res, pic) || !ki_picture(res, pic, p)) continue;
      single_job(res, pic, p);
    }
    ki_inside_search(res);
  }
}

void tape_jobs() {
  if (!ki_make_tapes()) return;
  for (int k = 101; k <= 107; ++k) {
    ki_lowpic p;
    if (!sp_find(155, k) && ki_want(155, k) && ki_picture(155, k, p)) single_job(155, k, p);
  }
}

}  // namespace

// The order matters: rooms mark their resources as done and grouped pictures get their records
// before single_jobs takes what is left. Tapes follow, since they come from the maker and not from
// a bank scan.
void ki_make_jobs() {
  room_jobs();
  ki_groups();
  single_jobs();
  tape_jobs();
  ki_context_jobs();
  ki_frame_links();
}

// ---- pictures on disk ----

bool write_ppm(const std::string& dir, const std::string& name, const uint8_t* rgb, int w, int h) {
  const std::string path = dir + "/" + name + ".ppm";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fprintf(f, "P6\n%d %d\n255\n", w, h) > 0;
  ok = ok && std::fwrite(rgb, 1, size_t(w) * size_t(h) * 3, f) == size_t(w) * size_t(h) * 3;
  // fclose is called first so the file is closed even after a failed write; it also reports errors
  // that show up only when the buffer is flushed, such as a full disk.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// Reads the header of a binary PPM with 8-bit channels and sides of 1 to 8192. For cut_short the
// size and pixel offset are set as well, so the caller can compare the size first; for not_ppm
// they stay as they were.
ppm_result ppm_parse(const uint8_t* b, size_t n, int& w, int& h, size_t& at) {
  size_t i = 0;
  auto space = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  auto number = [&](long& v) {
    while (i < n && space(b[i])) ++i;
    if (i >= n || b[i] < '0' || b[i] > '9') return false;
    v = 0;
    while (i < n && b[i] >= '0' && b[i] <= '9') {
      // Stops growing once past 99999 while the digits are still consumed, so a very long number
      // cannot overflow and still fails the 8192 limit.
      if (v < 100000) v = v * 10 + (b[i] - '0');
      ++i;
    }
    // Exactly one byte of white space follows each number.
    if (i >= n || !space(b[i])) return false;
    ++i;
    return true;
  };
  long pw = 0, ph = 0, mx = 0;
  // The comma sets the position just past "P6" before the first number is read, and && keeps the
  // three numbers in order.
  const bool head = n >= 2 && b[0] == 'P' && b[1] == '6' && (i = 2, number(pw)) && number(ph) && number(mx);
  if (!head || mx != 255 || pw < 1 || ph < 1 || pw > 8192 || ph > 8192) return ppm_result::not_ppm;
  w = int(pw), h = int(ph), at = i;
  return n - i < size_t(w) * size_t(h) * 3 ? ppm_result::cut_short : ppm_result::ok;
}

std::vector<uint8_t> read_ppm(const std::string& dir, const std::string& name, int w, int h) {
  const std::string path = dir + "/" + name + ".ppm";
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) ki_die("no %s", path.c_str());
  std::vector<uint8_t> b;
  uint8_t buf[65536];
  size_t k;
  // At most the header and the pixels the picture must have: a larger file is not read whole.
  const size_t most = size_t(w) * size_t(h) * 3 + 64;
  while (b.size() < most && (k = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + k);
  std::fclose(f);
  int pw = 0, ph = 0;
  size_t at = 0;
  const ppm_result r = ppm_parse(b.data(), b.size(), pw, ph, at);
  if (r == ppm_result::not_ppm) ki_die("%s: not a PPM", path.c_str());
  // Checked before the length: reading stops soon after the expected size, so a larger picture
  // would otherwise be reported as cut short.
  if (pw != w || ph != h) ki_die("%s: not 4x its picture", name.c_str());
  if (r == ppm_result::cut_short) ki_die("%s: cut short", path.c_str());
  return std::vector<uint8_t>(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + size_t(w) * size_t(h) * 3));
}

// ---- the set ----

std::vector<uint8_t> ki_run_code(const uint8_t* px, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n + n / 2 + 16);
  size_t lit = 0;  // start of the pending literals
  auto flush = [&](size_t end) {
    while (lit < end) {
      // One control byte covers at most 128 literals, so 300 of them go out as 128, 128 and 44.
      const size_t k = std::min<size_t>(128, end - lit);
      out.push_back(uint8_t(k - 1));
      out.insert(out.end(), px + lit, px + lit + k);
      lit += k;
    }
  };
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && px[i + run] == px[i] && run < 129) ++run;
    if (run >= 2) {
      // Literals waiting before the run must be written first, or the decoded order would change.
      flush(i);
      out.push_back(uint8_t(run + 126));
      out.push_back(px[i]);
      i += run;
      lit = i;
    } else {
      ++i;
    }
  }
  flush(n);
  return out;
}

// Lays out the set: magic, version, description, palette, own-palette flag, record count, 20 bytes
// per record, then the coded pictures. Numbers are written low byte first. Each record's final
// pixels must be ready, and its low pixels still alive for the hash.
std::vector<uint8_t> ki_set_bytes(const uint8_t* pal, bool own) {
  auto put16 = [](std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](std::vector<uint8_t>& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); };
  // The description names the model; the name is escaped as JSON and cut so the text stays within
  // 255 bytes and stays JSON.
  const std::string tail = std::string("\", \"colours\": ") + (own ? "254" : "32") + ", \"tool\": 1}";
  std::string desc = "{\"model\": \"";
  for (unsigned char c : ki_opt.model_name) {
    char esc[8];
    if (c == '"' || c == '\\') std::snprintf(esc, sizeof esc, "\\%c", c);
    else if (c < 0x20) std::snprintf(esc, sizeof esc, "\\u%04x", c);
    else esc[0] = char(c), esc[1] = 0;
    if (desc.size() + std::strlen(esc) + tail.size() > 255) break;
    desc += esc;
  }
  desc += tail;

  std::vector<const ki_pic*> order;
  for (const ki_pic& p : sp_list) order.push_back(&p);
  std::sort(order.begin(), order.end(), [](const ki_pic* a, const ki_pic* b) { return sp_cmp(*a, *b); });
  std::vector<std::vector<uint8_t>> coded;
  // Coded in sorted order, so coded[i] belongs to order[i] in the loops below.
  for (const ki_pic* p : order) coded.push_back(ki_run_code(p->fin.data(), p->fin.size()));

  std::vector<uint8_t> b = {'T', 'R', 'S', 'K', 'K', 'I'};
  put16(b, 2);
  put32(b, uint32_t(desc.size()));
  b.insert(b.end(), desc.begin(), desc.end());
  b.insert(b.end(), pal, pal + 768);
  put32(b, own ? 1 : 0);
  put32(b, uint32_t(order.size()));
  // Offsets count from the start of the set. The first coded picture begins after the table, whose
  // records take four 2-byte and three 4-byte fields, 20 bytes in all.
  uint32_t at = uint32_t(b.size() + 20 * order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const ki_pic& p = *order[i];
    put16(b, uint32_t(p.res)), put16(b, uint32_t(p.pic)), put16(b, uint32_t(p.w)), put16(b, uint32_t(p.h));
    put32(b, at), put32(b, uint32_t(coded[i].size()));
    // Hashes the game's own pixels, not the enlarged ones, which ties the record to the picture it
    // was made from.
    put32(b, ki_fnv1a(KI_FNV_BASIS, p.low, size_t(p.w) * size_t(p.h)));
    at += uint32_t(coded[i].size());
  }
  for (const auto& c : coded) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// ---- the run ----

namespace {

// The job's canvas in palette indices.
std::vector<uint8_t> canvas_of(const ki_job& j) {
  // Such a job cuts its canvas as a window out of its owner's layered scene; the other jobs draw
  // their parts in order on a canvas of 0.
  if (j.kind != 0) {
    const ki_pic& p = sp_list[size_t(j.owner)];
    int w = 0, h = 0;
    const std::vector<uint8_t> scene = layered(p, j.kind == 1, w, h);
    std::vector<uint8_t> c(size_t(j.w) * size_t(j.h));
    for (int y = 0; y < j.h; ++y)
      std::memcpy(&c[size_t(y) * size_t(j.w)], &scene[size_t(y + p.wt) * size_t(w) + size_t(p.wl)], size_t(j.w));
    return c;
  }
  std::vector<uint8_t> c(size_t(j.w) * size_t(j.h), 0);
  for (int k = 0; k < j.nparts; ++k) {
    ki_lowpic p;
    if (ki_picture(j.parts[k].res, j.parts[k].pic, p)) ki_draw(c, j.w, j.h, p, j.parts[k].x, j.parts[k].y);
  }
  return c;
}

// The canvas in the game's colours, pixels 0 filled from their neighbours, with an 8-pixel border
// of repeated edges: (w + 16) x (h + 16) RGB.
std::vector<uint8_t> prepare(const std::vector<uint8_t>& c, int w, int h) {
  const size_t n = size_t(w) * size_t(h);
  std::vector<float> rgb(n * 3);
  std::vector<uint8_t> filled(n);
  size_t zeros = 0;
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) rgb[i * 3 + size_t(k)] = ki_game_pal[c[i] * 3 + size_t(k)];
    filled[i] = c[i] != 0;
    zeros += c[i] == 0;
  }
  // A canvas of nothing but 0 has no colour to spread, and the loop below would never empty its
  // list.
  if (zeros && zeros < n) {
    std::vector<size_t> todo;
    for (size_t i = 0; i < n; ++i)
      if (!filled[i]) todo.push_back(i);
    // Each pass fills the pixels that touch a filled one above, below or beside them with the
    // average of those neighbours: 100 and 200 give 150. The rest wait for the next pass, so
    // colour spreads inward ring by ring.
    while (!todo.empty()) {
      std::vector<std::pair<size_t, std::array<float, 3>>> got;
      std::vector<size_t> left;
      for (size_t i : todo) {
        const int x = int(i % size_t(w)), y = int(i / size_t(w));
        float s[3] = {0, 0, 0};
        int k = 0;
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int d = 0; d < 4; ++d) {
          if (nx[d] < 0 || ny[d] < 0 || nx[d] >= w || ny[d] >= h) continue;
          const size_t q = size_t(ny[d]) * size_t(w) + size_t(nx[d]);
          if (!filled[q]) continue;
          for (int ch = 0; ch < 3; ++ch) s[ch] += rgb[q * 3 + size_t(ch)];
          ++k;
        }
        if (k) got.push_back({i, {s[0] / float(k), s[1] / float(k), s[2] / float(k)}});
        else left.push_back(i);
      }
      // Written back only after the whole pass, so the result does not depend on the order in
      // which pixels are visited.
      for (auto& [i, v] : got) {
        for (int ch = 0; ch < 3; ++ch) rgb[i * 3 + size_t(ch)] = v[size_t(ch)];
        filled[i] = 1;
      }
      todo.swap(left);
    }
  }
  const int bw = w + 16, bh = h + 16;
  std::vector<uint8_t> out(size_t(bw) * size_t(bh) * 3);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      // Clamping repeats the edge: for columns 0 to 8 of the output the source column is 0.
      const int sx = std::clamp(x - 8, 0, w - 1), sy = std::clamp(y - 8, 0, h - 1);
      for (int ch = 0; ch < 3; ++ch) {
        const float v = rgb[(size_t(sy) * size_t(w) + size_t(sx)) * 3 + size_t(ch)] + 0.5f;
        out[(size_t(y) * size_t(bw) + size_t(x)) * 3 + size_t(ch)] = uint8_t(std::clamp(v, 0.0f, 255.0f));
      }
    }
  return out;
}

// White where the canvas has a pixel other than 0 and black elsewhere, in RGB so that ort_run can
// take it like a picture. The 8-pixel border stays black here, while prepare repeats the edges.
std::vector<uint8_t> mask_of(const std::vector<uint8_t>& c, int w, int h) {
  const int bw = w + 16, bh = h + 16;
  std::vector<uint8_t> m(size_t(bw) * size_t(bh) * 3, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (c[size_t(y) * size_t(w) + size_t(x)])
        std::memset(&m[(size_t(y + 8) * size_t(bw) + size_t(x + 8)) * 3], 255, 3);
  return m;
}

// The 4x result without its 32-pixel border.
std::vector<uint8_t> unborder(const uint8_t* big, int w, int h) {
  // The 8-pixel border has become 32 after the enlargement, so rows of the input are 4 * (w + 16)
  // pixels long and the picture starts at row 32, column 32.
  const int bw = 4 * (w + 16);
  std::vector<uint8_t> out(size_t(16) * size_t(w) * size_t(h) * 3);
  for (int y = 0; y < 4 * h; ++y)
    std::memcpy(&out[size_t(y) * size_t(4 * w) * 3], &big[(size_t(y + 32) * size_t(bw) + 32) * 3], size_t(4 * w) * 3);
  return out;
}

void check_parent() {
  if (ki_opt.parent.empty()) return;
  // When a parent process ends, the system gives its child another parent, so a changed getppid
  // means the launcher is gone. Called before each job, this keeps a long run from going on
  // unattended.
  const long want = std::strtol(ki_opt.parent.c_str(), nullptr, 10);
  if (long(getppid()) != want) ki_die("the launcher (%s) has ended", "--ki-parent");
}

}  // namespace

int ki_make_main(int argc, char** argv) {
  ki_parse_args(argc, argv);
  ki_reset();
  ki_read_game(ki_opt.game);
  ki_make_jobs();
  // Only a run that neither dumps its inputs nor reads finished results needs the model loaded.
  const bool model = ki_opt.dump.empty() && ki_opt.from.empty();
  if (model) ort_load();

  long long all = 0, done = 0;
  // A job with a mask counts double even if its mask pass is later skipped. The loop adds to done
  // by the same rule, so the two totals meet at the end: a 320 x 109 room counts 336 * 125 * 2 =
  // 84000.
  for (const ki_job& j : jobs) all += (long long)(j.w + 16) * (j.h + 16) * (j.mask ? 2 : 1);
  const int njobs = int(jobs.size());
  for (int i = 0; i < njobs; ++i) {
    ki_job& j = jobs[size_t(i)];
    check_parent();
    // A limit of 0 means none. Reaching the limit ends the run with success but without writing a
    // set.
    if (ki_opt.limit && i == ki_opt.limit) {
      std::printf("ki %d pictures (--ki-limit)\n", i);
      std::fflush(stdout);
      return 0;
    }
    const std::vector<uint8_t> c = canvas_of(j);
    // A canvas with no pixel 0 would give a mask that is white throughout the picture, so the
    // second pass is skipped and mask_ran records that.
    const bool run_mask = j.mask && std::find(c.begin(), c.end(), 0) != c.end();
    const std::vector<uint8_t> pic = prepare(c, j.w, j.h);
    std::vector<uint8_t> mpic;
    if (run_mask) mpic = mask_of(c, j.w, j.h);
    const std::string mname = std::string(j.name) + "_m";
    const int bw = j.w + 16, bh = j.h + 16;
    std::vector<uint8_t> big, mbig;
    // Dumping wins if both folders are given. Dumped inputs have the bordered size, while results
    // read back must be four times that in each direction.
    if (!ki_opt.dump.empty()) {
      if (!write_ppm(ki_opt.dump, j.name, pic.data(), bw, bh)) ki_die("cannot write %s", (ki_opt.dump + "/" + j.name + ".ppm").c_str());
      if (run_mask && !write_ppm(ki_opt.dump, mname, mpic.data(), bw, bh))
        ki_die("cannot write %s", (ki_opt.dump + "/" + mname + ".ppm").c_str());
    } else if (!ki_opt.from.empty()) {
      big = read_ppm(ki_opt.from, j.name, 4 * bw, 4 * bh);
      if (run_mask) mbig = read_ppm(ki_opt.from, mname, 4 * bw, 4 * bh);
    } else {
      uint8_t* r = ort_run(pic.data(), bw, bh);
      big.assign(r, r + size_t(16) * size_t(bw) * size_t(bh) * 3);
      // The result of ort_run belongs to the caller and is released with free once copied.
      std::free(r);
      if (run_mask) {
        r = ort_run(mpic.data(), bw, bh);
        mbig.assign(r, r + size_t(16) * size_t(bw) * size_t(bh) * 3);
        std::free(r);
      }
      if (!ki_opt.dump_out.empty()) {
        if (!write_ppm(ki_opt.dump_out, j.name, big.data(), 4 * bw, 4 * bh))
          ki_die("cannot write %s", (ki_opt.dump_out + "/" + j.name + ".ppm").c_str());
        if (run_mask && !write_ppm(ki_opt.dump_out, mname, mbig.data(), 4 * bw, 4 * bh))
          ki_die("cannot write %s", (ki_opt.dump_out + "/" + mname + ".ppm").c_str());
      }
    }
    if (ki_opt.dump.empty()) {
      j.out = unborder(big.data(), j.w, j.h);
      if (run_mask) j.mout = unborder(mbig.data(), j.w, j.h);
      j.mask_ran = run_mask;
    }
    done += (long long)bw * bh * (j.mask ? 2 : 1);
    std::printf("ki %d of %d (%lld of %lld)\n", i + 1, njobs, done, all);
    std::fflush(stdout);
  }
  // A dump has no enlarged pixels to reduce, so it ends before the palette and the set.
  if (!ki_opt.dump.empty()) {
    std::printf("ki %d pictures -> %s\n", njobs, ki_opt.dump.c_str());
    std::fflush(stdout);
    return 0;
  }
  if (model) ort_release();

  std::vector<uint8_t> pal(ki_game_pal, ki_game_pal + 768);
  const bool own = !ki_opt.palette.empty();
  if (own) {
    FILE* f = std::fopen(ki_opt.palette.c_str(), "rb");
    // The game's palette is only the starting content of pal; a file that cannot be opened counts
    // as 0 bytes read and ends the run below.
    const size_t got = f ? std::fread(pal.data(), 1, 768, f) : 0;
    if (f) std::fclose(f);
    if (got != 768) ki_die("%s: not a palette (768 bytes)", ki_opt.palette.c_str());
  }
  // The palette must be set up before ki_reduce, and the same one goes into the set, since the
  // stored pixels are indices into it.
  ki_quant_init(pal.data(), own);
  ki_reduce();

  const std::vector<uint8_t> set = ki_set_bytes(pal.data(), own);
  // A set in use stays whole until the new one is: written beside it, on the disk, renamed over it.
  if (!zorbel::replace_file(ki_opt.out, std::string_view(reinterpret_cast<const char*>(set.data()), set.size())))
    ki_die("cannot write %s", ki_opt.out.c_str());
  std::printf("ki done: %d pictures -> %s (%.1f MB)\n", int(sp_list.size()), ki_opt.out.c_str(), double(set.size()) / 1e6);
  std::fflush(stdout);
  return 0;
}
