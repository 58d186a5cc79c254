#!/usr/bin/env python3
"""Holds a manual page to what its program's --help says.

Every option of the help has an entry under OPTIONS whose tag is the
option as the help writes it ("--size WxH", "-h, --help"), no entry names
an option the help lacks, the synopsis names every option, and each
"(default X)" of the help is said in the option's entry. The page has the
sections ENVIRONMENT and EXIT STATUS; where the help lists keys, a KEYS
section with each of them; the environment variables and exit statuses the
help names are in their sections.

Usage: check_man_page.py PROGRAM PAGE     (PROGRAM is run with --help)
       check_man_page.py --self-test PROGRAM PAGE
                                          (faults planted in a copy of PAGE
                                           are found)
Exits 1 and names every disagreement.
"""
import os
import re
import subprocess
import sys
import tempfile

OPTION = re.compile(r"^  (?:-(\w), )?--([\w-]+)(?: <([^>]+)>)?(?:\s|$)")
DEFAULT = re.compile(r"\bdefault ([^),.]+)")
VARIABLE = re.compile(r"\b([A-Z][A-Z0-9]*_[A-Z0-9_]+|LANG|LANGUAGE|DISPLAY)\b")


def help_of(program):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["QT_QPA_PLATFORM"] = "xcb"
    run = subprocess.run([program, "--help"], capture_output=True, text=True, env=env, timeout=60)
    if run.returncode != 0:
        sys.exit(f"{program} --help: status {run.returncode}: {run.stderr.strip()}")
    return run.stdout


def help_options(text):
    """{tag: description} in the order of the help."""
    options, current = {}, None
    for line in text.splitlines():
        m = OPTION.match(line)
        if m:
            short, name, value = m.groups()
            current = (f"-{short}, " if short else "") + f"--{name}" + (f" {value}" if value else "")
            options[current] = line[m.end():].strip()
        elif current and line.startswith("    ") and line.strip():
            options[current] += " " + line.strip()
        else:
            current = None
    return options


