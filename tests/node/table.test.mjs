// The table mode's filter grammar without a page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

const SRC = process.env.ZORBEL_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
const T = await import(path.join(SRC, 'web', 'table.js'));

const columns = [
  { key: 'quality', label: 'Quality', get: (r) => r.quality },
  { key: 'price', label: 'Preis $', get: (r) => r.price },
  { key: 'größe', label: 'Größe', get: (r) => r.size },
  { key: 'x.y', label: 'Dotted', get: (r) => r.q2 },
];
const recs = [
  { id: 1, quality: 70, price: -5, size: 3, q2: 1, title: 'Dark Harbour' },
  { id: 12, quality: 60, price: 100, size: 9, q2: 2, title: 'Bright Day' },
  { id: 30, quality: 40, price: 0, size: 1, q2: 3, title: 'Harbour Lights' },
];
const ids = (text) => T.filterRows(recs, text, columns, (r) => r.title).map((r) => r.id);

test('the filter grammar', () => {
  const cases = [
    ['quality>60', [1]],
    ['quality>=60', [1, 12]],
    ['QUALITY<=40', [30]],
    ['quality!=60', [1, 30]],
    ['qual=70', [1]],         // a label's start names the column
    ['price<0', [1]],         // a minus sign
    ['preis>50', [12]],
    ['größe>2', [1, 12]],     // ä ö ü ß in names
    ['x.y=2', [12]],          // "." in names
    ['nosuch>5', [1, 12, 30]],  // names no column: ignored
    ['harbour', [1, 30]],
    ['harbour quality<50', [30]],
    ['#12', [12]],
    ['12', [12]],
    ['#1', [1]],              // the id itself, not a part of it
    ['', [1, 12, 30]],
    ['quality>6x', []],       // no comparison: a word of the title
  ];
  for (const [text, want] of cases) assert.deepEqual(ids(text), want, text);
});

test('bulk changes: operations, limits, money to 100, linked groups once', () => {
  const cases = [
    [100000, 'x', 0.5, { money: true }, 50000],
    [12345, 'x', 1, { money: true }, 12300],
    [12350, '+', 0, { money: true }, 12400],
    [50, '+', 70, { max: 100 }, 100],
    [50, '=', -5, {}, 0],
    [50, '=', -5, { min: 1 }, 1],
    [7, 'x', 1.5, {}, 11],            // round(10.5) = 11
    [99990, '+', 50, {}, 99999],      // the maximum of a number without its own
  ];
  for (const [old, op, v, f, want] of cases) assert.equal(T.bulkValue(old, op, v, f), want, `${old} ${op} ${v}`);
  const group = (id) => ([6, 8, 10].includes(id) ? [6, 8, 10] : [id]);
  assert.deepEqual(T.bulkTargets([8, 1, 6, 10, 1, 3], group), [8, 1, 3]);
});

// A storage stand-in: a map, or one whose reads and writes throw.
const store = (init = {}, broken = false) => ({
  m: new Map(Object.entries(init)),
  getItem(k) { if (broken) throw new Error('denied'); return this.m.has(k) ? this.m.get(k) : null; },
  setItem(k, v) { if (broken) throw new Error('full'); this.m.set(k, String(v)); },
});

test('saved views: stored per section, unreadable storage is no views, a failed write is ignored', () => {
  const s = store();
  const tv = { q: 'quality>60', sort: 'price', desc: true, chips: ['changed'], genre: 2 };
  T.writeViews(s, 'films', [T.viewOf(' Good ones ', tv), T.viewOf('   ', { q: '' })]);
  assert.deepEqual(JSON.parse(s.m.get('zorbel-editor-views-films')), [
    { name: 'Good ones', q: 'quality>60', sort: ['price', -1], chips: ['changed'], genre: 2 },
    { name: 'view', q: '', sort: null, chips: [], genre: 0 }]);
  assert.deepEqual(T.readViews(s, 'series'), []);
  const back = T.applyView({ q: 'x', sort: 'id', desc: false }, T.readViews(s, 'films')[0]);
  assert.deepEqual(back, { q: 'quality>60', sort: 'price', desc: true, chips: ['changed'], genre: 2 });
  assert.deepEqual(T.applyView({}, { sort: 'price' }), { q: '', sort: null, desc: false, chips: [], genre: 0 });
  for (const bad of ['{', '{"name":"a"}', 'null']) assert.deepEqual(T.readViews(store({ 'zorbel-editor-views-films': bad }), 'films'), [], bad);
  assert.deepEqual(T.readViews(store({}, true), 'films'), []);
  assert.doesNotThrow(() => T.writeViews(store({}, true), 'films', []));
});

test('a cell typed in place keeps the whole part within the field\'s range', () => {
  const cases = [
    ['3', { type: 'number', max: 10 }, 3], ['12.7', { type: 'number', max: 10 }, 10], ['', { type: 'number', min: 1 }, 1],
    ['-5', { type: 'bar', max: 100 }, 0], ['abc', { type: 'money' }, 0], ['123456789', { type: 'money' }, 99999999],
    ['200000', { type: 'number' }, 99999], ['4.9', { type: 'select' }, 4],
  ];
  for (const [text, f, want] of cases) assert.equal(T.cellValue(text, f), want, `${text} ${JSON.stringify(f)}`);
});
