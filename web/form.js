// The editor's entry layout: the list of a section, the entry's head, its form built from the section's
// schema with one control per field, the texts of both languages side by side, the special editors and
// the inspector's panels. Every change ends in `touched` with an undo key that names the field.
import { T, TP, uiLang, storage, numFmt, storeSet } from './i18n.js';
import {
  st, h, api, txt, setTxt, records, recById, origById, changed, missing, missingChars, money, drawCard, drawMonitor, drawFamily,
  familyScene, familyInput, filmSolo, seriesSolo, spIsSeries, spList, spPutList, rowText, SPECIAL, REQUIRED,
  spRoleGet, spRoleSet, spRoleCount, spRoleUse, spEpisodes, spDupes, spSets, spItemName, numRanges,
  startCounts, stationName, studioKindOf, agentDaily, setsNeeded, seriesPrice, POOL, textW, wrap, CARD_TEXT_W,
  newsHeadline, newsTemplateOf, drawText,
} from './game.js';
import { SECTIONS, sectionByKey, titleOf, badgeOf, chipsOf, entryChecks, LANGS, isFreeEntry, producers, codeLabel } from './schema.js';
import {
  registerMode, touched, status, go, select, usage, removeAsk, toOriginal, newEntry, canGrow, copyPlan, copyInto, screenplaySlot,
  copyScreenplay, deleteAdded, diffs, formatValue, GUARDS, dialog, onLive, poolBlock, drawAll, keepPacks, save, writeBack,
  selectionList, editTarget, loadSelection, selectPacks, freeName, allProblems,
} from './editor.js';
import { registerTest } from './selftest.js';
import { filterRows, bulkValue, bulkTargets, readViews, writeViews, viewOf, applyView, cellValue } from './table.js';
import { storySteps, chipKind } from './tree.js';
import { monitorView, monitorInspector } from './monitor.js';

const $ = (id) => document.getElementById(id);
const nz = (v) => Number(v) || 0;
const clone = (v) => JSON.parse(JSON.stringify(v));
const labelOf = (f, r) => (typeof f.label === 'function' ? f.label(r) : f.label);
const getOf = (f) => f.get || ((r) => r[f.key]);
const setOf = (f) => f.set || ((r, v) => { r[f.key] = v; });
const optsOf = (f, r) => (typeof f.opts === 'function' ? f.opts(r) : f.opts) || [];
const cap = (s) => String(s).charAt(0).toUpperCase() + String(s).slice(1);

// ---- the editor mode ----

registerMode('editor', {
  label: 'Editor', route: '#editor',
  draw(work) {
    const shelf = $('shelf'), head = $('work-head');
    if (!st.editorReady) {
      shelf.hidden = true;
      head.replaceChildren();
      work.replaceChildren(h('section.card', {}, h('h1', {}, T('Editor')), h('p.dim', { id: 'editor-note' }, T('Loading the editor ...'))));
      return;
    }
    const s = st.section && sectionByKey(st.section);
    if (!s) { onLive(() => {}); shelf.hidden = true; head.replaceChildren(); drawOverview(work); return; }
    onLive(() => {});  // the views below redraw what follows a change themselves
    if (s.key === 'news' && st.view[s.key] === 'tree') {
      shelf.hidden = false;
      head.replaceChildren(viewSwitch(s));
      drawTree(shelf, work, s);
      writeBack();
      return;
    }
    if ((st.view[s.key] || 'list') === 'table') {
      shelf.hidden = true;
      head.replaceChildren(viewSwitch(s));
      drawTable(work, s);
      writeBack();
      return;
    }
    shelf.hidden = false;
    drawList(shelf, s);
    const r = recById(s.table, st.sel[s.key]);
    if (!r) { head.replaceChildren(); work.replaceChildren(h('p.dim.nothing', {}, T('Nothing selected.'))); writeBack(); return; }
    head.replaceChildren(entryHead(s, r));
    const card = s.card && (st.editMode || 'game') === 'game';
    work.replaceChildren(h('div.entry', {}, h('div.form', { id: 'form' }, card ? renderStage(s, r) : renderForm(s, r)), h('aside.inspector', { id: 'inspector' }, renderInspector(s, r))));
    onLive(() => liveUpdate(s, r));
    writeBack();
  },
});

// ---- the list ----

