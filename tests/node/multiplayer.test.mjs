// The Multiplayer page's pure parts, imported without a document: names and codes as typed, relay
// addresses, the host's game from the settings, what a changed rule writes back, the lobby's values,
// the text tables, the invitation and the list throttle.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const SRC = process.env.ZORBEL_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
const i18n = await import(path.join(SRC, 'web/i18n.js'));
const M = await import(path.join(SRC, 'web/multiplayer.js'));
const table = JSON.parse(fs.readFileSync(path.join(SRC, 'launcher/core/messages.json'), 'utf8'));

function inLang(lang, fn) {
  i18n.setDictionary(table.page, table.fixes);
  i18n.setUiLang(lang, false);
  try { return fn(); } finally { i18n.setUiLang('en', false); }
}

test('names, codes and relay addresses as typed', () => {
  for (const [typed, want] of [['Tester, the long', 'Tester t'], ['Ann', 'Ann'], ['Ä\tB,C\u0007D', 'BCD'], ['', ''], [null, ''], ['12345678901', '12345678']])
    assert.equal(M.cleanName(typed), want, JSON.stringify(typed));
  for (const [typed, want] of [['3F9A0C12BE ', '3f9a0c12be'], [' abc123', 'abc123'], ['abcdef12', null], ['3f9a0c12bg', null], ['', null], ['3f9a0c12be1', null]])
    assert.equal(M.joinCode(typed), want, JSON.stringify(typed));
  for (const [typed, want] of [
    ['relay.example.org', 'wss://relay.example.org'], ['ws://127.0.0.1:8080', 'ws://127.0.0.1:8080'], ['WSS://Relay.Example.org:443/', 'wss://Relay.Example.org:443'],
    ['http://relay.example.org', null], ['relay example', null], ['wss://host:0', null], ['wss://host:70000', null], ['wss://', null],
  ]) assert.equal(M.relayAddress(typed), want, typed);
});

test('the host\'s game from the network settings and the browser\'s storage', () => {
  const all = M.hostGame({ game: {}, display: {} });
  assert.deepEqual(all, { lang: 'e', fixes: 'all', difficulty: 2, speed4: false, aiimp: 'off', money: 200000, credit: 700000, terror: 50000, rudar: [0, 0, 0, 0],
    offers: 10, filmoffers: 10, lots: 10, sertop: true, origscripts: false, adfit: true, knock: 15, castfit: false });
  const set = M.hostGame({
    game: { language: 'german', classic: 'yes', fixes: 'intruder', fourth_speed: 'yes', ai_improve: 'strong', start_money: '1500000', credit_line: 'original',
      terror_damage: '0', rudar_news: '100', rudar_series: '400', ad_offers: '12', film_offers: '15', auction_lots: '20', series_topicality: 'no',
      original_screenplays: 'yes', ad_fit: 'no' },
    display: { cast_fit: 'yes' },
  }, { difficulty: '3', knock: '0' });
  assert.deepEqual(set, { lang: 'd', fixes: 'none', difficulty: 3, speed4: true, aiimp: 'strong', money: 1500000, credit: 0, terror: 0, rudar: [100, 0, 0, 400],
    offers: 12, filmoffers: 15, lots: 20, sertop: false, origscripts: true, adfit: false, knock: 0, castfit: true });
  // Classic off keeps the own fixes; stored values out of their lists fall back.
  const own = M.hostGame({ game: { classic: 'no', fixes: 'intruder,random0' } }, { difficulty: '7', knock: '12' });
  assert.equal(own.fixes, 'intruder,random0');
  assert.equal(own.difficulty, 2);
  assert.equal(own.knock, 15);
});

test('a changed rule written back, and the lobby\'s values', () => {
  const cases = [
    ['lang', 'd', [['game', 'language', 'german']]], ['lang', 'e', [['game', 'language', 'english']]],
    ['speed4', true, [['game', 'fourth_speed', 'yes']]], ['adfit', false, [['game', 'ad_fit', 'no']]],
    ['castfit', true, [['display', 'cast_fit', 'yes']]], ['lots', 20, [['game', 'auction_lots', '20']]],
    ['credit', 0, [['game', 'credit_line', 'original']]], ['credit', 800000, [['game', 'credit_line', '800000']]],
    ['rudar', [1, 2, 3, 4], [['game', 'rudar_news', '1'], ['game', 'rudar_culture', '2'], ['game', 'rudar_shows', '3'], ['game', 'rudar_series', '4']]],
    ['difficulty', 3, []], ['knock', 5, []],
  ];
  for (const [key, value, want] of cases) assert.deepEqual(M.ruleWrites(key, value), want, key);
  // Written back and read again, a rule keeps its value.
  for (const key of ['lang', 'speed4', 'aiimp', 'money', 'credit', 'terror', 'rudar', 'offers', 'sertop', 'origscripts', 'adfit', 'castfit']) {
    const v = { lang: 'd', speed4: true, aiimp: 'normal', money: 123000, credit: 0, terror: 7, rudar: [5, 6, 7, 8], offers: 17, sertop: false, origscripts: true, adfit: false, castfit: true }[key];
    const values = { game: {}, display: {} };
    for (const [sec, k, text] of M.ruleWrites(key, v)) values[sec][k] = text;
    assert.deepEqual(M.hostGame(values)[key], v, key);
  }
  assert.equal(M.lobbyValue({}, 'sertop'), true);
  assert.equal(M.lobbyValue({ sertop: 0 }, 'sertop'), true);
  assert.equal(M.lobbyValue({ sertop: false }, 'sertop'), false);
  assert.equal(M.lobbyValue({ castfit: 1 }, 'castfit'), false);
  assert.deepEqual(M.changedLobbyRules({ difficulty: 3, money: 200000, adfit: false, rudar: [0, 0, 0, 0] }), ['difficulty', 'adfit']);
});

