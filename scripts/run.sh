#!/usr/bin/env bash
# Builds Zephlink if needed and starts it; without a display it runs under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/zephlink "$@"
fi
echo "No display found: starting Zephlink under a virtual display (xvfb-run)." >&2
echo "It runs unseen there; use a desktop session to see the window." >&2
exec xvfb-run -a build/zephlink "$@"
