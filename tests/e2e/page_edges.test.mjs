// The page at its edges in the real window: own "pictures" that are no pictures (an empty file,
// a text named ".png") in the picker and as the hero's picture, a Workshop catalogue of two
// hundred themes, and the profile's drop zone from the keyboard.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startEndpointFakes } from './fake_hosts.mjs';
import { e2eLauncherBinary, startLauncher, waitFor } from './harness.mjs';
import { clickButton, picture, resizeWindow } from './page_view.mjs';
import { png } from './pictures.mjs';

const SIZES = [
  [1160, 720],
  [980, 620],
];
const EMPTY = '1765000000001-empty.png';
const TEXT = '1765000000002-note.png';
const THEMES = 200;

let fakes;
let session;
let page;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Pictures to look at, at each size; the dialog's entrance and the 0.45 s colour fade first.
async function pictures(name, sizes = SIZES) {
  for (const [width, height] of sizes) {
    await resizeWindow(session, width, height);
    await pause(700);
    await picture(session, `e2e-edges-${name}`);
  }
  await resizeWindow(session, 1160, 720);
}

const closeDialog = async () => {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.modal'), { polling: 100 });
};

// A theme of the catalogue, its colours turning with its number.
function theme(n) {
  const hex = (v) => Math.round(v).toString(16).padStart(2, '0');
  const hue = (n * 37) % 360;
  const rgb = [0, 120, 240].map((shift) => 128 + 110 * Math.cos(((hue + shift) * Math.PI) / 180));
  const accent = `#${rgb.map(hex).join('')}`;
  return {
    name: `Тема ${n}`, author: 'Player', bgId: null,
    bg: '#0a0c0f', panel: '#0d1116', panel2: '#10141a', line: '#1b2128', line2: '#232a31', line3: '#2c343d',
    chip: '#14181d', chipHover: '#1a2026', accent, accentHover: accent, accentSoft: 'rgba(47, 111, 237, 0.14)', cyan: '#35b6d9',
  };
}

before(async () => {
  fakes = await startEndpointFakes();
  session = await startLauncher({ binary: e2eLauncherBinary(), env: { ...fakes.env, KELVARON_NO_AUTH: '1' } });
  page = session.page;
  await page.waitForSelector('.stage .hero', { timeout: 60000 });
  const own = path.join(session.dataDir, 'community.kelvaron.launcher', 'backgrounds');
  fs.mkdirSync(own, { recursive: true });
  fs.writeFileSync(path.join(own, EMPTY), '');
  fs.writeFileSync(path.join(own, TEXT), 'no picture, only words\n');
  // The hero records whether its picture was ever on the page, across the reload below.
  await page.evaluateOnNewDocument(() => {
    new MutationObserver(() => {
      if (document.querySelector('img.hero-bg')) window.heroPictureSeen = true;
    }).observe(document, { childList: true, subtree: true });
  });
});

after(async () => {
  await session?.stop();
  await fakes?.close();
});

describe('own pictures that are no pictures', () => {
  it('leave the hero on its own colour, without a broken picture', async () => {
    const id = `u:${TEXT}`;
    assert.ok((await session.invoke('backgrounds_list')).some((entry) => entry.id === id), 'the text is listed');
    await session.invoke('store_set_settings', { patch: { backgroundId: id } });
    await page.reload();
    await page.waitForSelector('.stage .hero', { timeout: 60000 });
    // The picture was tried and, failing to load, taken away again.
    await waitFor('the failed picture to be left out', () =>
      page.evaluate(() => window.heroPictureSeen === true && !document.querySelector('img.hero-bg')),
    { timeoutMs: 30000 });
    assert.equal(await page.$eval('.hero', (hero) => getComputedStyle(hero).backgroundColor), 'rgb(12, 18, 25)');
    await pictures('hero-broken-picture');
  });

  it('keep their cards on the placeholder in the picker', async () => {
    await clickButton(page, 'Сменить фон');
    await page.waitForSelector('.modal .bg-grid');
    const cards = () =>
      page.$$eval('.bg-card', (all) =>
        all.map((card) => {
          const img = card.querySelector('img');
          return {
            name: card.querySelector('.bg-card-name').textContent,
            shows: img ? (img.complete ? (img.naturalWidth > 0 ? 'picture' : 'broken') : 'loading') : 'placeholder',
          };
        }),
      );
    const shown = await waitFor('every card settled', async () => {
      const now = await cards();
      return now.length === 10 && now.every((c) => c.shows === 'picture' || c.shows === 'placeholder') ? now : null;
    }, { timeoutMs: 30000 });
    const own = shown.filter((c) => c.name.includes('empty') || c.name.includes('note'));
    assert.deepEqual(own.map((c) => c.shows), ['placeholder', 'placeholder']);
    assert.equal(shown.filter((c) => c.shows === 'picture').length, 8);
    await page.$eval('.bg-grid', (grid) => grid.lastElementChild.scrollIntoView());
    await pictures('picker-broken-picture');
    await closeDialog();
  });
});

