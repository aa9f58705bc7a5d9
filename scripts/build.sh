#!/usr/bin/env bash
# Installs what is missing and builds Zephlink into build/ (the program is build/zephlink).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
