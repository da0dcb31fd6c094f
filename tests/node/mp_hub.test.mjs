// The public hub against a real websocket client: its pages, rooms opened over websockets, the
// connection limits under a loopback load, drain by signal and the end on SIGTERM.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';

import { serve, until, openWs, nextMessage } from './hub_helpers.mjs';

// The public hub with these options.
const startHub = (extra = []) => serve(['--public', ...extra]);

async function get(port, p) {
  const r = await fetch(`http://127.0.0.1:${port}${p}`);
  return { status: r.status, type: r.headers.get('content-type'), body: await r.text() };
}

test('pages, rooms over websockets, drain and SIGTERM', async () => {
  const hub = startHub();
  try {
    const port = await hub.port;
    const h = await get(port, '/healthz');
    assert.equal(h.status, 200);
    assert.equal(h.body, 'ok\n');
    let st = JSON.parse((await get(port, '/status')).body);
    assert.equal(st.server, 'tarvisk serve');
    assert.deepEqual(st.rooms, { closed: 0, ended: 0, lobby: 0, playing: 0, starting: 0 });
    assert.deepEqual(st.players, { lobby: 0, playing: 0 });
    assert.equal(st.counters.games_ended, null);
    assert.equal((await get(port, '/rooms')).body, '[]');
    assert.equal((await get(port, '/rooms?x=1')).status, 404);
    assert.equal((await openWs(port, '/game')).status, 404);

    // A room opens with its creator as the host, and stays reachable.
    const { ws } = await openWs(port, '/lobby');
    ws.send(JSON.stringify({ t: 'join', create: true, name: 'Ann' }));
    const state = JSON.parse(await nextMessage(ws));
    assert.equal(state.t, 'state');
    assert.equal(state.phase, 'lobby');
    assert.equal(state.host, state.you);
    assert.match(state.room, /^[0-9a-f]{6}$/);
    const rooms = JSON.parse((await get(port, '/rooms')).body);
    assert.equal(rooms.length, 1);
    assert.match(rooms[0].room, /^[0-9a-f]{6}$/);
    assert.equal(rooms[0].phase, 'lobby');
    st = JSON.parse((await get(port, '/status')).body);
    assert.equal(st.counters.rooms_opened, 1);
    assert.equal(st.rooms.lobby, 1);
    assert.equal(st.open_games, 1);

    const eng = await openWs(port, `/game/${rooms[0].room}`);
    assert.ok(eng.ws);
    eng.ws.send(Buffer.from('HELLO 0 2 humans=1,2'));
    assert.equal(await nextMessage(eng.ws), 'REFUSE the lobby has not started the game yet');
    assert.equal((await openWs(port, '/game/000000')).status, 404);

    const unknown = await openWs(port, '/lobby');
    unknown.ws.send(JSON.stringify({ room: 'nothere' }));
    assert.deepEqual(JSON.parse(await nextMessage(unknown.ws)),
      { code: 'room', msg: 'no such game (any more)', t: 'error' });

    // Drain: waiting lobbies close, no new rooms; undrain opens again.
    hub.p.kill('SIGUSR1');
    await until('draining', () => hub.log().includes('draining: no new games'));
    const d = await openWs(port, '/lobby');
    d.ws.send(JSON.stringify({ t: 'join', create: true }));
    assert.equal(JSON.parse(await nextMessage(d.ws)).code, 'restart');
    hub.p.kill('SIGUSR2');
    await until('undrained', () => hub.log().includes('no longer draining'));
    const u = await openWs(port, '/lobby');
    u.ws.send(JSON.stringify({ t: 'join', create: true }));
    assert.equal(JSON.parse(await nextMessage(u.ws)).t, 'state');

    hub.p.kill('SIGTERM');
    const code = await Promise.race([hub.exited, new Promise((r) => setTimeout(() => r('still running'), 30000))]);
    assert.equal(code, 0);
    assert.match(hub.log(), /the server ends: 0 games playing told/);
  } finally {
    hub.p.kill('SIGKILL');
  }
});

