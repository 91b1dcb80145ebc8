// Starts the real launcher under its own Xvfb display with its web view open for remote
// debugging, and drives its page with puppeteer-core. Every process it starts it also stops.
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import puppeteer from 'puppeteer-core';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const launcherBinary = () => {
  const binary = process.env.KV_LAUNCHER;
  if (!binary) throw new Error('KV_LAUNCHER must name the kelvaron-launcher executable');
  return binary;
};

// The same launcher built as a newer version: what the self-update tests publish.
export const nextLauncherBinary = () => {
  const binary = process.env.KV_LAUNCHER_NEXT;
  if (!binary) throw new Error('KV_LAUNCHER_NEXT must name the kelvaron-launcher-next executable');
  return binary;
};

// The launcher built for these tests: it takes its outside addresses from the environment (see
// startEndpointFakes in fake_hosts.mjs).
export const e2eLauncherBinary = () => {
  const binary = process.env.KV_LAUNCHER_E2E;
  if (!binary) throw new Error('KV_LAUNCHER_E2E must name the kelvaron-launcher-e2e executable');
  return binary;
};

// A library that, preloaded, makes every lock fail as on a file system that keeps none.
export const noLocksLibrary = () => {
  const library = process.env.KV_NO_LOCKS;
  if (!library) throw new Error('KV_NO_LOCKS must name the kv_e2e_no_locks library');
  return library;
};

export const artifactsDir = () => {
  const dir = process.env.KV_E2E_ARTIFACTS ?? path.join(os.tmpdir(), 'kelvaron-e2e-artifacts');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
};

export async function waitFor(what, probe, { timeoutMs = 60000, intervalMs = 100, alive = () => {} } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    alive();
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function stopProcess(child, graceMs = 5000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, 'exit');
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
  await exited;
  clearTimeout(timer);
}

// Xvfb chooses a free display itself and writes its number to the descriptor it is given.
export async function startXvfb({ screen = '1600x1000x24' } = {}) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  xvfb.stderr.on('data', (chunk) => (stderr += chunk));
  let number = '';
  xvfb.stdio[3].on('data', (chunk) => (number += chunk));
  const failed = once(xvfb, 'exit').then(() => {
    throw new Error(`Xvfb ended before it was ready: ${stderr}`);
  });
  const ready = waitFor('the Xvfb display', () => /\n/.test(number), { timeoutMs: 20000 });
  await Promise.race([ready, failed]);
  return { display: `:${number.trim()}`, stop: () => stopProcess(xvfb) };
}

// Processes whose executable is `file` (a launcher started by another one, which is ours).
export function processesRunning(file) {
  const pids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) === file) pids.push(Number(entry));
    } catch {}
  }
  return pids;
}

export async function devtoolsUp(port) {
  try {
    const reply = await fetch(`http://127.0.0.1:${port}/json/version`);
    return reply.ok;
  } catch {
    return false;
  }
}

// Openbox on the display: windows get activated, minimised and given the input focus as on a
// desktop. Resolves once it has taken the display.
async function startWindowManager(display, home) {
  const env = { ...process.env, DISPLAY: display, HOME: home };
  const manager = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  const running = async () => {
    try {
      const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env });
      return /window id/.test(stdout);
    } catch {
      return false;
    }
  };
  try {
    await waitFor('the window manager', running, {
      timeoutMs: 20000,
      alive: () => {
        if (manager.exitCode !== null) throw new Error('openbox ended before it was ready');
      },
    });
  } catch (error) {
    await stopProcess(manager);
    throw error;
  }
  return manager;
}

// Connects to the launcher's web view over its remote-debugging port: { browser, page }.
export async function connectPage(port, alive = () => {}) {
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
  try {
    const page = await waitFor('the launcher\'s page', async () => {
      const pages = await browser.pages();
      return pages.find((p) => p.url().startsWith('kelvaron://app/'));
    }, { alive });
    return { browser, page };
  } catch (error) {
    await browser.disconnect().catch(() => {});
    throw error;
  }
}

/**
 * Starts Xvfb and the launcher; resolves once the page has its shell API.
 *   binary: the executable (default: KV_LAUNCHER)
 *   env:    extra environment for the launcher (on top of the isolated folders below)
 *   args:   command-line arguments
 *   windowManager: run openbox on the display first (activation, minimising, input focus)
 *   home:   the home folder of an earlier session to start in (kept at the stop: its session owns it)
 * Gives back { page, browser, call, invoke, send, xdotool, display, devtoolsPort, home, dataDir,
 * env, pid, output, exited, exitCode, stop }; `env` is the launcher's whole environment.
 *   call(name, args)   settles as { ok: true, value } or { ok: false, error }
 *   invoke(name, args) resolves with the value or throws an Error with the text
 *   send(name, args)   calls without waiting for a reply (for commands that end the program)
 * Commands answer one at a time in the order they were sent; while one waits, the window keeps
 * painting and handling input, and the window commands (win_*) answer at once.
 */