function drawList(shelf, s) {
  const f = (st.filter[s.key] ??= { q: '', genre: 0, chips: [] });
  const all = records(s.table);
  const chips = chipsOf(s, changed);
  let rows = filterRows(all, f.q.replace(/^#/, ''), [], (r) => LANGS.map(([l]) => titleOf(s, r, l)).join(' '));
  if (f.genre) rows = rows.filter((r) => nz(r.genre) === f.genre);
  for (const c of chips) if (f.chips.includes(c.key)) rows = rows.filter(c.test);
  if (st.sel[s.key] === undefined && rows.length) st.sel[s.key] = rows[0].id;
  const free = all.filter((r) => isFreeEntry(s, r)).length;
  const added = all.filter((r) => !origById(s.table, r.id)).length;
  let count = free ? T('{n} in the game, {free} free', { n: all.length - free, free }) : String(all.length);
  if (added) count += T(', {n} new', { n: added });
  const search = h('input.filter-q', { type: 'search', placeholder: T('Title or #id'), value: f.q,
    oninput: (e) => { f.q = e.target.value; drawList(shelf, s); $('shelf').querySelector('.filter-q')?.focus(); } });
  const genre = s.genres ? h('select.filter-genre', { onchange: (e) => { f.genre = Number(e.target.value); drawList(shelf, s); } },
    h('option', { value: 0 }, T('all genres')), s.genres().map(([v, n]) => h('option', { value: v, selected: f.genre === v }, n))) : null;
  const chipRow = h('div.chips', {}, chips.map((c) => h('button.chip' + (f.chips.includes(c.key) ? '.on' : ''), { type: 'button', onclick: () => {
    f.chips = f.chips.includes(c.key) ? f.chips.filter((x) => x !== c.key) : [...f.chips, c.key];
    drawList(shelf, s);
  } }, c.key === 'changed' ? `${c.label} ${all.filter(c.test).length}` : c.label)));
  const list = h('ul.rows', { role: 'listbox' }, rows.length ? rows.map((r) => listRow(s, r)) : h('li.dim', {}, T('Nothing matches.')));
  shelf.replaceChildren(
    h('div.shelf-head', {}, h('h2', {}, s.label), h('span.dim', {}, count),
      canGrow(s) ? h('button.btn.small', { type: 'button', id: 'new-entry', onclick: () => { const n = newEntry(s); status(n.text, n.ok ? 'ok' : 'err'); if (n.ok) { st.tab[s.key] = 'all'; drawAll(); } } }, T('New')) : null),
    viewSwitch(s), h('div.filters', {}, search, genre), chipRow, list);
}

function listRow(s, r) {
  const free = isFreeEntry(s, r);
  const b = badgeOf(s, r);
  const gaps = REQUIRED[s.key] ? missing(s.key, r).length : 0;
  const tip = free ? T('Not in the game: a free slot (copy an entry here, or edit it and put it on the market)') : gaps ? T('Incomplete: it cannot go on air like this') : null;
  return h('li.row' + (st.sel[s.key] === r.id ? '.on' : '') + (free ? '.free' : ''), { role: 'option', dataset: { id: r.id }, 'data-tip': tip, onclick: () => select(r.id) },
    h('span.spine', { style: { background: free ? '#555' : s.spine(r) } }),
    h('span.id', {}, '#' + r.id), h('span.title', {}, titleOf(s, r)),
    b ? h('span.tag', { 'data-tip': b.tip }, b.text) : null,
    SPECIAL[s.table] && SPECIAL[s.table][r.id] ? h('span.lock', { 'data-tip': T(SPECIAL[s.table][r.id]) }, '🔒') : null,
    changed(s.table, r) ? h('span.chg', {}, '●') : null);
}

// ---- the head ----

function entryHead(s, r) {
  const u = usage(s, r);
  const o = origById(s.table, r.id);
  const d = o ? diffs(s, r).length : 0;
  const act = (label, fn, tip) => h('button.btn.small', { type: 'button', 'data-tip': tip, onclick: fn }, label);
  const actions = [];
  if (s.card) {
    const card = (st.editMode || 'game') === 'game';
    actions.push(h('span.seg', {}, h('button.seg-btn' + (card ? '.on' : ''), { type: 'button', id: 'to-card', onclick: () => { st.editMode = 'game'; drawAll(); } }, T('Card')),
      h('button.seg-btn' + (card ? '' : '.on'), { type: 'button', id: 'to-form', onclick: () => { st.editMode = 'form'; drawAll(); } }, T('All fields'))));
  }
  if (['films', 'series', 'ads', 'screenplays'].includes(s.key)) actions.push(act(T('Copy'), () => copyAsk(s, r)));
  if (o) actions.push(act(T('Original'), () => { status(toOriginal(s, r), 'ok'); drawAll(); }, T('Back to the original game\'s values for this entry')));
  else if (u.free) actions.push(act(T('Delete'), () => deleteAsk(s, r)));
  if (['films', 'series', 'ads', 'screenplays'].includes(s.key) && !u.free) {
    actions.push(h('button.btn.small.danger', { type: 'button', id: 'remove-entry',
      'data-tip': u.keep.length ? T('Cannot be removed: {why}', { why: u.keep.join('; ') }) : T('Take it out of the game: its slot becomes free'),
      onclick: () => { const x = removeAsk(s, r); status(x.text, x.ok ? 'ok' : 'err'); drawAll(); } }, T('Remove')));
  }
  const pills = [];
  if (u.free) pills.push(h('span.pill', {}, T('Not in the game') + ' · ' + T('free slot')));
  for (const x of u.uses) pills.push(h('span.pill', {}, T('In the game:') + ' ' + x));
  const by = s.key === 'films' || s.key === 'series' ? producers(s.table, r.id) : [];
  const byText = by.length ? T('produced by screenplay {list}', { list: by.join(', ') }) : null;
  for (const x of u.keep) if (x !== byText) pills.push(h('span.pill.keep', {}, '🔒 ' + x));
  for (const id of by) pills.push(h('button.pill.link', { type: 'button', onclick: () => go(`#screenplays/${id}`) }, T('produced by screenplay {list}', { list: id })));
  if (s.genres && nz(r.genre)) {
    const name = (s.genres().find(([v]) => v === nz(r.genre)) || [0, '?'])[1];
    pills.push(h('span.pill.genre', { style: { borderColor: s.spine(r) } }, nz(r.blocks) ? T('{genre}, {n} h', { genre: name, n: nz(r.blocks) }) : name));
  }
  pills.push(h('span.pill', {}, !o ? T('added in this pack') : d ? TP(d, '{n} field changed', '{n} fields changed') : T('as in the original')));
  return h('div.head', {},
    h('div.over', {}, `${cap(s.what)} #${r.id} · ${s.plate}`),
    h('div.head-row', {}, h('h1', {}, titleOf(s, r)), h('div.actions', {}, actions)),
    h('div.pills', {}, pills),
    linkBand(s, r),
    h('div.req-box', { id: 'req-box', hidden: true }));
}

// The band that links a screenplay and the programme it becomes.
export function linkBand(s, r) {
  const genreOf = (table, x) => {
    const sec = sectionByKey(table);
    const name = ((sec && sec.genres ? sec.genres() : []).find(([v]) => v === nz(x.genre)) || [0, '?'])[1];
    return nz(x.blocks) ? T('{genre}, {n} h', { genre: name, n: nz(x.blocks) }) : name;
  };
  if (s.key === 'screenplays') {
    const table = spIsSeries(r) ? 'series' : 'films';
    const t = nz(r.target) && recById(table, r.target);
    if (!t) return h('div.link-band', {}, h('b', {}, T('Becomes')), ' -', h('span.dim', {}, ' ', T('No film or series chosen yet: "Becomes" in the group Screenplay.')));
    return h('div.link-band', {}, h('b', {}, T('Becomes')), ' ', spIsSeries(r) ? T('Series #{id}', { id: t.id }) : T('Film #{id}', { id: t.id }), ' ',
      txt(t, 0, st.lang || 'en'), ' · ', genreOf(table, t), spIsSeries(r) ? ' · ' + TP(nz(t.episodes), '{n} episode', '{n} episodes') : '', ' ',
      h('button.btn.small', { type: 'button', id: 'to-target', onclick: () => go(`#${table}/${t.id}`) }, spIsSeries(r) ? T('To the series') : T('To the film')));
  }
  if (s.key !== 'films' && s.key !== 'series') return null;
  const rows = producers(s.table, r.id).map((id) => {
    const p = recById('screenplays', id);
    const sets = spSets(spList(p, 1));
    return h('div.link-band', { dataset: { screenplay: id } }, h('b', {}, T('Made from')), ' ', T('Screenplay #{id}', { id }), ' ', txt(p, 0, st.lang || 'en').slice(0, 40), ' · ',
      TP(spRoleCount(p), '{n} role', '{n} roles'), ' · ', TP(sets, '{n} set', '{n} sets'), ' · ', T('{n} h shooting', { n: nz(p.duration_hours) || 10 }), ' ',
      h('button.btn.small', { type: 'button', onclick: () => go(`#screenplays/${id}`) }, T('To the screenplay')));
  });
  return rows.length ? h('div', {}, rows) : null;
}

async function copyAsk(s, r) {
  const title = titleOf(s, r);
  if (s.key === 'screenplays') {
    const p = screenplaySlot(r);
    if (p.error) { status(p.error, 'err'); return; }
    if (await dialog(T('Copy'), T('Copy "{title}" into screenplay slot #{slot}?', { title, slot: p.slot }), { ok: T('Copy') })) { status(copyScreenplay(r, p.slot), 'ok'); drawAll(); }
    return;
  }
  const p = copyPlan(s, r);
  if (p.error) { status(p.error, 'err'); return; }
  let id = null;
  if (p.id === null) {
    const slot = recById(s.table, p.slot);
    if (await dialog(T('Copy'), [h('p', {}, T('Copy "{title}" into slot #{slot}?', { title, slot: p.slot })),
      h('p.dim', {}, T('The slot holds "{title}", which is not in the game; it is replaced.', { title: titleOf(s, slot) }))], { ok: T('Copy') })) id = p.slot;
  } else {
    const wantSlot = p.slot !== null ? await new Promise((done) => {
      dialog(T('Copy'), h('div', {}, h('p', {}, T('Copy "{title}" as a new {what} #{id}?', { title, what: s.what, id: p.id })),
        h('button.btn', { type: 'button', onclick: () => done('slot') }, T('Slot #{id}', { id: p.slot }))), { ok: s.newOne(p.id) }).then((ok) => done(ok ? 'new' : null));
    }) : ((await dialog(T('Copy'), T('Copy "{title}" as a new {what} #{id}?', { title, what: s.what, id: p.id }), { ok: s.newOne(p.id) })) ? 'new' : null);
    if (wantSlot === 'slot') id = p.slot; else if (wantSlot === 'new') id = p.id;
  }
  if (id === null) return;
  status(copyInto(s, r, id), 'ok');
  drawAll();
}

async function deleteAsk(s, r) {
  const ok = await dialog(T('Delete'), [h('p', {}, T('Delete {what} #{id} "{title}"?', { what: s.what, id: r.id, title: titleOf(s, r) })),
    h('p.dim', {}, T('It was added in this pack; a game saved with it in a library loses it.'))], { ok: T('Delete'), danger: true });
  if (!ok) return;
  const text = deleteAdded(s, r);
  if (text) status(text, 'ok');
  drawAll();
}

// ---- the form ----

let formCtx = { req: new Map() };

export function renderForm(s, r) {
  formCtx = { req: new Map() };
  const groups = s.groups;
  let tab = st.tab[s.key] || 'all';
  if (tab !== 'all' && !groups.some((g) => g.key === tab)) tab = st.tab[s.key] = 'all';
  const gaps = new Set(missing(s.key, r).flatMap((m) => m.keys || [m.key]));
  const o = origById(s.table, r.id);
  const mark = (g) => {
    const keys = [...(g.fields || []).map((f) => f.req), ...(g.texts || []).flatMap((t) => (t.req ? [`${t.req}-en`, `${t.req}-de`] : [])), ...(g.reqKeys || [])].filter(Boolean);
    if (keys.some((k) => gaps.has(k))) return 'miss';
    if (o && ((g.fields || []).some((f) => JSON.stringify(getOf(f)(o)) !== JSON.stringify(getOf(f)(r)))
      || (g.texts || []).some((t) => LANGS.some(([l]) => txt(o, t.i, l) !== txt(r, t.i, l))))) return 'chg';
    return '';
  };
  const tabs = h('div.form-tabs', {}, [['all', T('All')], ...groups.map((g) => [g.key, typeof g.title === 'function' ? g.title(r) : g.title])].map(([k, label]) => {
    const g = groups.find((x) => x.key === k);
    const m = g ? mark(g) : '';
    return h('button.form-tab' + (tab === k ? '.on' : '') + (m ? '.' + m : ''), { type: 'button', dataset: { tab: k }, onclick: () => { st.tab[s.key] = k; drawAll(); } }, label);
  }));
  const shown = tab === 'all' ? groups.filter((g) => !g.tabOnly) : groups.filter((g) => g.key === tab);
  const wide = (g) => g.wide || g.editor || g.texts;
  const lead = (g) => g.first || g.texts || mark(g);
  const ordered = [...shown.filter((g) => g.first), ...shown.filter((g) => !g.first && lead(g)), ...shown.filter((g) => !wide(g) && !lead(g)), ...shown.filter((g) => wide(g) && !lead(g))];
  const out = h('div.form-body', {}, tabs, h('div.groups', {}, ordered.map((g) => groupBox(s, r, g))));
  queueMicrotask(() => markRequired(s, r));
  return out;
}

function markRequired(s, r) {
  const gaps = missing(s.key, r);
  const keys = new Set(gaps.flatMap((m) => m.keys || [m.key]));
  for (const [k, el] of formCtx.req) el.classList.toggle('missing', keys.has(k));
  const box = $('req-box');
  if (box) {
    box.hidden = !gaps.length;
    box.textContent = gaps.length ? T('Required before it can go on air: {missing}.', { missing: gaps.map((g) => g.msg).join(', ') }) : '';
  }
}

function groupBox(s, r, g) {
  const title = typeof g.title === 'function' ? g.title(r) : g.title;
  const body = [];
  if (g.texts && !g.editor) body.push(textsGrid(s, r, g.texts.filter((t) => !t.hidden)));
  if (g.editor && EDITORS[g.editor]) body.push(EDITORS[g.editor](s, r, g));
  else if (g.fields) body.push(h('div.fields', {}, g.fields.filter((f) => !f.show || f.show(r)).map((f) => fieldRow(s, r, f))));
  return h('section.group' + (g.wide || g.editor || g.texts ? '.wide' : ''), { dataset: { group: g.key } },
    h('h3', {}, title), body, g.hint ? h('p.hint.dim', {}, g.hint) : null);
}

// Applies a value: guarded fields refuse by restoring the record.
function apply(s, r, f, v) {
  const before = clone(r);
  setOf(f)(r, v, s.table);
  if (f.guard && GUARDS[f.guard]) {
    const no = GUARDS[f.guard](s, r, before);
    if (no) {
      for (const k of Object.keys(r)) delete r[k];
      Object.assign(r, before);
      status(no, 'err');
      drawAll();
      return false;
    }
  }
  st.undoKey = `${s.key}:${r.id}:${f.key}`;
  touched([s.table]);
  if (f.rerender) drawAll();
  return true;
}

export function fieldRow(s, r, f) {
  const label = labelOf(f, r);
  const lab = h('label.f-label', { 'data-tip': f.req ? T('Required for an entry in the game') : null }, label,
    f.help ? h('span.help', { 'data-tip': helpText(f.help) }, ' ?') : null);
  if (f.req) formCtx.req.set(f.req, lab);
  const ctl = control(s, r, f, (v) => apply(s, r, f, v));
  const note = f.note ? h('span.f-note.dim', { dataset: { note: f.key } }, f.note(r)) : null;
  return h('div.field', { dataset: { field: f.key } }, lab, h('div.f-ctl', {}, ctl, note), origCell(s, r, f));
}

export function helpText(help) {
  const m = /^(film|series|ad):(.+)$/.exec(help || '');
  if (!m) return help;
  const kind = m[1], key = m[2];
  if (uiLang() === 'de') {
    const de = st.meta?.fields_de?.[kind]?.[key];
    if (de && de.help) return de.help;
  }
  const list = st.meta?.fields?.[kind] || [];
  const e = Array.isArray(list) ? list.find((x) => x.key === key) : list[key];
  return (e && e.help) || '';
}

function origCell(s, r, f) {
  const o = origById(s.table, r.id);
  if (!o || f.type === 'info') return h('span.orig');
  const a = getOf(f)(o), b = getOf(f)(r);
  if (JSON.stringify(a) === JSON.stringify(b)) return h('span.orig');
  let text = formatValue(f, a, o);
  if (text.length > 24) text = text.slice(0, 22) + '..';
  return h('span.orig.changed', {}, h('span.was', { 'data-tip': T('The original game\'s value') }, T('was {value}', { value: text })),
    h('button.reset', { type: 'button', 'data-tip': T('Back to the original: {value}', { value: text }), onclick: () => {
      if (apply(s, r, f, clone(a))) { status(T('{label}: back to {value}.', { label: labelOf(f, r), value: text })); drawAll(); }
    } }, '↺'));
}

// Cuts a typed number to a whole number within the field's range.
export function clampNumber(text, min = 0, max = Infinity) {
  let v = Math.trunc(Number(String(text).trim()));
  if (String(text).trim() === '' || !Number.isFinite(v)) v = min;
  return Math.max(min, Math.min(max, v));
}

export function control(s, r, f, done) {
  const v = getOf(f)(r);
  if (f.editor && EDITORS[f.editor]) return EDITORS[f.editor](s, r, f, done);
  switch (f.type) {
    case 'select':
      return h('select', { dataset: { key: f.key }, onchange: (e) => done(Number(e.target.value)) },
        optsOf(f, r).map(([val, label]) => h('option', { value: val, selected: val === v }, label)));
    case 'number': case 'money': {
      const max = f.max ?? (f.type === 'money' ? 99999999 : Infinity), min = f.min ?? 0;
      const input = h('input.num', { type: 'number', min, max: Number.isFinite(max) ? max : undefined, step: f.step ?? (f.type === 'money' ? 1000 : 1), value: v ?? 0, dataset: { key: f.key },
        oninput: (e) => done(clampNumber(e.target.value, min, max)),
        onblur: (e) => { e.target.value = getOf(f)(r); } });
      return f.type === 'money' ? h('span.money', {}, '$ ', input) : input;
    }
    case 'bar': {
      const max = f.max ?? 100;
      const num = h('input.num.small', { type: 'number', min: 0, max, value: v ?? 0, dataset: { key: f.key },
        oninput: (e) => { const x = clampNumber(e.target.value, 0, max); done(x); fill.style.width = (100 * x / max) + '%'; },
        onblur: (e) => { e.target.value = getOf(f)(r); } });
      const fill = h('span.bar-fill', { style: { width: (100 * nz(v) / max) + '%' } });
      const track = h('span.bar', { onmousedown: (e) => {
        const set = (ev) => { const b = track.getBoundingClientRect(); const x = Math.max(0, Math.min(max, Math.round(((ev.clientX - b.left) / b.width) * max))); num.value = x; fill.style.width = (100 * x / max) + '%'; done(x); };
        set(e);
        const up = () => { removeEventListener('mousemove', set); removeEventListener('mouseup', up); };
        addEventListener('mousemove', set); addEventListener('mouseup', up);
      } }, fill);
      return h('span.barctl', {}, track, num);
    }
    case 'choice':
      return h('span.seg', {}, optsOf(f, r).map(([val, label, tip]) => h('button.seg-btn' + (val === v ? '.on' : ''), { type: 'button', 'data-tip': tip, dataset: { value: val },
        onclick: () => { if (done(val)) drawAll(); } }, label)));
    case 'toggles':
      return h('span.seg', {}, optsOf(f, r).map(([bit, label, tip]) => h('button.seg-btn' + (nz(v) & bit ? '.on' : ''), { type: 'button', 'data-tip': tip, dataset: { bit },
        onclick: () => { if (done(nz(getOf(f)(r)) ^ bit)) drawAll(); } }, label)));
    case 'info':
      return h('span.info', {}, String(v ?? ''));
    case 'custom':
      return h('span', {}, formatValue(f, v, r));
    default:
      return h('span', {}, '?');
  }
}

// ---- the texts grid ----

export function textsGrid(s, r, items) {
  const o = origById(s.table, r.id);
  const preview = st.plang || st.lang || 'en';
  return h('div.texts', {}, LANGS.map(([lang, name]) => h('div.text-col', { dataset: { lang } },
    h('div.col-head', {}, name, preview === lang ? h('span.tag', {}, T('in the preview')) : null),
    items.map((item) => textItem(s, r, item, lang, o)))));
}

function textItem(s, r, item, lang, o) {
  const value = txt(r, item.i, lang);
  const check = h('div.t-check.dim');
  const font = h('div.t-font.warn');
  const fill = (text) => {
    const c = item.check ? item.check(text) : null;
    check.textContent = c ? c.message : '';
    check.className = 't-check ' + (c && c.level === 'warn' ? 'warn' : 'dim');
    const chars = missingChars(text);
    font.textContent = chars.length ? T('Not in the game\'s font (shows as "."): {chars}', { chars: chars.join(' ') }) : '';
    input.classList.toggle('bad', chars.length > 0);
  };
  const attrs = { value, dataset: { text: `${item.i ?? ''}:${lang}` }, rows: item.rows || undefined,
    onfocus: () => { if (lang !== (st.lang || 'en')) { st.plang = lang; liveInspector(); } },
    oninput: (e) => { setTxt(r, item.i, lang, e.target.value); st.undoKey = `${s.key}:${r.id}:text:${item.i}:${lang}`; fill(e.target.value); touched([s.table]); } };
  const input = item.rows > 1 ? h('textarea.t-input', attrs) : h('input.t-input', { type: 'text', ...attrs });
  if (item.rows > 1) input.value = value;
  const lab = h('label.t-label', {}, item.label);
  if (item.req) formCtx.req.set(`${item.req}-${lang}`, lab);
  fill(value);
  let was = null;
  if (o && txt(o, item.i, lang) !== value) {
    let ot = txt(o, item.i, lang);
    if (ot.length > 40) ot = ot.slice(0, 38) + '..';
    was = h('div.was', {}, ot ? T('was: "{text}"', { text: ot }) : T('was: empty'),
      h('button.reset', { type: 'button', 'data-tip': T('Back to the original text'), onclick: () => { setTxt(r, item.i, lang, txt(o, item.i, lang)); touched([s.table]); drawAll(); } }, '↺'));
  }
  return h('div.t-item', {}, lab, input, check, font, was);
}

// ---- special editors ----

// The building plan with a ring per studio ({id, x, y, kind, selected, tip}, in the plan's 320 x 120
// pixels, placed in percent so that the picture may scale); with a pick function the rings are buttons.
export function studioPlan(items, { pick } = {}) {
  const pct = (v, of) => `${(100 * v) / of}%`;
  return h('div.plan', {}, h('img.plan-pic', { src: '/api/plan.png', alt: '' }), items.flatMap((it) => [
    h((pick ? 'button' : 'span') + '.plan-ring.' + it.kind + (it.selected ? '.on' : ''), {
      type: pick ? 'button' : undefined, 'data-tip': it.tip || null, dataset: { studio: it.id }, onclick: pick ? () => pick(it.id) : null,
      style: { left: pct(it.x - 2, 320), top: pct(it.y - 2, 120), width: pct(14, 320), height: pct(15, 120) } }),
    h('span.plan-num', { style: { left: pct(it.x + 12, 320), top: pct(it.y + 1, 120) } }, String(it.id), it.kind === 'locked' ? '🔒' : '')]));
}

// A studio's kind on the plan: a station's start studio, a consulate's locked room, free from the start, or public.
export function studioKind(r, door) {
  return studioKindOf((origById('studios', r.id) || r).renter, door && door.room, r.renter);
}

const EDITORS = {
  plan(s, r) {
    const items = (st.meta?.studio_doors || []).map((d) => {
      const rec = recById('studios', d.studio);
      return rec ? { id: d.studio, x: nz(d.x), y: nz(d.y), kind: studioKind(rec, d), selected: d.studio === r.id, tip: T('Studio {n}', { n: d.studio }) } : null;
    }).filter(Boolean);
    return h('div.plan-box', {}, studioPlan(items, { pick: (id) => go(`#studios/${id}/form`) }),
      h('p.dim.legend', {}, T('Click a room to choose it.'), ' ', h('span.plan-key.free', {}, T('free from the start')), ' ',
        h('span.plan-key.locked', {}, T('locked')), ' ', T('hatched: a room with a studio behind its door')));
  },
  rule(s, r, f, done) {
    const codes = [...(r.genre_rule || [0, 0, 0])];
    const neg = codes.some((c) => c < 0);
    const opts = [[0, '-'], ...Array.from({ length: 15 }, (_, k) => [k + 1, codeLabel(k + 1)])];
    // Refused genres are stored negative: the mode turns all three codes at once.
    const now = () => [...(r.genre_rule || [0, 0, 0])];
    const isNone = () => now().some((c) => c < 0);
    const write = (list, none) => done(list.map((c) => (none ? -Math.abs(c) : Math.abs(c))));
    return h('span.rule-ed', {}, codes.map((c, i) => h('select', { dataset: { code: i }, onchange: (e) => { const l = now(); l[i] = Number(e.target.value); write(l, isNone()); } },
      opts.map(([v, n]) => h('option', { value: v, selected: v === Math.abs(c) }, n)))),
    h('select', { dataset: { code: 'mode' }, onchange: (e) => write(now(), e.target.value === 'none') },
      h('option', { value: 'one', selected: !neg }, T('one of these')), h('option', { value: 'none', selected: neg }, T('none of these'))));
  },
  successors(s, r, f, done) {
    const list = [...(r.successors || [0, 0, 0, 0])];
    const opts = [[0, T('- none')], [9999, T('end of the story')], ...records('news_nodes').map((n) => [n.id, `#${n.id}: ${txt(n, 0, st.lang || 'en').slice(0, 34)}`])];
    return h('span.succ', {}, list.map((x, i) => h('span', {}, h('select', { dataset: { succ: i }, onchange: (e) => { const l = [...(r.successors || [0, 0, 0, 0])]; l[i] = Number(e.target.value); done(l); } },
      opts.map(([v, n]) => h('option', { value: v, selected: v === x }, n))),
    x && x !== 9999 ? h('button.link', { type: 'button', onclick: () => go(`#news/${x}`) }, T('go')) : null)));
  },
  target(s, r, f, done) {
    const table = spIsSeries(r) ? 'series' : 'films';
    const opts = [[0, '-'], ...records(table).map((x) => [x.id, spIsSeries(r) ? T('series {id}: {title}', { id: x.id, title: txt(x, 0, st.lang || 'en') }) : T('film {id}: {title}', { id: x.id, title: txt(x, 0, st.lang || 'en') })])];
    return h('span', {}, h('select', { dataset: { key: 'target' }, onchange: (e) => done(Number(e.target.value)) }, opts.map(([v, n]) => h('option', { value: v, selected: v === nz(r.target) }, n))),
      nz(r.target) ? h('button.link', { type: 'button', onclick: () => go(`#${table}/${r.target}`) }, T('Edit #{id}', { id: r.target })) : null);
  },
  pool(s, r, f, done) {
    const why = poolBlock(s.table, r);
    const on = !!(nz(r.flags2) & 0x10);
    if (why && !on) return h('span.dim', {}, T('not possible: {why}', { why }));
    const n = records(s.table).filter((x) => nz(x.flags2) & 0x10).length;
    const film = s.key === 'films';
    return h('span.pool', {}, h('button.seg-btn' + (on ? '.on' : ''), { type: 'button', dataset: { key: 'pool' }, onclick: () => { if (done(on ? 0 : 1)) drawAll(); } },
      film ? T('A new game may give this film to a station') : T('A new game may give this series to a station')),
    h('small.dim', {}, film ? TP(n, '{n} film marked', '{n} films marked') : T('{n} series marked', { n }), ' ',
      n ? (film ? T('A new game gives each station 3 films: marked ones (any genre) while one is free, then cultural programmes from the market.') : T('A new game gives each station one series: a marked one while one is free, then one of the series 18, 19, 20.'))
        : (film ? T('Nothing marked: the original rule -- each station gets 3 cultural programmes from the market ({n} now).', { n: records('films').filter((x) => nz(x.genre) === 6 && (nz(x.flags) & 0x20) && !nz(x.owner)).length }) : T('Nothing marked: the original rule -- each station gets one of the series 18, 19, 20.'))));
  },
  episodes(s, r) {
    const q = r.episodes_qtf || (r.episodes_qtf = new Array(33).fill(0));
    const set = (e, k, v) => { q[3 * e + k] = v; st.undoKey = `${s.key}:${r.id}:ep:${e}:${k}`; touched([s.table]); };
    const rows = [];
    for (let e = 1; e <= 10; e++) {
      const produced = !!(nz(q[3 * e + 2]) & 1);
      rows.push(h('tr', { dataset: { episode: e } },
        h('td', {}, String(e)),
        h('td', {}, h('button.seg-btn' + (produced ? '.on' : ''), { type: 'button', onclick: () => { set(e, 2, nz(q[3 * e + 2]) ^ 1); drawAll(); } }, produced ? T('produced') : T('not yet'))),
        LANGS.map(([lang]) => h('td', {}, h('input.t-input', { type: 'text', value: txt(r, 1 + e, lang), dataset: { text: `${1 + e}:${lang}` },
          oninput: (ev) => { setTxt(r, 1 + e, lang, ev.target.value); st.undoKey = `${s.key}:${r.id}:text:${1 + e}:${lang}`; touched([s.table]); } }))),
        [0, 1].map((k) => h('td', {}, h('input.num.small', { type: 'number', min: 0, max: 100, value: nz(q[3 * e + k]), dataset: { ep: `${e}:${k}` },
          oninput: (ev) => set(e, k, clampNumber(ev.target.value, 0, 100)), onblur: (ev) => { ev.target.value = nz(q[3 * e + k]); } })))));
    }
    const same = h('button.btn.small', { type: 'button', id: 'same-quality', onclick: async () => {
      const input = h('input.num', { type: 'number', min: 0, max: 100, value: 50 });
      if (!(await dialog(T('Same quality for all ...'), input, { ok: T('OK') }))) return;
      const v = clampNumber(input.value, 0, 100);
      for (let e = 1; e <= 10; e++) if (nz(q[3 * e + 2]) & 1) { q[3 * e] = v; q[3 * e + 1] = v; }
      st.undoKey = null;
      touched([s.table]);
      drawAll();
    } }, T('Same quality for all ...'));
    return h('div.episodes', {}, h('table', {}, h('thead', {}, h('tr', {}, h('th', {}, '#'), h('th', {}), h('th', {}, 'English'), h('th', {}, 'Deutsch'), h('th', {}, T('Quality')), h('th', {}, T('Topicality')))), h('tbody', {}, rows)),
      same, h('p.hint.dim', {}, T('The card shows "n.title" of the next episode.')));
  },
  phrases(s, r) {
    const vals = r.phrase_value || (r.phrase_value = new Array(10).fill(0));
    return h('div.phrases', {}, h('table', {}, h('tbody', {}, Array.from({ length: 10 }, (_, k) => h('tr', {},
      LANGS.map(([lang]) => h('td', {}, h('input.t-input', { type: 'text', value: txt(r, k, lang), dataset: { text: `${k}:${lang}` },
        oninput: (e) => { setTxt(r, k, lang, e.target.value); st.undoKey = `${s.key}:${r.id}:text:${k}:${lang}`; touched([s.table]); } }))),
      h('td', {}, h('input.num.small', { type: 'number', min: 0, max: 255, value: nz(vals[k]),
        oninput: (e) => { vals[k] = clampNumber(e.target.value, 0, 255); st.undoKey = `${s.key}:${r.id}:phrase:${k}`; touched([s.table]); } })))))),
    h('p.hint.dim', {}, T('A story\'s #n takes one of these phrases; its value adds to the story\'s value.')));
  },
  family(s, r, f, done) {
    const v = nz(getOf(f)(r));
    const buttons = h('span.seg', {}, optsOf(f, r).map(([bit, label]) => h('button.seg-btn' + (v & bit ? '.on' : ''), { type: 'button', dataset: { bit },
      onclick: () => { if (done(nz(getOf(f)(r)) ^ bit)) drawAll(); } }, label)));
    const hour = (st.familyHour ??= 1);
    const { q, code } = familyInput(s.table, r);
    const scene = familyScene(v, q, code, hour);
    const canvas = h('canvas.family', { id: 'family-canvas' });
    drawFamily(canvas, scene, 2);
    const mood = q > 30 ? T('delighted') : q > 20 ? T('content') : q > 10 ? T('so-so') : T('bored');
    const lines = [];
    if (!scene.shown.length) lines.push(T('Nobody of the family watches it'));
    else lines.push(T('Faces: {mood} -- the game reads the topicality ({q}) and the genre.', { mood, q }));
    if (scene.left.length) lines.push(T('Three sit on the sofa at most: {names} stays away.', { names: scene.left.map((n) => T(FAMILY_NAMES[n])).join(', ') }));
    if (scene.childInBed) lines.push(T('The child is in bed from 23:00.'));
    return h('div.family-ed', {}, buttons, h('div.hours', {}, [1, 2, 3, 4, 5, 6, 7].map((k) => h('button.seg-btn' + (k === hour ? '.on' : ''), { type: 'button',
      onclick: () => { st.familyHour = k; drawAll(); } }, `${k + 17}:00`))), canvas, lines.map((l) => h('p.dim', {}, l)));
  },
  monitor(s, r) {
    return monitorView(r, s.tvBase, (v) => { if (apply(s, r, { key: 'jingle' }, v)) drawAll(); });
  },
};
// A screenplay's roles: names, actor category, the three requirements the fit reads, where used.
EDITORS.roles = (s, r) => {
  const strings = (st.strings && st.strings[st.lang || 'en']) || [];
  const req = String(strings[363] || 'humor~appearance~skill').split('~');
  const n = spRoleCount(r);
  const rows = [];
  const changedRole = () => { st.undoKey = null; touched([s.table]); drawAll(); };
  for (let t = 1; t <= n; t++) {
    const role = spRoleGet(r, t);
    const used = spRoleUse(r, t);
    rows.push(h('tr', { dataset: { role: t } }, h('td', {}, String(t)),
      LANGS.map(([lang]) => h('td', {}, h('input.t-input', { type: 'text', value: txt(r, t, lang), dataset: { text: `${t}:${lang}` },
        oninput: (e) => { setTxt(r, t, lang, e.target.value); st.undoKey = `${s.key}:${r.id}:text:${t}:${lang}`; touched([s.table]); } }))),
      h('td', {}, h('select', { dataset: { cat: t }, onchange: (e) => { spRoleSet(r, t, { category: Number(e.target.value) }); changedRole(); } },
        [0, 1, 2, 3, 4, 5, 6, 7].map((c) => h('option', { value: c, selected: c === role.category }, c ? strings[145 + c] || String(c) : '-')))),
      [0, 2, 3].map((i) => h('td', {}, h('input.num.small', { type: 'number', min: 0, max: 20, value: role.req[i], 'data-tip': req[[0, 2, 3].indexOf(i)] || '',
        oninput: (e) => { const q = [...spRoleGet(r, t).req]; q[i] = clampNumber(e.target.value, 0, 20); spRoleSet(r, t, { req: q }); st.undoKey = `${s.key}:${r.id}:role:${t}:${i}`; touched([s.table]); } }))),
      h('td.dim', {}, used.length ? (spIsSeries(r) ? TP(used.length, 'episode {list}', 'episodes {list}', { list: numRanges(used) }) : T('in the list')) : T('in no list')),
      h('td', {}, h('button.reset', { type: 'button', onclick: () => {
        if (spRoleUse(r, t).length) { status(T('In a shopping list: take it out of the lists first'), 'err'); return; }
        spRoleSet(r, t, { category: 0, req: [0, 0, 0, 0] });
        for (const [lang] of LANGS) if (txt(r, t, lang)) setTxt(r, t, lang, '');
        changedRole();
      } }, '✕'))));
  }
  const add = n < 15 ? h('button.btn.small', { type: 'button', onclick: () => {
    const t = n + 1;
    spRoleSet(r, t, { category: spIsSeries(r) ? 1 : t === 1 ? 5 : 7, req: [10, 0, 10, 10] });
    changedRole();
  } }, T('Add role')) : null;
  return h('div.roles', {}, h('table', {}, h('thead', {}, h('tr', {}, h('th', {}, '#'), h('th', {}, 'English'), h('th', {}, 'Deutsch'), h('th', {}, T('Category')), req.map((x) => h('th', {}, x)), h('th', {}), h('th', {}))),
    h('tbody', {}, rows)), add,
  h('p.hint.dim', {}, T('Requirements 0-20, as the actors\' values: an actor fits by the sum of min(asked, has) over the sum asked. A role counts through its entries in the lists.')));
};

// A screenplay's shopping lists: one for a film, one per episode of its series.
EDITORS.lists = (s, r) => {
  const n = spIsSeries(r) ? spEpisodes(r) : 1;
  const cards = [];
  const put = (e, l) => { spPutList(r, e, l); st.undoKey = null; touched([s.table]); drawAll(); };
  for (let e = 1; e <= n; e++) {
    const l = spList(r, e);
    const dupes = new Set(spDupes(l).map((d) => d.item));
    const roles = spRoleCount(r);
    const items = [...Array.from({ length: roles }, (_, i) => i + 1), ...Array.from({ length: 23 }, (_, i) => i + 16)];
    const sets = spSets(l);
    cards.push(h('div.list-card', { dataset: { list: e } },
      h('h4', {}, spIsSeries(r) ? T('Episode {e}: shopping list', { e }) : T('Shopping list')),
      h('label', {}, T('Base quality') + ' ', h('input.num.small', { type: 'number', min: 0, max: 80, value: l.quality, dataset: { listq: e },
        onchange: (ev) => put(e, { ...l, quality: clampNumber(ev.target.value, 0, 80) }) }), ' ', h('span.dim', {}, T('at best {q}', { q: Math.trunc((l.quality * 125) / 100) }))),
      h('ul.entries', {}, l.items.map((x, k) => h('li' + (dupes.has(x.item) ? '.warn' : ''), { 'data-tip': dupes.has(x.item) ? T('More than once in this list: bought and paid each time') : null },
        h('select', { onchange: (ev) => { const it = [...l.items]; it[k] = { ...x, item: Number(ev.target.value), bought: 0 }; put(e, { ...l, items: it }); } },
          [...items, ...(items.includes(x.item) ? [] : [x.item])].map((i) => h('option', { value: i, selected: i === x.item }, spItemName(i, r)))),
        h('input.num.small', { type: 'number', min: 1, max: 10, value: x.weight, 'data-tip': T('Weight: how much it counts in the quality (1-10)'),
          onchange: (ev) => { const it = [...l.items]; it[k] = { ...x, weight: clampNumber(ev.target.value, 1, 10) }; put(e, { ...l, items: it }); } }),
        h('button.reset', { type: 'button', onclick: () => put(e, { ...l, items: l.items.filter((_, j) => j !== k) }) }, '✕')))),
      h('span' + (e === 1 && sets > 3 ? '.err' : '.dim'), {}, TP(sets, '{n} set', '{n} sets')), ' ',
      l.items.length < 10 ? h('button.btn.small', { type: 'button', onclick: () => {
        const free = Array.from({ length: roles }, (_, i) => i + 1).find((t) => !l.items.some((x) => x.item === t));
        put(e, { ...l, items: [...l.items, { item: free || 16, weight: 5, bought: 0 }] });
      } }, T('Entry')) : null));
  }
  return h('div.lists', {}, n ? cards : h('p.dim', {}, T('No film or series.')),
    h('p.hint.dim', {}, T('Quality when shot: base quality x the entries\' scores / their weights x 1.25 -- a role scores by the actor\'s fit, the effects and a set by the level bought. A studio holds 1 to 3 sets: the first list decides which studios take the screenplay.')));
};

const FAMILY_NAMES = { grandmother: 'Grandma', father: 'Father', grandfather: 'Grandpa', son: 'Son', child: 'Child' };

// ---- the inspector ----

export function renderInspector(s, r) {
  // Beside the card mode the card itself is on the stage.
  const onStage = s.card && (st.editMode || 'game') === 'game';
  if (!onStage && s.tvBase && st.tab[s.key] === 'monitor') return monitorInspector();
  return h('div.panels', {}, (s.panels || []).map((p) => PANELS[p] && !(onStage && p === 'card') ? h('section.panel', { dataset: { panel: p } }, PANELS[p](s, r)) : null));
}

function cardScale() {
  const ins = $('inspector');
  const w = ins ? ins.clientWidth - 28 : 400;
  let k = 4;
  while (k > 2 && 141 * k + 32 > w) k--;
  return k;
}

// The first n non-empty phrases of a topic in the text language, followed by " ...".
function topicPhrases(id, n) {
  const topic = recById('news_topics', id);
  if (!topic) return '?';
  return Array.from({ length: 10 }, (_, i) => txt(topic, i, st.lang || 'en')).filter((x) => x.trim()).slice(0, n).join(', ') + ' ...';
}

// A resize draws the entry again, 150 ms after the last resize event, when the card's scale changed.
let resizeTimer = 0;
if (typeof window !== 'undefined' && window.addEventListener) {
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => { if ($('card-canvas') && cardScale() !== st.inspectorScale) drawAll(); }, 150);
  });
}

