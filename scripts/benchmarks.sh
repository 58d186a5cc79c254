#!/usr/bin/env bash
# Runs the benchmarks once and writes BENCHMARKS.md, docs/benchmarks.svg and
# the ratios in README.md from that one run. Run it on a quiet machine: the
# ratios compare times measured side by side, but other load still disturbs
# them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
build/bin/velmora-bench --benchmark_out="$out/core.json" --benchmark_out_format=json \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
QT_QPA_PLATFORM=offscreen build/bin/velmora-window-bench -minimumtotal 1000 -csv -o "$out/window.csv,csv"
mkdir -p docs
python3 scripts/benchmark_report.py "$out/core.json" "$out/window.csv" \
  BENCHMARKS.md "$out/plot.dat" docs/benchmarks.svg README.md
