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
