// The editor's sections: what a film, a series, an ad ... is, as field groups, card rows, columns and
// checks; the list, the form, the table and the card all read them. The labels are interface texts,
// so the sections are defined again after every switch of the interface language.
import { T, N, TP } from './i18n.js';
import {
  st, h, txt, unkGet, unkSet, origById, records, stationName, STATIONS, GENRE_COLORS, SERIES_COLORS,
  moviePrice, seriesPrice, textW, wrap, missingChars, missing, REQUIRED, SPECIAL, gameChecks, startCounts, filmRows,
  seriesRows, adRows, producedCount, spIsSeries, spList, spDupes, spItemName, spEpisodes, targetTitle,
  filmSolo, seriesSolo, newsTemplateOf, adRuleText, money, CARD_TEXT_W, ON_MARKET, AUCTION, POOL,
  CONSULATE_ROOMS, agentDaily, moveInPrice, setsNeeded, screenplaysFitting, studioChecks, studioLine,
} from './game.js';

export const LANGS = [['en', 'English'], ['de', 'Deutsch']];
const nz = (v) => Number(v) || 0;

// ---- text checks ----

export function widthCheck(text) {
  const w = textW(text);
  return w > CARD_TEXT_W
    ? { level: 'warn', message: T('{w} of {max} px: wider than the card, the game cuts it off', { w, max: CARD_TEXT_W }) }
    : { level: 'ok', message: T('{w} of {max} px, fits the card', { w, max: CARD_TEXT_W }) };
}
export const linesCheck = (n) => (text) => {
  const k = wrap(text, CARD_TEXT_W).length;
  return k > n
    ? { level: 'warn', message: T('{k} lines: the card shows {n}, the rest is cut off', { k, n }) }
    : { level: 'ok', message: T('{k} of {n} card lines', { k, n }) };
};
export function linesInfo(text) {
  const n = wrap(text, CARD_TEXT_W).length;
  return { level: 'ok', message: TP(n, '{n} card line', '{n} card lines') };
}

// ---- shared field builders ----

// A byte of the "unknown" run at 0x13, four bytes long (a film card's country, year and bars).
function byteField(off, key, label, type, extra = {}) {
  return {
    key, label, type,
    get: (r) => unkGet(r, off),
    set: (r, v) => unkSet(r, 0x13, 4, off, v),
    ...extra,
  };
}

// Offered: flags bits 5-6; "not in the game" keeps bit 6 where the original has it without bit 5.
export function marketField() {
  return {
    key: 'offered', label: T('Offered'), type: 'choice', guard: 'market',
    opts: [[0, T('Not in the game'), T('Neither the dealer nor the auction offers it')],
      [32, T('Dealer'), T('The film dealer offers it (flags bit 5)')],
      [96, T('Auction'), T('The auction offers it (flags bits 5 and 6)')]],
    get: (r) => (nz(r.flags) & ON_MARKET ? nz(r.flags) & (ON_MARKET | AUCTION) : 0),
    set: (r, v, table) => {
      let f = nz(r.flags) & ~(ON_MARKET | AUCTION);
      if (v) f |= v;
      else {
        const o = origById(table, r.id);
        if (o && (nz(o.flags) & AUCTION) && !(nz(o.flags) & ON_MARKET)) f |= AUCTION;
      }
      r.flags = f;
    },
    fmt: (v) => ({ 0: '-', 32: T('dealer'), 96: T('auction') }[v] ?? String(v)),
  };
}
const startField = () => ({
  key: 'start', label: T('At the start'), type: 'info',
  get: (r) => (nz(r.owner) >= 1 && nz(r.owner) <= 3 ? T('in {station}\'s library', { station: stationName(r.owner) }) : T('on the market (no station holds it)')),
});
const poolField = () => ({
  key: 'pool', label: T('Starting pool'), type: 'custom', editor: 'pool',
  get: (r) => nz(r.flags2) & POOL, set: (r, v) => { r.flags2 = (nz(r.flags2) & ~POOL) | (v ? POOL : 0); },
  fmt: (v) => (v ? T('in the pool') : T('not in it')),
});
const FAMILY = [[0, N('Father')], [1, N('Grandma')], [2, N('Grandpa')], [3, N('Child')], [4, N('Son')]];
const familyField = () => ({
  key: 'family', label: T('TV family watches'), type: 'toggles', editor: 'family',
  opts: FAMILY.map(([bit, name]) => [1 << bit, `${bit + 1} ${T(name)}`]),
  get: (r) => nz(r.flags) & 0x1f, set: (r, v) => { r.flags = (nz(r.flags) & ~0x1f) | (v & 0x1f); },
  note: (r) => T('{n} of 5', { n: [0, 1, 2, 3, 4].filter((b) => nz(r.flags) & (1 << b)).length }),
});
const monitorGroup = () => ({
  key: 'monitor', title: T('Monitor'), tabOnly: true, editor: 'monitor',
  fields: [{ key: 'jingle', label: T('TV picture'), type: 'custom', editor: 'monitor',
    fmt: (v) => (v ? T('picture {n}', { n: v }) : T('genre picture')) }],
});