export async function startLauncher({ binary = launcherBinary(), env = {}, args = [], screen, windowManager = false, home: earlierHome } = {}) {
  const home = earlierHome ?? fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaron-e2e-'));
  const dataDir = path.join(home, 'data');
  const runtimeDir = path.join(home, 'runtime');
  fs.mkdirSync(dataDir, { recursive: true });
  fs.mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });

  const xvfb = await startXvfb({ screen });
  const port = await freePort();
  let output = '';
  let launcher = null;
  let launcherEnv = null;
  let browser = null;
  let manager = null;
  const stop = async () => {
    if (browser) await browser.disconnect().catch(() => {});
    await stopProcess(launcher);
    await stopProcess(manager);
    await xvfb.stop();
    if (!process.env.KV_E2E_KEEP && !earlierHome) fs.rmSync(home, { recursive: true, force: true });
  };

  try {
    if (windowManager) manager = await startWindowManager(xvfb.display, home);
    launcher = spawn(binary, args, {
      env: (launcherEnv = {
        ...process.env,
        DISPLAY: xvfb.display,
        HOME: home,
        XDG_DATA_HOME: dataDir,
        XDG_CONFIG_HOME: path.join(home, 'config'),
        XDG_CACHE_HOME: path.join(home, 'cache'),
        XDG_RUNTIME_DIR: runtimeDir,
        // No session bus: the launcher keeps its key in a file instead of a desktop keyring.
        DBUS_SESSION_BUS_ADDRESS: '',
        QTWEBENGINE_DISABLE_SANDBOX: '1',
        QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
        // WebGL (the skin preview) runs on Xvfb's software GL only past the GPU block list.
        QTWEBENGINE_CHROMIUM_FLAGS: '--ignore-gpu-blocklist',
        // The page checks for updates at start; a test that wants a manifest names its own host.
        KELVARON_UPDATE_URL: 'http://127.0.0.1:9/launcher/version.json',
        ...env,
      }),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    launcher.stdout.on('data', (chunk) => (output += chunk));
    launcher.stderr.on('data', (chunk) => (output += chunk));
    const alive = () => {
      if (launcher.exitCode !== null || launcher.signalCode !== null) {
        throw new Error(`the launcher ended early (${launcher.exitCode ?? launcher.signalCode}):\n${output}`);
      }
    };

    await waitFor('the launcher\'s remote-debugging port', () => devtoolsUp(port), { alive });
    let page;
    ({ browser, page } = await connectPage(port, alive));
    await page.waitForFunction(() => document.readyState === 'complete' && !!window.__KELVARON__, { timeout: 30000 });

    const call = (name, callArgs) =>
      page.evaluate(
        (n, a) =>
          window.__KELVARON__.invoke(n, a).then(
            (value) => ({ ok: true, value }),
            (error) => ({ ok: false, error: error instanceof Error ? error.message : error }),
          ),
        name,
        callArgs,
      );
    const invoke = async (name, callArgs) => {
      const reply = await call(name, callArgs);
      if (!reply.ok) throw Object.assign(new Error(String(reply.error)), { reply });
      return reply.value;
    };
    // The program may end before the page's answer to the evaluation arrives.
    const send = (name, callArgs) =>
      page
        .evaluate((n, a) => {
          window.__KELVARON__.invoke(n, a).catch(() => {});
        }, name, callArgs)
        .catch((error) => {
          if (!/Target closed|Session closed|detached/i.test(String(error))) throw error;
        });
    const xdotool = async (...xargs) =>
      (await run('xdotool', xargs.map(String), { env: { ...process.env, DISPLAY: xvfb.display } })).stdout.trim();

    return {
      page,
      browser,
      call,
      invoke,
      send,
      xdotool,
      display: xvfb.display,
      devtoolsPort: port,
      home,
      dataDir,
      env: launcherEnv,
      pid: launcher.pid,
      output: () => output,
      exited: () => (launcher.exitCode !== null || launcher.signalCode !== null),
      exitCode: () => launcher.exitCode,
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

// Asks the launcher's window to close as a window manager does (the system's close).
export async function requestWindowClose(session) {
  const { id } = await windowGeometry(session);
  const helper = fileURLToPath(new URL('./close_request.py', import.meta.url));
  await run('python3', [helper, id], { env: { ...process.env, DISPLAY: session.display } });
}

// What the window manager says of a window: { minimised, maximised }.
export async function windowState(session, id) {
  const { stdout } = await run('xprop', ['-id', id, 'WM_STATE', '_NET_WM_STATE'], {
    env: { ...process.env, DISPLAY: session.display },
  });
  return {
    minimised: /window state: Iconic/.test(stdout),
    maximised: /_NET_WM_STATE_MAXIMIZED_VERT/.test(stdout) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(stdout),
  };
}

// The launcher's top-level window as the X server sees it: { id, x, y, width, height }.
export async function windowGeometry(session) {
  const ids = (await session.xdotool('search', '--onlyvisible', '--name', '^Kelvaron Launcher$')).split('\n');
  for (const id of ids.filter(Boolean)) {
    const shell = await session.xdotool('getwindowgeometry', '--shell', id);
    const values = Object.fromEntries(shell.split('\n').map((line) => line.split('=')));
    const geometry = { id, x: +values.X, y: +values.Y, width: +values.WIDTH, height: +values.HEIGHT };
    if (geometry.width > 100) return geometry;
  }
  throw new Error('the launcher window is not on the display');
}

// What the X server shows of the launcher's window: `xwd`'s dump of it (see decodeXwd).
export async function windowPicture(session) {
  const { id } = await windowGeometry(session);
  const { stdout } = await run('xwd', ['-silent', '-id', id], {
    env: { ...process.env, DISPLAY: session.display },
    encoding: 'buffer',
    maxBuffer: 1 << 28,
  });
  return stdout;
}
