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

# Layer -> the layers its files may include (itself always).
PATTERN_RULES = {
    "base": [],
    "arith": ["base"],
    "model": ["base", "arith"],
    "picture": ["base", "arith", "model"],
    "raster": ["base", "picture"],
    "raster/simd": ["base", "raster"],
    "threads": [],
    "render": ["base", "arith", "model", "picture", "raster", "raster/simd", "threads"],
    "export": ["base", "picture"],
}
# Layers whose files may not reach these even through other headers.
PATTERN_NEVER = {"export": ["model"]}
# The renderer: its files and signals, the encoders, the command line.
TOOLS_RULES = {
    "files": [],
    "encoders": ["files"],
    "cli": ["files", "encoders"],
}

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
        ok = all(visit(d) for d in rules[layer])
        state[layer] = 2
        return ok

    return all(visit(layer) for layer in rules)


def check_tree(base, rules, never, faults, foreign=False):
    """With `foreign`, includes of other trees' headers (the core's) pass."""
    includes = {}
    for folder, _, names in os.walk(base):
        for name in names:
            if not name.endswith((".h", ".cpp")):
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
    if not acyclic(PATTERN_RULES):
        faults.append("the layers' rules form a cycle")
    check_tree(os.path.join(root, "pattern"), PATTERN_RULES, PATTERN_NEVER, faults)
    if not acyclic(TOOLS_RULES):
        faults.append("the tools' rules form a cycle")
    check_tree(os.path.join(root, "tools"), TOOLS_RULES, {}, faults, foreign=True)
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
            if not any(expected in fault and name in os.path.normpath(fault) for fault in faults):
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
