// Self-update through the page of the real launcher: the check and the download against a
// loopback CDN, then `update_apply`, whose hand-over replaces the installed executable and starts
// the new one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';
import puppeteer from 'puppeteer-core';
import { devtoolsUp, launcherBinary, processesRunning, startLauncher, waitFor } from './harness.mjs';

const built = launcherBinary();
// The installed launcher: a copy of the built one, so that the update replaces only the copy.
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-update-e2e-'));
const installed = path.join(root, 'bin', 'kelvaron-launcher');
const marker = path.join(root, 'bin', 'kelvaron-update-pending');
// The temporary folder lies on another file system than the executable where the machine has one.
const tempRoot = fs.existsSync('/dev/shm') ? fs.mkdtempSync('/dev/shm/kelvaron-update-e2e-') : path.join(root, 'tmp');
const staged = path.join(tempRoot, `kelvaron-${process.getuid()}`, 'kelvaron-launcher.new');
// The "new version": the same program with bytes appended that the ELF loader ignores.
const newBuild = Buffer.concat([fs.readFileSync(built), Buffer.from('\nkelvaron-e2e-new-build\n')]);

let cdn;
let cdnUrl;
const downloads = { count: 0 };
// What the manifest names; once the new build runs, nothing newer is published.
let published = '9.9.9';
let session;

before(async () => {
  fs.mkdirSync(path.dirname(installed), { recursive: true });
  fs.mkdirSync(tempRoot, { recursive: true });
  fs.copyFileSync(built, installed);
  fs.chmodSync(installed, 0o755);

  cdn = http.createServer((request, response) => {
    if (request.url === '/launcher/version.json') {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ version: published, url: `${cdnUrl}/files/kelvaron-launcher.exe` }));
    } else if (request.url === '/files/kelvaron-launcher.exe') {
      downloads.count += 1;
      response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      response.end(newBuild);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => cdn.listen(0, '127.0.0.1', resolve));
  cdnUrl = `http://127.0.0.1:${cdn.address().port}`;

  session = await startLauncher({
    binary: installed,
    env: { KELVARON_UPDATE_URL: `${cdnUrl}/launcher/version.json`, TMPDIR: tempRoot },
  });
});

after(async () => {
  for (const pid of processesRunning(installed)) process.kill(pid, 'SIGKILL');
  await session?.stop();
  await new Promise((resolve) => cdn?.close(resolve));
  fs.rmSync(root, { recursive: true, force: true });
  fs.rmSync(tempRoot, { recursive: true, force: true });
});

it('finds the newer version on the address the environment names', async () => {
  assert.deepEqual(await session.invoke('update_check'), {
    available: true,
    current: '1.4.45',
    info: { version: '9.9.9', url: `${cdnUrl}/files/kelvaron-launcher.exe`, notes: '' },
  });
});

it('downloads it into the temporary folder and marks it beside the executable', async () => {
  assert.equal(await session.invoke('update_install'), null);
  assert.ok(downloads.count >= 1);
  assert.ok(fs.readFileSync(staged).equals(newBuild));
  assert.equal(fs.readFileSync(marker, 'utf8'), '1');
});

it('hands over to the new executable, which replaces the installed one and starts', async () => {
  // The new build's page checks at start, as every start does; it finds itself current.
  published = '1.4.45';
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
  assert.deepEqual(processesRunning(installed).length, 1);
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${session.devtoolsPort}`, defaultViewport: null });
  try {
    const page = await waitFor('its page', async () =>
      (await browser.pages()).find((p) => p.url().startsWith('kelvaron://app/')));
    await page.waitForFunction(() => document.readyState === 'complete' && !!window.__KELVARON__, { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.__KELVARON__.invoke('app_version')), '1.4.45');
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
