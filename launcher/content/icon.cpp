/*
 * Draws a television with antennas and feet from rectangles, lines and discs, and turns it into
 * icon files. iconPicture paints the television small and enlarges it, iconSet puts antennas, a
 * base and feet around it, and iconTileWith lays that drawing on a dark square whose proportions
 * iconTile picks by size. iconPNG encodes one such tile in memory, while writeIcons draws the art
 * once and derives its PNG, ICO and ICNS files from it. The drawing steps share no state: each
 * works on the pictures passed to it, and later paint covers earlier paint.
 */
#include "content/icon.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>


namespace content {

namespace fs = std::filesystem;

namespace {

constexpr Rgba rgb(int r, int g, int b) { return Rgba{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255}; }

// Both ends are inclusive, so 1 to 38 paints 38 columns; cells outside the picture are skipped.
void fill(Picture& p, int x0, int x1, int y0, int y1, Rgba c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (p.inside(x, y)) p.set(x, y, c);
}

void paint(Picture& p, int x, int y, Rgba c) {
  if (p.inside(x, y)) p.set(x, y, c);
}

// The short name's letters, 5 x 5 cells each.
constexpr const char* kLetters[3][5] = {
    {".###.", "#...#", "#...#", "#..##", ".####"},  // Q
    {"#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#...#", "#...#"},  // M
};

}  // namespace

void line(Picture& p, int x0, int y0, int x1, int y1, int pen, Rgba c) {
  int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  // The pen is a square of side 2 * (pen / 2) + 1 around each point: pen 1 gives one pixel, pen 3
  // gives 3 x 3, and an even pen 2 also gives 3 x 3.
  int err = dx - dy, h = pen / 2;
  for (;;) {
    for (int j = -h; j <= h; ++j)
      for (int i = -h; i <= h; ++i) paint(p, x0 + i, y0 + j, c);
    if (x0 == x1 && y0 == y1) break;
    // Each pass moves along one axis only, so the path has no diagonal jumps: from (0,0) to (2,1)
    // it goes (1,0), (2,0), (2,1) and stops exactly on the end point.
    if (2 * err < -dy) {
      err += dx;
      y0 += sy;
    } else {
      err -= dy;
      x0 += sx;
    }
  }
}

void disc(Picture& p, int x, int y, Rgba c, double radius) {
  // The box is one wider than the whole radius and the circle test trims it: with radius 2.5 the
  // offset (2,1) gives 5 <= 6.25 and is painted, (2,2) gives 8 and is not.
  int r = int(std::floor(radius)) + 1;
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i)
      if (i * i + j * j <= radius * radius) paint(p, x + i, y + j, c);
}

Picture scaleUp(const Picture& p, int k) {
  Picture out(p.w * k, p.h * k);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) out.set(x, y, p.get(x / k, y / k));
  return out;
}

// Averages by area: each target pixel covers a source rectangle, and partly covered source pixels
// count by their share. From 4 columns to 3, target column 0 takes all of source column 0 and a
// third of column 1.
Picture shrink(const Picture& p, int W, int H) {
  Picture out(W, H);
  const double fx = double(p.w) / W, fy = double(p.h) / H;
  for (int y = 0; y < H; ++y) {
    const double y0 = y * fy, y1 = (y + 1) * fy;
    for (int x = 0; x < W; ++x) {
      const double x0 = x * fx, x1 = (x + 1) * fx;
      double A = 0, Aa = 0, sr = 0, sg = 0, sb = 0;
      for (int sy = int(std::floor(y0)); sy < int(std::ceil(y1)) && sy < p.h; ++sy) {
        double oy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
        if (oy <= 0 || sy < 0) continue;
        for (int sx = int(std::floor(x0)); sx < int(std::ceil(x1)) && sx < p.w; ++sx) {
          double ox = std::min(x1, sx + 1.0) - std::max(x0, double(sx));
          if (ox <= 0 || sx < 0) continue;
          Rgba c = p.get(sx, sy);
          // Colour is weighted by area times alpha, so transparent pixels do not tint the edges.
          double a = ox * oy, aa = a * c.a;
          A += a, Aa += aa;
          sr += aa * c.r, sg += aa * c.g, sb += aa * c.b;
        }
      }
      if (Aa > 0) {
        auto rnd = [](double v) { return std::uint8_t(std::min(255.0, std::floor(v + 0.5))); };
        // Colour is divided by the alpha weight, alpha by the area alone. Half (200,0,0,255) and
        // half transparent gives red 200 with alpha 128, not a darkened red.
        out.set(x, y, Rgba{rnd(sr / Aa), rnd(sg / Aa), rnd(sb / Aa), rnd(Aa / A)});
      }
    }
  }
  return out;
}

