#pragma once
// Runs the engine with its command line; returns the process exit status.
int engine_main(int argc, char** argv);
// Installs the data segment's views (cursor, grab point, room, panel) into the host's game hooks,
// keeping any already in place.
void game_views_install();
