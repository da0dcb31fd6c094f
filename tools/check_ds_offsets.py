#!/usr/bin/env python3
"""Finds data-segment offsets and routine addresses written as numbers, and second names of places.

Every place of the game's data segment has its name in src/core/ds_map.h (or, for the few the
launcher reads too, common/game_image.h). This check reads C++ sources and reports a number handed
to a data-segment accessor (dg_word, dg_set_far, dg_ptr ...), to an accessor that takes the data
segment's segment (host_read16(DGROUP_SEG, ...), xlat_rw(R.DS, ...) ...), or a DG_ constant
defined by a number. A constant defined as a place of the map and nothing more (X = ds::name,
ds::name.off, ds::name.at(2)) is a second name for the place: an alias belongs in the map, or
the code uses the map's name.

The data-segment helpers of src/core/host_mem.h (dg_byte, dg_s16, dg_set_word ...) are the one way
to a place's bytes: a host_read/host_write given the data segment's segment is reported, and so is
a signed cast around an unsigned helper (int16_t(dg_word(x)) is dg_s16(x)).

Every routine address the dispatcher knows is a row of src/stubs/routines.tsv, and the build names
each one rt::NATIVE (generated core/routine_addrs.h). A pair of hex numbers that is a row's segment
and offset is reported too (0000:0000 aside: a pair of zeros is most often just zeros), and so is a
segment constant declared with its offset constant (kWipeSeg = 0x0054, kWipeOff = 0x34BD).

usage: check_ds_offsets.py [--tests] DIR_OR_FILE...   exit 0 clean, 1 with findings (file:line: text)
  --tests  only routine addresses and the helpers (the tests' fixtures write data-segment offsets on purpose)
"""
import os
import re
import sys

MAPS = (os.path.join('core', 'ds_map.h'), 'game_image.h')
NUM = r'(?:0[xX][0-9A-Fa-f]+|[0-9]+)\b'
# Accessors whose first argument is a data-segment offset.
DG_CALL = re.compile(
    r'\b(dg_byte|dg_s8|dg_word|dg_s16|dg_dword|dg_s32|dg_far|dg_set_byte|dg_set_word|dg_set_dword|dg_set_far|'
    r'dg_ptr|dg_host)\s*\(\s*'
    r'(?:u?int16_t\s*\(\s*)?' + NUM)
# Accessors taking a segment, given the data segment's.
DS_SEG = r'(?:DGROUP_SEG|ds::DGROUP_PARA|game_image::DATA_SEG|R\.DS|dseg\(\s*\))'
SEG_CALL = re.compile(
    r'\b(host_addr|host_read8|host_read16|host_read32|host_write8|host_write16|host_write32|rb|rw|wb|ww|'
    r'xlat_rb|xlat_rw|xlat_wb|xlat_ww|far_make|lin_addr)\s*\(\s*' + DS_SEG + r'\s*,\s*(?:u?int16_t\s*\(\s*)?(?!0\b)' + NUM)
DG_CONST = re.compile(r'\bconstexpr\s+[\w:]+\s+DG_\w+\s*(?:=|\{)\s*' + NUM)
# A file's own constants defined by a number, and accessor calls whose offset starts with one.
CONSTEXPR = re.compile(r'\bconstexpr\s+(?:const\s+)?[\w:]+\s*&?\s+([^;]*);')
NUM_CONST = re.compile(r'\bconstexpr\s+(?:u?int(?:16|32)_t|unsigned|int)\s+([^;]*);')
DECLARATOR = re.compile(r'(?:^|,)\s*(\w+)\s*(?:=\s*|\{\s*)(' + NUM + r')\s*\}?\s*(?=,|$)')
# A declarator that only renames a place of the map.
PLACE_ALIAS = re.compile(r'^\s*(\w+)\s*(?:=\s*|\{\s*)(ds::\w+(?:\.off|\.at\(\s*' + NUM + r'\s*\))?)\s*\}?\s*$')
DG_NAMED = re.compile(
    r'\b(?:dg_byte|dg_s8|dg_word|dg_s16|dg_dword|dg_s32|dg_far|dg_set_byte|dg_set_word|dg_set_dword|dg_set_far|'
    r'dg_ptr|dg_host)\s*\(\s*'
    r'(?:u?int16_t\s*\(\s*)?(\w+)')
