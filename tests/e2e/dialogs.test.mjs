// The hero, the background picker, the settings and the profile dialogs in the real window.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startEndpointFakes } from './fake_hosts.mjs';
import { artifactsDir, e2eLauncherBinary, startLauncher, waitFor } from './harness.mjs';
import { boxOf, clickButton, resizeWindow } from './page_view.mjs';
import { png } from './pictures.mjs';

// A skin in bands of colour, so that its face, body and limbs all differ.
const stripedSkin = (height) => png(64, height, (x, y) => [(x * 4) & 255, (y * 4) & 255, ((x + y) * 2) & 255, 255]);

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let fakes;
let session;
let appData;
let page;
const shot = (name) => page.screenshot({ path: path.join(artifactsDir(), `e2e-dialogs-${name}.png`) });
const storeFile = () => JSON.parse(fs.readFileSync(path.join(appData, 'launcher.json'), 'utf8'));
const accent = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim());
// How far the path's dashes are from the colour "#rrggbb": the largest difference of a channel
// over the strips' drawn pixels (those at least half opaque, whose colour the canvas keeps
// within 2), and whether there are any.
const dashesFrom = (colour) =>
  page.$$eval('.traj-cell canvas', (strips, hex) => {
    const wanted = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
    let farthest = 0;
    let drawn = 0;
    for (const strip of strips) {
      const { data } = strip.getContext('2d').getImageData(0, 0, strip.width, strip.height);
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] < 128) continue;
        drawn++;
        for (let c = 0; c < 3; c++) farthest = Math.max(farthest, Math.abs(data[i + c] - wanted[c]));
      }
    }
    return { farthest, drawn: drawn > 0 };
  }, colour);
const assertDashesIn = ({ farthest, drawn }) => assert.ok(drawn && farthest <= 2, `the dashes ${farthest} from the colour`);
const closeDialog = async () => {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.modal'));
};

before(async () => {
  // No outside host is needed: the offline identity, the built-in pictures on disk.
  fakes = await startEndpointFakes();
  // The program itself lets WebGL past the GPU block list: the user's own switch stays, and
  // nothing else is given.
  session = await startLauncher({
    binary: e2eLauncherBinary(),
    env: { ...fakes.env, KELVARON_NO_AUTH: '1', QTWEBENGINE_CHROMIUM_FLAGS: '--disable-logging' },
  });
  page = session.page;
  appData = path.join(session.dataDir, 'community.kelvaron.launcher');
  await page.waitForSelector('.stage .hero', { timeout: 60000 });
});
after(async () => {
  await session?.stop();
  await fakes?.close();
});

describe('hero', () => {
  it('shows the first built-in picture with its overlay and the helicopter', async () => {
    await page.waitForFunction(() => document.querySelector('img.hero-bg')?.complete);
    await page.waitForSelector('.traj-cell');
    const hero = await page.evaluate(() => ({
      picture: document.querySelector('img.hero-bg').naturalWidth > 0,
      overlay: document.querySelector('.fx')?.className,
      leaves: document.querySelectorAll('.fx-leaf').length,
      canvas: [...document.querySelectorAll('.hero-scene > canvas')].map((c) => [c.className, c.width, c.height]),
      strips: [...new Set([...document.querySelectorAll('.traj-cell canvas')].map((c) => `${c.width} × ${c.height}`))],
      cells: document.querySelectorAll('.traj-cell').length,
      title: document.querySelector('.hero-copy h1').textContent,
    }));
    // With no background stored, the first listed one shows: autumn.jpg.
    assert.deepEqual(hero, {
      picture: true,
      overlay: 'fx fx-autumn',
      leaves: 22,
      // The vehicle with room for its shadow, and the 64 px cells the path's dashes cross, each
      // with the 45 steps of its dashes one under the other, 2 px apart.
      canvas: [['heli', 484, 424]],
      strips: ['64 × 2970'],
      cells: 16,
      title: 'Kelvaron Community',
    });
    await shot('main-1160x720');
  });
});

