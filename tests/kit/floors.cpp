// The building of the start state (43 and 208 alike): thirteen floors with their doors (two or
// more on every floor, as the wanderers need): each station's office, newsroom,
// boss and archive on floors 5, 8 and 11 (the boss behind slot 2, where the day start walks), the
// stations' rented studios, the public rooms with the studios behind them (the consulates 18 and 19
// among them), the agencies and shops, the room board, Vizar and the porter (every room the
// computer players walk to: a goal without its door sends a figure to floor 0, and the elevator
// carries it there for ever), and the entrance on floor 1; and the
// six walking figures: the managers at the entrance walking off to their bosses as a new day leaves
// them, three wanderers about to choose their first door.
#include <algorithm>
#include <initializer_list>

#include "kit.h"

namespace kit {

namespace {

// Room ids the floors use.
enum : uint8_t {
  kOffice = 1, kNewsroom = 2, kBoss = 3, kArchive = 4, kStudio = 5, kDealer = 8, kScriptAgency = 9, kEstate = 10,
  kAdAgency = 11, kSupermarket = 12, kRoomBoard = 13, kVizar = 14, kPorter = 64,
};
constexpr int kSignPorter = 131;  // game_texts.cpp names it

struct Door {
  uint8_t x, kind, room, sign, label, owner, width, lines, icon, studio;
};

void put_door(Bytes& r, size_t b, size_t k, const Door& d) {
  r[b + k] = d.x;
  r[b + 20 + k] = d.kind;
  r[b + 30 + k] = d.room;
  r[b + 40 + k] = d.sign;
  r[b + 50 + k] = d.label;
  r[b + 70 + k] = d.owner;
  r[b + 80 + k] = d.width;
  r[b + 90 + k] = d.lines;
  r[b + 100 + k] = d.icon;
  r[b + 110 + k] = d.studio;
}

// A station's four rooms, left to right (slots 0..3).
void station_floor(Bytes& r, size_t b, uint8_t p) {
  put_door(r, b, 0, {80, 1, kOffice, kSignOffice, 0, p, 12, 2, 1, 0});
  put_door(r, b, 1, {116, 1, kNewsroom, kSignNewsroom, 0, p, 12, 2, 2, 0});
  put_door(r, b, 2, {180, 1, kBoss, kSignBoss, 0, p, 12, 2, 3, 0});
  put_door(r, b, 3, {216, 1, kArchive, kSignArchive, 0, p, 12, 2, 4, 0});
}

// A station's rented studio, as the studio rent leaves it (room 5, owner, signs 139/140, 12 x 2).
Door rented_studio(uint8_t x, uint8_t s) { return {x, 2, kStudio, 139, 140, s, 12, 2, 0, s}; }
// A public room 16..24 with studio s behind it (its sign names the studio).
Door public_room(uint8_t x, uint8_t s) { return {x, 2, uint8_t(12 + s), uint8_t(100 + s), 0, 0, 8, 1, 0, s}; }
Door room(uint8_t x, uint8_t id, uint8_t sign, uint8_t icon) { return {x, 3, id, sign, 0, 0, 10, 2, icon, 0}; }

}  // namespace

Bytes building_floors() {
  Bytes r(14 * 122, 0);
  const auto floor = [&](int f, std::initializer_list<Door> doors) {
    size_t k = 0;
    for (const Door& d : doors) put_door(r, 122 * size_t(f), k++, d);
  };
  // Floor 1: the entrance is a passage after the doors (the door lists end at it), where the
  // managers stand at the start of a day.
  floor(1, {room(116, kDealer, kSignDealer, 5), room(216, kSupermarket, kSignSupermarket, 7),
            {kEntranceX, 10, 0, 0, 0, 0, 0, 0, 0, 0}});
  floor(2, {room(80, kAdAgency, kSignAdAgency, 9), room(180, kScriptAgency, kSignScriptAgency, 5)});
  floor(3, {rented_studio(80, 1), public_room(216, 4)});
  floor(4, {room(116, kEstate, kSignEstate, 6), public_room(180, 5)});
  floor(6, {rented_studio(80, 2), public_room(216, 6)});
  floor(7, {public_room(116, 7), public_room(180, 8)});
  floor(9, {rented_studio(80, 3), public_room(216, 9)});
  floor(10, {public_room(116, 10), public_room(180, 11)});
  floor(12, {public_room(80, 12), room(180, kRoomBoard, kSignRoomBoard, 6)});
  floor(13, {room(116, kVizar, kSignVizar, 7), room(216, kPorter, kSignPorter, 8)});
  for (uint8_t p = 1; p <= 3; ++p) station_floor(r, 122 * size_t(3 * p + 2), p);
  for (size_t f = 0; f < 14; ++f) put_u16(r, 122 * f + 120, 1);  // walls: the bank's first pair
  return r;
}

void put_start_figures(Bytes& r, size_t at) {
  for (size_t f = 0; f < 6; ++f) {
    const size_t b = at + 30 * f;
    std::fill_n(r.begin() + ptrdiff_t(b), 30, 0);
    put_u16(r, b + 10, uint16_t(f));  // its own picture set
    put_u16(r, b + 26, 2);            // pixels a frame: the walk divides by it
    if (f < 3) {
      put_u16(r, b + 0, kEntranceX + 4);
      put_u16(r, b + 2, 1);
      put_u16(r, b + 4, 153);
      put_u16(r, b + 6, uint16_t(3 * f + 5));
      put_u16(r, b + 12, 1);
      put_u16(r, b + 14, 1);
      put_u16(r, b + 16, 1);
      put_u16(r, b + 18, 2);
      put_u16(r, b + 24, 2);  // steered
    } else {
      // Wanderers, each on a floor of its own (none keeps the elevator from the managers at the start
      // of a day); they choose their door first.
      put_u16(r, b + 0, uint16_t(100 + 40 * (f - 3)));
      put_u16(r, b + 2, uint16_t(f - 1));
      put_u16(r, b + 4, uint16_t(100 + 40 * (f - 3)));
      put_u16(r, b + 6, uint16_t(f - 1));
      put_u16(r, b + 18, 0xFFFF);
      put_u16(r, b + 24, 0);
    }
  }
}

}  // namespace kit
