/*
 * Serves the emulated program's DOS calls with operations on one host folder, gamedir. int21 picks
 * the function from AH, copies names out of M and bounds buffers to it, calls the matching dos_
 * function and turns the return value into AX and the carry flag. Open files live in handles,
 * which maps DOS handle numbers to host descriptors, and a directory search keeps its list of
 * names between dos_findfirst and dos_findnext. dos_init has to run before the program starts,
 * because it sets the folder and builds the program's prefix and environment in M. The last part
 * works on the resource files directly: it moves savegame entries from one file to the other and
 * hashes the remaining resources.
 */
#include "core/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game_files.h"
#include "rsc_reader.h"
#include "state_hash.h"
#include "core/bios.h"
#include "core/clock.h"
#include "core/idle_skip.h"
#include "core/events.h"
#include "core/machine.h"
#include "game_image.h"

char gamedir[1024] = ".";
int handles[64];
// Runs during static initialization, so the table reads as free even before dos_init. Left at
// zero, each slot would look like an open file on host descriptor 0.
[[maybe_unused]] static const bool handles_free = [] {
  for (int& h : handles) h = -1;
  return true;
}();
uint16_t dta_seg = 0x01A0, dta_off = 0x0080;
// Host address where search results are written. While it is null, find_next_entry uses M +
// 0x1A80, which is the default 01A0:0080 above (0x1A0 * 16 + 0x80).
uint8_t* dta_ptr = nullptr;
uint16_t mem_block_paras = 40544;
int dos_trace = 0;

static char find_pat[32];
static std::vector<std::array<char, 13>> find_names;
static int find_n = 0, find_i = 0;

constexpr uint16_t kPspSeg = game_image::PSP_SEG;
// Paragraphs from segment 0x01A0 up to the top of memory at 0xA000: 40960 - 416 = 40544.
constexpr uint16_t kMaxParas = 40544;


// Callers report here before they change something outside the emulated memory, so a differential
// test can stop before the change happens. Outside such a test, or with no hook set, it does
// nothing.
void side_effect(const char* msg) {
  if (difftest_active && difftest_abort_fn) difftest_abort_fn(msg);
}

void dos_init(const char* game_dir, const char* prog_name) {
  std::snprintf(gamedir, sizeof gamedir, "%s", game_dir && *game_dir ? game_dir : ".");
  for (int& h : handles) h = -1;
  dta_seg = kPspSeg;
  dta_off = 0x80;
  dta_ptr = nullptr;
  mem_block_paras = kMaxParas;
  // Program segment prefix: INT 20h, top of memory, environment segment, empty command tail.
  ww(kPspSeg, 0x00, 0x20CD);
  ww(kPspSeg, 0x02, 0xA000);
  // Segment 0x0180 is linear address 0x1800, where the environment is written below.
  ww(kPspSeg, 0x2C, 0x0180);
  M[0x1A80] = 0;
  M[0x1A81] = 0x0D;
  // Environment: PATH=C:\, end of block, one string, then the program's full name.
  uint32_t a = 0x1800;
  const char path[] = "PATH=C:\\";
  // The size includes the string's own zero, so the single zero stored after it makes the double
  // zero that ends the block. The string fills 0x1800..0x1808, the extra zero is at 0x1809, the
  // count word at 0x180A and the program name starts at 0x180C.
  std::memcpy(M + a, path, sizeof path);
  a += sizeof path;
  M[a++] = 0;
  ww(0, static_cast<uint16_t>(a), 1);
  a += 2;
  char full[160];
  std::snprintf(full, sizeof full, "C:\\%s", prog_name ? prog_name : "");
  std::memcpy(M + a, full, std::strlen(full) + 1);
}

// Must follow dos_init, which resets the command tail to empty. The length byte counts the leading
// blank but not the closing 0x0D: "ab" is stored as 3, ' ', 'a', 'b', 0x0D. With 125 characters
// the tail ends exactly at 0x1AFF, the last byte of the 256-byte prefix.
void dos_set_args(const char* text) {
  size_t n = std::min<size_t>(std::strlen(text), 125);
  M[0x1A80] = static_cast<uint8_t>(n + 1);
  M[0x1A81] = ' ';
  std::memcpy(M + 0x1A82, text, n);
  M[0x1A82 + n] = 0x0D;
}