const PANELS = {
  card(s, r) {
    const lang = st.plang || st.lang || 'en';
    const rows = s.card(r, lang);
    const o = origById(s.table, r.id);
    const was = o ? s.card(o, lang).map(rowText) : [];
    const canvas = h('canvas.card-canvas', { id: 'card-canvas' });
    drawCard(canvas, rows, st.inspectorScale || 3);
    queueMicrotask(() => { const k = cardScale(); if (k !== st.inspectorScale) { st.inspectorScale = k; drawCard(canvas, rows, k); } });
    const marks = rows.map((x, i) => (o && was[i] !== rowText(x) ? i : -1)).filter((i) => i >= 0);
    return [h('h4', {}, T('In the game'), ' ', h('span.tag', {}, lang.toUpperCase())), canvas,
      marks.length ? h('p.dim', {}, T('Marked: rows that differ from the original')) : null];
  },
  audience(s, r) {
    const shares = s.key === 'series' ? seriesSolo(r) : filmSolo(r);
    const x = s.key === 'films' && (nz(r.flags2) & 8);
    const from = x ? 3 : 0;
    let best = from;
    for (let i = from; i < 7; i++) if (shares[i] > shares[best]) best = i;
    const bars = h('div.bars', {}, shares.map((v, i) => h('span.abar' + (x && i < 3 ? '.hatched' : ''), { style: { height: Math.max(1, Math.min(64, Math.round((v * 64) / 80))) + 'px' }, 'data-tip': `${i + 18}:00 ${v} %` })));
    const text = shares.every((v) => v === 0) ? T('No audience: its topicality is 0')
      : x ? T('Best hour from 21:00: {hour}:00, {v} %', { hour: best + 18, v: shares[best] }) : T('Best hour {hour}:00, {v} %', { hour: best + 18, v: shares[best] });
    return [h('h4', {}, T('Audience 18-24')), bars, h('p.dim', {}, text), x ? h('p.warn', {}, T('(moral guardian)')) : null];
  },
  tv(s, r) {
    const own = nz(r.jingle);
    const pic = own || s.tvBase + Math.max(1, nz(r.genre));
    const canvas = h('canvas.monitor', { onclick: () => { st.tab[s.key] = 'monitor'; st.editMode = 'form'; drawAll(); } });
    // The monitor's scale: 3 when the inspector has room for it beside 32 px, else 2.
    const ins = $('inspector');
    drawMonitor(canvas, pic, ins && ins.clientWidth - 28 >= 116 * 3 + 32 ? 3 : 2);
    return [h('h4', {}, T('On the TV')), canvas, h('p.dim', {}, own ? T('Monitor: own picture {n}', { n: own }) : T('Monitor: genre picture {n}', { n: pic }))];
  },
  studio(s, r) {
    const door = (st.meta?.studio_doors || []).find((d) => d.studio === r.id);
    const o = origById('studios', r.id) || r;
    const kind = studioKindOf(o.renter, door && door.room, o.renter);
    const was = kind === 'station' ? T('{station}\'s start studio', { station: stationName(nz(o.renter)) })
      : kind === 'locked' ? T('A consulate\'s room: public, locked to studios')
      : kind === 'free' ? T('A studio free from the start') : T('A public room: a studio only after a bomb');
    const need = setsNeeded(records('screenplays'));
    const size = nz(r.size);
    const rows = [1, 2, 3].map((n) => h('div.sets-row', { dataset: { sets: n } }, h('span', {}, TP(n, '{n} set', '{n} sets')),
      h('span.sets-bar', {}, [1, 2, 3].map((k) => h('span.sets-part' + (k <= size ? '.on' : '')))), h('span.dim', {}, String(need[n - 1]))));
    const who = nz(r.renter) === 255 ? T('Nobody: the estate agent offers it') : nz(r.renter) >= 1 && nz(r.renter) <= 3 ? stationName(nz(r.renter)) : T('Nobody: a public room');
    return [h('h4', {}, T('The studio')), h('p', {}, T('In the original game: {what}', { what: was })),
      h('p.dim', {}, T('Offered screenplays by the sets they need')), h('div.sets', {}, rows),
      h('p', {}, T('Rented by: {who}', { who })), h('p.dim', {}, T('A saved game keeps its building: changes show in new games.'))];
  },
  checks(s, r) {
    return [h('h4', {}, T('Checks')), h('ul.checks', {}, entryChecks(s, r).map((c) => h('li.' + c.level, {}, c.message)))];
  },
  changes(s, r) {
    if (!origById(s.table, r.id)) return [h('h4', {}, T('Changed against the original')), h('p.dim', {}, T('Added in this pack: no original.'))];
    const d = diffs(s, r);
    return [h('h4', {}, T('Changed against the original')), d.length ? h('ul.changes', {}, d.map((x) => h('li', {}, h('b', {}, x.label), ' ', x.from, ' -> ', x.to, ' ',
      h('button.reset', { type: 'button', 'data-tip': T('Back to the original: {value}', { value: x.from }), onclick: () => { x.reset(); drawAll(); } }, '↺'))))
      : h('p.dim', {}, T('Nothing: as in the original.'))];
  },
  used(s, r) {
    const u = usage(s, r);
    const items = [...u.uses, ...u.keep];
    if (s.key === 'films' || s.key === 'series') {
      for (const id of producers(s.table, r.id)) items.push(T('Screenplay #{id}: ', { id }) + txt(recById('screenplays', id), 0, st.lang || 'en').slice(0, 30));
      if (!(nz(r.owner) >= 1 && nz(r.owner) <= 3)) items.push(T('Not in a start library'));
      const code = s.key === 'films' ? nz(r.genre) : 10 + nz(r.genre);
      const ads = records('ads').filter((a) => (a.genre_rule || []).some((c) => Math.abs(nz(c)) === code)).map((a) => a.id);
      if (ads.length) items.push(T('Ad conditions name its genre: {list}', { list: ads.join(', ') }));
    }
    return [h('h4', {}, T('Used by')), h('ul', {}, items.map((x) => h('li', {}, x)))];
  },
  headline(s, r) {
    const lang = st.plang || st.lang || 'en';
    const lines = wrap(newsHeadline(r, lang, (st.phraseVariants || {})[r.id]), 150);
    const canvas = h('canvas.headline', { id: 'headline-canvas' });
    canvas.width = 152; canvas.height = 8 * lines.length + 2;
    canvas.style.width = canvas.width * 2 + 'px'; canvas.style.height = canvas.height * 2 + 'px'; canvas.style.imageRendering = 'pixelated';
    const ctx = canvas.getContext('2d');
    ctx.imageSmoothingEnabled = false;
    ctx.fillStyle = '#000'; ctx.fillRect(0, 0, canvas.width, canvas.height);
    lines.forEach((l, i) => drawText(ctx, l, 1, 1 + 8 * i, '#f0d020'));
    return [h('h4', {}, T('Headline'), ' ', h('span.tag', {}, lang.toUpperCase())), canvas, h('p.dim', {}, T('Each #n takes the first phrase of its topic'))];
  },
  story(s, r) {
    const t = newsTemplateOf(r.id);
    const from = records('news_nodes').filter((x) => (x.successors || []).includes(r.id)).map((x) => '#' + x.id);
    const out = [h('h4', {}, T('Story'))];
    if (t) {
      out.push(h('p', {}, T('Story {id} ({category}), starts at #{start}', { id: t.id, category: nz(t.category), start: nz(t.start_node) })));
      out.push(h('ul', {}, (t.parts || []).map((p, i) => [i + 1, nz(p)]).filter(([, p]) => p).map(([k, p]) => h('li', {},
        h('button.link', { type: 'button', onclick: () => go(`#topics/${p % 1000}`) }, T('#{k} = topic {topic}: {phrases}', { k, topic: p % 1000, phrases: topicPhrases(p % 1000, 2) }))))));
    } else out.push(h('p.dim', {}, SPECIAL.news_nodes[r.id] ? T(SPECIAL.news_nodes[r.id]) : T('No story reaches it.')));
    out.push(h('p.dim', {}, from.length ? T('Reached from {list}', { list: from.join(' ') }) : T('Nothing leads here')));
    out.push(h('button.btn.small', { type: 'button', id: 'to-tree', onclick: () => { st.view.news = 'tree'; go(`#news/${r.id}/tree`); } }, T('Show in the story tree')));
    return out;
  },
  stories(s, r) {
    const uses = [];
    for (const t of records('news_templates').filter((x) => nz(x.start_node))) {
      (t.parts || []).forEach((p, i) => { if (nz(p) && nz(p) % 1000 === r.id) uses.push([t, i + 1]); });
    }
    return [h('h4', {}, T('Used by')), uses.length ? h('ul', {}, uses.map(([t, part]) => h('li', {},
      h('button.link', { type: 'button', onclick: () => go(`#news/${t.start_node}`) }, T('Story {id}: part {part}', { id: t.id, part })))))
      : h('p.dim', {}, T('No story uses this topic'))];
  },
  target(s, r) {
    const table = spIsSeries(r) ? 'series' : 'films';
    const t = nz(r.target) && recById(table, r.target);
    if (!t) return [h('p.dim', {}, T('No film or series.'))];
    const ts = sectionByKey(table);
    const canvas = h('canvas.card-canvas');
    drawCard(canvas, ts.card(t, st.plang || st.lang || 'en'), 2);
    return [h('h4', {}, spIsSeries(r) ? T('Becomes series #{id}', { id: t.id }) : T('Becomes film #{id}', { id: t.id })), canvas,
      h('button.link', { type: 'button', onclick: () => go(`#${table}/${t.id}`) }, spIsSeries(r) ? T('Edit series #{id}: {title}', { id: t.id, title: txt(t, 0, st.lang || 'en') }) : T('Edit film #{id}: {title}', { id: t.id, title: txt(t, 0, st.lang || 'en') }))];
  },
};

