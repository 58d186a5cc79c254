#!/usr/bin/python3
"""Times HiResCopy on the desktop, from the click to the clipboard holding
the EMF, the SVG and the 2000 x 2000 PNG (velmora-window-bench's case
hiResCopy, exclusive-or, densities 40 and 80), for this build and, when
given, an older build's window benchmark, alternating the two binaries
round by round so that both meet the same load. Writes the figures into
BENCHMARKS.md as its section "HiResCopy".

Usage: hirescopy_benchmark.py BIN_DIR BENCHMARKS_MD [OLD_BIN_DIR] [ROUNDS]
"""
import csv
import os
import statistics
import subprocess
import sys
import tempfile

from report_section import replace_section

BEGIN, END = "<!-- hirescopy begin -->", "<!-- hirescopy end -->"
DENSITIES = ["default 40", "densest 80"]
GOAL_MS = 15.0


CLICKS = 30


def one_run(bin_dir, clicks=CLICKS):
    """Milliseconds per click by density: Qt Test's mean over `clicks` clicks in a
    fresh process (its first click, which also pays for the kept 2000 x 2000
    bitmap's pages, among them)."""
    with tempfile.TemporaryDirectory() as tmp:
        csv_path = os.path.join(tmp, "window.csv")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([os.path.join(bin_dir, "velmora-window-bench"), "hiResCopy", "-iterations", str(clicks),
                        "-csv", "-o", csv_path + ",csv"], env=env, check=True, capture_output=True)
        times = {}
        with open(csv_path) as f:
            for row in csv.reader(f):
                if len(row) == 6 and row[2] == "WalltimeMilliseconds" and row[1] in DENSITIES:
                    times[row[1]] = float(row[3])
        return times


def main():
    bin_dir, report = sys.argv[1], sys.argv[2]
    old_dir = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    load_before = os.getloadavg()[0]
    new = {d: [] for d in DENSITIES}
    old = {d: [] for d in DENSITIES}
    first = {d: [] for d in DENSITIES}
    for _ in range(rounds):
        for d, t in one_run(bin_dir).items():
            new[d].append(t)
        for d, t in one_run(bin_dir, 1).items():
            first[d].append(t)
        if old_dir:
            for d, t in one_run(old_dir).items():
                old[d].append(t)
    load_after = os.getloadavg()[0]

    lines = [
        BEGIN,
        "## HiResCopy",
        "",
        "`scripts/hirescopy_benchmark.py`: the window benchmark's HiResCopy click (exclusive-or, the paint box "
        "698 x 621), from the click to the clipboard holding the EMF, the SVG and the 2000 x 2000 PNG; "
        f"{rounds} rounds, each Qt Test's mean over {CLICKS} clicks in a fresh process, "
        + ("this build and the older one alternating; " if old_dir else "")
        + "and a fresh process's first click of each density alone (the default's is the process's very first, "
        "which also pays for the kept bitmap's pages and the clipboard's first use); "
        + f"medians and the range. {os.cpu_count()} CPUs, load average {load_before:.1f} before the run and "
        f"{load_after:.1f} after it.",
        "",
        "| density | this build, ms | its first click, ms | " + ("older build, ms | older / this | " if old_dir else "")
        + "goal |",
        "|---|---:|---:|" + ("---:|---:|" if old_dir else "") + "---|",
    ]
    for d in DENSITIES:
        if not new[d]:
            continue
        ours = statistics.median(new[d])
        row = f"| {d} | **{ours:.1f}** ({min(new[d]):.1f}–{max(new[d]):.1f}) | "
        if first[d]:
            row += f"{statistics.median(first[d]):.1f} ({min(first[d]):.1f}–{max(first[d]):.1f}) | "
        else:
            row += "| "
        if old_dir and old[d]:
            theirs = statistics.median(old[d])
            row += f"{theirs:.1f} ({min(old[d]):.1f}–{max(old[d]):.1f}) | {theirs / ours:.1f} | "
        row += (f"≤ {GOAL_MS:.0f} ms: {'met' if ours <= GOAL_MS else 'not met'} |" if d == "densest 80" else "|")
        lines.append(row)
    lines.append(END)
    block = "\n".join(lines)
    print(block)
    replace_section(report, BEGIN, END, block)


if __name__ == "__main__":
    main()