SEG_NAMED = re.compile(
    r'\b(?:host_addr|host_read8|host_read16|host_read32|host_write8|host_write16|host_write32|rb|rw|wb|ww|'
    r'xlat_rb|xlat_rw|xlat_wb|xlat_ww|far_make|lin_addr)\s*\(\s*' + DS_SEG + r'\s*,\s*(?:u?int16_t\s*\(\s*)?(\w+)')
# The helpers' own definitions.
HELPERS_HOME = os.path.join('core', 'host_mem.h')
DS_SEG_NAMED = r'(?:DGROUP_SEG|ds::DGROUP_PARA|game_image::DATA_SEG)'
HOST_RW = re.compile(r'\b(host_read8|host_read16|host_read32|host_write8|host_write16|host_write32)\s*\(\s*' + DS_SEG_NAMED + r'\s*,')
SIGNED_CAST = re.compile(r'(?<![\w:])(int8_t|int16_t|int32_t)\(\s*(dg_byte|dg_word|dg_dword|dg_far)\s*\(')
SIGNED_HELPER = {('int8_t', 'dg_byte'): 'dg_s8', ('int16_t', 'dg_word'): 'dg_s16', ('int32_t', 'dg_dword'): 'dg_s32',
                 ('int32_t', 'dg_far'): 'dg_s32'}
HELPER_FOR = {'host_read8': 'dg_byte', 'host_read16': 'dg_word', 'host_read32': 'dg_dword',
              'host_write8': 'dg_set_byte', 'host_write16': 'dg_set_word', 'host_write32': 'dg_set_dword'}
ROUTINES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'src', 'stubs', 'routines.tsv')
HEX_PAIR = re.compile(r'\b0[xX]([0-9A-Fa-f]{1,4})\s*,\s*0[xX]([0-9A-Fa-f]{1,4})\b')


def read_routines(path):
    rows = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            cols = line.split('\t')
            seg, off = cols[0].split(':')
            if (seg, off) != ('0000', '0000'):
                rows[(int(seg, 16), int(off, 16))] = cols[2]
    return rows