function liveInspector() {
  const s = sectionByKey(st.section), r = s && recById(s.table, st.sel[s.key]);
  const ins = $('inspector');
  if (ins && r) ins.replaceChildren(renderInspector(s, r));
}

// After a change in the form: the parts that follow it, not the inputs being typed in.
function liveUpdate(s, r) {
  liveInspector();
  if ($('stage-canvas') && stageRedraw) stageRedraw();
  for (const el of document.querySelectorAll('#form [data-note]')) {
    const f = s.groups.flatMap((g) => g.fields || []).find((x) => x.key === el.dataset.note);
    if (f) el.textContent = f.note(r);
  }
  markRequired(s, r);
  const row = document.querySelector(`#shelf li.row[data-id="${r.id}"]`);
  if (row) row.replaceWith(listRow(s, r));
}

// ---- the overview: the pack being changed or the selection, its changes, every pack ----

function drawOverview(work) {
  const mod = st.mod && (st.mods || []).find((m) => m.name === st.mod);
  const head = [];
  if (mod) {
    const from = (mod.from || []).map((n) => ((st.mods || []).find((m) => m.name === n) || { title: n }).title);
    head.push(h('div.over', {}, T('Pack · mods/{name}', { name: mod.name })), h('h1', {}, mod.title || mod.name),
      h('p.dim', {}, mod.complete ? T('Holds {list}, made in the editor.', { list: [T('Original'), ...from].join(' + ') })
        : from.length ? T('Started from {list}.', { list: from.join(' + ') }) : T('Played on the original game (film 200 repaired).')));
    const title = h('input.t-input', { type: 'text', id: 'pack-title', value: mod.title || '' });
    const desc = h('input.t-input', { type: 'text', id: 'pack-desc', value: typeof mod.description === 'string' ? mod.description : '' });
    const post = async () => {
      try {
        await api('POST', `/api/mods/${encodeURIComponent(mod.name)}/info`, { title: title.value.trim() || mod.name, description: desc.value });
        st.mods = await api('GET', '/api/mods');
        status(T('Pack title and description saved.'), 'ok');
      } catch (e) { status(e.message, 'err'); }
    };
    title.onchange = post; desc.onchange = post;
    head.push(h('div.fields', {}, h('div.field', {}, h('label.f-label', {}, T('Title')), title), h('div.field', {}, h('label.f-label', {}, T('Description')), desc)));
  } else {
    const one = st.packs.length === 1 && (st.mods || []).find((m) => m.name === st.packs[0]);
    head.push(h('div.over', {}, T('Selection')), h('h1', {}, st.packs.length ? selectionList() : T('The original game')));
    if (one && one.protected) {
      head.push(h('p', {}, T('"{title}" is protected: the first change makes a new pack with all of it; this one stays as it is.', { title: one.title || one.name }),
        ' ', h('button.btn.small', { type: 'button', id: 'unlock', onclick: () => unlockAsk(one) }, T('Change it directly ...'))));
    } else head.push(h('p.dim', {}, T('The first change makes a new pack with all of it; the packs chosen stay as they are.')));
  }
  const actions = [];
  if (st.dirty.length) actions.push(h('button.btn', { type: 'button', onclick: () => document.getElementById('dirty-flag')?.click() }, T('Discard unsaved')));
  if (mod) {
    actions.push(h('button.btn', { type: 'button', onclick: backToOriginal }, T('Back to the original ...')));
    if (!mod.protected) actions.push(h('button.btn.danger', { type: 'button', onclick: () => deletePackAsk(mod) }, T('Delete pack ...')));
  }
  actions.push(h('button.btn', { type: 'button', onclick: () => go('#launcher') }, T('Choose packs')));
  const tiles = SECTIONS.map((s) => {
    const all = records(s.table);
    const n = all.filter((r) => changed(s.table, r)).length;
    const added = all.filter((r) => !origById(s.table, r.id)).length;
    return h('button.tile', { type: 'button', dataset: { section: s.key }, onclick: () => { (st.filter[s.key] ??= { q: '', genre: 0, chips: [] }).chips = ['changed']; go('#' + s.key); } },
      h('b', {}, s.label), st.dirty.includes(s.table) ? h('span.warn', {}, T('not saved')) : null,
      h('span', {}, n ? `${n} ` + T('of {n} changed', { n: all.length }) : T('as the original · {n}', { n: all.length })),
      added ? h('span.dim', {}, T('{n} added', { n: added })) : null);
  });
  const changes = [];
  for (const s of SECTIONS) {
    const list = records(s.table).filter((r) => changed(s.table, r)).slice(0, 200);
    for (const r of list) {
      const o = origById(s.table, r.id);
      const d = o ? diffs(s, r) : [];
      const words = d.slice(0, 4).map((x) => `${x.label} ${x.from} -> ${x.to}`).join('; ') + (d.length > 4 ? '; ' + T('{n} more', { n: d.length - 4 }) : '');
      changes.push(h('li', { dataset: { entry: `${s.key}/${r.id}` } }, h('button.link', { type: 'button', onclick: () => go(`#${s.key}/${r.id}`) }, `${s.label} #${r.id}`), ' ', titleOf(s, r), ' ',
        h('span.dim', {}, o ? words : T('added in this pack')),
        o ? h('button.btn.small', { type: 'button', onclick: () => { status(toOriginal(s, r), 'ok'); drawAll(); } }, T('Revert')) : null));
    }
  }
  work.replaceChildren(h('div.entry.overview', {},
    h('div.form', {}, h('section.card', {}, head, h('div.actions', {}, actions)), h('div.tiles', {}, tiles),
      h('section.card', {}, h('h3', {}, T('Changes against the original')), changes.length ? h('ul.changes', {}, changes) : h('p.dim', {}, T('Nothing changed yet.')))),
    h('aside.inspector', {}, newGamePanel(), h('section.panel', {}, h('h4', {}, T('All packs')), h('ul.packs', {}, (st.mods || []).map((m) => h('li' + (st.packs.includes(m.name) ? '.on' : ''), { dataset: { pack: m.name } },
      m.protected ? '🔒 ' : '', m.error ? h('span.err', {}, `${m.name}: ${m.error}`) : h('button.link', { type: 'button', onclick: () => selectPacks([m.name]) }, m.title || m.name),
      ' ', h('span.dim', {}, 'mods/' + m.name),
      m.error ? null : h('span.dim.pack-changed', {}, ' ', T('{n} changed', { n: Object.values(m.changed || {}).reduce((a, b) => a + (Number(b) || 0), 0) })),
      !m.protected ? h('button.reset', { type: 'button', 'data-tip': T('Delete pack ...'), onclick: () => deletePackAsk(m) }, '✕') : null))),
    h('button.btn.small', { type: 'button', id: 'new-pack', onclick: newModDialog }, T('New pack'))))));
}

