// The emulated DOS: the game folder as drive C's only directory, file handles, directory search,
// vectors, memory block, program exit; the save tidy and the game-files hash of the resource files.
#pragma once
#include <cstdint>
#include <string>

#include "game_files.h"

struct state_block;

extern char gamedir[1024];
extern int handles[64];
extern uint16_t dta_seg, dta_off;
extern uint8_t* dta_ptr;
extern uint16_t mem_block_paras;
extern int dos_trace;

// DOS error codes (the functions return them negated).
enum : int {
  DOSERR_FUNC = 1, DOSERR_NOFILE = 2, DOSERR_NOPATH = 3, DOSERR_TOOMANY = 4, DOSERR_ACCESS = 5,
  DOSERR_HANDLE = 6, DOSERR_NOMEM = 8, DOSERR_BLOCK = 9, DOSERR_NOMORE = 18, DOSERR_SEEK = 25,
};

void dos_init(const char* game_dir, const char* prog_name);
void dos_set_args(const char* text);
int host_path(const char* dos_name, char* out, size_t size, int exact);

int dos_create(const char* name);
int dos_open(const char* name, int mode);
int dos_close(int h);
int dos_read(int h, uint8_t* dst, int count);
int dos_write(int h, const uint8_t* src, int count);
int dos_unlink(const char* name);
long dos_lseek(int h, int32_t off, int whence, int* err);
int dos_ioctl_info(int h);
int dos_ioctl(int h, int sub, uint16_t* dx);
int dos_chmod(const char* name, int set, uint16_t* attr);
void dos_set_dta(uint8_t* p);
int dos_findfirst(const char* pattern);
int dos_findnext();
int find_next_entry();
void dos_setvect(int n, uint16_t seg, uint16_t off);
uint32_t dos_getvect(int n);
int dos_version();
int dos_setblock(uint16_t seg, uint16_t paras, uint16_t* max);
[[noreturn]] void dos_exit(int code);
void int21();

// The game folder's resource files checked before anything writes into them or the game waits for a
// resource they lack; with `game` the game's own two files and the resources of its start must be
// there too (with language 'd' or 'e' only that language's). Prints what is wrong and returns 1 (a
// file error), else -1.
int dos_game_files_check(const char* dir, bool game, char language = 0);
// Why the game cannot read resource n from the game folder's resource files as they are now: the
// file whose entry is empty (damaged), or that none holds it (missing).
zorbel::RscFault dos_rsc_resource_fault(int n);
// The name of the resource file that holds resource n, "" when none does.
std::string dos_rsc_file_of(int n);
void dos_rsc_saves_tidy();
uint64_t dos_game_files_hash();
void dos_snapshot_pos(long* pos, int count);
void dos_restore_pos(const long* pos, int count);
void side_effect(const char* msg);
int dos_state_blocks(state_block* out);
