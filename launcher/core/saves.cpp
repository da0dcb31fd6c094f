/*
 * Lists, describes and deletes the saved games in a safe, and can plant one for a test. Everything
 * rests on openRscFilesMode, which opens the resource files and reads their directories, and on
 * RscFiles::last, which picks the file a resource is taken from. readSafe turns that into ten
 * slots, with saveRules and tapeRules decoding the rules text behind an image, and safeDoc and
 * otherSafes make JSON of the result. Deleting a tape and planting one change directory entries
 * and the names table in place. Work on a safe goes under holdSafe, taken before its files are
 * opened, so that no build swaps them meanwhile; the user's own game folder is read without a
 * lock.
 */
#include "core/saves.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "core/content_api.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/play.h"
#include "core/safes.h"
#include "cp437.h"
#include "core/text.h"

namespace {

// The resource with the slot names, 40 bytes for each of ten slots. The image of slot k is
// resource kNames + k, so slot 1 is 210 and slot 10 is 219.
constexpr int kNames = 209;
// readSafe takes the day, the station and the clock from one 8-byte read at kDayAt, so the station
// has to stay 2 bytes behind the day.
static_assert(zorbel::kSaveStationAt == 35508 + 2);
// Byte offsets inside a save image. Money and manager are the first station's; the next stations
// follow 15 and 40 bytes apart.
constexpr std::size_t kDayAt = 35508, kMoneyAt = 25252, kManagerAt = 37485;

std::uint16_t u16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// The top byte is widened before its shift: shifted as an int, a value of 128 or more would run
// into the sign bit.
std::uint32_t u32(const unsigned char* p) { return std::uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) | (std::uint32_t(p[3]) << 24); }

// Reads exactly n bytes at an offset; false when fewer are there.
bool readAt(int fd, std::int64_t off, std::size_t n, std::string& out) {
  // The buffer gets its full size at once, so after a false result it still holds n bytes, some of
  // them only filler. Callers must go by the result, not by the size.
  out.assign(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, out.data() + got, n - got, off + std::int64_t(got));
    if (r < 0 && errno == EINTR) continue;
    // Zero means the end of the file: a range that runs past it counts as a failure, not as a
    // short result.
    if (r <= 0) return false;
    got += std::size_t(r);
  }
  return true;
}

// Overwrites in place and carries on after short writes. An error can leave the first part of the
// data written.
Status writeAt(int fd, std::int64_t off, std::string_view data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t r = pwrite(fd, data.data() + done, data.size() - done, off + std::int64_t(done));
    if (r < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so it is reported as an I/O error instead of with a
    // stale code.
    if (r <= 0) return fail(Error::system("write", path, r < 0 ? errno : EIO));
    done += std::size_t(r);
  }
  return {};
}

// A missing key and a text that is no whole number both come out as nullopt, so tapeRules needs
// one fallback for the two.
std::optional<std::int64_t> decimal(const std::string* s) { return s ? parseWhole(*s) : std::nullopt; }

// Builds a 6-byte directory entry: the offset in 4 bytes, then the length in 2, low byte first.
// Offset 0x12345 with length 0x8F10 gives 45 23 01 00 10 8F. Offset 0 marks the resource as
// absent, which is how deleteTape empties a slot.
std::string entryBytes(std::uint32_t off, std::uint16_t len) {
  std::string e(6, '\0');
  for (int i = 0; i < 4; i++) e[std::size_t(i)] = char((off >> (8 * i)) & 0xFF);
  e[4] = char(len & 0xFF);
  e[5] = char(len >> 8);
  return e;
}

}  // namespace

RscFiles::RscFiles(RscFiles&& o) noexcept
    : names(std::move(o.names)), files(std::move(o.files)), sizes(std::move(o.sizes)), idx(std::move(o.idx)) {
  // The descriptors have one owner: the source's destructor closes whatever its list still holds.
  o.files.clear();
}

