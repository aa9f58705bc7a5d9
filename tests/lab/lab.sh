#!/bin/bash
# Zephlink's test network: a client, two routers and a server in network namespaces joined by
# veth pairs, with a name server, a delaying echo responder, and switches for silence, loss and
# names. Addresses come only from the documentation ranges and live only in these namespaces.
#
#   client 192.0.2.10 --- 192.0.2.1 r1 198.51.100.1 --- 198.51.100.2 r2 203.0.113.1 --- server
#   server: 203.0.113.10 (answers), .20 (silent: counted, never answered), .30 (the built-in
#   endpoints' names point here), .53 (name server); 203.0.113.200 is unreachable at r2.
#
#   IPv6 beside it on every link, each address ending as its IPv4 one does:
#   client 2001:db8:0:10::10 --- ::1 r1 2001:db8:0:20::1 --- ::2 r2 2001:db8:0:30::1 --- server
#   server: 2001:db8:0:30::10 (answers), ::11 (answers, the IPv6-only name), ::20 (silent), ::30,
#   ::53; 2001:db8:0:30::200 is "address unreachable" at r2.
#
# Usage: lab.sh <command> NAME [args]   (NAME: a short unique tag, e.g. zl$$)
#   up NAME [--owner PID] [--responder PATH]   build it; with --owner it is torn down when PID ends
#   down NAME                                  tear it down (idempotent)
#   reset NAME                                 back to the state right after up
#   delay NAME MS                              the server's echo answers come MS ms late
#   silence NAME r1|r2 on|off                  the router sends no time-exceeded answers (v4 nor v6)
#   loss NAME r1|r2 PERCENT                    the router drops PERCENT % of ICMP coming from the client side
#                                              (ICMPv6 too, neighbour discovery spared)
#   map NAME HOSTNAME ADDRESS                  add a line to the client's hosts file
#   spawn NAME c|r1|r2|s CMD [ARGS...]         start a helper there; prints its pid (stopped by reset/down)
#   echoes NAME ROUTER                         echo requests per destination seen entering ROUTER (v4 and v6)
#   path NAME a|b                              the route between r1 and r2: a, the first link; b, a
#                                              second link (r1 198.51.100.65, r2 198.51.100.66), so
#                                              hop 2 answers from a new address (a route change)
#   ratelimit NAME r1|r2 RATE|off              the router sends at most RATE time-exceeded answers
#                                              (nft's form: 30/minute, 2/second), v4 and v6 each
#   jitter NAME MS1 MS2|off                    the server's answers to 203.0.113.10 (and ::10) alternate
#                                              between MS1 and MS2 ms late, echo by echo
#                                              (echoes at least ~10 ms apart)
#   exec NAME c|r1|r2|s CMD [ARGS...]          run a command in that namespace
#   ns NAME c|r1|r2|s                          print the namespace's name
set -u
PATH=/usr/sbin:/sbin:$PATH
readonly kSelf=$(readlink -f "$0")
readonly kRunRoot=/run/zephlink-lab
readonly kSilentHost=203.0.113.20
readonly kUnreachableHost=203.0.113.200
readonly kSilentHost6=2001:db8:0:30::20
readonly kUnreachableHost6=2001:db8:0:30::200
# The server's own addresses, each of its family's link.
readonly kServerAddresses=(203.0.113.10 203.0.113.20 203.0.113.30 203.0.113.53
  2001:db8:0:30::10 2001:db8:0:30::11 2001:db8:0:30::20 2001:db8:0:30::30 2001:db8:0:30::53)
# Every address of the plan that answers an echo (before the responder takes over the server's).
readonly kAllAddresses=(192.0.2.1 198.51.100.1 198.51.100.2 203.0.113.1
  2001:db8:0:10::1 2001:db8:0:20::1 2001:db8:0:20::2 2001:db8:0:30::1 "${kServerAddresses[@]}")

Die() { echo "lab.sh: $*" >&2; exit 1; }
# For failures half-way through building: take down what stands, then fail.
Fail() { echo "lab.sh: $*" >&2; Down; exit 1; }

CheckName() {
  [[ "$1" =~ ^[a-z][a-z0-9]{1,9}$ ]] || Die "bad lab name '$1' (2-10 of [a-z0-9], letter first)"
}

Ns() { echo "$name-$1"; }
Run() { echo "$kRunRoot/$name"; }
InNs() { local role=$1; shift; ip netns exec "$(Ns "$role")" "$@"; }

