#include "core/program_image.h"

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "core/dispatch.h"
#include "core/machine.h"
#include "core/options.h"
#include "core/routine_addrs.h"
#include "game_image.h"
#include "regular_file.h"

#if QLM_HAVE_DATA_IMAGE
#include "embed.h"
ZORBEL_EMBEDDED(qlm_data_image)
#endif

namespace {

constexpr uint32_t DATA_SIZE = game_image::DATA_IMAGE_BYTES;
constexpr uint32_t DATA_OFFSET = game_image::DATA_OFFSET;
constexpr uint32_t IMAGE_SIZE = game_image::LOAD_IMAGE_BYTES;
constexpr uint16_t PSP_SEG = game_image::PSP_SEG;

// The data as it stands in the program file (segment words not relocated).
std::vector<uint8_t> image_store;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// A program for real mode (its image below 1 MiB, header and relocations, what may trail it) or a
// data image: a file far larger is neither, and is not read.
constexpr uint64_t PROGRAM_FILE_MAX = 4u << 20;

bool read_whole(const char* path, std::vector<uint8_t>& out) {
  std::string text, why;
  if (!zorbel::read_regular_file(path, PROGRAM_FILE_MAX, text, why)) {
    std::fprintf(stderr, "[load] %s\n", why.c_str());
    return false;
  }
  out.assign(text.begin(), text.end());
  return true;
}

struct mz_layout {
  uint32_t header_bytes, image_len, reloc_count, reloc_table;
  uint16_t ss, sp, ip, cs;
};

// The header's fields, with the checks a file from outside needs: everything the loader reads
// must lie inside the file, and the image must fit into emulated memory above the load address.
bool mz_parse(const uint8_t* d, size_t size, const char* path, mz_layout& mz) {
  if (size < 2 || d[0] != 'M' || d[1] != 'Z') {
    std::fprintf(stderr, "%s: not an MZ exe\n", path);
    return false;
  }
  if (size < 28) {
    std::fprintf(stderr, "%s: the MZ header is cut off\n", path);
    return false;
  }
  uint32_t last = le16(d + 2), pages = le16(d + 4);
  mz.reloc_count = le16(d + 6);
  mz.header_bytes = uint32_t(le16(d + 8)) * 16;
  mz.ss = le16(d + 14), mz.sp = le16(d + 16), mz.ip = le16(d + 20), mz.cs = le16(d + 22);
  mz.reloc_table = le16(d + 24);
  int64_t len = int64_t(pages) * 512 - mz.header_bytes - 512 + (last ? last : 512);
  if (mz.header_bytes > size) {
    std::fprintf(stderr, "%s: the MZ header (%u bytes) runs past the end of the file\n", path, mz.header_bytes);
    return false;
  }
  if (uint64_t(mz.reloc_table) + uint64_t(mz.reloc_count) * 4 > size) {
    std::fprintf(stderr, "%s: the relocation table runs past the end of the file\n", path);
    return false;
  }
  if (len < 0 || uint64_t(mz.header_bytes) + uint64_t(len) > size) {
    std::fprintf(stderr, "%s: the program image (%lld bytes) is larger than the file\n", path, (long long)len);
    return false;
  }
  if (uint64_t(LOADSEG) * 16 + uint64_t(len) > MEM_SIZE) {
    std::fprintf(stderr, "%s: the program image (%lld bytes) does not fit into memory above %04X0\n", path,
                 (long long)len, LOADSEG);
    return false;
  }
  mz.image_len = uint32_t(len);
  return true;
}

// Finds a file of the game folder by name, ignoring case as DOS does.
std::string find_in_game_dir(const char* name) {
  std::string exact = game_dir + "/" + name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(exact, ec)) return exact;
  for (const auto& e : std::filesystem::directory_iterator(game_dir, ec))
    if (strcasecmp(e.path().filename().c_str(), name) == 0) return e.path().string();
  return {};
}