test('connection limits hold under a loopback load', async () => {
  const hub = startHub();
  const socks = [];
  try {
    const port = await hub.port;
    // One address may hold 48 connections, counted from the first byte: bare connections that
    // never send a head take their places too, and the next ones are refused at once.
    let hubRefused = 0;  // bare connections the hub answered, that is refused
    for (let i = 0; i < 48; i++) {
      const s = net.connect(port, '127.0.0.1');
      s.on('error', () => {});
      s.on('data', () => {
        if (!s.answered) hubRefused++;
        s.answered = true;
      });
      await new Promise((r) => s.on('connect', r));
      socks.push(s);
    }
    // Every refusal the client sees is one the hub counts. The hub counts a connection once its
    // handler runs, not in the order of connecting: a probe may still find a place, and then holds
    // it (a bare connection's handler that comes later is refused instead).
    let refused = 0;
    const held = [];
    // A refused connection may be closed before its 429 is read: an error counts as a refusal.
    const probe = async () => {
      const r = await openWs(port, '/lobby');
      if (r.status === 429 || r.error) refused++;
      return r;
    };
    await until('every place taken', async () => {
      const r = await probe();
      if (r.ws) held.push(r.ws);
      return !r.ws;
    });
    const results = await Promise.all(Array.from({ length: 11 }, probe));
    assert.equal(results.filter((r) => r.ws).length, 0);
    // Closing one lets the next in, once the hub has seen it go.
    const free = () => {
      if (held.length) return held.pop().close();
      socks.splice(socks.findIndex((s) => !s.answered), 1)[0].destroy();
    };
    free();
    const ok = await until('a free place', async () => (await probe()).ws);
    ok.close();
    // The page needs a place too: free one more.
    free();
    // The hub's count settles on the refusals seen (a bare connection's answer may come late).
    let counted = -1;
    await until('the refusals counted', async () => {
      const r = await get(port, '/status').catch(() => ({ status: 429 }));  // cut before its answer
      if (r.status === 429) refused++;
      if (r.status === 200) counted = JSON.parse(r.body).counters.refused['connections of one address'];
      return counted === refused + hubRefused;
    }).catch(() => assert.equal(counted, refused + hubRefused));
    for (const ws of held) ws.close();
  } finally {
    for (const s of socks) s.destroy();
    hub.p.kill('SIGKILL');
  }
});

test('the hub holds at most 512 connections in all', async () => {
  // Behind a named proxy with no forwarded address nothing is counted per address, so only the
  // limit over all connections applies.
  const hub = startHub(['--trust-proxy', '127.0.0.1']);
  const socks = [];
  try {
    const port = await hub.port;
    let closedByHub = 0;
    for (let i = 0; i < 530; i++) {
      const s = net.connect(port, '127.0.0.1');
      s.on('error', () => {});
      s.on('close', () => { closedByHub++; });
      await new Promise((r) => s.on('connect', r));
      socks.push(s);
    }
    // Beyond 512 a newcomer takes the place of the oldest connection that has not joined anything.
    await until('the hub closing the oldest connections', () => closedByHub >= 18);
    assert.equal(closedByHub, 18);
    assert.ok(socks.slice(0, 18).every((s) => s.destroyed));
    // With every place taken the health page still answers, in the place of one more.
    assert.equal((await get(port, '/healthz')).status, 200);
    await until('the page\'s place', () => closedByHub >= 19);
    for (const s of socks.splice(-10)) s.destroy();
    // 511 left, 10 of them closed, and the status page's own.
    const st = await until('the hub counting the closed ones', async () => {
      const r = await get(port, '/status').catch(() => null);
      const v = r && r.status === 200 && JSON.parse(r.body);
      return v && v.connections === 502 && v;
    });
    assert.equal(st.counters.refused.connections, 19);
    assert.equal(closedByHub, 19 + 10);
  } finally {
    for (const s of socks) s.destroy();
    hub.p.kill('SIGKILL');
  }
});