// Clearing the list makes a second call, such as the destructor's, do nothing. This matters
// because a closed descriptor's number may already belong to another file.
void RscFiles::close() {
  for (int fd : files) ::close(fd);
  files.clear();
}

// Searches from the back, so when two files both have the resource, the later one in the list
// wins. A number outside the directory gives -1 like an absent resource.
int RscFiles::last(int n) const {
  for (int i = int(idx.size()) - 1; i >= 0; i--)
    if (n >= 0 && n < zorbel::kRscEntries && idx[std::size_t(i)][std::size_t(n)].offset != 0) return i;
  return -1;
}

// The folder need not exist yet: a safe is made at its first start.
std::string safeFolder(const std::string& spec) {
  return spec.empty() ? runSafeFor(gameDir()) : packSafeFor(spec, gameDir());
}

// The flag says whether the folder is a safe. When false, the result is the user's own game
// folder, to be shown but not locked or changed.
std::pair<std::string, bool> safeDir(const std::string& spec) {
  std::string f = safeFolder(spec);
  if (pathExists(joinPath(f, "SOURCE1.RSC"))) return {f, true};
  return {gameDir(), false};
}

// Looks up each part of a selection: "a+b" is checked as "a" and "b", and the first unknown one
// ends the check. A leading, doubled or trailing "+" gives an empty part, which goes through
// modDir as well.
Status checkSpec(const std::string& spec) {
  if (spec.empty()) return {};
  std::size_t i = 0;
  while (true) {
    std::size_t j = spec.find('+', i);
    std::string part = spec.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (auto d = modDir(part); !d) return fail(d.error());
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return {};
}

// The clock counts fiftieths of a second from 17:00. For example 1530000 / 50 = 30600 seconds,
// which is 8 hours 30 minutes; 17 + 8 = 25 passes midnight and is shown as 01:30.
std::string clockText(std::uint32_t clock) {
  int s = std::int16_t(std::uint16_t(clock / 50));
  int hours = s / 3600;
  int minutes = s / 60 - 60 * hours;
  int shown = hours + 17;
  if (shown >= 24) shown -= 24;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", shown, minutes);
  return buf;
}

std::string cString(std::string_view bytes) {
  // A field filled to its last byte has no terminator; then the whole of it is taken.
  auto z = bytes.find('\0');
  return zorbel::cp437_decode(bytes.substr(0, z));
}

Result<std::vector<std::string>> rscNames(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  // The folder is opened just to report a missing or unreadable one with the system's reason.
  if (!d) return fail(Error::system("open", folder, errno));
  closedir(d);
  // The game keeps its tapes in its own two files only; another *.RSC in the folder is no part of
  // the safe (the network game's files hash does not cover it either).
  std::vector<std::string> out;
  // The match ignores case, but the name is kept as it is spelled on disk, since it is used to
  // open the file.
  for (const auto& p : zorbel::rsc_files_in(folder)) {
    std::string n = p.filename().string();
    for (auto src : zorbel::kRscSources)
      if (lowerAscii(n) == lowerAscii(src)) out.push_back(n);
  }
  return out;
}

// Files that cannot be opened in the wanted mode are passed over, so a result may hold one file
// instead of two, but never none. With write set, a file without write permission is passed over
// too.
Result<RscFiles> openRscFilesMode(const std::string& folder, bool write) {
  auto names = rscNames(folder);
  if (!names) return fail(names.error());
  RscFiles r;
  for (const auto& n : *names) {
    std::string p = joinPath(folder, n);
    // Without blocking: a FIFO planted under a game file's name is passed over like any other non-file.
    int fd = ::open(p.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st;
    std::string dir;
    // A file too short for a whole directory is no resource file and is skipped like a non-regular
    // one.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !readAt(fd, 0, zorbel::kRscDirBytes, dir)) {
      ::close(fd);
      continue;
    }
    // The four lists grow together: index i means the same file in each of them, and the other
    // functions here rely on it.
    r.names.push_back(n);
    r.files.push_back(fd);
    r.sizes.push_back(st.st_size);
    r.idx.push_back(*zorbel::rsc_dir({reinterpret_cast<const std::uint8_t*>(dir.data()), dir.size()}));
  }
  if (r.files.empty()) return fail(msgError("{folder}: no game files (*.RSC)", {{"folder", folder}}));
  return r;
}

// Reads the rules text from the bytes behind a save image: "QLMX", a 16-bit number n, n 16-bit
// counts, blocks sized by those counts, then the text. Anything that does not fit together gives
// nullopt, so a tape without such a trailer simply has no rules.
std::optional<std::map<std::string, std::string>> saveRules(std::string_view t) {
  auto* b = reinterpret_cast<const unsigned char*>(t.data());
  if (t.size() < 6 || t.substr(0, 4) != "QLMX") return std::nullopt;
  std::size_t n = u16(b + 4);
  // Eight counts are needed below. A larger n is accepted: the extra counts are not used, but
  // their bytes are skipped in the start of the text.
  if (n < 8 || t.size() < 6 + 2 * n) return std::nullopt;
  std::int64_t c[8];
  for (int i = 0; i < 8; i++) c[i] = u16(b + 6 + 2 * i);
  if (c[7] == 0) return std::nullopt;
  auto over = [](std::int64_t v, std::int64_t base) { return std::max<std::int64_t>(v - base, 0); };
  // Most counts add bytes only above a base value, while c[3] is a byte count by itself. The
  // trailer safeTestSave writes has each at its base and c[3] at 0, so its text starts at 6 + 2 *
  // 8 = 22; a first count of 202 would move it by 2 * 18 = 36 bytes.
  std::int64_t start = std::int64_t(6 + 2 * n) + c[3] + 18 * over(c[0], 200) + 41 * over(c[1], 50) +
                       over(c[2], 50) + 7 * over(c[4], 10) + 8 * over(c[5], 10) + 9 * over(c[6], 10);
  if (std::int64_t(t.size()) < start + c[7]) return std::nullopt;
  std::string_view text = t.substr(std::size_t(start), std::size_t(c[7]));
  std::map<std::string, std::string> rules;
  std::size_t i = 0;
  // The last piece ends at the text's end, which puts i one past it and stops the loop. Pieces
  // without "=" are dropped, a piece splits at its first "=", and a repeated key keeps its last
  // value.
  while (i <= text.size()) {
    std::size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view piece = text.substr(i, j - i);
    if (auto eq = piece.find('='); eq != std::string_view::npos)
      rules[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
    i = j + 1;
  }
  return rules;
}

// Turns the raw keys of a tape into the settings shown for it. Missing or unusable values become
// defaults, so the result has the same keys for every tape, except "fixes" and "ad_fit".
std::map<std::string, std::string> tapeRules(const std::map<std::string, std::string>& r) {
  auto get = [&](const char* k) -> const std::string* {
    auto it = r.find(k);
    return it == r.end() ? nullptr : &it->second;
  };
  auto n = [&](const char* k) { return decimal(get(k)); };
  // A value outside the range is replaced by the fallback, not moved to the nearest limit:
  // "filmoffers=18" gives 10, not 17.
  auto inRange = [&](const char* k, std::int64_t lo, std::int64_t hi, const char* fallback) {
    auto v = n(k);
    return v && *v >= lo && *v <= hi ? std::to_string(*v) : std::string(fallback);
  };
  std::map<std::string, std::string> out;
  const std::string* fixes = get("fixes");
  // Classic is the reading for a missing key, an empty value and the word "classic"; any other
  // text is passed on as "fixes".
  bool classic = !(fixes && !fixes->empty() && *fixes != "classic");
  out["classic"] = classic ? "yes" : "no";
  if (!classic) out["fixes"] = *fixes;
  out["fourth_speed"] = n("speed4") == 1 ? "yes" : "no";
  auto ai = n("aiimp");
  out["ai_improve"] = ai == 1 ? "normal" : ai == 2 ? "strong" : "off";
  auto credit = n("credit");
  // 0 is a setting of its own and must be tested before the range. Other amounts count only from
  // 300000 to 100000000 in steps of 100000, so 350000 falls back to 300000.
  if (credit == 0) out["credit_line"] = "original";
  else if (!credit || *credit < 300000 || *credit > 100000000 || *credit % 100000 != 0) out["credit_line"] = "300000";
  else out["credit_line"] = std::to_string(*credit);
  out["terror_damage"] = inRange("terror", 0, 100000000, "50000");
  const char* rudarKeys[4] = {"rudar_news", "rudar_culture", "rudar_shows", "rudar_series"};
  std::vector<std::string> parts;
  if (const std::string* rd = get("rudar")) {
    std::size_t i = 0;
    while (i <= rd->size()) {
      std::size_t j = rd->find(',', i);
      if (j == std::string::npos) j = rd->size();
      parts.push_back(rd->substr(i, j - i));
      i = j + 1;
    }
  }
  // Values go by position and missing ones become 0: "5,7" sets the first two keys to 5 and 7 and
  // the last two to 0. Values after the fourth are ignored.
  for (int k = 0; k < 4; k++) {
    auto v = std::size_t(k) < parts.size() ? decimal(&parts[std::size_t(k)]) : std::nullopt;
    out[rudarKeys[k]] = v && *v >= 1 && *v <= 100000000 ? std::to_string(*v) : "0";
  }
  out["ad_offers"] = inRange("offers", 10, 17, "10");
  out["film_offers"] = inRange("filmoffers", 10, 17, "10");
  out["auction_lots"] = inRange("lots", 10, 20, "10");
  out["series_topicality"] = n("sertop") == 1 ? "yes" : "no";
  out["original_screenplays"] = n("scripts") == 1 ? "yes" : "no";
  // Present only when the tape has the key, so a tape that says nothing about it can be told from
  // one that says no.
  if (get("adfit")) out["ad_fit"] = n("adfit") == 1 ? "yes" : "no";
  return out;
}

// Returns ten slots in order on success, slot k at index k - 1. Trouble with a single tape marks
// that slot and does not fail the call. The caller holds the safe's lock when the folder is a
// safe.
Result<std::vector<SaveSlot>> readSafe(const std::string& folder) {
  auto opened = openRscFilesMode(folder, false);
  if (!opened) return fail(opened.error());
  RscFiles& f = *opened;
  std::string names;
  if (int i = f.last(kNames); i >= 0) {
    auto e = f.idx[std::size_t(i)][kNames];
    std::size_t n = std::min<std::size_t>(e.length, 400);
    // Without a readable names table every slot looks empty, since an image without a name is not
    // reported.
    if (!readAt(f.files[std::size_t(i)], e.offset, n, names)) names.clear();
  }
  std::vector<SaveSlot> slots(10);
  for (int k = 1; k <= 10; k++) {
    SaveSlot& s = slots[std::size_t(k - 1)];
    s.slot = k;
    std::size_t from = 40 * std::size_t(k - 1);
    // A table shorter than 400 bytes leaves the later slots without a name.
    if (from < names.size()) s.name = cString(std::string_view(names).substr(from, 40));
    int i = f.last(kNames + k);
    if (i < 0 || s.name.empty()) continue;
    auto e = f.idx[std::size_t(i)][kNames + k];
    int fd = f.files[std::size_t(i)];
    std::string head, anim;
    // A named tape whose image is short, cut off or not one the game wrote (a slot overwritten with
    // zeros) is damaged: the game refuses to load it.
    if (e.length < kSaveImage || f.sizes[std::size_t(i)] < std::int64_t(e.offset) + std::int64_t(kSaveImage) ||
        !readAt(fd, std::int64_t(e.offset) + kDayAt, 8, head) ||
        !readAt(fd, std::int64_t(e.offset + zorbel::kSaveAnimRateAt), 2, anim)) {
      s.damaged = true;
      continue;
    }
    auto* h = reinterpret_cast<const unsigned char*>(head.data());
    // Checks the station and the animation rate, because an image can have its full length and
    // still hold no game.
    if (!zorbel::save_values_plausible(u16(h + 2), u16(reinterpret_cast<const unsigned char*>(anim.data())))) {
      s.damaged = true;
      continue;
    }
    s.saved = true;
    s.offset = e.offset;
    s.day = u16(h);
    s.station = u16(h + 2);
    s.clock = clockText(u32(h + 4));
    // The station is used as an index into the image, so it is checked first. Station 2 has its
    // money at 25252 + 15 = 25267 and its manager at 37485 + 40 = 37525. For other values the slot
    // keeps money 0 and no manager.
    if (s.station >= 1 && s.station <= 3) {
      std::string m;
      if (readAt(fd, std::int64_t(e.offset) + std::int64_t(kMoneyAt) + 15 * (s.station - 1), 4, m))
        s.money = std::int32_t(u32(reinterpret_cast<const unsigned char*>(m.data())));
      std::string mg;
      if (readAt(fd, std::int64_t(e.offset) + std::int64_t(kManagerAt) + 40 * (s.station - 1), 40, mg))
        s.manager = std::string(trimText(cString(mg)));
    }
    // Bytes beyond the plain image are the rules trailer. One cut off by the end of the file is
    // ignored, and the tape still counts as saved.
    if (e.length > kSaveImage && f.sizes[std::size_t(i)] >= std::int64_t(e.offset) + e.length) {
      std::string tr;
      if (readAt(fd, std::int64_t(e.offset) + std::int64_t(kSaveImage), e.length - kSaveImage, tr))
        s.rules = saveRules(tr);
    }
  }
  return slots;
}

// Takes the highest file offset as the newest, which holds as long as tapes are appended to the
// file, as safeTestSave does. Returns the slot number, or 0 when no slot has a saved game with a
// visible name.
int newestSave(const std::vector<SaveSlot>& slots) {
  int best = 0;
  std::int64_t at = -1;
  for (const auto& s : slots)
    if (s.saved && !trimText(s.name).empty() && s.offset > at) {
      best = s.slot;
      at = s.offset;
    }
  return best;
}

// Lists the safes that hold at least one named saved game, the most recently changed first. A safe
// that cannot be held or read is left out, so one bad folder does not spoil the list.
Json otherSafes() {
  struct Entry {
    std::string spec, dir;
    std::vector<std::string> names;
    std::string newest;
    std::int64_t at;
  };
  // The safes of the game files in use, the unchanged game's and each selection's: the safes of
  // other game folders come back with their folder.
  std::string game = gameDir();
  std::vector<std::pair<std::string, std::string>> candidates = {{"", safeFolder("")}};
  std::string mods = joinPath(launcherRoot(), "build/mods");
  if (DIR* d = opendir(mods.c_str())) {
    std::vector<std::string> subs;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && isDirectory(joinPath(mods, n))) subs.push_back(n);
    }
    closedir(d);
    // readdir gives no fixed order. Sorting here, with the stable sort further down, keeps safes
    // of equal time in the order of their names.
    std::sort(subs.begin(), subs.end());
    for (const auto& n : subs) candidates.emplace_back(n, packSafeFor(n, game));
  }
  std::vector<Entry> list;
  for (const auto& [spec, folder] : candidates) {
    std::string s1 = joinPath(folder, "SOURCE1.RSC");
    // Taken before the time and the tapes are read, so that both belong to the same build. The
    // early exits below release it when held goes out of scope.
    auto held = holdSafe(folder);
    if (!held) continue;
    struct stat st;
    if (::stat(s1.c_str(), &st) != 0) continue;
    auto slots = readSafe(folder);
    held->unlock();
    if (!slots) continue;
    Entry e{spec, rel(folder), {}, {}, st.st_mtime};
    for (const auto& s : *slots)
      if (s.saved && !trimText(s.name).empty()) e.names.push_back(s.name);
    if (e.names.empty()) continue;
    int nw = newestSave(*slots);
    if (nw) e.newest = (*slots)[std::size_t(nw - 1)].name;
    list.push_back(std::move(e));
  }
  // The time is that of SOURCE1.RSC, the one file looked at for it.
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.at > b.at; });
  JsonList out;
  for (auto& e : list) {
    JsonObject o;
    o["spec"] = Json(e.spec);
    o["count"] = Json(std::int64_t(e.names.size()));
    o["names"] = Json(e.names);
    o["newest"] = Json(e.newest);
    // Where its tapes are: the folder follows the game files, so the page cannot make it up.
    o["dir"] = Json(e.dir);
    out.push_back(Json(std::move(o)));
  }
  return Json(std::move(out));
}

