/*
 * Feeds timed commands into the game frame by frame and writes down the input the game took, so
 * that a session can be played again. Lines come from two lists: the script, read whole by
 * script_init, and the queue netq, filled by host_net_line. run_script_frame works for seat 0 and
 * host_seat_input for seats 1 and 2, with cursors per seat into the shared lists. Input from both
 * lists ends in input_line, whose clicks pointer_step finishes over later frames. In a network
 * game the script's own input lines are skipped here and input is taken from netq.
 */
#include "host/script.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/bios.h"
#include "core/difftest.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/fixes.h"
#include "core/host_mem.h"
#include "core/interp.h"
#include "core/machine.h"
#include "core/mouse.h"
#include "core/options.h"
#include "core/ds_map.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/input.h"
#include "host/arrow.h"
#include "host/shot.h"
#include "regular_file.h"
#include "state_hash.h"

std::vector<script_line> script;
// Seat 0's place in script; seats 1 and 2 walk the same list with cursors of their own in
// seat_pos.
size_t script_pos = 0;
std::vector<day_line> dscript;
size_t dscript_pos = 0;
// Per seat, where the script reckons the cursor to be and the click or goto still under way.
scripted_pointer spt[3];
FILE* recf = nullptr;
std::string rec_dir = ".";
script_game_hook_set script_game_hooks{};

namespace {

// The network input queue: script-line records in arrival order.
std::vector<script_line> netq;
// Indices into netq, which net_step lowers whenever it erases the front of the queue.
size_t netq_pos[3];
bool netq_started[3];
// Seats 1 and 2: their next script line, and whether they had their first turn.
size_t seat_pos[3];
bool seat_started[3];

// --dump-on
uint32_t dumpon_lin = 0;
std::string dumpon_dir;
bool dumpon_set = false;
// Wider than the watched 16-bit word, so that -1 can stand for "not looked yet"; the first look
// notes the value and starts no dump.
int32_t dumpon_prev = -1;
uint64_t dumpon_at = 0;
uint16_t dumpon_val = 0;

// --clamp
int nclamp = 0;
uint32_t clamp_lin[8];
int16_t clamp_min[8];

constexpr uint64_t FNV64_START = 0xCBF29CE484222325ull;  // the published offset basis
constexpr uint16_t DGROUP_REL = game_image::DATA_PARA;

uint64_t now() { return frame_no(); }
unsigned long long ull(uint64_t v) { return (unsigned long long)v; }

bool is_input_cmd(const char* c) {
  for (const char* k : {"key", "kcode", "down", "up", "click", "rclick"})
    if (std::strcmp(c, k) == 0) return true;
  return false;
}
bool is_pointer_cmd(const char* c) {
  for (const char* k : {"mouse", "move", "pointer", "goto"})
    if (std::strcmp(c, k) == 0) return true;
  return false;
}

// Leading digits count and the rest is ignored: "12x" gives 12 and a key's name gives 0.
// script_read can therefore fill x for a line of any command.
int32_t as_number(const char* s) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (end == s) return 0;
  return int32_t(v);
}

// A number of the server's input lines: the whole token in decimal, in int32's range; "" and the
// sender's "-" for an empty argument stand for 0. False for anything else (never wrapped or cut).
bool net_number(const char* s, int32_t* v) {
  if (!*s || !std::strcmp(s, "-")) {
    *v = 0;
    return true;
  }
  const char* end = s + std::strlen(s);
  const auto [p, ec] = std::from_chars(s, end, *v);
  return ec == std::errc() && p == end;
}
// A kcode line's key: the whole token in hexadecimal (after an optional 0x), at most 0xFFFF.
bool net_key_code(const char* s) {
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  const char* end = s + std::strlen(s);
  // The 16-bit type is the range check: from_chars reports 10000 hex as out of range instead of
  // cutting it to 0.
  uint16_t v;
  const auto [p, ec] = std::from_chars(s, end, v, 16);
  return ec == std::errc() && p == end;
}

// Off while network inputs are applied: the record has those lines as the server returned them.
bool rec_inputs = true;

void record(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void record(const char* fmt, ...) {
  if (!recf || !rec_inputs) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(recf, fmt, ap);
  va_end(ap);
}

// The scripted input goes into the record as the game takes it, so a recording of a scripted
// session replays as a script of its own.
void motion(scripted_pointer& p, int dx, int dy) {
  mouse_move_rel(dx, dy);
  // A reckoning from the motions sent, not read back from the mouse; a later mouse line takes its
  // distance from it.
  p.x += dx, p.y += dy;
  record("%llu move %d %d\n", ull(now()), dx, dy);
}

// Sets the whole button state, bit 0 for button 1 and bit 1 for button 2. Changed bits alone get a
// line, and the comparison needs the old state, so recording comes before the setting: going from
// 1 to 3 records "down 2".
void buttons(int bits) {
  for (int b = 0; b < 2; ++b)
    if ((bits ^ mouse_buttons) & (1 << b)) record("%llu %s %d\n", ull(now()), (bits >> b) & 1 ? "down" : "up", b + 1);
  mouse_set_buttons(bits);
}

void push_key(uint16_t w) {
  bios_key_push(w);
  record("%llu kcode %04X\n", ull(now()), w);
}

// Takes the running hash in and hands it back, so that several ranges can be chained; their order
// is then part of the result.
uint64_t fnv64(uint64_t h, uint32_t from, uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) {
    h ^= M[from + i];
    h *= zorbel::kStateHashPrime;
  }
  return h;
}

uint64_t vram_hash() { return fnv64(FNV64_START, 0xA0000, 64000); }

void export_data() {
  if (use_native && script_game_hooks.export_data) script_game_hooks.export_data();
}

