#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that every file is where desktops look
# for it, and that the menu entry and the AppStream metainfo pass their validators; that the
# chart module is where the installed program looks for it, and that the program starts.
# Usage: check_install.sh BUILD_DIR MODULE_DIR MODULE_DIR_FROM_BINDIR VERSION
#   MODULE_DIR: the module's folder under the prefix (lib/zephlink); MODULE_DIR_FROM_BINDIR: the
#   same seen from bin/, as the program was built to look for it (../lib/zephlink).
set -euo pipefail
build=$1
module_dir=$2
module_from_bin=$3
version=$4
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zl-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail=0
Fail() { echo "FAIL: $*" >&2; fail=1; }
source "$(dirname "$0")/module_check.sh"

cmake --install "$build" --prefix "$prefix" >/dev/null

id=example.morvane.Zephlink
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
[[ -x $prefix/bin/zephlink ]] || Fail "bin/zephlink missing or not executable"
[[ -f $desktop ]] || Fail "menu entry missing"
[[ -f $metainfo ]] || Fail "metainfo missing"
[[ -f $prefix/share/icons/hicolor/scalable/apps/zephlink.svg ]] || Fail "scalable icon missing"
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/zephlink.png
  if [[ ! -f $png ]]; then
    Fail "icon ${size}x${size} missing"
    continue
  fi
  # The PNG header's width and height must be the folder's size.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ $w == "$size" && $h == "$size" ]] || Fail "icon ${size}x${size} is ${w}x${h}"
done

# The entry starts the installed program by name, with the installed icon.
grep -qx 'Exec=zephlink' "$desktop" || Fail "Exec is not zephlink"
grep -qx 'Icon=zephlink' "$desktop" || Fail "Icon is not zephlink"
grep -q '^Categories=.*Network;' "$desktop" || Fail "not in the Network category"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  Fail "metainfo does not launch the menu entry"
grep -q '<release version="[0-9]' "$metainfo" || Fail "metainfo names no release"
grep -q '<image>https://' "$metainfo" || Fail "metainfo has no screenshot"

# The manual page, compressed as man finds it, and the notice of copyright.
gzip -t "$prefix/share/man/man1/zephlink.1.gz" 2>/dev/null || Fail "man1/zephlink.1.gz missing"
[[ -f $prefix/share/doc/zephlink/copyright ]] || Fail "doc/zephlink/copyright missing"

# The route watch's user unit where the user's systemd looks for it.
[[ -f $prefix/lib/systemd/user/zephlink-watch@.service ]] ||
  Fail "lib/systemd/user/zephlink-watch@.service missing"

# The chart module where the installed program looks for it.
CheckChartModule "$prefix" "$module_dir" "$module_from_bin"

desktop-file-validate "$desktop" || Fail "desktop-file-validate rejects the entry"
appstreamcli validate --no-net "$metainfo" || Fail "appstreamcli rejects the metainfo"

# The installed program answers in a terminal without a display.
CheckStartsWithoutDisplay "$prefix/bin/zephlink" "$version"

exit $fail
