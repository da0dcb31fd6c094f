// The editor's sections and entry operations without a page: usage and removal with its guard, new
// entries and copies, screenplay copies, deletes that leave gaps, differences, required fields with the
// original's own gaps dropped, the entry checks and the screenplay list bytes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

const SRC = process.env.ZORBEL_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
const G = await import(path.join(SRC, 'web', 'game.js'));
const S = await import(path.join(SRC, 'web', 'schema.js'));
const E = await import(path.join(SRC, 'web', 'editor.js'));
const { st } = G;

const clone = (v) => JSON.parse(JSON.stringify(v));
const film = (id, over = {}) => ({ id, genre: 1, quality: 50, wear_rate: 3, topicality: 40, blocks: 2, owner: 0, flags: 0x27, flags2: 0, price: 100000,
  jingle: 0, live_day: 0, live_slot: 0, unknown: { '0x13': '0150ffff' }, text: { de: [`Film ${id}`, 'Text'], en: [`Film ${id}`, 'Text'] }, ...over });
const episodes = (n) => { const q = new Array(33).fill(0); for (let e = 1; e <= n; e++) { q[3 * e] = 40; q[3 * e + 1] = 30; q[3 * e + 2] = 1; } return q; };
const series = (id, over = {}) => ({ id, episodes_qtf: episodes(2), genre: 1, episodes: 2, blocks: 1, owner: 0, flags: 0x20, flags2: 0, price: 0,
  episode_price: 5000, jingle: 0, next_episode: 0, wear_rate: 10, critics: 5, press: 5,
  text: { de: [`Serie ${id}`, 'T', 'E1', 'E2'], en: [`Series ${id}`, 'T', 'E1', 'E2'] }, ...over });

