// The editor's views in headless chromium: the rail folding by the window's width, the table mode
// (chips, genre box, presets, the inspector's averages), the studios of a lobby's built packs on the
// Multiplayer page, the card stage and the inspector's monitor against screenshot goldens, and the test
// game's news story 3 in the story tree.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Launcher, browser, goldenDiff } from './launcher.mjs';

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

// The table mode on a pack changed in place: its count, the genre averages of the entries in the game
// (a click filters by that genre), chips, presets, the sort's three steps, the select boxes with the
// shift key, the bulk preview and a market value set on several entries through the guard.
test('the table mode: chips, genre, presets, averages and bulk', async () => {
  const films = (await l.api('GET', '/api/original/films')).records.filter((r) => r.id > 0);
  const ads = (await l.api('GET', '/api/original/ads')).records.filter((r) => r.id > 0);
  const { ctx, page, errors } = await open('#films/table', { mod: 'rooms' });
  try {
    await page.waitForSelector('table.grid tbody tr', { timeout: 30000 });
    const shown = () => page.$$eval('table.grid tbody tr', (l) => l.map((tr) => Number(tr.dataset.id)));
    const byId = (id) => films.find((r) => r.id === id);
    assert.equal(await page.$eval('#table-count', (e) => e.textContent), `${films.length} of ${films.length}`);
    // Averages per genre of the films in the game (not free slots).
    const inGame = films.filter((r) => (r.flags & 0x20) || (r.owner >= 1 && r.owner <= 3) || (r.flags2 & 0x10) || [29, 58, 187].includes(r.id));
    const genres = [...new Set(inGame.map((r) => r.genre))].sort((a, b) => a - b);
    const rows = await page.$$eval('.averages tbody tr', (l) => l.map((tr) => [Number(tr.dataset.genre), ...[...tr.cells].slice(1).map((c) => Number(c.textContent.replace(/[^0-9]/g, '')))]));
    const avg = (v) => Math.round(v.reduce((a, b) => a + b, 0) / v.length);
    assert.deepEqual(rows, genres.map((g) => { const rs = inGame.filter((r) => r.genre === g); return [g, rs.length, avg(rs.map((r) => r.quality)), avg(rs.map((r) => r.price))]; }));
    const g = genres[0];
    await page.click(`.averages tr[data-genre="${g}"] button`);
    assert.deepEqual(await shown(), films.filter((r) => r.genre === g).map((r) => r.id));
    assert.equal(await page.$eval('.table-genre', (e) => e.value), String(g));
    await page.click(`.averages tr[data-genre="${g}"] button`);
    assert.equal((await shown()).length, films.length);
    // A chip, then a preset with a test (shown as the active preset) and one with a sort.
    await page.click('.table-top [data-chip="dealer"]');
    assert.ok((await shown()).every((id) => (byId(id).flags & 0x60) === 0x20) && (await shown()).length > 0);
    await page.click('.table-top [data-chip="dealer"]');
    await page.click('.views-bar [data-preset="2"]');
    assert.match(await page.$eval('#table-preset', (e) => e.textContent), / x$/);
    assert.deepEqual(await shown(), films.filter((r) => !r.text.de[0]?.trim() || !r.text.de[1]?.trim()).map((r) => r.id));
    await page.click('#table-preset');
    await page.click('.views-bar [data-preset="0"]');
    assert.equal(await page.$('#table-preset'), null, 'a preset without a test only sorts');
    const pq = (r) => (r.quality ? Math.round(r.price / r.quality) : 0);
    const sorted = await shown();
    assert.deepEqual(sorted, [...films].sort((a, b) => pq(b) - pq(a) || a.id - b.id).map((r) => r.id));
    assert.match(await page.$eval('th[data-col="pq"]', (e) => e.textContent), / v$/);
    // "#": ascending, descending, then no sort.
    for (const [mark, ids] of [[' ^', films.map((r) => r.id)], [' v', films.map((r) => r.id).reverse()]]) {
      await page.click('th[data-col="#"]');
      assert.equal(await page.$eval('th[data-col="#"]', (e) => e.textContent), '#' + mark);
      assert.deepEqual(await shown(), ids);
    }
    await page.click('th[data-col="#"]');
    assert.equal(await page.$eval('th[data-col="#"]', (e) => e.textContent), '#');
    // Select boxes: all, clear, then a range with the shift key; the preview names the first three.
    await page.click('#table-all');
    assert.match(await page.$eval('.bulk', (e) => e.textContent), new RegExp(`${films.length} selected`));
    assert.match(await page.$eval('#bulk-preview', (e) => e.textContent), /, \.\.\.$/);
    await page.click('.bulk button:text("Clear")');
    const ids = (await shown()).slice(0, 4);
    await page.click(`input[data-pick="${ids[0]}"]`);
    await page.click(`input[data-pick="${ids[3]}"]`, { modifiers: ['Shift'] });
    assert.equal(await page.$$eval('input[data-pick]:checked', (l) => l.length), 4);
    await page.click('[data-bulk-market="0"]');
    const status = await page.$eval('#status', (e) => e.textContent);
    const after = await page.evaluate(async (list) => { const G = await import('/game.js'); return list.map((id) => G.recById('films', id).flags); }, ids);
    const kept = ids.filter((id, k) => after[k] & 0x20);
    for (const id of kept) assert.ok(status.includes('#' + id), status);
    assert.ok(status.includes(`: ${4 - kept.length} `), status);
    // Ads have no genres: the shown entries' totals.
    await page.evaluate(() => { location.hash = '#ads/table'; });
    await page.waitForSelector('[data-panel="shown"] li[data-col="spots"]');
    const spots = ads.reduce((a, r) => a + r.spots, 0);
    assert.equal(await page.$eval('[data-panel="shown"] li[data-col="spots"]', (e) => e.textContent),
      `Spots: total ${spots.toLocaleString('en')}, average ${Math.round(spots / ads.length).toLocaleString('en')}`);
    assert.deepEqual(errors, []);
  } finally {
    await ctx.close();
  }
});