// SEG:OFF with SEG relative to the load segment: the linear address, or false.
bool seg_off(const char* text, uint32_t* lin, unsigned* seg, unsigned* off) {
  if (std::sscanf(text, "%x:%x", seg, off) != 2) return false;
  *seg &= 0xFFFF, *off &= 0xFFFF;
  *lin = uint32_t(*seg + LOADSEG) * 16 + *off;
  // Asks for room for four bytes, so that a peek32 at the last accepted address still ends inside
  // memory.
  return *lin + 4 <= MEM_SIZE;
}

void cmd_dump(const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return;
  std::fwrite(M, 1, 0x100000, f);
  std::fclose(f);
  std::fprintf(stderr, "[dump] %s SS:SP=%04X:%04X T=%llu CS:IP=%04X:%04X\n  stack:", path, R.SS, R.SP, ull(T), R.CS,
               R.IP);
  for (int i = 0; i < 16; ++i) std::fprintf(stderr, " %04X", rw(R.SS, uint16_t(R.SP + 2 * i)));
  std::fprintf(stderr, "\n");
}

void cmd_hash() {
  const uint32_t stack = uint32_t(R.SS) * 16;
  uint64_t h = FNV64_START;
  for (uint32_t a = 0x500; a < 0xA0000; ++a) {
    // The 8192 bytes from the start of the stack segment are left out, so what lies on the stack
    // does not change the hash.
    if (a >= stack && a < stack + 8192) continue;
    h ^= M[a];
    h *= zorbel::kStateHashPrime;
  }
  const uint64_t v = vram_hash();
  std::printf("HASH frame %llu mem %016llx vram %016llx\n", ull(now()), ull(h), ull(v));
  std::printf("STATE frame %llu %016llx vram %016llx\n", ull(now()), ull(state_hash(now())), ull(v));
  std::fflush(stdout);
}

void cmd_peek(const script_line& l, int seat) {
  uint32_t lin;
  unsigned seg, off;
  if (!seg_off(l.argument, &lin, &seg, &off)) {
    std::fprintf(stderr, "[script] %s: SEG:OFF, not '%s'\n", l.command, l.argument);
    return;
  }
  int bytes = std::strcmp(l.command, "peek8") == 0 ? 1 : std::strcmp(l.command, "peek32") == 0 ? 4 : 2;
  uint32_t v = 0;
  // From the highest byte down, because memory is little-endian: the bytes 34 12 give 0x1234.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | rb_lin(lin + uint32_t(i));
  if (seat > 0) {
    std::printf("PEEK seat %d frame %llu %04X:%04X %u\n", seat, ull(now()), seg, off, v);
  } else {
    std::printf("PEEK frame %llu %04X:%04X %u\n", ull(now()), seg, off, v);
  }
  std::fflush(stdout);
}

void cmd_poke16(const script_line& l) {
  uint32_t lin;
  unsigned seg, off;
  if (!seg_off(l.argument, &lin, &seg, &off)) {
    std::fprintf(stderr, "[script] poke16: SEG:OFF, not '%s'\n", l.argument);
    return;
  }
  wb_lin(lin, uint8_t(l.n));
  wb_lin(lin + 1, uint8_t(uint32_t(l.n) >> 8));
  // Native code works on its own copy of the data, so the poke counts once that copy is reloaded.
  // The callers export before this; otherwise the reload would bring back old values along with
  // the two new bytes.
  if (use_native && script_game_hooks.reload_data) script_game_hooks.reload_data();
}

// Calls a routine of the game from the script and prints AX and DX. Up to 16 arguments are taken,
// cut to 16 bits and pushed last first, so the first one lies nearest to the return address.
void cmd_call(const script_line& l) {
  unsigned seg = 0, off = 0;
  int used = 0;
  if (std::sscanf(l.argument, "%x:%x%n", &seg, &off, &used) < 2) {
    std::fprintf(stderr, "[script] call: SEG:OFF[,a1,...], not '%s'\n", l.argument);
    return;
  }
  uint16_t args[16];
  int n = 0;
  for (const char* p = l.argument + used; *p == ',' && n < 16;) {
    char* end = nullptr;
    args[n++] = uint16_t(std::strtoul(p + 1, &end, 0));
    p = end;
  }
  const cpu_regs saved = R;
  R.DS = R.ES = uint16_t(LOADSEG + DGROUP_REL);
  for (int i = n - 1; i >= 0; --i) push16(args[i]);
  push16(R.CS);
  push16(0xFFFF);
  const int active = difftest_active;
  difftest_active = 1;
  call_far(uint16_t(LOADSEG + seg), uint16_t(off));
  difftest_active = active;
  const uint16_t ax = R.AX, dx = R.DX;
  // All registers return to their old values, SP among them, so the pushed arguments need no
  // removal. AX and DX had to be read before this. What the routine changed in memory stays.
  R = saved;
  std::printf("CALL frame %llu %s %u %u\n", ull(now()), l.argument, ax, dx);
  std::fflush(stdout);
}

// The state parts of this frame, and with a path their snapshot file.
void cmd_parts(const char* path) {
  char text[1024] = "";
  const int ok = host_hooks.state_parts_now ? host_hooks.state_parts_now(path, text, sizeof text) : 0;
  if (!ok) std::fprintf(stderr, "[script] partdump: cannot write %s\n", path ? path : "");
  std::printf("PARTS frame %llu %s\n", ull(now()), text);
  std::fflush(stdout);
}

void txbuy(const char* player, int fee, const char* where, uint64_t when) {
  int bought = 0;
  if (use_native && script_game_hooks.txbuy) {
    const int active = difftest_active;
    // Saved and put back, not simply cleared, so that a call made while the flag is already set
    // leaves it set.
    difftest_active = 1;
    bought = script_game_hooks.txbuy(as_number(player), fee);
    difftest_active = active;
  }
  if (!bought) std::fprintf(stderr, "[script] %s %llu: txbuy %s %d bought nothing\n", where, ull(when), player, fee);
}

