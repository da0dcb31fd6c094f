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
// extra.ifMatch: sent as "If-Match" (the version a save was made from); extra.got: gets the
// answer's version ("ETag") as got.etag.
export async function api(method, path, body, extra = {}) {
  const headers = { 'X-UI-Lang': uiLang(), 'Content-Type': 'application/json' };
  if (extra.ifMatch) headers['If-Match'] = extra.ifMatch;
  const r = await fetch(path, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (extra.got) extra.got.etag = r.headers?.get('ETag') ?? null;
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

// A station's name as the game shows it (the game's texts, from the meta document), in the game
// texts' language; the built-in name before the game is read.
export function stationName(n) {
  const s = STATIONS[n - 1];
  if (!s) return T('Station {n}', { n });
  const names = st.meta?.stations || {};
  const lang = st.lang || (uiLang() === 'de' ? 'de' : 'en');
  const own = names[lang]?.[n - 1] ?? names.en?.[n - 1] ?? names.de?.[n - 1];
  return own ? String(own) : s.name;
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
    // "0" pads with zeros, "+c" with the character c, "_" with the game's blank (a space here); "+" and
    // "_" also pad a text on its right.
    let pad = ' ', flag = false;
    if (s[j] === '0') { pad = '0'; j++; }
    else if (s[j] === '+' && j + 1 < s.length) { pad = s[j + 1]; flag = true; j += 2; }
    else if (s[j] === '_') { flag = true; j++; }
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
    const w = digits ? Number(digits) : 0;
    if (typeof v !== 'number') {
      // A text is cut at the width, as the game cuts it; only a flagged field pads it.
      let out = String(v ?? '');
      if (flag && !w) out = '';
      else if (w && out.length > w) out = out.slice(0, w);
      else if (flag) out = out + pad.repeat(w - out.length);
      text += out;
      continue;
    }
    // A number's sign comes first and takes one place of the width.
    const n = Math.trunc(v);
    const sign = n < 0 ? '-' : '';
    let out = String(Math.abs(n));
    const room = w - sign.length;
    if (out.length < room) out = pad.repeat(room - out.length) + out;
    text += sign + out;
  }
  flush();
  return lines;
}

// ---- the game's rules ----

const sbyte = (v) => ((Number(v) & 0xff) << 24) >> 24;
const s16 = (x) => ((x & 0xffff) << 16) >> 16;
const div16 = (a, b) => s16(Math.trunc(a / b));
// The game's prices are 32-bit signed: products and sums wrap as they do in the game.
const thousands = (v) => Math.trunc(((v + 500) | 0) / 1000) * 1000;

// Rounded to thousands in every case, so a film without quality costs its list price as the dealer
// shows it.
export function moviePrice(price, quality, topicality) {
  const p = Number(price) | 0, q = sbyte(quality);
  if (p === 0 || q === 0) return thousands(p);
  return thousands((Math.trunc(Math.imul(p, sbyte(topicality)) / (2 * q)) + Math.trunc(p / 2)) | 0);
}

// Episode bytes at 3e: quality, topicality, flags (bit 0: produced); the sums are 16-bit.
export function seriesPrice(bytes, episodePrice) {
  let t = 0, q = 0, n = 0;
  for (let e = 1; e <= 10; e++) {
    if (!((bytes[3 * e + 2] || 0) & 1)) break;
    q = s16(q + sbyte(bytes[3 * e] || 0));
    t = s16(t + sbyte(bytes[3 * e + 1] || 0));
    n++;
  }
  const total = Math.imul(n, Number(episodePrice) | 0);
  if (!total || !q) return 0;
  return thousands((Math.trunc(Math.imul(total, t) / s16(2 * q)) + Math.trunc(total / 2)) | 0);
}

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

// ---- records ----

// The preview language: the one being edited in the other column, else the text language.
export const pl = () => st.plang || st.lang || 'en';

export function records(table) { return recs(st.data && st.data[table]); }
export function recById(table, id) { return records(table).find((r) => r.id === id) || null; }
export function origById(table, id) { return recs(st.orig && st.orig[table]).find((r) => r.id === id) || null; }
// Member order counts: a field set back must restore the original's order too.
export function changed(table, rec) {
  const o = origById(table, rec.id);
  return !o || JSON.stringify(o) !== JSON.stringify(rec);
}

// A text of a record: item i of the language's list, or the single text whatever i.
export function txt(rec, i, lang) {
  const t = rec && rec.text && rec.text[lang];
  if (typeof t === 'string') return t;
  return Array.isArray(t) ? String(t[i] ?? '') : '';
}
export function setTxt(rec, i, lang, value) {
  rec.text ??= {};
  if (typeof rec.text[lang] === 'string' || i === null || i === undefined) { rec.text[lang] = value; return; }
  if (!Array.isArray(rec.text[lang])) rec.text[lang] = [];
  const list = rec.text[lang];
  while (list.length <= i) list.push('');
  list[i] = value;
}

// The bytes no field describes, kept as runs {"0x13": "005b0505"}.
const runKey = (start) => '0x' + start.toString(16).toUpperCase().padStart(2, '0');
export function unkGet(rec, off) {
  for (const [k, hex] of Object.entries((rec && rec.unknown) || {})) {
    const start = parseInt(k, 16), at = off - start;
    if (at >= 0 && 2 * at + 2 <= String(hex).length) return parseInt(String(hex).slice(2 * at, 2 * at + 2), 16);
  }
  return 0;
}
export function unkSet(rec, start, len, off, value) {
  rec.unknown ??= {};
  const key = runKey(start);
  let hex = String(rec.unknown[key] ?? '').padEnd(2 * len, '0');
  const b = (Number(value) & 0xff).toString(16).padStart(2, '0');
  hex = hex.slice(0, 2 * (off - start)) + b + hex.slice(2 * (off - start) + 2);
  rec.unknown[key] = hex;
}

// ---- required fields ----

const blank = (s) => String(s ?? '').trim() === '';
const nz = (v) => Number(v) || 0;
export const ON_MARKET = 0x20, AUCTION = 0x40, POOL = 0x10;

// Whether an entry takes part in the game, so that its gaps count.
function inGame(section, r) {
  if (section === 'films' || section === 'series') {
    if (section === 'films' && SPECIAL.films[r.id]) return false;
    return !!(nz(r.flags) & ON_MARKET) || (nz(r.owner) >= 1 && nz(r.owner) <= 3) || !!(nz(r.flags2) & POOL)
      || (section === 'series' && r.id >= 18 && r.id <= 20);
  }
  if (section === 'ads') return nz(r.fee) !== 0 || nz(r.holder) !== 0;
  if (section === 'screenplays') return !!(nz(r.flags) & 2) || r.id === 24;
  return false;
}

const TEXT_NEEDS = {
  films: [['title', 0, 'English title', 'German title'], ['desc', 1, 'English description', 'German description']],
  series: [['title', 0, 'English title', 'German title'], ['desc', 1, 'English description', 'German description']],
  ads: [['title', 0, 'English advertiser', 'German advertiser'], ['desc', 1, 'English slogan', 'German slogan']],
};
N('English title'); N('German title'); N('English description'); N('German description');
N('English advertiser'); N('German advertiser'); N('English slogan'); N('German slogan');

export const REQUIRED = {
  films: { hint: N('titles, descriptions, price') },
  series: { hint: N('titles, descriptions, episode price') },
  ads: { hint: N('advertiser and slogan in both languages') },
  screenplays: { hint: N('price, descriptions, what it becomes, the shopping lists') },
};

function plainMissing(section, r) {
  const out = [];
  const texts = TEXT_NEEDS[section];
  const order = section === 'ads' ? [['en', 0], ['en', 1], ['de', 0], ['de', 1]] : [['en', 0], ['de', 0], ['en', 1], ['de', 1]];
  for (const [lang, k] of order) {
    const [key, i, en, de] = texts[k];
    if (blank(txt(r, i, lang))) out.push({ key: `${key}-${lang}`, msg: T(lang === 'en' ? en : de) });
  }
  const g = nz(r.genre);
  if (section === 'films') {
    if (g < 1 || g > 10) out.push({ key: 'genre', msg: T('genre') });
    if (nz(r.blocks) < 1) out.push({ key: 'blocks', msg: T('length (at least 1 hour)') });
    if (nz(r.quality) < 1) out.push({ key: 'quality', msg: T('quality (at least 1)') });
    if (nz(r.topicality) < 1 || nz(r.topicality) > nz(r.quality)) out.push({ key: 'topicality', msg: T('topicality (1 up to the quality)') });
    if (nz(r.price) <= 0) out.push({ key: 'price', msg: T('price') });
  } else if (section === 'series') {
    if (g < 1 || g > 5) out.push({ key: 'genre', msg: T('genre') });
    if (nz(r.episodes) < 1 || producedCount(r) < 1) out.push({ key: 'episodes', msg: T('at least one produced episode') });
    if (nz(r.blocks) < 1) out.push({ key: 'blocks', msg: T('episode length (at least 1 hour)') });
    if (nz(r.episode_price) <= 0) out.push({ key: 'episode_price', msg: T('episode price') });
  } else if (section === 'ads') {
    if (nz(r.spots) < 1) out.push({ key: 'spots', msg: T('spots') });
    if (nz(r.days) < 1) out.push({ key: 'days', msg: T('days') });
    const c = nz(r.min_audience_class);
    if (c < 1 || c > 10) out.push({ key: 'min_audience_class', msg: T('minimum audience') });
  }
  return out;
}

// Produced episodes of a series: bit 0 of each episode's third byte.
export function producedCount(r) {
  const q = r.episodes_qtf || [];
  let n = 0;
  for (let e = 1; e <= 10; e++) if (nz(q[3 * e + 2]) & 1) n++;
  return n;
}

function gapsOf(section, r, tables) {
  if (section === 'screenplays') return spMissing(r, tables);
  return plainMissing(section, r);
}

// The gaps of an entry that takes part in the game, less those the original entry has itself;
// screenplay gaps joined by kind. [{key, msg}]
export function missing(section, r) {
  if (!r || !REQUIRED[section] || !inGame(section, r)) return [];
  const tableName = section;
  const o = origById(tableName, r.id);
  const drop = new Set(o ? gapsOf(section, o, (t) => st.orig && st.orig[t]).map((g) => g.key) : []);
  const gaps = gapsOf(section, r, (t) => st.data && st.data[t]).filter((g) => !drop.has(g.key));
  if (section !== 'screenplays') return gaps;
  // One message per kind, in the order of first appearance (as spCompact joins them), with its keys.
  const groups = [];
  for (const g of gaps) {
    const slot = g.kind ? groups.find((x) => x.kind === g.kind) : null;
    if (slot) slot.keys.push(g.key); else groups.push({ kind: g.kind, keys: [g.key] });
  }
  const msgs = spCompact(gaps);
  return groups.map((g, i) => ({ key: g.keys[0], keys: g.keys, msg: msgs[i] }));
}

// ---- screenplays ----

export const SP_RUN = 0x08, SP_RUN_LEN = 0x15e, ROLE_RUN = 0x168, ROLE_RUN_LEN = 0x4b;
const blockAt = (e) => SP_RUN + (e - 1) * 0x23;

export const spIsSeries = (r) => !!(nz(r.flags) & 1);
export function spTarget(r, tables = (t) => st.data && st.data[t]) {
  if (!nz(r.target)) return null;
  return recs(tables(spIsSeries(r) ? 'series' : 'films')).find((x) => x.id === r.target) || null;
}
export function targetTitle(r) {
  const t = spTarget(r);
  if (!t) return '';
  const title = txt(t, 0, pl());
  return spIsSeries(r) ? T('{title} (series)', { title }) : title;
}

// List e (1-10): base quality, length and the entries up to the first item 0.
export function spList(r, e) {
  const b = blockAt(e);
  const items = [];
  for (let k = 1; k <= 10; k++) {
    const item = unkGet(r, b + 1 + 3 * k);
    if (!item) break;
    items.push({ item, weight: unkGet(r, b + 2 + 3 * k), bought: unkGet(r, b + 3 + 3 * k) });
  }
  return { quality: unkGet(r, b), length: unkGet(r, b + 2), items };
}

// Writes list e; past its end item 0, keeping the original's weight and bought bytes where its slot is
// empty too, so that a list set back is the original's bytes again; then the game's key order.
export function spPutList(r, e, list, orig = origById('screenplays', r.id)) {
  const b = blockAt(e);
  const put = (off, v) => unkSet(r, SP_RUN, SP_RUN_LEN, off, v);
  put(b, list.quality);
  for (let k = 1; k <= 10; k++) {
    const it = list.items[k - 1];
    if (it) { put(b + 1 + 3 * k, it.item); put(b + 2 + 3 * k, it.weight); put(b + 3 + 3 * k, it.bought || 0); continue; }
    const keep = orig && !unkGet(orig, b + 1 + 3 * k);
    put(b + 1 + 3 * k, 0);
    put(b + 2 + 3 * k, keep ? unkGet(orig, b + 2 + 3 * k) : 0);
    put(b + 3 + 3 * k, keep ? unkGet(orig, b + 3 + 3 * k) : 0);
  }
  spOrderKeys(r);
}

// "id", "price", "state", "flags", "target", "duration_hours", the nonzero runs of "unknown" by start,
// then the other keys.
export function spOrderKeys(r) {
  const first = ['id', 'price', 'state', 'flags', 'target', 'duration_hours'];
  const copy = { ...r };
  for (const k of Object.keys(r)) delete r[k];
  for (const k of first) if (k in copy) r[k] = copy[k];
  const runs = Object.entries(copy.unknown || {}).filter(([, hex]) => /[^0]/.test(String(hex)))
    .sort((a, b) => parseInt(a[0], 16) - parseInt(b[0], 16));
  if (runs.length) r.unknown = Object.fromEntries(runs);
  for (const [k, v] of Object.entries(copy)) if (!first.includes(k) && k !== 'unknown') r[k] = v;
}

// The lists the game uses: one for a film, one per episode of the target series (at most 10).
export function spEpisodes(r, tables) {
  if (!spIsSeries(r)) return 1;
  const t = spTarget(r, tables);
  return t ? Math.min(10, Math.max(0, nz(t.episodes))) : 0;
}
export function spRoleGet(r, t) {
  const at = ROLE_RUN + 4 * (t - 1);
  return { category: unkGet(r, 0x1a3 + t), req: [0, 1, 2, 3].map((i) => unkGet(r, at + i)) };
}
export function spRoleSet(r, t, { category, req }) {
  const at = ROLE_RUN + 4 * (t - 1);
  if (category !== undefined) unkSet(r, ROLE_RUN, ROLE_RUN_LEN, 0x1a3 + t, category);
  if (req) req.forEach((v, i) => unkSet(r, ROLE_RUN, ROLE_RUN_LEN, at + i, v));
  spOrderKeys(r);
}
// The lists (1-10) that name role t.
export function spRoleUse(r, t) {
  const out = [];
  for (let e = 1; e <= 10; e++) if (spList(r, e).items.some((x) => x.item === t)) out.push(e);
  return out;
}
export function spRoleCount(r) {
  let top = 0;
  for (let t = 1; t <= 15; t++) {
    const role = spRoleGet(r, t);
    if (role.category || role.req.some(Boolean) || !blank(txt(r, t, 'en')) || !blank(txt(r, t, 'de')) || spRoleUse(r, t).length) top = t;
  }
  return top;
}
// Effects and sets named more than once in one list: [{item, n}].
export function spDupes(list) {
  const counts = new Map();
  for (const x of list.items) if (x.item > 15) counts.set(x.item, (counts.get(x.item) || 0) + 1);
  return [...counts].filter(([, n]) => n > 1).map(([item, n]) => ({ item, n }));
}
export const spSets = (list) => list.items.filter((x) => x.item >= 17).length;
export function spItemName(item, r) {
  if (item <= 15) {
    const name = r ? txt(r, item, pl()) : '';
    if (!blank(name)) return T('role {n}: {name}', { n: item, name });
    const c = r ? spRoleGet(r, item).category : 0;
    const cat = c >= 1 && c <= 7 ? ((st.strings && st.strings[pl()]) || [])[145 + c] || '-' : '-';
    return T('role {n}: {name}', { n: item, name: cat });
  }
  const s = (st.strings && st.strings[pl()]) || [];
  return s[192 + item] || T('item {n}', { n: item });
}

// A screenplay's gaps as needs for spCompact.
export function spMissing(r, tables = (t) => st.data && st.data[t]) {
  const out = [];
  const need = (key, msg, kind = '', n = 0, series = false) => out.push({ key, msg, kind, n, series });
  if (nz(r.price) <= 0) need('price', T('price'));
  if (blank(txt(r, 0, 'en'))) need('desc-en', T('English description'));
  if (blank(txt(r, 0, 'de'))) need('desc-de', T('German description'));
  const series = spIsSeries(r);
  const t = spTarget(r, tables);
  if (!t) { need('target', T('the programme it becomes')); return out; }
  const id = t.id;
  if (blank(txt(t, 0, 'en'))) need('target-title-en', series ? T('English title of series {id}', { id }) : T('English title of film {id}', { id }));
  if (blank(txt(t, 0, 'de'))) need('target-title-de', series ? T('German title of series {id}', { id }) : T('German title of film {id}', { id }));
  if (nz(t.blocks) < 1) need('target-blocks', series ? T('episode length of series {id}', { id }) : T('length of film {id}', { id }));
  if (series && nz(t.episodes) < 1) need('target-episodes', T('episodes of series {id}', { id }));
  const lists = spEpisodes(r, tables);
  const roles = new Set();
  for (let e = 1; e <= lists; e++) {
    const l = spList(r, e);
    if (l.quality < 1) need(`ep${e}-quality`, '', 'quality', e, series);
    if (!l.items.length) need(`ep${e}-list`, '', 'list', e, series);
    for (const x of l.items) if (x.item <= 15) roles.add(x.item);
  }
  if (lists >= 1 && spSets(spList(r, 1)) > 3) need('ep1-sets', T('at most 3 sets in the first list (a studio holds 3)'));
  for (const role of [...roles].sort((a, b) => a - b)) {
    const g = spRoleGet(r, role);
    if (g.category < 1 || g.category > 7) need(`role${role}-category`, '', 'category', role);
    if (!g.req[0] && !g.req[2] && !g.req[3]) need(`role${role}-req`, '', 'req', role);
  }
  return out;
}

// ---- cards ----

export const CARD_W = 141, CARD_X = 7, CARD_TEXT_W = 127, ROW_H = 8;
export const CARD = { red: '#de2424', grey: '#818181', band: '#b2b2b2', black: '#000', blue: '#a1daf2' };

const tpl = (n) => { const c = st.meta && st.meta.card; const l = c && (c[pl()] || c.en); return (l && l[String(n)]) || ''; };
const genreName = (kind, g) => { const l = st.meta && st.meta[kind] && st.meta[kind][pl()]; return (l && l[g - 1]) || '?'; };
const row = (bg, segs, edit, extra = {}) => ({ bg, segs: typeof segs === 'string' ? [segs] : segs, edit, ...extra });
const tplRows = (n, values, edit, bg = CARD.grey) => gfmt(tpl(n), values).map((segs) => row(bg, segs, edit));

function descRows(text, n, edit) {
  const lines = wrap(text, CARD_TEXT_W).slice(0, n);
  while (lines.length < n) lines.push('');
  return lines.map((l) => row(CARD.grey, l, edit));
}

// The date line of a film: live dates, or the topicality in quarters of the quality.
export function filmDateLine(r) {
  const g = nz(r.genre);
  if (g === 8) return ' ';
  if (g === 7) {
    if (!nz(r.live_day)) return ' ';
    const d = nz(r.live_day) - 1;
    const parts = r.id === 29 ? 3 : r.id === 187 ? 5 : 0;
    const part = parts ? gfmt(tpl(415), [0, parts])[0].filter((x) => typeof x === 'string').join('') : ' ';
    if (d >= 2) return gfmt(tpl(416), [d, part]).map((l) => l.filter((x) => typeof x === 'string').join('')).join(' ');
    const day = tpl(d === 0 ? 206 : 207);
    return gfmt(tpl(425), [day, nz(r.live_slot) + 17, part]).map((l) => l.filter((x) => typeof x === 'string').join('')).join(' ');
  }
  const q = nz(r.quality);
  return gfmt(tpl(417), [q ? Math.round((nz(r.topicality) * 40) / q) : 0])[0].filter((x) => typeof x === 'string').join('') || ' ';
}

export function filmRows(r, lang = pl()) {
  const keep = st.plang;
  st.plang = lang;
  try {
    const g = nz(r.genre);
    const rows = [row(CARD.red, txt(r, 0, lang), 'title'), ...descRows(txt(r, 1, lang), 4, 'desc'),
      row(CARD.band, g >= 1 && g <= 10 ? genreName('film_genres', g) : '?', 'genre')];
    const countries = (st.meta && st.meta.countries && st.meta.countries[lang]) || [];
    const b13 = unkGet(r, 0x13), b14 = unkGet(r, 0x14), b15 = unkGet(r, 0x15), b16 = unkGet(r, 0x16);
    let about = [];
    if (g === 7) about = [row(CARD.grey, ' ', 'live'), row(CARD.grey, '', 'live'), row(CARD.grey, '', 'live')];
    else if (g === 8) about = tplRows(414, [4 * b13, 4 * b14]).map((x, i) => ({ ...x, edit: ['c13', 'c14'][i] || 'c14' }));
    else {
      let t = tpl(g === 6 ? 413 : 412);
      let year = b14;
      if (b14 >= 100) { year = b14 - 100; t = t.replace('19#', '20#'); }
      about = gfmt(t, [countries[b13] || '', year, 4 * b15, 4 * b16]).map((segs, i) => row(CARD.grey, segs, ['origin', 'c15', 'c16'][i] || 'c16'));
    }
    while (about.length < 3) about.push(row(CARD.grey, '', about.length ? 'c16' : 'origin'));
    rows.push(...about.slice(0, 3));
    const price = gfmt(tpl(418), [nz(r.blocks)])[0];
    rows.push(row(CARD.band, price, 'price', { right: '$ ' + moviePrice(nz(r.price), nz(r.quality), nz(r.topicality)) }));
    rows.push(row(CARD.grey, filmDateLine(r), g === 7 ? 'live' : 'topicality'));
    if (nz(r.flags2) & 8) rows.push(...tplRows(419, [], 'rating', CARD.red));
    return rows;
  } finally { st.plang = keep; }
}

export function seriesRows(r, lang = pl(), episode = 0) {
  const keep = st.plang;
  st.plang = lang;
  try {
    const g = nz(r.genre);
    const rows = [row(CARD.red, txt(r, 0, lang), 'title'), ...descRows(txt(r, 1, lang), 3, 'desc'),
      row(CARD.band, g >= 1 && g <= 5 ? genreName('series_genres', g) : '?', 'genre')];
    rows.push(...tplRows(376, [4 * nz(r.critics), 4 * nz(r.press)]).map((x, i) => ({ ...x, edit: i ? 'press' : 'critics' })));
    const ep = episode || Math.max(1, nz(r.next_episode));
    const lines = gfmt(tpl(377), [nz(r.episodes), nz(r.blocks), ep, txt(r, 1 + ep, lang)]);
    lines.forEach((segs, i) => rows.push(i === 0
      ? row(CARD.band, segs, 'price', { right: '$ ' + seriesPrice(r.episodes_qtf || [], nz(r.episode_price)) })
      : row(CARD.grey, segs, 'episode')));
    return rows;
  } finally { st.plang = keep; }
}

// A genre code of an ad's condition: film genre |c| up to 10, else series genre |c| - 10.
export function codeName(c, lang = pl()) {
  const a = Math.abs(c);
  const l = st.meta && st.meta[a <= 10 ? 'film_genres' : 'series_genres'];
  return (l && l[lang] && l[lang][(a <= 10 ? a : a - 10) - 1]) || '?';
}

export function adRuleText(r, lang = pl()) {
  const codes = (r.genre_rule || []).filter((c) => nz(c) !== 0);
  const keep = st.plang;
  st.plang = lang;
  try {
    const flat = (lines) => lines.map((l) => l.filter((x) => typeof x === 'string').join('')).join('~');
    if (!codes.length) return flat(gfmt(tpl(79), []));
    const names = codes.map((c) => codeName(c, lang));
    if (codes[0] < 0) return flat(gfmt(tpl(77), [names.join(' ')]));
    const or = gfmt(tpl(80), [])[0].filter((x) => typeof x === 'string').join('') || ' or ';
    return flat(gfmt(tpl(78), [names.join(or)]));
  } finally { st.plang = keep; }
}

export function adRows(r, lang = pl()) {
  const keep = st.plang;
  st.plang = lang;
  try {
    const rows = [row(CARD.red, txt(r, 0, lang), 'title'), ...wrap(txt(r, 1, lang), CARD_TEXT_W).map((l) => row(CARD.grey, l, 'desc'))];
    const cls = (st.meta && st.meta.audience_classes) || [];
    const c = nz(r.min_audience_class);
    let aud = c >= 1 && c <= cls.length ? String(cls[c - 1]) : '?';
    if (lang === 'de') aud = aud.replace('.', ',');
    rows.push(...tplRows(382, [nz(r.fee), nz(r.penalty), aud], 'fee', CARD.band).map((x, i) => ({ ...x, edit: ['fee', 'penalty', 'audience'][i] || 'audience' })));
    rows.push(...tplRows(385, [nz(r.spots), nz(r.days)], 'spots'));
    for (const l of wrap(adRuleText(r, lang), CARD_TEXT_W)) rows.push(row(CARD.grey, l, 'rule'));
    return rows;
  } finally { st.plang = keep; }
}

// A row as text for comparing two cards.
export function rowText(r) {
  const segs = r.segs.map((x) => (typeof x === 'string' ? x : `[${Math.round(x.value)}]`)).join('');
  return `${segs}|${r.right || ''}|${r.bg || ''}`;
}

// ---- drawing: glyphs, cards, the monitor and the family (needs a page) ----

const images = new Map();  // address -> Promise of an image, or null when it failed
export function loadImg(src) {
  if (!images.has(src)) {
    images.set(src, new Promise((done) => {
      const img = new Image();
      img.onload = () => done(img);
      img.onerror = () => done(null);
      img.src = src;
    }));
  }
  return images.get(src);
}
const spriteSrc = (bank, pic) => `/api/sprite/${bank}/${pic}.png`;
export const pictureSrc = (bank) => `/api/picture/${bank}.png`;

// The font's glyph pictures from bank 3: only those a character names (the others are never
// drawn, and a number past the bank's last picture would be a failing request), by glyph number.
export async function loadGlyphs() {
  const g = (st.meta && st.meta.glyphs) || {};
  const top = Math.max(-1, ...Object.values(g));
  const named = new Set(Object.values(g));
  const list = await Promise.all(Array.from({ length: top + 1 }, (_, i) => (named.has(i) ? loadImg(spriteSrc(3, i)) : null)));
  st.glyphs = list;
  st.tinted = new Map();
}

// A glyph in one colour: its alpha kept, every colour replaced.
export function glyph(n, colour) {
  const key = n + colour;
  st.tinted ??= new Map();
  if (st.tinted.has(key)) return st.tinted.get(key);
  const img = st.glyphs && st.glyphs[n];
  let out = null;
  if (img) {
    out = document.createElement('canvas');
    out.width = img.width; out.height = img.height;
    const c = out.getContext('2d');
    c.drawImage(img, 0, 0);
    c.globalCompositeOperation = 'source-in';
    c.fillStyle = colour;
    c.fillRect(0, 0, out.width, out.height);
  }
  st.tinted.set(key, out);
  return out;
}

export function drawText(ctx, text, x, y, colour) {
  const g = (st.meta && st.meta.glyphs) || {}, m = (st.meta && st.meta.metrics) || {};
  const has = (o, c) => Object.prototype.hasOwnProperty.call(o, c);
  for (const c of String(text)) {
    if (c !== ' ') {
      // A character with a width but no glyph (its picture lies past the font's bank) leaves no ink;
      // one the font does not map is drawn as ".".
      const n = has(g, c) ? g[c] : has(m, c) ? undefined : g['.'];
      const img = n === undefined ? null : glyph(n, colour);
      if (img) ctx.drawImage(img, x, y);
    }
    x += chW(c);
  }
  return x;
}

// A canvas of the game's pixels, shown scaled without smoothing.
function pixelCanvas(canvas, w, hh, scale) {
  canvas.width = w;
  canvas.height = hh;
  canvas.style.width = w * scale + 'px';
  canvas.style.height = hh * scale + 'px';
  canvas.style.imageRendering = 'pixelated';
  const ctx = canvas.getContext('2d');
  ctx.imageSmoothingEnabled = false;
  return ctx;
}

export function drawCard(canvas, rows, scale = st.cardScale || 3) {
  const ctx = pixelCanvas(canvas, CARD_W, ROW_H * rows.length + 4, scale);
  const box = (c, x, y, w, hh) => { ctx.fillStyle = c; ctx.fillRect(x, y, w, hh); };
  box(CARD.black, 0, 0, canvas.width, canvas.height);
  let y = 1;
  for (const r of rows) {
    box(r.bg || CARD.grey, 1, y, 139, ROW_H);
    let x = CARD_X;
    for (const s of r.segs) {
      if (typeof s === 'string') { x = drawText(ctx, s, x, y, r.colour || CARD.black); continue; }
      const w = s.bar, v = Math.max(0, Math.min(w - 1, Math.round(s.value)));
      box(CARD.black, x, y + 1, w + 1, 5);
      box(CARD.blue, x + 1, y + 2, w - 1, 3);
      box(CARD.red, x + 1, y + 2, v, 3);
      for (let t = 10; t < w; t += 10) box(CARD.black, x + t, y + 4, 1, 1);
      box(CARD.black, x + Math.trunc(w / 2), y + 3, 1, 2);
      x += w + 4;
    }
    if (r.right) drawText(ctx, r.right, CARD_W - 5 - textW(r.right), y, CARD.black);
    y += ROW_H;
  }
  box(CARD.black, 0, y, CARD_W, 1);
}

// The office monitor with picture p; a drawing overtaken by a newer one for the canvas is dropped.
export async function drawMonitor(canvas, p, scale = 2) {
  const ticket = (canvas.monitorTicket = (canvas.monitorTicket || 0) + 1);
  const [frame, pic, logo] = await Promise.all([loadImg(spriteSrc(9, 0)), loadImg(pictureSrc(p)), loadImg(spriteSrc(15, 0))]);
  if (ticket !== canvas.monitorTicket) return false;
  const ctx = pixelCanvas(canvas, 116, 77, scale);
  ctx.clearRect(0, 0, 116, 77);
  if (frame) ctx.drawImage(frame, 0, 0);
  if (pic) ctx.drawImage(pic, 8, 2);
  if (logo) ctx.drawImage(logo, 13, 7);
  return true;
}

export async function drawFamily(canvas, scene, scale = 2) {
  const ticket = (canvas.familyTicket = (canvas.familyTicket || 0) + 1);
  const imgs = await Promise.all(scene.sprites.map(([b, p]) => loadImg(spriteSrc(b, p))));
  if (ticket !== canvas.familyTicket) return false;
  const ctx = pixelCanvas(canvas, 104, 58, scale);
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, 104, 58);
  scene.sprites.forEach(([, , x, y], i) => { if (imgs[i]) ctx.drawImage(imgs[i], x, y); });
  return true;
}

