// State parts: the game state cut into named parts, each with its own hash, so that two engines
// that no longer compute the same game can tell where they differ. Every 70th frame of a network
// game the host sends the part hashes; the last eight snapshots keep their bytes, and on a desync
// the one of the reported frame goes into a snapshot file ("TRSKPRT1") beside the record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int PARTS_MAX = 24;
constexpr int PARTS_RING = 8;
constexpr uint32_t PARTS_TEXT_MAX = 16384;  // the "c" part's text
constexpr uint32_t PARTS_RECORD_HEAD = 24;

// Record kinds.
enum : uint8_t { PART_DS = 0, PART_MEM = 1, PART_SEAT = 2, PART_TEXT = 3 };

struct parts_snapshot {
  uint64_t frame = 0;
  bool valid = false;
  uint32_t len = 0;  // bytes of records
  int count = 0;     // parts closed
  char names[PARTS_MAX][12] = {};
  uint64_t hashes[PARTS_MAX] = {};
  std::vector<uint8_t> buf;  // the records: [name 12][kind][0 0 0][addr u24][0][len u32][bytes]
};

// Fills s from the present game state.
void parts_take(parts_snapshot& s, uint64_t frame);
// Appends one record to the part being filled; nothing once PARTS_MAX parts exist.
void parts_record(parts_snapshot& s, uint8_t kind, uint32_t address, const uint8_t* bytes, uint32_t length);
// 1 when the snapshot file was written and closed without error.
int parts_write_snap(const parts_snapshot& s, const char* path);
// The "name=hash" pairs, blank-separated, as far as they fit.
char* parts_text(const parts_snapshot& s, char* text, size_t size);

// The host's hooks (see host/hooks.h).
char* state_parts_take(uint64_t frame, char* text, size_t size);
int state_parts_now(const char* path, char* text, size_t size);
int state_parts_dump(uint64_t frame, const char* path);
void state_parts_install();
// Forgets every kept snapshot (tests).
void state_parts_reset();
