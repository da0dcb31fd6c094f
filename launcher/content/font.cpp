/*
 * Turns the game's bitmap glyphs into a TrueType file held in memory. dataSegment finds the
 * program data, running the engine to write it when no earlier source serves, and readGameFont
 * joins the character map and widths in it with the pictures of resource 3. GameFont::ttf then
 * sends the ink of each glyph through glyphData, gathers outlines, offsets and advances in one
 * pass, and builds the tables around them. The file's checksum is patched in last.
 */
#include "content/font.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/files.h"
#include "core/messages.h"
#include "core/play.h"
#include "cp437.h"
#include "core/text.h"

extern char** environ;

namespace content {

namespace fs = std::filesystem;

namespace {

// Big-endian writer for the font tables.
struct Out {
  Bytes b;
  void u8(unsigned v) { b.push_back(std::uint8_t(v)); }
  void u16(unsigned v) {
    u8(v >> 8);
    u8(v);
  }
  void i16(int v) { u16(unsigned(std::uint16_t(std::int16_t(v)))); }
  void u32(std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void u64(std::uint64_t v) {
    u32(std::uint32_t(v >> 32));
    u32(std::uint32_t(v));
  }
  void tag(const char* t) { b.insert(b.end(), t, t + 4); }
  void pad4() {
    while (b.size() % 4) u8(0);
  }
};

// Adds the bytes as big-endian 32-bit words modulo 2^32, a short last word filled up with zeros:
// 01 02 03 04 05 gives 01020304 + 05000000 = 06020304. from must not lie past the end, or the
// length wraps.
std::uint32_t checksum(const Bytes& b, std::size_t from = 0, std::size_t len = std::size_t(-1)) {
  len = std::min(len, b.size() - from);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < len; i += 4) {
    std::uint32_t w = 0;
    for (std::size_t k = 0; k < 4; ++k) w = w << 8 | (i + k < len ? b[from + i + k] : 0);
    sum += w;
  }
  return sum;
}


// Runs a program with its output and error output collected together; the error is empty on
// success, else the run's failure in words.
std::string runCollect(const std::vector<std::string>& argv, std::string& output) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::strerror(errno);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The launcher's copy of the write end has to go, or the read below would never see the end of
  // the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::strerror(rc);
  }
  char buf[4096];
  // The output is read to its end before waitpid: a child that has filled the pipe blocks until
  // someone reads, so waiting first could hang both.
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) output.append(buf, std::size_t(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  close(fds[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) return std::strerror(errno);
  if (WIFEXITED(st)) return WEXITSTATUS(st) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(st));
  if (WIFSIGNALED(st)) return std::string("signal: ") + strsignal(WTERMSIG(st));
  return "failed";
}

}  // namespace

namespace {
// The data part of a game program, or a data image file as it is.
std::optional<Bytes> dataPartOf(Bytes file) {
  if (file.size() < 2 || file[0] != 0x4D || file[1] != 0x5A) return file;
  if (file.size() <= 10) return std::nullopt;
  // Bytes 8 and 9 hold the header size in 16-byte paragraphs, low byte first: 20 00 means 32
  // paragraphs, so the header takes 512 bytes and the data starts kDataPartOffset after it.
  std::size_t start = std::size_t(file[8] | file[9] << 8) * 16 + kDataPartOffset;
  if (start >= file.size()) return std::nullopt;
  return Bytes(file.begin() + std::ptrdiff_t(start), file.end());
}
}  // namespace

