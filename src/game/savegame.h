// Savegames: the 37,605-byte image of one game state (records and data-segment ranges) with the
// trailer that carries what the game's own image cannot hold, the walker that moves the game to and
// from it through the savegame stream, the network savegame image, and the save-slot names.
//
// Images are stored as resources: 43 the start of a new game, 210-219 slots 1-10 (names in 209).
// Savegames can come from other players: a load checks the image's length and every count and
// section against it before anything is copied, and refuses short or overrunning images.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/clock.h"
#include "game/market_extra.h"
#include "game/original_screenplays.h"
#include "game/saverules.h"

constexpr uint32_t SAVE_IMAGE_SIZE = 37605;
constexpr uint32_t SAVE_TRAILER_MAX = 27915;
constexpr uint16_t SAVE_RES_START = 43, SAVE_RES_NAMES = 209, SAVE_RES_SLOT1 = 210, SAVE_RES_SLOT10 = 219;
constexpr uint16_t SAVE_RULES_MAX = 768;

// Image offsets that readers outside the walker rely on.
constexpr uint32_t SAVE_AT_DAY = 35508, SAVE_AT_STATION = 35510, SAVE_AT_CLOCK = 35512;
inline constexpr uint32_t save_at_cash(int station) { return 25237 + 15 * uint32_t(station); }
inline constexpr uint32_t save_at_manager(int station) { return 37445 + 40 * uint32_t(station); }


// Refusal kinds of load_refused / save_refused (0: none).
enum : int {
  SAVE_REFUSED_COUNTS = 1,   // load: more films, series or ads than this game; save: above 64 KB
  SAVE_REFUSED_DAMAGED = 2,  // load: the image is short or its trailer runs past its end
  SAVE_REFUSED_MEMORY = 3,   // no heap block for the stream
};

extern int load_refused, save_refused;
extern char rules_line[SAVE_RULES_MAX];
extern uint16_t rules_len;
// A network savegame's savegame part, set by its loader around one game_load.
extern const uint8_t* mp_load_buf;
extern uint32_t mp_load_len;

// Services of the rules, the computer players and the screens that the savegame code uses. They are
// the engine's own additions (no game routine stands behind them); a null entry is an option that
// is off: no rules are carried, no improvement state, nothing to clear or return.
// The market's clearing of the offers and lots beyond the game's own ten, before a load fills them.
void savegame_filmoffers_clear(uint16_t first, uint16_t eleven);

struct savegame_services {
  int (*saverules_needed)() = ::saverules_needed;
  uint16_t (*saverules_text)(char* buf, uint16_t size) = ::saverules_text;
  void (*saverules_apply)(uint16_t res, const uint8_t* text, uint16_t len) = ::saverules_apply;
  void (*saverules_after_load)() = ::saverules_after_load;
  void (*speed4_after_load)() = ::speed4_after_load;
  void (*origscripts_after_load)() = ::origscripts_after_load;
  uint16_t (*ai_improve_save_size)() = nullptr;
  void (*ai_improve_save)(uint8_t* buf) = nullptr;
  void (*ai_improve_load)(const uint8_t* state, uint16_t size) = nullptr;
  void (*filmoffers_clear)(uint16_t first, uint16_t eleven) = savegame_filmoffers_clear;
  void (*auction_lots_clear)() = ::auction_lots_clear;
  void (*filmoffers_return_to_market)(const uint8_t* offer) = nullptr;
  void (*auction_lot_return_to_market)(const uint8_t* lot) = nullptr;
  void (*auction_lots_drop_ai_bids)() = nullptr;
};
extern savegame_services save_svc;

// Builds the trailer head into head (22 bytes); its length 6 + 2n, 0 when no trailer is needed.
uint16_t savegame_extra_head(uint8_t* head, int with_rules);
// The trailer length a save would write now (rebuilds the rules text).
int32_t savegame_extra_size();

int savegame_load_refused();
int savegame_save_refused();
void savegame_refused_warning(int kind);
// The warning text of a refusal (language 0 German, else English).
const char* savegame_refusal_text(int kind, int refusal, int english);

// The image with its trailer (never a rules text) into a host buffer; its length, 0 when it does
// not fit into min(capacity, 65,535) bytes. No clock charge, no heap, no files.
uint32_t mp_savegame_write(uint8_t* buf, uint32_t capacity);

// What a load would make of an image of len bytes in a game with the running counts: 0 accepted,
// else the refusal kind. The walker asks it before copying anything.
int savegame_image_verdict(const uint8_t* img, uint32_t len);
