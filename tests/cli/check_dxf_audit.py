#!/usr/bin/python3
"""The renderer's DXF as a checking reader takes it: ezdxf loads every drawing
of a small table of settings and its audit must find nothing to fix (owners,
handles, pointers); each sheet's layer has a colour of its own and a thin
line, and every hole is a circle drawn by its layer.

Usage: check_dxf_audit.py VELMORA_RENDER
"""
import os
import subprocess
import sys
import tempfile

import ezdxf

# Lineweights in hundredths of a millimetre that draw a thin line: the
# device's thinnest (0), up to a quarter millimetre, or the reader's default
# (-3), which is 0.25 mm unless its user has set another.
THIN = {-3, 0, 5, 9, 13, 15, 18, 20, 25}
BYLAYER_COLOUR = 256
BYLAYER_WEIGHT = -1

CASES = [
    (["--pattern", "hex", "--rotation", "14", "--pitch-mm", "4"], ["fixed", "moving"]),
    (["--pattern", "square", "--rotation", "84", "--ratio", "29", "--density", "80"], ["fixed", "moving"]),
    (["--density", "10", "--pitch-mm", "1", "--sheet", "fixed"], ["fixed"]),
    (["--rotation", "0", "--ratio", "30", "--page", "Letter", "--sheet", "moving"], ["moving"]),
]


def check(render, args, sheets, workdir):
    """The faults found in one drawing, as lines of text."""
    faults = []
    path = os.path.join(workdir, "h.dxf")
    subprocess.run([render, *args, "--dxf", path], check=True)
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    faults += [f"audit fixed: {fix.message}" for fix in auditor.fixes]
    faults += [f"audit error: {error.message}" for error in auditor.errors]
    if doc.dxfversion != "AC1015":
        faults.append(f"version {doc.dxfversion}, not AutoCAD 2000")

    # Every handle below the seed, so that a program adding to the drawing
    # cannot give one twice.
    # (ezdxf adds entities of its own on loading, so the file's handles are
    # read from the file.) No handle given twice either.
    seed = int(doc.header["$HANDSEED"], 16)
    with open(path, encoding="ascii") as f:
        lines = [line.strip() for line in f]
    # The header's own variables come before its first ENDSEC; $HANDSEED
    # is one, with the code of a handle.
    lines = lines[lines.index("ENDSEC") + 1:]
    handles = [int(value, 16) for code, value in zip(lines[::2], lines[1::2]) if code in ("5", "105")]
    if max(handles) >= seed:
        faults.append(f"handle {max(handles):X} not below $HANDSEED {seed:X}")
    if len(set(handles)) != len(handles):
        faults.append(f"{len(handles) - len(set(handles))} handles given twice")

    colours = {}
    for name in sheets:
        if not doc.layers.has_entry(name):
            faults.append(f"no layer {name}")
            continue
        layer = doc.layers.get(name)
        colours[name] = layer.dxf.color
        weight = layer.dxf.get("lineweight", -3)
        if weight not in THIN:
            faults.append(f"layer {name}: lineweight {weight / 100:.2f} mm")
    if len(set(colours.values())) != len(colours):
        faults.append(f"sheets share a colour: {colours}")

    circles = 0
    for entity in doc.modelspace():
        circles += entity.dxftype() == "CIRCLE"
        layer = entity.dxf.layer
        if layer not in sheets:
            faults.append(f"{entity.dxftype()} #{entity.dxf.handle} on layer {layer}")
        if entity.dxf.get("color", BYLAYER_COLOUR) != BYLAYER_COLOUR:
            faults.append(f"#{entity.dxf.handle} has colour {entity.dxf.color}, not its layer's")
        if entity.dxf.get("lineweight", BYLAYER_WEIGHT) not in THIN | {BYLAYER_WEIGHT}:
            faults.append(f"#{entity.dxf.handle} has lineweight {entity.dxf.lineweight}")
    if circles == 0:
        faults.append("no circles")
    return faults, colours


def main():
    render = sys.argv[1]
    failed = False
    colour_of = {}
    with tempfile.TemporaryDirectory() as workdir:
        for args, sheets in CASES:
            faults, colours = check(render, args, sheets, workdir)
            # A sheet keeps its colour whether written alone or with the other.
            for name, colour in colours.items():
                if colour_of.setdefault(name, colour) != colour:
                    faults.append(f"layer {name} is colour {colour} here, {colour_of[name]} elsewhere")
            for fault in faults:
                print(f"{' '.join(args)}: {fault}")
            failed |= bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