def strip(text):
    """Comments and string or character literals blanked, line breaks kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * (min(j, n) - i - 1) + (c if j < n else ''))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def declarators(body):
    """The declarators of a declaration, split at its top-level commas."""
    parts, depth, cur = [], 0, []
    for c in body:
        depth += c in '([{'
        depth -= c in ')]}'
        if c == ',' and depth == 0:
            parts.append(''.join(cur))
            cur = []
        else:
            cur.append(c)
    parts.append(''.join(cur))
    return parts


def seg_off_names(a, b):
    """True when a and b name a segment and an offset of one thing (kWipeSeg, kWipeOff; MAIN_SEG, MAIN_OFF)."""
    la, lb = a.lower(), b.lower()
    return la.endswith('seg') and lb.endswith('off') and la[:-3] == lb[:-3]


def check_routines(path, shown, routines):
    with open(path, encoding='utf-8', errors='replace') as f:
        text = strip(f.read())
    found = []
    for m in HEX_PAIR.finditer(text):
        native = routines.get((int(m.group(1), 16), int(m.group(2), 16)))
        if native:
            line = text.count('\n', 0, m.start()) + 1
            found.append((line, '%s is rt::%s' % (' '.join(m.group(0).split()), native)))
    # A routine's address as two named numbers: a segment constant and its offset constant.
    for m in NUM_CONST.finditer(text):
        decl = [(d.group(1), int(d.group(2), 16 if d.group(2)[1:2] in 'xX' else 10)) for d in DECLARATOR.finditer(m.group(1))]
        for (a, seg), (b, off) in zip(decl, decl[1:]):
            native = routines.get((seg, off)) if seg_off_names(a, b) else None
            if native:
                line = text.count('\n', 0, m.start()) + 1
                found.append((line, '%s = 0x%04X, %s = 0x%04X is rt::%s' % (a, seg, b, off, native)))
    return ['%s:%d: %s' % (shown, line, what) for line, what in sorted(found)]


def closing(text, i):
    """Index just past the parenthesis that closes the one at i (len(text) when none does)."""
    depth = 0
    for j in range(i, len(text)):
        depth += text[j] == '('
        depth -= text[j] == ')'
        if depth == 0:
            return j + 1
    return len(text)


def check_helpers(path, shown):
    """Data-segment bytes reached past the helpers."""
    if path.endswith(HELPERS_HOME):
        return []
    with open(path, encoding='utf-8', errors='replace') as f:
        text = strip(f.read())
    found = []
    for m in HOST_RW.finditer(text):
        found.append((text.count('\n', 0, m.start()) + 1, '%s: use %s' % (' '.join(m.group(0).split()), HELPER_FOR[m.group(1)])))
    for m in SIGNED_CAST.finditer(text):
        after = closing(text, m.end() - 1)
        rest = text[after:].lstrip(' \t')
        if rest.startswith(')') and (m.group(1), m.group(2)) in SIGNED_HELPER:
            helper = SIGNED_HELPER[(m.group(1), m.group(2))]
            found.append((text.count('\n', 0, m.start()) + 1, '%s(%s(...)): use %s' % (m.group(1), m.group(2), helper)))
    return ['%s:%d: %s' % (shown, line, what) for line, what in sorted(found)]


def check_file(path, shown):
    with open(path, encoding='utf-8', errors='replace') as f:
        text = strip(f.read())
    found = []
    for pat in (DG_CALL, SEG_CALL, DG_CONST):
        for m in pat.finditer(text):
            line = text.count('\n', 0, m.start()) + 1
            found.append((line, m.group(0).strip()))
    numbered = {}
    for m in NUM_CONST.finditer(text):
        for d in DECLARATOR.finditer(m.group(1)):
            numbered[d.group(1)] = d.group(2)
    for m in CONSTEXPR.finditer(text):
        for d in declarators(m.group(1)):
            a = PLACE_ALIAS.match(d)
            if a:
                line = text.count('\n', 0, m.start()) + 1
                found.append((line, 'alias %s = %s' % (a.group(1), a.group(2))))
    for pat in (DG_NAMED, SEG_NAMED):
        for m in pat.finditer(text):
            if m.group(1) in numbered:
                line = text.count('\n', 0, m.start()) + 1
                found.append((line, '%s (%s = %s)' % (m.group(0).strip(), m.group(1), numbered[m.group(1)])))
    return ['%s:%d: %s' % (shown, line, what) for line, what in sorted(found)]


def sources(root):
    if os.path.isfile(root):
        yield root, root
        return
    for d, dirs, files in os.walk(root):
        dirs[:] = sorted(x for x in dirs if x not in ('build', 'node_modules', '.git'))
        for name in sorted(files):
            if name.endswith(('.cpp', '.h', '.hpp', '.cc')):
                full = os.path.join(d, name)
                if not full.endswith(MAPS):
                    yield full, os.path.normpath(full)


def main(args):
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    tests = args[0] == '--tests'
    if tests:
        args = args[1:]
    routines = read_routines(ROUTINES)
    findings, helpers, addresses = [], [], []
    for root in args:
        for full, rel in sources(root):
            if not tests:
                findings += check_file(full, rel)
            helpers += check_helpers(full, rel)
            addresses += check_routines(full, rel, routines)
    for f in helpers + findings + addresses:
        print(f)
    aliases = [f for f in findings if ': alias ' in f]
    numbers = len(findings) - len(aliases)
    if helpers:
        print('%d data-segment access(es) past the helpers: use src/core/host_mem.h\'s dg_ helpers' % len(helpers))
    if numbers:
        print('%d data-segment offset(s) written as numbers: name them in src/core/ds_map.h' % numbers)
    if aliases:
        print('%d second name(s) of data-segment places: use the map\'s name or alias it in src/core/ds_map.h' % len(aliases))
    if addresses:
        print('%d routine address(es) written as numbers: call them by their rt:: names' % len(addresses))
    return 1 if findings or helpers or addresses else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
