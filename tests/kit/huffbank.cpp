// Huffman picture-bank writer, the palette resource and the test game's made-up pictures.
#include "huffbank.h"

#include <algorithm>
#include <map>
#include <memory>
#include <queue>
#include <stdexcept>

namespace kit {

void BitWriter::bit(unsigned b) {
  if (used == 8) {
    out.push_back(0);
    used = 0;
  }
  if (b & 1) out.back() = static_cast<uint8_t>(out.back() | (1u << used));
  ++used;
}

void BitWriter::bits(unsigned v, int n) {
  for (int i = 0; i < n; ++i) bit(v >> i);
}

Bytes bank_header(const std::vector<std::pair<int, int>>& sizes, uint16_t node_limit, uint32_t total) {
  Bytes b;
  b.push_back(static_cast<uint8_t>(sizes.size()));
  for (auto [w, h] : sizes) {
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(h));
  }
  b.push_back(static_cast<uint8_t>(node_limit >> 8));
  b.push_back(static_cast<uint8_t>(node_limit));
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(total >> s));
  return b;
}

namespace {

constexpr int kEsc = 256;

struct Node {
  int sym = -1;  // leaf value 0..256, -1 for inner
  std::unique_ptr<Node> kid[2];
  bool has_esc = false;
};

// A Huffman tree over the symbols with their weights; the escape is always one of them and is
// placed leftmost, so that it is the tree's first leaf in pre-order.
struct Tree {
  std::unique_ptr<Node> root;
  std::map<int, std::vector<int>> code;  // symbol -> bits from the root
  int inner = 0;

  explicit Tree(std::vector<std::pair<int, uint64_t>> leaves) {
    using Item = std::pair<uint64_t, int>;
    std::vector<std::unique_ptr<Node>> pool;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    for (auto& [sym, w] : leaves) {
      auto n = std::make_unique<Node>();
      n->sym = sym;
      n->has_esc = sym == kEsc;
      q.push({w, static_cast<int>(pool.size())});
      pool.push_back(std::move(n));
    }
    while (q.size() > 1) {
      auto [wa, a] = q.top();
      q.pop();
      auto [wb, b] = q.top();
      q.pop();
      auto n = std::make_unique<Node>();
      n->kid[0] = std::move(pool[static_cast<size_t>(a)]);
      n->kid[1] = std::move(pool[static_cast<size_t>(b)]);
      if (n->kid[1]->has_esc) std::swap(n->kid[0], n->kid[1]);
      n->has_esc = n->kid[0]->has_esc;
      ++inner;
      q.push({wa + wb, static_cast<int>(pool.size())});
      pool.push_back(std::move(n));
    }
    root = std::move(pool[static_cast<size_t>(q.top().second)]);
    std::vector<int> path;
    collect(root.get(), path);
  }

  void collect(const Node* n, std::vector<int>& path) {
    if (n->sym >= 0) {
      code[n->sym] = path;
      return;
    }
    for (int b = 0; b < 2; ++b) {
      path.push_back(b);
      collect(n->kid[b].get(), path);
      path.pop_back();
    }
  }

  void write(BitWriter& w) const { write(w, root.get()); }
  static void write(BitWriter& w, const Node* n) {
    if (n->sym >= 0) {
      w.bit(1);
      if (n->sym != kEsc) w.byte(static_cast<unsigned>(n->sym));
      return;
    }
    w.bit(0);
    write(w, n->kid[0].get());
    write(w, n->kid[1].get());
  }

  // Writes the symbol's code; false when the tree lacks it (the caller then escapes).
  bool put(BitWriter& w, int sym) const {
    auto it = code.find(sym);
    if (it == code.end()) return false;
    for (int b : it->second) w.bit(static_cast<unsigned>(b));
    return true;
  }
};

// The `keep` most frequent symbols (ties by value) and the escape, weighted by what they cover.
std::vector<std::pair<int, uint64_t>> top_symbols(const std::array<uint64_t, 256>& count, int keep) {
  std::vector<int> syms;
  for (int s = 0; s < 256; ++s)
    if (count[static_cast<size_t>(s)]) syms.push_back(s);
  std::stable_sort(syms.begin(), syms.end(), [&](int a, int b) { return count[static_cast<size_t>(a)] > count[static_cast<size_t>(b)]; });
  std::vector<std::pair<int, uint64_t>> leaves;
  uint64_t rest = 0;
  for (size_t i = 0; i < syms.size(); ++i) {
    if (static_cast<int>(i) < keep) leaves.push_back({syms[i], count[static_cast<size_t>(syms[i])]});
    else rest += count[static_cast<size_t>(syms[i])];
  }
  leaves.push_back({kEsc, std::max<uint64_t>(rest, 1)});
  return leaves;
}

}  // namespace

