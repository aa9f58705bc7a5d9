#!/bin/sh
# The window program refuses to run in secure mode. Should someone give a copy of it a file
# capability by hand, an ordinary user could otherwise have Qt load a plugin of theirs into it
# (through QT_QPA_PLATFORM_PLUGIN_PATH, QT_PLUGIN_PATH or -platformpluginpath) and use the
# capability. Runs a copy with cap_net_raw as uid 65534 each of the three ways, with a plugin
# that leaves a mark when it is loaded, and expects the refusal and no mark.
# Usage: check_secure_mode.sh PROGRAM PLUGIN   (needs root, setcap and setpriv; else skipped: 77)
program=$1
plugin=$2
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to set a file capability"; exit 77; }
for tool in setcap getcap setpriv; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: no $tool"; exit 77; }
done
scratch=$(mktemp -d /tmp/zl-secure.XXXXXX) || exit 1
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cp "$program" "$scratch/zephlink" || exit 1
if ! setcap cap_net_raw+ep "$scratch/zephlink" 2>/dev/null; then
  echo "SKIP: $scratch keeps no file capabilities"
  exit 77
fi
getcap "$scratch/zephlink" | grep -q cap_net_raw || { echo "FAIL: setcap did not hold"; exit 1; }
mkdir -p "$scratch/plugins/platforms"
cp "$plugin" "$scratch/plugins/platforms/libx.so" || exit 1
mkdir "$scratch/out"
chmod -R a+rX "$scratch"
chown 65534:65534 "$scratch/out"

failed=0
run() {  # run WAY ENV... -- ARGS...: the copy as an ordinary user
  way=$1
  shift
  marker="$scratch/out/$way.mark"
  # A display named, so the window would get as far as Qt; none is needed to be refused.
  vars="ZL_PLUGIN_MARKER=$marker HOME=$scratch/out DISPLAY=:99"
  while [ "$1" != -- ]; do vars="$vars $1"; shift; done
  shift
  # shellcheck disable=SC2086 # the variables are words by design
  setpriv --reuid 65534 --regid 65534 --clear-groups env -i $vars \
    "$scratch/zephlink" "$@" >"$scratch/out/$way.out" 2>"$scratch/out/$way.err" </dev/null
  status=$?
  expected="zephlink must not carry file capabilities; see zephlink(1)"
  [ "$status" -eq 1 ] || { echo "FAIL $way: status $status, not 1"; failed=1; }
  [ "$(cat "$scratch/out/$way.err")" = "$expected" ] ||
    { echo "FAIL $way: standard error was: $(cat "$scratch/out/$way.err")"; failed=1; }
  [ -s "$scratch/out/$way.out" ] && { echo "FAIL $way: wrote to standard output"; failed=1; }
  [ -e "$marker" ] && { echo "FAIL $way: the plugin was loaded: $(cat "$marker")"; failed=1; }
}
run platform_plugin_path QT_QPA_PLATFORM=x "QT_QPA_PLATFORM_PLUGIN_PATH=$scratch/plugins/platforms" --
run plugin_path QT_QPA_PLATFORM=x "QT_PLUGIN_PATH=$scratch/plugins" --
run command_line -- -platformpluginpath "$scratch/plugins/platforms" -platform x
# The terminal modes are the same program: refused too.
run report -- --report 192.0.2.1
exit $failed