void over(Picture& dst, const Picture& src, int x0, int y0) {
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) {
      if (!dst.inside(x0 + x, y0 + y)) continue;
      Rgba s = src.get(x, y);
      // Leaving here also keeps oa above zero for the division in mix.
      if (s.a == 0) continue;
      if (s.a == 255) {
        dst.set(x0 + x, y0 + y, s);
        continue;
      }
      Rgba d = dst.get(x0 + x, y0 + y);
      double sa = s.a / 255.0, da = d.a / 255.0, oa = sa + da * (1 - sa);
      auto mix = [&](int sc, int dc) { return std::uint8_t(std::lround((sc * sa + dc * da * (1 - sa)) / oa)); };
      dst.set(x0 + x, y0 + y, Rgba{mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), std::uint8_t(std::lround(oa * 255))});
    }
}

Picture iconPicture() {
  Picture p(40, 26);
  const Rgba outline = rgb(58, 26, 10), cabinet = rgb(122, 59, 28), bezel = rgb(20, 20, 22),
             rim = rgb(30, 44, 54), screen = rgb(14, 18, 24), knob = rgb(40, 40, 44);
  // Two overlapping rectangles leave the four corner pixels unpainted, which rounds the cabinet;
  // the pairs of fills below do the same for the inner shapes.
  fill(p, 1, 38, 0, 25, outline);
  fill(p, 0, 39, 1, 24, outline);
  fill(p, 2, 37, 1, 24, cabinet);
  fill(p, 1, 38, 2, 23, cabinet);
  fill(p, 2, 37, 1, 1, rgb(165, 88, 44));
  for (int y : {6, 13, 20}) fill(p, 30, 37, y, y, rgb(104, 48, 22));
  fill(p, 3, 28, 2, 23, bezel);
  fill(p, 2, 29, 3, 22, bezel);
  fill(p, 4, 27, 3, 22, rim);
  fill(p, 3, 28, 4, 21, rim);
  fill(p, 5, 26, 4, 21, screen);
  fill(p, 4, 27, 5, 20, screen);
  fill(p, 5, 26, 9, 17, rgb(245, 217, 10));
  // Letters are 5 wide at a pitch of 6, so they start at columns 7, 13 and 19 and end at 23,
  // inside the band painted just before.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 5; ++k)
        if (kLetters[i][j][k] == '#') p.set(7 + 6 * i + k, 11 + j, rgb(20, 19, 6));
  fill(p, 6, 7, 5, 6, rgb(222, 36, 36));
  for (int v : {3, 8}) {
    fill(p, 32, 35, v, v + 3, knob);
    fill(p, 31, 36, v + 1, v + 2, knob);
    fill(p, 32, 35, v + 1, v + 2, rgb(170, 170, 178));
    fill(p, 33, 34, v + 1, v + 1, rgb(220, 220, 228));
  }
  for (int y : {14, 16, 18, 20, 22}) fill(p, 31, 36, y, y, outline);
  return scaleUp(p, 3);
}

