#!/bin/bash
# The original-screenplays generator refuses a source that breaks the fixed facts or the game's text
# limits, naming the place, and writes nothing then; the committed source passes.
set -u
S="$2"
GEN="$S/tools/gen_origscripts.py"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

python3 "$GEN" "$S/common/origscripts.json" "$T" || fail "the committed source"
[ -s "$T/origscripts_rule.json" ] && [ -s "$T/origscripts_tables.cpp" ] || fail "outputs written"

# A refused source: status 1, its message, no output.
mkdir "$T/bad"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); d["films"][1]["flags2"]=8; json.dump(d,open(sys.argv[2],"w"))' \
  "$S/common/origscripts.json" "$T/bad/src.json" || fail "mutating"
python3 "$GEN" "$T/bad/src.json" "$T/bad" 2>"$T/bad/err"
[ $? = 1 ] || fail "status of a refused source"
grep -qF "film 145: flags2 must be 12" "$T/bad/err" || { cat "$T/bad/err"; fail "message"; }
[ -e "$T/bad/origscripts_rule.json" ] && fail "wrote the rule"

# The checks, one case a row: python statement changing the source d | words the message must hold.
python3 - "$GEN" "$S/common/origscripts.json" <<'PY' || fail "checks"
import copy, importlib.util, json, sys
spec = importlib.util.spec_from_file_location("gen", sys.argv[1])
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)
base = json.load(open(sys.argv[2], encoding="utf-8"))
cases = [
    ('sp[26]["price"] = 160001', "screenplay 26: price must be 160000"),
    ('sp[38]["roles"].pop()', "screenplay 38: 11 roles"),
    ('sp[40]["episodes"].append(sp[40]["episodes"][0])', "screenplay 40: 5 episodes"),
    ('sp[37]["roles"][0]["requirements"][2] = 21', "screenplay 37 role 1 requirement: 21 is not a whole number 0..20"),
    ('sp[27]["episodes"][0]["items"].append([4, 10])', "screenplay 27 episode 1 item"),
    ('sp[42]["description"]["de"] = "Ferien \\u20ac"', "screenplay 42 de text 0: '\u20ac' is not in code page 437"),
    ('sp[44]["roles"][1]["name"]["en"] = "x" * 256', "screenplay 44 en text 2: 256 bytes, at most 255"),
    ('d["series"][7]["episodes"] = 7', "series 44: episodes must be 8"),
    ('d["series"][3] = 5', "series: ids must be"),
    ('d["screenplays"].reverse()', "ids must be"),
]
bad = 0
for change, want in cases:
    d = copy.deepcopy(base)
    sp = {s["id"]: s for s in d["screenplays"]}
    exec(change)
    try:
        gen.build(d)
        print(f"accepted: {change}")
        bad += 1
    except gen.Fault as e:
        if want not in str(e):
            print(f"{change}: message {e}")
            bad += 1
sys.exit(bad)
PY
echo ok
