// What the tests that drive `launcher serve` from node share: the server on a free loopback port, a
// websocket opened or refused, its next message, and waits for a condition until a deadline.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const WebSocket = require('ws');
const launcher = path.join(process.env.ZORBEL_BINARY_DIR || 'build', 'bin', 'launcher');

// `launcher serve` with these options on a free loopback port; resolves the port once it listens.
export function serve(args, env = {}) {
  const p = spawn(launcher, ['serve', '--host', '127.0.0.1', '--port', '0', ...args], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, ...env },
  });
  let log = '';
  const port = new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error('no port: ' + log)), 10000);
    p.stderr.on('data', (d) => {
      log += d;
      const m = /on 127\.0\.0\.1:(\d+)/.exec(log);
      if (m) { clearTimeout(t); resolve(Number(m[1])); }
    });
  });
  const exited = new Promise((resolve) => p.on('exit', (code) => resolve(code)));
  return { p, port, exited, log: () => log };
}

// Waits for fn() to give a truthy value, retrying until the deadline; a wait for a condition, never
// a fixed sleep.
export async function until(what, fn, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Opens a websocket; resolves with the socket once open, or with the HTTP status it was refused with.
export function openWs(port, p, opts = {}) {
  return new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}${p}`, opts);
    ws.on('open', () => resolve({ ws }));
    ws.on('unexpected-response', (_req, res) => resolve({ status: res.statusCode }));
    ws.on('error', (e) => resolve({ error: e }));
  });
}

export function nextMessage(ws) {
  return new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error('no message')), 10000);
    ws.once('message', (d) => { clearTimeout(t); resolve(d.toString()); });
  });
}