// Role t of a screenplay: its category and four requirement bytes.
const roleField = (t) => ({
  key: 'role' + t, label: T('Role {n}', { n: t }), type: 'custom', editor: 'roles',
  get: (r) => [unkGet(r, 0x1a3 + t), ...[0, 1, 2, 3].map((i) => unkGet(r, 0x168 + 4 * (t - 1) + i))],
  fmt: (v) => (v.some(Boolean) ? T('{category}: humor {h}, appearance {a}, skill {s}', { category: v[0], h: v[1], a: v[3], s: v[4] }) : '-'),
});
const listField = (e) => ({
  key: 'ep' + e, type: 'custom', editor: 'lists',
  label: (r) => (spIsSeries(r) ? T('Episode {e}: shopping list', { e }) : e === 1 ? T('Shopping list') : T('List {e}', { e })),
  get: (r) => { const b = 8 + (e - 1) * 0x23; return Array.from({ length: 0x23 }, (_, i) => unkGet(r, b + i)); },
  fmt: (v, r) => {
    const l = spList({ unknown: { '0x08': v.map((b) => b.toString(16).padStart(2, '0')).join('') } }, 1);
    if (!l.items.length && !l.quality) return '-';
    return T('quality {q}: {items}', { q: l.quality, items: l.items.map((x) => spItemName(x.item, r) + ' x' + x.weight).join(', ') || '-' });
  },
});

const genres = (kind, from, to) => () => {
  const l = (st.meta && st.meta[kind] && st.meta[kind][st.lang || 'en']) || [];
  const out = [];
  for (let g = from; g <= to; g++) out.push([g, l[g - 1] || String(g)]);
  return out;
};
const countryOpts = () => {
  const l = (st.meta && st.meta.countries && st.meta.countries[st.lang || 'en']) || [];
  return Array.from({ length: 10 }, (_, i) => [i, l[i] || String(i)]);
};
const hourOpts = () => [[0, '-'], ...[1, 2, 3, 4, 5, 6, 7].map((s) => [s, `${s + 17}:00`])];

// ---- the sections ----

export let SECTIONS = [];
export const sectionByKey = (key) => SECTIONS.find((s) => s.key === key) || null;
export const sectionOfTable = (table) => SECTIONS.find((s) => s.table === table) || null;

const orig = (s, r) => origById(s.table, r.id);
const isFree = (s, r) => (s.free ? s.free(r) : false);

function films() {
  const g = (r) => nz(r.genre);
  return {
    key: 'films', table: 'films', label: T('Films'), plate: T('Movie agency'), room: 106, what: T('film'), many: T('films'),
    newOne: (id) => T('New film #{id}', { id }), kind: 'film', icon: '🎞', tvBase: 220,
    spine: (r) => GENRE_COLORS[g(r)] || GENRE_COLORS[0],
    genres: genres('film_genres', 1, 10),
    card: (r, lang) => filmRows(r, lang),
    panels: ['card', 'audience', 'tv', 'checks', 'changes', 'used'],
    blank: (id) => ({ id, genre: 1, quality: 50, wear_rate: 3, topicality: 50, blocks: 2, owner: 0, flags: 0x27, flags2: 0, price: 0,
      jingle: 0, live_day: 0, live_slot: 0, unknown: { '0x13': '005b0505' }, text: { de: ['', ''], en: ['', ''] } }),
    free: (r) => !(nz(r.flags) & ON_MARKET) && !(nz(r.owner) >= 1 && nz(r.owner) <= 3) && !(nz(r.flags2) & POOL) && !SPECIAL.films[r.id],
    groups: [
      { key: 'texts', title: T('Texts'), texts: [
        { i: 0, label: T('Title'), req: 'title', check: widthCheck },
        { i: 1, label: T('Description'), rows: 3, req: 'desc', check: linesCheck(4) }] },
      { key: 'programme', title: T('Programme'), fields: [
        { key: 'genre', label: T('Genre'), type: 'select', opts: genres('film_genres', 1, 10), req: 'genre', rerender: true, help: 'film:genre' },
        { key: 'blocks', label: T('Length'), type: 'number', min: 1, max: 7, req: 'blocks', note: () => T('hours (1-7, ends by 1:00)') },
        { key: 'quality', label: T('Quality'), type: 'bar', max: 100, req: 'quality' },
        { key: 'topicality', label: T('Topicality'), type: 'bar', max: 100, req: 'topicality' },
        { key: 'wear_rate', label: T('Wear per airing'), type: 'number', max: 100,
          note: (r) => T('-> each airing costs') + ' ' + T('-{n} topicality', { n: Math.trunc((((nz(r.quality) << 24) >> 24) * ((nz(r.wear_rate) << 24) >> 24)) / 5) }) },
        { key: 'price', label: T('Base price'), type: 'money', req: 'price',
          note: (r) => T('-> the dealer asks') + ' ' + money(moviePrice(nz(r.price), nz(r.quality), nz(r.topicality))) }] },
      { key: 'card', title: T('Card'), fields: [
        byteField(0x13, 'country', T('Country'), 'select', { opts: countryOpts, show: (r) => g(r) !== 8 }),
        byteField(0x14, 'year', T('Year'), 'number', { min: 1900, max: 2099, show: (r) => g(r) !== 8,
          get: (r) => 1900 + unkGet(r, 0x14), set: (r, v) => unkSet(r, 0x13, 4, 0x14, v - 1900) }),
        byteField(0x13, 'c13', T('Vizar'), 'bar', { max: 10, show: (r) => g(r) === 8 }),
        byteField(0x14, 'c14', T('Critics'), 'bar', { max: 10, show: (r) => g(r) === 8 }),
        byteField(0x15, 'c15', (r) => (g(r) === 6 ? T('Vizar') : T('Critics')), 'bar', { max: 10, show: (r) => g(r) !== 8 }),
        byteField(0x16, 'c16', (r) => (g(r) === 6 ? T('Critics') : T('Box office')), 'bar', { max: 10, show: (r) => g(r) !== 8 }),
        { key: 'rating', label: T('Rating'), type: 'toggles', opts: [[8, T('X rated'), T('The moral guardian comes before 21:00')], [4, T('One airing only')]],
          get: (r) => nz(r.flags2) & 12, set: (r, v) => { r.flags2 = (nz(r.flags2) & ~12) | (v & 12); } },
        familyField()] },
      { key: 'market', title: T('Market'), fields: [
        marketField(), startField(),
        { key: 'live_day', label: T('Live day'), type: 'number', max: 999, show: (r) => g(r) === 7 },
        { key: 'live_slot', label: T('Live hour'), type: 'select', opts: hourOpts, show: (r) => g(r) === 7 },
        poolField()] },
      monitorGroup(),
    ],
    cardEdit: { title: ['t:0'], desc: ['t:1'], genre: ['genre', 'rating'], origin: ['country', 'year'], c15: ['c15'], c16: ['c16'], c13: ['c13'], c14: ['c14'],
      live: ['live_day', 'live_slot'], price: ['blocks', 'price'], topicality: ['quality', 'topicality', 'wear_rate'], rating: ['rating'] },
    offCard: (r) => ['family', ...(g(r) === 7 ? ['quality', 'topicality', 'wear_rate', 'country', 'year', 'c15', 'c16'] : g(r) === 8 ? ['quality', 'topicality', 'wear_rate'] : []), 'offered', 'start', 'pool'],
    columns: [
      { key: 'title', label: T('Title'), get: (r) => txt(r, 0, st.lang || 'en') },
      { key: 'genre', label: T('Genre'), get: (r) => g(r) },
      { key: 'h', field: 'blocks', label: T('h'), get: (r) => nz(r.blocks) },
      { key: 'quality', label: T('Quality'), get: (r) => nz(r.quality) },
      { key: 'top', field: 'topicality', label: T('Top.'), get: (r) => nz(r.topicality) },
      { key: 'audience', label: T('Audience 18-24'), get: (r) => Math.max(...filmSolo(r)), render: (r) => audienceStrip(filmSolo(r), !!(nz(r.flags2) & 8)) },
      { key: 'price', label: T('Base price'), get: (r) => nz(r.price) },
      { key: 'asks', label: T('Dealer asks'), get: (r) => moviePrice(nz(r.price), nz(r.quality), nz(r.topicality)) },
      { key: 'pq', label: T('$/Q'), get: (r) => (nz(r.quality) ? Math.round(nz(r.price) / nz(r.quality)) : 0) },
      { key: 'offered', label: T('Offered'), get: (r) => (nz(r.flags) & ON_MARKET ? 1 : 0) },
      { key: 'pool', label: T('Pool'), get: (r) => (nz(r.flags2) & POOL ? 1 : 0) },
      { key: 'x', label: T('X'), get: (r) => (nz(r.flags2) & 8 ? 1 : 0) },
      { key: 'wear', field: 'wear_rate', label: T('Wear'), get: (r) => nz(r.wear_rate) }],
    presets: [
      { label: T('Price check: $ per quality'), sort: ['pq', -1] },
      { label: T('Start pool candidates'), test: (r) => !poolBlock('films', r) },
      missingGerman()],
  };
}

