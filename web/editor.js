// The board every mode of the page stands on: start, the modes and their addresses, the rail, the status
// toast, the dialog overlay, tips, the heartbeat and the launcher window's unsaved flag.
import { T, N, TP, initLang, onRedraw, setUiLang, uiLang, storeGet, storeSet, translateStatic } from './i18n.js';
import {
  st, h, api, money, txt, setTxt, records, recById, origById, stationName, missing, missingChars, REQUIRED, SPECIAL, gameChecks,
  spIsSeries, ON_MARKET, AUCTION, POOL, loadGlyphs, changed,
} from './game.js';
import { SECTIONS, sectionByKey, sectionOfTable, defineSections, LANGS, titleOf, producers, textFields, poolBlock } from './schema.js';

export { poolBlock };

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
  document.body.classList.toggle('editing', st.mode === 'editor');
  // The list, the entry head and the editor's top-bar controls belong to the editor alone: the other
  // pages draw only into the work area.
  if (st.mode !== 'editor') {
    const shelf = $('shelf'), head = $('work-head');
    if (shelf) { shelf.hidden = true; shelf.replaceChildren(); }
    if (head) head.replaceChildren();
  }
  for (const id of ['editor-controls', 'text-lang']) {
    const el = $(id);
    if (el) el.hidden = !(st.editorReady && st.mode === 'editor');
  }
  for (const b of document.querySelectorAll('#rail [data-route]')) {
    const on = st.mode === 'editor' ? b.dataset.route === '#' + (st.section || 'overview') : b.dataset.route === mode.route;
    b.classList.toggle('on', on);
    if (on) b.setAttribute('aria-current', 'page'); else b.removeAttribute('aria-current');
  }
  try { mode.draw(work); } catch (e) { errors.push(String(e && e.stack || e)); toast(String(e.message || e), true); }
}

export function go(route) {
  if (isEditorAddress(route)) { goEditor(route); return; }
  const mode = [...modes.values()].find((m) => m.route === route);
  st.mode = mode ? mode.name : 'launcher';
  if (location.hash !== (mode ? route : '#launcher')) history.replaceState(null, '', (mode ? route : '#launcher') + '');
  draw();
}

function railButton(route, label, tip, icon) {
  return h('button.rail-card', { type: 'button', dataset: { route, i18n: '', icon }, 'data-tip': tip, onclick: () => go(route) }, label);
}

// The rail folded by hand shows icons alone; the choice is kept in the browser.
function foldRail() {
  st.railFolded = !st.railFolded;
  storeSet('zorbel-editor-rail', st.railFolded ? 'folded' : null);
  buildRail();
}

// The rail shows icons alone when folded by hand or when the window is at most 1,360 px wide.
const NARROW = typeof matchMedia === 'function' ? matchMedia('(max-width: 1360px)') : null;
const railIcons = () => !!st.railFolded || !!(NARROW && NARROW.matches);

function buildRail() {
  const rail = $('rail');
  const icons = railIcons();
  const version = String(st.meta?.version || '');
  const short = /^[0-9a-f]{8,}$/.test(version) ? version.slice(0, 7) : version;
  rail.replaceChildren(
    h('div.rail-group', {}, h('div.rail-head', { dataset: { i18n: '' } }, N('Game')),
      railButton('#launcher', N('Play'), N('Choose packs, a tape and the rules, and start.'), '▶'),
      railButton('#multiplayer', N('Multiplayer'), N('Play with others: in the LAN or over the internet.'), '⇄'),
      railButton('#settings', N('Settings'), N('Display, AI pictures, sound and mouse.'), '⚙'),
      st.editorReady ? null : railButton('#editor', N('Editor'), N('The content editor: films, series, ads, news.'), '✎')),
    ...(st.editorReady ? editorRail() : []),
    h('div.rail-foot', {},
      st.meta?.window ? null : h('button.rail-quit', { type: 'button', id: 'quit', dataset: { i18n: '' }, onclick: quit }, N('Quit the launcher')),
      h('span.version', { id: 'version', 'data-tip': T('Version {version}', { version }) }, short),
      h('button.rail-fold', { type: 'button', id: 'rail-fold', 'aria-expanded': String(!st.railFolded), 'data-tip': st.railFolded ? T('Show the rail\'s names') : T('Icons only') }, st.railFolded ? '»' : '«')));
  rail.classList.toggle('folded', icons);
  rail.querySelector('#rail-fold').onclick = foldRail;
  translateStatic(rail);
}

