#include "host/mmpx.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

Mmpx4Cache mmpx4;

namespace {

constexpr int kW = 320, kH = 200;

// The rules for one pixel, as the published step has them (each test stops at its first failing
// part, which is what makes a lone pixel cheap).
inline uint32_t luma(uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); }
inline bool all_eq2(uint32_t b, uint32_t a0, uint32_t a1) { return b == a0 && b == a1; }
inline bool all_eq3(uint32_t b, uint32_t a0, uint32_t a1, uint32_t a2) { return b == a0 && b == a1 && b == a2; }
inline bool all_eq4(uint32_t b, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  return b == a0 && b == a1 && b == a2 && b == a3;
}
inline bool any_eq3(uint32_t b, uint32_t a0, uint32_t a1, uint32_t a2) { return b == a0 || b == a1 || b == a2; }
inline bool none_eq2(uint32_t b, uint32_t a0, uint32_t a1) { return b != a0 && b != a1; }
inline bool none_eq4(uint32_t b, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  return b != a0 && b != a1 && b != a2 && b != a3;
}


// The same rules for four pixels side by side (SSE2: the conditions as lane masks, every part of
// every rule evaluated, a choice made by masking). Tests hold the two to the same output.
#ifdef __SSE2__
struct Px4 {
  __m128i v;
};
struct Mask4 {
  __m128i v;
};
struct Luma4 {
  __m128i v;
};
inline Mask4 operator==(Px4 a, Px4 b) { return {_mm_cmpeq_epi32(a.v, b.v)}; }
inline Mask4 operator!=(Px4 a, Px4 b) { return {_mm_xor_si128(_mm_cmpeq_epi32(a.v, b.v), _mm_set1_epi32(-1))}; }
inline Mask4 operator&(Mask4 a, Mask4 b) { return {_mm_and_si128(a.v, b.v)}; }
inline Mask4 operator|(Mask4 a, Mask4 b) { return {_mm_or_si128(a.v, b.v)}; }
inline Luma4 luma(Px4 p) {
  const __m128i ff = _mm_set1_epi32(0xFF);
  return {_mm_add_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(p.v, 16), ff), _mm_and_si128(_mm_srli_epi32(p.v, 8), ff)),
                        _mm_and_si128(p.v, ff))};
}
// Lumas are at most 765: signed compares serve.
inline Mask4 operator<(Luma4 a, Luma4 b) { return {_mm_cmplt_epi32(a.v, b.v)}; }
inline Mask4 operator>=(Luma4 a, Luma4 b) { return {_mm_xor_si128(_mm_cmplt_epi32(a.v, b.v), _mm_set1_epi32(-1))}; }
inline Px4 pick(Mask4 c, Px4 a, Px4 b) { return {_mm_or_si128(_mm_and_si128(c.v, a.v), _mm_andnot_si128(c.v, b.v))}; }

template <class P>
inline auto all_eq2(P b, P a0, P a1) {
  return (b == a0) & (b == a1);
}
template <class P>
inline auto all_eq3(P b, P a0, P a1, P a2) {
  return (b == a0) & (b == a1) & (b == a2);
}
template <class P>
inline auto all_eq4(P b, P a0, P a1, P a2, P a3) {
  return (b == a0) & (b == a1) & (b == a2) & (b == a3);
}
template <class P>
inline auto any_eq3(P b, P a0, P a1, P a2) {
  return (b == a0) | (b == a1) | (b == a2);
}
template <class P>
inline auto none_eq2(P b, P a0, P a1) {
  return (b != a0) & (b != a1);
}
template <class P>
inline auto none_eq4(P b, P a0, P a1, P a2, P a3) {
  return (b != a0) & (b != a1) & (b != a2) & (b != a3);
}

