// The profile dialog's 3D skin preview in the real window under a window manager: like the
// hero, it draws no frames while another window is active or the launcher is minimised, and
// draws again once the launcher is active.
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';
import { startEndpointFakes } from './fake_hosts.mjs';
import { e2eLauncherBinary, startLauncher, waitFor, windowGeometry } from './harness.mjs';
import { activateWindow, clickButton, startOtherWindow } from './page_view.mjs';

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

// The frames asked for over a second, after the change has settled.
async function framesPerSecond() {
  await sleep(300);
  const before = await page.evaluate(() => window.framesAsked);
  await sleep(1000);
  return (await page.evaluate(() => window.framesAsked)) - before;
}

it('draws while the launcher is active, holds while another window is, and goes on after', async () => {
  await activate(launcherId, true);
  await clickButton(page, 'Профиль');
  await page.waitForSelector('.modal .skin-preview canvas');
  assert.ok((await framesPerSecond()) > 5, 'the preview draws');

  await activate(otherId, false);
  assert.equal(await framesPerSecond(), 0);
  await activate(launcherId, true);
  assert.ok((await framesPerSecond()) > 5, 'the preview draws again');
});

it('holds while minimised, and goes on when restored', async () => {
  await session.xdotool('windowminimize', '--sync', launcherId);
  await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 20000 });
  assert.equal(await framesPerSecond(), 0);
  await activate(launcherId, true);
  assert.ok((await framesPerSecond()) > 5, 'the preview draws again');
});
