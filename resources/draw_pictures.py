#!/usr/bin/env python3
"""Draws the button glyphs, the application icon and the title-block picture.

Writes the XPM files and the scalable icon next to this script; the 32x32 PNG
icon is converted from velmora.xpm afterwards (see README.md). Run it again
after changing a picture here, then look at the results enlarged.
"""

import math
import pathlib

HERE = pathlib.Path(__file__).resolve().parent

# The colour Qt loads as fully transparent. Every picture with a transparent
# colour stores it as None, so no loader has to guess it from a corner pixel.
NONE = None


def disc(cx, cy, r):
    """Pixel (x, y) belongs to the disc when its centre lies within r."""
    return lambda x, y: (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r


def paint(width, height, background, layers):
    """layers: (inside-test, colour) pairs, later ones painted over earlier ones."""
    grid = [[background] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            for inside, colour in layers:
                if inside(x, y):
                    grid[y][x] = colour
    return grid


def write_xpm(name, grid, comment):
    colours = []
    for row in grid:
        for c in row:
            if c not in colours:
                colours.append(c)
    # Single printable characters, none of them '"' or '\\'.
    keys = " .XoO+@#$%&*=-;:>,<1234567890qwertyuipasdfghjklzxcvbnm"
    if len(colours) > len(keys):
        raise ValueError(f"{name}: too many colours")
    key_of = {c: keys[i] for i, c in enumerate(colours)}
    height, width = len(grid), len(grid[0])
    ident = name.replace(".", "_").replace("-", "_")
    lines = [
        "/* XPM */",
        f"/* {comment} */",
        f"static const char *const {ident}[] = {{",
        f'"{width} {height} {len(colours)} 1",',
    ]
    for c in colours:
        value = "None" if c is NONE else "#%02X%02X%02X" % c
        lines.append(f'"{key_of[c]} c {value}",')
    rows = ['"' + "".join(key_of[c] for c in row) + '"' for row in grid]
    lines.append(",\n".join(rows))
    lines.append("};")
    (HERE / name).write_text("\n".join(lines) + "\n", encoding="ascii")


BLUE = (0, 0, 255)
GLYPH_BLUE = (68, 67, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)


def sbmode4():
    # 3 x 3 discs, pitch 7, centred in the 22 x 22 square.
    layers = [(disc(cx, cy, 3.0), BLUE) for cy in (4, 11, 18) for cx in (4, 11, 18)]
    write_xpm("sbmode4.xpm", paint(22, 22, NONE, layers), "square lattice glyph")


def sbmode6():
    # Rows of 2, 3, 2: horizontal pitch 8, row pitch 7 (8 * sqrt(3) / 2 = 6.9).
    centres = [(8, 4), (16, 4), (4, 11), (12, 11), (20, 11), (8, 18), (16, 18)]
    layers = [(disc(cx, cy, 3.2), BLUE) for cx, cy in centres]
    write_xpm("sbMode6.xpm", paint(24, 22, NONE, layers), "hexagonal lattice glyph")


def two_discs():
    left = disc(7.5, 10.5, 6.3)
    right = disc(13.5, 10.5, 6.3)
    both = lambda x, y: left(x, y) and right(x, y)
    return left, right, both


def sbcolor2():
    left, right, both = two_discs()
    grid = paint(21, 21, BLACK, [(left, GLYPH_BLUE), (right, GLYPH_BLUE), (both, WHITE)])
    for x, y in ((0, 0), (20, 0), (0, 20), (20, 20)):
        grid[y][x] = NONE
    write_xpm("sbColor2.xpm", grid, "colour merge glyph")


def sbxor():
    left, right, both = two_discs()
    grid = paint(21, 21, NONE, [(left, BLUE), (right, BLUE), (both, NONE)])
    write_xpm("sbXor.xpm", grid, "exclusive-or glyph")


def icon_discs():
    """Black discs on a 3 x 3 grid. The red and the blue sheet are shifted
    apart along a direction that turns from disc to disc, as the holes of a
    turned sheet drift against those of the fixed one, so the crescents
    change side across the icon."""
    discs = []
    for j in range(3):
        for i in range(3):
            cx, cy = 6 + 10 * i, 6 + 10 * j
            angle = math.radians(200 + 55 * (i - 1) - 35 * (j - 1))
            dx, dy = 1.6 * math.cos(angle), 1.6 * math.sin(angle)
            discs.append((cx, cy, dx, dy))
    return discs


# The black disc is a little smaller than the coloured ones, so each crescent
# keeps two pixels at its widest.
ICON_R = 3.4
BLACK_R = 3.0


def icon_palette():
    # The four pure colours and, for every pair, the blends one third and two
    # thirds of the way: 4 + 6 * 2 = 16 colours, enough to smooth the edges.
    pure = [WHITE, BLACK, RED, BLUE]
    palette = list(pure)
    for a in range(4):
        for b in range(a + 1, 4):
            for t in (1 / 3, 2 / 3):
                palette.append(tuple(round(pure[a][k] * (1 - t) + pure[b][k] * t) for k in range(3)))
    return palette


def velmora_icon():
    shapes = []
    for cx, cy, dx, dy in icon_discs():
        shapes.append((disc(cx - dx, cy - dy, ICON_R), RED))
        shapes.append((disc(cx + dx, cy + dy, ICON_R), BLUE))
        shapes.append((disc(cx, cy, BLACK_R), BLACK))
    palette = icon_palette()
    sub = 6
    grid = []
    for y in range(32):
        row = []
        for x in range(32):
            total = [0, 0, 0]
            for sy in range(sub):
                for sx in range(sub):
                    colour = WHITE
                    u, v = x + (sx + 0.5) / sub - 0.5, y + (sy + 0.5) / sub - 0.5
                    for inside, c in shapes:
                        if inside(u, v):
                            colour = c
                    total = [t + c for t, c in zip(total, colour)]
            mean = [t / (sub * sub) for t in total]
            row.append(min(palette, key=lambda c: sum((c[k] - mean[k]) ** 2 for k in range(3))))
        grid.append(row)
    write_xpm("velmora.xpm", grid, "application icon")
    write_icon_svg()


def write_icon_svg():
    # The same design with exact circles, for sizes above 32 x 32.
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">',
        '  <rect width="32" height="32" fill="#FFFFFF"/>',
    ]
    for cx, cy, dx, dy in icon_discs():
        parts += [
            f'  <circle cx="{cx - dx:.3f}" cy="{cy - dy:.3f}" r="{ICON_R}" fill="#FF0000"/>',
            f'  <circle cx="{cx + dx:.3f}" cy="{cy + dy:.3f}" r="{ICON_R}" fill="#0000FF"/>',
            f'  <circle cx="{cx}" cy="{cy}" r="{BLACK_R}" fill="#000000"/>',
        ]
    parts.append("</svg>")
    (HERE / "velmora-simulator.svg").write_text("\n".join(parts) + "\n", encoding="ascii")


def hexagonal_hole(u, v, pitch, hole):
    """Whether (u, v) lies in a hole of a hexagonal lattice through the origin
    whose rows run along u, pitch apart, every other row shifted by half."""
    row_pitch = pitch * math.sqrt(3) / 2
    j0 = math.floor(v / row_pitch)
    for j in (j0, j0 + 1):
        shift = pitch / 2 if j % 2 else 0.0
        i = round((u - shift) / pitch)
        for k in (i - 1, i, i + 1):
            du, dv = u - (k * pitch + shift), v - j * row_pitch
            if du * du + dv * dv <= hole * hole:
                return True
    return False


def image1():
    """A round piece of the colour-merge moiré of two hexagonal sheets, the
    second turned by 10 degrees about the centre: dark blue sheet, bright blue
    single holes, white where the holes of both sheets meet. The holes
    coincide in the middle and drift apart toward the rim."""
    sheet, single, double = (0, 0, 121), (0, 0, 248), WHITE
    pitch, hole = 5.0, 1.4
    turn = math.radians(10.0)
    cos_t, sin_t = math.cos(turn), math.sin(turn)
    cx, cy = 16.0, 16.5
    sub = 4
    grid = []
    for y in range(33):
        row = []
        for x in range(32):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 > 15.3 ** 2:
                row.append(NONE)
                continue
            votes = {sheet: 0, single: 0, double: 0}
            for sy in range(sub):
                for sx in range(sub):
                    u = x + (sx + 0.5) / sub - cx
                    v = y + (sy + 0.5) / sub - cy
                    fixed = hexagonal_hole(u, v, pitch, hole)
                    moving = hexagonal_hole(cos_t * u + sin_t * v, -sin_t * u + cos_t * v, pitch, hole)
                    votes[double if fixed and moving else single if fixed or moving else sheet] += 1
            # A tie goes to the lighter colour so small coincidences stay visible.
            row.append(max(votes, key=lambda c: (votes[c], sum(c))))
        grid.append(row)
    write_xpm("image1.xpm", grid, "title block picture")


if __name__ == "__main__":
    sbmode4()
    sbmode6()
    sbcolor2()
    sbxor()
    velmora_icon()
    image1()
