// The content editor in headless chromium: a film, a series, an ad and a news step edited on the unchanged test game;
// the first change forks pack-1, the save stores into it and its files hold exactly those changes; the
// engine on the pack's built files reads them;
// undo merges typing; invalid numbers are cut and clamped; the editor's self-test in both languages;
// and a load of the editor makes no failing request.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { Launcher, browser, selftest, until, goldenDiff, SRC, BIN } from './launcher.mjs';

let chrome, l;
before(async () => {
  chrome = await browser();
  l = await new Launcher({ mods: {} }).start();
});
after(async () => { await chrome?.close(); await l?.stop(); });

// The engine's memory early in a new game on a game folder: the data segment's places of the content
// tables (the films and series by a far pointer, the ads and news nodes in place; an ad's name is a far
// pointer into the text pool).
const DS = 0x3b84 * 16, FILMS_PTR = 0x24a9, SERIES_PTR = 0x2646, ADS = 0x3f4f, NEWS_NODES = 0x2731;
function engineMemory(folder) {
  const script = path.join(l.dir, 'dump.txt'), dump = path.join(l.dir, 'mem.bin');
  fs.writeFileSync(script, `200 dump ${dump}\n201 quit\n`);
  // The shipped engine: a new game has loaded the content tables by frame 200.
  execFileSync(path.join(BIN, 'bin/qlm-dec'), ['--headless', '--nosound', '--new-game', '--game', folder, '--data-image', path.join(l.game, 'QLM_U.EXE'),
    '--args', 'e', '--script', script], { cwd: l.dir, env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, stdio: ['ignore', 'ignore', 'pipe'] });
  const m = fs.readFileSync(dump);
  const mem = {
    u8: (a) => m.readUInt8(a), i8: (a) => m.readInt8(a), u16: (a) => m.readUInt16LE(a), i32: (a) => m.readInt32LE(a),
    far: (a) => m.readUInt16LE(a + 2) * 16 + m.readUInt16LE(a),
    str: (a) => { let e = a; while (m[e]) e++; return m.subarray(a, e).toString('latin1'); },
  };
  return mem;
}

const readDoc = (table) => JSON.parse(fs.readFileSync(path.join(l.mods, 'pack-1', table + '.json'), 'utf8'));

async function openEntry(page, hash) {
  await page.evaluate((hh) => { location.hash = hh; }, hash);
  await page.waitForFunction((hh) => location.hash === hh && document.querySelector('#form .field, #form .t-item'), hash);
}

