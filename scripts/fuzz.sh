#!/usr/bin/env bash
# Builds the fuzz targets (preset `fuzz`, clang's libFuzzer with the address and undefined-
# behaviour sanitizers) and runs each for the given seconds (default 60) on a scratch copy of its
# seed corpus in fuzz/corpus/<target>/, so the repository's corpus stays as it is. Fails on any
# finding; the input that caused it is kept in build-fuzz/findings/. One line of figures per
# target: executions, seconds, executions per second.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings=build-fuzz/findings
mkdir -p "$findings"
# Allocation stacks and fills cost more than the rest of a run; a finding is replayed in full by
# running the target on the kept input.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0:max_malloc_fill_size=0:quarantine_size_mb=16}"
status=0
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  mkdir -p "$scratch/$name"
  if [[ -d fuzz/corpus/$name ]]; then cp -R "fuzz/corpus/$name/." "$scratch/$name/"; fi
  log="$scratch/$name.log"
  # A single input that runs for more than 10 s counts as a hang.
  if ! "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$findings/$name-" "$scratch/$name" >"$log" 2>&1; then
    status=1
    echo "== $name: FINDING (input kept in $findings/)"
    grep -v '^#' "$log" | tail -n 40
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "== $name: no finding; ${runs} executions in ${seconds} s, ${rate} exec/s"
done
exit $status
