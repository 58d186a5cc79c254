#!/usr/bin/python3
"""The web edition against the page served locally, in Chromium (headless,
through chromedriver) or in WebKit (WebKitGTK's MiniBrowser through
WebKitWebDriver, under Xvfb): its pictures pixel for pixel against
velmora-render at the sizes and settings of checks.json, made through the
keys and the pointer; the bars' travel, the Tab order, the layout at phone
and desktop sizes, axe-core's findings, loading and failure. In Chromium
also the copy buttons and the clipboard, and the benchmark page. Firefox
runs the same table through test_firefox.mjs.

Usage: test_page.py SITE_DIR VELMORA_RENDER [--engine chromium|webkit] [unittest arguments]
VELMORA_SHOTS=<dir> saves a screenshot at each size there.
"""
import base64
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from xml.etree import ElementTree

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
SITE = None
RENDER = None
ENGINE = "chromium"
with open(os.path.join(HERE, "checks.json"), encoding="utf-8") as f:
    CHECKS = json.load(f)
with open(os.path.join(HERE, "page_checks.js"), encoding="utf-8") as f:
    PAGE_CHECKS = f.read()
AXE = os.path.join(HERE, "node_modules", "axe-core", "axe.min.js")
KEYS = {"End": Keys.END, "Home": Keys.HOME, "ArrowUp": Keys.ARROW_UP, "ArrowDown": Keys.ARROW_DOWN,
        "ArrowLeft": Keys.ARROW_LEFT, "ArrowRight": Keys.ARROW_RIGHT, "PageUp": Keys.PAGE_UP,
        "PageDown": Keys.PAGE_DOWN, "Enter": Keys.ENTER, "Space": Keys.SPACE, "Tab": Keys.TAB}
WEBKIT_TOOLBAR = 38  # MiniBrowser's toolbar above the page, in CSS pixels


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """The site, with two additions for the tests: ?delay=<ms> on the
    WebAssembly module's address holds it back as a slow line would, and
    /frame.html?w=&h= shows the page in a frame of that size (MiniBrowser's
    window is never narrower than 447 pixels)."""
    wasm_delay = 0

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/frame.html"):
            w, h = re.search(r"w=(\d+)&h=(\d+)", self.path).groups()
            body = (f'<!DOCTYPE html><html><body style="margin:0"><iframe id="Page" src="index.html" '
                    f'style="border:0;display:block;width:{w}px;height:{h}px"></iframe></body></html>').encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path.endswith(".wasm") and self.wasm_delay:
            time.sleep(self.wasm_delay)
        super().do_GET()


def serve(directory, wasm_delay=0):
    """A static server on 127.0.0.1 at a free port, in a thread."""
    handler = functools.partial(type("Handler", (QuietHandler,), {"wasm_delay": wasm_delay}), directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def close(driver, server):
    """Ends a browser and the server it used."""
    driver.quit()
    server.shutdown()
    server.server_close()


def chromium(scale, width=1000, height=800, language="en-US", extra=(), prefs=None):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--disable-quic", "--disable-dev-shm-usage", f"--window-size={width},{height}",
              f"--force-device-scale-factor={scale}", f"--lang={language}", *extra]:
        options.add_argument(a)
    options.add_experimental_option("prefs", {"intl.accept_languages": language, **(prefs or {})})
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="velmora-chromium-"))
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def webkit(scale, width=1000, height=800, language="en-US"):
    """MiniBrowser under the X display of the test (xvfb-run), its page
    width x height CSS pixels; GDK_SCALE gives it its device pixel ratio."""
    from selenium.webdriver.webkitgtk.options import Options
    options = Options()
    options.binary_location = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
    options.add_argument("--automation")
    saved = {k: os.environ.get(k) for k in ("GDK_SCALE", "LANGUAGE", "LANG")}
    os.environ["GDK_SCALE"] = str(scale)
    os.environ["LANGUAGE"] = language.replace("-", "_")
    os.environ["LANG"] = language.replace("-", "_") + ".UTF-8"
    try:
        driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
    driver.set_window_size(max(width, 447), height + WEBKIT_TOOLBAR)
    # Without a window manager the keyboard goes to the window under the
    # pointer: the pointer over the page, or it never has the focus.
    subprocess.run(["xdotool", "mousemove", "200", "300"], check=True)
    return driver


def browser(scale=1, width=1000, height=800, language="en-US"):
    return (webkit if ENGINE == "webkit" else chromium)(scale, width, height, language)


def set_viewport(driver, width, height, scale):
    """The page's viewport at width x height CSS pixels: Chromium's device
    metrics; MiniBrowser's window, with the page in a frame of that size
    where the window cannot be so narrow. True when the page is in a frame."""
    if ENGINE == "chromium":
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})
        return False
    framed = width < 447
    driver.set_window_size(max(width, 447), height + WEBKIT_TOOLBAR)
    return framed


def wait_ready(driver):
    WebDriverWait(driver, 60).until(lambda d: d.execute_script(
        "return !!(window.velmora && window.velmora.ready)"))
    if not driver.execute_async_script("window.velmora.ready.then(arguments[0]);"):
        raise AssertionError("the page did not start: " + driver.find_element(By.ID, "Message").text)
    driver.execute_script(PAGE_CHECKS)


def canvas_pixels(driver):
    """The canvas's RGBA bytes, width and height."""
    w, h, data = driver.execute_script("return velmoraChecks.pixels()")
    return w, h, base64.b64decode(data)


def rgba_of_png(png_bytes):
    out = subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"], input=png_bytes,
                         capture_output=True, check=True)
    return out.stdout


def pixel_of_png(png_bytes, x, y):
    out = subprocess.run(["convert", "png:-", "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"],
                         input=png_bytes, capture_output=True, check=True)
    return tuple(out.stdout[:3])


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


def png_density(png):
    """The pHYs chunk's dots per unit across and down and the unit, or None."""
    import struct
    at = 8
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        if kind == b"pHYs":
            return struct.unpack(">IIB", png[at + 8:at + 17])
        if kind == b"IDAT":
            return None
        at += 12 + length
    return None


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


def count_differing(a, b):
    return sum(1 for i in range(0, min(len(a), len(b)), 4) if a[i:i + 4] != b[i:i + 4])


