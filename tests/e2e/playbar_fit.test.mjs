// The play bar in every state at every window size from the smallest up to maximised: nothing in
// it overlaps, every button lies inside the stage, the play button and the progress keep their
// widths wherever the bar has room, and the toast never covers the bar's buttons. The native
// side's launch and update replies are scripted in the page (scripted_shell.mjs), so each state
// can be held as long as the pictures and measurements need.
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';
import { startLauncher, waitFor } from './harness.mjs';
import { picture, resizeWindow, showSize, waitForText } from './page_view.mjs';
import { refusal, scriptedShell, setReplies as setPageReplies } from './scripted_shell.mjs';

// The last one is the window maximised on the 1920 × 1080 screen.
const SIZES = [[980, 620], [1160, 720], [1440, 900], [1920, 1080, 'maximised']];
const GIB = 1024 ** 3;
const STATES = {
  idle: { progress: { running: false, stage: '', file: null, done: 0, total: 0, speed: 0 }, play: 'ИГРАТЬ' },
  // The longest stage name, the fastest speed and sizes above 16 MiB: the longest progress line.
  preparing: {
    progress: { running: false, stage: 'Библиотеки', file: 'x', done: 1.5 * GIB, total: 2 * GIB - 1, speed: 1023 * 1024 ** 2 },
    play: 'ЗАГРУЗКА…',
  },
  running: { progress: { running: true, stage: '', file: null, done: 0, total: 0, speed: 0 }, play: 'В ИГРЕ' },
};

let session;
let page;

before(async () => {
  session = await startLauncher({ env: { KELVARON_NO_AUTH: '1' }, screen: '1920x1080x24', windowManager: true });
  page = session.page;
  await page.evaluateOnNewDocument(scriptedShell);
});

after(async () => {
  await session?.stop();
});

const setReplies = (replies) => setPageReplies(page, replies);

// Starts the page again with these replies; "ready" is whether an update waits to be installed.
async function startPage(ready) {
  const update = ready
    ? { update_check: { available: true, current: '1.4.45', info: { version: '9.9.9', url: '', notes: '' } }, update_install: null }
    : { update_check: { available: false, current: '1.4.45', info: null } };
  await setReplies({ ...update, game_progress: STATES.idle.progress });
  await page.reload();
  await page.waitForSelector('.play-btn');
  if (ready) await page.waitForSelector('.update-btn');
  // Let the start's toasts go: this test places its own.
  await page.waitForFunction(() => !document.querySelector('.toast'), { timeout: 15000 });
  return update;
}

async function showState(replies, name) {
  await setReplies({ ...replies, game_progress: STATES[name].progress });
  await waitForText(page, '.play-btn', STATES[name].play);
  if (name === 'preparing') await page.waitForSelector('.progress-wrap');
  // The progress bar's width eases over 0.3 s.
  await new Promise((resolve) => setTimeout(resolve, 400));
}

// What the play bar shows, each with its box, and the stage's box.
const measure = () =>
  page.evaluate(() => {
    const box = (e) => e.getBoundingClientRect().toJSON();
    const bar = document.querySelector('.playbar');
    const items = [
      ...bar.querySelectorAll('.playbar-server, .playbar-meta > *, .progress-wrap, .update-btn, .play-btn, .icon-btn'),
    ].map((e) => ({ name: e.className || e.textContent, box: box(e) }));
    // Texts cut short by their box.
    const clipped = [...bar.querySelectorAll('.playbar-server, .playbar-meta > *, .progress-text > *, button')]
      .filter((e) => e.scrollWidth > e.clientWidth + 1)
      .map((e) => e.textContent);
    const inner = (e) => e && { outer: box(e), inner: box(e.firstElementChild) };
    const { paddingRight } = getComputedStyle(bar);
    return {
      stage: box(document.querySelector('.stage')),
      // Where the actions may reach: from the server's block and the bar's gap to its padding.
      room: { left: box(bar.querySelector('.playbar-info')).right + 18, right: box(bar).right - parseFloat(paddingRight) },
      firstAction: box(bar.querySelector('.playbar-actions').firstElementChild),
      play: box(bar.querySelector('.play-btn')),
      items,
      clipped,
      dot: box(bar.querySelector('.dot.ok')),
      progress: inner(bar.querySelector('.progress-bar')),
      progressWrap: bar.querySelector('.progress-wrap') && box(bar.querySelector('.progress-wrap')),
    };
  });

