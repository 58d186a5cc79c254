#!/usr/bin/env bash
# Builds the Debian package velmora-simulator_<version>_<arch>.deb from a
# build directory with CPack (cmake/Packaging.cmake says what goes into it),
# and prints the package's path as the last line.
#
# Usage: package.sh [BUILD_DIR [OUTPUT_DIR]]
#
# BUILD_DIR defaults to $VELMORA_BUILD_DIR or build/, which like the other
# scripts take a relative path from the source tree; OUTPUT_DIR defaults to
# BUILD_DIR. Like `cmake --install`, it packages what the build directory
# holds and builds nothing: run scripts/build.sh first.
set -euo pipefail
fail() { echo "package.sh: $*" >&2; exit 1; }

if [ $# -ge 1 ]; then
  build=$1
else
  build=${VELMORA_BUILD_DIR:-build}
  case $build in /*) ;; *) build=$(dirname "$0")/../$build ;; esac
fi
[ -d "$build" ] || fail "no build directory $build: run scripts/build.sh first"
build=$(cd "$build" && pwd)
out=${2:-$build}
mkdir -p "$out"
out=$(cd "$out" && pwd)

[ -f "$build/CPackConfig.cmake" ] ||
  fail "$build has no CPackConfig.cmake: configure it again (scripts/build.sh)"
# CPack reads the settings of the last configure, not cmake/Packaging.cmake.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
[ ! "$source_dir/cmake/Packaging.cmake" -nt "$build/CPackConfig.cmake" ] ||
  fail "cmake/Packaging.cmake changed since $build was configured: run scripts/build.sh first"
for program in velmora-simulator velmora-render; do
  [ -x "$build/bin/$program" ] || fail "$build/bin/$program is missing: run scripts/build.sh first"
done
# dpkg-shlibdeps finds the libraries the programs need, and so the package's
# dependencies on them.
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps not found: install dpkg-dev (scripts/deps.sh)"

# CPack stages the files in a directory of its own, so that two runs, or a
# run beside `ninja package`, do not share one.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$stage" >"$stage/cpack.log" 2>&1 ||
  { cat "$stage/cpack.log" >&2; fail "cpack failed"; }
debs=("$stage"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  cat "$stage/cpack.log" >&2
  fail "cpack did not make one package"
fi
name=$(basename "${debs[0]}")
# A package left in the output from an earlier run is replaced whole.
mv -f "${debs[0]}" "$out/$name"
chmod 644 "$out/$name"
echo "$out/$name"
