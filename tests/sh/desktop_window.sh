#!/usr/bin/env bash
# The launcher's desktop window on a virtual X display (xvfb-run); skipped where Xvfb is missing.
set -euo pipefail
build=$1
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "desktop_window: xvfb-run is not installed, skipped"
  exit 77
fi
ZORBEL_XVFB_TEST=1 xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build/tests/launcher_tests" --gtest_brief=1 --gtest_filter='DesktopWindow.*'