Result<Bytes> dataSegment(const DataSources& from) {
  if (!from.game.empty())
    if (std::string image = dataImageIn(from.game.string()); !image.empty())
      if (auto file = readFileBytes(image))
        if (auto seg = dataPartOf(std::move(*file))) return *seg;
  // The signature is tested here too, since dataPartOf would pass a file that is no DOS program
  // through unchanged.
  if (auto exe = readFileBytes(from.root / "build" / "QLM_U.EXE"); exe && exe->size() > 1 && (*exe)[0] == 0x4D &&
                                                                    (*exe)[1] == 0x5A)
    if (auto seg = dataPartOf(std::move(*exe))) return *seg;
  const fs::path& engine = from.engine;
  fs::path data = from.root / "build" / "qlm_data.bin";
  std::error_code ec;
  if (!fs::exists(engine, ec)) return fail(engineMissing(engine.string()));
  auto dataTime = fs::last_write_time(data, ec);
  // A missing data file sets ec, which is tested before the second call overwrites it. Equal times
  // count as current.
  bool stale = ec || dataTime < fs::last_write_time(engine, ec);
  if (stale) {
    std::string out;
    // The engine takes its data from the same game folder (without one, from its own default).
    std::vector<std::string> argv{engine.string(), "--write-data", data.string()};
    if (!from.game.empty()) argv.insert(argv.end(), {"--game", from.game.string()});
    std::string why = runCollect(argv, out);
    if (!why.empty()) return fail(engine.string() + " --write-data: " + why + " " + std::string(trimText(out)));
  }
  return readFileBytes(data);
}

Result<GameFont> readGameFont(const Resources& res, ByteView seg) {
  auto raw = res.get(3);
  if (!raw) return fail(raw.error());
  auto bank = decodeBank(*raw);
  if (!bank) return fail(bank.error());
  if (seg.size() < kFontTablesEnd) return fail("the game's data segment is too short");
  GameFont f;
  f.glyphs = std::move(*bank);
  std::copy_n(seg.begin() + ds::font_glyph_index.off, 256, f.fmap.begin());
  std::copy_n(seg.begin() + ds::font_glyph_width.off, 256, f.widths.begin());
  unsigned a = f.fmap['A'];
  if (a < 1 || a > f.glyphs.size()) return fail("the game's font has no A");
  const Sprite& s = f.glyphs[a - 1];
  // Rows run downward and the last inked one wins: with ink in rows 0 to 6, base becomes 7, and
  // the lower edge of row 6 is y = 0 in the outlines.
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      if (s.at(x, y)) f.base = y + 1;
  return f;
}

Result<GameFont> readGameFont(const Resources& res, const DataSources& from) {
  // The bank first: its error wins over a missing data segment.
  auto raw = res.get(3);
  if (!raw) return fail(raw.error());
  if (auto b = decodeBank(*raw); !b) return fail(b.error());
  auto seg = dataSegment(from);
  if (!seg) return fail(seg.error());
  return readGameFont(res, *seg);
}

GlyphData glyphData(const std::vector<Px>& ink, int b) {
  GlyphData g;
  if (ink.empty()) return g;
  std::map<int, std::vector<int>> rows;
  for (const Px& p : ink) rows[p.y].push_back(p.x);
  struct Pt {
    int x, y;
  };
  std::vector<Pt> pts;
  for (auto& [y, xs] : rows) {
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    // Neighbouring pixels join into one rectangle: x of 2, 3, 4 and 7 gives the runs 2 to 5 and 7
    // to 8, the end exclusive. This relies on the sorting and on repeated x being dropped.
    for (std::size_t i = 0; i < xs.size();) {
      int x0 = xs[i], x1 = x0 + 1;
      ++i;
      while (i < xs.size() && xs[i] == x1) ++x1, ++i;
      // Font y grows upward from the baseline: with b = 7, row 0 spans 875 to 750 and row 7 spans
      // 0 to -125. The corners go clockwise, the direction TrueType fills.
      int top = 125 * (b - y);
      pts.push_back({125 * x0, top});
      pts.push_back({125 * x1, top});
      pts.push_back({125 * x1, top - 125});
      pts.push_back({125 * x0, top - 125});
    }
  }
  std::array<int, 4> box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const Pt& p : pts) {
    box[0] = std::min(box[0], p.x), box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x), box[3] = std::max(box[3], p.y);
  }
  g.box = box;
  g.points = int(pts.size());
  g.contours = g.points / 4;
  Out o;
  o.i16(g.contours);
  for (int v : box) o.i16(v);
  for (int c = 0; c < g.contours; ++c) o.u16(unsigned(4 * c + 3));
  o.u16(0);
  // Flag 1 means a point on the curve with both coordinates stored as 16-bit steps from the point
  // before. All x steps come first, then all y steps, each list starting from 0.
  for (int i = 0; i < g.points; ++i) o.u8(0x01);
  int prev = 0;
  for (const Pt& p : pts) o.i16(p.x - prev), prev = p.x;
  prev = 0;
  for (const Pt& p : pts) o.i16(p.y - prev), prev = p.y;
  o.pad4();
  g.bytes = std::move(o.b);
  return g;
}

