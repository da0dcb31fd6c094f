// The picture-set maker (--make-ki): decodes the game's picture banks, lays the pictures that the
// 4x renderer may replace out on canvases ("jobs"), upscales every canvas with an ONNX model, cuts
// each picture's 4x version out, reduces it to palette colours and writes an AI picture set.
// Everything runs once per process; failures end the process through ki_die.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "huff_bank.h"

// ---- the run's options ----
struct ki_options {
  std::string model, game, out, palette, model_name, ort, cache, parent, dump, from, dump_out;
  int threads = 0;
  bool gpu = false;
  long long limit = 0;
};
extern ki_options ki_opt;

// Reads the maker's command line (the arguments after the program name); ends the run on a bad one.
void ki_parse_args(int argc, char** argv);

// Ends the process with status 1 after "--make-ki: " and the message (fmt with one argument).
[[noreturn]] void ki_die(const char* fmt, const char* arg);
void* ki_xmalloc(size_t n);

// ---- game files, banks, pictures ----
// The maker's view of one picture: size and pixels (w x h, rows not padded).
struct ki_lowpic {
  int w = 0, h = 0;
  const uint8_t* px = nullptr;
};

extern uint8_t ki_game_pal[768];  // 8 bits a component

// Reads SOURCE1.RSC and SOURCE2.RSC of the game folder, the resource table and the palette.
void ki_read_game(const std::string& dir);
// Installs resources directly (tests): image per resource number, SOURCE2 order already applied.
void ki_set_resources(std::vector<std::vector<uint8_t>> res);
// The decoded bank of a resource, null when it is none (remembered).
const std::vector<huff_picture>* ki_bank(int res);
// A picture of a bank, or of the made tapes (resource 155, pictures 101..107); false when missing.
bool ki_picture(int res, int pic, ki_lowpic& out);
// Whether the picture goes into the set.
bool ki_want(int res, int pic);
// Cuts the ten pieces of bank 155 and makes the seven tapes; false leaves no tapes.
bool ki_make_tapes();
// The game's tape composer, null until the rules provide one.
using ki_tape_fn = int (*)(const uint8_t* const pieces[10], int tape, uint8_t* pixels, int* width, int* height);
extern ki_tape_fn ki_tape_maker;

// ---- records and jobs ----
struct ki_link {
  int res = 0, pic = 0, x = 0, y = 0;
};

struct ki_pic {
  int res = 0, pic = 0, w = 0, h = 0;
  const uint8_t* low = nullptr;
  int job = -1, jx = 0, jy = 0;
  bool single = false, member = false, has_scene = false;
  // The scene: a room (its left half's resource) or a root picture, links from the root outward,
  // the picture's own place in the root, the window of the context jobs.
  int room = 0, root_res = 0, root_pic = 0;
  ki_link links[16];
  int nlinks = 0;
  int sx = 0, sy = 0;
  int wl = 0, wt = 0, wr = 0, wb = 0;
  int ctx_job = -1, und_job = -1;
  ki_link frames[3];
  int nframes = 0;
  // Results: opacity and the final 4x indices; Lab of the context and under results over the window.
  std::vector<uint8_t> opa, fin;
  std::vector<float> ctx_lab, und_lab;
  int state = 0;  // 0 not started, 1 under way, 2 done
};

struct ki_jpart {
  int res = 0, pic = 0, x = 0, y = 0;
};

struct ki_job {
  char name[32] = {};
  int w = 0, h = 0;
  bool mask = false;
  ki_jpart parts[16];
  int nparts = 0;
  int owner = -1;  // context jobs: the record they belong to
  int kind = 0;    // 0 plain, 1 context, 2 under
  std::vector<uint8_t> out, mout;  // 4w x 4h RGB; the mask result when the mask ran
  bool mask_ran = false;
};

extern std::vector<ki_pic> sp_list;
extern std::vector<ki_job> jobs;
// The record of (res, pic), null when none.
ki_pic* sp_find(int res, int pic);
ki_pic& sp_add(int res, int pic, int w, int h, const uint8_t* px);
bool sp_cmp(const ki_pic& a, const ki_pic& b);
int ki_job_add(const char* name, int w, int h, bool mask);
// Makes every job in order (rooms, groups, singles with the inside search, tapes, context jobs,
// frame links).
void ki_make_jobs();
// Forgets the run (tests).
void ki_reset();

// ---- scenes ----
struct ki_part_row {
  int16_t res, pic, kind, pres, ppic, x, y;
};
extern const ki_part_row ki_parts[];
extern const int ki_part_count;
const ki_part_row* ki_part_find(int res, int pic);

struct ki_scene {
  int room = 0, root_res = 0, root_pic = 0;
  ki_link links[16];
  int nlinks = 0;
  int x = 0, y = 0;
};
// The picture's scene, false when it has none.
bool chain_rec(int res, int pic, std::vector<int>& visited, int depth, ki_scene& out);
// Records the found placement of pictures lying inside larger pictures of the bank.
void ki_inside_search(int res);
void ki_found_reset();
// Draws p's non-zero pixels into a w x h picture at (x, y); pixels outside are dropped.
void ki_draw(std::vector<uint8_t>& dst, int w, int h, const ki_lowpic& p, int x, int y);
// The low-resolution root picture of a record's scene.
std::vector<uint8_t> root_pix(const ki_pic& p, int& w, int& h);
// The root with every link and, when asked, the picture itself drawn over it.
std::vector<uint8_t> layered(const ki_pic& p, bool with_self, int& w, int& h);
void ki_groups();
void ki_context_jobs();
void ki_frame_links();

// ---- the model ----
void ort_load();
uint8_t* ort_run(const uint8_t* rgb, int w, int h);
void ort_release();
// The model's output (planar floats, s x the input, s 4 or 8) as 4w x 4h RGB bytes.
void ort_convert(const float* outp, int s, int w, int h, uint8_t* rgb);

// ---- colours ----
struct ki_lab {
  float L, a, b;
};
ki_lab lab_of(uint8_t r, uint8_t g, uint8_t b);
// Sets up the centres from the game palette and, with own colours, the palette file.
void ki_quant_init(const uint8_t* set_pal, bool own);
int quant1(const ki_lab& c, const uint8_t* rgb, int hint);
// Lab colours, opacity and palette indices of every record, then finishing in sorted order.
void ki_reduce();
void finish(ki_pic& p);
// The 4x palette picture of any picture (the record's final one, else the enlargement).
const uint8_t* final_of(int res, int pic, int& w, int& h);

// A mask pixel is opaque when its luminance (19595 R + 38470 G + 7471 B) / 65536 is at least 127.5.
inline bool ki_mask_opaque(const uint8_t* rgb) { return 19595u * rgb[0] + 38470u * rgb[1] + 7471u * rgb[2] >= 8355840u; }

// ---- pictures on disk ----
bool write_ppm(const std::string& dir, const std::string& name, const uint8_t* rgb, int w, int h);
// A binary PPM: "P6", width, height and 255, each followed by one white-space byte, then the pixels.
enum class ppm_result { ok, not_ppm, cut_short };
ppm_result ppm_parse(const uint8_t* b, size_t n, int& w, int& h, size_t& at);
// Reads a picture that must be w x h; ends the run when it is missing, broken or of another size.
std::vector<uint8_t> read_ppm(const std::string& dir, const std::string& name, int w, int h);

// The set file of the finished records.
std::vector<uint8_t> ki_set_bytes(const uint8_t* pal, bool own);
std::vector<uint8_t> ki_run_code(const uint8_t* px, size_t n);

int ki_make_main(int argc, char** argv);