// What the family reacts to: a film's signed topicality and genre, a series' next episode's topicality.
export function familyInput(table, r) {
  if (table === 'series') {
    const ep = Math.max(1, nz(r.next_episode));
    return { q: sbyte((r.episodes_qtf || [])[3 * ep + 1] || 0), code: nz(r.genre) ? 10 + nz(r.genre) : 0 };
  }
  return { q: sbyte(r.topicality || 0), code: nz(r.genre) };
}
export const seriesSolo = (s) => soloShare(sbyte((s.episodes_qtf || [])[4] || 0), nz(s.genre) ? 10 + nz(s.genre) : 0);

// ---- news ----

// The template whose story reaches the node from its start along the successors.
export function newsTemplateOf(id) {
  const nodes = new Map(records('news_nodes').map((n) => [n.id, n]));
  for (const t of records('news_templates')) {
    const seen = new Set();
    const todo = [t.start_node];
    while (todo.length) {
      const x = todo.shift();
      if (!x || x === 9999 || seen.has(x) || !nodes.has(x)) continue;
      if (x === id) return t;
      seen.add(x);
      todo.push(...(nodes.get(x).successors || []));
    }
  }
  return null;
}

// "#n" filled with phrase v of the topic of part n of the node's story.
export function newsHeadline(node, lang, variants = {}) {
  const t = newsTemplateOf(node.id);
  return txt(node, 0, lang).replace(/#(\d)/g, (m, d) => {
    const n = Number(d);
    const code = t && t.parts ? nz(t.parts[n - 1]) : 0;
    const topic = code ? recById('news_topics', code % 1000) : null;
    if (!topic) return `<${n}>`;
    const v = variants[n] || 1;
    const p = txt(topic, v - 1, lang);
    return p || txt(topic, 0, lang);
  });
}

