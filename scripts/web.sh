#!/usr/bin/env bash
# Builds the web edition into build-web/site/ and serves it on this machine
# at http://127.0.0.1:8080/ (PORT=<n> changes the port) until interrupted.
#   scripts/web.sh --build   only builds
# VELMORA_WEB_BUILD_DIR=<dir> builds there instead of build-web/; further
# arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = "--build" ]; then
  build_only=1
  shift
fi
scripts/deps.sh
dir=${VELMORA_WEB_BUILD_DIR:-build-web}
# Debian's Emscripten 3.1.6 finds acorn where Debian puts Node's modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Debian's sources of the C libraries the page's files link, fetched once.
scripts/web_sources.sh "$dir/_debian-sources"
emcmake cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_CORE_ONLY=ON \
  -DVELMORA_BUILD_BENCH=OFF "$@"
cmake --build "$dir" --parallel "$(nproc)"
[ "$build_only" -eq 1 ] && exit 0

port=${PORT:-8080}
echo "VelmoraSimulator: http://127.0.0.1:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir/site"
