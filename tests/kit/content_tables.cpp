// The test game's content tables: films, series, screenplays, ads, news nodes, topics and templates,
// studios, with texts in German and English, the start savegame (43) and the init data (208). Plain
// made-up content that keeps every count and rule of the formats: a new game finds its free start
// films and series, every entry in play is complete, and film 200 has the game's damaged texts
// that the data fix repairs.
#include <algorithm>
#include <cstdio>
#include <string>

#include "kit.h"

namespace kit {

namespace {

std::string fmt(const char* f, int a, int b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, f, a, b);
  return buf;
}

Bytes pstrs(const std::vector<std::string>& texts) {
  Bytes out;
  for (auto& t : texts) {
    out.push_back(static_cast<uint8_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

Bytes indexed(const std::vector<Bytes>& items, const Bytes& tail = {}) {
  Bytes out(2 * items.size() + 2, 0);
  size_t o = out.size();
  put_u16(out, 0, static_cast<uint16_t>(o));
  for (size_t i = 0; i < items.size(); ++i) {
    o += items[i].size();
    put_u16(out, 2 * (i + 1), static_cast<uint16_t>(o));
  }
  for (auto& it : items) out.insert(out.end(), it.begin(), it.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes lens(const std::vector<std::vector<std::string>>& groups, const Bytes& tail = {}) {
  Bytes out;
  for (auto& g : groups) {
    for (auto& t : g) {
      out.push_back(static_cast<uint8_t>(t.size()));
      out.push_back(static_cast<uint8_t>(t.size() >> 8));
    }
    for (auto& t : g) out.insert(out.end(), t.begin(), t.end());
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

constexpr int kFilms = 201, kSeries = 51, kScripts = 51, kAds = 51, kNodes = 401, kTopics = 51, kTemplates = 51;

// Films: 1-12 marked as start films, 16-18 owned by the stations, 19-149 on the market, 150-199
// the films that screenplays become, 200 the damaged one.
Bytes films() {
  Bytes r(23 * kFilms, 0);
  for (int i = 1; i < kFilms; ++i) {
    size_t b = 23 * size_t(i);
    int q = 40 + i % 50;
    r[b + 0] = uint8_t(1 + (i - 1) % 10);
    r[b + 1] = uint8_t(q);
    r[b + 2] = uint8_t(1 + i % 5);
    r[b + 3] = uint8_t(q - i % 10);
    r[b + 4] = uint8_t(1 + i % 3);
    r[b + 5] = uint8_t(i >= 16 && i <= 18 ? i - 15 : 0);
    uint8_t flags = uint8_t(i & 0x1F);
    if (i >= 19 && i < 150) flags |= 0x20;
    if (i >= 121 && i <= 130) flags |= 0x40;
    r[b + 6] = flags;
    uint8_t flags2 = i <= 12 ? 0x10 : 0;
    if (i % 17 == 0) flags2 |= 0x04;
    if (i % 23 == 0) flags2 |= 0x08;
    r[b + 7] = flags2;
    put_u32(r, b + 8, uint32_t(10000 * (1 + i % 40)));
    put_u16(r, b + 12, uint16_t(i % 9 == 0 ? 300 + i : 0));
    r[b + 14] = uint8_t(i % 7);
    if (r[b + 0] == 7) {
      put_u16(r, b + 15, uint16_t(1 + i % 20));
      put_u16(r, b + 17, uint16_t(1 + i % 7));
    }
    r[b + 19] = uint8_t(i % 30);
    r[b + 20] = uint8_t(70 + i % 25);
    r[b + 21] = uint8_t(i % 11);
    r[b + 22] = uint8_t(i % 9);
  }
  size_t b = 23 * 200;  // the damaged film: not on the market until the fix
  r[b + 0] = 2;
  r[b + 6] = 5;
  r[b + 7] = 0;
  put_u32(r, b + 8, 90000);
  return r;
}

Bytes filmTexts(bool de) {
  std::vector<Bytes> items;
  for (int i = 1; i < kFilms; ++i) {
    if (i == 200) {
      if (de)  // the stored German texts of film 200: the last Pascal string claims 26 bytes, 16 remain
        items.push_back(Bytes{0x1a, 0x44, 0x69, 0x65, 0x20, 0x46, 0x81, 0x72, 0x73, 0x74, 0x65, 0x6e, 0x20, 0x64,
                              0x65, 0x72, 0x66});
      else
        items.push_back(pstrs({"xxx", "A film nobody has described yet."}));
      continue;
    }
    if (de)
      items.push_back(pstrs({fmt("Filmtitel %d", i), fmt("Beschreibung von Film %d: sch\x94n und gr\x81n.", i)}));
    else
      items.push_back(pstrs({fmt("Film title %d", i), fmt("Description of film %d.", i)}));
  }
  return indexed(items, de ? Bytes{} : Bytes{0xff, 0x00});
}

// Series: 1-3 marked, 18-20 the fallback start series, 4-24 on the market, 25-36 made by the kit's
// serial screenplays (episodes and length set, off the market); 37-50 are the original screenplays'
// series, left unfinished by put_rules_records.
Bytes series() {
  Bytes r(57 * kSeries, 0);
  for (int i = 1; i < kSeries; ++i) {
    size_t b = 57 * size_t(i);
    int eps = 1 + i % 10;
    for (int e = 1; e <= eps; ++e) {
      r[b + 3 * size_t(e)] = uint8_t(30 + e);
      r[b + 3 * size_t(e) + 1] = uint8_t(20 + e);
      r[b + 3 * size_t(e) + 2] = e <= (eps + 1) / 2 || i <= 40 ? 1 : 0;
    }
    r[b + 33] = uint8_t(1 + i % 5);
    r[b + 34] = uint8_t(eps);
    r[b + 35] = uint8_t(1 + i % 2);
    r[b + 37] = uint8_t((i >= 4 && i <= 24 ? 0x20 : 0) | (i & 3));
    r[b + 38] = uint8_t(i <= 3 ? 0x10 : 0);
    put_u32(r, b + 39, uint32_t(20000 * i));
    put_u32(r, b + 43, uint32_t(5000 * i));
    put_u16(r, b + 47, uint16_t(i % 4 == 0 ? 400 + i : 0));
    put_u16(r, b + 49, 1);
    r[b + 51] = uint8_t(1 + i % 4);
    r[b + 52] = uint8_t(i % 5 == 0 ? i : 0);
    r[b + 53] = uint8_t(i % 11);
    r[b + 54] = uint8_t((i * 3) % 11);
    r[b + 55] = uint8_t(i % 6 == 0 ? 1 : 0);
  }
  return r;
}

// Every series item holds 22 strings: title, description, the titles of episodes 1 to 10, then
// their texts; the places of episodes a series does not have are empty strings.
Bytes seriesTexts(const Bytes& rec, bool de) {
  std::vector<Bytes> items;
  for (int i = 1; i < kSeries; ++i) {
    std::vector<std::string> t(22);
    t[0] = de ? fmt("Serie %d", i) : fmt("Series %d", i);
    t[1] = de ? fmt("Worum es in Serie %d geht: Stra\xe1" "e und Br\x81" "cke.", i) : fmt("What series %d is about.", i);
    int eps = rec[57 * size_t(i) + 34];
    for (int e = 1; e <= eps; ++e) {
      t[size_t(1 + e)] = de ? fmt("Folge %d.%d", i, e) : fmt("Episode %d.%d", i, e);
      // Series 1's first episode: a title that takes the series card's episode line to three lines.
      if (i == 1 && e == 1) t[2] = de ? "Folge 1.1: Die lange Nacht" : "Episode 1.1: The long night";
      t[size_t(11 + e)] = de ? fmt("Inhalt der Folge %d.%d", i, e) : fmt("Plot of episode %d.%d", i, e);
    }
    items.push_back(pstrs(t));
  }
  return indexed(items);
}

// Screenplays: 1-30 in the agency's pool; odd ones become series 25-36, the others films 150-199.
Bytes screenplays() {
  Bytes r(435 * kScripts, 0);
  for (int i = 1; i < kScripts; ++i) {
    size_t b = 435 * size_t(i);
    bool ser = i % 2 == 1;
    put_u32(r, b, uint32_t(20000 + 1000 * i));
    r[b + 4] = uint8_t(i % 3 == 0 ? 4 : 0);
    uint8_t flags = uint8_t((ser ? 1 : 0) | (i <= 30 || i == 24 ? 2 : 0));
    if (!ser && i % 4 == 0) flags |= 4;  // one block for all episodes
    r[b + 5] = flags;
    put_u16(r, b + 6, uint16_t(ser ? 25 + (i / 2) % 12 : 150 + i % 50));
    for (int k = 0; k < 10; ++k) {
      size_t blk = b + 8 + 35 * size_t(k);
      r[blk] = uint8_t(50 + k);
      r[blk + 2] = uint8_t(1 + k % 2);
      // shopping items from block byte 4: two roles and two sets
      r[blk + 4] = uint8_t(1 + k % 15), r[blk + 5] = 3, r[blk + 6] = 1;
      r[blk + 7] = uint8_t(1 + (k + 1) % 15), r[blk + 8] = 2, r[blk + 9] = 2;
      r[blk + 10] = uint8_t(17 + k), r[blk + 11] = 1, r[blk + 12] = uint8_t(k);
      r[blk + 13] = uint8_t(18 + k), r[blk + 14] = 1, r[blk + 15] = 1;
    }
    put_u16(r, b + 358, uint16_t(10 + i % 20));
    for (int role = 0; role < 15; ++role) {
      r[b + 360 + 4 * size_t(role)] = uint8_t(1 + role % 4);
      r[b + 362 + 4 * size_t(role)] = uint8_t(role % 3);
      r[b + 420 + size_t(role)] = uint8_t(1 + role % 7);
    }
  }
  return r;
}

Bytes screenplayTexts(bool de) {
  std::vector<Bytes> items;
  for (int i = 1; i < kScripts; ++i) {
    std::vector<std::string> t{de ? fmt("Drehbuch %d: eine Geschichte.", i) : fmt("Screenplay %d: a story.", i)};
    for (int role = 1; role <= 15; ++role) t.push_back(de ? fmt("Rolle %d", role) : fmt("Role %d", role));
    // The unfinished ones have empty texts; 37 keeps a description of its own.
    if (unfinished_screenplay(i))
      for (size_t k = i == 37 ? 1 : 0; k < t.size(); ++k) t[k].clear();
    items.push_back(pstrs(t));
  }
  return indexed(items);
}

// Ads: 1-10 on offer at the agency, all with fees.
Bytes ads() {
  Bytes r(24 * kAds, 0);
  for (int i = 1; i < kAds; ++i) {
    size_t b = 24 * size_t(i);
    if (i % 7 == 0) put_u32(r, b, uint32_t(0x12340000 + i));
    r[b + 8] = uint8_t(3 + i % 10);
    r[b + 9] = uint8_t(1 + i % 6);
    r[b + 10] = uint8_t(1 + i % 10);
    r[b + 11] = uint8_t(i % 4);
    r[b + 12] = uint8_t(i % 3 == 0 ? -(1 + i % 10) : 0);
    r[b + 13] = uint8_t(i % 5 == 0 ? 11 + i % 5 : 0);
    r[b + 15] = uint8_t(i <= 10 ? 4 : 0);
    put_u32(r, b + 16, uint32_t(1000 * i));
    put_u32(r, b + 20, uint32_t(500 * i));
  }
  return r;
}

Bytes adTexts(bool de) {
  std::vector<std::string> who, slogan;
  for (int i = 0; i < kAds; ++i) {
    who.push_back(i == 0 ? "" : de ? fmt("Firma %d", i) : fmt("Company %d", i));
    slogan.push_back(i == 0 ? "" : de ? fmt("Kaufen Sie Nummer %d!", i) : fmt("Buy number %d!", i));
  }
  return lens({who, slogan});
}

Bytes nodes() {
  Bytes r(10 * kNodes, 0);
  for (int i = 1; i < kNodes; ++i) {
    size_t b = 10 * size_t(i);
    put_u16(r, b, uint16_t(i % 8 == 0 ? 9999 : i + 1));
    if (i % 3 == 0) put_u16(r, b + 2, uint16_t(1 + (i * 7) % 400));
    r[b + 8] = uint8_t(i % 20);
    r[b + 9] = uint8_t(1 + i % 5);
  }
  return r;
}

Bytes nodeTexts(bool de) {
  std::vector<Bytes> items;
  for (int i = 1; i < kNodes; ++i) {
    std::string t = de ? fmt("Meldung %d: %%1 trifft %%2.", i) : fmt("Headline %d: %%1 meets %%2.", i);
    items.push_back(Bytes(t.begin(), t.end()));
  }
  return indexed(items);
}

Bytes topics() {
  Bytes r(56 * kTopics, 0);
  for (int v = 1; v < kTopics; ++v) {
    size_t b = 56 * size_t(v);
    r[b] = uint8_t(v % 5);
    for (int k = 0; k < 10; ++k) r[b + 45 + size_t(k)] = uint8_t(1 + (v + k) % 9);
    r[b + 55] = uint8_t(v % 2);
  }
  return r;
}

Bytes topicTexts(bool de) {
  std::vector<std::string> slots(561);
  for (int v = 1; v < kTopics; ++v)
    for (int k = 1; k <= 10; ++k)
      slots[size_t(10 * v + k)] = de ? fmt("Phrase %d.%d", v, k) : fmt("phrase %d.%d", v, k);
  slots[511] = de ? "Sonderphrase" : "extra phrase";
  return lens({slots});
}

Bytes templates() {
  Bytes r(14 * kTemplates, 0);
  for (int v = 1; v < kTemplates; ++v) {
    size_t b = 14 * size_t(v);
    put_u16(r, b, uint16_t(1 + v % 50));
    put_u16(r, b + 2, uint16_t(v % 2 ? 1000 : 2000 + 1 + (v * 3) % 50));
    put_u16(r, b + 10, uint16_t(1 + (v * 7) % 400));
    r[b + 12] = uint8_t(v % 4 == 0 ? 9 : 0);
    r[b + 13] = uint8_t(v % 6);
  }
  return r;
}

// Studios 1-3 are the stations' start studios; 4-12 public rooms 16-24 (studios 6 and 7 behind the
// consulates 18 and 19).
Bytes studios() {
  Bytes r(13 * 16, 0);
  for (int s = 1; s <= 12; ++s) {
    size_t b = 16 * size_t(s);
    r[b + 2] = uint8_t(s <= 3 ? 2 : 1 + s % 3);
    r[b + 3] = uint8_t(s <= 3 ? s : 0);
    put_u32(r, b + 6, uint32_t(s <= 3 ? 5000 : 2000 + 100 * s));
    r[b + 15] = uint8_t(s <= 3 ? s : 0);
  }
  return r;
}

void put(Bytes& dst, size_t at, const Bytes& src) { std::copy(src.begin(), src.end(), dst.begin() + ptrdiff_t(at)); }

// The start savegame's entries follow the records as a build writes them.
Bytes startSave(const Bytes& f, const Bytes& s, const Bytes& sp, const Bytes& a, const Bytes& st, const Bytes& fl) {
  Bytes r(37605, 0);
  auto bits = [](uint8_t flags, uint8_t flags2) {
    return uint8_t((flags >> 5 & 1) | (flags >> 7 & 1) << 1 | (flags2 & 1) << 2 | (flags2 >> 1 & 1) << 3);
  };
  for (size_t i = 1; i <= 200; ++i) {
    size_t e = 18 * (i - 1), b = 23 * i;
    r[e] = f[b + 1];
    r[e + 1] = f[b + 3];
    r[e + 3] = f[b + 5];
    r[e + 4] = bits(f[b + 6], f[b + 7]);
    std::copy_n(f.begin() + ptrdiff_t(b + 8), 4, r.begin() + ptrdiff_t(e + 5));
    r[e + 13] = f[b + 14];
    std::copy_n(f.begin() + ptrdiff_t(b + 15), 4, r.begin() + ptrdiff_t(e + 14));
  }
  for (size_t i = 1; i <= 50; ++i) {
    size_t e = 3600 + 41 * (i - 1), b = 57 * i;
    std::copy_n(s.begin() + ptrdiff_t(b), 33, r.begin() + ptrdiff_t(e));
    r[e + 33] = s[b + 36];
    r[e + 34] = bits(s[b + 37], s[b + 38]);
    std::copy_n(s.begin() + ptrdiff_t(b + 39), 4, r.begin() + ptrdiff_t(e + 35));
    std::copy_n(s.begin() + ptrdiff_t(b + 49), 2, r.begin() + ptrdiff_t(e + 39));
  }
  for (size_t i = 1; i <= 50; ++i) {
    size_t e = 5650 + 353 * (i - 1), b = 435 * i;
    Bytes rec(sp.begin() + ptrdiff_t(b), sp.begin() + ptrdiff_t(b + 435));
    if ((rec[5] & 1) == 0 && (rec[5] & 4) != 0)
      for (size_t k = 1; k < 10; ++k) std::copy_n(rec.begin() + 8, 35, rec.begin() + ptrdiff_t(8 + 35 * k));
    r[e] = rec[4];
    std::copy_n(rec.begin() + 8, 350, r.begin() + ptrdiff_t(e + 1));
  }
  for (size_t i = 1; i <= 50; ++i) r[23300 + i - 1] = a[24 * i + 15];
  put(r, 23544, fl);
  put(r, 34642, st);
  // The day before the first: the new game's own day change makes it day 1.
  put_u16(r, 35508, 0);
  return r;
}

// Resource 208 in the order the start-up reads it: news hour factors, studios, station records,
// two blocks of the game's own, news factors, transmitters, a block of the game's own, the walking
// figures, the floors and the genre-hour table.
Bytes initData(const Bytes& st, const Bytes& fl) {
  Bytes r(5956 + 128, 0);
  for (size_t h = 0; h < 8; ++h) r[h] = uint8_t(60 + 10 * h);  // news_hour_factor
  put(r, 8, st);
  for (size_t p = 1; p <= 3; ++p) {  // player_record: cash, in play, image shares summing to 100
    size_t b = 216 + 23 * p;
    put_u32(r, b + 8, uint32_t(500000 + 1000 * p));
    put_u16(r, b + 21, uint16_t(p == 3 ? 34 : 33));
  }
  for (size_t i = 0; i < 1344; ++i) r[308 + i] = uint8_t(i % 7);
  for (size_t i = 0; i < 384; ++i) r[1652 + i] = uint8_t(1 + i % 5);
  for (size_t i = 0; i < 96; ++i) r[2036 + i] = uint8_t(i % 3);
  for (size_t p = 1; p <= 3; ++p) put_u32(r, 2132 + 462 * p + 4, uint32_t(100000 * p));  // slot 0 reach
  for (size_t i = 0; i < 88; ++i) r[3980 + i] = uint8_t(2 + i % 4);
  put_start_figures(r, 4068);
  put(r, 4248, fl);
  for (size_t i = 0; i < 128; ++i) r[5956 + i] = uint8_t(10 + i % 50);
  return r;
}

}  // namespace

void add_content_tables(TestGame& g) {
  Bytes f = films(), s = series(), sp = screenplays(), a = ads(), st = studios(), fl = building_floors();
  put_rules_records(f, s, sp);
  g.source1.set(201, f);
  g.source1.set(207, filmTexts(true));
  g.source1.set(252, filmTexts(false));
  g.source1.set(202, s);
  g.source1.set(47, seriesTexts(s, true));
  g.source1.set(251, seriesTexts(s, false));
  g.source1.set(203, sp);
  g.source1.set(45, screenplayTexts(true));
  g.source1.set(250, screenplayTexts(false));
  // Ads and the init data live in the second file, so that a build sends resources back to either.
  g.source2.set(204, a);
  g.source2.set(46, adTexts(true));
  g.source2.set(249, adTexts(false));
  g.source1.set(205, nodes());
  g.source1.set(49, nodeTexts(true));
  g.source1.set(248, nodeTexts(false));
  g.source1.set(206, topics());
  g.source1.set(44, topicTexts(true));
  g.source1.set(247, topicTexts(false));
  g.source1.set(48, templates());
  g.source1.set(43, startSave(f, s, sp, a, st, fl));
  g.source2.set(208, initData(st, fl));
}

}  // namespace kit
