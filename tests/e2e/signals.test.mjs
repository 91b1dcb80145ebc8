// The launcher's end by a signal, with the real launcher and real processes: the loader installer
// it runs ends with it however it ends (SIGKILL, SIGTERM); SIGTERM ends it cleanly as the
// window's close does; the game is the player's and outlives it, and the argument file with the
// token is gone as soon as the game has read it. fake_java stands in for the runtime, the
// installer and the game, on loopback fakes of the outside hosts with the least content a launch
// needs.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { jsonReply, sha1, startEndpointFakes, tarGzArchive, zipArchive } from './fake_hosts.mjs';
import { e2eLauncherBinary, processesRunning, startLauncher, waitFor } from './harness.mjs';

const fakeJava = fs.readFileSync(process.env.KV_FAKE_JAVA ?? '');
const LOADER = '21.1.251';
const VERSION_ID = `neoforge-${LOADER}`;
const RUNTIME_PATH = '/v3/binary/latest/21/ga/linux/x64/jre/hotspot/normal/eclipse';
const INSTALLER_PATH = `/releases/net/neoforged/neoforge/${LOADER}/neoforge-${LOADER}-installer.jar`;
const ACCOUNT = { nick: 'Steve', uuid: '5f1c7a52-1b33-4c5e-9f2d-7a0b3c4d5e6f' };
const TOKEN = 'kv-signals-token';
const PASSWORD = 'pw';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-signals-e2e-'));
const release = path.join(work, 'release');  // every stand-in waits for it; written at the end
const installerRecord = path.join(work, 'installer-run.json');
const gameRecord = path.join(work, 'game-run.json');
const gameScript = path.join(work, 'game-script.json');
let fakes;
const sessions = [];

// The installer writes its record, then works until the test lets it go (or it is ended);
// `finishes` makes one that installs the loader document at once.
const installer = (finishes, documentFile) =>
  JSON.stringify({
    record: installerRecord,
    steps: finishes
      ? [{ install_client: { document: documentFile, folder: VERSION_ID } }]
      : [{ wait_for_file: release }],
  });

function serveLeastContent(hosts, urls) {
  const clientJar = zipArchive([{ name: 'net/minecraft/client/main/Main.class', data: Buffer.from('main') }]);
  const assetIndex = JSON.stringify({ objects: {} });
  const vanilla = JSON.stringify({
    arguments: { game: ['--accessToken', '${auth_access_token}'], jvm: ['-cp', '${classpath}'] },
    assetIndex: { id: '17', sha1: sha1(assetIndex), size: assetIndex.length, totalSize: 0, url: `${urls.piston}/index/17.json` },
    assets: '17',
    downloads: { client: { sha1: sha1(clientJar), size: clientJar.length, url: `${urls.cdn}/client.jar` } },
    id: '1.21.1',
    libraries: [],
    mainClass: 'net.minecraft.client.main.Main',
    type: 'release',
  });
  const loaderDocument = path.join(work, 'neoforge.json');
  fs.writeFileSync(loaderDocument, JSON.stringify({
    id: VERSION_ID, inheritsFrom: '1.21.1', type: 'release', mainClass: 'cpw.mods.bootstraplauncher.BootstrapLauncher',
    arguments: { game: [], jvm: [] }, libraries: [],
  }));
  const known = (body) => JSON.parse(body.toString('utf8')).token === TOKEN;
  const routes = {
    auth: [
      ['POST /api/auth/login', () => jsonReply({ ok: true, token: TOKEN, ...ACCOUNT })],
      ['POST /api/auth/validate', (_, body) => jsonReply(known(body) ? { ok: true, ...ACCOUNT } : { ok: false }, known(body) ? 200 : 401)],
      ['POST /api/auth/launch', (_, body) => jsonReply(known(body) ? { ok: true, ...ACCOUNT } : { ok: false })],
    ],
    cdn: [
      ['GET /client.jar', clientJar],
      ['GET /modpack/mods.json', jsonReply({ files: [], sizes: {} })],
      ['GET /modpack/configs.json', jsonReply({ paths: [], hashes: {} })],
    ],
    meta: [
      ['GET /mc/game/version_manifest_v2.json', jsonReply({
        latest: { release: '1.21.1', snapshot: '1.21.1' },
        versions: [{ id: '1.21.1', type: 'release', url: `${urls.piston}/1.21.1.json`, sha1: sha1(vanilla) }],
      })],
      ['GET /index/17.json', assetIndex],
      ['GET /1.21.1.json', vanilla],
    ],
    piston: [['GET /1.21.1.json', vanilla], ['GET /index/17.json', assetIndex]],
    runtime: [[`GET ${RUNTIME_PATH}`, tarGzArchive([
      { name: 'jdk-21.0.5+11-jre/' },
      { name: 'jdk-21.0.5+11-jre/bin/' },
      { name: 'jdk-21.0.5+11-jre/bin/java', data: fakeJava, mode: 0o755 },
      { name: 'jdk-21.0.5+11-jre/release', data: Buffer.from('JAVA_VERSION="21.0.5"\n') },
    ])]],
    maven: [[`GET ${INSTALLER_PATH}`, installer(false)]],
  };
  for (const [name, list] of Object.entries(routes)) for (const [route, reply] of list) hosts[name].routes.set(route, reply);
  return { finishInstalls: () => hosts.maven.routes.set(`GET ${INSTALLER_PATH}`, installer(true, loaderDocument)) };
}