Bytes nameTable(const std::map<int, std::string>& names) {
  std::vector<std::vector<std::uint16_t>> strs;
  for (auto& [n, text] : names) {
    // UTF-8 to UTF-16 big-endian units.
    std::vector<std::uint16_t> u;
    for (std::size_t i = 0; i < text.size();) {
      unsigned char c = text[i];
      char32_t cp;
      int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
      for (int k = 1; k < len && i + std::size_t(k) < text.size(); ++k) cp = cp << 6 | (text[i + std::size_t(k)] & 0x3F);
      i += std::size_t(len);
      // Above 0xFFFF a surrogate pair is needed: U+1F600 leaves F600 and gives D83D DE00.
      if (cp >= 0x10000) {
        cp -= 0x10000;
        u.push_back(std::uint16_t(0xD800 + (cp >> 10)));
        u.push_back(std::uint16_t(0xDC00 + (cp & 0x3FF)));
      } else {
        u.push_back(std::uint16_t(cp));
      }
    }
    strs.push_back(std::move(u));
  }
  Out o;
  o.u16(0);
  o.u16(unsigned(names.size()));
  // The strings start after the 6-byte header and 12 bytes a record, at 78 for six names, and the
  // record offsets count from there. The map's order keeps the records sorted by name number, as
  // the format wants.
  o.u16(unsigned(6 + 12 * names.size()));
  unsigned off = 0;
  std::size_t i = 0;
  for (auto& [n, text] : names) {
    unsigned len = unsigned(strs[i++].size() * 2);
    o.u16(3), o.u16(1), o.u16(0x0409), o.u16(unsigned(n)), o.u16(len), o.u16(off);
    off += len;
  }
  for (auto& s : strs)
    for (auto u : s) o.u16(u);
  return o.b;
}

Bytes cmapTable(const std::map<std::uint32_t, int>& map) {
  struct Seg {
    unsigned code;
    unsigned delta;
  };
  std::vector<Seg> segs;
  // One segment per character, its glyph being code + delta modulo 65536: code 65 as glyph 34 gets
  // delta FFE1. Higher code points are left out, as the fields have 16 bits and 0xFFFF closes the
  // list.
  for (auto& [cp, g] : map)
    if (cp < 0xFFFF) segs.push_back({cp, unsigned(g - int(cp)) & 0xFFFF});
  // The format requires a last segment at 0xFFFF; delta 1 wraps it to glyph 0, the missing glyph.
  segs.push_back({0xFFFF, 1});
  unsigned n = unsigned(segs.size());
  unsigned pow = 1, log = 0;
  while (pow * 2 <= n) pow *= 2, ++log;
  Out o;
  o.u16(0), o.u16(1);
  o.u16(3), o.u16(1), o.u32(12);
  o.u16(4);
  o.u16(16 + 8 * n);
  o.u16(0);
  o.u16(2 * n), o.u16(2 * pow), o.u16(log), o.u16(2 * n - 2 * pow);
  for (auto& s : segs) o.u16(s.code);
  o.u16(0);
  for (auto& s : segs) o.u16(s.code);
  for (auto& s : segs) o.u16(s.delta);
  for (std::size_t i = 0; i < segs.size(); ++i) o.u16(0);
  return o.b;
}