// Gathers what the page shows for a selection: its tapes, the other safes and the game playing
// now. Before the first start there is no safe, so "dir" names the game folder while "safe" names
// the folder to come.
Result<Json> safeDoc(const std::string& spec) {
  if (auto c = checkSpec(spec); !c) return fail(c.error());
  auto [folder, built] = safeDir(spec);
  SafeLock held;
  // Only a safe takes the lock; it outlives this block because it is moved into held.
  if (built) {
    auto h = holdSafe(folder);
    if (!h) return fail(h.error());
    held = std::move(*h);
  }
  std::vector<SaveSlot> slots;
  auto read = readSafe(folder);
  held.unlock();  // the safes list below takes each safe's lock itself
  // A safe that exists but cannot be read is an error. A game folder that cannot be read, for
  // instance when none is set up, gives ten empty slots, so the page still has its list.
  if (auto& r = read) {
    slots = std::move(*r);
  } else if (built) {
    return fail(r.error());
  } else {
    slots.resize(10);
    for (int k = 0; k < 10; k++) slots[std::size_t(k)].slot = k + 1;
  }
  JsonList list;
  for (const auto& s : slots) {
    JsonObject o;
    o["slot"] = Json(s.slot);
    o["name"] = Json(s.name);
    o["saved"] = Json(s.saved);
    if (s.damaged) o["damaged"] = Json(true);
    if (s.saved) {
      o["day"] = Json(s.day);
      o["clock"] = Json(s.clock);
      o["station"] = Json(s.station);
      o["manager"] = Json(s.manager);
      o["money"] = Json(std::int64_t(s.money));
      if (s.rules) {
        JsonObject r;
        for (const auto& [k, v] : tapeRules(*s.rules)) r[k] = Json(v);
        o["rules"] = Json(std::move(r));
      }
    }
    list.push_back(Json(std::move(o)));
  }
  JsonObject doc;
  doc["spec"] = Json(spec);
  doc["dir"] = Json(rel(folder));
  doc["built"] = Json(built);
  doc["slots"] = Json(std::move(list));
  doc["newest"] = Json(newestSave(slots));
  doc["safes"] = otherSafes();
  // Where this selection's games are saved (made at its first start), and the game playing from it.
  std::string safe = safeFolder(spec);
  doc["safe"] = Json(rel(safe));
  if (auto p = safePlaying(safe)) {
    JsonObject o;
    o["pid"] = Json(p->pid);
    o["since"] = Json(p->since);
    doc["playing"] = Json(std::move(o));
  } else {
    doc["playing"] = Json();
  }
  return Json(std::move(doc));
}

