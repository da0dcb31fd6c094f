// The test game's intro: made-up pictures, distinct per scene, and frames that move boxes.
#include "intro.h"

#include <stdexcept>

#include "packing.h"

namespace kit {

namespace {

constexpr int kTitleW[3] = {112, 96, 112};
constexpr int kTitleH = 198;

// The count has to fit one signed byte, since intro_frames reads it back as int8_t. Resource 302
// gets 2 + 2 = 4 frames.
int frame_count(int resource) { return resource == 300 ? 40 : 2 + resource % 3; }

// The picture a stream starts from when the kit makes its deltas: its scene's background.
int background_of(int resource) {
  for (const auto& s : kIntroScenes)
    for (int i = 1; i < 4; ++i)
      if (s[static_cast<size_t>(i)] == resource) return s[0];
  throw std::invalid_argument("intro_stream: not an intro stream");
}

void box(Pic& p, int x0, int y0, uint8_t c) {
  for (int y = y0; y < y0 + 10 && y < p.h; ++y)
    for (int x = x0; x < x0 + 10 && x < p.w; ++x) p.pix[static_cast<size_t>(y * p.w + x)] = c;
}

}  // namespace

Pic intro_title_pic(int i) {
  Pic p{kTitleW[i], kTitleH, Bytes(static_cast<size_t>(kTitleW[i] * kTitleH))};
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      p.pix[static_cast<size_t>(y * p.w + x)] = uint8_t(150 + 10 * i + ((x / (6 + i) + y / 11) % 5));
  return p;
}

Pic intro_background(int bank) {
  const int k = bank - 300;
  Pic p{kIntroW, kIntroH, Bytes(static_cast<size_t>(kIntroW * kIntroH))};
  // For banks 301 to 337 the colours stay within 16..85, below the codes 98, 99 and 100 that
  // delta_apply takes as commands instead of pixels.
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      p.pix[static_cast<size_t>(y * p.w + x)] = uint8_t(16 + (k % 10) * 7 + ((x / (9 + k % 5) + y / (7 + k % 4) + k) % 7));
  return p;
}

Bytes intro_stream(int resource) {
  const int n = frame_count(resource);
  Pic now = intro_background(background_of(resource));
  Bytes out{uint8_t(n)};
  const int bx = 6 + (resource * 7) % 60, by = 6 + (resource * 5) % 40;
  for (int j = 0; j < n; ++j) {
    Pic next = now;
    // Wrapping at 190 and 130 keeps the whole box inside 208 x 144, and the colours start at 101,
    // above the delta codes. Resource 302 has its first box at (20, 36), the next at (29, 41).
    box(next, (bx + 9 * j) % 190, (by + 5 * j) % 130, uint8_t(101 + 3 * (resource - 300) + j % 3));
    const Bytes d = delta_frame(now.pix, next.pix);
    out.insert(out.end(), d.begin(), d.end());
    // Each delta is made against the picture before it, so earlier boxes stay and the frames must
    // be applied in order.
    now = std::move(next);
  }
  return out;
}

// The spans point into the caller's stream, which must outlive them.
std::vector<std::span<const uint8_t>> intro_frames(std::span<const uint8_t> stream) {
  std::vector<std::span<const uint8_t>> frames;
  size_t at = 1;
  for (int j = 0; j < static_cast<int8_t>(stream[0]); ++j) {
    size_t end = at;
    // Walk the codes: a run's count bytes and value are data, not an end.
    while (end < stream.size() && stream[end] != 98) {
      if (stream[end] == 99) {
        ++end;
        while (end < stream.size() && stream[end] == 255) ++end;
        // Skips the last count byte, the one below 255, and the value. In 99 98 7 the 98 is a run
        // length and doesn't end the frame.
        end += 2;
      } else {
        ++end;
      }
    }
    frames.push_back(stream.subspan(at, end + 1 - at));
    at = end + 1;
  }
  return frames;
}

void delta_apply(Bytes& pixels, std::span<const uint8_t> frame) {
  size_t pos = 0, i = 0;
  auto put = [&](uint8_t v) {
    if (pos < pixels.size()) pixels[pos] = v;
    ++pos;
  };
  while (i < frame.size() && frame[i] != 98) {
    const uint8_t b = frame[i++];
    if (b == 100) {
      ++pos;
    } else if (b == 99) {
      size_t count = 0;
      // Count bytes add up until one is below 255: 255 45 means 300, and a run of exactly 255
      // needs 255 0.
      for (;;) {
        const uint8_t c = frame[i++];
        count += c;
        if (c < 255) break;
      }
      const uint8_t v = frame[i++];
      // A run of 100 is a long skip: the pixels keep their old values.
      if (v == 100) pos += count;
      else
        for (size_t k = 0; k < count; ++k) put(v);
    } else {
      put(b);
    }
  }
}

void add_intro(TestGame& g) {
  for (int i = 0; i < 3; ++i) g.source1.set(kIntroTitleBanks[i], encode_bank({intro_title_pic(i)}));
  for (size_t k = 0; k < kIntroScenes.size(); ++k) {
    const auto& s = kIntroScenes[k];
    // A second picture behind the first: only the first is the background.
    Pic other{16, 8, Bytes(128, uint8_t(200 + k))};
    // Scenes 7 and 8 share bank 320, so it is set twice and the later one stays, with the same
    // background but a second picture in 207 instead of 206.
    g.source1.set(s[0], encode_bank({intro_background(s[0]), other}));
    for (int i = 1; i < 4; ++i)
      if (s[static_cast<size_t>(i)]) g.source1.set(s[static_cast<size_t>(i)], lzw_encode(intro_stream(s[static_cast<size_t>(i)])));
    const size_t row = ds::intro_scenes.at(static_cast<int>(k) + 1);
    for (size_t i = 0; i < 4; ++i) g.data.set_u16(row + 2 * i, static_cast<uint16_t>(s[i]));
  }
  g.data.set_u16(ds::intro_next_stream, 1);
}

}  // namespace kit
