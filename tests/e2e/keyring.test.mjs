// The stored account through a desktop keyring that is locked, does not answer, or is started
// late by the bus: the real launcher on a private session bus with a real GNOME keyring.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import { startLauncher, waitFor, windowGeometry } from './harness.mjs';

const run = promisify(execFile);

let folder;
let bus;
let keyring;
let address;

const busCall = (...args) => run('gdbus', ['call', '--address', address, ...args]);

// A bus of the test's own; with `services`, it starts the services described there at the
// first call to them, as a desktop's session bus starts its keyring.
async function startBus(services) {
  const serviceDir = services ? `<servicedir>${services}</servicedir>` : '';
  fs.writeFileSync(path.join(folder, 'bus.conf'), `<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=${folder}</listen>${serviceDir}
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>`);
  bus = spawn('dbus-daemon', ['--nofork', `--config-file=${path.join(folder, 'bus.conf')}`, '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let printed = '';
  bus.stdout.on('data', (chunk) => (printed += chunk));
  await waitFor('the bus address', () => printed.includes('\n'));
  address = printed.split('\n')[0];
}

// The keyring's own folders, fresh.
function keyringEnv() {
  const home = path.join(folder, 'keyring-home');
  fs.mkdirSync(path.join(home, 'run'), { recursive: true, mode: 0o700 });
  return {
    HOME: home, XDG_RUNTIME_DIR: path.join(home, 'run'), XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
  };
}

async function startKeyring() {
  keyring = spawn('gnome-keyring-daemon', ['--unlock', '--foreground', '--components=secrets'], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, ...keyringEnv() },
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  keyring.stdin.end('pw');
  await waitFor('the keyring on the bus', async () => {
    const { stdout } = await busCall('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets');
    return stdout.includes('true');
  });
}

const dataDir = () => path.join(folder, 'data');
const storeFile = () => path.join(dataDir(), 'community.kelvaron.launcher', 'launcher.json');
const storedAuth = () => JSON.parse(fs.readFileSync(storeFile(), 'utf8')).auth;

const startOnTheBus = (env = {}) =>
  startLauncher({ env: { DBUS_SESSION_BUS_ADDRESS: address, XDG_DATA_HOME: dataDir(), ...env } });

// One run: the window is on the display, the page gets the store without the account, and a
// change of settings saves the file; the account stays in it as it was.
async function runKeepsTheAccount(memoryMb) {
  const before = storedAuth();
  const session = await startOnTheBus();
  try {
    await windowGeometry(session);
    const store = await session.invoke('store_get');
    assert.equal(store.auth, null);
    await session.invoke('store_set_settings', { patch: { memoryMb } });
    await waitFor('the saved settings', () => JSON.parse(fs.readFileSync(storeFile(), 'utf8')).settings.memoryMb === memoryMb);
  } finally {
    await session.stop();
  }
  assert.deepEqual(storedAuth(), before);
}

// The bus starts the keyring 3 s after the first call to it; the wrapper's folders are the
// keyring's own.
function lateKeyringService() {
  const services = path.join(folder, 'services');
  fs.mkdirSync(services);
  const exports = Object.entries(keyringEnv()).map(([name, value]) => `${name}='${value}'`).join(' ');
  const wrapper = path.join(folder, 'late-keyring.sh');
  fs.writeFileSync(wrapper, `#!/bin/sh
sleep 3
export ${exports} DBUS_SESSION_BUS_ADDRESS="$DBUS_STARTER_ADDRESS"
printf pw | exec gnome-keyring-daemon --unlock --foreground --components=secrets
`, { mode: 0o700 });
  fs.writeFileSync(path.join(services, 'org.freedesktop.secrets.service'),
    `[D-BUS Service]\nName=org.freedesktop.secrets\nExec=${wrapper}\n`);
  return services;
}

// The keyring's items for the launcher's data folder.
async function keyItems() {
  const { stdout } = await busCall('--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
    '--method', 'org.freedesktop.Secret.Service.SearchItems',
    `{'folder': '${path.join(dataDir(), 'community.kelvaron.launcher')}'}`);
  return stdout.match(/objectpath '[^']*'/g)?.length ?? 0;
}

const cleanUp = async () => {
  if (keyring) {
    keyring.kill('SIGCONT');
    keyring.kill('SIGKILL');
    keyring = undefined;
  }
  bus?.kill('SIGKILL');
  bus = undefined;
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
};

describe('the account and the keyring', () => {
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-keyring-'));
    await startBus();
    await startKeyring();
  });
  after(cleanUp);

  it('seals the token with a key the keyring keeps', async () => {
    const session = await startOnTheBus({ KELVARON_NO_AUTH: '1' });
    try {
      await session.invoke('auth_restore');
    } finally {
      await session.stop();
    }
    assert.match(storedAuth().token, /^kvp1:/);
    assert.equal(fs.existsSync(path.join(dataDir(), 'community.kelvaron.launcher', 'protection.key')), false);
  });

  it('keeps the stored account while the keyring is locked', async () => {
    await busCall('--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
      '--method', 'org.freedesktop.Secret.Service.Lock', "['/org/freedesktop/secrets/collection/login']");
    await runKeepsTheAccount(2048);
  });

  it('shows the window and keeps the stored account while the keyring does not answer', async () => {
    keyring.kill('SIGSTOP');
    try {
      await runKeepsTheAccount(3072);
    } finally {
      keyring.kill('SIGCONT');
    }
  });
});

describe('a keyring the bus starts late', () => {
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-keyring-late-'));
    await startBus(lateKeyringService());
  });
  after(cleanUp);

  it('keeps the key in the keyring, one item whatever the sign-ins', async () => {
    for (let start = 0; start < 2; start += 1) {
      const session = await startOnTheBus({ KELVARON_NO_AUTH: '1' });
      try {
        assert.notEqual(await session.invoke('auth_restore'), null);
      } finally {
        await session.stop();
      }
      assert.match(storedAuth().token, /^kvp1:/);
      assert.equal(fs.existsSync(path.join(dataDir(), 'community.kelvaron.launcher', 'protection.key')), false);
      assert.equal(await keyItems(), 1);
    }
  });
});
