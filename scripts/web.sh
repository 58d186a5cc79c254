#!/usr/bin/env bash
# Builds the web edition into build-web/site/ and serves it on this machine
# at http://127.0.0.1:8080/ until interrupted: PORT=<n> changes the port,
# HOST=<address> the address (HOST=0.0.0.0 or this machine's LAN address
# lets a phone on the same network open the page, and so everyone there).
#   scripts/web.sh --build   only builds
#   scripts/web.sh --serve   only serves what was built
# VELMORA_WEB_BUILD_DIR=<dir> builds there instead of build-web/; further
# arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
build=1
serve=1
case "${1:-}" in
  --build) serve=0; shift ;;
  --serve) build=0; shift ;;
esac
dir=${VELMORA_WEB_BUILD_DIR:-build-web}
if [ "$build" -eq 1 ]; then
  scripts/deps.sh
  # Debian's Emscripten 3.1.6 finds acorn where Debian puts Node's modules.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  emcmake cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_CORE_ONLY=ON \
    -DVELMORA_BUILD_BENCH=OFF "$@"
  cmake --build "$dir" --parallel "$(nproc)"
fi
[ "$serve" -eq 1 ] || exit 0

# Each file with its type, its compressed copy where the browser takes it,
# and headers that let the offline copy update (scripts/serve_site.py).
exec /usr/bin/python3 scripts/serve_site.py "$dir/site"
