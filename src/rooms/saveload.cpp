// The save/load screen (room 58): ten named slots, the boxes that lead to them, saving under a
// typed name and loading from the office or the start-up's setup screen.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "game/savegame.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rules/fixes.h"
#include "stubs/natives.h"

namespace {

using namespace rooms;

constexpr routine kShapePush{0x0ED7, 0x0DE2}, kResExists{0x385D, 0x0241}, kResCreate{0x385D, 0x04F3},
    kNamesStore{0x0054, 0x4021}, kNamesLoad{0x0054, 0x3FC1}, kGameSave{0x229E, 0x200D},
    kGameLoad{0x229E, 0x1386}, kInputText{0x0ED7, 0x0BD7}, kStrlen{0x3971, 0x000D}, kGameFrame{0x0ED7, 0x0004},
    kClockUpdate{0x0D5E, 0x02E4}, kStatusText{0x26A7, 0x013C}, kFamilyUpdate{0x0054, 0x39CF},
    kFiguresLoad{0x0D5E, 0x05BC}, kDrawMoney{0x26A7, 0x00E4}, kDrawViewers{0x26A7, 0x3654},
    kDrawVizar{0x26A7, 0x01DF}, kRestoreStrip{0x105E, 0x47DF}, kPlayerIcons{0x2B74, 0x11D8},
    kTextDraw{0x0DDD, 0x0001}, kWarning{0x26A7, 0x005D},
    kTvPicture{0x0054, 0x3738}, kClockHour{0x1DA8, 0x1EC6},
    kSlotsDraw{0x2B74, 0x09F1}, kReloadNames{0x05FF, 0x44CF}, kInsertDiskBox{0x2B74, 0x0A6D},
    kNotFoundBox{0x2B74, 0x24E8}, kOverlayBox{0x2B74, 0x2578};
constexpr uint16_t kBusy = 3, kNormal = 0;
constexpr uint16_t kNamesRes = SAVE_RES_NAMES, kNamesSize = 400, kNameCells = 10;
constexpr int16_t kCreate = 36, kLeave = 37, kSave = 57, kLoad = 58;
constexpr int16_t kSetupScreen = 1, kRunning = 3;
constexpr int kNameBytes = 41;
enum : uint16_t { kNone = 0, kNotFound = 1, kChoice = 2, kSaving = 3, kLoading = 4, kInsertDisk = 5 };

int slot_x(int c) { return 64 + 118 * c; }
bool under_cursor(int c, int r) {
  const int16_t x = s16(ds::cursor_x), y = s16(ds::cursor_y);
  return x >= slot_x(c) && x <= slot_x(c) + 78 && y >= 17 * r + 8 && y <= 17 * r + 15;
}
uint32_t slot_name(int n) { return dg_far(ds::slot_names.at(n - 1)); }
void field(int c, int r) {
  const uint32_t e = room_sprite(2, 5);
  call(kDrawSprite, off_of(e), seg_of(e), slot_x(c), 17 * r + 8);
}
void cursor(uint16_t shape) { call(kShapePush, shape); }

// A save under the name typed into slot n (column c, row r).
void save(int n, int c, int r) {
  field(c, r);
  call(kClockStop);
  const uint32_t name = slot_name(n);
  std::array<uint8_t, kNameBytes> old{};
  for (int i = 0; i < kNameBytes; ++i) old[i] = host_read8(seg_of(name), uint16_t(off_of(name) + i));
  const uint16_t typed = uint16_t(call(kInputText, slot_x(c), 17 * r + 8, kNameCells, off_of(name), seg_of(name)));
  if (typed != 0 || uint16_t(call(kStrlen, off_of(name), seg_of(name))) == 0) {
    call(kReloadNames);
    return;
  }
  cursor(kBusy);
  call(kClockStart);
  call(kSlotsDraw);
  call(kNamesStore);
  R.AX = uint16_t(kNamesRes + n);
  call(kGameSave, uint16_t(kNamesRes + n));
  cursor(kNormal);
  if (dg_word(ds::save_failed) == 0) {
    dg_set_word(ds::room_mode, kNone);
    call(kRoomEscape);
    return;
  }
  // Nothing was saved: the slot's stored name must not claim otherwise.
  for (int i = 0; i < kNameBytes; ++i) host_write8(seg_of(name), uint16_t(off_of(name) + i), old[i]);
  call(kNamesStore);
  call(kReloadNames);
  if (savegame_save_refused())
    savegame_refused_warning(1);
  else
    call(kWarning, 427);
}

// The room owner of the door the own figure stands at after a load.
void owner_from_figure() {
  const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
  const int16_t f = s16(uint16_t(fig + offsetof(ds::figure_rec, floor)));
  const int16_t d = s16(uint16_t(fig + offsetof(ds::figure_rec, target_door)));
  dg_set_word(ds::room_owner,
              host_read8(DGROUP_SEG, uint16_t(ds::floors.at(f) + offsetof(ds::floor_rec, owner) + d)));
}

void load(int n) {
  cursor(kBusy);
  if (dg_word(ds::tvfam_busy) != 0) {
    dg_set_word(ds::tvfam_busy, 1);
    while (dg_word(ds::tvfam_busy) != 0) {
      loop_charge(3);
      call(kGameFrame);
    }
  }
  R.AX = uint16_t(kNamesRes + n);
  call(kGameLoad, uint16_t(kNamesRes + n));
  if (savegame_load_refused()) {
    cursor(kNormal);
    savegame_refused_warning(0);
    return;
  }
  dg_set_word(ds::own_figure, uint16_t(dg_word(ds::current_player) - 1));
  owner_from_figure();
  // The clock routine answers the seconds into a word of our frame.
  R.SP = uint16_t(R.SP - 2);
  call(kClockUpdate, R.SP, R.SS);
  R.SP = uint16_t(R.SP + 2);
  if (s16(ds::game_state) == kSetupScreen) {
    dg_set_word(ds::room_mode, kNone);
    dg_set_word(ds::room_stack_depth, 2);
    dg_set_word(ds::room_stack.at(1), 0);
    dg_set_word(ds::room_stack.at(2), 1);
    if (fix_on(FIX_LOAD_MUSIC)) dg_set_word(ds::song_requested, 0);
    call(kRoomEscape);
    dg_set_word(ds::game_state, kRunning);
    dg_set_word(ds::day_change_flag, 0);
  }
  const uint16_t hm[] = {dg_word(ds::game_hour), dg_word(ds::game_minute)};
  const uint32_t clock = str_format_words(far_make(DGROUP_SEG, ds::saveload_time_tpl), hm, 2);
  call(kStatusText, off_of(clock), seg_of(clock), 180);
  call(kMemFree, off_of(clock), seg_of(clock));
  dg_set_word(ds::tv_titles_stale, 1);
  if (dg_word(ds::tvfam_switch) == 0 && int16_t(call(kClockHour)) >= 1) {
    const int16_t minute = s16(ds::game_minute);
    call(kFamilyUpdate, minute >= 5 && minute <= 54 ? 1 : 2);
  }
  call(kTvPicture);
  call(kFiguresLoad);
  call(kDrawMoney);
  call(kDrawViewers);
  call(kDrawVizar);
  call(kRestoreStrip);
  call(kPlayerIcons);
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
      call(kTextDraw, slot_x(c), 17 * r, off_of(name), seg_of(name));
    }
  }
  return uint16_t(call(kPresentFrame));
}