// The audience strip of the table: seven bars for 18 to 24 o'clock, 26 px for a share of 80 % (at
// least 1 px, none for 0); an X-rated film's hours before 21:00 hatched for the moral guardian.
export const stripHeight = (v) => (v ? Math.max(1, Math.min(26, Math.round((v * 26) / 80))) : 0);
export function audienceStrip(shares, xRated) {
  const label = shares.map((v, i) => `${i + 18}:00 ${v} %`).join(', ') + (xRated ? ' ' + T('(moral guardian)') : '');
  return h('span.strip', { 'aria-label': label, 'data-tip': T('Alone on air, by hour') + ': ' + label },
    shares.map((v, i) => h('span.strip-bar' + (xRated && i < 3 ? '.hatched' : ''), { style: { height: stripHeight(v) + 'px' } })));
}

// The saved view of the entries whose German title or description is empty.
const missingGerman = () => ({ label: T('Missing German texts'), test: (r) => !txt(r, 0, 'de').trim() || !txt(r, 1, 'de').trim() });

function series() {
  const g = (r) => nz(r.genre);
  const blankQtf = () => { const q = new Array(33).fill(0); q[3] = 50; q[4] = 50; q[5] = 1; return q; };
  return {
    key: 'series', table: 'series', label: T('Series'), plate: T('Series archive'), room: 101, what: T('series'), many: T('series|several'),
    newOne: (id) => T('New series #{id}', { id }), kind: 'series', icon: '📺', tvBase: 230,
    spine: (r) => SERIES_COLORS[g(r)] || SERIES_COLORS[0],
    genres: genres('series_genres', 1, 5),
    card: (r, lang, ep) => seriesRows(r, lang, ep),
    panels: ['card', 'audience', 'tv', 'checks', 'changes', 'used'],
    blank: (id) => ({ id, episodes_qtf: blankQtf(), genre: 1, episodes: 1, blocks: 1, owner: 0, flags: 0x27, flags2: 0, price: 0, episode_price: 0,
      jingle: 0, next_episode: 0, wear_rate: 10, critics: 5, press: 5, text: { de: new Array(22).fill(''), en: new Array(22).fill('') } }),
    free: (r) => !(nz(r.flags) & ON_MARKET) && !(nz(r.owner) >= 1 && nz(r.owner) <= 3) && !(nz(r.flags2) & POOL) && !(r.id >= 18 && r.id <= 20),
    groups: [
      { key: 'texts', title: T('Texts'), texts: [
        { i: 0, label: T('Title'), req: 'title', check: widthCheck },
        { i: 1, label: T('Description'), rows: 3, req: 'desc', check: linesCheck(3) },
        ...Array.from({ length: 10 }, (_, k) => ({ i: 2 + k, label: T('Episode {n} title', { n: k + 1 }), hidden: true })),
        ...Array.from({ length: 10 }, (_, k) => ({ i: 12 + k, label: T('Episode {n} text', { n: k + 1 }), hidden: true }))] },
      { key: 'series', title: T('Series'), fields: [
        { key: 'genre', label: T('Genre'), type: 'select', opts: genres('series_genres', 1, 5), req: 'genre', rerender: true, help: 'series:genre' },
        { key: 'episodes', label: T('Episodes'), type: 'number', min: 1, max: 10, req: 'episodes' },
        { key: 'blocks', label: T('Episode length'), type: 'number', min: 1, max: 7, req: 'blocks', note: () => T('hours') },
        { key: 'episode_price', label: T('Episode price'), type: 'money', req: 'episode_price',
          note: (r) => T('-> the dealer asks') + ' ' + money(seriesPrice(r.episodes_qtf || [], nz(r.episode_price))) },
        { key: 'wear_rate', label: T('Wear rate'), type: 'number', max: 100 },
        { key: 'critics', label: T('Critics'), type: 'bar', max: 10 },
        { key: 'press', label: T('Press'), type: 'bar', max: 10 }] },
      { key: 'episodes', title: (r) => T('Episodes {n}/10', { n: producedCount(r) }), wide: true, editor: 'episodes', fields: [
        { key: 'episodes_qtf', label: T('Episode values'), type: 'custom', editor: 'episodes',
          fmt: (v) => { const out = []; for (let e = 1; e <= 10; e++) if (nz(v[3 * e + 2]) & 1) out.push(`${e}: ${nz(v[3 * e])}/${nz(v[3 * e + 1])}`); return out.join(' '); } }] },
      { key: 'market', title: T('Market'), fields: [marketField(), startField(), poolField(), familyField()] },
      monitorGroup(),
    ],
    cardEdit: { title: ['t:0'], desc: ['t:1'], genre: ['genre'], critics: ['critics'], press: ['press'], price: ['episodes', 'blocks', 'episode_price'], episode: ['episodes_qtf'] },
    offCard: () => ['family', 'wear_rate', 'offered', 'start', 'pool'],
    columns: [
      { key: 'title', label: T('Title'), get: (r) => txt(r, 0, st.lang || 'en') },
      { key: 'genre', label: T('Genre'), get: (r) => g(r) },
      { key: 'ep', field: 'episodes', label: T('Ep.'), get: (r) => nz(r.episodes) },
      { key: 'prod', label: T('Prod.'), get: (r) => producedCount(r) },
      { key: 'h', field: 'blocks', label: T('h'), get: (r) => nz(r.blocks) },
      { key: 'audience', label: T('Audience 18-24'), get: (r) => Math.max(...seriesSolo(r)) },
      { key: 'episode_price', label: T('Episode price'), get: (r) => nz(r.episode_price) },
      { key: 'asks', label: T('Dealer asks'), get: (r) => seriesPrice(r.episodes_qtf || [], nz(r.episode_price)) },
      { key: 'offered', label: T('Offered'), get: (r) => (nz(r.flags) & ON_MARKET ? 1 : 0) },
      { key: 'pool', label: T('Pool'), get: (r) => (nz(r.flags2) & POOL ? 1 : 0) },
      { key: 'critics', label: T('Critics'), get: (r) => nz(r.critics) },
      { key: 'press', label: T('Press'), get: (r) => nz(r.press) },
      { key: 'wear', field: 'wear_rate', label: T('Wear'), get: (r) => nz(r.wear_rate) }],
    presets: [missingGerman(), { label: T('On the market'), test: (r) => !!(nz(r.flags) & ON_MARKET) }],
  };
}