// The card mode: a stored scale of 5 shows the card at 3; texts typed on the card itself; the tray's
// width meter and lines; a row zone that opens two fields; yellow dots at the rows that differ.
test('the card mode: typed on the card, its tray, zones and dots', async () => {
  const { ctx, page, errors } = await open('#films/20', { mod: 'rooms' });
  try {
    await page.evaluate(() => localStorage.setItem('zorbel-editor-scale', '5'));
    await page.reload();
    await page.waitForSelector('#stage-canvas', { timeout: 30000 });
    assert.equal(await page.$eval('#stage-canvas', (c) => c.style.width), `${141 * 3}px`);
    assert.equal(await page.$$eval('.stage-dot', (l) => l.length), 0);
    await page.fill('#form textarea.on-card', 'WORD '.repeat(60).trim());
    const lines = await page.evaluate(async () => { const G = await import('/game.js'); return G.wrap('WORD '.repeat(60).trim(), 127).length; });
    assert.ok(lines > 4, String(lines));
    assert.equal(await page.$$eval('#tray-lines .line-mark', (l) => l.length), lines);
    assert.equal(await page.$$eval('#tray-lines .line-mark.on', (l) => l.length), lines);
    assert.deepEqual(await page.$$eval('.stage-dot', (l) => l.map((d) => Number(d.dataset.row))), [1, 2, 3, 4]);
    await page.fill('#form input.on-card', 'W'.repeat(40));
    assert.ok(await page.$eval('#tray-width', (e) => e.classList.contains('over') && e.firstChild.style.width === '100%'));
    assert.match(await page.$eval('#stage-tray', (e) => e.textContent), /wider than the card/);
    const title = await page.evaluate(async () => (await import('/game.js')).recById('films', 20).text.en[0]);
    assert.equal(title, 'W'.repeat(40));
    await page.click('.stage-zone[data-row="genre"]');
    assert.deepEqual(await page.$$eval('#stage-tray .field', (l) => l.map((f) => f.dataset.field)), ['genre', 'rating']);
    await page.click('.seg-btn[data-scale="2"]');
    assert.equal(await page.$eval('#stage-canvas', (c) => c.style.width), `${141 * 2}px`);
    assert.equal(await page.evaluate(() => localStorage.getItem('zorbel-editor-scale')), '2');
    assert.deepEqual(errors, []);
  } finally {
    await ctx.close();
  }
});

