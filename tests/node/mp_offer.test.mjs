// The lobby client's side of pack sharing against a stand-in lobby on loopback (a websocket server of
// the test's own that speaks the lobby's "state" and "mod" messages): a launcher joins it by address,
// takes the host's offer, shows each pack as new or bad, keeps one by name byte for byte, refuses the
// bad one and a name the offer lacks in both languages, and takes a later offer with a title that is no
// text as a failure (the offer before stays), one of 21 packs as empty.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { Launcher, until } from '../browser/launcher.mjs';

const require = createRequire(import.meta.url);
const { WebSocketServer } = require('ws');

// A pack's offered data: its files as one JSON object, zlib at level 9, base64.
const packData = (files) => zlib.deflateSync(Buffer.from(JSON.stringify(files)), { level: 9 }).toString('base64');
const FRESH = { 'mod.json': '{"title": "Fresh"}', 'films.json': '{"records": [{"id": 20, "price": 5000}]}' };
const fresh = { name: 'fresh', title: 'Fresh', data: packData(FRESH) };
const broken = { name: 'broken', title: 'Broken', data: packData({ 'notes.txt': '{}' }) };

let l, lobby, peer;
const joins = [];
before(async () => {
  lobby = new WebSocketServer({ host: '127.0.0.1', port: 0, path: '/lobby' });
  await new Promise((done) => lobby.once('listening', done));
  lobby.on('connection', (ws) => {
    peer = ws;
    ws.on('message', (b) => {
      const m = JSON.parse(String(b));
      if (m.t !== 'join') return;
      joins.push(m);
      ws.send(JSON.stringify({ t: 'state', phase: 'lobby', room: '', players: [{ id: 0, name: 'Hostess', host: true }, { id: 1, name: m.name }], problems: [] }));
      ws.send(JSON.stringify({ t: 'mod', hash: 'h1', data: 'x', packs: [fresh, broken] }));
    });
  });
  l = await new Launcher({}).start();
});
after(async () => { await l?.stop(); lobby?.close(); });

async function call(method, p, body, lang = 'en') {
  const r = await fetch(l.url + p, { method, headers: { 'X-UI-Lang': lang, 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: r.status, body: await r.json() };
}
const offer = async () => ((await call('GET', '/api/mp')).body.offer || []).map((e) => `${e.name}:${e.state}`);

test('a stand-in lobby\'s offer: shown, kept, refused', async () => {
  const joined = await call('POST', '/api/mp/join', { address: `ws://127.0.0.1:${lobby.address().port}`, name: 'Bo' });
  assert.equal(joined.status, 200, JSON.stringify(joined.body));
  await until(async () => (await offer()).length === 2, 10000, 'the offer');
  assert.equal(joins[0].name, 'Bo');
  assert.deepEqual(await offer(), ['fresh:new', 'broken:bad']);

  for (const [lang, cannot, none] of [['en', "this pack of the host's cannot be read here", 'no such thing'], ['de', 'dieses Pack des Hosts lässt sich hier nicht lesen', 'gibt es nicht']]) {
    const bad = await call('POST', '/api/mp/keep', { name: 'broken' }, lang);
    assert.equal(bad.status, 400);
    assert.equal(bad.body.error, cannot);
    const missing = await call('POST', '/api/mp/keep', { name: 'elsewhere' }, lang);
    assert.equal(missing.status, 400);
    assert.equal(missing.body.error, none);
  }
  assert.ok(!fs.existsSync(path.join(l.mods, 'broken')));

  const kept = await call('POST', '/api/mp/keep', { name: 'fresh' });
  assert.equal(kept.status, 200, JSON.stringify(kept.body));
  assert.deepEqual(kept.body.kept, [{ name: 'fresh', as: 'fresh' }]);
  for (const [file, text] of Object.entries(FRESH)) assert.equal(fs.readFileSync(path.join(l.mods, 'fresh', file), 'utf8'), text);
  assert.deepEqual(fs.readdirSync(path.join(l.mods, 'fresh')).sort(), Object.keys(FRESH).sort());
  assert.deepEqual(await offer(), ['fresh:same', 'broken:bad']);
  assert.deepEqual(fs.readdirSync(l.mods).filter((n) => n.startsWith('.')), [], 'no temporary folder left');

  // A title that is no text fails the whole offer: the one before stays.
  peer.send(JSON.stringify({ t: 'mod', hash: 'h2', data: 'x', packs: [{ ...fresh, name: 'other', title: 5 }] }));
  await until(async () => ((await call('GET', '/api/mp')).body.log || []).some((x) => /title is not a text/.test(x)), 10000, 'the client\'s note');
  assert.deepEqual(await offer(), ['fresh:same', 'broken:bad']);
  // 21 packs are no offer: taken as empty.
  peer.send(JSON.stringify({ t: 'mod', hash: 'h3', data: 'x', packs: Array.from({ length: 21 }, (_, i) => ({ ...fresh, name: `p${i}` })) }));
  await until(async () => (await offer()).length === 0, 10000, 'the empty offer');
  const all = await call('POST', '/api/mp/keep', {});
  assert.deepEqual(all.body.kept, []);
  await call('POST', '/api/mp/leave', {});
});
