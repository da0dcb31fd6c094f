// The game's side of the pages that every mode shares: the page state, the element builder, the request
// function, money as the game writes it and the three stations.
import { T, numFmt, uiLang } from './i18n.js';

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
