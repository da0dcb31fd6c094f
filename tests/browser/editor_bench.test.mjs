// The editor's work bench in headless chromium on the test game: leaving the editor for Play or
// Settings takes its list, head and top-bar controls away; the game-text language switch shows and
// takes German on the card; the interface switch says which language it took; and a film without
// quality is priced as the dealer prices it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Launcher, browser } from './launcher.mjs';

let chrome, l;
before(async () => {
  chrome = await browser();
  l = await new Launcher({ mods: {} }).start();
});
after(async () => { await chrome?.close(); await l?.stop(); });

async function openEditor(hash) {
  const page = await chrome.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${l.url}/?ui=en${hash}`);
  await page.waitForFunction(() => document.querySelector('#shelf li.row'), null, { timeout: 30000 });
  return { page, errors };
}

// What of the editor is on the page, as the player sees it.
const editorParts = (page) => page.evaluate(() => {
  const seen = (el) => !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  return {
    shelf: seen(document.getElementById('shelf')),
    head: document.getElementById('work-head').childElementCount > 0,
    controls: seen(document.getElementById('editor-controls')),
    textLang: seen(document.getElementById('text-lang')),
  };
});

test('the editor, then Play and Settings: none of the editor stays on the page', async () => {
  const { page, errors } = await openEditor('#films/20');
  try {
    assert.deepEqual(await editorParts(page), { shelf: true, head: true, controls: true, textLang: true });
    for (const [route, ready] of [['#launcher', '.tape'], ['#settings', '.settings select'], ['#multiplayer', '#work > *']]) {
      await page.click(`#rail [data-route="${route}"]`);
      await page.waitForFunction((sel) => document.querySelector(`#work ${sel}`) || document.querySelector(sel), ready);
      assert.deepEqual(await editorParts(page), { shelf: false, head: false, controls: false, textLang: false }, route);
    }
    await page.click('#rail [data-route="#films"]');
    await page.waitForFunction(() => document.querySelector('#shelf li.row') && document.getElementById('work-head').childElementCount > 0);
    assert.deepEqual(await editorParts(page), { shelf: true, head: true, controls: true, textLang: true });
    assert.deepEqual(errors, []);
  } finally { await page.close(); }
});

test('game texts in German on the card; the interface switch says which it took', async () => {
  const film = (await l.api('GET', '/api/original/films')).records.find((r) => r.id === 20);
  const { page, errors } = await openEditor('#films/20');
  try {
    const title = () => page.$eval('#form input.on-card', (el) => [el.dataset.text, el.value]);
    await page.waitForSelector('#form input.on-card', { timeout: 30000 });
    assert.deepEqual(await title(), ['0:en', film.text.en[0]]);
    await page.click('[data-text-lang="de"]');
    await page.waitForFunction(() => document.querySelector('#form input.on-card')?.dataset.text === '0:de');
    assert.deepEqual(await title(), ['0:de', film.text.de[0]]);
    assert.ok(await page.$eval('[data-text-lang="de"]', (b) => b.classList.contains('on')));
    await page.fill('#form input.on-card', 'Ein deutscher Titel');
    await page.click('[data-text-lang="en"]');
    await page.waitForFunction(() => document.querySelector('#form input.on-card')?.dataset.text === '0:en');
    assert.deepEqual(await title(), ['0:en', film.text.en[0]], 'the English title stays');
    await page.click('[data-text-lang="de"]');
    await page.waitForFunction(() => document.querySelector('#form input.on-card')?.dataset.text === '0:de');
    assert.deepEqual(await title(), ['0:de', 'Ein deutscher Titel']);

    await page.click('[data-ui-lang="de"]');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Oberfläche: Deutsch');
    await page.click('[data-ui-lang="en"]');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Interface: English');
    // The unsaved German title outlived both switches.
    assert.deepEqual(await title(), ['0:de', 'Ein deutscher Titel']);
    assert.deepEqual(errors, []);
  } finally { await page.close(); }
});

test('a film without quality: the editor asks the list price rounded, as the dealer does', async () => {
  const { page, errors } = await openEditor('#films/21/form');
  try {
    await page.waitForSelector('#form [data-key="quality"]', { timeout: 30000 });
    await page.fill('#form [data-key="quality"]', '0');
    await page.fill('#form [data-key="price"]', '123456');
    await page.waitForFunction(() => /\$123,000$/.test(document.querySelector('[data-note="price"]')?.textContent || ''), null, { timeout: 10000 });
    assert.match(await page.$eval('[data-note="price"]', (el) => el.textContent), /the dealer asks \$123,000$/);
    assert.deepEqual(errors, []);
  } finally { await page.close(); }
});
