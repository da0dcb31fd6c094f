#pragma once
// Runs the engine with its command line; returns the process exit status.
int engine_main(int argc, char** argv);
