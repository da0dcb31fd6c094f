#!/usr/bin/env python3
"""Makes the original-screenplays tables from common/origscripts.json, the one authored source.

Usage: gen_origscripts.py SOURCE.json OUT_DIR

Writes OUT_DIR/origscripts_tables.cpp (the engine's tables: the new 435-byte screenplay records, the
series and film entries, the texts in code page 437) and OUT_DIR/origscripts_rule.json (the launcher's
rule, one space of indentation per level). Before writing anything it checks the source against the
fixed facts of the 23 screenplays (prices, targets, durations, role and episode counts, the series and
film entries) and the limits of the game's formats; any fault stops the build with its place named.
"""
import json
import sys

RECORD = 435
BLOCK = 35

# id: (price, flags, target, duration, roles, episodes with a shopping list)
SCREENPLAYS = {
    25: (25000, 6, 139, 3, 6, 10), 26: (160000, 6, 140, 8, 8, 10), 27: (30000, 6, 141, 3, 3, 10),
    28: (45000, 6, 142, 4, 5, 10), 29: (35000, 6, 143, 4, 3, 10), 30: (480000, 6, 144, 14, 10, 10),
    31: (12000, 6, 145, 3, 4, 10), 32: (120000, 6, 146, 9, 8, 10), 33: (800000, 6, 147, 20, 10, 10),
    37: (150000, 3, 37, 18, 10, 9), 38: (360000, 3, 38, 30, 11, 10), 39: (60000, 3, 39, 10, 10, 6),
    40: (140000, 3, 40, 14, 10, 5), 41: (220000, 3, 41, 22, 8, 5), 42: (90000, 3, 42, 20, 8, 6),
    43: (400000, 3, 43, 28, 8, 9), 44: (45000, 3, 44, 9, 7, 8), 45: (110000, 3, 45, 12, 7, 8),
    46: (280000, 3, 46, 24, 7, 6), 47: (200000, 3, 47, 20, 8, 8), 48: (70000, 3, 48, 12, 8, 8),
    49: (160000, 3, 49, 18, 8, 8), 50: (180000, 3, 50, 20, 7, 6),
}
# id: (genre, episodes_orig, episodes, family, critics, press, price, episode_price)
SERIES = {
    37: (3, 9, 9, 13, 5, 6, 450000, 50000), 38: (4, 10, 10, 17, 7, 8, 1200000, 120000),
    39: (5, 6, 6, 16, 1, 5, 180000, 30000), 40: (1, 5, 5, 3, 6, 7, 325000, 65000),
    41: (2, 5, 5, 17, 8, 6, 450000, 90000), 42: (3, 6, 6, 21, 3, 6, 300000, 50000),
    43: (4, 9, 9, 19, 9, 9, 1125000, 125000), 44: (5, 0, 8, 6, 7, 4, 320000, 40000),
    45: (1, 8, 8, 18, 4, 8, 440000, 55000), 46: (2, 6, 6, 24, 8, 9, 720000, 120000),
    47: (4, 8, 8, 3, 7, 7, 680000, 85000), 48: (3, 8, 8, 13, 5, 7, 320000, 40000),
    49: (5, 8, 8, 11, 6, 7, 560000, 70000), 50: (4, 6, 6, 17, 6, 6, 450000, 75000),
}
SERIES_KEYS = ("genre", "episodes_orig", "episodes", "family", "critics", "press", "price", "episode_price")
FILMS = {140: (8, 4, 12), 145: (8, 4, 12)}  # id: genre, flags2_orig, flags2
FILM_KEYS = ("genre", "flags2_orig", "flags2")


class Fault(Exception):
    pass


def need(cond, where, what):
    if not cond:
        raise Fault(f"{where}: {what}")


def whole(v, lo, hi, where):
    need(isinstance(v, int) and not isinstance(v, bool) and lo <= v <= hi, where, f"{v!r} is not a whole number {lo}..{hi}")
    return v


def text(v, where):
    """A text slot: None or a string that code page 437 holds in at most 255 bytes; gives the bytes."""
    if v is None:
        return None
    need(isinstance(v, str), where, "not a text or null")
    try:
        b = v.encode("cp437")
    except UnicodeEncodeError as e:
        raise Fault(f"{where}: {v[e.start:e.end]!r} is not in code page 437")
    need(all(c >= 0x20 for c in b), where, "control character")
    need(len(b) <= 255, where, f"{len(b)} bytes, at most 255")
    return b


