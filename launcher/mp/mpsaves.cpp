/*
 * Lists, renames, deletes and builds network savegames, with the files on disk as the only state.
 * Names that come in as JSON are first cut down to a bare folder or file name by safeID and
 * safeFile; savedGame then finds the folder for renaming and deleting. savesList walks the game
 * folders, takes game.json through gameInfo and each night through saveMeta, and leaves out what
 * these reject. sampleSave builds bytes that saveMeta reads back, and testSave writes them and
 * returns the new list.
 */
#include "mp/mpsaves.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "core/files.h"
#include "core/messages.h"
#include "core/text.h"
#include "mp/lobby.h"
#include "state_hash.h"

namespace fs = std::filesystem;

namespace mp {

namespace {

// Lowest byte first; the caller must make sure that four bytes follow at. The cast to uint8_t
// comes first because a signed char of 0x80 would otherwise widen to 0xFFFFFF80 and spoil the
// upper bytes.
std::uint32_t le32(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// Lowest byte first, as le32 reads it: 300 becomes 44, 1, 0, 0.
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 255);
}
void put16(std::string& s, std::uint32_t v) {
  s += char(v & 255);
  s += char((v >> 8) & 255);
}

}  // namespace

std::string saveHash(std::string_view bytes) { return hex16(zorbel::state_hash_update(zorbel::kStateHashStart, bytes)); }

// Bytes 0 to 7 hold the mark, 8 to 11 the length of the description, and its JSON begins at 12. At
// least 12 bytes are required first, so le32 stays inside the data.
Result<Json> saveMeta(std::string_view b) {
  if (b.size() <= 11 || b.substr(0, 8) != "QLMMPSV1") return fail("not a network game's savegame");
  std::uint32_t d = le32(b, 8);
  // With 12 bytes or more the subtraction cannot wrap, and a length that reaches past the end is
  // refused.
  if (b.size() - 12 < d) return fail("a savegame without its description");
  auto j = parseJSON(b.substr(12, d));
  if (!j || !j->isObject()) return fail("a savegame without its description");
  const Json* day = j->get("day");
  const Json* hs = j->get("humans");
  // savesList reads the day without another check, so a description passes only with an integer
  // day and one to three humans. Each of them needs a station from 1 to 3; a name may be missing,
  // but must be a string if it is there.
  bool good = day && day->isInt() && hs && hs->isList() && !hs->list()->empty() && hs->list()->size() <= 3;
  for (std::size_t i = 0; good && i < hs->list()->size(); ++i) {
    const Json& h = (*hs->list())[i];
    const Json* st = h.get("station");
    const Json* name = h.get("name");
    good = h.isObject() && st && st->isInt() && *st->integer() >= 1 && *st->integer() <= 3 && (!name || name->isString());
  }
  if (!good) return fail("a savegame with a broken description");
  return j;
}

// Turns a JSON value into a folder name: numbers and booleans become text, then only letters,
// digits, "_" and "-" stay, 40 at most. "../a b" gives "ab". Null, or a string of nothing but
// other characters, gives "", which callers have to handle.
std::string safeID(const Json& v) {
  std::string s;
  if (auto* t = v.str()) s = *t;
  else if (auto i = v.integer()) s = std::to_string(*i);
  else if (auto b = v.boolean()) s = *b ? "true" : "false";
  else if (!v.isNull())
    for (char c : pyDump(v))
      if (std::isalnum(static_cast<unsigned char>(c))) s += c;
  std::string out;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') out += c;
  return out.substr(0, 40);
}

// 13 is 4 for "tag-", 3 digits and 6 for the ending: "tag-007.qlmmp" passes, a day of four digits
// does not.
bool isSaveName(std::string_view n) {
  if (n.size() != 13 || n.substr(0, 4) != "tag-" || n.substr(7) != ".qlmmp") return false;
  for (int i = 4; i < 7; ++i)
    if (n[std::size_t(i)] < '0' || n[std::size_t(i)] > '9') return false;
  return true;
}

// Keeps only what follows the last slash or backslash, so "x/tag-002.qlmmp" gives "tag-002.qlmmp",
// and then demands the form of a night's name. Whether the file exists is not looked at.
Result<std::string> safeFile(const Json& v) {
  auto bad = [&] { return fail("no savegame: " + (v.isString() ? pyRepr(*v.str()) : pyStr(v))); };
  if (!v.isString() || v.str()->empty()) return bad();
  std::string s = *v.str();
  std::replace(s.begin(), s.end(), '\\', '/');
  s = s.substr(s.rfind('/') == std::string::npos ? 0 : s.rfind('/') + 1);
  if (!isSaveName(s)) return bad();
  return s;
}