def render_file(setting, args, size=None):
    """The bytes velmora-render writes for the setting and `args` (its
    output option first, the file going right after it), at the view's
    size where given."""
    ending = {"--png": "png", "--svg": "svg", "--pdf": "pdf", "--dxf": "dxf", "--holes": "csv", "--gif": "gif"}
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "file." + ending[args[0]])
        # A sweep's bar is set by the sweep alone.
        swept = [b.split("=")[0] for a, b in zip(args, args[1:]) if a == "--animate"]
        command = [RENDER]
        for key in ["rotation", "ratio", "density", "pattern", "method"]:
            if key not in swept:
                command += ["--" + key, str(setting[key])]
        command += [args[0], out, *args[1:]]
        if size:
            command += ["--size", f"{size[0]}x{size[1]}"]
        subprocess.run(command, check=True, capture_output=True)
        with open(out, "rb") as f:
            return f.read()


def undated(data):
    """A file with a PDF's dates blanked: the one part of a saved file that
    is not the renderer's."""
    return re.sub(rb"/(CreationDate|ModDate)\s*\(D:[^)]*\)", rb"/\1 ()", data)


class Driving:
    """The user's hands on the page, as WebDriver gives them."""

    def state(self):
        return self.driver.execute_script("return window.velmora.state()")

    def assert_canvas_matches_render(self, what, scale=None):
        scale = self.scale if scale is None else scale
        state = self.state()
        self.assertIsNone(state["failure"], what)
        w, h, got = canvas_pixels(self.driver)
        self.assertEqual((w, h), (state["width"], state["height"]))
        # The canvas has the device pixels of its box.
        css = self.driver.execute_script(
            "const r = document.getElementById('Img').getBoundingClientRect(); return [r.width, r.height];")
        self.assertAlmostEqual(w, css[0] * scale, delta=1, msg=what)
        self.assertAlmostEqual(h, css[1] * scale, delta=1, msg=what)
        want = render(state, w, h)
        self.assertEqual(len(got), len(want), what)
        self.assertTrue(got == want, f"{what} at {w} x {h}: {count_differing(got, want)} pixels differ, "
                                     f"the first at {differing(got, want, w)}")
        return w, h

    def key(self, element_id, *keys):
        self.driver.find_element(By.ID, element_id).send_keys(*keys)

    def keys_to_focus(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def pointer(self, x, y, to=None):
        """A press at (x, y), moved to `to` when given, and released."""
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(x, y).pointer_down()
        if to is not None:
            actions.pointer_action.move_to_location(*to)
        actions.pointer_action.pointer_up()
        actions.perform()

    def drag_to(self, element_id, value):
        """Drags the bar's thumb with the mouse to the position `value`."""
        plan = self.driver.execute_script("return velmoraChecks.dragPlan(arguments[0], arguments[1])",
                                          element_id, value)
        self.pointer(plan["x"], plan["from"], (plan["x"], plan["to"]))

    def press_track(self, element_id, value):
        plan = self.driver.execute_script("return velmoraChecks.dragPlan(arguments[0], arguments[1])",
                                          element_id, value)
        self.pointer(plan["x"], plan["press"])

    def frame(self):
        self.driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0]()))")

    def act(self, step):
        if "keys" in step:
            self.key(step["on"], *[KEYS[k] for k in step["keys"]])
        elif "drag" in step:
            self.drag_to(step["drag"], step["to"])
        elif "press" in step:
            self.press_track(step["press"], step["at"])
        elif "click" in step:
            self.click(step["click"])
        if "then" in step:
            self.act(step["then"])

    def set_by_script(self, source):
        """window.velmora.set() with the settings written as JavaScript
        (NaN and Infinity have no JSON); null when it resolved, else the
        error's name and message."""
        return self.driver.execute_async_script("""
            const done = arguments[1];
            window.velmora.set(new Function('return (' + arguments[0] + ')')())
              .then(() => done(null), (e) => done([e.name, e.message]));""", source)

    def active(self):
        return self.driver.execute_script("return document.activeElement && document.activeElement.id")


