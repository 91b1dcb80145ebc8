// What the page shows follows the native side in the same run, on a first start with the offline
// identity: the nickname taken when the account is restored, a stored resolution outside the
// list, an own picture added and removed in the background picker, the Workshop's badge, theme
// texts that are no colour, and a skin file too large to be one. Pictures of each view are taken
// at 1160 × 720 and 980 × 620.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startEndpointFakes } from './fake_hosts.mjs';
import { e2eLauncherBinary, startLauncher, waitFor } from './harness.mjs';
import { clickButton, picture, resizeWindow } from './page_view.mjs';
import { png } from './pictures.mjs';

const WORKSHOP_BUTTON = 'button[title="Workshop — темы оформления"]';
const DEFAULT_BG = '#0a0c0f';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-page-state-e2e-'));
const dialogs = path.join(work, 'dialogs');
fs.mkdirSync(dialogs);

let fakes;
let session;
let page;
let appData;

const storeFile = () => JSON.parse(fs.readFileSync(path.join(appData, 'launcher.json'), 'utf8'));
const rootProperty = (name) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function openDialog(opener) {
  await clickButton(page, opener);
  await page.waitForSelector('.modal');
}
async function closeDialog() {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.modal'), { polling: 100 });
}

// The view at both sizes, once the dialog's entrance and the colour fade are over.
async function screenshots(name) {
  for (const [width, height] of [[1160, 720], [980, 620]]) {
    await resizeWindow(session, width, height);
    await page
      .waitForFunction(
        () => [...document.querySelectorAll('.modal, .ws-item')].every((el) => getComputedStyle(el).opacity === '1'),
        { timeout: 10000, polling: 100 },
      )
      .catch(() => {});
    await pause(600);
    await picture(session, `e2e-page-state-${name}`);
  }
  await resizeWindow(session, 1160, 720);
}

async function restart() {
  await page.reload();
  await page.waitForSelector('.stage .hero', { timeout: 60000 });
}

before(async () => {
  fakes = await startEndpointFakes();
  session = await startLauncher({
    binary: e2eLauncherBinary(),
    env: { ...fakes.env, KELVARON_NO_AUTH: '1', KV_E2E_DIALOGS: dialogs },
  });
  page = session.page;
  appData = path.join(session.dataDir, 'community.kelvaron.launcher');
  await page.waitForSelector('.stage .hero', { timeout: 60000 });
});

