// The Play and Settings pages in headless chromium: screenshots in both languages beside each layout
// breakpoint (kept in the build folder) checked for layout, the keyboard alone, and a real start of
// the fake engine with its log folder and the safe it holds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Launcher, browser, until, BIN, SRC } from './launcher.mjs';

const SHOTS = path.join(BIN, 'browser-shots');
const PACKS = { selftest: { title: 'self-test' } };

let chrome, l;
before(async () => {
  chrome = await browser();
  l = await new Launcher({ mods: PACKS }).start();
  await l.api('POST', '/api/saves/testsave', { mod: 'selftest', slot: 3, name: 'Three', day: 4, rules: 'fixes=all lots=20' });
  await l.api('POST', '/api/saves/testsave', { mod: 'selftest', slot: 8, name: 'Eight Long', day: 9, rules: '' });
  fs.mkdirSync(SHOTS, { recursive: true });
});
after(async () => { await chrome?.close(); await l?.stop(); });

async function openPage({ lang = 'en', width = 1400, packs = '', hash = '#launcher', tabs = '' } = {}) {
  const ctx = await chrome.newContext({ viewport: { width, height: 900 } });
  await ctx.addInitScript(([p, t]) => {
    if (location.protocol !== 'http:' || sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    if (p) localStorage.setItem('zorbel-editor-launch-packs', p); else localStorage.removeItem('zorbel-editor-launch-packs');
    localStorage.setItem('zorbel-tabs', JSON.stringify({ launcher: { open: t, last: t || 'packs' } }));
  }, [packs, tabs]);
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${l.url}/?ui=${lang}${hash}`);
  await page.waitForFunction((h) => h === '#settings' ? document.querySelectorAll('.settings select').length === 8 : document.querySelectorAll('.tape').length === 10, hash);
  await page.evaluate(() => document.fonts.ready);
  return { page, ctx, errors };
}

// Layout faults: texts wider than their box, regions overlapping, tapes off their place, English left.
async function layoutFaults(page) {
  return page.evaluate(async () => {
    const faults = [];
    const box = (el) => el.getBoundingClientRect();
    const over = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
    for (const el of document.querySelectorAll('#work *, #rail *, #top *')) {
      if (!el.offsetParent || el.matches('pre, code, select, input, option, img')) continue;
      const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
      if (own && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).display !== 'inline')
        faults.push(`text wider than its box: ${el.className || el.tagName} "${el.textContent.trim().slice(0, 40)}"`);
    }
    const rail = document.getElementById('rail'), main = document.getElementById('main'), top = document.getElementById('top');
    if (over(box(rail), box(main)) || over(box(top), box(main)) || over(box(top), box(rail))) faults.push('regions overlap');
    const safe = document.querySelector('.safe');
    if (safe) {
      const s = box(safe);
      document.querySelectorAll('.tape').forEach((t, i) => {
        const b = box(t);
        const want = [i < 5 ? 128 : 364, [42, 76, 110, 144, 178][i % 5]];
        if (Math.round(b.left - s.left) !== want[0] || Math.round(b.top - s.top) !== want[1] || Math.round(b.width) !== 158 || Math.round(b.height) !== 16)
          faults.push(`tape ${i + 1} off its place`);
      });
      if (main.scrollWidth > main.clientWidth + 1) faults.push('the page scrolls sideways');
    }
    const { missing } = await import('/i18n.js');
    if (missing.size) faults.push('English left: ' + [...missing].join(', '));
    return faults;
  });
}

const WIDTHS = [1380, 1340, 1200, 1160, 880, 840, 780, 740];

for (const lang of ['en', 'de']) {
  test(`screenshots and layout: ${lang}`, async () => {
    const views = [
      ['play-empty', { packs: '' }],
      ['play-saves', { packs: 'selftest' }],
      ['play-packs', { packs: 'selftest', tabs: 'packs' }],
      ['play-rules', { packs: 'selftest', tabs: 'rules' }],
      ['play-fixes', { packs: 'selftest', tabs: 'fixes' }],
      ['settings', { hash: '#settings' }],
    ];
    const faults = [];
    const { page, ctx, errors } = await openPage({ lang });
    for (const [name, opts] of views) {
      await page.evaluate(([p, t]) => {
        if (p) localStorage.setItem('zorbel-editor-launch-packs', p); else localStorage.removeItem('zorbel-editor-launch-packs');
        localStorage.setItem('zorbel-tabs', JSON.stringify({ launcher: { open: t, last: t || 'packs' } }));
      }, [opts.packs || '', opts.tabs || '']);
      await page.goto('about:blank');  // a load of its own, not a move within the page
      await page.goto(`${l.url}/?ui=${lang}${opts.hash || '#launcher'}`);
      await page.waitForFunction((h) => h === '#settings' ? document.querySelectorAll('.settings select').length === 8 : document.querySelectorAll('.tape').length === 10, opts.hash);
      if (opts.tabs) await page.waitForSelector(`.drawer[data-tab="${opts.tabs}"]`);
      if (opts.packs) await page.waitForFunction(() => document.querySelector('.tape:not([disabled])'));
      await page.evaluate(() => document.fonts.ready);
      for (const width of WIDTHS) {
        await page.setViewportSize({ width, height: 900 });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        await page.screenshot({ path: path.join(SHOTS, `${name}-${lang}-${width}.png`), fullPage: true });
        for (const f of await layoutFaults(page)) faults.push(`${name} ${lang} ${width}: ${f}`);
      }
    }
    for (const e of errors) faults.push(`script error ${e}`);
    await ctx.close();
    assert.deepEqual(faults, []);
  });
}

test('keyboard only: tabs reach the controls, keys act, Escape closes the dialog', async () => {
  const { page, ctx } = await openPage({ packs: 'selftest' });
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return { id: e.id, cls: e.className, slot: e.dataset.slot || '', tab: e.dataset.tab || '', outline: getComputedStyle(e).outlineStyle };
  });
  const seen = [];
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement === document.body)) break;  // past the last control
    const f = await focused();
    seen.push(f);
    assert.notEqual(f.outline, 'none', `focus visible on ${JSON.stringify(f)}`);
  }
  const has = (fn) => seen.some(fn);
  assert.ok(has((f) => f.slot === '3') && has((f) => f.slot === '8'), 'the saved tapes');
  assert.ok(!has((f) => f.slot === '1'), 'an unsaved tape is not reached');
  assert.ok(has((f) => f.id === 'continue') && has((f) => f.id === 'new-game'), 'Continue and New game');
  assert.ok(has((f) => f.tab === 'packs') && has((f) => f.tab === 'rules') && has((f) => f.tab === 'fixes'), 'the tab heads');
  await page.focus('#continue');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Shift+Tab');
  assert.equal((await focused()).id, 'continue');

  // A tab head by Enter opens its panel, whose controls come next.
  await page.focus('.tab-head[data-tab="rules"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.drawer[data-tab="rules"]');
  await page.focus('.tab-head[data-tab="rules"]');
  for (let i = 0; i < 6; i++) await page.keyboard.press('Tab');
  assert.ok(await page.evaluate(() => !!document.activeElement.closest('.drawer')), 'the panel controls follow the heads');

  // Escape closes a dialog and gives the focus back.
  await page.focus('.tape[data-slot="8"]');
  await page.keyboard.press('Space');
  await page.waitForSelector('[data-act="delete-tape"]');
  await page.focus('[data-act="delete-tape"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#overlay:not([hidden]) .dialog');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#overlay', { state: 'hidden' });
  assert.equal(await page.evaluate(() => document.activeElement.dataset.act), 'delete-tape');

  // Tape 3 and Continue by keys: a dry start would not do, this one starts the fake engine.
  await page.focus('.tape[data-slot="3"]');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.querySelector('.tape[data-slot="3"]').classList.contains('picked'));
  await page.focus('#continue');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /Started: .*--load-slot 3$/m.test(document.querySelector('.log')?.innerText || ''));
  await ctx.close();
});

test('a real start: the log folder, and the safe held while the game plays', async () => {
  for (const [lang, busy] of [['en', 'a game plays from this safe -- end it first'], ['de', null]]) {
    const hold = path.join(l.root, 'fake-hold');
    fs.writeFileSync(hold, '');
    const { page, ctx } = await openPage({ lang, packs: 'selftest' });
    const logsBefore = new Set(fs.existsSync(path.join(l.root, 'build/logs')) ? fs.readdirSync(path.join(l.root, 'build/logs')) : []);
    await page.click('#new-game');
    await page.waitForFunction(() => /(Started|Gestartet): /.test(document.querySelector('.log')?.innerText || ''));
    await page.click('.tape[data-slot="3"]');
    await page.click('[data-act="delete-tape"]');
    await page.click('#overlay .dialog .btn.danger');
    const shown = await until(async () => page.evaluate(() => document.getElementById('status').classList.contains('err') && document.getElementById('status').textContent), 5000, 'the refusal');
    const german = JSON.parse(fs.readFileSync(path.join(SRC, 'launcher/core/messages.json'), 'utf8')).server
      .find(([en]) => en === 'a game plays from this safe -- end it first')[1];
    assert.equal(shown, busy || german);
    fs.rmSync(hold);
    const dir = await until(() => {
      if (!fs.existsSync(path.join(l.root, 'build/logs'))) return null;
      const d = fs.readdirSync(path.join(l.root, 'build/logs')).find((x) => !logsBefore.has(x));
      return d && fs.existsSync(path.join(l.root, 'build/logs', d, 'end.txt')) ? path.join(l.root, 'build/logs', d) : null;
    }, 15000, 'the end record');
    assert.match(fs.readFileSync(path.join(dir, 'end.txt'), 'utf8'), /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d exit status 0\n$/);
    assert.match(fs.readFileSync(path.join(dir, 'game.log'), 'utf8'), /fake engine: .*--mod selftest|fake engine: /);
    await ctx.close();
  }
});

// The Multiplayer page: the start view, then a lobby hosted on 127.0.0.1 (through the API, as the
// page's own hosting listens on every address) with the launcher's second player, in both
// languages beside the breakpoints; a peer's name that looks like markup shows as text.
test('Multiplayer: start and lobby views, screenshots and layout', async () => {
  const faults = [];
  for (const lang of ['en', 'de']) {
    const { page, ctx, errors } = await openPage({ lang });
    await page.evaluate(() => { localStorage.setItem('zorbel-mp-name', 'Ann'); localStorage.setItem('zorbel-mp-where', 'lan'); });
    await page.goto('about:blank');
    await page.goto(`${l.url}/?ui=${lang}#multiplayer`);
    await page.waitForSelector('#mp-start');
    await page.waitForFunction(() => /LAN/.test(document.querySelector('.mp-games')?.innerText || ''));
    const shoot = async (name) => {
      await page.evaluate(() => document.fonts.ready);
      for (const width of [1380, 1160, 840, 740]) {
        await page.setViewportSize({ width, height: 900 });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        await page.screenshot({ path: path.join(SHOTS, `${name}-${lang}-${width}.png`), fullPage: true });
        for (const f of await layoutFaults(page)) faults.push(`${name} ${lang} ${width}: ${f}`);
      }
    };
    await shoot('mp-start');
    const snap = await l.api('POST', '/api/mp/host', { name: 'Ann', port: 'free', listen: '127.0.0.1', dry: true });
    await l.api('POST', '/api/mp/bot', { action: 'join', address: snap.address, name: '<img src=x onerror=alert(1)>' });
    await page.waitForFunction(() => document.querySelectorAll('.station .station-who').length === 3 && /<img src/.test(document.querySelector('.stations')?.innerText || ''));
    assert.equal(await page.evaluate(() => document.querySelectorAll('#work img').length), 0, 'a name is text, never markup');
    await page.click('.tab-head[data-tab="rules"]');
    await page.waitForSelector('.drawer[data-tab="rules"]');
    await shoot('mp-lobby');
    await l.api('POST', '/api/mp/bot', { action: 'leave' });
    await l.api('POST', '/api/mp/leave', {});
    await page.waitForSelector('#mp-start');
    for (const e of errors) faults.push(`script error ${e}`);
    await ctx.close();
  }
  assert.deepEqual(faults, []);
});