// The four output pixels of a source pixel from its neighbourhood: src(dx, dy) is the pixel dx
// right and dy down of it. Each rule in turn may overwrite what an earlier one chose.
template <class P, class Src>
inline void mmpx2_rules(Src src, P& J, P& K, P& L, P& M) {
  const P A = src(-1, -1), B = src(0, -1), C = src(1, -1);
  const P D = src(-1, 0), E = src(0, 0), F = src(1, 0);
  const P G = src(-1, 1), H = src(0, 1), I = src(1, 1);
  J = K = L = M = E;
  const P P_ = src(0, -2), S = src(0, 2), Q = src(-2, 0), R = src(2, 0);
  const auto Bl = luma(B), Dl = luma(D), El = luma(E), Fl = luma(F), Hl = luma(H);

  // 1:1 slopes
  J = pick((D == B) & (D != H) & (D != F) & ((El >= Dl) | (E == A)) & any_eq3(E, A, C, G) &
               ((El < Dl) | (A != D) | (E != P_) | (E != Q)),
           D, J);
  K = pick((B == F) & (B != D) & (B != H) & ((El >= Bl) | (E == C)) & any_eq3(E, A, C, I) &
               ((El < Bl) | (C != B) | (E != P_) | (E != R)),
           B, K);
  L = pick((H == D) & (H != F) & (H != B) & ((El >= Hl) | (E == G)) & any_eq3(E, A, G, I) &
               ((El < Hl) | (G != H) | (E != S) | (E != Q)),
           H, L);
  M = pick((F == H) & (F != B) & (F != D) & ((El >= Fl) | (E == I)) & any_eq3(E, C, G, I) &
               ((El < Fl) | (I != H) | (E != R) | (E != S)),
           F, M);

  // Intersections
  const auto x1 = (E != F) & all_eq4(E, C, I, D, Q) & all_eq2(F, B, H) & (F != src(3, 0));
  K = pick(x1, F, K), M = pick(x1, F, M);
  const auto x2 = (E != D) & all_eq4(E, A, G, F, R) & all_eq2(D, B, H) & (D != src(-3, 0));
  J = pick(x2, D, J), L = pick(x2, D, L);
  const auto x3 = (E != H) & all_eq4(E, G, I, B, P_) & all_eq2(H, D, F) & (H != src(0, 3));
  L = pick(x3, H, L), M = pick(x3, H, M);
  const auto x4 = (E != B) & all_eq4(E, A, C, H, S) & all_eq2(B, D, F) & (B != src(0, -3));
  J = pick(x4, B, J), K = pick(x4, B, K);

  // Triangle tips
  const auto t1 = (Bl < El) & all_eq4(E, G, H, I, S) & none_eq4(E, A, D, C, F);
  J = pick(t1, B, J), K = pick(t1, B, K);
  const auto t2 = (Hl < El) & all_eq4(E, A, B, C, P_) & none_eq4(E, D, G, I, F);
  L = pick(t2, H, L), M = pick(t2, H, M);
  const auto t3 = (Fl < El) & all_eq4(E, A, D, G, Q) & none_eq4(E, B, C, I, H);
  K = pick(t3, F, K), M = pick(t3, F, M);
  const auto t4 = (Dl < El) & all_eq4(E, C, F, I, R) & none_eq4(E, B, A, G, H);
  J = pick(t4, D, J), L = pick(t4, D, L);

  // 2:1 slopes
  const auto hb = H != B, fd = F != D;
  const auto h_ = hb & (H != A) & (H != E) & (H != C);
  L = pick(h_ & all_eq3(H, G, F, R) & none_eq2(H, D, src(2, -1)), M, L);
  M = pick(h_ & all_eq3(H, I, D, Q) & none_eq2(H, F, src(-2, -1)), L, M);
  const auto b_ = hb & (B != I) & (B != G) & (B != E);
  J = pick(b_ & all_eq3(B, A, F, R) & none_eq2(B, D, src(2, 1)), K, J);
  K = pick(b_ & all_eq3(B, C, D, Q) & none_eq2(B, F, src(-2, 1)), J, K);
  const auto d_ = fd & (D != I) & (D != E) & (D != C);
  J = pick(d_ & all_eq3(D, A, H, S) & none_eq2(D, B, src(1, 2)), L, J);
  L = pick(d_ & all_eq3(D, G, B, P_) & none_eq2(D, H, src(1, -2)), J, L);
  const auto f_ = fd & (F != E) & (F != A) & (F != G);
  K = pick(f_ & all_eq3(F, C, H, S) & none_eq2(F, B, src(-1, 2)), M, K);
  M = pick(f_ & all_eq3(F, I, B, P_) & none_eq2(F, H, src(-1, -2)), K, M);
}

#endif

}  // namespace


