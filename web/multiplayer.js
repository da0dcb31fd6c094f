// The page "Multiplayer": before a game the name, where the game is held, the open games, joining and
// the network games saved here; in a lobby the invitation, the three stations, new or saved, and the
// game in three tabs. The page talks only to the local server; its lobby client does the network work
// and gives the page a snapshot, which the page polls. Everything peers or the relay send is set as text.
// The functions above the page parts are pure: node tests import them without a document.
import { T, TP, N, numFmt, storeGet, storeSet } from './i18n.js';
import { st, h, api, money, STATIONS, stationName } from './game.js';
import { registerMode, currentMode, draw, toast, dialog } from './editor.js';
import { registerTest } from './selftest.js';
import { sv, gameTabs, fixesPanel, fixesSummary, parseAmount, isYes } from './launcher.js';
import { studioOverview } from './form.js';

// ---- pure parts ----

// The lobby's own rule for names: printable ASCII without commas, at most 8 characters.
export function cleanName(text) {
  return [...String(text ?? '')].filter((c) => { const k = c.charCodeAt(0); return k >= 32 && k <= 126 && c !== ','; }).join('').slice(0, 8);
}

// A room code as typed: 10 (or, from older launchers, 6) hexadecimal characters; null otherwise.
export function joinCode(text) {
  const c = String(text ?? '').trim().toLowerCase();
  return /^(?:[0-9a-f]{10}|[0-9a-f]{6})$/.test(c) ? c : null;
}

