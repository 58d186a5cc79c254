#!/usr/bin/python3
"""The web edition in headless Chromium, against the page served locally:
its pictures pixel for pixel against velmora-render, the copy buttons and
the clipboard, and what it shows when the WebAssembly module or a redraw
fails.

Usage: test_page.py SITE_DIR VELMORA_RENDER [unittest arguments]
"""
import base64
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from xml.etree import ElementTree

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

SITE = None
RENDER = None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    """A static server on 127.0.0.1 at a free port, in a thread."""
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def close(driver, server):
    """Ends a browser and the server it used."""
    driver.quit()
    server.shutdown()
    server.server_close()


def chromium(scale, width=1000, height=800):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--disable-quic", "--disable-dev-shm-usage", f"--window-size={width},{height}", f"--force-device-scale-factor={scale}"]:
        options.add_argument(a)
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="velmora-chromium-"))
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def wait_ready(driver):
    WebDriverWait(driver, 30).until(lambda d: d.execute_script(
        "return !!(window.velmora && window.velmora.ready)"))
    if not driver.execute_async_script("window.velmora.ready.then(arguments[0]);"):
        raise AssertionError("the page did not start: " + driver.find_element(By.ID, "Message").text)


def canvas_pixels(driver):
    """The canvas's RGBA bytes, width and height."""
    w, h, data = driver.execute_script("""
        const c = document.getElementById('Img');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let s = '';
        for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
        return [c.width, c.height, btoa(s)];""")
    return w, h, base64.b64decode(data)


def rgba_of_png(png_bytes):
    out = subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"], input=png_bytes,
                         capture_output=True, check=True)
    return out.stdout


def render(state, width, height, extra=()):
    """velmora-render's PNG of the same settings at width x height, as RGBA."""
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "view.png")
        subprocess.run([RENDER, "--rotation", str(state["rotation"]), "--ratio", str(state["ratio"]),
                        "--density", str(state["density"]), "--pattern", state["pattern"],
                        "--method", state["method"], "--size", f"{width}x{height}", "--png", png, *extra],
                       check=True, capture_output=True)
        with open(png, "rb") as f:
            return rgba_of_png(f.read())


def canonical(xml):
    return ElementTree.canonicalize(xml_data=xml, with_comments=False, strip_text=True)