// Sets a slot back to what the game files hold. The image's bytes stay in the file; only the
// directory entry and the name change. The entry points at the game's own tape again when the safe
// still has that tape at the same place, and otherwise becomes empty.
Status deleteTape(const std::string& folder, int slot) {
  if (slot < 1 || slot > 10) return fail(msgError("no such thing"));
  // What the user's game files hold for the slot.
  std::string gameName, gameImage;
  std::uint32_t gameOff = 0;
  std::uint16_t gameLen = 0;
  bool haveImage = false;
  std::string name(40, '\0');
  // The game files are optional here: without them nothing can match, and the slot is emptied.
  if (auto g = openRscFilesMode(gameDir(), false)) {
    if (int i = g->last(kNames + slot); i >= 0) {
      auto e = g->idx[std::size_t(i)][kNames + slot];
      if (readAt(g->files[std::size_t(i)], e.offset, e.length, gameImage)) {
        haveImage = true;
        gameName = g->names[std::size_t(i)];
        gameOff = e.offset;
        gameLen = e.length;
      }
    }
    if (int i = g->last(kNames); i >= 0) {
      auto e = g->idx[std::size_t(i)][kNames];
      std::string all;
      if (e.length >= 40 * slot && readAt(g->files[std::size_t(i)], e.offset, 40 * std::size_t(slot), all))
        name = all.substr(40 * std::size_t(slot - 1), 40);
    }
  }
  // A tape is written into whole builds only, and not while the selection builds.
  auto held = holdSafe(folder);
  if (!held) return fail(held.error());
  auto opened = openRscFilesMode(folder, true);
  if (!opened) return fail(opened.error());
  RscFiles& f = *opened;
  bool matched = false;
  std::vector<std::pair<std::size_t, std::string>> entries;
  for (std::size_t i = 0; i < f.files.size(); i++) {
    // A file without an entry for the slot needs no change.
    if (f.idx[i][kNames + std::size_t(slot)].offset == 0) continue;
    bool match = false;
    // The old entry may be restored only if it leads to the same bytes in this safe, so the file
    // name, the size and the content at that offset are compared first.
    if (haveImage && lowerAscii(f.names[i]) == lowerAscii(gameName) &&
        f.sizes[i] >= std::int64_t(gameOff) + std::int64_t(gameLen)) {
      std::string here;
      match = readAt(f.files[i], gameOff, gameLen, here) && here == gameImage;
    }
    matched = matched || match;
    entries.emplace_back(i, match ? entryBytes(gameOff, gameLen) : entryBytes(0, 0));
  }
  // The game's name comes back only together with its image; otherwise 40 zero bytes make the slot
  // read as empty.
  std::string newName = matched ? name : std::string(40, '\0');
  // The name goes into the same table readSafe takes the names from.
  if (int i = f.last(kNames); i >= 0) {
    auto e = f.idx[std::size_t(i)][kNames];
    if (e.length >= 40 * slot)
      if (auto st = writeAt(f.files[std::size_t(i)], std::int64_t(e.offset) + 40 * (slot - 1), newName,
                            joinPath(folder, f.names[std::size_t(i)]));
          !st)
        return st;
  }
  // Files are changed only after the comparisons for all of them are done. An entry lies at 6
  // times its resource number: for slot 3 that is 6 * 212 = 1272.
  for (const auto& [i, bytes] : entries)
    if (auto st = writeAt(f.files[i], 6 * (kNames + slot), bytes, joinPath(folder, f.names[i])); !st) return st;
  return {};
}

