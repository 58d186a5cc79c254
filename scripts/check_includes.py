#!/usr/bin/env python3
"""Checks the include rules of the core's layers and of its front ends.

Every include of one of our headers is judged, whether written "..." or <...>
and whether named from an include folder or relative to the including file:
it is resolved as the compiler would and judged by the file it lands on.

- The core (pattern/): a layer may include only the layers its main header
  lists, which form a directed acyclic graph; the writers of export/ may not
  reach model/ even through another header; nothing of the front ends.
- The front ends (window/, web/, tools/, bench/): their own files, and of the
  core only the headers its layers declare public; other folders of ours only
  as their CMakeLists.txt allows. The groups of tools/ include one way, as
  their main headers say.
- A header the core declares never public is reached by no public header.
- The writers velmora-render shares with the page (tools/writers.cmake)
  reach no Qt header, as the page's WebAssembly has no Qt.
- Our headers are named in quotes by their path from an include folder.

tests/ is left unchecked: the tests hold the core's internals to the
reference and each front end from its own folder, so they include private
headers on purpose, and a rule would only repeat what their CMakeLists.txt
link.

Exits 1 and names every include that breaks a rule.

Usage: check_includes.py [ROOT]           (ROOT: the source tree, default ..)
       check_includes.py --self-test      (the checker finds planted faults)
"""
import os
import posixpath
import re
import shutil
import sys
import tempfile

# Each layer's main header says in comment lines what the layer may include
# ("May include: base/, arith/." or "... nothing of ours."), what it may not
# reach even through other headers ("Never reaches: model/."), which of its
# headers the front ends may include ("Public: model/parameters.h." or
# "Public: none."), which the benchmark may include besides ("Public to
# bench/: ..."), and which no public header may reach ("Never public: ...").
# The rules are read from there, so that the headers and the check cannot
# differ.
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
    "numbers": "numbers/numbers.h",
}
# The renderer's groups: its files and signals, the encoders, the command line.
TOOLS_MAIN = {
    "files": "files/output_files.h",
    "encoders": "encoders/animation.h",
    "cli": "cli/render_options.h",
}
# The front ends; each one's CMakeLists.txt says in a comment line which
# folders of ours outside its own it may include ("May include: pattern/,
# window/."), pattern/ standing for the headers the core declares public.
FRONT_ENDS = ("window", "web", "tools", "bench")
# The folders the build puts on the include path, in the order a name is
# looked up after the including file's own folder.
INCLUDE_DIRS = ("pattern", "tools", "window", "bench", "tests")
SOURCE_DIRS = ("pattern",) + FRONT_ENDS + ("tests",)
SOURCE_ENDINGS = (".h", ".cpp", ".inc")
# What Qt's generators write into the build folder, never into the sources.
GENERATED = re.compile(r"^(ui_\w+\.h|\w+\.moc|moc_\w+\.cpp)$")

# The writers velmora-render and the page's files share, which must never
# reach Qt: the sources that file compiles, as "${writers}/encoders/x.cpp".
WRITERS = "tools/writers.cmake"
WRITER_SOURCE = re.compile(r"\$\{writers\}/([\w/]+\.cpp)")
QT_HEADER = re.compile(r"^Qt?[A-Z]\w*(/|$)|^Qt\w+/")

RULE = re.compile(r"\b(May include|Never reaches|Public to [a-z]+/|Public|Never public): (.*?)\.(?=\s|$)")
FOLDER_NAME = re.compile(r"([a-z]+(?:/[a-z]+)?)/")
HEADER_NAME = re.compile(r"[A-Za-z0-9_]+(?:/[A-Za-z0-9_]+)*\.(?:h|inc)\b")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"]+)"|<([^>]+)>)', re.M)


def read_lines(root, path, faults, what):
    try:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError:
        faults.append(f"{path}: {what} is missing")
        return None


def rule_lines(lines, comment):
    """kind -> the text of every rule of that kind in the comments; a rule
    runs on over the comment's next lines up to its full stop."""
    found, blocks, block = {}, [], []
    for line in lines + [""]:
        stripped = line.strip()
        if stripped.startswith(comment):
            block.append(stripped[len(comment):].strip())
        elif block:
            blocks.append(" ".join(block))
            block = []
    for text in blocks:
        for kind, names in RULE.findall(text):
            found.setdefault(kind, []).append(names)
    return found


