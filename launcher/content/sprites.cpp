/*
 * Turns raw game resources into pictures: a Huffman bank becomes a list of index pictures, the
 * palette resource becomes 256 colours, and the two are joined into RGBA pixels and compressed as
 * PNG through libpng. The methods of Pictures fetch the resources, call these functions and keep
 * what succeeded, so that a repeated request is a lookup; failures are returned and not kept. Its
 * public methods take the mutex and then use the Locked helpers, which expect it to be held
 * already.
 */
#include "content/sprites.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "huff_bank.h"

namespace content {

namespace {

Error damaged() { return Error::plain("damaged sprite bank"); }

}  // namespace

Result<Bank> decodeBank(ByteView bytes) {
  std::vector<huff_picture> pics;
  switch (huff_bank_decode(bytes.data(), bytes.size(), huff_options{}, pics)) {
    case huff_error::none: break;
    case huff_error::empty: return fail("empty bank");
    case huff_error::mismatch: return fail("pixel count mismatch");
    case huff_error::too_large: return fail("tree too large");
    default: return fail(damaged());
  }
  // Sprites keep the decoder's order, so the index into the bank is the picture number that
  // spritePNG takes.
  Bank bank(pics.size());
  for (size_t i = 0; i < pics.size(); ++i) {
    bank[i].w = pics[i].w;
    bank[i].h = pics[i].h;
    bank[i].pix = std::move(pics[i].pix);
  }
  return bank;
}

Result<Palette> palette(ByteView b) {
  if (b.size() < 2) return fail("damaged palette");
  Palette p;
  // Entries the resource does not reach stay opaque black.
  p.fill(Rgba{0, 0, 0, 255});
  const unsigned count = unsigned(b[0]) | unsigned(b[1]) << 8;
  // The last byte read for entry k is at 2 + 3k + 2, hence the size test: a resource cut short
  // ends with its last whole entry, and a stored count above 256 is capped.
  for (unsigned k = 0; k < 256 && k < count && b.size() > 3 * std::size_t(k) + 4; ++k) {
    // Scales six bits to eight: 63 gives 255, and 32 gives 8160 / 63 = 129.
    auto c = [&](int i) { return std::uint8_t(unsigned(b[2 + 3 * k + i] & 63) * 255 / 63); };
    p[k] = Rgba{c(0), c(1), c(2), 255};
  }
  return p;
}

namespace {

// Reached from the libpng callbacks as both the io pointer and the error pointer. The err text
// must start zeroed, since pngRun takes an empty one to mean that libpng reported nothing.
struct PngOut {
  Bytes* out;
  char err[200];
};

void pngWrite(png_structp png, png_bytep data, png_size_t len) {
  auto* o = static_cast<PngOut*>(png_get_io_ptr(png));
  o->out->insert(o->out->end(), data, data + len);
}
// The output is a vector in memory, so there is nothing to flush.
void pngFlush(png_structp) {}
// libpng requires that an error handler does not return, so this one keeps the text, cut to the
// buffer, and jumps back to the setjmp in pngRun.
void pngError(png_structp png, png_const_charp text) {
  auto* o = static_cast<PngOut*>(png_get_error_ptr(png));
  std::snprintf(o->err, sizeof o->err, "png: %s", text);
  png_longjmp(png, 1);
}
// Replaces libpng's own handler, which would print warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

// How the rows are laid out for libpng: RGBA, RGB with a filler byte, or palette indices.
struct PngForm {
  int colourType;
  bool filler;
  const png_color* plte;
  const png_byte* trns;
  int entries, trnsCount;
};

// Only plain data lives in this frame across setjmp; the output vector and the rows belong to the
// caller, so a longjmp out of libpng skips no destructor.
bool pngRun(PngOut* o, const Picture* pic, const png_bytep* rows, const PngForm* f, int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, o, pngError, pngWarning);
  if (!png) {
    std::snprintf(o->err, sizeof o->err, "png: out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // An error in the calls below comes back here with setjmp answering nonzero, so one branch frees
  // the structs for both kinds of failure.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (!o->err[0]) std::snprintf(o->err, sizeof o->err, "png: out of memory");
    return false;
  }
  png_set_write_fn(png, o, pngWrite, pngFlush);
  if (level >= 0) png_set_compression_level(png, level);
  png_set_IHDR(png, info, png_uint_32(pic->w), png_uint_32(pic->h), 8, f->colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (f->plte) {
    png_set_PLTE(png, info, f->plte, f->entries);
    if (f->trnsCount) png_set_tRNS(png, info, f->trns, f->trnsCount, nullptr);
  }
  png_write_info(png, info);
  // Opaque pictures still have 4 bytes a pixel in memory; with the filler set libpng drops the
  // fourth, so the rows need no repacking for RGB.
  if (f->filler) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<Bytes> encodePNG(const Picture& pic, int level, bool truecolour) {
  if (pic.w <= 0 || pic.h <= 0) return fail("png: image size is zero");
  const std::size_t n = std::size_t(pic.w) * std::size_t(pic.h);
  // The row pointers below are computed from w and h alone, so the buffer has to match them
  // exactly.
  if (pic.px.size() != n * 4) return fail("png: pixel buffer size");

  // Game pictures have at most 256 colours: an indexed PNG compresses a quarter of the bytes.
  std::vector<std::uint32_t> colours;
  Bytes index(n);
  if (!truecolour) {
    std::map<std::uint32_t, std::uint8_t> seen;
    std::uint32_t last = 0;
    std::uint8_t lastIdx = 0;
    // Runs of one colour skip the map lookup. The flag is needed because 0 is itself a possible
    // colour (fully transparent black) and would otherwise match before it has an index.
    bool haveLast = false;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t c;
      std::memcpy(&c, &pic.px[i * 4], 4);
      if (!(haveLast && c == last)) {
        auto it = seen.find(c);
        if (it == seen.end()) {
          // A 257th colour does not fit a one-byte index: emptying the list sends the picture down
          // the true-colour branch, and the partly filled index is ignored.
          if (colours.size() == 256) {
            colours.clear();
            break;
          }
          it = seen.emplace(c, std::uint8_t(colours.size())).first;
          colours.push_back(c);
        }
        last = c, lastIdx = it->second, haveLast = true;
      }
      index[i] = lastIdx;
    }
  }
  std::vector<png_bytep> rows(std::size_t(pic.h));
  PngForm f{};
  std::vector<png_color> plte;
  Bytes trns;
  if (!colours.empty()) {
    // Opaque colours after the translucent ones, so the tRNS chunk can stop early.
    std::vector<std::uint8_t> order(colours.size()), remap(colours.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint8_t(i);
    auto alphaOf = [&](std::uint8_t i) { return reinterpret_cast<const std::uint8_t*>(&colours[i])[3]; };
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return (alphaOf(a) == 255) < (alphaOf(b) == 255); });
    for (std::size_t k = 0; k < order.size(); ++k) {
      // order holds old indices by new position, and remap is its inverse. Opaque, translucent,
      // opaque gives order 1, 0, 2 and a single tRNS entry; palette entries beyond the tRNS chunk
      // count as opaque in PNG.
      remap[order[k]] = std::uint8_t(k);
      const auto* c = reinterpret_cast<const std::uint8_t*>(&colours[order[k]]);
      plte.push_back({c[0], c[1], c[2]});
      if (c[3] != 255) trns.push_back(c[3]);
    }
    for (auto& v : index) v = remap[v];
    for (int y = 0; y < pic.h; ++y) rows[std::size_t(y)] = &index[std::size_t(y) * std::size_t(pic.w)];
    f = {PNG_COLOR_TYPE_PALETTE, false, plte.data(), trns.data(), int(plte.size()), int(trns.size())};
  } else {
    bool alpha = false;
    for (std::size_t i = 3; i < pic.px.size(); i += 4)
      if (pic.px[i] != 255) {
        alpha = true;
        break;
      }
    for (int y = 0; y < pic.h; ++y)
      rows[std::size_t(y)] = const_cast<png_bytep>(&pic.px[std::size_t(y) * std::size_t(pic.w) * 4]);
    f = {alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, !alpha, nullptr, nullptr, 0, 0};
  }
  Bytes out;
  out.reserve(n / 2 + 256);
  PngOut o{&out, {}};
  if (!pngRun(&o, &pic, rows.data(), &f, level)) return fail(std::string(o.err));
  return out;
}

// ---- the cache ----

Result<std::shared_ptr<const Bank>> Pictures::bankLocked(int n) {
  if (auto it = banks.find(n); it != banks.end()) return it->second;
  auto raw = res.get(n);
  if (!raw) return fail(raw.error());
  auto b = decodeBank(*raw);
  if (!b) return fail(b.error());
  // Shared ownership lets a caller go on using the bank after the lock is released.
  auto p = std::make_shared<const Bank>(std::move(*b));
  banks[n] = p;
  return p;
}

Result<Palette> Pictures::paletteLocked() {
  if (pal) return *pal;
  auto raw = res.get(1);
  if (!raw) return fail(raw.error());
  // The qualified name is needed: inside the class, palette alone means the member function.
  auto p = content::palette(*raw);
  if (!p) return fail(p.error());
  pal = *p;
  return *p;
}

Result<std::shared_ptr<const Bank>> Pictures::bank(int n) {
  std::lock_guard lock(mu);
  return bankLocked(n);
}

Result<Palette> Pictures::palette() {
  std::lock_guard lock(mu);
  return paletteLocked();
}

Result<Bytes> Pictures::spritePNG(int bankNo, int picture, bool transparent) {
  std::lock_guard lock(mu);
  // Bank 12, picture 3, transparent gives s12/3/true. Room keys begin with r, so the two kinds
  // cannot collide in the one map.
  std::string key = "s";
  key += std::to_string(bankNo);
  key += '/';
  key += std::to_string(picture);
  key += transparent ? "/true" : "/false";
  if (auto it = pngs.find(key); it != pngs.end()) return it->second;
  auto b = bankLocked(bankNo);
  if (!b) return fail(b.error());
  if (picture < 0 || std::size_t(picture) >= (*b)->size()) return fail("no such sprite");
  auto p = paletteLocked();
  if (!p) return fail(p.error());
  const Sprite& s = (**b)[std::size_t(picture)];
  Picture pic(s.w, s.h);
  for (std::size_t i = 0; i < s.pix.size(); ++i) {
    Rgba c = (*p)[s.pix[i]];
    // Transparency goes by index and not by colour: another index with the same RGB as index 0
    // stays opaque.
    c.a = transparent && s.pix[i] == 0 ? 0 : 255;
    std::memcpy(&pic.px[i * 4], &c, 4);
  }
  auto png = encodePNG(pic);
  if (!png) return fail(png.error());
  pngs[key] = *png;
  return png;
}

Result<Bytes> Pictures::roomPNG(int room) {
  std::lock_guard lock(mu);
  std::string key = "r";
  key += std::to_string(room);
  if (auto it = pngs.find(key); it != pngs.end()) return it->second;
  auto left = bankLocked(room);
  if (!left) return fail(left.error());
  auto right = bankLocked(room - 50);
  if (!right) return fail(right.error());
  auto p = paletteLocked();
  if (!p) return fail(p.error());
  if ((*left)->empty() || (*right)->empty()) return fail("no such sprite");
  const Sprite& l = (**left)[0];
  const Sprite& r = (**right)[0];
  // The right half comes from the bank numbered 50 lower and begins at column 160. Halves of
  // 160x100 and 160x90 give 320x100, and the strip below the shorter one stays fully transparent,
  // since a Picture starts zeroed.
  Picture pic(160 + r.w, std::max(l.h, r.h));
  auto paint = [&](const Sprite& s, int x0) {
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        if (pic.inside(x0 + x, y)) {
          Rgba c = (*p)[s.at(x, y)];
          c.a = 255;
          pic.set(x0 + x, y, c);
        }
  };
  // The order matters when the left picture is wider than 160: the right one then paints over the
  // overlap.
  paint(l, 0);
  paint(r, 160);
  auto png = encodePNG(pic);
  if (!png) return fail(png.error());
  pngs[key] = *png;
  return png;
}

}  // namespace content