def differing(a, b, width):
    """The first few pixels that differ, as (x, y)."""
    found = []
    for i in range(0, min(len(a), len(b)), 4):
        if a[i:i + 4] != b[i:i + 4]:
            found.append(((i // 4) % width, (i // 4) // width))
            if len(found) == 5:
                break
    return found


class PageTest(unittest.TestCase):
    scale = 1
    steps = None  # every step of the table below

    @classmethod
    def setUpClass(cls):
        cls.server, cls.url = serve(SITE)
        cls.driver = chromium(cls.scale)
        cls.driver.get(cls.url)
        wait_ready(cls.driver)

    @classmethod
    def tearDownClass(cls):
        close(cls.driver, cls.server)

    def state(self):
        return self.driver.execute_script("return window.velmora.state()")

    def assert_canvas_matches_render(self, what):
        state = self.state()
        self.assertIsNone(state["failure"], what)
        w, h, got = canvas_pixels(self.driver)
        self.assertEqual((w, h), (state["width"], state["height"]))
        # The canvas has the device pixels of its box.
        css = self.driver.execute_script(
            "const r = document.getElementById('Img').getBoundingClientRect(); return [r.width, r.height];")
        self.assertAlmostEqual(w, css[0] * self.scale, delta=1, msg=what)
        want = render(state, w, h)
        self.assertEqual(len(got), len(want), what)
        self.assertTrue(got == want, f"{what} at {w} x {h}: first differences {differing(got, want, w)}")

    def key(self, element_id, *keys):
        self.driver.find_element(By.ID, element_id).send_keys(*keys)

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def drag_to(self, element_id, value):
        """Sets a scroll bar as its thumb would, with the input event a drag fires."""
        self.driver.execute_script("""
            const bar = document.getElementById(arguments[0]);
            bar.value = String(arguments[1]);
            bar.dispatchEvent(new Event('input', {bubbles: true}));""", element_id, value)

    def test_start_picture_and_settings_through_the_controls(self):
        s = self.state()
        self.assertEqual((s["rotation"], s["ratio"], s["density"], s["pattern"], s["method"]),
                         (10, 0, 40, "hex", "merge"))
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "ScrollBar1")
        self.assert_canvas_matches_render("start")
        steps = [
            ("rotation End", lambda: self.key("ScrollBar1", Keys.END), {"rotation": 360}),
            ("rotation Up twice", lambda: self.key("ScrollBar1", Keys.ARROW_UP, Keys.ARROW_UP), {"rotation": 358}),
            ("rotation Left and Page Down", lambda: self.key("ScrollBar1", Keys.ARROW_LEFT, Keys.PAGE_DOWN),
             {"rotation": 358}),
            ("rotation Home then Down", lambda: self.key("ScrollBar1", Keys.HOME, Keys.ARROW_DOWN), {"rotation": 1}),
            ("ratio dragged", lambda: self.drag_to("ScrollBar2", 17), {"ratio": 17}),
            ("density dragged", lambda: self.drag_to("ScrollBar3", 80), {"density": 80}),
            ("square", lambda: self.click("sbmode4"), {"pattern": "square"}),
            ("exclusive-or", lambda: self.click("sbXor"), {"method": "xor"}),
            ("density Right", lambda: self.key("ScrollBar3", Keys.ARROW_RIGHT), {"density": 80}),
            ("density Page Up", lambda: self.key("ScrollBar3", Keys.PAGE_UP), {"density": 79}),
            ("turned 45 degrees", lambda: self.drag_to("ScrollBar1", 90), {"rotation": 90}),
            ("hexagonal again", lambda: self.click("sbMode6"), {"pattern": "hex"}),
            ("merge again", lambda: self.click("sbColor2"), {"method": "merge"}),
            ("coincident", lambda: (self.drag_to("ScrollBar1", 0), self.drag_to("ScrollBar2", 0)),
             {"rotation": 0, "ratio": 0}),
        ]
        for name, act, expected in steps:
            with self.subTest(name):
                act()
                self.driver.execute_async_script("requestAnimationFrame(() => arguments[0]())")
                s = self.state()
                for k, v in expected.items():
                    self.assertEqual(s[k], v, f"{name}: {k}")
                if self.steps is None or name in self.steps:
                    self.assert_canvas_matches_render(name)

    def test_set_and_redraw_for_scripts(self):
        self.driver.execute_async_script(
            "window.velmora.set({rotation: 55, ratio: 9, density: 23, pattern: 'square', method: 'xor'})"
            ".then(arguments[0])")
        s = self.state()
        self.assertEqual((s["rotation"], s["ratio"], s["density"], s["pattern"], s["method"]),
                         (55, 9, 23, "square", "xor"))
        self.assertTrue(self.driver.execute_async_script("window.velmora.redraw().then(arguments[0])"))
        self.assert_canvas_matches_render("set by script")
        # Out of range, as a control would clamp it.
        self.driver.execute_async_script("window.velmora.set({rotation: 999, density: 1}).then(arguments[0])")
        s = self.state()
        self.assertEqual((s["rotation"], s["density"]), (360, 10))
        self.driver.execute_async_script(
            "window.velmora.set({rotation: 10, ratio: 0, density: 40, pattern: 'hex', method: 'merge'})"
            ".then(arguments[0])")


    def core_tables(self):
        """The lattice kinds and drawing methods as a fresh instance of the
        page's module exports them, read here without the page's code."""
        tables = self.driver.execute_async_script("""
            const done = arguments[0];
            import('./velmora.mjs').then((m) => m.default()).then((core) => {
              const rows = (count, code, name, length) => Array.from({length: core[count]()}, (_, i) => ({
                code: core[code](i), name: core.UTF8ToString(core[name](i), core[length](i))}));
              const methods = rows('_velmora_method_count', '_velmora_method_color_type',
                                   '_velmora_method_name', '_velmora_method_name_length');
              methods.forEach((m, i) => { m.whitens = core._velmora_method_whitens_double_holes(i); });
              done({pattern: rows('_velmora_kind_count', '_velmora_kind_mode', '_velmora_kind_name',
                                  '_velmora_kind_name_length'),
                    method: methods});
            }).catch((e) => done({error: String(e)}));""")
        self.assertNotIn("error", tables)
        return tables

    def controls(self):
        """What the page shows of its settings: state() and the buttons."""
        return self.driver.execute_script("""
            const b = [...document.querySelectorAll('[data-mode], [data-color-type]')];
            return [window.velmora.state(), b.map((x) => [x.id, x.getAttribute('aria-pressed')]),
                    document.getElementById('sbMetaCopy').disabled,
                    ['ScrollBar1', 'ScrollBar2', 'ScrollBar3'].map((id) => document.getElementById(id).value)];""")

    def set_by_script(self, source):
        """window.velmora.set() with the settings written as JavaScript
        (NaN and Infinity have no JSON); null when it resolved, else the
        error's name and message."""
        return self.driver.execute_async_script("""
            const done = arguments[1];
            window.velmora.set(new Function('return (' + arguments[0] + ')')())
              .then(() => done(null), (e) => done([e.name, e.message]));""", source)

    def test_offers_exactly_the_cores_rows(self):
        if self.scale != 1:
            self.skipTest("the same at any scale")
        tables = self.core_tables()
        attributes = {"pattern": "data-mode", "method": "data-color-type"}
        try:
            for group, rows in tables.items():
                with self.subTest(group):
                    self.assertGreater(len(rows), 1, group)
                    self.assertEqual(len({r["name"] for r in rows}), len(rows), "names repeat")
                    self.assertEqual(len({r["code"] for r in rows}), len(rows), "codes repeat")
                    # One button per row and no other.
                    buttons = self.driver.execute_script(
                        "return [...document.querySelectorAll('[' + arguments[0] + ']')]"
                        ".map((b) => [b.getAttribute(arguments[0]), b.id]);", attributes[group])
                    self.assertEqual(sorted(code for code, _ in buttons), sorted(str(r["code"]) for r in rows))
                    ids = dict(buttons)
                    for row in rows:
                        self.click(ids[str(row["code"])])
                        self.driver.execute_async_script("requestAnimationFrame(() => arguments[0]())")
                        state, pressed, copy_disabled, _ = self.controls()
                        self.assertEqual(state[group], row["name"])
                        self.assertEqual([i for i, p in pressed if p == "true" and i in ids.values()],
                                         [ids[str(row["code"])]])
                        if group == "method":
                            # The vector copy only where the view shows the picture's colours.
                            self.assertEqual(copy_disabled, row["whitens"] == 1, row["name"])
                        self.assert_canvas_matches_render(f"{group} {row['name']} by its button")
                    # set() takes each row's name and its code, and nothing
                    # else changes.
                    for row in rows:
                        for value in (row["name"], row["code"]):
                            self.assertIsNone(self.set_by_script(f"{{{group}: {value!r}}}"), value)
                            self.assertEqual(self.state()[group], row["name"], value)
            # Refused, from every row, as unknown names once fell back on
            # one of them.
            refused = [
                # Names no later row will take: a row may well be called "brick".
                ("{pattern: 'no such kind'}", "RangeError"), ("{pattern: 'triangle'}", "RangeError"),
                ("{pattern: ''}", "RangeError"), ("{pattern: 'Square'}", "RangeError"),
                ("{pattern: null}", "TypeError"), ("{pattern: 7}", "RangeError"), ("{pattern: true}", "TypeError"),
                ("{pattern: NaN}", "RangeError"), ("{pattern: ['hex']}", "TypeError"),
                ("{method: 'no such method'}", "RangeError"), ("{method: ''}", "RangeError"), ("{method: null}", "TypeError"),
                ("{method: 7}", "RangeError"), ("{method: true}", "TypeError"), ("{method: {}}", "TypeError"),
                ("{rotation: NaN}", "RangeError"), ("{ratio: Infinity}", "RangeError"),
                ("{density: -Infinity}", "RangeError"), ("{rotation: '20'}", "TypeError"),
                ("{density: null}", "TypeError"), ("{ratio: true}", "TypeError"),
                # One bad value refuses the whole call, the good ones before it too.
                ("{rotation: 20, ratio: 5, density: 30, pattern: 'no such kind'}", "RangeError"),
                ("{rotation: 20, pattern: 'hex', method: 'no such method'}", "RangeError"),
                ("{rotation: 20, ratio: NaN}", "RangeError"),
                ("{rotation: 20, colour: 'xor'}", "TypeError"), ("{Pattern: 'hex'}", "TypeError"),
                ("null", "TypeError"), ("5", "TypeError"), ("'hex'", "TypeError"), ("[]", "TypeError"),
            ]
            kinds, methods = tables["pattern"], tables["method"]
            for i in range(max(len(kinds), len(methods))):
                kind, method = kinds[i % len(kinds)], methods[i % len(methods)]
                settings = (f"{{rotation: 33, ratio: 7, density: 25, pattern: {kind['name']!r}, "
                            f"method: {method['name']!r}}}")
                self.assertIsNone(self.set_by_script(settings))
                before = self.controls()
                for source, error in refused:
                    with self.subTest(source, pattern=kind["name"], method=method["name"]):
                        got = self.set_by_script(source)
                        try:
                            self.assertIsNotNone(got, "accepted")
                            self.assertEqual(got[0], error, got[1])
                            # A bad name is told the names there are.
                            named = re.fullmatch(r"\{(pattern|method): [^,]*\}", source)
                            for row in tables[named.group(1)] if named else []:
                                self.assertIn(f"'{row['name']}'", got[1])
                            self.assertEqual(self.controls(), before)
                        finally:
                            # A case that got through does not spoil the next ones.
                            if got is None:
                                self.set_by_script(settings)
                # Nothing was drawn either: the canvas still shows the settings.
                self.assert_canvas_matches_render(f"after refusals at {kind['name']}, {method['name']}")
        finally:
            self.driver.get(self.url)
            wait_ready(self.driver)

    def test_zoom_redraws_at_the_new_device_pixels(self):
        if self.scale != 1:
            self.skipTest("changed once, from 1")
        before = self.state()
        # Zoomed by half as much again: each CSS pixel of the canvas's box now
        # covers 1.5 device pixels, as when the user zooms in.
        self.driver.execute_script("document.documentElement.style.zoom = '1.5'")
        try:
            WebDriverWait(self.driver, 10).until(lambda d: d.execute_script(
                "return window.velmora.state().width") != before["width"])
            self.driver.execute_async_script("requestAnimationFrame(() => arguments[0]())")
            s = self.state()
            # The column is zoomed too: the canvas has other device pixels.
            self.assertNotEqual((s["width"], s["height"]), (before["width"], before["height"]))
            w, h, got = canvas_pixels(self.driver)
            want = render(s, w, h)
            self.assertTrue(got == want, f"at ratio 1.5, {w} x {h}: first differences {differing(got, want, w)}")
        finally:
            self.driver.execute_script("document.documentElement.style.zoom = ''")
            WebDriverWait(self.driver, 10).until(lambda d: d.execute_script(
                "return window.velmora.state().width") == before["width"])


class PageAtTwiceTheDensity(PageTest):
    scale = 2
    # Four times the pixels to compare: the pictures of the steps that change
    # most are compared, the others are the same at any ratio.
    steps = {"rotation End", "density dragged", "square", "exclusive-or", "turned 45 degrees"}

    def test_set_and_redraw_for_scripts(self):
        pass  # the same at any scale; once is enough


class Controls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server, cls.url = serve(SITE)
        cls.driver = chromium(1)
        cls.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": cls.url.rstrip("/"),
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        cls.driver.get(cls.url)
        wait_ready(cls.driver)

    @classmethod
    def tearDownClass(cls):
        close(cls.driver, cls.server)

    def enabled(self, element_id):
        return self.driver.find_element(By.ID, element_id).is_enabled()

    def test_hires_copy_only_in_exclusive_or(self):
        self.driver.get(self.url)  # the start state
        wait_ready(self.driver)
        self.assertFalse(self.enabled("sbMetaCopy"))
        for button, want in [("sbXor", True), ("sbmode4", True), ("sbMode6", True), ("sbColor2", False),
                             ("sbColor2", False), ("sbXor", True), ("sbXor", True), ("sbColor2", False)]:
            self.driver.find_element(By.ID, button).click()
            self.assertEqual(self.enabled("sbMetaCopy"), want, f"after {button}")
        self.assertEqual(self.driver.find_element(By.ID, "sbMetaCopy").get_attribute("title"), "メタファイルでコピー")
        self.assertEqual(self.driver.find_element(By.ID, "sbBitCopy").get_attribute("title"), "ビットマップコピー")

    def read_clipboard(self):
        """The clipboard's types and, per type, its bytes in base64."""
        return self.driver.execute_async_script("""
            const done = arguments[0];
            (async () => {
              const items = await navigator.clipboard.read();
              const out = {};
              for (const t of items[0].types) {
                const b = new Uint8Array(await (await items[0].getType(t)).arrayBuffer());
                let s = '';
                for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
                out[t] = btoa(s);
              }
              return out;
            })().then(done, (e) => done({error: String(e)}));""")

    def test_copies_reach_the_clipboard(self):
        d = self.driver
        d.execute_async_script("window.velmora.set({rotation: 30, ratio: 12, density: 30, method: 'xor'})"
                               ".then(arguments[0])")
        state = d.execute_script("return window.velmora.state()")
        self.assertTrue(d.execute_async_script("window.velmora.copyPicture().then(arguments[0])"),
                        d.find_element(By.ID, "Message").text)
        got = self.read_clipboard()
        self.assertNotIn("error", got)
        self.assertEqual(sorted(got), ["image/png", "image/svg+xml"])
        with tempfile.TemporaryDirectory() as tmp:
            svg_path = os.path.join(tmp, "picture.svg")
            subprocess.run([RENDER, "--rotation", "30", "--ratio", "12", "--density", "30", "--method", "xor",
                            "--svg", svg_path], check=True, capture_output=True)
            with open(svg_path, encoding="utf-8") as f:
                want_svg = f.read()
        svg = base64.b64decode(got["image/svg+xml"]).decode("utf-8")
        ids = re.findall(r'clipPath id="([^"]+)"', svg)
        self.assertEqual(len(ids), 1)
        self.assertRegex(ids[0], r"^velmora-[0-9a-f]{16}$")
        want_ids = re.findall(r'clipPath id="([^"]+)"', want_svg)
        # Chromium hands the SVG back re-serialised (the XML declaration as a
        # comment, empty elements closed explicitly): the same XML, compared
        # in canonical form.
        self.assertTrue(canonical(svg.replace(ids[0], "CLIP")) == canonical(want_svg.replace(want_ids[0], "CLIP")),
                        "the clipboard's SVG is not the desktop's")
        # The picture's PNG: 2000 pixels square, the same pixels as the
        # picture drawn at that size.
        png = rgba_of_png(base64.b64decode(got["image/png"]))
        self.assertEqual(len(png), 2000 * 2000 * 4)
        want = render(state, 2000, 2000)
        self.assertTrue(png == want, f"picture PNG: first differences {differing(png, want, 2000)}")

        self.assertTrue(d.execute_async_script("window.velmora.copyBitmap().then(arguments[0])"))
        got = self.read_clipboard()
        self.assertEqual(list(got), ["image/png"])
        w, h, canvas = canvas_pixels(d)
        self.assertTrue(rgba_of_png(base64.b64decode(got["image/png"])) == canvas, "bitmap copy")


class ClipboardRefused(unittest.TestCase):
    def test_a_refused_copy_says_so_and_offers_the_file(self):
        server, url = serve(SITE)
        driver = chromium(1)
        try:
            driver.execute_cdp_cmd("Browser.setPermission", {
                "origin": url.rstrip("/"), "permission": {"name": "clipboard-write"}, "setting": "denied"})
            driver.get(url)
            wait_ready(driver)
            driver.find_element(By.ID, "sbBitCopy").click()
            message = driver.find_element(By.ID, "Message")
            WebDriverWait(driver, 10).until(lambda d: message.is_displayed())
            self.assertIn("クリップボードに書き込めません", message.text)
            links = message.find_elements(By.TAG_NAME, "a")
            self.assertEqual([a.get_attribute("download") for a in links], ["velmora-view.png"])
            # The offered file is the canvas, as the copy would have been.
            data = driver.execute_async_script("""
                fetch(arguments[0]).then((r) => r.arrayBuffer()).then((b) => {
                  const u = new Uint8Array(b); let s = '';
                  for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode.apply(null, u.subarray(i, i + 0x8000));
                  arguments[1](btoa(s));
                });""", links[0].get_attribute("href"))
            w, h, canvas = canvas_pixels(driver)
            self.assertTrue(rgba_of_png(base64.b64decode(data)) == canvas, "the offered PNG is not the canvas")
        finally:
            close(driver, server)


class BenchmarkPage(unittest.TestCase):
    def test_times_the_page_and_its_peers_on_the_same_discs(self):
        server, url = serve(SITE)
        driver = chromium(1)
        try:
            driver.get(url + "bench.html?rounds=2&width=240&height=180")
            WebDriverWait(driver, 120).until(lambda d: d.execute_script("return window.benchResults"))
            r = driver.execute_script("return window.benchResults")
            self.assertNotIn("error", r)
            names = [c["name"] for c in r["results"]]
            self.assertEqual(names[:2], ["page redraw, cold", "page redraw, drag step"])
            self.assertIn("Canvas 2D, one path of arcs per sheet", names)
            self.assertIn("Canvas 2D, a pre-rendered disc image per disc", names)
            # The densest picture: the sheet and 2 x 6048 discs.
            self.assertEqual({c["shapes"] for c in r["results"]}, {12097})
            for c in r["results"]:
                self.assertGreater(c["median"], 0, c["name"])
        finally:
            close(driver, server)


class Failures(unittest.TestCase):
    def test_a_module_that_cannot_load_is_reported(self):
        with tempfile.TemporaryDirectory() as tmp:
            site = os.path.join(tmp, "site")
            shutil.copytree(SITE, site)
            os.remove(os.path.join(site, "velmora.wasm"))
            server, url = serve(site)
            driver = chromium(1)
            try:
                driver.get(url)
                WebDriverWait(driver, 30).until(
                    lambda d: d.find_element(By.ID, "Message").is_displayed())
                text = driver.find_element(By.ID, "Message").text
                self.assertIn("WebAssembly", text)
                self.assertIn("読み込めません", text)
            finally:
                close(driver, server)

    def test_a_page_whose_buttons_do_not_fit_the_module_says_so(self):
        cases = [
            ("a button for a kind the core lacks", 'data-mode="4"', 'data-mode="5"', ["sbmode4", "5"]),
            ("a method without its button", ' data-color-type="3"', "", ["xor", "0"]),
            ("two buttons for one kind", '<button id="sbMode6"',
             '<button id="sbMode6b" data-mode="6"></button><button id="sbMode6"', ["hex", "2"]),
        ]
        for name, old, new, said in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                site = os.path.join(tmp, "site")
                shutil.copytree(SITE, site)
                index = os.path.join(site, "index.html")
                with open(index, encoding="utf-8") as f:
                    html = f.read()
                self.assertEqual(html.count(old), 1)
                with open(index, "w", encoding="utf-8") as f:
                    f.write(html.replace(old, new))
                server, url = serve(site)
                driver = chromium(1)
                try:
                    driver.get(url)
                    WebDriverWait(driver, 30).until(lambda d: d.execute_script(
                        "return !!(window.velmora && window.velmora.ready)"))
                    self.assertFalse(driver.execute_async_script("window.velmora.ready.then(arguments[0]);"))
                    message = driver.find_element(By.ID, "Message")
                    self.assertTrue(message.is_displayed())
                    self.assertIn("合いません", message.text)
                    for word in said:
                        self.assertIn(word, message.text)
                finally:
                    close(driver, server)

    def test_a_failed_redraw_clears_the_picture_and_says_why(self):
        server, url = serve(SITE)
        driver = chromium(1)
        try:
            driver.get(url)
            wait_ready(driver)
            # A box wider than the core's largest bitmap: the core refuses it.
            driver.execute_script("document.getElementById('Panel1').style.flex = '0 0 40000px';")
            WebDriverWait(driver, 10).until(lambda d: d.execute_script("return window.velmora.state().failure"))
            message = driver.find_element(By.ID, "Message")
            self.assertTrue(message.is_displayed())
            self.assertIn("描画できません", message.text)
            self.assertIn("bitmap size", message.text)
            # Nothing of the earlier picture is left on the canvas: it is the
            # paint box's white, not the black of an opaque canvas cleared.
            self.assertEqual(driver.execute_script("""
                const c = document.getElementById('Img');
                const d = c.getContext('2d').getImageData(0, 0, Math.min(c.width, 500), 300).data;
                return d.length > 0 && d.every((v) => v == 255);"""), True)
            # Back to a size the core draws: the message goes, the picture comes.
            driver.execute_script("document.getElementById('Panel1').style.flex = '';")
            WebDriverWait(driver, 10).until(lambda d: d.execute_script("return window.velmora.state().failure === null"))
            self.assertFalse(driver.find_element(By.ID, "Message").is_displayed())
        finally:
            close(driver, server)


if __name__ == "__main__":
    SITE, RENDER = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
