#!/usr/bin/env bash
# Builds everything and runs every test twice: in the normal, hardened build
# (build/) and in a build with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (build-sanitize/). Then the core's tests once
# more, built for 64-bit ARM (build-aarch64/) and run under qemu-aarch64, and
# built for big-endian IBM Z (build-s390x/) and run under qemu-s390x; the
# normal build also runs them under qemu-x86_64 on processors without AVX2
# and without AVX-512. Last the web edition (build-web/): the core's tests in
# WebAssembly under Node, and the page in Chromium, WebKit and Firefox against the
# normal build's velmora-render. Every suite runs even when an earlier one
# fails; the exit status is non-zero if any failed.
#
# VELMORA_BUILD_DIR=<dir> moves the normal build, and the others beside it to
# <dir>-sanitize, <dir>-aarch64, <dir>-s390x and <dir>-web unless
# VELMORA_SANITIZE_BUILD_DIR, VELMORA_AARCH64_BUILD_DIR,
# VELMORA_S390X_BUILD_DIR or VELMORA_WEB_BUILD_DIR says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELMORA_BUILD_DIR:-build}
sanitize_build=${VELMORA_SANITIZE_BUILD_DIR:-$build-sanitize}
aarch64_build=${VELMORA_AARCH64_BUILD_DIR:-$build-aarch64}
s390x_build=${VELMORA_S390X_BUILD_DIR:-$build-s390x}
web_build=${VELMORA_WEB_BUILD_DIR:-$build-web}

# Debian's s390x libraries do not install beside the amd64 ones (see
# cmake/s390x-linux-gnu.cmake); the ones the core links are unpacked from
# their packages into a sysroot in the build folder, once for each set of
# package versions.
s390x_packages=(libmpfr6 libmpfr-dev libgmp10 libgmp-dev libuemf0 libuemf-dev)
make_s390x_sysroot() {
  local root=$1 want
  want=$(apt-cache policy "${s390x_packages[@]/%/:s390x}" | grep -E '^[^ ]|^ *Candidate:')
  if [ -f "$root/packages" ] && [ "$(cat "$root/packages")" = "$want" ]; then return 0; fi
  rm -rf "$root"
  mkdir -p "$root/debs"
  (cd "$root/debs" && apt-get download -q "${s390x_packages[@]/%/:s390x}")
  for deb in "$root"/debs/*.deb; do dpkg-deb -x "$deb" "$root"; done
  rm -rf "$root/debs"
  echo "$want" >"$root/packages"
}

# Each report says how far into the run it starts, to keep an eye on the
# time the whole command takes.
at() { printf '%d min %02d s' $((SECONDS / 60)) $((SECONDS % 60)); }

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Line tables and the compile units' records, not full debug information:
# they are what a failing test's stack and the hardening check read, and
# they compile in well under half the time.
VELMORA_BUILD_DIR=$build scripts/build.sh -DVELMORA_SANITIZE=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

# The other builds go on while a build's tests run: the tests spend much of
# their time waiting on X servers, processes, files and the package manager,
# and the two cores have room for a compiler meanwhile. A build that fails
# ends the run, as it would in front; its output is shown either way.
build_sanitize() {
  # Without the benchmark, whose peers the normal build tests; compiling them
  # under the sanitizers would cost CI minutes for code the program never
  # runs. Line tables are all the sanitizers' stacks need, and compile much
  # faster than full debug information. -O1, as the sanitizers' own advice
  # has it: the instrumented tests compile in some 60 % of the time of -O2,
  # and the core sets its own level.
  VELMORA_BUILD_DIR=$sanitize_build scripts/build.sh -DVELMORA_SANITIZE=ON -DVELMORA_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
}
build_others() {
  # The core and its tests alone: they need no Qt for ARM. Without debug
  # information, which nobody reads from an emulated run and which costs
  # these builds a good part of their compile time.
  VELMORA_BUILD_DIR=$aarch64_build scripts/build.sh \
    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVELMORA_CORE_ONLY=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
  # The same for a big-endian processor, where the files written must still
  # come out byte for byte as on this one.
  local s390x_sysroot
  s390x_sysroot=$(realpath -m "$s390x_build/sysroot")
  make_s390x_sysroot "$s390x_sysroot"
  VELMORA_BUILD_DIR=$s390x_build scripts/build.sh \
    -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake -DVELMORA_CORE_ONLY=ON \
    -DVELMORA_S390X_SYSROOT="$s390x_sysroot" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
  VELMORA_WEB_BUILD_DIR=$web_build scripts/web.sh --build \
    -DVELMORA_RENDER="$(realpath "$build")/bin/velmora-render"
  # puppeteer-core and axe-core for the page's tests, as the lockfile has
  # them; puppeteer-core drives Debian's Firefox ESR and downloads none.
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
}
# Waits for a build started in the background and shows what it printed.
finish_build() {
  local pid=$1 name=$2 rc=0
  wait "$pid" || rc=$?
  cat "$logs/$name.build.log"
  echo "== The $name build done ($(at))"
  if [ "$rc" != 0 ]; then
    echo "== The $name build failed" >&2
    exit "$rc"
  fi
}

status=0
(set -e; build_sanitize) >"$logs/sanitize.build.log" 2>&1 &
sanitize_pid=$!
echo "== Tests in $build ($(at))"
ctest --test-dir "$build" --output-on-failure -j2 || status=1
echo "== Tests in $build done ($(at))"
finish_build "$sanitize_pid" sanitize

(set -e; build_others) >"$logs/others.build.log" 2>&1 &
others_pid=$!
# The sanitizer options come from the build itself (see CMakeLists.txt).
echo "== Tests in $sanitize_build (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer; $(at))"
ctest --test-dir "$sanitize_build" --output-on-failure -j2 || status=1
echo "== Tests in $sanitize_build done ($(at))"
finish_build "$others_pid" others

# The emulated suites and the web edition's each run one process at a time,
# mostly waiting on an emulator or a browser: side by side they share the
# two cores, and their reports follow one another.
run_suite() {
  local name=$1 title=$2 rc=0
  shift 2
  # The suite's own status: the group's would be that of its last line.
  {
    echo "== Tests in $title ($(at))"
    "$@" || rc=$?
    echo "== $name done ($(at))"
  } >"$logs/$name.log" 2>&1
  echo "$rc" >"$logs/$name.status"
}
run_suite aarch64 "$aarch64_build (64-bit ARM, under qemu-aarch64)" \
  ctest --test-dir "$aarch64_build" --output-on-failure &
run_suite s390x "$s390x_build (IBM Z, big-endian, under qemu-s390x)" \
  ctest --test-dir "$s390x_build" --output-on-failure &
run_suite web "$web_build (WebAssembly under Node, the page in Chromium, WebKit and Firefox)" \
  ctest --test-dir "$web_build" --output-on-failure &
wait
for name in aarch64 s390x web; do
  cat "$logs/$name.log"
  [ "$(cat "$logs/$name.status")" = 0 ] || status=1
done
echo "== All done ($(at))"
exit "$status"