async function quit() {
  const ok = await dialog(T('Quit the launcher'), T('The launcher ends; a game that runs goes on.'), { ok: T('Quit') });
  if (!ok) return;
  try {
    await api('POST', '/api/quit', {});
    document.body.replaceChildren(h('p.ended', {}, T('The launcher has ended: close this page. ./play.sh starts it again.')));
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
  const inText = e.target && e.target.matches && e.target.matches('input, textarea, select');
  if (st.editorReady && st.mode === 'editor' && !inText && (e.key === 'ArrowDown' || e.key === 'ArrowUp') && !e.ctrlKey && !e.metaKey) {
    // Up and down step through the list's rows.
    const rows = [...document.querySelectorAll('#shelf li.row[data-id]')];
    const at = rows.findIndex((r) => r.classList.contains('on'));
    const next = rows[Math.max(0, Math.min(rows.length - 1, at + (e.key === 'ArrowDown' ? 1 : -1)))];
    if (next) { e.preventDefault(); select(Number(next.dataset.id)); }
    return;
  }
  if (!st.editorReady || !(e.ctrlKey || e.metaKey)) return;
  const k = e.key.toLowerCase();
  if (k === 's') { e.preventDefault(); save(); }
  else if (k === 'k') { e.preventDefault(); document.getElementById('search')?.focus(); }
  else if (k === 'z' && !inText) { e.preventDefault(); undoRedo(e.shiftKey); }
  else if (k === 'y' && !inText) { e.preventDefault(); undoRedo(true); }
}

export async function start() {
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => errors.push(String(e.reason && e.reason.message || e.reason)));
  await initLang();
  wireTips();
  document.addEventListener('keydown', keys);
  // The meta document and the pack list together: a selection named in the address needs the list.
  const [meta, mods] = await Promise.allSettled([api('GET', '/api/meta'), api('GET', '/api/mods')]);
  if (meta.status === 'fulfilled') st.meta = meta.value;
  else { st.meta = { player: true, version: '', window: false }; toast(meta.reason.message, true); }
  if (mods.status === 'fulfilled' && Array.isArray(mods.value)) st.mods = mods.value;
  document.body.classList.toggle('player', !!st.meta.player);
  const q = new URLSearchParams(location.search);
  st.packs = q.get('mod') ? q.get('mod').split('+').filter(Boolean) : storedPacks(storeGet('zorbel-editor-launch-packs'), storeGet('zorbel-editor-mod'));
  st.railFolded = storeGet('zorbel-editor-rail') === 'folded';
  const langBtns = document.querySelectorAll('[data-ui-lang]');
  // The interface language: records, unsaved changes and undo stay; the status says the new one.
  for (const b of langBtns) b.onclick = () => { setUiLang(b.dataset.uiLang); status(T('Interface: English')); };
  const textBtns = document.querySelectorAll('[data-text-lang]');
  const markTextLang = () => { for (const b of textBtns) b.classList.toggle('on', b.dataset.textLang === (st.lang || 'en')); };
  // The game texts' language: cards, lists and the card's own fields show and take that language.
  for (const b of textBtns) b.onclick = () => { setTextLang(b.dataset.textLang); markTextLang(); };
  // The sections' labels are interface texts: defined again in the new language, selections kept.
  onRedraw(() => { if (st.editorReady) defineSections(); buildRail(); draw(); for (const b of langBtns) b.classList.toggle('on', b.dataset.uiLang === uiLang()); });
  buildRail();
  NARROW?.addEventListener?.('change', () => buildRail());
  for (const b of langBtns) b.classList.toggle('on', b.dataset.uiLang === uiLang());
  markTextLang();
  window.addEventListener('hashchange', () => go(location.hash));
  wireTopBar();
  setInterval(() => api('GET', '/api/hello').catch(() => {}), 20000);
  tellWindow(false);
  go(isEditorAddress(location.hash) || [...modes.values()].some((m) => m.route === location.hash) ? location.hash : '#launcher');
  if (q.has('selftest')) {
    const { runSelftest } = await import('./selftest.js');
    runSelftest();
  }
}

// Switches the language of the game's texts ("en" or "de") and draws everything again in it; a
// preview of the other language ends.
export function setTextLang(lang) {
  st.lang = lang === 'de' ? 'de' : 'en';
  st.plang = null;
  if (st.editorReady) defineSections();
  drawAll();
}

export function keepPacks(packs) {
  st.packs = packs;
  storeSet('zorbel-editor-launch-packs', JSON.stringify(packs));
}

// The stored selection: a JSON list of pack names (a page of an older version kept "a+b"); an older
// single pack name only when no list is stored.
export function storedPacks(list, single) {
  if (list !== null && list !== undefined) {
    try {
      const v = JSON.parse(list);
      if (Array.isArray(v)) return v.filter((x) => typeof x === 'string' && x);
    } catch { /* the older text form */ }
    return String(list).split('+').filter(Boolean);
  }
  return single ? [single] : [];
}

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
  startFork();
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

// ---- entries and their operations ----

const nz = (v) => Number(v) || 0;
const tableRecs = (t) => ((st.data && st.data[t] && st.data[t].records) || []);
const cap = (s) => String(s).charAt(0).toUpperCase() + String(s).slice(1);
const clone = (v) => JSON.parse(JSON.stringify(v));

// Where an entry stands in the game: {free, uses, keep}.
export function usage(s, r) {
  const uses = [], keep = [];
  const special = SPECIAL[s.table] && SPECIAL[s.table][r.id];
  if (special) keep.push(T(special));
  if (s.key === 'films' || s.key === 'series') {
    if (s.key === 'series' && r.id >= 18 && r.id <= 20) {
      const pool = records('series').filter((x) => (nz(x.flags2) & POOL) && !nz(x.owner)).length;
      if (pool < 3) keep.push(T('a new game may give it to a station (series 18-20 fill up the starting pool)'));
    }
    if (nz(r.flags2) & POOL) uses.push(T('starting pool'));
    const o = nz(r.owner);
    if (o >= 1 && o <= 3) keep.push(T('in {station}\'s start library', { station: stationName(o) }));
    const by = producers(s.table, r.id);
    if (by.length) keep.push(T('produced by screenplay {list}', { list: by.join(', ') }));
    if (nz(r.flags) & ON_MARKET) uses.push(nz(r.flags) & AUCTION ? T('auction pool') : T('film dealer'));
  } else if (s.key === 'ads') {
    if (nz(r.fee)) uses.push(T('ad agency'));
  } else if (s.key === 'screenplays') {
    if (nz(r.flags) & 2) uses.push(T('screenplay agency'));
  } else if (s.key === 'studios') {
    uses.push(T('the building'));
    keep.push(T('the building has twelve studios: none can be added or removed'));
  } else {
    uses.push(T('used'));
    keep.push(T('stories and topics cannot be added or removed yet'));
  }
  return { free: !uses.length && !keep.length, uses, keep };
}

