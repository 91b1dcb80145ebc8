// Looking at the launcher's page in the real window: texts, where elements lie, the window's
// size, and pictures of it.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { artifactsDir, waitFor, windowGeometry } from './harness.mjs';

// The element's box and the page's viewport, in CSS pixels.
export const boxOf = (page, selector) =>
  page.evaluate((s) => {
    const element = document.querySelector(s);
    if (!element) return null;
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom, width: innerWidth, height: innerHeight };
  }, selector);

// Whether the element lies wholly inside the window.
export async function insideWindow(page, selector) {
  const box = await boxOf(page, selector);
  if (!box) throw new Error(`${selector} is not on the page`);
  return box.left >= 0 && box.top >= 0 && box.right <= box.width && box.bottom <= box.height;
}

export const textOf = (page, selector) => page.$eval(selector, (e) => e.textContent);

export const waitForText = (page, selector, text, timeout = 30000) =>
  page.waitForFunction((s, t) => document.querySelector(s)?.textContent === t, { timeout }, selector, text);

// Clicks the button whose accessible label or title or text is `name`.
export async function clickButton(page, name) {
  const clicked = await page.evaluate((n) => {
    const button = [...document.querySelectorAll('button')].find(
      (b) => b.getAttribute('aria-label') === n || b.title === n || b.textContent.trim() === n,
    );
    button?.click();
    return !!button;
  }, name);
  if (!clicked) throw new Error(`no button "${name}" on the page`);
}

// Resizes the launcher's window through the X server and waits for the page to follow.
export async function resizeWindow(session, width, height) {
  const { id } = await windowGeometry(session);
  await session.xdotool('windowsize', id, width, height);
  await waitFor(`the page at ${width} × ${height}`, async () => {
    const [w, h] = await session.page.evaluate(() => [innerWidth, innerHeight]);
    return w === width && h === height;
  }, { timeoutMs: 10000 });
}

// Shows the window at `width` × `height`, or maximised on a screen of that size; a maximised
// window is restored first.
export async function showSize(session, [width, height, maximised]) {
  if (await session.invoke('win_is_maximized')) await session.invoke('win_maximize');
  if (!maximised) return resizeWindow(session, width, height);
  await session.invoke('win_maximize');
  await waitFor(`the page maximised at ${width} × ${height}`, () =>
    session.page.evaluate((w, h) => innerWidth === w && innerHeight === h, width, height), { timeoutMs: 10000 });
}

// A small window of another program on the launcher's display (under its window manager), to
// make the launcher inactive: its X id, and a way to end it.
export async function startOtherWindow(session) {
  const other = spawn('xmessage', ['-geometry', '+0+0', 'another window'], {
    env: { ...process.env, DISPLAY: session.display },
    stdio: 'ignore',
  });
  const id = await waitFor('the other window', async () =>
    (await session.xdotool('search', '--onlyvisible', '--name', '^xmessage$').catch(() => '')).split('\n')[0]);
  return { id, stop: () => other.kill() };
}

// Activates the window `id` and waits until the page is visible and has (or has not) the focus.
export async function activateWindow(session, id, launcherActive) {
  await session.xdotool('windowactivate', '--sync', id);
  await session.page.waitForFunction((a) => document.hasFocus() === a && document.visibilityState === 'visible',
    { timeout: 20000 }, launcherActive);
}

export async function picture(session, name) {
  const [w, h] = await session.page.evaluate(() => [innerWidth, innerHeight]);
  await session.page.screenshot({ path: path.join(artifactsDir(), `${name}-${w}x${h}.png`) });
}

// Holds every animation of the page at `ms` on its own clock, so that pictures taken now are of
// one moment.
export const holdAnimations = (page, ms) =>
  page.evaluate((at) => {
    for (const animation of document.getAnimations()) {
      animation.pause();
      animation.currentTime = at;
    }
  }, ms);