// "Will a new game start?": the start pools, the font and card checks, the incomplete entries, then
// up to 30 problems that name an entry, each opening it.
function newGamePanel() {
  const c = startCounts(st.data.films, st.data.series);
  const probs = allProblems();
  const count = (kind) => new Set(probs.filter((p) => p.kind === kind).map((p) => `${p.section}/${p.id}`)).size;
  const lines = [
    { level: c.films < 9 ? 'err' : 'ok', message: T('Films for the stations: {n} free, 9 needed', { n: c.films }) },
    { level: c.series < 3 ? 'err' : 'ok', message: T('Series for the stations: {n} free, 3 needed', { n: c.series }) + (c.series === 3 ? ' ' + T('(removing one more hangs a new game)') : '') },
  ];
  const font = probs.filter((p) => p.kind === 'font').length, card = probs.filter((p) => p.kind === 'card').length, gaps = count('incomplete');
  if (font) lines.push({ level: 'warn', message: TP(font, '{n} changed text has characters the game\'s font lacks', '{n} changed texts have characters the game\'s font lacks') });
  if (card) lines.push({ level: 'warn', message: TP(card, '{n} changed text is wider or longer than its card', '{n} changed texts are wider or longer than their card') });
  if (gaps) lines.push({ level: 'err', message: TP(gaps, '{n} incomplete entry: not on air until filled in', '{n} incomplete entries: not on air until filled in') });
  const named = probs.filter((p) => p.id > 0).slice(0, 30);
  return h('section.panel', { dataset: { panel: 'newgame' } }, h('h4', {}, T('Will a new game start?')),
    h('ul.checks', {}, lines.map((l) => h('li.' + l.level, {}, l.message))),
    named.length ? h('ul.checks.problems', {}, named.map((p) => h('li.' + p.level, {}, h('button.link', { type: 'button', dataset: { entry: `${p.section}/${p.id}` }, onclick: () => go(`#${p.section}/${p.id}`) }, p.message)))) : null);
}

// The studio overview of a pack report's studios ({studio, floor, room, name, size, renter, rent,
// changed, x, y}): the plan with every studio's ring, the free, the start and the changed public
// studios, one line for the public rooms as in the original; a head unless it stands in a dialog.
export function studioOverview(views, { dialog: inDialog = false } = {}) {
  const list = (views || []).filter((v) => v && nz(v.studio) > 0);
  const start = (v) => nz(v.renter) >= 1 && nz(v.renter) <= 3;
  const kind = (v) => (start(v) ? 'station' : studioKindOf(v.renter, v.room, v.renter));
  const lang = uiLang();
  const roomName = (v) => (start(v) ? T('Start studio') : (v.name && (v.name[lang] || v.name.en)) || T('Studio {n}', { n: v.studio }));
  const atStart = (v) => (nz(v.renter) === 255 ? T('free') : start(v) ? stationName(nz(v.renter)) : T('public'));
  const free = list.filter((v) => kind(v) === 'free'), starts = list.filter(start);
  const pub = list.filter((v) => !start(v) && kind(v) !== 'free');
  const shown = pub.filter((v) => v.changed), same = pub.filter((v) => !v.changed);
  const row = (v) => h('tr', { dataset: { studio: v.studio, kind: kind(v) } }, h('td', {}, String(v.studio)), h('td', {}, roomName(v)), h('td', {}, String(nz(v.floor))),
    h('td', {}, String(nz(v.size))), h('td', {}, atStart(v)), h('td', {}, money(start(v) ? nz(v.rent) : agentDaily(v.rent))));
  const group = (title, rows) => (rows.length ? [h('tr.group', {}, h('th', { colSpan: 6 }, title)), ...rows.map(row)] : []);
  const table = h('table.studio-list', {}, h('thead', {}, h('tr', {}, [T('No.'), T('Room'), T('Fl.'), T('Size'), T('At the start'), T('$ a day')].map((c) => h('th', {}, c)))),
    h('tbody', {}, group(T('Free studios'), free), group(T('Start studios'), starts), group(T('Public rooms the packs change'), shown)));
  const items = list.map((v) => ({ id: v.studio, x: nz(v.x), y: nz(v.y), kind: kind(v), tip: roomName(v) }));
  const head = inDialog ? null : [h('h3', {}, T('Studios in the building')), h('p.dim', {}, T('with these packs, when a game starts')),
    h('p.studio-sum', {}, T('{free} free · {starts} start studios · {rest} public', { free: free.length, starts: starts.length, rest: pub.length }))];
  return h('div.studio-overview', {}, head, studioPlan(items), table,
    same.length ? h('p.dim.studio-same', {}, T('Public, as in the original: {list}. They become studios only after a bomb.', { list: same.map((v) => v.studio).join(', ') })) : null);
}

async function unlockAsk(m) {
  if (!(await dialog(T('Change it directly'), T('Changes go straight into the protected pack "{title}".', { title: m.title || m.name }), { ok: T('Unlock') }))) return;
  st.unlocked.add(m.name);
  st.mod = editTarget();
  status(T('"{title}" is unlocked: changes go into it.', { title: m.title || m.name }), 'ok');
  drawAll();
}

export async function deletePackAsk(m) {
  const title = m.title || m.name;
  const body = [h('p', {}, T('The pack\'s folder in "mods" goes; its build folder in "build/mods" with the games saved in it stays.')),
    m.name === st.mod && st.dirty.length ? h('p.warn', {}, T('Its unsaved changes go too.')) : null];
  // A failed delete says why in the status line and keeps the dialog.
  for (;;) {
    if (!(await dialog(T('Delete "{title}"?', { title }), body, { ok: T('Delete'), danger: true }))) return;
    try {
      await api('DELETE', `/api/mods/${encodeURIComponent(m.name)}`);
      st.mods = await api('GET', '/api/mods');
      if (st.packs.includes(m.name)) { st.dirty = []; await loadSelection(st.packs.filter((p) => p !== m.name), { quiet: true }); }
      status(T('"{title}" deleted.', { title }), 'ok');
      drawAll();
      return;
    } catch (e) { status(e.message, 'err'); }
  }
}

async function backToOriginal() {
  const s = sectionByKey(st.section) || SECTIONS[0];
  const lose = (t) => records(t).filter((r) => !origById(t, r.id)).length;
  const all = SECTIONS.reduce((n, x) => n + lose(x.table), 0);
  const choice = await new Promise((done) => {
    const only = h('button.btn', { type: 'button', onclick: () => done('one') }, T('Only {label}', { label: s.label }) + (lose(s.table) ? ` (-${lose(s.table)})` : ''));
    dialog(T('Back to the original'), [h('p', {}, T('Set the pack "{mod}" back to the original game\'s data?', { mod: st.mod })),
      all ? h('p.dim', {}, TP(all, 'One entry the original does not have goes too.', '{n} entries the original does not have go too (new films, series, ads ...).')) : null, only],
    { ok: T('Everything') }).then((ok) => done(ok ? 'all' : null));
  });
  if (!choice) return;
  const tables = choice === 'all' ? SECTIONS.map((x) => x.table) : [s.table];
  for (const t of tables) st.data[t] = JSON.parse(JSON.stringify(st.orig[t]));
  touched(tables);
  status(T('Back to the original -- not saved yet: "Save" keeps it, "Reset" brings the pack back as saved.'));
  drawAll();
}

export async function newModDialog() {
  const { name } = freeName('mymod');
  const nameIn = h('input.t-input', { type: 'text', id: 'new-pack-name', value: name, maxLength: 40 });
  const titleIn = h('input.t-input', { type: 'text', id: 'new-pack-title' });
  for (;;) {
    if (!(await dialog(T('New pack'), [h('label', {}, T('Name'), nameIn), h('label', {}, T('Title'), titleIn)], { ok: T('Create') }))) return;
    try {
      const n = nameIn.value.trim();
      await api('POST', '/api/mods', { name: n, title: titleIn.value.trim() || n });
      st.mods = await api('GET', '/api/mods');
      await selectPacks([n]);
      return;
    } catch (e) { status(e.message, 'err'); }
  }
}

// ---- the editor's self-test steps: load a pack, type, undo, save, clamp, set back ----

