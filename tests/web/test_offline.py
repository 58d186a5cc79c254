#!/usr/bin/python3
"""The page kept offline and installed as an app, served by
scripts/web.sh --serve from a copy of the built site, in Chromium
(headless) or WebKit (MiniBrowser under Xvfb): after one visit a reload
with the server stopped draws the same picture, pixel for pixel against
velmora-render; a rebuilt site replaces the cache on the next visit; and in
Chromium alone (the only engine with a DevTools check of it) the manifest
is valid and the page installable. Prints the first picture's time after
navigation with a cold cache and with the service worker's.

Usage: test_offline.py SITE_DIR VELMORA_RENDER [--engine chromium|webkit] [unittest arguments]
"""
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from selenium.common.exceptions import WebDriverException

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import test_page as page  # noqa: E402  (the page's browsers and pixel checks)
from test_serve import Served  # noqa: E402

MAKE_OFFLINE = os.path.join(HERE, "..", "..", "web", "make_offline.py")
WORKER_TEMPLATE = os.path.join(HERE, "..", "..", "web", "sw.js")
SITE = None

# What the page's cache holds once its worker controls it: the caches by
# name, each with the paths it keeps.
KEPT = """
const done = arguments[0];
(async () => {
  await navigator.serviceWorker.ready;
  while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 50));
  const caches_ = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    caches_[name] = (await cache.keys()).map((r) => new URL(r.url).pathname).sort();
  }
  return { caches: caches_, worker: navigator.serviceWorker.controller.scriptURL };
})().then(done, (e) => done({ error: String(e) }));
"""


def worker_of(site):
    """The version and the list of files the build wrote into sw.js."""
    with open(os.path.join(site, "sw.js"), encoding="utf-8") as f:
        text = f.read()
    version = re.search(r'const VERSION = "([0-9a-f]+)";', text).group(1)
    files = re.search(r"const FILES = (\[.*?\]);", text).group(1)
    return version, json.loads(files)


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


class OfflineSite(page.Driving, unittest.TestCase):
    """A copy of the site, served by web.sh on a free port, and a browser."""
    scale = 1

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="velmora-offline-")
        self.site = os.path.join(self.tmp, "site")
        shutil.copytree(SITE, self.site)
        self.server = Served(site=self.site)
        self.url = f"http://127.0.0.1:{self.server.port}/"
        self.driver = page.browser(self.scale)
        self.driver.set_script_timeout(60)

    def tearDown(self):
        self.driver.quit()
        self.server.more_lines()
        shutil.rmtree(self.tmp)

    def visit(self):
        self.driver.get(self.url)
        page.wait_ready(self.driver)

    def kept(self):
        got = self.driver.execute_async_script(KEPT)
        self.assertNotIn("error", got)
        return got

    def assert_keeps(self, kept):
        version, files = worker_of(self.site)
        self.assertEqual(kept["caches"], {f"velmora-{version}": sorted("/" + f for f in files)})
        self.assertEqual(kept["worker"], self.url + "sw.js")
        return version

    def fetch_text(self, name):
        """The file as the page gets it now (through its worker), or the
        error's name."""
        return self.driver.execute_async_script("""
            fetch(arguments[0]).then((r) => r.text()).then(arguments[1], (e) => arguments[1]('! ' + e.name));""",
                                                name)


class Offline(OfflineSite):
    def test_after_one_visit_the_page_loads_and_draws_without_the_server(self):
        self.visit()
        version = self.assert_keeps(self.kept())
        _, files = worker_of(self.site)
        # Everything the page loads is kept; the benchmark page is not.
        for f in ("index.html", "velmora.mjs", "velmora.wasm", "velmora.css", "offline.js",
                  "manifest.webmanifest", "icon-192.png", "icon-512.png", "sbXor.png"):
            self.assertIn(f, files)
        self.assertNotIn("bench.html", files)
        self.assertNotIn("sw.js", files)
        loaded = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname.slice(1))")
        self.assertEqual([f for f in loaded if f and f not in files and f != "sw.js"], [])
        w, h, before = page.canvas_pixels(self.driver)

        self.server.more_lines()
        self.assertEqual(self.fetch_text("bench.html"), "! TypeError", "the server still answers")
        for how in ("reload", "navigation"):
            with self.subTest(how):
                if how == "reload":
                    self.driver.refresh()
                else:
                    self.driver.get(self.url + "?from=elsewhere")
                page.wait_ready(self.driver)
                self.assertEqual(self.driver.execute_script(
                    "return [...document.querySelectorAll('button')].filter((b) => b.disabled).length"), 0)
                self.assert_canvas_matches_render(f"offline, {how}")
                self.assertEqual(page.canvas_pixels(self.driver), (w, h, before))
                self.assertEqual(self.assert_keeps(self.kept()), version)

    def test_a_rebuilt_site_replaces_the_cache_on_the_next_visit(self):
        self.visit()
        old = self.assert_keeps(self.kept())
        # The build changes a file and writes the worker anew, as after an
        # edit of the style.
        with open(os.path.join(self.site, "velmora.css"), "a", encoding="utf-8") as f:
            f.write("\n/* rebuilt */\n")
        subprocess.run(["/usr/bin/python3", MAKE_OFFLINE, self.site, WORKER_TEMPLATE], check=True,
                       capture_output=True)
        new, _ = worker_of(self.site)
        self.assertNotEqual(new, old)
        with urllib.request.urlopen(self.url + "velmora.css") as r:
            self.assertTrue(r.read().endswith(b"/* rebuilt */\n"), "the server sends the old style")

        # A plain visit, no hard reload: the page that the old worker served
        # reloads itself once the new one has taken over.
        self.driver.get(self.url)
        deadline = time.monotonic() + 60
        while True:
            try:
                kept = self.driver.execute_async_script(KEPT)
            except WebDriverException as e:  # the page reloading under the script
                kept = {"error": e.msg}
            if "error" not in kept and list(kept.get("caches", {})) == [f"velmora-{new}"]:
                break
            self.assertLess(time.monotonic(), deadline, f"the cache stays {kept}")
            time.sleep(0.2)
        page.wait_ready(self.driver)
        self.assert_keeps(self.kept())
        self.assertEqual(self.driver.execute_script(
            "return performance.getEntriesByType('navigation')[0].type"), "reload")
        self.server.more_lines()
        self.assertTrue(self.fetch_text("velmora.css").endswith("/* rebuilt */\n"), "the new style is not kept")
        self.assert_canvas_matches_render("the new build, offline")


