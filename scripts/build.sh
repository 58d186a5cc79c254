#!/usr/bin/env bash
# Configures and builds into build/ (programs land in build/bin/).
# VELMORA_BUILD_DIR=<dir> builds there instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=${VELMORA_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$dir" --parallel "$(nproc)"
