#!/bin/sh
# A program in a folder that any user may write (1777, as /tmp) keeps nothing there and takes
# nothing from there: another user's record.sqlite planted beside it is not read as its own. It
# reads its data from the user's folders and says where, while the old files have no
# counterpart there.
# Usage: check_program_folder.sh PROGRAM
program=$1
# Beside the program, so that a link to it needs no copy.
scratch=$(mktemp -d "${program%/*}/zl-program-folder.XXXXXX") || exit 1
scratch=$(cd "$scratch" && pwd)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}
shared="$scratch/shared"
mkdir "$shared"
chmod 1777 "$shared"
ln "$program" "$shared/zephlink" 2>/dev/null || cp "$program" "$shared/zephlink"
printf 'planted by another user' >"$shared/record.sqlite"
[ "$(id -u)" -eq 0 ] && chown 65534:65534 "$shared/record.sqlite"
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$scratch/home" \
    XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    "$shared/zephlink" --record game.example 2>&1
}
said=$(run)
status=$?
# Nothing recorded in the user's own data folder: the planted file was not read.
[ "$status" -eq 3 ] || fail "status $status, not 3 (no record): $said"
case $said in
  *"no longer keeps its files in its own folder, $shared/"*"(record.sqlite)"*"$scratch/data/zephlink/"*) ;;
  *) fail "no word of where the record lives now: $said" ;;
esac
case $said in
  *"no record at $scratch/data/zephlink/record.sqlite"*) ;;
  *) fail "did not look in the data folder: $said" ;;
esac
[ "$(cat "$shared/record.sqlite")" = "planted by another user" ] || fail "the planted file changed"

# Once the record lives in its new place, the old one is not spoken of again.
mkdir -p "$scratch/data/zephlink"
: >"$scratch/data/zephlink/record.sqlite"
said=$(run)
case $said in
  *"no longer keeps"*) fail "said again with the record in its new place: $said" ;;
esac

[ "$failed" -eq 0 ] && echo "the shared program folder is left alone"
exit "$failed"