function ads() {
  const classes = () => ((st.meta && st.meta.audience_classes) || []).slice(0, 10)
    .map((m, k) => [k + 1, T('{k}: {m} million viewers', { k: k + 1, m })]);
  return {
    key: 'ads', table: 'ads', label: T('Ads'), plate: T('Advertising agency'), room: 111, what: T('ad'), many: T('ads'),
    newOne: (id) => T('New ad #{id}', { id }), kind: 'ad', icon: '📣',
    spine: () => '#f0d020',
    genres: null,
    card: (r, lang) => adRows(r, lang),
    panels: ['card', 'checks', 'changes', 'used'],
    blank: (id) => ({ id, days: 5, spots: 3, min_audience_class: 3, target_group: 0, genre_rule: [0, 0, 0], holder: 0, fee: 50000, penalty: 10000,
      text: { de: ['', ''], en: ['', ''] } }),
    free: (r) => !nz(r.fee) && !nz(r.holder),
    groups: [
      { key: 'texts', title: T('Texts'), texts: [
        { i: 0, label: T('Advertiser'), req: 'title', check: widthCheck },
        { i: 1, label: T('Slogan'), rows: 3, req: 'desc', check: linesInfo }] },
      { key: 'contract', title: T('Contract'), fields: [
        { key: 'spots', label: T('Spots'), type: 'number', min: 1, max: 99, req: 'spots' },
        { key: 'days', label: T('Days'), type: 'number', min: 1, max: 99, req: 'days' },
        { key: 'min_audience_class', label: T('Minimum audience'), type: 'select', opts: classes, req: 'min_audience_class' },
        { key: 'fee', label: T('Bonus'), type: 'money', note: (r) => (nz(r.fee) ? '' : T('0: the agency never offers it')) },
        { key: 'penalty', label: T('Penalty'), type: 'money' }] },
      { key: 'condition', title: T('Condition'), fields: [
        { key: 'genre_rule', label: T('Programme condition'), type: 'custom', editor: 'rule', fmt: (v) => ruleWords(v) }] },
      { key: 'agency', title: T('Agency'), fields: [
        { key: 'holder', label: T('Holder'), type: 'select',
          opts: () => [[0, T('free')], ...STATIONS.map((s) => [s.id, stationName(s.id)]), [4, T('on offer at the agency')]] }] },
    ],
    cardEdit: { title: ['t:0'], desc: ['t:1'], fee: ['fee'], penalty: ['penalty'], audience: ['min_audience_class'], spots: ['spots', 'days'], rule: ['genre_rule'] },
    offCard: () => ['holder'],
    columns: [
      { key: 'title', label: T('Advertiser'), get: (r) => txt(r, 0, st.lang || 'en') },
      { key: 'spots', label: T('Spots'), get: (r) => nz(r.spots) },
      { key: 'days', label: T('Days'), get: (r) => nz(r.days) },
      { key: 'audience', label: T('Audience'), get: (r) => nz(r.min_audience_class) },
      { key: 'fee', label: T('Bonus'), get: (r) => nz(r.fee) },
      { key: 'penalty', label: T('Penalty'), get: (r) => nz(r.penalty) },
      { key: 'perspot', label: T('Per spot'), get: (r) => (nz(r.spots) ? Math.round(nz(r.fee) / nz(r.spots)) : 0) },
      { key: 'rule', label: T('Condition'), get: (r) => adRuleText(r).replace(/~/g, ' ') }],
    presets: [{ label: T('Best bonus per spot'), sort: ['perspot', -1] }, { label: T('Not offered (no bonus)'), test: (r) => !nz(r.fee) }],
  };
}

