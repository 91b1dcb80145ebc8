// Self-update at the close of the window, as a player gets it: the page downloads a newer launcher
// from a loopback CDN, the player closes the window, and the next start runs the new executable.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { processesRunning, requestWindowClose, startLauncher, waitFor, windowGeometry } from './harness.mjs';
import { installedLauncher, startUpdateCdn } from './update_setup.mjs';

const { root, installed, marker, tempRoot, staged, newBuild, newVersion, remove } = installedLauncher('close-update');
let cdn;
const sessions = [];
const start = async (home) => {
  const session = await startLauncher({
    binary: installed,
    env: { KELVARON_UPDATE_URL: `${cdn.url}/launcher/version.json`, TMPDIR: tempRoot },
    home,
  });
  sessions.push(session);
  return session;
};

before(async () => {
  cdn = await startUpdateCdn({ published: () => newVersion, file: '/files/kelvaron-launcher', body: newBuild });
});

after(async () => {
  for (const session of sessions) await session.stop();
  await cdn?.close();
  remove();
});

it('puts a downloaded update in place when the window closes, and the next start runs it', async () => {
  const first = await start();
  assert.equal(await first.invoke('update_install'), null);
  assert.ok(fs.readFileSync(staged).equals(newBuild));
  assert.equal(fs.readFileSync(marker, 'utf8'), '1');

  await requestWindowClose(first);
  await waitFor('the launcher to end', () => first.exited(), { timeoutMs: 30000 });
  assert.equal(first.exitCode(), 0);
  assert.ok(fs.readFileSync(installed).equals(newBuild), 'the executable was not replaced');
  assert.ok(fs.statSync(installed).mode & 0o100);
  assert.equal(fs.existsSync(marker), false);
  assert.equal(fs.existsSync(staged), false);
  assert.equal(fs.existsSync(path.join(root, 'bin', 'kelvaron-swap.ps1')), false);
  // No copy is left beside it under a temporary name.
  assert.deepEqual(fs.readdirSync(path.join(root, 'bin')).filter((name) => name.startsWith('.kv')), []);

  const second = await start();
  const [pid] = processesRunning(installed);
  assert.ok(pid, 'the launcher does not run from its installed path');
  // The image the running process was started from is the new build.
  assert.ok(fs.readFileSync(`/proc/${pid}/exe`).equals(newBuild));
  // The new build, which finds itself current.
  assert.equal(await second.invoke('app_version'), newVersion);
});

// The player starts the launcher again as soon as its window has gone: the closing one may still
// be ending (its helpers, the swap), and the new start waits for it rather than leaving none.
it('a start while the last launcher ends waits for it, then runs alone with the player\'s data', async () => {
  const closing = sessions.at(-1);
  await closing.invoke('store_set_settings', { patch: { memoryMb: 5000 } });
  await requestWindowClose(closing);
  await waitFor('the window to go', () => windowGeometry(closing).then(() => false, () => true), { timeoutMs: 30000 });
  const next = await start(closing.home);
  await waitFor('the closing launcher to end', () => closing.exited(), { timeoutMs: 30000 });
  assert.equal(closing.exitCode(), 0);
  assert.deepEqual(processesRunning(installed), [next.pid]);
  assert.equal((await next.invoke('store_get')).settings.memoryMb, 5000);
});