registerTest('editor', async (t) => {
  let mods = await api('GET', '/api/mods');
  if (!mods.some((m) => m.name === 'selftest')) { await api('POST', '/api/mods', { name: 'selftest', title: 'self-test' }); mods = await api('GET', '/api/mods'); }
  st.mods = mods;
  keepPacks(['selftest']);
  await t.go('#films');
  await t.until(() => st.editorReady && st.data && st.mod === 'selftest', 15000);
  t.ok(st.editorReady && st.mod === 'selftest', T('editor: the pack selftest loaded as the edit target'));
  const film = records('films').find((r) => !SPECIAL.films[r.id] && txt(r, 0, 'en'));
  if (!film) { t.ok(false, T('editor: a film to edit')); return; }
  await t.go(`#films/${film.id}`);
  await t.until(() => t.q('#stage-canvas'));
  t.ok(!!t.q('#stage-canvas') && !!t.q('#form [data-text="0:en"]'), T('editor: a film opens on its card with the title to edit'));
  await t.go(`#films/${film.id}/form`);
  const input = await t.until(() => t.q('#form [data-key="blocks"]') && t.q('#form [data-text="0:en"]'));
  t.ok(!!input && location.hash === `#films/${film.id}/form`, T('editor: the address opens the film\'s form'));
  const before = txt(film, 0, 'en');
  input.value = before + ' X';
  input.dispatchEvent(new Event('input', { bubbles: true }));
  await t.until(() => !t.q('#dirty-flag').hidden);
  t.ok(st.dirty.includes('films') && !t.q('#dirty-flag').hidden, T('editor: typing marks the films unsaved'));
  t.q('#undo').click();
  t.eq(txt(recById('films', film.id), 0, 'en'), before, T('editor: undo restores the title'));
  t.q('#redo').click();
  t.eq(txt(recById('films', film.id), 0, 'en'), before + ' X', T('editor: redo brings it back'));
  const blocks = await t.until(() => t.q('#form [data-key="blocks"]'));
  blocks.value = '12.7';
  blocks.dispatchEvent(new Event('input', { bubbles: true }));
  t.eq(recById('films', film.id).blocks, 7, T('editor: 12.7 hours are cut and clamped to 7'));
  t.q('#save').click();
  await t.until(() => !st.dirty.length, 15000);
  const saved = await api('GET', `/api/mods/selftest/films`);
  const rec = saved.records.find((r) => r.id === film.id);
  t.ok(rec && rec.text.en[0] === before + ' X' && rec.blocks === 7, T('editor: the save stores the title and the length'));
  const back = recById('films', film.id);
  setTxt(back, 0, 'en', before);
  back.blocks = film.blocks;
  touched(['films']);
  await save();
  t.ok(!st.dirty.length, T('editor: set back and saved'));
  await t.go('#overview');
  await t.until(() => t.qa('.tile').length);
  t.eq(t.qa('.tile').length, SECTIONS.length, T('editor: the overview has a tile per section'));
  t.ok(/Films|Filme/.test(t.q('[data-panel="newgame"] li')?.textContent || ''), T('editor: the overview asks whether a new game starts'));
  await t.go('#films/table');
  await t.until(() => t.q('.table-q'));
  const q = t.q('.table-q');
  q.value = 'quality>60';
  q.dispatchEvent(new Event('input', { bubbles: true }));
  const shownFilms = () => t.qa('table.grid tbody tr').map((tr) => recById('films', Number(tr.dataset.id)));
  await t.until(() => shownFilms().length && shownFilms().every((x) => x.quality > 60));
  const rows = shownFilms();
  t.ok(rows.length > 0 && rows.every((x) => x.quality > 60), T('editor: the table filter quality>60'));
  // The genre box narrows the filtered rows to one genre; "all genres" brings them back.
  const genreBox = t.q('.table-genre');
  genreBox.value = String(rows[0].genre);
  genreBox.dispatchEvent(new Event('change', { bubbles: true }));
  const narrowed = shownFilms();
  t.ok(narrowed.length > 0 && narrowed.every((x) => x.genre === rows[0].genre && x.quality > 60), T('editor: the table\'s genre box'));
  t.q('.table-genre').value = '0';
  t.q('.table-genre').dispatchEvent(new Event('change', { bubbles: true }));
  // Halve two prices in bulk, then undo.
  const two = rows.slice(0, 2).map((x) => ({ id: x.id, price: x.price }));
  for (const x of two) t.q(`input[data-pick="${x.id}"]`).click();
  await t.until(() => t.q('[data-bulk="apply"]'));
  const val = t.q('[data-bulk="value"]');
  val.value = 'abc';
  val.dispatchEvent(new Event('input', { bubbles: true }));
  t.q('[data-bulk="apply"]').click();
  t.eq(t.text('#status'), T('A number, please.'), T('editor: bulk refuses a value that is no number'));
  val.value = '0.5';
  val.dispatchEvent(new Event('input', { bubbles: true }));
  t.q('[data-bulk="apply"]').click();
  const half = (p) => Math.trunc((Math.round(p * 0.5) + 50) / 100) * 100;
  t.ok(two.every((x) => recById('films', x.id).price === half(x.price)), T('editor: two prices halved in bulk'));
  t.q('#undo').click();
  t.ok(two.every((x) => recById('films', x.id).price === x.price), T('editor: undo takes the bulk change back'));
  // A price typed into its cell in place: Enter keeps it, Escape drops what was typed.
  const first = two[0].id;
  const priceCell = () => t.q(`table.grid tr[data-id="${first}"] td[data-col="price"]`);
  priceCell().click();
  const box = await t.until(() => priceCell()?.querySelector('input'));
  box.value = '45678.9';
  box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  t.eq(recById('films', first).price, 45678, T('editor: a price edited in place in the table'));
  priceCell().click();
  const box2 = await t.until(() => priceCell()?.querySelector('input'));
  box2.value = '1';
  box2.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  t.eq(recById('films', first).price, 45678, T('editor: Escape drops a value typed in a cell'));
  // A saved view brings its filter back.
  localStorage.removeItem('zorbel-editor-views-films');
  t.q('#save-view').click();
  const okView = await t.until(() => t.q('#overlay:not([hidden]) .dialog .btn.primary'));
  okView.click();
  const q2 = await t.until(() => t.q('.table-q'));
  q2.value = '';
  q2.dispatchEvent(new Event('input', { bubbles: true }));
  await t.until(() => t.q('.table-q') !== q2);
  const viewBtn = await t.until(() => t.q('.views-bar [data-view="0"] .btn'));
  viewBtn.click();
  t.eq(t.q('.table-q').value, 'quality>60', T('editor: a saved view restores the filter'));
  localStorage.removeItem('zorbel-editor-views-films');
  // The studios' plan: a ring per door with a studio; a ring chooses its studio.
  const doors = (st.meta.studio_doors || []).filter((d) => recById('studios', d.studio));
  if (doors.length > 1) {
    await t.go(`#studios/${doors[0].studio}/form`);
    await t.until(() => t.qa('.plan-ring').length);
    t.eq(t.qa('.plan-ring').length, doors.length, T('editor: the plan shows a ring per studio door'));
    const other = doors.find((d) => d.studio !== doors[0].studio);
    t.q(`.plan-ring[data-studio="${other.studio}"]`).click();
    await t.until(() => st.sel.studios === other.studio);
    t.eq(st.sel.studios, other.studio, T('editor: a ring on the plan chooses its studio'));
  }
  // A size set on one start studio is set on all three (the final reload drops the change).
  const starts = records('studios').filter((x) => [1, 2, 3].includes(nz((origById('studios', x.id) || x).renter)));
  if (starts.length > 1) {
    const want = nz(starts[1].size) === 3 ? 2 : 3;
    await t.go(`#studios/${starts[1].id}/form`);
    const box = await t.until(() => t.q('#form [data-field="size"] input[data-key="size"]'));
    box.value = String(want);
    box.dispatchEvent(new Event('input', { bubbles: true }));
    await t.until(() => starts.every((x) => nz(x.size) === want));
    t.ok(starts.every((x) => nz(x.size) === want), T('editor: a size on a start studio is set on all three'));
  }
  // The card mode: a row zone opens the fields behind its row in the tray.
  await t.go(`#films/${film.id}`);
  (await t.until(() => t.q('.stage-zone[data-row="genre"]'))).click();
  t.ok(!!(await t.until(() => t.q('#stage-tray .field[data-field="genre"]'))), T('editor: a card row opens its fields in the tray'));
  // The monitor tab: a tile becomes the own picture, "Follows the genre" takes it back.
  await t.go(`#films/${film.id}/monitor`);
  const g = 220 + Math.max(1, nz(recById('films', film.id).genre));
  const other = g === 230 ? 221 : g + 1;
  (await t.until(() => t.q(`.pic-tile[data-pic="${other}"]`))).click();
  t.eq(nz(recById('films', film.id).jingle), other, T('editor: a picture tile becomes the own TV picture'));
  (await t.until(() => t.q('#follow-genre'))).click();
  t.eq(nz(recById('films', film.id).jingle), 0, T('editor: the picture follows the genre again'));
  // The story tree: a lane per step of story 3, the loops' chips, a phrase choice, a step opened.
  const story = records('news_templates').find((x) => x.id === 3 && nz(x.start_node)) || records('news_templates').find((x) => nz(x.start_node));
  if (story) {
    const steps = storySteps(story.start_node, (id) => recById('news_nodes', id));
    const top = Math.max(...steps.values());
    let loops = 0;
    for (const [id, k] of steps) for (const x of recById('news_nodes', id).successors || []) if (x && x !== 9999 && chipKind(x, k, steps) === 'back') loops++;
    await t.go(`#news/${story.start_node}/tree`);
    (await t.until(() => t.q(`#shelf li[data-story="${story.id}"]`))).click();
    await t.until(() => st.treeStory === story.id && t.qa('.lanes .lane').length);
    t.eq(t.qa('.lanes .lane').length, top, T('editor: the story tree has a lane per step'));
    t.eq(t.qa('.lanes .chip.back').length, loops, T('editor: the story tree marks its loops'));
    const holder = newsTemplateOf(story.start_node);
    const topic = holder && recById('news_topics', nz((holder.parts || [])[0]) % 1000);
    const en = t.q('#inspector textarea[data-text=":en"]');
    if (topic && en) {
      en.value = '#1 ' + en.value;
      en.dispatchEvent(new Event('input', { bubbles: true }));
      const pickPhrase = await t.until(() => t.q('#phrase-choices select[data-part="1"]'));
      pickPhrase.value = '2';
      pickPhrase.dispatchEvent(new Event('change', { bubbles: true }));
      const node = recById('news_nodes', story.start_node);
      t.ok(newsHeadline(node, 'en', st.phraseVariants[node.id]).startsWith(txt(topic, 1, 'en') || txt(topic, 0, 'en')), T('editor: a phrase choice in the story tree'));
    }
    const next = [...steps.keys()].find((id) => id !== story.start_node);
    if (next) {
      t.q(`.node[data-node="${next}"]`).click();
      await t.until(() => st.sel.news === next && t.q('#open-step'));
      t.eq(t.q('#inspector textarea[data-text=":en"]')?.value, txt(recById('news_nodes', next), null, 'en'), T('editor: a step opened in the story tree\'s inspector'));
    }
  }
  await loadSelection(['selftest'], { quiet: true });
});

// ---- the views: list and table ----

function viewSwitch(s) {
  const views = [['list', T('List')], ['table', T('Table')], ...(s.key === 'news' ? [['tree', T('Story tree')]] : [])];
  const cur = st.view[s.key] || 'list';
  return h('span.seg.views', {}, views.map(([v, label]) => h('button.seg-btn' + (cur === v ? '.on' : ''), { type: 'button', dataset: { view: v },
    onclick: () => { st.view[s.key] = v; drawAll(); } }, label)));
}

// The table's state of a section, kept while the page lives.
function tableState(s) {
  const tv = ((st.tableView ??= {})[s.key] ??= { q: '', sort: null, desc: false });
  tv.selected ??= [];
  tv.chips ??= [];
  tv.genre ??= 0;
  return tv;
}

// The rows of the table: the genre, the chips switched on, the active preset and every filter word.
export function tableRows(s, tv) {
  const cols = s.columns || [];
  let rows = filterRows(records(s.table), tv.q, cols, (r) => LANGS.map(([l]) => titleOf(s, r, l)).join(' '));
  if (tv.genre) rows = rows.filter((r) => nz(r.genre) === tv.genre);
  for (const c of chipsOf(s, changed)) if (tv.chips.includes(c.key)) rows = rows.filter(c.test);
  const preset = tv.preset != null && (s.presets || [])[tv.preset];
  if (preset && preset.test) rows = rows.filter(preset.test);
  if (tv.sort === '#') rows = [...rows].sort((a, b) => (tv.desc ? b.id - a.id : a.id - b.id));
  else {
    const col = cols.find((c) => c.key === tv.sort);
    if (col) {
      rows = [...rows].sort((a, b) => {
        const x = col.get(a), y = col.get(b);
        const c = typeof x === 'number' && typeof y === 'number' ? x - y : String(x).localeCompare(String(y), uiLang());
        return (tv.desc ? -c : c) || a.id - b.id;
      });
    }
  }
  return rows;
}

// The table: a toolbar (filter, genre, chips, the active preset, the count), the rows with a select box
// each, cells edited in place, the bulk bar over the selected rows; beside it the section's averages
// and its views.
function drawTable(work, s) {
  const tv = tableState(s);
  const cols = s.columns || [];
  const all = records(s.table);
  const rows = tableRows(s, tv);
  const redraw = () => drawTable(work, s);
  const cell = (c, r) => {
    const f = cellField(s, c);
    const v = c.get(r);
    if (c.render) return c.render(r);
    if (f && f.type === 'money') return money(v);
    if (f && (f.type === 'select' || f.type === 'choice') && !c.own) return formatValue(f, getOf(f)(r), r);
    return typeof v === 'number' && /price|fee|penalty|asks|rent/.test(c.key) ? money(v) : String(v);
  };
  let timer = 0;
  const input = h('input.table-q', { type: 'search', placeholder: T('Filter: title, #id, quality>40 ...'), value: tv.q,
    oninput: (e) => {
      tv.q = e.target.value;
      clearTimeout(timer);
      timer = setTimeout(() => {
        if (!e.target.isConnected) return;  // the page moved on meanwhile
        redraw();
        const q = work.querySelector('.table-q');
        if (q) { q.focus(); q.setSelectionRange(q.value.length, q.value.length); }
      }, 250);
    } });
  const genre = s.genres ? h('select.table-genre', { onchange: (e) => { tv.genre = Number(e.target.value); redraw(); } },
    h('option', { value: 0 }, T('all genres')), s.genres().map(([v, n]) => h('option', { value: v, selected: tv.genre === v }, n))) : null;
  const chips = chipsOf(s, changed).map((c) => h('button.chip' + (tv.chips.includes(c.key) ? '.on' : ''), { type: 'button', dataset: { chip: c.key },
    onclick: () => { tv.chips = tv.chips.includes(c.key) ? tv.chips.filter((x) => x !== c.key) : [...tv.chips, c.key]; redraw(); } },
  c.key === 'changed' ? `${c.label} ${all.filter(c.test).length}` : c.label));
  const preset = tv.preset != null && (s.presets || [])[tv.preset];
  const presetBtn = preset ? h('button.chip.on', { type: 'button', id: 'table-preset', onclick: () => { tv.preset = null; redraw(); } }, preset.label + ' x') : null;
  const shown = new Set(rows.map((r) => r.id));
  const pick = (id, on, shift) => {
    let ids = [id];
    if (shift && tv.last != null && shown.has(tv.last)) {
      const a = rows.findIndex((r) => r.id === tv.last), b = rows.findIndex((r) => r.id === id);
      ids = rows.slice(Math.min(a, b), Math.max(a, b) + 1).map((r) => r.id);
    }
    tv.selected = on ? [...new Set([...tv.selected, ...ids])] : tv.selected.filter((x) => !ids.includes(x));
    tv.last = id;
    redraw();
  };
  const td = (c, r) => {
    const f = cellField(s, c);
    const o = f && origById(s.table, r.id);
    const differs = o && JSON.stringify(getOf(f)(o)) !== JSON.stringify(getOf(f)(r));
    const title = c === cols[0];
    const numeric = !title && typeof c.get(r) === 'number';
    return h('td' + (f ? '.editable' : '') + (differs ? '.chg' : '') + (numeric && !(f && (f.type === 'select' || f.type === 'choice')) ? '.num' : ''),
      { dataset: { col: c.key }, 'data-tip': differs ? T('was {value}', { value: formatValue(f, getOf(f)(o), o) }) : null,
        onclick: f ? (e) => { e.stopPropagation(); editCell(e.currentTarget, s, r, f, redraw); } : null }, cell(c, r));
  };
  const sortBy = (key) => {
    if (tv.sort !== key) { tv.sort = key; tv.desc = false; } else if (!tv.desc) tv.desc = true; else { tv.sort = null; tv.desc = false; }
    redraw();
  };
  const mark = (key) => (tv.sort === key ? (tv.desc ? ' v' : ' ^') : '');
  const allOn = rows.length > 0 && rows.every((r) => tv.selected.includes(r.id));
  const table = h('div.table-view', {},
    h('div.table-top', {}, h('h2', {}, T('{label}: table', { label: s.label })), input, genre, h('span.chips', {}, chips), presetBtn,
      h('span.dim', { id: 'table-count' }, T('{n} of {total}', { n: rows.length, total: all.length }))),
    tv.selected.length ? bulkBar(work, s, tv) : null,
    h('div.table-wrap', {}, h('table.grid', {},
      h('thead', {}, h('tr', {},
        h('th', {}, h('input', { type: 'checkbox', id: 'table-all', checked: allOn,
          onchange: (e) => { tv.selected = e.target.checked ? [...new Set([...tv.selected, ...rows.map((r) => r.id)])] : tv.selected.filter((x) => !shown.has(x)); redraw(); } })),
        h('th', { dataset: { col: '#' }, onclick: () => sortBy('#') }, '#' + mark('#')),
        cols.map((c) => h('th', { dataset: { col: c.key }, onclick: () => sortBy(c.key) }, c.label + mark(c.key))))),
      h('tbody', {}, rows.map((r) => h('tr' + (changed(s.table, r) ? '.chg' : ''), { dataset: { id: r.id } },
        h('td', {}, h('input', { type: 'checkbox', checked: tv.selected.includes(r.id), dataset: { pick: r.id },
          onclick: (e) => pick(r.id, e.target.checked, e.shiftKey) })),
        h('td.id', {}, String(r.id)),
        cols.map((c, k) => (k === 0 ? h('td.title-cell', { dataset: { col: c.key }, onclick: () => go(`#${s.key}/${r.id}`) }, cell(c, r)) : td(c, r)))))))));
  work.replaceChildren(h('div.entry', {}, h('div.form.table-form', {}, table), h('aside.inspector', { id: 'inspector' }, tableInspector(work, s, tv, rows))));
}

