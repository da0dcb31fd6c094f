// The save/load screen (room 58): ten named slots, the boxes that lead to them, saving under a
// typed name and loading from the office or the start-up's setup screen.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/fixes.h"
#include "game/savegame.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

// The cursor shapes pushed around slow work: a path that pushes kBusy pushes kNormal again before
// it ends.
constexpr uint16_t kBusy = 3, kNormal = 0;
// The names have the resource kNamesRes itself, and slot n is saved and loaded as kNamesRes + n,
// so slot 1 is the next number up.
constexpr uint16_t kNamesRes = SAVE_RES_NAMES, kNamesSize = 400, kNameCells = 10;
constexpr int16_t kCreate = 36, kLeave = 37, kSave = 57, kLoad = 58;
constexpr int16_t kSetupScreen = 1, kRunning = 3;
constexpr int kNameBytes = 41;
// Values of room_mode. kInsertDisk leads to kNotFound or kChoice, kNotFound to kChoice or
// kLoading, and kChoice to kSaving or kLoading, where clicks on the slots count.
enum : uint16_t { kNone = 0, kNotFound = 1, kChoice = 2, kSaving = 3, kLoading = 4, kInsertDisk = 5 };

int slot_x(int c) { return 64 + 118 * c; }
// Both edges belong to the box. Row 1 covers y 25 to 32 and row 2 starts at 42, so a click between
// two rows hits no slot.
bool under_cursor(int c, int r) {
  const int16_t x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
  return x >= slot_x(c) && x <= slot_x(c) + 78 && y >= 17 * r + 8 && y <= 17 * r + 15;
}
// Slots count from 1 and the table from 0. Slots are numbered 5 * c + r, so column 1, row 2 is
// slot 7 and table entry 6.
uint32_t slot_name(int n) { return dg_far(ds::slot_names.at(n - 1)); }
void field(int c, int r) {
  const uint32_t e = room_sprite(2, 5);
  call(rt::draw_sprite, off_of(e), seg_of(e), slot_x(c), 17 * r + 8);
}
void cursor(uint16_t shape) { call(rt::cursor_shape_push, shape); }

// A save under the name typed into slot n (column c, row r).
void save(int n, int c, int r) {
  field(c, r);
  // The clock stands while the player types. Both ways on restart it: the abandoned input through
  // saveload_reload_names, the accepted one just before the save.
  call(rt::game_clock_stop);
  const uint32_t name = slot_name(n);
  // The input writes straight into the slot's own name, so this copy is what a failed save is
  // undone from.
  std::array<uint8_t, kNameBytes> old{};
  for (int i = 0; i < kNameBytes; ++i) old[i] = host_read8(seg_of(name), uint16_t(off_of(name) + i));
  const uint16_t typed = uint16_t(call(rt::ui_input_text, slot_x(c), 17 * r + 8, kNameCells, off_of(name), seg_of(name)));
  // A nonzero answer or an empty name abandons the save. The reload replaces whatever was typed
  // into the name in memory.
  if (typed != 0 || uint16_t(call(rt::rtl_strlen_w, off_of(name), seg_of(name))) == 0) {
    call(rt::saveload_reload_names);
    return;
  }
  cursor(kBusy);
  call(rt::game_clock_start);
  call(rt::save_slots_draw);
  // The new name is stored before the game itself is saved, so a failure below has to be undone
  // both in memory and in the stored names.
  call(rt::savegame_names_store);
  R.AX = uint16_t(kNamesRes + n);
  call(rt::game_save, uint16_t(kNamesRes + n));
  cursor(kNormal);
  if (dg_word(ds::save_failed) == 0) {
    dg_set_word(ds::room_mode, kNone);
    call(rt::room_escape);
    return;
  }
  // Nothing was saved: the slot's stored name must not claim otherwise.
  for (int i = 0; i < kNameBytes; ++i) host_write8(seg_of(name), uint16_t(off_of(name) + i), old[i]);
  // Stored before the reload, which reads the names in again; the other way round the failed
  // save's name would come back.
  call(rt::savegame_names_store);
  call(rt::saveload_reload_names);
  if (savegame_save_refused())
    savegame_refused_warning(1);
  else
    call(rt::ui_warning, 427);
}

// The room owner of the door the own figure stands at after a load.
void owner_from_figure() {
  // Reads own_figure, so load must set that first. The owners lie one byte per door in the floor's
  // record, and the figure's target door is the index.
  const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
  const int16_t f = dg_s16(REC_FIELD(ds::figure_rec, floor).of(fig));
  const int16_t d = dg_s16(REC_FIELD(ds::figure_rec, target_door).of(fig));
  dg_set_word(ds::room_owner,
              dg_byte(uint16_t(ds::floors.at(f) + REC_FIELD(ds::floor_rec, owner) + d)));
}

