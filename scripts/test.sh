#!/usr/bin/env bash
# Builds everything and runs every test twice: in the normal, hardened build
# (build/) and in a build with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (build-sanitize/). Both suites run even when the
# first fails; the exit status is non-zero if either failed.
#
# VELMORA_BUILD_DIR=<dir> moves the normal build, and the sanitizer build
# beside it to <dir>-sanitize unless VELMORA_SANITIZE_BUILD_DIR=<dir> says
# otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELMORA_BUILD_DIR:-build}
sanitize_build=${VELMORA_SANITIZE_BUILD_DIR:-$build-sanitize}

VELMORA_BUILD_DIR=$build scripts/build.sh -DVELMORA_SANITIZE=OFF
VELMORA_BUILD_DIR=$sanitize_build scripts/build.sh -DVELMORA_SANITIZE=ON

status=0
echo "== Tests in $build"
ctest --test-dir "$build" --output-on-failure -j2 || status=1
# The sanitizer options come from the build itself (see CMakeLists.txt).
echo "== Tests in $sanitize_build (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer)"
ctest --test-dir "$sanitize_build" --output-on-failure -j2 || status=1
exit "$status"