// The name part of a DOS path: no drive, no directories. A name made only of dots would leave
// the game folder, so it is treated as no name.
static bool dos_basename(const char* dos_name, char* out, size_t size) {
  char buf[128];
  size_t n = 0;
  while (n < 127 && dos_name[n]) {
    buf[n] = dos_name[n];
    ++n;
  }
  buf[n] = 0;
  const char* p = buf;
  if (p[0] && p[1] == ':') p += 2;
  // p ends up behind the last separator of either kind, so "C:\DATA\A.TXT" gives "A.TXT" and
  // "C:\DATA\" gives an empty name, which is refused below.
  for (const char* q = p; *q; ++q)
    if (*q == '\\' || *q == '/') p = q + 1;
  if (!*p || std::strspn(p, ".") == std::strlen(p)) return false;
  std::snprintf(out, size, "%s", p);
  return true;
}

// Looks the name up in gamedir without regard to case and returns the spelling found there,
// because the host may tell upper from lower case. Returns 1 with out filled, or 0. With exact set
// the entry must exist; otherwise a missing name is built in upper case, so "c:\x\foo.dat" becomes
// gamedir/FOO.DAT. A full path needs at most 1023 + 1 + 127 + 1 = 1152 bytes, which fits the
// callers' 1200.
int host_path(const char* dos_name, char* out, size_t size, int exact) {
  char base[128];
  if (!dos_basename(dos_name, base, sizeof base)) return 0;
  if (DIR* d = opendir(gamedir)) {
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, base) == 0) {
        std::snprintf(out, size, "%s/%s", gamedir, e->d_name);
        closedir(d);
        return 1;
      }
    }
    closedir(d);
  }
  if (exact) return 0;
  for (char* c = base; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  std::snprintf(out, size, "%s/%s", gamedir, base);
  return 1;
}

// Takes ownership of fd: it goes into the lowest free slot, or is closed when slots 5..63 are all
// in use. Numbers 0..4 are left out because DOS reserves them for the standard devices.
static int take_handle(int fd) {
  for (int h = 5; h < 64; ++h)
    if (handles[h] < 0) {
      handles[h] = fd;
      return h;
    }
  close(fd);
  return -DOSERR_TOOMANY;
}

// Gives -1 for the standard handles, for numbers out of range and for free slots, so callers need
// only one test.
static int fd_of(int h) { return h >= 5 && h < 64 ? handles[h] : -1; }

int dos_create(const char* name) {
  side_effect("dos side effect");
  char p[1200];
  // Without exact, a new name is accepted, while an existing file is found under its own spelling
  // and emptied instead of gaining a twin that differs in case.
  if (!host_path(name, p, sizeof p, 0)) return -DOSERR_NOPATH;
  int fd = open(p, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -DOSERR_NOPATH;
  int h = take_handle(fd);
  if (dos_trace) std::fprintf(stderr, "  create %s -> %d\n", p, h);
  return h;
}

int dos_open(const char* name, int mode) {
  side_effect("dos side effect");
  char p[1200];
  if (!host_path(name, p, sizeof p, 1)) {
    if (dos_trace) std::fprintf(stderr, "  open fail\n");
    return -DOSERR_NOFILE;
  }
  // Only the low two bits choose the access: 0 reads, 1 writes, 2 and 3 do both.
  int fl = (mode & 3) == 0 ? O_RDONLY : (mode & 3) == 1 ? O_WRONLY : O_RDWR;
  // A DOS file is a regular file: a FIFO's open would wait for a writer and a device never ends.
  int fd = open(p, fl | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -DOSERR_ACCESS;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -DOSERR_ACCESS;
  }
  // The flag was needed only to keep open from waiting. It is dropped once the descriptor is known
  // to be a regular file.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int h = take_handle(fd);
  if (dos_trace) std::fprintf(stderr, "  open %s -> %d\n", p, h);
  return h;
}

int dos_close(int h) {
  side_effect("dos side effect");
  // Closing a standard handle succeeds and changes nothing, so the handle stays usable.
  if (h >= 0 && h <= 4) return 0;
  int fd = fd_of(h);
  if (fd < 0) return -DOSERR_HANDLE;
  close(fd);
  handles[h] = -1;
  return 0;
}

int dos_read(int h, uint8_t* dst, int count) {
  // Emulated time is charged for the bytes asked for, not the bytes delivered, and before the
  // handle is checked. A request for 4096 bytes adds 1024 even at the end of the file.
  clock_add_extra(static_cast<uint64_t>(count) / 4);
  clock_sync();
  if (h == 0) return 0;
  int fd = fd_of(h);
  if (fd < 0) return -DOSERR_HANDLE;
  size_t got = 0;
  idle_mem_written();
  // The host may deliver less than requested, so the loop goes on until the count is met or the
  // file ends. A short result therefore means end of file.
  while (got < static_cast<size_t>(count)) {
    ssize_t r = read(fd, dst + got, count - got);
    if (r < 0) return -DOSERR_ACCESS;
    if (r == 0) break;
    got += r;
  }
  return static_cast<int>(got);
}

int dos_write(int h, const uint8_t* src, int count) {
  if (h == 1 || h == 2) {
    std::fwrite(src, 1, count, stderr);
    return count;
  }
  int fd = fd_of(h);
  if (fd < 0) return -DOSERR_HANDLE;
  side_effect("file write");
  // In DOS a write of zero bytes sets the file's length to the current position: at position 100 a
  // 300-byte file is cut to 100 bytes, and a shorter one grows.
  if (count == 0) {
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(fd, pos) != 0) return -DOSERR_ACCESS;
    return 0;
  }
  size_t put = 0;
  while (put < static_cast<size_t>(count)) {
    ssize_t r = write(fd, src + put, count - put);
    if (r <= 0) return -DOSERR_ACCESS;
    put += r;
  }
  return count;
}

