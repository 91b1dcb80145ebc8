// Self-update through the page of the real launcher: the check and the download against a
// loopback CDN, then `update_apply`, whose hand-over replaces the installed executable and starts
// the new one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';
import puppeteer from 'puppeteer-core';
import { devtoolsUp, processesRunning, startLauncher, waitFor } from './harness.mjs';
import { installedLauncher, startUpdateCdn } from './update_setup.mjs';

const { root, installed, marker, tempRoot, staged, newBuild, newVersion, remove } = installedLauncher('update');
let cdn;
let session;

before(async () => {
  cdn = await startUpdateCdn({ published: () => newVersion, file: '/files/kelvaron-launcher.exe', body: newBuild });
  session = await startLauncher({
    binary: installed,
    env: { KELVARON_UPDATE_URL: `${cdn.url}/launcher/version.json`, TMPDIR: tempRoot },
  });
});

after(async () => {
  for (const pid of processesRunning(installed)) process.kill(pid, 'SIGKILL');
  await session?.stop();
  await cdn?.close();
  remove();
});

it('finds the newer version on the address the environment names', async () => {
  assert.deepEqual(await session.invoke('update_check'), {
    available: true,
    current: '1.4.45',
    info: { version: newVersion, url: `${cdn.url}/files/kelvaron-launcher.exe`, notes: '' },
  });
});

it('downloads it into the temporary folder and marks it beside the executable', async () => {
  assert.equal(await session.invoke('update_install'), null);
  assert.ok(cdn.downloads.count >= 1);
  assert.ok(fs.readFileSync(staged).equals(newBuild));
  assert.equal(fs.readFileSync(marker, 'utf8'), '1');
});

it('hands over to the new executable, which replaces the installed one and starts', async () => {
  // The player's data goes over to the new launcher, which alone has the data folder.
  await session.invoke('store_set_settings', { patch: { memoryMb: 5000 } });
  // No reply comes: the launcher ends at once with code 0.
  await session.send('update_apply');
  await waitFor('the launcher to end', () => session.exited(), { timeoutMs: 20000 });
  assert.equal(session.exitCode(), 0);

  await waitFor('the installed executable to be replaced', () => fs.readFileSync(installed).equals(newBuild), {
    timeoutMs: 30000,
  });
  assert.equal(fs.existsSync(staged), false);
  assert.ok(fs.statSync(installed).mode & 0o100);
  assert.equal(fs.readFileSync(marker, 'utf8'), '1');  // the hand-over does not go through the close

  // The new launcher comes up on the same display and debugging port.
  await waitFor('the new launcher', () => devtoolsUp(session.devtoolsPort));
  const [started, ...others] = processesRunning(installed);
  assert.deepEqual(others, []);
  assert.notEqual(started, session.pid);
  assert.ok(fs.readFileSync(`/proc/${started}/exe`).equals(newBuild));
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${session.devtoolsPort}`, defaultViewport: null });
  try {
    const page = await waitFor('its page', async () =>
      (await browser.pages()).find((p) => p.url().startsWith('kelvaron://app/')));
    await page.waitForFunction(() => document.readyState === 'complete' && !!window.__KELVARON__, { timeout: 30000 });
    // The new build's page checks at start, as every start does; it finds itself current.
    assert.equal(await page.evaluate(() => window.__KELVARON__.invoke('app_version')), newVersion);
    const store = await page.evaluate(() => window.__KELVARON__.invoke('store_get'));
    assert.equal(store.settings.memoryMb, 5000);
    assert.deepEqual(processesRunning(installed), [started]);
    // A marker without a staged file is inert: the close neither refuses nor writes a script.
    await page.evaluate(() => {
      window.__KELVARON__.invoke('win_close').catch(() => {});
    }).catch(() => {});
  } finally {
    await browser.disconnect().catch(() => {});
  }
  await waitFor('the new launcher to close', () => processesRunning(installed).length === 0, { timeoutMs: 30000 });
  assert.equal(fs.existsSync(path.join(root, 'bin', 'kelvaron-swap.ps1')), false);
});
