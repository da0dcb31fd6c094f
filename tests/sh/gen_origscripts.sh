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

# name | python statement changing the source d | words the message must hold
while IFS='|' read -r name change want; do
  mkdir -p "$T/$name"
  python3 - "$S/common/origscripts.json" "$T/$name/src.json" "$change" <<'PY' || fail "$name: mutating"
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
sp = {s["id"]: s for s in d["screenplays"]}
exec(sys.argv[3])
json.dump(d, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY
  python3 "$GEN" "$T/$name/src.json" "$T/$name" 2>"$T/$name/err" && fail "$name: accepted"
  grep -qF "$want" "$T/$name/err" || { cat "$T/$name/err"; fail "$name: message"; }
  [ -e "$T/$name/origscripts_rule.json" ] && fail "$name: wrote the rule"
done <<'CASES'
price|sp[26]["price"] = 160001|screenplay 26: price must be 160000
roles|sp[38]["roles"].pop()|screenplay 38: 11 roles
episodes|sp[40]["episodes"].append(sp[40]["episodes"][0])|screenplay 40: 5 episodes
requirement|sp[37]["roles"][0]["requirements"][2] = 21|screenplay 37 role 1 requirement: 21 is not a whole number 0..20
itemrole|sp[27]["episodes"][0]["items"].append([4, 10])|screenplay 27 episode 1 item
cp437|sp[42]["description"]["de"] = "Ferien \u20ac"|screenplay 42 de text 0: '€' is not in code page 437
long|sp[44]["roles"][1]["name"]["en"] = "x" * 256|screenplay 44 en text 2: 256 bytes, at most 255
series|d["series"][7]["episodes"] = 7|series 44: episodes must be 8
film|d["films"][1]["flags2"] = 8|film 145: flags2 must be 12
order|d["screenplays"].reverse()|ids must be
CASES
echo ok