// "one of {list}", "none of {list}" or "none" for an ad's three genre codes.
export function ruleWords(v) {
  const codes = (v || []).filter((c) => nz(c) !== 0);
  if (!codes.length) return T('none');
  const list = codes.map((c) => codeLabel(Math.abs(c))).join(', ');
  return codes[0] < 0 ? T('none of {list}', { list }) : T('one of {list}', { list });
}
// Genre code 1-10 a film genre, 11-15 a series genre.
export function codeLabel(c) {
  const film = c <= 10;
  const l = st.meta && st.meta[film ? 'film_genres' : 'series_genres'];
  const name = l && l[st.lang || 'en'] && l[st.lang || 'en'][(film ? c : c - 10) - 1];
  return name || String(c);
}

function screenplays() {
  return {
    key: 'screenplays', table: 'screenplays', label: T('Screenplays'), plate: T('Screenplay agency'), room: 103,
    what: T('screenplay'), many: T('screenplays'), newOne: null, kind: 'screenplay', icon: '📜',
    spine: () => '#c8c8c8', genres: null, card: null,
    panels: ['target', 'checks', 'changes', 'used'],
    blank: null,
    free: (r) => !(nz(r.flags) & 2) && r.id !== 24,
    groups: [
      { key: 'screenplay', title: T('Screenplay'), fields: [
        { key: 'offered', label: T('Offered'), type: 'toggles', guard: 'market', opts: [[2, T('at the screenplay agency')]],
          get: (r) => nz(r.flags) & 2, set: (r, v) => { r.flags = (nz(r.flags) & ~2) | (v & 2); },
          note: (r) => {
            const o = origById('screenplays', r.id);
            if (!o || !(nz(o.flags) & 2)) return T('Never offered in the original game: its production was never played, so it may not work as intended.');
            if (st.layer && ((st.meta && st.meta.origscripts) || []).includes(r.id)) return T('Unfinished in the original: completed by the rule "Include unfinished screenplays" (Play, Rules), as the game plays it.');
            return '';
          } },
        { key: 'kind', label: T('Kind'), type: 'info', get: (r) => (spIsSeries(r) ? T('series production') : T('film production')) },
        { key: 'target', label: T('Becomes'), type: 'custom', editor: 'target', req: 'target', rerender: true, fmt: (v) => '#' + v },
        { key: 'productions', label: T('Productions'), type: 'toggles', opts: [[4, T('up to 10, each airs once')]], show: (r) => !spIsSeries(r), rerender: true,
          get: (r) => nz(r.flags) & 4, set: (r, v) => { r.flags = (nz(r.flags) & ~4) | (v & 4); } },
        { key: 'price', label: T('Price'), type: 'money', req: 'price' },
        { key: 'duration_hours', label: T('Shooting time'), type: 'number', max: 999,
          note: (r) => (nz(r.duration_hours) ? T('hours') : T('hours -- 0: the game takes 10')) }] },
      { key: 'texts', title: T('Texts'), texts: [
        { i: 0, label: T('Description'), rows: 3, req: 'desc' },
        ...Array.from({ length: 15 }, (_, k) => ({ i: k + 1, label: T('Role {n} name', { n: k + 1 }), hidden: true }))] },
      { key: 'roles', title: (r) => T('Roles {n}', { n: spRoleCountSafe(r) }), wide: true, editor: 'roles',
        reqKeys: Array.from({ length: 15 }, (_, k) => [`role${k + 1}-category`, `role${k + 1}-req`]).flat(),
        fields: Array.from({ length: 15 }, (_, k) => roleField(k + 1)) },
      { key: 'lists', title: T('Shopping lists'), wide: true, editor: 'lists',
        reqKeys: [...Array.from({ length: 10 }, (_, k) => [`ep${k + 1}-quality`, `ep${k + 1}-list`]).flat(), 'ep1-sets'],
        fields: Array.from({ length: 10 }, (_, k) => listField(k + 1)) },
    ],
    columns: [
      { key: 'becomes', label: T('Becomes'), get: (r) => targetTitle(r) },
      { key: 'kind', label: T('Kind'), get: (r) => (spIsSeries(r) ? T('series production') : T('film production')) },
      { key: 'price', label: T('Price'), get: (r) => nz(r.price) },
      { key: 'hours', label: T('Hours'), get: (r) => nz(r.duration_hours) },
      { key: 'offered', label: T('Offered'), get: (r) => (nz(r.flags) & 2 ? T('agency') : '') }],
  };
}
function spRoleCountSafe(r) { let n = 0; for (let t = 1; t <= 15; t++) if (unkGet(r, 0x1a3 + t)) n++; return n; }