// Takes a data image as --write-data writes it (segment words relocated) back to the file form.
bool take_written_image(const uint8_t* d, size_t size, const char* path) {
  if (size != DATA_SIZE) {
    std::fprintf(stderr, "[load] %s: a data image has %u bytes, not %zu\n", path, DATA_SIZE, size);
    return false;
  }
  image_store.assign(d, d + size);
  for (uint32_t r : game_image::DATA_RELOCS) {
    uint16_t w = uint16_t(le16(&image_store[r]) - LOADSEG);
    image_store[r] = uint8_t(w), image_store[r + 1] = uint8_t(w >> 8);
  }
  return true;
}

// A data image file or a game program, told apart by their content.
bool take_image_source(const uint8_t* d, size_t size, const char* path) {
  if (size >= 2 && d[0] == 'M' && d[1] == 'Z' && size != DATA_SIZE) {
    image_store = data_from_program(d, size, path);
    return !image_store.empty();
  }
  return take_written_image(d, size, path);
}

// The game's data has text, tables and far pointers; a source of only zeros (the relocated segment
// words aside), or whose pointers' segments lie outside the program, was never the game's and would
// only leave the game waiting.
bool image_plausible(const char* path) {
  size_t nonzero = 0;
  for (size_t i = 0; i < image_store.size(); ++i)
    if (image_store[i] && std::none_of(std::begin(game_image::DATA_RELOCS), std::end(game_image::DATA_RELOCS),
                                       [i](uint32_t r) { return i == r || i == r + 1; }))
      ++nonzero;
  if (!nonzero) {
    std::fprintf(stderr, "[load] %s is not the game's data: its data part holds only zero bytes\n", path);
    return false;
  }
  for (uint32_t r : game_image::DATA_RELOCS) {
    const uint16_t rel = le16(&image_store[r]);
    if (rel >= 0xA000 - LOADSEG) {
      std::fprintf(stderr, "[load] %s is not the game's data: the segment word at %u points outside the program\n",
                   path, unsigned(r));
      return false;
    }
  }
  return true;
}

}  // namespace

data_image builtin_image = {
    IMAGE_SIZE, DATA_OFFSET, DATA_SIZE, nullptr, 3, game_image::DATA_RELOCS, 4503,
    game_image::ENTRY_SS, game_image::ENTRY_SP, rt::rtl_startup.seg, rt::rtl_startup.off,
    // The few bytes of the code segment that the music driver reads and calls: the runtime's sound
    // interface writes them (installed by the engine's start).
    nullptr,
};

uint32_t image_bytes = 0;

std::string game_program_path() {
  if (!exe_path.empty()) return exe_path;
  std::string found = find_in_game_dir("QLM_U.EXE");
  return found.empty() ? game_dir + "/QLM_U.EXE" : found;
}

std::vector<uint8_t> data_from_program(const uint8_t* data, size_t size, const char* path) {
  mz_layout mz;
  if (!mz_parse(data, size, path, mz)) return {};
  if (mz.image_len != IMAGE_SIZE) {
    std::fprintf(stderr, "[load] %s: not the game program this engine knows (an image of %u bytes, not %u)\n", path,
                 mz.image_len, IMAGE_SIZE);
    return {};
  }
  const uint8_t* p = data + mz.header_bytes + DATA_OFFSET;
  return std::vector<uint8_t>(p, p + DATA_SIZE);
}

namespace {
// The game program the data was taken from, named in the load line; empty for any other source.
std::string image_from_program;
}  // namespace

int builtin_image_fetch() {
  if (builtin_image.data) return 0;
  image_from_program.clear();
  std::vector<uint8_t> file;
  bool ok = false;
  std::string source = "the built-in data image";  // named in the messages
  if (!data_image_path.empty()) {
    source = data_image_path;
    ok = read_whole(data_image_path.c_str(), file) && take_image_source(file.data(), file.size(), data_image_path.c_str());
  } else if (std::string exe = game_program_path(); !exe_path.empty() || std::filesystem::exists(exe)) {
    source = exe;
    if (read_whole(exe.c_str(), file)) {
      image_store = data_from_program(file.data(), file.size(), exe.c_str());
      ok = !image_store.empty();
      if (ok) image_from_program = exe;
    }
  } else {
#if QLM_HAVE_DATA_IMAGE
    auto emb = qlm_data_image();
    ok = take_image_source(emb.data(), emb.size(), "the built-in data image");
#else
    std::fprintf(stderr,
                 "[load] no game data: put the game program QLM_U.EXE into the game folder (%s), or name a data "
                 "image with --data-image FILE\n",
                 game_dir.c_str());
#endif
  }
  if (!ok) return 1;
  if (!image_plausible(source.c_str())) return 1;
  builtin_image.data = image_store.data();
  return 0;
}