def build_screenplay(sp):
    n = sp.get("id")
    where = f"screenplay {n}"
    need(n in SCREENPLAYS, where, "not one of the 23 unfinished screenplays")
    price, flags, target, duration, nroles, neps = SCREENPLAYS[n]
    show = flags == 6
    need(whole(sp.get("price"), 0, 2**31 - 1, where + " price") == price, where, f"price must be {price}")
    key = "film" if show else "series"
    need(sp.get(key) == target, where, f"{key} must be {target}")
    need(("series" if show else "film") not in sp, where, "a film and a series target")
    need(sp.get("duration_hours") == duration, where, f"duration_hours must be {duration}")
    rec = bytearray(RECORD)
    rec[0:4] = price.to_bytes(4, "little")
    rec[5] = flags
    rec[6:8] = target.to_bytes(2, "little")
    rec[358:360] = duration.to_bytes(2, "little")

    roles = sp.get("roles")
    need(isinstance(roles, list) and len(roles) == nroles, where, f"{nroles} roles")
    names = {"de": [None] * 15, "en": [None] * 15}
    for k, r in enumerate(roles):
        rw = f"{where} role {k + 1}"
        need(isinstance(r, dict), rw, "not an object")
        cat = whole(r.get("category"), 1, 7, rw + " category")
        need(cat >= 5 if show else cat <= 4, rw, "shows ask categories 5..7, series 1..4")
        req = r.get("requirements")
        need(isinstance(req, list) and len(req) == 4, rw, "four requirements")
        for j, v in enumerate(req):
            rec[360 + 4 * k + j] = whole(v, 0, 20, rw + " requirement")
        rec[420 + k] = cat
        name = r.get("name")
        if show:
            need(name is None, rw, "shows carry no role names")
        else:
            need(isinstance(name, dict), rw, "a name in both languages")
            for lang in ("de", "en"):
                need(isinstance(name.get(lang), str) and name[lang], rw, f"no {lang} name")
                names[lang][k] = name[lang]

    eps = sp.get("episodes")
    need(isinstance(eps, list) and len(eps) == (1 if show else neps), where,
         "one episode (a show's block stands for all)" if show else f"{neps} episodes")
    for e, ep in enumerate(eps):
        ew = f"{where} episode {e + 1}"
        need(isinstance(ep, dict), ew, "not an object")
        b = 8 + BLOCK * e
        rec[b] = whole(ep.get("quality"), 0, 127, ew + " quality")
        rec[b + 2] = whole(ep.get("cost"), 1, 9, ew + " cost")
        items = ep.get("items")
        need(isinstance(items, list) and 1 <= len(items) <= 10, ew, "1..10 items")
        for r, it in enumerate(items):
            iw = f"{ew} item {r + 1}"
            need(isinstance(it, list) and len(it) == 2, iw, "[kind, weight]")
            kind = whole(it[0], 1, 41, iw + " kind")
            need(kind <= nroles or kind >= 17, iw, "neither a role of the screenplay nor a set (17..41)")
            rec[b + 4 + 3 * r] = kind
            rec[b + 5 + 3 * r] = whole(it[1], 1, 100, iw + " weight")
    if show:  # the game copies block 0 over the others at every load: all ten equal
        for e in range(1, 10):
            rec[8 + BLOCK * e:8 + BLOCK * (e + 1)] = rec[8:8 + BLOCK]

    desc = sp.get("description")
    need(isinstance(desc, dict), where, "no description object")
    txt = {}
    for lang in ("de", "en"):
        slots = [desc.get(lang)] + names[lang]
        txt[lang] = [text(s, f"{where} {lang} text {i}") for i, s in enumerate(slots)]
        txt[lang + "_str"] = slots
    need(txt["en"][0] is not None, where, "no English description")
    need(txt["de"][0] is not None or n == 25, where, "no German description")
    return n, bytes(rec), txt


def head_hash(rec):
    """FNV-1a, 32 bits, over the record bytes 0..3, 5..7 and 358..434 (as common/origscripts.h)."""
    h = 0x811C9DC5
    for b in rec[0:4] + rec[5:8] + rec[358:435]:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def fixed_entries(src, member, table, keys, name):
    """A list whose entries must hold exactly the fixed values of table, in id order."""
    entries = src.get(member)
    need(isinstance(entries, list) and all(isinstance(e, dict) for e in entries) and
         [e.get("id") for e in entries] == sorted(table), member, f"ids must be {sorted(table)} in order")
    for e in entries:
        for k, v in zip(keys, table[e["id"]]):
            need(e.get(k) == v, f"{name} {e['id']}", f"{k} must be {v}")
    return entries


