#!/usr/bin/env python3
"""Checks the include rules of the core's layers and of the renderer's groups.

Every `#include "..."` of a file under pattern/ names a header by its path from
pattern/, and a layer may include only the layers listed for it below, which
form a directed acyclic graph. The writers of export/ may not reach model/ even
through another header. The same holds for the groups of tools/, whose files
may also include the core's headers. Exits 1 and names every include that
breaks a rule.

Usage: check_includes.py [ROOT]           (ROOT: the source tree, default ..)
       check_includes.py --self-test      (the checker finds planted faults)
"""
import os
import re
import shutil
import sys
import tempfile

# Each layer's main header says in a comment what the layer may include (a
# line "May include: base/, arith/." or "... nothing of ours."), and what it
# may not reach even through other headers ("Never reaches: model/."). The
# rules are read from there, so that the header and the check cannot differ.
PATTERN_MAIN = {
    "base": "base/base.h",
    "arith": "arith/arith.h",
    "model": "model/model.h",
    "picture": "picture/picture.h",
    "raster": "raster/raster.h",
    "raster/simd": "raster/simd/simd.h",
    "threads": "threads/threads.h",
    "render": "render/render.h",
    "export": "export/export.h",
}
# The renderer: its files and signals, the encoders, the command line.
TOOLS_MAIN = {
    "files": "files/output_files.h",
    "encoders": "encoders/animation.h",
    "cli": "cli/render_options.h",
}
RULE = re.compile(r"\b(May include|Never reaches): (.*?)\.(?=\s|$)")
LAYER_NAME = re.compile(r"([a-z]+(?:/[a-z]+)?)/")


def read_rules(base, mains, faults):
    """The rules the main headers state: layer -> allowed, layer -> never."""
    rules, never = {}, {}
    for layer, header in mains.items():
        path = os.path.join(base, header)
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            faults.append(f"{path}: the main header of {layer}/ is missing")
            rules[layer] = []
            continue
        found = {}
        for line in text.splitlines():
            if not line.startswith("//"):
                continue
            for kind, names in RULE.findall(line):
                found.setdefault(kind, []).extend(LAYER_NAME.findall(names))
        if "May include" not in found:
            faults.append(f"{path}: says nothing of what {layer}/ may include")
        rules[layer] = [n for n in found.get("May include", []) if n != layer]
        never[layer] = found.get("Never reaches", [])
        for name in rules[layer] + never[layer]:
            if name not in mains:
                faults.append(f"{path}: names {name}/, which is no layer")
    return rules, never


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path, rules):
    """The longest layer folder that holds `path` (relative), or None."""
    best = None
    for layer in rules:
        if path.startswith(layer + "/") and (best is None or len(layer) > len(best)):
            best = layer
    return best


def acyclic(rules):
    state = {}

    def visit(layer):
        if state.get(layer) == 1:
            return False
        if state.get(layer) == 2:
            return True
        state[layer] = 1
        ok = all(visit(d) for d in rules.get(layer, []))
        state[layer] = 2
        return ok

    return all(visit(layer) for layer in rules)


def check_tree(base, rules, never, faults, foreign=False):
    """With `foreign`, includes of other trees' headers (the core's) pass."""
    includes = {}
    for folder, _, names in os.walk(base):
        for name in names:
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, base)
            with open(full, encoding="utf-8") as f:
                includes[rel] = INCLUDE.findall(f.read())
    for rel, targets in sorted(includes.items()):
        layer = layer_of(rel, rules)
        if layer is None:
            faults.append(f"{base}/{rel}: in no layer")
            continue
        for t in targets:
            if t not in includes:
                beside = os.path.join(os.path.dirname(rel), t)
                if beside in includes:
                    faults.append(f"{base}/{rel}: includes \"{t}\", to be written \"{beside}\"")
                elif not foreign or layer_of(t, rules) is not None:
                    faults.append(f"{base}/{rel}: includes \"{t}\", which is no file of {base}/")
                continue
            to = layer_of(t, rules)
            if to != layer and to not in rules[layer]:
                faults.append(f"{base}/{rel}: {layer}/ may not include \"{t}\" ({to}/)")
    # Transitive: what every file reaches.
    for rel in sorted(includes):
        layer = layer_of(rel, rules)
        banned = never.get(layer, [])
        if not banned:
            continue
        seen, todo = set(), list(includes[rel])
        while todo:
            t = todo.pop()
            if t in seen or t not in includes:
                continue
            seen.add(t)
            if layer_of(t, rules) in banned:
                faults.append(f"{base}/{rel}: {layer}/ reaches \"{t}\" through its includes")
            todo.extend(includes[t])


def check(root):
    faults = []
    for tree, mains, foreign in (("pattern", PATTERN_MAIN, False), ("tools", TOOLS_MAIN, True)):
        base = os.path.join(root, tree)
        rules, never = read_rules(base, mains, faults)
        if not acyclic(rules):
            faults.append(f"the rules of {tree}/ form a cycle")
        check_tree(base, rules, never, faults, foreign)
    return faults


def self_test(root):
    """Plants one fault of each kind in a copy of pattern/ and expects each found."""
    plants = [
        ("base/color.h", '#include "model/parameters.h"\n', "base/ may not include"),
        ("export/svg.cpp", '#include "picture/drawing.h"\n', "reaches"),
        ("raster/shapes.h", '#include "render/redraw.h"\n', "raster/ may not include"),
        ("raster/simd/dispatch.cpp", '#include "raster/simd/gone.h"\n', "no file"),
        ("../tools/files/progress.cpp", '#include "cli/moire.h"\n', "files/ may not include"),
        ("../tools/encoders/animation.h", '#include "files/gone.h"\n', "no file"),
        ("../tools/cli/moire.cpp", '#include "moire.h"\n', "to be written"),
        ("threads/threads.h", "// May include: render/.\n", "form a cycle"),
        ("export/export.h", "// May include: base/, pictures/.\n", "no layer"),
    ]
    status = 0
    for path, line, expected in plants:
        with tempfile.TemporaryDirectory() as tmp:
            for tree in ("pattern", "tools"):
                shutil.copytree(os.path.join(root, tree), os.path.join(tmp, tree))
            target = os.path.join(tmp, "pattern", path)
            with open(target, encoding="utf-8") as f:
                text = f.read()
            with open(target, "w", encoding="utf-8") as f:
                f.write(line + text)
            faults = check(tmp)
            name = os.path.normpath(os.path.join("pattern", path))
            if not any(expected in fault and (name in os.path.normpath(fault) or "cycle" in fault)
                       for fault in faults):
                print(f"self-test: {line.strip()} in {path} was not reported as '{expected}'")
                status = 1
    if check(root):
        print("self-test: the tree itself breaks the rules")
        status = 1
    print("self-test: " + ("every planted fault found" if status == 0 else "FAILED"))
    return status


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    if len(argv) > 1 and argv[1] == "--self-test":
        root = argv[2] if len(argv) > 2 else os.path.join(here, "..")
        return self_test(root)
    root = argv[1] if len(argv) > 1 else os.path.join(here, "..")
    faults = check(root)
    for fault in faults:
        print(fault)
    print(f"include rules: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
