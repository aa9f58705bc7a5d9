#!/usr/bin/env bash
# Builds the Debian package as `cpack -G DEB` does, into a scratch folder, and checks it: lintian
# finds no error and no warning in it, and its files unpacked into a scratch root (dpkg -x, which
# runs no install step and touches nothing of the system's) hold a program that starts and its
# chart module where the program looks for it.
# Without lintian the package is still built and unpacked, and the test is then skipped (77),
# except in CI, where a missing lintian fails it.
# Usage: check_package.sh BUILD_DIR MODULE_DIR MODULE_DIR_FROM_BINDIR VERSION
#   MODULE_DIR and MODULE_DIR_FROM_BINDIR as for check_install.sh, under the package's /usr.
set -euo pipefail
build=$1
module_dir=$2
module_from_bin=$3
version=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/zl-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
Fail() { echo "FAIL: $*" >&2; fail=1; }
source "$(dirname "$0")/module_check.sh"

if ! cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  Fail "cpack -G DEB failed"
  exit 1
fi
deb=$work/out/zephlink_${version}_$(dpkg --print-architecture).deb
if [[ ! -f $deb ]]; then
  Fail "no $(basename "$deb") among: $(cd "$work/out" && echo *.deb)"
  exit 1
fi
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || Fail "the package's version is not $version"

# The package's files as they would be installed, under a scratch root.
root=$work/root
dpkg -x "$deb" "$root"
CheckStartsWithoutDisplay "$root/usr/bin/zephlink" "$version"
CheckChartModule "$root/usr" "$module_dir" "$module_from_bin"
# The probe helper beside the module, without Qt, and the one file the install step may give
# the raw-socket right to.
helper=$root/usr/$module_dir/zephlink-probe
if [[ -x $helper ]]; then
  ! ldd "$helper" | grep -q libQt || Fail "$module_dir/zephlink-probe links Qt"
else
  Fail "$module_dir/zephlink-probe missing"
fi
dpkg-deb -I "$deb" postinst | grep -qx "program=/usr/$module_dir/zephlink-probe" ||
  Fail "the install step does not give the capability to /usr/$module_dir/zephlink-probe"
! dpkg-deb -I "$deb" postinst | grep -q "/usr/bin/zephlink" ||
  Fail "the install step names /usr/bin/zephlink"
# Its install and removal steps where the group range is closed (skipped without root).
status=0
"$(dirname "$0")/check_install_scripts.sh" "$deb" "$module_dir" || status=$?
((status == 0 || status == 77)) || Fail "the install or removal step"
gzip -t "$root/usr/share/man/man1/zephlink.1.gz" 2>/dev/null ||
  Fail "usr/share/man/man1/zephlink.1.gz missing"

if ! command -v lintian >/dev/null; then
  if [[ ${CI:-} == true ]]; then
    Fail "lintian is not installed (scripts/install-deps.sh installs it)"
    exit 1
  fi
  echo "SKIPPED: lintian is not installed, so the package went unchecked by it;" \
    "apt-get install lintian, or run scripts/install-deps.sh"
  ((fail == 0)) && exit 77
  exit 1
fi
# Every tag of error or warning severity fails; infos are shown (--display-info) but do not.
# lintian's note that it runs as root is beside the point here.
if ! lintian --fail-on error,warning --display-info "$deb" 2> >(grep -v 'root privileges' >&2); then
  Fail "lintian finds errors or warnings in $(basename "$deb")"
fi
exit $fail
