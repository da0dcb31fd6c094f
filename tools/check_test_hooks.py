#!/usr/bin/env python3
"""Fails when a test assigns a hook or service that the engine's own start-up installs.

usage: check_test_hooks.py SRC TESTS [--allow FILE]

The hooks are found in SRC (the engine's sources): a hook is a function pointer at namespace scope
(`void (*hr_frame_hook)()`, `inline ki_tape_fn ki_tape_maker`) or a function-pointer field of a
global table (`runtime_hooks.host_poll`, where runtime_hooks is a struct holding function pointers).
Of those, the ones that code under SRC assigns are set by the engine's installers; a test gets them
by calling the same installer, so a test under TESTS that assigns one (a spy, a stand-in, or putting
a saved value back) plants what the shipped program never runs. Assigning a whole table
(`save_svc = kept;`) assigns each of its installed fields.

FILE lists the assignments not converted yet, one "path hook  # why" a line, path relative to
TESTS and the hook as in `runtime_hooks.host_poll` or `vga_read8`; a line covers every assignment
of that hook in that file, and a line naming a table (`save_svc`) every assignment of the table or
one of its fields there. A reason after '#' is required. A listed assignment that no longer occurs
is named so that it can go from the list.
"""
import argparse
import os
import re
import sys

SOURCE_EXT = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
IDENT = r"[A-Za-z_]\w*"
# A function-pointer type alias: using x_fn = int (*)(...); or typedef int (*x_fn)(...);
ALIAS_USING = re.compile(rf"\busing\s+({IDENT})\s*=\s*[^;]*\(\s*\*\s*\)\s*\(")
ALIAS_TYPEDEF = re.compile(rf"\btypedef\s+[^;]*\(\s*\*\s*({IDENT})\s*\)\s*\(")
# A declarator "(*name)(" of a function pointer.
FNPTR_DECL = re.compile(rf"\(\s*\*\s*({IDENT})\s*\)\s*\(")
STRUCT_HEAD = re.compile(rf"^\s*struct\s+({IDENT})\s*(?:final\s*)?\{{")
NAMESPACE_HEAD = re.compile(rf"^\s*namespace\s+({IDENT})\s*\{{")
# A global of a given type: [extern|inline|static] [const] TYPE name [= ...|{...}];
GLOBAL_DECL = r"^\s*(?:(?:extern|inline|static|constinit)\s+)*{type}\s+({ident})\s*(?:=|\{{|;)"


