// The first page a new player sees: without a game folder the launcher's page asks for it, says how
// to give it in a browser, and names the test game, in both languages; with one, the Play page's
// "Continue" without a tape to continue looks like no primary button.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { Launcher, browser } from './launcher.mjs';

let chrome;
const launchers = [];
before(async () => { chrome = await browser(); });
after(async () => {
  await chrome?.close();
  for (const l of launchers) await l.stop();
});

async function started(opts) {
  const l = new Launcher(opts);
  launchers.push(l);
  return l.start();
}

test('without a game folder the first page names the test game, in English and German', async () => {
  const l = new Launcher();
  launchers.push(l);
  l.env = { GAME: path.join(l.dir, 'no-game-here') };
  await l.start();
  for (const [locale, words] of [['en-US', 'No game at hand?'], ['de-DE', 'Kein Spiel zur Hand?']]) {
    const ctx = await chrome.newContext({ locale });
    const page = await ctx.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(l.url + '/');
    // The page learns from the server that no folder dialog comes in a browser.
    await page.waitForFunction(() => document.getElementById('choose').hidden);
    const text = await page.evaluate(() => document.body.innerText);
    assert.match(text, new RegExp(words.replace('?', '\\?')), locale);
    assert.match(text, /tools\/make-test-game \/tmp\/testgame && \.\/play\.sh launcher --game \/tmp\/testgame/, locale);
    assert.match(text, /\.\/play\.sh launcher --game DIR/, locale);
    assert.ok(text.includes(path.join(l.dir, 'no-game-here')), 'the folder looked in');
    assert.doesNotMatch(text, /\{\{|undefined/, locale);
    if (locale === 'de-DE') assert.doesNotMatch(text, /Choose the folder|Looked for in|No game at hand/, 'German only');
    assert.deepEqual(errors, []);
    await ctx.close();
  }
});

test('a Continue that cannot be pressed does not look like the primary button', async () => {
  const l = await started();
  const ctx = await chrome.newContext();
  const page = await ctx.newPage();
  await page.goto(`${l.url}/?ui=en#launcher`);
  await page.waitForSelector('#continue');
  const look = await page.evaluate(() => {
    const bg = (el) => getComputedStyle(el).backgroundColor;
    const c = document.getElementById('continue'), n = document.getElementById('new-game');
    return { disabled: c.disabled, cont: bg(c), other: bg(n) };
  });
  assert.equal(look.disabled, true, 'no tape picked');
  assert.equal(look.cont, look.other, 'the same face as the other buttons');
  await ctx.close();
});