# One name a line: the first name of a line is the canonical name of all on it.
DefaultHosts() {
  cat <<EOF
127.0.0.1 localhost
::1 localhost
203.0.113.30 servers.morvane.example
203.0.113.30 whois.morvane.example
203.0.113.30 www.morvane.example
EOF
}

# The hosts file is bind-mounted into every process of the client namespace when it starts, so
# it is rewritten in place (same inode), never replaced.
WriteClientHosts() { DefaultHosts >"/etc/netns/$(Ns c)/hosts"; }

WriteDnsmasqConf() {
  cat <<EOF
no-resolv
no-hosts
no-poll
bind-interfaces
listen-address=203.0.113.53,2001:db8:0:30::53
port=53
local=/lab.example/
local=/2.0.192.in-addr.arpa/
local=/100.51.198.in-addr.arpa/
local=/113.0.203.in-addr.arpa/
local=/8.b.d.0.1.0.0.2.ip6.arpa/
host-record=client.lab.example,192.0.2.10,2001:db8:0:10::10
host-record=r1.lab.example,192.0.2.1,2001:db8:0:10::1
host-record=r1-east.lab.example,198.51.100.1,2001:db8:0:20::1
host-record=r2.lab.example,198.51.100.2,2001:db8:0:20::2
host-record=r2-east.lab.example,203.0.113.1,2001:db8:0:30::1
host-record=server.lab.example,203.0.113.10,2001:db8:0:30::10
host-record=v6only.lab.example,2001:db8:0:30::11
host-record=ns.lab.example,203.0.113.53,2001:db8:0:30::53
cname=www.lab.example,server.lab.example
address=/quiet.lab.example/$kSilentHost
address=/quiet.lab.example/$kSilentHost6
EOF
}

# The switches' rules live in one table for both families; the echo counts in one set each.
ResetNft() {
  local r
  for r in r1 r2; do
    InNs "$r" nft delete table inet zl_dyn 2>/dev/null || true
    InNs "$r" nft -f - <<EOF
table inet zl_dyn {
  chain pre { type filter hook prerouting priority -100; policy accept; }
  chain out { type filter hook output priority 0; policy accept; }
}
EOF
    InNs "$r" nft flush set ip zl echoes 2>/dev/null || true
    InNs "$r" nft flush set ip6 zl echoes 2>/dev/null || true
  done
}

ResetResponder() {
  local dir
  dir="$(Run)/responder"
  [ -d "$dir" ] || return 0
  echo 0 >"$dir/delay_ms.tmp" && mv -f "$dir/delay_ms.tmp" "$dir/delay_ms"
  printf '%s\n%s\n' "$kSilentHost" "$kSilentHost6" >"$dir/silent.tmp" &&
    mv -f "$dir/silent.tmp" "$dir/silent"
  : >"$dir/echoes.log"
  : >"$dir/answers.log"
}

StopHelpers() {
  local file pid
  file="$(Run)/helpers"
  [ -f "$file" ] || return 0
  while read -r pid; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done <"$file"
  : >"$file"
}

