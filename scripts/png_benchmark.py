#!/usr/bin/python3
"""Times velmora-render writing large PNGs beside Python's PIL encoding the
very same pixels (zlib, level 6), in interleaved rounds, with the peak
resident size of each run (/usr/bin/time -v), and the posters' peaks
(HiResCopy is timed by hirescopy_benchmark.py). Writes the figures into
BENCHMARKS.md as its section "Large PNGs".

Usage: png_benchmark.py BIN_DIR BENCHMARKS_MD [ROUNDS]
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image

from report_section import replace_section

BEGIN, END = "<!-- png begin -->", "<!-- png end -->"
SETTING = ["--density", "71", "--rotation", "33", "--ratio", "5"]
POSTERS = ["20000x20000", "19866x28087"]


def timed_render(render, size, out):
    """Wall time (s) and peak resident size (MB) of one run writing `out`."""
    run = subprocess.run(["/usr/bin/time", "-v", render, *SETTING, "--size", size, "--png", out],
                         capture_output=True, text=True, check=True)
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", run.stderr)
    hours, minutes, seconds = int(wall.group(1) or 0), int(wall.group(2)), float(wall.group(3))
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
    return hours * 3600 + minutes * 60 + seconds, peak / 1024


def pil_encode(pixels, out):
    """PIL's time (s) to encode the RGB pixels at zlib's level 6."""
    start = time.perf_counter()
    pixels.save(out, compress_level=6)
    return time.perf_counter() - start


def main():
    bin_dir, report = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    render = os.path.join(bin_dir, "velmora-render")
    ours, theirs, peaks = [], [], []
    with tempfile.TemporaryDirectory() as tmp:
        ours_png, pil_png = os.path.join(tmp, "ours.png"), os.path.join(tmp, "pil.png")
        pixels = None
        for _ in range(rounds):
            wall, peak = timed_render(render, "8192x8192", ours_png)
            ours.append(wall)
            peaks.append(peak)
            if pixels is None:
                pixels = Image.open(ours_png).convert("RGB")
            theirs.append(pil_encode(pixels, pil_png))
        our_size, pil_size = os.path.getsize(ours_png), os.path.getsize(pil_png)
        same = Image.open(pil_png).convert("RGB").tobytes() == Image.open(ours_png).convert("RGB").tobytes()
        del pixels
        posters = []
        for size in POSTERS:
            wall, peak = timed_render(render, size, ours_png)
            posters.append((size, wall, peak, os.path.getsize(ours_png)))

    load = os.getloadavg()[0]
    t_ours, t_pil = statistics.median(ours), statistics.median(theirs)
    lines = [
        BEGIN,
        "## Large PNGs",
        "",
        f"`scripts/png_benchmark.py`, {rounds} interleaved rounds (medians): `velmora-render "
        + " ".join(SETTING) + " --size 8192x8192 --png` whole, from the start of the program to the file written, "
        "beside Python's PIL (zlib level 6) encoding only the very same pixels, as RGB, from memory. "
        "The peak is the resident size `/usr/bin/time -v` reports. "
        f"{os.cpu_count()} CPUs, load average {load:.1f} at the end of the run.",
        "",
        "| | time | file | peak |",
        "|---|---:|---:|---:|",
        f"| velmora-render, 8192 x 8192 | {t_ours:.2f} s | {our_size / 1e6:.2f} MB | {max(peaks):.0f} MB |",
        f"| PIL, encoding only | {t_pil:.2f} s | {pil_size / 1e6:.2f} MB | |",
        f"| **ratio** | **{t_ours / t_pil:.3f}** (goal ≤ 0.3) | **{our_size / pil_size:.3f}** (goal ≤ 1.15) | "
        f"goal < 120 MB |",
        "",
        f"PIL's file read back {'the same' if same else 'OTHER'} pixels.",
        "",
        "| poster | time | file | peak (goal < 200 MB) |",
        "|---|---:|---:|---:|",
    ]
    for size, wall, peak, bytes_ in posters:
        lines.append(f"| {size.replace('x', ' x ')} | {wall:.2f} s | {bytes_ / 1e6:.2f} MB | {peak:.0f} MB |")
    lines.append(END)
    block = "\n".join(lines)
    print(block)
    replace_section(report, BEGIN, END, block)


if __name__ == "__main__":
    main()