def unit_of(path, mains):
    """The longest layer or group folder of `mains` that holds `path`."""
    best = None
    for unit in mains:
        if path.startswith(unit + "/") and (best is None or len(unit) > len(best)):
            best = unit
    return best


class Rules:
    def __init__(self):
        self.layers = {}      # layer of the core -> layers it may include
        self.never = {}       # layer -> layers it may not reach at all
        self.public = set()   # headers of the core every front end may include
        self.public_to = {}   # front end -> more headers of the core it may include
        self.never_public = set()
        self.groups = {}      # group of tools/ -> groups it may include
        self.front = {}       # front end -> folders of ours outside it that it may include


def read_units(root, tree, mains, kind, faults):
    """The "May include" and "Never reaches" lines of each main header, and
    the lines themselves for what else they declare."""
    allowed, never, found_all = {}, {}, {}
    for unit, header in mains.items():
        path = f"{tree}/{header}"
        lines = read_lines(root, path, faults, f"the main header of {unit}/")
        allowed[unit], never[unit] = [], []
        if lines is None:
            continue
        found = rule_lines(lines, "//")
        found_all[unit] = (path, found)
        if "May include" not in found:
            faults.append(f"{path}: says nothing of what {unit}/ may include")
        names = [n for text in found.get("May include", []) for n in FOLDER_NAME.findall(text)]
        allowed[unit] = [n for n in names if n != unit]
        never[unit] = [n for text in found.get("Never reaches", []) for n in FOLDER_NAME.findall(text)]
        for name in allowed[unit] + never[unit]:
            if name not in mains:
                faults.append(f"{path}: names {name}/, which is no {kind}")
    return allowed, never, found_all


def read_rules(root, files, faults):
    rules = Rules()
    rules.layers, rules.never, declared = read_units(root, "pattern", PATTERN_MAIN, "layer", faults)
    for layer, (path, found) in declared.items():
        if "Public" not in found:
            faults.append(f"{path}: says nothing of which headers of {layer}/ are public")
        declared_public, kept = set(), set()
        for kind, texts in found.items():
            if not kind.startswith(("Public", "Never public")):
                continue
            for text in texts:
                for name in HEADER_NAME.findall(text):
                    header = f"pattern/{name}"
                    if header not in files or unit_of(name, PATTERN_MAIN) != layer:
                        faults.append(f"{path}: names {name}, which is no header of {layer}/")
                    elif kind == "Never public":
                        kept.add(name)
                        rules.never_public.add(header)
                    else:
                        declared_public.add(name)
                        front = kind[len("Public to "):-1] if kind != "Public" else None
                        if front is None:
                            rules.public.add(header)
                        elif front not in FRONT_ENDS:
                            faults.append(f"{path}: names {front}/, which is no front end")
                        else:
                            rules.public_to.setdefault(front, set()).add(header)
        for name in sorted(declared_public & kept):
            faults.append(f"{path}: declares {name} public, and never public")
    rules.groups, _, _ = read_units(root, "tools", TOOLS_MAIN, "group", faults)
    for front in FRONT_ENDS:
        path = f"{front}/CMakeLists.txt"
        lines = read_lines(root, path, faults, f"the build of {front}/")
        rules.front[front] = []
        if lines is None:
            continue
        found = rule_lines(lines, "#")
        if "May include" not in found:
            faults.append(f"{path}: says nothing of what {front}/ may include")
        for text in found.get("May include", []):
            for name in FOLDER_NAME.findall(text):
                if (name == front or tree_of(name) not in SOURCE_DIRS
                        or not os.path.isdir(os.path.join(root, name))):
                    faults.append(f"{path}: names {name}/, which is no other folder of ours")
                rules.front[front].append(name)
    return rules


def acyclic(graph):
    state = {}

    def visit(unit):
        if state.get(unit) == 1:
            return False
        if state.get(unit) == 2:
            return True
        state[unit] = 1
        ok = all(visit(d) for d in graph.get(unit, []))
        state[unit] = 2
        return ok

    return all(visit(unit) for unit in graph)


