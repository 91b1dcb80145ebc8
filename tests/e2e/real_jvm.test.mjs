// Play starts a real JVM: the system's Java 17 packed as the Linux runtime archive and served by
// the runtime host's fake; a stand-in loader installer and a stand-in game (compiled from
// tests/e2e/jvm) run on it. The stand-in game writes down what the JVM handed it — the token's
// system property, the class path, the module path, the natives folder, its arguments — and the
// test compares that with what the launcher was meant to build. What is tested is the archive,
// the command line and the start; the game's own Java version (21) is not.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { jsonReply, sha1, startEndpointFakes, startFakeHost, zipArchive } from './fake_hosts.mjs';
import { e2eLauncherBinary, startLauncher, waitFor } from './harness.mjs';

const required = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must be set (ctest sets it)`);
  return value;
};
const launcherBinary = e2eLauncherBinary();
const javaHome = required('KV_JAVA_HOME');
const classes = required('KV_JVM_CLASSES');
// The fakes of the outside hosts, on ports chosen when the test starts, by the names used here.
const HOST_NAMES = { AUTH: 'auth', CDN: 'cdn', MOJANG_META: 'meta', MOJANG_PISTON: 'piston', ASSETS: 'assets', RUNTIME: 'runtime', LOADER_REPO: 'maven' };
let endpoints;
let hostUrls;

const LOADER = '21.1.251';
const VERSION_ID = `neoforge-${LOADER}`;
const RUNTIME_PATH = '/v3/binary/latest/21/ga/linux/x64/jre/hotspot/normal/eclipse';
const RUNTIME_FILE = '/adoptium/OpenJDK-jre_x64_linux_hotspot.tar.gz';
const TOKEN = `kv-${crypto.randomBytes(16).toString('hex')}`;
const ACCOUNT = { nick: 'Alex', uuid: '1b2c3d4e-0000-4000-8000-00000000abcd' };
const PASSWORD = 'pw of the real jvm test';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-real-jvm-'));
const launcherTmp = path.join(work, 'tmp');
const record = path.join(work, 'game-record.json');
const nativesTmp = path.join(launcherTmp, `kelvaron-${process.getuid()}`, `kelvaron-natives-${VERSION_ID}`);

// ----- content -----

const classFile = (name) => fs.readFileSync(path.join(classes, 'kelvaron', 'standin', `${name}.class`));
const jar = (entries) => zipArchive(Object.entries(entries).map(([name, data]) => ({ name, data: Buffer.from(data) })));
const manifest = (lines) => `Manifest-Version: 1.0\r\n${lines.map((line) => `${line}\r\n`).join('')}\r\n`;

const GAME_LIB = 'kelvaron/standin/game/1.0/game-1.0.jar';
const LWJGL = 'org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar';
const LWJGL_LINUX = 'org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar';
const LINUX_ONLY = 'io/netty/netty-transport-native-epoll/4.1.97.Final/netty-transport-native-epoll-4.1.97.Final-linux-x86_64.jar';
const WINDOWS_ONLY = 'org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar';
const MOD_A = 'kv/mod-a/1.0/mod-a-1.0.jar';
const MOD_B = 'kv/mod-b/1.0/mod-b-1.0.jar';

const files = new Map();  // the file host: "GET <path>" → bytes
const served = (urlPath, bytes) => {
  files.set(`GET ${urlPath}`, bytes);
  return `${fileHost.url}${urlPath}`;
};
const library = (libPath, bytes, serve = true) => ({
  path: libPath, sha1: sha1(bytes), size: bytes.length,
  url: serve ? served(`/maven/${libPath}`, bytes) : `${fileHost.url}/maven/${libPath}`,
});

let fileHost;
let vanillaText;
let neoforgeText;
let clientJar;
const fakes = [];
const requests = [];
let session;
let game;

function documents() {
  const assetIndexText = JSON.stringify({ objects: {} });
  const assetIndexUrlPath = `/v1/packages/${sha1(assetIndexText)}/17.json`;
  clientJar = jar({ 'kelvaron/standin/Client.class': classFile('Client') });
  const vanilla = {
    id: '1.21.1',
    type: 'release',
    mainClass: 'net.minecraft.client.main.Main',
    assets: '17',
    assetIndex: { id: '17', sha1: sha1(assetIndexText), size: assetIndexText.length, totalSize: 0, url: `${hostUrls.MOJANG_PISTON}${assetIndexUrlPath}` },
    downloads: { client: { sha1: sha1(clientJar), size: clientJar.length, url: served('/objects/client.jar', clientJar) } },
    arguments: {
      game: ['--username', '${auth_player_name}', '--version', '${version_name}', '--gameDir', '${game_directory}',
        '--assetsDir', '${assets_root}', '--assetIndex', '${assets_index_name}', '--uuid', '${auth_uuid}',
        '--accessToken', '${auth_access_token}'],
      // As in the real document: a Windows-only and a 32-bit-only option, then the common ones.
      jvm: [
        { rules: [{ action: 'allow', os: { name: 'windows' } }], value: '-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump' },
        { rules: [{ action: 'allow', os: { arch: 'x86' } }], value: '-Xss1M' },
        '-Djava.library.path=${natives_directory}', '-Dminecraft.launcher.brand=${launcher_name}', '-cp', '${classpath}',
      ],
    },
    libraries: [
      { name: 'kelvaron:game:1.0', downloads: { artifact: library(GAME_LIB, jar({ 'kelvaron/standin/Game.class': classFile('Game') })) } },
      { name: 'org.lwjgl:lwjgl:3.3.3', downloads: { artifact: library(LWJGL, jar({ 'org/lwjgl/Version.txt': '3.3.3' })) } },
      // The natives as older documents name them: a classifier per system.
      {
        name: 'org.lwjgl:lwjgl-natives:3.3.3',
        downloads: {
          classifiers: {
            'natives-linux': library(LWJGL_LINUX, jar({ 'liblwjgl.so': 'ELF lwjgl', 'META-INF/MANIFEST.MF': manifest([]) })),
            'natives-windows': library(WINDOWS_ONLY, jar({ 'lwjgl.dll': 'MZ' }), false),
          },
        },
      },
      { name: 'io.netty:epoll:linux', rules: [{ action: 'allow', os: { name: 'linux' } }], downloads: { artifact: library(LINUX_ONLY, jar({ 'epoll.txt': 'linux' })) } },
      { name: 'org.lwjgl:lwjgl:3.3.3:natives-windows', rules: [{ action: 'allow', os: { name: 'windows' } }], downloads: { artifact: library(WINDOWS_ONLY, jar({ 'lwjgl.dll': 'MZ' }), false) } },
    ],
  };
  const neoforge = {
    id: VERSION_ID,
    inheritsFrom: '1.21.1',
    type: 'release',
    mainClass: 'kelvaron.standin.Game',
    arguments: {
      game: ['--launchTarget', 'forgeclient'],
      jvm: ['-DlibraryDirectory=${library_directory}',
        '-p', `\${library_directory}/${MOD_A}\${classpath_separator}\${library_directory}/${MOD_B}`,
        '--add-modules', 'ALL-MODULE-PATH'],
    },
    libraries: [
      { name: 'kv:mod-a:1.0', downloads: { artifact: library(MOD_A, jar({ 'META-INF/MANIFEST.MF': manifest(['Automatic-Module-Name: kv.mod.a']) })) } },
      { name: 'kv:mod-b:1.0', downloads: { artifact: library(MOD_B, jar({ 'META-INF/MANIFEST.MF': manifest(['Automatic-Module-Name: kv.mod.b']) })) } },
    ],
  };
  vanillaText = JSON.stringify(vanilla, null, 2);
  neoforgeText = JSON.stringify(neoforge, null, 2);
  const versionManifest = {
    latest: { release: '1.21.1' },
    versions: [{ id: '1.21.1', type: 'release', url: `${hostUrls.MOJANG_PISTON}/v1/packages/${sha1(vanillaText)}/1.21.1.json`, sha1: sha1(vanillaText) }],
  };
  return { assetIndexText, assetIndexUrlPath, versionManifest };
}

// The installer jar: runnable, carrying the loader's version document to write.
const installerJar = () => jar({
  'META-INF/MANIFEST.MF': manifest(['Main-Class: kelvaron.standin.Installer']),
  'kelvaron/standin/Installer.class': classFile('Installer'),
  'install/id': VERSION_ID,
  'install/version.json': neoforgeText,
});

// The system's Java 17 as a Linux runtime archive: one top folder, links resolved.
function runtimeArchive() {
  const archive = path.join(work, 'runtime.tar.gz');
  execFileSync('tar', ['-C', javaHome, '--dereference', '-I', 'gzip -1', '--exclude=src.zip', '--exclude=ct.sym',
    '--exclude=libatk-wrapper.so', '--transform', 's,^\\./,jdk-17-jre/,', '-cf', archive,
    './bin/java', './lib', './conf', './release']);
  return fs.readFileSync(archive);
}

before(async () => {
  fs.mkdirSync(launcherTmp);
  endpoints = await startEndpointFakes({ requests });
  fakes.push(endpoints);
  hostUrls = Object.fromEntries(Object.entries(HOST_NAMES).map(([host, name]) => [host, endpoints.urls[name]]));
  fileHost = await startFakeHost('files', { routes: files, requests });
  fakes.push(fileHost);
  const { assetIndexText, assetIndexUrlPath, versionManifest } = documents();
  files.set(`GET ${RUNTIME_FILE}`, runtimeArchive());

  const known = (body) => body.token === TOKEN;
  const account = (reply) => (request, body) => reply(JSON.parse(body.toString('utf8')));
  const routes = {
    AUTH: [
      ['POST /api/auth/login', account((body) => jsonReply(body.password === PASSWORD ? { ok: true, token: TOKEN, ...ACCOUNT } : { ok: false, error: 'no' }))],
      ['POST /api/auth/validate', account((body) => jsonReply(known(body) ? { ok: true, ...ACCOUNT } : { ok: false }, known(body) ? 200 : 401))],
      ['POST /api/auth/launch', account((body) => jsonReply(known(body) ? { ok: true, ...ACCOUNT } : { ok: false }))],
    ],
    CDN: [
      ['GET /modpack/mods.json', jsonReply({ files: [], sizes: {} })],
      ['GET /modpack/configs.json', jsonReply({ paths: [], hashes: {} })],
    ],
    MOJANG_META: [
      ['GET /mc/game/version_manifest_v2.json', jsonReply(versionManifest)],
      [`GET ${assetIndexUrlPath}`, assetIndexText],
    ],
    MOJANG_PISTON: [[`GET /v1/packages/${sha1(vanillaText)}/1.21.1.json`, vanillaText]],
    ASSETS: [],
    RUNTIME: [[`GET ${RUNTIME_PATH}`, { status: 307, location: `${fileHost.url}${RUNTIME_FILE}` }]],
    LOADER_REPO: [[`GET /releases/net/neoforged/neoforge/${LOADER}/neoforge-${LOADER}-installer.jar`, installerJar()]],
  };
  for (const [host, hostRoutes] of Object.entries(routes)) {
    for (const [route, reply] of hostRoutes) endpoints.hosts[HOST_NAMES[host]].routes.set(route, reply);
  }

  session = await startLauncher({ binary: launcherBinary, env: { ...endpoints.env, TMPDIR: launcherTmp } });
  game = path.join(session.dataDir, 'community.kelvaron.launcher', 'game');
  await session.page.evaluate(async () => {
    window.__events = [];
    for (const name of ['game:state', 'game:exit', 'game:error', 'game:log']) {
      await window.__KELVARON__.listen(name, ({ event, payload }) => window.__events.push([event, payload]));
    }
  });
});

after(async () => {
  await session?.stop();
  await Promise.all(fakes.map((fake) => fake.close()));
  if (!process.env.KV_E2E_KEEP) fs.rmSync(work, { recursive: true, force: true });
});

it('downloads the Linux runtime, installs the loader on it and starts the game on a real JVM', async () => {
  await session.invoke('auth_login', { nick: ACCOUNT.nick, password: PASSWORD });
  await session.invoke('store_set_settings', { patch: { jvmArgs: `-Dkv.record=${record}`, resolutionW: 1280, resolutionH: 720, fullscreen: false } });
  assert.deepEqual(await session.invoke('game_launch'), { ok: true });
  const events = await waitFor('the game to end', async () => {
    const seen = await session.page.evaluate(() => window.__events.slice());
    return seen.some(([name]) => name === 'game:exit' || name === 'game:error') && seen;
  }, { timeoutMs: 240000 });
  const named = (name) => events.filter(([event]) => event === name).map(([, payload]) => payload);
  assert.deepEqual(named('game:error'), [], fs.existsSync(path.join(game, 'launch.log')) ? fs.readFileSync(path.join(game, 'launch.log'), 'utf8') : '');
  assert.deepEqual(named('game:exit'), [0]);

  // The runtime: the archive's top folder became jre21, its java executable, nothing left over.
  const java = path.join(game, 'runtime', 'jre21', 'bin', 'java');
  assert.ok(fs.statSync(java).mode & 0o100);
  assert.match(fs.readFileSync(path.join(game, 'runtime', 'jre21', 'release'), 'utf8'), /JAVA_VERSION="17/);
  assert.deepEqual(fs.readdirSync(path.join(game, 'runtime')), ['jre21']);
  assert.ok(requests.includes(`runtime GET ${RUNTIME_PATH}`));
  assert.ok(!requests.some((request) => request.includes('natives-windows')), 'a Windows library was fetched');

  // What the JVM handed the game.
  const run = JSON.parse(fs.readFileSync(record, 'utf8'));
  const libraries = path.join(game, 'libraries');
  const instance = path.join(game, 'instances', VERSION_ID);
  const clientJarPath = path.join(game, 'versions', VERSION_ID, `${VERSION_ID}.jar`);
  assert.match(run.javaVersion, /^17\./);
  assert.equal(run.token, TOKEN);
  assert.deepEqual(run.classPath.split(':'), [GAME_LIB, LWJGL, LINUX_ONLY, MOD_A, MOD_B].map((lib) => path.join(libraries, lib)).concat(clientJarPath));
  assert.equal(run.client, `loaded from ${clientJarPath}`);
  assert.equal(run.modulePath, [MOD_A, MOD_B].map((lib) => path.join(libraries, lib)).join(':'));
  assert.deepEqual(run.modules, ['kv.mod.a', 'kv.mod.b']);
  assert.equal(run.libraryPath, nativesTmp);
  assert.deepEqual(run.natives, ['liblwjgl.so']);
  assert.equal(run.cwd, instance);
  assert.deepEqual(run.args, [
    '--username', ACCOUNT.nick, '--version', VERSION_ID, '--gameDir', instance, '--assetsDir', path.join(game, 'assets'),
    '--assetIndex', '17', '--uuid', ACCOUNT.uuid, '--accessToken', '0', '--launchTarget', 'forgeclient',
    '--width', '1280', '--height', '720',
  ]);

  // The loader installer ran on the same runtime; the logs carry no token.
  const launchLog = fs.readFileSync(path.join(game, 'launch.log'), 'utf8');
  assert.match(launchLog, /installer stdout \(tail\): Installer ran on Java 17\.[^\n]* with max heap \d+ MB/);
  assert.ok(!launchLog.includes(TOKEN), 'launch.log holds the token');
  const argsLine = launchLog.split('\n').find((line) => line.startsWith('--- ARGS: '));
  assert.ok(argsLine.startsWith(`--- ARGS: ["${java}"`), argsLine);
  assert.ok(!argsLine.includes('HeapDumpPath') && !argsLine.includes('-Xss1M'), argsLine);
  const output = fs.readFileSync(path.join(instance, 'output.log'), 'utf8');
  assert.match(output, /^Stand-in game ran on Java 17\./m);
  assert.ok(named('game:log').some((line) => line.startsWith('Stand-in game ran on Java 17.')));
});