// A relay endpoint as typed: a name, or ws:// / wss:// with a name, and an optional port; wss:// when
// no scheme is typed. Null when malformed.
export function relayAddress(text) {
  let s = String(text ?? '').trim();
  if (!/^[a-z]+:\/\//i.test(s)) s = 'wss://' + s;
  const m = /^(wss?):\/\/([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(?::(\d{1,5}))?\/?$/i.exec(s);
  if (!m || (m[3] && (Number(m[3]) < 1 || Number(m[3]) > 65535))) return null;
  return m[1].toLowerCase() + '://' + m[2] + (m[3] ? ':' + m[3] : '');
}

const RUDAR_KEYS = ['rudar_news', 'rudar_culture', 'rudar_shows', 'rudar_series'];
export const KNOCKS = [0, 5, 10, 15, 30];

// The host's game from the network games' settings ([game] and [display]) and the stored difficulty
// and knocking time.
export function hostGame(values, stored = {}) {
  const g = values?.game || {}, d = values?.display || {};
  const text = (v) => String(v ?? '').trim();
  const num = (v, def) => (/^-?\d+$/.test(text(v)) ? Number(text(v)) : def);
  const pick = (v, list, def) => (v !== null && v !== undefined && list.includes(Number(v)) ? Number(v) : def);
  return {
    lang: text(g.language) === 'german' ? 'd' : 'e',
    fixes: isYes(g.classic) ? 'none' : text(g.fixes) || 'all',
    difficulty: pick(stored.difficulty, [1, 2, 3], 2),
    speed4: text(g.fourth_speed) === 'yes',
    aiimp: text(g.ai_improve) || 'off',
    money: num(g.start_money, 200000),
    credit: text(g.credit_line) === 'original' ? 0 : num(g.credit_line, 700000),
    terror: num(g.terror_damage, 50000),
    rudar: RUDAR_KEYS.map((k) => num(g[k], 0)),
    offers: num(g.ad_offers, 10),
    filmoffers: num(g.film_offers, 10),
    lots: num(g.auction_lots, 10),
    sertop: text(g.series_topicality) !== 'no',
    origscripts: text(g.original_screenplays) === 'yes',
    adfit: text(g.ad_fit) !== 'no',
    knock: pick(stored.knock, KNOCKS, 15),
    castfit: text(d.cast_fit) === 'yes',
  };
}

const YES_NO = { speed4: 'fourth_speed', sertop: 'series_topicality', origscripts: 'original_screenplays', adfit: 'ad_fit' };
const PLAIN = { aiimp: 'ai_improve', offers: 'ad_offers', filmoffers: 'film_offers', lots: 'auction_lots', money: 'start_money', terror: 'terror_damage' };

// What a changed lobby rule keeps in the settings file, as [section, key, text] rows (difficulty and
// knocking stay in the browser: none).
export function ruleWrites(key, value) {
  const yn = (v) => (v ? 'yes' : 'no');
  if (key === 'lang') return [['game', 'language', value === 'd' ? 'german' : 'english']];
  if (YES_NO[key]) return [['game', YES_NO[key], yn(value)]];
  if (key === 'castfit') return [['display', 'cast_fit', yn(value)]];
  if (PLAIN[key]) return [['game', PLAIN[key], String(value)]];
  if (key === 'credit') return [['game', 'credit_line', Number(value) === 0 ? 'original' : String(value)]];
  if (key === 'rudar') return RUDAR_KEYS.map((k, i) => ['game', k, String((value || [])[i] ?? 0)]);
  return [];
}

export const LOBBY_DEFAULTS = { lang: 'e', difficulty: 2, money: 200000, credit: 700000, speed4: false, aiimp: 'off', offers: 10, filmoffers: 10,
  adfit: true, lots: 10, castfit: false, sertop: true, origscripts: false, knock: 15, terror: 50000, rudar: [0, 0, 0, 0] };

// A lobby setting as it counts: a missing key is its default; castfit and origscripts are on only when
// true, sertop and adfit on unless false.
export function lobbyValue(settings, key) {
  const v = settings?.[key];
  if (key === 'castfit' || key === 'origscripts') return v === true;
  if (key === 'sertop' || key === 'adfit') return v !== false;
  return v === undefined || v === null ? LOBBY_DEFAULTS[key] : v;
}
export function changedLobbyRules(settings) {
  return Object.keys(LOBBY_DEFAULTS).filter((k) => JSON.stringify(lobbyValue(settings, k)) !== JSON.stringify(LOBBY_DEFAULTS[k]));
}
export const SAVE_LOCKED = ['difficulty', 'speed4', 'aiimp', 'offers', 'filmoffers', 'lots', 'origscripts', 'adfit', 'money', 'credit', 'terror', 'rudar'];

const PROBLEMS = {
  alone: N('Waiting for a second player.'),
  station: N('{name}: a station taken twice.'),
  version: N('{name} plays another version of the game ({theirs}; the host: {host}).'),
  files: N('{name} has other original game files.'),
  mods: N('{name} has not built the content packs yet.'),
  ready: N('{name} is not ready yet.'),
  savehave: N('{name} does not have the savegame yet.'),
  savefree: N('Nobody sits on {name}\'s station of the savegame.'),
  savestation: N('{name} sits on a station that is the computer\'s in the savegame.'),
};
// state: the lobby's state, whose players' versions a version problem names.
export function problemText(p, state) {
  const name = String(p?.name ?? '');
  const players = Array.isArray(state?.players) ? state.players : [];
  const theirs = String(players.find((x) => x.name === name && !x.host)?.version || '?');
  const host = String(players.find((x) => x.host)?.version || state?.version || '?');
  return PROBLEMS[p?.code] ? T(PROBLEMS[p.code], { name, theirs, host }) : `${p?.code ?? ''} ${name}`;
}

const ERRORS = {
  station: N('That station is taken.'), full: N('The game is full: three players.'), started: N('The game has started already.'),
  not_yet: N('Not everyone is ready yet.'), host: N('Only the host can do that.'), join: N('Not in the game (any more).'),
  save: N('The server did not take that savegame.'), mod: N('The server did not take those packs.'),
  room: N('No such game (any more): check the code.'), bridge: N('Your game could not reach the server.'),
  kicked: N('The host sent you out of the game.'), limit: N('You have too many games open on this server.'),
  slow: N('Too many tries in a short time: wait a minute.'), busy: N('The server is busy right now: try again later.'),
  restart: N('The server restarts soon for an update: open the game again in a few minutes.'),
};
export function errorText(err) {
  if (!err || typeof err !== 'object') return '';
  return ERRORS[err.code] ? T(ERRORS[err.code]) : T('The server refused that ({code}).', { code: String(err.code ?? '-') });
}

const ENDS = {
  'the host closed the game': N('The host closed the game.'),
  'the game is over': N('The game is over.'),
  'the connection to the game is gone': N('The connection to the game is gone.'),
  'not every player\'s game started': N('Not every player\'s game started.'),
  'the host sent you out of the game': N('The host sent you out of the game.'),
  'the server restarts for an update': N('The server restarts for an update.'),
  'the server restarts soon for an update: open the game again in a few minutes': N('The server restarts soon for an update: open the game again in a few minutes.'),
  'the server had an error in this game': N('The server had an error in this game.'),
  'a player\'s game is another version': N('A player\'s game is another version: everyone needs the same one.'),
  'a player\'s game is another game': N('A player\'s game does not fit the others\' (other game files or rules).'),
  'the host\'s launcher ended': N('The host\'s launcher has ended: the game is over.'),
  'the host closed it': N('The host closed the game.'),
  'the server was stopped': N('The server was stopped.'),
};
// The engine's own last words ("[end] ..." in its log), in the game's language (English or German):
// the page shows them in its own language.
const ENGINE_ENDS = [
  [N('The connection to the server is gone. The game ends.'), 'Die Verbindung zum Server ist weg. Das Spiel endet.'],
  [N('The connection to the server broke off. The game ends.'), 'Die Verbindung zum Server ist abgerissen. Das Spiel endet.'],
  [N('Your game is another version than the others\'. The network game does not start.'), 'Dein Spiel hat eine andere Version als die anderen. Das Netzspiel startet nicht.'],
  [N('Your game does not fit the others\'. The network game does not start.'), 'Dein Spiel passt nicht zu dem der anderen. Das Netzspiel startet nicht.'],
  [N('You could not be reached for too long. The game went on without you.'), 'Du warst zu lange nicht erreichbar. Das Spiel ging ohne dich weiter.'],
  [N('Not every player\'s game started. The game ends.'), 'Nicht bei jedem Spieler ist das Spiel gestartet. Das Spiel endet.'],
  [N('The server restarts for an update. The game ends; load the last night in the lobby.'), 'Der Server wird für ein Update neu gestartet. Das Spiel endet; lade die letzte Nacht in der Lobby.'],
  [N('The server had an error in this game. The game ends; load the last night in the lobby.'), 'Der Server hatte in diesem Spiel einen Fehler. Das Spiel endet; lade die letzte Nacht in der Lobby.'],
  [N('A player\'s game is another version. The network game does not start.'), 'Bei einem Mitspieler läuft eine andere Version. Das Netzspiel startet nicht.'],
  [N('A player\'s game does not fit yours. The network game does not start.'), 'Das Spiel eines Mitspielers passt nicht zu deinem. Das Netzspiel startet nicht.'],
  [N('The server ended the game.'), 'Der Server hat das Spiel beendet.'],
  [N('The machines no longer compute the same game (desync). The game ends.'), 'Die Rechner rechnen nicht mehr dasselbe Spiel (Desync). Das Spiel endet.'],
  [N('The server does not answer any more. The game ends.'), 'Der Server antwortet nicht mehr. Das Spiel endet.'],
];
for (const [english, german] of ENGINE_ENDS) ENDS[english] = ENDS[german] = english;
// A reason the page does not know (an exit state, a message of another version) is not shown as it
// is: the launcher's log keeps it.
export function endText(why) { return ENDS[why] ? T(ENDS[why]) : T('Your game has ended; the launcher\'s log says why.'); }

// Money on a night's line: "{n} M" with one decimal from a million up, else "{n} K" in whole thousands.
export function shortMoney(v) {
  const n = Number(v) || 0;
  if (Math.abs(n) >= 1e6) return T('{n} M', { n: numFmt(Math.round(n / 1e5) / 10) });
  return T('{n} K', { n: numFmt(Math.round(n / 1000)) });
}

// The parts of a snapshot whose change draws the page again.
export function signature(s) {
  if (!s) return '';
  return JSON.stringify([s.role, s.state, s.mods, s.save, s.go, s.connected, s.offer]);
}

export function inLobby(s) {
  return !!(s && s.role && s.state && typeof s.state === 'object' && !['closed', 'ended'].includes(s.state.phase));
}

// Where the others join: the code on the internet; in the LAN every address of this machine with the
// hub's port (the host; the launcher's lobby port unless the address names another), or the address
// joined (a guest).
export function invitation(s) {
  if (s.internet) return { code: s.room || s.state?.room || '', server: s.internet };
  if (s.role !== 'host') return { addresses: s.address ? [s.address] : [] };
  const m = /:(\d+)$/.exec(s.address || '');
  const port = m ? m[1] : s.lobbyPort;
  const own = Array.isArray(s.addresses) && s.addresses.length ? s.addresses : ['127.0.0.1'];
  return { addresses: own.map((a) => (port ? `${a}:${port}` : a)) };
}

// Whether a list of open games is due: never while one is asked, else forced or after 4 s (internet) or 6 s (LAN).
export function listDue(list, where, now, forced = false) {
  if (list.busy) return false;
  if (forced || list.at[where] === undefined) return true;
  return now - list.at[where] >= (where === 'internet' ? 4000 : 6000);
}

// ---- the page state ----

const mp = {
  snap: null, lastErr: '', sig: '', timer: 0, asking: false,
  where: storeGet('zorbel-mp-where') === 'lan' ? 'lan' : 'internet',
  listed: true, code: '', address: '', editingServer: false,
  lists: { internet: null, lan: null, at: {}, busy: false, failed: { internet: '', lan: '' } },
  building: false, saves: null, savesAsked: false, savesGen: 0, open: new Set(), long: new Set(), menu: '',
  log: [], notice: '', noticeWho: null, dry: false, settingsAsked: false,
};

const dryQuery = () => (mp.dry ? '?test=1' : '');
const nameNow = () => cleanName(storeGet('zorbel-mp-name') || '');
const serverChosen = () => storeGet('zorbel-mp-server') || '';
const serverShown = () => serverChosen() || mp.snap?.server || '';
function storedPacks() {
  try {
    const v = JSON.parse(storeGet('zorbel-mp-packs') || '[]');
    return Array.isArray(v) ? v.filter((n) => typeof n === 'string' && (st.mods || []).some((m) => m.name === n && !m.error)) : [];
  } catch { return []; }
}
const storedGame = () => hostGame(sv.docs.mp?.values, { difficulty: storeGet('zorbel-mp-difficulty'), knock: storeGet('zorbel-mp-knock') });

function pageLog(key, params = {}, cls = '') {
  const d = new Date();
  const at = [d.getHours(), d.getMinutes(), d.getSeconds()].map((x) => String(x).padStart(2, '0')).join(':');
  mp.log.push({ key, params, cls, at });
}

function take(snap) {
  if (!snap || typeof snap !== 'object') return;
  const was = inLobby(mp.snap);
  mp.snap = snap;
  const why = snap.state?.why;
  if (was && !inLobby(snap) && why) {
    mp.notice = why;
    // Whose engine did not start, when that ended the game.
    const failed = snap.state?.nostart;
    mp.noticeWho = failed && typeof failed === 'object' ? failed : null;
  }
  const e = errorText(snap.error);
  const key = JSON.stringify(snap.error ?? null);
  if (snap.error && key !== mp.lastErr) toast(e, true);
  mp.lastErr = key;
}

function redraw() { if (currentMode() === 'multiplayer') draw(); }

// One request; a failure goes to the status bar and leaves the page as it was.
async function ask(method, path, body) {
  try { return await api(method, path, body); } catch (e) { toast(e.message, true); return null; }
}
async function lobbyAsk(path, body = {}) {
  const s = await ask('POST', path, body);
  if (s) { take(s); mp.sig = signature(s); }
  redraw();
  return s;
}

// ---- polling ----

function typing() {
  const a = document.activeElement;
  return !!(a && a.closest?.('#work') && (a.matches('input[type="text"], input:not([type]), select, textarea')));
}

async function tick() {
  if (currentMode() !== 'multiplayer') { clearInterval(mp.timer); mp.timer = 0; return; }
  if (!mp.asking) {
    mp.asking = true;
    try {
      const s = await api('GET', '/api/mp');
      take(s);
      const sig = signature(s);
      if (sig !== mp.sig && !typing()) { mp.sig = sig; redraw(); }
    } catch { /* skipped until the next tick */ } finally { mp.asking = false; }
  }
  if (!mp.dry && !inLobby(mp.snap)) askList(false);
}

async function askList(forced) {
  const where = mp.where;
  if (mp.dry || !listDue(mp.lists, where, Date.now(), forced)) return;
  mp.lists.busy = true;
  mp.lists.at[where] = Date.now();
  const server = serverChosen();
  const path = where === 'lan' ? '/api/mp/find' : '/api/mp/rooms' + (server ? '?server=' + encodeURIComponent(server) : '');
  try {
    const list = await api('GET', path);
    if (where !== mp.where) return;  // the user switched meanwhile: the answer is dropped
    mp.lists[where] = Array.isArray(list) ? list : [];
    mp.lists.failed[where] = '';
  } catch (e) {
    if (where !== mp.where) return;
    mp.lists[where] ??= [];
    mp.lists.failed[where] = e.message;
    toast(e.message, true);
  } finally { mp.lists.busy = false; }
  if (!inLobby(mp.snap) && !typing()) redraw();
}

async function readSaves() {
  mp.savesAsked = true;
  const gen = ++mp.savesGen;
  const list = await ask('GET', '/api/mp/saves' + dryQuery());
  // A delete or rename (or a later read) answered meanwhile holds the newer list: this one, read
  // before it, would bring a deleted game back.
  if (gen !== mp.savesGen) return;
  mp.saves = Array.isArray(list) ? list : mp.saves || [];
  redraw();
}

// ---- actions ----

function hostBody(extra = {}) {
  const packs = storedPacks();
  const body = { name: nameNow(), settings: storedGame(), packs: packs.join('+'), dry: mp.dry, internet: mp.where === 'internet', listed: mp.listed, ...extra };
  if (mp.dry) { body.port = 'free'; body.listen = '127.0.0.1'; }
  if (mp.where === 'internet' && serverChosen()) body.server = serverChosen();
  return body;
}

async function openGame() {
  if (!nameNow()) { toast(T('Your name first.'), true); return null; }
  mp.log = [];
  mp.notice = '';
  if (mp.where === 'internet') pageLog(N('Opening a game on {server} ...'), { server: serverShown() }); else pageLog(N('Opening a game ...'));
  mp.savesAsked = false;
  redraw();
  const s = await lobbyAsk('/api/mp/host', hostBody());
  if (!s) return null;
  const inv = invitation(s);
  const where = inv.code !== undefined ? T('the code {code} (on {server})', { code: inv.code, server: inv.server }) : inv.addresses.join(T(' or '));
  pageLog(N('Opened: the others join with {address}.'), { address: where }, 'ok');
  redraw();
  return s;
}

async function joinByCode() {
  if (!nameNow()) { toast(T('Your name first.'), true); return; }
  const code = joinCode(mp.code);
  if (!code) { toast(T('A code is 10 letters and digits (0-9, a-f), e.g. 3f9a0c12be.'), true); return; }
  mp.log = [];
  mp.notice = '';
  const server = serverShown();
  pageLog(N('Joining the game {code} on {server} ...'), { code, server });
  const body = { room: code, name: nameNow(), dry: mp.dry };
  if (serverChosen()) body.server = serverChosen();
  if (await lobbyAsk('/api/mp/join', body)) pageLog(N('Joined.'), {}, 'ok');
  redraw();
}

async function joinByAddress(address = mp.address) {
  if (!nameNow()) { toast(T('Your name first.'), true); return; }
  const a = String(address || '').trim();
  if (!a) { toast(T('An address first, e.g. 192.168.1.20 or 192.168.1.20:7640.'), true); return; }
  mp.log = [];
  mp.notice = '';
  pageLog(N('Joining {address} ...'), { address: a });
  if (await lobbyAsk('/api/mp/join', { address: a, name: nameNow(), dry: mp.dry })) pageLog(N('Joined.'), {}, 'ok');
  redraw();
}

async function sendGame(settings, packs) {
  mp.building = true;
  redraw();
  try { await lobbyAsk('/api/mp/game', { settings, packs: packs.join('+') }); } finally { mp.building = false; redraw(); }
}

// The host changes a rule: kept for the next game too, then sent to the lobby.
async function changeRule(key, value) {
  if (key === 'difficulty') storeSet('zorbel-mp-difficulty', String(value));
  else if (key === 'knock') storeSet('zorbel-mp-knock', String(value));
  else await sv.put('mp', ruleWrites(key, value));
  const settings = { ...(mp.snap?.state?.settings || {}), [key]: value };
  await sendGame(settings, storedPacks());
}

// After the fixes panel wrote the network file: the host's fixes go to the lobby.
function fixesWritten(file) {
  if (file !== 'mp' || mp.snap?.role !== 'host' || !inLobby(mp.snap) || savedChosen()) return;
  sendGame({ ...(mp.snap.state.settings || {}), fixes: storedGame().fixes }, storedPacks());
}

async function choosePacks(names) {
  storeSet('zorbel-mp-packs', JSON.stringify(names));
  if (mp.snap?.role === 'host' && inLobby(mp.snap)) await sendGame({ ...(mp.snap.state.settings || {}) }, names);
  else redraw();
}

async function chooseSave(game, file) {
  mp.building = true;
  redraw();
  try {
    if (game) await lobbyAsk('/api/mp/save', { game, file });
    else {
      await lobbyAsk('/api/mp/save', {});
      await lobbyAsk('/api/mp/game', { settings: storedGame(), packs: storedPacks().join('+') });
    }
  } finally { mp.building = false; redraw(); }
}

// "Go on" / "Load" before a game: a game is opened, then that night chosen.
async function loadSaved(game, file) {
  const s = await openGame();
  if (s && inLobby(s)) await chooseSave(game, file);
}

async function keepPacks(name) {
  const r = await ask('POST', '/api/mp/keep', name ? { name } : {});
  if (!r) return;
  if (r.lobby) take(r.lobby);
  try { st.mods = await api('GET', '/api/mods'); } catch { /* the list stays */ }
  const kept = Array.isArray(r.kept) ? r.kept : [];
  const renamed = kept.filter((k) => k.as && k.as !== k.name).map((k) => k.as);
  if (renamed.length) toast(T('Kept: another pack of that name is yours, so it is now "{list}".', { list: renamed.join('", "') }));
  else toast(TP(kept.length, 'Kept: the pack is among your packs now.', 'Kept: {n} packs are among your packs now.'));
  redraw();
}

async function kick(p) {
  const ok = await dialog(T('Send {name} out of the game?', { name: p.name }), T('They leave the lobby and cannot join this game again.'), { ok: T('Send out'), danger: true });
  if (ok) await lobbyAsk('/api/mp/kick', { id: p.id });
}

async function leave() {
  // The host's close of a game its engine plays ends it for every player, after asking; in the lobby
  // (or when nothing was started here) it closes the lobby as a leave does.
  const phase = mp.snap?.state?.phase;
  if (isHost() && (phase === 'starting' || phase === 'playing') && mp.snap?.go?.pid) {
    const ok = await dialog(T('Close the game for everyone?'), T('The game ends for every player; what is not saved is lost.'), { ok: T('Close the game'), danger: true });
    if (!ok) return;
    await lobbyAsk('/api/mp/close');
  } else {
    await lobbyAsk('/api/mp/leave');
  }
  mp.savesAsked = false;
}

async function deleteSaved(g, night) {
  const n = g.saves.length;
  const ok = night
    ? await dialog(T('Delete day {day}?', { day: night.day }), [h('p', {}, T('The savegame of day {day} is deleted.', { day: night.day })), h('p.dim', {}, T('Only on this machine: the other players keep their copies.'))], { ok: T('Delete'), danger: true })
    : await dialog(T('Delete "{game}"?', { game: gameTitle(g) }), [h('p', {}, TP(n, 'The game and its one night are deleted.', 'The game and its {n} nights are deleted.')), h('p.dim', {}, T('Only on this machine: the other players keep their copies.'))], { ok: T('Delete'), danger: true });
  if (!ok) return;
  const body = { game: g.game };
  if (night) body.file = night.file;
  const list = await ask('POST', '/api/mp/saves/delete' + dryQuery(), body);
  if (Array.isArray(list)) mp.saves = list, mp.savesGen++;
  redraw();
}

async function renameSaved(g) {
  const input = h('input', { type: 'text', maxlength: 40, value: g.title || '', placeholder: humansLine(g), 'aria-label': T('Title') });
  const ok = await dialog(T('Rename the saved game'), [input, h('p.dim', {}, T('Empty: its players\' names again.'))], { ok: T('Rename') });
  if (!ok) return;
  const list = await ask('POST', '/api/mp/saves/rename' + dryQuery(), { game: g.game, title: input.value });
  if (Array.isArray(list)) mp.saves = list, mp.savesGen++;
  redraw();
}

// ---- parts of the views ----

const stationColour = (n) => STATIONS[n - 1]?.colour || '#888';
function seatMarks(filled, total = 3, colours = null) {
  return h('span.seats', { 'aria-label': T('{n} of {max} seats taken', { n: filled, max: total }) },
    Array.from({ length: total }, (_, i) => h('span.seat' + (i < filled ? '.on' : ''), { style: colours && i < filled ? { background: colours[i] } : null })));
}

function humansLine(g) {
  const night = g.saves?.[0];
  return (night?.humans || []).map((x) => String(x.name || '') || stationName(Number(x.station))).join(' · ');
}
const gameTitle = (g) => (g.title ? String(g.title) : humansLine(g));
const DIFFICULTY = { 1: N('Easy'), 2: N('Normal'), 3: N('Difficult') };
const timeText = (t) => (t ? new Date(Number(t) * 1000).toLocaleString() : '');
const savedChosen = () => !!(mp.snap?.state?.save && mp.snap.state.save.hash);

function nightRow(g, night, inGame) {
  const chosen = savedChosen() && mp.snap.state.save.hash === night.hash;
  return h('div.night', { dataset: { file: night.file } },
    h('span.night-day', {}, T('day {day}', { day: night.day })), h('span.dim', {}, timeText(night.time)),
    h('span.night-humans', {}, (night.humans || []).map((x) => h('span.human', {},
      h('span.dot', { style: { background: stationColour(x.station) } }), ' ', String(x.name || ''),
      x.money !== undefined ? ' ' + shortMoney(x.money) : '', x.out ? h('span.tag', {}, T('fired')) : null))),
    inGame
      ? (mp.snap.role === 'host' ? (chosen ? h('span.tag', {}, T('chosen')) : h('button.btn.small', { type: 'button', disabled: mp.building || !g.loadable, onclick: () => chooseSave(g.game, night.file) }, T('Choose'))) : null)
      : [h('button.btn.small', { type: 'button', disabled: !g.loadable, onclick: () => loadSaved(g.game, night.file) }, T('Load')),
        h('button.btn.small.danger', { type: 'button', onclick: () => deleteSaved(g, night) }, T('Delete day {day} ...', { day: night.day }))]);
}

function savedCard(g, inGame) {
  const newest = g.saves[0];
  const humans = newest?.humans || [];
  const open = mp.open.has(g.game), long = mp.long.has(g.game);
  const nights = open ? (long ? g.saves : g.saves.slice(0, 4)) : [];
  const older = g.saves.length - 4;
  const packs = Array.isArray(g.packs) && g.packs.length ? g.packs.map((p) => String(p?.title ?? p?.name ?? p)).join(' + ') : T('without packs');
  const facts = [g.title ? humansLine(g) : null, g.created ? T('since {date}', { date: String(g.created).slice(0, 10) }) : null,
    DIFFICULTY[newest?.difficulty] ? T(DIFFICULTY[newest.difficulty]) : null, g.classic ? T('Classic') : null, packs].filter(Boolean).join(' · ');
  const chosen = savedChosen() && g.saves.some((s) => s.hash === mp.snap.state.save.hash);
  const chosenNight = chosen ? g.saves.find((s) => s.hash === mp.snap.state.save.hash) : null;
  let actions;
  if (inGame) {
    actions = mp.snap.role !== 'host' ? null : chosen ? h('span.tag', {}, T('chosen: day {day}', { day: chosenNight.day }))
      : h('button.btn.small', { type: 'button', disabled: mp.building || !g.loadable, dataset: { act: 'choose-saved' }, onclick: () => chooseSave(g.game, newest.file) }, T('Choose'));
  } else {
    const menuOpen = mp.menu === g.game;
    actions = [h('button.btn.small.primary', { type: 'button', disabled: !g.loadable, dataset: { act: 'go-on' }, onclick: () => loadSaved(g.game, newest.file) }, T('Go on')),
      h('button.btn.small', { type: 'button', 'aria-expanded': String(menuOpen), 'aria-label': T('More'), dataset: { act: 'menu' }, onclick: () => { mp.menu = menuOpen ? '' : g.game; redraw(); } }, '⋯'),
      menuOpen ? h('div.menu', { role: 'menu' },
        h('button.link', { type: 'button', role: 'menuitem', onclick: () => { mp.menu = ''; renameSaved(g); } }, T('Rename ...')),
        h('button.link', { type: 'button', role: 'menuitem', onclick: () => { mp.menu = ''; ask('POST', '/api/mp/saves/open' + dryQuery(), { game: g.game }); } }, T('Show the folder')),
        h('button.link.danger', { type: 'button', role: 'menuitem', dataset: { act: 'delete-game' }, onclick: () => { mp.menu = ''; deleteSaved(g, null); } },
          TP(g.saves.length, 'Delete the game (one night)', 'Delete the game ({n} nights)')),
        h('small.dim', {}, T('on this machine only; the others keep their copies'))) : null];
  }
  return h('div.saved' + (chosen ? '.chosen' : ''), { dataset: { game: g.game } },
    h('div.saved-head', {},
      h('span.initials', {}, humans.map((x) => h('span.initial', { style: { background: stationColour(x.station) } }, String(x.name || '?').slice(0, 1)))),
      h('div.saved-title', {}, h('strong', {}, gameTitle(g)), h('small.dim', {}, facts)),
      h('div.saved-acts', {}, actions)),
    newest ? h('div.saved-newest', {}, T('day {day}', { day: newest.day }), ' ', h('span.dim', {}, timeText(newest.time)),
      h('button.link', { type: 'button', 'aria-expanded': String(open), onclick: () => { if (open) mp.open.delete(g.game); else mp.open.add(g.game); redraw(); } },
        TP(g.saves.length, 'one night', '{n} nights'))) : null,
    g.loadable ? null : h('p.warn', {}, T('Not playable here: the tables of its packs are not kept.')),
    nights.map((n) => nightRow(g, n, inGame)),
    open && older > 0 ? h('button.link', { type: 'button', onclick: () => { if (long) mp.long.delete(g.game); else mp.long.add(g.game); redraw(); } },
      long ? T('fewer') : TP(older, 'one older night', '{n} older nights')) : null);
}

// What kept a player's engine from starting (the code the lobby passes on).
const NOSTART = {
  save: N('the savegame is not there'), packs: N('the packs are not built there'),
  engine: N('the game is not built there'), busy: N('too many games run there already'),
  ended: N('the game there ended before it joined'),
  other: N('the launcher\'s log there says why'),
};
export const nostartText = (code) => T(NOSTART[code] || NOSTART.other);

function messages() {
  const s = mp.snap;
  const go = s?.go;
  const lines = mp.log.map((m) => h('li' + (m.cls ? '.' + m.cls : ''), {}, h('span.dim', {}, m.at + ' '), T(m.key, m.params)));
  if (go && s?.role) {
    const seat = Number(go.seat ?? 0) + 1;
    if (go.error) lines.push(h('li.err', {}, T('Your game did not start: {why}', { why: nostartText(go.code) })));
    else if (go.ended) lines.push(h('li', {}, T('Your game ended: {why}', { why: endText(go.ended) })));
    else if (go.pid) lines.push(h('li.ok', {}, T('Your game started: seat {seat}.', { seat })));
    else if (go.seat !== undefined && go.seat !== null) lines.push(h('li.ok', {}, T('Your game would start: seat {seat}.', { seat })));
  }
  const failed = s?.state?.nostart;
  if (failed && typeof failed === 'object' && s?.role) {
    lines.push(h('li.err', { dataset: { nostart: String(failed.code ?? '') } },
      T('{name}\'s game did not start: {why}', { name: String(failed.name ?? '?'), why: nostartText(failed.code) })));
  }
  const log = lines.length ? h('ol.log', { id: 'mp-log' }, lines) : h('p.dim', { id: 'mp-log' }, T('The lobby\'s messages appear here.'));
  // The engine's command line stays off the page: the game's log folder keeps it.
  return h('section.mp-messages', {}, log);
}

// ---- the start view ----

function serverFoot() {
  const def = mp.snap?.server || '';
  if (!mp.editingServer) {
    return h('p.foot', {}, h('span.dim', {}, T('Server: {server}', { server: serverShown() || '-' })), ' ',
      h('button.link', { type: 'button', dataset: { act: 'server-change' }, onclick: () => { mp.editingServer = true; redraw(); } }, T('change')));
  }
  const input = h('input', { type: 'text', value: serverShown(), placeholder: def || 'wss://relay.example.org', 'aria-label': T('Server'), dataset: { field: 'server' } });
  const keep = () => {
    const v = input.value.trim() === '' ? def : relayAddress(input.value);
    if (!v) { toast(T('A server is a name, or ws:// or wss:// with a name, and a port if needed: e.g. wss://relay.example.org:8443.'), true); return; }
    storeSet('zorbel-mp-server', v === def ? null : v);
    mp.editingServer = false;
    mp.lists.internet = null;
    askList(true);
    redraw();
  };
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') keep();
    if (e.key === 'Escape') { e.stopPropagation(); mp.editingServer = false; redraw(); }
  });
  return h('p.foot.server-edit', {}, input, h('button.btn.small', { type: 'button', onclick: keep }, T('OK')),
    h('button.btn.small', { type: 'button', onclick: () => { storeSet('zorbel-mp-server', null); mp.editingServer = false; mp.lists.internet = null; askList(true); redraw(); } }, T('Ours')));
}

function gameRow(g) {
  const lan = mp.where === 'lan';
  const started = lan && g.phase && g.phase !== 'lobby';
  const otherVersion = g.version && mp.snap?.version && String(g.version) !== String(mp.snap.version);
  const n = Number(g.players) || 0, max = Number(g.max) || 3;
  const closed = n >= max || started;
  return h('div.game-row', { dataset: { address: String(g.address || g.room || '') } },
    h('span.initial', {}, String(g.name || '?').slice(0, 1)),
    h('div', {}, h('strong', {}, T('The game of {name}', { name: String(g.name ?? '') })),
      h('small.dim', {}, String(lan ? g.address ?? '' : g.room ?? ''), started ? T(' · started') : '')),
    otherVersion ? h('span.tag.warn', {}, T('another version ({version})', { version: String(g.version) })) : null,
    seatMarks(Math.min(n, max), max), h('span.dim', {}, `${n}/${max}`),
    h('button.btn.small' + (!closed && !otherVersion ? '.primary' : ''), {
      type: 'button', disabled: closed, dataset: { act: 'join-listed' },
      onclick: () => (lan ? joinByAddress(g.address) : (mp.code = String(g.room || ''), joinByCode())),
    }, T('Join')));
}

function openGames() {
  const lan = mp.where === 'lan';
  const list = mp.lists[mp.where];
  const failed = mp.lists.failed[mp.where];
  const server = serverShown();
  let body;
  if (mp.dry) body = h('p.dim', {}, T('Not asked in the self-test.'));
  else if (list === null) body = h('p.dim', {}, lan ? T('Searching the LAN ...') : T('Asking {server} ...', { server }));
  else if (failed && !list.length) body = h('p.err', {}, lan ? T('The search in the LAN failed.') : T('{server} does not answer.', { server }), ' ', failed);
  else if (!list.length) body = h('p.dim', {}, lan ? T('No open game in the LAN yet.') : T('No open game yet.'), ' ', h('small', {}, T('Open one, or join with a code from another player.')));
  else body = list.map(gameRow);
  const field = lan
    ? h('input', { type: 'text', value: mp.address, placeholder: `192.168.1.20${mp.snap?.lobbyPort ? `:${mp.snap.lobbyPort}` : ''}`, 'aria-label': T('Join by address'), dataset: { field: 'address' },
      oninput: (e) => { mp.address = e.target.value; }, onkeydown: (e) => { if (e.key === 'Enter') joinByAddress(); } })
    : h('input', { type: 'text', maxlength: 10, value: mp.code, 'aria-label': T('Join with a code'), dataset: { field: 'code' },
      oninput: (e) => { mp.code = e.target.value; }, onkeydown: (e) => { if (e.key === 'Enter') joinByCode(); } });
  return h('section.card.mp-games', {}, h('div.panel-head', {}, h('h2', {}, T('Open games')),
    h('span.live' + (failed ? '.err' : ''), {}, lan ? T('live from the LAN') : T('live from {server}', { server })),
    h('button.link', { type: 'button', disabled: mp.dry, onclick: () => askList(true) }, T('Ask again now'))),
  h('div.game-list', {}, body),
  h('div.join-row', {}, h('label', {}, lan ? T('Join by address') : T('Join with a code')), field,
    h('button.btn', { type: 'button', dataset: { act: 'join' }, onclick: () => (lan ? joinByAddress() : joinByCode()) }, T('Join'))));
}

function savedGames(inGame) {
  if (!mp.savesAsked) readSaves();
  const list = mp.saves || [];
  return list.length ? list.map((g) => savedCard(g, inGame)) : h('p.dim', {}, mp.saves ? T('No network game saved here yet.') : T('Reading ...'));
}

function startView() {
  const lan = mp.where === 'lan';
  const name = h('input', { type: 'text', id: 'mp-name', maxlength: 8, value: nameNow(), placeholder: T('8 letters at most'), 'aria-label': T('You play as') });
  name.addEventListener('input', () => {
    const c = cleanName(name.value);
    if (c !== name.value) name.value = c;
    storeSet('zorbel-mp-name', c || null);
  });
  const where = h('div.seg', { role: 'group', 'aria-label': T('Where') }, [['internet', N('On the internet')], ['lan', N('In the LAN')]].map(([w, l]) =>
    h('button.seg-btn' + (mp.where === w ? '.on' : ''), { type: 'button', 'aria-pressed': String(mp.where === w), dataset: { where: w },
      onclick: () => { if (mp.where !== w) { mp.where = w; storeSet('zorbel-mp-where', w); askList(true); } redraw(); } }, T(l))));
  const band = h('section.band', {},
    h('label.mp-name', {}, h('span', {}, T('You play as')), name), where,
    lan ? h('p.hint', {}, T('This machine runs the game; the others find it or type its address.'))
      : h('label.check', { 'data-tip': T('otherwise only with the code') }, h('input', { type: 'checkbox', checked: mp.listed, onchange: (e) => { mp.listed = e.target.checked; } }), T('In the server\'s list')),
    h('button.big.primary', { type: 'button', id: 'mp-open', onclick: openGame }, h('span', {}, T('Open a game')), h('small', {}, T('packs and rules in the lobby'))),
    lan ? h('p.foot.dim', {}, T('If the system asks: allow it for the local network.')) : serverFoot());
  return h('div.mp-start', { id: 'mp-start' },
    mp.notice ? h('p.notice', { id: 'mp-notice' }, endText(mp.notice),
      mp.noticeWho ? [' ', T('{name}\'s game did not start: {why}', { name: String(mp.noticeWho.name ?? '?'), why: nostartText(mp.noticeWho.code) })] : null) : null,
    band, messages(), openGames(),
    h('section.card.mp-saved', {}, h('h2', {}, T('Saved games')), savedGames(false)));
}

// ---- the lobby view ----

function isHost() { return mp.snap?.role === 'host'; }

function stationCard(n, players, you) {
  const s = mp.snap.state;
  const p = players.find((x) => Number(x.station) === n);
  const own = p && p.id === you;
  const hostP = players.find((x) => x.host);
  const human = savedChosen() ? (s.save.meta?.humans || []).find((x) => Number(x.station) === n) : null;
  const compare = [];
  if (p && hostP && p !== hostP) {
    if (p.version !== hostP.version) compare.push(T('another version'));
    if (p.files !== hostP.files) compare.push(T('other original files'));
    if (s.settings?.mods && JSON.stringify(p.mods) !== JSON.stringify(s.settings.mods)) compare.push(T('packs not built'));
  }
  let who;
  if (!p) who = [h('strong', {}, T('Computer player')), h('small.dim', {}, T('the computer plays this station'))];
  else if (own) {
    const input = h('input', { type: 'text', maxlength: 8, value: String(p.name), 'aria-label': T('Your name'), dataset: { field: 'own-name' } });
    input.addEventListener('input', () => { const c = cleanName(input.value); if (c !== input.value) input.value = c; });
    input.addEventListener('change', () => { const c = cleanName(input.value); if (c) { storeSet('zorbel-mp-name', c); lobbyAsk('/api/mp/me', { name: c }); } });
    who = [input, h('small.dim', {}, p.host ? T('host') : T('guest'), ' · ', String(p.platform ?? ''))];
  } else who = [h('strong', {}, String(p.name)), h('small.dim', {}, p.host ? T('host') : T('guest'), ' · ', String(p.platform ?? ''))];
  const inLobbyPhase = s.phase === 'lobby';
  return h('div.station' + (own ? '.own' : ''), { dataset: { station: String(n) }, style: { borderColor: stationColour(n) } },
    h('div.station-head', { style: { background: stationColour(n) } }, h('span', {}, `${n} ${stationName(n)}`),
      own ? h('span.tag', {}, T('you')) : !p ? h('span.tag', {}, T('free')) : null),
    h('div.station-who', {}, who),
    human ? h('span.tag', {}, human.name && !human.out ? T('saved: {name}', { name: String(human.name) }) : human.out ? T('saved: {name}, fired (watches)', { name: String(human.name) }) : T('saved: the computer'))
      : savedChosen() ? h('span.tag', {}, T('saved: the computer')) : null,
    p && !p.host ? h('span.tag' + (p.ready ? '.ok' : ''), { dataset: { ready: String(!!p.ready) } }, p.ready ? T('ready') : T('not ready')) : null,
    p && p !== hostP ? h('small' + (compare.length ? '.warn' : '.dim'), {}, compare.length ? compare.join(', ') : T('same game')) : null,
    isHost() && p && !p.host && inLobbyPhase ? h('button.btn.small.danger', { type: 'button', dataset: { act: 'kick' }, onclick: () => kick(p) }, T('Send out')) : null,
    !p && inLobbyPhase ? h('button.btn.small', { type: 'button', dataset: { act: 'sit' }, onclick: () => lobbyAsk('/api/mp/me', { station: n }) }, T('Sit here')) : null);
}

function bigButton(s, problems) {
  if (s.phase !== 'lobby') return [h('button.big', { type: 'button', id: 'mp-big', disabled: true }, h('span', {}, s.phase === 'starting' ? T('Starting ...') : T('Playing')))];
  const players = s.players || [];
  const me = players.find((p) => p.id === s.you);
  if (isHost()) {
    const ready = problems.find((p) => p.code === 'ready');
    const line = !problems.length ? T('everyone is ready') : problems.some((p) => p.code === 'alone') ? T('waiting for a second player')
      : ready ? T('waiting for {name}', { name: String(ready.name) }) : T('not possible yet');
    return [h('button.big.primary', { type: 'button', id: 'mp-big', disabled: problems.length > 0, onclick: () => lobbyAsk('/api/mp/start') },
      h('span', {}, T('Start the game')), h('small', {}, line))];
  }
  const ready = !!me?.ready;
  return [h('button.big' + (ready ? '' : '.primary'), { type: 'button', id: 'mp-big', 'aria-pressed': String(ready), onclick: () => lobbyAsk('/api/mp/me', { ready: !ready }) },
    h('span', {}, ready ? T('Ready') : T('I am ready')), h('small', {}, ready ? T('waiting for the host') : T('the host waits for you')))];
}

function copyButton(text) {
  return h('button.btn.small', { type: 'button', 'aria-label': T('Copy'), onclick: () => navigator.clipboard?.writeText(text).then(() => toast(T('Copied.')), () => {}) }, T('Copy'));
}

function lobbyBand(s) {
  const st8 = s.state;
  const inv = invitation(s);
  const players = st8.players || [];
  const problems = Array.isArray(st8.problems) ? st8.problems : [];
  const invite = inv.code !== undefined
    ? h('div.invite', {}, h('span.dim', {}, T('Invite with the code')), h('code.code', { id: 'mp-code' }, inv.code), copyButton(inv.code),
      h('small.dim', {}, T('on the internet · {server}', { server: String(inv.server) })))
    : h('div.invite', {}, h('span.dim', {}, T('Invite with the address')),
      inv.addresses.map((a) => h('span.addr', {}, h('code', {}, a), copyButton(a))),
      h('small.dim', {}, T('in the LAN: the others type it, or find the game by searching')));
  const status = st8.phase !== 'lobby' ? [st8.phase === 'starting' ? T('Starting ...') : T('Playing')]
    : problems.length ? problems.slice(0, 3).map((p) => problemText(p, st8)) : [T('Everyone is ready.')];
  return h('section.band.lobby-band', {}, invite,
    h('div.count', {}, h('span', {}, TP(players.length, 'One player', '{n} players')),
      seatMarks(players.length, 3, players.map((p) => stationColour(Number(p.station))))),
    h('ul.status', { id: 'mp-status' }, status.map((x) => h('li', {}, x))),
    bigButton(st8, problems),
    h('button.btn', { type: 'button', id: 'mp-leave', onclick: leave }, isHost() ? T('Close the game') : T('Leave the game')));
}

function newOrSaved(s) {
  const state = s.state;
  if (isHost()) {
    const chosen = savedChosen();
    const list = mp.saves || [];
    const known = chosen && list.some((g) => g.saves.some((n) => n.hash === state.save.hash));
    return h('section.card.mp-choice', {}, h('h2', {}, T('New or saved')),
      h('div.saved' + (!chosen ? '.chosen' : ''), { dataset: { game: '' } }, h('div.saved-head', {},
        h('div.saved-title', {}, h('strong', {}, T('A new game')), h('small.dim', {}, T('day 1, as set below'))),
        h('div.saved-acts', {}, !chosen ? h('span.tag', {}, T('chosen')) : h('button.btn.small', { type: 'button', disabled: mp.building, dataset: { act: 'choose-new' }, onclick: () => chooseSave(null) }, T('Choose'))))),
      chosen && !known ? h('div.saved.chosen', {}, h('strong', {}, String(state.save.meta?.title || state.save.meta?.game || '')), ' ', h('span.tag', {}, T('chosen: day {day}', { day: state.save.meta?.day ?? '?' }))) : null,
      savedGames(true));
  }
  if (!savedChosen()) return h('section.card.mp-choice', {}, h('h2', {}, T('New or saved')), h('div.saved', {}, h('strong', {}, T('A new game')), ' ', h('small.dim', {}, T('day 1'))));
  const own = s.save || {};
  const copy = own.status === 'ok' ? T('here') : own.status === 'failed' ? T('not fetched: {why}', { why: String(own.msg ?? '') }) : T('fetching ...');
  const meta = state.save.meta || {};
  return h('section.card.mp-choice', {}, h('h2', {}, T('New or saved')),
    h('div.saved.chosen', {}, h('strong', {}, String(meta.title || (meta.humans || []).map((x) => x.name).join(' · '))), ' ',
      h('span.tag', {}, T('chosen: day {day}', { day: meta.day ?? '?' })), ' ', h('small.dim', {}, copy)));
}

// The packs tab.
function packsTab(s) {
  const state = s.state;
  const host = isHost();
  const saved = savedChosen();
  const titles = Array.isArray(state.settings?.packs) ? state.settings.packs.map(String) : [];
  const mods = s.mods || {};
  const building = mp.building || mods.status === 'building' || mods.status === 'fetching';
  let choose;
  if (host && !saved) {
    const chosen = storedPacks();
    choose = h('div.packs', {}, h('div.pack.on', {}, h('span.pack-title', {}, T('The original game'))),
      (st.mods || []).filter((m) => !m.error).map((m) => h('label.pack' + (chosen.includes(m.name) ? '.on' : ''), { dataset: { pack: m.name } },
        h('input', { type: 'checkbox', checked: chosen.includes(m.name), disabled: building,
          onchange: (e) => choosePacks(e.target.checked ? [...chosen, m.name] : chosen.filter((x) => x !== m.name)) }),
        h('span.pack-title', {}, typeof m.title === 'string' ? m.title : m.name))));
  } else {
    const offer = Array.isArray(s.offer) ? s.offer : [];
    const keepable = offer.filter((o) => o.state === 'new' || o.state === 'differs');
    const rows = offer.length ? offer.map((o) => h('div.pack', { dataset: { pack: String(o.name) } }, h('span.pack-title', {}, String(o.title || o.name)),
      o.state === 'same' ? h('span.tag.ok', {}, T('yours too')) : o.state === 'bad' ? h('span.tag.warn', {}, T('cannot be read here'))
        : !host && !saved ? h('button.btn.small', { type: 'button', onclick: () => keepPacks(String(o.name)) }, T('Keep')) : null))
      : titles.map((t) => h('div.pack', {}, h('span.pack-title', {}, t)));
    choose = h('div.packs', {}, h('div.panel-head', {}, h('span', {}, T('Packs of this game')),
      h('small.dim', {}, saved ? T('The savegame\'s packs: its game was played with them.') : T('as the host chooses'))),
    h('div.pack.on', {}, h('span.pack-title', {}, T('The original game'))), rows,
    !host && !saved && keepable.length > 1 ? h('button.btn.small', { type: 'button', onclick: () => keepPacks(null) }, T('Keep all')) : null);
  }
  let stateLine = null;
  if (mp.building) stateLine = T('Building the content packs ...');
  else if (host && state.settings?.mods) stateLine = T('Built: {files}', { files: String(mods.msg || state.settings.mods) });
  else if (!host && state.settings?.mods) {
    stateLine = { fetching: T('Fetching the host\'s content packs ...'), building: T('Building the host\'s content packs ...'), ok: T('Content packs built here: the same as the host\'s.'),
      differ: T('Content packs built, but the files differ from the host\'s: other original game files?'),
      failed: T('The content packs could not be built: {why}', { why: String(mods.msg ?? '') }) }[mods.status] || null;
  }
  const players = state.players || [];
  const machines = h('div.machines', {}, h('h3', {}, T('On the machines')), players.map((p) => {
    let what;
    if (p.host) what = state.settings?.mods ? T('built') : T('the original game');
    else if (!state.settings?.mods) what = T('the original game');
    else what = JSON.stringify(p.mods) === JSON.stringify(state.settings.mods) ? T('built') : T('packs not built');
    return h('div.machine', {}, h('span.dot', { style: { background: stationColour(Number(p.station)) } }), ' ', String(p.name), ' ', h('span.dim', {}, what));
  }));
  // The studios of the built packs, for a game that does not come from a savegame.
  const studios = !saved && state.settings?.mods && Array.isArray(mods.studios) && mods.studios.length ? mods.studios : null;
  const look = studios ? h('button.btn.small', { type: 'button', id: 'mp-studios', onclick: () => dialog(T('Studios in the building'), studioOverview(studios, { dialog: true }), { cancel: null, ok: T('Close') }) },
    T('Look at the studios')) : null;
  return h('div.mp-packs', {}, choose, stateLine ? h('p.state', { id: 'mp-packs-state' }, stateLine, ' ', look) : look, machines);
}

function packsHead(s) {
  const state = s.state;
  const titles = Array.isArray(state.settings?.packs) ? state.settings.packs.map(String) : [];
  let head = (savedChosen() ? T('from the savegame: ') : '') + [T('Original game'), ...titles].join(' + ');
  if (!state.settings?.mods) return head;
  const players = state.players || [];
  if (mp.building || ['building', 'fetching'].includes(s.mods?.status)) head += T(' · building ...');
  else if (players.every((p) => p.host || JSON.stringify(p.mods) === JSON.stringify(state.settings.mods))) head += T(' · built everywhere');
  else head += T(' · not built everywhere yet');
  return head;
}

const LOBBY_RULES = [
  [N('General'), [['lang', N('Language'), [['e', N('English')], ['d', N('German')]]], ['difficulty', N('Difficulty'), [[1, N('Easy')], [2, N('Normal')], [3, N('Difficult')]]]]],
  [N('Start'), [['money', N('Start money'), 'money', N('new game only')], ['credit', N('Credit line'), 'credit']]],
  [N('Pace'), [['speed4', N('Fourth speed'), 'yn']]],
  [N('Opponents'), [['aiimp', N('AI improvement'), [['off', N('Off')], ['normal', N('Normal')], ['strong', N('Strong')]]]]],
  [N('Shops'), [['offers', N('Ad offers'), [10, 17]], ['filmoffers', N('Film offers'), [10, 17]], ['adfit', N('Fitting ad offers'), 'yn'],
    ['lots', N('Auction lots'), [10, 20]], ['castfit', N('Role fit in the shop'), 'yn'], ['sertop', N('Series topicality'), 'yn'],
    ['origscripts', N('Include unfinished screenplays'), 'yn']]],
  [N('Network game'), [['knock', N('Knocking'), KNOCKS.map((k) => [k, k ? N('{n} min') : N('Off')])]]],
  [N('Events and prizes'), [['terror', N('Terror damage'), 'money'], ['rudar', N('Rudar prizes'), 'rudar']]],
];

function moneyInput(key, value, disabled, onValue, lo = 0, hi = 100000000, step = 0) {
  const input = h('input.amount', { type: 'text', inputmode: 'numeric', value: money(value), disabled, 'aria-label': T('Amount'), dataset: { key } });
  input.addEventListener('change', () => {
    const n = parseAmount(input.value, lo, hi, step);
    if (n === null) { input.value = money(value); toast(T('Whole dollars from {lo} to {hi}.', { lo: numFmt(lo), hi: numFmt(hi) }), true); return; }
    onValue(n);
  });
  return input;
}

function ruleControl(key, kind, settings, locked) {
  const cur = lobbyValue(settings, key);
  const off = !isHost() || locked || mp.building;
  if (locked && (key === 'difficulty' || key === 'money')) return h('span.tag', {}, T('the savegame\'s'));
  const seg = (opts) => h('div.seg', { role: 'group' }, opts.map(([v, l]) => h('button.seg-btn' + (cur === v ? '.on' : ''), {
    type: 'button', disabled: off, 'aria-pressed': String(cur === v), dataset: { key, value: String(v) }, onclick: () => changeRule(key, v) }, T(l, { n: v }))));
  if (kind === 'yn') return seg([[false, N('No')], [true, N('Yes')]]);
  if (kind === 'money') return moneyInput(key, cur, off, (n) => changeRule(key, n));
  if (kind === 'rudar') return h('div.rudar', {}, cur.map((v, i) => moneyInput(key + i, v, off, (n) => { const next = [...cur]; next[i] = n; changeRule('rudar', next); })));
  if (kind === 'credit') {
    const original = Number(cur) === 0;
    return h('div.credit', {}, moneyInput(key, original ? 300000 : cur, off || original, (n) => changeRule('credit', n), 100000, 100000000, 100000),
      h('label.check', {}, h('input', { type: 'checkbox', checked: original, disabled: off, dataset: { key: 'credit_original' }, onchange: (e) => changeRule('credit', e.target.checked ? 0 : 700000) }), T('Original 1991')),
      h('p.note', {}, T('The original credit holds for every player, and the fix credit-repay is off in such a game (otherwise a network game always has it).'), ' ',
        h('button.link', { type: 'button', onclick: () => { storeSet('zorbel-tabs', JSON.stringify({ ...JSON.parse(storeGet('zorbel-tabs') || '{}'), multiplayer: { open: 'fixes', last: 'fixes' } })); redraw(); } }, T('to the fix'))));
  }
  if (typeof kind[0] === 'number') {
    const sel = h('select', { disabled: off, dataset: { key } });
    for (let n = kind[0]; n <= kind[1]; n++) sel.append(h('option', { value: String(n), selected: n === Number(cur) }, String(n)));
    sel.addEventListener('change', () => changeRule(key, Number(sel.value)));
    return sel;
  }
  return seg(kind);
}

function rulesTab(s) {
  const settings = s.state.settings || {};
  const saved = savedChosen();
  const changed = changedLobbyRules(settings);
  const host = s.state.players?.find((p) => p.host);
  return h('div.rules', {},
    h('div.panel-head', {},
      !isHost() ? h('span.dim', {}, T('as {name} sets them, the host', { name: String(host?.name ?? '') })) : null,
      saved ? h('span.dim', {}, T('grey: from the savegame')) : null,
      isHost() ? h('button.btn', { type: 'button', disabled: !changed.length || mp.building, dataset: { act: 'rules-default' },
        onclick: () => sendGame({ ...settings, ...LOBBY_DEFAULTS }, storedPacks()) }, T('All to default')) : null),
    h('div.rule-cols', {}, LOBBY_RULES.map(([group, rows]) => h('fieldset.rule-group', {}, h('legend', {}, T(group)),
      rows.map(([key, label, kind, tag]) => {
        const locked = saved && SAVE_LOCKED.includes(key);
        const isChanged = changed.includes(key);
        return h('div.rule' + (isChanged ? '.changed' : '') + (locked ? '.locked' : ''), { dataset: { rule: key } },
          h('div.rule-label', {}, h('span', {}, T(label)), tag ? h('small.dim', {}, T(tag)) : null),
          h('div.rule-ctl', {}, ruleControl(key, kind, settings, locked)),
          isChanged && isHost() && !locked ? h('button.reset', { type: 'button', 'data-tip': T('Back to the default'), onclick: () => changeRule(key, LOBBY_DEFAULTS[key]) }, '↺') : null);
      })))));
}

function lobbyFixesText(settings) {
  const f = String(settings?.fixes ?? 'all');
  if (f === 'none') return T('Classic 1991: none on');
  if (f === 'all') return T('all fixes on');
  return f.split(',').join(', ');
}

function fixesTab(s) {
  const saved = savedChosen();
  if (isHost() && !saved && sv.docs.mp) return fixesPanel('mp');
  return h('div.fixes', {}, h('p', {}, (saved ? T('from the savegame') + ': ' : '') + lobbyFixesText(s.state.settings)));
}

function lobbyView() {
  const s = mp.snap;
  const state = s.state;
  const players = state.players || [];
  const saved = savedChosen();
  const changed = changedLobbyRules(state.settings || {});
  const tabs = gameTabs('multiplayer', [
    { id: 'packs', label: N('Packs'), summary: packsHead(s), marked: !!state.settings?.mods, panel: () => packsTab(s) },
    { id: 'rules', label: N('Rules'), summary: changed.length ? T('{n} changed: {list}', { n: changed.length, list: changed.join(', ') }) : T('as by default'), marked: changed.length > 0, panel: () => rulesTab(s) },
    { id: 'fixes', label: N('Fixes'), summary: (saved ? T('from the savegame') + ': ' : '') + (isHost() && !saved && sv.docs.mp ? fixesSummary('mp') : lobbyFixesText(state.settings)), marked: String(state.settings?.fixes ?? 'all') !== 'all', panel: () => fixesTab(s) },
  ]);
  return h('div.mp-lobby', { id: 'mp-lobby' }, lobbyBand(s), messages(),
    h('section.card.mp-stations', {}, h('h2', {}, T('Stations')),
      h('div.stations', {}, [1, 2, 3].map((n) => stationCard(n, players, state.you ?? s.you))),
      h('p.hint', {}, saved ? T('everyone on a station of the savegame: its humans\' stations, each taken') : T('take a free one; the computer plays the others'))),
    newOrSaved(s), tabs);
}

// ---- the mode ----

function drawPage(work) {
  mp.dry = new URLSearchParams(location.search).has('selftest');
  if (sv.test !== mp.dry) { sv.test = mp.dry; sv.docs = {}; }
  sv.after = fixesWritten;
  if (!sv.docs.mp) {
    work.replaceChildren(h('p.dim', { id: 'mp-reading' }, T('Reading the settings ...')));
    if (!mp.settingsAsked) {
      mp.settingsAsked = true;
      Promise.all([sv.load('mp'), api('GET', '/api/mods').then((m) => { st.mods = m; }, () => {})])
        .catch((e) => toast(e.message, true)).finally(() => { mp.settingsAsked = false; if (sv.docs.mp) redraw(); });
    }
    return;
  }
  if (!mp.timer) {
    mp.timer = setInterval(tick, 700);
    if (!mp.dry) askList(true);
  }
  if (!mp.snap) {
    work.replaceChildren(h('p.dim', { id: 'mp-reading' }, T('Reading the lobby ...')));
    tick();
    return;
  }
  mp.sig = signature(mp.snap);
  work.replaceChildren(h('div.mp', {}, inLobby(mp.snap) ? lobbyView() : startView()));
}

registerMode('multiplayer', { label: 'Multiplayer', route: '#multiplayer', draw: drawPage });

// ---- the self-test: a dry lobby with the launcher's second player and sample saved games ----

registerTest('multiplayer', async (t) => {
  const fire = (el, type) => el && el.dispatchEvent(new Event(type, { bubbles: true }));
  mp.snap = null;
  mp.saves = null;
  mp.savesAsked = false;
  await t.go('#multiplayer');
  const start = await t.until(() => t.q('#mp-start'), 15000);
  if (!t.ok(!!start, T('Multiplayer: the start view'))) return;
  const name = t.q('#mp-name');
  name.value = 'Tester, the long';
  fire(name, 'input');
  t.ok(name.value === 'Tester t' && storeGet('zorbel-mp-name') === 'Tester t', T('Multiplayer: a name is cleaned as typed'));
  mp.where = 'internet';
  redraw();
  await t.pause(100);
  mp.code = 'ABCDEF12';
  t.q('[data-act="join"]').click();
  await t.pause(200);
  t.ok(!inLobby(mp.snap) && /0-9, a-f/.test(t.text('#status')), T('Multiplayer: a code of 8 characters is refused'));
  t.q('[data-where="lan"]').click();
  await t.pause(100);
  t.q('#mp-open').click();
  const lobby = await t.until(() => inLobby(mp.snap) && t.q('#mp-lobby'), 15000);
  if (!t.ok(!!lobby && isHost(), T('Multiplayer: a dry game opened on 127.0.0.1'))) return;
  try {
    t.ok(t.text('#mp-status').includes(T('Waiting for a second player.')) && t.q('#mp-big').disabled && t.text('#mp-big').includes(T('waiting for a second player')),
      T('Multiplayer: alone, the start waits for a second player'));
    t.ok(mp.log.some((m) => m.key === 'Opened: the others join with {address}.' && m.params.address.includes('127.0.0.1:')), T('Multiplayer: the invitation in the messages'));
    await api('POST', '/api/mp/bot', { action: 'join', address: mp.snap.address, name: 'Bot' });
    await t.until(() => (mp.snap.state.players || []).length === 2 && t.q('.station [data-ready="false"]'), 15000);
    t.ok(t.text('#mp-status').includes(T('{name} is not ready yet.', { name: 'Bot' })), T('Multiplayer: the second player joins, not ready'));
    await api('POST', '/api/mp/bot', { action: 'me', ready: true });
    await t.until(() => t.text('#mp-status').includes(T('Everyone is ready.')), 15000);
    t.ok(!t.q('#mp-big').disabled, T('Multiplayer: everyone ready, the start is possible'));
    if (!t.q('.drawer[data-tab="rules"]')) t.q('.tab-head[data-tab="rules"]').click();
    await t.until(() => t.q('.seg-btn[data-key="difficulty"][data-value="3"]'));
    t.q('.seg-btn[data-key="difficulty"][data-value="3"]').click();
    await t.until(() => mp.snap.state.settings?.difficulty === 3 && t.q('.station [data-ready="false"]'), 15000);
    t.ok(storeGet('zorbel-mp-difficulty') === '3' && !!t.q('.station [data-ready="false"]'), T('Multiplayer: a changed rule is stored and clears the guest\'s ready'));
    await api('POST', '/api/mp/bot', { action: 'me', ready: true });
    await t.until(() => t.text('#mp-status').includes(T('Everyone is ready.')), 15000);
    const saves = await api('POST', '/api/mp/testsave', { game: 'selftest-mp', day: 3 });
    mp.saves = saves;
    redraw();
    t.ok(!!t.q('.mp-choice .saved[data-game="selftest-mp"]'), T('Multiplayer: a sample saved game to choose'));
    t.q('#mp-big').click();
    await t.until(() => t.text('#mp-log').includes(T('Your game would start: seat {seat}.', { seat: 1 })), 15000);
    t.ok(t.text('#mp-log').includes(T('Your game would start: seat {seat}.', { seat: 1 })) && !t.q('.cmd'), T('Multiplayer: the start, dry, without a command line on the page'));
  } finally {
    await api('POST', '/api/mp/bot', { action: 'leave' }).catch(() => {});
    t.q('#mp-leave')?.click();
    await t.until(() => !inLobby(mp.snap) && t.q('#mp-start'), 15000);
  }
  t.ok(!!t.q('#mp-start'), T('Multiplayer: the game closed, back at the start'));
  mp.savesAsked = false;
  await t.until(() => t.q('.mp-saved .saved[data-game="selftest-mp"]'), 15000);
  t.q('.mp-saved .saved[data-game="selftest-mp"] [data-act="menu"]').click();
  await t.until(() => t.q('[data-act="delete-game"]'), 15000);
  t.q('[data-act="delete-game"]').click();
  const ok = await t.until(() => t.q('#overlay:not([hidden]) .dialog .btn.danger'), 15000);
  ok?.click();
  await t.until(() => mp.saves && !mp.saves.some((g) => g.game === 'selftest-mp'), 15000);
  t.ok(!mp.saves.some((g) => g.game === 'selftest-mp'), T('Multiplayer: a saved game deleted by its menu'));
});