class EveryEngine(Driving, unittest.TestCase):
    """What the page must do in every engine (Firefox: test_firefox.mjs)."""
    scale = 1

    @classmethod
    def setUpClass(cls):
        # The module comes 1.5 s late, as on a slow line: the page meanwhile
        # shows its white and, from 300 ms, the loading note.
        cls.server, cls.url = serve(SITE, wasm_delay=1.5)
        cls.driver = browser(cls.scale)
        cls.driver.get(cls.url)
        time.sleep(0.8)
        cls.loading = cls.driver.execute_script("""
            const note = document.getElementById('Loading');
            const r = document.getElementById('Img').getBoundingClientRect();
            return {note: note && getComputedStyle(note).opacity === '1' && note.getClientRects().length > 0,
                    velmora: !!window.velmora,
                    text: document.body.innerText,
                    disabled: [...document.querySelectorAll('button')].filter((b) => !b.disabled).map((b) => b.id),
                    bars: [...document.querySelectorAll('.bar')].map((b) => [b.getAttribute('aria-disabled'), b.tabIndex]),
                    centre: [Math.round((r.left + r.right) / 2), Math.round((r.top + r.bottom) / 2)]};""")
        cls.loading_shot = cls.driver.get_screenshot_as_png()
        wait_ready(cls.driver)

    @classmethod
    def tearDownClass(cls):
        close(cls.driver, cls.server)

    def reload(self):
        self.driver.get(self.url)
        wait_ready(self.driver)

    def test_loading_shows_white_and_a_note_and_the_controls_wait(self):
        seen = self.loading
        self.assertFalse(seen["velmora"], "the module came before the test looked; the delay is too short")
        self.assertTrue(seen["note"], "no loading note after 300 ms")
        self.assertIn("Loading", seen["text"])
        self.assertEqual(seen["disabled"], [], "buttons live before the core is ready")
        self.assertEqual(seen["bars"], [["true", -1]] * 3)
        x, y = seen["centre"]
        # The paint box is white, not an opaque canvas's black. (Where the
        # note is, the pixel is white too.)
        self.assertEqual(pixel_of_png(self.loading_shot, x, y - 60), (255, 255, 255))
        # Ready: the note is gone, the controls take the keyboard.
        self.assertFalse(self.driver.execute_script("return !!document.getElementById('Loading')"))
        self.assertEqual(self.driver.execute_script(
            "return [...document.querySelectorAll('button')].filter((b) => b.disabled).map((b) => b.id)"), [])

    def test_start_and_settings_through_keys_pointer_and_buttons(self):
        self.reload()
        start = CHECKS["start"]
        s = self.state()
        for k in ("rotation", "ratio", "density", "pattern", "method"):
            self.assertEqual(s[k], start[k], k)
        self.assertEqual(self.active(), start["focus"])
        self.assert_canvas_matches_render("start")
        for step in CHECKS["steps"]:
            with self.subTest(step["name"]):
                self.act(step)
                self.frame()
                s = self.state()
                for k, v in step["expect"].items():
                    self.assertEqual(s[k], v, f"{step['name']}: {k}")
                if step.get("compare"):
                    self.assert_canvas_matches_render(step["name"])

    def test_the_thumb_travels_the_whole_bar(self):
        self.reload()
        for bar, low, high in [("ScrollBar1", 0, 360), ("ScrollBar2", 0, 30), ("ScrollBar3", 10, 80)]:
            with self.subTest(bar):
                self.key(bar, Keys.HOME)
                top = self.driver.execute_script("return velmoraChecks.thumb(arguments[0])", bar)
                self.key(bar, Keys.END)
                bottom = self.driver.execute_script("return velmoraChecks.thumb(arguments[0])", bar)
                self.assertEqual(self.driver.find_element(By.ID, bar).get_attribute("aria-valuenow"), str(high))
                # Inside the bar's 1 pixel border: at the top at Min, at the
                # bottom at Max, and the whole length between.
                self.assertAlmostEqual(top["top"], top["barTop"] + 1, delta=0.5)
                self.assertAlmostEqual(bottom["bottom"], bottom["barBottom"] - 1, delta=0.5)
                self.assertAlmostEqual(top["x"], bottom["x"], delta=0.5, msg="the thumb moved sideways")
                self.assertGreater(bottom["top"] - top["top"], 100)
                self.key(bar, Keys.HOME)
                self.assertEqual(self.driver.find_element(By.ID, bar).get_attribute("aria-valuenow"), str(low))

    def test_values_are_shown_and_spoken(self):
        self.reload()
        for case in CHECKS["valuetext"]:
            with self.subTest(case["bar"]):
                self.assertIsNone(self.set_by_script(json.dumps(case["set"])))
                bar = self.driver.find_element(By.ID, case["bar"])
                # An English browser: the English text; the captions keep
                # their Japanese and add the English word.
                self.assertEqual(bar.get_attribute("aria-valuetext"), case["en"])
                self.assertEqual(bar.get_attribute("aria-orientation"), "vertical")
                self.assertEqual(bar.get_attribute("role"), "slider")
                shown = self.driver.find_element(By.ID, "Value" + case["bar"][-1]).text
                if "shown" in case:
                    self.assertEqual(shown, case["shown"])
                label = self.driver.find_element(By.ID, bar.get_attribute("aria-labelledby")).text
                self.assertRegex(label, r"^(回転|比|半径)\s*\n?\s*[A-Z][a-z]+$")
        self.assertIsNone(self.set_by_script(json.dumps({k: CHECKS["start"][k] for k in ("rotation", "ratio", "density")})))

    def test_keys_on_buttons_focus_through_a_resize_and_tab_order(self):
        self.reload()
        # Each button answers Enter and Space.
        for button, key, expected in [("sbmode4", Keys.ENTER, ("pattern", "square")),
                                      ("sbMode6", Keys.SPACE, ("pattern", "hex")),
                                      ("sbXor", Keys.SPACE, ("method", "xor")),
                                      ("sbColor2", Keys.ENTER, ("method", "merge"))]:
            with self.subTest(button):
                self.driver.execute_script("document.getElementById(arguments[0]).focus()", button)
                self.keys_to_focus(key)
                self.frame()
                self.assertEqual(self.state()[expected[0]], expected[1])
                # The focus shows.
                outline = self.driver.execute_script(
                    "return [document.activeElement.id, getComputedStyle(document.activeElement).outlineStyle,"
                    " document.hasFocus()]")
                self.assertEqual(outline[0], button)
                self.assertNotEqual(outline[1], "none", f"document focused: {outline[2]}")
        # The radius bar has the focus when the window changes size: it keeps
        # it, and the arrow keys still move it.
        self.driver.execute_script("document.getElementById('ScrollBar3').focus()")
        before = self.state()
        set_viewport(self.driver, 700, 900, self.scale)
        WebDriverWait(self.driver, 10).until(lambda d: d.execute_script(
            "return window.velmora.state().width") != before["width"])
        self.frame()
        self.assertEqual(self.active(), "ScrollBar3")
        self.keys_to_focus(Keys.ARROW_DOWN)
        self.frame()
        self.assertEqual(self.state()["density"], before["density"] + 1)
        set_viewport(self.driver, 1000, 800, self.scale)
        # Last, as Tab leaves the page for the browser's own controls.
        self.reload()
        # From the rotation bar, which has the focus at start, Tab goes on
        # through the buttons, out of the page (where the engine has
        # somewhere to go), round to the ratio bar and on: no control is
        # skipped, none holds the focus.
        tab_order = CHECKS["tabOrder"]
        self.assertEqual(self.active(), "ScrollBar1")
        order = []
        for _ in range(len(tab_order) + 2):
            self.keys_to_focus(Keys.TAB)
            if self.active():
                order.append(self.active())
        start = tab_order.index("ScrollBar1") + 1
        self.assertEqual(order, (tab_order * 2)[start:start + len(order)])
        self.assertGreaterEqual(len(order), len(tab_order))

    def test_set_refuses_nonsense_and_changes_nothing(self):
        self.reload()
        self.assertIsNone(self.set_by_script("{rotation: 33, ratio: 7, density: 25, pattern: 'square', method: 'xor'}"))
        before = self.state()
        for source, error in CHECKS["refused"]:
            with self.subTest(source):
                got = self.set_by_script(source)
                self.assertIsNotNone(got, "accepted")
                self.assertEqual(got[0], error, got[1])
                self.assertEqual(self.state(), before)
        self.assert_canvas_matches_render("after the refusals")

    def test_every_size(self):
        """The layout, the picture and axe's findings at phone and desktop sizes."""
        shots = os.environ.get("VELMORA_SHOTS")
        for size in CHECKS["sizes"]:
            if size["scale"] != self.scale:
                continue  # a browser started at that ratio: AtRatio3 below
            with self.subTest(size["name"]):
                self.check_size(size, shots)
        set_viewport(self.driver, 1000, 800, 1)

    def open_at(self, size):
        """The page at the size; in a frame where MiniBrowser needs one."""
        self.driver.switch_to.default_content()
        framed = set_viewport(self.driver, size["width"], size["height"], size["scale"])
        if framed:
            self.driver.get(self.url + f"frame.html?w={size['width']}&h={size['height']}")
            self.driver.switch_to.frame(self.driver.find_element(By.ID, "Page"))
        else:
            self.driver.get(self.url)
        wait_ready(self.driver)
        return framed

    def check_size(self, size, shots):
        framed = self.open_at(size)
        try:
            layout = self.driver.execute_script("return velmoraChecks.layout()")
            self.assertEqual(layout["viewport"], [size["width"], size["height"]])
            self.assertEqual(layout["fingers"], size["fingers"])
            for bar, length in layout["bars"]:
                self.assertGreaterEqual(length, 150, bar)
            if size["fingers"]:
                for target, w, h in layout["targets"]:
                    self.assertGreaterEqual(min(w, h), 44, f"{target} is {w} x {h}")
            self.assertEqual(layout["overlaps"], [])
            self.assertEqual(layout["outside"], [])
            self.assertEqual(layout["spills"], [])
            self.assertLessEqual(layout["scrollWidth"], size["width"], "the page scrolls sideways")
            self.assertNotRegex(layout["viewportMeta"], r"user-scalable\s*=\s*no|maximum-scale")
            # The Save region comes after the window's form; with a mouse on
            # a wide screen the form still fills the viewport, as the window.
            self.assertGreaterEqual(layout["savingTop"], layout["form"][1] - 0.5)
            if not size["fingers"]:
                self.assertEqual(layout["form"], [0, size["height"]])
            if size.get("compare"):
                self.assert_canvas_matches_render(size["name"], size["scale"])
            if size.get("axe"):
                with open(AXE, encoding="utf-8") as f:
                    self.driver.execute_script(f.read())
                found = self.driver.execute_async_script("velmoraChecks.axe().then(arguments[0])")
                print(f"  axe at {size['name']} in {ENGINE}: {len(found)} serious or critical", file=sys.stderr)
                self.assertEqual(found, [])
            if shots:
                self.driver.switch_to.default_content()
                os.makedirs(shots, exist_ok=True)
                png = self.driver.get_screenshot_as_png()
                path = os.path.join(shots, f"{ENGINE}-{size['name']}.png")
                with open(path, "wb") as f:
                    f.write(png)
        finally:
            self.driver.switch_to.default_content()

    def assert_saved(self, got, row, size):
        """A saved file (as velmoraChecks gives it) against velmora-render's."""
        self.assertNotIn("error", got)
        self.assertEqual(got["names"], [row["file"]], "the download's name")
        want = render_file(CHECKS["saveSetting"], row["render"], size if row.get("view") else None)
        data = base64.b64decode(got["base64"])
        self.assertTrue(undated(data) == undated(want),
                        f"{len(data)} bytes, velmora-render's {len(want)}: not the same file")

    def test_save_gives_the_renderers_files(self):
        """Every kind, as a table: the very Blob that is downloaded, of the
        right type and name, its bytes velmora-render's."""
        self.reload()
        wait_ready(self.driver)
        self.assertIsNone(self.set_by_script(json.dumps(CHECKS["saveSetting"])))
        size = (self.state()["width"], self.state()["height"])
        for row in CHECKS["saves"]:
            with self.subTest(f"{row['kind']} {row['options']}"):
                got = self.driver.execute_async_script(
                    "velmoraChecks.save(arguments[0], arguments[1]).then(arguments[2])", row["kind"], row["options"])
                self.assertNotIn("error", got)
                self.assertTrue(got["isBlob"])
                self.assertEqual(got["type"], row["type"])
                self.assertEqual(got["same"], [True], "the download is not the Blob save() gave")
                self.assert_saved(got, row, size)
        for source, error in CHECKS["saveRefused"]:
            with self.subTest(f"refused: {source}"):
                got = self.driver.execute_async_script(
                    "velmoraChecks.save(...new Function('return [' + arguments[0] + ']')()).then(arguments[1])", source)
                self.assertIn("error", got)
                self.assertEqual(got["error"].split(":")[0], error, got["error"])

    def test_save_through_the_controls(self):
        self.reload()
        wait_ready(self.driver)
        self.assertIsNone(self.set_by_script(json.dumps(CHECKS["saveSetting"])))
        size = (self.state()["width"], self.state()["height"])
        for row in CHECKS["savesThroughControls"]:
            with self.subTest(str(row["controls"])):
                got = self.driver.execute_async_script(
                    "velmoraChecks.saveThroughControls(arguments[0]).then(arguments[1])", row["controls"])
                self.assert_saved(got, row, size)

    def watched(self, act):
        """The main thread watched while `act` runs in the page (a script
        that ends by calling done)."""
        self.driver.execute_script("velmoraChecks.startWatch()")
        result = self.driver.execute_async_script("const done = arguments[0];" + act)
        return result, self.driver.execute_script("return velmoraChecks.stopWatch()")

    def test_copies_and_saves_leave_the_page_free(self):
        """The longest main-thread task during HiResCopy, a PDF and a GIF
        (reported); the page runs other tasks while each file is made."""
        self.reload()
        wait_ready(self.driver)
        self.assertIsNone(self.set_by_script("{rotation: 21, ratio: 4, density: 66, method: 'xor'}"))
        # The worker and its module loaded, as at idle after the first picture.
        self.assertNotIn("error", self.driver.execute_async_script(
            "velmoraChecks.save('svg').then(arguments[0])"))
        for name, act in [
                # The same watch with nothing to do: what the machine's own
                # load makes of it, side by side with the rest.
                ("nothing, for a second", "setTimeout(() => done('done'), 1000);"),
                ("HiResCopy", "document.getElementById('sbMetaCopy').click(); window.velmora.copied().then(() => done('done'));"),
                ("PDF", "velmoraChecks.save('pdf').then((r) => done(r.error || 'done'));"),
                ("GIF", "velmoraChecks.save('gif', {animate: 'rotation=0:20'}).then((r) => done(r.error || 'done'));")]:
            with self.subTest(name):
                result, watch = self.watched(act)
                print(f"  {ENGINE}: {name}: {result}; the main thread's longest wait {watch['longestGap']} ms, "
                      f"longest task {watch['longTask']} ms, {watch['turns']} turns of its timer", file=sys.stderr)
                self.assertEqual(result, "done")
                self.assertGreater(watch["turns"], 0, "the page ran nothing else while the file was made")

    def test_a_gif_is_cancelled_and_the_page_answers_meanwhile(self):
        """A long GIF through the controls: its progress shows, the bars
        still answer the keys and a drag, Cancel ends it, and the next file
        comes."""
        self.reload()
        wait_ready(self.driver)
        d = self.driver
        d.execute_script("""
            window.gifResult = null;
            velmoraChecks.saveThroughControls({SaveKind: 'gif', SaveBar: 'rotation', SaveFrom: 0, SaveTo: 360})
              .then((r) => { window.gifResult = r; });""")
        WebDriverWait(d, 60).until(lambda d: d.execute_script(
            "return document.getElementById('SaveProgress').value > 0 || window.gifResult"))
        self.assertIsNone(d.execute_script("return window.gifResult"), "the GIF ended before it could be cancelled")
        self.assertTrue(d.find_element(By.ID, "SaveCancel").is_displayed())
        before = self.state()["rotation"]
        self.key("ScrollBar1", Keys.ARROW_DOWN, Keys.ARROW_DOWN)
        self.frame()
        self.assertEqual(self.state()["rotation"], before + 2)
        self.drag_to("ScrollBar2", 6)
        self.frame()
        self.assertEqual(self.state()["ratio"], 6, "a drag during the GIF")
        self.assertIsNone(d.execute_script("return window.gifResult"), "the GIF ended while the keys were pressed")
        self.click("SaveCancel")
        WebDriverWait(d, 20).until(lambda d: d.execute_script("return window.gifResult"))
        self.assertIn("error", d.execute_script("return window.gifResult"))
        self.assertFalse(d.find_element(By.ID, "SaveWorking").is_displayed())
        self.assertIn("cancelled", d.find_element(By.ID, "Status").text)
        self.assertFalse(d.find_element(By.ID, "Message").is_displayed())
        self.assert_canvas_matches_render("redrawn during the GIF")
        # A new worker makes the next file.
        state = self.state()
        got = d.execute_async_script("velmoraChecks.save('svg').then(arguments[0])")
        self.assertNotIn("error", got)
        self.assertTrue(base64.b64decode(got["base64"]) == render_file(state, ["--svg"]))

    def test_without_webassembly_the_page_says_so(self):
        with tempfile.TemporaryDirectory() as tmp:
            site = os.path.join(tmp, "site")
            shutil.copytree(SITE, site)
            index = os.path.join(site, "index.html")
            with open(index, encoding="utf-8") as f:
                html = f.read()
            # A browser without WebAssembly (or with it turned off).
            html = html.replace("<head>", "<head><script>delete window.WebAssembly;</script>", 1)
            with open(index, "w", encoding="utf-8") as f:
                f.write(html)
            server, url = serve(site)
            try:
                self.driver.get(url)
                WebDriverWait(self.driver, 30).until(lambda d: d.execute_script(
                    "return !!(window.velmora && window.velmora.ready)"))
                self.assertFalse(self.driver.execute_async_script("window.velmora.ready.then(arguments[0]);"))
                message = self.driver.find_element(By.ID, "Message")
                self.assertTrue(message.is_displayed())
                text = message.text
                # Both languages, the browser's (English here) first.
                self.assertIn("has no WebAssembly", text)
                self.assertIn("WebAssembly が使えない", text)
                self.assertLess(text.index("has no WebAssembly"), text.index("WebAssembly が使えない"))
                self.assertIn("VelmoraSimulator", text)
                # The paint box stays white; the controls stay off.
                self.assertEqual(self.driver.execute_script(
                    "return [...document.querySelectorAll('button.speed, button.copy')].filter((b) => !b.disabled).length"), 0)
                shot = self.driver.get_screenshot_as_png()
                r = self.driver.execute_script("const r = document.getElementById('Img').getBoundingClientRect();"
                                               "return [Math.round(r.right) - 20, Math.round(r.bottom) - 20];")
                self.assertEqual(pixel_of_png(shot, *r), (255, 255, 255))
            finally:
                server.shutdown()
                server.server_close()
                self.driver.get(self.url)