after(async () => {
  await session?.stop();
  await fakes?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

describe('first start', () => {
  it('names the player as the restored account does, in the profile and the settings', async () => {
    assert.equal(storeFile().settings.nickname, 'Player');
    await openDialog('Профиль');
    assert.equal(await page.$eval('.skin-name b', (b) => b.textContent), 'Player');
    await screenshots('profile');
    await closeDialog();

    await openDialog('Настройки');
    assert.equal(await page.$eval('.settings-grid input[type="text"]', (i) => i.value), 'Player');
    await closeDialog();
  });
});

describe('settings', () => {
  it('marks no resolution for a stored one outside the list, and the next entry is the first listed', async () => {
    await session.invoke('store_set_settings', { patch: { resolutionW: 1366, resolutionH: 768 } });
    await restart();
    await openDialog('Настройки');
    const select = '.settings-grid select';
    const shown = await page.$eval(select, (s) => ({
      value: s.value,
      text: s.selectedOptions[0]?.textContent ?? '',
      listed: [...s.options].filter((o) => o.value !== '' && o.selected).map((o) => o.textContent),
    }));
    assert.deepEqual(shown, { value: '', text: '', listed: [] });
    await screenshots('settings-unlisted-resolution');

    // The keyboard moves to the next entry as a player would: the first listed one, which is stored.
    await page.focus(select);
    await page.keyboard.press('ArrowDown');
    await waitFor('1280 × 720 in launcher.json', () => storeFile().settings.resolutionW === 1280, { timeoutMs: 10000 });
    assert.equal(storeFile().settings.resolutionH, 720);
    assert.equal(await page.$eval(select, (s) => s.selectedOptions[0].textContent), '1280 × 720');
    await closeDialog();
  });
});

describe('background picker', () => {
  const own = path.join(work, 'мой фон.png');
  // A picture of one flat colour, unlike any built-in.
  fs.writeFileSync(own, png(320, 180, () => [200, 30, 160, 255]));
  const heroPicture = () => page.$eval('img.hero-bg', (img) => img.src).catch(() => null);

  it('shows an own picture in the hero as soon as it is added, and the first again once it is removed', async () => {
    const first = await waitFor('the hero picture', heroPicture);
    await openDialog('Сменить фон');
    await page.waitForSelector('.bg-card');
    fs.writeFileSync(path.join(dialogs, 'answer'), own);
    await page.click('.bg-add');
    const added = await waitFor('the added picture stored as the background', () => {
      const id = storeFile().settings.backgroundId;
      return id.startsWith('u:') ? id : null;
    });
    const expected = `data:image/png;base64,${fs.readFileSync(own).toString('base64')}`;
    await waitFor('the hero to show the added picture', async () => (await heroPicture()) === expected, { timeoutMs: 15000 });
    assert.equal(await page.$('.hero .fx'), null, 'an own picture has no overlay');
    assert.equal(await rootProperty('--accent'), '#2f6fed');
    assert.equal(await page.$eval('.bg-card.active .mini-btn.primary', (b) => b.textContent), 'Выбран');
    await screenshots('own-picture-added');

    await page.$eval('.bg-card.active .mini-btn:not(.primary)', (b) => b.click());
    await waitFor('the picture removed', () => storeFile().settings.backgroundId !== added);
    await waitFor('the hero back on the first picture', async () => (await heroPicture()) === first, { timeoutMs: 15000 });
    await closeDialog();
  });

  // Every picture goes to the page whole: one larger than any wallpaper is refused with a text
  // when added, and one stored anyway is never read and shows no preview.
  it('refuses a picture too large to show, and previews none stored anyway', async () => {
    const tooLarge = (file) => {
      fs.writeFileSync(file, png(8, 8, () => [0, 0, 0, 255]));
      fs.truncateSync(file, 32 * 1024 * 1024 + 1); // sparse: no disk is spent
      return file;
    };
    const stored = tooLarge(path.join(appData, 'backgrounds', '1700000000000-huge.png'));
    await openDialog('Сменить фон');
    await page.waitForFunction(
      () => [...document.querySelectorAll('.bg-card img')].filter((img) => img.complete && img.naturalWidth > 0).length === 8,
      { timeout: 30000, polling: 100 },
    );
    const hugeCard = () =>
      page.$$eval('.bg-card', (cards) => {
        const card = cards.find((c) => c.querySelector('.bg-card-name')?.textContent.includes('huge'));
        return card && { picture: !!card.querySelector('img'), waiting: !!card.querySelector('.bg-thumb-loading') };
      });
    assert.deepEqual(await hugeCard(), { picture: false, waiting: true });

    fs.writeFileSync(path.join(dialogs, 'answer'), tooLarge(path.join(work, 'огромный.png')));
    await page.click('.bg-add');
    await page.waitForSelector('.modal .form-error', { timeout: 15000 });
    assert.equal(
      await page.$eval('.modal .form-error', (e) => e.textContent),
      'Картинка слишком большая: фон может весить не больше 32 МБ',
    );
    const own = fs.readdirSync(path.join(appData, 'backgrounds')).filter((name) => !name.startsWith('.'));
    assert.deepEqual(own, ['1700000000000-huge.png']);
    await screenshots('own-picture-too-large');
    await closeDialog();
    fs.rmSync(stored);
  });
});

describe('Workshop', () => {
  it('writes the installed badge as it is, upright', async () => {
    await page.click(WORKSHOP_BUTTON);
    await page.waitForSelector('.modal .ws-item');
    await page.$$eval('.ws-item', (cards) =>
      cards.find((c) => c.querySelector('.ws-item-info b')?.textContent === 'Amber Create').querySelector('.ws-install').click(),
    );
    await page.waitForSelector('.ws-item.installed .ws-item-badge', { timeout: 15000 });
    // innerText is the text as drawn, after any change of case by the style sheet.
    const badge = await page.$eval('.ws-item-badge', (b) => ({
      drawn: b.innerText,
      slant: getComputedStyle(b).fontStyle,
      caseChange: getComputedStyle(b).textTransform,
    }));
    assert.deepEqual(badge, { drawn: 'Установлена', slant: 'normal', caseChange: 'none' });
    await screenshots('workshop-installed');
    await closeDialog();
  });

  it('never sets a theme text that is no colour as a style', async () => {
    const stored = await session.invoke('theme_get');
    assert.ok(stored, 'the installed theme');
    const hostile = {
      ...stored,
      bg: 'url(http://asset.localhost/bg.png)',
      panel: 'image-set("http://asset.localhost/panel.png" 1x)',
      chip: 'var(--accent)',
    };
    await session.invoke('theme_set', { theme: hostile });
    await restart();
    assert.deepEqual(
      await page.evaluate(() => [
        CSS.supports('color', 'url(http://asset.localhost/bg.png)'),
        CSS.supports('color', 'image-set("http://asset.localhost/panel.png" 1x)'),
        CSS.supports('color', '#0a0c0f'),
        // References pass the engine's parse, as the page tests' stand-in answers: only the
        // colour check itself keeps them out.
        CSS.supports('color', 'var(--accent)'),
        CSS.supports('color', 'env(safe-area-inset-top)'),
        CSS.supports('color', 'v\\61r(--accent)'),
        CSS.supports('color', 'var(accent)'),
      ]),
      [false, false, true, true, true, true, false],
    );
    await waitFor('the theme\'s accent', async () => (await rootProperty('--accent')) === stored.accent);
    assert.equal(await rootProperty('--bg'), DEFAULT_BG);
    assert.equal(await rootProperty('--panel'), '#0d1116');
    assert.equal(await rootProperty('--chip'), '#14181d');

    await page.click(WORKSHOP_BUTTON);
    await page.waitForSelector('.modal .ws-tabs');
    await page.$$eval('.ws-tab', (tabs) => tabs.find((t) => t.textContent.includes('Создать')).click());
    await page.waitForSelector('.ws-preview');
    const styled = await page.$$eval('.modal [style]', (els) => els.map((el) => el.getAttribute('style')));
    assert.ok(styled.length > 10, 'the miniatures are drawn');
    assert.deepEqual(styled.filter((s) => /url\(|image-set|var\(--accent/.test(s)), []);
    await closeDialog();
    await session.invoke('theme_reset');
  });
});

describe('profile', () => {
  it('refuses a skin file larger than any skin, and serves none that lies stored', async () => {
    const big = path.join(work, 'big.png');
    // A real 64 × 64 picture carrying 2 MB of comment.
    fs.writeFileSync(big, png(64, 64, (x, y) => [x * 4, y * 4, 90, 255], { comment: 'x'.repeat(2 * 1024 * 1024) }));
    await restart();
    await openDialog('Профиль');
    const field = await page.$('.dropzone input[type="file"]');
    await field.uploadFile(big);
    await page.waitForFunction(() => document.querySelector('.form-error')?.textContent === 'Нужен PNG-скин 64×64 (или 64×32)');
    assert.equal(fs.existsSync(path.join(appData, 'skins')), false);
    await closeDialog();

    // The same bytes in place of a stored skin are never served: the page starts without a skin.
    const small = png(64, 64, (x, y) => [x * 4, y * 4, 90, 255]);
    const dataUrl = `data:image/png;base64,${small.toString('base64')}`;
    assert.ok(await session.invoke('skin_set', { payload: { dataUrl, model: 'classic' } }));
    fs.copyFileSync(big, path.join(appData, 'skins', storeFile().skin.file));
    assert.equal(await session.invoke('skin_get'), null);
    await restart();
    await page.waitForSelector('.avatar-ph');
  });
});