function news() {
  return {
    key: 'news', table: 'news_nodes', label: T('News stories'), plate: T('News studio'), room: 110, what: T('news'), many: T('news stories'),
    newOne: null, kind: 'news', icon: '📰', spine: () => '#8ac8f0', genres: null, card: null,
    panels: ['headline', 'story', 'checks', 'changes'], blank: null, free: () => false,
    groups: [
      { key: 'headline', title: T('Headline'), hint: T('#1 .. #5: a phrase from the topic of that part of the story (News topics); the preview takes each topic\'s first phrase.'),
        texts: [{ i: null, label: T('Headline'), rows: 2 }] },
      { key: 'story', title: T('Story'), fields: [
        { key: 'value', label: T('Value'), type: 'number', max: 255 },
        { key: 'delay_hours', label: T('Next step after'), type: 'number', max: 255, note: () => T('hours') },
        { key: 'successors', label: T('Continues with'), type: 'custom', editor: 'successors',
          fmt: (v) => ((v || []).filter(Boolean).map((x) => (x === 9999 ? T('end') : '#' + x)).join(' ') || T('none')) }] },
    ],
    columns: [
      { key: 'headline', label: T('Headline'), get: (r) => txt(r, 0, st.lang || 'en') },
      { key: 'value', label: T('Value'), get: (r) => nz(r.value) },
      { key: 'hours', label: T('Hours'), get: (r) => nz(r.delay_hours) },
      { key: 'next', label: T('Continues with'), get: (r) => (r.successors || []).filter(Boolean).map((x) => (x === 9999 ? T('end') : '#' + x)).join(' ') },
      { key: 'story', label: T('Story'), get: (r) => { const t = newsTemplateOf(r.id); return t ? T('story {n}', { n: t.id }) : '-'; } }],
  };
}

function topics() {
  const phrases = (r) => Array.from({ length: 10 }, (_, k) => txt(r, k, 'en')).filter((p) => p.trim());
  return {
    key: 'topics', table: 'news_topics', label: T('Topics'), plate: T('News topics'), room: 110, what: T('topic'), many: T('topics'),
    newOne: null, kind: 'topic', icon: '🏷', spine: () => '#8ac8f0', genres: null, card: null,
    panels: ['checks', 'changes', 'stories'], blank: null, free: () => false,
    groups: [
      { key: 'phrases', title: T('Phrases'), wide: true, editor: 'phrases',
        texts: Array.from({ length: 10 }, (_, k) => ({ i: k, label: T('Phrase {n}', { n: k + 1 }), hidden: true })),
        fields: [{ key: 'phrase_value', label: T('Phrases'), type: 'custom', editor: 'phrases', fmt: (v) => (v || []).join(' ') }] },
    ],
    columns: [
      { key: 'phrases', label: T('Phrases'), get: (r) => phrases(r).join(', ') },
      { key: 'count', label: T('Count'), get: (r) => phrases(r).length },
      { key: 'values', label: T('Values'), get: (r) => (r.phrase_value || []).reduce((a, b) => a + nz(b), 0) }],
  };
}

