#!/usr/bin/env bash
# Builds everything and runs every test twice: in the normal, hardened build
# (build/) and in a build with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (build-sanitize/). Then the core's tests once
# more, built for 64-bit ARM (build-aarch64/) and run under qemu-aarch64;
# the normal build also runs them under qemu-x86_64 on processors without
# AVX2 and without AVX-512. Every suite runs even when an earlier one fails;
# the exit status is non-zero if any failed.
#
# VELMORA_BUILD_DIR=<dir> moves the normal build, and the other two beside
# it to <dir>-sanitize and <dir>-aarch64 unless VELMORA_SANITIZE_BUILD_DIR or
# VELMORA_AARCH64_BUILD_DIR says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELMORA_BUILD_DIR:-build}
sanitize_build=${VELMORA_SANITIZE_BUILD_DIR:-$build-sanitize}
aarch64_build=${VELMORA_AARCH64_BUILD_DIR:-$build-aarch64}

VELMORA_BUILD_DIR=$build scripts/build.sh -DVELMORA_SANITIZE=OFF
VELMORA_BUILD_DIR=$sanitize_build scripts/build.sh -DVELMORA_SANITIZE=ON
# The core and its tests alone: they need no Qt for ARM.
VELMORA_BUILD_DIR=$aarch64_build scripts/build.sh \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVELMORA_CORE_ONLY=ON

status=0
echo "== Tests in $build"
ctest --test-dir "$build" --output-on-failure -j2 || status=1
# The sanitizer options come from the build itself (see CMakeLists.txt).
echo "== Tests in $sanitize_build (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer)"
ctest --test-dir "$sanitize_build" --output-on-failure -j2 || status=1
echo "== Tests in $aarch64_build (64-bit ARM, under qemu-aarch64)"
ctest --test-dir "$aarch64_build" --output-on-failure || status=1
exit "$status"
