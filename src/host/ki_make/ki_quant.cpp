// From the model's true-colour results to palette pictures: colours compared in CIE-Lab, a pixel
// keeping its low-resolution colour when the model's colour is close to it; then the finishing of
// scene pieces, animation frames and covered edges.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "ki_make.h"

namespace {

// Lab values of the game palette, used to test a pixel's own low-resolution colour; the search for
// the nearest colour uses cen instead.
ki_lab pal_L[256];
// cen and cen_id run in parallel: the centre at position i stands for palette index cen_id[i].
// Both must be filled together.
std::vector<ki_lab> cen;
std::vector<uint8_t> cen_id;
// Zero can mean unknown because index 0 is never a centre. The entries hold only for the current
// centres, so ki_quant_init clears them.
std::unique_ptr<uint8_t[]> near_cache;  // 2^24 entries: 0 unknown, else the chosen index

// A picture covered by another that the game draws over it, at (x, y).
struct cover_row {
  int res, pic, cres, cpic, x, y;
};
const cover_row ki_covers[] = {
    {6, 23, 7, 2, 1, 4},      {6, 23, 7, 2, 1, 12},     {6, 24, 7, 0, 6, 6},      {6, 24, 7, 2, 7, 6},
    {9, 0, 15, 13, 23, 66},   {9, 0, 15, 13, 38, 66},   {9, 0, 15, 14, 53, 66},   {9, 0, 15, 14, 68, 66},
    {66, 0, 182, 4, 22, 21},  {66, 0, 182, 4, 22, 38},  {66, 0, 182, 4, 22, 55},  {66, 0, 182, 4, 22, 72},
    {66, 0, 182, 4, 22, 89},  {116, 0, 182, 4, 64, 21}, {116, 0, 182, 4, 64, 38}, {116, 0, 182, 4, 64, 55},
    {116, 0, 182, 4, 64, 72}, {116, 0, 182, 4, 64, 89}, {163, 0, 153, 12, 176, 0}, {163, 0, 153, 12, 176, 8},
    {163, 0, 153, 12, 176, 16}, {163, 0, 153, 12, 176, 96},
};

// The squared distance, so limits are squared too: 9 means 3 Lab units and 49 means 7.
float dist2(const ki_lab& a, const ki_lab& b) {
  const float dl = a.L - b.L, da = a.a - b.a, db = a.b - b.b;
  return dl * dl + da * da + db * db;
}

// Eight scratch pictures used in turn, so that eight enlargements can be alive at once.
std::vector<uint8_t> scratch[8];
// A pointer into a scratch picture stays good until the eighth enlargement after it, which takes
// the same buffer again.
int scratch_next = 0;

// A picture without a record has nothing to finish; final_of enlarges its low-resolution pixels
// instead.
void finish_key(int res, int pic) {
  if (ki_pic* q = sp_find(res, pic)) finish(*q);
}

// Marks covered pixels and the one-pixel ring around them, then makes ring pixels flat where the
// low-resolution picture is flat, so that the 4x version shows no detail drawn from what lies
// under the cover.
void apply_covers(ki_pic& p) {
  const int w = p.w, h = p.h;
  std::vector<uint8_t> map;  // 0 free, 1 covered, 2 edge
  for (const cover_row& r : ki_covers) {
    if (r.res != p.res || r.pic != p.pic) continue;
    ki_lowpic c;
    if (!ki_picture(r.cres, r.cpic, c)) continue;
    if (map.empty()) map.assign(size_t(w) * size_t(h), 0);
    // The loops run one pixel past the cover on each side. A cover 4 pixels wide at x = 23 covers
    // 23 to 26 and has its ring at 22 and 27.
    for (int y = r.y - 1; y <= r.y + c.h; ++y)
      for (int x = r.x - 1; x <= r.x + c.w; ++x) {
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        uint8_t& m = map[size_t(y) * size_t(w) + size_t(x)];
        const bool inside = x >= r.x && y >= r.y && x < r.x + c.w && y < r.y + c.h;
        // Covered wins over edge in either order, which matters where neighbouring covers overlap
        // each other's rings.
        if (inside) m = 1;
        else if (!m) m = 2;
      }
  }
  if (map.empty()) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (map[size_t(y) * size_t(w) + size_t(x)] != 2) continue;
      const uint8_t v = p.low[size_t(y) * size_t(w) + size_t(x)];
      if (v < 1 || v > 31) continue;
      bool flat = true;
      for (int j = -1; j <= 1 && flat; ++j)
        for (int i = -1; i <= 1 && flat; ++i) {
          const int nx = x + i, ny = y + j;
          // Covered neighbours and those outside the picture do not count, so a pixel is flat when
          // its remaining visible neighbours all have its colour.
          if ((!i && !j) || nx < 0 || ny < 0 || nx >= w || ny >= h || map[size_t(ny) * size_t(w) + size_t(nx)] == 1) continue;
          flat = p.low[size_t(ny) * size_t(w) + size_t(nx)] == v;
        }
      if (!flat) continue;
      for (int j = 0; j < 4; ++j) std::memset(&p.fin[size_t(4 * y + j) * size_t(4 * w) + size_t(4 * x)], v, 4);
    }
}

