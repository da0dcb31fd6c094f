#!/bin/bash
# A real window under Xvfb: the frame program shown and a screenshot of it (see real_window_test.cpp).
# Skips (77) when Xvfb is not installed.
set -u
B="$1"
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run not installed"; exit 77; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
ZORBEL_REAL_WINDOW=1 ZORBEL_WINDOW_SHOT="$T/shot.ppm" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  xvfb-run -a -s "-screen 0 1024x768x24" "$B/tests/engine_tests" --gtest_filter='RealWindow.*' --gtest_brief=1 || exit 1
head -c 15 "$T/shot.ppm" | grep -q '^P6' || { echo "FAIL: no screenshot"; exit 1; }
