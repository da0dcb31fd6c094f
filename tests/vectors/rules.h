// Where our CPU deliberately defines an instruction otherwise than the 8086, as rules over a
// vector's inputs, so that any set of 8086 vectors can run.
#pragma once

// The reason the instruction at CS:IP is not compared with the 8086, or nullptr to run it. Looks
// only at the machine state the vector's initial registers and bytes set up (R and M), before the
// instruction runs.
const char* vector_skip_reason();
