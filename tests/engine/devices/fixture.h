// A fresh emulated PC for the device tests: memory, clock, PIC/PIT, BIOS, mouse, AdLib.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "app/engine_main.h"
#include "core/adlib.h"
#include "core/bios.h"
#include "core/clock.h"
#include "core/dispatch.h"
#include "core/dos.h"
#include "core/events.h"
#include "core/interp.h"
#include "core/machine.h"
#include "core/mouse.h"
#include "core/pic.h"
#include "core/ports.h"
#include "core/vga.h"

inline void fresh_machine() {
  machine_init();
  // The dispatcher's rows, as the engine's start hands them over: the fuzz targets and benchmarks
  // that run game routines set their machine up here.
  routine_rows_install();
  insns_per_us = 10.0;
  logical_time = 0;
  clock_trace = 0;
  hw_reset();
  T = 0;
  bios_init(M);
  vga_planar = 0;
  mouse_x = 320, mouse_y = 100, mouse_buttons = 0;
  mouse_minx = 0, mouse_maxx = 639, mouse_miny = 0, mouse_maxy = 199;
  mouse_mx = 8, mouse_my = 16;
  for (int b = 0; b < 3; ++b) mouse_press_cnt[b] = mouse_rel_cnt[b] = mouse_press_x[b] = mouse_press_y[b] = 0;
  mouse_visible = pend_dx = pend_dy = 0;
  mouse_reads = 0;
  bios_trace = dos_trace = 0;
  adlib_enabled = 1;
  adlib_init();
  adlib_install();
}

struct Devices : ::testing::Test {
  void SetUp() override { fresh_machine(); }
};

inline void set_ah(uint8_t v) { R.AX = static_cast<uint16_t>((R.AX & 0xFF) | v << 8); }