// ---- studios: kinds, prices and the rules a studio entry keeps ----

// The consulates' rooms: a studio behind their door stays a public room.
export const CONSULATE_ROOMS = [18, 19];
const isStation = (renter) => renter >= 1 && renter <= 3;

// A studio's kind by its original renter, its door's room and its renter now.
export function studioKindOf(origRenter, room, renter) {
  if (isStation(nz(origRenter))) return 'station';
  if (CONSULATE_ROOMS.includes(nz(room))) return 'locked';
  return nz(renter) === 255 ? 'free' : 'public';
}

// The estate agent's price a day: the rent and half of it again; moving in costs three days.
export const agentDaily = (rent) => nz(rent) + Math.trunc(nz(rent) / 2);
export const moveInPrice = (rent) => 3 * agentDaily(rent);

// The offered screenplays by the sets their first shopping list needs: [needing 0-1, 2, 3, more].
export function setsNeeded(screenplays) {
  const out = [0, 0, 0, 0];
  for (const r of screenplays || []) {
    if (!r || !(nz(r.flags) & 2)) continue;
    const n = spSets(spList(r, 1));
    out[n <= 1 ? 0 : n <= 3 ? n - 1 : 3]++;
  }
  return out;
}
export const screenplaysFitting = (counts, size) => counts.slice(0, Math.max(0, Math.min(3, nz(size)))).reduce((a, b) => a + b, 0);

