// The test game's music: detection module (99), driver (98, and 95 as the same code) and songs.
#include <stdexcept>

#include "embed.h"
#include "kit.h"
#include "packing.h"

ZORBEL_EMBEDDED(kit_snd_driver)
ZORBEL_EMBEDDED(kit_snd_detect)
ZORBEL_EMBEDDED(kit_snd_detect_no_fm)
ZORBEL_EMBEDDED(kit_snd_caller)

namespace kit {

namespace {
Bytes copy(std::span<const unsigned char> b) { return Bytes(b.begin(), b.end()); }
}  // namespace

Bytes snd_driver_module() { return copy(kit_snd_driver()); }
Bytes snd_detect_module(bool fm) { return copy(fm ? kit_snd_detect() : kit_snd_detect_no_fm()); }
Bytes snd_caller_program() { return copy(kit_snd_caller()); }

std::vector<SongEvent> song_tune(int song) {
  std::vector<SongEvent> t = {
      // one voice: both operators, a plain organ sound
      {0, 0x20, 0x01}, {0, 0x40, 0x10}, {0, 0x60, 0xF0}, {0, 0x80, 0x77},
      {0, 0x23, 0x01}, {0, 0x43, 0x00}, {0, 0x63, 0xF0}, {0, 0x83, 0x77}, {0, 0xC0, 0x00},
      // three notes; the last one's frequency byte is the song's number
      {0, 0xA0, 0x41}, {0, 0xB0, 0x32}, {10, 0xB0, 0x12},
      {2, 0xA0, 0x81}, {0, 0xB0, 0x32}, {10, 0xB0, 0x12},
      {2, 0xA0, uint8_t(song)}, {0, 0xB0, 0x31}, {10, 0xB0, 0x11},
  };
  return t;
}

Bytes song_bytes(int song) {
  Bytes b;
  for (const SongEvent& e : song_tune(song)) b.insert(b.end(), {e.delay, e.reg, e.value});
  b.insert(b.end(), {0xFF, 0, 0});
  return b;
}

void add_sound(TestGame& g) {
  g.source1.set(99, snd_detect_module(true));
  g.source1.set(98, snd_driver_module());
  g.source1.set(95, snd_driver_module());
  for (int s : kSongs) g.source1.set(s, lzw_encode(song_bytes(s)));
}

}  // namespace kit
