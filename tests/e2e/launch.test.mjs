// The whole road of a Play request through the page of the real launcher: sign-in, then
// `game_launch` against loopback fakes of every outside host — the account API, the community
// CDN, both version-metadata hosts, the asset host, the runtime archive host (which redirects to
// a file host, as the real one does) and the loader repository. fake_java stands in for the
// runtime (inside the runtime archive), for the loader installer and for the game.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { jsonReply, sha1, startEndpointFakes, startFakeHost, tarGzArchive, zipArchive } from './fake_hosts.mjs';
import { e2eLauncherBinary, requestWindowClose, startLauncher, waitFor, windowGeometry } from './harness.mjs';
import { clickButton, picture, waitForText } from './page_view.mjs';

const required = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must be set (ctest sets it)`);
  return value;
};
const launcherBinary = e2eLauncherBinary();
const fakeJava = fs.readFileSync(required('KV_FAKE_JAVA'));
// The addresses of the fakes of the outside hosts, on ports chosen when the test starts.
let hostUrls;

const LOADER = '21.1.251';
// The Linux x64 runtime, as the runtime host redirects to it.
const RUNTIME_PATH = '/v3/binary/latest/21/ga/linux/x64/jre/hotspot/normal/eclipse';
const RUNTIME_FILE = '/adoptium/OpenJDK21U-jre_x64_linux_hotspot_21.0.5_11.tar.gz';
const VERSION_ID = `neoforge-${LOADER}`;
const STAGES = ['Запуск', 'Java', 'java', 'NeoForge', 'Клиент', 'Библиотеки', 'Ресурсы', 'Модпак', 'Моды', 'Конфиги'];
const EVENTS = ['game:progress', 'game:state', 'game:log', 'game:exit', 'game:error'];
const IDLE = { running: false, stage: '', file: null, done: 0, total: 0, speed: 0 };

const TOKEN = `kv-${crypto.randomBytes(16).toString('hex')}`;
const ACCOUNT = { nick: 'Steve', uuid: '5f1c7a52-1b33-4c5e-9f2d-7a0b3c4d5e6f' };
const LAUNCH_UUID = '069a79f4-44e9-4726-a5be-fca90e38aaf5';  // the launch reply's, not the account's
const PASSWORD = 'correct horse battery';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-launch-e2e-'));
const launcherTmp = path.join(work, 'tmp');  // the launcher's TMPDIR: natives and argument files
const gameScriptFile = path.join(work, 'game-script.json');
const gameRecord = path.join(work, 'game-run.json');
const installerRecord = path.join(work, 'installer-run.json');
const releaseGame = path.join(work, 'release-game');
const privateTmp = path.join(launcherTmp, `kelvaron-${process.getuid()}`);
const nativesTmp = path.join(privateTmp, `kelvaron-natives-${VERSION_ID}`);

const requests = [];  // "<host> <METHOD> <path>" in arrival order
const accountCalls = [];
const fakes = {};
let session;
let game;  // the game folder

// ----- content of the fakes -----

const jar = (entries) => zipArchive(Object.entries(entries).map(([name, text]) => ({ name, data: Buffer.from(text) })));
const artifact = (libPath, bytes, url) => ({ path: libPath, sha1: sha1(bytes), size: bytes.length, url });

const clientJar = jar({ 'net/minecraft/client/main/Main.class': 'client main' });
const LIB_A = 'com/example/lib-a/1.0/lib-a-1.0.jar';
const libA = jar({ 'com/example/a/A.class': 'library a' });
const LWJGL = 'org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar';
const lwjgl = jar({ 'org/lwjgl/Version.class': 'lwjgl' });
const LWJGL_NATIVES = 'org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2-natives-linux.jar';
const lwjglNatives = jar({ 'META-INF/MANIFEST.MF': 'Manifest-Version: 1.0\n', 'liblwjgl.so': 'ELF lwjgl native library' });
const FML = 'net/neoforged/fancymodloader/loader/4.0.24/loader-4.0.24.jar';
const fml = jar({ 'net/neoforged/fml/loading/FMLLoader.class': 'fml' });
// The library the installer makes itself (fake_java writes an empty ZIP); it has no download.
const INSTALLED = `net/neoforged/neoforge/${LOADER}/neoforge-${LOADER}-client.jar`;
const installedLibrary = Buffer.concat([Buffer.from('PK\x05\x06'), Buffer.alloc(18)]);

const assetObjects = {
  'pack.mcmeta': Buffer.from('{"pack":{"pack_format":34}}'),
  'minecraft/lang/ru_ru.json': Buffer.from('{"menu.singleplayer":"Одиночная игра"}'),
  'icons/icon_16x16.png': Buffer.from('png of 16 pixels'),
};
const hashOf = (name) => sha1(assetObjects[name]);
// Served with its members out of order; stored sorted by name.
const assetIndex = {
  objects: Object.fromEntries(
    Object.entries(assetObjects).map(([name, bytes]) => [name, { size: bytes.length, hash: sha1(bytes) }]),
  ),
};
const sortedKeys = (value) =>
  value && typeof value === 'object' && !Array.isArray(value)
    ? Object.fromEntries(Object.keys(value).sort().map((key) => [key, sortedKeys(value[key])]))
    : value;

const mods = { 'kelvaron-core-1.0.jar': Buffer.from('kelvaron core mod'), 'create-6.0.0.jar': Buffer.from('create mod') };
const configs = { 'kelvaron/client.toml': Buffer.from('[ui]\nscale = 2\n'), 'create-client.toml': Buffer.from('[client]\n') };

function versionContent(filesUrl, files) {
  const onFiles = (urlPath, bytes) => {
    files.set(`GET ${urlPath}`, bytes);
    return `${filesUrl}${urlPath}`;
  };
  const library = (libPath, bytes) => artifact(libPath, bytes, onFiles(`/maven/${libPath}`, bytes));
  const assetIndexText = JSON.stringify(assetIndex);

  const vanilla = {
    arguments: {
      game: [
        '--username', '${auth_player_name}', '--version', '${version_name}', '--gameDir', '${game_directory}',
        '--assetsDir', '${assets_root}', '--assetIndex', '${assets_index_name}', '--uuid', '${auth_uuid}',
        '--accessToken', '${auth_access_token}', '--userType', '${user_type}', '--versionType', '${version_type}',
        { rules: [{ action: 'allow', features: { is_demo_user: true } }], value: '--demo' },
      ],
      jvm: [
        { rules: [{ action: 'allow', os: { name: 'osx' } }], value: ['-XstartOnFirstThread'] },
        {
          rules: [{ action: 'allow', os: { name: 'windows' } }],
          value: '-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump',
        },
        '-Djava.library.path=${natives_directory}',
        '-Dminecraft.launcher.brand=${launcher_name}',
        '-cp',
        '${classpath}',
      ],
    },
    // Named on the newer metadata host; fetched from the older one.
    assetIndex: {
      id: '17', sha1: sha1(assetIndexText), size: assetIndexText.length, totalSize: 64,
      url: `${hostUrls.piston}/v1/packages/${sha1(assetIndexText)}/17.json`,
    },
    assets: '17',
    downloads: {
      client: { sha1: sha1(clientJar), size: clientJar.length, url: onFiles(`/v1/objects/${sha1(clientJar)}/client.jar`, clientJar) },
    },
    id: '1.21.1',
    libraries: [
      { name: 'com.example:lib-a:1.0', downloads: { artifact: library(LIB_A, libA) } },
      {
        name: 'org.lwjgl:lwjgl:3.2.2',
        downloads: {
          artifact: library(LWJGL, lwjgl),
          classifiers: {
            // Not served: only this system's natives are fetched.
            'natives-windows': artifact('org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2-natives-windows.jar', lwjgl,
              `${filesUrl}/maven/org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2-natives-windows.jar`),
            'natives-linux': library(LWJGL_NATIVES, lwjglNatives),
          },
        },
      },
      {
        name: 'com.example:mac-only:1.0',
        rules: [{ action: 'allow', os: { name: 'osx' } }],
        downloads: { artifact: artifact('com/example/mac-only/1.0/mac-only-1.0.jar', lwjgl,
          `${filesUrl}/maven/com/example/mac-only/1.0/mac-only-1.0.jar`) },
      },
    ],
    mainClass: 'net.minecraft.client.main.Main',
    type: 'release',
  };
  const vanillaText = JSON.stringify(vanilla, null, 2);

  const neoforge = {
    id: VERSION_ID,
    time: '2024-10-25T14:50:07.227464839',
    type: 'release',
    mainClass: 'cpw.mods.bootstraplauncher.BootstrapLauncher',
    inheritsFrom: '1.21.1',
    arguments: {
      game: ['--fml.neoForgeVersion', LOADER, '--fml.fmlVersion', '4.0.24', '--fml.mcVersion', '1.21.1',
        '--fml.neoFormVersion', '20240808.144430', '--launchTarget', 'forgeclient'],
      jvm: ['-Djava.net.preferIPv6Addresses=system', '-DlibraryDirectory=${library_directory}'],
    },
    libraries: [
      { name: `net.neoforged:neoforge:${LOADER}:client`, downloads: { artifact: artifact(INSTALLED, installedLibrary, '') } },
      { name: 'net.neoforged.fancymodloader:loader:4.0.24', downloads: { artifact: library(FML, fml) } },
      // The parent lists it too: one download, one classpath entry, at the parent's place.
      { name: 'com.example:lib-a:1.0', downloads: { artifact: artifact(LIB_A, libA, `${filesUrl}/maven/${LIB_A}`) } },
    ],
  };
  const neoforgeText = JSON.stringify(neoforge, null, 2);

  const manifest = {
    latest: { release: '1.21.1', snapshot: '24w33a' },
    versions: [
      { id: '24w33a', type: 'snapshot', url: `${hostUrls.piston}/v1/packages/${'0'.repeat(40)}/24w33a.json` },
      { id: '1.21.1', type: 'release', url: `${hostUrls.piston}/v1/packages/${sha1(vanillaText)}/1.21.1.json`, sha1: sha1(vanillaText) },
    ],
  };
  return { vanilla, vanillaText, neoforgeText, manifest, assetIndexText };
}

// The installer as the loader repository serves it: a fake_java script that acts as the
// installer; `writesDocument` false makes one that leaves the version document out.
const installerScript = (documentFile, writesDocument) =>
  JSON.stringify({
    record: installerRecord,
    steps: [
      { stdout: 'JVM info: Eclipse Adoptium - 21.0.5 - 21.0.5+11-LTS\nExtracting json\n' },
      { install_client: { document: documentFile, folder: writesDocument ? VERSION_ID : '', library: INSTALLED } },
      { stdout: 'Successfully installed client into launcher.\n' },
    ],
  });

// The game: its output (the token among it, as a mod might print it), then it waits for the test.
function writeGameScript({ exit, wait }) {
  const steps = [
    { stdout: '[main/INFO] [cpw.mods.modlauncher.Launcher/MODLAUNCHER]: ModLauncher running\n' },
    { stdout_property: 'kelvaron.auth.token' },
    { stdout: 'Setting user: Steve\r\n \t \n' },
    { stderr: 'Unable to load the native library\n' },
  ];
  if (wait) steps.push({ wait_for_file: releaseGame });
  steps.push({ stdout: 'Stopping!\n' });
  fs.writeFileSync(gameScriptFile, JSON.stringify({ record: gameRecord, steps, exit }));
}

// ----- observing the launcher -----

// Requests that arrive while `action` runs.
async function requestsDuring(action) {
  const from = requests.length;
  await action();
  return requests.slice(from).sort();
}

const takeEvents = () => session.page.evaluate(() => window.__events.splice(0));
const eventsSoFar = () => session.page.evaluate(() => window.__events.slice());
const isEnd = ([name]) => name === 'game:exit' || name === 'game:error';
// A run is over once its exit is reported and the last line of each of its streams has arrived
// (the exit watch does not wait for the output readers).
const LAST_LINES = ['Stopping!', 'Unable to load the native library'];
const runOver = (events) =>
  events.some(([name]) => name === 'game:error') ||
  (events.some(isEnd) && LAST_LINES.every((line) => events.some(([name, payload]) => name === 'game:log' && payload === line)));

// Presses Play and follows the launch as the page does: `game_progress` every 500 ms and the
// game events, until the run is over. `whileRunning` runs once the game has started.
async function launch({ whileRunning = async () => {} } = {}) {
  await takeEvents();
  fs.rmSync(gameRecord, { force: true });
  const polled = [];
  let polling = true;
  const poller = (async () => {
    while (polling) {
      polled.push(await session.invoke('game_progress'));
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  })();
  try {
    assert.deepEqual(await session.invoke('game_launch'), { ok: true });
    const ended = async () => (await eventsSoFar()).some(isEnd);
    await waitFor('the game to start', async () => (await ended()) || fs.existsSync(gameRecord), { timeoutMs: 90000 });
    if (!(await ended())) await whileRunning();
    await waitFor('the game\'s run to be over', async () => runOver(await eventsSoFar()), { timeoutMs: 30000 });
  } finally {
    polling = false;
    await poller;
  }
  return { events: await takeEvents(), polled };
}

const named = (events, name) => events.filter(([event]) => event === name).map(([, payload]) => payload);
const read = (...parts) => fs.readFileSync(path.join(game, ...parts));
const readText = (...parts) => fs.readFileSync(path.join(game, ...parts), 'utf8');
const exists = (...parts) => fs.existsSync(path.join(game, ...parts));

// The lines "launch.log" got from the last header on, each without its time stamp.
function lastLaunchLog() {
  const text = readText('launch.log');
  const section = text.slice(text.lastIndexOf('=== '));
  return section.split('\n').filter(Boolean).map((line) => line.replace(/^\d+ /, ''));
}

const versionFetches = (content) => [
  `files GET /maven/${LIB_A}`,
  `files GET /maven/${LWJGL}`,
  `files GET /maven/${LWJGL_NATIVES}`,
  `files GET /maven/${FML}`,
  `files GET /v1/objects/${sha1(clientJar)}/client.jar`,
  `meta GET /v1/packages/${content.vanilla.assetIndex.sha1}/17.json`,
  ...Object.keys(assetObjects).map((name) => `assets GET /${hashOf(name).slice(0, 2)}/${hashOf(name)}`),
];
const accountRequests = ['auth POST /api/auth/launch', 'auth POST /api/auth/validate'];
const modpackLists = ['cdn GET /modpack/configs.json', 'cdn GET /modpack/mods.json', 'cdn GET /modpack/mods.json'];

let content;
let neoforgeFile;

before(async () => {
  fs.mkdirSync(launcherTmp);
  const endpoints = await startEndpointFakes({ requests });
  Object.assign(fakes, endpoints.hosts);
  hostUrls = endpoints.urls;
  const files = new Map();
  fakes.files = await startFakeHost('files', { routes: files, requests });  // the file hosts of the documents
  content = versionContent(fakes.files.url, files);
  neoforgeFile = path.join(work, 'neoforge-document.json');
  fs.writeFileSync(neoforgeFile, content.neoforgeText);
  assert.ok(content.neoforgeText.length > 1000, 'the loader document must be long enough for the CDN copy');

  files.set(`GET ${RUNTIME_FILE}`, tarGzArchive([
    { name: 'jdk-21.0.5+11-jre/' },
    { name: 'jdk-21.0.5+11-jre/bin/' },
    { name: 'jdk-21.0.5+11-jre/bin/java', data: fakeJava, mode: 0o755 },
    { name: 'jdk-21.0.5+11-jre/release', data: Buffer.from('JAVA_VERSION="21.0.5"\n') },
  ]));

  const account = (reply) => (request, body) => {
    const parsed = JSON.parse(body.toString('utf8'));
    accountCalls.push({ path: request.url, type: request.headers['content-type'], body: parsed });
    return reply(parsed);
  };
  const known = (body) => body.token === TOKEN;
  const hostRoutes = {
    auth: [
      ['POST /api/auth/login', account((body) => (body.nick === ACCOUNT.nick && body.password === PASSWORD
        ? jsonReply({ ok: true, token: TOKEN, ...ACCOUNT })
        : jsonReply({ ok: false, error: 'Неверный ник или пароль.' }, 401)))],
      ['POST /api/auth/validate', account((body) => jsonReply(known(body) ? { ok: true, ...ACCOUNT } : { ok: false }, known(body) ? 200 : 401))],
      ['POST /api/auth/launch', account((body) => jsonReply(known(body) ? { ok: true, nick: ACCOUNT.nick, uuid: LAUNCH_UUID } : { ok: false }))],
    ],
    cdn: [
      [`GET /launcher/${VERSION_ID}.json`, content.neoforgeText],
      ['GET /modpack/mods.json', jsonReply({
        files: Object.keys(mods),
        sizes: Object.fromEntries(Object.entries(mods).map(([name, bytes]) => [name, bytes.length])),
      })],
      ...Object.entries(mods).map(([name, bytes]) => [`GET /modpack/mods/${name}`, bytes]),
      ['GET /modpack/configs.json', jsonReply({
        paths: Object.keys(configs),
        hashes: Object.fromEntries(Object.entries(configs).map(([name, bytes]) => [name, sha1(bytes)])),
      })],
      ...Object.entries(configs).map(([name, bytes]) => [`GET /modpack/config/${name}`, bytes]),
    ],
    meta: [
      ['GET /mc/game/version_manifest_v2.json', jsonReply(content.manifest)],
      [`GET /v1/packages/${content.vanilla.assetIndex.sha1}/17.json`, content.assetIndexText],
    ],
    piston: [[`GET /v1/packages/${sha1(content.vanillaText)}/1.21.1.json`, content.vanillaText]],
    assets: Object.entries(assetObjects).map(([, bytes]) => [`GET /${sha1(bytes).slice(0, 2)}/${sha1(bytes)}`, bytes]),
    runtime: [[
      `GET ${RUNTIME_PATH}`,
      { status: 307, location: `${fakes.files.url}${RUNTIME_FILE}` },
    ]],
    maven: [[`GET /releases/net/neoforged/neoforge/${LOADER}/neoforge-${LOADER}-installer.jar`,
      installerScript(neoforgeFile, true)]],
  };
  for (const [name, routes] of Object.entries(hostRoutes)) {
    for (const [route, reply] of routes) fakes[name].routes.set(route, reply);
  }

  session = await startLauncher({ binary: launcherBinary, env: { ...endpoints.env, TMPDIR: launcherTmp } });
  game = path.join(session.dataDir, 'community.kelvaron.launcher', 'game');
  await session.page.evaluate(async (names) => {
    window.__events = [];
    for (const name of names) {
      await window.__KELVARON__.listen(name, ({ event, payload }) => window.__events.push([event, payload]));
    }
  }, EVENTS);
});

after(async () => {
  fs.writeFileSync(releaseGame, '');  // a game still waiting ends (it outlives the launcher)
  await session?.stop();
  await Promise.all(Object.values(fakes).map((fake) => fake.close()));
  if (!process.env.KV_E2E_KEEP) fs.rmSync(work, { recursive: true, force: true });
});

it('refuses Play before sign-in, then signs in through the account API', async () => {
  assert.deepEqual(await session.invoke('game_launch'), { ok: false, error: 'Сначала войдите в аккаунт Kelvaron.' });
  assert.deepEqual(await session.invoke('auth_login', { nick: ' Steve ', password: 'wrong' }), {
    ok: false,
    error: 'Неверный ник или пароль.',
  });
  assert.deepEqual(await session.invoke('auth_login', { nick: ' Steve ', password: PASSWORD }), {
    ok: true,
    auth: ACCOUNT, // the page never receives the token
  });
  assert.deepEqual(accountCalls.at(-1), {
    path: '/api/auth/login',
    type: 'application/json',
    body: { nick: 'Steve', password: PASSWORD },
  });
  const store = await session.invoke('store_get');
  assert.equal(store.settings.authUrl, hostUrls.auth);
  assert.equal(store.settings.nickname, 'Steve');
  const saved = fs.readFileSync(path.join(session.dataDir, 'community.kelvaron.launcher', 'launcher.json'), 'utf8');
  assert.ok(!saved.includes(TOKEN), 'launcher.json holds the token in the clear');
});

it('runs the first launch: runtime, loader, version, assets and modpack fetched, the game started', async () => {
  await session.invoke('store_set_settings', {
    patch: { memoryMb: 3072, jvmArgs: `  -Dkv.fake.script=${gameScriptFile}   -Dkv.e2e.marker=1 `, resolutionW: 1280, resolutionH: 720 },
  });
  writeGameScript({ exit: 7, wait: true });
  let seenRunning;
  const fetched = await requestsDuring(async () => {
    const { events, polled } = await launch({
      whileRunning: async () => {
        seenRunning = await waitFor('game_progress to report the running game', async () => {
          const progress = await session.invoke('game_progress');
          return progress.running && progress;
        });
        assert.deepEqual(await session.invoke('game_launch'), { ok: false, error: 'Игра уже запущена' });
        fs.writeFileSync(releaseGame, '');
      },
    });

    // Events: every stage in order, the running game, its output and its exit.
    assert.deepEqual(named(events, 'game:error'), []);
    const stages = named(events, 'game:progress').map((p) => p.stage).filter((s, i, all) => s !== all[i - 1]);
    assert.deepEqual(stages, ['Запуск', 'Java', 'java', 'Java', 'NeoForge', 'Клиент', 'Библиотеки', 'Ресурсы', 'Модпак', 'Моды', 'Конфиги']);
    assert.deepEqual(named(events, 'game:state'), ['running', 'idle']);
    assert.deepEqual(named(events, 'game:exit'), [7]);
    const order = events.map(([name, payload]) => `${name} ${JSON.stringify(payload)}`);
    assert.ok(order.indexOf('game:state "running"') < order.indexOf('game:state "idle"'));
    assert.ok(order.indexOf('game:state "idle"') < order.indexOf('game:exit 7'));
    assert.deepEqual(named(events, 'game:log').sort(), [
      '********',
      'Setting user: Steve',
      'Stopping!',
      'Unable to load the native library',
      '[main/INFO] [cpw.mods.modlauncher.Launcher/MODLAUNCHER]: ModLauncher running',
    ]);
    assert.ok(!JSON.stringify(events).includes(TOKEN), 'an event carries the token');

    // The page's poll: known stages while preparing, running with no stage, idle at the end.
    assert.deepEqual(seenRunning, { ...seenRunning, running: true, stage: '' });
    for (const progress of polled) assert.ok(progress.stage === '' || STAGES.includes(progress.stage), progress.stage);
    assert.deepEqual(await session.invoke('game_progress'), IDLE);
  });

  assert.deepEqual(fetched, [
    ...accountRequests,
    'cdn GET /modpack/config/create-client.toml',
    'cdn GET /modpack/config/kelvaron/client.toml',
    ...modpackLists,
    'cdn GET /modpack/mods/create-6.0.0.jar',
    'cdn GET /modpack/mods/kelvaron-core-1.0.jar',
    `files GET ${RUNTIME_FILE}`,
    ...versionFetches(content),
    `maven GET /releases/net/neoforged/neoforge/${LOADER}/neoforge-${LOADER}-installer.jar`,
    'meta GET /mc/game/version_manifest_v2.json',
    `piston GET /v1/packages/${sha1(content.vanillaText)}/1.21.1.json`,
    `runtime GET ${RUNTIME_PATH}`,
  ].sort());
});

it('leaves the runtime, the loader, the version, the assets and the modpack in the game folder', () => {
  // The runtime: the archive's top folder became jre21, its java executable; no leftovers.
  assert.ok(read('runtime', 'jre21', 'bin', 'java').equals(fakeJava));
  assert.ok(fs.statSync(path.join(game, 'runtime', 'jre21', 'bin', 'java')).mode & 0o100);
  assert.equal(readText('runtime', 'jre21', 'release'), 'JAVA_VERSION="21.0.5"\n');
  assert.deepEqual(fs.readdirSync(path.join(game, 'runtime')), ['jre21']);

  // The loader: the installer ran on that runtime with its arguments, from the game folder.
  const installer = JSON.parse(fs.readFileSync(installerRecord, 'utf8'));
  assert.deepEqual(installer.args, ['-Xmx2G', '-jar', path.join(game, 'neoforge-installer.jar'), '--installClient', game]);
  assert.equal(installer.cwd, game);
  assert.equal(readText('launcher_profiles.json'), '{"profiles":{},"settings":{"version":3}}');
  assert.equal(exists('neoforge-installer.jar'), false);
  assert.equal(readText('versions', VERSION_ID, `${VERSION_ID}.json`), content.neoforgeText);

  // The version: documents as served, libraries, the client under the loader's id, the natives.
  assert.equal(readText('versions', '1.21.1', '1.21.1.json'), content.vanillaText);
  assert.ok(read('versions', VERSION_ID, `${VERSION_ID}.jar`).equals(clientJar));
  for (const [libPath, bytes] of [[LIB_A, libA], [LWJGL, lwjgl], [FML, fml], [INSTALLED, installedLibrary]]) {
    assert.ok(read('libraries', libPath).equals(bytes), libPath);
  }
  assert.equal(exists('libraries', 'com', 'example', 'mac-only'), false);
  assert.ok(read('versions', VERSION_ID, 'natives', path.basename(LWJGL_NATIVES)).equals(lwjglNatives));
  assert.equal(readText('versions', VERSION_ID, 'natives', 'liblwjgl.so'), 'ELF lwjgl native library');

  // The assets: the index stored sorted, each object under its hash and under its name.
  assert.equal(readText('assets', 'indexes', '17.json'), JSON.stringify(sortedKeys(assetIndex)));
  for (const [name, bytes] of Object.entries(assetObjects)) {
    assert.ok(read('assets', 'objects', hashOf(name).slice(0, 2), hashOf(name)).equals(bytes), name);
    assert.ok(read('assets', 'virtual', 'legacy', name).equals(bytes), name);
  }

  // The modpack in the instance folder.
  for (const [name, bytes] of Object.entries(mods)) assert.ok(read('instances', VERSION_ID, 'mods', name).equals(bytes), name);
  for (const [name, bytes] of Object.entries(configs)) {
    assert.ok(read('instances', VERSION_ID, 'config', ...name.split('/')).equals(bytes), name);
  }
});

it('started the game with the complete command line, the token reaching only the game', () => {
  const libraries = path.join(game, 'libraries');
  const instance = path.join(game, 'instances', VERSION_ID);
  const classpath = [LIB_A, LWJGL, INSTALLED, FML]
    .map((libPath) => path.join(libraries, libPath))
    .concat(path.join(game, 'versions', VERSION_ID, `${VERSION_ID}.jar`))
    .join(':');
  const run = JSON.parse(fs.readFileSync(gameRecord, 'utf8'));
  assert.deepEqual(run.args, [
    '-Xmx3072M', '-Xms1024M', '-Dfile.encoding=UTF-8', '-Dstdout.encoding=UTF-8', '-Dstderr.encoding=UTF-8',
    `-Djava.library.path=${nativesTmp}`, '-Dminecraft.launcher.brand=KelvaronLauncher',
    '-Dminecraft.launcher.version=1.0.0', `-Dkelvaron.auth.token=${TOKEN}`,
    `-Dkv.fake.script=${gameScriptFile}`, '-Dkv.e2e.marker=1',
    `-Djava.library.path=${nativesTmp}`, '-Dminecraft.launcher.brand=KelvaronLauncher', '-cp', classpath,
    '-Djava.net.preferIPv6Addresses=system', `-DlibraryDirectory=${libraries}`,
    'cpw.mods.bootstraplauncher.BootstrapLauncher',
    '--username', 'Steve', '--version', VERSION_ID, '--gameDir', instance, '--assetsDir', path.join(game, 'assets'),
    '--assetIndex', '17', '--uuid', LAUNCH_UUID, '--accessToken', '0', '--userType', 'legacy', '--versionType', 'release',
    '--fml.neoForgeVersion', LOADER, '--fml.fmlVersion', '4.0.24', '--fml.mcVersion', '1.21.1',
    '--fml.neoFormVersion', '20240808.144430', '--launchTarget', 'forgeclient',
    '--width', '1280', '--height', '720',
  ]);
  assert.equal(run.cwd, instance);
  // The token went through an argument file, gone once the game ended.
  assert.ok(!run.raw_args.join(' ').includes(TOKEN), 'the token is on the command line');
  const argFile = run.raw_args.find((arg) => arg.startsWith('@'));
  assert.ok(argFile?.startsWith(`@${privateTmp}${path.sep}`), String(argFile));
  assert.equal(fs.existsSync(argFile.slice(1)), false);
  // The natives beside the archives were copied for the game; the archives were not.
  assert.deepEqual(fs.readdirSync(nativesTmp).filter((name) => !fs.statSync(path.join(nativesTmp, name)).isDirectory()), ['liblwjgl.so']);
});

it('logs the launch in "launch.log" and the game\'s output in "output.log", neither with the token', () => {
  const launchLog = readText('launch.log');
  assert.ok(!launchLog.includes(TOKEN), 'launch.log holds the token');
  const lines = lastLaunchLog();
  assert.match(lines[0], new RegExp(`^=== \\d+ game_launch v=${VERSION_ID} root=${game.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`));
  const args = lines.at(-1);
  assert.ok(args.startsWith('--- ARGS: ["'), args);
  assert.ok(args.includes('"-Dkelvaron.auth.token=********"'), args);
  assert.deepEqual(lines.slice(1, -1).map((line) => line.replace(/(installer exit=Some\(0\)|tail\): ).*/, '$1')), [
    'thread started',
    'java ok',
    'installer exit=Some(0)',
    '--- installer stdout (tail): ',
    'Extracting json',
    'Successfully installed client into launcher.',
    '--- installer stderr (tail): ',
    'neoforge ok',
    'game ok',
    'modpack ok',
    'build_command: libs_in_cp=5 inherits=Some("1.21.1")',
    'build_command ok, spawning java',
  ]);
  assert.match(lines[4], /^--- installer stdout \(tail\): JVM info: Eclipse Adoptium/);

  const output = readText('instances', VERSION_ID, 'output.log');
  assert.ok(!output.includes(TOKEN), 'output.log holds the token');
  assert.deepEqual(output.split('\n').sort(), [
    '',
    '********',
    'Setting user: Steve',
    'Stopping!',
    '[main/INFO] [cpw.mods.modlauncher.Launcher/MODLAUNCHER]: ModLauncher running',
    '[stderr] Unable to load the native library',
  ]);
});

it('launches a second time with only the account and modpack list requests', async () => {
  const modsDir = path.join(game, 'instances', VERSION_ID, 'mods');
  fs.writeFileSync(path.join(modsDir, 'old-removed.jar'), 'no longer listed');
  fs.writeFileSync(path.join(modsDir, 'notes.txt'), 'the player\'s');
  writeGameScript({ exit: 0, wait: false });
  const fetched = await requestsDuring(async () => {
    const { events } = await launch();
    assert.deepEqual(named(events, 'game:error'), []);
    assert.deepEqual(named(events, 'game:state'), ['running', 'idle']);
    assert.deepEqual(named(events, 'game:exit'), [0]);
  });
  assert.deepEqual(fetched, [...accountRequests, ...modpackLists].sort());

  assert.deepEqual(fs.readdirSync(modsDir).sort(), ['create-6.0.0.jar', 'kelvaron-core-1.0.jar', 'notes.txt']);
  assert.deepEqual(lastLaunchLog().slice(1, -1), [
    'thread started', 'java ok', 'neoforge ok', 'game ok', 'modpack ok',
    'build_command: libs_in_cp=5 inherits=Some("1.21.1")', 'build_command ok, spawning java',
  ]);
  assert.ok(!readText('launch.log').includes(TOKEN));
  // "output.log" keeps both runs, the second after the first.
  const output = readText('instances', VERSION_ID, 'output.log');
  assert.equal(output.match(/^Stopping!$/gm).length, 2);
  assert.ok(!output.includes(TOKEN));
});

it('takes the loader document from the CDN when the installer leaves none', async () => {
  fs.rmSync(path.join(game, 'versions', VERSION_ID, `${VERSION_ID}.json`));
  fakes.maven.routes.set(`GET /releases/net/neoforged/neoforge/${LOADER}/neoforge-${LOADER}-installer.jar`,
    installerScript(neoforgeFile, false));
  const fetched = await requestsDuring(async () => {
    const { events } = await launch();
    assert.deepEqual(named(events, 'game:error'), []);
    assert.deepEqual(named(events, 'game:exit'), [0]);
  });
  assert.deepEqual(fetched, [
    ...accountRequests,
    `cdn GET /launcher/${VERSION_ID}.json`,
    ...modpackLists,
    `maven GET /releases/net/neoforged/neoforge/${LOADER}/neoforge-${LOADER}-installer.jar`,
  ].sort());
  assert.equal(readText('versions', VERSION_ID, `${VERSION_ID}.json`), content.neoforgeText);
  const lines = lastLaunchLog();
  assert.ok(lines.includes('neoforge json скачан с CDN'), lines.join('\n'));
  assert.ok(lines.indexOf('neoforge json скачан с CDN') < lines.indexOf('neoforge ok'));
});

it('follows a launch in the page: the login form, ИГРАТЬ, the stages, В ИГРЕ and back', async () => {
  const { page } = session;
  // Signed out, the next start of the page shows the login form.
  await session.invoke('auth_logout');
  await page.reload();
  await page.waitForSelector('.login-card');
  await page.type('.login-card input[autocomplete="username"]', ACCOUNT.nick);
  await page.type('.login-card input[type="password"]', PASSWORD);
  await clickButton(page, 'ВОЙТИ');
  await waitForText(page, '.play-btn', 'ИГРАТЬ');

  // Every change of the play bar from here on: the play button's text and the progress texts.
  await page.evaluate(() => {
    window.__shown = [];
    const bar = document.querySelector('.playbar');
    const note = () => {
      const play = bar.querySelector('.play-btn').textContent;
      const texts = [play, ...[...bar.querySelectorAll('.progress-text > *')].map((e) => e.textContent)];
      if (texts.join(' | ') !== window.__shown.at(-1)) window.__shown.push(texts.join(' | '));
    };
    new MutationObserver(note).observe(bar, { subtree: true, childList: true, characterData: true });
  });
  fs.rmSync(releaseGame, { force: true });
  writeGameScript({ exit: 0, wait: true });
  // The modpack list answers slowly, so that a stage stays on screen long enough for a picture.
  const modsList = fakes.cdn.routes.get('GET /modpack/mods.json');
  fakes.cdn.routes.set('GET /modpack/mods.json', async () => {
    await new Promise((resolve) => setTimeout(resolve, 1500));
    return modsList;
  });
  await clickButton(page, 'ИГРАТЬ');
  await page.waitForFunction(
    (stages) => stages.includes(document.querySelector('.progress-text > *')?.textContent),
    { timeout: 90000 },
    STAGES,
  );
  await picture(session, 'launch-working');
  await waitForText(page, '.play-btn', 'В ИГРЕ', 90000);
  fakes.cdn.routes.set('GET /modpack/mods.json', modsList);
  await picture(session, 'launch-running');
  fs.writeFileSync(releaseGame, '');
  await waitForText(page, '.play-btn', 'ИГРАТЬ');

  const shown = await page.evaluate(() => window.__shown);
  assert.equal(shown[0], 'ЗАГРУЗКА… | Подготовка | 0%', shown.join('\n'));
  const staged = shown.filter((line) => {
    const [play, stage, progress] = line.split(' | ');
    return play === 'ЗАГРУЗКА…' && STAGES.includes(stage) && /^\d{1,3}%/.test(progress);
  });
  assert.ok(staged.length > 0, shown.join('\n'));
  const running = shown.indexOf('В ИГРЕ');
  assert.ok(running > shown.indexOf(staged.at(-1)), shown.join('\n'));
  assert.equal(shown.at(-1), 'ИГРАТЬ');
});

// Runs last: it ends the launcher. The window is closed as a window manager closes it while the
// launch is still preparing (the last config file held by the CDN); the file comes once the
// window has gone.
// The launch ends with the launcher: no game starts with nobody to follow it, and no argument
// file with the token is left in the private temporary folder.
it('ends a launch still preparing with the window: no game starts, no argument file stays', async () => {
  const held = 'GET /modpack/config/kelvaron/client.toml';
  const served = fakes.cdn.routes.get(held);
  let release;
  const released = new Promise((resolve) => (release = resolve));
  let asked = false;
  fakes.cdn.routes.set(held, async () => {
    asked = true;
    await released;
    return served;
  });
  fs.rmSync(path.join(game, 'instances', VERSION_ID, 'config', 'kelvaron', 'client.toml'));
  fs.rmSync(gameRecord, { force: true });
  fs.rmSync(releaseGame, { force: true });
  writeGameScript({ exit: 0, wait: true });

  assert.deepEqual(await session.invoke('game_launch'), { ok: true });
  await waitFor('the last config file to be asked for', () => asked, { timeoutMs: 90000 });
  await requestWindowClose(session);
  // Released once the window is gone (the close decided), while the launcher is still ending.
  await waitFor('the window to close', async () => {
    try {
      await windowGeometry(session);
      return false;
    } catch {
      return true;
    }
  }, { timeoutMs: 30000, intervalMs: 20 });
  release();
  await waitFor('the launcher to end', () => session.exited(), { timeoutMs: 30000 });
  assert.equal(session.exitCode(), 0);
  // A game started in the last moment writes its record at once.
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.equal(fs.existsSync(gameRecord), false, 'the game started after the launcher had gone');
  const argumentFiles = fs.readdirSync(privateTmp).filter((name) => name.startsWith('.kv.tmp-'));
  assert.deepEqual(argumentFiles, []);
});
