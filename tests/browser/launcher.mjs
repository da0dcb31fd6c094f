// A launcher of its own for the browser tests: a temporary launcher root (the built launcher, the fake
// engine), the test game, temporary settings, packs and network-save folders; "launcher --no-browser"
// on 127.0.0.1; and Debian's chromium driven headless through playwright-core.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const BIN = process.env.ZORBEL_BINARY_DIR;
export const SRC = process.env.ZORBEL_SOURCE_DIR;

export function chromiumPath() {
  for (const p of ['/usr/bin/chromium', '/usr/bin/chromium-browser']) if (fs.existsSync(p)) return p;
  return null;
}

export async function until(fn, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export class Launcher {
  // engine: the program that stands in for build/bin/qlm-dec (the fake engine by default).
  constructor({ mods = {}, engine = path.join(SRC, 'tests/launcher/fake-qlm-dec'), env = {} } = {}) {
    this.env = env;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbel-browser-'));
    this.root = path.join(this.dir, 'root');
    this.game = path.join(this.dir, 'game');
    this.config = path.join(this.dir, 'config');
    this.mods = path.join(this.dir, 'mods');
    fs.mkdirSync(path.join(this.root, 'build/bin'), { recursive: true });
    fs.copyFileSync(path.join(BIN, 'bin/launcher'), path.join(this.root, 'build/bin/launcher'));
    fs.copyFileSync(engine, path.join(this.root, 'build/bin/qlm-dec'));
    fs.chmodSync(path.join(this.root, 'build/bin/launcher'), 0o755);
    fs.chmodSync(path.join(this.root, 'build/bin/qlm-dec'), 0o755);
    execFileSync(path.join(BIN, 'tools/make_test_game'), [this.game]);
    fs.mkdirSync(this.config);
    for (const [name, meta] of Object.entries(mods)) {
      fs.mkdirSync(path.join(this.mods, name), { recursive: true });
      if (meta !== null) fs.writeFileSync(path.join(this.mods, name, 'mod.json'), typeof meta === 'string' ? meta : JSON.stringify(meta));
    }
    fs.mkdirSync(this.mods, { recursive: true });
    this.out = '';
  }

  async start() {
    const env = { ...process.env, XDG_CONFIG_HOME: this.config, ZORBEL_MODS: this.mods, ZORBEL_MP_SAVES: path.join(this.dir, 'mp-saves'),
      GAME: this.game, BROWSER: 'true', SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy',
      // The lobby client's address lookups and relay stay on loopback (nothing listens on port 9).
      ZORBEL_LAN: '127.0.0.1', ZORBEL_SERVER: this.relay || 'ws://127.0.0.1:9',
      // The system picks the port and the start line says which: no race with other programs for it.
      ZORBEL_ANY_PORT: '1', ...this.env };
    this.proc = spawn(path.join(this.root, 'build/bin/launcher'), ['launcher', '--no-browser'], { cwd: this.dir, env });
    this.proc.stdout.on('data', (d) => { this.out += d; });
    this.proc.stderr.on('data', (d) => { this.out += d; });
    const m = await until(() => /Ctrl\+C ends it/.test(this.out) && /http:\/\/127\.0\.0\.1:(\d+)/.exec(this.out), 15000, 'the launcher\'s address');
    this.port = Number(m[1]);
    this.url = `http://127.0.0.1:${this.port}`;
    return this;
  }

  async api(method, p, body) {
    const r = await fetch(this.url + p, { method, headers: { 'X-UI-Lang': 'en', 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
    const v = await r.json();
    if (!r.ok) throw new Error(v.error || String(r.status));
    return v;
  }

  async stop() {
    if (this.proc && this.proc.exitCode === null) {
      const ended = new Promise((r) => this.proc.once('exit', r));
      this.proc.kill('SIGTERM');
      await Promise.race([ended, new Promise((r) => setTimeout(r, 5000))]);
      if (this.proc.exitCode === null) this.proc.kill('SIGKILL');
    }
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

export async function browser() {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: ['--no-sandbox', '--disable-gpu', '--proxy-server=direct://', '--proxy-bypass-list=*'] });
}

// Opens the address and waits for the self-test's result in the title.
export async function selftest(page, url, ms = 120000) {
  await page.goto(url);
  await page.waitForFunction(() => /^SELFTEST (OK|FAIL)/.test(document.title), null, { timeout: ms });
  return page.title();
}

// Compares a PNG (base64) with the committed golden tests/browser/goldens/NAME.png pixel for pixel,
// decoded in the page; a missing golden, or ZORBEL_UPDATE_GOLDENS, writes it instead. Gives '' when
// they are equal, else what differs; a picture that differs is kept as NAME-actual.png in the build
// folder's tests/golden-actual/, to be looked at beside its golden.
export async function goldenDiff(page, name, png) {
  const file = path.join(SRC, 'tests/browser/goldens', name + '.png');
  if (!fs.existsSync(file) || process.env.ZORBEL_UPDATE_GOLDENS) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(png, 'base64'));
    return '';
  }
  const diff = await page.evaluate(async ([a64, b64]) => {
    const pixels = async (b) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: ctx.getImageData(0, 0, img.width, img.height).data };
    };
    const [a, b] = [await pixels(a64), await pixels(b64)];
    if (a.w !== b.w || a.h !== b.h) return `size ${a.w}x${a.h}, golden ${b.w}x${b.h}`;
    let n = 0;
    for (let i = 0; i < a.d.length; i += 4) if (a.d[i] !== b.d[i] || a.d[i + 1] !== b.d[i + 1] || a.d[i + 2] !== b.d[i + 2] || a.d[i + 3] !== b.d[i + 3]) n++;
    return n ? `${n} pixels differ` : '';
  }, [png, fs.readFileSync(file).toString('base64')]);
  if (!diff) return '';
  const actual = path.join(BIN, 'tests/golden-actual', name + '-actual.png');
  fs.mkdirSync(path.dirname(actual), { recursive: true });
  fs.writeFileSync(actual, Buffer.from(png, 'base64'));
  return `${diff} (the picture is in ${actual})`;
}