# Waits up to about 5 s for a command to succeed, however long each try takes.
WaitFor() {
  local deadline=$((SECONDS + 5))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Each end of every link: namespace, device, the neighbour's address across it, both families.
Neighbours() {
  local a
  cat <<EOF
c east 192.0.2.1
c east 2001:db8:0:10::1
r1 west 192.0.2.10
r1 west 2001:db8:0:10::10
r1 east 198.51.100.2
r1 east 2001:db8:0:20::2
r2 west 198.51.100.1
r2 west 2001:db8:0:20::1
s west 203.0.113.1
s west 2001:db8:0:30::1
EOF
  for a in "${kServerAddresses[@]}"; do echo "r2 east $a"; done
}

# A link is in use when the kernel has taken up its carrier at both ends: until then IPv6 is not
# ready on it (no link-local address yet, addresses tentative) and a neighbour solicitation sent
# across it is lost, the next one following a second later. The kernel does this after the link
# is set up, in its own time (about 0.1 s here, more on a busy machine).
LinksReady() {
  local role dev ns
  for role in c r1 r2 s; do
    ns=$(Ns "$role")
    for dev in east west; do
      ip -n "$ns" link show "$dev" >/dev/null 2>&1 || continue
      ip -n "$ns" -o link show "$dev" | grep -q 'LOWER_UP.* state UP ' || return 1
      ip -n "$ns" -6 -o addr show dev "$dev" scope link | grep -q . || return 1
      [ -z "$(ip -n "$ns" -6 -o addr show dev "$dev" tentative)" ] || return 1
    done
  done
}

# One echo from ROLE to ADDRESS, answered within a second.
Answers() { InNs "$1" ping -n -q -c1 -W1 "$2" </dev/null >/dev/null 2>&1; }

# ROLE holds ADDRESS's link-layer address on DEVICE (whatever state the entry ages to, it stays
# usable without asking again).
Resolved() { ip -n "$(Ns "$1")" neigh show "$3" dev "$2" 2>/dev/null | grep -q ' lladdr '; }

# One look at the whole lab, its echoes sent side by side: every neighbour answering from both
# ends of its link and resolved, every address answering the client.
AllReady() {
  local role dev address pid pids=() ready=0
  while read -r role dev address; do
    (Answers "$role" "$address" || exit 1) &
    pids+=($!)
  done < <(Neighbours)
  for address in "${kAllAddresses[@]}"; do
    (Answers c "$address" || exit 1) &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || ready=1
  done
  [ "$ready" = 0 ] || return 1
  while read -r role dev address; do
    Resolved "$role" "$dev" "$address" || return 1
  done < <(Neighbours)
}

# Waits, at most about 15 s, until the lab is ready for a test's first probe. A test that waits
# half a second for its first IPv6 answer would otherwise see neighbour discovery's second.
AwaitReady() {
  local deadline=$((SECONDS + 10))
  WaitFor LinksReady || return 1
  until AllReady; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
  done
}

Up() {
  local owner="" responder="${ZL_ECHO_RESPONDER:-}"
  while [ $# -gt 0 ]; do
    case "$1" in
      --owner) owner=$2; shift 2 ;;
      --responder) responder=$2; shift 2 ;;
      *) Die "up: unknown option $1" ;;
    esac
  done
  [ "$(id -u)" = 0 ] || Die "needs root"
  local tool
  for tool in ip nft dnsmasq ss ping; do command -v "$tool" >/dev/null || Die "missing $tool"; done
  [ -e "$(Run)" ] && Die "lab $name exists already"
  mkdir -p "$(Run)" || Die "cannot make $(Run)"
  # From here on a failure takes down whatever was built.
  trap 'echo "lab.sh: up failed at line $LINENO" >&2; Down; exit 1' ERR
  set -eE
  : >"$(Run)/helpers"
  # The watcher starts before anything is built, so a test run killed while the lab is still
  # coming up (a runner's time-out, kill -9) leaves nothing behind either.
  if [ -n "$owner" ]; then
    echo "$owner" >"$(Run)/owner"
    setsid "$kSelf" reap "$name" "$owner" </dev/null >/dev/null 2>&1 &
    echo $! >"$(Run)/reaper.pid"
  fi

  local role conf
  for role in c r1 r2 s; do
    ip netns add "$(Ns "$role")"
    # IPv6 on, but only as the lab lays it out: every address usable at once (no duplicate
    # address detection to wait for), no router advertisements taken or asked for, no
    # addresses made up from them. Set before the links exist, which take the defaults.
    for conf in all default; do
      InNs "$role" sysctl -qw net.ipv6.conf.$conf.disable_ipv6=0 \
        net.ipv6.conf.$conf.accept_dad=0 net.ipv6.conf.$conf.accept_ra=0 \
        net.ipv6.conf.$conf.autoconf=0 net.ipv6.conf.$conf.router_solicitations=0
    done
    InNs "$role" ip link set lo up
  done
  # Each link is made straight inside its two namespaces, so nothing touches the host's.
  ip -n "$(Ns c)" link add east type veth peer name west netns "$(Ns r1)"
  ip -n "$(Ns r1)" link add east type veth peer name west netns "$(Ns r2)"
  ip -n "$(Ns r2)" link add east type veth peer name west netns "$(Ns s)"

  ip -n "$(Ns c)" addr add 192.0.2.10/26 dev east
  ip -n "$(Ns r1)" addr add 192.0.2.1/26 dev west
  ip -n "$(Ns r1)" addr add 198.51.100.1/26 dev east
  ip -n "$(Ns r2)" addr add 198.51.100.2/26 dev west
  ip -n "$(Ns r2)" addr add 203.0.113.1/26 dev east
  local a
  for a in "${kServerAddresses[@]}"; do
    [[ "$a" == *:* ]] && continue
    ip -n "$(Ns s)" addr add "$a/26" dev west
  done
  ip -n "$(Ns c)" addr add 2001:db8:0:10::10/64 dev east nodad
  ip -n "$(Ns r1)" addr add 2001:db8:0:10::1/64 dev west nodad
  ip -n "$(Ns r1)" addr add 2001:db8:0:20::1/64 dev east nodad
  ip -n "$(Ns r2)" addr add 2001:db8:0:20::2/64 dev west nodad
  ip -n "$(Ns r2)" addr add 2001:db8:0:30::1/64 dev east nodad
  for a in "${kServerAddresses[@]}"; do
    [[ "$a" == *:* ]] || continue
    ip -n "$(Ns s)" addr add "$a/64" dev west nodad
  done
  for role in c r1 r2 s; do
    local dev
    for dev in east west; do
      ip -n "$(Ns "$role")" link set "$dev" up 2>/dev/null || true
    done
  done
  ip -n "$(Ns c)" route add default via 192.0.2.1
  ip -n "$(Ns r1)" route add default via 198.51.100.2
  ip -n "$(Ns r2)" route add 192.0.2.0/24 via 198.51.100.1
  ip -n "$(Ns r2)" route add unreachable "$kUnreachableHost/32"
  ip -n "$(Ns s)" route add default via 203.0.113.1
  ip -n "$(Ns c)" -6 route add default via 2001:db8:0:10::1
  ip -n "$(Ns r1)" -6 route add default via 2001:db8:0:20::2
  ip -n "$(Ns r2)" -6 route add 2001:db8:0:10::/64 via 2001:db8:0:20::1
  ip -n "$(Ns s)" -6 route add default via 2001:db8:0:30::1

  # Routers forward and answer every probe: no ICMP rate limits, or traces turn flaky. The
  # per-peer limits (ratelimit) are the namespace's own, but the limit on all ICMP a host sends
  # (icmp_msgs_per_sec) draws on one store of credit shared by every namespace of the machine,
  # which any of them refills only up to its own burst: only the type masks, which exempt our
  # errors from both, make the routers' answers independent of other namespaces' traffic.
  for role in r1 r2; do
    InNs "$role" sysctl -qw net.ipv4.ip_forward=1 net.ipv4.icmp_ratelimit=0 \
      net.ipv4.icmp_ratemask=0 net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0
    InNs "$role" sysctl -qw net.ipv4.icmp_msgs_per_sec=100000 net.ipv4.icmp_msgs_burst=100000 \
      2>/dev/null || true
    InNs "$role" sysctl -qw net.ipv6.conf.all.forwarding=1 net.ipv6.icmp.ratelimit=0
    InNs "$role" sysctl -qw net.ipv6.icmp.ratemask=''
    InNs "$role" nft -f - <<EOF