// A script's "gone" acts only in a game of several seats without network; the server's "gone"
// of a network game acts always, so that every engine marks the seat at the same frame.
void seat_goes(int seat, bool from_server) {
  if (!from_server && (seats_n < 2 || (host_hooks.net_game && host_hooks.net_game()))) return;
  // A repeated "gone" ends here and leaves the mouse alone.
  if (script_game_hooks.seat_is_gone && script_game_hooks.seat_is_gone(seat)) return;
  if (script_game_hooks.seat_mark_gone) script_game_hooks.seat_mark_gone(seat);
  mouse_set_buttons(0);
  // Drops a click that is half done; pointer_step would otherwise still press for a seat that has
  // left.
  spt[seat].move_frame = spt[seat].press_frame = spt[seat].release_frame = 0;
  spt[seat].button = 0;
}

// The test commands and the rest, after the input commands had their turn.
void other_command(const script_line& l) {
  const char* c = l.command;
  if (std::strcmp(c, "txbuy") == 0) {
    txbuy(l.argument, l.n, "frame", now());
  } else if (std::strcmp(c, "shot") == 0) {
    if (l.n > 0) {
      // Static because the callback below captures nothing and must find the file name by itself.
      static std::string path;
      path = l.argument;
      const bool viewed = host_game_hooks.seat_view &&
                          host_game_hooks.seat_view(l.n, [] { save_png_or_ppm(path.c_str()); });
      if (!viewed) std::fprintf(stderr, "[shot] frame %llu: seat %d is not playing\n", ull(now()), l.n);
    } else {
      save_png_or_ppm(l.argument);
    }
  } else if (std::strcmp(c, "shothd") == 0) {
    save_png_4x(l.argument, 0);
  } else if (std::strcmp(c, "shothr") == 0) {
    if (display_filter == 4) {
      save_png_4x(l.argument, 1);
    } else {
      std::fprintf(stderr, "[shot] frame %llu: shothr needs the hr-pixel filter, no file\n", ull(now()));
    }
  } else if (std::strcmp(c, "focus") == 0) {
    // The window's focus event as the window system sends it, for a headless run too.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = std::strcmp(l.argument, "lost") == 0 ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
    host_event(e);
  } else if (std::strcmp(c, "kitoggle") == 0) {
    std::fprintf(stderr, "[ki] frame %llu: AI pictures %d\n", ull(now()), hr_ki_toggle());
  } else if (std::strcmp(c, "arrowstate") == 0) {
    print_arrow_state();
  } else if (std::strcmp(c, "dump") == 0) {
    export_data();
    cmd_dump(l.argument);
  } else if (std::strcmp(c, "hash") == 0) {
    export_data();
    cmd_hash();
  } else if (std::strncmp(c, "peek", 4) == 0 &&
             (!std::strcmp(c, "peek8") || !std::strcmp(c, "peek16") || !std::strcmp(c, "peek32"))) {
    export_data();
    cmd_peek(l, 0);
  } else if (std::strcmp(c, "poke16") == 0) {
    export_data();
    cmd_poke16(l);
  } else if (std::strcmp(c, "call") == 0) {
    export_data();
    cmd_call(l);
  } else if (std::strcmp(c, "parts") == 0 || std::strcmp(c, "partdump") == 0) {
    export_data();
    // The fifth letter tells the two apart: "parts" gives no path, and neither does "partdump"
    // without an argument.
    cmd_parts(c[4] == 'd' && l.argument[0] ? l.argument : nullptr);
  } else if (std::strcmp(c, "fuzz") == 0) {
    difftest_fuzz(l.argument, l.n ? l.n : 3);
  } else if (std::strcmp(c, "quit") == 0) {
    std::fprintf(stderr, "[script] quit at frame %llu, interpreted %llu insns\n", ull(now()), ull(interp_insns));
    if (recf) std::fflush(recf);
    dump_state("quit");
    std::exit(0);
  } else {
    std::fprintf(stderr, "[script] unknown command %s\n", c);
  }
}

void day_lines() {
  if (dscript_pos >= dscript.size()) return;
  // Read where the game keeps them now: its host copy under native dispatch.
  const int day = dg_s16(ds::game_day);
  const int h = dg_s16(ds::game_hour);
  // Slots count from 17 o'clock: hour 17 is 0, hour 23 is 6 and hour 0 is 7, the last slot a day
  // line can name.
  const int slot = h < 17 ? h + 7 : h - 17;
  while (dscript_pos < dscript.size()) {
    const day_line& d = dscript[dscript_pos];
    // A line whose time has already gone by counts as due, so one that was passed over between two
    // looks runs late instead of being lost.
    if (!(d.day < day || (d.day == day && d.slot <= slot))) break;
    ++dscript_pos;
    if (!use_native) {
      std::fprintf(stderr, "[script] txbuy: day lines need native dispatch, line left out\n");
      continue;
    }
    const int active = difftest_active;
    difftest_active = 1;
    const int bought = script_game_hooks.txbuy ? script_game_hooks.txbuy(as_number(d.argument), d.n) : 0;
    difftest_active = active;
    if (!bought) std::fprintf(stderr, "[script] day %d: txbuy %s %d bought nothing\n", day, d.argument, d.n);
  }
}