namespace {

// The four output pixels of the source pixel at c whose 3x3 neighbourhood is not one colour.
inline void mmpx2_pixel(const uint32_t* c, std::ptrdiff_t st, uint32_t* o0, uint32_t* o1) {
  auto src = [c, st](int dx, int dy) { return c[dy * st + dx]; };
  const uint32_t A = src(-1, -1), B = src(0, -1), C = src(1, -1);
  const uint32_t D = src(-1, 0), E = src(0, 0), F = src(1, 0);
  const uint32_t G = src(-1, 1), H = src(0, 1), I = src(1, 1);
  uint32_t J = E, K = E, L = E, M = E;
  const uint32_t P = src(0, -2), S = src(0, 2), Q = src(-2, 0), R = src(2, 0);
  const uint32_t Bl = luma(B), Dl = luma(D), El = luma(E), Fl = luma(F), Hl = luma(H);

  // 1:1 slopes
  if ((D == B && D != H && D != F) && (El >= Dl || E == A) && any_eq3(E, A, C, G) &&
      ((El < Dl) || A != D || E != P || E != Q))
    J = D;
  if ((B == F && B != D && B != H) && (El >= Bl || E == C) && any_eq3(E, A, C, I) &&
      ((El < Bl) || C != B || E != P || E != R))
    K = B;
  if ((H == D && H != F && H != B) && (El >= Hl || E == G) && any_eq3(E, A, G, I) &&
      ((El < Hl) || G != H || E != S || E != Q))
    L = H;
  if ((F == H && F != B && F != D) && (El >= Fl || E == I) && any_eq3(E, C, G, I) &&
      ((El < Fl) || I != H || E != R || E != S))
    M = F;

  // Intersections
  if ((E != F && all_eq4(E, C, I, D, Q) && all_eq2(F, B, H)) && (F != src(3, 0))) K = M = F;
  if ((E != D && all_eq4(E, A, G, F, R) && all_eq2(D, B, H)) && (D != src(-3, 0))) J = L = D;
  if ((E != H && all_eq4(E, G, I, B, P) && all_eq2(H, D, F)) && (H != src(0, 3))) L = M = H;
  if ((E != B && all_eq4(E, A, C, H, S) && all_eq2(B, D, F)) && (B != src(0, -3))) J = K = B;

  // Triangle tips
  if (Bl < El && all_eq4(E, G, H, I, S) && none_eq4(E, A, D, C, F)) J = K = B;
  if (Hl < El && all_eq4(E, A, B, C, P) && none_eq4(E, D, G, I, F)) L = M = H;
  if (Fl < El && all_eq4(E, A, D, G, Q) && none_eq4(E, B, C, I, H)) K = M = F;
  if (Dl < El && all_eq4(E, C, F, I, R) && none_eq4(E, B, A, G, H)) J = L = D;

  // 2:1 slopes
  if (H != B) {
    if (H != A && H != E && H != C) {
      if (all_eq3(H, G, F, R) && none_eq2(H, D, src(2, -1))) L = M;
      if (all_eq3(H, I, D, Q) && none_eq2(H, F, src(-2, -1))) M = L;
    }
    if (B != I && B != G && B != E) {
      if (all_eq3(B, A, F, R) && none_eq2(B, D, src(2, 1))) J = K;
      if (all_eq3(B, C, D, Q) && none_eq2(B, F, src(-2, 1))) K = J;
    }
  }
  if (F != D) {
    if (D != I && D != E && D != C) {
      if (all_eq3(D, A, H, S) && none_eq2(D, B, src(1, 2))) J = L;
      if (all_eq3(D, G, B, P) && none_eq2(D, H, src(1, -2))) L = J;
    }
    if (F != E && F != A && F != G) {
      if (all_eq3(F, C, H, S) && none_eq2(F, B, src(-1, 2))) K = M;
      if (all_eq3(F, I, B, P) && none_eq2(F, H, src(-1, -2))) M = K;
    }
  }
  o0[0] = J;
  o0[1] = K;
  o1[0] = L;
  o1[1] = M;
}

// One source pixel, flat or not.
inline void mmpx2_one(const uint32_t* c, std::ptrdiff_t st, uint32_t* o0, uint32_t* o1) {
  const uint32_t E = *c;
  const uint32_t* u = c - st;
  const uint32_t* d = c + st;
  if (((u[-1] ^ E) | (u[0] ^ E) | (u[1] ^ E) | (c[-1] ^ E) | (c[1] ^ E) | (d[-1] ^ E) | (d[0] ^ E) | (d[1] ^ E)) != 0)
    return mmpx2_pixel(c, st, o0, o1);
  o0[0] = o0[1] = o1[0] = o1[1] = E;
}

// The 2x pass over the source block of rows [first, end) and columns [x0, x1). Most pixels of a
// screen sit in one-colour neighbourhoods and only double: four at a time are tested for that and
// written as blocks; the others take the full rule set.
void mmpx2_block(const uint32_t* bordered, int width, int first, int end, int x0, int x1, uint32_t* out) {
  const std::ptrdiff_t st = width + 6;
  const std::ptrdiff_t ost = 2 * static_cast<std::ptrdiff_t>(width);
  for (int y = first; y < end; ++y) {
    const uint32_t* row = bordered + (y + 3) * st + 3;
    uint32_t* o0 = out + 2 * y * ost;
    uint32_t* o1 = o0 + ost;
    int x = x0;
#ifdef __SSE2__
    for (; x + 4 <= x1; x += 4) {
      const uint32_t* c = row + x;
      auto ld = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
      const __m128i E = ld(c);
      const __m128i up = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(E, ld(c - st - 1)), _mm_cmpeq_epi32(E, ld(c - st))),
                                       _mm_cmpeq_epi32(E, ld(c - st + 1)));
      const __m128i mid = _mm_and_si128(_mm_cmpeq_epi32(E, ld(c - 1)), _mm_cmpeq_epi32(E, ld(c + 1)));
      const __m128i dn = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(E, ld(c + st - 1)), _mm_cmpeq_epi32(E, ld(c + st))),
                                       _mm_cmpeq_epi32(E, ld(c + st + 1)));
      const int flat = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_and_si128(up, mid), dn)));
      if (flat == 0xF) {
        const __m128i lo = _mm_unpacklo_epi32(E, E), hi = _mm_unpackhi_epi32(E, E);
        auto st4 = [](uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
        st4(o0 + 2 * x, lo), st4(o0 + 2 * x + 4, hi);
        st4(o1 + 2 * x, lo), st4(o1 + 2 * x + 4, hi);
        continue;
      }
      // One or two pixels outside one-colour neighbourhoods: one by one (the rules of a single pixel
      // mostly fail at their first test). Three or four: the rules for all four side by side.
      if (__builtin_popcount(~unsigned(flat) & 0xFu) < 3) {
        for (int k = 0; k < 4; ++k) {
          uint32_t* p0 = o0 + 2 * (x + k);
          uint32_t* p1 = o1 + 2 * (x + k);
          if (flat >> k & 1)
            p0[0] = p0[1] = p1[0] = p1[1] = c[k];
          else
            mmpx2_pixel(c + k, st, p0, p1);
        }
        continue;
      }
      Px4 J, K, L, M;
      mmpx2_rules<Px4>([c, st, ld](int dx, int dy) { return Px4{ld(c + dy * st + dx)}; }, J, K, L, M);
      auto st4 = [](uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
      st4(o0 + 2 * x, _mm_unpacklo_epi32(J.v, K.v)), st4(o0 + 2 * x + 4, _mm_unpackhi_epi32(J.v, K.v));
      st4(o1 + 2 * x, _mm_unpacklo_epi32(L.v, M.v)), st4(o1 + 2 * x + 4, _mm_unpackhi_epi32(L.v, M.v));
    }
#endif
    for (; x < x1; ++x) mmpx2_one(row + x, st, o0 + 2 * x, o1 + 2 * x);
  }
}

}  // namespace

