// The engine's side of "settings.ini" (and "multiplayer.ini", which the launcher names): locate,
// create from the shared default text, read, add the keys of a newer default text, look up, and
// rewrite one key in place with the user's comments kept.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct settings_entry {
  std::string section, key, value;
};

extern std::string settings_path_loaded;
extern int settings_active;
// Every entry of the file in load order (no limit: a key past any count would be lost).
extern std::vector<settings_entry> settings_entries;

// The file to use: a non-empty `explicit_path`, else zorbel/settings.ini in the configuration folder.
std::string settings_default_path(const std::string& explicit_path);
// 1 when a file was read (created first when missing), 0 when it could not be (message printed).
int settings_load(const std::string& path_or_empty);
// The value of the last entry with that section and key, or nullptr.
const char* settings_get(const char* section, const char* key);
// 1 yes/true/on/1, 0 no/false/off/0; -1 for nullptr (silent) and for anything else (with a message).
int settings_bool(const char* text);
// Rewrites the loaded file with section/key = value (the copy lookups read) and updates memory.
void settings_set(const char* section, const char* key, const char* value);
// Opens a file with the same call the settings file uses (the AI picture set reader).
FILE* settings_fopen(const char* path, const char* mode);
// Forgets the loaded file (tests).
void settings_reset();

// A growable text buffer; buf_printf appends at most 2,047 characters per call, 0 on failure.
struct text_buf {
  std::string text;
};
int buf_printf(text_buf& b, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
