// The selectable fixes of the game's faults: one bit each of a 64-bit mask, asked with fix_on at
// the place of the fault. Three of them repair game data instead of code (game/data_fixes.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/host_mem.h"

constexpr int FIX_COUNT = 35;
constexpr uint64_t FIX_ALL = 0x7FFFFFFFFull;

enum : uint64_t {
  FIX_INTRUDER = 1ull << 0,
  FIX_RANDOM0 = 1ull << 1,
  FIX_AI_STUDIO = 1ull << 2,
  FIX_AI_FILL_HOUR = 1ull << 3,
  FIX_AI_SERIES_RULE = 1ull << 4,
  FIX_SERIES_AVG = 1ull << 5,
  FIX_ESTATE_TEXT = 1ull << 6,
  FIX_TX_PRICE = 1ull << 7,
  FIX_LIBRARY_OWNER = 1ull << 8,
  FIX_NEWS_CACHE = 1ull << 9,
  FIX_AI_ODD_RANGE = 1ull << 10,
  FIX_BOSS_MUSIC = 1ull << 11,
  FIX_FILM_200 = 1ull << 12,
  FIX_CATCH_BOUNTY = 1ull << 13,
  FIX_AI_VISIT = 1ull << 14,
  FIX_AI_TRENDY = 1ull << 15,
  FIX_AI_RIVAL = 1ull << 16,
  FIX_AI_ARRIVED = 1ull << 17,
  FIX_TITLE_CACHE = 1ull << 18,
  FIX_CASE_OWNER = 1ull << 19,
  FIX_AI_FILL_GENRE = 1ull << 20,
  FIX_AI_LIB_QUALITY = 1ull << 21,
  FIX_STUDIO_TAKEOVER = 1ull << 22,
  FIX_STUDIO_RESERVED = 1ull << 23,
  FIX_CASE_CORNER = 1ull << 24,
  FIX_CREDIT_REPAY = 1ull << 25,
  FIX_AI_RATING = 1ull << 26,
  FIX_AI_BIDS = 1ull << 27,
  FIX_AI_WARNING = 1ull << 28,
  FIX_LIVE_AID = 1ull << 29,
  FIX_VIDEO_CONNECTION = 1ull << 30,
  FIX_TRENDY_STUDIOS = 1ull << 31,
  FIX_PLANNER_ROW = 1ull << 32,
  FIX_LOAD_MUSIC = 1ull << 33,
  FIX_PRODUCTION_TIME = 1ull << 34,
};

struct fix_row {
  const char* name;
  uint64_t mask;
  const char* description;
};
extern const fix_row fix_table[FIX_COUNT];

// The selection: nullptr = no fix, "all", "list" or a comma-separated list of names.
extern const char* fix_spec;
extern uint64_t fix_mask;
extern int fix_parsed;

bool fix_on(uint64_t mask);
// Every fix asked through fix_on since it was last cleared, on or off (the differential tester's
// answers not counted): the runs show which fixes their code reaches.
extern uint64_t fix_asked;
// The names of the fixes of a mask in the table's order, comma-separated; "none" for an empty mask.
constexpr size_t FIX_NAMES_MAX = 640;
void fix_names(uint64_t mask, char* buf, size_t n);
// "[fixes] on: NAMES" on standard error: the fixes in force as the game starts.
void fix_log_on();
int fix_init();
void fix_parse();
void fix_respec(const char* text);
bool fix_list_entry(int row, const char** name, const char** description);
