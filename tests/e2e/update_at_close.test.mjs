// Self-update at the close of the window, as a player gets it: the page downloads a newer launcher
// from a loopback CDN, the player closes the window, and the next start runs the new executable.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { launcherBinary, processesRunning, requestWindowClose, startLauncher, waitFor } from './harness.mjs';

const built = launcherBinary();
// The installed launcher: a copy of the built one, so that the update replaces only the copy.
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-close-update-e2e-'));
const installed = path.join(root, 'bin', 'kelvaron-launcher');
const marker = path.join(root, 'bin', 'kelvaron-update-pending');
// The temporary folder lies on another file system than the executable where the machine has one.
const tempRoot = fs.existsSync('/dev/shm') ? fs.mkdtempSync('/dev/shm/kelvaron-close-update-e2e-') : path.join(root, 'tmp');
const staged = path.join(tempRoot, `kelvaron-${process.getuid()}`, 'kelvaron-launcher.new');
// The "new version": the same program with bytes appended that the ELF loader ignores.
const newBuild = Buffer.concat([fs.readFileSync(built), Buffer.from('\nkelvaron-e2e-close-build\n')]);

let cdn;
let cdnUrl;
// What the manifest names; once the new build runs, nothing newer is published.
let published = '9.9.9';
const sessions = [];
const start = async () => {
  const session = await startLauncher({
    binary: installed,
    env: { KELVARON_UPDATE_URL: `${cdnUrl}/launcher/version.json`, TMPDIR: tempRoot },
  });
  sessions.push(session);
  return session;
};

before(async () => {
  fs.mkdirSync(path.dirname(installed), { recursive: true });
  fs.mkdirSync(tempRoot, { recursive: true });
  fs.copyFileSync(built, installed);
  fs.chmodSync(installed, 0o755);

  cdn = http.createServer((request, response) => {
    if (request.url === '/launcher/version.json') {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ version: published, url: `${cdnUrl}/files/kelvaron-launcher` }));
    } else if (request.url === '/files/kelvaron-launcher') {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      response.end(newBuild);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => cdn.listen(0, '127.0.0.1', resolve));
  cdnUrl = `http://127.0.0.1:${cdn.address().port}`;
});

after(async () => {
  for (const session of sessions) await session.stop();
  await new Promise((resolve) => cdn?.close(resolve));
  fs.rmSync(root, { recursive: true, force: true });
  fs.rmSync(tempRoot, { recursive: true, force: true });
});

it('puts a downloaded update in place when the window closes, and the next start runs it', async () => {
  const first = await start();
  assert.equal(await first.invoke('update_install'), null);
  assert.ok(fs.readFileSync(staged).equals(newBuild));
  assert.equal(fs.readFileSync(marker, 'utf8'), '1');

  published = '1.4.45';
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
  assert.equal(await second.invoke('app_version'), '1.4.45');
});
