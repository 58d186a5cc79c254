#!/usr/bin/env python3
"""Writes the button glyphs and the title picture, drawn as XPM for the
window, as PNG files for the page: the same pixels, "None" transparent."""
import re
import struct
import sys
import zlib


def read_xpm(path):
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', open(path, encoding="ascii").read())
    width, height, colours, per_pixel = (int(v) for v in strings[0].split()[:4])
    table = {}
    for line in strings[1:1 + colours]:
        key, rest = line[:per_pixel], line[per_pixel:].split()
        value = rest[rest.index("c") + 1]
        table[key] = None if value.lower() == "none" else bytes.fromhex(value.lstrip("#")[-6:])
    rows = strings[1 + colours:1 + colours + height]
    pixels = []
    for row in rows:
        line = bytearray()
        for x in range(width):
            rgb = table[row[x * per_pixel:(x + 1) * per_pixel]]
            line += b"\0\0\0\0" if rgb is None else rgb + b"\xff"
        pixels.append(bytes(line))
    return width, height, pixels


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    source, target = sys.argv[1], sys.argv[2]
    write_png(target, *read_xpm(source))
