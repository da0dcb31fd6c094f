// Test kit: builders of made-up game files from the formats alone. Nothing here comes from the game.
//
// - Rsc: a resource container (600 directory entries of 6 bytes: u32 offset, u16 length, offset 0 =
//   absent; data behind the directory) and its reader, with the overlay of several files.
// - make_mz: an MZ program file (header, relocation table, image).
// - DataImage: the game's data segment (42,800 bytes) plus the 337 bytes behind it, as they stand in
//   the program file (segment words not yet relocated).
// - TestGame: the test game folder (SOURCE1.RSC, SOURCE2.RSC, QLM_U.EXE). build_test_game() runs
//   the builders listed in test_game.cpp; add yours there.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game_image.h"
#include "rsc_reader.h"

namespace kit {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::string_view s);
void put_u16(Bytes& b, size_t at, uint16_t v);
void put_u32(Bytes& b, size_t at, uint32_t v);
uint16_t get_u16(std::span<const uint8_t> b, size_t at);
uint32_t get_u32(std::span<const uint8_t> b, size_t at);
Bytes read_file(const std::filesystem::path& p);   // empty on failure
bool write_file(const std::filesystem::path& p, std::span<const uint8_t> b);

// ---- resource containers ----
inline constexpr int kRscEntries = zorbel::kRscEntries;
inline constexpr size_t kRscDirBytes = zorbel::kRscDirBytes;

// A container being written. Resources are laid out in ascending number behind the directory.
struct Rsc {
  std::map<int, Bytes> res;
  void set(int n, Bytes b) { res[n] = std::move(b); }
  void set(int n, std::string_view s) { res[n] = bytes_of(s); }
  Bytes image() const;
};

// The programs' own reader (common/rsc.h); the kit only adds copies for comparing in tests.
using RscFile = zorbel::RscFile;
// nullopt when shorter than the directory.
inline std::optional<RscFile> read_rsc(Bytes data) { return zorbel::rsc_parse(std::move(data)); }
// The resource's bytes, cut at the end of the file; nullopt when absent.
std::optional<Bytes> rsc_get(const RscFile& f, int n);

struct Resources : zorbel::RscSet {
  std::optional<Bytes> get(int n) const;
};
using zorbel::rsc_files_in;
std::optional<Resources> read_resources(const std::vector<std::filesystem::path>& files);
// The game files hash of the overlay as the engine and the launcher define it: every present
// number but the save slots 209..219, ascending, each as its id and length (little-endian) and its
// bytes, folded into the state hash.
uint64_t game_files_hash(const Resources& res);

// The shared overlay cases of tests/vectors/rsc_overlay.txt: each case's files (laid out in an empty
// folder under their names) and what an overlay reader must find in them.
struct OverlayExpect {
  int n = 0;
  bool absent = false;
  std::string file;  // the name of the supplying file
  Bytes bytes;
};
struct OverlayCase {
  std::string name;
  std::vector<std::pair<std::string, Bytes>> files;
  std::vector<OverlayExpect> expects;
};
std::vector<OverlayCase> read_overlay_cases(const std::filesystem::path& file);

// ---- MZ programs ----
struct MzReloc {
  uint16_t offset, segment;
};
struct MzSpec {
  Bytes image;
  std::vector<MzReloc> relocs;
  uint16_t header_paragraphs = 0;  // 0: as small as the header and relocations need
  uint16_t ss = 0, sp = 0xFFFE, cs = 0, ip = 0;
  uint16_t min_alloc = 0, max_alloc = 0xFFFF;
};
Bytes make_mz(const MzSpec& spec);

// ---- the game's data image ----
inline constexpr size_t kDgroupSize = game_image::DATA_BYTES;
inline constexpr size_t kDataImageSize = game_image::DATA_IMAGE_BYTES;  // DGROUP and the 337 bytes behind it
inline constexpr uint32_t kDataOffset = game_image::DATA_OFFSET;        // in the load image
inline constexpr uint32_t kLoadImageSize = game_image::LOAD_IMAGE_BYTES;
inline constexpr uint16_t kLoadSeg = game_image::LOAD_SEG;
inline constexpr uint16_t kDgroupPara = game_image::DATA_PARA;  // relative to the load segment
inline constexpr uint16_t kEntrySS = game_image::ENTRY_SS, kEntrySP = game_image::ENTRY_SP;
// Segment words (offsets in the data image) that the loader relocates.
inline constexpr const auto& kDataRelocs = game_image::DATA_RELOCS;