const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;

const PLAY_WIDTH = 230;
const PROGRESS_WIDTH = 250;
const PROGRESS_LEAST = 120;
const near = (a, b) => Math.abs(a - b) <= 0.5;

// The widths' rule: where the bar has room, the play button is 230 × 52 and the progress 250;
// a bar too narrow for everything takes from the progress first, down to its least, and only
// then from the button. So the button keeps one width across the states of one window size
// unless the progress has given all it can. `played` collects the button's width per state.
function widthFaults(where, seen, state, played) {
  const faults = [];
  const progress = seen.progressWrap?.width;
  const filled = near(seen.firstAction.left, seen.room.left);
  const progressSpent = progress !== undefined && near(progress, PROGRESS_LEAST);
  if (seen.firstAction.left < seen.room.left - 0.5) faults.push(`${where}: the actions reach past the server's block`);
  if (!near(seen.play.height, 52)) faults.push(`${where}: the play button is ${seen.play.height} high`);
  if (seen.play.width > PLAY_WIDTH + 0.5) faults.push(`${where}: the play button is ${seen.play.width} wide`);
  if (seen.play.width < PLAY_WIDTH - 0.5 && !progressSpent) {
    faults.push(`${where}: the play button is ${seen.play.width} wide, the progress ${progress ?? 'not shown'}`);
  }
  if (progress !== undefined) {
    if (progress > PROGRESS_WIDTH + 0.5) faults.push(`${where}: the progress is ${progress} wide`);
    if (progress < PROGRESS_WIDTH - 0.5 && !filled) faults.push(`${where}: the progress is ${progress} wide with room to spare`);
    if (progress < PROGRESS_LEAST - 0.5) faults.push(`${where}: the progress is ${progress} wide`);
  }
  if (progressSpent) return faults;
  played[state] = seen.play.width;
  const widths = Object.entries(played);
  if (widths.some(([, w]) => !near(w, widths[0][1]))) {
    faults.push(`${where}: the play button changes width across states: ${JSON.stringify(played)}`);
  }
  return faults;
}

it('keeps every play bar state whole and inside the stage at every size, with and without the update', async () => {
  const failures = [];
  const table = [];
  for (const ready of [false, true]) {
    await showSize(session, [1160, 720]);
    const replies = await startPage(ready);
    for (const size of SIZES) {
      const [width, height] = size;
      await showSize(session, size);
      const played = {};
      for (const state of Object.keys(STATES)) {
        await showState(replies, state);
        const seen = await measure();
        const where = `${width}×${height} ${state}${ready ? ' with the update' : ''}`;
        failures.push(...widthFaults(where, seen, state, played));
        table.push({ where, play: seen.play.width, progress: seen.progressWrap?.width ?? '' });
        if (width === 1160 && ready && state === 'preparing') {
          // Here the bar lacks some 15 px: the progress gives them and stays at 220 or more.
          const progress = seen.progressWrap?.width ?? 0;
          if (progress < 220 || progress > 245) failures.push(`${where}: the progress is ${progress} wide`);
        }
        for (const [i, a] of seen.items.entries()) {
          if (!inside(a.box, seen.stage)) failures.push(`${where}: ${a.name} leaves the stage`);
          for (const b of seen.items.slice(i + 1)) {
            if (overlap(a.box, b.box)) failures.push(`${where}: ${a.name} overlaps ${b.name}`);
          }
        }
        if (seen.clipped.length) failures.push(`${where}: cut short: ${seen.clipped.join(', ')}`);
        if (seen.dot.width !== 6 || seen.dot.height !== 6) failures.push(`${where}: the dot is ${seen.dot.width} × ${seen.dot.height}`);
        if (seen.progress && !inside(seen.progress.inner, seen.progress.outer)) failures.push(`${where}: the progress fill leaves its bar`);
        if (state === 'preparing' && !seen.progress) failures.push(`${where}: no progress block`);
        await picture(session, `playbar-${state}${ready ? '-update' : ''}`);
      }
    }
  }
  console.table(table);
  assert.deepEqual(failures, []);
});