// A real start: "New game" runs the engine itself on the test game under SDL's dummy drivers; it
// plays until the test ends it by its process id, and its log folder records the end.
test('a real start with the engine', async (t) => {
  const engine = path.join(BIN, 'bin/qlm-dec');
  if (!fs.existsSync(engine)) { t.skip('the engine is not built'); return; }
  const real = await new Launcher({ mods: PACKS, engine }).start();
  const ctx = await chrome.newContext({ viewport: { width: 1400, height: 900 } });
  let pid = 0;
  try {
    const page = await ctx.newPage();
    await page.goto(`${real.url}/?ui=en#launcher`);
    await page.waitForFunction(() => document.querySelectorAll('.tape').length === 10);
    await page.click('#new-game');
    await page.waitForFunction(() => /Started: /.test(document.querySelector('.log')?.innerText || ''));
    const start = await page.evaluate(async () => (await import('/launcher.js')).lastStart());
    pid = start.pid;
    assert.ok(pid > 0, JSON.stringify(start));
    assert.match(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'), /build\/bin\/qlm-dec\0/);
    const logs = path.join(real.root, 'build/logs');
    const dir = await until(() => fs.existsSync(logs) && fs.readdirSync(logs).map((d) => path.join(logs, d)).find((d) => fs.existsSync(path.join(d, 'game.log'))), 15000, 'the log folder');
    // The engine plays: its pacing lines count frames.
    await until(() => /frame \d+/.test(fs.readFileSync(path.join(dir, 'game.log'), 'utf8')), 20000, 'the engine\'s frames');
    assert.doesNotThrow(() => process.kill(pid, 0), 'the engine runs');
    // The page shows the game that plays from the safe, with its safe, and no second start.
    await page.waitForSelector('#running');
    const running = await page.evaluate(() => ({
      text: document.getElementById('running').innerText,
      newGame: document.getElementById('new-game').disabled, cont: document.getElementById('continue').disabled,
    }));
    assert.match(running.text, /A game plays from this safe since \d\d:\d\d \(run\/[0-9a-f]{16}\)/);
    assert.deepEqual([running.newGame, running.cont], [true, true]);
    await page.screenshot({ path: path.join(BIN, 'browser-shots', 'play-running-en.png') });
    // Ending it from the page, after the question.
    await page.click('#end-game');
    await page.click('#overlay .dialog .btn.danger');
    const end = await until(() => fs.existsSync(path.join(dir, 'end.txt')) && fs.readFileSync(path.join(dir, 'end.txt'), 'utf8'), 15000, 'the end record');
    pid = 0;
    assert.match(end, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d .+\n$/);
    await page.waitForFunction(() => !document.getElementById('running') && !document.getElementById('new-game').disabled, null, { timeout: 15000 });
  } finally {
    if (pid) try { process.kill(pid, 'SIGKILL'); } catch { /* gone already */ }
    await ctx.close();
    await real.stop();
  }
});