let content;
before(async () => {
  fakes = await startEndpointFakes();
  content = serveLeastContent(fakes.hosts, fakes.urls);
  fs.writeFileSync(gameScript, JSON.stringify({ record: gameRecord, steps: [{ wait_for_file: release }] }));
});

after(async () => {
  fs.writeFileSync(release, '');  // stand-ins still waiting end
  for (const session of sessions) await session.stop();
  await fakes?.close();
  if (!process.env.KV_E2E_KEEP) fs.rmSync(work, { recursive: true, force: true });
});

// A launcher of its own (own data and temporary folders), signed in, its Play pressed; resolves
// once `startedFile` has been written by the stand-in, with the stand-in's pid.
async function launchUntil(startedFile) {
  const tmp = fs.mkdtempSync(path.join(work, 'tmp-'));
  const session = await startLauncher({ binary: e2eLauncherBinary(), env: { ...fakes.env, TMPDIR: tmp } });
  sessions.push(session);
  session.tmp = tmp;
  session.privateTmp = path.join(tmp, `kelvaron-${process.getuid()}`);
  session.java = path.join(session.dataDir, 'community.kelvaron.launcher', 'game', 'runtime', 'jre21', 'bin', 'java');
  await session.invoke('auth_login', { nick: ACCOUNT.nick, password: PASSWORD });
  await session.invoke('store_set_settings', { patch: { jvmArgs: `-Dkv.fake.script=${gameScript}` } });
  fs.rmSync(startedFile, { force: true });
  assert.deepEqual(await session.invoke('game_launch'), { ok: true });
  await waitFor('the stand-in to start', () => fs.existsSync(startedFile), {
    timeoutMs: 120000,
    alive: () => assert.equal(session.exited(), false, session.output()),
  });
  const [pid] = await waitFor('its process', () => {
    const pids = processesRunning(session.java);
    return pids.length === 1 && pids;
  });
  return { session, pid };
}

// A process is over once it is gone or a zombie nobody reaps (a container's first process may
// not).
const over = (pid) => {
  try {
    return /^\d+ \(.*\) [ZX]/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return true;
  }
};
const parentOf = (pid) => Number(/^PPid:\s+(\d+)$/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

const leftovers = (folder) =>
  fs.existsSync(folder) ? fs.readdirSync(folder, { recursive: true }).filter((name) => path.basename(name).startsWith('.kv.tmp-')) : [];

it('ends the loader installer with a killed launcher', async () => {
  const { session, pid } = await launchUntil(installerRecord);
  assert.equal(parentOf(pid), session.pid);
  process.kill(session.pid, 'SIGKILL');
  await waitFor('the launcher to end', () => session.exited(), { timeoutMs: 30000 });
  await waitFor('the installer to end with it', () => over(pid), { timeoutMs: 30000 });
});

it('ends cleanly on SIGTERM while the installer runs: the installer ends, nothing temporary stays', async () => {
  const { session, pid } = await launchUntil(installerRecord);
  process.kill(session.pid, 'SIGTERM');
  await waitFor('the launcher to end', () => session.exited(), { timeoutMs: 30000 });
  assert.equal(session.exitCode(), 0, `not a clean end (killed by the signal?):\n${session.output()}`);
  assert.ok(over(pid), 'the installer outlived the launcher');
  assert.deepEqual(leftovers(session.privateTmp), []);
  assert.deepEqual(leftovers(session.dataDir), []);
});

it('keeps the game running past SIGTERM and SIGKILL, its argument file gone once it was read', async () => {
  content.finishInstalls();
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    const { session, pid } = await launchUntil(gameRecord);
    const argFile = JSON.parse(fs.readFileSync(gameRecord, 'utf8')).raw_args.find((arg) => arg.startsWith('@')).slice(1);
    assert.ok(argFile.startsWith(session.privateTmp), argFile);
    // The game has read it (its record comes after) and still runs.
    await waitFor('the argument file to go', () => !fs.existsSync(argFile), { timeoutMs: 30000 });
    assert.equal(over(pid), false);
    process.kill(session.pid, signal);
    await waitFor('the launcher to end', () => session.exited(), { timeoutMs: 30000 });
    if (signal === 'SIGTERM') assert.equal(session.exitCode(), 0, `not a clean end (killed by the signal?):\n${session.output()}`);
    assert.equal(over(pid), false, `the game ended with the launcher (${signal})`);
    process.kill(pid, 'SIGKILL');  // the test's own clean-up: the game would wait for ever
  }
});