// The errors of one studio entry: `r` now, `o` the original record (or none), `starts` the records of
// every start studio, `room` its door's room.
export function studioChecks(r, o, starts, room) {
  const out = [];
  const origRenter = nz((o || r).renter);
  if (isStation(origRenter)) {
    const a = starts[0];
    if (a && starts.some((x) => nz(x.size) !== nz(a.size) || nz(x.rent) !== nz(a.rent))) out.push(T('The three start studios differ: they take one size and one rent'));
    if (nz(r.renter) !== origRenter) out.push(T('A station\'s start studio stays its station\'s'));
  } else if (CONSULATE_ROOMS.includes(nz(room))) {
    if (nz(r.renter) !== 0) out.push(T('A consulate stays a public room'));
  } else if (nz(r.renter) !== 0 && nz(r.renter) !== 255) out.push(T('At the start: public (0) or free (255)'));
  if (!(nz(r.size) >= 1 && nz(r.size) <= 3)) out.push(T('Size 1 to 3'));
  if (!(nz(r.rent) >= 0 && nz(r.rent) <= 1000000)) out.push(T('Base rent 0 to 1,000,000'));
  return out;
}

// The one line a studio without errors gets.
export function studioLine(r, o) {
  const origRenter = nz((o || r).renter);
  if (isStation(origRenter)) return T('Each station pays {rent} a day for its start studio', { rent: money(nz(r.rent)) });
  if (nz(r.renter) === 255) return T('The estate agent asks {day} a day, {move} to move in', { day: money(agentDaily(r.rent)), move: money(moveInPrice(r.rent)) });
  return T('Public room: a studio after a bomb');
}