describe('a Workshop catalogue of two hundred themes', () => {
  before(async () => {
    for (let n = 1; n <= THEMES; n++) {
      const t = theme(n);
      await session.invoke('workshop_publish', {
        item: {
          id: '', title: t.name, author: 'Player', description: `Тема номер ${n} для проверки большого каталога`,
          theme: t, preview: null, likes: n % 7, downloads: n, created: 0, installed: false, liked: false,
        },
      });
    }
  });

  it('shows every card soon, and keeps the cards that stay while the player types', async () => {
    await page.click('button[title="Workshop — темы оформления"]');
    await page.waitForFunction((n) => document.querySelector('.ws-count')?.textContent === `${n} работ`, { timeout: 30000 }, THEMES + 3);
    // Every card ends its entrance: the last one too, not after n × 0.04 s.
    await page.waitForFunction(
      () => [...document.querySelectorAll('.ws-item')].every((el) => getComputedStyle(el).opacity === '1'),
      { timeout: 20000, polling: 100 },
    );
    await pictures('workshop-200', [...SIZES, [1440, 900]]);
    await page.$eval('.modal-body', (body) => body.scrollTo(0, body.scrollHeight));
    await pictures('workshop-200-end', SIZES.slice(0, 1));

    // Typing narrows the gallery; the cards that stay are the same elements, fully shown.
    await page.$$eval('.ws-item', (cards) => cards.forEach((card) => (card.dataset.before = '1')));
    await page.type('.ws-search input', 'Тема 1');
    await page.waitForFunction(() => document.querySelector('.ws-count').textContent === '111 работ', { timeout: 15000 });
    const after = await page.$$eval('.ws-item', (cards) =>
      cards.map((card) => ({ kept: card.dataset.before === '1', opacity: getComputedStyle(card).opacity })),
    );
    assert.equal(after.length, 111);
    assert.deepEqual([...new Set(after.map((c) => `${c.kept} ${c.opacity}`))], ['true 1']);
    await closeDialog();
  });
});

describe('the profile dialog from the keyboard', () => {
  it('reaches the drop zone with Tab, rings it, and opens the chooser with Enter', async () => {
    await clickButton(page, 'Профиль');
    await page.waitForSelector('.modal .dropzone');
    await page.focus('.segmented button:last-child');
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const el = document.activeElement;
      const style = getComputedStyle(el);
      return { zone: el.classList.contains('dropzone'), ring: style.outlineStyle, width: style.outlineWidth };
    });
    assert.deepEqual(focused, { zone: true, ring: 'solid', width: '2px' });
    await pictures('profile-dropzone-focused');

    const skin = path.join(session.home, 'keyboard skin.png');
    fs.writeFileSync(skin, png(64, 64, (x, y) => [x * 4, y * 4, 128, 255]));
    await page.focus('.dropzone');
    // The wait turns on catching the chooser, which this engine takes in only a little later: a
    // key pressed at once may open the desktop's own dialog instead. A round trip to the page
    // comes back after it is in effect.
    const choosing = page.waitForFileChooser({ timeout: 15000 });
    await page.evaluate(() => true);
    await page.keyboard.press('Enter');
    const chooser = await choosing;
    await chooser.accept([skin]);
    const skins = path.join(session.dataDir, 'community.kelvaron.launcher', 'skins');
    await waitFor('the skin chosen from the keyboard', () => fs.existsSync(skins) && fs.readdirSync(skins).length > 0, { timeoutMs: 30000 });
    await closeDialog();
  });
});
