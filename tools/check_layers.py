#!/usr/bin/env python3
"""Fails when the subsystem folders of a source tree include each other in a circle.

usage: check_layers.py TREE [--allow FILE]

TREE's immediate subfolders are its subsystems (a deeper folder belongs to the subsystem above it).
An #include "x/..." in a file of subsystem a, where x is another subsystem, is the edge a -> x.
Includes of one name only ("embed.h") are the folder's own or shared files and make no edge.

FILE lists edges known today to close a circle, one "a -> b" a line ('#' starts a comment): they are
left out of the graph, so a new circle still fails while the listed ones wait to be removed. A listed
edge that no longer occurs, or no longer closes a circle, is named so that it can go from the list.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_EXT = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")


def subsystems(tree):
    return sorted(d for d in os.listdir(tree) if os.path.isdir(os.path.join(tree, d)) and not d.startswith("."))


def include_edges(tree):
    """{(a, b): [file:line, ...]} for every include of subsystem b in subsystem a."""
    names = set(subsystems(tree))
    edges = {}
    for sub in sorted(names):
        for folder, dirs, files in os.walk(os.path.join(tree, sub)):
            dirs.sort()
            for f in sorted(files):
                if not f.endswith(SOURCE_EXT):
                    continue
                path = os.path.join(folder, f)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    for n, line in enumerate(fh, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1).split("/")
                        if len(target) < 2 or target[0] not in names or target[0] == sub:
                            continue
                        # A same-named folder beside the file is the file's own, not the subsystem.
                        if os.path.exists(os.path.join(folder, m.group(1))):
                            continue
                        rel = os.path.relpath(path, tree)
                        edges.setdefault((sub, target[0]), []).append(f"{rel}:{n}")
    return edges


def read_allow(path):
    allow = set()
    with open(path, encoding="utf-8") as fh:
        for n, line in enumerate(fh, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = [p.strip() for p in line.split("->")]
            if len(parts) != 2 or not all(parts):
                sys.exit(f"check_layers: {path}:{n}: not an edge \"a -> b\": {line}")
            allow.add(tuple(parts))
    return allow


def circles(nodes, edges):
    """The strongly connected components of more than one folder (Tarjan), each sorted."""
    succ = {v: sorted(b for (a, b) in edges if a == v) for v in nodes}
    index, low, on, stack, out = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in succ[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    for v in nodes:
        if v not in index:
            visit(v)
    return sorted(out)


def main():
    ap = argparse.ArgumentParser(description="Fails on an include circle between subsystem folders.")
    ap.add_argument("tree")
    ap.add_argument("--allow", help="file of known circle edges, one \"a -> b\" a line")
    args = ap.parse_args()
    if not os.path.isdir(args.tree):
        sys.exit(f"check_layers: {args.tree}: no such folder")
    nodes = subsystems(args.tree)
    edges = include_edges(args.tree)
    allow = read_allow(args.allow) if args.allow else set()
    kept = {e: w for e, w in edges.items() if e not in allow}
    found = circles(nodes, kept)
    for comp in found:
        print(f"check_layers: {args.tree}: the folders {', '.join(comp)} include each other in a circle:")
        for (a, b), where in sorted(kept.items()):
            if a in comp and b in comp:
                print(f"  {a} -> {b}: {', '.join(where[:3])}{' ...' if len(where) > 3 else ''}")
    # A listed edge that is gone, or whose circle is broken, should leave the list.
    full = circles(nodes, edges)
    for a, b in sorted(allow):
        if (a, b) not in edges:
            print(f"check_layers: {args.allow}: {a} -> {b} no longer occurs; take it off the list")
        elif not any(a in c and b in c for c in full):
            print(f"check_layers: {args.allow}: {a} -> {b} closes no circle any more; take it off the list")
    if found:
        return 1
    print(f"check_layers: {args.tree}: no include circle between {len(nodes)} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
