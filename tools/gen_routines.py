#!/usr/bin/env python3
"""Generates the native entry stubs and the routine tables from src/stubs/routines.tsv.

usage: gen_routines.py ROWS.tsv OUT_ROOT [--addrs ADDRS_DIR] [--layers a,b,...] [PRESENT_LIST...]

Each row belongs to a folder of the engine: the one its present list is named after (rooms_boss.txt:
rooms; startup.txt and xlat.txt: core), else the one of its kind. For each folder F of --layers
(bottom to top) it writes into OUT_ROOT/F/F/: natives.h (the prototypes of F's natives, the names of
F's stub entries and translated routines, and an include of the folder below's natives.h) and, above
the core, natives_gen.cpp (the stubs of F's present rows; the core's are the stubs folder's). Also
OUT_ROOT/core/core/routine_data.cpp (the tables of plain data the core reads), OUT_ROOT/TOP/TOP/
routine_rows.cpp (the dispatcher's rows, which name every folder's entries, and
routine_rows_install, which hands them to the core) and ADDRS_DIR/
routine_addrs.h (every row's address as a named constant, rt::NATIVE; OUT_ROOT/core/core unless
given).
A malformed row or an unknown name in a present list stops the build with a message.
"""
import os
import re
import sys

WORDS = {'w': 1, 'l': 2, 'p': 2, 'a': 0, 'x': 1}
CTYPE = {'w': 'uint16_t', 'l': 'uint32_t', 'p': 'uint8_t*', 'a': 'uint16_t'}
RESULT = {'-': 0, 'AX': 16, 'DX:AX': 32}
RTYPE = {0: 'void', 16: 'uint16_t', 32: 'uint32_t'}
KINDS = ('game', 'rtl', 'start', 'xlat')


def fail(where, msg):
    sys.stderr.write('%s: %s\n' % (where, msg))
    sys.exit(1)


class Row:
    pass


def read_rows(path):
    rows = []
    seen = {}
    natives = {}
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            where = '%s:%d' % (path, n)
            cols = line.split('\t')
            if len(cols) != 9:
                fail(where, 'expected 9 tab-separated columns, found %d' % len(cols))
            r = Row()
            routine, r.kind, r.native, r.params, result, flags, conv, clock, stub = cols
            m = re.fullmatch(r'([0-9A-F]{4}):([0-9A-F]{4})', routine)
            if not m:
                fail(where, 'routine %r is not SSSS:OOOO' % routine)
            r.seg, r.off = int(m.group(1), 16), int(m.group(2), 16)
            r.key = r.seg << 16 | r.off
            r.name = 'f_%04X_%04X' % (r.seg, r.off)
            if r.key in seen:
                fail(where, '%s listed twice (first on line %d)' % (routine, seen[r.key]))
            seen[r.key] = n
            if r.kind not in KINDS:
                fail(where, 'kind %r is not one of %s' % (r.kind, ', '.join(KINDS)))
            if not re.fullmatch(r'[a-z_][a-z0-9_]*|f_[0-9A-F]{4}_[0-9A-F]{4}', r.native):
                fail(where, 'native %r is not a name' % r.native)
            if r.kind == 'xlat' and r.native != r.name:
                fail(where, 'a translated routine is the function %s' % r.name)
            if r.native in natives and r.kind != 'xlat':
                fail(where, 'native %s already stands at line %d' % (r.native, natives[r.native]))
            natives[r.native] = n
            if r.params == '-':
                r.params = ''
            if r.params != 'v' and not re.fullmatch(r'[wlpx]*a?', r.params):
                fail(where, 'parameter code %r (letters w l p x, a last, or v)' % r.params)
            r.words = 2 if r.params == 'v' else sum(WORDS[c] for c in r.params)
            if result not in RESULT:
                fail(where, 'result %r is not -, AX or DX:AX' % result)
            r.result = RESULT[result]
            if flags not in ('0', '1', '9', '63'):
                fail(where, 'flags %r is not 0, 1, 9 or 63' % flags)
            r.flags = int(flags)
            if conv == '-':
                r.conv = None
            elif re.fullmatch(r'[0-9]{1,2}', conv):
                r.conv = int(conv)
            else:
                fail(where, 'conv %r is not a word count or -' % conv)
            if clock not in ('yes', '-'):
                fail(where, 'clock %r is not yes or -' % clock)
            r.clock = clock == 'yes'
            if r.kind == 'xlat':
                if stub != '-':
                    fail(where, 'a translated routine has no stub (-)')
                r.own, r.base, r.pop = False, 0, 0
            elif stub == 'own':
                r.own, r.base, r.pop = True, 4, 4
            else:
                m = re.fullmatch(r'([0-9]+)/([0-9]+)', stub)
                if not m:
                    fail(where, 'stub %r is not A/P, own or -' % stub)
                r.own, r.base, r.pop = False, int(m.group(1)), int(m.group(2))
            if r.params == 'v' and (r.result != 32 or r.own):
                fail(where, 'the variadic form returns DX:AX from a generated stub')
            r.line = n
            rows.append(r)
    rows.sort(key=lambda r: r.key)
    return rows