// Brings game.json into a fixed shape: packs is a list of at most 16 strings, settings an object,
// created a string or null, and title and mod_data are strings or absent. savesList dereferences
// packs, settings and created without a check and relies on this.
Json gameInfo(const std::string& path) {
  JsonObject o = readJSONObj(path);
  JsonList packs;
  if (auto it = o.find("packs"); it != o.end() && it->second.isList())
    for (auto& p : *it->second.list())
      if (p.isString() && packs.size() < 16) packs.push_back(p);
  o["packs"] = std::move(packs);
  if (auto it = o.find("settings"); it == o.end() || !it->second.isObject()) o["settings"] = JsonObject{};
  if (auto it = o.find("mod_data"); it != o.end() && !it->second.isString()) o.erase(it);
  if (auto it = o.find("created"); it == o.end() || !it->second.isString()) o["created"] = nullptr;
  if (auto it = o.find("title"); it != o.end() && !it->second.isString()) o.erase(it);
  return o;
}

// A failed stat gives 0, which sorts as the oldest.
double mtime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

JsonList savesList(const std::string& folder) {
  JsonList games;
  if (folder.empty()) return games;
  for (auto& name : namesIn(folder)) {
    std::string dir = (fs::path(folder) / name).string();
    // A folder whose name safeID would change is left out, because savedGame could not find it
    // again from the listed name.
    if (safeID(Json(name)) != name || !isDirectory(dir)) continue;
    Json info = gameInfo((fs::path(dir) / "game.json").string());
    JsonList saves;
    for (auto& f : namesIn(dir)) {
      std::string p = (fs::path(dir) / f).string();
      std::error_code ec;
      // The size is checked before the file is read: over 1048576 bytes it is passed over. A
      // failed file_size sets ec and is passed over too.
      if (!isSaveName(f) || !fs::is_regular_file(p, ec) || fs::file_size(p, ec) > 1048576 || ec) continue;
      auto bytes = readFile(p, kSmallFileMax);
      if (!bytes) continue;
      auto meta = saveMeta(*bytes);
      if (!meta) continue;
      const Json* hs = meta->get("humans");
      const Json* diff = meta->get("difficulty");
      const Json* fixes = meta->get("fixes");
      saves.push_back(JsonObject{{"file", f},
                                 {"day", *meta->get("day")},
                                 {"humans", hs ? *hs : Json(JsonList{})},
                                 {"difficulty", diff ? *diff : Json()},
                                 {"fixes", fixes && fixes->isString() ? *fixes : Json()},
                                 {"hash", saveHash(*bytes)},
                                 {"size", bytes->size()},
                                 {"time", mtime(p)}});
    }
    if (saves.empty()) continue;
    // The latest day comes first, and equal days go by file name, descending. saves[0] is
    // therefore the night whose fixes decide "classic" below.
    std::stable_sort(saves.begin(), saves.end(), [](const Json& a, const Json& b) {
      auto da = a.get("day")->integer().value_or(0), db = b.get("day")->integer().value_or(0);
      if (da != db) return da > db;
      return a.text("file") > b.text("file");
    });
    double t = 0;
    for (auto& s : saves) t = std::max(t, *s.get("time")->number());
    std::string firstFixes = saves[0].text("fixes");
    const JsonList& packs = *info.get("packs")->list();
    const Json* md = info.get("mod_data");
    // A game with packs can be loaded only if game.json has a non-empty mod_data string; otherwise
    // "why" says "tables". Without packs nothing more is needed.
    bool loadable = packs.empty() || (md && md->isString() && !md->str()->empty());
    const Json* title = info.get("title");
    games.push_back(JsonObject{{"game", name},
                               {"title", title ? *title : Json()},
                               {"created", *info.get("created")},
                               {"packs", packs},
                               {"settings", *info.get("settings")},
                               {"time", t},
                               {"classic", firstFixes == "classic" || firstFixes == "none"},
                               {"loadable", loadable},
                               {"why", loadable ? Json() : Json("tables")},
                               {"saves", std::move(saves)}});
  }
  std::stable_sort(games.begin(), games.end(),
                   [](const Json& a, const Json& b) { return *a.get("time")->number() > *b.get("time")->number(); });
  return games;
}

// An empty id must be refused: joined to the folder it would name the saves folder itself, and
// saveDelete would then remove all games.
Result<std::string> savedGame(const std::string& folder, const Json& game) {
  std::string id = safeID(game);
  std::string dir = (fs::path(folder) / id).string();
  if (id.empty() || folder.empty() || !isDirectory(dir)) return fail(msgError("no such saved game"));
  return dir;
}

// Each run of white space becomes one blank, and blanks at the ends go: "  a   b " is stored as "a
// b". An empty title removes the key, so the list shows null again.
Status saveRename(const std::string& folder, const Json& game, const Json& title) {
  auto dir = savedGame(folder, game);
  if (!dir) return std::unexpected(dir.error());
  std::string path = (fs::path(*dir) / "game.json").string();
  Json o = readJSONObj(path);
  std::string t, in = title.isString() ? std::string(*title.str()) : "";
  bool blank = false;
  for (char c : in) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    if (blank && !t.empty()) t += ' ';
    blank = false;
    t += c;
  }
  // 40 characters, not cutting inside a character.
  std::size_t n = 0, at = 0;
  // UTF-8 continuation bytes look like 10xxxxxx and are not counted. The loop stops at the first
  // byte of the 41st character, so at is the length in bytes of the first 40.
  for (; at < t.size(); ++at)
    if ((static_cast<unsigned char>(t[at]) & 0xC0) != 0x80 && n++ == 40) break;
  t = t.substr(0, at);
  if (t.empty()) o.obj()->erase("title");
  else o["title"] = t;
  return writeJSONFile(path, o);
}

