// The launcher's two modes, "Play" (packs, the office safe, rules and fixes, the start) and "Settings",
// and the pieces the Multiplayer page reuses: gameTabs, rulesPanel, fixesPanel and sv (the settings).
// The functions above the page parts are pure: node tests import them without a document.
import { T, TP, N, numFmt, uiLang, fixText, storeGet, storeSet, onUiLang } from './i18n.js';
import { st, h, api, money, STATIONS, stationName } from './game.js';
import { registerMode, toast, dialog, draw, currentMode, keepPacks, save } from './editor.js';
import { newModDialog, deletePackAsk, studioOverview } from './form.js';
import { registerTest } from './selftest.js';

// ---- pure parts ----

// Where the game draws tape i's label (0-9), doubled for the page.
export function tapeBox(i) {
  const c = i < 5 ? 0 : 1, r = (i % 5) + 1;
  return { left: 2 * (0x40 + 0x76 * c), top: 2 * (0x11 * r + 8 - 4), width: 158, height: 16 };
}

export const isYes = (v) => /^(yes|on|true|1)$/i.test(String(v ?? '').trim());

// An amount as typed: spaces, ".", ",", "'", "’" and "$" dropped; a whole number in range and step, else null.
export function parseAmount(text, lo, hi, step = 0) {
  const s = String(text ?? '').replace(/[\s.,'’$]/g, '');
  if (!/^\d+$/.test(s)) return null;
  const n = Number(s);
  if (!Number.isSafeInteger(n) || n < lo || n > hi) return null;
  if (step > 0 && n % step !== 0) return null;
  return n;
}

// Fix names on for the values: "all", "none", or the listed names (Classic counts as none on).
export function fixesOn(values, names) {
  const g = values?.game || {};
  if (isYes(g.classic)) return new Set();
  const f = String(g.fixes ?? 'all').trim();
  if (f === '' || f === 'all') return new Set(names);
  if (f === 'none') return new Set();
  const listed = new Set(f.split(',').map((x) => x.trim()).filter(Boolean));
  return new Set(names.filter((n) => listed.has(n)));
}

export function fixMode(values) {
  const g = values?.game || {};
  if (isYes(g.classic)) return 'classic';
  const f = String(g.fixes ?? 'all').trim();
  return f === '' || f === 'all' ? 'all' : 'own';
}

// The value written for the fixes on: "all", "none" or the names in the engine's order.
export function fixListValue(on, names) {
  const list = names.filter((n) => on.has(n));
  if (list.length === names.length) return 'all';
  if (list.length === 0) return 'none';
  return list.join(',');
}

// The settings a fix mode writes. Own: the current list, else the stored own list, else "all".
export function fixModeWrite(mode, values, storedOwn) {
  if (mode === 'classic') return { classic: 'yes' };
  if (mode === 'all') return { classic: 'no', fixes: 'all' };
  const cur = String(values?.game?.fixes ?? '').trim();
  const list = cur && cur !== 'all' ? cur : storedOwn || 'all';
  return { classic: 'no', fixes: list };
}

// The rules a tape and the settings compare by, with their labels.
const TAPE_RULES = [
  ['fourth_speed', N('Fourth speed'), 'yn'], ['ai_improve', N('AI improvement')], ['credit_line', N('Credit line')],
  ['ad_offers', N('Ad offers')], ['ad_fit', N('Fitting ad offers'), 'yn'], ['film_offers', N('Film offers')],
  ['auction_lots', N('Auction lots')], ['series_topicality', N('Series topicality'), 'yn'],
  ['original_screenplays', N('Unfinished screenplays'), 'yn'], ['terror_damage', N('Terror damage')],
];
const RUDAR = ['rudar_news', 'rudar_culture', 'rudar_shows', 'rudar_series'];

function fixesKey(r, names) {
  if (isYes(r.classic) || String(r.fixes ?? '').trim() === 'none') return 'classic';
  const f = String(r.fixes ?? 'all').trim();
  if (f === 'all' || f === '') return 'all';
  const set = [...new Set(f.split(',').map((x) => x.trim()).filter(Boolean))].sort();
  if (names && names.length && set.length === names.length && names.every((n) => set.includes(n))) return 'all';
  return set.join(',');
}

// {state: "none" | "same" | "diff", list: [English labels]}: the tape's rules against the settings set.
export function rulesDiff(rules, values, names) {
  if (!rules) return { state: 'none', list: [] };
  const g = values?.game || {};
  const list = [];
  if ('classic' in rules || 'fixes' in rules) if (fixesKey(rules, names) !== fixesKey(g, names)) list.push(N('Fixes'));
  for (const [k, label, yn] of TAPE_RULES) {
    if (!(k in rules)) continue;
    const a = String(rules[k]).trim(), b = String(g[k] ?? '').trim();
    if (yn ? isYes(a) !== isYes(b) : a.toLowerCase() !== b.toLowerCase()) list.push(label);
  }
  if (RUDAR.some((k) => k in rules && String(rules[k]).trim() !== String(g[k] ?? '').trim())) list.push(N('Rudar prizes'));
  return { state: list.length ? 'diff' : 'same', list };
}

export function rulesLineText(d) {
  if (d.state === 'none') return T('none on the tape (saved before): the ones set');
  if (d.state === 'same') return T('as set');
  const list = d.list.map((l) => T(l)).join(', ');
  return TP(d.list.length, 'one not as set: {list}', '{n} not as set: {list}', { list });
}

// The start as a command line.
export function playCommand(play, packs) {
  return (play || './play.sh') + (packs.length ? ' --mod ' + packs.join('+') : '');
}

// ---- settings: the documents by file, and writing them ----

export const sv = {
  docs: {},  // "sp" | "mp" -> settings document
  test: false,
  after: null,  // called after a write went through: (file, changes)
  path(file) { return '/api/settings?' + [file === 'mp' ? 'mp=1' : '', this.test ? 'test=1' : ''].filter(Boolean).join('&'); },
  async load(file = 'sp', force = false) {
    if (!this.docs[file] || force) this.docs[file] = await api('GET', this.path(file));
    return this.docs[file];
  },
  value(file, section, key) { return this.docs[file]?.values?.[section]?.[key] ?? ''; },
  row(section, key) {
    return (this.docs.sp || this.docs.mp)?.schema?.find((r) => r.section === section && r.key === key);
  },
  def(section, key) { const r = this.row(section, key); return r ? String(r.opts?.[0] ?? '') : ''; },
  // One PUT; the page is drawn again with the new document, or keeps the last one on failure.
  async put(file, changes) {
    const values = {};
    for (const [sec, key, v] of changes) (values[sec] ||= {})[key] = String(v);
    try {
      this.docs[file] = await api('PUT', this.path(file), { values });
      toast(T('Saved in {path}.', { path: this.docs[file].path }));
      this.after?.(file, changes);
      return true;
    } catch (e) {
      toast(e.message, true);
      return false;
    } finally { draw(); }
  },
};

// ---- tabs with a folding drawer; the open and last tab per page in "zorbel-tabs" ----

function tabsStore() {
  try { return JSON.parse(storeGet('zorbel-tabs') || '{}') || {}; } catch { return {}; }
}
export function tabState(page) {
  const s = tabsStore()[page] || {};
  return { open: typeof s.open === 'string' ? s.open : '', last: s.last || 'packs' };
}
function setTabState(page, open) {
  const all = tabsStore();
  const cur = tabState(page);
  all[page] = { open, last: open || cur.last };
  storeSet('zorbel-tabs', JSON.stringify(all));
}

// tabs: [{id, label, summary, marked, panel() -> element}]
export function gameTabs(page, tabs) {
  const state = tabState(page);
  const open = tabs.find((t) => t.id === state.open);
  const heads = tabs.map((t) => h('button.tab-head' + (t.id === state.open ? '.open' : '') + (t.marked ? '.marked' : ''), {
    type: 'button', dataset: { tab: t.id }, 'aria-expanded': String(t.id === state.open),
    onclick: () => { setTabState(page, t.id === state.open ? '' : t.id); draw(); },
  }, h('span.tab-label', {}, T(t.label)), h('span.tab-sum', {}, t.summary)));
  const fold = h('button.tab-fold', {
    type: 'button', 'data-tip': open ? T('Fold') : T('Open the last tab'), 'aria-label': open ? T('Fold') : T('Open the last tab'),
    onclick: () => { setTabState(page, open ? '' : tabState(page).last); draw(); },
  }, open ? '▴' : '▾');
  return h('div.tabs', { dataset: { page } }, h('div.tab-heads', {}, heads, fold),
    open ? h('div.drawer', { dataset: { tab: open.id } }, open.panel()) : null);
}

// ---- the rules panel ----

const RULE_GROUPS = [
  [N('General'), [['game', 'language', N('Game language'), N('The language of the game\'s texts; Ask asks at every start.')]]],
  [N('Start'), [['game', 'start_money', N('Start money'), N('The money each station starts with (new game only).')],
    ['game', 'credit_line', N('Credit line'), N('How much the boss lends at most.')]]],
  [N('Pace'), [['game', 'skip_intro', N('Skip the intro'), N('Straight to the new-game screen.')],
    ['game', 'fourth_speed', N('Fourth speed'), N('A fourth, fastest game speed.')],
    ['game', 'fast_rooms', N('Fast rooms'), N('Rooms open without their slow build-up.')]]],
  [N('Opponents'), [['game', 'ai_improve', N('AI improvement'), N('How much better the computer stations play.')]]],
  [N('Shops'), [['game', 'ad_offers', N('Ad offers'), N('How many ads the ad agency offers.')],
    ['game', 'ad_fit', N('Fitting ad offers'), N('The ad agency offers ads the station can fulfil.')],
    ['game', 'film_offers', N('Film offers'), N('How many films the dealer offers.')],
    ['game', 'auction_lots', N('Auction lots'), N('How many lots the auction board shows.')],
    ['display', 'cast_fit', N('Cast fit shown'), N('The studio shows how well a cast fits.')],
    ['game', 'series_topicality', N('Series topicality'), N('Series lose topicality when aired, like films.')],
    ['game', 'original_screenplays', N('Unfinished screenplays'), N('The original game\'s unfinished screenplays are offered.')]]],
  [N('Events and prizes'), [['game', 'terror_damage', N('Terror damage'), N('What an attack on a station costs.')],
    ['game', RUDAR, N('Rudar prizes'), N('News, culture, shows, series: the prize money of each Rudar.')]]],
];
export const RULE_KEYS = RULE_GROUPS.flatMap(([, rows]) => rows.flatMap(([sec, k]) => (Array.isArray(k) ? k.map((x) => [sec, x]) : [[sec, k]])));
const CARDS = ['display', 'sound', 'input'];

// A label: an English key of the dictionary, or a schema row's {en, de}.
export function say(label) { return typeof label === 'string' ? T(label) : (uiLang() === 'de' ? label.de : label.en) || label.en; }

// The schema's rows that carry their page place (group, label, tip) and are not placed above.
function schemaRows(groups) {
  const rows = (sv.docs.sp || sv.docs.mp)?.schema || [];
  return rows.filter((r) => r.group && groups.includes(r.group) && !RULE_KEYS.some(([s, k]) => s === r.section && k === r.key));
}

// The rule groups with the schema's rows added: to the group of their legend, else in a group of their own.
export function ruleGroups() {
  const groups = RULE_GROUPS.map(([g, list]) => [g, [...list]]);
  const all = [...new Set(((sv.docs.sp || sv.docs.mp)?.schema || []).map((r) => r.group).filter((g) => g && !CARDS.includes(g)))];
  for (const r of schemaRows(all)) {
    let g = groups.find(([name]) => name === r.group);
    if (!g) groups.push(g = [r.group, []]);
    g[1].push([r.section, r.key, r.label, r.tip]);
  }
  return groups;
}
function ruleKeys() { return ruleGroups().flatMap(([, rows]) => rows.flatMap(([sec, k]) => (Array.isArray(k) ? k.map((x) => [sec, x]) : [[sec, k]]))); }

const AMOUNT_MSG = {
  start_money: N('Start money: whole dollars from {lo} to {hi}.'),
  credit_line: N('Credit line: whole dollars from {lo} to {hi}, in steps of 100,000.'),
  terror_damage: N('Terror damage: whole dollars from {lo} to {hi}.'),
  rudar_news: N('Rudar prize: whole dollars from {lo} to {hi}.'),
};

function range(sec, key, lo, hi) {
  const r = sv.row(sec, key);
  return [Number(r?.opts?.[1] ?? lo), Number(r?.opts?.[2] ?? hi)];
}

export function changedRules(file) {
  return ruleKeys().filter(([s, k]) => String(sv.value(file, s, k)) !== sv.def(s, k));
}

let creditBefore = '';

function amountField(file, sec, key, label) {
  const [lo, hi] = range(sec, key, 0, 100000000);
  const step = key === 'credit_line' ? 100000 : 0;
  const cur = sv.value(file, sec, key);
  const original = key === 'credit_line' && cur === 'original';
  const shown = original ? 300000 : Number(cur || sv.def(sec, key) || 0);
  const input = h('input.amount', { type: 'text', inputmode: 'numeric', value: money(shown), disabled: original, 'aria-label': say(label), dataset: { key } });
  input.addEventListener('change', () => {
    const n = parseAmount(input.value, lo, hi, step);
    if (n === null) {
      input.value = money(shown);
      toast(T(AMOUNT_MSG[key] || AMOUNT_MSG.rudar_news, { lo: numFmt(lo), hi: numFmt(hi) }), true);
      return;
    }
    sv.put(file, [[sec, key, n]]);
  });
  return input;
}

function control(file, sec, key, label) {
  const row = sv.row(sec, key);
  const cur = sv.value(file, sec, key);
  if (!row) return h('span.dim', {}, cur);
  if (row.kind === 'bool') {
    const yes = row.opts.includes('yes') ? 'yes' : 'on';
    const no = yes === 'yes' ? 'no' : 'off';
    return h('div.seg', { role: 'group', 'aria-label': say(label) }, [[yes, N('yes')], [no, N('no')]].map(([v, l]) =>
      h('button.seg-btn' + (isYes(cur) === isYes(v) ? '.on' : ''), { type: 'button', 'aria-pressed': String(isYes(cur) === isYes(v)), dataset: { key, value: v }, onclick: () => sv.put(file, [[sec, key, v]]) }, T(l))));
  }
  if (key === 'language' || key === 'ai_improve') {
    const opts = key === 'language' ? [['english', N('English')], ['german', N('German')], ['ask', N('Ask')]] : [['off', N('Off')], ['normal', N('Normal')], ['strong', N('Strong')]];
    return h('div.seg', { role: 'group', 'aria-label': T(label) }, opts.map(([v, l]) =>
      h('button.seg-btn' + (cur === v ? '.on' : ''), { type: 'button', 'aria-pressed': String(cur === v), dataset: { key, value: v }, onclick: () => sv.put(file, [[sec, key, v]]) }, T(l))));
  }
  if (row.group && row.kind === 'choice') {
    return h('div.seg', { role: 'group', 'aria-label': say(label) }, row.opts.map((v) =>
      h('button.seg-btn' + (cur === v ? '.on' : ''), { type: 'button', 'aria-pressed': String(cur === v), dataset: { key, value: v }, onclick: () => sv.put(file, [[sec, key, v]]) }, v)));
  }
  if (key === 'ad_offers' || key === 'film_offers' || key === 'auction_lots' || (row.group && row.kind === 'int' && row.opts[2] - row.opts[1] <= 100)) {
    const [lo, hi] = range(sec, key, 10, key === 'auction_lots' ? 20 : 17);
    const sel = h('select', { 'aria-label': say(label), dataset: { key } });
    for (let n = lo; n <= hi; n++) sel.append(h('option', { value: String(n), selected: String(n) === cur }, String(n)));
    sel.addEventListener('change', () => sv.put(file, [[sec, key, sel.value]]));
    return sel;
  }
  if (key === 'credit_line') {
    const original = cur === 'original';
    return h('div.credit', {}, amountField(file, sec, key, label),
      h('label.check', {}, h('input', {
        type: 'checkbox', checked: original, dataset: { key: 'credit_original' },
        onchange: (e) => {
          if (e.target.checked) { creditBefore = cur; sv.put(file, [[sec, key, 'original']]); } else sv.put(file, [[sec, key, creditBefore && creditBefore !== 'original' ? creditBefore : sv.def(sec, key)]]);
        },
      }), T('Original 1991')),
      original ? h('p.note', {}, T('The boss lends as in 1991; the fix credit-repay is held off.'), ' ',
        h('button.link', { type: 'button', onclick: () => { setTabState('launcher', 'fixes'); draw(); } }, T('to the fix'))) : null);
  }
  return amountField(file, sec, key, label);
}

// A setting's value in words for the reset tip.
const VALUE_WORDS = { english: N('English'), german: N('German'), ask: N('Ask'), off: N('Off'), normal: N('Normal'), strong: N('Strong'), yes: N('yes'), no: N('no') };
function valueWords(key, v) {
  if (VALUE_WORDS[v]) return T(VALUE_WORDS[v]);
  if (/^\d+$/.test(v) && !/offers|lots/.test(key)) return money(v);
  return v;
}

export function rulesPanel(file) {
  const allKeys = ruleKeys();
  const rows = ruleGroups().map(([group, list]) => h('fieldset.rule-group', {}, h('legend', {}, T(group)),
    list.map(([sec, key, label, help]) => {
      const keys = Array.isArray(key) ? key : [key];
      const changed = keys.filter((k) => String(sv.value(file, sec, k)) !== sv.def(sec, k));
      const defText = keys.map((k) => valueWords(k, sv.def(sec, k))).join(' / ');
      return h('div.rule' + (changed.length ? '.changed' : ''), { dataset: { rule: keys.join(',') } },
        h('div.rule-label', {}, h('span', {}, say(label)), h('small.dim', {}, say(help))),
        h('div.rule-ctl', {}, keys.length > 1 ? keys.map((k) => amountField(file, sec, k, label)) : control(file, sec, key, label)),
        changed.length ? h('button.reset', { type: 'button', 'data-tip': T('Back to the default: {value}', { value: defText }), onclick: () => sv.put(file, keys.map((k) => [sec, k, sv.def(sec, k)])) }, '↺') : null);
    })));
  const n = changedRules(file).length;
  return h('div.rules', {}, h('div.panel-head', {},
    h('span', {}, n ? T('{n} of {total} changed', { n, total: allKeys.length }) : T('all {total} as by default', { total: allKeys.length })),
    h('button.btn', { type: 'button', disabled: !n, dataset: { act: 'rules-default' }, onclick: () => sv.put(file, allKeys.map(([s, k]) => [s, k, sv.def(s, k)])) }, T('All to default'))),
  h('div.rule-cols', {}, rows));
}

export function rulesSummary(file) {
  const ch = changedRules(file);
  if (!ch.length) return T('as by default');
  return T('{n} changed: {list}', { n: ch.length, list: ch.map(([, k]) => k).join(', ') });
}

// ---- the fixes panel ----

const FIX_GROUPS = [
  [N('Crashes and hangs'), ['intruder', 'random0', 'planner-row']],
  [N('Computer players'), ['ai-studio', 'ai-fill-hour', 'ai-series-rule', 'ai-odd-range', 'ai-visit', 'ai-trendy', 'ai-rival', 'ai-arrived', 'ai-fill-genre', 'ai-lib-quality', 'ai-rating', 'ai-bids', 'ai-warning']],
  [N('Rules'), ['tx-price', 'catch-bounty', 'library-owner', 'case-owner', 'case-corner', 'credit-repay', 'studio-takeover', 'studio-reserved', 'trendy-studios', 'series-avg']],
  [N('Texts, data and display'), ['estate-text', 'news-cache', 'boss-music', 'load-music', 'production-time', 'film-200', 'live-aid', 'video-connection', 'title-cache']],
];

function ownStore() {
  try { return JSON.parse(storeGet('zorbel-fixes-own') || '{}') || {}; } catch { return {}; }
}
function keepOwn(file, patch) {
  const all = ownStore();
  all[file] = { ...(all[file] || { mode: false, list: '' }), ...patch };
  storeSet('zorbel-fixes-own', JSON.stringify(all));
}

export function fixesSummary(file) {
  const fixes = sv.docs[file]?.fixes || [];
  const names = fixes.map((f) => f.name);
  const on = fixesOn(sv.docs[file]?.values, names);
  if (fixMode(sv.docs[file]?.values) === 'classic') return T('Classic 1991: none on');
  if (on.size === names.length) return T('all {n} on', { n: names.length });
  return T('{n} of {total} on', { n: on.size, total: names.length });
}

export function fixesPanel(file) {
  const doc = sv.docs[file];
  const fixes = doc?.fixes || [];
  const names = fixes.map((f) => f.name);
  const values = doc?.values;
  const mode = fixMode(values);
  const on = fixesOn(values, names);
  const creditOriginal = sv.value(file, 'game', 'credit_line') === 'original';
  if (creditOriginal) on.delete('credit-repay');
  const writeOn = (next) => {
    if (creditOriginal) next.delete('credit-repay');
    const v = fixListValue(next, names);
    if (v !== 'all' && v !== 'none') keepOwn(file, { list: v });
    sv.put(file, [['game', 'classic', 'no'], ['game', 'fixes', v]]);
  };
  const modes = [['all', N('All fixes')], ['own', N('Own choice')], ['classic', N('Classic 1991')]].map(([m, l]) =>
    h('button.seg-btn' + (mode === m ? '.on' : ''), {
      type: 'button', 'aria-pressed': String(mode === m), dataset: { fixmode: m },
      onclick: () => {
        keepOwn(file, { mode: m === 'own' });
        const w = fixModeWrite(m, values, ownStore()[file]?.list);
        sv.put(file, Object.entries(w).map(([k, v]) => ['game', k, v]));
      },
    }, T(l)));
  const known = new Set(FIX_GROUPS.flatMap(([, l]) => l));
  const groups = [...FIX_GROUPS, [N('More'), names.filter((n) => !known.has(n))]]
    .map(([g, list]) => [g, list.filter((n) => names.includes(n))]).filter(([, l]) => l.length);
  const locked = mode === 'classic';
  return h('div.fixes', {}, h('div.panel-head', {}, h('div.seg', { role: 'group', 'aria-label': T('Fixes') }, modes), h('span.dim', {}, fixesSummary(file))),
    groups.map(([g, list]) => {
      const count = list.filter((n) => on.has(n)).length;
      return h('fieldset.fix-group', { dataset: { group: g } }, h('legend', {}, T(g), ' ', h('span.dim', {}, `${count}/${list.length}`)),
        h('div.fix-bulk', {},
          h('button.btn.small', { type: 'button', disabled: locked, onclick: () => { const n = new Set(on); list.forEach((x) => n.add(x)); writeOn(n); } }, T('all on')),
          h('button.btn.small', { type: 'button', disabled: locked, onclick: () => { const n = new Set(on); list.forEach((x) => n.delete(x)); writeOn(n); } }, T('all off'))),
        list.map((name) => {
          const f = fixes.find((x) => x.name === name);
          const lockedOne = locked || (name === 'credit-repay' && creditOriginal);
          return h('label.fix', { dataset: { fix: name } },
            h('input', { type: 'checkbox', checked: on.has(name), disabled: lockedOne, onchange: (e) => { const n = new Set(on); if (e.target.checked) n.add(name); else n.delete(name); writeOn(n); } }),
            h('span.fix-name', {}, name), h('span.fix-desc.dim', {}, fixText(name, f?.desc || '')));
        }));
    }));
}

// ---- Play ----

const play = { safe: null, safeFor: null, safeError: '', picked: 0, packsInfo: {}, reading: false };

export function logMsg(key, params = {}) {
  const d = new Date();
  const at = [d.getHours(), d.getMinutes(), d.getSeconds()].map((x) => String(x).padStart(2, '0')).join(':');
  st.log.push({ key, params, at });
}

export async function readSafe(force = false) {
  const spec = st.packs.join('+');
  if (!force && play.safeFor === spec && play.safe) return play.safe;
  try {
    const doc = await api('GET', '/api/saves' + (spec ? '?mod=' + encodeURIComponent(spec) : ''));
    const changed = JSON.stringify(doc) !== JSON.stringify(play.safe) || play.safeFor !== spec;
    const keep = play.safeFor === spec && play.picked && doc.slots[play.picked - 1]?.saved;
    play.safe = doc;
    play.safeFor = spec;
    play.safeError = '';
    if (!keep) play.picked = doc.newest || 0;
    return changed ? doc : null;
  } catch (e) {
    play.safe = null;
    play.safeFor = spec;
    play.safeError = e.message;
    play.picked = 0;
    return {};
  }
}

export function pickedTape() { return play.picked; }
// The launcher's answer to the last start (its "pid" and "cmd").
export function lastStart() { return play.lastStart || null; }
export function forgetSafe() { play.safeFor = null; }

// The pack being edited, when it is played and holds unsaved changes.
function unsavedPlayed() {
  return st.editorReady && st.mod && st.packs.includes(st.mod) && (st.dirty || []).length ? st.mod : null;
}

async function startGame(slot, dry = !!sv.test) {
  const body = { mod: st.packs.length ? st.packs.join('+') : null, dry, slot: slot || null };
  // Outside the player's page the pack being edited is saved before a start with packs.
  if (st.editorReady && st.packs.length && (st.dirty || []).length && !(await save())) {
    logMsg('Not saved: {why}', { why: st.saveError || '' });
    draw();
    return null;
  }
  try {
    const r = await api('POST', '/api/launch', body);
    if (r.built) logMsg('Built {dir}', { dir: r.built });
    logMsg(dry ? 'Would start: {cmd}' : 'Started: {cmd}', { cmd: r.cmd });
    toast(dry ? T('Would start: {cmd}', { cmd: r.cmd }) : T('Started: {cmd}', { cmd: r.cmd }));
    play.lastStart = r;
    // The game now plays from the safe: the page shows it and keeps the start buttons off.
    if (!dry) { await readSafe(true); watchPlaying(); }
    return r;
  } catch (e) {
    logMsg('Not started: {why}', { why: e.message });
    toast(T('Not started: {why}', { why: e.message }), true);
    return null;
  } finally { draw(); }
}
export { startGame };

async function deleteTape(slot) {
  const t = play.safe.slots[slot - 1];
  const ok = await dialog(T('Delete tape {n}?', { n: slot }), T('"{name}" is lost for good.', { name: t.name }), { ok: T('Delete'), danger: true });
  if (!ok) return;
  try {
    play.safe = await api('POST', '/api/saves/delete', { mod: st.packs.length ? st.packs.join('+') : null, slot });
    if (play.picked === slot) play.picked = play.safe.newest || 0;
    toast(T('Tape {n} deleted.', { n: slot }));
  } catch (e) { toast(e.message, true); }
  draw();
}

async function deleteSafe(spec, title) {
  let names = [];
  const s = (play.safe?.safes || []).find((x) => x.spec === spec);
  if (s) names = s.names; else if (spec === play.safe?.spec) names = play.safe.slots.filter((x) => x.saved && x.name.trim()).map((x) => x.name);
  const ok = await dialog(T('Delete the safe of "{title}"?', { title }),
    T('Its saved games ({list}) and its folder {dir} are deleted.', { list: names.join(', ') || '-', dir: spec === play.safe?.spec ? (play.safe.safe || play.safe.dir) : (s?.dir || 'build/mods/' + spec) }), { ok: T('Delete'), danger: true });
  if (!ok) return;
  try {
    await api('POST', '/api/saves/delete', { mod: spec || null, slot: null });
    toast(T('The safe of "{title}" deleted.', { title }));
    if (spec === play.safeFor) play.picked = 0;
    await readSafe(true);
  } catch (e) { toast(e.message, true); }
  draw();
}

// While a game plays from the safe shown, the safe is read again every two seconds until it has ended.
function watchPlaying() {
  clearTimeout(play.watch);
  play.watch = 0;
  if (!play.safe?.playing) return;
  play.watch = setTimeout(async () => {
    if (currentMode() === 'launcher' && (await readSafe(true))) draw();
    watchPlaying();
  }, 2000);
}

// "since" of a running game (Unix seconds) as the page's local time.
export function sinceText(since, now = new Date()) {
  const d = new Date(Number(since) * 1000);
  const two = (x) => String(x).padStart(2, '0');
  const time = two(d.getHours()) + ':' + two(d.getMinutes());
  return d.toDateString() === now.toDateString() ? time : d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' + time;
}

async function endGame() {
  const ok = await dialog(T('End the game?'), T('What is not saved on a tape is lost.'), { ok: T('End the game'), danger: true });
  if (!ok) return;
  try {
    play.safe = await api('POST', '/api/saves/end', { mod: st.packs.length ? st.packs.join('+') : null });
    toast(T('The game is asked to end.'));
    watchPlaying();
  } catch (e) { toast(e.message, true); }
  draw();
}

function runningBlock(doc) {
  if (!doc?.playing) return null;
  return h('div.running', { id: 'running', role: 'status' },
    h('span.dot.live', {}),
    h('span', {}, T('A game plays from this safe since {since} ({dir}).', { since: sinceText(doc.playing.since), dir: doc.safe || doc.dir })),
    h('button.btn.small.danger', { type: 'button', id: 'end-game', onclick: endGame }, T('End the game')));
}

function tapeName(t) { return t.name.trim(); }

function safeBlock() {
  const doc = play.safe;
  const slots = doc?.slots || Array.from({ length: 10 }, (_, i) => ({ slot: i + 1, name: '', saved: false }));
  const named = slots.filter((t) => t.saved && tapeName(t)).length;
  const pic = h('div.safe', { role: 'group', 'aria-label': T('The office safe') },
    h('img.safe-pic', { src: '/api/room/116.png', alt: '', width: 640, height: 218, draggable: 'false' }),
    slots.map((t, i) => {
      const b = tapeBox(i);
      return h('button.tape' + (play.picked === t.slot ? '.picked' : ''), {
        type: 'button', disabled: !t.saved, dataset: { slot: String(t.slot) }, 'aria-pressed': String(play.picked === t.slot),
        'aria-label': T('Tape {n}', { n: t.slot }) + (t.name.trim() ? ': ' + t.name : '') + (t.damaged ? ' (' + T('damaged') + ')' : ''),
        style: { left: b.left + 'px', top: b.top + 'px', width: b.width + 'px', height: b.height + 'px' },
        onclick: () => { play.picked = t.slot; draw(); },
        ondblclick: () => { play.picked = t.slot; startGame(t.slot); },
      }, h('span', {}, t.name));
    }));
  const hint = h('p.hint', {}, named ? TP(named, 'One of the 10 tapes holds a saved game.', '{n} of the 10 tapes hold a saved game.') : T('No game saved yet.'));
  const t = play.picked ? slots[play.picked - 1] : null;
  const values = sv.docs.sp?.values;
  const names = (sv.docs.sp?.fixes || []).map((f) => f.name);
  let facts = h('div.facts.dim', {}, T('Pick a tape to continue a saved game.'));
  const broken = slots.filter((x) => x.damaged).map((x) => x.slot);
  if (broken.length) facts = h('div.facts.dim', {}, T('Damaged tapes, which the game cannot load: {list}.', { list: broken.join(', ') }));
  if (t && t.saved) {
    const d = rulesDiff(t.rules, values, names);
    const s = STATIONS[t.station - 1];
    facts = h('div.facts', {},
      h('div.tape-head', {}, h('span', {}, T('Tape {n}', { n: t.slot })), doc.newest === t.slot ? h('span.tag', {}, T('saved last')) : null,
        tapeName(t) ? h('button.btn.small.danger', { type: 'button', dataset: { act: 'delete-tape' }, onclick: () => deleteTape(t.slot) }, T('Delete')) : null),
      h('div.plate.gamefont', {}, t.name || ' '),
      h('dl', {},
        h('dt', {}, T('Station')), h('dd', {}, h('span.dot', { style: { background: s ? s.colour : '#888' } }), ' ', stationName(t.station), ', ', t.manager || ''),
        h('dt', {}, T('Game day')), h('dd', { dataset: { fact: 'day' } }, T('Day {day}, {time}', { day: t.day, time: t.clock })),
        h('dt', {}, T('Money')), h('dd', {}, money(t.money)),
        h('dt', {}, T('Rules')), h('dd.rules-line' + (d.state === 'diff' ? '.hl' : ''), { 'data-tip': d.state === 'diff' ? T('"Continue" plays with the tape\'s rules; the tabs below are for a new game.') : null }, rulesLineText(d))));
  }
  const classic = isYes(sv.value('sp', 'game', 'classic'));
  const running = !!doc?.playing;
  const buttons = h('div.big-buttons', {},
    h('button.big.primary', { type: 'button', id: 'continue', disabled: !(t && t.saved) || running, onclick: () => startGame(play.picked) },
      h('span', {}, T('Continue')), h('small', {}, t && t.saved ? T('Tape {n}, day {day}', { n: t.slot, day: t.day }) : T('no tape picked'))),
    h('button.big', { type: 'button', id: 'new-game', disabled: running, onclick: () => startGame(0) },
      h('span', {}, classic ? T('New game, classic') : T('New game')), h('small', {}, st.packs.length ? st.packs.join(' + ') : T('The original game'))));
  const unsaved = unsavedPlayed();
  if (running && !play.watch) watchPlaying();
  return h('section.start', {}, hint, play.safeError ? h('p.err', {}, play.safeError) : null,
    unsaved ? h('p.warn', { id: 'save-first' }, T('The unsaved changes of "{mod}" are saved before the start.', { mod: unsaved })) : null,
    runningBlock(doc),
    h('div.start-row', {}, pic, h('div.start-side', {}, facts, buttons)),
    doc?.safe ? h('p.hint.where', { id: 'safe-where' }, T('The games of this safe are saved in {dir} (in the launcher\'s folder); each folder of game files has a safe of its own.', { dir: doc.safe })) : null);
}

function messageLog() {
  if (!st.log.length) return null;
  return h('ol.log', {}, st.log.slice(-12).map((m) => h('li', {}, h('span.dim', {}, m.at + ' '), T(m.key, m.params))));
}

async function loadPacksInfo(spec) {
  if (play.packsInfo[spec]) return;
  play.packsInfo[spec] = { loading: true };
  try { play.packsInfo[spec] = await api('GET', '/api/packs/' + encodeURIComponent(spec)); } catch (e) { play.packsInfo[spec] = { error: e.message }; }
  if (currentMode() === 'launcher') draw();
}

async function choosePacks(packs) {
  keepPacks(packs);
  await readSafe(true);
  draw();
}

export function packsPanel() {
  const mods = st.mods || [];
  const sel = st.packs;
  const completeChosen = mods.find((m) => sel.includes(m.name) && m.complete);
  const heldIn = new Set((completeChosen?.from || []).flatMap((f) => f.split('+')));
  const spec = sel.join('+');
  if (sel.length) loadPacksInfo(spec);
  const info = play.packsInfo[spec];
  const rows = [h('div.pack' + (completeChosen ? '.off' : '.on'), { dataset: { pack: '' } },
    h('span.order', {}, completeChosen ? '' : '1'), h('span.pack-title', {}, T('The original game')))];
  for (const m of mods) {
    const i = sel.indexOf(m.name);
    const bad = !!m.error;
    const held = heldIn.has(m.name);
    const order = i >= 0 ? i + (completeChosen ? 1 : 2) : '';
    rows.push(h('div.pack' + (i >= 0 ? '.on' : '') + (bad ? '.bad' : ''), { dataset: { pack: m.name } },
      h('label.switch', {}, h('input', {
        type: 'checkbox', checked: i >= 0, disabled: bad || held, 'aria-label': typeof m.title === 'string' ? m.title : m.name,
        onchange: (e) => choosePacks(e.target.checked ? [...sel, m.name] : sel.filter((x) => x !== m.name)),
      })),
      h('span.order', {}, String(order)),
      h('span.pack-title', {}, typeof m.title === 'string' ? m.title : m.name),
      m.protected ? h('span.tag', {}, T('protected')) : null, m.complete ? h('span.tag', {}, T('complete')) : null,
      m.name === st.mod && (st.dirty || []).length ? h('span.tag.warn', {}, T('not saved')) : null,
      bad ? h('span.err', {}, m.error) : null,
      // Outside the player's page packs can be deleted (asked first) and made.
      st.editorReady && !m.protected ? h('button.reset', { type: 'button', dataset: { act: 'delete-pack' }, 'data-tip': T('Delete pack ...'),
        onclick: async () => { await deletePackAsk(m); play.packsInfo = {}; await readSafe(true); draw(); } }, '✕') : null,
      i >= 0 ? h('span.arrows', {},
        h('button.arrow', { type: 'button', 'aria-label': T('Earlier'), disabled: i === 0, onclick: () => { const n = [...sel]; [n[i - 1], n[i]] = [n[i], n[i - 1]]; choosePacks(n); } }, '↑'),
        h('button.arrow', { type: 'button', 'aria-label': T('Later'), disabled: i === sel.length - 1, onclick: () => { const n = [...sel]; [n[i + 1], n[i]] = [n[i], n[i + 1]]; choosePacks(n); } }, '↓')) : null));
  }
  const safes = [h('div.safe-row', { dataset: { safe: play.safe?.spec ?? '' } }, h('span', {}, spec ? spec : T('The original game')), h('span.dim', {}, T('shown above')),
    spec ? h('button.btn.small.danger', { type: 'button', dataset: { act: 'delete-safe' }, onclick: () => deleteSafe(spec, spec) }, T('Delete')) : null)];
  for (const s of play.safe?.safes || []) {
    if (s.spec === (play.safe?.spec ?? '')) continue;
    const gone = s.spec && s.spec.split('+').some((n) => !mods.find((m) => m.name === n));
    safes.push(h('div.safe-row', { dataset: { safe: s.spec } }, h('span', {}, s.spec || T('The original game')),
      h('span.dim', {}, TP(s.count, 'one saved game, last "{last}"', '{n} saved games, last "{last}"', { last: s.newest })),
      h('button.btn.small', { type: 'button', disabled: gone, onclick: () => choosePacks(s.spec ? s.spec.split('+') : []) }, T('Switch')),
      s.spec ? h('button.btn.small.danger', { type: 'button', onclick: () => deleteSafe(s.spec, s.spec) }, T('Delete')) : null));
  }
  return h('div.packs-panel', {},
    h('div.packs', {}, h('div.panel-head', {}, h('span', {}, T('Packs')),
      sel.length ? h('button.btn.small', { type: 'button', dataset: { act: 'only-original' }, onclick: () => choosePacks([]) }, T('Only the original')) : null,
      st.editorReady ? h('button.btn.small', { type: 'button', dataset: { act: 'new-pack' }, onclick: async () => { await newModDialog(); draw(); } }, T('New pack')) : null), rows,
    info && info.error ? h('p.err', {}, info.error) : null,
    info && info.incomplete && info.incomplete.length ? h('p.warn', {}, T('Not playable yet: {list}', { list: info.incomplete.join('; ') })) : null,
    info && Array.isArray(info.studios) ? studioOverview(info.studios) : null),
    h('div.safes', {}, h('div.panel-head', {}, h('span', {}, T('Safes'))), safes));
}

function packsSummary() {
  return st.packs.length ? st.packs.join(' + ') : T('The original game');
}

async function loadMods() {
  try { st.mods = await api('GET', '/api/mods'); } catch (e) { st.mods = []; toast(e.message, true); }
}

let playLoading = null;
function drawPlay(work) {
  if (!sv.docs.sp || !play.safe && !play.safeError || play.safeFor !== st.packs.join('+')) {
    work.replaceChildren(h('p.dim', { id: 'reading' }, T('Reading the settings ...')));
    if (!playLoading) {
      playLoading = Promise.all([sv.load('sp').catch((e) => toast(e.message, true)), readSafe(), loadMods()])
        .finally(() => { playLoading = null; if (currentMode() === 'launcher' && sv.docs.sp) draw(); });
    }
    return;
  }
  const file = 'sp';
  const tabs = gameTabs('launcher', [
    { id: 'packs', label: N('Packs'), summary: packsSummary(), marked: st.packs.length > 0, panel: packsPanel },
    { id: 'rules', label: N('Rules'), summary: rulesSummary(file), marked: changedRules(file).length > 0, panel: () => rulesPanel(file) },
    { id: 'fixes', label: N('Fixes'), summary: fixesSummary(file), marked: fixMode(sv.docs[file].values) !== 'all', panel: () => fixesPanel(file) },
  ]);
  work.replaceChildren(h('div.play', {}, safeBlock(), messageLog(), tabs,
    h('p.foot', {}, h('code', { id: 'play-command' }, playCommand(sv.docs.sp.play, st.packs)))));
}

registerMode('launcher', { label: 'Play', route: '#launcher', draw: drawPlay });

if (typeof window !== 'undefined') {
  window.addEventListener('focus', async () => {
    if (sv.test || currentMode() !== 'launcher') return;
    if (await readSafe(true)) draw();
  });
}

// ---- Settings ----

const ki = { doc: null, error: '', timer: 0, busy: '' };

// ---- the AI card's pure parts ----

const KI_STATES = { none: N('not made'), ready: N('made'), stale: N('made for other game files'), old: N('made by an older version') };
const MB = 1000000;
const mbOf = (bytes) => Math.max(1, Math.round((Number(bytes) || 0) / MB));
export const kiRunning = (job) => !!job && (job.phase === 'download' || job.phase === 'make');

export function kiStateText(m) { return m.used ? T('in use') : T(KI_STATES[m.state] || KI_STATES.none); }

// The progress line of a running job: bytes while loading, pictures (and the minutes left) while making.
export function kiProgressText(job) {
  if (!kiRunning(job)) return '';
  if (job.phase === 'download') return T('loading: {done} of {total} MB', { done: Math.floor((Number(job.done) || 0) / MB), total: mbOf(job.total) });
  const line = T('making: {done} of {total} pictures', { done: Number(job.done) || 0, total: Number(job.total) || 0 });
  if (!(job.left > 0)) return line;
  const minutes = Math.max(1, Math.ceil(job.left / 60));
  return line + ', ' + TP(minutes, 'about one minute left', 'about {n} minutes left');
}

// The buttons of a model's row as [action, label]: Make (with the megabytes still to load) or Make
// again, Use / Do not use, Delete; while its job runs only Cancel. A build whose downloads are not
// set up offers no Make at all.
export function kiButtons(m, doc) {
  const job = doc?.job;
  if (kiRunning(job) && job.model === m.id) return [['cancel', T('Cancel')]];
  const out = [];
  const makes = m.set_up !== false;
  if (m.state === 'none') {
    const bytes = (Number(m.download) || 0) + (doc?.runtime_here ? 0 : Number(doc?.runtime) || 0);
    if (makes) out.push(['make', T('Make ({mb} MB to load)', { mb: mbOf(bytes) })]);
  } else {
    if (makes) out.push(['make', T('Make again')]);
    out.push(m.used ? ['unuse', T('Do not use')] : ['use', T('Use')]);
    out.push(['delete', T('Delete')]);
  }
  return out;
}

// What a poll changed: "none", "progress" (only the job's counters) or "all".
export function kiChange(before, after) {
  const strip = (d) => JSON.stringify(d && { ...d, job: d.job && { ...d.job, done: 0, left: 0 } });
  if (JSON.stringify(before) === JSON.stringify(after)) return 'none';
  return strip(before) === strip(after) ? 'progress' : 'all';
}

async function pollKI() {
  clearTimeout(ki.timer);
  const before = ki.doc;
  try {
    ki.doc = await api('GET', '/api/ki');
    ki.error = '';
    ki.unavailable = '';
  } catch (e) {
    ki.error = e.status === 501 ? '' : e.message;
    ki.unavailable = e.status === 501 ? e.message : '';
    if (e.status !== 501 && kiRunning(ki.doc?.job)) ki.timer = setTimeout(pollKI, 3000);
    if (currentMode() === 'settings') draw();
    return;
  }
  kiSettled(before?.job, ki.doc.job);
  if (kiRunning(ki.doc.job)) ki.timer = setTimeout(pollKI, 700);
  const change = kiChange(before, ki.doc);
  if (currentMode() !== 'settings' || change === 'none') return;
  const line = document.getElementById('ki-progress');
  if (change === 'progress' && line) {
    line.querySelector('span').textContent = kiProgressText(ki.doc.job);
    const bar = line.querySelector('progress');
    if (bar) { bar.max = Number(ki.doc.job.total) || 1; bar.value = Number(ki.doc.job.done) || 0; }
  } else draw();
}

// A job that just ended: done tells the set's size and reads the settings again; a failure its error.
function kiSettled(was, now) {
  if (!kiRunning(was) || kiRunning(now) || !now) return;
  if (now.phase === 'done') {
    const m = (ki.doc.models || []).find((x) => x.id === now.model);
    toast(T('The picture set is made: {mb} MB.', { mb: mbOf(m?.size) }));
    rereadSettings();
  } else if (now.phase === 'failed') toast(String(now.error || ''), true);
}

async function rereadSettings() {
  await Promise.all(['sp', 'mp'].map((f) => sv.load(f, true).catch(() => {})));
  if (currentMode() === 'settings') draw();
}

async function kiAct(act, m) {
  if (act === 'delete') {
    const ok = await dialog(T('Delete the picture set of {name}?', { name: m.name }), T('It can be made again later.'), { ok: T('Delete'), danger: true });
    if (!ok) return;
  }
  const route = { make: 'make', use: 'use', unuse: 'use', delete: 'delete', cancel: 'cancel', link: 'link' }[act];
  ki.busy = m.id;
  draw();
  try {
    ki.doc = await api('POST', '/api/ki/' + route, { model: act === 'unuse' ? '' : m.id });
    ki.error = '';
    if (act === 'use' || act === 'unuse' || act === 'delete') await rereadSettings();
    if (kiRunning(ki.doc.job)) { clearTimeout(ki.timer); ki.timer = setTimeout(pollKI, 700); }
  } catch (e) { toast(e.message, true); } finally { ki.busy = ''; draw(); }
}

function aiCard() {
  const doc = ki.doc;
  const models = doc?.models || [];
  const job = doc?.job;
  const used = models.some((m) => m.used);
  const filter = sv.value('sp', 'display', 'filter');
  const rows = models.map((m) => {
    const running = kiRunning(job) && job.model === m.id;
    return h('div.ki-model', { dataset: { model: m.id } },
      h('div.row', {}, h('span', {}, h('strong', {}, m.name || m.id), ' ', h('small.dim', {}, [m.author, m.licence].filter(Boolean).join(' · '))),
        h('span.tag' + (m.used ? '.ok' : ''), { dataset: { state: m.used ? 'used' : m.state } }, kiStateText(m))),
      m.link ? h('button.link', { type: 'button', onclick: () => kiAct('link', m) }, T('About the model')) : null,
      running ? h('div.ki-progress', { id: 'ki-progress' }, h('progress', { max: Number(job.total) || 1, value: Number(job.done) || 0 }), h('span', {}, kiProgressText(job))) : null,
      h('div.ki-buttons', {}, kiButtons(m, doc).map(([act, label]) => h('button.btn.small' + (act === 'delete' ? '.danger' : act === 'make' || act === 'use' ? '.primary' : ''), {
        type: 'button', dataset: { ki: act }, disabled: !!ki.busy || (!running && kiRunning(job)) || (doc && doc.supported === false && act === 'make'),
        onclick: () => kiAct(act, m) }, label))));
  });
  return h('section.card', { dataset: { card: 'ki' } }, h('h2', {}, T('AI upscaling')),
    ki.unavailable ? h('p.dim', {}, ki.unavailable) : null, ki.error ? h('p.err', {}, ki.error) : null,
    doc && doc.supported === false ? h('p.note', { id: 'ki-unsupported' }, T('AI upscaling runs on Windows (x64), macOS (Apple silicon) and Linux (x64) only.')) : null,
    doc && doc.supported !== false && models.some((m) => m.set_up === false) ? h('p.note', { id: 'ki-not-set-up' }, T('The downloads are not set up in this build.')) : null,
    used && filter !== 'hr-pixel' ? h('p.note.slide', { id: 'ki-filter-note' }, T('A picture set is in use; it shows only with the filter hr-pixel.'), ' ',
      h('button.btn.small', { type: 'button', onclick: () => putBoth('display', 'filter', 'hr-pixel') }, T('Switch to hr-pixel'))) : null,
    rows.length ? rows : h('p.dim', {}, T('No models.')));
}

function choiceRow(file, sec, key, label, opts) {
  const cur = sv.value(file, sec, key);
  const sel = h('select', { dataset: { key: `${sec}.${key}` }, 'aria-label': say(label) });
  for (const [v, l] of opts) sel.append(h('option', { value: v, selected: v === cur }, l));
  sel.addEventListener('change', () => putBoth(sec, key, sel.value));
  return h('label.row', {}, h('span', {}, say(label)), sel);
}

// Display and sound go to both files; the server copies the shared keys over (the mouse stays the player's).
function putBoth(sec, key, value) { return sv.put('sp', [[sec, key, value]]); }

// The rows of the schema that a card takes: yes/no, a choice of words, or a whole number in a short range.
function cardRows(groups, yn) {
  return schemaRows(groups).map((r) => {
    let opts = yn;
    if (r.kind === 'choice') opts = r.opts.map((v) => [v, v]);
    else if (r.kind === 'int') opts = Array.from({ length: r.opts[2] - r.opts[1] + 1 }, (_, i) => [String(r.opts[1] + i), String(r.opts[1] + i)]);
    else if (r.kind === 'bool' && !r.opts.includes('yes')) opts = [['on', T('on')], ['off', T('off')]];
    return choiceRow('sp', r.section, r.key, r.label, opts);
  });
}

function drawSettings(work) {
  if (!sv.docs.sp) {
    work.replaceChildren(h('p.dim', {}, T('Reading the settings ...')));
    sv.load('sp').then(() => { if (currentMode() === 'settings') draw(); }, (e) => toast(e.message, true));
    return;
  }
  if (sv.value('sp', 'display', 'filter') === 'hr' && !sv.hrDone) {
    sv.hrDone = true;
    putBoth('display', 'filter', 'hr-pixel');
  }
  if (!ki.asked) { ki.asked = true; pollKI(); }
  const yn = [['no', T('no')], ['yes', T('yes')]];
  const scales = Array.from({ length: 8 }, (_, i) => [String(i + 1), T('{n} x 320 x 240 ({w} x {h} pixels)', { n: i + 1, w: 320 * (i + 1), h: 240 * (i + 1) })]);
  const display = h('section.card', { dataset: { card: 'display' } }, h('h2', {}, T('Display')),
    choiceRow('sp', 'display', 'fullscreen', N('Fullscreen'), yn),
    choiceRow('sp', 'display', 'scale', N('Window size'), scales),
    choiceRow('sp', 'display', 'aspect', N('Aspect'), [['4:3', '4:3'], ['square', T('square')], ['stretch', T('stretch')]]),
    choiceRow('sp', 'display', 'filter', N('Filter'), [['sharp', T('sharp')], ['nearest', T('nearest')], ['linear', T('linear')], ['mmpx', 'mmpx'], ['hr-pixel', 'hr-pixel']]),
    choiceRow('sp', 'display', 'integer', N('Whole-number scaling'), yn), ...cardRows(['display'], yn));
  const sound = h('section.card', { dataset: { card: 'sound' } }, h('h2', {}, T('Sound and input')),
    choiceRow('sp', 'sound', 'sound', N('Sound'), [['on', T('on')], ['off', T('off')]]),
    choiceRow('sp', 'input', 'mouse', N('Mouse'), [['captured', T('captured')], ['free', T('free')], ['system', T('system')]]),
    choiceRow('sp', 'input', 'tv_back', N('TV monitor = back'), yn), ...cardRows(['sound', 'input'], yn),
    h('p.note', { id: 'mouse-note' }, T('In a network game the mouse is always System.')));
  work.replaceChildren(h('div.settings', {}, h('p.dim', {}, T('Each change is written at once and counts from the next start.')), h('div.cards', {}, display, aiCard(), sound)));
}

// The launcher's test drives the Settings page too.
registerMode('settings', { label: 'Settings', route: '#settings', draw: drawSettings, testedBy: 'launcher' });

onUiLang(() => { play.packsInfo = {}; });

// ---- the launcher's self-test (also run by the player's) ----

const fire = (el, type = 'change') => el && el.dispatchEvent(new Event(type, { bubbles: true }));
function setField(el, value) { if (el) { el.value = value; fire(el); } }
async function fileValue(t, file, sec, key) {
  const doc = await api('GET', '/api/settings?test=1' + (file === 'mp' ? '&mp=1' : ''));
  return doc.values?.[sec]?.[key] ?? '';
}
async function confirmDialog(t) {
  const ok = await t.until(() => t.q('#overlay:not([hidden]) .dialog .btn.primary, #overlay:not([hidden]) .dialog .btn.danger'));
  const text = t.text('#overlay .dialog');
  ok?.click();
  return text;
}

registerTest('launcher', async (t) => {
  const packsBefore = [...st.packs];
  sv.test = true;
  sv.docs = {};
  try {
    // 1. Settings: eight settings and the AI card; display and sound to both files, the mouse only to the player's.
    await t.go('#settings');
    await t.until(() => t.qa('.settings select').length === 8, 15000);
    t.eq(t.qa('.settings select').length, 8, T('Settings: eight settings'));
    t.ok(!!t.q('[data-card="ki"]'), T('Settings: the AI card'));
    const old = { filter: sv.value('sp', 'display', 'filter'), scale: sv.value('sp', 'display', 'scale'), sound: sv.value('sp', 'sound', 'sound'), mouse: sv.value('sp', 'input', 'mouse') };
    for (const [key, v] of [['display.filter', 'mmpx'], ['display.scale', '4'], ['sound.sound', 'off'], ['input.mouse', 'free']]) {
      const [sec, k] = key.split('.');
      setField(t.q(`select[data-key="${key}"]`), v);
      await t.until(() => sv.value('sp', sec, k) === v);
    }
    t.ok(await fileValue(t, 'mp', 'display', 'filter') === 'mmpx' && await fileValue(t, 'mp', 'display', 'scale') === '4' && await fileValue(t, 'mp', 'sound', 'sound') === 'off',
      T('Settings: filter, scale and sound in both files'));
    t.ok(await fileValue(t, 'sp', 'input', 'mouse') === 'free' && await fileValue(t, 'mp', 'input', 'mouse') === 'system' && !!t.q('#mouse-note'),
      T('Settings: the mouse only in the player\'s file'));
    await sv.put('sp', [['display', 'filter', old.filter], ['display', 'scale', old.scale], ['sound', 'sound', old.sound], ['input', 'mouse', old.mouse]]);

    // 2. Play: the safe with its ten tapes where the game draws them.
    st.log.length = 0;
    forgetSafe();
    keepPacks([]);
    setTabState('launcher', '');
    await t.go('#launcher');
    await t.until(() => t.qa('.tape').length === 10, 15000);
    t.ok((sv.docs.sp?.fixes || []).length > 0 && /selftest-settings\.ini$/.test(sv.docs.sp?.path || ''), T('Play: the test settings and the engine\'s fixes'));
    t.ok(t.q('.play')?.firstElementChild?.classList.contains('start') && !t.q('.log') && !t.q('.drawer'), T('Play: the start on top, no messages, the tabs shut'));
    const safe = t.q('.safe').getBoundingClientRect();
    const at = (i) => { const r = t.qa('.tape')[i].getBoundingClientRect(); return [Math.round(r.left - safe.left), Math.round(r.top - safe.top), Math.round(r.width), Math.round(r.height)].join(','); };
    t.eq(at(0), '128,42,158,16', T('Play: tape 1 at 128, 42 (158 x 16)'));
    t.eq(at(9), '364,178,158,16', T('Play: tape 10 at 364, 178'));
    t.ok(t.qa('.tape').every((b, i) => b.disabled === !play.safe.slots[i].saved), T('Play: unsaved tapes disabled'));

    // 3. Tabs: a head opens its panel, the open head shuts it, the fold button reopens the last.
    t.q('.tab-head[data-tab="rules"]').click();
    await t.until(() => t.q('.drawer[data-tab="rules"]'));
    const ruleKeys = t.qa('.drawer [data-rule]').flatMap((r) => r.dataset.rule.split(','));
    t.eq(ruleKeys.length, 19, T('Tabs: 19 game settings under Rules'));
    t.q('.tab-head[data-tab="rules"]').click();
    await t.until(() => !t.q('.drawer'));
    t.ok(!t.q('.drawer'), T('Tabs: the open head shuts its panel'));
    t.q('.tab-fold').click();
    await t.until(() => t.q('.drawer[data-tab="rules"]'));
    t.ok(!!t.q('.drawer[data-tab="rules"]') && tabState('launcher').last === 'rules', T('Tabs: the fold button reopens the last tab, which is stored'));

    // 4. Fixes.
    t.q('.tab-head[data-tab="fixes"]').click();
    await t.until(() => t.q('.drawer[data-tab="fixes"]'));
    t.q('[data-fixmode="all"]').click();
    await t.until(() => sv.value('sp', 'game', 'fixes') === 'all' && sv.value('sp', 'game', 'classic') === 'no');
    t.ok(t.qa('.fix input').every((c) => c.checked), T('Fixes: all on'));
    t.q('[data-fixmode="own"]').click();
    await t.pause(300);
    t.eq(await fileValue(t, 'sp', 'game', 'fixes'), 'all', T('Fixes: own choice keeps the file at all'));
    const first = t.q('.fix input');
    const firstName = first.closest('.fix').dataset.fix;
    first.click();
    await t.until(() => sv.value('sp', 'game', 'fixes') !== 'all');
    const list = sv.value('sp', 'game', 'fixes');
    t.ok(!list.split(',').includes(firstName) && list.split(',').length === sv.docs.sp.fixes.length - 1 && t.q('.tab-head[data-tab="fixes"]').classList.contains('marked'),
      T('Fixes: one fix off writes the list without it'));
    t.q('[data-fixmode="classic"]').click();
    await t.until(() => sv.value('sp', 'game', 'classic') === 'yes');
    t.eq(await fileValue(t, 'sp', 'game', 'fixes'), list, T('Fixes: Classic 1991 keeps the choice'));
    await sv.put('sp', [['game', 'classic', 'no'], ['game', 'fixes', 'all']]);

    // 5. Rules.
    t.q('.tab-head[data-tab="rules"]').click();
    await t.until(() => t.q('.drawer[data-tab="rules"]'));
    const amount = (key) => t.q(`input.amount[data-key="${key}"]`);
    setField(amount('start_money'), uiLang() === 'de' ? '1.500.000' : '1,500,000');
    await t.until(() => sv.value('sp', 'game', 'start_money') === '1500000');
    t.ok(sv.value('sp', 'game', 'start_money') === '1500000' && t.q('[data-rule="start_money"]').classList.contains('changed'), T('Rules: start money written and marked'));
    t.q('[data-rule="start_money"] .reset').click();
    await t.until(() => sv.value('sp', 'game', 'start_money') === sv.def('game', 'start_money'));
    t.eq(sv.value('sp', 'game', 'start_money'), sv.def('game', 'start_money'), T('Rules: start money reset'));
    setField(amount('credit_line'), '800000');
    await t.until(() => sv.value('sp', 'game', 'credit_line') === '800000');
    setField(amount('credit_line'), '750000');
    await t.pause(300);
    t.ok(sv.value('sp', 'game', 'credit_line') === '800000' && amount('credit_line').value === money(800000), T('Rules: a credit line off its steps of 100,000 is refused'));
    t.q('input[data-key="credit_original"]').click();
    await t.until(() => sv.value('sp', 'game', 'credit_line') === 'original');
    t.ok(amount('credit_line').disabled && amount('credit_line').value === money(300000), T('Rules: Original 1991 shows 300,000, locked'));
    t.q('.credit .link').click();
    await t.until(() => t.q('.drawer[data-tab="fixes"]'));
    const repay = t.q('.fix[data-fix="credit-repay"] input');
    t.ok(!repay || (repay.disabled && !repay.checked), T('Rules: Original 1991 holds credit-repay off and locked'));
    t.q('.tab-head[data-tab="rules"]').click();
    await t.until(() => t.q('.drawer[data-tab="rules"]'));
    t.q('input[data-key="credit_original"]').click();
    await t.until(() => sv.value('sp', 'game', 'credit_line') === '800000');
    t.eq(sv.value('sp', 'game', 'credit_line'), '800000', T('Rules: leaving Original 1991 restores the amount from before'));
    setField(amount('terror_damage'), '0');
    await t.until(() => sv.value('sp', 'game', 'terror_damage') === '0');
    setField(amount('rudar_culture'), '250000');
    await t.until(() => sv.value('sp', 'game', 'rudar_culture') === '250000');
    t.q('.seg-btn[data-key="fourth_speed"][data-value="yes"]').click();
    await t.until(() => sv.value('sp', 'game', 'fourth_speed') === 'yes');
    t.q('.seg-btn[data-key="ai_improve"][data-value="strong"]').click();
    await t.until(() => sv.value('sp', 'game', 'ai_improve') === 'strong');
    for (const [k, v] of [['ad_offers', '12'], ['film_offers', '15'], ['auction_lots', '20']]) {
      setField(t.q(`select[data-key="${k}"]`), v);
      await t.until(() => sv.value('sp', 'game', k) === v);
    }
    t.eq(changedRules('sp').length, 8, T('Rules: eight rules changed'));
    await sv.put('sp', [['game', 'classic', 'no'], ['game', 'fixes', 'none']]);
    t.q('[data-act="rules-default"]').click();
    await t.until(() => changedRules('sp').length === 0);
    t.ok(changedRules('sp').length === 0 && sv.value('sp', 'game', 'fixes') === 'none', T('Rules: All to default resets the rules but not the fixes'));
    await sv.put('sp', [['game', 'fixes', 'all']]);
    setTabState('launcher', '');

    // 6. Start: the pack "selftest" on the unchanged game.
    let made = (st.mods = await api('GET', '/api/mods')).some((m) => m.name === 'selftest');
    if (!made) {
      try { await api('POST', '/api/mods', { name: 'selftest', title: 'self-test' }); made = true; } catch (e) { t.ok(false, T('Start: the pack selftest cannot be made: {why}', { why: e.message })); }
      st.mods = await api('GET', '/api/mods');
    }
    if (made) {
      keepPacks(['selftest']);
      forgetSafe();
      draw();
      await t.until(() => t.text('#play-command').endsWith('--mod selftest'), 15000);
      t.ok(t.text('#play-command').endsWith('--mod selftest'), T('Start: the command with --mod selftest'));
      await t.until(() => t.q('#new-game'), 15000);
      t.q('#new-game').click();
      await t.until(() => st.log.some((m) => m.key === 'Would start: {cmd}'), 15000);
      t.ok(st.log.some((m) => m.key === 'Would start: {cmd}') && !!t.q('.log'), T('Start: a dry new game with its messages under the start'));

      // 7. Safe: test saves, deleting a tape and the whole safe.
      for (const [slot, day, name] of [[3, 4, 'Three'], [8, 9, 'Eight']]) await api('POST', '/api/saves/testsave', { mod: 'selftest', slot, name, day, rules: '' });
      await readSafe(true);
      draw();
      await t.until(() => play.picked === 8);
      t.ok(play.picked === 8 && t.text('[data-fact="day"]').includes('9'), T('Safe: the newest tape picked shows its day and clock'));
      t.q('[data-act="delete-tape"]').click();
      const asked = await confirmDialog(t);
      await t.until(() => play.safe && !play.safe.slots[7].saved);
      t.ok(asked.includes('8') && !play.safe.slots[7].saved && play.picked === 3, T('Safe: tape 8 deleted, tape 3 picked'));
      await t.until(() => t.q('.rules-line'));
      t.eq(t.text('.rules-line'), T('none on the tape (saved before): the ones set'), T('Safe: a tape without rules'));
      await api('POST', '/api/saves/testsave', { mod: 'selftest', slot: 5, name: 'Five', day: 2, rules: 'fixes=all speed4=0 lots=20' });
      await readSafe(true);
      play.picked = 5;
      draw();
      t.ok(play.safe.slots[4].rules?.auction_lots === '20' && t.text('.rules-line').includes(T('Auction lots')), T('Safe: the tape\'s auction lots 20 shown as not set'));
      t.q('#continue').click();
      await t.until(() => play.lastStart && / --load-slot 5$/.test(play.lastStart.cmd), 15000);
      t.ok(/ --load-slot 5$/.test(play.lastStart?.cmd || ''), T('Safe: a dry Continue ends in --load-slot 5'));
      t.q('[data-tab="packs"].tab-head').click();
      await t.until(() => t.q('[data-act="delete-safe"]'));
      t.q('[data-act="delete-safe"]').click();
      const asked2 = await confirmDialog(t);
      await t.until(() => play.safe && !play.safe.built, 15000);
      t.ok(asked2.includes('Three') && asked2.includes('build/') && !play.safe.built && !play.safe.slots.some((s) => s.saved && s.name.trim()) && !play.picked,
        T('Safe: the whole safe deleted'));
      setTabState('launcher', '');
    }

    // 8. Several packs.
    const other = st.mods.find((m) => m.name !== 'selftest' && !m.error && !m.complete);
    if (!other || !made) {
      t.ok(true, T('Packs: several packs not checked (no second readable pack)'));
    } else {
      setTabState('launcher', 'packs');
      draw();
      const rowsBefore = t.qa('.pack').map((r) => r.dataset.pack).join(',');
      t.q(`.pack[data-pack="${other.name}"] input`).click();
      await t.until(() => st.packs.length === 2 && t.q(`.pack[data-pack="${other.name}"] .arrow`));
      t.eq(t.qa('.pack').map((r) => r.dataset.pack).join(','), rowsBefore, T('Packs: switching a pack on keeps the rows'));
      t.q(`.pack[data-pack="${other.name}"] .arrow`).click();
      await t.until(() => st.packs[0] === other.name);
      t.q('#new-game').click();
      await t.until(() => play.lastStart && play.lastStart.cmd.includes(`${other.name}+selftest`), 15000);
      t.ok(play.lastStart.cmd.includes(`${other.name}+selftest`) && localStorage.getItem('zorbel-editor-launch-packs') === JSON.stringify([other.name, 'selftest']), T('Packs: the arrow moves it earlier in the play order'));
      t.q('[data-act="only-original"]').click();
      await t.until(() => st.packs.length === 0);
      t.eq(st.packs.length, 0, T('Packs: only the original'));
      setTabState('launcher', '');
    }
  } finally {
    keepPacks(packsBefore);
    sv.test = false;
    sv.docs = {};
    forgetSafe();
  }
});