void saveload_reload_names() {
  native_prologue_a("saveload_reload_names", 14);
  cursor(kBusy);
  call(kClockStart);
  call(kNamesLoad);
  call(kSlotsDraw);
  cursor(kNormal);
}

void room_saveload_click() {
  native_prologue_a("room_saveload_click", 126);
  const int16_t hot = s16(ds::hotspot_id);
  switch (dg_word(ds::room_mode)) {
    case kInsertDisk: {
      R.AX = kNamesRes;
      const uint16_t size = uint16_t(call(kResExists, kNamesRes));
      call(kInsertDiskBox, 1);
      if (size == 0xFFFF) {
        call(kNotFoundBox, 0);
        dg_set_word(ds::room_mode, kNotFound);
      } else {
        call(kOverlayBox, 0);
        dg_set_word(ds::room_mode, kChoice);
      }
      break;
    }
    case kNotFound:
      if (hot == kLeave) {
        call(kRoomEscape);
      } else if (hot == kCreate) {
        cursor(kBusy);
        R.AX = kNamesRes;
        call(kResCreate, kNamesRes, kNamesSize, 0);
        call(kNamesStore);
        cursor(kNormal);
        call(kNotFoundBox, 1);
        if (s16(ds::game_state) == kSetupScreen) {
          dg_set_word(ds::room_mode, kLoading);
        } else {
          dg_set_word(ds::room_mode, kChoice);
          call(kOverlayBox, 0);
        }
      }
      break;
    case kChoice:
      if (hot != kSave && hot != kLoad) break;
      dg_set_word(ds::room_mode, hot == kSave ? kSaving : kLoading);
      call(kOverlayBox, 1);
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
          if (host_read8(seg_of(name), off_of(name)) != 0) load(5 * c + r);
        }
      }
      break;
    default:
      break;
  }
}
