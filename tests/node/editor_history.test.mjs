// The editor's undo history without a page: typing in one field merges into one step while the pauses
// stay under 1.5 s, two fields make two steps, undo and redo restore the records, and the 301st step
// drops the oldest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

const SRC = process.env.ZORBEL_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
const { st } = await import(path.join(SRC, 'web', 'game.js'));
const E = await import(path.join(SRC, 'web', 'editor.js'));

function fresh() {
  st.data = { films: { records: [{ id: 1, title: '' }, { id: 2, quality: 1 }] }, ads: { records: [{ id: 1, fee: 0 }] } };
  st.dirty = [];
  st.section = 'films';
  st.sel = { films: 1 };
  E.snapshot();
}

// Types a text into a field of film 1, one character per step, at the given times.
function type(field, text, times) {
  for (let i = 0; i < text.length; i++) {
    st.data.films.records[0][field] = text.slice(0, i + 1);
    st.undoKey = 'films:1:' + field;
    E.markDirty(['films'], times[i]);
  }
}

test('typing merges while the pauses stay under 1.5 s; two fields are two steps', () => {
  fresh();
  type('title', 'abcd', [0, 1000, 2400, 3800]);  // three seconds, pauses 1.0-1.4 s
  assert.equal(st.undo.length, 1);
  type('desc', 'xy', [3900, 4000]);
  assert.equal(st.undo.length, 2);
  type('title', 'abcde', [4100, 4200, 4300, 4400, 6000]);  // a pause of 1.6 s starts a step
  assert.equal(st.undo.length, 4);
  assert.deepEqual(st.dirty, ['films']);

  fresh();
  type('title', 'ab', [0, 100]);
  type('desc', 'x', [200]);
  assert.ok(E.stepBack());
  assert.equal(st.data.films.records[0].desc, undefined);
  assert.equal(st.data.films.records[0].title, 'ab');
  assert.ok(E.stepBack());
  assert.equal(st.data.films.records[0].title, '');
  assert.equal(E.stepBack(), null);
  assert.ok(E.stepBack(true));
  assert.equal(st.data.films.records[0].title, 'ab');
  assert.ok(E.stepBack(true));
  assert.equal(st.data.films.records[0].desc, 'x');
  assert.equal(E.stepBack(true), null);
  // A new change clears the redo stack.
  E.stepBack();
  st.data.ads.records[0].fee = 5;
  E.markDirty(['ads'], 9000);
  assert.equal(st.redo.length, 0);
  assert.deepEqual(st.dirty, ['films', 'ads']);
  // Nothing changed: no step.
  assert.equal(E.markDirty(['ads'], 9100), false);
});

test('the 301st step drops the oldest', () => {
  fresh();
  for (let i = 1; i <= 301; i++) {
    st.data.films.records[1].quality = i + 1;
    E.markDirty(['films'], i * 10000);
  }
  assert.equal(st.undo.length, E.UNDO_MAX);
  // The oldest left is the change from 2 to 3.
  assert.equal(JSON.parse(st.undo[0].tables.films)[1].quality, 2);
});

test('the stored selection: a JSON list, the older "a+b" text, the older single pack', () => {
  const cases = [
    ['["b","a"]', null, ['b', 'a']], ['[]', 'old', []], ['a+b', null, ['a', 'b']], ['selftest', null, ['selftest']],
    ['[1,"x",""]', null, ['x']], [null, 'old', ['old']], [null, null, []], [null, '', []],
  ];
  for (const [list, single, want] of cases) assert.deepEqual(E.storedPacks(list, single), want, `${list} ${single}`);
});