def collect(root):
    """Every source file of ours (path from the root) -> its includes."""
    includes = {}
    for tree in SOURCE_DIRS:
        for folder, _, names in os.walk(os.path.join(root, tree)):
            for name in names:
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8") as f:
                    text = f.read()
                includes[rel] = [(q or a, bool(a)) for q, a in INCLUDE.findall(text)]
    return includes


def resolve(root, rel, name, angle, files):
    """Where the compiler finds `name` included by `rel`: a file of ours, a
    path outside our sources (starting "/" when outside the root), or None."""
    tries = [] if angle else [posixpath.dirname(rel)]
    for folder in tries + list(INCLUDE_DIRS):
        path = posixpath.normpath(posixpath.join(folder, name))
        if path in files:
            return path
        if not angle and os.path.isfile(os.path.join(root, path)):
            return path if not path.startswith("../") else "/" + path
    return None


def spelled(path):
    """How `path` is named from its include folder, or None outside them."""
    for folder in INCLUDE_DIRS:
        if path.startswith(folder + "/"):
            return path[len(folder) + 1:]
    return None


def tree_of(path):
    return path.split("/", 1)[0]


def judge(rel, target, name, rules):
    """The fault of `rel` including `target` (written `name`), or None."""
    src, dst = tree_of(rel), tree_of(target)
    if src == "pattern":
        layer = unit_of(rel[len("pattern/"):], PATTERN_MAIN)
        if dst != "pattern":
            return f"the core may not include \"{name}\" ({target})"
        to = unit_of(target[len("pattern/"):], PATTERN_MAIN)
        if to != layer and to not in rules.layers.get(layer, []):
            return f"{layer}/ may not include \"{name}\" ({to}/)"
        return None
    if dst == src:
        if src == "tools":
            group = unit_of(rel[len("tools/"):], TOOLS_MAIN)
            to = unit_of(target[len("tools/"):], TOOLS_MAIN)
            if to != group and to not in rules.groups.get(group, []):
                return f"{group}/ may not include \"{name}\" ({to}/)"
        return None
    allowed = rules.front.get(src, [])
    if dst == "pattern":
        if "pattern" not in allowed:
            return f"{src}/ may not include the core's \"{name}\""
        if target not in rules.public and target not in rules.public_to.get(src, ()):
            return f"{src}/ may not include \"{name}\" ({target}), which the core keeps private"
        return None
    if not any(target.startswith(folder + "/") for folder in allowed):
        return f"{src}/ may not include \"{name}\" ({target})"
    return None