struct DataImage {
  Bytes bytes = Bytes(kDataImageSize, 0);
  DataImage();
  void set_u8(size_t off, uint8_t v) { bytes.at(off) = v; }
  void set_u16(size_t off, uint16_t v) { put_u16(bytes, off, v); }
  void set_u32(size_t off, uint32_t v) { put_u32(bytes, off, v); }
  void set_bytes(size_t off, std::span<const uint8_t> b);
  // The image as the engine writes it with --write-data: the relocated segment words have the load
  // segment added.
  Bytes relocated() const;
};

// QLM_U.EXE: an MZ program whose load image is kLoadImageSize bytes with the data image at
// kDataOffset, the three data relocations, and at its entry (CS:IP 0000:0000) code that exits to DOS
// with status 0.
Bytes make_game_exe(const DataImage& data);
// Offset of the data part in a program file made by make_game_exe (header paragraphs x 16 + 236,864).
size_t game_exe_data_offset(std::span<const uint8_t> exe);

// ---- the test game ----
struct TestGame {
  Rsc source1, source2;
  DataImage data;
};
// Content tables with their text banks in both languages, the start savegame (43) and the init
// data (208) (content_tables.cpp).
void add_content_tables(TestGame& g);
// News story 3 from node 38 with a loop and "#n" headlines (news_story.cpp); before the start
// savegame copies the templates.
void add_news_story(TestGame& g);
// The start savegame's stations: current station, cash and manager names (start_save.cpp).
void add_start_savegame(TestGame& g);
// The start savegame's building: floor records (kFloors of 122 bytes from kSaveFloors) with their
// wall style (building.cpp).
inline constexpr size_t kSaveFloors = 23544, kFloors = 14;
void add_building(TestGame& g);
// The start savegame's transmitter slots (33 of 14 bytes per station from kSaveTransmitters + 462p):
// station p's slot s as held; slot 0's totals come last (add_tx_totals) (day_content.cpp).
inline constexpr size_t kSaveTransmitters = 25721;
void put_transmitter(Bytes& r, size_t p, size_t s, uint32_t price, uint32_t reach, uint16_t x, uint16_t y);
// The floor records of the start state (floors.cpp): the stations' rooms on floors 5, 8, 11 (office,
// newsroom, boss, archive in slots 0..3), their rented studios 1..3, the public rooms 16..24 with
// studios 4..12 behind them, the agencies, shops, room board and Vizar, the entrance passage on
// floor 1 at kEntranceX; the sign texts of the rooms are game texts kSign*.
inline constexpr int kSignOffice = 120, kSignNewsroom = 121, kSignBoss = 122, kSignArchive = 123, kSignDealer = 124,
                     kSignScriptAgency = 125, kSignEstate = 126, kSignAdAgency = 127, kSignSupermarket = 128,
                     kSignRoomBoard = 129, kSignVizar = 130;
