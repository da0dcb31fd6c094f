// The editor's game rules as page functions, without a document: text metrics and wrapping, card
// templates, prices, the 16-bit audience share, start pools, number ranges and the TV family.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const SRC = process.env.ZORBEL_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
const G = await import(path.join(SRC, 'web', 'game.js'));

// Every letter 6 wide, the space 4, "." 2; "W" 20.
function useMetrics() {
  const m = { ' ': 4, '.': 2, W: 20 };
  for (const c of 'abcdefghijklmnopqrstuvwxyz0123456789') m[c] = 6;
  G.st.meta = { metrics: m, genre_aud: [] };
}

test('wrap and metrics', () => {
  useMetrics();
  assert.equal(G.textW('ab c'), 22);
  assert.equal(G.textW('a?'), 8);  // a missing character measures as "."
  assert.deepEqual(G.missingChars('a?~#1x?é#'), ['?', 'é', '#']);
  assert.deepEqual(G.wrap('one~~two', 127), ['one', '', 'two']);
  assert.deepEqual(G.wrap('', 127), ['']);
  assert.deepEqual(G.wrap('ab WWWWWWW cd', 127), ['ab', 'WWWWWWW', 'cd']);  // 140 wide: alone on its line
  assert.deepEqual(G.wrap('aaaa bbbb cccc', 52), ['aaaa bbbb', 'cccc']);
  assert.deepEqual(G.wrap('a  b', 127), ['a  b']);
});

// The shared cases of tests/vectors/page_rules.txt: the engine's tests run the same lines.
function pageRules(kind) {
  const text = fs.readFileSync(path.join(SRC, 'tests/vectors/page_rules.txt'), 'utf8');
  return text.split('\n').filter((l) => l && !l.startsWith('#')).map((l) => l.split('\t')).filter((f) => f[0] === kind).map((f) => f.slice(1));
}
const nums = (t) => t.split(',').map(Number);

test('prices as the game asks them', () => {
  const movies = pageRules('movie');
  assert.ok(movies.length > 0);
  for (const [price, quality, topicality, want] of movies) {
    assert.equal(G.moviePrice(Number(price), Number(quality), Number(topicality)), Number(want), `film ${price} q${quality} t${topicality}`);
  }
  for (const [episodes, price, want] of pageRules('series')) {
    const bytes = new Array(33).fill(0);
    episodes.split(',').forEach((e, i) => { const [q, t, f] = nums(e.replaceAll('/', ',')); bytes.splice(3 * (i + 1), 3, q, t, f); });
    assert.equal(G.seriesPrice(bytes, Number(price)), Number(want), `series ${episodes} x ${price}`);
  }
  assert.equal(G.moviePrice(100000, 256, 25), 100000);  // only the quality's low byte counts
});

test('audience alone on air as the game computes it', () => {
  const shares = pageRules('share');
  assert.ok(shares.length > 0);
  for (const [code, pull, row, want] of shares) {
    const aud = new Array(128).fill(0);
    nums(row).forEach((v, h) => { aud[8 * Number(code) + h] = v; });
    G.st.meta = { genre_aud: aud };
    assert.deepEqual(G.soloShare(Number(pull), Number(code)), nums(want), `code ${code} pull ${pull}`);
  }
});

test('card templates as the game fills them', () => {
  const shown = (lines) => lines.map((segs) => segs.map((x) => (typeof x === 'string' ? x : `[bar ${x.bar}:${Math.max(0, Math.min(x.bar - 1, Math.round(x.value)))}]`)).join('')).join('~');
  const formats = pageRules('format');
  assert.ok(formats.length > 0);
  for (const [tpl, values, want] of formats) {
    const vals = values === '-' ? [] : values.split(',').map((v) => (v.startsWith('s:') ? v.slice(2) : Number(v.slice(2))));
    assert.equal(shown(G.gfmt(tpl, vals)), want, tpl);
  }
  // The page's own forms: the game's blank pads as a space, a bar without a width is 40 wide.
  const cases = [
    ['#_3d', [7], [['  7']]],
    ['x #d y', [-3.7], [['x -3 y']]],
    ['#f', [55], [[{ bar: 40, value: 55 }]]],
    ['A #10f~B #s', [5, 'z'], [['A ', { bar: 10, value: 5 }], ['B z']]],
  ];
  for (const [tpl, values, want] of cases) assert.deepEqual(G.gfmt(tpl, values), want, tpl);
});

