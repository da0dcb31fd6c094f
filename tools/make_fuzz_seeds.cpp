// Writes a small seed corpus for each fuzz target named on the command line, made from the test
// game of the kit: make_fuzz_seeds DIR TARGET... fills DIR/TARGET/ with seed files. Targets get
// inputs in their own layout (split bytes, heads, documents), so every run starts past the checks
// that an empty corpus would spend its time on.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game_image.h"
#include "kit.h"
#include "huffbank.h"
#include "ki_set.h"
#include "settings_default.h"

namespace fs = std::filesystem;
using kit::Bytes;

namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes one(uint8_t b) { return Bytes{b}; }
Bytes text(std::string_view s) { return kit::bytes_of(s); }

// The damaged game files that once left the engine waiting without end: cut short (inside the
// directory and behind it), an entry past the end, two entries overlapping, and bits flipped all
// over.
std::vector<Bytes> damaged(const Bytes& rsc) {
  std::vector<Bytes> out;
  for (size_t n : {size_t(0), size_t(1), size_t(1000), size_t(3599), size_t(54231), size_t(100000), size_t(300000)})
    if (n < rsc.size()) out.emplace_back(rsc.begin(), rsc.begin() + ptrdiff_t(n));
  auto dir = zorbel::rsc_dir(rsc);
  if (!dir) return out;
  Bytes past = rsc, over = rsc, flipped = rsc;
  zorbel::rsc_put_entry(past, 11, {uint32_t(rsc.size() - 10), 100});
  for (int n = 0; n < zorbel::kRscEntries; ++n)
    if ((*dir)[size_t(n)].offset && (*dir)[size_t(n)].length > 8) {
      zorbel::rsc_put_entry(over, n == 11 ? 12 : 11, {(*dir)[size_t(n)].offset + 4, (*dir)[size_t(n)].length});
      break;
    }
  uint32_t x = 2463534242u;
  for (int i = 0; i < 4096; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    flipped[x % flipped.size()] ^= uint8_t(1u << (x >> 29));
  }
  for (auto* b : {&past, &over, &flipped}) out.push_back(*b);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR TARGET... (writes seed inputs into DIR/TARGET)\n");
    return 2;
  }
  kit::TestGame g = kit::build_test_game();
  Bytes s1 = g.source1.image(), s2 = g.source2.image();
  Bytes exe = kit::make_game_exe(g.data);
  Bytes ini = text(zorbel::settings_default_text());
  // Resources of the test game small enough for the decoders' size limits.
  std::vector<Bytes> small;
  for (const auto* rsc : {&g.source1, &g.source2})
    for (const auto& [n, b] : rsc->res)
      if (b.size() >= 8 && b.size() <= 0x4000 && small.size() < 6) small.push_back(b);
  Bytes save = g.source1.res.count(43) ? g.source1.res.at(43) : Bytes{};
  // The building's frames: a head, then the start savegame's floors and figures.
  auto building = [&](Bytes head) {
    if (save.size() < kit::kSaveFloors + 14 * 122) return head;
    const auto floors = save.begin() + ptrdiff_t(kit::kSaveFloors);
    head.insert(head.end(), floors, floors + 14 * 122);
    const auto figures = floors - 2 - 12 - 6 * 30;
    head.insert(head.end(), figures, figures + 6 * 30);
    return head;
  };
  // A picture set of two pictures, one of them with its own runs.
  kit::KiSet ki;
  ki.pics = {{100, 0, kit::Pic{3, 2, {1, 2, 2, 3, 3, 3}}, {}, {}}, {101, 4, kit::Pic{9, 1, Bytes(9, 7)}, {}, {}}};
  // The fuzz tape maker's input: the growth, then two of the kit's tapes as width, height, pixels.
  const std::vector<kit::Pic> dealer = kit::test_dealer_tape_pics();
  auto tapes = [&](uint8_t k, size_t base, size_t lend) {
    Bytes out{k};
    for (size_t i : {base, lend}) {
      out.push_back(uint8_t(dealer[i].w)), out.push_back(uint8_t(dealer[i].h));
      out.insert(out.end(), dealer[i].pix.begin(), dealer[i].pix.end());
    }
    return out;
  };
  Bytes masked = {0x82, 0x85, 1, 2, 3, 4, 'H' ^ 1, 'E' ^ 2, 'L' ^ 3, 'L' ^ 4, 'O' ^ 1};

  // The data image: as --write-data writes it (segment words relocated), and all zeros.
  Bytes image(g.data.bytes.begin(), g.data.bytes.end());
  image.resize(kit::kDataImageSize);
  for (uint32_t r : game_image::DATA_RELOCS) {
    const uint16_t w = uint16_t(image[r] | image[r + 1] << 8) + game_image::LOAD_SEG;
    image[r] = uint8_t(w), image[r + 1] = uint8_t(w >> 8);
  }

  std::map<std::string, std::vector<Bytes>> seeds = {
      {"fuzz_cp437", {text("Zorbel \x81\x84\x94 TV \xE1"), text("plain")}},
      {"fuzz_dos_rsc", {cat({one(0x80), s1, s2}), cat({one(0x81), Bytes(s1.begin(), s1.begin() + 700), s2})}},
      {"fuzz_saves", {cat({one(0x80), s1, s2}), cat({one(0x81), s2, s1})}},
      {"fuzz_rsc", {s1, s2}},
      {"fuzz_rtl_res", {cat({one(0x81), s1}), cat({one(0x02), s1, s2})}},
      {"fuzz_room_plan", {cat({one(0), s1}), cat({one(5), s1}), cat({one(9), s2})}},
      {"fuzz_mz_loader", {exe, image, Bytes(kit::kDataImageSize, 0)}},
      {"fuzz_building_frames", {building({12, 2, 3, 9, 2, 0x21, 185, 100}), building({30, 5, 7, 6, 0, 0x1C, 40, 60})}},
      {"fuzz_ki_set", {ki.file()}},
      // The computer players: a byte per field, two patterns of state.
      {"fuzz_ai_players", {Bytes(1200, 0x37), Bytes(1200, 0xC5)}},
      // A click: room (by its place in the target's list: 13 the transmitter map, 6 the dealer), mode,
      // cursor, seats, then a byte per record field.
      {"fuzz_room_clicks", {cat({Bytes{13, 1, 50, 20, 0, 0, 0}, Bytes(900, 0x37)}),
                            cat({Bytes{6, 1, 100, 80, 0, 0, 0}, Bytes(900, 0xC5)})}},
      {"fuzz_ki_make_inputs",
       {cat({one(0), kit::encode_bank({kit::Pic{3, 2, {1, 2, 2, 3, 3, 3}}, kit::Pic{4, 1, Bytes(4, 9)}})}),
        cat({one(1), text("P6\n2 1\n255\n"), Bytes(6, 200)})}},
      {"fuzz_savegame", {cat({one(0), save}), cat({one(3), save})}},
      {"fuzz_mp_savegame", {cat({one(0), save}), cat({one(1), save})}},
      {"fuzz_settings_file", {ini, text("[display]\nfullscreen = yes\n"), text("\xEF\xBB\xBFtop = 1\r\n[game]\r\n")}},
      {"fuzz_settings", {cat({one(0x05), one(1), ini}), cat({one(0x0A), one(2), text("[display]\r\nscale = 4\r\n")})}},
      {"fuzz_settings_check",
       {text("{\"values\":{\"display\":{\"scale\":\"4\",\"fullscreen\":true},\"game\":{\"fixes\":\"a, b\"}}}"), ini}},
      {"fuzz_json", {text("{\"a\":[1,2.5,\"x\",null,true],\"b\":{\"c\":-9223372036854775808}}")}},
      {"fuzz_json_ordered", {text("{\"values\":{\"display\":{\"scale\":\"4\"}}}")}},
      {"fuzz_mod_json", {text("{\"name\":\"A pack\",\"requires\":[\"b\"],\"version\":1}"), text("{}")}},
      {"fuzz_http_request",
       {text("GET /api/hello\nHost: 127.0.0.1\nX-UI-Lang: en\n\n"),
        text("PUT /api/settings?test=1\nHost: localhost:8641\nX-UI-Lang: de\nOrigin: http://localhost:8641\n\n"
             "{\"values\":{\"display\":{\"scale\":\"2\"}}}"),
        text("GET /api/sprite/3/0.png?x=%41&y\nHost: [::1]:8641\nSec-Fetch-Site: same-origin\n\n"),
        text("GET /index.html\nHost: 127.0.0.1\n\n")}},
      {"fuzz_hub_rooms",
       {text("203.0.113.7, 10.0.0.2\n{\"t\": \"join\", \"create\": 1}"),
        text("[2001:db8::1]:443\n{\"t\": \"join\", \"room\": \"ABCDEF\"}"), text("x, 203.0.113.9\n{\"t\":\"join\"}")}},
      {"fuzz_mp_head",
       {text("GET /lobby HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nX-Forwarded-For: 203.0.113.7\r\n\r\n")}},
      {"fuzz_mp_frame", {cat({one(2), masked}), cat({one(1), text(std::string_view("\x05\0\0\0HELLO", 9))})}},
      // Screenplay 25 (first byte 1), English, a roomy destination: an empty block and one with a
      // description of its own, an empty role and bytes after the 16th text.
      {"fuzz_origscripts_texts", {cat({Bytes{1, 1, 255}, Bytes(16, 0)}),
                                  cat({Bytes{2, 0, 40, 3, 'O', 'w', 'n', 0}, Bytes(14, 0), Bytes{0xAB, 0xCD}})}},
      // Tape 1 of the kit's dealer bank grown by one row in tape 3's colours; a hand-made pair.
      {"fuzz_tape_maker", {tapes(1, 0, 2), cat({Bytes{3, 16, 30}, Bytes(480, 6), Bytes{16, 30}, Bytes(480, 3)})}},
      {"fuzz_saverules",
       {text("fixes=classic speed4=1 aiimp=2 credit=500000 terror=-1 rudar=0,0,0,0 offers=17 filmoffers=12 lots=20 "
             "sertop=1 scripts=1 adfit=0"),
        text("fixes=intruder,trendy lots=99999999999999999999 offers=+11 rudar=5,,-1")}},
      {"fuzz_net_client",
       {text("WAIT seat 2 is away (30 s)"), text("LEFT 0 gone"), text("B 105\n100 2 key 14\n103 1 pointer 5 6"),
        text("LEAD 30 7"), text("RESUMED 70"), text("PING 1.5")}},
      {"fuzz_mp_lines", {text("HELLO 0 2 humans=1,2\nGO\nB 70\nBYE\n"), text("\x01WELCOME seat 0 of 2\n")}},
      // The lobby's messages, the LAN answers, a network game's record and a start.
      {"fuzz_lobby_messages",
       {text("\x00{\"t\":\"join\",\"name\":\"H\",\"key\":\"hostkey\"}\n\x01{\"t\":\"join\",\"name\":\"G\"}\n"
             "\x01{\"t\":\"me\",\"ready\":true}\n\x00{\"t\":\"settings\",\"settings\":{\"difficulty\":3}}\n"
             "\x00{\"t\":\"mod\",\"hash\":\"ab\",\"data\":\"xyz\"}\n\x01{\"t\":\"getmod\"}\n\x00{\"t\":\"start\"}\n")}},
      {"fuzz_lobby_client",
       {text("{\"t\":\"state\",\"phase\":\"lobby\",\"you\":2,\"players\":[{\"id\":1,\"host\":true,\"station\":1}],"
             "\"settings\":{\"mods\":\"00000000000000aa\"},\"save\":{\"hash\":\"ab\",\"meta\":{\"game\":\"g\","
             "\"file\":\"tag-002.qlmmp\"}}}\n{\"t\":\"mod\",\"hash\":\"00000000000000aa\",\"data\":\"eJwDAAAAAAE=\"}\n"
             "{\"t\":\"error\",\"code\":\"busy\",\"msg\":\"x\"}\n"),
        text("{\"t\":\"go\",\"seat\":1,\"humans\":\"1,2\",\"names\":[\"Ann\",\"Fz\",\"\"],\"seed\":77,\"game\":\"g\","
             "\"key\":\"0123456789abcdef0123456789abcdef\",\"settings\":{\"fixes\":\"all\"}}\n{\"t\":\"go\"}\n")}},
      {"fuzz_lan_answers",
       {text("\x00{\"t\":\"game\",\"name\":\"Ann\",\"port\":7640,\"version\":\"v\",\"hosts\":[\"0.0.0.0\"],\"players\":1}\n"
             "\x03{\"t\":\"game\",\"name\":\"Ann\",\"port\":7640,\"version\":\"v\"}\n")}},
      {"fuzz_mp_saves",
       {text("{\"game\":\"g\",\"packs\":[\"a\"],\"settings\":{\"fixes\":\"all\"},\"created\":\"2026-10-11 20:00\"}"),
        cat({text("QLMMPSV1"), Bytes{26, 0, 0, 0}, text("{\"day\": 2, \"humans\": []}  ")})}},
      // The AI downloads table as a deployment writes it, and one of another shape.
      {"fuzz_ki_table",
       {text("{\"endpoint\":\"http://127.0.0.1:9/ki\",\"models\":{\"a\":{\"author\":\"x\",\"model\":{\"path\":"
             "\"a.onnx\",\"size\":12,\"sha\":\"00\"}}}}"),
        text("{\"models\":[1,2],\"runtime\":{\"linux/x86_64\":{\"size\":-1}}}")}},
      // The expected size in KiB, then a gzip stream: empty, and "hello" in a stored block.
      {"fuzz_ki_unpack",
       {Bytes{1, 0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Bytes{1, 0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 1, 5, 0, 0xfa, 0xff, 'h', 'e', 'l', 'l', 'o', 0x86, 0xa6, 0x10,
              0x36, 5, 0, 0, 0}}},
      // "@" is the journal's folder, "%" a folder beside it.
      {"fuzz_save_journal",
       {text("@/settings.ini.999999999-1.next\n@/settings.ini\n"),
        text("%/kept.1-1.next\n%/kept\n@/x/../settings.ini.999999999-1.next\n@/x/../settings.ini\n")}},
      // The exit (a status or a signal; waited, state), then the log.
      {"fuzz_engine_log",
       {cat({Bytes{0, 1}, text("[start] game folder /g\n[net] seat 1 left\nend: the host left\n")}),
        cat({Bytes{0x8B, 3}, text("Divide error at 1234:0010\nhalt: stopped\n")})}},
      // From the relay (websocket frames, a ping among them) or from the engine (length-prefixed).
      {"fuzz_relay_bridge",
       {cat({one(0), Bytes{0x89, 0, 0x81, 5, 'H', 'E', 'L', 'L', 'O', 0x01, 2, 'B', ' ', 0x80, 2, '7', '0'}}),
        cat({one(1), text(std::string_view("\x05\0\0\0HELLO\x04\0\0\0B 70", 17))})}},
      {"fuzz_game_command",
       {text("{\"t\":\"go\",\"seat\":0,\"humans\":\"1,2\",\"names\":[\"Ann\",\"Bob\",\"\"],\"seed\":77,\"game\":\"g\","
             "\"key\":\"0123456789abcdef0123456789abcdef\",\"settings\":{\"fixes\":\"all\",\"difficulty\":2}}")}},
  };
  for (const Bytes& d : damaged(s1)) {
    seeds["fuzz_rsc"].push_back(d);
    seeds["fuzz_rtl_res"].push_back(cat({Bytes{0, 0, 0, 12, 0, 10, 0, 0}, d}));
    seeds["fuzz_rtl_res"].push_back(cat({Bytes{1, 128, 128, 12, 0, 10, 0, 0}, d, s2}));
    seeds["fuzz_dos_rsc"].push_back(cat({one(0x81), d, s2}));
  }
  for (const Bytes& d : damaged(s2)) seeds["fuzz_dos_rsc"].push_back(cat({one(0x80), s1, d}));
  // The game program and the data image damaged the same ways: cut inside the header, inside the
  // data part and one byte short, and bits flipped all over.
  for (const Bytes* b : {&exe, &image}) {
    for (size_t n : {size_t(0), size_t(2), size_t(27), size_t(512), b->size() / 2, b->size() - 1})
      if (n < b->size()) seeds["fuzz_mz_loader"].emplace_back(b->begin(), b->begin() + ptrdiff_t(n));
    Bytes flipped = *b;
    uint32_t x = 88172645u;
    for (int i = 0; i < 512; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      flipped[x % flipped.size()] ^= uint8_t(1u << (x >> 29));
    }
    seeds["fuzz_mz_loader"].push_back(flipped);
  }

  for (int i = 2; i < argc; ++i) {
    std::string name = argv[i];
    auto it = seeds.find(name);
    // Any other target: the small resources, which the picture, sound and text decoders read.
    const std::vector<Bytes>& list = it != seeds.end() ? it->second : small;
    fs::path dir = fs::path(argv[1]) / name;
    std::error_code ec;
    fs::create_directories(dir, ec);
    int k = 0;
    for (const auto& b : list)
      if (!kit::write_file(dir / ("seed-" + std::to_string(k++)), b)) {
        std::perror((dir / "seed").c_str());
        return 1;
      }
  }
  return 0;
}
