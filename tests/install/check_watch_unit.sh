#!/usr/bin/env bash
# Checks the route watch's systemd user unit: systemd-analyze verify accepts it (with the unit's
# program pointed at the build's, since verify looks for it), it runs the program by name with
# --watch and --quiet on the unescaped instance, and systemd-escape's form of a host name with
# a dash comes back as the host.
# Usage: check_watch_unit.sh UNIT PROGRAM
set -euo pipefail
unit=$1
program=$2
fail=0
Fail() { echo "FAIL: $*" >&2; fail=1; }
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIPPED: systemd-analyze is not installed"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zl-unit.XXXXXX")
trap 'rm -rf "$work"' EXIT

grep -qx 'ExecStart=zephlink --watch %I --quiet' "$unit" ||
  Fail "the unit does not run 'zephlink --watch %I --quiet'"
sed "s|^ExecStart=zephlink |ExecStart=$program |" "$unit" >"$work/zephlink-watch@.service"
instance=$(systemd-escape "game-eu.morvane.example")
ln -s "zephlink-watch@.service" "$work/zephlink-watch@$instance.service"
mkdir -m 0700 "$work/run"
# The user manager wants a runtime folder of its own; this one is the test's.
if ! out=$(XDG_RUNTIME_DIR=$work/run systemd-analyze verify --user --man=no "$work/zephlink-watch@$instance.service" 2>&1); then
  echo "$out" >&2
  Fail "systemd-analyze verify rejects the unit"
elif [[ -n $out ]]; then
  echo "$out" >&2
  Fail "systemd-analyze verify has something to say of the unit"
fi
[[ $(systemd-escape --unescape "$instance") == game-eu.morvane.example ]] ||
  Fail "systemd-escape does not give the host back"
exit $fail
