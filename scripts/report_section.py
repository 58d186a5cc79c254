"""One section of a report (BENCHMARKS.md) between its two marker lines,
rewritten by the benchmark that measures it and left alone by the others."""
import os


def replace_section(report, begin, end, block):
    """Puts `block` (its markers included) where the section stood, or at the
    end of the report when it has none yet."""
    text = open(report, encoding="utf-8").read() if os.path.exists(report) else ""
    if begin in text:
        text = text[:text.index(begin)] + block + text[text.index(end) + len(end):]
    else:
        text = text.rstrip("\n") + "\n\n" + block + "\n"
    with open(report, "w", encoding="utf-8") as f:
        f.write(text)