Picture iconSet() {
  const Picture tv = iconPicture();
  const int W = tv.w, H = tv.h, cx = W / 2;
  Picture p(W, H + 37);
  const Rgba dark = rgb(60, 60, 66), light = rgb(170, 170, 178), shine = rgb(220, 220, 228);
  // A dark line three wide goes first and a light one over its middle, which leaves a dark rim on
  // both sides.
  for (auto [ex, ey] : {std::pair{cx - 28, 3}, std::pair{cx + 30, 1}}) {
    line(p, cx, 26, ex, ey, 3, dark);
    line(p, cx, 26, ex, ey, 1, light);
    disc(p, ex, ey, dark, 2.5);
    disc(p, ex, ey, shine, 1.5);
  }
  // Only the upper half of an ellipse centred on row 30 is drawn, because the television is laid
  // over the picture from that row down.
  for (int y = 22; y <= 29; ++y)
    for (int x = cx - 11; x <= cx + 11; ++x) {
      double a = (y - 30) / 8.5, b = (x - cx) / 11.5, d = a * a + b * b;
      if (d <= 1) paint(p, x, y, d > 0.7 ? rgb(20, 20, 22) : rgb(40, 40, 44));
    }
  over(p, tv, 0, 30);
  for (int L : {14, W - 20})
    for (int j = 0; j <= 6; ++j) {
      // c is 0 for rows 0 to 3 and 1 for rows 4 to 6, so a foot narrows from 7 to 5 pixels.
      int c = 2 * j / 7, y = H + 30 + j;
      for (int x = L + c; x <= L - c + 6; ++x) {
        bool edge = j == 6 || x == L + c || x == L - c + 6;
        paint(p, x, y, edge ? rgb(50, 15, 10) : rgb(90, 30, 20));
      }
    }
  return p;
}

// m is the margin as a share of S; f and c are the drawing's longer side and the corner radius as
// shares of the square left inside the margin.
Picture iconTileWith(const Picture& P, int S, double m, double f, double c) {
  const double M = m * S, T = S - 2 * M, R = c * T;
  Picture out(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      int k = 0;
      // Sixteen sample points per pixel smooth the outline: 8 hits give alpha 8 * 255 / 16 = 127.
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          double sx = x + (i + 0.5) / 4, sy = y + (j + 0.5) / 4;
          if (sx < M || sx > S - M || sy < M || sy > S - M) continue;
          // gx and gy are zero except near a corner, where they measure the distance from the
          // corner circle's centre; with c = 0 the corners stay square.
          double gx = std::max({M + R - sx, sx - (S - M - R), 0.0});
          double gy = std::max({M + R - sy, sy - (S - M - R), 0.0});
          if (gx * gx + gy * gy <= R * R) ++k;
        }
      if (k == 0) continue;
      double ux = (x - S / 2.0) / (T / 2), uy = (y - 0.42 * S) / (T / 2);
      double t = std::min(1.0, std::sqrt(ux * ux + uy * uy));
      out.set(x, y, Rgba{std::uint8_t(std::floor(34 - 20 * t)), std::uint8_t(std::floor(30 - 18 * t)),
                         std::uint8_t(std::floor(48 - 26 * t)), std::uint8_t(k * 255 / 16)});
    }
  const double s = T * f / std::max(P.w, P.h);
  Picture scaled;
  // A factor just above a whole number is rounded down to keep the pixels crisp: 6.04 becomes 6.
  // Otherwise the art is enlarged past its target and averaged down, as 1.87 goes through 2.
  if (s >= 1 && s - std::floor(s) < 0.15) {
    scaled = scaleUp(P, int(std::floor(s)));
  } else {
    Picture big = scaleUp(P, int(std::ceil(s)));
    scaled = shrink(big, std::max(1, int(std::lround(P.w * s))), std::max(1, int(std::lround(P.h * s))));
  }
  over(out, scaled, (S - scaled.w) / 2, (S - scaled.h) / 2);
  return out;
}

Picture iconTile(const Picture& P, int S, bool apple) {
  double m, f, c = 0.18;
  if (apple) m = 0.09765625, f = 0.88, c = 0.225;
  else if (S >= 256) m = 0.0234375, f = 0.92;
  else if (S >= 128) m = 0.0234375, f = 0.94;
  else if (S >= 64) m = 0.03125, f = 0.95;
  else if (S >= 48) m = 0.020833333333333332, f = 0.96;
  else if (S >= 32) m = 0, f = 0.98;
  else m = 0, f = 1.0;
  return iconTileWith(P, S, m, f, c);
}