// Writes memory to a file 140 frames after the watched word changed. Another change during the
// wait starts it anew and replaces the value that names the file: changes at frames 100 and 200
// give one dump, at 340.
void dump_trigger() {
  if (!dumpon_set) return;
  const uint16_t v = uint16_t(M[dumpon_lin] | M[dumpon_lin + 1] << 8);
  if (dumpon_prev < 0) {
    dumpon_prev = v;
  } else if (v != uint16_t(dumpon_prev)) {
    dumpon_prev = v;
    dumpon_at = now() + 140;
    dumpon_val = v;
  }
  if (!dumpon_at || now() < dumpon_at) return;
  // Cleared before the file is opened, so a folder that cannot be written gives one message per
  // change, not one per frame.
  dumpon_at = 0;
  char path[4200];
  std::snprintf(path, sizeof path, "%s/%05u.bin", dumpon_dir.c_str(), unsigned(dumpon_val));
  FILE* f = std::fopen(path, "wb");
  // A folder we cannot write into costs the dump, not the game.
  if (!f) {
    std::fprintf(stderr, "[dump] %s: %s\n", path, std::strerror(errno));
    return;
  }
  std::fwrite(M, 1, 0xA0000, f);
  std::fclose(f);
  std::snprintf(path, sizeof path, "%s/index.txt", dumpon_dir.c_str());
  if (FILE* ix = std::fopen(path, "a")) {
    std::fprintf(ix, "%05u.bin value %u frame %llu T %llu loadseg %04X\n", unsigned(dumpon_val), unsigned(dumpon_val),
                 ull(now()), ull(T), LOADSEG);
    std::fclose(ix);
  } else {
    std::fprintf(stderr, "[dump] %s: %s\n", path, std::strerror(errno));
  }
}

void clamps() {
  for (int i = 0; i < nclamp; ++i) {
    const uint32_t a = clamp_lin[i];
    // Read as signed, so values below zero are lifted too: with a minimum of 100, FFFF reads as -1
    // and becomes 100.
    const int16_t v = int16_t(M[a] | M[a + 1] << 8);
    if (v < clamp_min[i]) {
      M[a] = uint8_t(clamp_min[i]);
      M[a + 1] = uint8_t(uint16_t(clamp_min[i]) >> 8);
    }
  }
}

// The network game's share of a frame: the server's go for this frame, seat 0's inputs, the queue
// trimmed, and every 70th frame the state parts and hash to the server and into the record.
void net_step() {
  if (host_hooks.net_frame) host_hooks.net_frame(now());
  const bool out = script_game_hooks.seat_out && script_game_hooks.seat_out(0);
  net_inputs(0, out);
  // The shortest front part worth erasing, read from the environment once; 0, a negative number or
  // text without a number gives 1.
  static const size_t least = [] {
    const char* v = std::getenv("NET_TRIM_MIN");
    long n = v ? std::atol(v) : 1024;
    return size_t(n < 1 ? 1 : n);
  }();
  size_t count = netq.size();
  bool any = false;
  for (int s = 0; s < 3 && s < (seats_n > 0 ? seats_n : 1); ++s)
    if (netq_started[s]) count = any ? std::min(count, netq_pos[s]) : netq_pos[s], any = true;
  // Erasing moves the rest of the queue down, so it waits until the front is at least half of it:
  // 1024 lines of 2000 go, 1024 of 3000 stay.
  if (count >= least && 2 * count >= netq.size()) {
    for (size_t i = 0; i < count; ++i)
      if (netq[i].frame >= now()) {
        count = i;
        break;
      }
    if (count >= least && 2 * count >= netq.size()) {
      netq.erase(netq.begin(), netq.begin() + long(count));
      // The cursors move with the contents; that of a seat not yet started is 0 and stays there.
      for (size_t& p : netq_pos) p = p > count ? p - count : 0;
    }
  }
  if (now() % 70 == 0) {
    const uint64_t f = now(), h = state_hash(f);
    // Without state parts the server decides the frame by the hashes alone.
    char parts[1024] = "";
    const bool have_parts = host_hooks.state_parts_take != nullptr;
    if (have_parts) host_hooks.state_parts_take(f, parts, sizeof parts);
    parts[sizeof parts - 1] = 0;
    char line[1100];
    if (have_parts && host_hooks.net_send) {
      std::snprintf(line, sizeof line, "PARTS %llu %s", ull(f), parts);
      host_hooks.net_send(line);
    }
    std::snprintf(line, sizeof line, "HASH %llu %016llx", ull(f), ull(h));
    if (host_hooks.net_send) host_hooks.net_send(line);
    if (recf) {
      std::fprintf(recf, "# frame %llu state %016llx\n", ull(f), ull(h));
      // The server gets the parts with each hash, the record with every tenth.
      if (have_parts && f % 700 == 0) std::fprintf(recf, "# parts %llu %s\n", ull(f), parts);
      std::fflush(recf);
    }
  }
}

void frame_hook() { run_script_frame(); }
void pointer_hook() { pointer_step(spt[0]); }
uint64_t state_hash_hook() { return state_hash(now()); }

// True when a shell would take the word as it stands. The empty word is refused, since unquoted it
// would vanish from the command line.
bool plain_word(const char* w) {
  if (!*w) return false;
  for (const char* p = w; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && !std::strchr("_./:=,+@%-", *p)) return false;
  return true;
}

}  // namespace

// Quotes a word for the shell. A quote inside it closes the string, adds an escaped quote and
// opens the string again, so it's becomes 'it'\''s'.
std::string record_quote(const char* word) {
  if (plain_word(word)) return word;
  std::string s = "'";
  for (const char* p = word; *p; ++p) {
    if (*p == '\'') {
      s += "'\\''";
    } else {
      s += *p;
    }
  }
  return s + "'";
}

