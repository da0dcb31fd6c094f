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

// Saved views per section in the page's storage: a list of {name, q, sort, chips, genre}. Unreadable
// storage counts as no views; a failed write is ignored.
export const VIEWS_KEY = 'zorbel-editor-views-';

export function readViews(storage, section) {
  try {
    const v = JSON.parse(storage?.getItem(VIEWS_KEY + section) ?? '[]');
    return Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : [];
  } catch { return []; }
}

export function writeViews(storage, section, list) {
  try { storage?.setItem(VIEWS_KEY + section, JSON.stringify(list)); } catch { /* kept for this page only */ }
}

// The current filter, sort, chips and genre as a view; an emptied name saves as "view".
export function viewOf(name, tv) {
  return { name: String(name).trim() || 'view', q: tv.q || '', sort: tv.sort ? [tv.sort, tv.desc ? -1 : 1] : null,
    chips: [...(tv.chips || [])], genre: Number(tv.genre) || 0 };
}

// A saved view back into the table state; a sort that is no pair counts as none.
export function applyView(tv, v) {
  tv.q = typeof v.q === 'string' ? v.q : '';
  const sort = Array.isArray(v.sort) && typeof v.sort[0] === 'string' ? v.sort : null;
  tv.sort = sort ? sort[0] : null;
  tv.desc = !!sort && sort[1] === -1;
  tv.chips = Array.isArray(v.chips) ? v.chips.filter((c) => typeof c === 'string') : [];
  tv.genre = Number(v.genre) || 0;
  return tv;
}

// A value typed into a cell in place: its whole part (0 when empty or no number), for numeric
// fields held between the field's minimum (or 0) and maximum (99,999,999 for money, else 99,999).
export function cellValue(text, { type, min, max } = {}) {
  let v = Math.trunc(Number(String(text).trim()));
  if (!Number.isFinite(v)) v = 0;
  if (type === 'number' || type === 'money' || type === 'bar') v = Math.max(min ?? 0, Math.min(max ?? (type === 'money' ? 99999999 : 99999), v));
  return v;
}
