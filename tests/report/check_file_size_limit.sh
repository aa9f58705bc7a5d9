#!/bin/sh
# Under a file-size limit (ulimit -f), a write past it fails (EFBIG) instead of killing the
# process with SIGXFSZ (status 153): a terminal answer that cannot be written says so and ends
# with its own status, as on a full disk; the record pauses the same way.
# Usage: check_file_size_limit.sh PROGRAM
program=$1
# Beside the program, so that a link to it needs no copy; in a folder of its own, where its
# record would be.
scratch=$(mktemp -d "${program%/*}/zl-file-size.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
# A home of its own: where the program's folder is not for data, the record and settings are
# looked for there, and the user's own must neither answer nor be touched.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_DATA_HOME="$scratch/home/.local/share"
mkdir -m 700 "$HOME"
mkdir -m 755 "$scratch/bin"
ln "$program" "$scratch/bin/zephlink" 2>/dev/null || cp "$program" "$scratch/bin/zephlink"
program=$scratch/bin/zephlink
failed=0
check() {  # check NAME EXPECTED-STATUS EXPECTED-SAID COMMAND... (run under ulimit -f 0)
  name=$1
  expected=$2
  expected_said=$3
  shift 3
  rm -f "$scratch/out"
  # What it says comes through a pipe, which no file-size limit applies to.
  said=$( (ulimit -f 0 && exec "$@") 2>&1)
  status=$?
  if [ "$status" -gt 128 ]; then
    echo "FAIL $name: killed by signal $((status - 128))"
    failed=1
  elif [ "$status" -ne "$expected" ]; then
    echo "FAIL $name: status $status, not $expected"
    failed=1
  fi
  case $said in
    $expected_said) ;;
    *)
      echo "FAIL $name: said '$said'"
      failed=1
      ;;
  esac
}
# Standard output a file under the limit.
for option in --help --version; do
  check "$option to a file" 4 "zephlink: could not write *: File too large" \
    sh -c 'exec "$1" "$2" >"$3"' sh "$program" "$option" "$scratch/out"
done
# Their own errors, with standard error a file under the limit: they cannot be said, but the
# status stays theirs: no server list beside the program, so no host to test (a usage error,
# before any network); no record beside it.
check "--report without a host, its error to a file" 2 "" \
  sh -c 'exec "$1" --report 2>"$2/out"' sh "$program" "$scratch"
check "--record without a record, its error to a file" 3 "" \
  sh -c 'exec "$1" --record "$2" 2>"$3/out"' sh "$program" game.example "$scratch"
[ "$failed" -eq 0 ] && echo "every write past the limit reported"
exit "$failed"
