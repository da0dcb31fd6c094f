// A new visit of the editor starts from the original game: its first change makes a new pack, and
// the status names the pack of an earlier visit that holds changes and how to go on with it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Launcher, browser, until } from './launcher.mjs';

let chrome, l;
before(async () => {
  chrome = await browser();
  l = await new Launcher().start();
  // "My pack 1" of an earlier visit, with a changed film.
  await l.api('POST', '/api/mods', { name: 'pack-1', title: 'My pack 1', from: 'original', complete: true });
  const films = await l.api('GET', '/api/mods/pack-1/films');
  films.records.find((r) => r.id === 20).price += 1000;
  await l.api('PUT', '/api/mods/pack-1/films', { records: films.records });
});
after(async () => { await chrome?.close(); await l?.stop(); });

test('the first change of a new visit names the earlier pack', async () => {
  for (const [lang, words] of [['en', 'Your pack "My pack 1" from before stays as it is: to go on with it, choose it under "All packs".'],
    ['de', 'Dein Paket „My pack 1“ von vorher bleibt, wie es ist: um damit weiterzumachen, wähle es unter „Alle Pakete“.']]) {
    const ctx = await chrome.newContext();  // a new visit: nothing stored
    const page = await ctx.newPage();
    await page.goto(`${l.url}/?ui=${lang}#films/20/form`);
    await page.waitForFunction(() => document.querySelector('#form [data-text="0:en"]'), null, { timeout: 30000 });
    const before = (await l.api('GET', '/api/mods')).map((m) => m.name);
    await page.fill('#form [data-text="0:en"]', 'Changed in ' + lang);
    const made = await until(async () => (await l.api('GET', '/api/mods')).find((m) => !before.includes(m.name)), 15000, 'the new pack');
    assert.match(made.name, /^pack-\d+$/);
    await page.waitForFunction((w) => document.getElementById('status')?.textContent.includes(w), words, { timeout: 15000 });
    await ctx.close();
  }
});
