#!/usr/bin/env python3
"""Fails when an object of a lower layer refers to a symbol that only a higher layer defines.

usage: check_layer_calls.py LIST [--allow FILE] [--stamp FILE] [--nm NM]

LIST names the layers bottom to top, one a line: "name=obj;obj;..." (the build writes it from the
objects of each folder's library). A symbol an object leaves undefined is an upward call when a
layer above the object's defines it and neither the object's layer nor one below does; symbols no
layer defines (the C++ library, SDL, ...) are not the layers' business.

FILE lists upward calls known today, one "a -> b: name" a line ('#' starts a comment): layer a may
refer to the function or variable `name` (without its parameter list) of layer b. A listed call
that no longer occurs is named so that it can go from the list. With --stamp the file is written
(touched) when the check passes, so a build runs it again only when an object changes.
"""
import argparse
import os
import re
import subprocess
import sys

GLOBAL_DEFINED = set("TDBRVWGSui")


def read_list(path):
    layers = []
    with open(path, encoding="utf-8") as fh:
        for n, line in enumerate(fh, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, sep, objs = line.partition("=")
            if not sep or not re.fullmatch(r"[a-z_]+", name):
                sys.exit(f"check_layer_calls: {path}:{n}: not \"layer=obj;obj;...\"")
            # A target's objects include its precompiled header (cmake_pch.hxx.gch) when the build
            # precompiles one: that is no object file and defines nothing.
            layers.append((name, [o for o in objs.split(";") if o and not o.endswith((".gch", ".pch"))]))
    return layers


def read_allow(path, names):
    allow = {}
    with open(path, encoding="utf-8") as fh:
        for n, line in enumerate(fh, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"([a-z_]+)\s*->\s*([a-z_]+)\s*:\s*(\S+)", line)
            if not m or m.group(1) not in names or m.group(2) not in names:
                sys.exit(f"check_layer_calls: {path}:{n}: not \"lower -> higher: name\" of two layers: {line}")
            allow[(m.group(1), m.group(2), m.group(3))] = f"{path}:{n}"
    return allow


def symbols(nm, objs):
    """{obj: (defined globals, undefined)} by mangled name, from one nm run over the objects."""
    out = {o: (set(), set()) for o in objs}
    if not objs:
        return out
    run = subprocess.run([nm, "-A", "--format=posix"] + objs, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"check_layer_calls: {nm} failed: {run.stderr.strip()}")
    for line in run.stdout.splitlines():
        obj, _, rest = line.partition(": ")
        parts = rest.split()
        if obj not in out or len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        # A weak reference ("w", "v") is a call too: it links without the higher folder only to
        # find the function missing at run time.
        if kind in ("U", "w", "v"):
            out[obj][1].add(name)
        elif kind in GLOBAL_DEFINED:
            out[obj][0].add(name)
    return out


def demangle(names):
    names = sorted(names)
    if not names:
        return {}
    run = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True, text=True)
    plain = run.stdout.splitlines() if run.returncode == 0 else names
    return dict(zip(names, plain if len(plain) == len(names) else names))


def bare(demangled):
    """`res_load0(unsigned short)` -> `res_load0`; `ns::f(int)` -> `ns::f`."""
    return demangled.split("(", 1)[0].strip()


def source_of(obj):
    """The source an object was made from: CMake's .../engine_rtl.dir/rtl/intro.cpp.o -> rtl/intro.cpp."""
    m = re.search(r"\.dir/(.+)\.o(bj)?$", obj)
    return os.path.normpath(m.group(1)) if m else obj


def main():
    ap = argparse.ArgumentParser(description="Fails on a call from a lower layer's object to a higher layer.")
    ap.add_argument("list")
    ap.add_argument("--allow")
    ap.add_argument("--stamp")
    ap.add_argument("--nm", default="nm")
    args = ap.parse_args()
    layers = read_list(args.list)
    names = [n for n, _ in layers]
    allow = read_allow(args.allow, names) if args.allow else {}
    level = {}
    syms = {}
    for i, (name, objs) in enumerate(layers):
        for o in objs:
            level[o] = i
        syms.update(symbols(args.nm, objs))
    # The lowest layer that defines each symbol.
    lowest = {}
    for o, (defs, _) in syms.items():
        for s in defs:
            if s not in lowest or level[o] < lowest[s]:
                lowest[s] = level[o]
    found = []  # (lower, higher, obj, mangled)
    for o, (_, undef) in syms.items():
        for s in undef:
            if s in lowest and lowest[s] > level[o]:
                found.append((level[o], lowest[s], o, s))
    plain = demangle({s for *_, s in found})
    used = set()
    bad = []
    for lo, hi, o, s in sorted(found, key=lambda f: (f[0], f[1], source_of(f[2]), plain[f[3]])):
        key = (names[lo], names[hi], bare(plain[s]))
        if key in allow:
            used.add(key)
            continue
        bad.append(f"  {source_of(o)} ({names[lo]}) calls {plain[s]} of {names[hi]}")
    for key, where in sorted(allow.items()):
        if key not in used:
            print(f"check_layer_calls: {where}: {key[0]} -> {key[1]}: {key[2]} no longer occurs; take it off the list")
    if bad:
        print(f"check_layer_calls: {len(bad)} call(s) from a lower layer to a higher one "
              "(reach it through the lower folder's service table, or move the function down):")
        print("\n".join(bad))
        return 1
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as fh:
            fh.write("ok\n")
    print(f"check_layer_calls: {len(syms)} objects of {len(layers)} layers call no layer above their own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