// Sorts a script's lines into frame lines and day lines. Both kinds must come in ascending order,
// equal times allowed, because their readers use cursors that go forward only. At the first line
// it refuses it sets err and returns false; what it read up to there stays in the vectors.
bool script_read(FILE* f, const char* name, std::vector<script_line>& lines, std::vector<day_line>& days,
                 std::string& err) {
  char buf[256], msg[512];
  int line_no = 0;
  uint64_t prev = 0;
  int prev_day = -1, prev_slot = -1;
  while (std::fgets(buf, sizeof buf, f)) {
    ++line_no;
    if (buf[0] == '#' || buf[0] == '\n' || buf[0] == 0) continue;
    if (buf[0] == '@') {
      day_line d{};
      int k = std::sscanf(buf, "@%d.%d %15s %127s %d", &d.day, &d.slot, d.command, d.argument, &d.n);
      bool ok = k == 5;
      // "@5 txbuy 1 300" has no dot, so the first scan stops after the day; the second form reads
      // it with slot 0.
      if (k <= 1) {
        d.slot = 0;
        ok = std::sscanf(buf, "@%d %15s %127s %d", &d.day, d.command, d.argument, &d.n) == 4;
      }
      ok = ok && std::strcmp(d.command, "txbuy") == 0 && d.slot >= 0 && d.slot <= 7 &&
           (d.day > prev_day || (d.day == prev_day && d.slot >= prev_slot));
      if (!ok) {
        std::snprintf(msg, sizeof msg, "%s:%d: day lines are @DAY[.HOUR] txbuy PLAYER MAXFEE, HOUR 0..7, in day order\n",
                      name, line_no);
        err = msg;
        return false;
      }
      prev_day = d.day, prev_slot = d.slot;
      d.x = as_number(d.argument);
      days.push_back(d);
      continue;
    }
    script_line l{};
    unsigned long long fr = 0;
    // A line without both a frame and a command is passed over in silence.
    if (std::sscanf(buf, "%llu %15s %127s %d", &fr, l.command, l.argument, &l.n) < 2) continue;
    if (std::strcmp(l.command, "seat") == 0) {
      // The general scan took the seat's number for the argument, so the line is cleared and read
      // again in its long form. Seat 0 has no such prefix; its lines are written plain.
      l = script_line{};
      int k = std::sscanf(buf, "%llu seat %d %15s %127s %d", &fr, &l.seat, l.command, l.argument, &l.n);
      if (k < 3 || l.seat < 1 || l.seat > 2) {
        std::snprintf(msg, sizeof msg, "%s:%d: seat lines are N seat S command, S = 1..%d\n", name, line_no, 2);
        err = msg;
        return false;
      }
    }
    // Compared with the last line of any seat, as all seats share one order.
    if (fr < prev) {
      std::snprintf(msg, sizeof msg, "%s:%d: frame %llu comes after frame %llu (script lines must be in frame order)\n",
                    name, line_no, fr, ull(prev));
      err = msg;
      return false;
    }
    prev = fr;
    l.frame = fr;
    l.x = as_number(l.argument);
    lines.push_back(l);
  }
  return true;
}

// Brings the script, the queue, the seats, the record and the watches back to their state at
// program start. The hooks set by script_install stay.
void script_reset() {
  script.clear(), dscript.clear(), netq.clear();
  script_pos = dscript_pos = 0;
  for (int s = 0; s < 3; ++s) spt[s] = {}, netq_pos[s] = seat_pos[s] = 0, netq_started[s] = seat_started[s] = false;
  if (recf) std::fclose(recf);
  // Both point to the file just closed; left set, the next recorded line would be written to a
  // closed stream.
  recf = record_fp = nullptr;
  rec_dir = '.';
  dumpon_set = false, dumpon_prev = -1, dumpon_at = 0;
  nclamp = 0;
  net_glue_reset();
}

void script_install() {
  host_hooks.pointer_step = pointer_hook;
  host_hooks.script_frame = frame_hook;
  host_hooks.state_hash = state_hash_hook;
  host_hooks.screenshot = save_png_or_ppm;
  host_hooks.net_minute = net_minute;
  script_game_hooks.export_data = state_export;
  script_game_hooks.reload_data = state_reload;
}

void script_init() {
  // Ahead of the early return, because clamps work without a script too.
  for (const clamp_opt& c : clamp_list) host_clamp(c.lin, c.min);
  if (script_path.empty()) return;
  // A script or recording is text of a line per input; one far larger is none.
  constexpr uint64_t SCRIPT_MAX = 64u << 20;
  std::string why;
  FILE* f = zorbel::fopen_regular(script_path, SCRIPT_MAX, why);
  if (!f) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
  }
  std::string err;
  const bool ok = script_read(f, script_path.c_str(), script, dscript, err);
  std::fclose(f);
  if (!ok) {
    std::fputs(err.c_str(), stderr);
    std::exit(1);
  }
}

