// The monitor tab of films and series: what the office TV shows while the programme airs, and the
// choice of its own TV picture (0 follows the genre); beside it the monitor plan of the selection.
import { T, N } from './i18n.js';
import { st, h, txt, records, drawMonitor, pictureSrc } from './game.js';

const nz = (v) => Number(v) || 0;
const FIXED = { 220: [N('Dark screen'), N('before 18:00')], 236: [N('News|picture'), ':00 - :05'], 237: [N('Ads|picture'), N(':55, an ad booked')],
  238: [N('Test card'), N('nothing on / no ad')] };
const genreNames = (kind) => (st.meta && st.meta[kind] && st.meta[kind][st.lang || 'en']) || [];

// A TV picture's label: the fixed pictures', a genre's name, else "picture {n}".
export function picLabel(p) {
  if (FIXED[p]) return T(FIXED[p][0]);
  if (p >= 221 && p <= 230) return genreNames('film_genres')[p - 221] || T('picture {n}', { n: p });
  if (p >= 231 && p <= 235) return genreNames('series_genres')[p - 231] || T('picture {n}', { n: p });
  return T('picture {n}', { n: p });
}

// The films and series whose own picture it is: [{table, id}].
export function ownPictureUsers(p) {
  return ['films', 'series'].flatMap((table) => records(table).filter((r) => nz(r.jingle) === p).map((r) => ({ table, id: r.id })));
}

// The shown picture and the genre picture of an entry: own picture, else base + genre (1 when none).
export function monitorPictures(r, base) {
  const g = base + Math.max(1, nz(r.genre));
  return { g, p: nz(r.jingle) || g };
}

// The work area of the monitor tab; done(value) sets the entry's own picture.
export function monitorView(r, base, done) {
  const { g, p } = monitorPictures(r, base);
  const own = nz(r.jingle);
  const canvas = h('canvas.monitor', { id: 'monitor-canvas' });
  drawMonitor(canvas, p, 3);
  const kindOf = (table) => (table === 'films' ? T('film') : T('series'));
  const tile = (n) => {
    const users = ownPictureUsers(n).filter((u) => !(u.table === (base === 220 ? 'films' : 'series') && u.id === r.id));
    let note = '';
    if (n === p) note = own ? T('now, own picture') : T('now, genre');
    else if (FIXED[n]) note = n === 236 ? FIXED[n][1] : T(FIXED[n][1]);
    else if (users.length) note = T('also {list}', { list: users.slice(0, 3).map((u) => `${kindOf(u.table)} ${u.id}`).join(', ') });
    const pick = () => { if (n === p && (own || n === g)) return; done(n); };
    return h('button.tile.pic-tile' + (n === p ? '.on' : ''), { type: 'button', dataset: { pic: n }, 'data-tip': n >= 236 ? T('The game shows this one itself at its times; a programme may use it too.') : null, onclick: pick },
      h('img', { src: pictureSrc(n), alt: '', loading: 'lazy' }), h('b', {}, String(n)), h('span', {}, picLabel(n)), note ? h('small.dim', {}, note) : null);
  };
  const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
  const genreText = picLabel(g);
  return h('div.monitor-view', {},
    h('div.monitor-top', {}, canvas, h('div', {},
      h('p.dim', {}, T('Every hour while it airs')),
      h('div.hour-bar', {}, h('span', { 'data-tip': T('News: picture 236, fixed in the game') }, ':00'),
        h('span.main', {}, T(':05 - :55 picture {n}', { n: p })),
        h('span', { 'data-tip': T('The ad block: picture 237, or 238 when no ad is booked; fixed in the game') }, ':55')),
      h('p.dim', {}, T('The game\'s own monitor (bottom panel); the picture sits where the game puts it.')),
      h('div.seg.pic-choice', {},
        h('button.seg-btn' + (own ? '' : '.on'), { type: 'button', id: 'follow-genre', onclick: () => { if (own) done(0); } }, T('Follows the genre')),
        h('button.seg-btn' + (own ? '.on' : ''), { type: 'button', id: 'own-picture', onclick: () => { if (!own) done(g); } }, T('Own picture'))),
      h('p.dim', {}, own ? T('Stays when the genre changes, like series 18, 19 and 20 do with 226.') : T('{genre} -> picture {n}. A new genre brings its picture along.', { genre: genreText, n: g })))),
    [[T('Film genres'), range(221, 230)], [T('Series genres'), range(231, 235)], [T('The game uses these itself'), [220, 236, 237, 238]]]
      .map(([title, list]) => h('section.group.wide', {}, h('h3', {}, title), h('div.pic-tiles', {}, list.map(tile)))));
}

// The panels beside the monitor tab: the monitor plan of the whole selection and the own pictures.
export function monitorInspector() {
  const plan = [[T('Before 18:00'), '220', T('dark screen, fixed'), true], [T('News, :00 - :05'), '236', T('every hour, fixed'), true],
    [T('Ad block, :55'), '237 / 238', T('238 when no ad is booked, fixed'), true], [T('Films'), '221 - 230', T('genre picture, or the film\'s own'), false],
    [T('Series'), '231 - 235', T('genre picture, or the series\' own'), false], [T('Nothing scheduled'), '238', T('test card, channel digit drawn on it, fixed'), true]];
  const own = [['films', T('Films')], ['series', T('Series')]].map(([table, label]) => {
    const list = records(table).filter((r) => nz(r.jingle));
    const byPic = new Map();
    for (const r of list) byPic.set(nz(r.jingle), [...(byPic.get(nz(r.jingle)) || []), r]);
    return h('div.own-pics', { dataset: { table } }, h('b', {}, label), list.length ? h('ul', {}, [...byPic].sort((a, b) => a[0] - b[0]).map(([n, rs]) => h('li', {},
      rs.map((r) => h('a.link', { href: `#${table}/${r.id}/monitor` }, `#${r.id} ${txt(r, 0, st.lang || 'en')}`)), ' -> ', String(n))))
      : h('p.dim', {}, T('none, all follow their genre')));
  });
  return h('div.panels', {},
    h('section.panel', { dataset: { panel: 'monitor-plan' } }, h('h4', {}, T('Monitor plan, the whole selection')),
      h('table.plan-table', {}, h('tbody', {}, plan.map(([when, pic, what, fixed]) => h('tr', {}, h('td', {}, fixed ? '🔒 ' : '', when), h('td', {}, pic), h('td.dim', {}, what))))),
      h('p.dim', {}, T('The plan follows the game\'s own rules; the fixed rows cannot be set per entry.'))),
    h('section.panel', { dataset: { panel: 'own-pictures' } }, h('h4', {}, T('Own pictures in this selection')), own));
}