def check(root):
    faults = []
    includes = collect(root)
    files = set(includes)
    rules = read_rules(root, files, faults)
    if not acyclic(rules.layers):
        faults.append("the rules of pattern/ form a cycle")
    if not acyclic(rules.groups):
        faults.append("the rules of tools/ form a cycle")
    resolved = {}
    for rel in sorted(includes):
        src = tree_of(rel)
        resolved[rel] = []
        if src == "tests":
            continue
        if src == "pattern" and unit_of(rel[len("pattern/"):], PATTERN_MAIN) is None:
            faults.append(f"{rel}: in no layer")
            continue
        if src == "tools" and unit_of(rel[len("tools/"):], TOOLS_MAIN) is None:
            faults.append(f"{rel}: in no group")
            continue
        for name, angle in includes[rel]:
            target = resolve(root, rel, name, angle, files)
            shown = f"<{name}>" if angle else f"\"{name}\""
            if target is None:
                # Not ours: a system header, or what Qt writes into the build.
                if not angle and not (src != "pattern" and GENERATED.match(name)):
                    faults.append(f"{rel}: includes {shown}, which is no file of ours")
                continue
            if target not in files:
                faults.append(f"{rel}: includes {shown}, which lands on {target}, no source of ours")
                continue
            resolved[rel].append(target)
            spelling = spelled(target)
            if spelling is not None and (angle or spelling != name):
                faults.append(f"{rel}: includes {shown}, to be written \"{spelling}\"")
            fault = judge(rel, target, name, rules)
            if fault:
                faults.append(f"{rel}: {fault}")

    def reached(start):
        seen, todo = set(), list(resolved.get(start, []))
        while todo:
            t = todo.pop()
            if t not in seen:
                seen.add(t)
                todo.extend(resolved.get(t, []))
        return seen

    for rel in sorted(includes):
        if tree_of(rel) != "pattern":
            continue
        layer = unit_of(rel[len("pattern/"):], PATTERN_MAIN)
        banned = rules.never.get(layer, [])
        for t in sorted(reached(rel)) if banned else []:
            if unit_of(t[len("pattern/"):], PATTERN_MAIN) in banned:
                faults.append(f"{rel}: {layer}/ reaches \"{t[len('pattern/'):]}\" through its includes")
    public = rules.public.union(*rules.public_to.values())
    for header in sorted(public):
        for t in sorted(reached(header) & rules.never_public):
            faults.append(f"{header}: a public header, reaches \"{t[len('pattern/'):]}\", "
                          "which is never public")
    # The writers velmora-render shares with the page are compiled to
    # WebAssembly, where there is no Qt: a Qt header reached from one of them
    # would break only the web build, so it is caught here.
    lines = read_lines(root, WRITERS, faults, "the list of the writers free of Qt")
    for source in sorted(set(WRITER_SOURCE.findall("\n".join(lines or [])))):
        start = "tools/" + source
        if start not in files:
            faults.append(f"{WRITERS}: names {start}, no source of ours")
            continue
        # Each file reached, with the chain of includes that reaches it.
        chains, todo = {start: [start]}, [start]
        while todo:
            t = todo.pop(0)
            for name, angle in includes.get(t, []):
                target = resolve(root, t, name, angle, files)
                if target is None and QT_HEADER.match(name):
                    faults.append(f"{start}: a writer free of Qt, reaches <{name}> through "
                                  + " -> ".join(chains[t]))
                elif target in files and target not in chains:
                    chains[target] = chains[t] + [target]
                    todo.append(target)
    return faults