Bytes iconPNG(int size, bool apple) {
  if (size <= 0) return {};
  auto png = encodePNG(iconTile(iconSet(), size, apple), -1, true);
  return png ? std::move(*png) : Bytes{};
}

namespace {

Status writeFile(const fs::path& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f) return fail(Error::system("open", p.string(), errno));
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  f.close();
  // The stream is closed before this test so that a failed flush is noticed too; EIO stands in
  // when errno was left at zero.
  if (!f) return fail(Error::system("write", p.string(), errno ? errno : EIO));
  return {};
}

void le16(Bytes& b, unsigned v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); }
void le32(Bytes& b, std::uint32_t v) { le16(b, v & 0xFFFF), le16(b, v >> 16); }
void be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}

}  // namespace

// Stops at the first failure; files written before it stay.
Status writeIcons(const fs::path& dir) {
  const Picture art = iconSet();
  // Icon containers announce 32 bits a pixel: true colour throughout.
  auto png = [&](const Picture& p) { return encodePNG(p, -1, true); };
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(Error::system("mkdir", dir.string(), ec.value()));

  auto main = png(iconTile(art, 256, false));
  if (!main) return fail(main.error());
  if (auto s = writeFile(dir / "icon.png", *main); !s) return s;

  auto ios = png(iconTileWith(art, 1024, 0, 0.8, 0));
  if (!ios) return fail(ios.error());
  if (auto s = writeFile(dir / "icon-ios.png", *ios); !s) return s;

  const int icoSizes[] = {16, 24, 32, 48, 64, 128, 256};
  std::vector<Bytes> imgs;
  for (int sz : icoSizes) {
    auto b = png(iconTile(art, sz, false));
    if (!b) return fail(b.error());
    imgs.push_back(std::move(*b));
  }
  Bytes ico;
  le16(ico, 0), le16(ico, 1), le16(ico, 7);
  // Image data starts after the 6-byte header and seven 16-byte entries, at byte 118. The sevens
  // here and in the header must follow icoSizes.
  std::uint32_t off = 6 + 16 * 7;
  for (std::size_t i = 0; i < imgs.size(); ++i) {
    int sz = icoSizes[i];
    // The size field is one byte, and ICO writes 256 as 0.
    ico.push_back(std::uint8_t(sz >= 256 ? 0 : sz));
    ico.push_back(std::uint8_t(sz >= 256 ? 0 : sz));
    ico.push_back(0), ico.push_back(0);
    le16(ico, 1), le16(ico, 32);
    le32(ico, std::uint32_t(imgs[i].size())), le32(ico, off);
    off += std::uint32_t(imgs[i].size());
  }
  for (auto& b : imgs) ico.insert(ico.end(), b.begin(), b.end());
  if (auto s = writeFile(dir / "icon.ico", ico); !s) return s;

  const std::pair<const char*, int> icns[] = {{"icp4", 16},  {"icp5", 32},  {"ic07", 128}, {"ic08", 256},
                                               {"ic09", 512}, {"ic10", 1024}, {"ic11", 32}, {"ic12", 64},
                                               {"ic13", 256}, {"ic14", 512}};
  // Sizes 32, 256 and 512 appear under two types each, so their PNG is made once and reused.
  std::map<int, Bytes> bySize;
  Bytes body;
  for (auto& [type, sz] : icns) {
    if (!bySize.count(sz)) {
      auto b = png(iconTile(art, sz, true));
      if (!b) return fail(b.error());
      bySize[sz] = std::move(*b);
    }
    const Bytes& b = bySize[sz];
    body.insert(body.end(), type, type + 4);
    // An ICNS length is big-endian and counts its own 8 bytes of type and length.
    be32(body, std::uint32_t(b.size() + 8));
    body.insert(body.end(), b.begin(), b.end());
  }
  Bytes file{'i', 'c', 'n', 's'};
  be32(file, std::uint32_t(body.size() + 8));
  file.insert(file.end(), body.begin(), body.end());
  return writeFile(dir / "icon.icns", file);
}

}  // namespace content