void mmpx2_rows(const uint32_t* bordered, int width, int first, int end, uint32_t* out) {
  mmpx2_block(bordered, width, first, end, 0, width, out);
}

namespace {

// Rows [first, end) of pad3's output, from the same source.
void pad3_rows(const uint32_t* src, int width, int height, uint32_t* out, int first, int end) {
  const int ow = width + 6;
  for (int oy = first; oy < end; ++oy) {
    int sy = std::clamp(oy - 3, 0, height - 1);
    const uint32_t* s = src + static_cast<std::ptrdiff_t>(sy) * width;
    uint32_t* o = out + static_cast<std::ptrdiff_t>(oy) * ow;
    o[0] = o[1] = o[2] = s[0];
    std::memcpy(o + 3, s, static_cast<size_t>(width) * 4);
    o[width + 3] = o[width + 4] = o[width + 5] = s[width - 1];
  }
}

// The bordered rows that repeat source rows [a, b) (the edge rows repeat 3 times more).
void pad3_band(const uint32_t* src, int width, int height, uint32_t* out, int a, int b) {
  pad3_rows(src, width, height, out, a == 0 ? 0 : a + 3, b == height ? height + 6 : b + 3);
}

}  // namespace

void pad3(const uint32_t* src, int width, int height, uint32_t* out) { pad3_rows(src, width, height, out, 0, height + 6); }

