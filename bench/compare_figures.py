#!/usr/bin/env python3
"""Joins two summaries written by bench/rerun_all.sh figure by figure.

    bench/compare_figures.py BEFORE/summary.md AFTER/summary.md > table.md

One row per (section, what) of either summary, in the order of the first
one, then the rows only the second has; where both values are a number
(with the same unit), after / before beside them.
"""
import re
import sys

NUMBER = re.compile(r"^\s*(-?[0-9][0-9,]*(?:\.[0-9]+)?)\s*([^\d\s].*)?$")


def rows(path):
    table = {}
    order = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.rstrip("\n").strip().strip("|").split("|")]
            if len(cells) < 3 or cells[0] in ("Section", "---") or set(cells[0]) <= {"-"}:
                continue
            key = (cells[0], cells[1])
            if key not in table:
                order.append(key)
            table[key] = " | ".join(cells[2:])
    return table, order


def ratio(before, after):
    a, b = NUMBER.match(before), NUMBER.match(after)
    if not a or not b or (a.group(2) or "") != (b.group(2) or ""):
        return ""
    x, y = float(a.group(1).replace(",", "")), float(b.group(1).replace(",", ""))
    return f"{y / x:.2f}" if x != 0 else ""


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: compare_figures.py BEFORE/summary.md AFTER/summary.md")
    before, order = rows(sys.argv[1])
    after, later = rows(sys.argv[2])
    keys = order + [k for k in later if k not in before]
    print("| Section | What | Before | After | After / before |")
    print("|---|---|---|---|---|")
    for key in keys:
        b, a = before.get(key, "(not run)"), after.get(key, "(not run)")
        print(f"| {key[0]} | {key[1]} | {b} | {a} | {ratio(b, a)} |")


if __name__ == "__main__":
    main()
