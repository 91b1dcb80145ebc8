// The hero's motion in the real window under a window manager: it holds still while another
// window is active or the launcher is minimised, and goes on from where it stopped once the
// launcher is active again.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { startEndpointFakes } from './fake_hosts.mjs';
import { e2eLauncherBinary, startLauncher, waitFor, windowGeometry } from './harness.mjs';
import { activateWindow, picture, startOtherWindow } from './page_view.mjs';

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
  await page.waitForSelector('.hero');
  await session.invoke('store_set_settings', { patch: { backgroundId: 'b:space.jpg', scene: 'heli' } });
  await page.reload();
  await page.waitForSelector('.hero .fx-space .fx-star');
  await page.waitForSelector('.hero-scene canvas.heli');
  await page.waitForSelector('.traj-cell');
  launcherId = (await windowGeometry(session)).id;
  otherWindow = await startOtherWindow(session);
  otherId = otherWindow.id;
});

after(async () => {
  otherWindow?.stop();
  await session?.stop();
  await fakes?.close();
});

// What moves in the hero: its endless animations (the style sheet's, the vehicle's glide, the
// path's dashes and dot; their states and clocks) and the sprite's picture.
const motion = () =>
  page.evaluate(() => {
    const animations = document.querySelector('.hero').getAnimations({ subtree: true }).filter((a) => a.effect.getTiming().iterations === Infinity);
    return {
      paused: document.querySelector('.hero').classList.contains('hero-paused'),
      states: [...new Set(animations.map((a) => a.playState))],
      count: animations.length,
      clocks: animations.map((a) => a.currentTime),
      sprite: document.querySelector('.hero-scene canvas').toDataURL(),
      now: performance.now(),
    };
  });

// The distinct pictures the sprite shows over a second and a half (its frames, and its tilt while
// moving).
async function spritePictures() {
  const seen = new Set();
  for (let i = 0; i < 15; i++) {
    seen.add(await page.$eval('.hero-scene canvas', (canvas) => canvas.toDataURL()));
    await sleep(100);
  }
  return seen.size;
}

const activate = (id, active) => activateWindow(session, id, active);

async function assertMoving() {
  const first = await motion();
  assert.equal(first.paused, false);
  assert.ok(first.count >= 26, `${first.count} endless animations`); // 24 stars, the glide, the dashes' strips, the dot
  assert.deepEqual(first.states, ['running']);
  assert.ok(await spritePictures() >= 2);
  const later = await motion();
  later.clocks.forEach((clock, n) => assert.ok(clock > first.clocks[n]));
}

// Everything holds still; gives back where it stopped. A pause takes effect at the engine's next
// frame, so the clocks are read once they have settled.
async function assertHeld() {
  const still = (a, b) => a.clocks.every((clock, n) => clock === b.clocks[n]);
  const first = await waitFor('the clocks to stop', async () => {
    const a = await motion();
    await sleep(200);
    const b = await motion();
    return still(a, b) && b;
  }, { timeoutMs: 10000 });
  assert.equal(first.paused, true);
  assert.deepEqual(first.states, ['paused']);
  assert.equal(await spritePictures(), 1);
  const later = await motion();
  assert.deepEqual(later.clocks, first.clocks);
  assert.equal(later.sprite, first.sprite);
  return later;
}

// On activation the clocks go on from where they stopped: not from the start, and without the
// time spent inactive. A clock read before the engine's first frame after resuming is the held
// one computed again, which may come out a rounding error below it.
const ROUNDING_MS = 1e-6;
async function assertResumedFrom(held) {
  const resumed = await motion();
  const since = (resumed.now - held.now) / 1000;
  resumed.clocks.forEach((clock, n) => {
    assert.ok(clock >= held.clocks[n] - ROUNDING_MS && clock - held.clocks[n] < since * 1000, `animation ${n}: ${held.clocks[n]} → ${clock}`);
  });
}

it('moves while the launcher is the active window', async () => {
  await activate(launcherId, true);
  await assertMoving();
});

it('holds still while another window is active, and goes on when activated again', async () => {
  await activate(otherId, false);
  await sleep(300);
  const held = await assertHeld();
  await picture(session, 'hero-inactive');
  await sleep(1000);
  await activate(launcherId, true);
  await assertResumedFrom(held);
  await assertMoving();
});

it('holds still while minimised, and goes on when restored', async () => {
  await session.xdotool('windowminimize', '--sync', launcherId);
  await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 20000 });
  const held = await assertHeld();
  await sleep(1000);
  await activate(launcherId, true);
  await assertResumedFrom(held);
  await assertMoving();
});

// The aurora's bands move as rows of their own, each one of the hero's endless animations.
it('holds the aurora still while another window is active, its rows with it', async () => {
  const folder = path.join(session.dataDir, 'community.kelvaron.launcher', 'backgrounds');
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(path.join(path.dirname(e2eLauncherBinary()), 'resources', 'backgrounds', 'space.jpg'), path.join(folder, 'aurora.jpg'));
  await session.invoke('store_set_settings', { patch: { backgroundId: 'u:aurora.jpg' } });
  await page.reload();
  await page.waitForSelector('.hero .fx-aurora .fx-band-row');
  await page.waitForSelector('.hero-scene canvas.heli');
  await page.waitForSelector('.traj-cell');
  await activate(launcherId, true);
  const rows = () => page.evaluate(() => document.querySelectorAll('.fx-band-row').length);
  assert.ok((await motion()).count >= (await rows()), 'every row moves');
  await assertMoving();
  await activate(otherId, false);
  const held = await assertHeld();
  await activate(launcherId, true);
  await assertResumedFrom(held);
  await assertMoving();
});

// Every motion of an effect changes its picture on one beat of 30 a second, so that the engine
// makes no frame between two beats: each animation steps once a beat through its round, its round
// and delay are whole beats, and all of them started together.
it('steps every animation of an effect on one beat of thirty a second', async () => {
  await session.invoke('store_set_settings', { patch: { backgroundId: 'b:city.jpg', scene: 'none' } });
  await page.reload();
  await page.waitForSelector('.hero .fx-city .fx-rain');
  await page.waitForFunction(() => document.querySelector('.fx').getAnimations({ subtree: true }).every((a) => a.startTime !== null));
  const timings = await page.evaluate(() =>
    document.querySelector('.fx').getAnimations({ subtree: true }).map((a) => ({ ...a.effect.getComputedTiming(), start: a.startTime })),
  );
  assert.equal(timings.length, 42); // the windows, the rain, the fog
  const beats = (ms) => (ms * 30) / 1000;
  for (const { easing, duration, delay } of timings) {
    assert.equal(easing, `steps(${Math.round(beats(duration))})`);
    assert.ok(Math.abs(beats(duration) - Math.round(beats(duration))) < 1e-6, `a round of ${duration} ms`);
    assert.ok(Math.abs(beats(delay) - Math.round(beats(delay))) < 1e-3, `a delay of ${delay} ms`);
  }
  assert.equal(new Set(timings.map((t) => t.start)).size, 1);
});
