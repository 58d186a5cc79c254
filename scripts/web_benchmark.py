#!/usr/bin/python3
"""Times the web edition in headless Chromium (web/bench.html: the page's
redraw against the Canvas 2D and WebGL peers, in interleaved rounds) and the
native redraw on one thread at the same size (velmora-bench) between the
page's rounds, and writes the ratios into BENCHMARKS.md as its section "In
the browser".

Usage: web_benchmark.py SITE_DIR VELMORA_BENCH BENCHMARKS_MD [ROUNDS]
"""
import datetime
import functools
import http.server
import json
import statistics
import subprocess
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

from report_section import replace_section

BEGIN, END = "<!-- browser begin -->", "<!-- browser end -->"
WIDTH, HEIGHT = 698, 621


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def browser_times(site, rounds, method, between_rounds):
    """The page's results; between_rounds() runs after each of its rounds,
    while the page waits."""
    server, url = serve(site)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ["--headless=new", "--no-sandbox", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--disable-quic", "--disable-dev-shm-usage",
              "--enable-unsafe-swiftshader",
              "--window-size=1600,1400", "--user-data-dir=" + tempfile.mkdtemp(prefix="velmora-bench-")]:
        options.add_argument(a)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get(f"{url}bench.html?rounds={rounds}&method={method}&width={WIDTH}&height={HEIGHT}&hold=1")
        # The page itself watches for its next pause or its end, so that no
        # request from here competes with its rounds for the processor.
        driver.set_script_timeout(600)
        while True:
            held, results = driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const check = () => (window.benchHeld || window.benchResults
                    ? done([window.benchHeld, window.benchResults]) : setTimeout(check, 5));
                check();""")
            if results:
                break
            between_rounds()
            driver.execute_script("window.benchGo()")
        version = driver.capabilities.get("browserVersion", "?")
    finally:
        driver.quit()
        server.shutdown()
        server.server_close()
    if "error" in results:
        raise SystemExit("the benchmark page failed: " + results["error"])
    return results, version


NATIVE = ("BM_Redraw1T", "BM_RedrawDrag1T")


def native_sample(bench):
    """One time of the native redraw on one thread, cold and as a drag
    step, in ms: Google Benchmark's loop over some 0.1 s of each."""
    with tempfile.TemporaryDirectory() as tmp:
        path = f"{tmp}/native.json"
        subprocess.run([bench, f"--benchmark_filter=^BM_Redraw(Drag)?1T/{WIDTH}/{HEIGHT}$",
                        "--benchmark_min_time=0.1", f"--benchmark_out={path}", "--benchmark_out_format=json"],
                       check=True, capture_output=True)
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
    times = {}
    for b in report["benchmarks"]:
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
        times[b["run_name"].split("/")[0]] = b["real_time"] * scale
    if set(times) != set(NATIVE):
        raise SystemExit("no times of BM_Redraw1T and BM_RedrawDrag1T from velmora-bench")
    return times


def main():
    site, bench, report = sys.argv[1], sys.argv[2], sys.argv[3]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 60
    samples = []
    results, version = browser_times(site, rounds, 2, lambda: samples.append(native_sample(bench)))
    if len(samples) != rounds:
        raise SystemExit(f"{len(samples)} native samples for {rounds} rounds")
    native, native_drag = (statistics.median(s[name] for s in samples) for name in NATIVE)
    native_min, native_drag_min = (min(s[name] for s in samples) for name in NATIVE)
    page = results["results"][0]
    page_drag = results["results"][1]
    # Each round's page time over the native time taken right after it: a
    # slow spell of the machine that lasts a round or two weighs on both
    # sides of the same ratios.
    round_ratio, round_ratio_drag = (
        statistics.median(t / s[name] for t, s in zip(contender["times"], samples))
        for contender, name in ((page, "BM_Redraw1T"), (page_drag, "BM_RedrawDrag1T")))
    peers = results["results"][2:]
    canvas = [p for p in peers if p["name"].startswith("Canvas 2D")]
    strongest = min(canvas, key=lambda p: p["median"])
    lines = [
        BEGIN,
        "## In the browser",
        "",
        f"Generated by `scripts/web_benchmark.py` ({datetime.datetime.now(datetime.timezone.utc).isoformat(timespec='seconds')}, "
        f"headless Chromium {version}, without a GPU: WebGL runs on SwiftShader). The densest picture (positions 10, 0, 80, "
        f"hexagonal, colour merge, {page['shapes'] - 1} discs) at {WIDTH} x {HEIGHT}, the desktop's default paint box, "
        f"{rounds} interleaved rounds in one page; the core's level is {results['level']}. Each time includes putting the "
        "pixels on the canvas (a one-pixel read-back waits for it); as the browser's clock ticks in steps of up to 0.1 ms, "
        "a sample repeats a contender until it lasts some 20 ms (the page's redraw "
        f"{results['results'][0]['repeats']} times) and counts the time of one. The native redraw on one thread at the same size "
        "is measured by the same script between the page's rounds, while the page waits, so that both are timed in the "
        "same minutes: after each round, one sample of `BM_Redraw1T` and one of `BM_RedrawDrag1T` (Google Benchmark's "
        "loop over some 0.1 s each), and the table gives the median of those samples. "
        "*Cold* reuses nothing of the redraw before (the core is told to forget what it keeps), as after a change "
        "of density (the width alternates between 698 and 699 as well, which keeps the view square); a *drag step* "
        "turns the moving sheet by one position (rotation 10 and 11 in turn), as under the mouse, and reuses the "
        "lattice and the fixed sheet the redraw keeps. Before each sample, some 5 ms of untimed calls of the same "
        "contender warm it up after the pause.",
        "",
        "| contender | minimum, ms | median, ms | median / page redraw, cold |",
        "|---|---|---|---|",
    ]
    for r in results["results"]:
        lines.append(f"| {r['name']} | {r['min']:.2f} | {r['median']:.2f} | **{r['median'] / page['median']:.1f}** |")
    lines.append(f"| native redraw, one thread | {native_min:.3f} | {native:.3f} | **{native / page['median']:.2f}** |")
    lines.append(f"| native redraw, one thread, drag step | {native_drag_min:.3f} | {native_drag:.3f} | "
                 f"**{native_drag / page['median']:.2f}** |")
    lines += [
        "",
        f"- Strongest Canvas 2D peer / page redraw, cold: **{strongest['median'] / page['median']:.1f}** "
        f"({strongest['name']}; goal at least 50).",
        f"- Page redraw / native redraw on one thread, the median of the rounds' ratios (each round's page time over "
        f"the native time right after it), cold: **{round_ratio:.1f}**; drag step: **{round_ratio_drag:.1f}** "
        f"(goal at most 2). The ratio of the medians above: {page['median'] / native:.1f} cold, "
        f"{page_drag['median'] / native_drag:.1f} drag step.",
        END,
    ]
    block = "\n".join(lines)
    replace_section(report, BEGIN, END, block)
    print(block)


if __name__ == "__main__":
    main()