def read_present(paths, rows):
    by_name = {}
    for r in rows:
        by_name[r.native] = r
        by_name[r.name] = r
    present = set()
    for path in paths:
        with open(path, encoding='utf-8') as f:
            for n, line in enumerate(f, 1):
                name = line.split('#', 1)[0].strip()
                if not name:
                    continue
                if name not in by_name:
                    fail('%s:%d' % (path, n), '%r names no row of the routine list' % name)
                present.add(by_name[name].key)
    return present


def proto(r):
    args = ', '.join(CTYPE[c] for c in r.params if c in CTYPE)
    if r.params == 'v':
        args = 'uint32_t, uint16_t, uint16_t'
    return '%s %s(%s);' % (RTYPE[r.result], r.native, args)


def stub_body(r):
    if r.params == 'v':
        return 'stub_run_variadic(%s);' % r.native
    frame = '' if (r.base, r.pop) == (4, 4) else ', %d, %d' % (r.base, r.pop)
    return 'stub_run<"%s", %d%s>(%s);' % (r.params, r.result, frame, r.native)


def array(ctype, name, values, per_line=8):
    # C++ has no empty arrays: an empty table keeps one unused element (its count says 0).
    vals = list(values) or ['{}']
    out = ['const %s %s[] = {' % (ctype, name)]
    for i in range(0, len(vals), per_line):
        out.append('    ' + ', '.join(vals[i:i + per_line]) + ',')
    out.append('};')
    return '\n'.join(out)


def write(path, text):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


# The engine's folders bottom to top (src/CMakeLists.txt passes its own list with --layers).
LAYERS = ['core', 'stubs', 'host', 'rtl', 'game', 'rules', 'screens', 'rooms', 'ai', 'app']
# Present lists named after no folder: the machine's start-up and translated routines are the core's.
LIST_FOLDER = {'startup': 'core', 'xlat': 'core'}
KIND_FOLDER = {'start': 'core', 'xlat': 'core', 'rtl': 'rtl', 'game': 'game'}


def owners(paths, rows, layers):
    """{row key: folder}: the folder a present list is named after (ai_news.txt: ai), else by kind."""
    by_name = {}
    for r in rows:
        by_name[r.native] = r
        by_name[r.name] = r
    own = {}
    for path in paths:
        base = os.path.basename(path).rsplit('.', 1)[0]
        folder = LIST_FOLDER.get(base, base.split('_', 1)[0])
        if folder not in layers:
            continue
        with open(path, encoding='utf-8') as f:
            for line in f:
                name = line.split('#', 1)[0].strip()
                if name in by_name:
                    own[by_name[name].key] = folder
    for r in rows:
        own.setdefault(r.key, KIND_FOLDER[r.kind])
    return own