table ip zl {
  set echoes { type ipv4_addr; size 4096; flags dynamic; counter; }
  chain count { type filter hook prerouting priority -300; policy accept;
    icmp type echo-request add @echoes { ip daddr }
  }
}
table ip6 zl {
  set echoes { type ipv6_addr; size 4096; flags dynamic; counter; }
  chain count { type filter hook prerouting priority -300; policy accept;
    icmpv6 type echo-request add @echoes { ip6 daddr }
  }
}
EOF
  done
  # r2 refuses the unreachable addresses itself, before its routing sees them: the kernel's
  # own answer for an `unreachable` route is rate-limited per asking host by a setting of the
  # whole machine (net.ipv4.route.error_cost, a second each after a burst of five), so a run of
  # tests in one lab would see it fall silent. The route stays as the plan's reason. The rule
  # is in prerouting because a forward rule never sees the echo: routing refuses it first.
  # IPv6 has no "host unreachable" route that answers as IPv4's does (an unreachable route
  # says "no route"), so r2 refuses that one with the nearest code, "address unreachable".
  InNs r2 nft -f - <<EOF
table ip zl_unreachable {
  chain pre { type filter hook prerouting priority 0; policy accept;
    ip daddr $kUnreachableHost reject with icmp type host-unreachable
  }
}
table ip6 zl_unreachable {
  chain forward { type filter hook forward priority 0; policy accept;
    ip6 daddr $kUnreachableHost6 reject with icmpv6 type addr-unreachable
  }
}
EOF
  # The client may open unprivileged ICMP sockets, so both echo paths can be exercised.
  InNs c sysctl -qw net.ipv4.ping_group_range="0 2147483647"
  # Before the name server binds the server's addresses and the responder silences its kernel.
  AwaitReady || Fail "the network was not ready within 15 s"

  mkdir -p "/etc/netns/$(Ns c)"
  WriteClientHosts
  printf 'nameserver 203.0.113.53\noptions timeout:1 attempts:2\n' >"/etc/netns/$(Ns c)/resolv.conf"
  # Names come from the hosts file, then the lab's name server, and nothing else.
  if [ -f /etc/nsswitch.conf ]; then
    sed -e 's/^hosts:.*/hosts: files dns/' /etc/nsswitch.conf >"/etc/netns/$(Ns c)/nsswitch.conf"
  else
    echo "hosts: files dns" >"/etc/netns/$(Ns c)/nsswitch.conf"
  fi
  grep -q '^hosts:' "/etc/netns/$(Ns c)/nsswitch.conf" ||
    echo "hosts: files dns" >>"/etc/netns/$(Ns c)/nsswitch.conf"

  WriteDnsmasqConf >"$(Run)/dnsmasq.conf"
  # Started straight, not through a shell function, so $! is the server itself.
  ip netns exec "$(Ns s)" dnsmasq --keep-in-foreground --conf-file="$(Run)/dnsmasq.conf" \
    </dev/null >"$(Run)/dnsmasq.log" 2>&1 &
  echo $! >"$(Run)/dnsmasq.pid"
  WaitFor InNs s ss -Hlun 'sport = :53' || Fail "name server did not start"

  if [ -n "$responder" ]; then
    [ -x "$responder" ] || Fail "no responder at $responder"
    mkdir -p "$(Run)/responder"
    ResetResponder
    # The kernel stays quiet, so every echo answer comes from the responder, late as asked.
    InNs s sysctl -qw net.ipv4.icmp_echo_ignore_all=1 net.ipv4.icmp_ratelimit=0 \
      net.ipv6.icmp.echo_ignore_all=1 net.ipv6.icmp.ratelimit=0
    ip netns exec "$(Ns s)" "$responder" "$(Run)/responder" </dev/null >"$(Run)/responder.log" 2>&1 &
    echo $! >"$(Run)/responder.pid"
    WaitFor test -e "$(Run)/responder/ready" || Fail "echo responder did not start"
    local answering
    for answering in 203.0.113.10 2001:db8:0:30::10 2001:db8:0:30::11; do
      WaitFor Answers c "$answering" || Fail "echo responder does not answer $answering"
    done
    ResetResponder
  fi
  # The echoes of the checks above are no test's.
  ResetNft

  set +eE
  trap - ERR
  echo "lab $name up: client namespace $(Ns c)"
}

