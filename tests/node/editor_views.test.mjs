// The editor's views without a page: the start studios changed together (and a list of changes that
// leaves them so), the table's rows (genre, chips, presets, the sort by id) and genre averages, the
// audience strip's bar heights, the card mode's row runs and scale.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

const SRC = process.env.ZORBEL_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
const G = await import(path.join(SRC, 'web', 'game.js'));
const S = await import(path.join(SRC, 'web', 'schema.js'));
const E = await import(path.join(SRC, 'web', 'editor.js'));
const F = await import(path.join(SRC, 'web', 'form.js'));
const { st } = G;
const clone = (v) => JSON.parse(JSON.stringify(v));

function setup(tables) {
  st.meta = { metrics: { ' ': 4 }, genre_aud: [], tables: {}, film_genres: { en: ['Action', 'Comedy'], de: ['Action', 'Komödie'] }, series_genres: { en: [], de: [] } };
  st.lang = 'en';
  st.orig = tables;
  st.data = clone(tables);
  st.sel = {};
  st.dirty = [];
  S.defineSections();
  E.snapshot();
}
const rec = (t, id) => st.data[t].records.find((r) => r.id === id);

test('the start studios take one size and one rent; the list of changes leaves them so', () => {
  const studio = (id, renter, size, rent) => ({ id, size, renter, rent });
  setup({ studios: { records: [studio(1, 1, 2, 5000), studio(2, 2, 2, 5000), studio(3, 3, 2, 5000), studio(4, 0, 2, 2400)] } });
  const s = S.sectionByKey('studios');
  const field = (k) => s.groups.flatMap((g) => g.fields || []).find((f) => f.key === k);
  field('size').set(rec('studios', 2), 3);
  field('rent').set(rec('studios', 3), 7000);
  field('size').set(rec('studios', 4), 1);
  const now = () => [1, 2, 3, 4].map((id) => [rec('studios', id).size, rec('studios', id).rent]);
  assert.deepEqual(now(), [[3, 7000], [3, 7000], [3, 7000], [1, 2400]]);
  // The differences set their scratch copy back field by field: the table stays as it is.
  const d = E.diffs(s, rec('studios', 1));
  assert.deepEqual(d.map((x) => x.key), ['size', 'rent']);
  assert.deepEqual(now(), [[3, 7000], [3, 7000], [3, 7000], [1, 2400]]);
  // A reset of one difference puts the group back; "Original" sets all three back.
  d[0].reset();
  assert.deepEqual(now(), [[2, 7000], [2, 7000], [2, 7000], [1, 2400]]);
  E.toOriginal(s, rec('studios', 3));
  assert.deepEqual(now(), [[2, 5000], [2, 5000], [2, 5000], [1, 2400]]);
});

test('the table rows and the genre averages', () => {
  const film = (id, genre, quality, price, over = {}) => ({ id, genre, quality, topicality: 10, blocks: 1, owner: 0, flags: 0x20, flags2: 0, price, text: { en: [`F${id}`, 'd'], de: [over.de ?? `F${id}`, 'd'] }, ...over });
  setup({ films: { records: [film(1, 1, 50, 1000), film(2, 2, 70, 3000), film(3, 1, 80, 2000, { de: '' }), film(4, 2, 10, 9000, { flags: 0 })] } });
  const s = S.sectionByKey('films');
  const tv = { q: '', sort: null, desc: false, selected: [], chips: [], genre: 0 };
  const ids = () => F.tableRows(s, tv).map((r) => r.id);
  assert.deepEqual(ids(), [1, 2, 3, 4]);
  tv.genre = 1;
  assert.deepEqual(ids(), [1, 3]);
  tv.genre = 0; tv.chips = ['dealer'];
  assert.deepEqual(ids(), [1, 2, 3]);
  tv.chips = []; tv.preset = 2;  // missing German texts
  assert.deepEqual(ids(), [3]);
  tv.preset = null; tv.sort = '#'; tv.desc = true;
  assert.deepEqual(ids(), [4, 3, 2, 1]);
  tv.sort = 'quality'; tv.desc = false; tv.q = 'price>1000';
  assert.deepEqual(ids(), [2, 3, 4].sort((a, b) => rec('films', a).quality - rec('films', b).quality));
  // Film 4 is not in the game (a free slot): the averages leave it out.
  const inGame = G.records('films').filter((r) => !S.isFreeEntry(s, r));
  assert.deepEqual(F.genreAverages(s, inGame), [
    { genre: 1, name: 'Action', count: 2, quality: 65, price: 1500 },
    { genre: 2, name: 'Comedy', count: 1, quality: 70, price: 3000 }]);
});

test('audience strip heights, card row runs and the card scale', () => {
  for (const [v, px] of [[0, 0], [1, 1], [3, 1], [40, 13], [80, 26], [95, 26]]) assert.equal(S.stripHeight(v), px, `share ${v}`);
  const rows = ['title', 'desc', 'desc', 'genre', undefined, 'price', 'price'].map((edit) => ({ edit }));
  assert.deepEqual(F.rowRuns(rows), [{ key: 'title', from: 0, n: 1 }, { key: 'desc', from: 1, n: 2 }, { key: 'genre', from: 3, n: 1 },
    { key: null, from: 4, n: 1 }, { key: 'price', from: 5, n: 2 }]);
  assert.deepEqual([2, 3, 4, 5, 0, '4', 'x'].map(F.cardScaleOf), [2, 3, 4, 3, 3, 4, 3]);
});
