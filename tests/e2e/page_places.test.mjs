// Where the page's smaller parts stand in the real window, at every size from the smallest up to
// maximised: the Workshop editor's tile of an own "picture" that does not decode (a text named
// ".png"), the background picker's cards each at its own height, and the side bar's tooltip
// beside its chip, inside the window.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { startEndpointFakes } from './fake_hosts.mjs';
import { e2eLauncherBinary, startLauncher, waitFor } from './harness.mjs';
import { clickButton, picture, showSize } from './page_view.mjs';
import { png } from './pictures.mjs';

// The last one is the window maximised on the 1920 × 1080 screen.
const SIZES = [[980, 620], [1160, 720], [1440, 900], [1920, 1080, 'maximised']];
const TEXT = '1765000000002-note.png';
const LONG = '1765000000003-a picture whose name is long enough to take three lines of its card.png';

let fakes;
let session;
let page;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

before(async () => {
  fakes = await startEndpointFakes();
  session = await startLauncher({
    binary: e2eLauncherBinary(),
    env: { ...fakes.env, KELVARON_NO_AUTH: '1' },
    screen: '1920x1080x24',
    windowManager: true,
  });
  page = session.page;
  await page.waitForSelector('.stage .hero', { timeout: 60000 });
  const own = path.join(session.dataDir, 'community.kelvaron.launcher', 'backgrounds');
  fs.mkdirSync(own, { recursive: true });
  fs.writeFileSync(path.join(own, TEXT), 'no picture, only words\n');
  fs.writeFileSync(path.join(own, LONG), png(32, 18, (x) => [40 + x * 6, 90, 160, 255]));
});

after(async () => {
  await session?.stop();
  await fakes?.close();
});

const closeDialog = async () => {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.modal'), { polling: 100 });
};

// At each size: `check` gives the faults seen there; a picture is taken of each.
async function atEverySize(name, check) {
  const faults = [];
  for (const size of SIZES) {
    await showSize(session, size);
    // The dialog's entrance and the window's new layout settle first.
    await pause(700);
    faults.push(...(await check()).map((fault) => `${size[0]}×${size[1]}: ${fault}`));
    await picture(session, `e2e-places-${name}`);
  }
  await showSize(session, [1160, 720]);
  return faults;
}

it('shows the Workshop editor\'s tile of a picture that does not decode as its name, without a broken mark', async () => {
  await page.click('button[title="Workshop — темы оформления"]');
  await page.waitForSelector('.modal .ws-tabs');
  await clickButton(page, 'Создать');
  // Every tile settled: its picture loaded or failed.
  await waitFor('the tiles to settle', () =>
    page.$$eval('.ws-bg-tile', (tiles) => tiles.length === 11 && tiles.every((tile) => tile.querySelector('img')?.complete ?? true)),
  { timeoutMs: 30000 });
  const faults = await atEverySize('editor-broken-picture', () =>
    page.$$eval('.ws-bg-tile', (tiles) => {
      const found = [];
      const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
      for (const tile of tiles) {
        const img = tile.querySelector('img');
        if (img && (!img.complete || img.naturalWidth === 0)) found.push(`the tile "${img.alt}" shows a broken picture`);
        // Whatever the tile shows stays in it.
        for (const part of tile.querySelectorAll('*')) {
          if (getComputedStyle(part).display !== 'none' && !inside(part.getBoundingClientRect(), tile.getBoundingClientRect())) {
            found.push(`a part of the tile "${tile.textContent}" spills over it`);
          }
        }
      }
      const note = tiles.find((tile) => tile.textContent.includes('note'));
      if (!note || note.querySelector('img')) found.push('the text named ".png" has no tile of its name');
      return found;
    }));
  await closeDialog();
  assert.deepEqual(faults, []);
});

it('keeps each of the picker\'s cards at its own height', async () => {
  await clickButton(page, 'Сменить фон');
  await page.waitForSelector('.modal .bg-grid');
  await waitFor('every preview read', () =>
    page.$$eval('.bg-card', (cards) => cards.length === 10 && cards.filter((c) => c.querySelector('img')?.complete).length === 9),
  { timeoutMs: 30000 });
  const faults = await atEverySize('picker-card-heights', () =>
    page.$$eval('.bg-card', (cards) => {
      const found = [];
      const heights = new Set();
      for (const card of cards) {
        // The card's content: its picture or placeholder and its foot, inside its 1 px border.
        const content = [...card.children].reduce((sum, part) => sum + part.getBoundingClientRect().height, 0);
        const { height } = card.getBoundingClientRect();
        heights.add(Math.round(height));
        if (height > content + 2.5) found.push(`"${card.querySelector('.bg-card-name').textContent}" is ${height} high for ${content} of content`);
      }
      // The text named ".png" keeps its placeholder, so its card is the short one.
      if (heights.size < 2) found.push('every card has the same height');
      return found;
    }));
  await closeDialog();
  assert.deepEqual(faults, []);
});

it('shows the side bar\'s tooltip beside its chip, inside the window and clear of the brand mark', async () => {
  const faults = await atEverySize('side-tooltip', async () => {
    await page.hover('.server-chip');
    await page.waitForSelector('.side-tip', { visible: true, timeout: 10000 });
    // Its entrance has no motion of its own; the place is final once shown.
    const found = await page.evaluate(() => {
      const found = [];
      const box = (s) => document.querySelector(s).getBoundingClientRect();
      const tip = box('.side-tip');
      const chip = box('.server-chip');
      const brand = box('.brand');
      if (tip.left < chip.right + 4) found.push(`the tooltip starts at ${tip.left}, the chip ends at ${chip.right}`);
      if (tip.bottom <= chip.top || tip.top >= chip.bottom) found.push('the tooltip is not beside the chip');
      if (tip.left < 0 || tip.top < 0 || tip.right > innerWidth || tip.bottom > innerHeight) found.push('the tooltip leaves the window');
      const overBrand = tip.left < brand.right && brand.left < tip.right && tip.top < brand.bottom && brand.top < tip.bottom;
      if (overBrand) found.push('the tooltip covers the brand mark');
      if (document.querySelector('.side-tip').textContent !== 'Kelvaron Community') found.push('the tooltip does not name the server');
      return found;
    });
    // The picture first, then away from the chip, and the tooltip closed for the next size.
    await picture(session, 'e2e-places-side-tooltip-shown');
    await page.mouse.move(600, 300);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.side-tip'), { timeout: 10000 }).catch(() => {});
    return found;
  });
  assert.deepEqual(faults, []);
});
