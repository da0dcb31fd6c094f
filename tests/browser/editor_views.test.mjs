// The editor's views in headless chromium: the rail folding by the window's width, the table mode
// (chips, genre box, presets, the inspector's averages), and the studios of a lobby's built packs on the
// Multiplayer page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Launcher, browser, until } from './launcher.mjs';

let chrome, l;
before(async () => {
  chrome = await browser();
  l = await new Launcher({}).start();
  // A pack that frees studio 4 from the start and makes studio 5 bigger.
  await l.api('POST', '/api/mods', { name: 'rooms', title: 'Rooms' });
  const studios = (await l.api('GET', '/api/original/studios')).records;
  for (const r of studios) { if (r.id === 4) r.renter = 255; if (r.id === 5) r.size = 1; }
  await l.api('PUT', '/api/mods/rooms/studios', { records: studios });
});
after(async () => { await chrome?.close(); await l?.stop(); });

async function open(hash, { width = 1400, lang = 'en', mod = '' } = {}) {
  const ctx = await chrome.newContext({ viewport: { width, height: 900 } });
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${l.url}/?ui=${lang}${mod ? '&mod=' + mod : ''}${hash}`);
  return { ctx, page, errors };
}

test('the rail shows icons alone at 1,360 px and below, or when folded by hand', async () => {
  const { ctx, page, errors } = await open('#films', { width: 1500 });
  try {
    await page.waitForFunction(() => document.querySelector('#rail .plate-sec'), null, { timeout: 30000 });
    const folded = () => page.$eval('#rail', (r) => r.classList.contains('folded'));
    assert.equal(await folded(), false);
    await page.setViewportSize({ width: 1360, height: 900 });
    await page.waitForFunction(() => document.getElementById('rail').classList.contains('folded'));
    assert.ok(await page.$eval('#rail .plate-sec', (b) => !!b.dataset.tip), 'a folded plate names its section in its tip');
    await page.setViewportSize({ width: 1361, height: 900 });
    await page.waitForFunction(() => !document.getElementById('rail').classList.contains('folded'));
    await page.click('#rail-fold');
    assert.equal(await folded(), true);
    await page.click('#rail-fold');
    assert.equal(await folded(), false);
    assert.deepEqual(errors, []);
  } finally {
    await ctx.close();
  }
});

test('Multiplayer: the studios of the built packs', async () => {
  for (const lang of ['en', 'de']) {
    const snap = await l.api('POST', '/api/mp/host', { name: 'Ann', port: 'free', listen: '127.0.0.1', dry: true, packs: 'rooms' });
    assert.ok(snap.address, JSON.stringify(snap));
    const { ctx, page, errors } = await open('#multiplayer', { lang });
    try {
      await page.waitForSelector('.tab-head[data-tab="packs"]', { timeout: 30000 });
      if (!(await page.$('.drawer[data-tab="packs"]'))) await page.click('.tab-head[data-tab="packs"]');
      await page.click('#mp-studios', { timeout: 15000 });
      const box = await page.waitForSelector('#overlay .dialog .studio-overview');
      assert.equal(await box.$('h3'), null, 'no head in a dialog');
      const kinds = await page.$$eval('#overlay .studio-list tr[data-studio]', (l) => Object.fromEntries(l.map((r) => [r.dataset.studio, r.dataset.kind])));
      assert.equal(kinds['4'], 'free');
      assert.equal(kinds['1'], 'station');
      assert.ok('5' in kinds, 'a public room the pack changes is listed');
      assert.ok(!('9' in kinds), 'an unchanged public room is only named');
      assert.match(await page.$eval('#overlay .studio-same', (e) => e.textContent), /\b9\b/);
      assert.equal(await page.$$eval('#overlay .plan-ring', (l) => l.length), 12);
      await page.click('#overlay .dialog .btn.primary');
      assert.deepEqual(errors, []);
    } finally {
      await ctx.close();
      await l.api('POST', '/api/mp/leave', {});
    }
  }
});
