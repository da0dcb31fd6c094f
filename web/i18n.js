// The pages' interface language: English texts are the keys of the page dictionary (the "page" rows of
// the launcher's message table, served as /messages.json); German shows their German text.
// Importable without a page: nothing here touches the document until a function is called.

let dict = {};       // English key -> German text
let fixTexts = {};   // fix name -> German description
let lang = 'en';
const hooks = [];
export const missing = new Set();  // keys shown in English because the dictionary lacks them

const STORE = 'zorbel-editor-ui';

export function setDictionary(page, fixes = {}) { dict = page || {}; fixTexts = fixes || {}; }
export function dictionary() { return dict; }
export function uiLang() { return lang; }

// The German description of a fix, else the engine's English one.
export function fixText(name, english) { return lang === 'de' && fixTexts[name] ? fixTexts[name] : english; }

function fill(text, params) {
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (m, k) => (Object.prototype.hasOwnProperty.call(params, k) ? String(params[k]) : m));
}

// A "|" in a key starts a context marker that tells apart keys of the same English text.
export function T(english, params) {
  let text = english;
  if (lang === 'de') {
    if (Object.prototype.hasOwnProperty.call(dict, english)) text = dict[english];
    else missing.add(english);
  }
  const bar = text.indexOf('|');
  if (bar >= 0) text = text.slice(0, bar).trimEnd();
  return fill(text, params);
}

// Marks a text as a dictionary key where it is passed along as data and translated later.
export const N = (english) => english;

export function TP(n, one, many, params = {}) {
  return T(n === 1 ? one : many, { ...params, n });
}

export function numFmt(v) {
  const n = Number(v);
  if (!Number.isFinite(n)) return String(v);
  const neg = n < 0;
  const [whole, frac] = Math.abs(n).toString().split('.');
  const sep = lang === 'de' ? '.' : ',';
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, sep);
  return (neg ? '-' : '') + grouped + (frac ? (lang === 'de' ? ',' : '.') + frac : '');
}

// The language at load: the query's "ui", English for a self-test, the stored choice, the browser's.
export function chooseLang(search, stored, browserLang) {
  const q = new URLSearchParams(search || '');
  const ui = q.get('ui');
  if (ui === 'de' || ui === 'en') return ui;
  if (q.has('selftest')) return 'en';
  if (stored === 'de' || stored === 'en') return stored;
  return /^de\b/i.test(browserLang || '') ? 'de' : 'en';
}

export function storage() {
  try { return globalThis.localStorage || null; } catch { return null; }
}
export function storeGet(key) {
  try { return storage()?.getItem(key) ?? null; } catch { return null; }
}
export function storeSet(key, value) {
  try {
    const s = storage();
    if (!s) return;
    if (value === null) s.removeItem(key); else s.setItem(key, value);
  } catch { /* a failing storage is ignored */ }
}

export function onUiLang(fn) { hooks.push(fn); fn(lang); }

// Marked elements: data-i18n translates the text (unless "attr"), the tip, placeholder and label.
const ATTRS = ['title', 'placeholder', 'aria-label', 'data-tip'];
export function translateStatic(root) {
  if (typeof document === 'undefined') return;
  const scope = root || document;
  for (const el of scope.querySelectorAll('[data-i18n]')) {
    if (!el._i18n) {
      el._i18n = {};
      if (el.dataset.i18n !== 'attr' && el.children.length === 0) el._i18n.text = el.textContent.trim();
      for (const a of ATTRS) if (el.hasAttribute(a)) el._i18n[a] = el.getAttribute(a);
    }
    if (el._i18n.text !== undefined) el.textContent = T(el._i18n.text);
    for (const a of ATTRS) if (el._i18n[a] !== undefined) el.setAttribute(a, T(el._i18n[a]));
  }
  document.documentElement.lang = lang;
  if (!document.title.startsWith('SELFTEST')) document.title = T('Tarvisk Editor');
}

let redraw = () => {};
export function onRedraw(fn) { redraw = fn; }

export function setUiLang(next, keep = true) {
  lang = next === 'de' ? 'de' : 'en';
  if (keep) storeSet(STORE, lang);
  for (const fn of hooks) fn(lang);
  translateStatic();
  redraw();
}

// Loads the dictionary and sets the language the page opens in (not stored).
export async function initLang() {
  try {
    const r = await fetch('/messages.json');
    const doc = await r.json();
    setDictionary(doc.page, doc.fixes);
  } catch { setDictionary({}, {}); }
  lang = chooseLang(location.search, storeGet(STORE), navigator.language);
  translateStatic();
}
