// The board every mode of the page stands on: start, the modes and their addresses, the rail, the status
// toast, the dialog overlay, tips, the heartbeat and the launcher window's unsaved flag.
import { T, N, initLang, onRedraw, setUiLang, uiLang, storeGet, storeSet, translateStatic } from './i18n.js';
import { st, h, api } from './game.js';

const modes = new Map();  // name -> {label, route, draw(work), player, test}
export const errors = [];  // script errors seen since the page started (the self-test requires none)

export function registerMode(name, mode) { modes.set(name, { name, ...mode }); }
export function registeredModes() { return [...modes.values()]; }

const $ = (id) => document.getElementById(id);

// ---- status toast: 4.5 s, an error 9 s; the text stays in the element ----
let toastTimer = 0;
export function toast(text, isError = false) {
  const el = $('status');
  if (!el) return;
  el.textContent = text;
  el.classList.toggle('err', isError);
  el.classList.add('show');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.remove('show'), isError ? 9000 : 4500);
}

// ---- dialog overlay: one at a time; Escape or a click outside closes it, focus goes back ----
let dialogBack = null;
export function closeDialog() {
  const ov = $('overlay');
  if (!ov || ov.hidden) return;
  ov.hidden = true;
  ov.replaceChildren();
  if (dialogBack && dialogBack.isConnected) dialogBack.focus();
  dialogBack = null;
}
// Resolves true for the confirming button, false when closed otherwise.
export function dialog(title, body, { ok = T('OK'), cancel = T('Cancel'), danger = false } = {}) {
  closeDialog();
  const ov = $('overlay');
  dialogBack = document.activeElement;
  return new Promise((done) => {
    const finish = (v) => { ov.onclose = null; closeDialog(); done(v); };
    const okBtn = h('button.btn' + (danger ? '.danger' : '.primary'), { type: 'button', onclick: () => finish(true) }, ok);
    const box = h('div.dialog', { role: 'dialog', 'aria-modal': 'true', 'aria-label': title },
      h('h2', {}, title), h('div.dialog-body', {}, body),
      h('div.dialog-foot', {}, cancel ? h('button.btn', { type: 'button', onclick: () => finish(false) }, cancel) : null, okBtn));
    ov.replaceChildren(box);
    ov.hidden = false;
    ov.onclose = () => done(false);
    ov.onclick = (e) => { if (e.target === ov) finish(false); };
    okBtn.focus();
  });
}

// ---- tips: from data-tip, 16 px right of and 20 px below the pointer, kept inside the window ----
function wireTips() {
  const tip = $('tip');
  document.addEventListener('mousemove', (e) => {
    const el = e.target.closest?.('[data-tip]');
    if (!el || !el.dataset.tip) { tip.hidden = true; return; }
    tip.textContent = el.dataset.tip;
    tip.hidden = false;
    const x = Math.min(e.clientX + 16, innerWidth - tip.offsetWidth - 4);
    const y = Math.min(e.clientY + 20, innerHeight - tip.offsetHeight - 4);
    tip.style.left = Math.max(0, x) + 'px';
    tip.style.top = Math.max(0, y) + 'px';
  });
}

// ---- modes and addresses ----
export function currentMode() { return st.mode; }

export function draw() {
  const mode = modes.get(st.mode);
  const work = $('work');
  if (!mode || !work) return;
  document.body.dataset.mode = st.mode;
  for (const b of document.querySelectorAll('#rail [data-route]')) {
    const on = b.dataset.route === mode.route;
    b.classList.toggle('on', on);
    if (on) b.setAttribute('aria-current', 'page'); else b.removeAttribute('aria-current');
  }
  try { mode.draw(work); } catch (e) { errors.push(String(e && e.stack || e)); toast(String(e.message || e), true); }
}

export function go(route) {
  const mode = [...modes.values()].find((m) => m.route === route);
  st.mode = mode ? mode.name : 'launcher';
  if (location.hash !== (mode ? route : '#launcher')) history.replaceState(null, '', (mode ? route : '#launcher') + '');
  draw();
}

function railButton(route, label, tip) {
  return h('button.rail-card', { type: 'button', dataset: { route, i18n: '' }, 'data-tip': tip, onclick: () => go(route) }, label);
}

function buildRail() {
  const rail = $('rail');
  const version = String(st.meta?.version || '');
  const short = /^[0-9a-f]{8,}$/.test(version) ? version.slice(0, 7) : version;
  rail.replaceChildren(
    h('div.rail-group', {}, h('div.rail-head', { dataset: { i18n: '' } }, N('Game')),
      railButton('#launcher', N('Play'), N('Choose packs, a tape and the rules, and start.')),
      railButton('#multiplayer', N('Multiplayer'), N('Play with others: in the LAN or over the internet.')),
      railButton('#settings', N('Settings'), N('Display, AI pictures, sound and mouse.')),
      railButton('#editor', N('Editor'), N('The content editor: films, series, ads, news.'))),
    h('div.rail-foot', {},
      st.meta?.window ? null : h('button.rail-quit', { type: 'button', id: 'quit', dataset: { i18n: '' }, onclick: quit }, N('Quit the launcher')),
      h('span.version', { id: 'version', 'data-tip': T('Version {version}', { version }) }, short)));
  translateStatic(rail);
}

async function quit() {
  const ok = await dialog(T('Quit the launcher'), T('The launcher ends; a game that runs goes on.'), { ok: T('Quit') });
  if (!ok) return;
  try {
    await api('POST', '/api/quit', {});
    document.body.replaceChildren(h('p.ended', {}, T('The launcher has ended: close this page. Tarvisk.cmd or ./play.sh starts it again.')));
  } catch (e) { toast(e.message, true); }
}