Bytes GameFont::ttf(const std::string& family) const {
  struct G {
    int adv;
    std::vector<Px> ink;
  };
  std::vector<G> gl{{4, {}}, {4, {}}};
  std::map<std::uint32_t, int> cmap{{0x20, 1}};
  for (int c = 1; c < 256; ++c) {
    unsigned g = fmap[std::size_t(c)];
    if (g == 0 || g > glyphs.size()) continue;
    const Sprite& s = glyphs[g - 1];
    // A width of 0 counts as 1, and one spacing pixel is added: width 5 advances 6 pixels, which
    // is 750 units.
    G n{(widths[std::size_t(c)] ? widths[std::size_t(c)] : 1) + 1, {}};
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        if (s.at(x, y)) n.ink.push_back({x, y});
    // The size is read before push_back, so it is the new glyph's index. When two characters share
    // a code point the later one wins, also over the blank space set above.
    cmap[std::uint32_t(zorbel::kCp437ToUnicode[std::size_t(c)])] = int(gl.size());
    gl.push_back(std::move(n));
  }

  const int b = base;
  std::array<int, 4> fbox{0, 125 * b - 1000, 0, 125 * b};
  Out glyf, hmtx, loca;
  loca.u32(0);
  int maxAdv = 0, maxPts = 0, maxCont = 0;
  long advSum = 0;
  for (std::size_t i = 0; i < gl.size(); ++i) {
    GlyphData d = glyphData(gl[i].ink, b);
    if (d.box) {
      fbox[0] = std::min(fbox[0], (*d.box)[0]), fbox[1] = std::min(fbox[1], (*d.box)[1]);
      fbox[2] = std::max(fbox[2], (*d.box)[2]), fbox[3] = std::max(fbox[3], (*d.box)[3]);
    }
    glyf.b.insert(glyf.b.end(), d.bytes.begin(), d.bytes.end());
    // loca holds one more offset than there are glyphs. A glyph without ink adds no bytes, and its
    // two equal offsets say that it is empty.
    loca.u32(std::uint32_t(glyf.b.size()));
    int adv = 125 * gl[i].adv;
    hmtx.u16(unsigned(adv));
    hmtx.i16(d.box ? (*d.box)[0] : 0);
    maxAdv = std::max(maxAdv, adv);
    maxPts = std::max(maxPts, d.points);
    maxCont = std::max(maxCont, d.contours);
    if (i > 0) advSum += gl[i].adv;
  }
  const unsigned numGlyphs = unsigned(gl.size());

  Out head;
  head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5F0F3CF5);
  head.u16(11), head.u16(1000);
  // Fixed times let the same font data give the same bytes each time.
  head.u64(0x00000000E57A1800ull), head.u64(0x00000000E57A1800ull);
  for (int v : fbox) head.i16(v);
  // The 1 announces 32-bit loca offsets, so it has to match the u32 writes above.
  head.u16(0), head.u16(8), head.i16(2), head.i16(1), head.i16(0);

  Out hhea;
  hhea.u32(0x00010000), hhea.i16(125 * b), hhea.i16(125 * b - 1000), hhea.i16(0);
  hhea.u16(unsigned(maxAdv)), hhea.i16(0), hhea.i16(0), hhea.i16(fbox[2]);
  hhea.i16(1), hhea.i16(0), hhea.i16(0);
  for (int i = 0; i < 4; ++i) hhea.i16(0);
  hhea.i16(0), hhea.u16(numGlyphs);

  Out maxp;
  maxp.u32(0x00010000), maxp.u16(numGlyphs), maxp.u16(unsigned(maxPts)), maxp.u16(unsigned(maxCont));
  maxp.u16(0), maxp.u16(0), maxp.u16(2);
  for (int i = 0; i < 8; ++i) maxp.u16(0);

  Out os2;
  os2.u16(4);
  os2.i16(int(125 * advSum / std::max(1, int(numGlyphs) - 1)));
  os2.u16(400), os2.u16(5), os2.u16(0);
  os2.i16(625), os2.i16(500), os2.i16(0), os2.i16(125);
  os2.i16(625), os2.i16(500), os2.i16(0), os2.i16(375);
  os2.i16(125), os2.i16(375), os2.i16(0);
  for (int i = 0; i < 10; ++i) os2.u8(0);
  os2.u32(3), os2.u32(0), os2.u32(0), os2.u32(0);
  os2.tag("VOKT");
  os2.u16(0x00C0);
  os2.u16(cmap.begin()->first);
  os2.u16(std::min<std::uint32_t>(cmap.rbegin()->first, 0xFFFF));
  os2.i16(125 * b), os2.i16(125 * b - 1000), os2.i16(0);
  os2.u16(unsigned(125 * b)), os2.u16(unsigned(1000 - 125 * b));
  os2.u32(1), os2.u32(0);
  os2.i16(625), os2.i16(875), os2.u16(0), os2.u16(32), os2.u16(1);

  Out post;
  post.u32(0x00030000), post.u32(0), post.i16(-125), post.i16(125);
  for (int i = 0; i < 5; ++i) post.u32(0);

  std::string plain;
  for (char c : family)
    if (c != ' ') plain += c;
  Bytes name = nameTable({{1, family},
                          {2, "Regular"},
                          {3, plain + "-Regular-1.0"},
                          {4, family + " Regular"},
                          {5, "Version 1.0"},
                          {6, plain + "-Regular"}});

  // The directory must be in ascending byte order of the tags, which puts the capitals of "OS/2"
  // first. "cmap" is null here because its bytes are made just below.
  const std::pair<const char*, const Bytes*> tables[] = {
      {"OS/2", &os2.b}, {"cmap", nullptr},  {"glyf", &glyf.b}, {"head", &head.b},  {"hhea", &hhea.b},
      {"hmtx", &hmtx.b}, {"loca", &loca.b}, {"maxp", &maxp.b}, {"name", &name}, {"post", &post.b}};
  Bytes cmapBytes = cmapTable(cmap);

  Out file;
  // These numbers belong to ten tables: the largest power of two in 10 is 8, so 8 x 16 = 128, its
  // log is 3, and 160 - 128 = 32. Another table changes them and the 10 in off.
  file.u32(0x00010000), file.u16(10), file.u16(128), file.u16(3), file.u16(32);
  std::uint32_t off = 12 + 16 * 10, headAt = 0;
  for (auto& [tag, data] : tables) {
    const Bytes& d = data ? *data : cmapBytes;
    file.tag(tag);
    file.u32(checksum(d));
    file.u32(off);
    file.u32(std::uint32_t(d.size()));
    if (std::strcmp(tag, "head") == 0) headAt = off;
    // The directory keeps the true length while the next offset is rounded up to 4, in step with
    // pad4 below: 5 bytes take 8.
    off += std::uint32_t((d.size() + 3) / 4 * 4);
  }
  for (auto& [tag, data] : tables) {
    const Bytes& d = data ? *data : cmapBytes;
    file.b.insert(file.b.end(), d.begin(), d.end());
    file.pad4();
  }
  // Taken over the whole file while the field in "head" is still 0, then stored big-endian at byte
  // 8 of that table. The directory's checksum for "head" stays the one made with the 0, as the
  // format defines it.
  std::uint32_t adj = 0xB1B0AFBAu - checksum(file.b);
  for (int k = 0; k < 4; ++k) file.b[headAt + 8 + std::size_t(k)] = std::uint8_t(adj >> (24 - 8 * k));
  return file.b;
}

}  // namespace content
