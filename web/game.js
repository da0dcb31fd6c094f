// The game's side of the pages that every mode shares: the page state, the element builder, the request
// function, money as the game writes it and the three stations.
import { T, N, numFmt, uiLang } from './i18n.js';

// The page state; the editor's fields join it when the editor is loaded.
export const st = { meta: null, mods: [], packs: [], mode: '', log: [] };

// Station 1 is the player's; 2 and 3 carry names of our own, the same in both languages.
export const STATIONS = [
  { id: 1, name: 'Zorbel TV', colour: '#d42a20' },
  { id: 2, name: 'Kanal Kestrel', colour: '#2a7bd4' },
  { id: 3, name: 'Orbis 3', colour: '#3aa655' },
];

// h('div.a.b', {onclick, title, ...}, children...): an element; strings become text nodes.
export function h(tag, attrs, ...kids) {
  const [name, ...classes] = tag.split('.');
  const el = document.createElement(name || 'div');
  if (classes.length) el.className = classes.join(' ');
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k.startsWith('on')) el.addEventListener(k.slice(2), v);
    else if (k === 'style' && typeof v === 'object') Object.assign(el.style, v);
    else if (k === 'dataset') Object.assign(el.dataset, v);
    else if (k in el && k !== 'list' && k !== 'type' && typeof v !== 'string') el[k] = v;
    else el.setAttribute(k, v === true ? '' : v);
  }
  for (const kid of kids.flat(Infinity)) {
    if (kid === null || kid === undefined || kid === false) continue;
    el.append(kid instanceof Node ? kid : document.createTextNode(String(kid)));
  }
  return el;
}