function studios() {
  const origRenter = (r) => { const o = origById('studios', r.id); return nz((o || r).renter); };
  const isStart = (r) => [1, 2, 3].includes(origRenter(r));
  const starts = () => records('studios').filter(isStart);
  const roomOf = (r) => nz(((st.meta?.studio_doors || []).find((d) => d.studio === r.id) || {}).room);
  const isPublic = (r) => !isStart(r) && !CONSULATE_ROOMS.includes(roomOf(r));
  // A size or rent set on a start studio is set on all three: they take one of each. Only a record of
  // the table carries its group along; a scratch copy (the list of changes) is set alone.
  const linkedSet = (key) => (r, v) => {
    const group = isStart(r) ? starts() : [];
    for (const x of group.includes(r) ? group : [r]) x[key] = v;
  };
  const renterText = (r) => (nz(r.renter) === 255 ? T('free') : nz(r.renter) >= 1 && nz(r.renter) <= 3 ? stationName(r.renter) : T('public'));
  return {
    key: 'studios', table: 'studios', label: T('Studios'), plate: T('Estate agent'), room: null, what: T('studio'), many: T('studios'),
    newOne: null, kind: 'studio', icon: '🏢', genres: null, card: null,
    spine: (r) => (origRenter(r) === 255 ? '#f0d020' : (STATIONS[origRenter(r) - 1] || { colour: '#555' }).colour),
    panels: ['studio', 'checks', 'changes'], blank: null, free: () => false,
    linked: (r) => (isStart(r) ? starts().map((x) => x.id) : [r.id]),
    groups: [
      { key: 'plan', title: T('The estate agent\'s plan'), wide: true, first: true, editor: 'plan' },
      { key: 'studio', title: T('Studio'), fields: [
        { key: 'renter', label: T('At the start'), type: 'choice', show: isPublic,
          opts: () => [[0, T('Public room')], [255, T('Free studio')]],
          note: (r) => (nz(r.renter) === 255 ? T('-> the estate agent offers it on day 1') : '') },
        { key: 'renter', label: T('At the start'), type: 'info', show: (r) => !isPublic(r),
          get: (r) => (isStart(r) ? T('{station}\'s start studio', { station: stationName(origRenter(r)) }) : T('Consulate: stays a public room')) },
        { key: 'size', label: T('Size'), type: 'number', min: 1, max: 3, set: linkedSet('size'),
          note: (r) => T('{n} of {all} offered screenplays fit', { n: screenplaysFitting(setsNeeded(records('screenplays')), r.size), all: setsNeeded(records('screenplays')).reduce((a, b) => a + b, 0) }) },
        { key: 'rent', label: T('Base rent'), type: 'money', min: 0, max: 1000000, step: 500, set: linkedSet('rent'),
          note: (r) => (isStart(r) ? T('each station pays {rent} a day', { rent: money(nz(r.rent)) })
            : T('the estate agent asks {day} a day, {move} to move in', { day: money(agentDaily(r.rent)), move: money(moveInPrice(r.rent)) })) }] },
    ],
    columns: [
      { key: 'room', label: T('Room'), get: (r) => titleOf({ key: 'studios' }, r) },
      { key: 'floor', label: T('Floor'), get: (r) => nz(((st.meta?.studio_doors || []).find((d) => d.studio === r.id) || {}).floor) },
      { key: 'size', label: T('Size'), get: (r) => nz(r.size) },
      { key: 'start', label: T('At the start'), get: (r) => (CONSULATE_ROOMS.includes(roomOf(r)) && !isStart(r) ? T('locked') : renterText(r)) },
      { key: 'rent', label: T('Base rent'), get: (r) => nz(r.rent) },
      { key: 'asks', label: T('Estate agent asks'), get: (r) => agentDaily(nz(r.rent)) }],
  };
}

// Defines the sections in the interface language; what the page keeps by section key stays.
export function defineSections() {
  SECTIONS = [films(), series(), ads(), screenplays(), news(), topics(), studios()];
  return SECTIONS;
}

// ---- the list: titles, badges, chips ----

export function titleOf(s, r, lang = st.lang || 'en') {
  if (!r) return '';
  switch (s.key) {
    case 'films': case 'series': return txt(r, 0, lang) || T('(no title)');
    case 'ads': return txt(r, 0, lang) || T('(no name)');
    case 'screenplays': return targetTitle(r) || txt(r, 0, lang).slice(0, 40) || T('(empty)');
    case 'news': return txt(r, 0, lang) || T('(empty)');
    case 'topics': return Array.from({ length: 10 }, (_, k) => txt(r, k, lang)).filter((p) => p.trim()).slice(0, 3).join(', ') || T('(empty)');
    case 'studios': return T('Studio {id}', { id: r.id });
    default: return String(r.id);
  }
}

export function badgeOf(s, r) {
  if (isFree(s, r)) return { text: T('free') };
  if (s.key === 'films' || s.key === 'series') {
    const o = nz(r.owner);
    if (o >= 1 && o <= 3) { const name = stationName(o); return { text: name.split('-')[0], tip: T('in {station}\'s start library', { station: name }) }; }
    if (producers(s.table, r.id).length) return { text: T('studio'), tip: T('a screenplay produces it') };
    if (nz(r.flags) & ON_MARKET) return { text: nz(r.flags) & AUCTION ? T('auction') : T('dealer') };
    if (nz(r.flags2) & POOL) return { text: T('pool') };
    return null;
  }
  if (s.key === 'ads') return nz(r.fee) ? { text: T('agency') } : null;
  if (s.key === 'screenplays') return nz(r.flags) & 2 ? { text: T('agency') } : null;
  if (s.key === 'studios') {
    const o = origById('studios', r.id);
    const renter = nz((o || r).renter);
    if (renter >= 1 && renter <= 3) return { text: stationName(renter).split(' ')[0], tip: T('{station}\'s start studio', { station: stationName(renter) }) };
    if (renter === 255) return { text: T('free'), tip: T('free from the start') };
    if (renter === 0) return { text: T('locked'), tip: T('a consulate: the terrorists come from it') };
  }
  return null;
}

// The screenplays producing a film or series.
export function producers(table, id) {
  return records('screenplays').filter((p) => nz(p.target) === id && spIsSeries(p) === (table === 'series')).map((p) => p.id);
}

// Why an entry cannot be in the starting pool, or ''.
export function poolBlock(table, r) {
  if (nz(r.owner)) return T('it belongs to a station');
  if (producers(table, r.id).length) return T('a screenplay produces it');
  if (!nz(r.blocks) || (table === 'series' && !producedCount(r))) return T('it has no length or episodes (unfinished)');
  if (table === 'films' && nz(r.genre) === 7) return T('live broadcasts have their dates');
  if (table === 'films' && SPECIAL.films[r.id]) return T('the game\'s code uses it by number');
  return '';
}