// Opens the record and writes its head: the command line, then a comment with the options a replay
// needs. If the file cannot be created the program ends, so a session does not run on unrecorded.
void host_record_open(const char* path, const char* args, int argc, char** argv) {
  recf = std::fopen(path, "w");
  if (!recf) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    std::exit(1);
  }
  record_fp = recf;
  const char* slash = std::strrchr(path, '/');
  rec_dir = slash ? std::string(path, size_t(slash - path)) : ".";
  // For "/a.rec" the part before the slash is empty, which means the root and not the current
  // folder.
  if (rec_dir.empty()) rec_dir = '/';
  std::string head = "# command:";
  // The seat's secret never reaches the record.
  for (int i = 0; i < argc; ++i) {
    head += ' ';
    if (i > 0 && std::strcmp(argv[i - 1], "--mp-key") == 0)
      head += '*';
    else if (std::strncmp(argv[i], "--mp-key=", 9) == 0)
      head += "--mp-key=*";
    else
      head += record_quote(argv[i]);
  }
  std::fprintf(recf, "%s\n", head.c_str());
  std::string opts;
  char b[160];
  if (fix_spec) opts += std::string(" --fixes=") + fix_spec;
  if (start_money_opt >= 0) std::snprintf(b, sizeof b, " --start-money=%ld", start_money_opt), opts += b;
  if (credit_line_opt == 0) opts += " --credit-line=original";
  if (credit_line_opt > 0) std::snprintf(b, sizeof b, " --credit-line=%ld", credit_line_opt), opts += b;
  if (terror_damage_opt >= 0) std::snprintf(b, sizeof b, " --terror-damage=%ld", terror_damage_opt), opts += b;
  const long* rp = rudar_prize_opt;
  if (rp[0] > 0 || rp[1] > 0 || rp[2] > 0 || rp[3] > 0) {
    std::snprintf(b, sizeof b, " --rudar-prize=%ld,%ld,%ld,%ld", rp[0] > 0 ? rp[0] : 0, rp[1] > 0 ? rp[1] : 0,
                  rp[2] > 0 ? rp[2] : 0, rp[3] > 0 ? rp[3] : 0);
    opts += b;
  }
  // Above 10 the extra entries also enter state_hash, so a replay needs the same number to arrive
  // at the recorded hashes. Up to 10 nothing is written.
  if (ad_offers_opt > 10) std::snprintf(b, sizeof b, " --ad-offers=%d", ad_offers_opt), opts += b;
  if (film_offers_opt > 10) std::snprintf(b, sizeof b, " --film-offers=%d", film_offers_opt), opts += b;
  if (auction_lots_opt > 10) std::snprintf(b, sizeof b, " --auction-lots=%d", auction_lots_opt), opts += b;
  if (fourth_speed_opt > 0) opts += " --fourth-speed";
  if (skip_intro_opt > 0) opts += " --skip-intro";
  if (fast_rooms > 0) opts += " --fast-rooms";
  if (ai_improve_opt == 1) opts += " --ai-improve=normal";
  if (ai_improve_opt == 2) opts += " --ai-improve=strong";
  // Written for yes and for no, so a replay does not depend on the default; ad-fit below is
  // handled the same way.
  opts += series_top_opt > 0 ? " --series-topicality=yes" : " --series-topicality=no";
  if (orig_scripts_opt > 0) opts += " --original-screenplays";
  opts += ad_fit_opt > 0 ? " --ad-fit=yes" : " --ad-fit=no";
  std::fprintf(recf, "# recorded session; replay with: --script %s --args \"%s\"%s on fresh game files\n", path,
               args ? args : "", opts.c_str());
  std::fflush(recf);
}

// Watches one word at a time. A new address forgets the old value and a dump still waiting; an
// address without room for two bytes is ignored.
void host_dump_on(uint32_t lin, const char* dir) {
  if (lin + 2 > MEM_SIZE) return;
  dumpon_lin = lin, dumpon_dir = dir, dumpon_set = true;
  dumpon_prev = -1, dumpon_at = 0;
}

void host_clamp(uint32_t lin, int min) {
  // A ninth clamp, or one whose word would end past memory, is ignored without a message.
  if (nclamp >= 8 || lin + 2 > MEM_SIZE) return;
  clamp_lin[nclamp] = lin, clamp_min[nclamp] = int16_t(min);
  ++nclamp;
}

// Carries out one input line for the seat that p belongs to, and returns 0, having done nothing,
// when the command is none of its own. Whether the line is due and the seat may act is for the
// caller to check.
int input_line(const script_line& l, scripted_pointer& p) {
  const char* c = l.command;
  if (std::strcmp(c, "key") == 0) {
    push_key(key_from_name(l.argument));
  } else if (std::strcmp(c, "kcode") == 0) {
    push_key(uint16_t(std::strtoul(l.argument, nullptr, 16)));
  } else if (std::strcmp(c, "mouse") == 0) {
    // The mouse takes distances, so the target is turned into one: from a reckoned 100,50 to
    // 120,40 it sends 20,-10.
    motion(p, l.x - p.x, l.n - p.y);
  } else if (std::strcmp(c, "move") == 0) {
    motion(p, l.x, l.n);
  } else if (std::strcmp(c, "pointer") == 0) {
    sys_ptr_x = l.x, sys_ptr_y = l.n;
    int32_t dx = 0, dy = 0;
    steer_motion(l.x, l.n, &dx, &dy);
    mouse_move_rel(dx, dy);
    // The record gets the target and not the motion that steer_motion gave for it, so a replay
    // steers from where its own cursor stands.
    record("%llu pointer %d %d\n", ull(now()), l.x, l.n);
    p.x = l.x, p.y = l.n;
  } else if (std::strcmp(c, "down") == 0 || std::strcmp(c, "up") == 0) {
    // Argument 2 means the right button; anything else counts as the left.
    const int bit = l.x == 2 ? 2 : 1;
    buttons(c[0] == 'd' ? mouse_buttons | bit : mouse_buttons & ~bit);
  } else if (std::strcmp(c, "click") == 0 || std::strcmp(c, "rclick") == 0 || std::strcmp(c, "goto") == 0) {
    motion(p, -400, -400);
    p.x = p.y = 0;  // the cursor is pinned to the top-left corner
    p.tx = l.x, p.ty = l.n;
    // The rest is spread over frames for pointer_step: a click at frame 100 moves at 105, presses
    // at 110 and releases at 115. A goto has button 0 and ends with the move.
    p.move_frame = now() + 5;
    p.button = c[0] == 'c' ? 1 : c[0] == 'r' ? 2 : 0;
    p.press_frame = now() + 10;
    p.release_frame = now() + 15;
  } else {
    return 0;
  }
  return 1;
}

