// Where the host's other duties meet the window layer: scripts and recording, the network input
// glue, notices, screenshots, the system arrow and the drag image, and the game's facts that the
// input mapping reads. Each hook is installed by the component that owns it (null = absent); the
// window layer calls them at fixed places of the frame and of each present. the engine's
// installer puts in the host's own (scripts, notices, screenshots, the arrow); host_init reads the
// script file first of all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct host_hook_set {
  // host_present, in frame order (after FRAME_LOG and the live input of the frame):
  void (*net_minute)();       // network game, not headless: the one-minute statistics
  void (*pointer_step)();     // the scripted pointer
  // The network frame and its inputs, the day lines and due script lines, clamps and the dump
  // trigger; runs after the absent seat's keys.
  void (*script_frame)();
  // present_screen:
  void (*system_pointer)();   // step 1, mouse mode system: arrow and drag image decisions
  void (*draw_drag)();        // after the picture is copied into the view
  void (*draw_notice)();      // after the drag image, before the frame is shown
  // Input and window rules:
  void (*notice)(const char* text, double seconds);    // shows and logs a notice
  int (*screenshot)(const char* path);                 // F12: the 320 x 200 picture as PPM/PNG
  // Network game: is one running, has it started, which seat is ours, and the send of one
  // unstamped input line (without its newline).
  int (*net_game)();
  int (*net_started)();
  int (*net_seat)();
  void (*net_send)(const char* line);
  // Network game: the last frame the server completed, the lead in frames and the round trip in
  // frames (-1 not measured yet); 0 outside a network game.
  int (*net_timing)(uint64_t* complete, int* lead, int* rtt);
  // The lockstep client (all null in a build without one): connect and say HELLO with the game's
  // parameter line, say GO and wait for the start, and announce a frame and wait until the
  // server's batches cover it. Each ends the process itself when the server is lost.
  void (*net_connect)(const char* address, int seat, const char* params);
  void (*net_ready)();
  void (*net_frame)(uint64_t frame);
  // The window went into the background: a running network game tells the server, which then
  // waits longer for this seat should its connection go.
  void (*net_away)();
  // The state parts: a snapshot of this frame into the ring with its "name=hash" pairs written
  // into text (returns text); one of the present state into text and, with a path, into a
  // snapshot file (1 written); a kept snapshot of that frame into a file (1 written, 0 none kept
  // or not written).
  char* (*state_parts_take)(uint64_t frame, char* text, size_t size);
  int (*state_parts_now)(const char* path, char* text, size_t size);
  int (*state_parts_dump)(uint64_t frame, const char* path);
  // The state hash for the record file's state line.
  uint64_t (*state_hash)();
};
extern host_hook_set host_hooks;

// The record file (opened by the recording, null without one); the live input writes its lines.
extern FILE* record_fp;

// The game's facts the input mapping and presentation read (installed at the engine's start; absent
// hooks read as "nothing": room 0, no panel, no grab point, the driver's own cursor).
struct host_game_hook_set {
  int (*game_room)();
  int (*tv_panel_up)();
  int (*drag_hot)(int* x, int* y);  // 1 with the carried item's grab point
  void (*cursor)(int* x, int* y);   // the game's cursor plus its unapplied motion, game pixels
  int (*cursor_still)();            // the game's cursor no longer moves
  int (*mouse_limits_changed)();    // the game changed its mouse limits since the last look
  int (*seat_gone)();               // seat 0 left but is not out of the game
  int (*seat_view)(int seat, void (*fn)());  // run fn in that seat's context; 0 when it cannot
};
extern host_game_hook_set host_game_hooks;

// The 4x renderer's per-frame hook (its self-test or picture-map recorder), null when none.
extern void (*hr_frame_hook)();
