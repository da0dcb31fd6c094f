// The page "Multiplayer": until the lobby client is in this build, it shows what the server answers.
import { T } from './i18n.js';
import { h, api } from './game.js';
import { registerMode, currentMode, draw } from './editor.js';
import { registerTest } from './selftest.js';

const mp = { answer: null, error: '', status: 0, asked: false };

async function readLobby() {
  try {
    mp.answer = await api('GET', '/api/mp');
    mp.error = '';
    mp.status = 200;
  } catch (e) {
    mp.error = e.message;
    mp.status = e.status || 0;
  }
  if (currentMode() === 'multiplayer') draw();
}

registerMode('multiplayer', {
  label: 'Multiplayer', route: '#multiplayer',
  draw(work) {
    if (!mp.asked) { mp.asked = true; readLobby(); }
    work.replaceChildren(h('section.card', { dataset: { card: 'mp' } }, h('h1', {}, T('Multiplayer')),
      mp.error ? h('p.note', { id: 'mp-answer' }, mp.error)
        : mp.answer ? h('pre', { id: 'mp-answer' }, JSON.stringify(mp.answer, null, 1)) : h('p.dim', {}, T('Reading ...'))));
  },
});

registerTest('multiplayer', async (t) => {
  mp.asked = false;
  await t.go('#multiplayer');
  await t.until(() => document.getElementById('mp-answer'), 15000);
  if (mp.status === 501) t.ok(true, T('multiplayer: not checked (not in this build)'));
  else t.ok(mp.status === 200, T('multiplayer: the lobby answers'));
});
