#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need,
# but only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-wayland libgl-dev
  libuemf-dev libmpfr-dev libgif-dev libgtest-dev libbenchmark-dev libxcb1-dev
  fonts-ipafont-gothic fonts-liberation
  xvfb xauth xdotool xclip x11-utils imagemagick librsvg2-bin openbox weston poppler-utils
  desktop-file-utils appstream
  python3 gnuplot-nox
  # The core's tests built for 64-bit ARM and for a processor without AVX2,
  # and run under emulation; GoogleTest is built for ARM from its sources.
  qemu-user g++-aarch64-linux-gnu googletest
  libmpfr-dev:arm64 libuemf-dev:arm64 libstdc++6:arm64
)

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

# The ARM libraries install beside the native ones.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
