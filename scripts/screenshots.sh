#!/usr/bin/env bash
# Every window of Zephlink drawn in a fixed state, at 1x and at 2x, into a folder of PNG files:
#
#   scripts/screenshots.sh OUTPUT_FOLDER [BUILD_DIR]
#
# Two trees' folders compare picture by picture (cmp, or ImageMagick's `compare -metric AE`),
# which shows that a change of the code left every window as it was. The latency chart's time
# axis shows the clock, so its labels differ from run to run; nothing else does.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly out=${1:?usage: scripts/screenshots.sh OUTPUT_FOLDER [BUILD_DIR]}
readonly build=${2:-build}
cmake --build "$build" --target zl_screenshot_tour >/dev/null
for scale in 1 2; do
  QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale "$build/tests/zl_screenshot_tour" \
    "$out/${scale}x" 2>/dev/null
done
