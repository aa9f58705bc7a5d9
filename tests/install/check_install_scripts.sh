#!/usr/bin/env bash
# The package's install and removal steps on a system whose group range lets nobody open an
# unprivileged ICMP socket: the install step gives cap_net_raw to the probe helper and to nothing
# else, removal takes it back. Run in namespaces of their own (mount and network), in a root made
# of the package's files over the host's own (read-only beneath, changes in a scratch layer), so
# nothing of the host changes. Needs root and unshare; else skipped (77).
# Usage: check_install_scripts.sh DEB MODULE_DIR   (MODULE_DIR under the package's /usr)
set -euo pipefail
deb=$1
module_dir=$2
[[ $(id -u) == 0 ]] && command -v unshare >/dev/null && command -v getcap >/dev/null ||
  { echo "SKIPPED: needs root, unshare and getcap"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zl-scripts.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pkg" "$work/control"
dpkg-deb -x "$deb" "$work/pkg"
dpkg-deb -e "$deb" "$work/control"

unshare --mount --net --propagation private bash -euo pipefail -s "$work" "$module_dir" <<'INNER'
work=$1
module_dir=$2
root=$work/root
mkdir -p "$root"/{usr,var/lib,proc,dev,tmp,etc}
# /usr: the package's files over the host's, writes (the capability's attribute) to a layer of
# the test's own.
mkdir -p "$work/upper" "$work/overlay-work"
mount -t overlay overlay -o "lowerdir=$work/pkg/usr:/usr,upperdir=$work/upper,workdir=$work/overlay-work" "$root/usr"
for link in bin sbin lib lib64; do
  [[ -L /$link ]] && ln -s "$(readlink "/$link")" "$root/$link"
done
mount --bind /etc "$root/etc"
mount -t tmpfs tmpfs "$root/var/lib"
mount --bind /dev "$root/dev"
# A fresh network namespace's group range is "1 0": nobody may open an ICMP datagram socket.
mount -t proc proc "$root/proc"
range=$(cat "$root/proc/sys/net/ipv4/ping_group_range")
[[ $range =~ ^1[[:space:]]+0$ ]] || { echo "FAIL: group range here is '$range'"; exit 1; }
cp "$work/control/postinst" "$work/control/prerm" "$work/control/postrm" "$root/tmp/"
fail=0
chroot "$root" /bin/sh /tmp/postinst configure || { echo "FAIL: postinst configure"; fail=1; }
helper=/usr/$module_dir/zephlink-probe
# The package's own files (the host's ping may carry the capability too: not ours to judge).
Caps() { chroot "$root" sh -c "getcap /usr/bin/zephlink /usr/$module_dir/*" 2>/dev/null; }
caps=$(Caps)
[[ $caps == "$helper cap_net_raw=ep" ]] ||
  { echo "FAIL: after install, getcap shows: '$caps' (wanted the helper alone)"; fail=1; }
chroot "$root" /bin/sh /tmp/prerm remove || { echo "FAIL: prerm remove"; fail=1; }
chroot "$root" /bin/sh /tmp/postrm remove || { echo "FAIL: postrm remove"; fail=1; }
caps=$(Caps)
[[ -z $caps ]] || { echo "FAIL: after removal, getcap shows: '$caps'"; fail=1; }
[[ ! -e $root/var/lib/zephlink ]] || { echo "FAIL: /var/lib/zephlink left behind"; fail=1; }
exit $fail
INNER
