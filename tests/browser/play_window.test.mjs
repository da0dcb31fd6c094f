// The game started from the Play page in a real window: an X server of the test's own (Xvfb, on
// its local socket only), the launcher and its engine with SDL's X11 driver, the shipped engine
// (qlm-dec) on the test game behind a wrapper that adds the run's script. "New game" on
// the page starts it with the settings the page saved (1x with the sharp filter, then hr-pixel);
// the script photographs the building, the office and the planner and quits; the launcher's
// answer for the start then says the game ended without a failure, and its log folder holds the
// end record. The pictures are kept in the build folder (browser-shots/window-*).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Launcher, browser, until, BIN, SRC } from './launcher.mjs';

const ENGINE = path.join(BIN, 'bin/qlm-dec');
const SHOTS = path.join(BIN, 'browser-shots');
const XVFB = ['/usr/bin/Xvfb', '/usr/local/bin/Xvfb'].find((p) => fs.existsSync(p));

let chrome, xvfb, display, tmp;
before(async () => {
  if (!XVFB || !fs.existsSync(ENGINE)) return;
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbel-window-'));
  // The server names its display on descriptor 3 once it listens.
  xvfb = spawn(XVFB, ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  let said = '';
  xvfb.stdio[3].on('data', (d) => { said += d; });
  display = await until(() => /^\d+\n/.test(said) && said.trim(), 15000, 'the X server\'s display');
  chrome = await browser();
  fs.mkdirSync(SHOTS, { recursive: true });
});
after(async () => {
  await chrome?.close();
  xvfb?.kill('SIGTERM');
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// PNG width and height from the header.
function pngSize(file) {
  const b = fs.readFileSync(file);
  assert.equal(b.subarray(1, 4).toString(), 'PNG', file);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

for (const [filter, shot, size] of [['sharp', 'shot', [320, 200]], ['hr-pixel', 'shothr', [1280, 800]]]) {
  test(`a new game from the Play page in a real window: ${filter}`, async (t) => {
    if (!XVFB) { t.skip('no Xvfb'); return; }
    if (!fs.existsSync(ENGINE)) { t.skip('the engine is not built'); return; }
    const dir = path.join(tmp, filter);
    fs.mkdirSync(dir);
    // The game's setup screen (the intro skipped): "start" (24..104, 94..108); out of the boss's room, the building; the
    // office (its door at x 80 on floor 5); the planner.
    const pics = ['building', 'office', 'planner'].map((n) => path.join(dir, `${n}.png`));
    fs.writeFileSync(path.join(dir, 'script'), [
      '400 click 64 101', '1700 rclick 160 60', `2000 ${shot} ${pics[0]}`, '2110 click 88 70', `2600 ${shot} ${pics[1]}`,
      '2610 click 260 65', `3100 ${shot} ${pics[2]}`, '3100 peek16 39D4:838C', '3101 quit', ''].join('\n'));
    const l = await new Launcher({
      engine: path.join(SRC, 'tests/browser/script-qlm-dec'),
      env: { DISPLAY: `:${display}`, SDL_VIDEODRIVER: 'x11', ZORBEL_PAGE_ENGINE: ENGINE, ZORBEL_PAGE_SCRIPT: path.join(dir, 'script') },
    }).start();
    const ctx = await chrome.newContext({ viewport: { width: 1400, height: 900 } });
    try {
      await l.api('PUT', '/api/settings', { values: { display: { scale: '1', filter, fullscreen: 'no' }, game: { skip_intro: 'yes' } } });
      const page = await ctx.newPage();
      await page.goto(`${l.url}/?ui=en#launcher`);
      await page.waitForFunction(() => document.querySelectorAll('.tape').length === 10);
      await page.click('#new-game');
      await page.waitForFunction(() => /Started: /.test(document.querySelector('.log')?.innerText || ''));
      const start = await page.evaluate(async () => (await import('/launcher.js')).lastStart());
      assert.ok(start.pid > 0, JSON.stringify(start));
      // The page's own server answers that the game ended, without a failure.
      const state = await until(async () => {
        const s = await page.evaluate(async (pid) => (await import('/game.js')).api('GET', `/api/launch/${pid}`), start.pid);
        return s.running === false && s;
      }, 240000, 'the game\'s end').catch((e) => {
        const logs = path.join(l.root, 'build/logs');
        for (const d of fs.existsSync(logs) ? fs.readdirSync(logs) : []) {
          const f = path.join(logs, d, 'game.log');
          if (fs.existsSync(f)) e.message += '\n' + fs.readFileSync(f, 'utf8').slice(-1500);
        }
        throw e;
      });
      assert.equal(state.error ?? null, null, JSON.stringify(state));
      const logs = path.join(l.root, 'build/logs');
      const log = fs.readdirSync(logs).map((d) => path.join(logs, d)).find((d) => fs.existsSync(path.join(d, 'end.txt')));
      assert.ok(log, 'no end record');
      // The engine played with the settings the page saved.
      assert.match(fs.readFileSync(path.join(log, 'settings.ini'), 'utf8'), new RegExp(`^filter = ${filter}$`, 'm'));
      const text = fs.readFileSync(path.join(log, 'game.log'), 'utf8');
      assert.match(text, /PEEK frame 3100 39D4:838C 31$/m, text.slice(-2000));
      assert.doesNotMatch(text, /HALT|^\[res\]/m);
      for (const p of pics) {
        assert.deepEqual(pngSize(p), size, p);
        fs.copyFileSync(p, path.join(SHOTS, `window-${filter}-${path.basename(p)}`));
      }
    } finally {
      await ctx.close();
      await l.stop();
    }
  });
}