// The monitor tab: a film of genre g following its genre shows 220 + g; its own genre tile keeps it
// following; another tile becomes its own picture; "Follows the genre" sets it back; the monitor plan.
test('the monitor tab', async () => {
  const films = (await l.api('GET', '/api/original/films')).records;
  const film = films.find((r) => r.id > 0 && !r.jingle && r.genre >= 1 && r.genre <= 9);
  const { ctx, page, errors } = await open(`#films/${film.id}/monitor`, { mod: 'rooms' });
  try {
    await page.waitForSelector('.pic-tiles', { timeout: 30000 });
    const jingle = () => page.evaluate(async (id) => (await import('/game.js')).recById('films', id).jingle, film.id);
    const g = 220 + film.genre;
    assert.match(await page.$eval(`.pic-tile[data-pic="${g}"]`, (e) => e.textContent), /now, genre/);
    assert.equal(await page.$$eval('.pic-tile', (l) => l.length), 19);
    await page.click(`.pic-tile[data-pic="${g}"]`);
    assert.equal(await jingle(), 0);
    await page.click(`.pic-tile[data-pic="${g + 1}"]`);
    assert.equal(await jingle(), g + 1);
    await page.waitForSelector(`.pic-tile[data-pic="${g + 1}"].on`);
    assert.match(await page.$eval(`.pic-tile[data-pic="${g + 1}"]`, (e) => e.textContent), /now, own picture/);
    assert.match(await page.$eval('[data-panel="own-pictures"]', (e) => e.textContent), new RegExp(`#${film.id} .* -> ${g + 1}`));
    assert.equal(await page.$$eval('[data-panel="monitor-plan"] tr', (l) => l.length), 6);
    await page.click('#follow-genre');
    assert.equal(await jingle(), 0);
    await page.click('#own-picture');
    assert.equal(await jingle(), g);
    assert.deepEqual(errors, []);
  } finally {
    await ctx.close();
  }
});

// The inspector's card: scale 2 on a narrow inspector; a wider window draws it again at 3.
test('the inspector card follows the window', async () => {
  const { ctx, page, errors } = await open('#films/20/form', { width: 1400 });
  try {
    await page.waitForSelector('#card-canvas', { timeout: 30000 });
    await page.waitForFunction(() => document.getElementById('card-canvas').style.width === `${141 * 2}px`);
    await page.setViewportSize({ width: 1900, height: 900 });
    await page.waitForFunction(() => document.getElementById('card-canvas').style.width === `${141 * 3}px`);
    assert.deepEqual(errors, []);
  } finally {
    await ctx.close();
  }
});

// Screenshot goldens a reader can judge (tests/browser/goldens): the card stage of an unchanged film
// (the movie agency's room behind the card at scale 3, the title row chosen) and the inspector's
// monitor at scale 3 beside the form, once every picture has come.
test('the card stage and the inspector\'s monitor equal their screenshot goldens', async () => {
  const { ctx, page, errors } = await open('#films/25', { width: 1400 });
  try {
    await page.evaluate(() => localStorage.removeItem('zorbel-editor-scale'));
    await page.reload();
    await page.waitForSelector('#stage-canvas', { timeout: 30000 });
    await page.waitForLoadState('networkidle');
    const room = await page.$eval('.stage-room', (e) => getComputedStyle(e).backgroundImage);
    assert.match(room, /\/api\/room\/\d+\.png/);
    // The background is drawn once the picture is in the page's cache.
    await page.evaluate((u) => new Promise((done) => { const i = new Image(); i.onload = i.onerror = done; i.src = u; }), /url\("?([^")]+)/.exec(room)[1]);
    const stage = (await page.locator('.stage-room').screenshot({ animations: 'disabled', caret: 'hide' })).toString('base64');
    assert.equal(await goldenDiff(page, 'editor-stage-film', stage), '', 'the card stage');

    await page.evaluate(() => { location.hash = '#films/25/form'; });
    await page.waitForFunction(() => document.querySelector('#inspector canvas.monitor')?.style.width === `${116 * 3}px`, null, { timeout: 15000 });
    await page.waitForLoadState('networkidle');
    const panel = page.locator('#inspector section.panel[data-panel="tv"]');
    const shot = (await panel.screenshot({ animations: 'disabled', caret: 'hide' })).toString('base64');
    assert.equal(await goldenDiff(page, 'editor-inspector-monitor', shot), '', 'the inspector\'s monitor');
    assert.deepEqual(errors, []);
  } finally {
    await ctx.close();
  }
});