describe('background picker', () => {
  it('opens from its button with the eight built-ins and their previews', async () => {
    await clickButton(page, 'Сменить фон');
    await page.waitForSelector('.modal .bg-grid');
    await page.waitForFunction(
      () => [...document.querySelectorAll('.bg-card img')].filter((img) => img.complete && img.naturalWidth > 0).length === 8,
      { timeout: 30000 },
    );
    const view = await page.evaluate(() => ({
      title: document.querySelector('.modal-title').textContent,
      names: [...document.querySelectorAll('.bg-card img')].map((img) => img.alt),
      tabs: [...document.querySelectorAll('.cat-tab')].map((t) => t.textContent),
      removable: document.querySelectorAll('.bg-card .mini-btn:not(.primary)').length,
    }));
    assert.deepEqual(view, {
      title: 'Фон лаунчера',
      names: ['autumn', 'city', 'forest', 'mountains', 'space', 'storm', 'sunrise', 'volcano'],
      tabs: ['Все', 'Природа', 'Город', 'Космос', 'Пустоши'],
      removable: 0,
    });
    await shot('backgrounds-1160x720');
  });

  it('changes the hero picture, its overlay and (without a user theme) the accent colour', async () => {
    assert.equal(await accent(), '#2f6fed');
    const choose = async (name) => {
      const preview = await page.$eval(`.bg-card img[alt="${name}"]`, (img) => img.src);
      await page.$$eval(
        '.bg-card',
        (cards, wanted) => cards.find((c) => c.querySelector('img')?.alt === wanted).querySelector('.mini-btn.primary').click(),
        name,
      );
      await page.waitForFunction((src) => document.querySelector('img.hero-bg')?.src === src, {}, preview);
    };
    await page.waitForSelector('.traj-cell canvas');
    assertDashesIn(await dashesFrom('#35b6d9'));
    await choose('space');
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim() === '#3d6cf0');
    assert.equal(await page.$eval('.fx', (fx) => fx.className), 'fx fx-space');
    // The path's dashes in the new --cyan, as its dot is.
    assertDashesIn(await dashesFrom('#4fc3e8'));
    assert.equal(storeFile().settings.backgroundId, 'b:space.jpg');
    const marked = await page.$eval('.bg-card.active img', (img) => img.alt);
    assert.equal(marked, 'space');

    await choose('volcano');
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim() === '#d97a2b');
    assert.equal(await page.$eval('.fx', (fx) => fx.className), 'fx fx-volcano');
    assertDashesIn(await dashesFrom('#e0a45c'));
    await shot('volcano-1160x720');
  });

  it('changes the scene and stores it', async () => {
    await page.$$eval('.scene-opt', (options) => options.find((o) => o.textContent === 'Ракета').click());
    await page.waitForFunction(() => document.querySelector('.hero-scene canvas')?.width === 404);
    assert.equal(storeFile().settings.scene, 'rocket');
    await page.$$eval('.scene-opt', (options) => options.find((o) => o.textContent === 'Без сцены').click());
    await page.waitForFunction(() => !document.querySelector('.hero-scene'));
    assert.equal(storeFile().settings.scene, 'none');
    await page.$$eval('.scene-opt', (options) => options.find((o) => o.textContent === 'Вертолёт').click());
    await page.waitForFunction(() => document.querySelector('.hero-scene canvas.heli'));
    await closeDialog();
  });
});

describe('settings dialog', () => {
  it('opens from its button and stores the memory slider in "launcher.json"', async () => {
    await clickButton(page, 'Настройки');
    await page.waitForSelector('.modal .settings-grid input[type="range"]');
    await page.waitForFunction(() => /Версия лаунчера 1\.4\.45/.test(document.querySelector('.modal .hint')?.textContent));
    await shot('settings-1160x720');
    await page.focus('.settings-grid input[type="range"]');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await waitFor('the memory in launcher.json', () => storeFile().settings.memoryMb === 5120);
    assert.match(await page.$eval('.settings-grid label', (l) => l.parentElement.parentElement.textContent), /5\.0 ГБ/);
    await page.click('.settings-grid .switch');
    await waitFor('full screen in launcher.json', () => storeFile().settings.fullscreen === true);
    await closeDialog();
  });
});

