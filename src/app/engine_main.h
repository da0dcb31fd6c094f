#pragma once
// Runs the engine with its command line; returns the process exit status.
int engine_main(int argc, char** argv);
// engine_main's start: command line, settings, checks, the emulated PC, every installer and the
// program image. Returns the exit status when the engine ends here, else -1 (the run follows).
int engine_start(int argc, char** argv);
// The hooks and services the game, its screens, rooms and seats read, from the components that
// own them (engine_start runs it once the host is up).
void engine_install();
// Installs the data segment's views (cursor, grab point, room, panel) into the host's game hooks,
// keeping any already in place.
void game_views_install();