// ---- the launcher window: tells it whether closing must ask about unsaved changes ----
let windowDirty = null;
export function tellWindow(dirty) {
  if (!st.meta?.window || windowDirty === dirty) return;
  api('POST', '/api/window', { dirty }).then(() => { windowDirty = dirty; }).catch(() => { windowDirty = null; });
}

function keys(e) {
  if (e.key === 'Escape') { closeDialog(); return; }
}

export async function start() {
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => errors.push(String(e.reason && e.reason.message || e.reason)));
  await initLang();
  wireTips();
  document.addEventListener('keydown', keys);
  try { st.meta = await api('GET', '/api/meta'); } catch (e) { st.meta = { player: true, version: '', window: false }; toast(e.message, true); }
  document.body.classList.toggle('player', !!st.meta.player);
  const q = new URLSearchParams(location.search);
  const stored = storeGet('zorbel-editor-launch-packs');
  st.packs = q.get('mod') ? q.get('mod').split('+').filter(Boolean) : (stored ? stored.split('+').filter(Boolean) : []);
  const langBtns = document.querySelectorAll('[data-ui-lang]');
  for (const b of langBtns) b.onclick = () => setUiLang(b.dataset.uiLang);
  onRedraw(() => { buildRail(); draw(); for (const b of langBtns) b.classList.toggle('on', b.dataset.uiLang === uiLang()); });
  buildRail();
  for (const b of langBtns) b.classList.toggle('on', b.dataset.uiLang === uiLang());
  window.addEventListener('hashchange', () => go(location.hash));
  setInterval(() => api('GET', '/api/hello').catch(() => {}), 20000);
  tellWindow(false);
  go(modes.has(location.hash.slice(1)) || [...modes.values()].some((m) => m.route === location.hash) ? location.hash : '#launcher');
  if (q.has('selftest')) {
    const { runSelftest } = await import('./selftest.js');
    runSelftest();
  }
}

export function keepPacks(packs) {
  st.packs = packs;
  storeSet('zorbel-editor-launch-packs', packs.length ? packs.join('+') : null);
}

// The editor itself comes with its own module; until then its address shows what the server says.
registerMode('editor', {
  label: 'Editor', route: '#editor',
  draw(work) {
    work.replaceChildren(h('section.card', {}, h('h1', {}, T('Editor')), h('p.dim', { id: 'editor-note' }, T('Reading ...'))));
    api('GET', '/api/meta?editor=1').then(() => {}, (e) => {
      const n = document.getElementById('editor-note');
      if (n) n.textContent = e.message;
    });
  },
});

// ---- changes, undo and redo ----
// A change is noted per table as the text of its records before it; typing in one field joins the
// step before it when it comes within MERGE_MS under the same key; at most UNDO_MAX steps are kept.
export const MERGE_MS = 1500, UNDO_MAX = 300;

function changeState() {
  st.data ??= {};
  st.base ??= {};
  st.dirty ??= [];
  st.undo ??= [];
  st.redo ??= [];
  st.version ??= 0;
  return st;
}

const recordsText = (t) => JSON.stringify((st.data[t] && st.data[t].records) || []);

// Takes the snapshot changes are measured against (after loading or saving): no steps, no merging.
export function snapshot() {
  changeState();
  for (const t of Object.keys(st.data)) st.base[t] = recordsText(t);
  st.undo = [];
  st.redo = [];
  st.lastKey = null;
  st.undoKey = null;
}

// Notes the changes of the tables (and of tables dirty already); true when something changed.
export function markDirty(tables, now = Date.now()) {
  changeState();
  for (const t of tables) if (!st.dirty.includes(t)) st.dirty.push(t);
  const entry = {};
  for (const t of new Set([...tables, ...st.dirty])) {
    const text = recordsText(t);
    if (st.base[t] === undefined) { st.base[t] = text; continue; }
    if (text === st.base[t]) continue;
    entry[t] = st.base[t];
    st.base[t] = text;
  }
  const changed = Object.keys(entry);
  if (changed.length) {
    const key = changed.sort().join(',') + '|' + (st.undoKey ?? Math.random());
    const last = st.undo[st.undo.length - 1];
    if (last && key === st.lastKey && now - st.lastTime < MERGE_MS) {
      for (const t of changed) if (!(t in last.tables)) last.tables[t] = entry[t];
    } else {
      st.undo.push({ tables: entry, section: st.section, id: st.sel && st.section ? st.sel[st.section] : undefined });
      if (st.undo.length > UNDO_MAX) st.undo.shift();
    }
    st.redo = [];
    st.lastKey = key;
    st.lastTime = now;
  }
  st.undoKey = null;
  st.version++;
  return changed.length > 0;
}

// Undo (or redo): the step taken, its tables restored and its inverse on the other stack; null
// when there is none.
export function stepBack(redo = false) {
  changeState();
  const from = redo ? st.redo : st.undo, to = redo ? st.undo : st.redo;
  const step = from.pop();
  if (!step) return null;
  const back = { tables: {}, section: step.section, id: step.id };
  for (const [t, text] of Object.entries(step.tables)) {
    back.tables[t] = recordsText(t);
    st.data[t].records = JSON.parse(text);
    st.base[t] = text;
    if (!st.dirty.includes(t)) st.dirty.push(t);
  }
  to.push(back);
  st.lastKey = null;
  st.version++;
  return step;
}