// Clears an entry's market state.
export function removeEntry(s, r) {
  if (s.key === 'films' || s.key === 'series') { r.flags = nz(r.flags) & ~(ON_MARKET | AUCTION); r.flags2 = nz(r.flags2) & ~POOL; }
  else if (s.key === 'ads') { r.fee = 0; r.penalty = 0; }
  else if (s.key === 'screenplays') r.flags = nz(r.flags) & ~2;
}

// '' or the refusal of a change that takes a use away, or that adds a new-game problem.
export function guardRemoval(s, r, before) {
  const was = usage(s, before), now = usage(s, r);
  if (was.keep.length && now.uses.length < was.uses.length) return T('#{id} stays in the game: {why}.', { id: r.id, why: was.keep.join('; ') });
  if (s.key === 'films' || s.key === 'series') {
    const after = gameChecks(st.data.films, st.data.series);
    const list = tableRecs(s.table), at = list.indexOf(r);
    list[at] = before;
    const prior = gameChecks(st.data.films, st.data.series);
    list[at] = r;
    if (after.length > prior.length) return T('#{id} stays: {why}', { id: r.id, why: after[after.length - 1] });
  }
  return '';
}
export const GUARDS = { market: guardRemoval };

// Takes an entry out of the game: {ok, text}.
export function removeAsk(s, r) {
  const u = usage(s, r);
  if (u.keep.length) return { ok: false, text: T('#{id} stays in the game: {why}.', { id: r.id, why: u.keep.join('; ') }) };
  const before = clone(r);
  removeEntry(s, r);
  const no = guardRemoval(s, r, before);
  if (no) { restore(s.table, r, before); return { ok: false, text: no }; }
  markDirty([s.table]);
  return { ok: true, text: T('#{id} "{title}" is out of the game; its slot is free (Copy or edit to use it again).', { id: r.id, title: titleOf(s, r) }) };
}
function restore(table, r, before) {
  for (const k of Object.keys(r)) delete r[k];
  Object.assign(r, before);
}

// The record, and the section's linked ones, back to the original.
export function toOriginal(s, r) {
  const ids = s.linked ? s.linked(r) : [r.id];
  const list = tableRecs(s.table);
  for (const id of ids) {
    const o = origById(s.table, id), at = list.findIndex((x) => x.id === id);
    if (o && at >= 0) list[at] = clone(o);
  }
  markDirty([s.table]);
  return T('#{id} is the original again.', { id: r.id });
}

const metaTable = (s) => (st.meta && st.meta.tables && st.meta.tables[s.table]) || {};
export const canGrow = (s) => !!s.blank && nz(metaTable(s).max) > nz(metaTable(s).count);
export const nextId = (s) => Math.max(0, ...tableRecs(s.table).map((r) => nz(r.id))) + 1;
export const freeSlots = (s) => records(s.table).filter((r) => usage(s, r).free);

// {ok, text, id}
export function newEntry(s) {
  const id = nextId(s), top = nz(metaTable(s).max) - 1;
  if (!canGrow(s) || id > top) return { ok: false, text: T('No room for another {what}: the game takes {many} up to #{max}.', { what: s.what, many: s.many, max: top }) };
  tableRecs(s.table).push(s.blank(id));
  st.sel[s.key] = id;
  markDirty([s.table]);
  const fresh = s.newOne(id);
  return { ok: true, id, text: REQUIRED[s.key] ? T('{new}: fill in the fields marked red ({hint}); then it goes into the game.', { new: fresh, hint: T(REQUIRED[s.key].hint) })
    : T('{new}: fill in its texts and values.', { new: fresh }) };
}

// Where a copy can go: {slot, id} (either may be missing) or {error}.
export function copyPlan(s, src) {
  const slot = freeSlots(s).find((r) => r.id !== src.id);
  const id = nextId(s);
  const grow = canGrow(s) && id <= nz(metaTable(s).max) - 1;
  if (!slot && !grow) return { error: T('No free {many} slot: the game has {n}. Remove one first.', { many: s.many, n: records(s.table).length }) };
  return { slot: slot ? slot.id : null, id: grow ? id : null };
}

// The copy itself, into the slot id or as a new entry.
export function copyInto(s, src, id) {
  const copy = clone(src);
  copy.id = id;
  if (s.key !== 'ads') for (const [lang] of LANGS) if (copy.text && copy.text[lang] !== undefined) setTxt(copy, 0, lang, txt(copy, 0, lang) + ' 2');
  if (s.key === 'films' || s.key === 'series') { copy.owner = 0; copy.flags = (nz(copy.flags) | ON_MARKET) & ~AUCTION; copy.flags2 = nz(copy.flags2) & ~POOL; }
  if (s.key === 'ads') { copy.holder = 0; if (!nz(copy.fee)) copy.fee = 50000; }
  const list = tableRecs(s.table), at = list.findIndex((r) => r.id === id);
  const intoSlot = at >= 0;
  if (intoSlot) list[at] = copy; else list.push(copy);
  st.sel[s.key] = id;
  markDirty([s.table]);
  return intoSlot ? T('Copied into slot #{id}: edit it there. It is offered in the game from the next refill.', { id })
    : T('{new}: edit it there. It is offered in the game from the next refill.', { new: s.newOne(id) });
}

