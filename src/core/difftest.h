// The differential tester: runs a routine that has a native or translated version twice from the
// same machine state, interpreted and natively, reports every difference in registers, flags,
// memory and (for the runtime's routines) emulated time, and puts the machine back.
//
// How it is reached:
// - `--difftest`: the engine's start installs the dispatcher's hooks (difftest_install) and
//   difftest_enable() the summary at exit; the interpreter then offers every call of a listed
//   routine to difftest_call (try_native).
// - The script command fuzz: difftest_fuzz(list file, repetitions) calls chosen routines with
//   generated arguments.
// Report lines on standard error: "DIFF f_SSSS_OOOO: detail" ("UNDEF ..." when the interpreted run
// read a stack word nobody wrote), "[difftest] ..." summaries, "[fuzz] ..." and "[test] ...".
// Environment: DIFFTEST_VERBOSE (a "[test]" line per native run), DIFFTEST_COVERAGE (file of the
// routines with clean runs, written at exit), DIFFTEST_BT (a backtrace when a native run times out).
#pragma once

#include <cstdint>

#include "core/dispatch.h"

// Counters of the whole run.
extern int n_tests, n_fail, n_abort, n_undef;
// Set by fuzz: test whatever the earlier counts, and guard the native run with an alarm.
extern int difftest_force;
// A native run is in progress.
extern int in_native;

void difftest_enable();  // the summary at exit (--difftest)
void difftest_install();  // the dispatcher's hooks (one of the engine start's installers)
int difftest_call(uint16_t seg, uint16_t off, native_fn fn, int far_call);
void difftest_native_halt(const char* msg);
void difftest_abort(const char* reason);
void difftest_summary();
int difftest_fuzz(const char* list, int reps);

// Runtime routines whose emulated time must match exactly (every runtime and translated routine
// that returns).
bool difftest_time_exact(uint32_t key);

// Per-routine results by key ((segment relative to the load segment) << 16 | offset), for tests.
int difftest_tested(uint32_t key);
int difftest_passed(uint32_t key);
bool difftest_failed(uint32_t key);
// Forgets every result and counter (tests).
void difftest_reset();