inline constexpr uint8_t kEntranceX = 68;
Bytes building_floors();
// The six walking figures' 30-byte records from at: the managers at the entrance, walking to their
// bosses' doors as a new day sends them, and three wanderers.
void put_start_figures(Bytes& r, size_t at);
// Slot names (209) and the game's own save in slot 1 (210).
void add_save_slots(TestGame& g);
// The day cycle's content: trends, news stories' kinds and templates in 43, live films, news hour
// factors, a class-3 map block, transmitters (day_content.cpp).
void add_day_content(TestGame& g);
// A class-3 block on the population map 164 (after the start banks).
void add_day_map(TestGame& g);
// A thinly settled corner of the population map with sites below the 250000 price step, station 1's
// transmitter there (tx_sites.cpp).
void add_tx_sites(TestGame& g);
// Each station's transmitter totals (slot 0) in a save image, as the game's recalculation sets them
// from the kit's population map; add_tx_totals sets them in 43 and slot 1 (210) once the last
// transmitter and map cell is placed (tx_totals.cpp).
void set_transmitter_totals(const TestGame& g, Bytes& save);
void add_tx_totals(TestGame& g);
// The game texts (199 German, 253 English; kGameTexts each, zero-ended one after the other) and
// the walking figures' picture banks kFigureBankFirst to kFigureBankLast (game_texts.cpp).
inline constexpr int kGameTexts = 430;
inline constexpr int kFigureBankFirst = 17, kFigureBankLast = 24;
Bytes game_texts_resource(bool german);
void add_game_texts(TestGame& g);
// The editor's game texts (genres, countries, card templates, set names), or null (editor_texts.cpp).
const char* editor_text(int i, bool german);
// The runtime start-up's messages, stack size, hooks and clean-up pointers (startup_data.cpp).
void add_startup_data(TestGame& g);
// The game's initialised tables at their data-segment places: computer stations, ad classes, the
// falling-blocks pieces and points, news class limits and prices, elevator speed, the arrow keys'
// first step, the money line's template, the blank text and the channel status templates
// (game_tables.cpp).
void put_game_tables(DataImage& d);
// The room screens' tables (room_screens.cpp); put_game_tables adds them.
void put_room_screen_tables(DataImage& d);
// The game texts that the tooltip cards and the planner format, with their argument fields, in both
// languages (null where a text is not theirs; the game texts resources carry them), and the cards'
// constant texts (room_cards.cpp); put_room_screen_tables adds the constants.
const char* card_text(int i, bool de);
void put_card_texts(DataImage& d);
// The room decorations' tables: paper pile places, the estate agent's stacks, columns and pictures.
void put_decor_tables(DataImage& d);
// The room animations' position tables, the newsroom's "no picture yet" and the ending's frames.
void put_anim_tables(DataImage& d);
// The room clicks' hotspot table (room_tables.cpp); put_game_tables puts it too.
void put_room_tables(DataImage& d);
// The trade rooms' templates (trade_tables.cpp); put_game_tables puts them too.
void put_trade_tables(DataImage& d);
// The planner's, messages' and finance report's templates (room_tables_a.cpp); put_game_tables puts them.
void put_room_tables_a(DataImage& d);
void add_game_tables(TestGame& g);
// The compiler runtime's variables: error map, open flags and defaults, seed, character classes
// (runtime_data.cpp).
void add_runtime_data(TestGame& g);
// Music (sound.cpp): the detection module (99), the driver (98 and 95, the same code) and every
// song as an LZW resource. The driver's init refuses a port other than 388h with -1, and at
// kDriverRefuseInit holds an init that always refuses (fixtures point its table's first word there).
// Songs unpack to events of three bytes (delay in 50 Hz ticks, OPL register, value), ended by FFh.
inline constexpr int kSongs[] = {78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92,
                                 93, 94, 96, 97, 147, 148, 149, 254, 255};
inline constexpr uint16_t kDriverRefuseInit = 0x3A;
// The driver's state, at fixed offsets in its module: the saved INT 8 vector, hooked, playing,
// output on, repeat (bytes), its own tick count, the tick block, the song and its length.
inline constexpr uint16_t kDrvOld8 = 0x40, kDrvHooked = 0x44, kDrvPlaying = 0x45, kDrvOutput = 0x46,
                          kDrvTicks = 0x48, kDrvTickBlock = 0x4C, kDrvSong = 0x50, kDrvSongLen = 0x54;
struct SongEvent {
  uint8_t delay, reg, value;
};
Bytes snd_driver_module();
Bytes snd_detect_module(bool fm = true);  // without fm: no device of type 1
// Far-call entries of the interface caller: detect (pointer in CX:BX; it keeps the BP, SI, DI and
// DS it saw afterwards at +38h..+3Fh), set ticks (block in CX:BX), status.
inline constexpr uint16_t kCallDetect = 0x00, kCallSeen = 0x38, kCallTicks = 0x40, kCallStatus = 0x60;
Bytes snd_caller_program();
std::vector<SongEvent> song_tune(int song);
Bytes song_bytes(int song);  // unpacked
void add_sound(TestGame& g);
// The start-up's banks beside the screens' pictures (start_banks.cpp): the cursor and frame-glyph
// bank 2, the palette 299, banks 5-7, 9, 11-15, the TV pictures 220 and 236-238, population map 164.
inline constexpr int kStartBank2Pictures = 13, kStartPalette = 299;
inline constexpr size_t kPopulationMapBytes = 4578;
void add_start_banks(TestGame& g);
// A picture bank of count w x h stripe pictures, picture i in colours c + 2i and c + 2i + 1.
Bytes bank_of(int count, int w, int h, uint8_t c);
// The rooms the game loop enters on its own (room_assets.cpp): the language prompt 41, the
// backgrounds and banks of the office (104/54, 181), the boss (105/55), the new-game screen (150),
// the TV family's sprite banks 176-180; in the data image the key table, the TV picture cache and
// the text entry's mark.
void add_room_assets(TestGame& g);
// Every room's backgrounds (N and N - 50) and the banks the room loading puts into the slots that
// no other builder makes, the ending's pictures 125, 75, 239 and animation 240, the shop's raw 42,
// and the TV family's step table (room_banks.cpp); last, so that it fills only what is missing.
inline constexpr int kRoomBackgrounds[] = {101, 102, 103, 104, 105, 106, 108, 109, 110, 111, 112, 113,
                                           114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 126, 127};
