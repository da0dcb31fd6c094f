// x86-vectors: runs hardware-captured single-instruction test vectors through the interpreter.
// Usage: x86-vectors [-v] FOLDER|FILE...   Last line: "N passed, M failed, K skipped".
// A folder is read whole (its *.json.gz and *.json files but index.json); a file takes its flags
// mask from the index.json beside it. Flags are compared under that mask (the other bits are the
// processor's undefined ones). The bare interpreter runs each vector: no routine is dispatched to
// native code. A halt (cpu_halt: its message on stderr, status 3) ends the run as that vector's
// failure: an exit handler names the vector and prints the totals so far. Instructions our CPU
// defines otherwise than the 8086 are skipped by rules over the vector's inputs (vectors/rules.cpp).
// The vectors' memory wraps at 1 MB; ours goes on into the high memory area. The runner maps one
// onto the other: the HMA starts as a copy of the first 64 KB, and a byte the instruction changed
// there counts as written to its wrapped address.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/dispatch.h"
#include "core/events.h"
#include "core/interp.h"
#include "core/machine.h"
#include "vectors/rules.h"

namespace fs = std::filesystem;

namespace {

// --- a small JSON reader: enough for the vector files (objects, arrays, strings, integers) ---
struct Json {
  enum Kind { Null, Num, Str, Arr, Obj } kind = Null;
  long long num = 0;
  std::string str;
  std::vector<Json> arr;
  std::vector<std::pair<std::string, Json>> obj;
  const Json* get(std::string_view key) const {
    for (const auto& [k, v] : obj)
      if (k == key) return &v;
    return nullptr;
  }
};

struct Parser {
  const char* p;
  const char* end;
  bool ok = true;
  void ws() {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  }
  bool eat(char c) {
    ws();
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
  std::string string() {
    std::string s;
    if (!eat('"')) {
      ok = false;
      return s;
    }
    while (p < end && *p != '"') {
      if (*p == '\\' && p + 1 < end) {
        ++p;
        switch (*p) {
          case 'n': s += '\n'; break;
          case 't': s += '\t'; break;
          case 'u': s += '?'; p += 4; break;
          default: s += *p; break;
        }
        ++p;
      } else {
        s += *p++;
      }
    }
    ++p;
    return s;
  }
  Json value() {
    Json j;
    ws();
    if (p >= end) {
      ok = false;
      return j;
    }
    if (*p == '{') {
      ++p;
      j.kind = Json::Obj;
      if (eat('}')) return j;
      do {
        std::string k = string();
        if (!eat(':')) ok = false;
        j.obj.emplace_back(std::move(k), value());
      } while (ok && eat(','));
      if (!eat('}')) ok = false;
    } else if (*p == '[') {
      ++p;
      j.kind = Json::Arr;
      if (eat(']')) return j;
      do j.arr.push_back(value());
      while (ok && eat(','));
      if (!eat(']')) ok = false;
    } else if (*p == '"') {
      j.kind = Json::Str;
      j.str = string();
    } else if (*p == '-' || (*p >= '0' && *p <= '9')) {
      j.kind = Json::Num;
      char* e;
      j.num = std::strtoll(p, &e, 10);
      p = e;
    } else if (end - p >= 4 && std::string_view(p, 4) == "null") {
      p += 4;
    } else {
      ok = false;
    }
    return j;
  }
};

bool read_file(const fs::path& path, std::string& out) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[1 << 16];
  int n;
  out.clear();
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  bool good = n == 0;
  gzclose(f);
  return good;
}

bool parse(const std::string& text, Json& out) {
  Parser ps{text.data(), text.data() + text.size()};
  out = ps.value();
  return ps.ok;
}

struct RegSlot {
  const char* name;
  uint16_t* p;
};
const RegSlot reg_slots[] = {{"ax", &R.AX}, {"bx", &R.BX}, {"cx", &R.CX}, {"dx", &R.DX}, {"cs", &R.CS},
                             {"ss", &R.SS}, {"ds", &R.DS}, {"es", &R.ES}, {"sp", &R.SP}, {"bp", &R.BP},
                             {"si", &R.SI}, {"di", &R.DI}, {"ip", &R.IP}};

struct Totals {
  long passed = 0, failed = 0, skipped = 0;
};

bool verbose;
Totals totals;

// The vector inside interp_step, for the exit handler: a halt ends the process from there.
struct Running {
  const std::string* file_key = nullptr;
  size_t index = 0;
  const std::string* name = nullptr;
} running;

void halted_at_exit() {
  if (!running.file_key) return;
  std::printf("FAIL %s#%zu %s: halted\n", running.file_key->c_str(), running.index, running.name->c_str());
  std::printf("%ld passed, %ld failed, %ld skipped\n", totals.passed, totals.failed + 1, totals.skipped);
  std::fflush(stdout);
}

// A vector's "ram": [address, byte] pairs.
bool byte_list(const Json& ram) {
  for (const Json& b : ram.arr)
    if (b.kind != Json::Arr || b.arr.size() != 2 || b.arr[0].kind != Json::Num || b.arr[1].kind != Json::Num)
      return false;
  return ram.kind == Json::Arr;
}

void run_test(const std::string& file_key, size_t index, const Json& t, uint16_t mask, Totals& tot) {
  const Json* name = t.get("name");
  const Json* init = t.get("initial");
  const Json* fin = t.get("final");
  std::string nm = name ? name->str : "?";
  if (!init || !fin || !init->get("regs") || !init->get("ram") || !fin->get("regs") || !fin->get("ram") ||
      !byte_list(*init->get("ram")) || !byte_list(*fin->get("ram"))) {
    std::printf("FAIL %s#%zu %s: malformed test\n", file_key.c_str(), index, nm.c_str());
    tot.failed += 1;
    return;
  }
  // A fresh machine each time: only the bytes the test names, everything else zero.
  static std::vector<uint32_t> touched;
  for (uint32_t a : touched) M[a] = 0;
  touched.clear();
  R = cpu_regs{};
  for (const RegSlot& s : reg_slots)
    if (const Json* v = init->get("regs")->get(s.name)) *s.p = uint16_t(v->num);
  if (const Json* f = init->get("regs")->get("flags")) set_flags(uint16_t(f->num));
  for (const Json& b : init->get("ram")->arr) {
    uint32_t a = uint32_t(b.arr[0].num) & 0xFFFFF;
    M[a] = uint8_t(b.arr[1].num);
    touched.push_back(a);
  }
  std::memcpy(M + 0x100000, M, MEM_SIZE - 0x100000);
  static uint8_t hma_before[MEM_SIZE - 0x100000];
  std::memcpy(hma_before, M, sizeof hma_before);
  if (const char* why = vector_skip_reason()) {
    tot.skipped += 1;
    if (verbose) std::printf("skip %s#%zu %s: %s\n", file_key.c_str(), index, nm.c_str(), why);
    return;
  }
  cpu_regs before = R;
  uint16_t before_flags = get_flags();
  running = {&file_key, index, &nm};
  interp_step();
  running = {};
  if (std::memcmp(M + 0x100000, hma_before, sizeof hma_before) != 0)
    for (uint32_t a = 0; a < sizeof hma_before; ++a)
      if (M[0x100000 + a] != hma_before[a]) M[a] = M[0x100000 + a];

  std::string why;
  char line[160];
  for (const RegSlot& s : reg_slots) {
    const Json* v = fin->get("regs")->get(s.name);
    uint16_t want = v ? uint16_t(v->num) : uint16_t(*(s.p - &R.AX + &before.AX));
    if (*s.p != want) {
      std::snprintf(line, sizeof line, " %s=%04X want %04X", s.name, *s.p, want);
      why += line;
    }
  }
  const Json* fv = fin->get("regs")->get("flags");
  const Json* f0 = init->get("regs")->get("flags");
  uint16_t want_flags = fv ? uint16_t(fv->num) : f0 ? uint16_t(f0->num) : before_flags;
  uint16_t got_flags = get_flags();
  if ((got_flags ^ want_flags) & mask) {
    std::snprintf(line, sizeof line, " flags=%04X want %04X (mask %04X)", got_flags, want_flags, mask);
    why += line;
  }
  for (const Json& b : fin->get("ram")->arr) {
    uint32_t a = uint32_t(b.arr[0].num) & 0xFFFFF;
    if (M[a] != uint8_t(b.arr[1].num)) {
      std::snprintf(line, sizeof line, " [%05X]=%02X want %02X", a, M[a], uint8_t(b.arr[1].num));
      why += line;
    }
  }
  if (why.empty()) {
    tot.passed += 1;
  } else {
    tot.failed += 1;
    std::printf("FAIL %s#%zu %s:%s\n", file_key.c_str(), index, nm.c_str(), why.c_str());
  }
}

bool run_file(const fs::path& file, Totals& tot) {
  std::string idx_text, text;
  Json idx, tests;
  fs::path index = file.parent_path() / "index.json";
  std::FILE* f = std::fopen(index.c_str(), "rb");
  if (f) {
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) idx_text.append(buf, n);
    std::fclose(f);
  }
  uint16_t mask = 0xFFFF;
  std::string fname = file.filename().string();
  if (parse(idx_text, idx))
    if (const Json* e = idx.get(fname))
      if (const Json* m = e->get("flags_mask")) mask = uint16_t(m->num);
  if (!read_file(file, text) || !parse(text, tests) || tests.kind != Json::Arr) {
    std::fprintf(stderr, "x86-vectors: cannot read %s\n", file.c_str());
    return false;
  }
  std::string key = fname.substr(0, fname.find(".json"));
  for (size_t i = 0; i < tests.arr.size(); ++i) run_test(key, i, tests.arr[i], mask, tot);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The bare CPU, as machine_init leaves it: no BIOS behind an INT or a stub (a vector whose
  // interrupt reached the BIOS segment fails on the registers, the real CPU having jumped there).
  machine_init();
  hw_reset();
  // The bare interpreter: a call onto a routine's address runs the vector's bytes there.
  use_native = 0;
  std::atexit(halted_at_exit);
  Totals& tot = totals;
  bool ok = true;
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-v") {
      verbose = true;
      continue;
    }
    ++inputs;
    fs::path p(a);
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(p, ec))
        if (std::string n = e.path().filename().string();
            (n.ends_with(".json.gz") || n.ends_with(".json")) && n != "index.json")
          files.push_back(e.path());
      std::sort(files.begin(), files.end());
      if (files.empty()) {
        std::fprintf(stderr, "x86-vectors: no vector files in %s\n", p.c_str());
        ok = false;
      }
      for (const auto& f : files) ok &= run_file(f, tot);
    } else {
      ok &= run_file(p, tot);
    }
  }
  if (inputs == 0) {
    std::fprintf(stderr, "usage: x86-vectors [-v] FOLDER|FILE...\n");
    return 2;
  }
  std::printf("%ld passed, %ld failed, %ld skipped\n", tot.passed, tot.failed, tot.skipped);
  return ok && tot.failed == 0 ? 0 : 1;
}
