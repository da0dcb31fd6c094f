// The page modules' pure parts, imported without a document: the interface language, amounts, the
// safe's tape geometry, the tape's rules line and the fixes' writes; and the page dictionary against
// the keys the page sources use.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const SRC = process.env.ZORBEL_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
const web = (f) => path.join(SRC, 'web', f);
const i18n = await import(web('i18n.js'));
const L = await import(web('launcher.js'));
const S = await import(web('selftest.js'));
const table = JSON.parse(fs.readFileSync(path.join(SRC, 'launcher/core/messages.json'), 'utf8'));

function inLang(lang, fn) {
  i18n.setDictionary(table.page, table.fixes);
  i18n.setUiLang(lang, false);
  try { return fn(); } finally { i18n.setUiLang('en', false); }
}

test('T, TP and numFmt in both languages', () => {
  i18n.setDictionary({ 'Tape {n}': 'Kassette {n}', 'Open|a door': 'Öffnen|Tür', 'x {a} {b}': 'y {b} {a}' }, {});
  const cases = [
    // lang, call, want
    ['en', () => i18n.T('Tape {n}', { n: 3 }), 'Tape 3'],
    ['de', () => i18n.T('Tape {n}', { n: 3 }), 'Kassette 3'],
    ['de', () => i18n.T('Open|a door'), 'Öffnen'],
    ['en', () => i18n.T('Open|a door'), 'Open'],
    ['de', () => i18n.T('x {a} {b}', { a: 1 }), 'y {b} 1'],
    ['de', () => i18n.T('no German here'), 'no German here'],
    ['en', () => i18n.TP(1, 'one tape', '{n} tapes'), 'one tape'],
    ['en', () => i18n.TP(0, 'one tape', '{n} tapes'), '0 tapes'],
    ['en', () => i18n.numFmt(1234567), '1,234,567'],
    ['de', () => i18n.numFmt(1234567), '1.234.567'],
    ['de', () => i18n.numFmt(-1000), '-1.000'],
    ['en', () => i18n.numFmt(999), '999'],
  ];
  for (const [lang, call, want] of cases) {
    i18n.setUiLang(lang, false);
    assert.equal(call(), want);
  }
  i18n.setUiLang('de', false);
  assert.ok(i18n.missing.has('no German here'));
  i18n.setUiLang('en', false);
});

test('the language at load: the ten cases', () => {
  for (const [q, stored, browserLang, want] of S.LANG_CASES)
    assert.equal(i18n.chooseLang(q, stored, browserLang), want, JSON.stringify([q, stored, browserLang]));
});

test('amounts as typed in either language', () => {
  const M = 100000000;
  const cases = [
    ['1.500.000', 0, M, 0, 1500000], ['1,500,000', 0, M, 0, 1500000], ["1'500'000 $", 0, M, 0, 1500000],
    ['$ 2 000', 0, M, 0, 2000], ['1’000', 0, M, 0, 1000], ['0', 0, M, 0, 0],
    ['750000', 300000, M, 100000, null], ['800.000', 300000, M, 100000, 800000], ['200000', 300000, M, 100000, null],
    ['100000001', 0, M, 0, null], ['-5', 0, M, 0, null], ['1.5e6', 0, M, 0, null], ['', 0, M, 0, null], ['abc', 0, M, 0, null],
  ];
  for (const [text, lo, hi, step, want] of cases) assert.equal(L.parseAmount(text, lo, hi, step), want, text);
});

test('tape geometry: where the game draws its labels, doubled', () => {
  const got = Array.from({ length: 10 }, (_, i) => { const b = L.tapeBox(i); return [b.left, b.top, b.width, b.height]; });
  assert.deepEqual(got[0], [128, 42, 158, 16]);
  assert.deepEqual(got[4], [128, 178, 158, 16]);
  assert.deepEqual(got[5], [364, 42, 158, 16]);
  assert.deepEqual(got[9], [364, 178, 158, 16]);
  assert.deepEqual(got.map((g) => g[1]), [42, 76, 110, 144, 178, 42, 76, 110, 144, 178]);
});