def build(src):
    need(isinstance(src, dict), "source", "not an object")
    sps = src.get("screenplays")
    need(isinstance(sps, list), "source", "no list of screenplays")
    built = [build_screenplay(sp if isinstance(sp, dict) else {}) for sp in sps]
    ids = [b[0] for b in built]
    need(ids == sorted(SCREENPLAYS), "screenplays", f"ids must be {sorted(SCREENPLAYS)} in order, are {ids}")
    series = fixed_entries(src, "series", SERIES, SERIES_KEYS, "series")
    films = fixed_entries(src, "films", FILMS, FILM_KEYS, "film")
    return built, series, films


def c_bytes(b):
    return ", ".join(str(x) for x in b)


def c_text(b):
    if b is None:
        return "nullptr"
    # Octal escapes for everything outside plain ASCII letters: no escape runs into the next byte.
    out = "".join(chr(c) if 0x20 <= c < 0x7F and chr(c) not in '"\\?' else f"\\{c:03o}" for c in b)
    return f'"{out}"'


def write_tables(path, built, series, films):
    L = ["// Made by tools/gen_origscripts.py from common/origscripts.json: do not edit.",
         '#include "origscripts.h"', "", "namespace zorbel {", "",
         "const origscripts_screenplay origscripts_sp[kOrigScriptsScreenplays] = {"]
    for n, rec, _ in built:
        L.append(f"    {{{n}, {{{c_bytes(rec)}}}}},")
    L += ["};", "", "const origscripts_serie origscripts_series[kOrigScriptsSeries] = {"]
    for s in series:
        L.append("    {" + ", ".join(str(s[k]) for k in ("id",) + SERIES_KEYS) + "},")
    L += ["};", "", "const origscripts_film origscripts_films[kOrigScriptsFilms] = {"]
    for f in films:
        L.append("    {" + ", ".join(str(f[k]) for k in ("id",) + FILM_KEYS) + "},")
    L += ["};", "", "const char* const origscripts_txt[kOrigScriptsScreenplays][2][16] = {"]
    for n, _, txt in built:
        L.append(f"    {{  // screenplay {n}")
        for lang in ("de", "en"):
            L.append("        {" + ", ".join(c_text(t) for t in txt[lang]) + "},")
        L.append("    },")
    L += ["};", "", "}  // namespace zorbel", ""]
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(L))


def write_rule(path, built, series, films, about):
    blank = head_hash(bytes(RECORD))
    rule = {"about": about, "screenplays": [], "series": [], "films": []}
    for n, rec, txt in built:
        record = {
            "price": int.from_bytes(rec[0:4], "little", signed=True), "state": 0, "flags": rec[5],
            "target": int.from_bytes(rec[6:8], "little"),
            "duration_hours": int.from_bytes(rec[358:360], "little"),
            "unknown": {"0x08": rec[8:358].hex(), "0x168": rec[360:435].hex()},
        }
        rule["screenplays"].append({"id": n, "head": f"{blank:08x}", "record": record,
                                    "text": {"de": txt["de_str"], "en": txt["en_str"]}})
    for s in series:
        rule["series"].append({"id": s["id"], "genre": s["genre"], "episodes_orig": s["episodes_orig"], "blocks": 1,
                               "episodes": s["episodes"], "family": s["family"], "critics": s["critics"],
                               "press": s["press"], "episode_price": s["episode_price"], "price": s["price"]})
    for f in films:
        rule["films"].append({k: f[k] for k in ("id",) + FILM_KEYS})
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(json.dumps(rule, indent=1, ensure_ascii=False))
        f.write("\n")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            src = json.load(f)
        built, series, films = build(src)
    except (OSError, ValueError, Fault) as e:
        print(f"{argv[1]}: {e}", file=sys.stderr)
        return 1
    about = src.get("about") if isinstance(src.get("about"), str) else ""
    write_tables(f"{argv[2]}/origscripts_tables.cpp", built, series, films)
    write_rule(f"{argv[2]}/origscripts_rule.json", built, series, films, about)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