describe('profile dialog', () => {
  // Counts the distinct colours of the canvas as the window shows it.
  const canvasColours = async () => {
    const canvas = await page.$('.skin-preview canvas');
    const picture = await canvas.screenshot({ encoding: 'base64' });
    return page.evaluate(async (data) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const surface = document.createElement('canvas');
      surface.width = img.width;
      surface.height = img.height;
      const ctx = surface.getContext('2d');
      ctx.drawImage(img, 0, 0);
      const { data: pixels } = ctx.getImageData(0, 0, img.width, img.height);
      const seen = new Set();
      for (let i = 0; i < pixels.length; i += 4) seen.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
      return seen.size;
    }, picture);
  };

  it('opens from the avatar and draws the skin in 3D', async () => {
    await clickButton(page, 'Профиль');
    await page.waitForSelector('.modal .skin-preview');
    assert.equal(await page.$('.skin-preview canvas') !== null, true, await page.$eval('.skin-preview', (p) => p.textContent));
    // The figure has drawn once its colours fill the canvas; an empty or failed one shows one or two.
    const colours = await waitFor('the 3D skin to draw', async () => {
      const n = await canvasColours();
      return n > 40 ? n : null;
    }, { timeoutMs: 30000, intervalMs: 500 });
    assert.ok(colours > 40, `only ${colours} colours on the canvas`);
    await shot('profile-1160x720');
  });

  it('refuses a picture of the wrong size and sends nothing', async () => {
    const wrong = path.join(session.home, 'wide.png');
    fs.writeFileSync(wrong, stripedSkin(48));
    const field = await page.$('.dropzone input[type="file"]');
    await field.uploadFile(wrong);
    await page.waitForFunction(() => document.querySelector('.form-error')?.textContent === 'Нужен PNG-скин 64×64 (или 64×32)');
    assert.equal(fs.existsSync(path.join(appData, 'skins')), false);
  });

  it('uploads a skin through the file field into the skins folder and the avatar', async () => {
    const skin = stripedSkin(64);
    const file = path.join(session.home, 'my skin.png');
    fs.writeFileSync(file, skin);
    const field = await page.$('.dropzone input[type="file"]');
    await field.uploadFile(file);
    const skins = path.join(appData, 'skins');
    const stored = await waitFor('the skin file', () => fs.existsSync(skins) && fs.readdirSync(skins).find((n) => /^skin-\d+\.png$/.test(n)));
    assert.deepEqual(fs.readFileSync(path.join(skins, stored)), skin);
    await waitFor('launcher.json to name the skin', () => storeFile().skin?.file === stored);
    const base64 = skin.toString('base64');
    await page.waitForFunction((b) => document.querySelector('.avatar-face')?.style.backgroundImage.includes(b), {}, base64);
    assert.equal(await page.$('.form-error'), null);

    await page.$$eval('.segmented button', (buttons) => buttons.find((b) => b.textContent === 'Slim').click());
    await waitFor('the slim model in launcher.json', () => storeFile().skin?.model === 'slim');
    assert.ok((await waitFor('the slim figure', async () => ((await canvasColours()) > 40 ? true : null))));
    await closeDialog();
  });
});

describe('at the smallest window size', () => {
  it('keeps each dialog inside the window', async () => {
    await resizeWindow(session, 980, 620);
    await pause(300);
    await shot('main-980x620');
    for (const [opener, name] of [
      ['Сменить фон', 'backgrounds'],
      ['Настройки', 'settings'],
      ['Профиль', 'profile'],
    ]) {
      await clickButton(page, opener);
      await page.waitForSelector('.modal');
      await pause(400); // the opening animation
      const box = await boxOf(page, '.modal');
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= 980 && box.bottom <= 620, `${name}: ${JSON.stringify(box)}`);
      await shot(`${name}-980x620`);
      await closeDialog();
    }
  });
});
