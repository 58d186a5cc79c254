#!/usr/bin/python3
"""Makes the site ready to keep offline and to serve compressed, from
whatever the build has put into SITE_DIR by now:

- sw.js, the service worker, from TEMPLATE: the list of the page's files to
  keep and a cache name from a hash of their contents, so that any change
  to any of them gives a new worker, which replaces the old copy;
- beside each file a .gz and a .br copy where that makes it smaller.

Usage: make_offline.py SITE_DIR TEMPLATE
"""
import gzip
import hashlib
import json
import os
import sys

import brotli

# The benchmark page is a tool of its own, not part of the page a visitor
# keeps.
NOT_KEPT = {"bench.html", "bench.js"}
COMPRESSED = (".gz", ".br")
WORKER = "sw.js"
# A compressed copy that saves less than this is not worth a second file
# and the server's choice: PNGs and the like come out about the same.
MIN_SAVING = 0.05


def site_files(site):
    """The site's own files, relative with / and sorted, without the
    compressed copies and the worker made here."""
    names = []
    for root, _, files in os.walk(site):
        for f in files:
            rel = os.path.relpath(os.path.join(root, f), site).replace(os.sep, "/")
            if rel.endswith(COMPRESSED) or rel == WORKER:
                continue
            names.append(rel)
    return sorted(names)


def write_if_changed(path, data):
    """Leaves a file that already holds `data` untouched, so that neither
    its time nor its compressed copies change on a build that changed
    nothing."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def compress(path):
    """Writes path.gz and path.br where each is smaller enough than the
    file, and removes a copy that is not (or no longer) worth it. Copies
    newer than the file are kept as they are."""
    mtime = os.path.getmtime(path)
    data = None
    for ext, pack in ((".gz", lambda d: gzip.compress(d, compresslevel=9, mtime=0)),
                      (".br", lambda d: brotli.compress(d, quality=11))):
        out = path + ext
        if os.path.exists(out) and os.path.getmtime(out) >= mtime:
            continue
        if data is None:
            with open(path, "rb") as f:
                data = f.read()
        packed = pack(data)
        if len(packed) <= len(data) * (1 - MIN_SAVING):
            with open(out, "wb") as f:
                f.write(packed)
        elif os.path.exists(out):
            os.remove(out)


def main():
    site, template = sys.argv[1:3]
    names = site_files(site)
    kept = [n for n in names if n not in NOT_KEPT]
    digest = hashlib.sha256()
    for n in kept:
        with open(os.path.join(site, n), "rb") as f:
            content = f.read()
        # The name with its length and content: a renamed file changes the
        # version as much as an edited one.
        digest.update(f"{n}\0{len(content)}\0".encode())
        digest.update(content)
    with open(template, "rb") as f:
        worker_source = f.read()
    digest.update(worker_source)
    version = digest.hexdigest()[:16]
    worker = (worker_source.decode("utf-8")
              .replace("self.VELMORA_VERSION", json.dumps(version))
              .replace("self.VELMORA_FILES", json.dumps(kept)))
    write_if_changed(os.path.join(site, WORKER), worker.encode("utf-8"))

    # Copies whose file has gone go too.
    for root, _, files in os.walk(site):
        for f in files:
            path = os.path.join(root, f)
            if path.endswith(COMPRESSED) and not os.path.exists(path[:-3]):
                os.remove(path)
    for n in names + [WORKER]:
        compress(os.path.join(site, n))
    print(f"velmora-{version}: {len(kept)} files kept offline")


if __name__ == "__main__":
    main()
