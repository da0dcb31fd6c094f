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
