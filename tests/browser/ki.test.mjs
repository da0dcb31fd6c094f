// The Settings page's AI card through a real make: a loopback file server holds the test model, a
// palette and a gzip of the npm runtime library under KI_BASE, named with their digests in the
// download table; the card's Make loads them, runs the engine's own maker on the test game, shows
// the set as made, and Use names it in both settings files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { Launcher, browser, until, BIN, SRC } from './launcher.mjs';

const MODEL = path.join(BIN, 'tests/ki_models/up4-nearest.onnx');
const LIB = path.join(SRC, 'node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1');
const ENGINE = path.join(BIN, 'bin/qlm-dec');

let chrome, l, server;
const files = {};
const ready = [MODEL, LIB, ENGINE].every((f) => fs.existsSync(f));

before(async () => {
  if (!ready) return;
  const lib = fs.readFileSync(LIB);
  files['m/model.onnx'] = fs.readFileSync(MODEL);
  files['m/model.pal'] = Buffer.alloc(768, 0x20);
  files['ort/lib.gz'] = zlib.gzipSync(lib, { level: 1 });
  server = http.createServer((req, res) => {
    const body = files[req.url.replace(/^\/ki\/1\//, '')];
    if (!body) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Length': body.length });
    res.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const row = (p, b) => ({ path: p, size: b.length, sha: crypto.createHash('sha256').update(b).digest('hex') });
  const table = {
    models: { rebout: { name: 'Rebout', author: 'someone', model: row('m/model.onnx', files['m/model.onnx']), pal: row('m/model.pal', files['m/model.pal']) } },
    runtime: { 'linux/amd64': { file: row('ort/lib.gz', files['ort/lib.gz']), name: 'libort.so', lib: row('', lib) } },
  };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbel-ki-table-'));
  fs.writeFileSync(path.join(dir, 'table.json'), JSON.stringify(table));
  chrome = await browser();
  l = await new Launcher({ engine: ENGINE, env: { ZORBEL_KI_TABLE: path.join(dir, 'table.json'), KI_BASE: `http://127.0.0.1:${server.address().port}/ki/1/` } }).start();
  l.tableDir = dir;
});
after(async () => {
  await chrome?.close();
  if (l?.tableDir) fs.rmSync(l.tableDir, { recursive: true, force: true });
  await l?.stop();
  server?.close();
});

test('the AI card makes a set with the real maker and uses it', { skip: !ready && 'the engine, the test model or the runtime library is missing' }, async () => {
  const status = await l.api('GET', '/api/ki');
  assert.equal(status.supported, true, 'this system has a runtime row: ' + JSON.stringify(status));
  const ctx = await chrome.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${l.url}/?ui=en#settings`);
  const row = page.locator('.ki-model[data-model="rebout"]');
  await row.waitFor();
  assert.equal(await row.locator('.tag').getAttribute('data-state'), 'none');
  await row.locator('button[data-ki="make"]').click();
  // While the job runs the row offers only Cancel; when it ends the set is made.
  await page.waitForFunction(() => {
    const r = document.querySelector('.ki-model[data-model="rebout"]');
    return r && (r.querySelector('button[data-ki="cancel"]') || r.querySelector('.tag')?.dataset.state === 'ready');
  }, null, { timeout: 30000 });
  const done = await until(async () => { const d = await l.api('GET', '/api/ki'); return d.job.phase !== 'make' && d.job.phase !== 'download' && d; }, 120000, 'the job\'s end');
  await page.waitForFunction(() => document.querySelector('.ki-model[data-model="rebout"] .tag')?.dataset.state === 'ready', null, { timeout: 15000 });
  assert.equal(done.job.phase, 'done', JSON.stringify(done.job));
  assert.ok(done.job.total > 100 && done.job.done === done.job.total, JSON.stringify(done.job));
  const set = path.join(l.config, 'zorbel/ki/rebout.ki');
  assert.equal(fs.readFileSync(set).subarray(0, 6).toString(), 'TRSKKI');
  await page.screenshot({ path: path.join(BIN, 'browser-shots', 'ki-card-made.png') }).catch(() => {});

  await row.locator('button[data-ki="use"]').click();
  await page.waitForFunction(() => document.querySelector('.ki-model[data-model="rebout"] .tag')?.dataset.state === 'used', null, { timeout: 15000 });
  for (const file of ['zorbel/settings.ini', 'zorbel/multiplayer.ini']) {
    const ini = fs.readFileSync(path.join(l.config, file), 'utf8');
    assert.ok(ini.includes('ai_pictures = ' + set) || ini.includes('ai_pictures=' + set), file + ':\n' + ini);
  }
  assert.deepEqual(errors, []);
  await ctx.close();
});