Down() {
  set +eE
  trap - ERR
  local role ns pid
  StopHelpers 2>/dev/null
  if [ -f "$(Run)/reaper.pid" ]; then
    pid=$(cat "$(Run)/reaper.pid")
    [ "$pid" != "$$" ] && kill "$pid" 2>/dev/null
  fi
  for role in c r1 r2 s; do
    ns=$(Ns "$role")
    ip netns list 2>/dev/null | grep -q "^$ns\( \|$\)" || continue
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      [ "$pid" != "$$" ] && [ "$pid" != "$PPID" ] && kill "$pid" 2>/dev/null
    done
  done
  for role in c r1 r2 s; do
    ns=$(Ns "$role")
    local i
    for i in $(seq 1 20); do
      [ -z "$(ip netns pids "$ns" 2>/dev/null | grep -vx -e "$$" -e "$PPID")" ] && break
      sleep 0.05
    done
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      [ "$pid" != "$$" ] && [ "$pid" != "$PPID" ] && kill -9 "$pid" 2>/dev/null
    done
    ip netns del "$ns" 2>/dev/null
    rm -rf "/etc/netns/$ns"
  done
  rm -rf "$(Run)"
  return 0
}

Reap() {
  local owner=$1
  [ -d "$(Run)" ] || exit 0
  # Bounded by a day; a lab is a test's, not a machine's.
  local i
  for i in $(seq 1 86400); do
    kill -0 "$owner" 2>/dev/null || break
    sleep 1
  done
  rm -f "$(Run)/reaper.pid"
  Down
}

RouterRole() { [[ "$1" == r1 || "$1" == r2 ]] || Die "no router '$1'"; }

