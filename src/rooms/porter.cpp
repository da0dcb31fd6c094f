// The porter's gossip about the day's event.
#include <cstdint>

#include "core/clock.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

// Alternates between two clicks: the first has the porter say a line chosen by the event's kind
// and target, the second ends it and returns the room to mode 0.
constexpr int16_t kBailiff = 3, kNobodyInParticular = 8;

// The manager name of station p (far pointer at +0 of its record).
uint32_t manager_name(uint16_t p) { return dg_far(ds::player_record.at(p)); }

}  // namespace

void room_porter_click() {
  native_prologue_a("room_porter_click", 83);
  if (dg_word(ds::room_mode) != 0) {
    call(rt::gossip_say, 1, 0, 0);
    dg_set_word(ds::room_mode, 0);
    return;
  }
  const uint32_t rec = dg_far(ds::current_player_record);
  const uint32_t me = host_read32(seg_of(rec), off_of(rec));
  const int16_t kind = dg_s16(ds::npc_event_kind), target = dg_s16(ds::raid_target);
  // The default is text 317 with the player's own manager name. A kBailiff event with target 5
  // matches no case below and keeps it.
  uint16_t words[4] = {off_of(me), seg_of(me), 0, 0};
  uint16_t n = 2, text = 317;
  if (kind == kBailiff) {
    if (target == dg_s16(ds::current_player)) {
      text = 314;
    } else if (target == kNobodyInParticular) {
      text = 316;
    } else if (target < 4) {
      // Only this text takes a second name, hence four words instead of two.
      text = 315;
      const uint32_t other = manager_name(uint16_t(target));
      words[2] = off_of(other), words[3] = seg_of(other), n = 4;
    }
  }
  const uint32_t said = str_format_words(dg_far(ds::game_texts.at(text)), words, n);
  call(rt::gossip_say, 0, off_of(said), seg_of(said));
  dg_set_word(ds::room_mode, 1);
}
