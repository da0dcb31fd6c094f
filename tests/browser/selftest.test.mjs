// The page's own self-test in headless chromium against a launcher with the fake engine: the player's
// run in English and German, with and without a second readable pack, and a broken settings place.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Launcher, browser, selftest } from './launcher.mjs';

// The pack the self-test works on (the content editor, which would make it, is not in this build).
const SELFTEST_PACK = { title: 'self-test' };

let chrome;
before(async () => { chrome = await browser(); });
after(async () => { await chrome?.close(); });

async function run(opts, query, check) {
  const l = await new Launcher(opts).start();
  const page = await chrome.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    const title = await selftest(page, `${l.url}/?selftest&player${query}`);
    await check(title, page, l);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
    await l.stop();
  }
}

for (const [name, query, mods, step8] of [
  ['English, one pack', '', { selftest: SELFTEST_PACK }, 'not checked'],
  ['German, one pack', '&ui=de', { selftest: SELFTEST_PACK }, 'nicht geprüft'],
  ['English, a second pack and an unreadable one', '', { selftest: SELFTEST_PACK, 'extra-pack': { title: 'Extra' }, broken: '{"title": ' }, 'the arrow moves it earlier'],
]) {
  test(`player's self-test: ${name}`, async () => {
    await run({ mods }, query, async (title) => {
      assert.match(title, /^SELFTEST OK: /, title);
      assert.ok(title.includes(step8), title);
      if (mods.broken) assert.match(title, /unreadable pack broken: "[^"]*mod\.json" cannot be read/, title);
    });
  });
}

test('the self-test fails on a folder in the test settings file\'s place, and leaves storage as it was', async () => {
  const l = new Launcher({ mods: { selftest: SELFTEST_PACK } });
  fs.mkdirSync(path.join(l.root, 'build/selftest-settings.ini'), { recursive: true });
  await l.start();
  const page = await chrome.newPage();
  try {
    await page.goto(l.url + '/');
    await page.waitForFunction(() => document.querySelector('.tape'));
    const stored = { 'zorbel-tabs': '{"launcher":{"open":"fixes","last":"fixes"}}', 'zorbel-editor-launch-packs': 'selftest', 'zorbel-editor-ui': 'en', 'zorbel-fixes-own': '{"sp":{"mode":true,"list":"random0"}}' };
    await page.evaluate((s) => { for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); }, stored);
    const title = await selftest(page, `${l.url}/?selftest&player`);
    assert.match(title, /^SELFTEST FAIL: /, title);
    assert.match(title, /FAIL Settings: /, title);
    const after = await page.evaluate(() => Object.fromEntries(Object.keys(localStorage).filter((k) => k.startsWith('zorbel-')).map((k) => [k, localStorage.getItem(k)])));
    assert.deepEqual(after, stored);
  } finally {
    await page.close();
    await l.stop();
  }
});

test('the editor\'s run ("?selftest"): every mode\'s test and the German test over the sources present', async () => {
  const l = await new Launcher({ mods: { selftest: SELFTEST_PACK } }).start();
  const page = await chrome.newPage();
  try {
    const title = await selftest(page, `${l.url}/?selftest`);
    assert.match(title, /^SELFTEST OK: /, title);
    for (const line of ['every mode registered its test', 'German: every text of the page has its German text', 'German: the language choice',
      'German: no English left on #launcher', 'German: no English left on #settings', 'Multiplayer: a dry game opened on 127.0.0.1',
      'Multiplayer: the start, dry, without a command line on the page', 'Multiplayer: a saved game deleted by its menu'])
      assert.ok(title.includes('ok ' + line), line);
  } finally {
    await page.close();
    await l.stop();
  }
});