function setup({ films, seriesList = [], ads = [], screenplays = [] }) {
  const m = { ' ': 4, '.': 2 };
  for (const c of 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789') m[c] = 6;
  st.meta = { metrics: m, genre_aud: [], tables: { films: { count: 201, max: 1000 }, series: { count: 51, max: 1000 }, ads: { count: 51, max: 1000 }, screenplays: { count: 51, max: 0 } },
    film_genres: { en: ['Action'], de: ['Action'] }, series_genres: { en: ['Soap'], de: ['Seifenoper'] }, audience_classes: [0, 0.25, 0.5] };
  st.lang = 'en';
  st.orig = { films: { records: films }, series: { records: seriesList }, ads: { records: ads }, screenplays: { records: screenplays } };
  st.data = clone(st.orig);
  st.sel = {};
  st.dirty = [];
  S.defineSections();
  E.snapshot();
}
const sec = (k) => S.sectionByKey(k);
const rec = (t, id) => st.data[t].records.find((r) => r.id === id);
// Nine free culture films on the market keep the new-game check quiet; "extra" films follow.
const culture = () => Array.from({ length: 9 }, (_, i) => film(100 + i, { genre: 6 }));

test('usage and taking entries out of the game', () => {
  setup({ films: [...culture(), film(29), film(5, { owner: 2 }), film(6)], seriesList: [series(18), series(19), series(20), series(21, { flags2: 0x10 }), series(22, { flags2: 0x10 })] });
  assert.deepEqual(E.usage(sec('films'), rec('films', 6)), { free: false, uses: ['film dealer'], keep: [] });
  assert.match(E.usage(sec('films'), rec('films', 29)).keep[0], /live football/);
  assert.match(E.usage(sec('films'), rec('films', 5)).keep[0], /start library/);

  // Series 19 is kept while fewer than three pool series are free.
  let r = E.removeAsk(sec('series'), rec('series', 19));
  assert.equal(r.ok, false);
  assert.match(r.text, /^#19 stays in the game: a new game may give it to a station/);
  assert.equal(rec('series', 19).flags, 0x20);

  r = E.removeAsk(sec('films'), rec('films', 6));
  assert.ok(r.ok);
  assert.equal(rec('films', 6).flags, 0x07);
  assert.deepEqual(st.dirty, ['films']);
  // A culture film out of the market leaves 8 for the start: refused, the record as it was.
  r = E.removeAsk(sec('films'), rec('films', 100));
  assert.equal(r.ok, false);
  assert.match(r.text, /^#100 stays: A new game gives each station 3 films/);
  assert.equal(rec('films', 100).flags, 0x27);

  // The market field keeps bit 6 where the original had it without bit 5.
  setup({ films: culture(), seriesList: [series(30, { flags: 0x46 })] });
  const market = S.marketField();
  const s30 = rec('series', 30);
  assert.equal(market.get(s30), 0);
  market.set(s30, 32, 'series');
  assert.equal(s30.flags, 0x26);
  market.set(s30, 0, 'series');
  assert.equal(s30.flags, 0x46);
});

test('new entries, copies and deletes', () => {
  setup({ films: [...culture(), film(3, { flags: 0x07 }), film(200)] });
  const f = sec('films');
  const n = E.newEntry(f);
  assert.ok(n.ok);
  assert.equal(n.id, 201);  // above the highest, though 3 is a free slot
  assert.deepEqual(rec('films', 201), f.blank(201));
  assert.match(n.text, /^New film #201: fill in the fields marked red/);

  // A copy as a new id: " 2" on both titles, on the dealer's market, out of the pool.
  rec('films', 200).flags2 = 0x10;
  rec('films', 200).owner = 1;
  const plan = E.copyPlan(f, rec('films', 200));
  assert.deepEqual(plan, { slot: 3, id: 202 });
  E.copyInto(f, rec('films', 200), 202);
  const c = rec('films', 202);
  assert.deepEqual([c.text.en[0], c.text.de[0], c.owner, c.flags & 0x60, c.flags2 & 0x10], ['Film 200 2', 'Film 200 2', 0, 0x20, 0]);
  // Into the free slot: the slot's record replaced whole.
  const msg = E.copyInto(f, rec('films', 202), 3);
  assert.match(msg, /^Copied into slot #3/);
  assert.equal(rec('films', 3).text.en[0], 'Film 200 2 2');

  // Deleting an added film leaves the other ids as they are; an original entry cannot be deleted.
  rec('films', 201).flags = 0;
  assert.equal(E.deleteAdded(f, rec('films', 200)), null);
  assert.equal(E.deleteAdded(f, rec('films', 201)), 'Film #201 deleted.');
  assert.deepEqual(st.data.films.records.map((r) => r.id).slice(-3), [3, 200, 202]);

  // No room beyond max - 1.
  st.data.films.records.push(film(999));
  const full = E.newEntry(f);
  assert.equal(full.ok, false);
  assert.equal(full.text, 'No room for another film: the game takes films up to #999.');

  // Ads: the title stays, a fee of 0 becomes 50,000.
  setup({ films: culture(), ads: [{ id: 1, days: 5, spots: 3, min_audience_class: 2, target_group: 0, genre_rule: [0, 0, 0], holder: 2, fee: 0, penalty: 0, text: { de: ['A', 'B'], en: ['A', 'B'] } }] });
  E.copyInto(sec('ads'), rec('ads', 1), 2);
  assert.deepEqual([rec('ads', 2).text.en[0], rec('ads', 2).fee, rec('ads', 2).holder], ['A', 50000, 0]);
});

test('a screenplay copy brings its own target', () => {
  const sp = (id, target, flags) => ({ id, price: 1000, state: 0, flags, target, duration_hours: 0, text: { de: ['d'], en: ['d'] } });
  setup({ films: culture(), seriesList: [series(40, { text: { en: ['Own'], de: ['Eigen'] } }), series(41, { flags: 0 })], screenplays: [sp(1, 40, 3), sp(2, 41, 1)] });
  const plan = E.screenplaySlot(rec('screenplays', 1));
  assert.deepEqual(plan, { slot: 2 });
  const text = E.copyScreenplay(rec('screenplays', 1), 2);
  assert.equal(text, 'Copied into screenplay slot #2, producing series #41 "Own 2" (the slot was unused in the original).');
  assert.deepEqual([rec('series', 41).flags & 0x60, rec('series', 41).owner], [0, 0]);
  assert.deepEqual([rec('screenplays', 2).target, rec('screenplays', 2).flags & 2], [41, 2]);
  assert.deepEqual(st.dirty, ['screenplays', 'series']);
  assert.match(E.screenplaySlot(rec('screenplays', 2)).error, /^No unused series screenplay slot left/);
});

test('differences, reset and other bytes', () => {
  setup({ films: [...culture(), film(7)] });
  const f = sec('films'), r = rec('films', 7);
  r.price = 250000;
  r.text.de[0] = 'Neu';
  r.unknown['0x17'] = '01';  // a byte no field shows
  const d = E.diffs(f, r);
  assert.deepEqual(d.map((x) => x.label), ['Title (DE)', 'Base price', 'other bytes']);
  assert.deepEqual([d[1].from, d[1].to], ['$100,000', '$250,000']);
  d[1].reset();
  assert.equal(r.price, 100000);
  // The year as the field shows it: byte 0x14 + 1900.
  const year = f.groups.find((g) => g.key === 'card').fields.find((x) => x.key === 'year');
  year.set(r, 2005);
  assert.equal(G.unkGet(r, 0x14), 105);
  assert.equal(r.unknown['0x13'], '0169ffff');
  assert.deepEqual(E.diffs(f, { ...r, id: 555 }), []);  // an added entry has none
});

test('required fields: the original\'s own gaps do not count', () => {
  setup({ films: [...culture(), film(8, { blocks: 0 }), film(9)] });
  rec('films', 8).price = 0;
  rec('films', 9).blocks = 0;
  assert.deepEqual(G.missing('films', rec('films', 8)).map((x) => x.key), ['price']);
  assert.deepEqual(G.missing('films', rec('films', 9)).map((x) => x.key), ['blocks']);
  rec('films', 9).flags = 0;  // out of the game: not checked
  assert.deepEqual(G.missing('films', rec('films', 9)), []);
  rec('films', 9).flags = 0x20;
  rec('films', 9).text.de[1] = ' ';
  assert.deepEqual(E.incomplete(), ['Film #8 "Film 8": price', 'Film #9 "Film 9": German description, length (at least 1 hour)']);
  const probs = E.allProblems();
  assert.equal(probs.filter((p) => p.kind === 'incomplete').length, 2);
});

test('entry checks of a series', () => {
  setup({ films: culture(), seriesList: [series(18), series(19), series(20)] });
  const r = rec('series', 18);
  r.text.de[3] = '';
  r.episodes = 3;
  const checks = S.entryChecks(sec('series'), r).map((c) => `${c.level} ${c.message}`);
  assert.deepEqual(checks, [
    'ok All texts fit the card and the game\'s font',
    'warn Episode 2 is produced but has no title in both languages',
    'warn 2 episodes produced, the card says 3',
    'ok A new game starts: 9 films free (9 needed), 3 series (3 needed)',
  ]);
});

test('screenplay lists: set back gives the original bytes, duplicates, gaps joined', () => {
  const sp = { id: 5, price: 1000, state: 0, flags: 2, target: 60, duration_hours: 0, unknown: { '0x08': '00'.repeat(0x15e) }, text: { en: ['Story', 'Hero'], de: ['Geschichte', ''] } };
  const put = (at, bytes) => { const a = sp.unknown['0x08']; sp.unknown['0x08'] = a.slice(0, 2 * at) + bytes + a.slice(2 * at + bytes.length); };
  // List 1: quality 20, entries (1, w5), (17, w3); past the end the original keeps weight 9 bought 4 in slot 3.
  put(0, '14');
  put(4, '010500110300000904');
  setup({ films: [...culture(), film(60)], screenplays: [sp] });
  const r = rec('screenplays', 5);
  const l = G.spList(r, 1);
  assert.deepEqual(l, { quality: 20, length: 0, items: [{ item: 1, weight: 5, bought: 0 }, { item: 17, weight: 3, bought: 0 }] });
  G.spPutList(r, 1, { quality: 20, items: [...l.items, { item: 17, weight: 2 }] });
  assert.deepEqual(G.spDupes(G.spList(r, 1)), [{ item: 17, n: 2 }]);
  G.spPutList(r, 1, l);
  assert.equal(JSON.stringify(r), JSON.stringify(sp));  // bytes and key order
  G.spPutList(r, 1, { quality: 20, items: [{ item: 1, weight: 5 }] });
  assert.equal(G.unkGet(r, 8 + 1 + 3 * 2), 0);  // the original's item there: weight and bought cleared
  G.spPutList(r, 1, l);

  // The original's role 1 lacks its category and requirements: not counted. New gaps are.
  assert.deepEqual(G.missing('screenplays', r), []);
  Object.assign(r, { price: 0, target: 0 });
  r.text.en[0] = ' ';
  assert.deepEqual(G.missing('screenplays', r).map((x) => x.msg), ['price', 'English description', 'the programme it becomes']);
  Object.assign(r, { price: 10, target: 60 });
  r.text.en[0] = 'x';
  G.spOrderKeys(r);
  st.orig.screenplays.records[0].unknown['0x08'] = '00'.repeat(0x15e);  // an original without lists
  assert.deepEqual(G.missing('screenplays', r).map((x) => x.msg), ['actor category of role 1', 'requirements of role 1']);
  G.spRoleSet(r, 1, { category: 3, req: [10, 0, 0, 0] });
  assert.deepEqual(G.missing('screenplays', r), []);
  assert.equal(G.spRoleCount(r), 1);
  assert.deepEqual(G.spRoleUse(r, 1), [1]);
});

test('addresses: reading and writing', () => {
  const cases = [
    ['#films/12/form', { section: 'films', id: 12, view: 'list', mode: 'form', tab: 'all' }],
    ['#news/table', { section: 'news', id: undefined, view: 'table', mode: 'game', tab: 'all' }],
    ['#editor', { section: 'films', id: undefined, view: 'list', mode: 'game', tab: 'all' }],
    ['#series/4/episodes', { section: 'series', id: 4, view: 'list', mode: 'form', tab: 'episodes' }],
  ];
  for (const [hash, want] of cases) assert.deepEqual(E.readAddress(hash), want, hash);
  assert.equal(E.readAddress('#overview').page, 'overview');
  assert.equal(E.writeAddress({ section: 'films', id: 12, mode: 'form' }, true), '#films/12/form');
  assert.equal(E.writeAddress({ section: 'films', id: 12, mode: 'form' }, false), '#films/12');
  assert.equal(E.writeAddress({ section: 'series', id: 4, mode: 'form', tab: 'episodes' }, true), '#series/4/episodes');
  assert.equal(E.writeAddress({ section: 'news', view: 'table' }), '#news/table');
  assert.equal(E.writeAddress({ section: null, page: 'overview' }), '#overview');
  assert.ok(E.isEditorAddress('#films/3') && E.isEditorAddress('#editor') && !E.isEditorAddress('#launcher'));
});

test('the selection: edit target, its words and the fork\'s name', () => {
  st.mods = [{ name: 'a', title: 'A' }, { name: 'p', title: 'P', protected: true }, { name: 'c', title: 'C', complete: true, from: ['a'] },
    { name: 'bad', title: 'bad', error: 'x' }, { name: 'pack-1', title: 'x' }, { name: 'pack-3', title: 'y' }];
  const cases = [[['a'], 'a', 'Original + A'], [['p'], null, 'Original + P'], [['a', 'c'], null, 'A + C'], [[], null, 'Original']];
  for (const [packs, target, words] of cases) {
    st.packs = packs;
    assert.equal(E.editTarget(), target, packs.join('+'));
    assert.equal(E.selectionList(), words, packs.join('+'));
  }
  st.packs = ['p'];
  st.unlocked.add('p');
  assert.equal(E.editTarget(), 'p');
  st.unlocked.delete('p');
  assert.deepEqual(E.packHolds('c'), ['c', 'a']);
  assert.deepEqual(E.freeName('pack-'), { name: 'pack-2', n: 2 });
});

test('the global search: an id or a title in either language', () => {
  setup({ films: [...culture(), film(7, { text: { en: ['Harbour'], de: ['Hafen'] } })], seriesList: [series(7)] });
  st.meta.tables = {};
  const hits = (q) => E.searchEntries(q).map((x) => `${x.section.key}/${x.rec.id}`);
  assert.deepEqual(hits('#7'), ['films/107', 'films/7', 'series/7']);  // the id, or a title holding it
  assert.deepEqual(hits('hafen'), ['films/7']);
  assert.deepEqual(hits('HARB'), ['films/7']);
  assert.deepEqual(hits('  '), []);
  assert.equal(E.searchEntries('film', 40).length, 9);
});
