// The play bar in every state at every window size from the smallest up to maximised: nothing in
// it overlaps, every button lies inside the stage, the play button and the progress keep their
// widths wherever the bar has room, and the toast never covers the bar's buttons nor an open
// dialog, and keeps a long text to a few lines of whole words. The native side's launch and
// update replies are scripted in the page (scripted_shell.mjs), so each state can be held as long
// as the pictures and measurements need.
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';
import { startLauncher, waitFor } from './harness.mjs';
import { clickButton, picture, resizeWindow, showSize, waitForText } from './page_view.mjs';
import { emitEvent, refusal, scriptedShell, setReplies as setPageReplies } from './scripted_shell.mjs';
import { work } from './workshop_works.mjs';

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

// Failures as long as players have seen them: a few sentences of an installer's log, and more.
const LOG_FAILURE =
  'Не удалось установить NeoForge: установщик завершился с кодом 1. Его журнал: the universal library ' +
  'net.neoforged:neoforge:21.1.77:universal was refused because its checksum did not match the one its ' +
  'version manifest names, so nothing was installed into the libraries folder and the game was not started.';
const LONG_FAILURES = [
  ['a few sentences', LOG_FAILURE],
  ['a whole log', Array(5).fill(LOG_FAILURE).join(' ')],
];
const TOAST_LINES = 4;

// The long toast: its lines, the words it breaks although they would fit on a line of their own,
// whether its text is cut short and its title.
const longToastSeen = () =>
  page.evaluate(() => {
    const text = document.querySelector('.toast-text');
    const node = text.firstChild;
    const broken = [];
    let lineHeight = 0;
    for (const word of node.textContent.matchAll(/\S+/g)) {
      const range = document.createRange();
      range.setStart(node, word.index);
      range.setEnd(node, word.index + word[0].length);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      lineHeight ||= rects[0]?.height ?? 0;
      const width = rects.reduce((sum, r) => sum + r.width, 0);
      if (new Set(rects.map((r) => Math.round(r.top))).size > 1 && width <= text.clientWidth) broken.push(word[0]);
    }
    const heading = document.querySelector('.hero-copy h1').getBoundingClientRect();
    const toast = document.querySelector('.toast').getBoundingClientRect();
    return {
      lines: Math.round(text.getBoundingClientRect().height / lineHeight),
      broken,
      cut: text.scrollHeight > text.clientHeight + 1,
      title: document.querySelector('.toast').title,
      belowHeading: toast.top >= heading.bottom,
    };
  });

it('keeps a long toast to a few lines of whole words below the hero\'s heading, a cut text whole in its title', async () => {
  const failures = [];
  await showSize(session, [1160, 720]);
  const replies = await startPage(false);
  for (const size of SIZES) {
    await showSize(session, size);
    await showState(replies, 'idle');
    for (const [name, text] of LONG_FAILURES) {
      const where = `${size[0]}×${size[1]} ${name}`;
      if (!(await showToast(replies, 'idle', text))) {
        failures.push(`${where}: no toast`);
        continue;
      }
      const seen = { ...(await toastSeen()), ...(await longToastSeen()) };
      if (seen.covered.length) failures.push(`${where}: the toast covers ${seen.covered.join(', ')}`);
      if (!seen.inside) failures.push(`${where}: the toast leaves the window`);
      if (seen.lines > TOAST_LINES) failures.push(`${where}: ${seen.lines} lines, ${seen.width} px wide`);
      if (seen.broken.length) failures.push(`${where}: words broken: ${seen.broken.join(' ')}`);
      if (!seen.belowHeading) failures.push(`${where}: the toast reaches the hero's heading`);
      if (seen.cut && seen.title !== text) failures.push(`${where}: cut, its title ${JSON.stringify(seen.title)}`);
      if (text.length > 1000 && !seen.cut) failures.push(`${where}: the whole log is not cut`);
      await picture(session, `toast-long-${name.replaceAll(' ', '-')}`);
    }
  }
  assert.deepEqual(failures, []);
});

const DIALOGS = [
  ['Настройки', 'settings'],
  ['Workshop — темы оформления', 'workshop'],
];
const CATALOGUE = ['Amber Create', 'Aurora Night', 'Steel Works', 'Deep Forest'].map((title, i) =>
  work(`w-${i}`, title, 'Alex', 'Коротко.'),
);

// Whether the toast can be seen and, if so, whether it lies over the dialog's box or outside the window.
const toastOverDialog = () =>
  page.evaluate(() => {
    const t = document.querySelector('.toast').getBoundingClientRect();
    const d = document.querySelector('.modal').getBoundingClientRect();
    return {
      shown: t.width > 0 && t.height > 0,
      overDialog: t.left < d.right && d.left < t.right && t.top < d.bottom && d.top < t.bottom,
      inside: t.left >= 0 && t.top >= 0 && t.right <= innerWidth && t.bottom <= innerHeight,
    };
  });

it('holds a game error that comes while a dialog is open until the dialog closes, then shows it off the play bar', async () => {
  const failures = [];
  await showSize(session, [1160, 720]);
  const replies = await startPage(false);
  await setReplies({ ...replies, game_progress: STATES.idle.progress, workshop_list: CATALOGUE });
  for (const size of SIZES) {
    await showSize(session, size);
    for (const [opener, name] of DIALOGS) {
      const where = `${size[0]}×${size[1]} ${name}`;
      await clickButton(page, opener);
      // Its entrance over, and the Workshop's cards with their buttons in it.
      await page.waitForFunction(() => {
        const dialog = document.querySelector('.modal');
        return dialog && getComputedStyle(dialog).opacity === '1' && getComputedStyle(dialog).transform === 'none';
      });
      if (name === 'workshop') await page.waitForSelector('.modal .ws-install');
      await emitEvent(page, 'game:error', LAUNCH_FAILURE);
      await waitForText(page, '.toast', LAUNCH_FAILURE);
      const held = await toastOverDialog();
      if (held.shown && held.overDialog) failures.push(`${where}: the toast lies over the dialog`);
      if (held.shown && !held.inside) failures.push(`${where}: the toast leaves the window`);
      await picture(session, `toast-with-${name}`);

      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('.modal'));
      await page.waitForSelector('.toast:not([hidden])');
      const seen = await toastSeen();
      if (seen.text !== LAUNCH_FAILURE) failures.push(`${where}: after the dialog, the toast reads "${seen.text}"`);
      if (seen.covered.length) failures.push(`${where}: after the dialog, the toast covers ${seen.covered.join(', ')}`);
      if (!seen.inside) failures.push(`${where}: after the dialog, the toast leaves the window`);
      await picture(session, `toast-after-${name}`);
    }
  }
  assert.deepEqual(failures, []);
});