// The averages per genre of the entries in the game (films and series), or the totals of the shown
// rows; then the section's presets and saved views.
export function genreAverages(s, list) {
  const out = [];
  for (const [g, name] of s.genres()) {
    const rs = list.filter((r) => nz(r.genre) === g);
    if (!rs.length) continue;
    const q = rs.map((r) => (s.key === 'series' ? nz(r.critics) * 10 : nz(r.quality)));
    const p = rs.map((r) => (s.key === 'series' ? seriesPrice(r.episodes_qtf || [], nz(r.episode_price)) : nz(r.price)));
    const avg = (v) => Math.round(v.reduce((a, b) => a + b, 0) / v.length);
    out.push({ genre: g, name, count: rs.length, quality: avg(q), price: avg(p) });
  }
  return out;
}

function tableInspector(work, s, tv, rows) {
  const redraw = () => drawTable(work, s);
  let top;
  if (s.genres) {
    const list = genreAverages(s, records(s.table).filter((r) => !isFreeEntry(s, r)));
    top = h('section.panel', { dataset: { panel: 'genres' } }, h('h4', {}, T('By genre, in the game')),
      h('table.averages', {}, h('thead', {}, h('tr', {}, h('th', {}, T('Genre')), h('th', {}, '#'), h('th', {}, s.key === 'series' ? T('Critics') : 'Q'), h('th', {}, T('Price')))),
        h('tbody', {}, list.map((x) => h('tr' + (tv.genre === x.genre ? '.on' : ''), { dataset: { genre: x.genre } },
          h('td', {}, h('button.link', { type: 'button', onclick: () => { tv.genre = tv.genre === x.genre ? 0 : x.genre; redraw(); } }, x.name)),
          h('td.num', {}, numFmt(x.count)), h('td.num', {}, numFmt(x.quality)), h('td.num', {}, money(x.price)))))));
  } else {
    const cols = (s.columns || []).slice(1).filter((c) => rows.length && rows.every((r) => typeof c.get(r) === 'number'));
    top = h('section.panel', { dataset: { panel: 'shown' } }, h('h4', {}, T('Shown entries')), h('p', {}, numFmt(rows.length)),
      h('ul.totals', {}, cols.map((c) => {
        const sum = rows.reduce((a, r) => a + c.get(r), 0);
        return h('li', { dataset: { col: c.key } }, T('{label}: total {sum}, average {avg}', { label: c.label, sum: numFmt(sum), avg: numFmt(Math.round(sum / rows.length)) }));
      })));
  }
  return h('div.panels', {}, top, viewsBar(work, s, tv));
}

// The field a column edits in place: its own, found by the column's "field" or key, when it is a
// number, money, bar, select or choice.
function cellField(s, c) {
  const key = c.field || c.key;
  const f = s.groups.flatMap((g) => g.fields || []).find((x) => x.key === key);
  return f && ['number', 'money', 'bar', 'select', 'choice'].includes(f.type) ? f : null;
}

// An editor in the cell: a choice list, else a number box; Enter or leaving keeps, Escape drops.
// The value goes through the field's guard, which restores the entry and says why when it refuses.
function editCell(cellEl, s, r, f, redraw) {
  if (cellEl.querySelector('input, select')) return;
  let done = false;
  const keep = (text) => {
    if (done) return;
    done = true;
    const v = cellValue(text, f);
    if (v !== getOf(f)(r)) apply(s, r, f, v);
    redraw();
  };
  const drop = () => { if (!done) { done = true; redraw(); } };
  const onkeydown = (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') keep(e.target.value);
    else if (e.key === 'Escape') drop();
  };
  const v = getOf(f)(r);
  const box = f.type === 'select' || f.type === 'choice'
    ? h('select.cell-edit', { onkeydown, onchange: (e) => keep(e.target.value), onblur: (e) => keep(e.target.value) },
      optsOf(f, r).map(([val, label]) => h('option', { value: val, selected: val === v }, label)))
    : h('input.num.cell-edit', { type: 'number', value: v ?? 0, min: f.min ?? 0, max: f.max ?? (f.type === 'money' ? 99999999 : 999), step: f.type === 'money' ? 1000 : 1,
      onkeydown, onblur: (e) => keep(e.target.value) });
  cellEl.replaceChildren(box);
  box.focus();
}

// Views: the section's presets (one with a test becomes the active preset; its filter and sort are
// applied), the saved views (a click restores filter, sort, chips and genre; each can be forgotten)
// and the current one saved under a name asked for.
function viewsBar(work, s, tv) {
  const redraw = () => drawTable(work, s);
  const views = readViews(storage(), s.key);
  const saveAsk = async () => {
    const name = h('input.t-input', { type: 'text', id: 'view-name', value: tv.q || T('My view') });
    if (!(await dialog(T('Save current view'), [h('label', {}, T('Name'), name)], { ok: T('Save') }))) return;
    writeViews(storage(), s.key, [...views, viewOf(name.value, tv)]);
    redraw();
  };
  const usePreset = (i) => {
    const p = s.presets[i];
    tv.preset = p.test ? i : null;
    if (p.q !== undefined) tv.q = p.q;
    if (p.sort) { tv.sort = p.sort[0]; tv.desc = p.sort[1] === -1; }
    redraw();
  };
  return h('section.panel.views-bar', { dataset: { panel: 'views' } }, h('h4', {}, T('Views')),
    h('div.presets', {}, (s.presets || []).map((p, i) => h('button.btn.small' + (tv.preset === i ? '.on' : ''), { type: 'button', dataset: { preset: i }, onclick: () => usePreset(i) }, p.label))),
    views.map((v, i) => h('div.view', { dataset: { view: i } },
      h('button.btn.small', { type: 'button', onclick: () => { applyView(tv, v); tv.preset = null; redraw(); } }, String(v.name)),
      h('button.reset', { type: 'button', 'data-tip': T('Forget this view'), onclick: () => { writeViews(storage(), s.key, views.filter((_, k) => k !== i)); redraw(); } }, '✕'))),
    h('button.btn.small', { type: 'button', id: 'save-view', onclick: saveAsk }, T('+ Save current view')));
}

// The bulk bar over the selected rows: a numeric field, "x", "+" or "=", a value, with a preview of the
// first three; the market's values and the starting pool for all selected at once.
function bulkBar(work, s, tv) {
  const redraw = () => drawTable(work, s);
  const fields = s.groups.flatMap((g) => g.fields || []).filter((f) => ['number', 'money', 'bar'].includes(f.type));
  tv.bulk ??= { key: (fields.find((f) => f.key === 'price') || fields[0] || {}).key, op: 'x', value: '0.9' };
  const b = tv.bulk;
  const ops = [['x', T('times')], ['+', T('plus')], ['=', T('set to')]];
  const field = () => fields.find((x) => x.key === b.key);
  const number = () => { const t = String(b.value).trim().replace(',', '.'); const v = Number(t); return t !== '' && Number.isFinite(v) ? v : null; };
  const group = s.linked ? (id) => s.linked(recById(s.table, id)) : undefined;
  const newValue = (f, r, value) => bulkValue(nz(getOf(f)(r)), b.op, value, { min: f.min ?? 0, max: f.max, money: f.type === 'money' });
  const preview = h('span.dim.bulk-preview', { id: 'bulk-preview' });
  const fillPreview = () => {
    const f = field(), value = number();
    if (!f || value === null) { preview.textContent = ''; return; }
    const first = tv.selected.slice(0, 3).map((id) => recById(s.table, id)).filter(Boolean);
    preview.textContent = first.map((r) => `#${r.id} ${getOf(f)(r)} -> ${newValue(f, r, value)}`).join(', ') + (tv.selected.length > 3 ? ', ...' : '');
  };
  const run = () => {
    const f = field(), value = number();
    if (!f || value === null) { status(T('A number, please.'), 'err'); return; }
    const ids = bulkTargets(tv.selected, group);
    for (const id of ids) {
      const r = recById(s.table, id);
      if (r) guarded(s, r, f, newValue(f, r, value));
    }
    st.undoKey = null;
    touched([s.table]);
    const op = ops.find((o) => o[0] === b.op)[1];
    status(TP(ids.length, '{label} of {n} entry: {op} {val}.', '{label} of {n} entries: {op} {val}.', { label: labelOf(f, {}), op, val: b.value }), 'ok');
    redraw();
  };
  // One value for every selected entry, through the field's guard; a refusal keeps that entry.
  const setAll = (what, f, v) => {
    const kept = [];
    let n = 0;
    for (const id of tv.selected) {
      const r = recById(s.table, id);
      if (!r) continue;
      if (guarded(s, r, f, v)) n++; else kept.push('#' + id);
    }
    st.undoKey = null;
    touched([s.table]);
    if (kept.length) status(T('{what}: {n} entries; kept in the game: {list} (see why on the entry)', { what, n, list: kept.join(', ') }), 'err');
    else status(T('{what}: {n} entries.', { what, n }), 'ok');
    redraw();
  };
  const all = s.groups.flatMap((g) => g.fields || []);
  const market = all.find((f) => f.key === 'offered' && f.type === 'choice');
  const pool = all.find((f) => f.key === 'pool');
  const poolIn = () => {
    let n = 0, m = 0;
    for (const id of tv.selected) {
      const r = recById(s.table, id);
      if (!r) continue;
      if (poolBlock(s.table, r) && !(nz(r.flags2) & POOL)) { m++; continue; }
      r.flags2 = nz(r.flags2) | POOL;
      n++;
    }
    st.undoKey = null;
    touched([s.table]);
    status(m ? T('Start pool: {n} marked, {m} cannot join it.', { n, m }) : T('Start pool: {n} marked.', { n }), 'ok');
    redraw();
  };
  fillPreview();
  return h('div.bulk', {}, h('span', {}, T('{n} selected', { n: tv.selected.length })),
    h('select', { dataset: { bulk: 'field' }, onchange: (e) => { b.key = e.target.value; fillPreview(); } }, fields.map((f) => h('option', { value: f.key, selected: f.key === b.key }, labelOf(f, {})))),
    h('select', { dataset: { bulk: 'op' }, onchange: (e) => { b.op = e.target.value; fillPreview(); } }, ops.map(([k, l]) => h('option', { value: k, selected: k === b.op }, l))),
    h('input.num', { type: 'text', dataset: { bulk: 'value' }, value: b.value, oninput: (e) => { b.value = e.target.value; fillPreview(); } }),
    h('button.btn.small', { type: 'button', dataset: { bulk: 'apply' }, onclick: run }, T('Apply')),
    market ? h('span.seg', {}, optsOf(market, {}).map(([v, label]) => h('button.seg-btn', { type: 'button', dataset: { bulkMarket: v }, onclick: () => setAll(label, market, v) }, label))) : null,
    pool ? h('span.seg', {}, h('span.dim', {}, T('Starting pool')),
      h('button.seg-btn', { type: 'button', dataset: { bulkPool: 'in' }, onclick: poolIn }, T('in')),
      h('button.seg-btn', { type: 'button', dataset: { bulkPool: 'out' }, onclick: () => setAll(T('Starting pool'), pool, 0) }, T('out'))) : null,
    h('button.btn.small', { type: 'button', onclick: () => { tv.selected = []; redraw(); } }, T('Clear')),
    preview);
}

// Sets a field's value through its guard without drawing: true when kept, false when refused (the
// entry is then as before).
function guarded(s, r, f, v) {
  const before = clone(r);
  setOf(f)(r, v, s.table);
  const no = f.guard && GUARDS[f.guard] ? GUARDS[f.guard](s, r, before) : '';
  if (!no) return true;
  for (const k of Object.keys(r)) delete r[k];
  Object.assign(r, before);
  return false;
}

// ---- the story tree: a news story laid out in steps ----