// The test game's story 3: from node 38 a step to 39 or 40, 40 leads back to 38 (the loop), both meet at
// 41, which ends it. The tree lays it out in three steps with one loop chip; its headlines take the
// phrases of the story's topics 7 and 12 for "#1" and "#2", in both languages, and a phrase choice.
test('news story 3: its steps, its loop and its headlines', async () => {
  const { ctx, page, errors } = await open('#news/38/tree');
  try {
    await page.waitForSelector('.lanes .lane .node', { timeout: 30000 });
    assert.match(await page.$eval('#shelf li.row.on', (e) => e.textContent), /^Story 3, 4 steps, 3/);
    const lanes = await page.$$eval('.lanes .lane', (l) => l.map((x) => [...x.querySelectorAll('.node')].map((n) => Number(n.dataset.node))));
    assert.deepEqual(lanes, [[38], [39, 40], [41]]);
    const chips = await page.$$eval('.lanes .node', (l) => Object.fromEntries(l.map((n) => [n.dataset.node, [...n.querySelectorAll('.chip')].map((c) => `${c.classList[1]} ${c.textContent}`)])));
    assert.deepEqual(chips, { 38: ['on -> 39', 'on -> 40'], 39: ['on -> 41'], 40: ['on -> 41', 'back <- 38'], 41: ['end end'] });
    const heads = await page.evaluate(async () => {
      const G = await import('/game.js');
      return [38, 39, 40, 41].map((id) => [G.newsTemplateOf(id)?.id, G.newsHeadline(G.recById('news_nodes', id), 'en'), G.newsHeadline(G.recById('news_nodes', id), 'de')]);
    });
    assert.deepEqual(heads, [
      [3, 'phrase 7.1 promises phrase 12.1 a sensation.', 'Phrase 7.1 verspricht Phrase 12.1 eine Sensation.'],
      [3, 'phrase 12.1 is not amused: phrase 7.1 must wait.', 'Phrase 12.1 ist nicht erfreut: Phrase 7.1 muss warten.'],
      [3, 'Rumours: phrase 7.1 and phrase 12.1 talk again.', 'Gerede: Phrase 7.1 und Phrase 12.1 reden wieder.'],
      [3, 'phrase 7.1 and phrase 12.1 agree at last.', 'Phrase 7.1 und Phrase 12.1 einigen sich endlich.']]);
    // The headline as the game's font draws it, then with phrase 3 for "#2".
    await page.waitForLoadState('networkidle');
    const canvas = () => page.$eval('#headline-canvas', (c) => c.toDataURL('image/png').split(',')[1]);
    const first = await canvas();
    assert.equal(await goldenDiff(page, 'editor-headline-story3', first), '');
    await page.selectOption('#phrase-choices select[data-part="2"]', '3');
    assert.equal(await page.evaluate(async () => { const G = await import('/game.js'); return G.newsHeadline(G.recById('news_nodes', 38), 'en', G.st.phraseVariants[38]); }),
      'phrase 7.1 promises phrase 12.3 a sensation.');
    assert.notEqual(await canvas(), first, 'the preview is drawn again');
    // The loop chip opens its step.
    await page.click('.node[data-node="40"] .chip.back');
    await page.waitForSelector('.node.on[data-node="38"]');
    assert.deepEqual(errors, []);
  } finally {
    await ctx.close();
  }
});