// A screenplay copy goes into a free slot of its kind that brings its own target.
export function screenplaySlot(src) {
  const s = sectionByKey('screenplays');
  const kind = spIsSeries(src);
  const slot = freeSlots(s).find((r) => r.id !== src.id && spIsSeries(r) === kind && nz(r.target) && recById(kind ? 'series' : 'films', r.target));
  if (!slot) return { error: kind ? T('No unused series screenplay slot left (it brings its own series slot). Remove one first.') : T('No unused film screenplay slot left (it brings its own film slot). Remove one first.') };
  return { slot: slot.id };
}
export function copyScreenplay(src, slotId) {
  const kind = spIsSeries(src), table = kind ? 'series' : 'films';
  const list = tableRecs('screenplays'), at = list.findIndex((r) => r.id === slotId);
  const slot = list[at];
  const targets = tableRecs(table), ti = targets.findIndex((r) => r.id === slot.target);
  const tid = slot.target;
  const from = recById(table, src.target);
  if (from && ti >= 0) {
    const t = clone(from);
    t.id = tid; t.owner = 0; t.flags = nz(t.flags) & ~(ON_MARKET | AUCTION);
    for (const [lang] of LANGS) if (t.text && t.text[lang] !== undefined) setTxt(t, 0, lang, txt(t, 0, lang) + ' 2');
    targets[ti] = t;
  }
  const copy = clone(src);
  copy.id = slotId; copy.target = tid; copy.flags = nz(copy.flags) | 2;
  list[at] = copy;
  st.sel.screenplays = slotId;
  markDirty(['screenplays', table]);
  const title = txt(targets[ti] || {}, 0, st.lang || 'en');
  return kind ? T('Copied into screenplay slot #{slot}, producing series #{id} "{title}" (the slot was unused in the original).', { slot: slotId, id: tid, title })
    : T('Copied into screenplay slot #{slot}, producing film #{id} "{title}" (the slot was unused in the original).', { slot: slotId, id: tid, title });
}

// Only a free entry that the original lacks; the gap in the ids stays.
export function deleteAdded(s, r) {
  if (origById(s.table, r.id) || !usage(s, r).free) return null;
  const list = tableRecs(s.table);
  list.splice(list.indexOf(r), 1);
  st.sel[s.key] = undefined;
  markDirty([s.table]);
  return T('{what} #{id} deleted.', { what: cap(s.what), id: r.id });
}

export function incomplete() {
  const out = [];
  for (const s of SECTIONS) {
    if (!REQUIRED[s.key]) continue;
    for (const r of records(s.table)) {
      const m = missing(s.key, r);
      if (m.length) out.push(T('{what} #{id} "{title}": {missing}', { what: cap(s.what), id: r.id, title: titleOf(s, r), missing: m.map((x) => x.msg).join(', ') }));
    }
  }
  return out;
}

// Every problem of the selection: [{level, kind, section, id, message}], kept until a change.
let problemsCache = { key: null, list: [] };
export function allProblems() {
  const key = `${st.version}|${st.mod}`;
  if (problemsCache.key === key) return problemsCache.list;
  const out = [];
  for (const msg of gameChecks(st.data.films, st.data.series)) out.push({ level: 'err', kind: 'start', section: 'films', id: 0, message: T('{msg} (blocks saving)', { msg }) });
  for (const s of SECTIONS) {
    for (const r of records(s.table)) {
      const m = REQUIRED[s.key] ? missing(s.key, r) : [];
      if (m.length) out.push({ level: 'err', kind: 'incomplete', section: s.key, id: r.id, message: T('{what} #{id} "{title}": {missing} (keeps the pack off the air)', { what: cap(s.what), id: r.id, title: titleOf(s, r), missing: m.map((x) => x.msg).join(', ') }) });
      const o = origById(s.table, r.id);
      if (o && JSON.stringify(o.text) === JSON.stringify(r.text)) continue;
      for (const item of textFields(s)) {
        for (const [lang] of LANGS) {
          const text = txt(r, item.i, lang);
          if (o && txt(o, item.i, lang) === text) continue;
          const chars = missingChars(text);
          if (chars.length) out.push({ level: 'warn', kind: 'font', section: s.key, id: r.id, message: T('{what} #{id} {label} ({lang}): not in the game\'s font: {chars}', { what: cap(s.what), id: r.id, label: item.label, lang: lang.toUpperCase(), chars: chars.join(' ') }) });
          const c = item.check && item.check(text);
          if (c && c.level === 'warn') out.push({ level: 'warn', kind: 'card', section: s.key, id: r.id, message: `${cap(s.what)} #${r.id} ${item.label} (${lang.toUpperCase()}): ${c.message}` });
        }
      }
    }
  }
  problemsCache = { key, list: out };
  return out;
}

// The label of a text of a record by its index.
function textLabel(s, i) {
  if (s.key === 'series' && i >= 2 && i <= 11) return T('Episode {n} title', { n: i - 1 });
  if (s.key === 'series' && i >= 12) return T('Episode {n} text', { n: i - 11 });
  if (s.key === 'topics') return T('Phrase {n}', { n: i + 1 });
  if (s.key === 'screenplays') return i === 0 ? T('Description') : T('Role {n} name', { n: i });
  return T('Text {n}', { n: i });
}

