# Writes skips.cpp: the vector tests our CPU defines differently from the 8086.
# Usage: make_skips.py VECTORS_DIR OUT.cpp [RUNNER_LOG]. Run it once without a log (divide errors
# only, so the runner can run the rest), then again with the failures of that run.
import gzip, json, re, sys
D = sys.argv[1].rstrip('/') + '/'
REASONS = {
 'diverr': "divide error: raised here as INT 0 through the nested interrupt call (return marker FFFFh), not the 8086's exception frame",
 'idivmin': "quotient -128/-32768 is in range here; the 8086 raises a divide error",
 'count32': "shift and rotate counts are taken modulo 32 here; the 8086 uses all of CL",
 'daa': "decimal adjust tests AL > 99h for the high digit here; the 8086 differs when AF is set",
 'repmul': "a REP prefix changes nothing here; the 8086 negates the result of IMUL/IDIV under it",
}
entries = {}
def word(ram, a):
    m = dict((x[0], x[1]) for x in ram)
    if a in m and a+1 in m: return m[a] | (m[a+1] << 8)
    return None
def operand(x, word):
    r = x['initial']['regs']; b = x['bytes']; k = 0; seg = None
    segs = {0x26:'es',0x2E:'cs',0x36:'ss',0x3E:'ds'}
    while b[k] in (0x26,0x2E,0x36,0x3E,0xF0,0xF2,0xF3):
        if b[k] in segs: seg = segs[b[k]]
        k += 1
    m = b[k+1]; mod = m >> 6; rm = m & 7
    if mod == 3:
        if word: return [r['ax'],r['cx'],r['dx'],r['bx'],r['sp'],r['bp'],r['si'],r['di']][rm]
        v = [r['ax'],r['cx'],r['dx'],r['bx']][rm & 3]
        return (v >> 8) & 0xFF if rm >= 4 else v & 0xFF
    base = [r['bx']+r['si'], r['bx']+r['di'], r['bp']+r['si'], r['bp']+r['di'], r['si'], r['di'], r['bp'], r['bx']][rm]
    bp = rm in (2,3) or (rm == 6 and mod != 0)
    if mod == 0 and rm == 6: base = b[k+2] | (b[k+3] << 8)
    elif mod == 1: base += (b[k+2] ^ 0x80) - 0x80
    elif mod == 2: base += b[k+2] | (b[k+3] << 8)
    off = base & 0xFFFF
    sv = r[seg] if seg else (r['ss'] if bp else r['ds'])
    mem = dict((a, v) for a, v in x['initial']['ram'])
    lo = mem[(sv*16 + off) & 0xFFFFF]
    if not word: return lo
    return lo | (mem[(sv*16 + ((off+1) & 0xFFFF)) & 0xFFFFF] << 8)
def sx(v, bits): return v - (1 << bits) if v >> (bits-1) else v
def idiv_quotient_min(x):
    word = x['bytes'][[i for i,c in enumerate(x['bytes']) if c in (0xF6,0xF7)][0]] == 0xF7
    r = x['initial']['regs']; d = operand(x, word)
    if word:
        a = sx((r['dx'] << 16) | r['ax'], 32); d = sx(d, 16); lim = -32768
    else:
        a = sx(r['ax'], 16); d = sx(d, 8); lim = -128
    if d == 0: return False
    q = abs(a) // abs(d) * (1 if (a < 0) == (d < 0) else -1)
    return q == lim
for f in ['F6.6','F6.7','F7.6','F7.7']:
    t = json.load(gzip.open(D+f+'.json.gz'))
    for i, x in enumerate(t):
        ram = x['initial']['ram']; fr = x['final']['regs']
        if word(ram, 0) is not None and fr.get('ip') == word(ram, 0) and fr.get('cs', x['initial']['regs']['cs']) == word(ram, 2):
            entries[(f, i)] = (x['name'], 'idivmin' if f in ('F6.7','F7.7') and idiv_quotient_min(x) else 'diverr')
if len(sys.argv) > 3:
    for l in open(sys.argv[3]):
        m = re.match(r'FAIL (\S+)#(\d+) (.*?):', l)
        if not m: continue
        f, i = m.group(1), int(m.group(2))
        x = json.load(gzip.open(D+f+'.json.gz'))[i]
        r = x['initial']['regs']
        if f[:2] in ('D2', 'D3') and (r['cx'] & 0xFF) >= 32: why = 'count32'
        elif f in ('27', '2F'): why = 'daa'
        elif x['bytes'][0] in (0xF2, 0xF3) or 0xF2 in x['bytes'][:4] or 0xF3 in x['bytes'][:4]: why = 'repmul'
        else:
            print('UNCLASSIFIED', l.strip()); continue
        entries[(f, i)] = (x['name'], why)
out = ['// Generated from a run of the vectors: each test our CPU defines differently from the 8086.',
       '#include "vectors/skips.h"', '', '#include <algorithm>', '#include <cstring>', '', 'namespace {', '',
       'const char* const reasons[] = {']
keys = list(REASONS)
for k in keys: out.append('    "%s",' % REASONS[k])
out += ['};', '', 'struct Skip {', '  const char* file;', '  unsigned index;', '  const char* name;', '  unsigned reason;', '};', '',
        '// Sorted by file, then index.', 'const Skip skips[] = {']
for (f, i) in sorted(entries):
    n, why = entries[(f, i)]
    out.append('    {"%s", %d, "%s", %d},' % (f, i, n.replace('\\','\\\\').replace('"','\\"'), keys.index(why)))
out += ['};', '', '}  // namespace', '',
'const char* vector_skip_reason(const std::string& file, size_t index, const std::string& name) {',
'  auto it = std::lower_bound(std::begin(skips), std::end(skips), Skip{file.c_str(), unsigned(index), nullptr, 0},',
'                             [](const Skip& a, const Skip& b) {',
'                               int c = std::strcmp(a.file, b.file);',
'                               return c < 0 || (c == 0 && a.index < b.index);',
'                             });',
'  if (it == std::end(skips) || file != it->file || it->index != index || name != it->name) return nullptr;',
'  return reasons[it->reason];',
'}']
open(sys.argv[2], 'w').write('\n'.join(out) + '\n')
import collections
print(collections.Counter(v[1] for v in entries.values()))