int load_exe_bytes(const uint8_t* d, size_t size, const char* path) {
  mz_layout mz;
  if (!mz_parse(d, size, path, mz)) return 1;
  const uint32_t base = uint32_t(LOADSEG) * 16;
  std::memcpy(M + base, d + mz.header_bytes, mz.image_len);
  for (uint32_t i = 0; i < mz.reloc_count; ++i) {
    const uint8_t* e = d + mz.reloc_table + 4 * i;
    uint16_t off = le16(e), seg = uint16_t(le16(e + 2) + LOADSEG);
    ww(seg, off, uint16_t(rw(seg, off) + LOADSEG));
  }
  R.SS = uint16_t(LOADSEG + mz.ss), R.SP = mz.sp;
  R.CS = uint16_t(LOADSEG + mz.cs), R.IP = mz.ip;
  R.DS = R.ES = PSP_SEG;
  R.AX = 0, R.IF = 1;
  image_bytes = mz.image_len;
  exe_code_loaded = 1;
  std::fprintf(stderr, "[load] %s: %u bytes at %04X, %d relocs, entry %04X:%04X\n", path, mz.image_len, LOADSEG,
               int(mz.reloc_count), R.CS, R.IP);
  return 0;
}

void load_exe(const char* path) {
  std::vector<uint8_t> file;
  if (!read_whole(path, file) || load_exe_bytes(file.data(), file.size(), path) != 0) std::exit(1);
}

void load_builtin(const data_image& image) {
  const uint32_t base = uint32_t(LOADSEG) * 16 + image.data_offset;
  std::memcpy(M + base, image.data, image.data_size);
  const uint16_t seg = uint16_t(base >> 4), off0 = uint16_t(base & 15);
  for (uint32_t i = 0; i < image.reloc_count; ++i) {
    uint16_t off = uint16_t(off0 + image.relocs[i]);
    ww(seg, off, uint16_t(rw(seg, off) + LOADSEG));
  }
  if (image.load_callback) image.load_callback(base);
  R.SS = uint16_t(LOADSEG + image.init_ss), R.SP = uint16_t(image.init_sp);
  R.CS = uint16_t(LOADSEG + image.init_cs), R.IP = image.init_ip;
  R.DS = R.ES = PSP_SEG;
  R.AX = 0, R.IF = 1;
  image_bytes = image.image_size;
  exe_code_loaded = 0;
  // Only the data of the game program is placed; the program itself is needed only when the data
  // came from it.
  const std::string from = image_from_program.empty() ? "no QLM.EXE needed" : "data from " + image_from_program;
  std::fprintf(stderr, "[load] built in: data segment %u bytes at %04X, %u of %u relocs, entry %04X:%04X (%s)\n",
               image.data_size, unsigned(LOADSEG + image.data_offset / 16), image.reloc_count,
               image.program_reloc_count, R.CS, R.IP, from.c_str());
}

int write_data_image(const char* path) {
  if (builtin_image_fetch() != 0) return 1;
  const data_image& image = builtin_image;
  std::vector<uint8_t> buf(image.data, image.data + image.data_size);
  for (uint32_t i = 0; i < image.reloc_count; ++i) {
    uint32_t r = image.relocs[i];
    uint16_t w = uint16_t(le16(&buf[r]) + LOADSEG);
    buf[r] = uint8_t(w), buf[r + 1] = uint8_t(w >> 8);
  }
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    return 1;
  }
  bool ok = std::fwrite(buf.data(), 1, buf.size(), f) == buf.size();
  int err = errno;
  if (std::fclose(f) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(err));
    return 1;
  }
  return 0;
}
