// Two launchers' Multiplayer pages play a network game through a LAN lobby on loopback, only by
// clicks: the host opens the game (its hub on 127.0.0.1) and shows the invitation; the guest, named
// like markup, types the address and joins; both show the stations and the host the problem that
// the guest is not ready; the guest says ready, the host starts; both engines (the fake network
// engine) play through the lobby's game server and both pages show the end. Screenshots of every
// step go into the test's own temporary folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Launcher, browser, BIN } from './launcher.mjs';

const MARKUP = '<img src=x onerror=alert(1)>';
let chrome, host, guest, shots;
before(async () => {
  chrome = await browser();
  const engine = path.join(BIN, 'bin/fake-net-engine');
  host = await new Launcher({ engine }).start();
  guest = await new Launcher({ engine }).start();
  shots = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbel-mp-shots-'));
});
after(async () => { await chrome?.close(); await host?.stop(); await guest?.stop(); });

async function openPage(l, name, ui = 'en') {
  const ctx = await chrome.newContext({ viewport: { width: 1380, height: 900 } });
  await ctx.addInitScript((n) => {
    localStorage.setItem('zorbel-mp-name', n);
    localStorage.setItem('zorbel-mp-where', 'lan');
  }, name);
  const page = await ctx.newPage();
  const faults = [];
  page.on('pageerror', (e) => faults.push('script error: ' + e.message));
  page.on('dialog', (d) => { faults.push('a dialog: ' + d.message()); d.dismiss(); });
  // The page hosts on every address; the test's hub listens on loopback alone, on a free port.
  await page.route('**/api/mp/host', (route) => {
    const body = JSON.parse(route.request().postData() || '{}');
    route.continue({ postData: JSON.stringify({ ...body, listen: '127.0.0.1', port: 'free' }) });
  });
  await page.goto(`${l.url}/?ui=${ui}#multiplayer`);
  await page.waitForSelector('#mp-start');
  return { page, ctx, faults };
}

const text = (page, sel) => page.evaluate((s) => document.querySelector(s)?.innerText || '', sel);
const shoot = async (page, name) => {
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: path.join(shots, name + '.png'), fullPage: true });
};

test('Multiplayer: two pages through a LAN lobby from the invitation to the end', async (t) => {
  const H = await openPage(host, 'Ann');
  const G = await openPage(guest, MARKUP);
  try {
    // The host opens the game: the lobby with its invitation on loopback.
    await H.page.click('#mp-open');
    await H.page.waitForSelector('#mp-lobby .invite .addr code');
    const address = await text(H.page, '#mp-lobby .invite .addr code');
    assert.match(address, /^127\.0\.0\.1:\d+$/);
    assert.match(await text(H.page, '#mp-status'), /Waiting for a second player\./);
    await shoot(H.page, '1-host-invitation');

    // The guest types the address and joins; both pages show the two stations taken.
    await G.page.fill('input[data-field="address"]', address);
    await G.page.click('[data-act="join"]');
    await G.page.waitForSelector('#mp-lobby');
    await H.page.waitForFunction(() => /<img src/.test(document.querySelector('.mp-stations')?.innerText || ''));
    for (const P of [H, G]) {
      await P.page.waitForFunction(() => document.querySelectorAll('.mp-stations .station').length === 3 &&
        document.querySelectorAll('.mp-stations .station[data-station="3"] .tag').length > 0);
      assert.equal(await P.page.evaluate(() => document.querySelectorAll('#work img').length), 0, 'a name is text, never markup');
    }
    assert.equal(await G.page.inputValue('.station.own input[data-field="own-name"]'), '<img src');
    assert.match(await text(G.page, '.mp-stations'), /Ann/);
    // The problem: the guest is not ready yet.
    await H.page.waitForFunction(() => /<img src is not ready yet\./.test(document.querySelector('#mp-status')?.innerText || ''));
    assert.equal(await H.page.isDisabled('#mp-big'), true);
    await shoot(H.page, '2-host-stations-problem');
    await shoot(G.page, '2-guest-stations');

    // Ready and start.
    await G.page.click('#mp-big');
    await H.page.waitForFunction(() => /Everyone is ready\./.test(document.querySelector('#mp-status')?.innerText || ''));
    await shoot(H.page, '3-host-ready');
    await H.page.click('#mp-big');
    for (const [P, seat] of [[H, 1], [G, 2]]) {
      await P.page.waitForFunction((s) => (document.querySelector('#mp-log')?.innerText || '').includes(`Your game started: seat ${s}.`), seat, { timeout: 20000 });
    }
    await shoot(G.page, '4-guest-started');

    // The engines play through and the lobby ends: both pages go back to the start with the end.
    for (const [P, name] of [[H, 'host'], [G, 'guest']]) {
      await P.page.waitForSelector('#mp-start #mp-notice', { timeout: 60000 });
      assert.notEqual((await text(P.page, '#mp-notice')).trim(), '');
      await shoot(P.page, `5-${name}-end`);
    }
    for (const l of [host, guest]) assert.match(fs.readFileSync(path.join(l.root, 'build/game.log'), 'utf8'), /played all 280 frames, key given/);
    assert.deepEqual([...H.faults, ...G.faults], []);
    t.diagnostic(`screenshots in ${shots}`);
  } finally {
    await H.ctx.close();
    await G.ctx.close();
  }
});