COMMENT_OR_LITERAL = re.compile(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*'", re.S)


def strip_comments(text):
    """The text with // and /* */ comments and string and character literals blanked, lines kept."""
    def blank(m):
        t = m.group(0)
        if t.startswith("/"):
            return re.sub(r"[^\n]", " ", t) if t.startswith("/*") else ""
        return t[0] + " " * (len(t) - 2) + t[-1]
    return COMMENT_OR_LITERAL.sub(blank, text)


def sources(tree):
    for folder, dirs, files in os.walk(tree):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(SOURCE_EXT):
                path = os.path.join(folder, f)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    yield path, strip_comments(fh.read())


def depth_scan(text):
    """(line, depth at the line's start, names of the enclosing namespaces) for every line."""
    depth, stack, rows = 0, [], []
    for line in text.split("\n"):
        ns = [name for name, d in stack]
        rows.append((line, depth, ns))
        m = NAMESPACE_HEAD.match(line)
        for ch in line:
            if ch == "{":
                depth += 1
                if m:
                    stack.append((m.group(1), depth))
                    m = None
            elif ch == "}":
                while stack and stack[-1][1] >= depth:
                    stack.pop()
                depth -= 1
    return rows


NULL_VALUE = re.compile(r"^\s*(?:nullptr|NULL|0|\{\s*\}|\{\s*nullptr\s*\})?\s*;?\s*$")


def initial_value(line, name):
    """What the declaration of name on this line sets it to ("" when nothing)."""
    m = re.search(rf"\b{name}\s*\)?(?:\s*\([^)]*\))?\s*(=|\{{)(.*)$", line)
    if not m:
        return ""
    value = m.group(2).rstrip()
    if m.group(1) == "{":
        value = value.rsplit("}", 1)[0]
    return "" if NULL_VALUE.match(value) else value.strip()


def find_hooks(src):
    """The hooks declared in the engine's sources: ({table: {field, ...}}, {pointer, ...}, {hook: where})
    with, in the last, the hooks whose declaration gives them the engine's own value."""
    files = list(sources(src))
    aliases = set()
    for _, text in files:
        aliases |= set(ALIAS_USING.findall(text)) | set(ALIAS_TYPEDEF.findall(text))
    alias_alt = "|".join(sorted(aliases)) or "(?!)"
    alias_member = re.compile(rf"^\s*(?:const\s+)?(?:{alias_alt})\s+({IDENT})\s*[;={{]")

    # Struct types holding function pointers: their pointer fields, and those with a default.
    table_types = {}
    for _, text in files:
        rows = depth_scan(text)
        for k, (line, depth, _) in enumerate(rows):
            m = STRUCT_HEAD.match(line)
            if not m:
                continue
            fields, preset, inner = set(), set(), depth + 1
            for body, d, _ in rows[k + 1:]:
                if d < inner or (d == inner and body.strip().startswith("}")):
                    break
                if d != inner:
                    continue
                names = FNPTR_DECL.findall(body)
                a = alias_member.match(body)
                if a:
                    names.append(a.group(1))
                for name in names:
                    fields.add(name)
                    if initial_value(body.split("(*", 1)[-1] if "(*" in body else body, name):
                        preset.add(name)
            if fields:
                table_types[m.group(1)] = (fields, preset)

    tables, pointers, preset = {}, set(), {}
    type_alt = "|".join(sorted(table_types)) or "(?!)"
    table_decl = re.compile(GLOBAL_DECL.format(type=f"({type_alt})", ident=IDENT))
    pointer_decl = re.compile(rf"^\s*(?:(?:extern|inline|static|constinit)\s+)*[\w:<>\s\*&]+?\(\s*\*\s*({IDENT})\s*\)\s*\(")
    alias_decl = re.compile(rf"^\s*(?:(?:extern|inline|static|constinit)\s+)+(?:{alias_alt})\s+({IDENT})\s*[;={{]")
    for path, text in files:
        rel = os.path.relpath(path, src)
        for n, (line, depth, ns) in enumerate(depth_scan(text), 1):
            # Namespace scope only: the depth is that of the enclosing namespaces.
            if depth != len(ns) or line.strip().startswith(("using ", "typedef ", "return ", "#")):
                continue
            prefix = "".join(x + "::" for x in ns)
            m = table_decl.match(line)
            if m:
                fields, defaults = table_types[m.group(1)]
                name = prefix + m.group(2)
                tables[name] = fields
                given = fields if initial_value(line, m.group(2)) else defaults
                for f in given:
                    preset.setdefault(f"{name}.{f}", f"{rel}:{n}")
                continue
            m = pointer_decl.match(line)
            if m and "=" not in line.split("(*", 1)[0]:
                name = m.group(1)
            else:
                m = alias_decl.match(line)
                if not m:
                    continue
                name = m.group(1)
            pointers.add(prefix + name)
            rest = line.split(name, 1)[1]
            # Past the pointer's parameter list, if any: "(*p)(int a) = f;".
            if rest.lstrip().startswith(")"):
                rest = rest.split(")", 1)[1]
                if rest.lstrip().startswith("("):
                    level = 0
                    for i, ch in enumerate(rest):
                        level += ch == "("
                        level -= ch == ")"
                        if level == 0 and ch == ")":
                            rest = rest[i + 1:]
                            break
            v = re.match(r"^\s*(?:=|\{)(.*)$", rest)
            if v and not NULL_VALUE.match(v.group(1).rstrip().rstrip("}")):
                preset.setdefault(prefix + name, f"{rel}:{n}")
    return tables, pointers, preset


def assignments(text, tables, pointers, skip_declarations):
    """[(line number, hook)] for every assignment of a hook in the text."""
    names = sorted(set(tables) | pointers, key=len, reverse=True)
    if not names:
        return []
    short = {}
    for full in names:
        # A hook in a namespace may be named with or without it (inside the namespace, or after a using).
        short.setdefault(full, full)
        short.setdefault(full.split("::")[-1], full)
    alt = "|".join(re.escape(n) for n in sorted(short, key=len, reverse=True))
    hook = rf"(?:::)?(?:{IDENT}::)*?({alt})\s*(?:\.\s*({IDENT}))?"
    pat = re.compile(rf"(?<![\w.>:]){hook}\s*=(?!=)")
    # Writes through a call: std::exchange(h, f), std::swap(h, g) (either side), std::memset(&h, ...).
    call = re.compile(rf"\b(?:std::)?(?:(?:exchange|swap|memcpy|memmove|memset)\s*\(\s*&?\s*|swap\s*\([^,;]*,\s*&?\s*)"
                      rf"(?<![\w.>:]){hook}\s*[,)]")
    found = []
    for n, line in enumerate(text.split("\n"), 1):
        hits = [(m, True) for m in pat.finditer(line)] + [(m, False) for m in call.finditer(line)]
        for m, plain in hits:
            full = short[m.group(1)]
            before = line[:m.start(1)].rstrip()
            # A declaration with its initializer ("inline void (*p)() = nullptr;", "x_fn p = f;") sets
            # no installed value; nor does a local of the same name declared here.
            if plain and skip_declarations and re.search(rf"(?:\b{IDENT}|[\*&>])$", before) and not before.endswith(
                    ("return", "else", "do")):
                continue
            if plain and m.start() > 0 and line[m.start() - 1] == "*":
                continue
            field = m.group(2)
            if full in tables:
                if field is None:
                    found.append((n, full))
                elif field in tables[full]:
                    found.append((n, f"{full}.{field}"))
            elif field is None:
                found.append((n, full))
    return found


def read_allow(path):
    allow = {}
    with open(path, encoding="utf-8") as fh:
        for n, raw in enumerate(fh, 1):
            line, _, why = raw.partition("#")
            line = line.strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) != 2 or not why.strip():
                sys.exit(f"check_test_hooks: {path}:{n}: not \"path hook  # why\": {raw.strip()}")
            allow[tuple(parts)] = n
    return allow