test('audience alone on air in 16-bit arithmetic', () => {
  const aud = new Array(128).fill(0);
  for (let h = 1; h <= 7; h++) aud[8 * 2 + h] = 10 * h;
  aud[8 * 3 + 1] = 255;
  G.st.meta = { genre_aud: aud };
  // Genre 2, pull 50: below the pull s = 50*a/50 = a, else the pull; then s*a/100.
  const want = [1, 4, 9, 16, 25, 30, 35];
  assert.deepEqual(G.soloShare(50, 2), want);
  assert.deepEqual(G.soloShare(50, 0), [0, 0, 0, 0, 0, 0, 0]);
  // Pull 400, a 255: 400*255 wraps to -29072, /400 = -72; -72*255/100 = -183; -183*-183 wraps to
  // -32047, /-183 = 175: the game's overflow, kept.
  assert.equal(G.soloShare(400, 3)[0], 175);
  assert.deepEqual(G.filmSolo({ topicality: 50, genre: 2 }), want);
  assert.deepEqual(G.filmSolo({ topicality: 306, genre: 2 }), want);  // a signed byte: 306 reads as 50
});

test('start pools', () => {
  const film = (id, o = {}) => ({ id, genre: 6, flags: 32, flags2: 0, owner: 0, ...o });
  const films = { records: [{ id: 0 }, ...Array.from({ length: 8 }, (_, i) => film(i + 1)), film(20, { genre: 2 })] };
  const series = { records: [18, 19, 20].map((id) => ({ id, owner: 0, flags2: 0 })) };
  assert.deepEqual(G.startCounts(films, series), { films: 8, series: 3 });
  assert.equal(G.gameChecks(films, series).length, 1);
  assert.match(G.gameChecks(films, series)[0], /only 8 are free/);
  films.records.push(film(21, { genre: 1, flags: 0, flags2: 16 }));
  assert.deepEqual(G.gameChecks(films, series), []);
  films.records.push(film(22, { owner: 2 }));  // an owned pool film does not count
  series.records[0].owner = 1;
  assert.deepEqual(G.startCounts(films, series), { films: 9, series: 2 });
  assert.equal(G.numRanges([1, 2, 3, 5, 7, 8]), '1-3, 5, 7-8');
  assert.equal(G.numRanges([]), '');
});

test('the TV family', () => {
  const all = G.familyScene(0x1f, 25, 1, 2);
  assert.deepEqual(all.shown, ['grandmother', 'father', 'grandfather']);
  assert.deepEqual(all.left, ['son', 'child']);
  assert.equal(all.childInBed, false);
  assert.deepEqual(all.sprites.find((s) => s[0] === 0xb0 && s[1] === 0), [0xb0, 0, 0x22, 4]);  // the father moves X
  assert.deepEqual(all.sprites.slice(-4), [[15, 1, 0x54, 4], [15, 8, 0, 0], [15, 9, 0x5e, 0], [15, 10, 0, 0x33]]);
  const late = G.familyScene(0x18, 35, 4, 6);
  assert.deepEqual(late.shown, ['son']);
  assert.equal(late.childInBed, true);
  assert.deepEqual(late.sprites.filter((s) => s[0] === 0xb2), [[0xb2, 0, 0x0d, 0], [0xb2, 7, 0x14, 0]]);
  // The father asleep late with a dull programme.
  const dull = G.familyScene(0x01, 10, 1, 5);
  assert.deepEqual(dull.sprites.filter((s) => s[0] === 0xb4).map((s) => s[1]), [0, 2, 5, 6]);
  // The grandfather by hour and quality.
  const gf = (q, hour) => G.familyScene(0x04, q, 4, hour).sprites.filter((s) => s[0] === 0xb1 && s[1] !== 0).map((s) => s[1]);
  assert.deepEqual(gf(35, 2), [8]);          // mood 0x0B: no second picture
  assert.deepEqual(gf(15, 2), [8, 12]);      // mood 0x0D
  assert.deepEqual(gf(6, 2), [14]);
  assert.deepEqual(gf(5, 4), [3]);
});

