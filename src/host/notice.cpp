/*
 * Keeps one notice of up to two Latin-1 lines with an end time, and paints it over the picture
 * while that time has not passed. set_text replaces text and end time together, so a new notice
 * pushes out the old one. notice_band turns the text into pixels without touching SDL, and
 * draw_notice scales those pixels onto the window. The window layer reaches the notice through the
 * hooks that notice_install sets.
 */
#include "host/notice.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "core/events.h"
#include "core/options.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/host.h"

char notice_text[2][100];
uint64_t notice_until_ns = 0;

namespace {

SDL_Texture* notice_tex = nullptr;
uint32_t band[320 * 32];

void set_text(const char* text, double seconds) {
  std::memset(notice_text, 0, sizeof notice_text);
  int line = 0, len = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  auto put = [&](int c) {
    // The array was zeroed and the last byte stays untouched, so a line cut at 99 characters is
    // still terminated.
    if (len < 99) notice_text[line][len++] = char(c);
  };
  while (*p) {
    const unsigned c = *p;
    if (c == '\n') {
      if (line == 1) break;
      line = 1, len = 0, ++p;
    } else if (c < 0x80) {
      put(int(c)), ++p;
    } else if (c >= 0xC0 && c <= 0xDF && p[1] >= 0x80 && p[1] <= 0xBF) {
      // Two-byte UTF-8 becomes one Latin-1 code: C3 BC gives 3 << 6 | 0x3C = 252. At the end of
      // the text p[1] is the terminator, which fails the range test above, so nothing is read past
      // it.
      const unsigned cp = (c & 0x1F) << 6 | (p[1] & 0x3F);
      put(cp > 255 ? '?' : int(cp));
      p += 2;
    } else {
      ++p;  // longer sequences and stray bytes leave no trace
    }
  }
  notice_until_ns = host_wall_ns() + uint64_t(seconds * 1e9);
}

void draw_line(uint32_t* px, const char* s, int top) {
  int n = int(std::strlen(s));
  if (n > 53) n = 53;
  // Centred; 53 characters of 6 pixels take 318 of the 320 and leave a margin of 1.
  const int x0 = (320 - 6 * n) / 2;
  for (int i = 0; i < n; ++i) {
    const uint8_t* g = notice_font[static_cast<unsigned char>(s[i])];
    for (int r = 0; r < 12; ++r)
      for (int c = 0; c < 6; ++c)
        if (g[r] & (0x80 >> c)) px[(top + r) * 320 + x0 + 6 * i + c] = 0xFFFFF4D0u;
  }
}

}  // namespace

void host_notice(const char* text, double seconds) {
  set_text(text, seconds);
  std::fprintf(stderr, "[notice] %s\n", text);
}

void host_notice_quiet(const char* text, double seconds) { set_text(text, seconds); }

int notice_band(uint32_t* px) {
  if (!notice_until_ns || host_wall_ns() > notice_until_ns) return 0;
  // 18 rows for one line, 32 for two, which is the full height of band and of the texture.
  const int d = notice_text[1][0] ? 28 : 14, rows = d + 4;
  for (int i = 0; i < 320 * rows; ++i) px[i] = 0xD0101018u;
  draw_line(px, notice_text[0], 3);
  if (notice_text[1][0]) draw_line(px, notice_text[1], 17);
  return rows;
}

void draw_notice() {
  if (!ren) return;
  const int rows = notice_band(band);
  if (!rows) return;
  if (!notice_tex) {
    notice_tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 32);
    if (!notice_tex) return;
    SDL_SetTextureBlendMode(notice_tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(notice_tex, SDL_ScaleModeNearest);
  }
  SDL_Rect src{0, 0, 320, rows};
  SDL_UpdateTexture(notice_tex, &src, band, 320 * 4);
  // The band's height is scaled as a share of a 200-row picture: 18 rows in a view 800 high become
  // 72.
  SDL_Rect dst{view.x, view.y, view.w, view.h * rows / 200};
  SDL_RenderCopy(ren, notice_tex, &src, &dst);
}

void host_notice_hold(double seconds) {
  if (host_headless || !ren) return;
  const uint64_t until = host_wall_ns() + uint64_t(seconds * 1e9);
  // An end time that already lies later is kept, so holding does not shorten a notice.
  if (notice_until_ns < until) notice_until_ns = until;
  while (host_wall_ns() < until) {
    SDL_Event e;
    if (SDL_PollEvent(&e)) {
      // The window's close ends the wait as a key does: the game ends anyway. (The close is a
      // window event, not SDL_QUIT, since the last window's close does not quit by itself.)
      const bool closed = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE;
      if (closed || e.type == SDL_QUIT || e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) return;
      // Waiting events are worked off before the next picture and its 30 ms sleep.
      continue;
    }
    present_screen();
    host_sleep_ns(30000000);
  }
}

void mp_notice_speed(int speed, const char* player) {
  if (!seats_humans || seat_cur == host_shown_seat()) return;
  const char* word = speed <= 20 ? (notice_german ? "langsam" : "slow")
                     : speed <= 30 ? "normal"
                     : speed <= 60 ? (notice_german ? "schnell" : "fast")
                                   : (notice_german ? "sehr schnell" : "very fast");
  char text[160];
  std::snprintf(text, sizeof text, notice_german ? "%.23s stellt das Tempo auf %s." : "%.23s sets the game speed to %s.",
                player, word);
  host_notice(text, 4);
}

void notice_release() {
  if (notice_tex) SDL_DestroyTexture(notice_tex);
  // Cleared so that the next draw_notice makes a new texture.
  notice_tex = nullptr;
}

void notice_install() {
  host_hooks.notice = host_notice;
  host_hooks.draw_notice = draw_notice;
}
