#!/usr/bin/env bash
# Every window of Zephlink drawn in a fixed state, at 1x and at 2x, into a folder of PNG files:
#
#   scripts/screenshots.sh OUTPUT_FOLDER [BUILD_DIR]
#
# Two trees' folders compare picture by picture (cmp, or ImageMagick's `compare -metric AE`),
# which shows that a change of the code left every window as it was. The latency charts are
# drawn against the clock (the time axis, and the record's day up to now): where faketime is
# installed, the tour runs with the wall clock stopped at one instant, so that every picture is
# the same from run to run; without it, the charts' pictures differ.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly out=${1:?usage: scripts/screenshots.sh OUTPUT_FOLDER [BUILD_DIR]}
readonly build=${2:-build}
cmake --build "$build" --target zl_screenshot_tour >/dev/null
# Only the wall clock stops: the monotonic clock runs on, for the waits and timers.
clock=()
command -v faketime >/dev/null &&
  clock=(env FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f '2026-12-19 12:00:00')
for scale in 1 2; do
  QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale "${clock[@]}" "$build/tests/zl_screenshot_tour" \
    "$out/${scale}x" 2>/dev/null
done