Silence() {
  local router=$1 state=$2
  RouterRole "$router"
  InNs "$router" nft flush chain inet zl_dyn out
  if [ "$state" = on ]; then
    InNs "$router" nft add rule inet zl_dyn out icmp type time-exceeded drop
    InNs "$router" nft add rule inet zl_dyn out icmpv6 type time-exceeded drop
  fi
}

Loss() {
  local router=$1 percent=$2
  RouterRole "$router"
  [[ "$percent" =~ ^[0-9]+$ ]] && [ "$percent" -le 100 ] || Die "bad percentage '$percent'"
  InNs "$router" nft flush chain inet zl_dyn pre
  # nftables takes "< 100" for a value out of range: everything is dropped without the draw.
  local chance=(numgen random mod 100 "<" "$percent")
  [ "$percent" -eq 100 ] && chance=()
  if [ "$percent" -gt 0 ]; then
    InNs "$router" nft add rule inet zl_dyn pre iifname "{ west, west2 }" meta l4proto icmp \
      "${chance[@]}" drop
    # Neighbour discovery is ICMPv6 too, but it is the link's ARP: dropping it would lose
    # more than the share asked for, and other protocols with it.
    InNs "$router" nft add rule inet zl_dyn pre iifname "{ west, west2 }" meta l4proto ipv6-icmp \
      icmpv6 type != "{ nd-router-solicit, nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert, nd-redirect }" \
      "${chance[@]}" drop
  fi
}

Delay() {
  local ms=$1 dir
  [[ "$ms" =~ ^[0-9]+$ ]] || Die "bad delay '$ms'"
  dir="$(Run)/responder"
  [ -d "$dir" ] || Die "lab $name has no echo responder"
  echo "$ms" >"$dir/delay_ms.tmp" && mv -f "$dir/delay_ms.tmp" "$dir/delay_ms"
}

Spawn() {
  local role=$1
  shift
  ip netns exec "$(Ns "$role")" "$@" </dev/null >>"$(Run)/helpers.log" 2>&1 &
  echo $! >>"$(Run)/helpers"
  echo $!
}

Echoes() {
  local router=$1
  RouterRole "$router"
  # "elements = { 203.0.113.200 counter packets 1 bytes 84, ... }" -> "203.0.113.200 1" lines
  local family
  for family in ip ip6; do
    InNs "$router" nft list set "$family" zl echoes |
      tr ',{}' '\n\n\n' | sed -n 's/^[ \t]*\([0-9a-f.:]*\) counter packets \([0-9]*\).*/\1 \2/p'
  done
}

# A second link between r1 and r2, made when first asked for: path b sends both directions of
# both families across it, so r2 answers from its address there and the client sees hop 2 move.
SecondLink() {
  ip -n "$(Ns r1)" link show east2 >/dev/null 2>&1 && return 0
  ip -n "$(Ns r1)" link add east2 type veth peer name west2 netns "$(Ns r2)"
  ip -n "$(Ns r1)" addr add 198.51.100.65/26 dev east2
  ip -n "$(Ns r2)" addr add 198.51.100.66/26 dev west2
  ip -n "$(Ns r1)" addr add 2001:db8:0:21::1/64 dev east2 nodad
  ip -n "$(Ns r2)" addr add 2001:db8:0:21::2/64 dev west2 nodad
  ip -n "$(Ns r1)" link set east2 up
  ip -n "$(Ns r2)" link set west2 up
  WaitFor Answers r1 198.51.100.66 || Die "second link did not come up"
  WaitFor Answers r1 2001:db8:0:21::2 || Die "second link did not come up (IPv6)"
}

Path() {
  local path=$1
  case "$path" in
    a)
      ip -n "$(Ns r1)" link show east2 >/dev/null 2>&1 || return 0
      ip -n "$(Ns r1)" route replace default via 198.51.100.2
      ip -n "$(Ns r2)" route replace 192.0.2.0/24 via 198.51.100.1
      ip -n "$(Ns r1)" -6 route replace default via 2001:db8:0:20::2
      ip -n "$(Ns r2)" -6 route replace 2001:db8:0:10::/64 via 2001:db8:0:20::1
      ;;
    b)
      SecondLink
      ip -n "$(Ns r1)" route replace default via 198.51.100.66
      ip -n "$(Ns r2)" route replace 192.0.2.0/24 via 198.51.100.65
      ip -n "$(Ns r1)" -6 route replace default via 2001:db8:0:21::2
      ip -n "$(Ns r2)" -6 route replace 2001:db8:0:10::/64 via 2001:db8:0:21::1
      ;;
    *) Die "no path '$path' (a or b)" ;;
  esac
}