test('the tape\'s rules line', () => {
  const names = ['a', 'b', 'c'];
  const set = { game: { classic: 'no', fixes: 'all', fourth_speed: 'no', auction_lots: '10', ad_fit: 'yes', rudar_news: '0', rudar_culture: '0', credit_line: '700000' } };
  const cases = [
    [null, 'none', []],
    [{ classic: 'no', fixes: 'all', fourth_speed: 'NO', auction_lots: '10' }, 'same', []],
    [{ fixes: 'c,b,a' }, 'same', []],                                   // every fix named is "all"
    [{ fixes: 'b,a' }, 'diff', ['Fixes']],
    [{ classic: 'yes' }, 'diff', ['Fixes']],
    [{ ad_fit: 'On', fourth_speed: '0' }, 'same', []],                 // yes-no spellings
    [{ auction_lots: '20', fourth_speed: 'true' }, 'diff', ['Fourth speed', 'Auction lots']],
    [{ rudar_news: '0', rudar_culture: '5' }, 'diff', ['Rudar prizes']],
    [{ credit_line: 'original' }, 'diff', ['Credit line']],
  ];
  for (const [rules, state, list] of cases) assert.deepEqual(L.rulesDiff(rules, set, names), { state, list }, JSON.stringify(rules));
  // Classic counts as set also when "fixes" is "none"; own lists compare as sorted sets.
  assert.equal(L.rulesDiff({ fixes: 'none' }, { game: { classic: 'yes', fixes: 'a' } }, names).state, 'same');
  assert.equal(L.rulesDiff({ fixes: 'b,a' }, { game: { classic: 'no', fixes: 'a,b' } }, names).state, 'same');
  assert.equal(inLang('en', () => L.rulesLineText({ state: 'diff', list: ['Auction lots'] })), 'one not as set: Auction lots');
  assert.equal(inLang('de', () => L.rulesLineText({ state: 'diff', list: ['Auction lots', 'Fixes'] })), '2 nicht wie eingestellt: Auktionsposten, Korrekturen');
  assert.equal(inLang('de', () => L.rulesLineText({ state: 'none', list: [] })), 'keine auf der Kassette (früher gespeichert): die eingestellten');
});

test('schema rows with a page place join the rules panel or a card, in both languages', () => {
  const words = (en, de) => ({ en, de });
  const row = (section, key, group) => ({ section, key, kind: 'bool', opts: ['no', 'yes'], group, label: words(key, key + '-de'), tip: words('', '') });
  const before = L.sv.docs.sp;
  L.sv.docs.sp = { values: {}, schema: [row('game', 'fourth_speed', ''), row('game', 'laps', 'Pace'), row('game', 'odd', 'New group'), row('display', 'lines', 'display')] };
  try {
    const groups = L.ruleGroups();
    const pace = groups.find(([g]) => g === 'Pace')[1];
    assert.deepEqual(pace.at(-1).slice(0, 2), ['game', 'laps']);
    assert.equal(pace.filter(([, k]) => k === 'fourth_speed').length, 1);  // placed by hand, not twice
    assert.deepEqual(groups.at(-1)[0], 'New group');
    assert.ok(!groups.some(([, rows]) => rows.some(([, k]) => k === 'lines')));  // a card's row
    assert.ok(L.changedRules('sp').some(([, k]) => k === 'odd'));
    assert.equal(inLang('de', () => L.say(pace.at(-1)[2])), 'laps-de');
    assert.equal(L.say(pace.at(-1)[2]), 'laps');
    assert.equal(inLang('de', () => L.say('Fourth speed')), table.page['Fourth speed']);
  } finally { L.sv.docs.sp = before; }
});

test('the fixes\' writes', () => {
  const names = ['a', 'b', 'c'];
  assert.equal(L.fixListValue(new Set(names), names), 'all');
  assert.equal(L.fixListValue(new Set(), names), 'none');
  assert.equal(L.fixListValue(new Set(['c', 'a']), names), 'a,c');  // the engine's order
  const v = (classic, fixes) => ({ game: { classic, fixes } });
  assert.deepEqual(L.fixModeWrite('classic', v('no', 'a,b')), { classic: 'yes' });
  assert.deepEqual(L.fixModeWrite('all', v('no', 'a,b')), { classic: 'no', fixes: 'all' });
  assert.deepEqual(L.fixModeWrite('own', v('no', 'a,b'), 'c'), { classic: 'no', fixes: 'a,b' });
  assert.deepEqual(L.fixModeWrite('own', v('no', 'all'), 'c'), { classic: 'no', fixes: 'c' });
  assert.deepEqual(L.fixModeWrite('own', v('yes', 'all'), undefined), { classic: 'no', fixes: 'all' });
  assert.equal(L.fixMode(v('yes', 'a')), 'classic');
  assert.equal(L.fixMode(v('no', 'all')), 'all');
  assert.equal(L.fixMode(v('no', 'none')), 'own');
  assert.deepEqual([...L.fixesOn(v('no', 'c, a,zz'), names)], ['a', 'c']);
  assert.deepEqual([...L.fixesOn(v('yes', 'all'), names)], []);
  assert.equal(L.playCommand('./play.sh', []), './play.sh');
  assert.equal(L.playCommand('', ['x', 'y']), './play.sh --mod x+y');
});