// The filter chips of a section: [{key, label, test(record)}].
export function chipsOf(s, changedTest) {
  const chips = [{ key: 'changed', label: T('Changed'), test: (r) => changedTest(s.table, r) }];
  if (s.key === 'films' || s.key === 'series') {
    chips.push({ key: 'dealer', label: T('Dealer'), test: (r) => (nz(r.flags) & 0x60) === 0x20 });
    chips.push({ key: 'auction', label: T('Auction'), test: (r) => (nz(r.flags) & 0x60) === 0x60 });
    chips.push({ key: 'pool', label: T('Start pool'), test: (r) => !!(nz(r.flags2) & POOL) });
  }
  if (['films', 'series', 'ads', 'screenplays'].includes(s.key)) chips.push({ key: 'free', label: T('Free'), test: (r) => isFree(s, r) });
  if (REQUIRED[s.key]) chips.push({ key: 'incomplete', label: T('Incomplete'), test: (r) => missing(s.key, r).length > 0 });
  if (s.key === 'studios') {
    const renter = (r) => nz((origById('studios', r.id) || r).renter);
    chips.push({ key: 'freestart', label: T('Free from the start'), test: (r) => renter(r) === 255 });
    chips.push({ key: 'startstudios', label: T('Start studios'), test: (r) => renter(r) >= 1 && renter(r) <= 3 });
    chips.push({ key: 'locked', label: T('Locked'), test: (r) => renter(r) === 0 });
  }
  return chips;
}

export const isFreeEntry = isFree;

// The text items of all groups, hidden ones too.
export function textFields(s) { return s.groups.flatMap((g) => g.texts || []); }

export const producedEpisodes = producedCount;

// ---- the checks of one entry: [{level: 'err'|'warn'|'ok', message}] ----

export function entryChecks(s, r) {
  const out = [];
  const items = textFields(s);
  let warned = false;
  const o = orig(s, r);
  for (const item of items) {
    for (const [lang] of LANGS) {
      const text = txt(r, item.i, lang);
      const chars = missingChars(text);
      if (chars.length) { warned = true; out.push({ level: 'warn', message: T('{label} ({lang}): not in the game\'s font, shows as ".": {chars}', { label: item.label, lang: lang.toUpperCase(), chars: chars.join(' ') }) }); }
      if (item.check) {
        const c = item.check(text);
        if (c.level === 'warn') { warned = true; out.push({ level: 'warn', message: `${item.label} (${lang.toUpperCase()}): ${c.message}` }); }
      }
    }
  }
  if (items.length && !warned) out.push({ level: 'ok', message: T('All texts fit the card and the game\'s font') });
  const gaps = missing(s.key, r);
  if (gaps.length) out.unshift({ level: 'err', message: T('Required before it can go on air: {missing}', { missing: gaps.map((g) => g.msg).join(', ') }) });
  if (s.key === 'series') {
    let produced = 0;
    const q = r.episodes_qtf || [];
    for (let e = 1; e <= 10; e++) {
      if (!(nz(q[3 * e + 2]) & 1)) continue;
      produced++;
      for (const [lang] of LANGS) {
        if (textW(`${e}.` + txt(r, 1 + e, lang)) > CARD_TEXT_W) out.push({ level: 'warn', message: T('Episode {e} ({lang}): with "{e}." in front the title runs past the card line', { e, lang: lang.toUpperCase() }) });
      }
      if (!txt(r, 1 + e, 'en').trim() || !txt(r, 1 + e, 'de').trim()) out.push({ level: 'warn', message: T('Episode {e} is produced but has no title in both languages', { e }) });
    }
    if (produced !== nz(r.episodes)) out.push({ level: 'warn', message: TP(produced, '{n} episode produced, the card says {m}', '{n} episodes produced, the card says {m}', { m: nz(r.episodes) }) });
  }
  if (s.key === 'screenplays') {
    if ((nz(r.flags) & 2) && !(o && (nz(o.flags) & 2))) out.push({ level: 'warn', message: T('Never offered in the original: its production was never played') });
    const n = Math.max(1, spEpisodes(r));
    for (let e = 1; e <= Math.min(10, n); e++) {
      const where = spIsSeries(r) ? T('Episode {e}', { e }) : T('The list');
      for (const d of spDupes(spList(r, e))) {
        const item = spItemName(d.item, r);
        out.push({ level: 'warn', message: d.item >= 17
          ? T('{where}: the set "{item}" {n} times -- bought and paid {n} times, it takes {n} of the studio\'s places', { where, item, n: d.n })
          : T('{where}: "{item}" {n} times -- bought and paid {n} times', { where, item, n: d.n }) });
      }
    }
  }
  if (s.key === 'news') {
    const t = newsTemplateOf(r.id);
    for (const [lang] of LANGS) {
      for (const m of txt(r, 0, lang).matchAll(/#(\d)/g)) {
        const code = t && t.parts ? nz(t.parts[Number(m[1]) - 1]) : 0;
        if (!code && t) out.push({ level: 'warn', message: T('Headline ({lang}): {code} has no topic in story {id}', { lang: lang.toUpperCase(), code: m[0], id: t.id }) });
      }
    }
    if (!t && !SPECIAL.news_nodes[r.id]) out.push({ level: 'warn', message: T('No story reaches this step') });
  }
  if (s.key === 'studios') {
    const starts = records('studios').filter((x) => [1, 2, 3].includes(nz((origById('studios', x.id) || x).renter)));
    const room = nz(((st.meta?.studio_doors || []).find((d) => d.studio === r.id) || {}).room);
    const errs = studioChecks(r, origById('studios', r.id), starts, room);
    for (const message of errs) out.push({ level: 'err', message });
    if (!errs.length) out.push({ level: 'ok', message: studioLine(r, origById('studios', r.id)) });
  }
  if (s.key === 'films' || s.key === 'series') {
    const probs = gameChecks(st.data.films, st.data.series);
    if (probs.length) out.push({ level: 'err', message: probs.join(' ') });
    else {
      const c = startCounts(st.data.films, st.data.series);
      out.push({ level: 'ok', message: T('A new game starts: {films} films free (9 needed), {series} series (3 needed)', c) });
    }
  }
  return out;
}