// Frame links: the 4 x 4 blocks of pixels whose 5 x 5 neighbourhood equals the earlier frame's take
// that frame's final pixels.
void copy_frames(ki_pic& p) {
  // The earlier frames are finished first, since their final pixels are what gets copied.
  for (int k = 0; k < p.nframes; ++k) finish_key(p.frames[k].res, p.frames[k].pic);
  for (int k = 0; k < p.nframes; ++k) {
    const ki_link& f = p.frames[k];
    ki_lowpic q;
    int fw = 0, fh = 0;
    if (!ki_picture(f.res, f.pic, q)) continue;
    const uint8_t* big = final_of(f.res, f.pic, fw, fh);
    if (!big) continue;
    // The margin of 2 keeps the 5 x 5 neighbourhood inside; a picture under 5 pixels in either
    // direction takes nothing.
    for (int y = 2; y + 2 < p.h; ++y)
      for (int x = 2; x + 2 < p.w; ++x) {
        bool same = true;
        for (int j = -2; j <= 2 && same; ++j)
          for (int i = -2; i <= 2 && same; ++i) {
            const uint8_t v = p.low[size_t(y + j) * size_t(p.w) + size_t(x + i)];
            const int qx = x + i + f.x, qy = y + j + f.y;
            // A zero pixel in the neighbourhood counts as a difference, so blocks near transparent
            // areas keep their own result.
            same = v && qx >= 0 && qy >= 0 && qx < q.w && qy < q.h && q.px[size_t(qy) * size_t(q.w) + size_t(qx)] == v;
          }
        if (!same) continue;
        // Later links overwrite earlier ones where both match.
        for (int j = 0; j < 4; ++j)
          std::memcpy(&p.fin[size_t(4 * y + j) * size_t(4 * p.w) + size_t(4 * x)],
                      &big[size_t(4 * (y + f.y) + j) * size_t(4 * fw) + size_t(4 * (x + f.x))], 4);
      }
  }
}

