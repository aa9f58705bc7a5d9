#!/bin/sh
# The terminal's answers on a standard output that takes nothing (a full device, a closed
# descriptor): each ends with status 4 and says why on standard error, never silently.
# Usage: check_unwritable_output.sh PROGRAM
program=$1
failed=0
check() {  # check NAME EXPECTED-REASON COMMAND...
  name=$1
  reason=$2
  shift 2
  said=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne 4 ]; then
    echo "FAIL $name: status $status, not 4"
    failed=1
  fi
  case $said in
    "zephlink: could not write "*": $reason") ;;
    *)
      echo "FAIL $name: said '$said'"
      failed=1
      ;;
  esac
}
for option in --help --version; do
  check "$option to a full device" "No space left on device" \
    sh -c 'exec "$1" "$2" >/dev/full' sh "$program" "$option"
  check "$option to a closed descriptor" "Bad file descriptor" \
    sh -c 'exec "$1" "$2" >&-' sh "$program" "$option"
done
[ "$failed" -eq 0 ] && echo "all unwritable outputs reported"
exit "$failed"
