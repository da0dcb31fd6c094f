// Scripted input, recording and the test commands: the script file (--script) read once at start
// and played frame by frame, the record file (--record) whose lines replay as a script, the frame
// triggers --dump-on and --clamp, and the game-state hash that recordings and network games compare.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One input or test command for a frame (script file, record file, network input).
struct script_line {
  uint64_t frame;
  char command[16];
  char argument[128];
  int32_t x;  // the argument as a decimal number, 0 when it is not one
  int32_t n;  // the second argument, 0 when absent
  int32_t seat;
};

// "@DAY[.HOUR] txbuy PLAYER MAXFEE": due once the game's day and hour slot reach it.
struct day_line {
  int32_t day, slot;
  char command[16];
  char argument[128];
  int32_t x, n;
};

// Where the script believes the game cursor is, and a click or goto in progress.
struct scripted_pointer {
  int32_t x, y, tx, ty;
  uint64_t move_frame;
  int32_t button;  // 0 none, 1 left, 2 right
  uint64_t press_frame, release_frame;
};

extern std::vector<script_line> script;
extern size_t script_pos;
extern std::vector<day_line> dscript;
extern size_t dscript_pos;
extern scripted_pointer spt[3];
extern FILE* recf;
extern std::string rec_dir;

// Services of the game layer that some commands need; null where this build has none.
struct script_game_hook_set {
  void (*export_data)();  // the data segment into emulated memory (native dispatch)
  void (*reload_data)();  // and back
  int (*txbuy)(int player, int fee);  // the buy of a transmitter; 0 when it bought nothing
  int (*seat_out)(int seat);
  void (*seat_mark_gone)(int seat);
  int (*seat_is_gone)(int seat);
};
extern script_game_hook_set script_game_hooks;

// Reads a script file; on a fault returns false with the message (ending in a newline) in err.
bool script_read(FILE* f, const char* name, std::vector<script_line>& lines, std::vector<day_line>& days,
                 std::string& err);
// Reads --script (exits 1 on a fault) and sets the clamps; called by host_init.
void script_init();
// Installs the frame, pointer, hash, screenshot and minute hooks and the data segment's export and
// reload (the engine's installer runs it).
void script_install();
// Back to no script, no record, no triggers (tests).
void script_reset();

void host_record_open(const char* path, const char* game_args, int argc, char** argv);
void host_dump_on(uint32_t lin, const char* dir);
void host_clamp(uint32_t lin, int min);

// Executes an input or pointer command of the line for that scripted pointer: 1 when it was one.
int input_line(const script_line& l, scripted_pointer& p);
void pointer_step(scripted_pointer& p);
// Seat 0's frame: day lines, due script lines, clamps and the dump trigger.
void run_script_frame();
void run_script();
uint64_t state_hash(uint64_t frame);
// The network queue: one input line of a server batch, and the due inputs of a seat.
void host_net_line(uint64_t frame, int seat, const char* command, const char* rest);
void net_inputs(int seat, int watch_only);
// Seats 1 and 2 at the start of each turn: their scripted pointer, network inputs and script lines.
void host_seat_input(int seat, int watch_only);
// The server reported a mismatch: the desync line into the record.
void host_net_desync(uint64_t frame, const char* parts);
// Sends the script's input, pointer and "gone" lines of this seat ahead to the server ("IN ...").
void host_net_send_script(int seat);
// The start of a network game: connect with the game's parameter line, the record's network head,
// the script's inputs sent ahead, then wait for the start. Without a client it ends with status 3.
void host_net_start(const char* address, int seat, const char* params);
// One turn of a blocking network wait: its log line at most every 3 s, the window's events and a
// present now and then. 1 when the user pressed a plain Return; 0 headless.
int host_net_wait(const char* message, int present);
// The one-minute network statistics, each frame of a network game with a window.
void net_minute();
// Back to no statistics and no wait lines (tests; script_reset calls it).
void net_glue_reset();
// A record file's command line word: plain, or single-quoted.
std::string record_quote(const char* word);
