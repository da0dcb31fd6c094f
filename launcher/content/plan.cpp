/*
 * Draws the building plan as palette numbers on one canvas, turns it into a PNG and keeps that in
 * the picture cache. The order of drawing matters, since later pictures cover earlier ones: frame,
 * floor strips with their numbers, then doors. The door pictures are chosen from the floor and
 * studio records, which the shorter planPNG cuts out of resource 43 before calling the longer one.
 */
#include "content/plan.h"

#include <string>

#include "core/messages.h"

namespace content {

namespace {

// Pixels are palette numbers, row by row, and get their colours only at the end. A picture number
// outside the bank draws nothing, parts beyond the edges are cut off, and with keyed set number 0
// leaves what is below.
struct Canvas {
  std::vector<std::uint8_t> px = std::vector<std::uint8_t>(kPlanW * kPlanH, 0);
  void draw(const Bank& bank, int picture, int x0, int y0, bool keyed) {
    if (picture < 0 || std::size_t(picture) >= bank.size()) return;
    const Sprite& s = bank[std::size_t(picture)];
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        int cx = x0 + x, cy = y0 + y;
        std::uint8_t v = s.at(x, y);
        if (cx < 0 || cy < 0 || cx >= kPlanW || cy >= kPlanH || (keyed && v == 0)) continue;
        px[std::size_t(cy * kPlanW + cx)] = v;
      }
  }
};

// 0xFF becomes -1, so the ">= 1" tests on record bytes reject everything from 128 up.
int signedByte(std::uint8_t b) { return int(std::int8_t(b)); }

}  // namespace

Result<Bytes> planPNG(Pictures& pics, ByteView floors, ByteView studios,
                      const std::function<Result<GameFont>()>& loadFont) {
  {
    // The block gives the lock back before loadFont runs, so other users of the cache need not
    // wait for the font.
    std::lock_guard lock(pics.mu);
    if (auto it = pics.pngs.find("plan"); it != pics.pngs.end()) return it->second;
  }
  auto font = loadFont();
  if (!font) return fail(font.error());

  // Held from here to the end: the bank and palette calls and the final store all work on the
  // shared cache.
  std::lock_guard lock(pics.mu);
  auto frame = pics.bankLocked(4);
  if (!frame) return fail(frame.error());
  auto parts = pics.bankLocked(160);
  if (!parts) return fail(parts.error());
  auto pal = pics.paletteLocked();
  if (!pal) return fail(pal.error());
  const Bank& f4 = **frame;
  const Bank& b160 = **parts;
  Canvas c;

  for (int x = 8; x <= 304; x += 8) c.draw(f4, 10, x, 0, false), c.draw(f4, 1, x, 114, false);
  for (int y = 8; y <= 104; y += 6) c.draw(f4, 3, 0, y, false), c.draw(f4, 6, 312, y, false);
  const int corners[][3] = {{9, 0, 0}, {11, 312, 0}, {0, 0, 114}, {2, 312, 114},
                            {4, 0, 4}, {5, 0, 110},  {7, 312, 4}, {8, 312, 110}};
  for (auto& k : corners) c.draw(f4, k[0], k[1], k[2], false);

  c.draw(b160, 8, 25, 7, true);

  auto adv = [&](unsigned char ch) { return font->widths[ch] ? int(font->widths[ch]) : 1; };
  const int w0 = adv('0');
  auto number = [&](int floor, int x, int y0) {
    for (char ch : std::to_string(floor)) {
      // The map's glyph numbers start at 1. A character without a glyph is not drawn, but x still
      // moves on.
      unsigned g = font->fmap[std::uint8_t(ch)];
      if (g >= 1 && g <= font->glyphs.size()) c.draw(font->glyphs, int(g) - 1, x, y0 + 10, true);
      x += adv(std::uint8_t(ch)) + 1;
    }
  };
  // Each row is 15 pixels high. The left half carries floors 13 to 8 in rows 1 to 6, the right
  // half floors 7 to 1 in rows 0 to 6.
  for (int r = 0; r <= 6; ++r) {
    const int y0 = 15 * r;
    if (r >= 1) {
      int floor = 14 - r;
      c.draw(b160, 9, 8, y0 + 7, true);
      // One-digit numbers start further right so that they stand under the units of 10 to 13.
      number(floor, floor >= 10 ? 11 : 12 + w0, y0);
      for (int x = 25; x <= 145; x += 8) c.draw(b160, 10, x, y0 + 7, true);
      c.draw(b160, 10, 144, y0 + 7, true);
      c.draw(b160, 7, 84, y0 + 9, true);
    }
    c.draw(b160, 9, 168, y0 + 7, true);
    number(7 - r, 172 + w0, y0);
    for (int x = 185; x <= 305; x += 8) c.draw(b160, 10, x, y0 + 7, true);
    c.draw(b160, 10, 304, y0 + 7, true);
    c.draw(b160, 7, 244, y0 + 9, true);
  }

  // Record 0 is passed over, and the loop ends at the first floor whose 122 bytes are not wholly
  // there.
  for (int fl = 1; fl <= 13 && floors.size() >= kFloorLen * std::size_t(fl + 1); ++fl) {
    const std::uint8_t* rec = floors.data() + kFloorLen * std::size_t(fl);
    for (int k = 0; k < 10; ++k) {
      int kind = rec[20 + k];
      // The first slot with another kind ends the floor's list; later slots are not looked at.
      if (kind == 0 || kind > 3) break;
      int s = rec[110 + k], o = signedByte(rec[70 + k]);
      int p;
      if (s == 0 && o >= 1) {
        p = o + 4;
      } else if (studios.size() < 16 * std::size_t(s + 1)) {
        p = 1;
      } else {
        int b = signedByte(studios[16 * std::size_t(s) + 15]);
        int n = signedByte(studios[16 * std::size_t(s) + 3]);
        // Byte 15 goes before byte 3: b = 2 gives 14; with b = 0, n = 2 gives 3; with neither,
        // studio 0 gives 1 and others 12. The number counts from 1, hence p - 1 when drawing.
        p = b >= 1 ? 12 + b : n >= 1 ? n + 1 : s != 0 ? 12 : 1;
      }
      auto [x, y] = doorPlace(fl, rec[k]);
      c.draw(b160, p - 1, x, y, true);
    }
  }

  Picture pic(kPlanW, kPlanH);
  for (std::size_t i = 0; i < c.px.size(); ++i) {
    Rgba col = (*pal)[c.px[i]];
    col.a = 255;
    pic.set(int(i % kPlanW), int(i / kPlanW), col);
  }
  auto png = encodePNG(pic);
  if (!png) return fail(png.error());
  pics.pngs["plan"] = *png;
  return png;
}

Result<Bytes> planPNG(Pictures& pics, const DataSources& from) {
  auto save = pics.res.get(43);
  // Only the end of the studio block is tested, which relies on the floor block ending no later
  // than that.
  if (!save || save->size() < kSaveStudiosAt + kStudioBytes) return fail(msgError("no such thing"));
  return planPNG(pics, save->subspan(kSaveFloorsAt, kFloorBytes), save->subspan(kSaveStudiosAt, kStudioBytes),
                 [&]() { return readGameFont(pics.res, from); });
}

}  // namespace content