// The AI card against the status document /api/ki answers: states, buttons, progress, and what a
// poll changed (only the counters: the bar and its text, not the card).
test('the AI card: states, buttons, progress and poll changes', () => {
  const none = { id: 'rebout', name: 'Rebout-Blend', state: 'none', download: 67132607 + 768 };
  const doc = { supported: true, runtime: 11115163, runtime_here: false, job: { model: '', phase: '', done: 0, total: 0, error: '' }, models: [none] };
  assert.deepEqual(L.kiButtons(none, doc), [['make', 'Make (78 MB to load)']]);
  assert.deepEqual(L.kiButtons(none, { ...doc, runtime_here: true }), [['make', 'Make (67 MB to load)']]);
  const made = { ...none, state: 'ready', used: false, size: 5e8 };
  assert.deepEqual(L.kiButtons(made, doc).map(([a]) => a), ['make', 'use', 'delete']);
  // Without the downloads set up nothing offers to make a set.
  assert.deepEqual(L.kiButtons({ ...none, set_up: false }, doc), []);
  assert.deepEqual(L.kiButtons({ ...made, set_up: false }, doc).map(([a]) => a), ['use', 'delete']);
  assert.deepEqual(L.kiButtons({ ...made, used: true }, doc).map(([a]) => a), ['make', 'unuse', 'delete']);
  const running = { ...doc, job: { model: 'rebout', phase: 'make', done: 3, total: 40, left: 125 } };
  assert.deepEqual(L.kiButtons(made, running), [['cancel', 'Cancel']]);
  assert.deepEqual(L.kiButtons({ ...made, id: 'msu' }, running).map(([a]) => a), ['make', 'use', 'delete']);
  for (const [m, want, de] of [[none, 'not made', 'nicht gemacht'], [made, 'made', 'gemacht'], [{ ...made, used: true }, 'in use', 'in Gebrauch'],
    [{ ...made, state: 'stale' }, 'made for other game files', null], [{ ...made, state: 'old' }, 'made by an older version', null]]) {
    assert.equal(L.kiStateText(m), want);
    if (de && table.page['not made']) assert.equal(inLang('de', () => L.kiStateText(m)), de);
  }
  assert.equal(L.kiProgressText(running.job), 'making: 3 of 40 pictures, about 3 minutes left');
  assert.equal(L.kiProgressText({ ...running.job, left: 30 }), 'making: 3 of 40 pictures, about one minute left');
  assert.equal(L.kiProgressText({ ...running.job, left: undefined }), 'making: 3 of 40 pictures');
  assert.equal(L.kiProgressText({ phase: 'download', done: 12500000, total: 78248531 }), 'loading: 12 of 78 MB');
  assert.equal(L.kiProgressText({ phase: 'done', done: 40, total: 40 }), '');
  assert.equal(L.kiChange(running, running), 'none');
  assert.equal(L.kiChange(running, { ...running, job: { ...running.job, done: 4, left: 100 } }), 'progress');
  assert.equal(L.kiChange(running, { ...running, job: { ...running.job, phase: 'done' } }), 'all');
  assert.equal(L.kiChange(null, doc), 'all');
});

test('the page dictionary: every key the sources use, only their placeholders, none unused', async () => {
  const used = await S.collectUsedKeys(async (p) => fs.readFileSync(web(p === '/' ? 'index.html' : p.slice(1)), 'utf8'));
  assert.ok(used.has('Continue') && used.has('Would start: {cmd}') && used.has('Search films, series, ads, news ...'), 'the scan finds keys');
  assert.deepEqual(S.checkDictionary(used, table.page), []);
  // A German description for each fix the panel groups.
  const src = fs.readFileSync(web('launcher.js'), 'utf8');
  const grouped = [...src.slice(src.indexOf('const FIX_GROUPS'), src.indexOf('];', src.indexOf('const FIX_GROUPS'))).matchAll(/'([a-z0-9-]+)'/g)].map((m) => m[1]);
  assert.equal(grouped.length, 35);
  assert.deepEqual(grouped.filter((n) => !table.fixes[n]), []);
  assert.deepEqual(S.checkDictionary(new Set(['a {x}']), { 'a {x}': 'b {y}', extra: 'e' }), ['placeholders of "a {x}"', 'unused "extra"']);
});