class OnChromium(Driving):
    """The page loaded once for a class, in Chromium at the class's scale."""

    @classmethod
    def setUpClass(cls):
        cls.server, cls.url = serve(SITE)
        cls.driver = chromium(cls.scale)
        cls.driver.get(cls.url)
        wait_ready(cls.driver)

    @classmethod
    def tearDownClass(cls):
        close(cls.driver, cls.server)


class PageTest(OnChromium, unittest.TestCase):
    """Chromium alone: the core's rows behind the buttons, set() and zoom."""
    scale = 1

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

    def test_a_drag_with_the_numbers_open_and_folded(self):
        """The times between frames while the rotation bar is dragged, one
        move a frame, with the numbers panel folded and open, printed side
        by side: no pass or fail on speed. What must hold: once the drag
        stops, the open panel shows the last setting's numbers by itself."""
        set_viewport(self.driver, 1920, 1080, 1)
        try:
            self.driver.get(self.url)
            wait_ready(self.driver)
            times = {False: [], True: []}
            updates = 0
            for panel_open in (False, True, False, True):
                drag = self.driver.execute_async_script(
                    "velmoraChecks.dragFrames(90, arguments[0]).then(arguments[1])", panel_open)
                times[panel_open] += drag["times"]
                updates += drag["updates"]
            state = self.state()
            rows, _ = info_figures(render_text(state, "--info"))
            WebDriverWait(self.driver, 10).until(lambda d: [
                [c.rstrip("°") for c in row] for row in d.execute_script("return velmoraChecks.panel()")["firstRows"]]
                == rows)

            def figures(t):
                t = sorted(t)
                return t[len(t) // 2], t[int(len(t) * 0.95)], t[-1]
            folded, shown = figures(times[False]), figures(times[True])
            print(f"  chromium: a drag at {state['width']} x {state['height']} pixels, {len(times[True])} frames each, "
                  f"ms between frames (median, 95th percentile, longest): panel folded "
                  f"{folded[0]:.1f}, {folded[1]:.1f}, {folded[2]:.1f}; open {shown[0]:.1f}, {shown[1]:.1f}, "
                  f"{shown[2]:.1f}; open over folded, median {shown[0] / folded[0]:.2f}, 95th "
                  f"{shown[1] / folded[1]:.2f}; the numbers worked out {updates} times during the drags",
                  file=sys.stderr)
        finally:
            set_viewport(self.driver, 1000, 800, 1)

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
                    document.getElementById('sbMetaCopy').getAttribute('aria-disabled') === 'true',
                    ['ScrollBar1', 'ScrollBar2', 'ScrollBar3'].map((id) => [
                      document.getElementById(id).getAttribute('aria-valuenow'),
                      document.getElementById(id).getAttribute('aria-valuetext')])];""")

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


class PageAtTwiceTheDensity(OnChromium, unittest.TestCase):
    """The settings table at device pixel ratio 2 (Chromium)."""
    scale = 2

    test_start_and_settings_through_keys_pointer_and_buttons = \
        EveryEngine.test_start_and_settings_through_keys_pointer_and_buttons

    def reload(self):
        self.driver.get(self.url)
        wait_ready(self.driver)


class AtRatio3(Driving, unittest.TestCase):
    """The sizes at device pixel ratio 3, in a browser started at that
    ratio: MiniBrowser takes it at start alone (GDK_SCALE), and Chromium's
    emulated ratio does not reach the canvas's device pixel box."""
    scale = 3

    @classmethod
    def setUpClass(cls):
        cls.server, cls.url = serve(SITE)
        cls.driver = browser(cls.scale, 390, 844)
        cls.driver.get(cls.url)
        wait_ready(cls.driver)

    @classmethod
    def tearDownClass(cls):
        close(cls.driver, cls.server)

    open_at = EveryEngine.open_at
    check_size = EveryEngine.check_size

    def test_every_size(self):
        for size in CHECKS["sizes"]:
            if size["scale"] == self.scale:
                with self.subTest(size["name"]):
                    self.check_size(size, os.environ.get("VELMORA_SHOTS"))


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
        return self.driver.find_element(By.ID, element_id).get_attribute("aria-disabled") != "true"

    def status(self):
        return self.driver.find_element(By.ID, "Status").text

    def test_hires_copy_only_in_exclusive_or_and_says_why(self):
        self.driver.get(self.url)  # the start state
        wait_ready(self.driver)
        self.assertFalse(self.enabled("sbMetaCopy"))
        for button, want in [("sbXor", True), ("sbmode4", True), ("sbMode6", True), ("sbColor2", False),
                             ("sbColor2", False), ("sbXor", True), ("sbXor", True), ("sbColor2", False)]:
            self.driver.find_element(By.ID, button).click()
            self.assertEqual(self.enabled("sbMetaCopy"), want, f"after {button}")
        # Greyed, it says why: on hover, and on a click or a tap.
        self.assertIn("exclusive-or", self.driver.find_element(By.ID, "sbMetaCopy").get_attribute("title"))
        self.click("sbMetaCopy")
        self.assertIn("exclusive-or", self.status())
        self.assertFalse(self.driver.find_element(By.ID, "Message").is_displayed())
        self.click("sbXor")
        self.assertNotIn("exclusive-or", self.driver.find_element(By.ID, "sbMetaCopy").get_attribute("title"))

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def test_copies_are_queued_and_the_last_click_wins(self):
        d = self.driver
        d.execute_async_script("window.velmora.set({rotation: 44, ratio: 5, density: 20, method: 'xor'})"
                               ".then(arguments[0])")
        for first, second, types in [("copyBitmap", "copyPicture", ["image/png", "image/svg+xml"]),
                                     ("copyPicture", "copyBitmap", ["image/png"]),
                                     ("copyBitmap", "copyPicture", ["image/png", "image/svg+xml"])]:
            with self.subTest(f"{first} then {second}"):
                results = d.execute_async_script(f"""
                    const a = window.velmora.{first}(), b = window.velmora.{second}();
                    Promise.all([a, b]).then(arguments[0]);""")
                # The earlier one, still waiting, is dropped; the later one is done.
                self.assertEqual(results[1], True)
                got = self.read_clipboard()
                self.assertEqual(sorted(got), types)
                self.assertIn("Copied", self.status())
                png = rgba_of_png(base64.b64decode(got["image/png"]))
                if second == "copyBitmap":
                    w, h, canvas = canvas_pixels(d)
                    self.assertTrue(png == canvas, "the bitmap copy came last")
                else:
                    self.assertEqual(len(png), 2000 * 2000 * 4, "the picture's copy came last")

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
        driver = chromium(2)
        try:
            driver.execute_cdp_cmd("Browser.setPermission", {
                "origin": url.rstrip("/"), "permission": {"name": "clipboard-write"}, "setting": "denied"})
            driver.get(url)
            wait_ready(driver)
            driver.find_element(By.ID, "sbBitCopy").click()
            message = driver.find_element(By.ID, "Message")
            WebDriverWait(driver, 10).until(lambda d: message.is_displayed())
            self.assertIn("Cannot write to the clipboard", message.text)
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
            png = base64.b64decode(data)
            self.assertTrue(rgba_of_png(png) == canvas, "the offered PNG is not the canvas")
            # 96 dots per inch for a CSS pixel, as the desktop tags its copy.
            self.assertEqual(png_density(png), (7559, 7559, 1))  # ratio 2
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

    def test_a_files_module_that_cannot_load_is_reported(self):
        """Without the file writers' module (or its .wasm, or the worker)
        the page still draws; a save and a copy say why they cannot, and
        fail. One browser, the file taken away between the loads."""
        with tempfile.TemporaryDirectory() as tmp:
            site = os.path.join(tmp, "site")
            shutil.copytree(SITE, site)
            server, url = serve(site)
            driver = chromium(1)
            try:
                driver.execute_cdp_cmd("Browser.grantPermissions", {
                    "origin": url.rstrip("/"), "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
                # Each load asks the server again, which has lost one more file.
                driver.execute_cdp_cmd("Network.enable", {})
                driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
                for missing in ["velmora-files.wasm", "velmora-files.mjs", "worker.js"]:
                    with self.subTest(missing):
                        os.remove(os.path.join(site, missing))
                        driver.get(url)
                        wait_ready(driver)
                        got = driver.execute_async_script("velmoraChecks.save('svg').then(arguments[0])")
                        self.assertIn("error", got)
                        message = driver.find_element(By.ID, "Message")
                        self.assertTrue(message.is_displayed())
                        self.assertIn("Cannot save", message.text)
                        driver.execute_async_script("window.velmora.set({method: 'xor'}).then(arguments[0])")
                        self.assertFalse(driver.execute_async_script("window.velmora.copyPicture().then(arguments[0])"))
                        self.assertIn("Cannot copy", message.text)
                        # The page itself goes on drawing.
                        self.assertIsNone(driver.execute_script("return window.velmora.state().failure"))
            finally:
                close(driver, server)

    def test_without_javascript_the_note_is_on_the_first_screen(self):
        server, url = serve(SITE)
        driver = chromium(1, prefs={"profile.managed_default_content_settings.javascript": 2})
        try:
            driver.get(url)
            time.sleep(0.5)  # past the 300 ms after which a loading note would show
            rgba = rgba_of_png(driver.get_screenshot_as_png())
            # The note, on its pale yellow, over the paint box's white; no
            # loading note, no black.
            pixels = [rgba[i:i + 3] for i in range(0, len(rgba), 4)]
            note = sum(1 for p in pixels if p == b"\xff\xf8\xe0")
            black = sum(1 for p in pixels if p == b"\x00\x00\x00")
            self.assertGreater(note, 20000, "the note is not on the first screen")
            # (The note's letters are black: a few thousand pixels.)
            self.assertLess(black, len(pixels) // 100)
            text = driver.find_element(By.TAG_NAME, "body").text
            self.assertIn("JavaScript", text)
            self.assertNotIn("Loading", text)
            shots = os.environ.get("VELMORA_SHOTS")
            if shots:
                with open(os.path.join(shots, "chromium-no-javascript.png"), "wb") as f:
                    f.write(driver.get_screenshot_as_png())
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
                    self.assertIn("does not fit", message.text)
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
            self.assertIn("Cannot draw", message.text)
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


class JapaneseBrowser(Driving, unittest.TestCase):
    """A browser that asks for Japanese gets the window's own language."""

    def test_texts_in_japanese(self):
        server, url = serve(SITE)
        self.driver = chromium(1, language="ja")
        try:
            self.driver.get(url)
            wait_ready(self.driver)
            for case in CHECKS["valuetext"]:
                with self.subTest(case["bar"]):
                    self.assertIsNone(self.set_by_script(json.dumps(case["set"])))
                    bar = self.driver.find_element(By.ID, case["bar"])
                    self.assertEqual(bar.get_attribute("aria-valuetext"), case["ja"])
                    # The captions alone, without the English word.
                    label = self.driver.find_element(By.ID, bar.get_attribute("aria-labelledby")).text
                    self.assertIn(label, ["回転", "比", "半径"])
            self.click("sbColor2")
            self.click("sbMetaCopy")
            self.assertIn("排他的論理和", self.driver.find_element(By.ID, "Status").text)
            # The Save region in Japanese alone, its kinds too.
            self.assertEqual(self.driver.find_element(By.ID, "SavingTitle").get_attribute("innerText").strip(), "保存")
            self.assertEqual(self.driver.execute_script(
                "return [...document.getElementById('SaveKind').options].map((o) => o.text)")[:2],
                ["PNG（表示の画像）", "SVG（ベクター画像）"])
        finally:
            close(self.driver, server)


class ChromiumPage(EveryEngine):
    pass


class WebKitPage(EveryEngine):
    def x_clipboard(self, target):
        out = subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"], capture_output=True, timeout=20)
        return out.stdout if out.returncode == 0 else None

    def test_copies_reach_the_x_clipboard_in_click_order(self):
        """MiniBrowser writes the X display's clipboard: read there, as
        another program pastes it."""
        self.reload()
        self.assertIsNone(self.set_by_script("{rotation: 44, ratio: 5, density: 20, method: 'xor'}"))
        state = self.state()
        for first, second in [("sbBitCopy", "sbMetaCopy"), ("sbMetaCopy", "sbBitCopy")]:
            with self.subTest(f"{first} then {second}"):
                self.click(first)
                self.click(second)
                self.driver.execute_async_script("window.velmora.copied().then(arguments[0])")
                status = self.driver.find_element(By.ID, "Status").text
                message = self.driver.find_element(By.ID, "Message")
                print(f"  webkit {first} then {second}: status {status!r}, "
                      f"message {message.text if message.is_displayed() else ''!r}, "
                      f"targets {self.x_clipboard('TARGETS')!r}", file=sys.stderr)
                self.assertEqual(status, "Copied")
                png = self.x_clipboard("image/png")
                self.assertIsNotNone(png, "no PNG on the clipboard")
                rgba = rgba_of_png(png)
                if second == "sbBitCopy":
                    w, h, canvas = canvas_pixels(self.driver)
                    self.assertTrue(rgba == canvas, "the view came last")
                    print(f"  webkit: the view's density on the clipboard: {png_density(png)}", file=sys.stderr)
                else:
                    self.assertEqual(len(rgba), 2000 * 2000 * 4, "the picture came last")
                    self.assertTrue(rgba == render(state, 2000, 2000), "the picture's PNG")


SETTING_KEYS = ("rotation", "ratio", "density", "pattern", "method")


def fragment(setting):
    """The address's setting, as the page writes it."""
    return "#" + "&".join(f"{k}={setting[k]}" for k in SETTING_KEYS)


def render_text(state, option):
    """velmora-render's --info or --json for the page's setting and size."""
    return subprocess.run([RENDER, "--rotation", str(state["rotation"]), "--ratio", str(state["ratio"]),
                           "--density", str(state["density"]), "--pattern", state["pattern"],
                           "--method", state["method"], "--size", f"{state['width']}x{state['height']}", option],
                          check=True, capture_output=True, text=True).stdout


def info_figures(info):
    """What the panel must show of --info: the figures of the first visible
    beat and of the first one longer than the picture (["none"] where there
    is none), then the open areas and the light through both."""
    beat = (r"period ([\d.]+) units, ([\d.]+) px, fringes at ([\d.]+) degrees, order \d+, contrast ([\d.]+), "
            r"magnification ([\d.]+), ([\d.]+) pitches")
    rows = []
    for prefix in ("visible beat: ", "beat longer than the picture: "):
        lines = [line for line in info.splitlines() if line.startswith(prefix)]
        rows.append(list(re.search(beat, lines[0]).groups()) if lines else ["none"])
    areas = re.search(r"open area: fixed ([\d.]+ %), moving ([\d.]+ %)", info).groups()
    light = re.search(r"light through both: ([\d.]+ %) \(the open areas' product ([\d.]+ %)\)", info).groups()
    return rows, [*areas, *light]


class AddressAndNumbers(Driving, unittest.TestCase):
    """The setting in the address and the numbers panel, in Chromium and
    WebKit (Firefox: test_firefox.mjs): the address after the controls, the
    setting and picture of an address opened, a table of bad and partial
    addresses, a pasted one, the reset; the panel's numbers against
    velmora-render --json and --info, the beat's ruler against --annotate."""
    scale = 1
    start = {k: CHECKS["start"][k] for k in SETTING_KEYS}

    @classmethod
    def setUpClass(cls):
        cls.server, cls.url = serve(SITE)
        cls.driver = browser(cls.scale)
        cls.opened = 0

    @classmethod
    def tearDownClass(cls):
        close(cls.driver, cls.server)

    def open_address(self, address):
        """A fresh page at `address` (a new query, so never a jump within
        the page already open)."""
        type(self).opened += 1
        self.driver.get(f"{self.url}index.html?load={self.opened}{address}")
        wait_ready(self.driver)

    def address(self):
        return self.driver.execute_script("return location.hash")

    def address_becomes(self, want):
        return self.driver.execute_async_script("velmoraChecks.addressBecomes(arguments[0]).then(arguments[1])", want)

    def setting(self):
        s = self.state()
        return {k: s[k] for k in SETTING_KEYS}

    def open_panel(self):
        if not self.driver.execute_script("return velmoraChecks.panel().open"):
            self.click("NumbersSummary")

    def test_the_address_follows_the_controls_and_opens_their_setting(self):
        self.open_address("")
        self.assertEqual(self.address(), "", "an address written before any change")
        for step in CHECKS["address"]["steps"]:
            with self.subTest(step["name"]):
                self.act(step)
                self.frame()
                want = fragment(self.setting())
                self.assertEqual(self.address_becomes(want), want)
        shown = self.setting()
        self.open_address(fragment(shown))
        self.assertEqual(self.setting(), shown)
        self.assert_canvas_matches_render("opened from its address")

    def test_an_address_shows_what_it_says_clearly_and_the_start_for_the_rest(self):
        for case in CHECKS["address"]["opened"]:
            with self.subTest(case["address"]):
                self.open_address(case["address"])
                want = {**self.start, **case["shows"]}
                self.assertEqual(self.setting(), want)
                self.assertIsNone(self.state()["failure"])
                self.assertTrue(self.driver.execute_script("return document.getElementById('Message').hidden"),
                                "a message for an address")
                # Written out whole, so that it names what is shown.
                self.assertEqual(self.address(), "" if case["address"] == "#" else fragment(want))
                if case.get("compare"):
                    self.assert_canvas_matches_render(case["address"])

    def test_a_pasted_address_and_the_reset(self):
        self.open_address(fragment({"rotation": 55, "ratio": 9, "density": 23, "pattern": "square", "method": "xor"}))
        pasted = CHECKS["address"]["pasted"]
        want = {**self.start, **pasted["shows"]}
        self.driver.execute_script("location.hash = arguments[0]", pasted["address"])
        WebDriverWait(self.driver, 10).until(lambda d: self.setting() == want)
        self.assertEqual(self.address_becomes(fragment(want)), fragment(want))
        self.assert_canvas_matches_render("a pasted address")
        # The reset, from the keyboard.
        self.open_panel()
        self.driver.execute_script("document.getElementById('Reset').focus()")
        self.keys_to_focus(Keys.ENTER)
        self.frame()
        self.assertEqual(self.setting(), self.start)
        self.assertEqual(self.address(), "")
        self.assert_canvas_matches_render("after the reset")
        # A change after it is in the address again.
        self.key("ScrollBar1", Keys.ARROW_DOWN)
        want = fragment({**self.start, "rotation": self.start["rotation"] + 1})
        self.assertEqual(self.address_becomes(want), want)

    def test_the_numbers_are_velmora_renders(self):
        self.open_address("")
        self.open_panel()
        largest = 0
        for setting in CHECKS["numbers"]:
            with self.subTest(json.dumps(setting)):
                self.assertIsNone(self.set_by_script(json.dumps(setting)))
                state = self.state()
                want = json.loads(render_text(state, "--json"))
                found = self.driver.execute_script(
                    "return velmoraChecks.numbersDiffer(window.velmora.numbers(), arguments[0])", want)
                self.assertEqual(found["differences"], [])
                largest = max(largest, found["largest"])
                panel = self.driver.execute_script("return velmoraChecks.panel()")
                rows, lines = info_figures(render_text(state, "--info"))
                self.assertEqual([[c.rstrip("°") for c in row] for row in panel["firstRows"]], rows)
                for figure in lines:
                    self.assertTrue(any(figure in line for line in panel["lines"]), f"{figure} in {panel['lines']}")
        print(f"  {ENGINE}: the page's numbers and --json differ by at most {largest:.3g} relatively",
              file=sys.stderr)

    def test_the_ruler_over_the_picture(self):
        self.open_address(fragment(CHECKS["ruler"]))
        self.open_panel()
        self.click("Annotate")
        WebDriverWait(self.driver, 10).until(
            lambda d: d.execute_script("return velmoraChecks.ruler([]).drawn > 0"))
        state = self.state()
        w, h = state["width"], state["height"]
        plain, annotated = render(state, w, h), render(state, w, h, ["--annotate"])
        red = [[(i // 4) % w, (i // 4) // w] for i in range(0, len(plain), 4) if plain[i:i + 4] != annotated[i:i + 4]]
        self.assertGreater(len(red), 0, "--annotate drew nothing at this setting")
        ruler = self.driver.execute_script("return velmoraChecks.ruler(arguments[0])", red)
        self.assertTrue(ruler["shown"])
        self.assertEqual(ruler["size"], [w, h])
        self.assertGreaterEqual(ruler["share"], 0.95, ruler)
        # The picture's canvas is the core's, under the ruler too.
        self.assert_canvas_matches_render("under the ruler")
        self.click("Annotate")
        self.assertFalse(self.driver.execute_script("return velmoraChecks.ruler([]).shown"))


# The checks in every engine are EveryEngine's, run as ChromiumPage or
# WebKitPage; the rest is Chromium's alone.
ENGINE_CLASSES = {
    "chromium": [ChromiumPage, AtRatio3, JapaneseBrowser, PageTest, PageAtTwiceTheDensity, Controls, ClipboardRefused, BenchmarkPage, Failures, AddressAndNumbers],
    "webkit": [WebKitPage, AtRatio3, AddressAndNumbers],
}


def load_tests(loader, tests, pattern):
    suite = unittest.TestSuite()
    for cls in ENGINE_CLASSES[ENGINE]:
        suite.addTests(loader.loadTestsFromTestCase(cls))
    return suite


if __name__ == "__main__":
    SITE, RENDER = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rest = sys.argv[3:]
    if rest[:1] == ["--engine"]:
        ENGINE, rest = rest[1], rest[2:]
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
