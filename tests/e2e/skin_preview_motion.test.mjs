// The profile dialog's 3D skin preview in the real window under a window manager: like the
// hero, it draws no frames while another window is active or the launcher is minimised, and
// draws again once the launcher is active; a viewer made while the launcher is inactive (a model
// or a skin chosen then) starts held.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { startEndpointFakes } from './fake_hosts.mjs';
import { e2eLauncherBinary, startLauncher, waitFor, windowGeometry } from './harness.mjs';
import { activateWindow, clickButton, startOtherWindow } from './page_view.mjs';
import { png } from './pictures.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let fakes;
let session;
let page;
let launcherId;
let otherWindow;
let otherId;

before(async () => {
  fakes = await startEndpointFakes();
  session = await startLauncher({ binary: e2eLauncherBinary(), env: { ...fakes.env, KELVARON_NO_AUTH: '1' }, windowManager: true });
  page = session.page;
  await page.waitForSelector('.stage .hero', { timeout: 60000 });
  // The hero's motion is declarative or on timers; the viewer alone asks for animation frames.
  await page.evaluate(() => {
    window.framesAsked = 0;
    const ask = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => {
      window.framesAsked += 1;
      return ask(callback);
    };
  });
  launcherId = (await windowGeometry(session)).id;
  otherWindow = await startOtherWindow(session);
  otherId = otherWindow.id;
});

after(async () => {
  otherWindow?.stop();
  await session?.stop();
  await fakes?.close();
});

const activate = (id, active) => activateWindow(session, id, active);

// The frames asked for over a second, after the change has settled: none while held.
async function framesPerSecond() {
  await sleep(300);
  const before = await page.evaluate(() => window.framesAsked);
  await sleep(1000);
  return (await page.evaluate(() => window.framesAsked)) - before;
}

// Drawing: frame after frame is asked for, however slowly this machine's software GL draws them.
async function drawing() {
  const before = await page.evaluate(() => window.framesAsked);
  await page.waitForFunction((n) => window.framesAsked >= n + 3, { timeout: 30000, polling: 100 }, before);
}

it('draws while the launcher is active, holds while another window is, and goes on after', async () => {
  await activate(launcherId, true);
  await clickButton(page, 'Профиль');
  await page.waitForSelector('.modal .skin-preview canvas');
  await drawing();

  await activate(otherId, false);
  assert.equal(await framesPerSecond(), 0);
  await activate(launcherId, true);
  await drawing();
});

it('holds while minimised, and goes on when restored', async () => {
  await session.xdotool('windowminimize', '--sync', launcherId);
  await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 20000 });
  assert.equal(await framesPerSecond(), 0);
  await activate(launcherId, true);
  await drawing();
});

// The sidebar's avatar shows the face of the skin the root holds: it changes once a new skin is
// taken.
const avatarSkin = () => page.$eval('.avatar-face', (face) => face.style.backgroundImage).catch(() => null);

it('gives a model or a skin chosen while the launcher is inactive or minimised a preview held until it is active', async () => {
  await page.waitForSelector('.modal .skin-preview canvas');
  const slim = () =>
    page.evaluate(() => [...document.querySelectorAll('.segmented button')].find((b) => b.textContent === 'Slim').click());

  // A model chosen while another window is active: no activation by the page's own click.
  await activate(otherId, false);
  await slim();
  await page.waitForSelector('.segmented button.on:last-child');
  assert.equal(await framesPerSecond(), 0);
  await activate(launcherId, true);
  await drawing();

  // A skin taken while minimised, as a file handed to the dialog's chooser.
  const before = await avatarSkin();
  const skin = path.join(session.home, 'chosen while minimised.png');
  fs.writeFileSync(skin, png(64, 64, (x, y) => [255 - x * 3, y * 4, 90, 255]));
  await session.xdotool('windowminimize', '--sync', launcherId);
  await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 20000 });
  await (await page.$('.dropzone input[type="file"]')).uploadFile(skin);
  await waitFor('the new skin in the page', async () => (await avatarSkin()) !== before, { timeoutMs: 30000 });
  assert.equal(await framesPerSecond(), 0);
  await activate(launcherId, true);
  await drawing();
});