def block(text, heading):
    """The lines after a help line that is `heading`, up to a blank line."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.strip() == heading:
            out = []
            for follow in lines[i + 1:]:
                if not follow.strip():
                    break
                out.append(follow)
            return out
    return []


def plain(line):
    """A roff line as it reads: macros of alternating fonts join their
    words, the others keep the spaces; escapes of dashes become dashes."""
    line = line.replace("\\-", "-").replace("\\(em", "-")
    line = re.sub(r"\\f[BIRP]", "", line)
    if not line.startswith("."):
        return line
    macro, _, rest = line.partition(" ")
    words = re.findall(r'"([^"]*)"|(\S+)', rest)
    words = [a if a or not b else b for a, b in words]
    if macro in (".BR", ".BI", ".RB", ".IR", ".RI", ".IB"):
        return "".join(words)
    if macro in (".B", ".I", ".SM"):
        return " ".join(words)
    return ""


def sections(page):
    """{section name: its lines}."""
    out, name = {}, None
    for line in page.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            out[name] = []
        elif name:
            out[name].append(line)
    return out


def entries(lines):
    """The .TP entries of a section: [(tag, body text)]."""
    out, i = [], 0
    while i < len(lines):
        if lines[i].startswith(".TP") and i + 1 < len(lines):
            tag = plain(lines[i + 1]).strip()
            body = []
            j = i + 2
            while j < len(lines) and not lines[j].startswith((".TP", ".SH", ".PP")):
                body.append(plain(lines[j]))
                j += 1
            out.append((tag, " ".join(" ".join(body).split())))
            i = j
        else:
            i += 1
    return out


def check(help_text, page):
    faults = []
    options = help_options(help_text)
    if not options:
        return ["the help lists no options"]
    secs = sections(page)
    for needed in ("SYNOPSIS", "OPTIONS", "ENVIRONMENT", "EXIT STATUS"):
        if needed not in secs:
            faults.append(f"no {needed} section")
    listed = dict(entries(secs.get("OPTIONS", [])))
    synopsis = " ".join(plain(l) for l in secs.get("SYNOPSIS", []))
    for tag, description in options.items():
        if tag not in listed:
            faults.append(f"OPTIONS has no entry '{tag}' (the help's)")
            continue
        for value in DEFAULT.findall(description):
            if f"default {value}" not in listed[tag]:
                faults.append(f"'{tag}': the help says 'default {value}', the page does not")
        long_name = "--" + tag.split("--", 1)[1].split(" ", 1)[0]
        if long_name not in synopsis:
            faults.append(f"the synopsis does not name {long_name}")
    for tag in listed:
        if tag not in options:
            faults.append(f"OPTIONS has '{tag}', which the help does not have")
    keys = block(help_text, "Keys (on the focused scroll bar):")
    if keys:
        tags = [t for t, _ in entries(secs.get("KEYS", []))]
        if "KEYS" not in secs:
            faults.append("no KEYS section, though the help lists keys")
        for line in keys:
            m = re.match(r"^  (\S.*?)\s{2,}", line)
            if m and m.group(1) not in tags:
                faults.append(f"KEYS has no entry '{m.group(1)}' (the help's)")
    environment = " ".join(plain(l) for l in secs.get("ENVIRONMENT", []))
    for variable in sorted(set(VARIABLE.findall(" ".join(block(help_text, "Environment:"))))):
        if variable not in environment:
            faults.append(f"ENVIRONMENT does not name {variable} (the help does)")
    status_tags = [t for t, _ in entries(secs.get("EXIT STATUS", []))]
    statuses = set(re.findall(r"^  (\d+)  ", "\n".join(block(help_text, "Exit status:")), re.M))
    statuses |= set(re.findall(r"\b(\d+) when\b", " ".join(help_text.split())))
    if not statuses:
        faults.append("the help gives no exit status")
    for status in sorted(statuses):
        if status not in status_tags:
            faults.append(f"EXIT STATUS has no entry {status} (the help's)")
    return faults


def self_test(help_text, page):
    """Each planted fault must be found; the page as it is must pass."""
    if check(help_text, page):
        return ["the page itself does not pass"]
    options = help_options(help_text)
    first = next(iter(options))
    flag = first.split("--", 1)[1].split(" ")[0]
    plants = {
        "an option's entry gone": re.sub(r"\.TP\n[^\n]*\\-\\-" + re.escape(flag.replace("-", "\\-")) + r"\b[^\n]*\n",
                                         ".TP\n.B \\-\\-gone\n", page, count=1),
        "the EXIT STATUS section renamed": page.replace(".SH EXIT STATUS", ".SH STATUS"),
        "the ENVIRONMENT section renamed": page.replace(".SH ENVIRONMENT", ".SH VARIABLES"),
        "a status gone": re.sub(r"\.TP\n\.B [0-9]+\n", "", page, count=1),
    }
    defaults = [(t, d) for t, d in options.items() if DEFAULT.search(d)]
    if defaults:
        value = DEFAULT.search(defaults[0][1]).group(1)
        plants["a default changed"] = page.replace(f"default {value}", "default 999", 1)
    if ".SH KEYS" in page:
        plants["the KEYS section gone"] = page.replace(".SH KEYS", ".SH KEYBOARD")
    found = []
    for name, planted in plants.items():
        if planted == page:
            found.append(f"planting '{name}' changed nothing")
        elif not check(help_text, planted):
            found.append(f"'{name}' is not found")
    return found


def main(argv):
    test = argv[1:2] == ["--self-test"]
    args = argv[2:] if test else argv[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    program, page_path = args
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    help_text = help_of(program)
    faults = self_test(help_text, page) if test else check(help_text, page)
    for fault in faults:
        print(f"{page_path}: {fault}")
    print(f"{os.path.basename(page_path)}: {len(faults)} fault(s)" + (" in the self-test" if test else ""))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
