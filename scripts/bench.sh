#!/usr/bin/env bash
# Zephlink beside the tools a player would compare it with, in the lab's network, as root:
#
#   scripts/bench.sh [RUNS]        RUNS rounds (5 by default), each side in the same round
#   ZL_BENCH_BUILD=DIR scripts/bench.sh [RUNS]
#                                  the programs of another build tree, as built there (to set
#                                  an earlier version's figures beside today's)
#   ZL_BENCH_ONLY=network scripts/bench.sh [RUNS]
#                                  the echo and trace rows alone (IPv4 and IPv6), no windows
#
# Prints one line per measure: Zephlink's figure and the peer's (medians over the rounds), their
# difference or ratio, the goal, and every round's pair. Network rows use Zephlink's own echo
# code (build/bench/zl_echo_bench) from the lab's client; window rows run the real program and a
# bare Qt main window (build/bench/zl_bare_window) on a virtual display, timed to the X server's
# map of their first window (build/bench/zl_map_watch, always of this tree); memory is set beside
# a plain window of the same widgets too (build/bench/zl_same_widgets_window, of this tree). Then
# the Google Benchmark cases of the pure parts (build/bench/zl_bench), and `zephlink --record` of a
# month-long record (build/bench/zl_record_print_bench: time and peak memory). Nothing here is a
# test; CI never runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly kRoot=$PWD
readonly kRuns=${1:-5}
readonly kServer=203.0.113.10
readonly kFirstRouter=192.0.2.1
readonly kServer6=2001:db8:0:30::10
readonly kFirstRouter6=2001:db8:0:10::1
readonly kOnly=${ZL_BENCH_ONLY:-}
readonly kIdleSeconds=10
readonly kSettleSeconds=2
readonly kStartsPerRound=5  # start-up times vary a lot from one start to the next

