// The lockstep client: the engine's side of the game server's line protocol. Every process runs
// the whole game and applies the same inputs at the same frames; the server stamps each seat's
// inputs with frames and hands them to all in batches, and no process runs past the last frame
// the batches cover. Messages are text lines in frames of [u32 little-endian length][bytes].
//
// All socket work happens on the main thread between emulated frames. Every unrecoverable
// condition ends the process through end_with (a notice, an "[end] " line, a status). Timers
// read the pacing's clock (pace_io()); tests hand a fake clock in through audio_reset.
#pragma once
#include <cstdint>

// Shared with the host's pacing: the lead in frames (12 until the server says) and the round
// trip in frames (-1 until measured).
extern int net_lead;
extern int net_rtt;

// Connects (120 tries), says HELLO with the game-parameter line and registers the goodbye.
void net_connect(const char* address, int seat, const char* params);
// Says GO and waits for START.
void net_ready();
// Announces frame f and returns once the server's batches cover it.
void net_frame(uint64_t f);
// Queues one message (HASH and live IN lines also go into their rings).
void net_send(const char* line);
void net_flush_out();
// Reads and handles what arrived within ms: 1 read, 0 nothing, -1 the connection is gone.
int net_receive(int ms);
uint64_t net_complete();
int net_started();
// Ends the process: the notice (German or English by notice_german), the end line, the status.
[[noreturn]] void end_with(const char* german, const char* english, int status);
// "[net] reason" and the lost-connection end (status 3).
[[noreturn]] void net_die(const char* reason);
void net_bye();
void net_away();
void net_close();
// Installs the client into the host's hooks.
void net_client_install();
// Back to no connection and start values (tests).
void net_client_reset();

// The numbers of the server's messages, read with their ranges checked (the server is outside
// input; the fuzz target drives these). Each is false, taking nothing, when the text does not fit.
// A frame number: decimal digits that fit 64 bits; *end (when given) behind them.
bool net_read_frame(const char* text, uint64_t* frame, const char** end);
// "WAIT seat K lost its connection (S s)" or "WAIT seat K is away (S s)": K 0..2, S clamped to 0..3600.
bool net_read_wait(const char* msg, int* seat, int* secs, bool* away);
// "LEFT K WORD": K 0..2 and the word (up to 15 characters, empty when none follows).
bool net_read_left(const char* msg, int* seat, char (&word)[16]);
// An input line of a batch, "FRAME SEAT COMMAND REST": SEAT 0..2, the command's first 31 characters,
// *rest the arguments.
bool net_read_input(const char* line, uint64_t* frame, int* seat, char (&cmd)[32], const char** rest);
// The text after "LEAD ": the lead 1..199, then the round trip 0..199 (-1 when absent or outside).
bool net_read_lead(const char* args, int* lead, int* rtt);
// Handles one server message as if it had arrived (tests and fuzzing; the endings end the process).
void net_handle(const char* msg);

// Waits until fd is readable or ms pass: > 0 readable, 0 timeout, < 0 error.
extern int (*net_poll_fn)(int fd, int events, int ms);
