// The engine's command line: the parsers that fill the options (core/options.h, whose storage every
// folder reads) from the arguments and the settings file, and the checks after them. Only the start
// and the tests call these.
#pragma once

#include <cstdint>
#include <string>

// Parsers shared by options and settings; each prints its message and returns -1 on a bad value.
int parse_aspect(const char* text);
int parse_filter(const char* text);
int parse_ai_improve(const char* text);

// Puts every option back to its start value (tests run the parser more than once).
void options_reset();
// Reads the command line. Returns -1 to go on, else the exit status (usage 2, --version 0,
// --write-data's result).
int cmdline_parse(int argc, char** argv);
// Applies the settings file's values where their options were not given (only with --settings).
void settings_apply();
// The checks after parsing; -1 to go on, else the exit status.
int startup_checks();
// The game-parameter line of a network game with the game files' hash; empty after printing
// its message when too long.
std::string mp_param_line(uint64_t files_hash);
