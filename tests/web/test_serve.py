#!/usr/bin/python3
"""scripts/web.sh --serve against the built site: each file's type, the
compressed copies (their bytes, once decoded, the file's), the headers
that let the offline copy update, the address it binds (HOST=) and its
line on what a LAN address exposes.

Usage: test_serve.py SITE_DIR [unittest arguments]
"""
import gzip
import http.client
import os
import re
import socket
import subprocess
import sys
import unittest

import brotli

HERE = os.path.dirname(os.path.abspath(__file__))
WEB_SH = os.path.join(HERE, "..", "..", "scripts", "web.sh")
SITE = None


class Served:
    """scripts/web.sh --serve on HOST at a free port, with its first lines
    of output (the address, and the warning when there is one)."""

    def __init__(self, host=None, site=None, port=0):
        site = site or SITE
        env = dict(os.environ, PORT=str(port), VELMORA_WEB_BUILD_DIR=os.path.dirname(site), VELMORA_SERVE_QUIET="1")
        env.pop("HOST", None)
        if host is not None:
            env["HOST"] = host
        self.process = subprocess.Popen([WEB_SH, "--serve"], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        first = self.process.stdout.readline()
        match = re.search(r"http://(\S+):(\d+)/", first)
        if not match:
            self.stop()
            raise AssertionError(f"no address in {first!r}")
        self.lines = [first.rstrip("\n")]
        self.port = int(match.group(2))

    def more_lines(self):
        """The output after the first line, once the server has stopped."""
        self.stop()
        if not self.process.stdout.closed:
            with self.process.stdout:
                self.rest = [line.rstrip("\n") for line in self.process.stdout]
        return self.rest

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)

    def get(self, path, host="127.0.0.1", headers=None, method="GET"):
        c = http.client.HTTPConnection(host, self.port, timeout=10)
        c.request(method, path, headers=headers or {})
        r = c.getresponse()
        body = r.read()
        c.close()
        return r, body


def site_file(name):
    with open(os.path.join(SITE, name), "rb") as f:
        return f.read()


def decoded(body, coding):
    if coding == "br":
        return brotli.decompress(body)
    if coding == "gzip":
        return gzip.decompress(body)
    assert coding is None, coding
    return body


