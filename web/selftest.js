// The page's own end-to-end test, opened with "?selftest": each mode registers its test; the run drives
// the page through its buttons against the running launcher and writes the result into the title,
// where a headless browser reads it. Storage is put back as it was, after a failure too.
import { T, uiLang, setUiLang, dictionary, missing, chooseLang } from './i18n.js';
import { st, api } from './game.js';
import { go, errors, registeredModes } from './editor.js';

const tests = new Map();  // mode name -> async fn(t)
export function registerTest(mode, fn) { tests.set(mode, fn); }

export const SCRIPTS = ['i18n.js', 'game.js', 'schema.js', 'editor.js', 'form.js', 'monitor.js', 'table.js', 'tree.js', 'launcher.js', 'multiplayer.js', 'selftest.js'];

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A check list: ok lines, FAIL lines, and the helpers every test uses.
export function makeRun(onLine = () => {}) {
  const lines = [];
  const t = {
    lines,
    ok(cond, text) { const line = (cond ? 'ok ' : 'FAIL ') + text; lines.push(line); onLine(line); return !!cond; },
    eq(a, b, text) { return t.ok(a === b, a === b ? text : `${text} (${JSON.stringify(a)} ≠ ${JSON.stringify(b)})`); },
    pause: (ms) => sleep(Math.min(900, Math.max(100, ms))),
    // Polls every 100 ms up to the limit (5 s, or 15 s where the server must answer first).
    async until(fn, limit = 5000) {
      const end = Date.now() + limit;
      for (;;) {
        let v;
        try { v = await fn(); } catch { v = undefined; }
        if (v) return v;
        if (Date.now() > end) return v;
        await sleep(100);
      }
    },
    async go(route) { go(route); await sleep(100); },
    api,
    q: (sel) => document.querySelector(sel),
    qa: (sel) => [...document.querySelectorAll(sel)],
    text: (sel) => document.querySelector(sel)?.textContent ?? '',
  };
  return t;
}

// The result line of a run for the title.
export function resultTitle(lines) {
  const failed = lines.some((l) => l.startsWith('FAIL'));
  return 'SELFTEST ' + (failed ? 'FAIL' : 'OK') + ': ' + lines.join('; ');
}

function zorbelKeys() {
  const out = {};
  try { for (let i = 0; i < localStorage.length; i++) { const k = localStorage.key(i); if (k.startsWith('zorbel-')) out[k] = localStorage.getItem(k); } } catch { /* no storage */ }
  return out;
}
function restoreKeys(saved) {
  try {
    for (const k of Object.keys(zorbelKeys())) if (!(k in saved)) localStorage.removeItem(k);
    for (const [k, v] of Object.entries(saved)) localStorage.setItem(k, v);
  } catch { /* no storage */ }
}

// ---- the German test: every key of the sources has German text with only its placeholders ----

