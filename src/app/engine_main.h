#pragma once
// Runs the engine with its command line; returns the process exit status.
int engine_main(int argc, char** argv);
// engine_main's start: command line, settings, checks, the emulated PC, every installer and the
// program image. Returns the exit status when the engine ends here, else -1 (the run follows).
int engine_start(int argc, char** argv);
// The engine's one installer sequence, in two parts that engine_start runs in order: the tool
// modes' share (before the command line is read), then the hooks and services the game, its
// screens, rooms and seats read, from the components that own them (once the host is up).
void engine_install_tools();
void engine_install();
// Hands the dispatcher's rows (generated with the stubs; they name every folder's natives) to the
// core: the first of engine_install's installers, and what a program that dispatches without the
// engine's start runs before its first call.
void routine_rows_install();
// Installs the data segment's views (cursor, grab point, room, panel) into the host's game hooks.
void game_views_install();