# Its own answers limited, not what it forwards: the router looks lossy, the hops after it not.
RateLimit() {
  local router=$1 rate=$2
  RouterRole "$router"
  InNs "$router" nft flush chain inet zl_dyn out
  [ "$rate" = off ] && return 0
  [[ "$rate" =~ ^[0-9]+/(second|minute)$ ]] || Die "bad rate '$rate' (such as 30/minute)"
  InNs "$router" nft add rule inet zl_dyn out icmp type time-exceeded limit rate over "$rate" \
    burst 1 packets drop
  InNs "$router" nft add rule inet zl_dyn out icmpv6 type time-exceeded limit rate over "$rate" \
    burst 1 packets drop
}

# The responder reads its delay for every echo, after it has logged the echo: so flipping the
# delay as each echo to the server's answering address is logged alternates it echo by echo.
# The flip follows the log within about 10 ms: exact for echoes that far apart (a watch's rounds,
# polling at its interval), not for back-to-back polls, which see runs of one delay.
Jitter() {
  local first=$1 second=${2:-}
  [ "$first" = off ] && { StopJitter; echo 0 >"$(Run)/responder/delay_ms"; return 0; }
  [[ "$first" =~ ^[0-9]+$ && "$second" =~ ^[0-9]+$ ]] || Die "jitter NAME MS1 MS2|off"
  [ -d "$(Run)/responder" ] || Die "lab $name has no echo responder"
  StopJitter
  Delay "$first"
  setsid "$kSelf" jitterloop "$name" "$first" "$second" </dev/null >/dev/null 2>&1 &
  echo $! >"$(Run)/jitter.pid"
  echo $! >>"$(Run)/helpers"
}

StopJitter() {
  [ -f "$(Run)/jitter.pid" ] || return 0
  kill "$(cat "$(Run)/jitter.pid")" 2>/dev/null
  rm -f "$(Run)/jitter.pid"
}

JitterLoop() {
  local first=$1 second=$2 log seen now current=$1
  log="$(Run)/responder/echoes.log"
  seen=$(grep -c -E '^(203\.0\.113\.10|2001:db8:0:30::10) ' "$log")
  while [ -d "$(Run)" ]; do
    now=$(grep -c -E '^(203\.0\.113\.10|2001:db8:0:30::10) ' "$log")
    if [ "$now" -ne "$seen" ]; then
      # An odd number of new echoes flips the delay; an even number leaves it.
      if [ $(((now - seen) % 2)) -eq 1 ]; then
        [ "$current" = "$first" ] && current=$second || current=$first
        Delay "$current"
      fi
      seen=$now
    fi
    sleep 0.01
  done
}

command=${1:-}
[ $# -ge 2 ] || Die "usage: lab.sh up|down|reset|delay|silence|loss|map|spawn|echoes|path|ratelimit|jitter|exec|ns NAME ..."
name=$2
shift 2
CheckName "$name"
case "$command" in
  up) Up "$@" ;;
  down) Down ;;
  reap) Reap "$@" ;;
  reset)
    [ -d "$(Run)" ] || Die "no lab $name"
    StopHelpers
    rm -f "$(Run)/jitter.pid"
    ResetNft
    ResetResponder
    Path a
    WriteClientHosts
    ;;
  delay) Delay "$@" ;;
  silence) Silence "$@" ;;
  loss) Loss "$@" ;;
  map) [ $# -eq 2 ] || Die "map NAME HOSTNAME ADDRESS"; echo "$2 $1" >>"/etc/netns/$(Ns c)/hosts" ;;
  spawn) Spawn "$@" ;;
  echoes) Echoes "$@" ;;
  path) [ $# -eq 1 ] || Die "path NAME a|b"; Path "$1" ;;
  ratelimit) [ $# -eq 2 ] || Die "ratelimit NAME r1|r2 RATE|off"; RateLimit "$@" ;;
  jitter) [ $# -ge 1 ] || Die "jitter NAME MS1 MS2|off"; Jitter "$@" ;;
  jitterloop) JitterLoop "$@" ;;
  exec) InNs "$@" ;;
  ns) Ns "$1" ;;
  *) Die "unknown command $command" ;;
esac
