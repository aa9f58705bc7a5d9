#!/usr/bin/env bash
# Runs clang-tidy 14 with the checks of .clang-tidy over every source file of src/ and tests/ in
# the default build's compile_commands.json, one file per core; any warning fails the run. What the
# build generates (Qt's moc files, the artwork, the autogen folders) lives under build/ and is
# left out, and so are the headers of Qt, GoogleTest and the system: only headers of src/ and
# tests/ are reported.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# The sources include headers that the build generates: they must exist first.
cmake --preset default >/dev/null
cmake --build --preset default
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# The sources reach the headers of src/ through the build's include roots, build/layers/, whose
# entries link to them.
run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p build -j "$(nproc)" -quiet \
  -header-filter="^$root/(src|tests|build/layers)/" "^$root/(src|tests)/" >"$log" 2>&1 || status=1
# The report without one line per file that it ran on, nor the counts of what it filtered out.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -v -E '^clang-tidy-14 |^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Running clang-tidy' || true
if ((status)); then echo "clang-tidy: warnings above (.clang-tidy treats every one as an error)"; fi
exit $status