Status deleteSafe(const std::string& spec) {
  if (spec.empty()) return fail(msgError("the original game's safe stays: its tapes go one by one"));
  if (auto c = checkSpec(spec); !c) return c;
  std::string folder = safeFolder(spec);
  if (!pathExists(folder)) return fail(msgError("no safe of {spec}", {{"spec", spec}}));
  // Held until the function returns, so the folder is not built while it is being removed.
  auto lock = lockDir(folder);
  // A safe in a hash folder of its own can go whole. The selection's main folder may contain other
  // safes and is cleared piece by piece below.
  if (folder != rootPath("build/mods/" + spec)) return removeAll(folder);
  // A selection's build from before holds the safes of other game files in its hash folders: those stay.
  DIR* d = opendir(folder.c_str());
  if (!d) return fail(Error::system("opendir", folder, errno));
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // A name that looks like a hash is spared only when it is a directory; a plain file of that
    // name goes with the rest.
    if (n != "." && n != ".." && !(isFilesId(n) && isDirectory(joinPath(folder, n)))) names.push_back(n);
  }
  closedir(d);
  // The names were collected first because removing entries during readdir makes its results
  // uncertain. The first failure stops here and leaves the remaining entries in place.
  for (const auto& n : names)
    if (auto st = removeAll(joinPath(folder, n)); !st) return st;
  return {};
}

