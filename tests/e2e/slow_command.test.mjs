// A command that waits on a slow host (`auth_login` on a held account API, the page's own update
// download held halfway) runs off the window's thread: the window keeps painting, the commands
// made after it are answered after it in their order, and the window's own operations (minimise,
// maximise, move, close) act at once. A close ends the program without waiting for the held
// command, which leaves nothing half-written in place.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { promisify } from 'node:util';
import { jsonReply, startEndpointFakes } from './fake_hosts.mjs';
import {
  artifactsDir, e2eLauncherBinary, requestWindowClose, startLauncher, waitFor, windowGeometry, windowState,
} from './harness.mjs';

const run = promisify(execFile);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const TOKEN = 'kv-slow-0123456789abcdef01234567';
// What the page receives of the account: never its token.
const ACCOUNT = { nick: 'Steve', uuid: '5f1c7a52-1b33-4c5e-9f2d-7a0b3c4d5e6f' };
const TRACK = { x: 100, y: 300, width: 700, height: 100 };
// Generous: these show that nothing waits for the held command, they do not measure speed.
const AT_ONCE_MS = 5000;

// The login requests the account API holds: { answer(), answered, ended }; a login has ended once
// answered or once the launcher has given up on it (or ended).
const held = [];
let endpoints;
let session;

before(async () => {
  endpoints = await startEndpointFakes({
    routes: {
      auth: [['POST /api/auth/login', (request) => new Promise((reply) => {
        const login = { answered: false, ended: false };
        request.socket.once('close', () => (login.ended = true));
        login.answer = () => {
          login.answered = true;
          login.ended = true;
          reply(jsonReply({ ok: true, token: TOKEN, ...ACCOUNT }));
        };
        held.push(login);
      })]],
    },
  });
  session = await startLauncher({ binary: e2eLauncherBinary(), env: endpoints.env, windowManager: true });
  await run('python3', ['-c', 'import ctypes']);  // the close request's helper starts quickly later
});

after(async () => {
  held.splice(0).forEach((login) => login.answer());
  await session?.stop();
  await endpoints?.close();
});

const answerHeldLogin = () => held.shift().answer();

// Sends a login that the account API holds, and waits until it is held there.
async function holdLogin(page) {
  await page.evaluate(() => {
    window.__loginReply = null;
    window.__KELVARON__.invoke('auth_login', { nick: 'Steve', password: 'secret' })
      .then((value) => (window.__loginReply = value), (error) => (window.__loginReply = `rejected: ${error}`));
  });
  await waitFor('the account API to receive the login', () => held.length === 1, { timeoutMs: 20000 });
}

// A box that slides slowly along a track, once, so that each moment has a picture of its own.
const addAnimation = (page) =>
  page.evaluate((track) => {
    const style = document.createElement('style');
    style.textContent = `
      @keyframes kv-e2e-slide { from { transform: translateX(0) } to { transform: translateX(600px) } }
      #kv-e2e-track { position: fixed; left: ${track.x}px; top: ${track.y}px; width: ${track.width}px;
        height: ${track.height}px; background: #10243a; z-index: 2147483647 }
      #kv-e2e-box { width: 100px; height: 100px; background: #ff3366; animation: kv-e2e-slide 20s linear forwards }`;
    document.head.appendChild(style);
    const trackElement = document.createElement('div');
    trackElement.id = 'kv-e2e-track';
    trackElement.appendChild(document.createElement('div')).id = 'kv-e2e-box';
    document.body.appendChild(trackElement);
  }, TRACK);

const within = (what, promise, ms) =>
  Promise.race([promise, pause(ms).then(() => { throw new Error(`${what} took longer than ${ms} ms: the window is not answering`); })]);

// Whether the launcher's window is still on the display.
const windowShown = (launcher) =>
  launcher.xdotool('search', '--onlyvisible', '--name', '^Kelvaron Launcher$').then((ids) => ids !== '', () => false);

