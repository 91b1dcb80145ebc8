// A second start of the launcher on the data folder of a running one, as a player double-clicks it
// again: the running launcher's window comes to the front, the second start ends with code 0 at
// once and writes nothing, and the running launcher keeps the player's data.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { launcherBinary, startLauncher, waitFor, windowGeometry, windowState } from './harness.mjs';
import { activateWindow, startOtherWindow } from './page_view.mjs';

// Far beyond a start that only asks the running launcher and ends; a second launcher that opened
// its window instead would never end by itself.
const SECOND_START_BOUND_MS = 60000;

let session;
let launcherId;
let other;

const storeFile = () => path.join(session.dataDir, 'community.kelvaron.launcher', 'launcher.json');
const storedSettings = () => JSON.parse(fs.readFileSync(storeFile(), 'utf8')).settings;

before(async () => {
  session = await startLauncher({ env: { KELVARON_NO_AUTH: '1' }, windowManager: true });
  launcherId = (await windowGeometry(session)).id;
  other = await startOtherWindow(session);
});

after(async () => {
  other?.stop();
  await session?.stop();
});

// Every file and folder under the launcher's data folder, to the last change of each; the web
// engine's profile is left out, which the running launcher's engine writes on timers of its own.
function dataFiles() {
  const root = path.join(session.dataDir, 'community.kelvaron.launcher');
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

const launcherActive = async () => (await session.xdotool('getactivewindow')) === launcherId;

it('brings the running launcher to the front, ends with 0 and writes nothing', async () => {
  await session.invoke('store_set_settings', { patch: { memoryMb: 5000 } });
  await waitFor('the saved memory', () => storedSettings().memoryMb === 5000);
  await activateWindow(session, other.id, false);
  const before = dataFiles();

  const second = await startAgain();
  assert.deepEqual([second.code, second.signal], [0, null], second.output);
  await session.page.waitForFunction(() => document.hasFocus() && document.visibilityState === 'visible',
    { timeout: 20000 });
  assert.ok(await launcherActive(), 'the launcher is not the active window');
  assert.deepEqual(dataFiles(), before);

  // The first goes on with the player's data as it was.
  await session.invoke('store_set_settings', { patch: { resolutionW: 1280, resolutionH: 720 } });
  await waitFor('the saved resolution', () => storedSettings().resolutionW === 1280);
  assert.deepEqual([storedSettings().memoryMb, storedSettings().resolutionH], [5000, 720]);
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