function drawTree(shelf, work, s) {
  const byId = (id) => recById('news_nodes', id);
  const stories = records('news_templates').filter((t) => nz(t.start_node));
  const reached = new Set();
  const steps = new Map(stories.map((t) => { const m = storySteps(t.start_node, byId); for (const id of m.keys()) reached.add(id); return [t.id, m]; }));
  const outside = records('news_nodes').filter((n) => !reached.has(n.id) && (txt(n, 0, 'en') || txt(n, 0, 'de') || (n.successors || []).some(Boolean)));
  const sel = st.sel.news;
  let cur = st.treeStory;
  if (!(cur === 'outside' ? outside.some((n) => n.id === sel) : steps.get(cur)?.has(sel))) {
    const holder = stories.find((t) => steps.get(t.id).has(sel));
    cur = holder ? holder.id : sel !== undefined ? 'outside' : stories[0]?.id;
  }
  st.treeStory = cur;
  shelf.replaceChildren(h('div.shelf-head', {}, h('h2', {}, T('Stories')), h('span.dim', {}, String(stories.length))),
    h('ul.rows', {}, stories.map((t) => {
      const n = steps.get(t.id).size;
      return h('li.row' + (cur === t.id ? '.on' : ''), { dataset: { story: t.id }, onclick: () => { st.treeStory = t.id; st.sel.news = t.start_node; drawAll(); } },
        h('span.title', {}, TP(n, 'Story {id}, {n} step, {category}', 'Story {id}, {n} steps, {category}', { id: t.id, category: nz(t.category) }),
          h('br'), h('small.dim', {}, txt(byId(t.start_node) || {}, 0, st.lang || 'en'))));
    }), h('li.row' + (cur === 'outside' ? '.on' : ''), { dataset: { story: 'outside' }, onclick: () => { st.treeStory = 'outside'; st.sel.news = outside[0]?.id; drawAll(); } },
      h('span.title', {}, T('Not in a story: {n} steps', { n: outside.length }), h('br'), h('small.dim', {}, T('game events and steps no story reaches'))))));
  const t = cur === 'outside' ? null : stories.find((x) => x.id === cur);
  const m = t ? steps.get(t.id) : new Map(outside.map((n) => [n.id, 1]));
  const top = Math.max(0, ...m.values());
  const node = (n, step) => {
    const succ = (n.successors || []).filter(Boolean);
    return h('div.node' + (n.id === sel ? '.on' : '') + (changed('news_nodes', n) ? '.chg' : ''), { dataset: { node: n.id }, onclick: () => { st.sel.news = n.id; drawAll(); } },
      h('b', {}, '#' + n.id), ' ', h('span.dim', {}, T('value {v}, {h} h', { v: nz(n.value), h: nz(n.delay_hours) })), h('div', {}, txt(n, 0, st.lang || 'en') || T('(empty)')),
      h('div.chips', {}, succ.length ? succ.map((x) => {
        const kind = chipKind(x, step, m);
        return h('button.chip.' + kind, { type: 'button', onclick: (e) => { e.stopPropagation(); if (x !== 9999) { st.sel.news = x; drawAll(); } } },
          kind === 'end' ? T('end') : (kind === 'back' ? '<- ' : '-> ') + x);
      }) : h('span.chip.stuck', { 'data-tip': T('No way on: the story stays here') }, T('stuck'))));
  };
  const lanes = [];
  for (let k = 1; k <= top; k++) {
    const ids = [...m].filter(([, v]) => v === k).map(([id]) => id).sort((a, b) => a - b);
    lanes.push(h('div.lane', { dataset: { step: k } }, h('h4', {}, t ? (k === 1 ? T('Step 1, start') : T('Step {n}', { n: k })) : T('Steps')), ids.map((id) => node(byId(id), k))));
  }
  const parts = t ? (t.parts || []).map((p, i) => [i + 1, nz(p)]).filter(([, p]) => p).map(([k, p]) => {
    const topic = recById('news_topics', p % 1000);
    const phrases = topic ? Array.from({ length: 10 }, (_, i) => txt(topic, i, st.lang || 'en')).filter((x) => x.trim()).slice(0, 2).join(', ') + ' ...' : '';
    return h('button.btn.small', { type: 'button', onclick: () => go(`#topics/${p % 1000}`) }, T('#{k} = topic {topic}: {phrases}', { k, topic: p % 1000, phrases }));
  }) : [];
  const r = sel !== undefined && byId(sel);
  const headlineBox = (lang) => {
    const box = h('textarea.t-input', { rows: 2, dataset: { text: `:${lang}` },
      oninput: (e) => { setTxt(r, null, lang, e.target.value); st.undoKey = `news:${r.id}:text::${lang}`; touched(['news_nodes']); treeHeadline(s, r); } });
    box.value = txt(r, null, lang);
    return box;
  };
  const ins = r ? [h('section.panel', {}, LANGS.map(([lang, name]) => h('div.t-item', {}, h('label.t-label', {}, T('Headline, {lang}', { lang: name })), headlineBox(lang)))),
  h('div', { id: 'tree-preview' }, treePreview(s, r)),
  h('section.panel', {}, h('h4', {}, T('Values and ways on')), h('div.fields', {}, s.groups[1].fields.map((f) => fieldRow(s, r, f))),
    h('p.dim', {}, T('Reached from') + ': ' + (records('news_nodes').filter((x) => (x.successors || []).includes(r.id)).map((x) => '#' + x.id).join(' ') || T('Nothing leads here.'))),
    h('button.link', { type: 'button', id: 'open-step', onclick: () => { st.view.news = 'list'; go(`#news/${r.id}`); } }, T('Open as a single step'))),
  h('section.panel', {}, PANELS.checks(s, r))] : [h('p.dim', {}, T('Click a step.'))];
  work.replaceChildren(h('div.entry', {}, h('div.form.tree', { id: 'form' }, h('h2', {}, t ? T('Story {id}, {category}', { id: t.id, category: nz(t.category) }) : T('Steps outside the stories')),
    h('div.parts', {}, parts), h('div.lanes', {}, lanes)), h('aside.inspector', { id: 'inspector' }, ins)));
}

// The headline preview of the tree's inspector with its phrase choices, drawn again after typing or
// a phrase choice.
function treePreview(s, r) {
  return [h('section.panel', { id: 'tree-headline' }, PANELS.headline(s, r)), phraseChoices(s, r, newsTemplateOf(r.id))];
}
function treeHeadline(s, r) {
  const box = $('tree-preview');
  if (box) box.replaceChildren(...treePreview(s, r).filter(Boolean));
}

// "Try other phrases": for each part k of the story whose topic exists and whose "#k" the headline in
// the editing language holds, a choice of the topic's phrases that redraws the preview with it.
function phraseChoices(s, r, t) {
  const lang = st.plang || st.lang || 'en';
  const text = txt(r, null, lang);
  if (!t || !/#\d/.test(text)) return null;
  const chosen = ((st.phraseVariants ??= {})[r.id] ??= {});
  const rows = (t.parts || []).map((p, i) => [i + 1, nz(p)]).filter(([k, p]) => p && text.includes('#' + k) && recById('news_topics', p % 1000)).map(([k, p]) => {
    const topic = recById('news_topics', p % 1000);
    const opts = Array.from({ length: 10 }, (_, i) => [i + 1, txt(topic, i, lang)]).filter(([, x]) => x.trim());
    return h('label.phrase-pick', {}, `#${k} `, h('select', { dataset: { part: k }, onchange: (e) => { chosen[k] = Number(e.target.value); treeHeadline(s, r); } },
      opts.map(([v, x]) => h('option', { value: v, selected: (chosen[k] || 1) === v }, `${v}: ${x}`))));
  });
  return rows.length ? h('section.panel', { id: 'phrase-choices' }, h('h4', {}, T('Try other phrases')), rows) : null;
}

// ---- the card mode: the game's card over its room, texts typed on the card, its rows open their fields ----

export const cardScaleOf = (v) => ([2, 3, 4].includes(Number(v)) ? Number(v) : 3);
let stageRedraw = null;  // redraws the card, its dots and the tray after a change

// Runs of consecutive rows with the same edit key: [{key, from, n}].
export function rowRuns(rows) {
  const out = [];
  rows.forEach((x, i) => {
    const last = out[out.length - 1];
    if (last && x.edit && last.key === x.edit && last.from + last.n === i) last.n++;
    else out.push({ key: x.edit || null, from: i, n: 1 });
  });
  return out;
}

function renderStage(s, r) {
  formCtx = { req: new Map() };
  const S = (st.cardScale = cardScaleOf(st.cardScale));
  const lang = st.plang || st.lang || 'en';
  const edits = s.cardEdit || {};
  const fields = s.groups.flatMap((g) => g.fields || []);
  const texts = s.groups.flatMap((g) => g.texts || []);
  const fieldOf = (k) => fields.find((f) => f.key === k);
  const hasFields = (k) => !!(k && edits[k] && edits[k].length);
  const px = (v) => v * S + 'px';
  let rows = s.card(r, lang);
  st.stageRow ??= {};
  const pickRow = () => {
    const want = st.stageRow[s.key];
    if (want && rows.some((x) => x.edit === want) && (want === 'title' || want === 'desc' || hasFields(want))) return want;
    return (rows.find((x) => hasFields(x.edit)) || {}).edit || 'title';
  };
  let chosen = pickRow();
  const canvas = h('canvas.card-canvas.stage', { id: 'stage-canvas' });
  const marks = h('div.stage-marks');
  const tray = h('section.group.wide.tray', { id: 'stage-tray' });
  const labels = (keys) => keys.map((k) => (k.startsWith('t:') ? (texts.find((t) => t.i === Number(k.slice(2))) || {}).label : labelOf(fieldOf(k) || { label: k }, r))).filter(Boolean);
  const choose = (key) => { if (key && key !== chosen) { chosen = st.stageRow[s.key] = key; drawMarks(); fillTray(); } };
  // Dots at the rows that differ from the original's card, the chosen run's outline, the row zones.
  function drawMarks() {
    const o = origById(s.table, r.id);
    const was = o ? s.card(o, lang).map(rowText) : null;
    const out = [];
    if (was) rows.forEach((x, i) => { if (was[i] !== rowText(x)) out.push(h('span.stage-dot', { 'data-tip': T('Differs from the original'), dataset: { row: i }, style: { left: px(141 - 5), top: px(1 + 8 * i + 2) } })); });
    for (const run of rowRuns(rows)) {
      const box = { left: px(0), top: px(1 + 8 * run.from), width: px(141), height: px(8 * run.n) };
      if (run.key === chosen) out.push(h('span.stage-chosen', { style: box }));
      if (run.key === 'title' || run.key === 'desc' || !hasFields(run.key)) continue;
      const tip = T('Change: {fields}', { fields: labels(edits[run.key]).join(', ') });
      out.push(h('button.stage-zone', { type: 'button', 'aria-label': tip, 'data-tip': tip, dataset: { row: run.key }, style: box, onclick: () => choose(run.key) }));
    }
    marks.replaceChildren(...out);
  }
  // The tray under the card: a text row's width, lines, other language and characters, or the fields
  // behind the chosen row.
  function fillTray() {
    const keys = edits[chosen] || [];
    const text = chosen === 'title' || chosen === 'desc' ? texts.find((t) => t.i === (chosen === 'title' ? 0 : 1)) : null;
    const body = [];
    if (text) {
      const value = txt(r, text.i, lang);
      body.push(h('h3', {}, `${text.label} (${lang.toUpperCase()})`));
      if (chosen === 'title') {
        const w = textW(value), c = text.check ? text.check(value) : null;
        body.push(h('div.tray-row', {}, h('span', {}, T('Width')),
          h('span.meter' + (c && c.level === 'warn' ? '.over' : ''), { id: 'tray-width' }, h('span.meter-fill', { style: { width: Math.min(100, (100 * w) / CARD_TEXT_W) + '%' } })),
          h('span.dim', {}, value ? (c ? c.message : '') : T('empty'))));
      } else {
        const k = wrap(value, CARD_TEXT_W).length;
        const shown = rows.filter((x) => x.edit === 'desc').length;
        body.push(h('div.tray-row', {}, h('span', {}, T('Lines')),
          h('span.lines', { id: 'tray-lines' }, Array.from({ length: Math.max(shown, k) }, (_, i) => h('span.line-mark' + (i < k ? '.on' : '') + (i >= shown ? '.cut' : ''))))));
      }
      const other = LANGS.find(([l]) => l !== lang);
      body.push(h('p.dim', {}, `${other[1]}: `, txt(r, text.i, other[0]) || T('(empty)')));
      const chars = missingChars(value);
      body.push(h('p' + (chars.length ? '.warn' : '.dim'), {}, T('Characters') + ': ', chars.length ? T('not in the font: {chars}', { chars: chars.join(' ') }) : T('all in the game\'s font')));
    } else {
      const list = keys.map(fieldOf).filter((f) => f && (!f.show || f.show(r)));
      const group = s.groups.find((g) => (g.fields || []).some((f) => keys.includes(f.key)));
      body.push(h('h3', {}, labels(keys).join(', ') || (group ? (typeof group.title === 'function' ? group.title(r) : group.title) : '')));
      body.push(h('div.fields', {}, list.map((f) => fieldRow(s, r, f))));
    }
    tray.replaceChildren(...body);
  }
  // Transparent fields over the title and the description rows, in the game's font.
  const descAt = rows.findIndex((x) => x.edit === 'desc');
  const descN = rows.filter((x) => x.edit === 'desc').length;
  const typed = (i, el) => {
    setTxt(r, i, lang, el.value);
    st.undoKey = `${s.key}:${r.id}:text:${i}:${lang}`;
    touched([s.table]);
  };
  const fieldStyle = (left, top, width, height) => ({ left: px(left), top: px(top), width: px(width), height: px(height), font: `${8 * S}px Zorbel`, lineHeight: px(8) });
  const onkeydown = (e) => { if (e.key === 'Escape') e.target.blur(); };
  const title = h('input.on-card', { type: 'text', value: txt(r, 0, lang), dataset: { text: `0:${lang}` }, spellcheck: false, style: fieldStyle(7, 1, 132, 8),
    onfocus: () => choose('title'), oninput: (e) => typed(0, e.target), onkeydown });
  const desc = descAt >= 0 ? h('textarea.on-card', { dataset: { text: `1:${lang}` }, spellcheck: false, style: fieldStyle(7, 1 + 8 * descAt, 127, 8 * descN),
    onfocus: () => choose('desc'), oninput: (e) => typed(1, e.target), onkeydown }) : null;
  if (desc) desc.value = txt(r, 1, lang);
  stageRedraw = () => {
    rows = s.card(r, lang);
    drawCard(canvas, rows, S);
    drawMarks();
    if (!tray.contains(document.activeElement)) fillTray();
  };
  drawCard(canvas, rows, S);
  drawMarks();
  fillTray();
  const scales = h('span.seg', {}, [2, 3, 4].map((k) => h('button.seg-btn' + (k === S ? '.on' : ''), { type: 'button', dataset: { scale: k },
    onclick: () => { st.cardScale = k; storeSet('zorbel-editor-scale', String(k)); drawAll(); } }, `${k}x`)));
  const langName = (LANGS.find(([l]) => l === lang) || [lang, lang])[1];
  const off = (s.offCard ? s.offCard(r) : []).map(fieldOf).filter((f) => f && (!f.show || f.show(r)));
  return h('div.stage', {},
    h('div.stage-head', {}, h('span.dim', {}, T('As the game shows it: {place}, {lang}', { place: s.plate, lang: langName })), scales),
    h('div.stage-room', { style: s.room ? { backgroundImage: `url(/api/room/${s.room}.png)` } : {} },
      h('div.stage-card', { style: { width: px(141) } }, canvas, marks, title, desc)),
    h('p.dim.hint', {}, T('Type on the card; click a line to change its values.')),
    tray,
    off.length ? h('section.group.wide.off-card', { dataset: { panel: 'offcard' } }, h('h3', {}, T('Not on the card')), h('div.fields', {}, off.map((f) => fieldRow(s, r, f)))) : null);
}