Bytes encode_bank(const std::vector<Pic>& pics, const BankOptions& opt) {
  if (pics.empty() || pics.size() > 255) throw std::invalid_argument("encode_bank: 1..255 pictures");
  Bytes all;
  std::vector<std::pair<int, int>> sizes;
  for (const Pic& p : pics) {
    if (p.w < 0 || p.w > 255 || p.h < 0 || p.h > 255 || p.pix.size() != static_cast<size_t>(p.w * p.h))
      throw std::invalid_argument("encode_bank: picture size");
    sizes.push_back({p.w, p.h});
    all.insert(all.end(), p.pix.begin(), p.pix.end());
  }
  std::array<std::array<uint64_t, 256>, 256> ctx{};
  for (size_t i = 1; i < all.size(); ++i) ++ctx[all[i - 1]][all[i]];
  std::vector<Tree> trees;
  for (int v = 0; v < 256; ++v) trees.emplace_back(top_symbols(ctx[static_cast<size_t>(v)], opt.context_symbols));
  // What the context trees leave out, and the first pixel, go to the fallback tree.
  std::array<uint64_t, 256> esc{};
  for (size_t i = 0; i < all.size(); ++i)
    if (i == 0 || !trees[all[i - 1]].code.count(all[i])) ++esc[all[i]];
  Tree fallback(top_symbols(esc, opt.fallback_symbols));

  int inner = fallback.inner;
  for (auto& t : trees) inner += t.inner;
  BitWriter w;
  fallback.write(w);
  for (auto& t : trees) t.write(w);
  for (size_t i = 0; i < all.size(); ++i) {
    if (i > 0 && trees[all[i - 1]].put(w, all[i])) continue;
    if (i > 0) trees[all[i - 1]].put(w, kEsc);
    if (fallback.put(w, all[i])) continue;
    fallback.put(w, kEsc);
    w.byte(all[i]);
  }
  Bytes out = bank_header(sizes, static_cast<uint16_t>(std::min(65535, inner + opt.extra_node_limit)),
                          static_cast<uint32_t>(all.size()));
  out.insert(out.end(), w.out.begin(), w.out.end());
  return out;
}

Bytes palette_resource(const std::vector<std::array<uint8_t, 3>>& colours) {
  Bytes b(2);
  put_u16(b, 0, static_cast<uint16_t>(colours.size()));
  for (auto& c : colours) b.insert(b.end(), c.begin(), c.end());
  return b;
}

std::vector<std::array<uint8_t, 3>> test_palette() {
  std::vector<std::array<uint8_t, 3>> p(256);
  // Red and green together tell the index: no two entries share a colour.
  for (int k = 1; k < 256; ++k)
    p[static_cast<size_t>(k)] = {static_cast<uint8_t>(k & 63), static_cast<uint8_t>(((k >> 6) * 21 + 3 * k) & 63),
                                 static_cast<uint8_t>((k * 7 + 29) & 63)};
  p[kInk] = {63, 63, 63};
  return p;
}

std::array<uint8_t, 3> palette_rgb8(const std::array<uint8_t, 3>& c) {
  return {static_cast<uint8_t>(c[0] * 255 / 63), static_cast<uint8_t>(c[1] * 255 / 63), static_cast<uint8_t>(c[2] * 255 / 63)};
}

// ---- the test game's pictures ----

namespace {

// Our own 5 x 7 letters, one string per row; '#' is ink.
struct Letter {
  char ch;
  const char* rows[7];
};
const Letter kLetters[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    // Money and shares: after the others, so that every earlier letter keeps its picture number.
    {'$', {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}},
    {'%', {"##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##"}},
};
constexpr size_t kLetterCount = sizeof kLetters / sizeof kLetters[0];

// The glyph pictures are 8 x 8, ink in the top left 5 x 7 cells.
Pic letter_pic(const Letter& l) {
  Pic p{8, 8, Bytes(64, 0)};
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 5; ++x)
      if (l.rows[y][x] == '#') p.pix[static_cast<size_t>(y * 8 + x)] = kInk;
  return p;
}

