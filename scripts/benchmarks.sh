#!/usr/bin/env bash
# Runs the benchmarks once and writes BENCHMARKS.md, docs/benchmarks.svg and
# the goals in README.md from that one run, then times the web edition in
# headless Chromium beside the native redraw (scripts/web_benchmark.py) and
# adds its section to BENCHMARKS.md, as the large PNGs beside PIL
# (scripts/png_benchmark.py) and HiResCopy (scripts/hirescopy_benchmark.py)
# do theirs. Run it on a quiet machine: the ratios compare times measured
# side by side, but other load still disturbs them.
#
# Arguments are passed on to velmora-bench, e.g. --benchmark_min_time=0.05
# for a quick look. VELMORA_BENCH_OUT=<dir> writes the report, the chart and
# a copy of README.md there instead of into the tree.
# VELMORA_OLD_BUILD_DIR=<build dir> times that build's HiResCopy beside this
# one's, e.g. a build of the previous main.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
bin=${VELMORA_BUILD_DIR:-build}/bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$bin/velmora-bench" --benchmark_out="$out/core.json" --benchmark_out_format=json \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
QT_QPA_PLATFORM=offscreen "$bin/velmora-window-bench" -minimumtotal 1000 -csv -o "$out/window.csv,csv"
if [ -n "${VELMORA_BENCH_OUT:-}" ]; then
  mkdir -p "$VELMORA_BENCH_OUT"
  cp README.md "$VELMORA_BENCH_OUT/README.md"
  python3 scripts/benchmark_report.py "$out/core.json" "$out/window.csv" \
    "$VELMORA_BENCH_OUT/BENCHMARKS.md" "$out/plot.dat" "$VELMORA_BENCH_OUT/benchmarks.svg" \
    "$VELMORA_BENCH_OUT/README.md"
  report=$VELMORA_BENCH_OUT/BENCHMARKS.md
else
  mkdir -p docs
  python3 scripts/benchmark_report.py "$out/core.json" "$out/window.csv" \
    BENCHMARKS.md "$out/plot.dat" docs/benchmarks.svg README.md
  report=BENCHMARKS.md
fi
# Large PNGs beside PIL and the posters' peaks (needs python3-pil).
/usr/bin/python3 scripts/png_benchmark.py "$bin" "$report"
# HiResCopy beside its goal, and beside an older build's when
# VELMORA_OLD_BUILD_DIR names one (its bin/ holds velmora-window-bench).
/usr/bin/python3 scripts/hirescopy_benchmark.py "$bin" "$report" "${VELMORA_OLD_BUILD_DIR:+$VELMORA_OLD_BUILD_DIR/bin}"
scripts/web.sh --build
/usr/bin/python3 scripts/web_benchmark.py "${VELMORA_WEB_BUILD_DIR:-build-web}/site" "$bin/velmora-bench" "$report"