// Plants a saved game for tests: it copies the image of resource 210 from the game files, sets the
// day, adds a rules trailer if asked, and stores it under the given slot and name.
Status safeTestSave(const std::string& folder, int slot, const std::string& name, int day, const std::string& rules) {
  if (rules.size() > 768 || slot < 1 || slot > 10 || name.empty() || name.size() > 10)
    return fail(msgError("no such thing"));
  std::string image;
  {
    auto g = openRscFilesMode(gameDir(), false);
    int i = g ? g->last(210) : -1;
    if (i < 0) return fail(msgError("no such saved game"));
    auto e = g->idx[std::size_t(i)][210];
    if (e.length < kSaveImage || !readAt(g->files[std::size_t(i)], e.offset, kSaveImage, image))
      return fail(msgError("no such saved game"));
  }
  // The day is stored low byte first: day 300 becomes 2C 01.
  image[kDayAt] = char(day & 0xFF);
  image[kDayAt + 1] = char((day >> 8) & 0xFF);
  // Empty rules get no trailer at all, since saveRules takes a text length of 0 as no rules.
  if (!rules.empty()) {
    std::string t = "QLMX";
    auto put16 = [&](unsigned v) {
      t += char(v & 0xFF);
      t += char(v >> 8);
    };
    put16(8);
    // These are the base values saveRules subtracts, and 0 for the plain byte count, so no blocks
    // lie between the counts and the text.
    for (unsigned c : {200u, 50u, 50u, 0u, 10u, 10u, 10u}) put16(c);
    put16(unsigned(rules.size()));
    image += t + rules;
  }
  auto held = holdSafe(folder);
  if (!held) return fail(held.error());
  auto opened = openRscFilesMode(folder, true);
  if (!opened) return fail(opened.error());
  RscFiles& f = *opened;
  int ni = f.last(kNames);
  // The table must cover all ten slots, or the name of a late slot would be written over whatever
  // follows it.
  if (ni < 0 || f.idx[std::size_t(ni)][kNames].length < 400) return fail(msgError("no such saved game"));
  auto enc = zorbel::cp437_encode(name);
  if (!enc) return fail(enc.error().text());
  std::string slotName(40, '\0');
  std::copy_n(enc->begin(), std::min<std::size_t>(enc->size(), 40), slotName.begin());
  auto ne = f.idx[std::size_t(ni)][kNames];
  if (auto st = writeAt(f.files[std::size_t(ni)], std::int64_t(ne.offset) + 40 * (slot - 1), slotName,
                        joinPath(folder, f.names[std::size_t(ni)]));
      !st)
    return st;
  // The image is appended, so no existing tape is overwritten and the new one gets the highest
  // offset in this file.
  std::int64_t at = f.sizes[0];
  std::string p0 = joinPath(folder, f.names[0]);
  if (auto st = writeAt(f.files[0], at, image, p0); !st) return st;
  // The entry comes last, so it does not point at an image still being written. Its length field
  // has 16 bits, so image and trailer together must stay below 65536 bytes.
  return writeAt(f.files[0], 6 * (kNames + slot), entryBytes(std::uint32_t(at), std::uint16_t(image.size())), p0);
}