// The differences from the original: [{key, label, from, to, reset()}].
export function diffs(s, r) {
  const o = origById(s.table, r.id);
  if (!o) return [];
  const out = [];
  const scratch = clone(r);
  const list = tableRecs(s.table);
  for (const g of s.groups) {
    for (const item of g.texts || []) {
      if (item.hidden) continue;
      for (const [lang] of LANGS) {
        const a = txt(o, item.i, lang), b = txt(r, item.i, lang);
        if (a === b) continue;
        setTxt(scratch, item.i, lang, a);
        out.push({ key: `text:${item.i}:${lang}`, label: `${item.label} (${lang.toUpperCase()})`, from: `"${a}"`, to: `"${b}"`,
          reset: () => { setTxt(r, item.i, lang, a); markDirty([s.table]); } });
      }
    }
    for (const f of g.fields || []) {
      if (f.type === 'info' || (f.show && !f.show(r))) continue;
      const get = f.get || ((x) => x[f.key]);
      const a = get(o), b = get(r);
      if (JSON.stringify(a) === JSON.stringify(b)) continue;
      const set = f.set || ((x, v) => { x[f.key] = v; });
      set(scratch, clone(a), s.table);
      out.push({ key: f.key, label: typeof f.label === 'function' ? f.label(r) : f.label, from: formatValue(f, a, o), to: formatValue(f, b, r),
        reset: () => { set(r, clone(a), s.table); markDirty([s.table]); } });
    }
  }
  const reset = (k) => () => { const at = list.indexOf(r); if (at >= 0) { r[k] = clone(o[k]); markDirty([s.table]); } };
  for (const k of new Set([...Object.keys(o), ...Object.keys(scratch)])) {
    if (k === 'id' || JSON.stringify(o[k]) === JSON.stringify(scratch[k])) continue;
    if (k === 'text') {
      for (const [lang] of LANGS) {
        const n = Math.max((o.text?.[lang] || []).length, (scratch.text?.[lang] || []).length);
        for (let i = 0; i < n; i++) {
          const a = txt(o, i, lang), b = txt(scratch, i, lang);
          if (a !== b) out.push({ key: `text:${i}:${lang}`, label: `${textLabel(s, i)} (${lang.toUpperCase()})`, from: `"${a}"`, to: `"${b}"`,
            reset: () => { setTxt(r, i, lang, a); markDirty([s.table]); } });
        }
      }
      continue;
    }
    out.push({ key: k, label: k === 'unknown' ? T('other bytes') : k, from: JSON.stringify(o[k] ?? null), to: JSON.stringify(scratch[k] ?? null), reset: reset(k) });
  }
  return out;
}

// A value as the field writes it in the lists of changes.
export function formatValue(f, v, r) {
  if (f.fmt) return f.fmt(v, r);
  if (f.type === 'money') return money(v);
  const opts = typeof f.opts === 'function' ? f.opts(r) : f.opts;
  if ((f.type === 'select' || f.type === 'choice') && opts) { const o = opts.find((x) => x[0] === v); return o ? o[1] : String(v); }
  if (f.type === 'toggles' && opts) { const on = opts.filter((x) => nz(v) & x[0]).map((x) => x[1]); return on.length ? on.join(', ') : T('none'); }
  if (typeof v === 'string') return `"${v}"`;
  return String(v);
}

// ---- the work bench: addresses ----