const names = (s) => [...String(s).matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort().join(',');

// Keys a source uses: the first text argument of T, both texts of TP, the log's message keys.
export function sourceKeys(src) {
  const keys = new Set();
  const str = String.raw`'((?:[^'\\]|\\.)*)'`;
  const unq = (s) => s.replace(/\\(.)/g, '$1');
  for (const m of src.matchAll(new RegExp(String.raw`\b[TN]\(\s*` + str, 'g'))) keys.add(unq(m[1]));
  for (const m of src.matchAll(new RegExp(String.raw`\bTP\([^,]+,\s*` + str + String.raw`\s*,\s*` + str, 'g'))) { keys.add(unq(m[1])); keys.add(unq(m[2])); }
  for (const m of src.matchAll(/\blogMsg\(([^,]*)/g)) for (const l of m[1].matchAll(new RegExp(str, 'g'))) keys.add(unq(l[1]));
  return keys;
}
// Marked texts of the page shell: elements with data-i18n and their tip, placeholder and label.
export function markedKeys(html) {
  const keys = new Set();
  for (const m of html.matchAll(/<([a-z0-9]+)([^>]*\bdata-i18n\b[^>]*)>([^<]*)(?=<)/g)) {
    const attrs = m[2];
    if (!/data-i18n="attr"/.test(attrs) && m[3].trim()) keys.add(m[3].trim());
    for (const a of attrs.matchAll(/\b(title|placeholder|aria-label|data-tip)="([^"]*)"/g)) keys.add(a[2]);
  }
  return keys;
}

export function checkDictionary(used, dict) {
  const problems = [];
  for (const k of used) {
    if (!Object.prototype.hasOwnProperty.call(dict, k)) problems.push(`no German for "${k}"`);
    else if (names(k) !== names(dict[k])) problems.push(`placeholders of "${k}"`);
  }
  for (const k of Object.keys(dict)) if (!used.has(k)) problems.push(`unused "${k}"`);
  return problems;
}

// The ten fixed cases of the language choice.
export const LANG_CASES = [
  ['?ui=de', 'en', 'en-US', 'de'], ['?ui=en', 'de', 'de-DE', 'en'], ['?selftest', 'de', 'de', 'en'],
  ['?selftest&ui=de', null, 'en', 'de'], ['', 'de', 'en-GB', 'de'], ['', 'en', 'de-AT', 'en'],
  ['', 'xx', 'de-CH', 'de'], ['', null, 'DE', 'de'], ['', null, 'dex', 'en'], ['?ui=fr', null, 'fr-FR', 'en'],
];

export async function collectUsedKeys(fetchText) {
  const used = new Set();
  for (const s of SCRIPTS) {
    const src = await fetchText('/' + s);
    for (const k of sourceKeys(src)) used.add(k);
  }
  for (const k of markedKeys(await fetchText('/'))) used.add(k);
  return used;
}

async function germanTest(t) {
  const used = await collectUsedKeys(async (p) => (await fetch(p)).text());
  const problems = checkDictionary(used, dictionary());
  t.ok(problems.length === 0, T('German: every text of the page has its German text') + (problems.length ? ' -- ' + problems.slice(0, 5).join(', ') : ''));
  const wrong = LANG_CASES.filter(([q, s, b, want]) => chooseLang(q, s, b) !== want);
  t.ok(wrong.length === 0, T('German: the language choice') + (wrong.length ? ' ' + JSON.stringify(wrong) : ''));
  // The lines keep the language the run started in.
  const before = uiLang();
  const stored = T('German: the switch is stored');
  const left = (page) => T('German: no English left on {page}', { page });
  const routes = ['#launcher', '#settings'];
  const labels = routes.map(left);
  setUiLang('de');
  await t.pause(200);
  t.eq(localStorage.getItem('zorbel-editor-ui'), 'de', stored);
  for (const [i, route] of routes.entries()) {
    await t.go(route);
    await t.pause(300);
    const shown = new Set(missing);
    t.ok(shown.size === 0, labels[i] + (shown.size ? ' ' + [...shown].slice(0, 3).join(', ') : ''));
  }
  setUiLang(before);
}

// ---- the runs ----

async function playerRun(t) {
  await t.until(() => st.meta);
  t.ok(st.mode === 'launcher', T('player: the page opens at Play'));
  const rail = t.qa('#rail [data-route]').map((b) => b.dataset.route).join(' ');
  t.eq(rail, '#launcher #multiplayer #settings #editor', T('player: the rail holds Play, Multiplayer, Settings, Editor'));
  t.ok(!!t.q('#quit') === !st.meta.window, T('player: the end button only in a browser'));
  t.ok(t.text('#version') !== '' || st.meta.version === '', T('player: the version at the foot of the rail'));
  t.ok(/Tarvisk/.test(t.text('#wordmark')), T('player: the name in the top bar'));
  t.ok(!t.q('#editor-controls') || getComputedStyle(t.q('#editor-controls')).display === 'none', T('player: no editor controls'));
  const pic = await t.until(() => { const i = t.q('.safe-pic'); return i && i.complete && i.naturalWidth ? i : null; }, 15000);
  t.ok(pic && pic.naturalWidth === 320 && pic.naturalHeight === 109, T('player: the safe picture at 320 x 109'));
  // Packs that cannot be read are listed with their reason and cannot be chosen.
  const bad = st.mods.filter((x) => x.error);
  if (bad.length) {
    if (!t.q('.drawer[data-tab="packs"]')) t.q('.tab-head[data-tab="packs"]')?.click();
    await t.until(() => t.q('.drawer[data-tab="packs"]'));
    for (const m of bad) {
      const row = t.q(`.pack[data-pack="${m.name}"]`);
      t.ok(row && row.querySelector('input').disabled && row.textContent.includes(m.error), T('player: unreadable pack {name}: {why}', { name: m.name, why: m.error }));
    }
  }
  await (tests.get('launcher'))(t);
  try {
    await api('PUT', '/api/settings?test=1', { values: { game: { start_money: 'abc' } } });
    t.ok(false, T('player: abc for game.start_money is refused'));
  } catch (e) {
    t.ok(e.message.includes('"abc"'), T('player: abc for game.start_money is refused') + ': ' + e.message);
  }
  // "Editor" turns the page into the content editor with the same selection.
  const packs = st.packs.join('+');
  t.q('#rail [data-route="#editor"]').click();
  await t.until(() => st.editorReady && st.mode === 'editor' && st.data, 30000);
  t.ok(st.editorReady && st.mode === 'editor' && st.packs.join('+') === packs && !document.body.classList.contains('player'),
    T('player: "Editor" opens the content editor with the same selection'));
}

async function editorRun(t) {
  await t.until(() => st.meta);
  const missingTests = registeredModes().filter((m) => m.name !== 'editor' && !tests.has(m.testedBy || m.name)).map((m) => m.name);
  t.ok(missingTests.length === 0, T('every mode registered its test') + (missingTests.length ? ': ' + missingTests.join(', ') : ''));
  for (const [name, fn] of tests) {
    if (name === 'launcher' || name === 'multiplayer' || name === 'editor') await fn(t);
  }
  await germanTest(t);
}

export async function runSelftest() {
  const q = new URLSearchParams(location.search);
  const saved = zorbelKeys();
  const t = makeRun((line) => console.log('selftest: ' + line));
  document.title = 'SELFTEST running';
  try {
    if (q.has('player')) await playerRun(t);
    else await editorRun(t);
  } catch (e) {
    t.ok(false, String(e && e.message || e));
  } finally {
    restoreKeys(saved);
    t.ok(errors.length === 0, T('no script error') + (errors.length ? ': ' + errors.slice(0, 3).join(' | ') : ''));
  }
  document.title = resultTitle(t.lines);
  return t.lines;
}
