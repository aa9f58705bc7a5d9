#!/bin/bash
# A long route for the benchmarks: a client, HOPS-1 routers in a row and a server, each its own
# network namespace, joined by veth pairs on /30 links of 198.51.100.0/24 (link i: .4i+1 on the
# left, .4i+2 on the right). The server is 203.0.113.10 and answers echoes itself; every router
# answers time-exceeded without rate limit. Addresses exist only inside these namespaces.
#
# Usage: chain.sh up NAME HOPS      build it (HOPS 2 to 60): the server is HOPS hops away
#        chain.sh down NAME         tear it down (idempotent)
#        chain.sh exec NAME CMD...  run a command in the client
set -u
PATH=/usr/sbin:/sbin:$PATH
readonly kServer=203.0.113.10
Die() { echo "chain.sh: $*" >&2; exit 1; }
[ $# -ge 2 ] || Die "usage: chain.sh up NAME HOPS | down NAME | exec NAME CMD..."
command=$1
name=$2
shift 2
[[ "$name" =~ ^[a-z][a-z0-9]{1,7}$ ]] || Die "bad name '$name' (2-8 of [a-z0-9], letter first)"
Ns() { echo "$name-n$1"; }  # node 0 is the client, node HOPS the server

Down() {
  local ns
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$name-n[0-9]*$"); do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null
    ip netns del "$ns" 2>/dev/null
  done
  return 0
}

Up() {
  local hops=$1 n
  [[ "$hops" =~ ^[0-9]+$ ]] && [ "$hops" -ge 2 ] && [ "$hops" -le 60 ] || Die "bad HOPS '$hops'"
  [ "$(id -u)" = 0 ] || Die "needs root"
  trap 'echo "chain.sh: up failed at line $LINENO" >&2; Down; exit 1' ERR
  set -eE
  for n in $(seq 0 "$hops"); do
    ip netns add "$(Ns "$n")"
    ip -n "$(Ns "$n")" link set lo up
    ip netns exec "$(Ns "$n")" sysctl -qw net.ipv4.ip_forward=1 net.ipv4.icmp_ratelimit=0 \
      net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0 \
      net.ipv6.conf.all.disable_ipv6=1
  done
  # Link i joins node i (its east) to node i+1 (its west).
  for n in $(seq 0 $((hops - 1))); do
    ip -n "$(Ns "$n")" link add east type veth peer name west netns "$(Ns $((n + 1)))"
    ip -n "$(Ns "$n")" addr add "198.51.100.$((4 * n + 1))/30" dev east
    ip -n "$(Ns $((n + 1)))" addr add "198.51.100.$((4 * n + 2))/30" dev west
    ip -n "$(Ns "$n")" link set east up
    ip -n "$(Ns $((n + 1)))" link set west up
  done
  ip -n "$(Ns "$hops")" addr add "$kServer/32" dev lo
  for n in $(seq 0 $((hops - 1))); do
    ip -n "$(Ns "$n")" route add default via "198.51.100.$((4 * n + 2))"
  done
  for n in $(seq 1 "$hops"); do
    ip -n "$(Ns "$n")" route add 198.51.100.0/24 via "198.51.100.$((4 * (n - 1) + 1))" 2>/dev/null ||
      ip -n "$(Ns "$n")" route replace 198.51.100.0/24 via "198.51.100.$((4 * (n - 1) + 1))"
  done
  ip netns exec "$(Ns 0)" sysctl -qw net.ipv4.ping_group_range="0 2147483647"
  # Every neighbour resolved before anything is timed: one echo end to end, bounded.
  local i
  for i in $(seq 1 50); do
    ip netns exec "$(Ns 0)" ping -n -c 1 -W 1 "$kServer" >/dev/null 2>&1 && break
    sleep 0.1
  done
  ip netns exec "$(Ns 0)" ping -n -c 1 -W 1 "$kServer" >/dev/null 2>&1 || Fail
  set +eE
  trap - ERR
  echo "chain $name up: $hops hops, client namespace $(Ns 0)"
}
Fail() { echo "chain.sh: the server does not answer" >&2; Down; exit 1; }

case "$command" in
  up) [ $# -eq 1 ] || Die "up NAME HOPS"; Up "$1" ;;
  down) Down ;;
  exec) ip netns exec "$(Ns 0)" "$@" ;;
  *) Die "unknown command $command" ;;
esac
