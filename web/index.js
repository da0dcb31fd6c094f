// The launcher's first page: the safe's tapes, a start, the settings as they stand.
const lang = /^de(-|$)/i.test(navigator.language || '') ? 'de' : 'en';

async function api(method, path, body) {
  const r = await fetch(path, {
    method,
    headers: { 'X-UI-Lang': lang, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  let v = {};
  try { v = await r.json(); } catch { v = {}; }
  if (!r.ok) throw new Error(v.error || r.statusText);
  return v;
}

// The page's texts come from the launcher's message table in the page's language (GET /api/meta).
let texts = {};
const tx = (key, vars = {}) => (texts[key] ?? key).replace(/\{(\w+)\}/g, (m, k) => (k in vars ? vars[k] : m));

const $ = (id) => document.getElementById(id);
const log = (text) => { $('log').textContent = `${new Date().toLocaleTimeString()} ${text}\n` + $('log').textContent; };
let picked = 0;

async function showSafe() {
  const doc = await api('GET', '/api/saves');
  const saved = doc.slots.filter((s) => s.saved);
  $('hint').textContent = saved.length ? tx('{n} of the 10 tapes hold a saved game.', { n: saved.length }) : tx('No game saved yet.');
  const list = $('tapes');
  list.replaceChildren();
  for (const s of doc.slots) {
    const li = document.createElement('li');
    li.textContent = s.saved ? tx('{name} — day {day}, {clock}, {manager}', s) : (s.name || '—');
    li.className = s.saved ? (s.slot === picked ? 'picked' : '') : 'empty';
    if (s.saved) li.onclick = () => { picked = picked === s.slot ? 0 : s.slot; $('play').textContent = picked ? tx('Continue') : tx('New game'); showSafe(); };
    list.append(li);
  }
}

async function showSettings() {
  const doc = await api('GET', '/api/settings');
  $('settings-path').textContent = doc.path;
  const table = $('settings');
  table.replaceChildren();
  for (const row of doc.schema) {
    const tr = document.createElement('tr');
    for (const text of [`[${row.section}] ${row.key}`, doc.values[row.section]?.[row.key] ?? '']) {
      const td = document.createElement('td');
      td.textContent = text;
      tr.append(td);
    }
    table.append(tr);
  }
}

// Follows a started engine until it ends: a start that failed shows the engine's own message.
async function watchGame(pid) {
  for (;;) {
    await new Promise((done) => setTimeout(done, 500));
    const s = await api('GET', `/api/launch/${pid}`);
    if (!s.running) { if (s.error) log(s.error); return; }
  }
}

$('play').onclick = async () => {
  try {
    const r = await api('POST', '/api/launch', { slot: picked || null });
    log(r.cmd);
    await watchGame(r.pid);
  } catch (e) { log(e.message); }
};
$('quit').onclick = async () => {
  await api('POST', '/api/quit', {});
  document.body.textContent = tx('The launcher has ended: close this page.');
};

api('GET', '/api/meta').then((m) => {
  texts = m.texts || {};
  $('version').textContent = m.version;
  $('quit').hidden = m.window;
  $('play').textContent = tx('New game');
  return showSafe();
}).catch((e) => log(e.message));
showSettings().catch((e) => log(e.message));
setInterval(() => api('GET', '/api/hello').catch(() => {}), 20000);
