// A small game for the string and savegame natives: the test game's files in a folder of their own,
// opened by the emulated DOS through the game's resource table, the runtime's far heap as the
// start-up leaves it, and the init data, game texts and content tables loaded by the game's own
// loaders into their heap blocks.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "kit.h"

namespace gfix {

// The heap runs from here to kHeapEnd; the stack lies above it, texts of far_text below.
constexpr uint16_t kHeapSeg = 0x5000, kHeapEndSeg = 0x9000;

// Writes the test game into a folder of its own and loads it as the start-up does; with
// write_files false the folder's present files are opened as they are.
void setup_game(bool write_files = true);
// The folder setup_game uses instead of a temporary one (before the first setup_game).
void use_game_dir(const std::filesystem::path& dir);
// Gives the data segment back to emulated memory for the tests that follow.
void teardown_game();
const std::filesystem::path& game_dir();

// Resource n as the files on disk hold it (the last file holding it wins); empty when absent.
kit::Bytes resource(int n);
bool has_resource(int n);
// Rewrites the first resource file with resource n set (or removed) and rereads the table when the
// files are open.
void set_resource(int n, const kit::Bytes& b);
void erase_resource(int n);
// Bytes of the first resource file on disk.
uintmax_t first_file_size();

// Record i of a content table whose far pointer stands at ds_ptr, in its heap block.
uint8_t* record(uint16_t ds_ptr, uint16_t size, uint16_t i);
uint8_t* film(uint16_t i);

kit::Bytes far_bytes(uint32_t p, uint32_t n);
void put_far(uint32_t p, const kit::Bytes& b);
// The population map (resource 164) and the coverage map in heap blocks of their own, as the
// start-up loads them (the transmitters' recalculation writes the coverage through its pointer).
void start_maps();
// A zero-terminated text in emulated memory at a fresh place; its far pointer.
uint32_t far_text(const char* s);

}  // namespace gfix
