#!/usr/bin/env bash
# Builds VelmoraSimulator and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/bin/velmora-simulator
