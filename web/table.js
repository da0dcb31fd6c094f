// The table mode's pure parts: the filter grammar over a section's columns.
// A column: {key, label, get(record)}.

const COMPARE = /^([a-zäöüß$.]+)(<=|>=|!=|<|>|=)(-?\d+)$/;

const OPS = {
  '<=': (a, b) => a <= b, '>=': (a, b) => a >= b, '!=': (a, b) => a !== b,
  '<': (a, b) => a < b, '>': (a, b) => a > b, '=': (a, b) => a === b,
};

// One test per word of the filter text (split at white space, lower-cased): "name<op>integer"
// compares the first column whose key is the name or whose label starts with it (a name that fits
// no column is ignored); any other word, without a leading "#", must occur in the title or be the id.
export function filterTests(text, columns) {
  const tests = [];
  for (const word of String(text).toLowerCase().split(/\s+/).filter(Boolean)) {
    const m = COMPARE.exec(word);
    if (m) {
      const [, name, op, num] = m;
      const col = columns.find((c) => String(c.key).toLowerCase() === name || String(c.label).toLowerCase().startsWith(name));
      if (!col) continue;
      const want = Number(num);
      tests.push((rec) => OPS[op](Number(col.get(rec)), want));
      continue;
    }
    const w = word.startsWith('#') ? word.slice(1) : word;
    tests.push((rec, title) => String(title).toLowerCase().includes(w) || String(rec.id) === w);
  }
  return tests;
}

// The records that pass every word; titleOf(record) gives the title searched.
export function filterRows(records, text, columns, titleOf) {
  const tests = filterTests(text, columns);
  return records.filter((r) => tests.every((t) => t(r, titleOf(r))));
}

// The bulk change of one numeric field: "x" multiplies (rounded), "+" adds, "=" sets; the whole part
// held between the field's minimum (or 0) and maximum (99,999,999 for money, else 99,999); money then
// to a multiple of 100.
export function bulkValue(old, op, value, { min = 0, max, money = false } = {}) {
  let v = op === 'x' ? Math.round(old * value) : op === '+' ? old + value : value;
  v = Math.trunc(v);
  v = Math.max(min, Math.min(max ?? (money ? 99999999 : 99999), v));
  if (money) v = Math.trunc((v + 50) / 100) * 100;
  return v;
}

// The entries a bulk change touches: each selected id once, and of a linked group (linked(id) -> ids)
// only the first, as the group changes together.
export function bulkTargets(ids, linked = (id) => [id]) {
  const done = new Set(), out = [];
  for (const id of ids) {
    if (done.has(id)) continue;
    for (const x of linked(id)) done.add(x);
    done.add(id);
    out.push(id);
  }
  return out;
}
