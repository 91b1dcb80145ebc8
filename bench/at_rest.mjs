#!/usr/bin/env node
// The page at rest: for each background effect and scene, starts the launcher on its own Xvfb
// display (with a window manager) and the offline identity, waits until the main view has
// settled, and measures over 20 s, first with the launcher's window active and then with another
// window active: the CPU time of the launcher and all its processes (the web engine's included),
// the web engine's renderer apart, and their memory (the sum of their proportional set sizes);
// while active also the frames a second the X server is given for the window. See README.md.
//
//   node bench/at_rest.mjs [name …]      # default: every configuration
//
// KV_LAUNCHER names the launcher (default: the end-to-end build, whose addresses all point at
// loopback, so that nothing leaves the machine); KV_BENCH_SECONDS changes the 20 s window;
// KV_BENCH_CHROMIUM_FLAGS gives the web engine switches of the user's own.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { startEndpointFakes } from '../tests/e2e/fake_hosts.mjs';
import { connectPage, startLauncher, waitFor, windowGeometry } from '../tests/e2e/harness.mjs';
import { processTree } from './process_tree.mjs';
import { chosenViews, expectedOverlay, prepareViewData } from './views.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.KV_LAUNCHER ?? path.join(here, '../build/tests/e2e/kelvaron-launcher-e2e');
const seconds = Number(process.env.KV_BENCH_SECONDS ?? 20);
const settleMs = 5000;
const switchMs = 2000; // after another window was activated
const TICKS_PER_SECOND = 100; // USER_HZ on Linux

function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]); // utime + stime
  } catch {
    return 0;
  }
}

// The web engine's page process. Processes forked from its zygote rewrite their command line as one
// text separated by spaces.
const isRenderer = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/).includes('--type=renderer');
  } catch {
    return false;
  }
};

function pssKiB(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// The launcher of this session: the one process of the binary started with this debugging port.
function launcherPid(port) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.realpathSync(`/proc/${entry}/exe`) !== fs.realpathSync(binary)) continue;
      const environ = fs.readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (environ.includes(`QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:${port}`)) return Number(entry);
    } catch {
      // not ours, or gone
    }
  }
  throw new Error('the launcher process was not found');
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Frames a second the X server is given for the window over the measuring window.
async function presentedFrames(display, id) {
  const { stdout } = await promisify(execFile)('python3', [path.join(here, 'presented_frames.py'), display, id, String(seconds)]);
  return Number(stdout.trim());
}

// CPU time of the launcher's tree over the measuring window, as shares of one core: all of it and
// the renderer's part. Nothing drives the page meanwhile.
async function cpuShares(pid) {
  const before = new Map(processTree(pid).map((p) => [p, cpuTicks(p)]));
  const started = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const wall = Number(process.hrtime.bigint() - started) / 1e9;
  const tree = processTree(pid);
  const share = (pids) => pids.reduce((sum, p) => sum + cpuTicks(p) - (before.get(p) ?? 0), 0) / TICKS_PER_SECOND / wall;
  return { all: share(tree), renderer: share(tree.filter(isRenderer)), pssMiB: tree.reduce((sum, p) => sum + pssKiB(p), 0) / 1024 };
}

// Runs `look` on the launcher's page over a connection of its own, closed again afterwards so
// that nothing is attached while measuring.
async function onPage(port, look) {
  const { browser, page } = await connectPage(port);
  try {
    return await look(page);
  } finally {
    await browser.disconnect();
  }
}

const heroState = (page) =>
  page.evaluate(() => ({ focused: document.hasFocus(), paused: !!document.querySelector('.hero.hero-paused') }));

// Activates a window through the window manager and waits until the page sees the expected state.
async function activate(session, id, port, active) {
  await session.xdotool('windowactivate', '--sync', id);
  await waitFor(active ? 'the launcher active' : 'the launcher inactive', () =>
    onPage(port, async (page) => {
      const state = await heroState(page);
      return state.focused === active && state.paused === !active;
    }), { timeoutMs: 20000, intervalMs: 250 });
}

