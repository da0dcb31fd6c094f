// The hub against what a stranger can send it on loopback: waves of silent connections, a page in
// the user's browser opening a websocket, HELLOs without the seat key, and discovery requests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import dgram from 'node:dgram';
import net from 'node:net';

import { serve, until, openWs, nextMessage } from './hub_helpers.mjs';

// One plain page, asked once: its status, or 0 when the hub closed the connection instead.
function page(port, p) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    let got = '';
    s.on('data', (d) => { got += d; });
    s.on('error', () => {});
    s.on('close', () => resolve(Number((/^HTTP\/1\.1 (\d+)/.exec(got) || [0, 0])[1])));
    s.on('connect', () => s.write(`GET ${p} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`));
    setTimeout(() => s.destroy(), 10000);
  });
}

// An engine's raw connection: sends one length-prefixed line and resolves its first answer (or
// 'closed') and the socket, which stays open until the caller ends it.
function engine(port, line) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    let buf = Buffer.alloc(0);
    const t = setTimeout(() => resolve({ answer: 'no answer', s }), 10000);
    s.on('error', () => {});
    s.on('close', () => { clearTimeout(t); resolve({ answer: 'closed', s }); });
    s.on('data', (d) => {
      buf = Buffer.concat([buf, d]);
      if (buf.length >= 4 && buf.length >= 4 + buf.readUInt32LE(0)) {
        clearTimeout(t);
        resolve({ answer: buf.subarray(4, 4 + buf.readUInt32LE(0)).toString(), s });
      }
    });
    s.on('connect', () => {
      const b = Buffer.from(line);
      const h = Buffer.alloc(4);
      h.writeUInt32LE(b.length);
      s.write(Buffer.concat([h, b]));
    });
  });
}

async function engineLine(port, line) {
  const { answer, s } = await engine(port, line);
  s.destroy();
  return answer;
}

// Opens n connections that never send a byte (from localAddress when given); counts those the hub
// closes.
async function silent(port, n, socks, localAddress) {
  const wave = { closed: 0 };
  for (let i = 0; i < n; i++) {
    const s = net.connect({ port, host: '127.0.0.1', localAddress });
    s.on('error', () => {});
    s.on('close', () => { wave.closed++; });
    await new Promise((r) => { s.on('connect', r); s.on('error', r); });
    socks.push(s);
  }
  return wave;
}

test('a wave of silent connections gives way to engines with their key and to the health page', async () => {
  const keys = ['0123456789abcdef0123456789abcdef', 'fedcba9876543210fedcba9876543210'];
  const hub = serve(['--seats', '2'], { ZORBEL_SEAT_KEYS: keys.join(',') });
  const socks = [];
  try {
    const port = await hub.port;
    // More than every place the hub has: the oldest silent ones are closed to make room.
    const wave = await silent(port, 600, socks);
    await until('the hub closing the oldest', () => wave.closed >= 600 - 512);
    assert.equal(await page(port, '/healthz'), 200);
    const e0 = await engine(port, `HELLO 0 2:${keys[0]} humans=1,2`);
    socks.push(e0.s);
    assert.match(e0.answer, /^WELCOME seat 0 of 2 token [0-9a-f]{24}$/);
    let seatedClosed = false;
    e0.s.on('close', () => { seatedClosed = true; });
    // A second wave closes the rest of the first and its own oldest, never the seated engine.
    const wave2 = await silent(port, 600, socks);
    await until('the second wave making room', () => wave.closed + wave2.closed >= 1200 - 511);
    assert.equal(await page(port, '/healthz'), 200);
    const e1 = await engine(port, `HELLO 1 2:${keys[1]} humans=1,2`);
    socks.push(e1.s);
    assert.match(e1.answer, /^WELCOME seat 1 of 2 /);
    assert.equal(seatedClosed, false);
  } finally {
    for (const s of socks) s.destroy();
    hub.p.kill('SIGKILL');
  }
});

