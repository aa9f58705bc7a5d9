#!/usr/bin/env bash
# Installs what Zephlink needs to build, run and test on Debian 12, skipping what is there.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libgl-dev libfontconfig-dev
  libsqlite3-dev
  libgtest-dev libgmock-dev
  clang-14 clang-tidy-14 libclang-rt-14-dev libasan8 libubsan1 libtsan2 libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  iproute2 nftables dnsmasq-base traceroute iputils-ping python3 procps
  desktop-file-utils appstream dpkg-dev file libcap2-bin lintian
  faketime
  mtr-tiny systemd
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