test('problem, error and end texts in both languages, only from the dictionary', () => {
  assert.equal(M.problemText({ code: 'ready', name: 'Bo' }), 'Bo is not ready yet.');
  assert.equal(M.problemText({ code: 'alone', name: '' }), 'Waiting for a second player.');
  assert.equal(M.problemText({ code: 'odd', name: 'Bo' }), 'odd Bo');
  assert.equal(inLang('de', () => M.problemText({ code: 'ready', name: 'Bo' })), 'Bo ist noch nicht bereit.');
  // A version problem names both versions: the player's and the host's.
  const lobby = { version: 'aaaa', players: [{ name: 'Ann', host: true, version: 'aaaa' }, { name: 'Bo', host: false, version: 'bbbb' }] };
  assert.equal(M.problemText({ code: 'version', name: 'Bo' }, lobby), 'Bo plays another version of the game (bbbb; the host: aaaa).');
  assert.equal(inLang('de', () => M.problemText({ code: 'version', name: 'Bo' }, lobby)), 'Bo spielt eine andere Version des Spiels (bbbb; der Host: aaaa).');
  assert.equal(M.errorText({ code: 'full', msg: 'x' }), 'The game is full: three players.');
  // A server's or an engine's words the page does not know are not shown as they came (the
  // launcher's log keeps them): only keyed texts, in the page's language.
  assert.equal(M.errorText({ code: 'else', msg: '<b>as sent</b>' }), 'The server refused that (else).');
  assert.equal(M.errorText(null), '');
  assert.equal(M.endText('the game is over'), 'The game is over.');
  assert.equal(M.endText('exit status 3'), 'Your game has ended; the launcher\'s log says why.');
  assert.equal(inLang('de', () => M.endText('the host closed the game')), 'Der Gastgeber hat das Spiel geschlossen.');
  // The engine's last words come in the game's language, either one: the page shows its own.
  for (const said of ['The server ended the game.', 'Der Server hat das Spiel beendet.']) {
    assert.equal(M.endText(said), 'The server ended the game.');
    assert.equal(inLang('de', () => M.endText(said)), 'Der Server hat das Spiel beendet.');
  }
  assert.equal(inLang('de', () => M.endText('the host\'s launcher ended')), 'Der Launcher des Gastgebers ist beendet: das Spiel ist aus.');
  assert.equal(inLang('de', () => M.nostartText('engine')), 'das Spiel ist dort nicht gebaut');
  assert.equal(inLang('de', () => M.nostartText('ended')), 'das Spiel dort endete, bevor es beitrat');
  assert.equal(M.nostartText('made up'), 'the launcher\'s log there says why');
  for (const [v, en, de] of [[1250000, '1.3 M', '1,3 Mio.'], [999499, '999 K', '999 Tsd.'], [40000000, '40 M', '40 Mio.'], [0, '0 K', '0 Tsd.']]) {
    assert.equal(M.shortMoney(v), en);
    assert.equal(inLang('de', () => M.shortMoney(v)), de);
  }
});

test('the lobby, the invitation and the list throttle', () => {
  assert.equal(M.inLobby(null), false);
  assert.equal(M.inLobby({ role: 'host', state: { phase: 'lobby' } }), true);
  assert.equal(M.inLobby({ role: 'host', state: { phase: 'closed' } }), false);
  assert.equal(M.inLobby({ role: null, state: { phase: 'lobby' } }), false);
  assert.deepEqual(M.invitation({ role: 'host', address: '0.0.0.0:7650', addresses: ['192.168.1.5', '10.0.0.2'] }), { addresses: ['192.168.1.5:7650', '10.0.0.2:7650'] });
  assert.deepEqual(M.invitation({ role: 'host', address: null, addresses: [], lobbyPort: 7640 }), { addresses: ['127.0.0.1:7640'] });
  assert.deepEqual(M.invitation({ role: 'guest', address: '192.168.1.5:7650', addresses: ['192.168.1.9'] }), { addresses: ['192.168.1.5:7650'] });
  assert.deepEqual(M.invitation({ role: 'guest', internet: 'wss://r.example', room: 'abc' }), { code: 'abc', server: 'wss://r.example' });
  const list = { busy: false, at: {} };
  assert.equal(M.listDue(list, 'internet', 1000), true);
  list.at = { internet: 1000, lan: 1000 };
  assert.equal(M.listDue(list, 'internet', 4999), false);
  assert.equal(M.listDue(list, 'internet', 5000), true);
  assert.equal(M.listDue(list, 'lan', 5000), false);
  assert.equal(M.listDue(list, 'lan', 7000), true);
  assert.equal(M.listDue(list, 'lan', 1001, true), true);
  assert.equal(M.listDue({ busy: true, at: {} }, 'lan', 0, true), false);
  const a = { role: 'host', state: { phase: 'lobby' }, log: ['x'] };
  assert.equal(M.signature(a), M.signature({ ...a, log: ['x', 'y'] }));
  assert.notEqual(M.signature(a), M.signature({ ...a, connected: true }));
});