int letter_index(uint8_t ch) {
  for (size_t i = 0; i < kLetterCount; ++i)
    if (static_cast<uint8_t>(kLetters[i].ch) == ch) return static_cast<int>(i);
  return -1;
}

Pic filled(int w, int h, uint8_t colour) { return Pic{w, h, Bytes(static_cast<size_t>(w * h), colour)}; }

// Stripes of two colours, `period` rows each, with a one-pixel border of the first.
Pic striped(int w, int h, uint8_t a, uint8_t b, int period) {
  Pic p = filled(w, h, a);
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) p.pix[static_cast<size_t>(y * w + x)] = (y / period) % 2 ? b : a;
  return p;
}

}  // namespace

void draw_letters(Pic& p, int x, int y, std::string_view text, uint8_t colour) {
  for (char ch : text) {
    const int i = letter_index(static_cast<uint8_t>(ch));
    if (i < 0) continue;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (kLetters[i].rows[r][c] == '#' && x + c < p.w && y + r < p.h) p.pix[static_cast<size_t>((y + r) * p.w + x + c)] = colour;
    x += 6;
  }
}

std::vector<Pic> test_font_glyphs() {
  std::vector<Pic> g;
  for (const Letter& l : kLetters) g.push_back(letter_pic(l));
  // One picture past the letters that no character maps to.
  g.push_back(filled(8, 8, kInk));
  return g;
}

uint8_t test_font_glyph(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');  // lower case shares the capitals' pictures
  if (ch == 0x8E) ch = 'A';                                               // code page 437 "Ä"
  if (ch == '#') return 200;                                              // beyond the bank: no glyph
  if (ch == '{') ch = ' ';  // the pad of a padded number: blank, not the dot of an unknown character
  int i = letter_index(ch);
  return i < 0 ? 0 : static_cast<uint8_t>(i + 1);
}

uint8_t test_font_width(uint8_t ch) {
  // The pad is as wide as the dot an unknown character was drawn as: padded numbers keep their width.
  if (ch == '.' || ch == ',' || ch == '!' || ch == ':' || ch == '{') return 3;
  if (ch == '-') return 0;  // a width of 0 still advances
  return test_font_glyph(ch) ? 5 : 0;
}

// The room frame (bank 4): entries 1..3 are the bottom corners and edge, drawn at row 114 of the
// 120-row room area without a clip, so they are 6 rows high: a taller one writes past the screen
// bitmap into the heap block after it. Entries 4 and 7 (the side edges) are 6 high as well.
std::vector<Pic> test_frame_pics() {
  std::vector<Pic> v;
  for (int i = 0; i < 12; ++i)
    v.push_back(striped(8, i <= 3 || i == 6 ? 6 : 8, static_cast<uint8_t>(40 + i), static_cast<uint8_t>(60 + i), 2));
  return v;
}

std::vector<Pic> test_plan_pics() {
  std::vector<Pic> v;
  for (int i = 0; i < 16; ++i) {
    // Door signs: a filled 9 x 10 box with a transparent corner, one colour per picture.
    Pic p = filled(9, 10, static_cast<uint8_t>(100 + i));
    p.pix[0] = 0;
    v.push_back(p);
  }
  v[7] = filled(4, 4, 90);
  v[8] = striped(120, 6, 91, 92, 1);
  v[9] = striped(14, 8, 93, 94, 3);
  v[10] = filled(8, 2, 95);
  return v;
}

std::vector<Pic> test_sprite_pics() {
  std::vector<Pic> v;
  // An oval on transparent ground, 48 x 11 as the start-up's sign is (the project sign paints it),
  // stripes, and a checker board with every index 0..255 once.
  Pic d{48, 11, Bytes(48 * 11, 0)};
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 48; ++x)
      if ((x - 24) * (x - 24) + 16 * (y - 5) * (y - 5) <= 400) d.pix[static_cast<size_t>(y * 48 + x)] = static_cast<uint8_t>(30 + (x + y) / 8);
  v.push_back(d);
  v.push_back(striped(33, 7, 7, 8, 1));
  Pic all{16, 16, Bytes(256)};
  for (int i = 0; i < 256; ++i) all.pix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  v.push_back(all);
  return v;
}

