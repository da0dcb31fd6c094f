#!/bin/bash
# A real window under Xvfb with the hr-pixel filter on (see real_window_hr_test.cpp).
# Skips (77) when Xvfb is not installed.
set -u
B="$1"
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run not installed"; exit 77; }
ZORBEL_REAL_WINDOW=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$B/tests/engine_tests" --gtest_filter='RealWindowHr.*' --gtest_brief=1