test('silent connections from a few addresses do not lock a public hub', async () => {
  const hub = serve(['--public']);
  const socks = [];
  try {
    const port = await hub.port;
    // 11 addresses with 48 each fill more than the 512 places.
    for (let a = 2; a <= 12; a++) await silent(port, 48, socks, `127.0.0.${a}`);
    assert.equal(await page(port, '/healthz'), 200);
    const { ws } = await openWs(port, '/lobby', { localAddress: '127.0.0.13' });
    assert.ok(ws, 'a new player gets a place');
    ws.send(JSON.stringify({ t: 'join', create: true, name: 'Ann' }));
    assert.equal(JSON.parse(await nextMessage(ws)).t, 'state');
    ws.close();
  } finally {
    for (const s of socks) s.destroy();
    hub.p.kill('SIGKILL');
  }
});

test('a page in the browser cannot take a place in the LAN lobby', async () => {
  const hub = serve(['--lobby']);
  try {
    const port = await hub.port;
    const cases = [
      { what: 'another site', headers: { Origin: 'http://evil.example' }, status: 403 },
      { what: 'a name rebound to this machine', headers: { Origin: `http://evil.example:${port}`, Host: `evil.example:${port}` }, status: 403 },
      { what: 'a cross-site fetch', headers: { 'Sec-Fetch-Site': 'cross-site' }, status: 403 },
      { what: 'an opaque origin', headers: { Origin: 'null' }, status: 403 },
    ];
    for (const c of cases) {
      const r = await openWs(port, '/lobby', { headers: c.headers });
      assert.equal(r.status, c.status, c.what);
    }
    // The launchers' own clients send no Origin: they join.
    const { ws } = await openWs(port, '/lobby');
    ws.send(JSON.stringify({ t: 'join', name: 'Ann', version: 'x' }));
    assert.equal(JSON.parse(await nextMessage(ws)).t, 'state');
    ws.close();
  } finally {
    hub.p.kill('SIGKILL');
  }
});

test('the single game draws seat keys and wants them', async () => {
  const hub = serve(['--seats', '2']);
  try {
    const port = await hub.port;
    const keys = await until('the keys in the log', () => {
      const k = [...hub.log().matchAll(/seat (\d)'s key: ([0-9a-f]{32})/g)];
      return k.length === 2 && k.map((m) => m[2]);
    });
    assert.notEqual(keys[0], keys[1]);
    assert.equal(await engineLine(port, 'HELLO 0 2 humans=1,2'), "REFUSE seat 0 is another player's");
    assert.equal(await engineLine(port, `HELLO 0 2:${keys[1]} humans=1,2`), "REFUSE seat 0 is another player's");
    assert.match(await engineLine(port, `HELLO 0 2:${keys[0]} humans=1,2`), /^WELCOME seat 0 of 2 /);
  } finally {
    hub.p.kill('SIGKILL');
  }
  // Keys given through the environment are taken and not shown; bad ones end the command.
  for (const [env, code] of [['abc', null], ['abc,def,012', 2], ['xyz', 2]]) {
    const h = serve(['--seats', '2'], { ZORBEL_SEAT_KEYS: env });
    const port = await Promise.race([h.port, h.exited.then(() => null)]);
    if (code === null) {
      assert.ok(port);
      assert.doesNotMatch(h.log(), /key/);
      assert.match(await engineLine(port, 'HELLO 1 2:abc humans=1'), /^WELCOME seat 1 of 2 /);
      h.p.kill('SIGKILL');
    } else {
      assert.equal(await h.exited, code);
      assert.match(h.log(), /ZORBEL_SEAT_KEYS/);
    }
  }
});

// One discovery datagram and the answer, or null when none comes within the wait.
function ask(port, payload, ms) {
  return new Promise((resolve) => {
    const s = dgram.createSocket('udp4');
    const t = setTimeout(() => { s.close(); resolve(null); }, ms);
    s.on('message', (m) => { clearTimeout(t); s.close(); resolve(m); });
    s.send(Buffer.from(payload), port, '127.0.0.1');
  });
}

test('discovery answers the bare query and the padded one on loopback, not a near miss', async () => {
  const hub = serve(['--lobby']);
  try {
    const port = await hub.port;
    for (const query of ['ZORBEL?', ' ZORBEL?\n', ' ZORBEL?'.padEnd(1200, ' ')]) {
      const ans = await ask(port, query, 10000);
      assert.ok(ans, `${JSON.stringify(query.slice(0, 10))} is answered`);
      assert.equal(JSON.parse(ans.toString()).t, 'game');
    }
    assert.equal(await ask(port, 'ZORBEL?!', 500), null);
  } finally {
    hub.p.kill('SIGKILL');
  }
});