async function measure(config) {
  const dataDir = prepareViewData(binary, config);
  const env = { ...fakes.env, KELVARON_NO_AUTH: '1', XDG_DATA_HOME: dataDir };
  if (process.env.KV_BENCH_CHROMIUM_FLAGS !== undefined) env.QTWEBENGINE_CHROMIUM_FLAGS = process.env.KV_BENCH_CHROMIUM_FLAGS;
  const session = await startLauncher({ binary, env, windowManager: true });
  let other = null;
  try {
    const { page } = session;
    await page.waitForFunction(() => document.querySelector('img.hero-bg')?.complete, { timeout: 120000 });
    // The moving layers join a few frames after the hero's first.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(done)))));
    const shown = await page.evaluate(() => ({
      fx: document.querySelector('.fx')?.className ?? '',
      scene: document.querySelector('.hero-scene canvas')?.className ?? (document.querySelector('.hero-scene') ? 'path' : ''),
    }));
    if (shown.fx !== expectedOverlay(config)) throw new Error(`${config.name}: the page shows "${shown.fx}"`);
    await session.browser.disconnect();
    const port = session.devtoolsPort;
    const pid = launcherPid(port);

    // Another small window in a corner, away from the launcher's.
    other = spawn('xmessage', ['-geometry', '+0+0', 'another window'], { env: { ...process.env, DISPLAY: session.display }, stdio: 'ignore' });
    const otherId = await waitFor('the other window', async () =>
      (await session.xdotool('search', '--onlyvisible', '--name', '^xmessage$').catch(() => '')).split('\n')[0]);
    const { id } = await windowGeometry(session);

    await activate(session, id, port, true);
    await sleep(settleMs);
    const loadBefore = os.loadavg()[0];
    const [active, frames] = await Promise.all([cpuShares(pid), presentedFrames(session.display, id)]);
    const load = [loadBefore, os.loadavg()[0]];
    await activate(session, otherId, port, false);
    await sleep(switchMs);
    const inactive = await cpuShares(pid);
    return { name: config.name, scene: shown.scene, active, frames, load, inactive, processes: processTree(pid).length };
  } catch (error) {
    error.message += `\nThe launcher's output:\n${session.output().slice(-4000)}`;
    throw error;
  } finally {
    other?.kill();
    await session.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

// The end-to-end build takes its (loopback) addresses from these idle fakes.
const fakes = await startEndpointFakes();
const wanted = process.argv.slice(2);
const configs = chosenViews(wanted);
const results = [];
const percent = (share) => `${(share * 100).toFixed(1)} %`;
for (const config of configs) {
  const r = await measure(config);
  results.push(r);
  console.error(`${r.name}: active ${percent(r.active.all)} (renderer ${percent(r.active.renderer)}, ${r.frames} frames/s, load ${r.load.map((l) => l.toFixed(1)).join('–')}), ` +
    `inactive ${percent(r.inactive.all)} (renderer ${percent(r.inactive.renderer)}), ${r.active.pssMiB.toFixed(0)} MiB`);
}
await fakes.close();
const calm = results.find((r) => r.name === 'calm');
console.log(`\nCPU over ${seconds} s at rest (share of one core: all processes, and the renderer among them) and memory (PSS), ${os.cpus().length} cores;`);
console.log('load: the machine\'s load average over a minute when the active measuring began and ended:\n');
console.log('| view | active: all | active: renderer | active: frames/s | inactive: all | inactive: renderer | inactive × calm | memory | load |');
console.log('|---|---|---|---|---|---|---|---|---|');
for (const r of results) {
  console.log(`| ${r.name} | ${percent(r.active.all)} | ${percent(r.active.renderer)} | ${r.frames.toFixed(1)} | ${percent(r.inactive.all)} | ` +
    `${percent(r.inactive.renderer)} | ${(r.inactive.all / calm.active.all).toFixed(2)} | ${r.active.pssMiB.toFixed(0)} MiB | ${r.load.map((l) => l.toFixed(1)).join('–')} |`);
}
// Goals, while active: at most 60 % of a core in all, 15 % in the renderer, and every view with
// motion at least 30 frames a second; inactive at most 1.5 × the calm view (active).
const missed = [
  ...results.filter((r) => r.active.all > 0.6).map((r) => `${r.name}: ${percent(r.active.all)} in all while active`),
  ...results.filter((r) => r !== calm && r.frames < 30).map((r) => `${r.name}: ${r.frames} frames a second while active`),
  ...results.filter((r) => r.inactive.all > 1.5 * calm.active.all).map((r) => `${r.name}: inactive ${(r.inactive.all / calm.active.all).toFixed(2)} × calm`),
  ...results.filter((r) => r.active.renderer > 0.15).map((r) => `${r.name}: renderer ${percent(r.active.renderer)} while active`),
];
console.log(missed.length ? `\nGoals missed: ${missed.join('; ')}` : '\nEvery goal met.');