int dos_unlink(const char* name) {
  side_effect("dos side effect");
  char p[1200];
  if (!host_path(name, p, sizeof p, 1)) return -DOSERR_NOFILE;
  unlink(p);
  return 0;
}

// Unlike the other calls, failure is -1 with the positive error code in *err, since the result is
// a position. A whence other than 0 or 1 counts from the end of the file.
long dos_lseek(int h, int32_t off, int whence, int* err) {
  if (h >= 0 && h <= 4) return 0;
  int fd = fd_of(h);
  if (fd < 0) {
    if (err) *err = DOSERR_HANDLE;
    return -1;
  }
  off_t r = lseek(fd, off, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
  if (r < 0) {
    if (err) *err = DOSERR_SEEK;
    return -1;
  }
  return static_cast<long>(r);
}

// Bit 7 marks a character device, so handles 0..4 have it set and an open file does not.
int dos_ioctl_info(int h) {
  if (h == 0) return 0x81;
  if (h == 1 || h == 2) return 0x82;
  if (h == 3 || h == 4) return 0x80;
  return fd_of(h) >= 0 ? 2 : -DOSERR_HANDLE;
}

int dos_ioctl(int h, int sub, uint16_t* dx) {
  switch (sub) {
    case 0x00: {
      int r = dos_ioctl_info(h);
      if (r >= 0 && dx) *dx = static_cast<uint16_t>(r);
      return r;
    }
    case 0x01: return 0;
    case 0x08: return 1;
    default: return -DOSERR_FUNC;
  }
}

// Setting attributes succeeds for an existing file without changing it. Reading gives 0x20, the
// same attribute that find_next_entry reports.
int dos_chmod(const char* name, int set, uint16_t* attr) {
  char p[1200];
  if (!host_path(name, p, sizeof p, 1)) return -DOSERR_NOFILE;
  if (!set && attr) *attr = 0x20;
  return 0;
}

// Moves only the place search results go to. The pair dta_seg and dta_off, which function 0x2F
// reports, is set by function 0x1A.
void dos_set_dta(uint8_t* p) { dta_ptr = p; }

// "?" matches one character or none; "*" matches the rest.
static bool find_part_match(const char* pat, const char* name) {
  for (; *pat; ++pat) {
    if (*pat == '*') return true;
    if (*pat == '?') {
      if (*name) ++name;
      continue;
    }
    if (!*name || std::toupper(static_cast<unsigned char>(*pat)) != std::toupper(static_cast<unsigned char>(*name)))
      return false;
    ++name;
  }
  // Without a "*" the pattern must use up the whole name: "AB?" matches "AB" and "ABC" but not
  // "ABCD".
  return !*name;
}

// Splits at the first dot, and a name without one gets an empty extension. Since "*" also matches
// an empty part, "*.*" finds "README", while a bare "*" finds only names without an extension.
static void split_name(const char* s, char* base, char* ext) {
  const char* dot = std::strchr(s, '.');
  size_t bl = dot ? static_cast<size_t>(dot - s) : std::strlen(s);
  std::snprintf(base, 16, "%.*s", static_cast<int>(std::min<size_t>(bl, 15)), s);
  std::snprintf(ext, 8, "%s", dot ? dot + 1 : "");
}

static bool find_match(const char* pat, const char* name) {
  char pb[16], pe[8], nb[16], ne[8];
  split_name(pat, pb, pe);
  split_name(name, nb, ne);
  return find_part_match(pb, nb) && find_part_match(pe, ne);
}

static bool find_cmp(const std::array<char, 13>& a, const std::array<char, 13>& b) {
  return strcasecmp(a.data(), b.data()) < 0;
}

// Collects all matching names at once, then hands out the first through dos_findnext. A new search
// replaces the list of the previous one.
int dos_findfirst(const char* pattern) {
  side_effect("dos side effect");
  char buf[127];
  std::snprintf(buf, sizeof buf, "%s", pattern);
  const char* p = buf;
  for (const char* q = p; *q; ++q)
    if (*q == '\\') p = q + 1;
  if (p[0] && p[1] == ':') p += 2;
  size_t pl = std::min(std::strlen(p), sizeof find_pat - 1);  // longer patterns are cut
  std::memcpy(find_pat, p, pl);
  find_pat[pl] = 0;
  find_names.clear();
  if (DIR* d = opendir(gamedir)) {
    while (dirent* e = readdir(d)) {
      // Names starting with a dot are passed over, "." and ".." among them. An 8.3 name has at
      // most 12 characters, which with its zero fills the 13-byte entry.
      if (e->d_name[0] == '.' || std::strlen(e->d_name) >= 13) continue;
      if (!find_match(find_pat, e->d_name)) continue;
      std::array<char, 13> n{};
      std::memcpy(n.data(), e->d_name, std::strlen(e->d_name));
      find_names.push_back(n);
    }
    closedir(d);
  }
  // The host returns directory entries in no fixed order; sorting makes the search order the same
  // on each host.
  if (find_names.size() > 1) std::sort(find_names.begin(), find_names.end(), find_cmp);
  find_n = static_cast<int>(find_names.size());
  find_i = 0;
  return dos_findnext();
}

int dos_findnext() {
  side_effect("dos side effect");
  return find_next_entry() ? 0 : -DOSERR_NOMORE;
}

// Moves through the collected list to the next name that is still a regular file, writes its
// record to the DTA and returns 1, or returns 0 when the list is used up. Entries deleted since
// the search began and directories are skipped here.
int find_next_entry() {
  while (find_i < find_n) {
    const char* name = find_names[find_i++].data();
    char p[1100];
    std::snprintf(p, sizeof p, "%s/%s", gamedir, name);
    struct stat st;
    if (stat(p, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    uint8_t e[43] = {};
    // Record layout: attribute at 21, time at 22, date at 24, size at 26 with the low byte first,
    // name at 30. Time stays 0 and the date word is the fixed 0x1A21 that function 0x57 also
    // returns, so host timestamps do not reach the program.
    e[21] = 0x20;
    e[24] = 0x21;
    e[25] = 0x1A;
    uint32_t size = static_cast<uint32_t>(st.st_size);
    for (int i = 0; i < 4; ++i) e[26 + i] = static_cast<uint8_t>(size >> (8 * i));
    for (int i = 0; i < 12 && name[i]; ++i) e[30 + i] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(name[i])));
    uint8_t* dta = dta_ptr ? dta_ptr : M + 0x1A80;
    // Bytes 0..20 belong to the caller; only what lies inside M is written when the DTA is there.
    size_t end = 43;
    if (dta >= M && dta < M + MEM_SIZE) end = std::min<size_t>(end, static_cast<size_t>(M + MEM_SIZE - dta));
    // The copy stops after the name's zero: for "AB.C" at 30 + 4 + 1 = 35, so bytes 35..42 of the
    // caller's buffer keep their contents.
    size_t namelen = 30 + std::strlen(reinterpret_cast<char*>(e + 30)) + 1;
    end = std::min(end, namelen);
    if (end > 21) std::memcpy(dta + 21, e + 21, end - 21);
    return 1;
  }
  return 0;
}

// Vector n is at 0000:4n, offset word first, then segment: for 0x21 the offset goes to 0x84 and
// the segment to 0x86. dos_getvect returns the pair with the segment in the high half.
void dos_setvect(int n, uint16_t seg, uint16_t off) {
  uint16_t a = static_cast<uint16_t>((n & 0xFF) * 4);
  ww(0, a, off);
  ww(0, static_cast<uint16_t>(a + 2), seg);
}

uint32_t dos_getvect(int n) {
  uint16_t a = static_cast<uint16_t>((n & 0xFF) * 4);
  return uint32_t(rw(0, static_cast<uint16_t>(a + 2))) << 16 | rw(0, a);
}

int dos_version() { return 5; }

// Errors come back as positive codes here, and 0 is success. Only the program's own block can be
// resized, and max is filled in only when the request is too large.
int dos_setblock(uint16_t seg, uint16_t paras, uint16_t* max) {
  if (seg != kPspSeg) return DOSERR_BLOCK;
  if (paras > kMaxParas) {
    if (max) *max = kMaxParas;
    return DOSERR_NOMEM;
  }
  mem_block_paras = paras;
  return 0;
}

void dos_exit(int code) {
  side_effect("dos side effect");
  std::fprintf(stderr, "\n[DOS] program exit code %d at T=%llu\n", code, static_cast<unsigned long long>(T));
  std::fflush(stderr);
  std::exit(code);
}

// ---- INT 21h ----

// A zero-terminated name at DS:DX, copied out of M (at most 127 characters).
static void name_at(uint16_t seg, uint16_t off, char* out) {
  uint32_t lin = seg * 16u + off;
  int i = 0;
  // Stops at a zero, at the end of M or after 127 characters, so out must hold 128 bytes, as
  // int21's name buffer does.
  while (i < 127 && lin + i < MEM_SIZE && M[lin + i]) {
    out[i] = static_cast<char>(M[lin + i]);
    ++i;
  }
  out[i] = 0;
}

// A buffer at DS:DX of count bytes, cut where M ends.
static uint8_t* buf_at(uint16_t seg, uint16_t off, int* count) {
  uint32_t lin = seg * 16u + off;
  uint32_t room = MEM_SIZE - lin;
  if (static_cast<uint32_t>(*count) > room) *count = static_cast<int>(room);
  return M + lin;
}

static void fail(int code) {
  R.CF = 1;
  R.AX = static_cast<uint16_t>(code);
}
// A function result: negative is an error code, else AX.
static void result(int r) {
  // For example, -2 becomes carry set with AX = 2, while a handle of 5 becomes carry clear with AX
  // = 5.
  if (r < 0) {
    fail(-r);
  } else {
    R.CF = 0;
    R.AX = static_cast<uint16_t>(r);
  }
}

void int21() {
  uint8_t ah = R.AX >> 8, al = R.AX & 0xFF;
  if (dos_trace)
    std::fprintf(stderr, "int21 AH=%02X AL=%02X BX=%04X CX=%04X DX=%04X DS=%04X\n", ah, al, R.BX, R.CX, R.DX, R.DS);
  char name[128];
  switch (ah) {
    case 0x02: std::fputc(R.DX & 0xFF, stderr); break;
    case 0x06:
      // DL = 0xFF asks for a key instead of printing one; the zero flag answers that none is
      // waiting.
      if ((R.DX & 0xFF) != 0xFF) std::fputc(R.DX & 0xFF, stderr);
      else R.set_zf(1);
      break;
    case 0x09: {
      uint32_t lin = R.DS * 16u + R.DX;
      for (uint32_t i = 0; lin + i < MEM_SIZE && M[lin + i] != '$'; ++i) std::fputc(M[lin + i], stderr);
      break;
    }
    case 0x0B: R.AL() = bios_key_available() ? 0xFF : 0; break;
    case 0x19: R.AL() = 2; break;
    case 0x1A:
      dta_seg = R.DS;
      dta_off = R.DX;
      dta_ptr = M + R.DS * 16u + R.DX;
      break;
    case 0x25: dos_setvect(al, R.DS, R.DX); break;
    // A fixed day keeps the emulated program independent of the host's calendar. DH holds the
    // month, DL the day and AL the weekday, counted from Sunday as 0.
    case 0x2A:
      R.CX = 1991;
      R.DX = 0x0601;
      R.AL() = 6;
      break;
    case 0x2C: {
      // T divided by the instructions per microsecond and by 10000 gives hundredths of a second.
      // For c = 123456 the clock reads 12:20:34.56. Hours run from 12 to 23 and start again at 12,
      // so midnight is not reached.
      uint64_t c = static_cast<uint64_t>(static_cast<double>(T) / insns_per_us / 10000.0);
      R.CX = static_cast<uint16_t>(((c / 360000) % 12 + 12) << 8 | (c / 6000) % 60);
      R.DX = static_cast<uint16_t>(((c / 100) % 60) << 8 | c % 100);
      break;
    }
    case 0x2F:
      R.ES = dta_seg;
      R.BX = dta_off;
      break;
    case 0x30:
      R.AX = 5;
      R.BX = 0;
      R.CX = 0;
      break;
    case 0x33:
      if (al == 0) R.DX &= 0xFF00;
      break;
    case 0x35: {
      uint32_t v = dos_getvect(al);
      R.ES = static_cast<uint16_t>(v >> 16);
      R.BX = static_cast<uint16_t>(v);
      break;
    }
    case 0x36:
      // The free space is always 64 sectors * 4000 clusters * 512 bytes = 131,072,000 bytes, out
      // of 8000 clusters in total, whatever the host disk holds.
      R.AX = 64;
      R.BX = 4000;
      R.CX = 512;
      R.DX = 8000;
      break;
    // Changing directory and freeing memory succeed without doing anything. Directories are
    // stripped from file names anyway, so a current one would have no effect.
    case 0x3B:
    case 0x49: R.CF = 0; break;
    case 0x3C: name_at(R.DS, R.DX, name); result(dos_create(name)); break;
    case 0x3D: name_at(R.DS, R.DX, name); result(dos_open(name, al & 3)); break;
    case 0x3E: result(dos_close(R.BX)); break;
    case 0x3F: {
      int n = R.CX;
      uint8_t* p = buf_at(R.DS, R.DX, &n);
      if (n < R.CX) {  // the cut-off part costs what the call asked for
        clock_add_extra((R.CX - n) / 4);
        clock_sync();
      }
      result(dos_read(R.BX, p, n));
      break;
    }
    case 0x40: {
      int n = R.CX;
      uint8_t* p = buf_at(R.DS, R.DX, &n);
      result(dos_write(R.BX, p, n));
      break;
    }
    case 0x41: name_at(R.DS, R.DX, name); result(dos_unlink(name)); break;
    case 0x42: {
      if (R.BX <= 4) {
        R.DX = R.AX = 0;
        R.CF = 0;
        break;
      }
      int err = 0;
      // CX:DX is one signed 32-bit offset: CX = 0xFFFF with DX = 0xFFFE is -2, two bytes back from
      // the chosen origin.
      long pos = dos_lseek(R.BX, static_cast<int32_t>(uint32_t(R.CX) << 16 | R.DX), al, &err);
      if (pos < 0) {
        fail(err);
      } else {
        R.DX = static_cast<uint16_t>(pos >> 16);
        R.AX = static_cast<uint16_t>(pos);
        R.CF = 0;
      }
      break;
    }
    case 0x43: {
      name_at(R.DS, R.DX, name);
      uint16_t attr = R.CX;
      int r = dos_chmod(name, al != 0, &attr);
      if (r < 0) {
        fail(-r);
      } else {
        if (al == 0) R.CX = attr;
        R.CF = 0;
      }
      break;
    }
    case 0x44:
      if (al == 0x00) {
        int r = dos_ioctl_info(R.BX);
        if (r < 0) {
          fail(-r);
        } else {
          R.DX = R.AX = static_cast<uint16_t>(r);
          R.CF = 0;
        }
      } else if (al == 0x01) {
        R.CF = 0;
      } else if (al == 0x08) {
        R.AX = 1;
        R.CF = 0;
      } else {
        fail(DOSERR_FUNC);
      }
      break;
    case 0x45:
    case 0x46: fail(DOSERR_TOOMANY); break;
    // An empty string names the root, the only directory the program gets to see.
    case 0x47: wb(R.DS, R.SI, 0); R.CF = 0; break;
    // Separate blocks are not handed out, so the request fails and BX = 0 reports that no free
    // block is left.
    case 0x48:
      fail(DOSERR_NOMEM);
      R.BX = 0;
      break;
    case 0x4A: {
      uint16_t max = 0;
      int r = dos_setblock(R.ES, R.BX, &max);
      if (r == 0) {
        R.CF = 0;
      } else {
        if (r == DOSERR_NOMEM) R.BX = max;
        fail(r);
      }
      break;
    }
    // Needs no break, because dos_exit does not return.
    case 0x4C: dos_exit(al);
    case 0x4E: {
      name_at(R.DS, R.DX, name);
      int r = dos_findfirst(name);
      if (r < 0) fail(-r);
      else R.CF = 0;
      break;
    }
    case 0x4F: {
      int r = dos_findnext();
      if (r < 0) fail(-r);
      else R.CF = 0;
      break;
    }
    case 0x51:
    case 0x62: R.BX = kPspSeg; break;
    case 0x56:
      side_effect("dos side effect");
      fail(DOSERR_ACCESS);
      break;
    case 0x57:
      if (al == 0) {
        R.CX = 0x0000;
        R.DX = 0x1A21;
      }
      R.CF = 0;
      break;
    case 0x59: R.AX = R.BX = R.CX = 0; break;
    default:
      std::fprintf(stderr, "int21 unhandled AH=%02X AL=%02X\n", ah, al);
      fail(DOSERR_FUNC);
      break;
  }
}

// ---- resource files: save tidy and game-files hash ----

namespace {
using zorbel::kRscEntries;
using zorbel::RscDir;
constexpr int kSaveFirst = zorbel::kRscSaveFirst, kSaveLast = zorbel::kRscSaveLast;

// Succeeds only if all n bytes arrive; reaching the end of the file is a failure. The offset is
// passed with each call, so the descriptor's own position neither matters nor moves.
bool read_full(int fd, void* p, size_t n, off_t at) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, static_cast<char*>(p) + got, n - got, at + got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

bool write_full(int fd, const void* p, size_t n, off_t at) {
  size_t put = 0;
  while (put < n) {
    ssize_t r = pwrite(fd, static_cast<const char*>(p) + put, n - put, at + put);
    if (r <= 0) return false;
    put += r;
  }
  return true;
}

bool read_dir(int fd, RscDir& d) {
  uint8_t raw[zorbel::kRscDirBytes];
  if (!read_full(fd, raw, sizeof raw, 0)) return false;
  d = *zorbel::rsc_dir(raw);
  return true;
}

// Closes its descriptor on whichever path leaves the scope. It must not be copied, because both
// copies would close the same number.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};
}  // namespace

int dos_game_files_check(const char* dir, bool game, char language) {
  const std::string fault = zorbel::game_files_fault(dir, game, language);
  if (fault.empty()) return -1;
  std::fprintf(stderr, "[load] %s (game folder %s)\n", fault.c_str(), dir);
  return 1;
}

zorbel::RscFault dos_rsc_resource_fault(int n) { return zorbel::rsc_resource_fault(gamedir, n); }
std::string dos_rsc_file_of(int n) { return zorbel::rsc_file_of(gamedir, n); }

// A save leaves SOURCE2.RSC only once its copy in SOURCE1.RSC is written, flushed and read back
// equal; any failure undoes the copy, so both files stay as they were and the save keeps its place.
void dos_rsc_saves_tidy() {
  char p1[1200], p2[1200];
  if (!host_path("SOURCE1.RSC", p1, sizeof p1, 1) || !host_path("SOURCE2.RSC", p2, sizeof p2, 1)) return;
  RscDir d2;
  {
    // The first look is read-only, so a folder with no savegames in SOURCE2.RSC is left without
    // being opened for writing.
    Fd f;
    f.fd = open(p2, O_RDONLY);
    if (f.fd < 0 || !read_dir(f.fd, d2)) return;
  }
  bool any = false;
  // An entry with offset 0 is empty, since real data lies behind the directory at the start of the
  // file.
  for (int n = kSaveFirst; n <= kSaveLast; ++n) any |= d2[size_t(n)].offset != 0;
  if (!any) return;
  Fd f1, f2;
  f1.fd = open(p1, O_RDWR);
  f2.fd = open(p2, O_RDWR);
  if (f1.fd < 0 || f2.fd < 0) {
    std::fprintf(stderr, "[saves] %s: cannot write the game files\n", gamedir);
    return;
  }
  // Appending to a file cut inside its directory would put the save where its own entry lands.
  struct stat st1;
  if (fstat(f1.fd, &st1) != 0 || st1.st_size < off_t(zorbel::kRscDirBytes)) {
    std::fprintf(stderr, "[saves] %s: its directory is cut short; the savegames stay in SOURCE2.RSC\n", p1);
    return;
  }
  // Every save is read before anything is written, so a cleared entry cannot change another's data.
  std::vector<uint8_t> saves[kSaveLast - kSaveFirst + 1];
  bool readable[kSaveLast - kSaveFirst + 1] = {};
  for (int n = kSaveFirst; n <= kSaveLast; ++n) {
    if (d2[size_t(n)].offset == 0) continue;
    auto& data = saves[n - kSaveFirst];
    data.resize(d2[size_t(n)].length);
    readable[n - kSaveFirst] = read_full(f2.fd, data.data(), data.size(), d2[size_t(n)].offset);
  }
  int moved = 0;
  std::vector<uint8_t> back;
  for (int n = kSaveFirst; n <= kSaveLast; ++n) {
    if (d2[size_t(n)].offset == 0) continue;
    const auto& data = saves[n - kSaveFirst];
    if (!readable[n - kSaveFirst]) {
      std::fprintf(stderr, "[saves] %s: savegame entry %d cannot be read; it stays there\n", p2, n);
      continue;
    }
    // The copy goes to the current end of the file, which moves with each save added. Its last
    // byte must stay within reach of the entry's 32-bit offset.
    off_t end = lseek(f1.fd, 0, SEEK_END);
    uint8_t old[6], e[6];
    bool ok = end >= off_t(zorbel::kRscDirBytes) && end + off_t(data.size()) <= 0xFFFFFFFFll &&
              read_full(f1.fd, old, 6, n * 6);
    if (ok) {
      // An entry is 6 bytes at n * 6: offset in four bytes, length in two, low byte first. An end
      // of 0x12345 is stored as 45 23 01 00.
      uint32_t o = static_cast<uint32_t>(end);
      for (int i = 0; i < 4; ++i) e[i] = static_cast<uint8_t>(o >> (8 * i));
      e[4] = static_cast<uint8_t>(d2[size_t(n)].length);
      e[5] = static_cast<uint8_t>(d2[size_t(n)].length >> 8);
      back.resize(data.size());
      uint8_t eb[6];
      // The order matters: the data is flushed and compared before the entry is written, so the
      // directory does not point at data that failed to arrive. The first step that fails skips
      // the rest.
      ok = write_full(f1.fd, data.data(), data.size(), end) && fsync(f1.fd) == 0 &&
           read_full(f1.fd, back.data(), back.size(), end) && back == data && write_full(f1.fd, e, 6, n * 6) &&
           fsync(f1.fd) == 0 && read_full(f1.fd, eb, 6, n * 6) && std::memcmp(eb, e, 6) == 0;
      if (!ok) {
        // Undo: the old entry and the old length, so SOURCE1.RSC is as it was.
        write_full(f1.fd, old, 6, n * 6);
        // The file is shortened only after the old entry was put back, so the directory is not
        // left pointing into the part being cut off.
        if (ftruncate(f1.fd, end) == 0) fsync(f1.fd);
      }
    }
    if (!ok) {
      std::fprintf(stderr, "[saves] %s: savegame entry %d cannot be written; it stays in SOURCE2.RSC\n", p1, n);
      break;
    }
    // Only the directory entry in SOURCE2.RSC is zeroed, and only now that the copy is confirmed;
    // the old data bytes stay in the file unreferenced.
    std::memset(e, 0, 6);
    if (!write_full(f2.fd, e, 6, n * 6) || fsync(f2.fd) != 0) {
      // The copy in SOURCE1.RSC is whole and equal to the one left here, so nothing is lost.
      std::fprintf(stderr, "[saves] %s: savegame entry %d cannot be cleared\n", p2, n);
      ++moved;
      break;
    }
    ++moved;
  }
  if (moved) std::fprintf(stderr, "[saves] %d savegame entries moved from SOURCE2.RSC into SOURCE1.RSC (%s)\n", moved, gamedir);
}

// Hashes id, length and contents of each resource found, in order of id. Savegames are skipped and
// offsets are not mixed in, so saving a game or storing the same resources at other places leaves
// the value unchanged. Returns 0 if a file is missing or cannot be read.
uint64_t dos_game_files_hash() {
  char p1[1200], p2[1200];
  if (!host_path("SOURCE1.RSC", p1, sizeof p1, 1) || !host_path("SOURCE2.RSC", p2, sizeof p2, 1)) return 0;
  Fd f1, f2;
  f1.fd = open(p1, O_RDONLY);
  f2.fd = open(p2, O_RDONLY);
  if (f1.fd < 0 || f2.fd < 0) return 0;
  std::array<RscDir, 2> dirs;
  if (!read_dir(f1.fd, dirs[0]) || !read_dir(f2.fd, dirs[1])) return 0;
  uint64_t h = zorbel::kStateHashStart;
  uint8_t buf[4096];
  for (int id = 0; id < kRscEntries; ++id) {
    if (id >= kSaveFirst && id <= kSaveLast) continue;
    int w = zorbel::rsc_where(dirs, id);
    if (w < 0) continue;
    int fd = w ? f2.fd : f1.fd;
    uint32_t off = dirs[size_t(w)][size_t(id)].offset;
    uint16_t len = dirs[size_t(w)][size_t(id)].length;
    const uint8_t head[4] = {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8),
                             static_cast<uint8_t>(len & 0xFF), static_cast<uint8_t>(len >> 8)};
    h = zorbel::state_hash_update(h, head, 4);
    // Works through the data in pieces of at most 4096 bytes: a length of 5000 is read as 4096 and
    // then 904.
    for (uint32_t done = 0; done < len;) {
      size_t piece = std::min<size_t>(sizeof buf, len - done);
      if (!read_full(fd, buf, piece, off + done)) return 0;
      h = zorbel::state_hash_update(h, buf, piece);
      done += piece;
    }
  }
  return h;
}

// Records the file position of each open handle and -1 for a free slot, which dos_restore_pos
// takes as "leave alone".
void dos_snapshot_pos(long* pos, int count) {
  for (int h = 0; h < std::min(count, 64); ++h)
    pos[h] = handles[h] >= 0 ? static_cast<long>(lseek(handles[h], 0, SEEK_CUR)) : -1;
}

// Only positions come back, so each handle must still refer to the file it had at the snapshot.
void dos_restore_pos(const long* pos, int count) {
  for (int h = 0; h < std::min(count, 64); ++h)
    if (pos[h] != -1 && handles[h] >= 0) lseek(handles[h], pos[h], SEEK_SET);
}

// Needs room for four entries in out and returns how many it filled. Open files are not among
// them; their positions go through dos_snapshot_pos.
int dos_state_blocks(state_block* out) {
  int n = 0;
  out[n++] = {&dta_seg, 2};
  out[n++] = {&dta_off, 2};
  // The 8 bytes are a host address, so this block assumes 64-bit pointers and means something only
  // while the buffer it points to stays where it is.
  out[n++] = {&dta_ptr, 8};
  out[n++] = {&mem_block_paras, 2};
  return n;
}