// Compares the scene upscaled with the picture (context) and without it (under). Where both agree,
// the picture leaves no mark and the background's final colour is kept, so the piece joins its
// surroundings without a seam.
void part(ki_pic& p) {
  // The links were finished (their own scenes first) before this piece.
  int W = 0, H = 0;
  const std::vector<uint8_t> under = layered(p, false, W, H);
  if (under.empty()) return;
  // The 4x background: the root's final pictures, the links' non-zero pixels over them.
  const int BW = 4 * W, BH = 4 * H;
  std::vector<uint8_t> bg(size_t(BW) * size_t(BH), 0);
  auto lay = [&](int res, int pic, int x, int y, bool only_set) {
    int fw = 0, fh = 0;
    const uint8_t* f = final_of(res, pic, fw, fh);
    if (!f) return;
    for (int j = 0; j < 4 * fh; ++j)
      for (int i = 0; i < 4 * fw; ++i) {
        const int bx = 4 * x + i, by = 4 * y + j;
        const uint8_t v = f[size_t(j) * size_t(4 * fw) + size_t(i)];
        if (bx < 0 || by < 0 || bx >= BW || by >= BH || (only_set && !v)) continue;
        bg[size_t(by) * size_t(BW) + size_t(bx)] = v;
      }
  };
  if (p.room) {
    // The right half has the resource number 50 below the left's and starts at column 160: room
    // 109 takes its right half from resource 59.
    lay(p.room, 0, 0, 0, false);
    lay(p.room - 50, 0, 160, 0, false);
  } else {
    lay(p.root_res, p.root_pic, 0, 0, false);
  }
  // Links run from the root outward, so each one is laid over those it sits on.
  for (int k = 0; k < p.nlinks; ++k) lay(p.links[k].res, p.links[k].pic, p.links[k].x, p.links[k].y, true);

  const int ww = 4 * (p.wr - p.wl);
  for (int Y = 0; Y < 4 * p.h; ++Y)
    for (int X = 0; X < 4 * p.w; ++X) {
      const int rx = 4 * p.sx + X, ry = 4 * p.sy + Y;
      // Parts of the picture hanging outside the window have no context result and keep what
      // ki_reduce gave them.
      if (rx < 4 * p.wl || ry < 4 * p.wt || rx >= 4 * p.wr || ry >= 4 * p.wb) continue;
      // Position within the window. A picture at (51, 72) has its window start at (43, 64), so its
      // first 4x pixel is at column 204 - 172 = 32 and row 288 - 256 = 32.
      const size_t wi = size_t(ry - 4 * p.wt) * size_t(ww) + size_t(rx - 4 * p.wl);
      const ki_lab c{p.ctx_lab[3 * wi], p.ctx_lab[3 * wi + 1], p.ctx_lab[3 * wi + 2]};
      const ki_lab u{p.und_lab[3 * wi], p.und_lab[3 * wi + 1], p.und_lab[3 * wi + 2]};
      const bool same = dist2(c, u) < 9.0f;
      const size_t pi = size_t(Y) * size_t(4 * p.w) + size_t(X);
      const uint8_t P = p.low[size_t(Y / 4) * size_t(p.w) + size_t(X / 4)];
      const uint8_t back = bg[size_t(ry) * size_t(BW) + size_t(rx)];
      const uint8_t* rgb = &jobs[size_t(p.ctx_job)].out[wi * 3];
      // An opaque low-resolution pixel stays opaque: a zero background is not taken over, and
      // quant1 never returns 0.
      if (P) {
        p.fin[pi] = same && back ? back : uint8_t(quant1(c, rgb, P));
      } else if (!p.opa[pi] || same) {
        p.fin[pi] = 0;
      } else {
        // The low pixel is transparent but the model drew something here, such as a softened edge.
        // It has no colour of its own, so the hint is the low-resolution background beneath.
        p.fin[pi] = uint8_t(quant1(c, rgb, under[size_t(ry / 4) * size_t(W) + size_t(rx / 4)]));
      }
    }
}

}  // namespace