// The caller passes only slots whose name is not empty.
void load(int n) {
  cursor(kBusy);
  // The loop only polls the flag; the frames run inside it keep the game moving until the flag
  // drops to 0.
  if (dg_word(ds::tvfam_busy) != 0) {
    dg_set_word(ds::tvfam_busy, 1);
    while (dg_word(ds::tvfam_busy) != 0) {
      loop_charge(3);
      call(rt::game_frame);
    }
  }
  R.AX = uint16_t(kNamesRes + n);
  call(rt::game_load, uint16_t(kNamesRes + n));
  // A refused load leaves before the figure, the room stack or the display is touched.
  if (savegame_load_refused()) {
    cursor(kNormal);
    savegame_refused_warning(0);
    return;
  }
  // Players count from 1 and figures from 0, so player 2 has figure 1.
  dg_set_word(ds::own_figure, uint16_t(dg_word(ds::current_player) - 1));
  owner_from_figure();
  // The clock routine answers the seconds into a word of our frame.
  R.SP = uint16_t(R.SP - 2);
  call(rt::game_clock_update, R.SP, R.SS);
  R.SP = uint16_t(R.SP + 2);
  // A load from the setup screen has no room stack of a running game to return to, so one of depth
  // 2 is written before room_escape uses it. The state becomes kRunning only after that call. In a
  // running game this block is skipped and the room stays open.
  if (dg_s16(ds::game_state) == kSetupScreen) {
    dg_set_word(ds::room_mode, kNone);
    dg_set_word(ds::room_stack_depth, 2);
    dg_set_word(ds::room_stack.at(1), 0);
    dg_set_word(ds::room_stack.at(2), 1);
    if (fix_on(FIX_LOAD_MUSIC)) dg_set_word(ds::song_requested, 0);
    call(rt::room_escape);
    dg_set_word(ds::game_state, kRunning);
    dg_set_word(ds::day_change_flag, 0);
  }
  const uint16_t hm[] = {dg_word(ds::game_hour), dg_word(ds::game_minute)};
  const uint32_t clock = str_format_words(far_make(DGROUP_SEG, ds::saveload_time_tpl), hm, 2);
  call(rt::ui_status_text, off_of(clock), seg_of(clock), 180);
  call(rt::mem_free, off_of(clock), seg_of(clock));
  dg_set_word(ds::tv_titles_stale, 1);
  // Minutes 5 to 54 pass 1, those around the full hour 2: 20:30 gives 1, while 20:03 and 20:58
  // give 2. During hour 0 nothing is updated.
  if (dg_word(ds::tvfam_switch) == 0 && int16_t(call(rt::clock_hour)) >= 1) {
    const int16_t minute = dg_s16(ds::game_minute);
    call(rt::tv_family_update, minute >= 5 && minute <= 54 ? 1 : 2);
  }
  call(rt::tv_update_picture);
  call(rt::figures_load_sprites);
  call(rt::ui_draw_money);
  call(rt::ui_draw_viewers);
  call(rt::ui_draw_vizar_meter);
  call(rt::panel_restore_strip);
  call(rt::ui_draw_player_icons);
  cursor(kNormal);
}

}  // namespace

uint16_t save_slots_draw() {
  native_prologue_a("save_slots_draw", 8);
  for (int c = 0; c < 2; ++c) {
    loop_charge(46);
    for (int r = 1; r <= 5; ++r) {
      loop_charge(41);
      field(c, r);
      const uint32_t name = slot_name(5 * c + r);
      call(rt::text_draw, slot_x(c), 17 * r, off_of(name), seg_of(name));
    }
  }
  return uint16_t(call(rt::present_frame));
}

void saveload_reload_names() {
  native_prologue_a("saveload_reload_names", 14);
  cursor(kBusy);
  call(rt::game_clock_start);
  call(rt::savegame_names_load);
  call(rt::save_slots_draw);
  cursor(kNormal);
}

void room_saveload_click() {
  native_prologue_a("room_saveload_click", 126);
  const int16_t hot = dg_s16(ds::hotspot_id);
  // The mode is read once, so a mode set in one of the cases answers the next click, not this one.
  switch (dg_word(ds::room_mode)) {
    case kInsertDisk: {
      R.AX = kNamesRes;
      const uint16_t size = uint16_t(call(rt::res_exists, kNamesRes));
      call(rt::save_insert_disk_box, 1);
      // 0xFFFF is the answer for a missing names resource; anything else counts as found.
      if (size == 0xFFFF) {
        call(rt::save_not_found_box, 0);
        dg_set_word(ds::room_mode, kNotFound);
      } else {
        call(rt::save_overlay_box, 0);
        dg_set_word(ds::room_mode, kChoice);
      }
      break;
    }
    case kNotFound:
      if (hot == kLeave) {
        call(rt::room_escape);
      } else if (hot == kCreate) {
        cursor(kBusy);
        R.AX = kNamesRes;
        call(rt::rtl_res_create, kNamesRes, kNamesSize, 0);
        call(rt::savegame_names_store);
        cursor(kNormal);
        call(rt::save_not_found_box, 1);
        // From the setup screen the choice between saving and loading is skipped and the slots
        // wait for a load at once.
        if (dg_s16(ds::game_state) == kSetupScreen) {
          dg_set_word(ds::room_mode, kLoading);
        } else {
          dg_set_word(ds::room_mode, kChoice);
          call(rt::save_overlay_box, 0);
        }
      }
      break;
    case kChoice:
      if (hot != kSave && hot != kLoad) break;
      dg_set_word(ds::room_mode, hot == kSave ? kSaving : kLoading);
      call(rt::save_overlay_box, 1);
      break;
    case kSaving:
      for (int c = 0; c < 2; ++c) {
        loop_charge(126);
        for (int r = 1; r <= 5; ++r) {
          loop_charge(121);
          if (under_cursor(c, r)) save(5 * c + r, c, r);
        }
      }
      break;
    case kLoading:
      for (int c = 0; c < 2; ++c) {
        loop_charge(167);
        for (int r = 1; r <= 5; ++r) {
          loop_charge(162);
          if (!under_cursor(c, r)) continue;
          const uint32_t name = slot_name(5 * c + r);
          // A name starting with a zero byte marks an empty slot, and a click on it does nothing.
          if (host_read8(seg_of(name), off_of(name)) != 0) load(5 * c + r);
        }
      }
      break;
    default:
      break;
  }
}
