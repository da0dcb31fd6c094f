// A left click on any room, room mode, cursor point and seat, over any trade-room records: the
// transmitter slots, the dealer's offers, the auction lots, the case, the screenplay offers and
// lists, the studios and the dragged items. Each byte is taken into the range its field has in the
// game's data; the click must end without a host fault. The game routines this build has no native
// for, the drawing and the game loop's room changes only take the time of a call.
#include <cstdint>

#include "rtl/heap.h"
#include "game_fuzz.h"
#include "../../engine/game/driver_ticks.h"
#include "game/records.h"
#include "stubs/routine_addrs.h"

using namespace gamefuzz;

namespace {

// The rooms with a click handler, the pause and box rooms, and one without.
constexpr int16_t kRooms[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 25, 31, 58, 61, 62, 63, 64, 65, 66,
                              -1, -3, -4, -5, 7};

// 0, a film or a series + 1000, and now and then one taken from the shelf in this visit.
int16_t programme(Input& in) {
  switch (in.next() % 4) {
    case 0: return 0;
    case 1: return int16_t(in.in(1, 199));
    case 2: return int16_t(1000 + in.in(1, 49));
    default: return int16_t(10000 + in.in(1, 199));
  }
}

void put_records(Input& in) {
  for (int p = 1; p <= 3; ++p)
    for (int s = 1; s <= 32; ++s) {
      const uint16_t at = uint16_t(ds::transmitter_slot.at(p) + 14 * s);
      dg_set_dword(at, uint32_t(in.in(0, 50) * 10000));
      dg_set_dword(uint16_t(at + 4), in.next() % 3 == 0 ? uint32_t(in.in(1, 250) * 1000) : 0);
      dg_set_word(uint16_t(at + 8), uint16_t(in.in(0, 167)));
      dg_set_word(uint16_t(at + 10), uint16_t(in.in(0, 108)));
      dg_set_word(uint16_t(at + 12), uint16_t(in.in(0, 2)));
    }
  for (int k = 0; k < 2; ++k) dg_set_dword(ds::tx_offers.at(k), in.next() & 1 ? uint32_t(-1) : uint32_t(in.in(0, 90) * 5000));
  dg_set_word(ds::tx_selected, uint16_t(in.in(0, 33)));
  dg_set_word(ds::tx_shown, uint16_t(in.in(1, 3)));
  for (uint16_t i = 1; i <= 10; ++i) {
    const uint32_t o = rec_dealer_offer(i);
    far_set_word(o, 0, uint16_t(in.next() & 1 ? in.in(1, 199) : 1000 + in.in(1, 49)));
    far_set_far(o, 2, uint32_t(in.in(0, 200) * 1000));
    far_set_byte(o, 7, uint8_t(in.next() & 1 ? -100 + in.in(0, 5) : in.in(0, 5)));
  }
  for (uint16_t l = 1; l <= 10; ++l) {
    const uint32_t lot = rec_lot(l);
    const int16_t id = programme(in);
    far_set_word(lot, 0, uint16_t(id >= 10000 ? 0 : id));
    far_set_far(lot, 2, uint32_t(in.in(0, 200) * 1000));
    far_set_byte(lot, 6, uint8_t(in.in(0, 3)));
    far_set_byte(lot, 7, uint8_t(in.in(0, 3)));
  }
  const int count = in.in(0, 10);
  dg_set_word(ds::case_count, uint16_t(count));
  for (int k = 0; k < 10; ++k) {
    const int16_t id = programme(in);
    dg_set_word(ds::case_items.at(k), uint16_t(id >= 10000 ? id - 10000 : id));
  }
  dg_set_word(ds::drag_item, uint16_t(programme(in)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start = [] {
    gfix::setup_game();
    rtl_heap_install();  // as the engine's start leaves it: loads unpack into the game's heap
    gfix::start_maps();
    // The driver's timer moves the tick word, which the game's draws are seeded from.
    kitsnd::driver_ticking();
    // Routines this build lacks, the drawing and texts, and the game loop's room changes (which load
    // rooms from the game's files) only take time.
    quiet_routines({0x0054, 0x0DDD, 0x105E, 0x14E1, 0x26A7, 0x2B74});
    // The game clock's start and stop set the music driver's timer, which the fixture does not load.
    native_plant(rt::game_clock_start.seg, rt::game_clock_start.off, quiet, 1);
    native_plant(rt::game_clock_stop.seg, rt::game_clock_stop.off, quiet, 1);
    // The new-game screen's name entry reads the keyboard through the BIOS, which the fixture lacks.
    native_plant(rt::ui_input_text.seg, rt::ui_input_text.off, quiet, 1);
    dg_set_byte(ds::computer_stations.at(0), 2);
    dg_set_byte(ds::computer_stations.at(1), 3);
    return Start::take();
  }();
  if (size < 8) return 0;
  start.restore();
  Input in{data, size};
  dg_set_word(ds::current_room, uint16_t(kRooms[in.next() % std::size(kRooms)]));
  dg_set_word(ds::room_mode, uint16_t(in.in(-1, 12)));
  dg_set_word(ds::cursor_x, uint16_t(in.in(0, 319)));
  dg_set_word(ds::cursor_y, uint16_t(in.in(0, 199)));
  dg_set_word(ds::current_player, uint16_t(in.in(1, 3)));
  dg_set_word(ds::room_owner, uint16_t(in.in(1, 3)));
  dg_set_word(ds::pause_request, in.next() & 1);
  put_records(in);
  ui_on_left_click();
  return 0;
}