// A launch that fails after sign-in, as the player saw it: about ninety characters.
const LAUNCH_FAILURE = 'HTTP 404 Not Found for http://127.0.0.1:41235/modpack/mods/create-1.21.1-6.0.4-hotfix-2.jar';
const UPDATE_REFUSAL = 'Нельзя обновить лаунчер, пока игра запускается или запущена.';

// The toast against the play bar: what it covers, whether it lies inside the window, centred,
// with its whole text shown, and how far above the window's bottom it stands.
const toastSeen = () =>
  page.evaluate(() => {
    const box = (e) => e.getBoundingClientRect();
    const toast = document.querySelector('.toast');
    const t = box(toast);
    const covers = (b) => t.left < b.right - 0.5 && b.left < t.right - 0.5 && t.top < b.bottom - 0.5 && b.top < t.bottom - 0.5;
    const kept = [...document.querySelectorAll('.playbar button, .playbar-server, .playbar-meta, .progress-wrap')];
    return {
      text: toast.textContent,
      covered: kept.filter((e) => covers(box(e))).map((e) => e.className || e.textContent),
      inside: t.left >= 0 && t.top >= 0 && t.right <= innerWidth && t.bottom <= innerHeight,
      centred: Math.abs((t.left + t.right) / 2 - innerWidth / 2) <= 1,
      whole: toast.scrollHeight <= toast.clientHeight + 1 && toast.scrollWidth <= toast.clientWidth + 1,
      bottom: Math.round(innerHeight - t.bottom),
      width: Math.round(t.width),
      height: Math.round(t.height),
    };
  });

// Shows `text` as the toast: a refused launch from the idle bar, or, while a launch is prepared,
// the native side's refusal of the update. Gives whether the toast came with it.
async function showToast(replies, state, text) {
  if (state === 'idle') {
    await setReplies({ ...replies, game_progress: STATES.idle.progress, game_launch: { ok: false, error: text } });
    await page.click('.play-btn');
  } else {
    await setReplies({ ...replies, game_progress: STATES[state].progress, update_apply: refusal(text) });
    await page.click('.update-btn');
  }
  // Whether it came.
  return waitForText(page, '.toast', text, 15000).then(() => true, () => false);
}

it('keeps the toast off the play bar\'s buttons and server block at every size, its whole text shown', async () => {
  const failures = [];
  const table = [];
  const cases = [
    [false, 'idle', LAUNCH_FAILURE],
    [true, 'idle', LAUNCH_FAILURE],
    [true, 'preparing', UPDATE_REFUSAL],
  ];
  for (const ready of [false, true]) {
    await showSize(session, [1160, 720]);
    const replies = await startPage(ready);
    for (const size of SIZES) {
      await showSize(session, size);
      for (const [withUpdate, state, text] of cases) {
        if (withUpdate !== ready) continue;
        await showState(replies, state);
        const where = `${size[0]}×${size[1]} ${state}${ready ? ' with the update' : ''}`;
        if (!(await showToast(replies, state, text))) {
          failures.push(`${where}: no toast "${text}"`);
          continue;
        }
        const seen = await toastSeen();
        table.push({ where, bottom: seen.bottom, width: seen.width, height: seen.height });
        if (seen.covered.length) failures.push(`${where}: the toast covers ${seen.covered.join(', ')}`);
        if (!seen.inside) failures.push(`${where}: the toast leaves the window`);
        if (!seen.centred) failures.push(`${where}: the toast is not centred`);
        if (!seen.whole) failures.push(`${where}: the toast's text is cut`);
        await picture(session, `playbar-toast-${state}${ready ? '-update' : ''}`);
      }
    }
  }
  console.table(table);
  assert.deepEqual(failures, []);
});