// A load of the editor asks only for what the launcher has: no answer of 400 or more, no failed
// request, no error on the console; the font's glyphs among what it loaded.
test('an editor load makes no failing request', async () => {
  const page = await chrome.newPage();
  const failing = [], glyphs = [];
  page.on('response', (r) => {
    if (r.status() >= 400) failing.push(`${r.status()} ${r.url()}`);
    if (r.url().includes('/api/sprite/3/')) glyphs.push(r.url());
  });
  page.on('requestfailed', (r) => failing.push(`failed ${r.url()}`));
  page.on('console', (m) => { if (m.type() === 'error') failing.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => failing.push(`page: ${e.message}`));
  try {
    await page.goto(`${l.url}/?ui=en#films`);
    await page.waitForFunction(() => document.querySelector('#shelf li.row'), null, { timeout: 30000 });
    await page.waitForLoadState('networkidle');
    assert.deepEqual(failing, []);
    assert.ok(glyphs.length > 0, 'no glyph was loaded');
  } finally {
    await page.close();
  }
});

test('edits fork pack-1 and the save stores exactly them', async () => {
  const page = await chrome.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    await page.goto(`${l.url}/?ui=en#films`);
    await page.waitForFunction(() => document.querySelector('#shelf li.row'), null, { timeout: 30000 });
    const orig = {};
    for (const t of ['films', 'series', 'ads', 'news_nodes']) orig[t] = await l.api('GET', `/api/original/${t}`);
    const film = orig.films.records.find((r) => r.id === 20);

    // A film: title and description, genre, quality, price, market.
    await openEntry(page, '#films/20/form');
    await page.fill('#form [data-text="0:en"]', 'A New Title');
    await until(async () => (await l.api('GET', '/api/mods')).some((m) => m.name === 'pack-1'), 15000, 'the fork pack-1');
    await page.fill('#form [data-text="1:en"]', 'Typed on the card');
    await page.selectOption('#form select[data-key="genre"]', '3');
    await page.waitForFunction(() => document.querySelector('#form [data-key="quality"]'));
    await page.fill('#form [data-key="quality"]', '77');
    await page.fill('#form [data-key="price"]', '123456');
    await page.click('#form [data-field="offered"] [data-value="96"]');

    // A series: an episode's title, then "Same quality for all ..." on its produced episodes.
    await openEntry(page, '#series/5/form');
    await page.fill('#form .episodes [data-text="3:en"]', 'A New Episode');
    await page.click('#same-quality');
    await page.fill('#overlay .dialog input', '66');
    await page.click('#overlay .dialog .btn.primary');
    await page.waitForFunction(() => document.querySelector('#form .episodes [data-ep="1:0"]')?.value === '66');

    // An ad: the condition "none of these", and its name.
    await openEntry(page, '#ads/3/form');
    await page.fill('#form [data-text="0:en"]', 'NEW AD NAME');
    await page.selectOption('#form select[data-code="0"]', '2');
    await page.selectOption('#form select[data-code="mode"]', 'none');

    // A news step: the headline in both languages and a successor.
    await openEntry(page, '#news/38');
    await page.fill('#form [data-text=":en"]', '#1 has news for #2');
    await page.fill('#form [data-text=":de"]', 'Neue Schlagzeile');
    await page.selectOption('#form select[data-succ="3"]', '9999');

    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => document.getElementById('dirty-flag').hidden, null, { timeout: 15000 });

    const mods = await l.api('GET', '/api/mods');
    assert.ok(mods.find((m) => m.name === 'pack-1' && m.complete), JSON.stringify(mods));
    // The pack's files hold those changes and nothing else.
    const films = readDoc('films');
    const changedFilms = films.records.filter((r) => JSON.stringify(r) !== JSON.stringify(orig.films.records.find((o) => o.id === r.id)));
    assert.deepEqual(changedFilms.map((r) => r.id), [20]);
    const f = changedFilms[0];
    assert.deepEqual([f.text.en[0], f.text.en[1], f.genre, f.quality, f.price, f.flags & 0x60], ['A New Title', 'Typed on the card', 3, 77, 123456, 0x60]);
    assert.deepEqual(f.text.de, film.text.de);
    const series = readDoc('series');
    const changedSeries = series.records.filter((r) => JSON.stringify(r) !== JSON.stringify(orig.series.records.find((o) => o.id === r.id)));
    assert.deepEqual(changedSeries.map((r) => r.id), [5]);
    const s5 = changedSeries[0], o5 = orig.series.records.find((r) => r.id === 5);
    const produced = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10].filter((e) => o5.episodes_qtf[3 * e + 2] & 1);
    assert.ok(produced.length >= 2, JSON.stringify(o5.episodes_qtf));
    assert.equal(s5.text.en[3], 'A New Episode');
    assert.deepEqual(s5.episodes_qtf, o5.episodes_qtf.map((v, i) => (i % 3 < 2 && produced.includes(Math.trunc(i / 3)) ? 66 : v)));
    const ads = readDoc('ads');
    const ad = ads.records.find((r) => r.id === 3);
    assert.ok(ad.genre_rule[0] === -2 && ad.genre_rule.every((c) => c <= 0), JSON.stringify(ad.genre_rule));
    const nodes = readDoc('news_nodes');
    const node = nodes.records.find((r) => r.id === 38);
    assert.deepEqual(node.text, { de: 'Neue Schlagzeile', en: '#1 has news for #2' });
    assert.equal(node.successors[3], 9999);

    // The pack builds, and the engine started headless on the built files holds the edits in its
    // content tables after the start-up.
    const built = execFileSync(path.join(l.root, 'build/bin/launcher'), ['build', 'pack-1', '--game', l.game],
      { cwd: l.dir, env: { ...process.env, ZORBEL_MODS: l.mods, XDG_CONFIG_HOME: l.config } }).toString().trim();
    const mem = engineMemory(built);
    const film20 = mem.far(DS + FILMS_PTR) + 23 * 20;
    assert.deepEqual([mem.u8(film20), mem.u8(film20 + 1), mem.i32(film20 + 8)], [3, 77, 123456]);
    const series5 = mem.far(DS + SERIES_PTR) + 57 * 5;
    for (const e of produced) assert.deepEqual([mem.u8(series5 + 3 * e), mem.u8(series5 + 3 * e + 1)], [66, 66], `episode ${e}`);
    const ad3 = DS + ADS + 24 * 3;
    assert.deepEqual([0, 1, 2].map((i) => mem.i8(ad3 + 12 + i)), ad.genre_rule);
    assert.equal(mem.str(mem.far(ad3)), 'NEW AD NAME');
    assert.equal(mem.u16(DS + NEWS_NODES + 10 * 38 + 6), 9999);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test('invalid numbers are cut and clamped, undo merges typing', async () => {
  const page = await chrome.newPage();
  try {
    await page.clock.install();
    await page.goto(`${l.url}/?ui=de#films/21/form`);
    await page.waitForFunction(() => document.querySelector('#form [data-key="blocks"]'), null, { timeout: 30000 });
    // From here the page's time moves only by runFor: a slow machine's own pauses make no new steps.
    await page.clock.pauseAt(Date.now() + 60000);
    const value = (sel) => page.$eval(sel, (e) => e.value);
    await page.fill('#form [data-key="blocks"]', '12.7');
    await page.locator('#form [data-key="blocks"]').blur();
    assert.equal(await value('#form [data-key="blocks"]'), '7');
    await page.fill('#form [data-key="blocks"]', '');
    await page.locator('#form [data-key="blocks"]').blur();
    assert.equal(await value('#form [data-key="blocks"]'), '1');
    // Typing with pauses under 1.5 s is one step; a longer pause starts the next.
    const title = page.locator('#form [data-text="0:en"]');
    const start = await title.inputValue();
    for (const c of 'abc') { await title.press('End'); await page.keyboard.type(c); await page.clock.runFor(1000); }
    await page.clock.runFor(2000);
    await title.press('End');
    await page.keyboard.type('d');
    await page.click('#undo');
    assert.equal(await title.inputValue(), start + 'abc');
    // Ctrl+Z and Ctrl+Y outside a text field.
    await page.keyboard.press('Control+z');
    assert.equal(await title.inputValue(), start);
    await page.keyboard.press('Control+y');
    assert.equal(await title.inputValue(), start + 'abc');
    // Two fields are two steps, even within 1.5 s.
    const desc = page.locator('#form [data-text="1:en"]');
    const descStart = await desc.inputValue();
    await page.clock.runFor(2000);
    await title.press('End');
    await page.keyboard.type('e');
    await desc.press('End');
    await page.keyboard.type('x');
    await page.click('#undo');
    assert.deepEqual([await title.inputValue(), await desc.inputValue()], [start + 'abce', descStart]);
    await page.click('#undo');
    assert.equal(await title.inputValue(), start + 'abc');
  } finally {
    await page.close();
  }
});

// Cards, the office monitor and the TV family drawn by the page equal the committed goldens pixel for
// pixel (ZORBEL_UPDATE_GOLDENS writes them). The monitor and the family are the kit's pictures.
const DRAWINGS = {
  'editor-card-film': ['card', 'filmRows', { id: 999, genre: 2, quality: 60, topicality: 45, blocks: 2, owner: 0, flags: 0x20, flags2: 8, price: 150000,
    unknown: { '0x13': '0159050a' }, text: { en: ['GOLDEN FILM', 'A LONG DESCRIPTION THAT WRAPS OVER MORE THAN ONE LINE OF THE CARD'], de: ['', ''] } }],
  'editor-card-series': ['card', 'seriesRows', { id: 998, genre: 1, episodes: 2, blocks: 1, critics: 7, press: 3, episode_price: 20000, next_episode: 2,
    episodes_qtf: [0, 0, 0, 50, 40, 1, 60, 50, 1, ...new Array(24).fill(0)], text: { en: ['GOLDEN SERIES', 'TWO EPISODES', 'ONE', 'TWO'], de: [] } }],
  'editor-card-ad': ['card', 'adRows', { id: 997, days: 5, spots: 3, min_audience_class: 3, genre_rule: [-1, -3, 0], fee: 50000, penalty: 10000, text: { en: ['GOLDEN AD', 'BUY IT'], de: [] } }],
  'editor-monitor': ['monitor', 220],
  // Grandmother, father and son at 20:00 before a good comedy; the child in bed at 23:00.
  'editor-family-evening': ['family', [0x13, 40, 4, 3]],
  'editor-family-late': ['family', [0x1f, 8, 2, 6]],
};

test('the cards, the monitor and the family equal their goldens', async () => {
  const page = await chrome.newPage();
  try {
    await page.goto(`${l.url}/?ui=en#films`);
    await page.waitForFunction(() => document.querySelector('#shelf li.row'), null, { timeout: 30000 });
    for (const [name, what] of Object.entries(DRAWINGS)) {
      const png = await page.evaluate(async (w) => {
        const G = await import('/game.js');
        const c = document.createElement('canvas');
        if (w[0] === 'card') G.drawCard(c, G[w[1]](w[2], 'en'), 1);
        else if (w[0] === 'monitor') await G.drawMonitor(c, w[1], 1);
        else await G.drawFamily(c, G.familyScene(...w[1]), 1);
        return c.toDataURL('image/png').split(',')[1];
      }, what);
      assert.equal(await goldenDiff(page, name, png), '', name);
    }
  } finally {
    await page.close();
  }
});

for (const lang of ['', '&ui=de']) {
  test(`the editor's self-test${lang ? ' in German' : ''}`, async () => {
    const page = await chrome.newPage();
    try {
      const title = await selftest(page, `${l.url}/?selftest${lang}`);
      assert.match(title, /^SELFTEST OK: /, title);
      assert.ok(title.includes(lang ? 'Editor: das Speichern legt Titel und Länge ab' : 'editor: the save stores the title and the length'), title);
    } finally {
      await page.close();
    }
  });
}


// Invalid input on a pack changed in place, in both languages: every number, money and bar control
// cuts and clamps what is typed, a guard refuses taking a film the code uses off the market, the bulk bar
// asks for a number, "New" past the highest id and a copy without a free slot are refused; the page's
// answers are in its language and nothing reaches the mods folder.
const DICT = JSON.parse(fs.readFileSync(path.join(SRC, 'launcher/core/messages.json'), 'utf8')).page;
const say = (lang, key) => (lang === 'de' ? DICT[key] : key);
function folderBytes(dir) {
  const out = {};
  for (const e of fs.readdirSync(dir, { withFileTypes: true, recursive: true }))
    if (e.isFile()) { const p = path.join(e.parentPath ?? e.path, e.name); out[p] = fs.readFileSync(p).toString('base64'); }
  return out;
}

for (const lang of ['en', 'de']) {
  test(`invalid input in the forms, ${lang}`, async () => {
    if (!fs.existsSync(path.join(l.mods, 'pack-1'))) await l.api('POST', '/api/mods', { name: 'pack-1', complete: true });
    if (!fs.existsSync(path.join(l.mods, 'top'))) {
      await l.api('POST', '/api/mods', { name: 'top', title: 'Top' });
      const ads = (await l.api('GET', '/api/original/ads')).records;
      await l.api('PUT', '/api/mods/top/ads', { records: [...ads, { ...ads.find((r) => r.id === 3), id: 999 }] });
    }
    const page = await chrome.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    try {
      const before = folderBytes(l.mods);
      await page.goto(`${l.url}/?ui=${lang}&mod=pack-1#films/21/form`);
      await page.waitForFunction(() => document.querySelector('#form [data-key="blocks"]'), null, { timeout: 30000 });
      const statusText = () => page.$eval('#status', (e) => e.textContent.trim());
      // Every number box of the form, each with words, a negative, a huge and a broken number.
      const boxes = await page.$$eval('#form input.num[data-key]', (l) => l.map((e) => e.dataset.key));
      assert.ok(boxes.length >= 4, boxes.join(','));
      for (const key of boxes) {
        for (const typed of ['abc', '-7', '1e12', '3.9']) {
          const got = await page.evaluate(([k, v]) => {
            const e = document.querySelector(`#form input.num[data-key="${k}"]`);
            if (!e) return null;
            e.value = v;
            e.dispatchEvent(new Event('input', { bubbles: true }));
            e.dispatchEvent(new Event('blur'));
            const x = document.querySelector(`#form input.num[data-key="${k}"]`);
            return { value: x.value, min: x.min, max: x.max };
          }, [key, typed]);
          if (!got) continue;
          const v = Number(got.value);
          assert.ok(Number.isInteger(v) && v >= Number(got.min || 0) && (got.max === '' || v <= Number(got.max)), `${key} ${typed}: ${JSON.stringify(got)}`);
        }
      }
      // Film 29, which the game's code uses by number, stays on the market.
      await openEntry(page, '#films/29/form');
      await page.click('#form [data-field="offered"] [data-value="0"]');
      await until(async () => (await statusText()).startsWith('#29 '), 5000, 'the guard\'s answer');
      assert.ok((await statusText()).startsWith(say(lang, '#{id} stays in the game: {why}.').replace('{id}', '29').split('{why}')[0]), await statusText());
      // The bulk bar wants a number.
      await page.evaluate(() => { location.hash = '#films/table'; });
      await page.waitForSelector('table.grid tbody tr input[data-pick]');
      await page.locator('table.grid tbody tr input[data-pick]').first().check();
      await page.fill('[data-bulk="value"]', 'zwölf');
      await page.click('[data-bulk="apply"]');
      await until(async () => (await statusText()) === say(lang, 'A number, please.'), 5000, 'the bulk bar\'s answer');
      // "New" past the highest id: pack "top" holds an ad #999, the last the game takes.
      await page.goto(`${l.url}/?ui=${lang}&mod=top#ads`);
      await page.waitForSelector('#new-entry', { timeout: 30000 });
      await page.click('#new-entry');
      await until(async () => (await statusText()).length > 0, 5000, 'the answer to "New"');
      const what = lang === 'de' ? 'Werbevertrag' : 'ad', many = lang === 'de' ? 'Werbeverträge' : 'ads';
      assert.equal(await statusText(), say(lang, 'No room for another {what}: the game takes {many} up to #{max}.').replace('{what}', what).replace('{many}', many).replace('{max}', '999'));
      // A copy without a free slot: every ad of the pack is in the game, and #999 leaves no new id.
      await page.evaluate(() => { location.hash = '#ads/3'; });
      const copy = page.locator('.head .actions button', { hasText: new RegExp(`^${say(lang, 'Copy')}$`) });
      await copy.waitFor();
      await page.evaluate(() => { document.getElementById('status').textContent = ''; });
      await copy.click();
      await until(async () => (await statusText()).length > 0, 5000, 'the answer to "Copy"');
      assert.equal(await statusText(), say(lang, 'No free {many} slot: the game has {n}. Remove one first.').replace('{many}', many).replace('{n}', '51'));
      assert.deepEqual(folderBytes(l.mods), before);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
}

// Saves with Ctrl+S and waits for the page's word that the pack is saved.
async function saveNow(page) {
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => /^Saved /.test(document.getElementById('status').textContent), null, { timeout: 15000 });
}

// The start studios share one size and one rent: typed on one of them after a click on its ring in the
// estate agent's plan, saved, they are read back on all three; "Original" on one sets all three back.
test('start studios take their size and rent together', async () => {
  await l.api('POST', '/api/mods', { name: 'studios-1', title: 'Studios' });
  const page = await chrome.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    const orig = (await l.api('GET', '/api/original/studios')).records;
    const starts = orig.filter((r) => r.renter >= 1 && r.renter <= 3).map((r) => r.id);
    assert.equal(starts.length, 3);
    await page.goto(`${l.url}/?ui=en&mod=studios-1#studios/${starts[0]}/form`);
    await page.waitForFunction(() => document.querySelector('#form .plan-ring'), null, { timeout: 30000 });
    assert.equal(await page.$eval('#form .group', (g) => g.dataset.group), 'plan');
    await page.click(`#form .plan-ring[data-studio="${starts[1]}"]`);
    await page.waitForFunction((id) => location.hash.startsWith(`#studios/${id}`), starts[1]);
    const size = orig.find((r) => r.id === starts[1]).size === 3 ? 1 : 3;
    await page.fill('#form input[data-key="size"]', String(size));
    await page.fill('#form input[data-key="rent"]', '7000');
    await saveNow(page);
    const saved = JSON.parse(fs.readFileSync(path.join(l.mods, 'studios-1', 'studios.json'), 'utf8')).records;
    for (const id of starts) assert.deepEqual([saved.find((r) => r.id === id).size, saved.find((r) => r.id === id).rent], [size, 7000], `studio ${id}`);
    assert.ok(saved.filter((r) => !starts.includes(r.id)).every((r) => JSON.stringify(r) === JSON.stringify(orig.find((o) => o.id === r.id))));
    // Read back by a fresh page, then "Original" on the third start studio: all three as the original.
    await page.goto(`${l.url}/?ui=en&mod=studios-1#studios/${starts[2]}/form`);
    await page.waitForFunction(() => document.querySelector('#form input[data-key="size"]'), null, { timeout: 30000 });
    assert.equal(await page.inputValue('#form input[data-key="size"]'), String(size));
    await page.getByRole('button', { name: 'Original', exact: true }).click();
    await saveNow(page);
    const back = (await l.api('GET', '/api/mods/studios-1/studios')).records;
    for (const id of starts) assert.deepEqual(back.find((r) => r.id === id), orig.find((r) => r.id === id));
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

// Two editors on one pack: a save made from the table as it was before another save changed it is
// refused, the page says so plainly and keeps its change unsaved, and the other save stays.
test('a save from a table changed elsewhere is refused and said', async () => {
  await l.api('POST', '/api/mods', { name: 'clash-1', title: 'Clash' });
  const page = await chrome.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    const orig = (await l.api('GET', '/api/original/studios')).records;
    const start = orig.find((r) => r.renter >= 1 && r.renter <= 3).id;
    const plain = orig.find((r) => !(r.renter >= 1 && r.renter <= 3)).id;
    await page.goto(`${l.url}/?ui=en&mod=clash-1#studios/${start}/form`);
    await page.waitForFunction(() => document.querySelector('#form input[data-key="rent"]'), null, { timeout: 30000 });
    // The other editor saves first.
    const other = orig.map((r) => (r.id === plain ? { ...r, rent: 6100 } : r));
    await l.api('PUT', '/api/mods/clash-1/studios', { records: other });
    await page.fill('#form input[data-key="rent"]', '7000');
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => /^Not saved/.test(document.getElementById('status').textContent), null, { timeout: 15000 });
    assert.equal(await page.$eval('#status', (s) => s.textContent),
      'Not saved: "studios" of "clash-1" was changed elsewhere since it was loaded: load the pack again (your changes stay unsaved)');
    assert.equal(await page.inputValue('#form input[data-key="rent"]'), '7000');
    const saved = (await l.api('GET', '/api/mods/clash-1/studios')).records;
    assert.equal(saved.find((r) => r.id === plain).rent, 6100);
    assert.equal(saved.find((r) => r.id === start).rent, orig.find((r) => r.id === start).rent);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});