class Installable(OfflineSite):
    """Chromium's own verdict on the manifest, through the DevTools
    protocol; no other engine has one to ask."""

    def test_the_manifest_is_valid_and_the_page_installable(self):
        self.visit()
        self.kept()
        errors = self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})
        self.assertEqual(errors.get("installabilityErrors"), [])
        got = self.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(got["url"], self.url + "manifest.webmanifest")
        self.assertEqual(got["errors"], [])
        manifest = json.loads(got["data"])
        self.assertEqual(manifest["name"], "VelmoraSimulator")
        self.assertEqual(manifest["display"], "standalone")
        for key in ("start_url", "scope", "id"):
            self.assertEqual(urllib.parse.urljoin(got["url"], manifest[key]), self.url, key)
        # The page's own colours, as the browser shows the app before it
        # has drawn.
        background = self.driver.execute_script("return getComputedStyle(document.body).backgroundColor")
        self.assertEqual(background, "rgb(240, 240, 240)")
        self.assertEqual(manifest["background_color"].lower(), "#f0f0f0")
        self.assertEqual(manifest["theme_color"].lower(), "#f0f0f0")
        sides = set()
        for icon in manifest["icons"]:
            with self.subTest(icon["src"]):
                with urllib.request.urlopen(urllib.parse.urljoin(got["url"], icon["src"])) as r:
                    self.assertEqual(r.headers["Content-Type"], icon["type"])
                    w, h = png_size(r.read())
                self.assertEqual(icon["sizes"], f"{w}x{h}")
                # The discs reach into the corners, which a mask would cut.
                self.assertEqual(icon.get("purpose", "any"), "any")
                sides.add(w)
        self.assertLessEqual({192, 512}, sides)


class FirstPicture(unittest.TestCase):
    """The time from navigation to the first picture, a new profile's
    (nothing cached) against a visit with the worker's cache: reported,
    never asserted, as the machine's load decides it. Two new profiles,
    each then visiting twice; VELMORA_FIRST_PICTURE_RUNS=<n> profiles for a
    steadier figure."""
    runs = int(os.environ.get("VELMORA_FIRST_PICTURE_RUNS") or 2)

    def test_first_picture_cold_and_warm(self):
        tmp = tempfile.mkdtemp(prefix="velmora-offline-")
        site = os.path.join(tmp, "site")
        shutil.copytree(SITE, site)
        server = Served(site=site)
        url = f"http://127.0.0.1:{server.port}/"
        cold, warm = [], []
        mark = "return performance.getEntriesByName('velmora-first-picture')[0].startTime"
        try:
            for _ in range(self.runs):
                driver = page.browser(1)
                driver.set_script_timeout(60)
                try:
                    driver.get(url)
                    page.wait_ready(driver)
                    cold.append(driver.execute_script(mark))
                    driver.execute_async_script(KEPT)
                    for _ in range(2):
                        driver.get(url)
                        page.wait_ready(driver)
                        warm.append(driver.execute_script(mark))
                finally:
                    driver.quit()
        finally:
            server.more_lines()
            shutil.rmtree(tmp)
        self.assertEqual((len(cold), len(warm)), (self.runs, 2 * self.runs))
        fmt = ", ".join
        print(f"\n  {page.ENGINE}: first picture after navigation, cold cache: median "
              f"{statistics.median(cold):.0f} ms ({fmt(f'{t:.0f}' for t in cold)}); "
              f"warm (service worker): median {statistics.median(warm):.0f} ms ({fmt(f'{t:.0f}' for t in warm)})",
              file=sys.stderr)


ENGINE_CLASSES = {
    "chromium": [Offline, Installable, FirstPicture],
    "webkit": [Offline, FirstPicture],
}


def load_tests(loader, tests, pattern):
    suite = unittest.TestSuite()
    for cls in ENGINE_CLASSES[page.ENGINE]:
        suite.addTests(loader.loadTestsFromTestCase(cls))
    return suite


if __name__ == "__main__":
    SITE, page.RENDER = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    page.SITE = SITE
    rest = sys.argv[3:]
    if rest[:1] == ["--engine"]:
        page.ENGINE, rest = rest[1], rest[2:]
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
