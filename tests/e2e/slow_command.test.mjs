// A command that waits on a slow host (here `auth_login` on a held account API) runs off the
// window's thread: the window keeps painting, the calls made after it are answered after it in
// their order, the window commands work, and a close request waits for the command to end.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { promisify } from 'node:util';
import { jsonReply, startEndpointFakes } from './fake_hosts.mjs';
import {
  artifactsDir, e2eLauncherBinary, requestWindowClose, startLauncher, waitFor,
} from './harness.mjs';

const run = promisify(execFile);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ACCOUNT = { token: 'kv-slow-0123456789abcdef01234567', nick: 'Steve', uuid: '5f1c7a52-1b33-4c5e-9f2d-7a0b3c4d5e6f' };
const TRACK = { x: 100, y: 300, width: 700, height: 100 };

// The login requests the account API holds: { answer(), ended }; a login has ended once answered
// or once the launcher has given up on it (its own time limit).
const held = [];
let endpoints;
let session;

before(async () => {
  endpoints = await startEndpointFakes({
    routes: {
      auth: [['POST /api/auth/login', (request) => new Promise((reply) => {
        const login = { ended: false };
        request.socket.once('close', () => (login.ended = true));
        login.answer = () => {
          login.ended = true;
          reply(jsonReply({ ok: true, ...ACCOUNT }));
        };
        held.push(login);
      })]],
    },
  });
  session = await startLauncher({ binary: e2eLauncherBinary(), env: endpoints.env });
  await run('python3', ['-c', 'import ctypes']);  // the close request's helper starts quickly later
});

after(async () => {
  held.splice(0).forEach((login) => login.answer());
  await session?.stop();
  await endpoints?.close();
});

const answerHeldLogin = () => held.shift().answer();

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

it('keeps painting while a command waits, then answers the later calls in their order', async () => {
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
  assert.deepEqual(await page.evaluate(() => window.__replies), [], 'no later call is answered before the login');

  answerHeldLogin();
  await waitFor('the three replies', () => page.evaluate(() => window.__replies.length === 3), { timeoutMs: 20000 });
  assert.deepEqual(await page.evaluate(() => window.__replies), [
    ['auth_login', { ok: true, auth: ACCOUNT }],
    ['win_is_maximized', false],
    ['app_version', '1.4.45'],
  ]);

  await session.invoke('win_maximize');
  assert.equal(await session.invoke('win_is_maximized'), true);
  await session.invoke('win_maximize');
  assert.equal(await session.invoke('win_is_maximized'), false);
});

it('closes on the system\'s close request only once the command running at the time has ended', async () => {
  await session.page.evaluate(() => {
    window.__KELVARON__.invoke('auth_login', { nick: 'Steve', password: 'secret' }).catch(() => {});
  });
  await waitFor('the account API to receive the login', () => held.length === 1, { timeoutMs: 20000 });
  await requestWindowClose(session);
  await pause(1000);
  assert.equal(session.exited(), false, 'the launcher must wait for the login before it closes');
  await within('a screenshot', session.page.screenshot(), 5000);  // and keeps painting meanwhile
  assert.equal(held[0].ended, false, 'the login ended before the close request could be seen waiting');

  answerHeldLogin();
  await waitFor('the launcher to end', () => session.exited(), { timeoutMs: 30000 });
  assert.equal(session.exitCode(), 0);
});
