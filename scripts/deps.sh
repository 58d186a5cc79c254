#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need,
# but only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-wayland libgl-dev
  libuemf-dev libmpfr-dev libgif-dev libdxflib-dev libgtest-dev libbenchmark-dev libxcb1-dev
  # The spectra of the pictures in the tests of the moiré numbers.
  libfftw3-dev
  fonts-ipafont-gothic fonts-liberation
  xvfb xauth xdotool xclip x11-utils imagemagick librsvg2-bin openbox fluxbox twm weston poppler-utils
  # ezdxf audits the renderer's DXF drawings in the tests.
  python3-ezdxf
  desktop-file-utils appstream man-db groff-base
  # qpdf checks the structure of the renderer's PDFs in the tests.
  qpdf
  # The Debian packages (scripts/package.sh, debian/): dpkg-buildpackage with
  # debhelper builds them, lintian checks them and autopkgtest runs their
  # tests (debian/tests), which draw PDFs for poppler-utils above to read.
  dpkg-dev debhelper lintian autopkgtest
  python3 gnuplot-nox
  # The PNG writer's deflate, and the tests' and benchmarks' second opinions
  # on its files: pngcheck and Python's PIL.
  zlib1g-dev pngcheck python3-pil
  # The core's tests built for 64-bit ARM, for big-endian IBM Z (s390x) and
  # for a processor without AVX2, and run under emulation; GoogleTest is
  # built for each from its sources.
  qemu-user g++-aarch64-linux-gnu googletest
  libmpfr-dev:arm64 libuemf-dev:arm64 libstdc++6:arm64
  # The s390x libraries (MPFR, GMP, libUEMF) do not install beside the amd64
  # ones, as Debian's security archive has no s390x C library to match the
  # amd64 one: scripts/test.sh downloads and unpacks them into a sysroot in
  # the build folder, from this architecture's package lists. The C and C++
  # libraries are the cross compiler's.
  g++-s390x-linux-gnu
  # The web edition: the core compiled to WebAssembly (Emscripten 3.1.6
  # needs Debian's acorn for Node), its tests under Node and its page in
  # three engines: Chromium (headless) and WebKit (WebKitGTK's MiniBrowser
  # under Xvfb) driven by Selenium, Firefox ESR by puppeteer-core from npm.
  emscripten node-acorn nodejs chromium chromium-driver python3-selenium
  firefox-esr webkit2gtk-driver
  # The site's files precompressed at build time: brotli by Python's module
  # (gzip is Python's own).
  python3-brotli
)
# npm installs puppeteer-core and axe-core for the page's tests (npm ci in
# tests/web/); a Node from elsewhere may bring its own npm.
if ! command -v npm >/dev/null; then packages+=(npm); fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

# The ARM libraries install beside the native ones; the s390x ones are only
# downloaded. An architecture added here needs its package lists.
added=0
for arch in arm64 s390x; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${sudo[@]}" dpkg --add-architecture "$arch"
    added=1
  fi
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && [ "$added" -eq 0 ] && exit 0

"${sudo[@]}" apt-get update -q
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