// One call to the launcher: the interface language in "X-UI-Lang"; {"error"} becomes a thrown Error.
export async function api(method, path, body) {
  const r = await fetch(path, {
    method,
    headers: { 'X-UI-Lang': uiLang(), 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  let v = null;
  try { v = await r.json(); } catch { v = null; }
  if (!r.ok || (v && typeof v === 'object' && !Array.isArray(v) && typeof v.error === 'string' && Object.keys(v).length === 1)) {
    const e = new Error((v && v.error) || `${r.status} ${r.statusText}`);
    e.status = r.status;
    throw e;
  }
  return v;
}

// "$1,500,000" (German "$1.500.000").
export function money(v) { return '$' + numFmt(v); }

export function stationName(n) {
  const s = STATIONS[n - 1];
  return s ? s.name : T('Station {n}', { n });
}

// ---- the game's text: metrics, wrapping, card templates ----

// Spine colours of film genres 0-10 and series genres 0-5.
export const GENRE_COLORS = ['#888', '#e0407a', '#e07a10', '#8a4ad0', '#f0d020', '#305ad0', '#30a040', '#f4f4f4', '#ff8ad8', '#30d0e0', '#909090'];
export const SERIES_COLORS = ['#888', '#f0a040', '#30d0e0', '#c08040', '#305ad0', '#909090'];

const metrics = () => (st.meta && st.meta.metrics) || {};

// A character the font lacks measures as ".".
export function chW(c) {
  const m = metrics();
  return Object.prototype.hasOwnProperty.call(m, c) ? m[c] : (m['.'] || 0);
}

export function textW(text) {
  let w = 0;
  for (const c of String(text)) w += chW(c);
  return w;
}

// The characters without a metric, once each; "~" and "#" before a digit are the templates' own.
export function missingChars(text) {
  const m = metrics();
  const out = [];
  const s = [...String(text)];
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (c === '~' || (c === '#' && /[0-9]/.test(s[i + 1] || ''))) continue;
    if (!Object.prototype.hasOwnProperty.call(m, c) && !out.includes(c)) out.push(c);
  }
  return out;
}

// The game's wrapping: "~" ends a paragraph, words at single spaces, lines filled greedily.
export function wrap(text, width) {
  const lines = [];
  for (const para of String(text).split('~')) {
    let line = '';
    for (const word of para.split(' ')) {
      const cand = line === '' ? word : line + ' ' + word;
      if (textW(cand) > width && line !== '') {
        lines.push(line);
        line = word;
      } else {
        line = cand;
      }
    }
    lines.push(line);
  }
  return lines;
}

// A card template filled: lines of segments, a segment a text or {bar: width, value}.
export function gfmt(template, values) {
  const lines = [[]];
  let cur = lines[0];
  let text = '';
  const flush = () => { if (text !== '') { cur.push(text); text = ''; } };
  let k = 0;
  const s = String(template);
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (c === '~') {
      flush();
      cur = [];
      lines.push(cur);
      continue;
    }
    if (c !== '#') { text += c; continue; }
    let j = i + 1;
    let pad = '';
    if ('0+_'.includes(s[j]) && j < s.length) pad = s[j++];
    let digits = '';
    while (j < s.length && /[0-9]/.test(s[j])) digits += s[j++];
    if (j >= s.length) { text += s.slice(i); break; }
    const type = s[j];
    i = j;
    const v = values[k++];
    if (type === 'f') {
      flush();
      cur.push({ bar: digits ? Number(digits) : 40, value: Number(v) || 0 });
      continue;
    }
    let out = typeof v === 'number' ? String(Math.trunc(v)) : String(v ?? '');
    const w = digits ? Number(digits) : 0;
    if (out.length < w) out = (pad === '0' ? '0' : ' ').repeat(w - out.length) + out;
    text += out;
  }
  flush();
  return lines;
}

// ---- the game's rules ----

const sbyte = (v) => ((Number(v) & 0xff) << 24) >> 24;
const thousands = (v) => Math.trunc((v + 500) / 1000) * 1000;

export function moviePrice(price, quality, topicality) {
  if (!price || (quality & 0xff) === 0) return price;
  return thousands(Math.trunc((price * sbyte(topicality)) / (2 * sbyte(quality))) + Math.trunc(price / 2));
}

// Episode bytes at 3e: quality, topicality, flags (bit 0: produced).
export function seriesPrice(bytes, episodePrice) {
  let t = 0, q = 0, n = 0;
  for (let e = 1; e <= 10; e++) {
    if (!((bytes[3 * e + 2] || 0) & 1)) break;
    q += sbyte(bytes[3 * e] || 0);
    t += sbyte(bytes[3 * e + 1] || 0);
    n++;
  }
  const total = n * episodePrice;
  if (!total || !q) return 0;
  return thousands(Math.trunc((t * total) / (2 * q)) + Math.trunc(total / 2));
}

const s16 = (x) => ((x & 0xffff) << 16) >> 16;
const div16 = (a, b) => s16(Math.trunc(a / b));

// The share in per cent a programme gets alone on air at the hours 18 to 24, in the game's 16-bit
// arithmetic; genre code: film genre 1-10, or 10 + series genre.
export function soloShare(pull, code) {
  const out = [];
  const aud = (st.meta && st.meta.genre_aud) || [];
  for (let hr = 1; hr <= 7; hr++) {
    if (!code) { out.push(0); continue; }
    const a = aud[8 * code + hr] || 0;
    const p = s16(pull);
    let s = pull & 0xffff;
    if (s16(a) < p) s = p === 0 ? 0 : div16(s16(s * a), p);
    s = div16(s16(s * a), 100);
    if (s16(s) === 0) { out.push(0); continue; }
    out.push(div16(s16(s * Math.min(95, s16(s))), s16(s)));
  }
  return out;
}

export const filmSolo = (film) => soloShare(sbyte(film.topicality || 0), film.genre || 0);

// ---- start pools and the entries the game uses by number ----

export const SPECIAL = {
  films: { 29: N('the recurring live football (code uses it by number)'), 187: N('a recurring live broadcast (code uses it by number)'), 58: N('Vizar\'s culture programme (code uses it by number)') },
  screenplays: { 24: N('always offered first (code uses it by number)') },
  news_nodes: { 166: N('a game event (code uses it by number)'), 167: N('a game event (code uses it by number)'), 168: N('a game event (code uses it by number)') },
};

const recs = (doc) => ((doc && doc.records) || []).filter((r) => r && r.id > 0);

// The free entries of a new game's start pools: the marked ones (flags2 bit 4) and the original
// pools (series 18-20, cultural programmes on the market), each without owner and counted once.
export function startCounts(films, series) {
  const free = (list, orig) => new Set(list.filter((r) => !r.owner && ((r.flags2 & 16) || orig(r))).map((r) => r.id)).size;
  return {
    films: free(recs(films), (r) => r.genre === 6 && (r.flags & 32)),
    series: free(recs(series), (r) => r.id >= 18 && r.id <= 20),
  };
}

export function gameChecks(films, series) {
  const c = startCounts(films, series);
  const out = [];
  if (c.films < 9) out.push(T('A new game gives each station 3 films (the marked ones, then cultural programmes on the market): only {n} are free, it would hang with fewer than 9.', { n: c.films }));
  if (c.series < 3) out.push(T('A new game gives each station one series (the marked ones, then series 18-20): only {n} are free, it would hang with fewer than 3.', { n: c.series }));
  return out;
}

// "1-3, 5"
export function numRanges(nums) {
  const out = [];
  for (let i = 0; i < nums.length; i++) {
    let j = i;
    while (j + 1 < nums.length && nums[j + 1] === nums[j] + 1) j++;
    out.push(j > i ? `${nums[i]}-${nums[j]}` : String(nums[i]));
    i = j;
  }
  return out.join(', ');
}

// ---- the office TV family ----

// The sprites (bank, picture, x, y) of the family watching at hour 1-7 a programme of quality q.
export function familyScene(bits, q, code, hour) {
  const sp = [];
  const put = (bank, pic, x, y) => sp.push([bank, pic, x, y]);
  for (let x = 0; x <= 96; x += 8) { put(15, 5, x, 0); put(15, 5, x, 8); put(15, 6, x, 0x32); }
  for (const x of [31, 39, 47, 55, 63]) put(15, 4, x, 0x0e);
  put(15, 2, 0, 0x0e);
  put(15, 3, 0x43, 0x0e);
  const members = [['grandmother', 1], ['father', 0], ['grandfather', 2], ['son', 4], ['child', 3]];
  const childInBed = !!(bits & 8) && hour >= 6;
  const watching = members.filter(([name, bit]) => (bits & (1 << bit)) && !(name === 'child' && hour >= 6)).map(([n]) => n);
  const shown = watching.slice(0, 3);
  let X = shown.includes('father') ? 0x22 : 0x0d;
  for (const m of shown) {
    if (m === 'grandmother') {
      const x = X; X += 0x1a;
      const mood = q > 30 ? (code === 4 ? 6 : code === 5 ? 2 : 3) : q > 20 ? 0 : q > 10 ? 5 : 4;
      put(0xb0, 0, x, 4);
      if (mood !== 0) put(0xb0, (mood === 4 ? 2 : mood === 6 ? 3 : mood) + 3, x + 7, 0x0d);
      put(0xb0, 1, x + 0x0a, 0x10);
    } else if (m === 'father') {
      put(0xb4, 0, 6, 0x12);
      if (hour < 5 || q > 30) {
        put(0xb4, 8, 14, 7);
        if (q > 30) put(0xb4, 12, 14, 0x11);
      } else {
        put(0xb4, 2, 14, 7); put(0xb4, 5, 13, 0x18); put(0xb4, 6, 0x12, 0x2c);
      }
    } else if (m === 'grandfather') {
      const x = X; X += 0x1a;
      put(0xb1, 0, x, 0x0b);
      if ((hour < 4 || q > 5) && q > 7) {
        const mood = q > 30 ? (code === 4 ? 0x0b : 0x0e) : q > 20 ? 9 : q > 10 ? 0x0d : 0x0c;
        put(0xb1, 8, x + 6, 5);
        if (![9, 0x0b, 0x0c].includes(mood)) put(0xb1, mood - 1, x + 6, 8);
      } else if (hour < 4 || q > 5) {
        put(0xb1, 14, x + 6, 5);
      } else {
        put(0xb1, 3, x + 6, 4);
      }
    } else if (m === 'son') {
      const x = X; X += 0x19;
      const mood = q > 30 ? 9 : q > 20 ? 8 : q > 10 ? 5 : q > 5 ? 6 : 7;
      put(0xb2, 0, x, 0);
      put(0xb2, (mood === 6 || mood === 7 ? 5 : mood === 9 ? 8 : mood) - 1, x + 7, 0);
    } else {
      const x = X; X += 0x19;
      const mood = q > 20 ? 0x0d : q > 10 ? 0 : 0x0c;
      put(0xb3, 0, x + 7, 0x0b);
      if (mood !== 0) put(0xb3, mood - 1, x + 7, 0x13);
      put(0xb3, 1, x + 1, 0x23);
      if (q <= 20) put(0xb3, 2, x + 1, 0x18);
      put(0xb3, 7, x + 2, 0x26); put(0xb3, 13, x, 0x0b); put(0xb3, 14, x + 0x10, 0x0b);
      if (q > 20) put(0xb3, 2, x + 1, 0x18);
    }
  }
  put(15, 1, 0x54, 4); put(15, 8, 0, 0); put(15, 9, 0x5e, 0); put(15, 10, 0, 0x33);
  return { sprites: sp, shown, left: watching.slice(3), childInBed };
}

// A screenplay's gaps of one kind joined into one message with their numbers as ranges, in the
// order of first appearance. A need: {kind: '' | 'quality' | 'list' | 'category' | 'req', n, series, msg}.
export function spCompact(needs) {
  const slots = [];
  for (const need of needs) {
    const slot = need.kind ? slots.find((s) => s.kind === need.kind) : null;
    if (slot) slot.nums.push(need.n);
    else slots.push({ kind: need.kind || '', msg: need.msg, nums: [need.n], series: !!need.series });
  }
  return slots.map((s) => {
    if (!s.kind) return s.msg;
    const several = s.nums.length > 1, list = numRanges(s.nums);
    if (s.kind === 'quality') return !s.series ? T('base quality') : several ? T('base quality (episodes {list})', { list }) : T('base quality (episode {list})', { list });
    if (s.kind === 'list') return !s.series ? T('shopping list') : several ? T('shopping list (episodes {list})', { list }) : T('shopping list (episode {list})', { list });
    if (s.kind === 'category') return several ? T('actor category of roles {list}', { list }) : T('actor category of role {list}', { list });
    return several ? T('requirements of roles {list}', { list }) : T('requirements of role {list}', { list });
  });
}