// sRGB to CIE-Lab for a D65 white: each channel is made linear, the sums are divided by the white
// point, and white comes out at L = 100 with a and b near 0.
ki_lab lab_of(uint8_t r, uint8_t g, uint8_t b) {
  // The linear value of each of the 256 channel bytes, computed once.
  static const std::array<double, 256> lin = [] {
    std::array<double, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const double v = c / 255.0;
      t[size_t(c)] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  const double R = lin[r], G = lin[g], B = lin[b];
  const double X = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047;
  const double Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
  const double Z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883;
  auto f = [](double t) { return t > 0.008856451679035631 ? std::cbrt(t) : (903.2962962962963 * t + 16) / 116; };
  return {float(116 * f(Y) - 16), float(500 * (f(X) - f(Y))), float(200 * (f(Y) - f(Z)))};
}

void ki_quant_init(const uint8_t* set_pal, bool own) {
  for (int i = 0; i < 256; ++i) pal_L[i] = lab_of(ki_game_pal[3 * i], ki_game_pal[3 * i + 1], ki_game_pal[3 * i + 2]);
  cen.clear();
  cen_id.clear();
  // Index 0 is left out because it marks a transparent pixel; own colours add 32 to 254.
  for (int i = 1; i <= 31; ++i) cen.push_back(pal_L[i]), cen_id.push_back(uint8_t(i));
  if (own)
    for (int i = 32; i <= 254; ++i) cen.push_back(lab_of(set_pal[3 * i], set_pal[3 * i + 1], set_pal[3 * i + 2])), cen_id.push_back(uint8_t(i));
  if (!near_cache) {
    near_cache.reset(new (std::nothrow) uint8_t[size_t(1) << 24]);
    if (!near_cache) ki_die("out of memory%s", "");
  }
  // Cleared on every call, since a remembered choice could name a colour that is no longer a
  // centre.
  std::memset(near_cache.get(), 0, size_t(1) << 24);
  for (auto& s : scratch) s.clear();
}

// c must be the Lab value of rgb: the search measures c but the answer is remembered under rgb.
// The hint wins within 7 Lab units even if another centre is nearer, and that answer is not
// remembered because it depends on the hint.
int quant1(const ki_lab& c, const uint8_t* rgb, int hint) {
  if (hint >= 1 && hint <= 31 && dist2(c, pal_L[hint]) < 49.0f) return hint;
  // One slot for each RGB value: (1, 2, 3) goes to 65536 + 512 + 3 = 66051.
  uint8_t& slot = near_cache[size_t(rgb[0]) << 16 | size_t(rgb[1]) << 8 | rgb[2]];
  if (slot) return slot;
  size_t best = 0;
  float bd = dist2(c, cen[0]);
  for (size_t i = 1; i < cen.size(); ++i) {
    const float d = dist2(c, cen[i]);
    if (d < bd) bd = d, best = i;
  }
  slot = cen_id[best];
  return slot;
}

const uint8_t* final_of(int res, int pic, int& w, int& h) {
  if (const ki_pic* p = sp_find(res, pic); p && !p->fin.empty()) {
    w = p->w, h = p->h;
    return p->fin.data();
  }
  ki_lowpic q;
  if (!ki_picture(res, pic, q)) return nullptr;
  w = q.w, h = q.h;
  std::vector<uint8_t>& s = scratch[scratch_next];
  scratch_next = (scratch_next + 1) % 8;
  s.assign(size_t(16) * size_t(w) * size_t(h), 0);
  for (int y = 0; y < 4 * h; ++y)
    for (int x = 0; x < 4 * w; ++x) s[size_t(y) * size_t(4 * w) + size_t(x)] = q.px[size_t(y / 4) * size_t(w) + size_t(x / 4)];
  return s.data();
}

// Finishes the pictures this one depends on before itself. State 1 stops a loop: a picture reached
// again while under way returns at once, and its caller reads the pixels it has so far.
void finish(ki_pic& p) {
  if (p.state) return;
  p.state = 1;
  // The two branches do not compete, since ki_frame_links passes over pictures with a scene.
  if (p.nframes) {
    copy_frames(p);
  } else if (p.has_scene) {
    if (p.room) {
      finish_key(p.room, 0);
      finish_key(p.room - 50, 0);
    } else {
      finish_key(p.root_res, p.root_pic);
    }
    for (int k = 0; k < p.nlinks; ++k) finish_key(p.links[k].res, p.links[k].pic);
    part(p);
  }
  // Covers come last, so that their flat blocks are not overwritten by the steps above.
  if (!p.fin.empty()) apply_covers(p);
  p.state = 2;
}

namespace {

// Lab colours of a job's whole result.
std::vector<float> lab_window(const ki_job& j) {
  std::vector<float> out(j.out.size());
  for (size_t i = 0; i * 3 < j.out.size(); ++i) {
    const ki_lab c = lab_of(j.out[3 * i], j.out[3 * i + 1], j.out[3 * i + 2]);
    out[3 * i] = c.L, out[3 * i + 1] = c.a, out[3 * i + 2] = c.b;
  }
  return out;
}

}  // namespace

// Works in three passes: every picture gets a first result from its job, scene pictures get their
// two Lab windows, and only then does finishing start, since it may reach any other record.
void ki_reduce() {
  for (ki_pic& p : sp_list) {
    const ki_job& j = jobs[size_t(p.job)];
    const int W = 4 * p.w, H = 4 * p.h, JW = 4 * j.w;
    // Without a mask result every pixel counts as opaque; a pixel the mask rejects keeps index 0.
    p.opa.assign(size_t(W) * size_t(H), 1);
    p.fin.assign(size_t(W) * size_t(H), 0);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        // Job positions are in low-resolution pixels, hence the factor 4: a picture at jx = 28
        // starts at column 112 of the result.
        const size_t at = size_t(4 * p.jy + Y) * size_t(JW) + size_t(4 * p.jx + X);
        const uint8_t* rgb = &j.out[at * 3];
        const ki_lab c = lab_of(rgb[0], rgb[1], rgb[2]);
        const size_t i = size_t(Y) * size_t(W) + size_t(X);
        if (j.mask_ran && !ki_mask_opaque(&j.mout[at * 3])) {
          p.opa[i] = 0;
          continue;
        }
        p.fin[i] = uint8_t(quant1(c, rgb, p.low[size_t(Y / 4) * size_t(p.w) + size_t(X / 4)]));
      }
  }
  for (ki_pic& p : sp_list)
    if (p.has_scene) {
      p.ctx_lab = lab_window(jobs[size_t(p.ctx_job)]);
      p.und_lab = lab_window(jobs[size_t(p.und_job)]);
    }
  std::vector<ki_pic*> order;
  // Sorts pointers and leaves the records in place, because jobs name their owner by its position
  // in sp_list.
  for (ki_pic& p : sp_list) order.push_back(&p);
  std::stable_sort(order.begin(), order.end(), [](const ki_pic* a, const ki_pic* b) { return sp_cmp(*a, *b); });
  for (ki_pic* p : order) finish(*p);
}
