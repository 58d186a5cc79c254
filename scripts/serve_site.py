#!/usr/bin/python3
"""Serves the web edition's site folder as a web server would: each file
with its type, the .br or .gz copy the build made when the browser takes
it, and headers that have the browser ask again each time, so that a new
build (and its service worker) is seen on the next visit.

Usage: serve_site.py SITE_DIR
HOST=<address> (127.0.0.1 unless given) and PORT=<n> (8080; 0 picks a free
one) say where; the first line of output is the page's address.
"""
import email.utils
import http.server
import ipaddress
import os
import socket
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
    ".ttf": "font/ttf",
    ".otf": "font/otf",
    ".woff": "font/woff",
    ".woff2": "font/woff2",
    ".txt": "text/plain; charset=utf-8",
}
# Best first, as the browsers prefer them.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The content codings an Accept-Encoding header takes (q above 0)."""
    taken = set()
    for part in (header or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        if not fields[0]:
            continue
        q = 1.0
        for f in fields[1:]:
            if f.startswith("q="):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        if q > 0:
            taken.add(fields[0].lower())
    if "*" in taken:
        taken.update(name for name, _ in ENCODINGS)
    return taken


def lan_address(version):
    """This machine's address on its way out (the one a phone on the same
    network reaches it at), or None. Connecting a UDP socket sends nothing;
    the address is a documentation one that no host has."""
    family, far = (socket.AF_INET6, "2001:db8::1") if version == 6 else (socket.AF_INET, "192.0.2.1")
    try:
        with socket.socket(family, socket.SOCK_DGRAM) as s:
            s.connect((far, 9))
            near = ipaddress.ip_address(s.getsockname()[0])
    except OSError:
        return None
    if near.is_loopback:
        return None
    return f"[{near}]" if version == 6 else str(near)


class SiteHandler(http.server.BaseHTTPRequestHandler):
    site = "."
    server_version = "VelmoraSite"
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        if os.environ.get("VELMORA_SERVE_QUIET") != "1":
            super().log_message(*args)

    def do_GET(self):
        self.answer(with_body=True)

    def do_HEAD(self):
        self.answer(with_body=False)

    def refuse(self, code):
        self.send_response(code)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def answer(self, with_body):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if path.endswith("/"):
            path += "index.html"
        parts = [p for p in path.split("/") if p]
        # Nothing outside the site, nor the compressed copies by their own
        # names: they are the files themselves, in another coding.
        if any(p in (".", "..") for p in parts) or path.endswith((".gz", ".br")):
            self.refuse(404)
            return
        file = os.path.join(self.site, *parts)
        if os.path.isdir(file):
            self.send_response(301)
            self.send_header("Location", path + "/")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(file):
            self.refuse(404)
            return
        ext = os.path.splitext(file)[1].lower()
        kind = TYPES.get(ext, "application/octet-stream")
        variants = [(name, file + suffix) for name, suffix in ENCODINGS if os.path.isfile(file + suffix)]
        taken = accepted(self.headers.get("Accept-Encoding"))
        coding, sent = None, file
        for name, candidate in variants:
            if name in taken:
                coding, sent = name, candidate
                break
        stat = os.stat(sent)
        # One tag per coding: a cache must not answer a request for the
        # plain file with the brotli bytes.
        etag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}{"-" + coding if coding else ""}"'
        self.send_response(304 if self.headers.get("If-None-Match") == etag else 200)
        self.send_header("Content-Type", kind)
        if coding:
            self.send_header("Content-Encoding", coding)
        if variants:
            self.send_header("Vary", "Accept-Encoding")
        # Kept, but checked with the server on every use (a 304 when
        # unchanged): a new build is seen at once, by the page and by the
        # browser's check for a new service worker.
        self.send_header("Cache-Control", "no-cache")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        self.send_header("X-Content-Type-Options", "nosniff")
        if self.headers.get("If-None-Match") == etag:
            self.end_headers()
            return
        self.send_header("Content-Length", str(stat.st_size))
        self.end_headers()
        if with_body:
            with open(sent, "rb") as f:
                while chunk := f.read(1 << 16):
                    self.wfile.write(chunk)


def main():
    site = os.path.abspath(sys.argv[1])
    host = os.environ.get("HOST") or "127.0.0.1"
    port = int(os.environ.get("PORT") or 8080)
    try:
        address = ipaddress.ip_address(host)
    except ValueError:
        address = ipaddress.ip_address(socket.gethostbyname(host))

    class Server(http.server.ThreadingHTTPServer):
        address_family = socket.AF_INET6 if address.version == 6 else socket.AF_INET
        daemon_threads = True

    handler = type("Handler", (SiteHandler,), {"site": site})
    server = Server((str(address), port), handler)
    shown = f"[{address}]" if address.version == 6 else str(address)
    # 0.0.0.0 or ::, every address of this machine.
    everywhere = int(address) == 0
    if everywhere:
        shown = lan_address(address.version) or socket.gethostname()
    print(f"VelmoraSimulator: http://{shown}:{server.server_address[1]}/", flush=True)
    if not address.is_loopback:
        where = "every address of this machine" if everywhere else str(address)
        print(f"VelmoraSimulator: serving on {where}: anyone on that network can open the page and "
              "fetch every file of the site (plain http, so there the page keeps no offline copy and "
              "does not install).", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