class Serving(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Served()

    @classmethod
    def tearDownClass(cls):
        cls.server.more_lines()

    def test_each_kind_of_file_has_its_type(self):
        want = {".html": "text/html", ".css": "text/css", ".mjs": "text/javascript", ".js": "text/javascript",
                ".wasm": "application/wasm", ".webmanifest": "application/manifest+json", ".png": "image/png",
                ".ttf": "font/ttf", ".otf": "font/otf", ".woff": "font/woff", ".woff2": "font/woff2",
                ".json": "application/json", ".svg": "image/svg+xml"}
        seen = set()
        for name in sorted(os.listdir(SITE)):
            ext = os.path.splitext(name)[1]
            if ext in (".gz", ".br") or os.path.isdir(os.path.join(SITE, name)):
                continue
            with self.subTest(name):
                self.assertIn(ext, want, "a file of a kind the server has no type for")
                r, _ = self.server.get("/" + name, method="HEAD")
                self.assertEqual(r.status, 200)
                self.assertEqual(r.getheader("Content-Type").split(";")[0], want[ext])
                self.assertEqual(r.getheader("X-Content-Type-Options"), "nosniff")
                seen.add(ext)
        # The page's own kinds at least: a site without them is no test.
        self.assertLessEqual({".html", ".css", ".mjs", ".js", ".wasm", ".webmanifest", ".png"}, seen)
        r, _ = self.server.get("/")
        self.assertEqual((r.status, r.getheader("Content-Type").split(";")[0]), (200, "text/html"))

    def test_compressed_copies_decode_to_the_file(self):
        cases = [  # Accept-Encoding, the coding wanted where the build made both copies
            (None, None), ("identity", None), ("gzip", "gzip"), ("br", "br"), ("gzip, deflate, br", "br"),
            ("br;q=0, gzip", "gzip"), ("gzip;q=0", None), ("*", "br"), ("deflate", None)]
        compressed = [n for n in sorted(os.listdir(SITE)) if os.path.exists(os.path.join(SITE, n + ".br"))]
        self.assertIn("velmora.wasm", compressed)
        self.assertIn("velmora.mjs", compressed)
        for name in compressed:
            plain = site_file(name)
            for accept, coding in cases:
                with self.subTest(name=name, accept=accept):
                    r, body = self.server.get("/" + name, headers={"Accept-Encoding": accept} if accept else {})
                    self.assertEqual(r.status, 200)
                    self.assertEqual(r.getheader("Content-Encoding"), coding)
                    self.assertEqual(r.getheader("Vary"), "Accept-Encoding")
                    self.assertEqual(int(r.getheader("Content-Length")), len(body))
                    self.assertEqual(decoded(body, coding), plain)
                    if coding:
                        self.assertLess(len(body), len(plain))
        # The PNGs gain nothing: sent as they are, with no Vary to split
        # the caches over.
        r, body = self.server.get("/icon-512.png", headers={"Accept-Encoding": "gzip, br"})
        self.assertIsNone(r.getheader("Content-Encoding"))
        self.assertIsNone(r.getheader("Vary"))
        self.assertEqual(body, site_file("icon-512.png"))

    def test_files_are_revalidated_so_a_new_build_is_seen(self):
        for name, accept in (("sw.js", "br"), ("index.html", "gzip"), ("velmora.wasm", None)):
            with self.subTest(name):
                headers = {"Accept-Encoding": accept} if accept else {}
                r, _ = self.server.get("/" + name, headers=headers)
                self.assertEqual(r.getheader("Cache-Control"), "no-cache")
                tag = r.getheader("ETag")
                r2, body = self.server.get("/" + name, headers={**headers, "If-None-Match": tag})
                self.assertEqual((r2.status, body), (304, b""))
                # Another coding is another entity: its own tag.
                other = {"Accept-Encoding": "identity" if accept else "br"}
                r3, body = self.server.get("/" + name, headers={**other, "If-None-Match": tag})
                self.assertEqual(r3.status, 200)
                self.assertEqual(decoded(body, r3.getheader("Content-Encoding")), site_file(name))

    def test_nothing_outside_the_site_nor_the_copies_by_name(self):
        for path in ("/../CMakeCache.txt", "/%2e%2e/CMakeCache.txt", "/velmora.wasm.br", "/missing.html"):
            with self.subTest(path):
                r, body = self.server.get(path)
                self.assertEqual(r.status, 404)
                self.assertNotIn(b"CMAKE", body)


def lan_address():
    """An address of this machine that is not a loopback one, or None."""
    try:
        out = subprocess.run(["hostname", "-I"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    for a in out.split():
        if ":" not in a and not a.startswith("127."):
            return a
    return None


def reaches(host, port):
    try:
        socket.create_connection((host, port), timeout=3).close()
        return True
    except OSError:
        return False


class Host(unittest.TestCase):
    def test_serves_on_the_address_asked_for(self):
        lan = lan_address()
        cases = [  # HOST, an address that reaches it, one that must not, a warning expected
            (None, "127.0.0.1", "127.0.0.2", False),
            ("127.0.0.2", "127.0.0.2", "127.0.0.1", False),
            ("0.0.0.0", "127.0.0.1", None, True),
        ]
        if lan:
            cases.append((lan, lan, "127.0.0.1", True))
        else:
            print("  no LAN address on this machine: HOST=<LAN address> left out", file=sys.stderr)
        for host, good, bad, warns in cases:
            with self.subTest(host=host):
                s = Served(host)
                try:
                    if host == "0.0.0.0":
                        r, _ = s.get("/index.html", host=re.search(r"http://([^/:]+):", s.lines[0]).group(1))
                        self.assertEqual(r.status, 200)
                    r, body = s.get("/index.html", host=good)
                    self.assertEqual((r.status, body), (200, site_file("index.html")))
                    if bad:
                        self.assertFalse(reaches(bad, s.port), f"HOST={host} answers on {bad} too")
                finally:
                    rest = s.more_lines()
                if host == "0.0.0.0":
                    # The address it names for all of them is one that
                    # answers (on a machine with a network, its own there).
                    shown = re.match(r"VelmoraSimulator: http://([^/:]+):\d+/$", s.lines[0]).group(1)
                    if lan:
                        self.assertEqual(shown, lan)
                else:
                    self.assertEqual(s.lines, [f"VelmoraSimulator: http://{host or '127.0.0.1'}:{s.port}/"])
                if warns:
                    self.assertEqual(len(rest), 1, rest)
                    self.assertIn("anyone on that network can open the page", rest[0])
                    self.assertIn("every address of this machine" if host == "0.0.0.0" else host, rest[0])
                else:
                    self.assertEqual(rest, [])


if __name__ == "__main__":
    SITE = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
