// A second start of the launcher on the data folder of a running one, as a player double-clicks it
// again: the running launcher's window comes to the front, the second start ends with code 0 at
// once and writes nothing, and the running launcher keeps the player's data; so too where the
// data folder's file system refuses locks, and the socket alone tells the two apart.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launcherBinary, noLocksLibrary, startLauncher, waitFor, windowGeometry, windowState } from './harness.mjs';
import { activateWindow, startOtherWindow } from './page_view.mjs';

// Far beyond a start that only asks the running launcher and ends; a second launcher that opened
// its window instead would never end by itself.
const SECOND_START_BOUND_MS = 60000;

let session;

const dataFolder = () => path.join(session.dataDir, 'community.kelvaron.launcher');
const storeFile = () => path.join(dataFolder(), 'launcher.json');
const storedSettings = () => JSON.parse(fs.readFileSync(storeFile(), 'utf8')).settings;

// Every file and folder under the launcher's data folder, to the last change of each; the web
// engine's profile is left out, which the running launcher's engine writes on timers of its own.
function dataFiles() {
  const root = dataFolder();
  const files = {};
  for (const name of fs.readdirSync(root, { recursive: true })) {
    if (name.startsWith('QtWebEngine/')) continue;
    const stat = fs.lstatSync(path.join(root, name), { bigint: true });
    files[name] = `${stat.mode} ${stat.size} ${stat.ino} ${stat.mtimeNs} ${stat.ctimeNs}`;
  }
  files['.'] = String(fs.statSync(root, { bigint: true }).mtimeNs);
  return files;
}

// Starts the launcher again with the running one's whole environment: { code, signal, output }.
async function startAgain() {
  const second = spawn(launcherBinary(), [], { env: session.env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  second.stdout.on('data', (chunk) => (output += chunk));
  second.stderr.on('data', (chunk) => (output += chunk));
  const ended = once(second, 'exit');
  const bound = setTimeout(() => second.kill('SIGKILL'), SECOND_START_BOUND_MS);
  const [code, signal] = await ended;
  clearTimeout(bound);
  return { code, signal, output };
}

// The first launcher goes on with the player's data as it was: memory 5000, set before the second
// start, survives a resolution set after it.
async function setMemoryBeforeTheSecondStart() {
  await session.invoke('store_set_settings', { patch: { memoryMb: 5000 } });
  await waitFor('the saved memory', () => storedSettings().memoryMb === 5000);
}

async function setResolutionAfterTheSecondStart() {
  await session.invoke('store_set_settings', { patch: { resolutionW: 1280, resolutionH: 720 } });
  await waitFor('the saved resolution', () => storedSettings().resolutionW === 1280);
  assert.deepEqual([storedSettings().memoryMb, storedSettings().resolutionH], [5000, 720]);
}

describe('on a data folder that can be locked', () => {
  let launcherId;
  let other;

  before(async () => {
    session = await startLauncher({ env: { KELVARON_NO_AUTH: '1' }, windowManager: true });
    launcherId = (await windowGeometry(session)).id;
    other = await startOtherWindow(session);
  });

  after(async () => {
    other?.stop();
    await session?.stop();
  });

  const launcherActive = async () => (await session.xdotool('getactivewindow')) === launcherId;

  it('brings the running launcher to the front, ends with 0 and writes nothing', async () => {
    await setMemoryBeforeTheSecondStart();
    await activateWindow(session, other.id, false);
    const before = dataFiles();

    const second = await startAgain();
    assert.deepEqual([second.code, second.signal], [0, null], second.output);
    await session.page.waitForFunction(() => document.hasFocus() && document.visibilityState === 'visible',
      { timeout: 20000 });
    assert.ok(await launcherActive(), 'the launcher is not the active window');
    assert.deepEqual(dataFiles(), before);

    await setResolutionAfterTheSecondStart();
  });

  it('shows a minimised launcher again', async () => {
    await session.xdotool('windowminimize', '--sync', launcherId);
    await waitFor('the launcher minimised', async () => (await windowState(session, launcherId)).minimised);

    const second = await startAgain();
    assert.deepEqual([second.code, second.signal], [0, null], second.output);
    await waitFor('the launcher shown again', async () => !(await windowState(session, launcherId)).minimised,
      { timeoutMs: 20000 });
    await waitFor('the launcher active', launcherActive, { timeoutMs: 20000 });
    assert.equal(session.exited(), false);
  });
});

// Asks over the raise socket as a second start does: the one byte of the answer ('1': raised).
function askOverSocket(socketPath) {
  return new Promise((resolve, reject) => {
    let answer = '';
    const socket = net.connect(socketPath);
    socket.on('data', (chunk) => (answer += chunk));
    socket.on('end', () => resolve(answer));
    socket.on('error', reject);
  });
}

describe('on a data folder whose file system refuses locks', () => {
  before(async () => {
    session = await startLauncher({ env: { KELVARON_NO_AUTH: '1', LD_PRELOAD: noLocksLibrary() } });
  });

  after(async () => {
    await session?.stop();
  });

  it('asks the running launcher over its socket, ends with 0, leaves the socket and writes nothing', async () => {
    await setMemoryBeforeTheSecondStart();
    const before = dataFiles();
    assert.ok(before['launcher.sock'], 'the running launcher has no socket');

    const second = await startAgain();
    assert.deepEqual([second.code, second.signal], [0, null], second.output);
    assert.deepEqual(dataFiles(), before);
    assert.equal(await askOverSocket(path.join(dataFolder(), 'launcher.sock')), '1');

    await setResolutionAfterTheSecondStart();
    assert.match(session.output(), /could not be locked/);
  });
});