// Waits until the window has gone and the program has ended; gives back both times in ms.
async function closing(launcher, since) {
  await waitFor('the window to go', async () => !(await windowShown(launcher)), { timeoutMs: AT_ONCE_MS, intervalMs: 20 });
  const gone = Date.now() - since;
  await waitFor('the launcher to end', () => launcher.exited(), { timeoutMs: AT_ONCE_MS, intervalMs: 20 });
  return `the window went ${gone} ms and the program ended ${Date.now() - since} ms after`;
}

// Runs `action` and waits until `done` holds; gives back the milliseconds from the start.
async function timed(what, action, done) {
  const start = Date.now();
  await within(what, action(), AT_ONCE_MS);
  await waitFor(what, done, { timeoutMs: AT_ONCE_MS, intervalMs: 20 });
  return Date.now() - start;
}

it('keeps painting while a command waits, answers the window command at once and the later command after it', async () => {
  const { page } = session;
  await addAnimation(page);
  await within('sending the calls', page.evaluate((account) => {
    window.__replies = [];
    const record = (name) => (value) => window.__replies.push([name, value]);
    const shell = window.__KELVARON__;
    shell.invoke('auth_login', { nick: account.nick, password: 'secret' }).then(record('auth_login'), record('rejected'));
    shell.invoke('win_is_maximized').then(record('win_is_maximized'), record('rejected'));
    shell.invoke('app_version').then(record('app_version'), record('rejected'));
  }, ACCOUNT), 5000);
  await waitFor('the account API to receive the login', () => held.length === 1, { timeoutMs: 20000 });

  const shots = [];
  for (let i = 1; i <= 3; i++) {
    await pause(300);
    const shot = await within('a screenshot', page.screenshot({ clip: TRACK }), 5000);
    fs.writeFileSync(path.join(artifactsDir(), `e2e-slow-command-${i}.png`), shot);
    shots.push(shot.toString('base64'));
  }
  await page.screenshot({ path: path.join(artifactsDir(), 'e2e-slow-command-window.png') });
  assert.equal(new Set(shots).size, 3, 'the animation advanced between the screenshots');
  assert.equal(held.length, 1);
  assert.deepEqual(await page.evaluate(() => window.__replies), [['win_is_maximized', false]],
    'the window command is answered while the login waits, the later command is not');

  answerHeldLogin();
  await waitFor('the three replies', () => page.evaluate(() => window.__replies.length === 3), { timeoutMs: 20000 });
  assert.deepEqual(await page.evaluate(() => window.__replies), [
    ['win_is_maximized', false],
    ['auth_login', { ok: true, auth: ACCOUNT }],
    ['app_version', '1.4.45'],
  ]);
});

it('maximises, restores, minimises and moves the window at once while a command waits', async (t) => {
  const { page } = session;
  const { id } = await windowGeometry(session);
  const state = () => windowState(session, id);
  await holdLogin(page);

  const took = {};
  took.maximise = await timed('maximising', () => session.invoke('win_maximize'), async () => (await state()).maximised);
  assert.equal(await within('win_is_maximized', session.invoke('win_is_maximized'), AT_ONCE_MS), true);
  took.restore = await timed('restoring', () => session.invoke('win_maximize'), async () => !(await state()).maximised);
  assert.equal(await within('win_is_maximized', session.invoke('win_is_maximized'), AT_ONCE_MS), false);
  took.minimise = await timed('minimising', () => session.invoke('win_minimize'), async () => (await state()).minimised);

  await session.xdotool('windowactivate', id);
  await waitFor('the window to come back', async () => !(await state()).minimised, { timeoutMs: 10000 });
  const start = await windowGeometry(session);
  const moved = async () => {
    const now = await windowGeometry(session);
    return now.x > start.x && now.y > start.y;
  };
  took.move = await timed('moving', async () => {
    // Press in the title bar, away from the window buttons, and drag. The page hands the press to
    // the window through the bridge, so the button stays down until the window follows.
    await session.xdotool('mousemove', start.x + 400, start.y + 25);
    await session.xdotool('mousedown', 1);
    for (let i = 0; i < 40 && !(await moved()); i++) {
      await session.xdotool('mousemove_relative', '--', 10, 8);
      await pause(50);
    }
    await session.xdotool('mouseup', 1);
  }, moved);
  t.diagnostic(`with the login held: ${Object.entries(took).map(([what, ms]) => `${what} ${ms} ms`).join(', ')}`);

  assert.equal(held.length, 1);
  assert.equal(held[0].answered, false);
  assert.equal(await page.evaluate(() => window.__loginReply), null, 'the login was still waiting throughout');
  answerHeldLogin();
  await waitFor('the login reply', () => page.evaluate(() => window.__loginReply !== null), { timeoutMs: 20000 });
  assert.deepEqual(await page.evaluate(() => window.__loginReply), { ok: true, auth: ACCOUNT });
});