// Carries on the click or goto that input_line planned, with at most one button change per call.
// While the mouse still has motion pending nothing happens, since a press would then come before
// the cursor had arrived.
void pointer_step(scripted_pointer& p) {
  const uint64_t f = now();
  if (p.move_frame && f >= p.move_frame && !mouse_pending_motion()) {
    // The cursor was pinned to 0,0 before, so the target is also the distance to go.
    mouse_move_rel(p.tx, p.ty);
    record("%llu move %d %d\n", ull(f), p.tx, p.ty);
    p.x = p.tx, p.y = p.ty;
    p.move_frame = 0;
  }
  if (!p.button || p.move_frame || mouse_pending_motion()) return;
  const int bit = p.button == 2 ? 2 : 1;
  if (p.press_frame) {
    if (f >= p.press_frame) {
      buttons(mouse_buttons | bit);
      p.press_frame = 0;
      // A late press takes the release along: planned for 110 and 115 but pressed at 113, the
      // button stays down until 118. Without this the game could see a press too short to notice.
      if (p.release_frame < f + 5) p.release_frame = f + 5;
    }
  } else if (f >= p.release_frame) {
    buttons(mouse_buttons & ~bit);
    p.button = 0;
    p.release_frame = 0;
  }
}

// Runs seat 0's script lines that are due, late ones included. Input is tried first, and what
// input_line does not know goes to other_command.
void run_script() {
  const bool net = host_hooks.net_game && host_hooks.net_game();
  while (script_pos < script.size() && script[script_pos].frame <= now()) {
    const script_line& l = script[script_pos++];
    // The cursor passes the other seats' lines; host_seat_input finds them with its own.
    if (l.seat != 0) continue;
    if (std::strcmp(l.command, "gone") == 0) {
      seat_goes(0, false);
      continue;
    }
    const bool input = is_input_cmd(l.command) || is_pointer_cmd(l.command);
    // host_net_send_script sends these lines to the server, and the seat's input is then taken
    // from netq. Applied here as well, they would count twice.
    if (net && input) continue;
    if (input && script_game_hooks.seat_out && script_game_hooks.seat_out(0)) {
      std::fprintf(stderr, "[script] frame %llu: seat 0 is out, %s ignored\n", ull(now()), l.command);
      continue;
    }
    if (!input_line(l, spt[0])) other_command(l);
  }
}

// One turn of seat 1 or 2: the click under way, then the network's lines, then the script's. Other
// seat numbers are ignored.
void host_seat_input(int seat, int watch_only) {
  if (seat < 1 || seat > 2) return;
  const uint64_t f = now();
  size_t& pos = seat_pos[seat];
  if (!seat_started[seat]) {
    seat_started[seat] = true;
    int dropped = 0;
    // Lines from before the seat's first turn are dropped, not caught up on: joining at frame 500
    // loses those up to 499 and still runs those of 500.
    for (; pos < script.size() && script[pos].frame < f; ++pos)
      if (script[pos].seat == seat) ++dropped;
    if (dropped)
      std::fprintf(stderr, "[script] seat %d joined at frame %llu: %d earlier line%s dropped\n", seat, ull(f), dropped,
                   dropped > 1 ? "s" : "");
  }
  pointer_step(spt[seat]);
  const bool net = host_hooks.net_game && host_hooks.net_game();
  if (net) net_inputs(seat, watch_only);
  for (; pos < script.size() && script[pos].frame <= f; ++pos) {
    const script_line& l = script[pos];
    if (l.seat != seat) continue;
    const char* c = l.command;
    const bool input = is_input_cmd(c) || is_pointer_cmd(c);
    if (std::strcmp(c, "gone") == 0) {
      seat_goes(seat, false);
    } else if (net && input) {
      continue;
    } else if (std::strcmp(c, "shot") == 0) {
      save_png_or_ppm(l.argument);
    } else if (std::strncmp(c, "peek", 4) == 0) {
      export_data();
      script_line p = l;
      // Any other word that begins with "peek" is treated as the 16-bit form. The change is made
      // on a copy, so the script itself stays as read.
      if (std::strcmp(c, "peek8") && std::strcmp(c, "peek32")) std::strcpy(p.command, "peek16");
      cmd_peek(p, seat);
    } else if (std::strcmp(c, "poke16") == 0) {
      export_data();
      cmd_poke16(l);
    } else if (std::strcmp(c, "hash") == 0) {
      std::printf("HASH seat %d frame %llu vram %016llx\n", seat, ull(f), ull(vram_hash()));
      std::fflush(stdout);
    } else if (watch_only && !is_pointer_cmd(c)) {
      std::fprintf(stderr, "[script] frame %llu: seat %d only watches, %s ignored\n", ull(f), seat, c);
    } else if (!input_line(l, spt[seat])) {
      std::fprintf(stderr, "[script] frame %llu: %s is not a command for seat %d\n", ull(f), c, seat);
    }
  }
}

// Notes in the record that the engines disagreed at a frame and saves that frame's state next to
// it. Without a record it does nothing, as there is no folder to write to.
void host_net_desync(uint64_t frame, const char* parts) {
  if (!recf) return;
  char path[4200];
  std::snprintf(path, sizeof path, "%s/state-%llu.bin", rec_dir.c_str(), ull(frame));
  // The frame lies in the past and its state may be gone; the note in the record is written either
  // way.
  const bool dumped = host_hooks.state_parts_dump && host_hooks.state_parts_dump(frame, path);
  const bool named = parts && *parts;
  std::fprintf(recf, "# desync at frame %llu%s%s%s\n", ull(frame), named ? " (" : "", named ? parts : "",
               named ? ")" : "");
  std::fflush(recf);
  if (dumped) {
    std::fprintf(stderr, "[net] the state of frame %llu: %s\n", ull(frame), path);
  } else {
    std::fprintf(stderr, "[net] the state of frame %llu is no longer kept\n", ull(frame));
  }
}

// Hands the seat's input lines to the server in one go, those of later frames too. The script's
// cursors are not moved: run_script and host_seat_input still walk these lines and skip them as
// network input.
void host_net_send_script(int seat) {
  if (!host_hooks.net_send) return;
  for (const script_line& l : script) {
    if (l.seat != seat) continue;
    if (!is_input_cmd(l.command) && !is_pointer_cmd(l.command) && std::strcmp(l.command, "gone")) continue;
    char line[200];
    // The dash keeps the number in its place; with an empty argument the number would be read as
    // the argument. net_number turns the dash back into 0.
    std::snprintf(line, sizeof line, "IN %llu %s %s %d", ull(l.frame), l.command, l.argument[0] ? l.argument : "-",
                  l.n);
    host_hooks.net_send(line);
  }
}