# (file, line put first or None to remove the file, what the fault says or
# None when the tree must stay clean). The fault must name the file.
PLANTS = [
    # A layer running up, however the include is written.
    ("pattern/base/color.h", '#include "model/parameters.h"', "base/ may not include"),
    ("pattern/base/color.h", "#include <render/redraw.h>", "base/ may not include"),
    ("pattern/base/color.h", "#include <render/redraw.h>", 'to be written "render/redraw.h"'),
    ("pattern/raster/shapes.h", '#include "../render/redraw.h"', "raster/ may not include"),
    ("pattern/raster/shapes.h", '#include "../render/redraw.h"', "to be written"),
    ("pattern/raster/simd/dispatch.cpp", '#include "../../render/redraw.h"', "raster/simd/ may not include"),
    ("pattern/base/error.h", '#include "../../tools/cli/render_info.h"', "the core may not include"),
    ("pattern/base/error.h", '#include "files/arguments.h"', "the core may not include"),
    ("pattern/export/svg.cpp", '#include "picture/drawing.h"', "reaches"),
    ("pattern/raster/simd/dispatch.cpp", '#include "raster/simd/gone.h"', "no file"),
    ("pattern/base/color.h", '#include "../README.md"', "no source of ours"),
    ("pattern/threads/threads.h", "// May include: render/.", "form a cycle"),
    ("pattern/export/export.h", "// May include: base/, pictures/.", "no layer"),
    ("pattern/threads/threads.h", None, "missing"),
    # The groups of tools/.
    ("tools/files/progress.cpp", '#include "cli/render_info.h"', "files/ may not include"),
    ("tools/encoders/animation.h", '#include "../cli/render_options.h"', "encoders/ may not include"),
    ("tools/encoders/animation.h", '#include "files/gone.h"', "no file"),
    ("tools/cli/render_info.cpp", '#include "render_info.h"', "to be written"),
    ("tools/files/output_files.h", "// May include: encoders/.", "form a cycle"),
    ("tools/encoders/animation.h", None, "missing"),
    # The writers shared with the page stay free of Qt.
    ("tools/encoders/hole_lists.cpp", "#include <QByteArray>", "free of Qt, reaches <QByteArray>"),
    ("tools/encoders/view_png.h", '#include "files/arguments.h"', "reaches <QByteArray> through"),
    ("tools/writers.cmake", None, "missing"),
    # The core's public face.
    ("window/clipboard.h", '#include "raster/simd/levels_p.h"', "keeps private"),
    ("window/paintbox.cpp", '#include "../pattern/raster/simd/disc_masks.h"', "keeps private"),
    ("web/velmora_web.cpp", "#include <raster/simd/disc_masks.h>", "keeps private"),
    ("web/velmora_web.cpp", '#include "raster/simd/band_level.inc"', "keeps private"),
    ("tools/cli/render_info.cpp", '#include "raster/simd/levels_p.h"', "keeps private"),
    ("tools/encoders/gif_writer.cpp", '#include "../../pattern/raster/coverage.h"', "keeps private"),
    ("bench/peers.cpp", '#include "raster/simd/levels_p.h"', "keeps private"),
    ("window/tform1.cpp", '#include "model/lattice_walk.h"', "keeps private"),
    ("bench/velmora_bench.cpp", '#include "picture/drawing.h"', "keeps private"),
    ("bench/velmora_bench.cpp", '#include "raster/coverage.h"', "keeps private"),
    ("pattern/render/redraw.h", '#include "raster/simd/disc_masks.h"', "never public"),
    ("pattern/raster/simd/simd.h", "// Public: raster/simd/levels_p.h.", "never public"),
    ("pattern/model/model.h", "// Public: model/gone.h.", "no header of model/"),
    ("pattern/model/model.h", "// Public: picture/drawing.h.", "no header of model/"),
    ("pattern/model/model.h", "// Public to test/: model/lattice_walk.h.", "no front end"),
    ("pattern/render/render.h", None, "missing"),
    # The numbers sit above the redraw and below every front end.
    ("pattern/render/redraw.h", '#include "numbers/moire.h"', "render/ may not include"),
    ("pattern/numbers/moire.cpp", '#include "export/svg.h"', "numbers/ may not include"),
    ("pattern/numbers/render_info.h", '#include "../../tools/cli/render_info.h"', "the core may not include"),
    ("web/velmora_web.cpp", '#include "numbers/numbers.h"', "keeps private"),
    ("pattern/numbers/numbers.h", None, "missing"),
    # The front ends among themselves.
    ("web/velmora_web.cpp", '#include "tform1.h"', "web/ may not include"),
    ("window/hints.cpp", '#include "cli/render_info.h"', "window/ may not include"),
    ("tools/cli/render_info.cpp", '#include "support/playback.h"', "tools/ may not include"),
    ("window/hints.cpp", '#include "../bench/peers.h"', "window/ may not include"),
    ("web/CMakeLists.txt", "# May include: pattern/, windows/.", "no other folder"),
    ("bench/CMakeLists.txt", None, "missing"),
    # What is not ours stays unjudged.
    ("pattern/base/color.h", "#include <vector>", None),
    ("window/hints.cpp", "#include <QtWidgets/QWidget>", None),
    ("pattern/base/color.h", "#include <error.h>", None),
]


def self_test(root):
    """Plants each fault in a copy of the sources and expects it found, and
    the tree itself clean."""
    status = 0
    with tempfile.TemporaryDirectory() as tmp:
        for tree in SOURCE_DIRS:
            shutil.copytree(os.path.join(root, tree), os.path.join(tmp, tree))
        for path, line, expected in PLANTS:
            target = os.path.join(tmp, path)
            with open(target, encoding="utf-8") as f:
                text = f.read()
            if line is None:
                os.remove(target)
            else:
                with open(target, "w", encoding="utf-8") as f:
                    f.write(line + "\n" + text)
            faults = check(tmp)
            with open(target, "w", encoding="utf-8") as f:
                f.write(text)
            what = f"{line} in {path}" if line else f"removing {path}"
            if expected is None:
                if faults:
                    print(f"self-test: {what} was reported: {faults[0]}")
                    status = 1
            elif not any(expected in fault and (path in fault or "cycle" in fault) for fault in faults):
                print(f"self-test: {what} was not reported as '{expected}'")
                status = 1
    for fault in check(root):
        print(f"self-test: the tree itself breaks the rules: {fault}")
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