// Without a file the whole game goes. With one, that night goes together with files named after it
// plus a dot and more, such as "tag-002.qlmmp.x"; if no night is left after that, the folder with
// its game.json goes too.
Status saveDelete(const std::string& folder, const Json& game, const Json& file) {
  auto dir = savedGame(folder, game);
  if (!dir) return std::unexpected(dir.error());
  if (file.truth()) {
    auto name = safeFile(file);
    if (!name) return std::unexpected(name.error());
    Status first;
    for (auto& n : namesIn(*dir)) {
      if (n != *name && n.rfind(*name + ".", 0) != 0) continue;
      std::string p = (fs::path(*dir) / n).string();
      // Only the first failure is kept for the answer; the other files are still tried.
      if (::unlink(p.c_str()) != 0 && first) first = fail(Error::system("remove", p, errno));
    }
    for (auto& n : namesIn(*dir))
      if (isSaveName(n)) return first;
    if (!first) return first;
  }
  return removeAll(*dir);
}

std::string sampleSave(const Json& desc, std::string_view state) {
  std::string text = pyDumpsSpaced(desc);
  std::string b = "QLMMPSV1";
  put32(b, std::uint32_t(text.size()));
  b += text;
  // The data segment's image (zeros but for the state given) and one record per human.
  std::string image(37605, '\0');
  // A longer state is cut to the image's size. The replaced part and the new one are equally long,
  // so the image keeps its 37605 bytes.
  image.replace(0, std::min(state.size(), image.size()), state.substr(0, image.size()));
  put32(b, std::uint32_t(image.size()));
  b += image;
  const Json* hv = desc.get("humans");
  const JsonList none;
  const JsonList& humans = hv && hv->isList() ? *hv->list() : none;
  // 3 is the 16-bit number and the count byte; 631 is station, out flag, 16-bit length and 627
  // zeros for each human. Two humans give 3 + 1262 = 1265.
  put32(b, std::uint32_t(3 + humans.size() * 631));
  put16(b, 1);
  b += char(humans.size());
  for (auto& h : humans) {
    const Json* st = h.get("station");
    b += char(st && st->isInt() ? *st->integer() : 0);
    const Json* out = h.get("out");
    b += char(out && out->truth() ? 1 : 0);
    put16(b, 627);
    b.append(627, '\0');
  }
  return b;
}

Result<Json> testSave(const std::string& folder, const std::string& otherDir, const std::string& gameFiles,
                      const Json& request) {
  const Json* g = request.get("game");
  std::string game = safeID(g ? *g : Json());
  if (game.empty()) game = "selftest";
  // Removes otherDir with everything in it; the comparison keeps the saves folder itself from
  // being cleared when both are the same.
  if (otherDir != folder) removeAll(otherDir);
  std::string dir = (fs::path(folder) / game).string();
  if (auto r = mkdirAll(dir); !r) return std::unexpected(r.error());
  const Json* dayV = request.get("day");
  // A missing, non-integer or zero day becomes 2.
  std::int64_t day = dayV && dayV->isInt() && *dayV->integer() != 0 ? *dayV->integer() : 2;
  auto [files, found] = contentHash(gameFiles);
  (void)found;
  const Json* hv = request.get("humans");
  Json humans = hv && hv->truth() ? *hv
                                  : Json(JsonList{JsonObject{{"station", 1}, {"name", "Anna"}, {"out", false}},
                                                  JsonObject{{"station", 2}, {"name", "Ben"}, {"out", false}}});
  std::string b = sampleSave(JsonObject{{"format", 1},
                                        {"day", day},
                                        {"difficulty", 2},
                                        {"files", hex16(files)},
                                        {"fixes", "all"},
                                        {"speed4", 0},
                                        {"humans", humans}},
                             "");
  char name[32];
  // Day 2 gives "tag-002.qlmmp". Only days from 0 to 999 give a name that isSaveName accepts and
  // savesList shows.
  std::snprintf(name, sizeof name, "tag-%03lld.qlmmp", static_cast<long long>(day));
  if (auto r = replaceFile((fs::path(dir) / name).string(), b); !r) return std::unexpected(r.error());
  Json info = JsonObject{{"game", game},
                         {"created", "2026-10-11 20:00"},
                         {"packs", JsonList{}},
                         {"settings", JsonObject{{"fixes", "all"}, {"speed4", false}}}};
  if (auto r = writeJSONFile((fs::path(dir) / "game.json").string(), info); !r) return std::unexpected(r.error());
  return Json(savesList(folder));
}

std::string nowStamp() { return localTimeText(std::time(nullptr)); }

}  // namespace mp