def main():
    usage = 'usage: gen_routines.py ROWS.tsv OUT_ROOT [--addrs ADDRS_DIR] [--layers a,b,...] [PRESENT_LIST...]'
    if len(sys.argv) < 3:
        fail('gen_routines', usage)
    rows = read_rows(sys.argv[1])
    out_root = sys.argv[2]
    lists = sys.argv[3:]
    addrs_dir = None
    layers = LAYERS
    while lists[:1] in (['--addrs'], ['--layers']):
        if len(lists) < 2:
            fail('gen_routines', '%s names nothing' % lists[0])
        if lists[0] == '--addrs':
            addrs_dir = lists[1]
        else:
            layers = lists[1].split(',')
        lists = lists[2:]
    if 'core' not in layers or 'stubs' not in layers:
        fail('gen_routines', '--layers must name core and stubs')
    present = read_present(lists, rows)
    owner = owners(lists, rows, layers)
    for r in rows:
        if owner[r.key] not in layers:
            fail('gen_routines', '%s belongs to %s, which --layers does not name' % (r.native, owner[r.key]))
    addrs_dir = addrs_dir or os.path.join(out_root, 'core', 'core')
    note = '// Generated from src/stubs/routines.tsv by tools/gen_routines.py: do not edit.\n'

    def layer_dir(layer):
        d = os.path.join(out_root, layer, layer)
        os.makedirs(d, exist_ok=True)
        return d

    # Each folder's natives.h declares its own natives and stub entries and includes the one below,
    # so a folder's sources see their own and lower natives, never a higher folder's.
    for i, layer in enumerate(layers):
        mine = [r for r in rows if owner[r.key] == layer]
        h = [note, '#pragma once\n#include <cstdint>\n']
        if i:
            h.append('#include "%s/natives.h"\n' % layers[i - 1])
        h.append('// The natives of this folder the generated stubs call, typed by their rows\' parameter codes.')
        h += [proto(r) for r in mine if r.kind != 'xlat' and not r.own]
        h.append('\n// Stub entries (generated or written beside their natives) and translated routines.')
        h += ['void %s();' % r.name for r in mine]
        write(os.path.join(layer_dir(layer), 'natives.h'), '\n'.join(h) + '\n')

    # Natives call each other through the dispatcher by these names, never by a retyped number.
    a = [note, '#pragma once\n#include <cstdint>\n',
         '// A routine of the game program by its address: segment relative to the load segment, offset.',
         'struct routine_addr {',
         '  uint16_t seg, off;',
         '  constexpr uint32_t key() const { return uint32_t(seg) << 16 | off; }',
         '  friend constexpr bool operator==(routine_addr, routine_addr) = default;',
         '};\n',
         '// Every row\'s address, named after its native (a translated routine by its own name).',
         'namespace rt {']
    a += ['inline constexpr routine_addr %s{0x%04X, 0x%04X};' % (r.native, r.seg, r.off) for r in rows]
    a.append('}  // namespace rt')
    os.makedirs(addrs_dir, exist_ok=True)
    write(os.path.join(addrs_dir, 'routine_addrs.h'), '\n'.join(a) + '\n')

    live = [r for r in rows if r.key in present]
    table = [r for r in live if r.kind != 'start']
    start = [r for r in live if r.kind == 'start']
    stubs = [r for r in live if r.kind != 'xlat']
    conv = [r for r in rows if r.conv is not None]
    clock = [r for r in rows if r.clock]

    def hexkey(r):
        return '0x%08Xu' % r.key

    def trow(r):
        return '{0x%08Xu, 0, %s}' % (r.key, r.name)

    # The generated stubs beside their natives' folder (the core's in the stubs, whose template
    # they use): a stub calls only its own folder's native.
    for layer in layers[1:]:
        mine = [r for r in stubs if not r.own and (owner[r.key] == layer or
                                                    (layer == 'stubs' and owner[r.key] == 'core'))]
        c = [note, '#include "%s/natives.h"' % layer, '#include "stubs/stub.h"', '']
        c += ['void %s() { %s }' % (r.name, stub_body(r)) for r in mine]
        write(os.path.join(layer_dir(layer), 'natives_gen.cpp'), '\n'.join(c) + '\n')

    # The tables of plain data the core reads.
    c = [note, '#include "core/routine_tables.h"', '#include "core/clock.h"', '']
    c.append(array('uint8_t', 'native_retflags', [str(r.flags) for r in table], 16))
    c.append(array('uint32_t', 'dec_keys', [hexkey(r) for r in stubs]))
    c.append(array('uint8_t', 'dec_ret', [str(r.result) for r in stubs], 16))
    c.append('const uint32_t dec_count = %d;' % len(stubs))
    c.append(array('uint32_t', 'conv_keys', [hexkey(r) for r in conv]))
    c.append(array('uint8_t', 'conv_ret', [str(r.result) for r in conv], 16))
    c.append(array('uint8_t', 'conv_nwords', [str(r.conv) for r in conv], 16))
    c.append('const uint32_t conv_count = %d;' % len(conv))
    c.append(array('uint32_t', 'clock_entry_table', ['0x%05Xu' % (r.seg * 16 + r.off) for r in clock]))
    c.append('const uint32_t clock_entry_count = %d;' % len(clock))

    def crow(r):
        return '{0x%08Xu, \'%s\', "%s", "%s", %d, %d, %d, %d, %d, %d, %d, %d}' % (
            r.key, r.kind[0], r.native, r.params, r.result, r.flags, -1 if r.conv is None else r.conv,
            int(r.clock), int(r.key in present), r.base, r.pop, int(r.own))
    c.append(array('routine_entry', 'routine_catalog', [crow(r) for r in rows], 1))
    c.append('const uint32_t routine_catalog_count = %d;' % len(rows))
    write(os.path.join(layer_dir('core'), 'routine_data.cpp'), '\n'.join(c) + '\n')

    # The dispatcher's rows name every folder's entries: the top folder, which sees them all, defines
    # them and hands them to the core (routine_rows_install, run by engine_install).
    top = layers[-1]
    c = [note, '#include "%s/natives.h"' % top, '#include "core/routine_tables.h"', '', 'namespace {', '']
    c.append(array('native_row', 'rows', [trow(r) for r in table], 2))
    c.append(array('native_row', 'start_rows', [trow(r) for r in start], 2))
    c.append('')
    c.append('}  // namespace')
    c.append('')
    c.append('// Declared for the start in app/engine_main.h.')
    c.append('void routine_rows_install();')
    c.append('void routine_rows_install() { dispatch_rows_set(rows, %d, start_rows, %d); }' % (len(table), len(start)))
    write(os.path.join(layer_dir(top), 'routine_rows.cpp'), '\n'.join(c) + '\n')


if __name__ == '__main__':
    main()