[[ $(id -u) == 0 ]] || { echo "bench.sh: run as root (it builds network namespaces)" >&2; exit 1; }
[[ $kRuns =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/bench.sh [RUNS]" >&2; exit 1; }

# What the rows need, installed where missing.
missing=()
for pair in ping:iputils-ping traceroute:traceroute Xvfb:xvfb xdotool:xdotool ip:iproute2 \
  nft:nftables dnsmasq:dnsmasq-base dbus-daemon:dbus-daemon; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair#*:}")
done
if ((${#missing[@]})); then
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi
[[ -f /usr/include/benchmark/benchmark.h ]] ||
  apt-get install -y --no-install-recommends libbenchmark-dev >/dev/null
[[ -f /usr/include/xcb/xcb.h ]] || apt-get install -y --no-install-recommends libxcb1-dev >/dev/null

echo "== building" >&2
cmake --preset default >/dev/null
if [[ -z ${ZL_BENCH_BUILD:-} ]]; then
  cmake --build --preset default -j2 --target zephlink zephlink-probe zl_echo_responder \
    zl_echo_bench zl_bare_window zl_same_widgets_window zl_map_watch zl_bench \
    zl_record_print_bench >/dev/null
else
  cmake --build --preset default -j2 --target zl_map_watch zl_same_widgets_window >/dev/null
fi
readonly kMapWatch=$kRoot/build/bench/zl_map_watch
readonly kBuild=$(readlink -f "${ZL_BENCH_BUILD:-$kRoot/build}")
readonly kEchoBench=$kBuild/bench/zl_echo_bench

lab=zb$$
chain=zh$$
work=$(mktemp -d /tmp/zl-bench.XXXXXX)
xvfb_pid=""
bus_pid=""
Cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null || true
  tests/lab/lab.sh down "$lab" >/dev/null 2>&1 || true
  tests/lab/chain.sh down "$chain" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap Cleanup EXIT
echo "== building the lab $lab" >&2
tests/lab/lab.sh up "$lab" --owner $$ --responder "$kBuild/tests/zl_echo_responder" >/dev/null
# Straight through ip, which becomes the program, so $! of a started one is the program's pid.
client_ns=$(tests/lab/lab.sh ns "$lab" c)
InClient() { ip netns exec "$client_ns" "$@"; }

Median() { sort -g | awk '{v[NR]=$1} END {if (NR==0) print "nan"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
Field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p"; }
Seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  awk -v a="$EPOCHREALTIME" -v b="$start" 'BEGIN {printf "%.4f", a - b}'
}
# The median of kRunsPerRound whole runs of each of two commands, in turn; sets `ours` and
# `theirs`. Short runs are mostly process start, which varies a lot from one run to the next.
readonly kRunsPerRound=5
TimeInTurn() {  # "our command" "their command", each run in the lab's client (words: no quoting)
  local a="" b=""
  local -a ours_cmd=($1) theirs_cmd=($2)
  for _ in $(seq "$kRunsPerRound"); do
    a+="$(Seconds InClient "${ours_cmd[@]}") "
    b+="$(Seconds InClient "${theirs_cmd[@]}") "
  done
  ours_median=$(tr ' ' '\n' <<<"$a" | grep -v '^$' | Median)
  theirs_median=$(tr ' ' '\n' <<<"$b" | grep -v '^$' | Median)
}

# The 30-hop route of the round rows: a chain of namespaces beside the lab.
readonly kChainHops=30
echo "== building the $kChainHops-hop chain $chain" >&2
tests/lab/chain.sh up "$chain" "$kChainHops" >/dev/null
InChain() { tests/lab/chain.sh exec "$chain" "$@"; }

declare -A ours theirs
Add() {
  ours[$1]+="$2 "
  theirs[$1]+="$3 "
  echo "   $1: $2 | $3" >&2
}

# One line of the table: name, unit, "diff" or "ratio", goal text.
Report() {
  local key=$1 unit=$2 kind=$3 goal=$4 a b cmp rounds=""
  a=$(tr ' ' '\n' <<<"${ours[$key]}" | grep -v '^$' | Median)
  b=$(tr ' ' '\n' <<<"${theirs[$key]}" | grep -v '^$' | Median)
  if [[ $kind == diff ]]; then
    cmp=$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%+.2f %s", a - b, "'"$unit"'"}')
  else
    cmp=$(awk -v a="$a" -v b="$b" 'BEGIN {if (b > 0) printf "%.2fx", a / b; else print "n/a"}')
  fi
  local -a xs=(${ours[$key]}) ys=(${theirs[$key]})
  for i in "${!xs[@]}"; do rounds+=" ${xs[$i]}/${ys[$i]}"; done
  printf '%-34s zephlink %10s %-3s peer %10s %-3s  %-11s goal: %-26s rounds:%s\n' \
    "$key" "$a" "$unit" "$b" "$unit" "$cmp" "$goal" "$rounds"
}

PingMedian() {  # count host interval [-4|-6]
  InClient ping ${4:-} -n -c "$1" -i "$3" -W 2 "$2" |
    sed -n 's/.*time=\([0-9.]*\) ms.*/\1/p' | Median
}

# The window programs run in the lab's client too, so whatever they reach for stays in the lab.
# Each Zephlink starts from a directory of its own that holds a server list, as every start after
# the first does (the first asks whether to fetch the list before its window shows).
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done

# Window rows: build/bench/zl_map_watch starts the program and reports when the X server maps
# its first window, its resident memory after the settling time and its wake-ups over the idle
# time. Both sides run on a session bus of their own, as on a desktop, where Qt's accessibility
# bridge finds one; without it every program would first start a bus through dbus-launch.
dbus-daemon --session --address="unix:path=$work/bus" --fork --print-pid=1 >"$work/bus.pid"
bus_pid=$(cat "$work/bus.pid")
MapWatch() {  # settle-seconds idle-seconds program...
  DISPLAY=$display DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus" \
    "$kMapWatch" "$1" "$2" ip netns exec "$client_ns" "${@:3}" 2>/dev/null
}
MeasureWindow() {  # side program...: memory and wake-ups, and the first start's time
  local side=$1 line
  shift
  line=$(MapWatch "$kSettleSeconds" "$kIdleSeconds" "$@")
  window_starts[$side]=$(Field mapped_ms <<<"$line")
  window_rss[$side]=$(awk -v k="$(Field rss_kb <<<"$line")" 'BEGIN {printf "%.1f", k / 1024}')
  window_wakeups[$side]=$(Field wakeups <<<"$line")
}
MoreStarts() {  # side program...: more start-up times, to take the round's median of
  local side=$1
  shift
  window_starts[$side]+=" $(MapWatch 0 0 "$@" | Field mapped_ms)"
}
declare -A window_rss window_wakeups window_starts

for round in $(seq "$kRuns"); do
  echo "== round $round of $kRuns" >&2
  for delay in 20 250; do
    tests/lab/lab.sh delay "$lab" "$delay" >/dev/null
    a=$(InClient "$kEchoBench" rtt 30 "$kServer" 200 | Field median_ms)
    b=$(PingMedian 30 "$kServer" 0.2 -4)
    Add "round trip ${delay} ms path, median of 30" "$a" "$b"
    a=$(InClient "$kEchoBench" rtt 30 "$kServer6" 200 | Field median_ms)
    b=$(PingMedian 30 "$kServer6" 0.2 -6)
    Add "IPv6 round trip ${delay} ms path, median of 30" "$a" "$b"
  done
  tests/lab/lab.sh delay "$lab" 0 >/dev/null
  TimeInTurn "$kEchoBench echoes 1000 $kFirstRouter" "ping -4 -n -q -f -c 1000 $kFirstRouter"
  Add "1000 echoes to the first router" "$ours_median" "$theirs_median"
  TimeInTurn "$kEchoBench echoes 1000 $kFirstRouter6" "ping -6 -n -q -f -c 1000 $kFirstRouter6"
  Add "IPv6 1000 echoes to the first router" "$ours_median" "$theirs_median"
  TimeInTurn "$kEchoBench helper-echoes 1000 $kFirstRouter" "ping -4 -n -q -f -c 1000 $kFirstRouter"
  Add "1000 echoes through the probe helper" "$ours_median" "$theirs_median"
  TimeInTurn "$kEchoBench helper-echoes 1000 $kFirstRouter6" "ping -6 -n -q -f -c 1000 $kFirstRouter6"
  Add "IPv6 1000 echoes through the helper" "$ours_median" "$theirs_median"
  # Hop limits 1 to 30 sent together; the goal is the larger of 1.1x the round's slowest answer
  # and that answer plus 2 ms. Beside it our sequential trace and traceroute of the same route.
  line=$(InChain "$kEchoBench" round 21 "$kServer" "$kChainHops")
  round=$(Field round_ms <<<"$line")
  slowest=$(Field slowest_ms <<<"$line")
  Add "30-hop round sent together" "$round" \
    "$(awk -v s="$slowest" 'BEGIN {a = 1.1 * s; b = s + 2; printf "%.3f", (a > b ? a : b)}')"
  trace_ms=()
  for _ in $(seq "$kRunsPerRound"); do
    trace_ms+=("$(InChain "$kEchoBench" trace "$kServer" "$kChainHops" | Field seconds)")
  done
  Add "30-hop round vs sequential trace" "$round" \
    "$(printf '%s\n' "${trace_ms[@]}" | Median | awk '{printf "%.3f", $1 * 1000}')"
  a=""
  b=""
  for _ in $(seq "$kRunsPerRound"); do
    a+="$(Seconds InChain "$kEchoBench" trace "$kServer" "$kChainHops") "
    b+="$(Seconds InChain traceroute -I -n -q 1 -N 1 -m "$kChainHops" "$kServer") "
  done
  Add "30-hop sequential trace" "$(tr ' ' '\n' <<<"$a" | grep -v '^$' | Median)" \
    "$(tr ' ' '\n' <<<"$b" | grep -v '^$' | Median)"
  TimeInTurn "$kEchoBench trace $kServer 30" "traceroute -I -n -q 1 -N 1 $kServer"
  Add "full trace of the lab path" "$ours_median" "$theirs_median"
  TimeInTurn "$kEchoBench trace $kServer6 30" "traceroute -6 -I -n -q 1 -N 1 $kServer6"
  Add "IPv6 full trace of the lab path" "$ours_median" "$theirs_median"
  [[ $kOnly == network ]] && continue

  mkdir -p "$work/app$round"
  cp "$kBuild/zephlink" "$work/app$round/"
  cp "$kBuild"/zephlink-*.so "$work/app$round/" 2>/dev/null || true
  printf '[GameServers]\r\n0=Iron Coast (ironcoast.morvane.example),-5\r\n1=Ash Fields (ashfields.morvane.example),1\r\n2=Salt Reach (saltreach.morvane.example),8\r\n' \
    >"$work/app$round/SERVER.CFG"
  MeasureWindow zl "$work/app$round/zephlink"
  MeasureWindow bare "$kBuild/bench/zl_bare_window"
  MeasureWindow same "$kRoot/build/bench/zl_same_widgets_window"
  for _ in $(seq 2 "$kStartsPerRound"); do  # the two sides in turn
    MoreStarts zl "$work/app$round/zephlink"
    MoreStarts bare "$kBuild/bench/zl_bare_window"
  done
  Add "idle window wake-ups in ${kIdleSeconds} s" "${window_wakeups[zl]}" "${window_wakeups[bare]}"
  Add "resident memory after start-up" "${window_rss[zl]}" "${window_rss[bare]}"
  Add "memory beside the same widgets" "${window_rss[zl]}" "${window_rss[same]}"
  Add "start-up to a mapped window" "$(tr ' ' '\n' <<<"${window_starts[zl]}" | Median)" \
    "$(tr ' ' '\n' <<<"${window_starts[bare]}" | Median)"
done

echo "Zephlink beside its peers: medians of $kRuns rounds (zephlink/peer per round at the end)"
Report "round trip 20 ms path, median of 30" ms diff "within 0.5 ms of ping"
Report "round trip 250 ms path, median of 30" ms diff "within 0.5 ms of ping"
Report "IPv6 round trip 20 ms path, median of 30" ms diff "within 0.5 ms of ping -6"
Report "IPv6 round trip 250 ms path, median of 30" ms diff "within 0.5 ms of ping -6"
Report "1000 echoes to the first router" s ratio "<= 1.5x ping -f"
Report "IPv6 1000 echoes to the first router" s ratio "<= 1.5x ping -6 -f"
Report "1000 echoes through the probe helper" s ratio "<= 2.5x ping -f"
Report "IPv6 1000 echoes through the helper" s ratio "<= 2.5x ping -6 -f"
Report "30-hop round sent together" ms ratio "<= 1x max(1.1x, +2 ms) slowest"
Report "30-hop round vs sequential trace" ms ratio "(our trace, in-process)"
Report "30-hop sequential trace" s ratio "(traceroute -I)"
Report "full trace of the lab path" s ratio "< 1x traceroute -I"
Report "IPv6 full trace of the lab path" s ratio "< 1x traceroute -6 -I"
[[ $kOnly == network ]] && exit 0
Report "idle window wake-ups in ${kIdleSeconds} s" "" diff "<= bare QMainWindow"
Report "resident memory after start-up" MB ratio "<= 1.3x bare QMainWindow"
Report "memory beside the same widgets" MB ratio "<= 1x plain same-widgets"
Report "start-up to a mapped window" ms ratio "about 1x bare QMainWindow"
echo "(echoes, trace and start-up: each round's figure is the median of its $kRunsPerRound runs," \
  "$kStartsPerRound starts, of each side in turn)"

if [[ -x $kBuild/bench/zl_bench ]]; then
  echo "== pure parts (Google Benchmark)"
  "$kBuild/bench/zl_bench" --benchmark_min_time=0.2
fi
if [[ -x $kBuild/bench/zl_record_print_bench ]]; then
  echo "== zephlink --record of a month of 20 hops polled every second"
  "$kBuild/bench/zl_record_print_bench"
fi
