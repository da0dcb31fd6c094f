// A small game for the string and savegame natives: the test game's data segment in its host copy,
// its content tables in emulated memory behind the data segment's far pointers, a bump heap and
// resources held in memory, with the runtime routines they call.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "kit.h"

namespace gfix {

constexpr uint16_t kFilmsSeg = 0x5000, kSeriesSeg = 0x6000, kScriptsSeg = 0x7000, kIndexSeg = 0x4800;  // past the data segment
constexpr uint16_t kNamesSeg = 0x4A00;  // the three manager names

// Resources as the game's files hold them; the index in emulated memory follows every change.
extern std::map<int, kit::Bytes> res;
extern int res_create_short;  // > 0: rtl_res_create writes this many bytes fewer
extern int res_write_short;   // > 0: res_write writes this many bytes fewer
extern uint32_t heap_next;

// Sets up the machine, the data segment (the kit's data image), the content tables from the test
// game's resources and the resource index.
void setup_game();
// True while the heap, disk-access and resource routines are this fixture's own (the tests that
// rely on its heap and in-memory resources skip otherwise).
bool standins_active();
// Gives the data segment back to emulated memory for the tests that follow.
void teardown_game();
void set_resource(int n, const kit::Bytes& b);
kit::Bytes far_bytes(uint32_t p, uint32_t n);
void put_far(uint32_t p, const kit::Bytes& b);
// A zero-terminated text in emulated memory at a fresh place; its far pointer.
uint32_t far_text(const char* s);

}  // namespace gfix