it('closes at once on the system\'s close request while a command waits, without waiting for it', async (t) => {
  // This login would store the account once answered.
  const store = path.join(session.dataDir, 'community.kelvaron.launcher', 'launcher.json');
  const readStore = () => (fs.existsSync(store) ? fs.readFileSync(store, 'utf8') : null);
  const before = readStore();
  await holdLogin(session.page);
  await requestWindowClose(session);
  t.diagnostic(`${await closing(session, Date.now())} the close request was sent`);
  assert.equal(session.exitCode(), 0);
  assert.equal(held[0].answered, false, 'the launcher ended while the login was still held');
  assert.equal(readStore(), before, 'the abandoned login changed the store');
});

it('closes from the title bar while the page\'s update download hangs halfway, and leaves none of it', async (t) => {
  const update = Buffer.alloc(4 << 20, 0x5a);
  const downloads = [];
  let halfSent = false;
  const cdn = http.createServer((request, response) => {
    if (request.url === '/launcher/version.json') {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ version: '9.9.9', url: `${cdnUrl}/files/kelvaron-launcher.exe` }));
    } else if (request.url === '/files/kelvaron-launcher.exe') {
      downloads.push(response);
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': update.length });
      response.write(update.subarray(0, update.length / 2), () => (halfSent = true));
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => cdn.listen(0, '127.0.0.1', resolve));
  const cdnUrl = `http://127.0.0.1:${cdn.address().port}`;
  const tempRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-slow-update-'));
  const fakes = await startEndpointFakes();
  let launcher;
  try {
    // The page checks for an update at start and downloads it at once.
    launcher = await startLauncher({
      binary: e2eLauncherBinary(),
      env: { ...fakes.env, KELVARON_UPDATE_URL: `${cdnUrl}/launcher/version.json`, TMPDIR: tempRoot },
    });
    await waitFor('the page to be halfway through the update download', () => halfSent, { timeoutMs: 30000 });
    const close = await launcher.page.waitForSelector('button[aria-label="Закрыть"]', { timeout: 30000 });
    // Timed from the moment the page sees the click, not from when puppeteer starts on it.
    let clicked = 0;
    await launcher.page.exposeFunction('kvE2eClicked', () => (clicked = Date.now()));
    await close.evaluate((button) => button.addEventListener('click', () => window.kvE2eClicked(), true));
    await close.click().catch((error) => {
      if (!/Target closed|Session closed|detached/i.test(String(error))) throw error;
    });
    await waitFor('the page to see the click', () => clicked > 0, { timeoutMs: AT_ONCE_MS, intervalMs: 10 });
    t.diagnostic(`${await closing(launcher, clicked)} the click`);
    assert.equal(launcher.exitCode(), 0);
    assert.equal(downloads.length, 1);
    assert.equal(downloads[0].writableEnded, false, 'the download was still held when the launcher ended');

    // Neither the staged file nor any piece of it, nor the marker that would point at it.
    const left = fs.readdirSync(tempRoot, { recursive: true })
      .filter((name) => fs.statSync(path.join(tempRoot, name)).isFile());
    assert.deepEqual(left, []);
    assert.equal(fs.existsSync(path.join(path.dirname(e2eLauncherBinary()), 'kelvaron-update-pending')), false);
  } finally {
    downloads.forEach((response) => response.destroy());
    await launcher?.stop();
    await fakes.close();
    cdn.closeAllConnections();
    await new Promise((resolve) => cdn.close(resolve));
    fs.rmSync(tempRoot, { recursive: true, force: true });
  }
});