Pic test_room_left() {
  Pic p{160, 100, Bytes(16000)};
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) p.pix[static_cast<size_t>(y * 160 + x)] = static_cast<uint8_t>(y < 60 ? 16 + y / 10 : 24 + (x / 20) % 4);
  return p;
}

Pic test_room_right() {
  Pic p{160, 90, Bytes(14400)};
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 160; ++x) p.pix[static_cast<size_t>(y * 160 + x)] = static_cast<uint8_t>(((x / 10 + y / 10) % 2) ? 70 : 71);
  return p;
}

Pic test_office_half(bool right) {
  Pic p{160, 109, Bytes(160 * 109)};
  for (int y = 0; y < 109; ++y)
    for (int x = 0; x < 160; ++x)
      p.pix[static_cast<size_t>(y * 160 + x)] = static_cast<uint8_t>(right ? 80 + (y / 12) % 4 : 84 + ((x / 16 + y / 16) % 3));
  return p;
}

namespace {

// A button's frame, two pixels of colour c round a transparent middle: the box's text puts the
// button's word there (game_texts.cpp).
Pic button_frame(int w, int h, uint8_t c) {
  Pic p{w, h, Bytes(static_cast<size_t>(w * h), 0)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) p.pix[static_cast<size_t>(y * w + x)] = c;
  return p;
}

// An arrow of 16 x 16 in colour c, its point up or down.
Pic arrow(bool up, uint8_t c) {
  Pic p{16, 16, Bytes(256, 0)};
  for (int r = 0; r < 8; ++r)
    for (int x = 7 - r; x <= 8 + r; ++x) p.pix[static_cast<size_t>((up ? 2 + r : 13 - r) * 16 + x)] = c;
  for (int r = 0; r < 4; ++r)
    for (int x = 5; x <= 10; ++x) p.pix[static_cast<size_t>((up ? 10 + r : 2 + r) * 16 + x)] = c;
  return p;
}

}  // namespace

// The save room's and the boss's bank (182): the save/load box's buttons 1 and 2 (52 x 14), the
// no-saves box's yes and no 3 and 4 (40 x 14), the tape plate 5, and the boss's answer arrows 6
// and 7 (up, down) at (156, 76) and (156, 92).
std::vector<Pic> test_tape_pics() {
  std::vector<Pic> v;
  for (int i = 0; i < 4; ++i) v.push_back(button_frame(i < 2 ? 52 : 40, 14, 120));
  Pic plate = striped(79, 8, 130, 131, 4);
  for (int x = 0; x < 79; ++x) plate.pix[static_cast<size_t>(x)] = 132;  // the plate's top edge
  v.push_back(plate);
  v.push_back(arrow(true, 124));
  v.push_back(arrow(false, 124));
  return v;
}

void add_test_pictures(TestGame& g) {
  g.source1.set(kPaletteResource, palette_resource(test_palette()));
  // The font lives in SOURCE2 and so hides SOURCE1's entry of the same number.
  g.source2.set(kFontBank, encode_bank(test_font_glyphs()));
  for (int c = 0; c < 256; ++c) {
    g.data.set_u8(kFontMap + static_cast<size_t>(c), test_font_glyph(static_cast<uint8_t>(c)));
    g.data.set_u8(kFontWidths + static_cast<size_t>(c), test_font_width(static_cast<uint8_t>(c)));
  }
  g.source2.set(kFrameBank, encode_bank(test_frame_pics()));
  g.source1.set(kSpriteBank, encode_bank(test_sprite_pics()));
  g.source1.set(kPlanBank, encode_bank(test_plan_pics()));
  g.source1.set(kTestRoom, encode_bank({test_room_left()}));
  g.source1.set(kTestRoom - 50, encode_bank({test_room_right()}));
  g.source1.set(kOfficeRoom, encode_bank({test_office_half(false)}));
  g.source1.set(kOfficeRoom - 50, encode_bank({test_office_half(true)}));
  g.source1.set(kTapeBank, encode_bank(test_tape_pics()));
}

}  // namespace kit
