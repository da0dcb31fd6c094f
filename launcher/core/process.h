// Child processes of the launcher. Children get their environment passed explicitly: the
// launcher never changes its own environment while other threads may run.
#pragma once
#include <string>
#include <vector>

#include "core/result.h"

using Env = std::vector<std::string>;  // "NAME=value" entries

// The launcher's own environment, copied.
Env currentEnv();
// env with NAME set to value (replacing an earlier entry).
Env envWith(Env env, const std::string& name, const std::string& value);
// env without NAME.
Env envWithout(Env env, const std::string& name);

// Runs the program with no input, its standard output captured and its standard error the
// launcher's; a failing start, a failing exit or the time limit (the child is killed) is an error.
Result<std::string> runOutput(const std::vector<std::string>& argv, int timeoutMs);
// Runs the program in the folder with the launcher's standard streams and waits for it;
// the exit status (128 + signal for a killed child).
Result<int> runWait(const std::vector<std::string>& argv, const std::string& cwd);
// Replaces the process image; returns only when that fails.
Error execReplace(const std::vector<std::string>& argv, const Env& env);

// A child that runs beside the launcher: its own folder, output and session.
struct SpawnOptions {
  std::string cwd;          // empty: the launcher's own
  int outFd = -1;           // standard output and error of the child (-1: inherited)
  bool newSession = false;  // setsid(): own process group, no controlling terminal
  bool searchPath = false;  // look argv[0] up in PATH
  int keepFd = -1;          // handed to the child as its fd 3 (a safe's lock, core/safes.h)
};
// Starts the program and returns its process id; the caller waits for it.
Result<int> spawnProcess(const std::vector<std::string>& argv, const Env& env, const SpawnOptions& opt);
// The exit state of a wait status: "exit status N", "signal: NAME" (" (core dumped)").
std::string exitStateText(int waitStatus);
