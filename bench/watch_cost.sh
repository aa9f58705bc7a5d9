#!/usr/bin/env bash
# What watching a 30-hop route costs, beside mtr on the same route in the same run: a chain of
# 31 namespaces (tests/lab/chain.sh), `zephlink --watch` for ROUNDS rounds a second apart (its
# record written, no name lookups), then `mtr --report -n -c ROUNDS -i 1` (Debian's mtr-tiny);
# each one's CPU time (user + system) from /usr/bin/time, and the share of one core over the
# run. Then how long after its slowest answer the watch hands each round over (zl_watch_bench
# rounds), its memory over hours of a virtual clock (zl_watch_bench memory), and the record's
# size for two days of its samples (zl_watch_bench record).
# Needs root. Usage: bench/watch_cost.sh [ROUNDS]   (60 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-60}
build=build
cmake --build "$build" --target zephlink zl_watch_bench >/dev/null
chain=zw$$
work=$(mktemp -d "${TMPDIR:-/tmp}/zl-watchcost.XXXXXX")
trap 'tests/lab/chain.sh down "$chain" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
tests/lab/chain.sh up "$chain" 30 >/dev/null
In() { tests/lab/chain.sh exec "$chain" "$@"; }

# A copy of the program in a folder of its own keeps its settings, record and lock there.
chmod 0700 "$work"
cp "$build/zephlink" "$work/"
printf '[Options]\r\nMaxHops=30\r\nMiscFlags=1\r\n' >"$work/ZEPHLINK.INI"

Cpu() {  # prints "cpu_seconds elapsed_seconds" of the command
  /usr/bin/time -o "$work/time" -f '%U %S %e' "$@" >/dev/null 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; return 1; }
  awk '{printf "%.3f %.2f\n", $1 + $2, $3}' "$work/time"
}
read -r zl_cpu zl_wall < <(Cpu env -u XDG_RUNTIME_DIR ip netns exec "$chain-n0" \
  "$work/zephlink" --watch 203.0.113.10 --interval 1 --for "${rounds}s" --quiet)
read -r mtr_cpu mtr_wall < <(Cpu ip netns exec "$chain-n0" \
  mtr --report -n -c "$rounds" -i 1 203.0.113.10)
samples=$(sqlite3 "$work/record.sqlite" 'SELECT count(*) FROM sample' 2>/dev/null || echo '?')
awk -v zc="$zl_cpu" -v zw="$zl_wall" -v mc="$mtr_cpu" -v mw="$mtr_wall" -v s="$samples" 'BEGIN {
  printf "watch 30 hops, 1 round/s: zephlink cpu %.3f s over %.1f s (%.3f %% of a core), %s samples recorded\n", zc, zw, 100 * zc / zw, s
  printf "                          mtr      cpu %.3f s over %.1f s (%.3f %% of a core)\n", mc, mw, 100 * mc / mw
  printf "                          zephlink/mtr %.2f; goals: <= 0.5 %% of a core, <= mtr\n", (mc > 0 ? zc / mc : 0)
}'
echo "rounds handed over after their slowest answer (goal: max(1.1x, +2 ms)):"
In "$build/bench/zl_watch_bench" rounds "$rounds" 203.0.113.10 200
echo "memory over a virtual clock (30 hops, a round a second):"
for hours in 1 24; do "$build/bench/zl_watch_bench" memory "$hours" 30; done
echo "two days of the 30-hop watch's raw samples in the record (cap 256 MB, data kept under 7/8):"
"$build/bench/zl_watch_bench" record 48 30 "$work/two-days.sqlite"