def main():
    ap = argparse.ArgumentParser(description="Fails when a test assigns a hook the engine's installers set.")
    ap.add_argument("src")
    ap.add_argument("tests")
    ap.add_argument("--allow", help="file of assignments not converted yet, one \"path hook  # why\" a line")
    ap.add_argument("--list", action="store_true", help="print the installed hooks and where src sets them")
    args = ap.parse_args()
    for d in (args.src, args.tests):
        if not os.path.isdir(d):
            sys.exit(f"check_test_hooks: {d}: no such folder")
    tables, pointers, preset = find_hooks(args.src)

    # The installed hooks: those the engine's own code assigns, in an installer or where it declares them.
    installed = dict(preset)
    for path, text in sources(args.src):
        for n, hook in assignments(text, tables, pointers, True):
            installed.setdefault(hook, f"{os.path.relpath(path, args.src)}:{n}")
    if args.list:
        for hook, where in sorted(installed.items()):
            print(f"{hook}  {where}")

    allow = read_allow(args.allow) if args.allow else {}
    seen, bad = set(), []
    for path, text in sources(args.tests):
        rel = os.path.relpath(path, args.tests)
        for n, hook in assignments(text, tables, pointers, True):
            # A whole table assigned assigns each of its installed fields.
            hit = sorted(h for h in installed if h == hook or h.startswith(hook + "."))
            if not hit:
                continue
            # A line naming a table covers each of its fields; one naming a field, that field.
            keys = [(rel, hook), (rel, hook.split(".", 1)[0])]
            key = next((k for k in keys if k in allow), None)
            if key:
                seen.add(key)
            else:
                what = hook if hook in installed else f"{hook} (the whole table)"
                bad.append(f"{rel}:{n}: assigns {what}, installed at {installed[hit[0]]}")
    for line in bad:
        print(f"check_test_hooks: {line}")
    for (rel, hook), n in sorted(allow.items(), key=lambda kv: kv[1]):
        if (rel, hook) not in seen:
            print(f"check_test_hooks: {args.allow}:{n}: {rel} no longer assigns {hook}; take it off the list")
    if bad:
        print(f"check_test_hooks: a test plants {len(bad)} hook(s) the engine's installers set; "
              "call the installer instead")
        return 1
    print(f"check_test_hooks: {args.tests}: no test assigns one of the {len(installed)} installed hooks")
    return 0


if __name__ == "__main__":
    sys.exit(main())