void mmpx_render(const uint32_t* plain, uint32_t* out, Mmpx4Cache& m) {
  constexpr size_t kOutRow = size_t{4 * kW};
  int a = 0, b = kH, xa = 0, xb = kW;
  if (m.valid) {
    a = 0;
    while (a < kH && std::memcmp(plain + a * kW, m.prev.data() + a * kW, kW * 4) == 0) ++a;
    if (a == kH) {
      m.last_c = m.last_d = m.last_c2 = m.last_d2 = -1;
      if (m.out_last != out) std::memcpy(out, m.pic.data(), kOutRow * (4 * kH) * 4);
      m.out_last = out;
      return;
    }
    b = kH;
    while (b > a && std::memcmp(plain + (b - 1) * kW, m.prev.data() + (b - 1) * kW, kW * 4) == 0) --b;
    // The changed columns of those rows.
    xa = kW, xb = 0;
    for (int y = a; y < b; ++y) {
      const uint32_t* p = plain + y * kW;
      const uint32_t* q = m.prev.data() + y * kW;
      int l = 0, r = kW;
      while (l < xa && p[l] == q[l]) ++l;
      while (r > std::max(l, xb) && p[r - 1] == q[r - 1]) --r;
      if (l < r) xa = std::min(xa, l), xb = std::max(xb, r);
    }
  } else {
    m.prev.resize(size_t{kW} * kH);
    m.bordered1.resize(size_t{kW + 6} * (kH + 6));
    m.mid.assign(size_t{2 * kW} * (2 * kH), 0);
    m.bordered2.resize(size_t{2 * kW + 6} * (2 * kH + 6));
    m.pic.assign(kOutRow * (4 * kH), 0);
    m.out_last = nullptr;
  }
  // Only the block of changed rows [a, b) and columns [xa, xb) differs from what the buffers hold:
  // copy and border those rows, and recompute the pixels whose neighbourhood (3 pixels) reaches it.
  std::memcpy(m.prev.data() + size_t(a) * kW, plain + size_t(a) * kW, size_t(b - a) * kW * 4);
  m.valid = true;

  const int c = std::max(0, a - 3), d = std::min(kH, b + 3);
  const int cx = std::max(0, xa - 3), dx = std::min(kW, xb + 3);
  pad3_band(plain, kW, kH, m.bordered1.data(), a, b);
  mmpx2_block(m.bordered1.data(), kW, c, d, cx, dx, m.mid.data());

  const int c2 = std::max(0, 2 * c - 3), d2 = std::min(2 * kH, 2 * d + 3);
  const int cx2 = std::max(0, 2 * cx - 3), dx2 = std::min(2 * kW, 2 * dx + 3);
  pad3_band(m.mid.data(), 2 * kW, 2 * kH, m.bordered2.data(), 2 * c, 2 * d);
  mmpx2_block(m.bordered2.data(), 2 * kW, c2, d2, cx2, dx2, m.pic.data());
  m.last_c = c;
  m.last_d = d;
  m.last_c2 = c2;
  m.last_d2 = d2;
  // An output that holds the previous result needs only the recomputed block.
  if (m.out_last == out) {
    for (int y = 2 * c2; y < 2 * d2; ++y)
      std::memcpy(out + y * kOutRow + 2 * cx2, m.pic.data() + y * kOutRow + 2 * cx2, size_t(2 * (dx2 - cx2)) * 4);
  } else {
    std::memcpy(out, m.pic.data(), kOutRow * (4 * kH) * 4);
  }
  m.out_last = out;
}
