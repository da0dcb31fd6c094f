#pragma once
// Runs the launcher with its command line; returns the process exit status.
int launcherMain(int argc, char** argv);