// English that must not show on a German page: the launcher's and the engine's English words, and
// anything of an engine's command line.
const ENGLISH = /no game at|does not answer|Couldn't|Your game|The server ended|the game\b|--mp|--game|qlm-dec|\.\/play\.sh/i;

test('Multiplayer in German: a failed join and an ended game show German only, no command line', async () => {
  // The guest's engine ends at once with the engine's own English last words.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbel-mp-de-'));
  const quick = path.join(dir, 'quick-engine');
  fs.writeFileSync(quick, '#!/bin/sh\necho "[end] The server ended the game."\nexit 0\n');
  fs.chmodSync(quick, 0o755);
  const h2 = await new Launcher({ engine: path.join(BIN, 'bin/fake-net-engine'), env: { FAKE_FRAMES: '100000000' } }).start();
  const g2 = await new Launcher({ engine: quick }).start();
  const H = await openPage(h2, 'Ann', 'de');
  const G = await openPage(g2, 'Bob', 'de');
  try {
    // A join where no game listens: the status says so in German.
    // Port 9, as for the relay: nothing listens there (a port found free a moment before may be taken).
    const dead = '127.0.0.1:9';
    await G.page.fill('input[data-field="address"]', dead);
    await G.page.click('[data-act="join"]');
    await G.page.waitForFunction((a) => (document.querySelector('#status')?.textContent || '').includes('kein Spiel unter ' + a), dead, { timeout: 30000 });
    const failed = await G.page.evaluate(() => document.body.innerText + ' ' + document.querySelector('#status').textContent);
    assert.doesNotMatch(failed, ENGLISH);
    await shoot(G.page, 'de-1-failed-join');

    // A game whose guest engine ends at once: its end in German, no command line anywhere.
    await H.page.click('#mp-open');
    await H.page.waitForSelector('#mp-lobby .invite .addr code');
    const address = await text(H.page, '#mp-lobby .invite .addr code');
    await G.page.fill('input[data-field="address"]', address);
    await G.page.click('[data-act="join"]');
    await G.page.waitForSelector('#mp-lobby');
    await G.page.click('#mp-big');
    await H.page.waitForFunction(() => !document.querySelector('#mp-big')?.disabled, null, { timeout: 20000 });
    await H.page.click('#mp-big');
    await G.page.waitForFunction(() => (document.querySelector('#mp-log')?.innerText || '').includes('Dein Spiel ist zu Ende: Der Server hat das Spiel beendet.'), null, { timeout: 30000 });
    for (const P of [G, H]) {
      const shown = await P.page.evaluate(() => document.body.innerText);
      assert.doesNotMatch(shown, ENGLISH);
      assert.equal(await P.page.evaluate(() => document.querySelectorAll('.cmd').length), 0);
    }
    await shoot(G.page, 'de-2-guest-ended');
    // Every page text came from the dictionary.
    for (const P of [G, H]) assert.deepEqual(await P.page.evaluate(async () => [...(await import('/i18n.js')).missing]), []);
    assert.deepEqual([...H.faults, ...G.faults], []);
  } finally {
    await H.ctx.close();
    await G.ctx.close();
    await h2.stop();
    await g2.stop();
  }
});