const SECTION_KEYS = ['films', 'series', 'ads', 'screenplays', 'news', 'topics', 'studios'];
export function isEditorAddress(hash) {
  const first = String(hash || '').replace(/^#/, '').split('/')[0];
  return first === 'editor' || first === 'overview' || SECTION_KEYS.includes(first);
}

// The state an address names: {section, id, view, mode, tab}; "editor" is the first section.
export function readAddress(hash, cur = {}) {
  const parts = String(hash || '').replace(/^#/, '').split('/').filter(Boolean);
  if (parts[0] === 'editor') parts[0] = 'films';
  const out = { section: cur.section, id: cur.id, view: cur.view || 'list', mode: cur.mode || 'game', tab: cur.tab || 'all' };
  if (!parts.length) return out;
  if (!SECTION_KEYS.includes(parts[0])) return { ...out, section: parts[0] === 'overview' ? null : out.section, page: parts[0] };
  Object.assign(out, { section: parts[0], view: 'list', mode: 'game', tab: 'all', id: undefined });
  let i = 1;
  if (/^\d+$/.test(parts[1] || '')) { out.id = Number(parts[1]); i = 2; }
  for (; i < parts.length; i++) {
    const p = parts[i];
    if (p === 'table' || p === 'tree') out.view = p;
    else if (p === 'game' || p === 'form') out.mode = p;
    else { out.tab = p; out.mode = 'form'; }
  }
  return out;
}

// The address of a state: section, entry, view unless the list, "form" where the card would show, tab.
export function writeAddress({ section, id, view = 'list', mode = 'game', tab = 'all', page }, hasCard = false) {
  if (!section) return '#' + (page || 'overview');
  const parts = [section];
  if (id !== undefined && id !== null) parts.push(String(id));
  if (view !== 'list') parts.push(view);
  if (mode === 'form' && hasCard && view === 'list' && tab === 'all') parts.push('form');
  if (tab !== 'all') parts.push(tab);
  return '#' + parts.join('/');
}

// ---- the selection and the pack changes go into ----

const modOf = (name) => (st.mods || []).find((m) => m.name === name) || null;
st.unlocked ??= new Set();

export function editTarget() {
  if (st.packs.length !== 1) return null;
  const m = modOf(st.packs[0]);
  if (!m || m.error) return null;
  return !m.protected || st.unlocked.has(m.name) ? m.name : null;
}
export function selectionList() {
  const ms = st.packs.map(modOf).filter(Boolean);
  const titles = ms.map((m) => m.title || m.name);
  if (!ms.some((m) => m.complete)) titles.unshift(T('Original'));
  return titles.join(' + ');
}
export function packHolds(name, seen = new Set()) {
  if (seen.has(name)) return [];
  seen.add(name);
  const m = modOf(name);
  const out = [name];
  if (m && m.complete) for (const f of m.from || []) out.push(...packHolds(f, seen));
  return out;
}
export const packSpec = () => st.packs.join('+');
// The smallest free "{prefix}{n}" from 1.
export function freeName(prefix, mods = st.mods || []) {
  for (let n = 1; ; n++) if (!mods.some((m) => m.name === prefix + n)) return { name: prefix + n, n };
}

export const LOADED_TABLES = ['films', 'series', 'ads', 'screenplays', 'news_nodes', 'news_topics', 'studios', 'news_templates'];
const layerQ = () => (st.layer ? '?layer=1' : '');

export async function loadSelection(packs, { quiet = false } = {}) {
  packs = packs.filter((p) => { const m = modOf(p); return m && !m.error; });
  keepPacks(packs);
  if (!st.editorReady) { draw(); return; }
  let tables;
  // The version of each table as loaded: a save from it is refused once another one changed it.
  const versions = { pack: packs.length === 1 ? packs[0] : null, tables: {} };
  if (packs.length === 1) {
    const docs = await Promise.all(LOADED_TABLES.map((t) => {
      const got = {};
      return api('GET', `/api/mods/${encodeURIComponent(packs[0])}/${t}${layerQ()}`, undefined, { got })
        .then((doc) => { if (got.etag) versions.tables[t] = got.etag; return doc; });
    }));
    tables = Object.fromEntries(LOADED_TABLES.map((t, i) => [t, docs[i]]));
  } else {
    tables = (await api('GET', `/api/selection/${encodeURIComponent(packs.length ? packs.join('+') : 'original')}${layerQ()}`)).tables;
  }
  st.versions = versions;
  st.data = tables;
  st.mod = editTarget();
  st.dirty = [];
  snapshot();
  st.version = (st.version || 0) + 1;
  drawAll();
  if (!quiet) {
    const m = st.mod && modOf(st.mod);
    status(m ? T('Pack "{name}" loaded.', { name: m.title || m.name }) : T('Loaded: {list}. A change makes a new pack; these stay as they are.', { list: selectionList() }));
  }
}

// A change to anything that is not an edit target forks the selection into a new complete pack.
export async function forkSelection() {
  const { name, n } = freeName('pack-');
  const title = T('My pack {n}', { n });
  const list = selectionList();
  await api('POST', '/api/mods', { name, title, description: T('Made in the editor from: {list}', { list }), from: packSpec() || 'original', complete: true });
  // A pack made at an earlier visit is not taken up by itself (the selection shown is what a change
  // starts from), so the status names the newest one with changes and how to go on with it.
  const own = (m) => /^pack-\d+$/.test(m.name) && m.name !== name && !m.error;
  const earlier = (st.mods || []).filter((m) => own(m) && Object.values(m.changed || {}).some((c) => Number(c) > 0))
    .sort((a, b) => Number(b.name.slice(5)) - Number(a.name.slice(5)))[0];
  st.mods = await api('GET', '/api/mods');
  keepPacks([name]);
  st.mod = name;
  buildRail();
  let text = T('New pack "{title}": all of {list}, with your change. The packs you chose stay as they are.', { title, list });
  if (earlier) text += ' ' + T('Your pack "{title}" from before stays as it is: to go on with it, choose it under "All packs".', { title: earlier.title || earlier.name });
  status(text, 'ok');
  return name;
}
function startFork() {
  if (st.mod || st.forking || !st.editorReady) return;
  st.forking = forkSelection().catch((e) => { status(T('No new pack: {why}', { why: e.message }), 'err'); return null; })
    .finally(() => { st.forking = null; });
}

export async function save() {
  if (st.forking) await st.forking;
  if (!st.dirty.length) { status(T('Nothing to save.'), 'ok'); return true; }
  const fail = (why) => { st.saveError = why; status(T('Not saved: {why}', { why }), 'err'); return false; };
  if (!st.mod) return fail(T('no pack to save into'));
  const checks = gameChecks(st.data.films, st.data.series);
  if (checks.length) return fail(checks.join(' '));
  const m = modOf(st.mod);
  try {
    for (const t of [...st.dirty]) {
      const body = { records: st.data[t].records };
      if (m && m.protected) body.unlock = true;
      if (st.layer) body.layer = true;
      if (!st.versions || st.versions.pack !== st.mod) st.versions = { pack: st.mod, tables: {} };
      const got = {};
      await api('PUT', `/api/mods/${encodeURIComponent(st.mod)}/${t}`, body, { ifMatch: st.versions.tables[t], got });
      if (got.etag) st.versions.tables[t] = got.etag;
      st.dirty = st.dirty.filter((x) => x !== t);
    }
    st.mods = await api('GET', '/api/mods');
  } catch (e) {
    drawStatusBar();
    return fail(e.message);
  }
  drawStatusBar();
  buildRail();
  const gaps = incomplete();
  status(gaps.length ? T('Saved "{mod}" -- not playable yet: {why}.', { mod: st.mod, why: gaps.join('; ') }) : T('Saved "{mod}".', { mod: st.mod }), 'ok');
  if (st.layerPending) { st.layerPending = false; await syncLayer(true); }
  return true;
}

// The layer switch follows the single player's rule "original_screenplays".
async function layerWanted() {
  try {
    const doc = await api('GET', '/api/settings' + (new URLSearchParams(location.search).has('selftest') ? '?test=1' : ''));
    return doc?.values?.game?.original_screenplays === 'yes';
  } catch { return false; }
}
export async function syncLayer(force = false) {
  if (!st.orig) return;
  const want = force ? st.layerWant : await layerWanted();
  if (want === st.layer) return;
  if (st.dirty.length) { st.layerPending = true; st.layerWant = want; return; }
  st.layer = want;
  await loadOriginals();
  await loadSelection(st.packs, { quiet: true });
}
async function loadOriginals() {
  const docs = await Promise.all(LOADED_TABLES.map((t) => api('GET', `/api/original/${t}${layerQ()}`)));
  st.orig = Object.fromEntries(LOADED_TABLES.map((t, i) => [t, docs[i]]));
}

export async function enterEditor(address = '#films') {
  status(T('Loading the editor ...'));
  try {
    const first = st.meta || {};
    const meta = await api('GET', '/api/meta?editor=1');
    st.meta = { ...meta, version: first.version, play: first.play, window: first.window, stations: first.stations };
    try { await document.fonts.load('16px Zorbel'); } catch { /* drawn with the fallback */ }
    await loadGlyphs();
    st.layer = await layerWanted();
    const [, strings] = await Promise.all([loadOriginals(), api('GET', '/api/strings')]);
    st.strings = strings;
    st.lang ??= 'en';
    st.sel ??= {}; st.view ??= {}; st.tab ??= {}; st.filter ??= {};
    st.cardScale = [2, 3, 4].includes(Number(storeGet('zorbel-editor-scale'))) ? Number(storeGet('zorbel-editor-scale')) : 3;
    defineSections();
    st.editorReady = true;
    document.body.classList.remove('player');
    const sub = document.querySelector('#wordmark .sub');
    if (sub) { sub.textContent = T('Editor'); sub.hidden = true; }
    const page = !isEditorAddress(address);
    await loadSelection(st.packs, { quiet: page });
    if (page) status('');
    buildRail();
    go(address === '#editor' ? '#films' : address);
  } catch (e) {
    st.editorReady = false;
    status(T('The editor could not start: {why}', { why: e.message }), 'err');
  }
}

function goEditor(route) {
  if (!st.editorReady) {
    st.mode = 'editor';
    draw();
    if (!st.entering) st.entering = enterEditor(route).finally(() => { st.entering = null; });
    return;
  }
  const a = readAddress(route, { section: st.section });
  if (a.page) { st.section = null; st.page = a.page; }
  else {
    st.page = null;
    st.section = a.section;
    if (a.id !== undefined) st.sel[a.section] = a.id;
    st.view[a.section] = a.view;
    st.editMode = a.mode;
    st.tab[a.section] = a.tab;
  }
  st.mode = 'editor';
  draw();
}

// The address of the current state, written after every redraw.
export function writeBack() {
  const s = st.section && sectionByKey(st.section);
  const hash = writeAddress({ section: st.section, id: s ? st.sel[st.section] : undefined, view: s ? st.view[st.section] || 'list' : 'list',
    mode: st.editMode || 'game', tab: s ? st.tab[st.section] || 'all' : 'all', page: st.page }, !!(s && s.card));
  if (location.hash !== hash) history.replaceState(null, '', hash);
}

export function select(id) { st.sel[st.section] = id; drawAll(); }

// ---- status, top bar, rail ----

export function status(text, kind = '') {
  if (!text) { const el = document.getElementById('status'); if (el) el.classList.remove('show'); return; }
  toast(text, kind === 'err');
}

let barTimer = 0;
export function drawStatusBar() {
  clearTimeout(barTimer);
  barTimer = setTimeout(() => {
    const dirty = (st.dirty || []).length > 0;
    const flag = document.getElementById('dirty-flag');
    if (flag) flag.hidden = !dirty;
    document.getElementById('save')?.classList.toggle('marked', dirty);
    tellWindow(dirty);
    const c = document.getElementById('checks-count');
    if (c) fillChecks(c);
  }, 120);
}

function fillChecks(el) {
  const probs = allProblems();
  el.textContent = probs.length ? String(probs.length) : 'ok';
  el.className = 'count ' + (probs.some((p) => p.level === 'err') ? 'err' : probs.length ? 'warn' : 'ok');
  el.dataset.tip = probs.length ? TP(probs.length, '{n} problem', '{n} problems') : T('no problems');
}

function editorRail() {
  const plates = SECTIONS.map((s) => {
    const recs = records(s.table);
    const n = recs.filter((r) => changed(s.table, r)).length;
    return h('button.rail-card.plate-sec', { type: 'button', dataset: { route: '#' + s.key, icon: s.icon }, 'data-tip': railIcons() ? s.label : null, onclick: () => go('#' + s.key) },
      h('span', {}, s.label), h('span.count', {}, String(recs.length)),
      n ? h('span.count.chg', { 'data-tip': T('{n} changed', { n }) }, '+' + n) : null);
  });
  const checks = h('span.count', { id: 'checks-count' });
  fillChecks(checks);
  return [h('div.rail-group', {}, h('div.rail-head', {}, T('Contents')), plates),
    h('div.rail-group', {}, h('div.rail-head', {}, T('Selection')),
      h('button.rail-card', { type: 'button', dataset: { route: '#overview', icon: '☰' }, onclick: () => go('#overview') }, T('Overview')),
      h('button.rail-card', { type: 'button', id: 'checks-plate', dataset: { icon: '✓' }, onclick: problemsDialog }, T('Checks'), ' ', checks))];
}

export function undoRedo(redo = false) {
  const step = stepBack(redo);
  if (!step) { status(redo ? T('Nothing to redo.') : T('Nothing to undo.')); return; }
  if (step.section) { st.section = step.section; if (step.id !== undefined) st.sel[step.section] = step.id; }
  drawAll();
  const names = Object.keys(step.tables).map((t) => (sectionOfTable(t) || { label: t }).label).join(', ');
  status(redo ? T('Redone: {tables}.', { tables: names }) : T('Undone: {tables}.', { tables: names }));
}

function wireTopBar() {
  const on = (id, fn) => { const el = document.getElementById(id); if (el) el.onclick = fn; };
  on('save', () => save());
  on('undo', () => undoRedo(false));
  on('redo', () => undoRedo(true));
  on('dirty-flag', resetDialog);
  wireSearch();
  window.addEventListener('beforeunload', (e) => { if (st.dirty && st.dirty.length) { e.preventDefault(); e.returnValue = ''; } });
}

async function resetDialog() {
  if (!st.dirty.length) { status(T('Nothing to reset: "{mod}" has no unsaved changes.', { mod: st.mod || selectionList() })); return; }
  const ok = await dialog(T('Reset'), [h('p', {}, T('Discard the unsaved changes in "{mod}"?', { mod: st.mod || selectionList() })), h('p.dim', {}, T('The pack goes back to how it was last saved.'))], { ok: T('Discard') });
  if (!ok) return;
  await loadSelection(st.packs, { quiet: true });
  status(T('"{mod}" as last saved.', { mod: st.mod || selectionList() }));
}

export async function problemsDialog() {
  const probs = allProblems();
  const body = probs.length ? h('ul.problems', {}, probs.map((p) => h('li', { className: p.level },
    h('button.link', { type: 'button', onclick: () => { closeDialog(); go(`#${p.section}/${p.id}`); } }, p.message))))
    : h('p', {}, T('No problems: the pack saves, starts and every changed text fits.'));
  await dialog(T('Problems ({n})', { n: probs.length }), body, { cancel: null, ok: T('Close') });
}

// A change of the records in the form: noted for undo (merging typing under the undo key).
export function touched(tables = [st.section && sectionByKey(st.section).table]) {
  markDirty(tables);
  drawStatusBar();
  renderLive();
}

let liveHook = () => {};
export function onLive(fn) { liveHook = fn; }
function renderLive() { try { liveHook(); } catch (e) { errors.push(String(e && e.stack || e)); } }

export function drawAll() {
  if (st.mode === 'editor') draw();
  buildRail();
  drawStatusBar();
}

// Another selection: unsaved changes are saved or dropped first, at the user's word.
export async function selectPacks(packs) {
  if (packs.join('+') === st.packs.join('+') && st.data) return true;
  if (st.forking) await st.forking;
  if (st.dirty && st.dirty.length && st.editorReady) {
    const choice = await new Promise((done) => {
      dialog(T('Unsaved changes'), h('div', {}, h('p', {}, T('Unsaved changes in "{mod}". Save them first?', { mod: st.mod || selectionList() })),
        h('button.btn', { type: 'button', id: 'discard-changes', onclick: () => done('discard') }, T('Discard'))), { ok: T('Save') }).then((ok) => done(ok ? 'save' : null));
    });
    if (!choice) return false;
    if (choice === 'save' && !(await save())) return false;
  }
  try { await loadSelection(packs); } catch (e) { status(e.message, 'err'); return false; }
  return true;
}

// ---- the global search: over all sections, an id or a title in either language ----

export function searchEntries(text, limit = 40) {
  const q = String(text).trim().toLowerCase().replace(/^#/, '');
  if (!q) return [];
  const out = [];
  for (const s of SECTIONS) {
    for (const r of records(s.table)) {
      if (String(r.id) === q || LANGS.some(([l]) => titleOf(s, r, l).toLowerCase().includes(q))) out.push({ section: s, rec: r });
      if (out.length >= limit) return out;
    }
  }
  return out;
}

function wireSearch() {
  const input = document.getElementById('search');
  if (!input) return;
  const box = h('div.search-results', { id: 'search-results', hidden: true });
  input.after(box);
  const close = () => { box.hidden = true; };
  const open = (x) => { close(); input.blur(); go(`#${x.section.key}/${x.rec.id}`); };
  input.addEventListener('input', () => {
    if (!st.editorReady) return;
    const found = searchEntries(input.value);
    box.replaceChildren(...(found.length ? found.map((x) => h('button.result', { type: 'button', onclick: () => open(x) },
      h('span.dim', {}, x.section.label), ` #${x.rec.id} `, titleOf(x.section, x.rec))) : [h('p.dim', {}, T('Nothing found.'))]));
    box.hidden = !input.value.trim();
  });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { const first = searchEntries(input.value, 1)[0]; if (first) open(first); }
    if (e.key === 'Escape') close();
  });
  document.addEventListener('click', (e) => { if (!box.contains(e.target) && e.target !== input) close(); });
}