// The frame's work for seat 0. Network input, day lines and the script come first, as they may
// write the watched words; the clamps then correct them, and the dump trigger sees the corrected
// values.
void run_script_frame() {
  if (host_hooks.net_game && host_hooks.net_game()) net_step();
  day_lines();
  run_script();
  // Both work on emulated memory: the data segment goes there first, and comes back only when a
  // clamp may have written.
  if (nclamp || dumpon_set) export_data();
  clamps();
  dump_trigger();
  if (nclamp && use_native && script_game_hooks.reload_data) script_game_hooks.reload_data();
  // Flushed per frame, so a crash costs at most the lines of the frame under way.
  if (recf) std::fflush(recf);
}

// The number by which engines compare their games, so the ranges and their order must be the same
// in all of them. It reads emulated memory, hence the export first. Extra tables count when their
// option is above 10: 14 ad offers add 4 * 7 = 28 bytes.
uint64_t state_hash(uint64_t) {
  export_data();
  uint64_t h = zorbel::kStateHashStart;
  h = fnv64(h, uint32_t(LOADSEG + DGROUP_REL) * 16, game_image::DATA_BYTES);
  h = fnv64(h, uint32_t(LOADSEG + 0x4DA5) * 16, 29761);
  if (ad_offers_opt > 10) h = fnv64(h, ds::AD_OFFERS_EXTRA_LIN, uint32_t(ad_offers_opt - 10) * 7);
  if (film_offers_opt > 10) h = fnv64(h, ds::DEALER_EXTRA_LIN, uint32_t(film_offers_opt - 10) * 8);
  if (auction_lots_opt > 10) h = fnv64(h, ds::LOTS_EXTRA_LIN, uint32_t(auction_lots_opt - 10) * 9);
  return h;
}

// Takes one input line from the server, checks it, queues it for net_inputs and writes it into the
// record on arrival. Lines must arrive in frame order, because net_inputs stops at the first one
// that lies in the future.
void host_net_line(uint64_t frame, int seat, const char* command, const char* rest) {
  if (seat < 0 || seat > 2) return;
  script_line l{};
  l.frame = frame, l.seat = seat;
  std::snprintf(l.command, sizeof l.command, "%s", command);
  // The server's words are outside input: each number is read whole and range-checked, and a line
  // with one that does not fit is dropped, never applied with a wrapped or cut value. A key line's
  // argument is a key name, a kcode line's a key code.
  char second[32] = "";
  if (rest) std::sscanf(rest, "%127s %31s", l.argument, second);
  const bool named = !std::strcmp(l.command, "key"), coded = !std::strcmp(l.command, "kcode");
  int32_t x = 0;
  // For a command other than key and kcode the argument must be a number as well: "move 5 -" gives
  // x 5 and n 0, while "move 5x 0" is dropped.
  if (!net_number(second, &l.n) || (coded && !net_key_code(l.argument)) ||
      (!named && !coded && !net_number(l.argument, &x))) {
    std::fprintf(stderr, "[net] an input of frame %llu for seat %d with a number that does not fit (%s %.60s): dropped\n",
                 ull(frame), seat, l.command, rest ? rest : "");
    return;
  }
  l.x = x;
  try {
    netq.push_back(l);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "[net] out of memory\n");
    std::exit(1);
  }
  // The seat is named for 1 and 2 and left out for 0, the form that script_read expects.
  if (recf && (is_input_cmd(l.command) || is_pointer_cmd(l.command) || !std::strcmp(l.command, "gone"))) {
    char tail[160] = "";
    if (l.argument[0]) std::snprintf(tail, sizeof tail, " %s %d", l.argument, l.n);
    if (seat == 0) {
      std::fprintf(recf, "%llu %s%s\n", ull(frame), l.command, tail);
    } else {
      std::fprintf(recf, "%llu seat %d %s%s\n", ull(frame), seat, l.command, tail);
    }
  }
}

// Applies the seat's queued lines up to the current frame. The queue is shared, so the cursor also
// passes the lines of the other seats.
void net_inputs(int seat, int watch_only) {
  if (seat < 0 || seat > 2) return;
  const uint64_t f = now();
  const bool first = !netq_started[seat];
  // From here on net_step counts this seat's cursor when it decides how much of the queue may go.
  netq_started[seat] = true;
  for (size_t& i = netq_pos[seat]; i < netq.size() && netq[i].frame <= f; ++i) {
    const script_line& l = netq[i];
    if (l.seat != seat) continue;
    // At its first turn a joining seat skips input older than this frame; seat 0 takes its late
    // lines all the same.
    if (first && seat > 0 && l.frame < f) continue;
    if (std::strcmp(l.command, "gone") == 0) {
      seat_goes(seat, true);
      continue;
    }
    // "gone" was handled above, so it reaches a watching seat too; of the rest only pointer
    // commands pass.
    if (watch_only && !is_pointer_cmd(l.command)) continue;
    if (std::strcmp(l.command, "pointer") == 0) {
      // sys_ptr_x and sys_ptr_y follow the shown seat alone; another seat's pointer moves just its
      // own reckoning and the game's mouse.
      if (seat == host_shown_seat()) sys_ptr_x = l.x, sys_ptr_y = l.n;
      int32_t dx = 0, dy = 0;
      steer_motion(l.x, l.n, &dx, &dy);
      mouse_move_rel(dx, dy);
      spt[seat].x = l.x, spt[seat].y = l.n;
      continue;
    }
    rec_inputs = false;
    input_line(l, spt[seat]);
    rec_inputs = true;
  }
}
