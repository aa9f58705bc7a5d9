#!/bin/sh
# What the program leaves on disk. A terminal report without HOST only reads: it makes no
# configuration directory; nor does --record make a data directory. The window's start-up clears away the temporary files that saves
# killed half-way left beside its files, and keeps one that a live save may be writing.
# Usage: check_no_leftovers.sh PROGRAM
program=$1
# Beside the program, so that a link to it needs no copy.
scratch=$(mktemp -d "${program%/*}/zl-leftovers.XXXXXX") || exit 1
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}
place() {  # place FOLDER: the program in FOLDER, which is this user's own whatever the umask
  mkdir -p "$1"
  chmod 755 "$1"
  ln "$program" "$1/zephlink" 2>/dev/null || cp "$program" "$1/zephlink"
}

# Installed in a bin folder, it keeps its files in the user's configuration directory.
place "$scratch/bin"
mkdir "$scratch/home"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$scratch/home" \
  XDG_CONFIG_HOME="$scratch/config" "$scratch/bin/zephlink" --report >/dev/null 2>&1
status=$?
# No SERVER.CFG there, so no host to test: a usage error, before any network.
[ "$status" -eq 2 ] || fail "report without HOST: status $status, not 2"
[ -e "$scratch/config" ] && fail "report without HOST made $scratch/config"
[ -e "$scratch/home/.config" ] && fail "report without HOST made $scratch/home/.config"

# Nor does the record's reader: without a record it says so (3) and makes no data directory.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$scratch/home" \
  XDG_DATA_HOME="$scratch/data" "$scratch/bin/zephlink" --record game.example >/dev/null 2>&1
status=$?
[ "$status" -eq 3 ] || fail "record without a record: status $status, not 3"
[ -e "$scratch/data" ] && fail "record without a record made $scratch/data"
[ -e "$scratch/home/.local" ] && fail "record without a record made $scratch/home/.local"

# In a folder of its own, its files are beside it.
own="$scratch/own"
place "$own"
: >"$own/SERVER.CFG"  # else it first asks whether to download the list
for file in ZEPHLINK.INI ZEPHLINK.INI SERVER.CFG; do
  touch -d '10 minutes ago' "$(mktemp "$own/$file.tmp-XXXXXX")"
done
live=$(mktemp "$own/ZEPHLINK.INI.tmp-XXXXXX")
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$scratch/home" \
  "$own/zephlink" >/dev/null 2>&1 &
pid=$!
stale() { find "$own" -name '*.tmp-*' -mmin +5 | wc -l; }
# Bounded: the window is up within seconds; a program that never clears them fails here.
tries=0
while [ "$(stale)" -ne 0 ] && [ "$tries" -lt 300 ] && kill -0 "$pid" 2>/dev/null; do
  sleep 0.1
  tries=$((tries + 1))
done
[ "$(stale)" -eq 0 ] || fail "start-up left $(stale) stale temporary files"
[ -e "$live" ] || fail "start-up removed $live, which a live save may be writing"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=

[ "$failed" -eq 0 ] && echo "no leftovers"
exit "$failed"