inline constexpr int kRoomBanks[] = {150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162,
                                     165, 166, 167, 168, 169, 170, 171, 172, 174, 175, 181, 182, 185,
                                     186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198};
inline constexpr int kRoomBankEntries = 48, kRoomHalfW = 160, kRoomHalfH = 112;
// The portrait of actor k of pool c: 1..15 are the production shop's first bank (167), 16 and on
// entry P - 15 of its fourth (172).
inline constexpr int actor_portrait(size_t c, size_t k) { return 1 + int((16 * (c - 1) + k) % (15 + kRoomBankEntries)); }
// Actor k's number in pool c: its two texts in the shop's raw resource 42 sit at 4 x number - 612
// (the name) and - 610 (its kind), so the numbers start above 152.
inline constexpr uint16_t actor_number(size_t c, size_t k) { return uint16_t(100 * (c + 1) + k); }
// The planner's frame bank (the room's second slot): 8-wide pictures that fit its 120-row area.
inline constexpr int kPlannerFrameBank = 158;
uint8_t room_bank_mark(int n);
void add_room_banks(TestGame& g);
// The picture-set maker's scenes (maker_banks.cpp): rooms 103 and 106 (banks 103/53, 106/56) with
// pieces 185 and 187 on them, room 107 (107/57) with a left half 161 wide, and bank 230, which no
// placement names: frames 0..2, picture 4 inside picture 3, picture 5 empty.
inline constexpr int kMakerRoomA = 103, kMakerPieces = 185, kMakerRoomB = 106, kMakerRoomPieces = 187;
inline constexpr int kMakerWideRoom = 107, kMakerLoose = 230;
void add_maker_banks(TestGame& g);
inline constexpr int kKeyA = 38;  // the key code of the letter A; the letters follow
// The rules' records (rules_books.cpp), put into the content tables before the start savegame is
// made of them: Vizar's culture film 58 with nobody, the live show 164 with no length, screenplay 20
// whose two roles ask nothing, films 140 and 145 of genre 8, and the screenplays 25..33 and 37..50
// and series 37..50 the game never finished (no price, roles, lists or texts; the series only their
// genre and episode count).
bool unfinished_screenplay(int n);
void put_rules_records(Bytes& films, Bytes& series, Bytes& screenplays);
// The start books in the start savegame: each station's three ad contracts and its news
// subscriptions (station p takes categories 1..p).
void add_rules_books(TestGame& g);
// The local station's credit in the data image (start_state.cpp).
inline constexpr uint32_t kStartCredit = 200000;
void add_start_credit(TestGame& g);
// The test palette's entries nearest to the cast fit's green (8, 32, 8) and red (55, 9, 9).
inline constexpr uint8_t kNearGreen = 70, kNearRed = 180;
// Slot 10 of the safe holding the screens' state: the building in motion on day 3 (screens_slot.cpp).
inline constexpr int kScreensSlotRes = 219;
void add_screens_slot(TestGame& g);
// Slot 10's rooms: plans, library lists, lots, the inbox, the studio and shopping lists (screens_state.cpp).
void add_screens_state(TestGame& g);
// The game loop's rooms (loop_rooms.cpp): the porter's background (124 and 74), the names of the
// safe's filled slots 1 and 10 in 209 and the words a save in the safe holds; in the data image the
// TV family child's steps (put_game_tables puts them).
inline constexpr int kPorterBackground = 124;
void put_loop_tables(DataImage& d);
void add_loop_rooms(TestGame& g);
// The base content and every builder listed in test_game.cpp.
TestGame build_test_game();
// Writes SOURCE1.RSC, SOURCE2.RSC and QLM_U.EXE into dir (created if needed). False on failure.
bool write_test_game(const TestGame& g, const std::filesystem::path& dir);
inline bool make_test_game(const std::filesystem::path& dir) { return write_test_game(build_test_game(), dir); }

// A fresh temporary folder under the system's temp dir, removed by the destructor.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(std::string_view tag = "zorbel");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace kit