test('screenplay gaps joined by kind', async () => {
  const i18n = await import(path.join(SRC, 'web', 'i18n.js'));
  const fs = await import('node:fs');
  const table = JSON.parse(fs.readFileSync(path.join(SRC, 'launcher/core/messages.json'), 'utf8'));
  const needs = [
    { kind: 'quality', n: 1, series: true }, { kind: '', msg: 'price' }, { kind: 'category', n: 2 },
    { kind: 'quality', n: 2, series: true }, { kind: 'quality', n: 3, series: true }, { kind: 'quality', n: 5, series: true },
    { kind: 'req', n: 4 }, { kind: 'list', n: 1 },
  ];
  assert.deepEqual(G.spCompact(needs), ['base quality (episodes 1-3, 5)', 'price', 'actor category of role 2', 'requirements of role 4', 'shopping list']);
  i18n.setDictionary(table.page, table.fixes);
  i18n.setUiLang('de', false);
  try {
    assert.deepEqual(G.spCompact([{ kind: 'category', n: 1 }, { kind: 'category', n: 2 }, { kind: 'list', n: 3, series: true }]),
      ['Besetzungsgruppe der Rollen 1-2', 'Einkaufsliste (Folge 3)']);
  } finally { i18n.setUiLang('en', false); }
});

test('studio kinds, prices and rules', () => {
  const cases = [
    // original renter, room, renter now, kind
    [2, 18, 2, 'station'], [0, 18, 0, 'locked'], [0, 5, 255, 'free'], [255, 5, 0, 'public'],
  ];
  for (const [o, room, now, kind] of cases) assert.equal(G.studioKindOf(o, room, now), kind, `${o} ${room} ${now}`);
  assert.equal(G.agentDaily(1001), 1501);
  assert.equal(G.moveInPrice(1000), 4500);
  const s = (id, renter, size = 2, rent = 5000) => ({ id, renter, size, rent });
  const starts = [s(6, 1), s(8, 2), s(10, 3)];
  const rules = [
    // record, original, starts, room, errors
    [s(6, 1), s(6, 1), starts, 0, []],
    [s(6, 1, 3), s(6, 1), [s(6, 1, 3), s(8, 2), s(10, 3)], 0, ['The three start studios differ: they take one size and one rent']],
    [s(8, 0), s(8, 2), starts, 0, ['A station\'s start studio stays its station\'s']],
    [s(4, 255), s(4, 0), starts, 19, ['A consulate stays a public room']],
    [s(3, 7), s(3, 0), starts, 5, ['At the start: public (0) or free (255)']],
    [s(3, 255, 4, 1000001), s(3, 0), starts, 5, ['Size 1 to 3', 'Base rent 0 to 1,000,000']],
  ];
  for (const [r, o, st, room, want] of rules) assert.deepEqual(G.studioChecks(r, o, st, room), want, JSON.stringify(r));
  assert.equal(G.studioLine(s(3, 255, 1, 1000), s(3, 0)), 'The estate agent asks $1,500 a day, $4,500 to move in');
  assert.equal(G.studioLine(s(3, 0), s(3, 0)), 'Public room: a studio after a bomb');
  // Screenplays fitting a size: those needing at most that many sets.
  assert.equal(G.screenplaysFitting([4, 2, 1, 0], 2), 6);
  assert.equal(G.screenplaysFitting([4, 2, 1, 0], 3), 7);
});
